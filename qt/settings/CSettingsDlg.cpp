#include "CSettingsDlg.h"

#include "ConfigParser.h"
#include "IGpiManager.h"
#include "KeyCodeCapture.h"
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
    for (const char* item : {"1", "2", "3", "4", "5", "6"})
        combo->addItem(item);
    combo->setCurrentIndex(m_teamCount >= 1 && m_teamCount <= 6 ? m_teamCount - 1 : -1);
    m_controls.As<QLineEdit>(IDC_LOOP_EDIT)->setText(QString::number(m_loopCount));
    FillGpiNames();
    return true;
}

void CSettingsDlg::FillGpiNames() {
    m_gpiNames.clear();
    if (std::unique_ptr<IGpiManager> manager = CreateGpiManager()) {
        manager->BeginList(2);
        for (;;) {
            int32_t index = 0, flags = 0;
            std::optional<std::string> name;
            if (manager->NextLine(&index, &name, &flags) != 0)
                break;
            if (name)
                m_gpiNames += *name;
            m_gpiNames += "\r\n";
        }
    }
    QString shown = QString::fromLocal8Bit(m_gpiNames.c_str());
    shown.replace("\r\n", "\n");
    m_controls.As<QPlainTextEdit>(IDC_GPI_NAMES)->setPlainText(shown);
}

void CSettingsDlg::OnOK() {
    const QString loop = m_controls.As<QLineEdit>(IDC_LOOP_EDIT)->text().trimmed();
    if (!loop.isEmpty())
        m_loopCount = ParseDecimal(loop.toLatin1().constData());
    m_teamCount = m_controls.As<QComboBox>(IDC_TEAM_COMBO)->currentIndex() + 1;
    QDialog::accept();
}

void CSettingsDlg::OnPrintKeyCode() {
    ShowMessageBox(this, "Close the window and press the key to see key code", "Print Key Code");
    // Only now: the key that closed the box is not the one to show.
    if (m_mainWindow)
        m_mainWindow->RequestKeyCode(this);
}
