#pragma once

#include <QDialog>

// What every dialog built from a template shares, as in a classic dialog: Enter
// presses the focused push button (Cancel cancels, "Print Key Code" asks for a
// key) and the default button anywhere else, or the OK command when there is no
// default button.
class TemplateDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
