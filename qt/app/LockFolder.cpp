/*
 * Picks the runtime folder, or the temporary one if that is unset or cannot be created, as
 * InstanceLock::LockPath does.
 */
#include "LockFolder.h"

#include <QDir>
#include <QStandardPaths>

std::string InstanceLockFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    return folder.toLocal8Bit().toStdString();
}
