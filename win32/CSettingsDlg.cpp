/*
 * Lets the user edit the team and loop counts held in the dialog's two public fields. The caller
 * fills them before DoModal, OnInitDialog shows them in the controls, and OnOK reads the controls
 * back. Both ways of closing withdraw this dialog's key-code request.
 */
#include "CSettingsDlg.h"

#include "SettingsRules.h"
#include "win32/MessageBox.h"

#include <string>
#include <vector>

bool CSettingsDlg::OnInitDialog() {
    HWND combo = Item(IDC_TEAM_COMBO);
    for (const std::string& item : settings::TeamChoices())
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(settings::TeamChoiceFor(m_teamCount)), 0);
    SetDlgItemTextA(Handle(), IDC_LOOP_EDIT, settings::LoopText(m_loopCount).c_str());
    SetDlgItemTextA(Handle(), IDC_GPI_NAMES, settings::GpiListing().c_str());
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

// The fields are written before the dialog ends, because CZentrelDlg::EditSettings reads them once
// DoModal has returned IDOK.
void CSettingsDlg::OnOK() {
    char text[64] = "";
    GetDlgItemTextA(Handle(), IDC_LOOP_EDIT, text, sizeof text);
    m_loopCount = settings::LoopsOf(text, m_loopCount);
    const LRESULT selected = SendMessageA(Item(IDC_TEAM_COMBO), CB_GETCURSEL, 0, 0);
    // With nothing selected the combo box answers CB_ERR, which is passed on as choice -1.
    m_teamCount = settings::TeamsOfChoice(selected == CB_ERR ? -1 : static_cast<int>(selected));
    // A key-code request ends with the dialog that made it.
    if (m_mainWindow)
        m_mainWindow->CancelKeyCode(Handle());
    EndDialog(IDOK);
}

// The controls are not read here, so both counts stay as the caller set them.
void CSettingsDlg::OnCancel() {
    if (m_mainWindow)
        m_mainWindow->CancelKeyCode(Handle());
    EndDialog(IDCANCEL);
}
