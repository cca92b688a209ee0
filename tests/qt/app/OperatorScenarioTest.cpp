// The operator scenarios on the Qt front end: real clicks and keys on the
// main window, its settings dialog and its boxes.
#include "qt/settings/CSettingsDlg.h"
#include "MainWindowFixture.h"
#include "OperatorScenarios.h"
#include "SettingsTemplate.h"

#include <QComboBox>

namespace {

// Plays the shared scenarios by turning each abstract step into real widget input. It is created
// as a plain object inside a test, so it runs the fixture's set-up and tear-down itself.
class QtDriver : public ScenarioDriver, public MainWindowFixture {
public:
    QtDriver() { MainWindowFixture::SetUp(); }
    ~QtDriver() override {
        MainWindowFixture::TearDown();
        // Restart installs a question handler that stays in place, so it is removed here before
        // the next scenario.
        SetQuestionHandler(nullptr);
    }
    // The test base class leaves this pure virtual; the empty body only makes the driver
    // constructible.
    void TestBody() override {}

    void Open(const std::string& config) override {
        // The lines are added before the window opens, so a config that names line1 to line6 finds
        // them.
        for (int i = 1; i <= 6; ++i)
            gpi.AddLine("line" + std::to_string(i));
        m_config = config;
        MainWindowFixture::Open(config);
    }

    void Click(ButtonKind button, int team) override {
        // Teams count from 0, so minus for team 2 is IDC_MINUS_FIRST + 1. START ignores the team.
        const int id = button == StartButton       ? IDC_START
                       : button == MinusButton     ? IDC_MINUS_FIRST + team
                       : button == PlusButton      ? IDC_PLUS_FIRST + team
                       : button == CountHeldButton ? IDC_COUNT_HELD_FIRST + team
                                                   : IDC_DROP_HELD_FIRST + team;
        // The mouse can't press what is not shown.
        if (MainWindowFixture::Button(id)->isVisible())
            MainWindowFixture::Click(id);
    }
    void Later(int ms) override { now += static_cast<uint32_t>(ms); }
    // Letters, digits and Space have the same codes in Qt as Windows keys.
    void Key(int code) override {
        MainWindowFixture::Key(code == 27 ? Qt::Key_Escape : code == 13 ? Qt::Key_Return : code);
    }
    void Pulse(int team) override {
        // Moves the clock past the 200 ms guard, so pulses in a row each count. Team 0 changes
        // line1, and the direct poll picks it up without waiting for the real timer.
        now += 300;
        ++gpi.lines["line" + std::to_string(team + 1)]->second;
        dlg->Session().OnTimer(SessionTimer::Poll);
    }
    void EnterOnStart() override {
        MainWindowFixture::Button(IDC_START)->setFocus();
        MainWindowFixture::Key(Qt::Key_Return);
    }
    void CloseWindow() override { dlg->close(); }
    void Settings(int teams, int laps) override {
        bool ran = false;
        // Set up before the click, because the click does not return until the modal dialog
        // closes. A failed assertion leaves only this lambda; ran then stays false and fails the
        // check below.
        WhenModalShows([&](QWidget* w) {
            auto* settings = dynamic_cast<CSettingsDlg*>(w);
            ASSERT_NE(settings, nullptr);
            // The combo index starts at 0: 4 teams is index 3.
            qobject_cast<QComboBox*>(settings->Control(IDC_TEAM_COMBO))->setCurrentIndex(teams - 1);
            qobject_cast<QLineEdit*>(settings->Control(IDC_LOOP_EDIT))
                ->setText(QString::number(laps));
            QTest::mouseClick(qobject_cast<QPushButton*>(settings->Control(1)), Qt::LeftButton);
            ran = true;
        });
        MainWindowFixture::Click(IDC_SETTINGS);
        EXPECT_TRUE(ran);
    }
    void Restart(bool resume) override {
        // Cleared before the window is destroyed, so no key goes to a dead dialog. The old window
        // must go before the new one opens, or the new one would end as a second copy.
        App()->m_keyTarget = nullptr;
        dlg.reset();
        // Captured by value, since the handler outlives this call.
        SetQuestionHandler([resume](const MessageBoxRequest&) { return resume; });
        MainWindowFixture::Open(m_config);
    }
    void SecondCopy() override {
        // Only boxes added from here on belong to the copy.
        const size_t before = boxes.size();
        {
            CZentrelDlg copy(dir.ExecutablePath());
            copy.OnInitDialog();
            EXPECT_TRUE(copy.EndedDuringInit());
        }
        // Its box is the one for a copy that found another running.
        for (size_t i = before; i < boxes.size(); ++i)
            m_polite = m_polite && boxes[i].owner == nullptr;
    }
    void Settle() override { QApplication::processEvents(); }

    ScenarioOutcome Observe() override {
        ScenarioOutcome seen;
        seen.ended = !dlg->isVisible();
        seen.startText = MainWindowFixture::Button(IDC_START)->text().toStdString();
        seen.running = seen.startText == "STOP";
        for (int i = 0; i < 6; ++i) {
            seen.counts[i] = Text(i).toStdString();
            seen.rowsEnabled[i] = Edit(i)->isEnabled();
            // A row counts as held only when both held buttons have taken the place of minus.
            seen.held[i] = MainWindowFixture::Button(IDC_COUNT_HELD_FIRST + i)->isVisible() &&
                           MainWindowFixture::Button(IDC_DROP_HELD_FIRST + i)->isVisible() &&
                           !MainWindowFixture::Button(IDC_MINUS_FIRST + i)->isVisible();
        }
        for (const MessageBoxRequest& box : BoxesButFindings())
            if (!box.question) // questions are answered, not shown as boxes
                seen.boxCaptions.push_back(box.caption.toStdString());
        seen.notice = !dlg->Control(IDC_NOTICE)->property("text").toString().isEmpty();
        seen.secondCopyPolite = m_polite;
        return seen;
    }

private:
    std::string m_config;
    bool m_polite = true;
};

class QtOperatorScenario : public ::testing::TestWithParam<OperatorScenario> {};

TEST_P(QtOperatorScenario, OnTheQtFrontEnd) {
    // A new driver for each scenario keeps windows, lines and boxes from carrying over.
    QtDriver driver;
    PlayScenario(driver, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Qt, QtOperatorScenario, ::testing::ValuesIn(OperatorScenarios()),
                         [](const ::testing::TestParamInfo<OperatorScenario>& info) {
                             // Becomes part of the test's name, so scenario names must be unique
                             // and use only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
