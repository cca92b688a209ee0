#include "DisplayEnvironment.h"

#include <QByteArray>
#include <QtGlobal>

void PrepareDisplayEnvironment() {
    // Each of these scales windows even with high-DPI scaling switched off, and
    // desktops export some of them on high-DPI screens.
    for (const char* name :
         {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
          "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_DEVICE_PIXEL_RATIO", "QT_USE_PHYSICAL_DPI"})
        qunsetenv(name);
    qputenv("QT_ENABLE_HIGHDPI_SCALING", QByteArrayLiteral("0"));
    // The board's numbers are large (up to the 104-pixel cell and more): Qt
    // caches glyphs only up to 64 pixels and draws larger ones from their
    // outlines every time. Up to 256 pixels they are rendered once and kept.
    if (qEnvironmentVariableIsEmpty("QT_MAX_CACHED_GLYPH_SIZE"))
        qputenv("QT_MAX_CACHED_GLYPH_SIZE", QByteArrayLiteral("256"));
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
#endif
}
