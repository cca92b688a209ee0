#include "CZentrelApp.h"

#include <QtGlobal>

int main(int argc, char** argv) {
    // Window positions in config.ini are physical screen pixels: no scaling.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    CZentrelApp app(argc, argv);
    app.InitInstance();
    return 0;
}
