#pragma once

#include "TemplateDialog.h"

#include <QDialog>

// The About box: icon, name and version.
class CAboutDlg : public TemplateDialog {
public:
    explicit CAboutDlg(QWidget* parent);
};
