/*
 * Runs the settings dialog from its template. The caller fills m_teamCount and m_loopCount, calls
 * DoModal, and reads them back after OK; OnInitDialog copies them into the controls and OnOK
 * copies them out, so Cancel leaves both as they were. A key code request is passed on to the main
 * window.
 */
#include "CSettingsDlg.h"

#include "KeyCodeCapture.h"
#include "SettingsRules.h"
#include "qt/ui/MessageBox.h"
#include "SettingsTemplate.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

CSettingsDlg::CSettingsDlg(QWidget* parent, KeyCodeRequests* mainWindow)
    : TemplateDialog(parent), m_mainWindow(mainWindow) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    m_controls = BuildDialog(this, SettingsTemplate());
    // Must follow BuildDialog, which resizes the dialog to the template's client size; that size
    // is then frozen.
    setFixedSize(size());
    connect(m_controls.As<QPushButton>(1), &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_controls.As<QPushButton>(2), &QPushButton::clicked, this, [this] { reject(); });
    connect(m_controls.As<QPushButton>(IDC_PRINT_KEY_CODE), &QPushButton::clicked, this,
            [this] { OnPrintKeyCode(); });
}

int CSettingsDlg::DoModal() {
    OnInitDialog();
    return exec();
}

bool CSettingsDlg::OnInitDialog() {
    auto* combo = m_controls.As<QComboBox>(IDC_TEAM_COMBO);
    combo->clear();
    for (const std::string& item : settings::TeamChoices())
        combo->addItem(QString::fromStdString(item));
    combo->setCurrentIndex(settings::TeamChoiceFor(m_teamCount));
    m_controls.As<QLineEdit>(IDC_LOOP_EDIT)
        ->setText(QString::fromStdString(settings::LoopText(m_loopCount)));
    FillGpiNames();
    return true;
}

void CSettingsDlg::FillGpiNames() {
    m_gpiNames = settings::GpiListing();
    QString shown = QString::fromLocal8Bit(m_gpiNames.c_str());
    // The text widget breaks lines at a bare LF, while m_gpiNames keeps its CR LF pairs.
    shown.replace("\r\n", "\n");
    m_controls.As<QPlainTextEdit>(IDC_GPI_NAMES)->setPlainText(shown);
}

void CSettingsDlg::OnOK() {
    m_loopCount = settings::LoopsOf(
        m_controls.As<QLineEdit>(IDC_LOOP_EDIT)->text().toLatin1().toStdString(), m_loopCount);
    m_teamCount = settings::TeamsOfChoice(m_controls.As<QComboBox>(IDC_TEAM_COMBO)->currentIndex());
    // Qualified on purpose: accept() is overridden to call OnOK, so an unqualified call would
    // recurse without end.
    QDialog::accept();
}

void CSettingsDlg::OnPrintKeyCode() {
    ShowMessageBox(this, "Close the window and press the key to see key code", "Print Key Code");
    // Only now: the key that closed the box is not the one to show.
    if (m_mainWindow)
        m_mainWindow->RequestKeyCode(this);
}
