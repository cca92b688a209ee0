// Test entry for everything that needs a GUI application: one application object
// on the offscreen platform with a 1920x1080 screen and no frame margins.
#include "OffscreenPlatform.h"

#include <gtest/gtest.h>

#ifdef ZENTREL_TEST_APP_CLASS
#include "CZentrelApp.h"
using TestApplication = CZentrelApp;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

int main(int argc, char** argv) {
    UseOffscreenPlatform();
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
