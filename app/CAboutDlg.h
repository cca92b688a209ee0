#pragma once

#include <QDialog>

// The About box: icon, name and version.
class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent);
};
