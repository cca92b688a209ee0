/*
 * Derives a lock file name from a config path and holds that file through QLockFile, so different
 * spellings of one path meet at one lock. Acquire tries once without waiting, and Holder asks the
 * same question with a short-lived lock of its own.
 */
#include "InstanceLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString InstanceLock::LockPath(const std::string& configPath) {
    const QFileInfo config(QString::fromLocal8Bit(configPath.c_str()));
    // The canonical path resolves links but is empty while the file does not exist; the absolute
    // path then takes its place.
    const QString canonical = config.canonicalFilePath().isEmpty() ? config.absoluteFilePath()
                                                                   : config.canonicalFilePath();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + "/zentrel-" + QString::fromLatin1(hash) + ".lock";
}

InstanceLock::InstanceLock(const std::string& configPath)
    : m_lock(std::make_unique<QLockFile>(LockPath(configPath))) {
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
}

bool InstanceLock::Acquire(qint64* holder) {
    if (m_lock->tryLock(0))
        return true;
    QString host, application;
    *holder = 0;
    if (m_lock->error() == QLockFile::LockFailedError)
        m_lock->getLockInfo(holder, &host, &application);
    // A lock that cannot be made at all (a read-only folder) is no reason not
    // to start.
    return m_lock->error() != QLockFile::LockFailedError;
}

qint64 InstanceLock::Holder(const std::string& configPath) {
    InstanceLock probe(configPath);
    qint64 holder = 0;
    // If the lock was free, the probe has just taken it, and its destructor gives it up on return.
    // A lock that cannot be created also yields 0.
    return probe.Acquire(&holder) ? 0 : holder;
}
