// The operator scenarios on the Qt front end: real clicks and keys on the
// main window, its settings dialog and its boxes.
#include "qt/settings/CSettingsDlg.h"
#include "MainWindowFixture.h"
#include "OperatorScenarios.h"
#include "SettingsTemplate.h"

#include <QComboBox>

namespace {

class QtDriver : public ScenarioDriver, public MainWindowFixture {
public:
    QtDriver() { MainWindowFixture::SetUp(); }
    ~QtDriver() override {
        MainWindowFixture::TearDown();
        SetQuestionHandler(nullptr);
    }
    void TestBody() override {}

    void Open(const std::string& config) override {
        for (int i = 1; i <= 6; ++i)
            gpi.AddLine("line" + std::to_string(i));
        m_config = config;
        MainWindowFixture::Open(config);
    }

    void Do(const ScenarioStep& step) override {
        switch (step.kind) {
        case ScenarioStep::StartStop:
            Click(IDC_START);
            break;
        case ScenarioStep::Minus:
            Click(IDC_MINUS_FIRST + step.team);
            break;
        case ScenarioStep::Plus:
            Click(IDC_PLUS_FIRST + step.team);
            break;
        case ScenarioStep::Key:
            // Letters and digits have the same codes in Qt as Windows keys.
            Key(step.value == 27 ? Qt::Key_Escape : step.value);
            break;
        case ScenarioStep::Pulse:
            now += 300;
            ++gpi.lines["line" + std::to_string(step.team + 1)]->second;
            dlg->Session().OnTimer(SessionTimer::Poll);
            break;
        case ScenarioStep::EnterOnStart:
            Button(IDC_START)->setFocus();
            Key(Qt::Key_Return);
            break;
        case ScenarioStep::Close:
            dlg->close();
            break;
        case ScenarioStep::Settings: {
            bool ran = false;
            WhenModalShows([&](QWidget* w) {
                auto* settings = dynamic_cast<CSettingsDlg*>(w);
                ASSERT_NE(settings, nullptr);
                qobject_cast<QComboBox*>(settings->Control(IDC_TEAM_COMBO))
                    ->setCurrentIndex(step.team - 1);
                qobject_cast<QLineEdit*>(settings->Control(IDC_LOOP_EDIT))
                    ->setText(QString::number(step.value));
                QTest::mouseClick(qobject_cast<QPushButton*>(settings->Control(1)), Qt::LeftButton);
                ran = true;
            });
            Click(IDC_SETTINGS);
            EXPECT_TRUE(ran);
            break;
        }
        case ScenarioStep::Restart: {
            App()->m_keyTarget = nullptr;
            dlg.reset();
            const bool yes = step.value != 0;
            SetQuestionHandler([yes](const MessageBoxRequest&) { return yes; });
            MainWindowFixture::Open(m_config);
            break;
        }
        }
        QApplication::processEvents();
    }

    ScenarioOutcome Observe() override {
        ScenarioOutcome seen;
        seen.ended = !dlg->isVisible();
        seen.startText = Button(IDC_START)->text().toStdString();
        seen.running = seen.startText == "STOP";
        for (int i = 0; i < 6; ++i) {
            seen.counts[i] = Text(i).toStdString();
            seen.rowsEnabled[i] = Edit(i)->isEnabled();
        }
        for (const MessageBoxRequest& box : BoxesButFindings())
            if (!box.question) // questions are answered, not shown as boxes
                seen.boxCaptions.push_back(box.caption.toStdString());
        return seen;
    }

private:
    std::string m_config;
};

class QtOperatorScenario : public ::testing::TestWithParam<OperatorScenario> {};

TEST_P(QtOperatorScenario, OnTheQtFrontEnd) {
    QtDriver driver;
    PlayScenario(driver, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Qt, QtOperatorScenario, ::testing::ValuesIn(OperatorScenarios()),
                         [](const ::testing::TestParamInfo<OperatorScenario>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
