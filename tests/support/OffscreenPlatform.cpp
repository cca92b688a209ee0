/*
 * Describes one fixed screen in a temporary file and hands it to Qt through environment variables.
 */
#include "OffscreenPlatform.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QTemporaryFile>

void UseOffscreenPlatform() {
    // One file per test process, so tests running side by side never share it.
    static QTemporaryFile file;
    file.setFileTemplate(QDir::tempPath() + "/zentrel-screen-XXXXXX.json");
    if (file.open()) {
        file.write(R"({"windowFrameMargins":false,"screens":[{"name":"S1","x":0,"y":0,)"
                   R"("width":1920,"height":1080,"logicalDpi":96,"logicalBpi":96,"dpr":1}]})");
        // Qt opens the file by name, so the text must leave this object's buffer while the handle
        // stays open.
        file.flush();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file.fileName().toLocal8Bit());
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Static, since the folder is deleted with its object and must last until the process
        // ends.
        static QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
}
