#pragma once

#include "DialogTemplate.h"
#include "TemplateDialog.h"

#include <QDialog>

#include <cstdint>
#include <string>

class KeyCodeRequests;

// Between runs: the team count and loop count for the next runs, the GPI line
// names on offer, and the code of a pressed key.
class CSettingsDlg : public TemplateDialog {
public:
    CSettingsDlg(QWidget* parent, KeyCodeRequests* mainWindow);

    int32_t m_teamCount = 0;
    int32_t m_loopCount = 0;

    // Initialises the controls, then runs the dialog modally.
    int DoModal();
    bool OnInitDialog();
    void OnOK();
    void OnPrintKeyCode();

    QWidget* Control(int id) const { return m_controls.Control(id); }
    // The names list exactly as made: each name followed by CR LF.
    const std::string& GpiNamesText() const { return m_gpiNames; }

    void accept() override { OnOK(); }

private:
    void FillGpiNames();

    KeyCodeRequests* m_mainWindow;
    ControlMap m_controls;
    std::string m_gpiNames;
};
