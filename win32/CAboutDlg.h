#pragma once

#include "ModalDialog.h"
#include "resource.h"

// The About box (template 100), opened from the main window's system menu.
class CAboutDlg : public ModalDialog {
public:
    CAboutDlg() : ModalDialog(IDD_ABOUTBOX) {}
};
