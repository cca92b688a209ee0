// Test entry for everything that needs a GUI application: one application object
// on the offscreen platform with a 1920x1080 screen and no frame margins.
#include "OffscreenPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#ifdef ZENTREL_TEST_APP_CLASS
#include "qt/app/CZentrelApp.h"
using TestApplication = CZentrelApp;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

int main(int argc, char** argv) {
    // What the program keeps in the user's state folder (the findings about a
    // config file it has shown, a journal=default) stays in the test run's own.
    char state[] = "/tmp/zentrel-state-XXXXXX";
    if (!mkdtemp(state))
        return 1;
    setenv("XDG_STATE_HOME", state, 1);
    UseOffscreenPlatform();
    int result;
    {
        TestApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(state, ignored);
    return result;
}
