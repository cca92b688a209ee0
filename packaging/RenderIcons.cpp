// Build step of the package: writes the program's own icon, drawn at each size a
// desktop asks for, as DIR/<size>x<size>/apps/zentrel.png.
#include "Resources.h"

#include <QDir>
#include <QGuiApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QString("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!QDir().mkpath(dir) || !DrawApplicationIcon(size).save(dir + "/zentrel.png"))
            return 1;
    }
    return 0;
}
