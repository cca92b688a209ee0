/*
 * Builds a fixed-size box from the about template, adds the icon by hand and lets button 1 close
 * it.
 */
#include "CAboutDlg.h"

#include "Resources.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : TemplateDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const ControlMap controls = BuildDialog(this, AboutDialogTemplate());
    setFixedSize(size());
    // Only the corner follows the dialog font's units; the label stays 32 by 32 pixels.
    const QRect iconRect = DialogUnitsToPixels(QRect(14, 14, 21, 20), BaseUnitsOf(font()));
    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    icon->move(iconRect.topLeft());
    icon->resize(32, 32);
    connect(controls.As<QPushButton>(1), &QPushButton::clicked, this, &QDialog::accept);
}
