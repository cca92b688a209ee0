#include "CSettingsDlg.h"

#include "ConfigParser.h"
#include "GpiManagerFactory.h"
#include "win32/MessageBox.h"

#include <string>
#include <vector>

bool CSettingsDlg::OnInitDialog() {
    HWND combo = Item(IDC_TEAM_COMBO);
    for (const char* item : {"1", "2", "3", "4", "5", "6"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // A team count outside 1..6 selects nothing.
    SendMessageA(combo, CB_SETCURSEL,
                 m_teamCount >= 1 && m_teamCount <= 6 ? m_teamCount - 1 : static_cast<WPARAM>(-1),
                 0);
    SetDlgItemTextA(Handle(), IDC_LOOP_EDIT, std::to_string(m_loopCount).c_str());

    std::unique_ptr<IGpiManager> manager = CreateGpiManager();
    if (!manager)
        return true;
    std::string names;
    manager->BeginList(2);
    for (;;) {
        int32_t index = 0, flags = 0;
        std::optional<std::string> name;
        const int32_t status = manager->NextLine(&index, &name, &flags);
        if (status != 0)
            break; // a name that comes with a failure is not shown
        if (name)
            names += *name;
        names += "\r\n";
    }
    SetDlgItemTextA(Handle(), IDC_GPI_NAMES, names.c_str());
    return true;
}

void CSettingsDlg::OnCommand(int id, int notification) {
    if (id == IDC_PRINT_KEY_CODE && notification == BN_CLICKED)
        OnPrintKeyCode();
    else
        ModalDialog::OnCommand(id, notification);
}

void CSettingsDlg::OnPrintKeyCode() {
    ShowMessageBox(Handle(), "Close the window and press the key to see key code",
                   "Print Key Code");
    // Only now: the key that closed the box is not the one to show.
    if (m_mainWindow)
        m_mainWindow->RequestKeyCode(Handle());
}

void CSettingsDlg::OnOK() {
    char text[64] = "";
    GetDlgItemTextA(Handle(), IDC_LOOP_EDIT, text, sizeof text);
    // An empty box keeps the loop count; a number is read as config.ini's are.
    if (text[0] != '\0')
        m_loopCount = ParseDecimal(text);
    const LRESULT selected = SendMessageA(Item(IDC_TEAM_COMBO), CB_GETCURSEL, 0, 0);
    m_teamCount = selected == CB_ERR ? 0 : static_cast<int32_t>(selected) + 1;
    // A key-code request ends with the dialog that made it.
    if (m_mainWindow)
        m_mainWindow->CancelKeyCode(Handle());
    EndDialog(IDOK);
}

void CSettingsDlg::OnCancel() {
    if (m_mainWindow)
        m_mainWindow->CancelKeyCode(Handle());
    EndDialog(IDCANCEL);
}
