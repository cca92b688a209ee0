#pragma once

#include "ModalDialog.h"
#include "resource.h"

#include <cstdint>

// Asks the main window for the code of the next key (key-code capture).
class KeyCodeRequests {
public:
    virtual ~KeyCodeRequests() = default;
    virtual void RequestKeyCode(HWND window) = 0;
    virtual void CancelKeyCode(HWND window) = 0;
};

// Team and lap counts for the next runs, the GPI line names on offer, and the
// key-code capture (template 130).
class CSettingsDlg : public ModalDialog {
public:
    explicit CSettingsDlg(KeyCodeRequests* mainWindow)
        : ModalDialog(IDD_SETTINGS), m_mainWindow(mainWindow) {}

    int32_t m_teamCount = 0;
    int32_t m_loopCount = 0;

    void OnPrintKeyCode();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int notification) override;
    void OnOK() override;
    void OnCancel() override;

private:
    KeyCodeRequests* m_mainWindow;
};
