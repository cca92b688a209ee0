// config.ini files an operator or an accident may produce: extreme numbers in
// every key, random bytes, huge files and lines. Each either starts the program
// (board up, a run with laps works) or shows its error box; none crashes, hangs
// or runs into undefined behaviour (the sanitizer build runs these too).
#include "MainWindowFixture.h"

#include <sys/resource.h>

#include <cstdio>
#include <algorithm>
#include <random>

namespace {

// Every numeric key set to `value`; mirrors get their own values below.
std::string AllNumbers(const std::string& value) {
    std::string text = "x0=" + value + "\ny0=" + value + "\nteam=" + value + "\nloop=" + value +
                       "\nbold=" + value + "\nfont=Arial\n";
    for (int i = 1; i <= 6; ++i) {
        const std::string n = std::to_string(i);
        text += "size" + n + "=" + value + "\nkey" + n + "=" + value + "\nonclose" + n + "=" +
                value + "\ncolor" + n + "=#FFFFFF\n";
    }
    return text;
}

struct HostileConfig : MainWindowFixture {
    // Either the board is up and a run takes laps, or one error box ended it.
    void ExpectStartsOrReports(const std::string& what) {
        const std::vector<MessageBoxRequest> others = BoxesButFindings();
        if (dlg->EndedDuringInit() ||
            (!others.empty() && others[0].caption != "Zentrel GPI lines")) {
            ASSERT_EQ(others.size(), 1u) << what;
            EXPECT_FALSE(others[0].text.isEmpty()) << what;
            return;
        }
        ASSERT_TRUE(dlg->Board().isVisible()) << what;
        Start();
        for (int team = 0; team < 6; ++team) {
            Click(IDC_MINUS_FIRST + team);
            Click(IDC_PLUS_FIRST + team);
            Click(IDC_MINUS_FIRST + team);
        }
        Key(Qt::Key_A);
        dlg->Session().OnTimer(SessionTimer::Poll);
        QApplication::processEvents();
        Click(IDC_START);
        EXPECT_FALSE(dlg->Session().Run().Running()) << what;
    }
    void Reset() {
        App()->m_keyTarget = nullptr;
        dlg.reset();
        boxes.clear();
    }
};

TEST_F(HostileConfig, ExtremeNumbersInEveryKey) {
    const char* values[] = {
        "2147483647", "-2147483648", "99999999999999999999", "-99999999999999999999", "0", "-1",
        "16384",      "-16384"};
    const std::string mirrors[] = {
        "",
        "copyX1=2147483647\ncopyY1=2147483647\ncopyS1=1\n",
        "copyX1=0\ncopyY1=0\ncopyS1=2147483647\n",
        "copyX1=0\ncopyY1=0\ncopyS1=-2147483648\n",
        "copyX1=2147483600\ncopyY1=0\ncopyS1=78\ncopyX2=-2147483648\n",
    };
    for (const char* value : values) {
        for (const std::string& mirror : mirrors) {
            const std::string what = std::string(value) + " / " + mirror;
            Open(AllNumbers(value) + mirror);
            ExpectStartsOrReports(what);
            Reset();
        }
    }
}

TEST_F(HostileConfig, RandomBytesHugeLinesAndManyGpiLines) {
    std::mt19937 random(20261215);
    std::string noise(1 << 20, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const struct {
        const char* what;
        std::string text;
        bool starts;
    } cases[] = {
        {"random bytes", noise, false},
        {"random bytes after a valid file", ConfigText() + noise, true},
        {"1 MB line", ConfigText("font=" + std::string(1 << 20, 'a') + "\n"), true},
        {"NUL bytes in lines", ConfigText(std::string("x0=5\0junk\n", 10)), true},
        {"2000 gpi lines", ConfigText([] {
             std::string lines;
             for (int i = 0; i < 2000; ++i)
                 lines += "gpi" + std::to_string(i % 6 + 1) + "=line" + std::to_string(i) + "\n";
             return lines;
         }()),
         true},
    };
    for (const auto& c : cases) {
        Open(c.text);
        // Lines that name no GPI line are reported, and the program runs on.
        const auto failures = std::count_if(boxes.begin(), boxes.end(), [](const auto& b) {
            return b.caption != "Zentrel GPI lines" && !IsFindings(b);
        });
        EXPECT_EQ(failures == 0, c.starts) << c.what;
        if (c.what == std::string("2000 gpi lines")) {
            ASSERT_EQ(boxes.size(), 1u);
            // Each team once, with the last line tried for it.
            EXPECT_EQ(boxes[0].text.count("gpi"), 6);
            EXPECT_TRUE(boxes[0].text.contains("gpi1=line1998: no such line"));
        }
        if (c.what == std::string("random bytes after a valid file")) {
            // Thousands of dropped lines: ten named, the rest counted.
            const auto findings = std::find_if(boxes.begin(), boxes.end(), IsFindings);
            ASSERT_NE(findings, boxes.end());
            EXPECT_EQ(findings->text.count("\n- line "), StartupNotes::LINES_NAMED);
            EXPECT_TRUE(findings->text.contains(" more lines like these"))
                << findings->text.toStdString();
        }
        ExpectStartsOrReports(c.what);
        Reset();
    }
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 100 MB config.ini is read line by line: it starts, and the program's memory
// does not grow with the file.
TEST_F(HostileConfig, HundredMegabyteFileIsStreamed) {
    const std::string path = dir.Write("config.ini", ConfigText());
    {
        std::FILE* file = std::fopen(path.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        const std::string junk(1 << 20, 'z');
        for (int i = 0; i < 100; ++i) {
            std::fwrite(junk.data(), 1, junk.size(), file);
            std::fputc('\n', file);
        }
        std::fclose(file);
    }
    const long before = PeakRssKb();
    dlg = std::make_unique<CZentrelDlg>(dir.ExecutablePath());
    dlg->Session().SetTickClock([this] { return now; });
    EXPECT_TRUE(dlg->OnInitDialog());
    EXPECT_FALSE(dlg->EndedDuringInit());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dlg->Session().Config().loopCount, 10);
    EXPECT_LT(PeakRssKb() - before, 32 * 1024) << "KiB of peak memory growth";
}

} // namespace
