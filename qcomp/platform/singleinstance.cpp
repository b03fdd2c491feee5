/*
 * Lets only one process per key run. The constructor derives a socket name from a hash of the key,
 * and a lock-file path in the runtime folder or the temporary folder. Acquire either takes a
 * non-blocking exclusive flock on that file and serves a local socket, or, when the lock is held,
 * spends up to three seconds sending "activate" to the holder. The descriptor stays open for the
 * object's life, so the lock lasts until the destructor closes it.
 */
#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TSingleInstance::TSingleInstance(const QString &key, QObject *parent) : QObject(parent)
{
    // Sixteen hex digits of a SHA-1 keep the name short and free of path characters, whatever the
    // key holds.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    name_ = QStringLiteral("ilvo7100-") + QString::fromLatin1(hash);
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    lockPath_ = dir + QLatin1Char('/') + name_ + QStringLiteral(".lock");
}

TSingleInstance::~TSingleInstance()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

bool TSingleInstance::Acquire()
{
    lockFd_ = ::open(QFile::encodeName(lockPath_).constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
        server_ = new QLocalServer(this);
        // A stale socket file would make listen fail, so it is removed first.
        QLocalServer::removeServer(name_); // a socket left by a copy that crashed
        server_->listen(name_);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *s = server_->nextPendingConnection()) {
                connect(s, &QLocalSocket::readyRead, this, [this, s] {
                    // Any data containing "activate" raises the signal; the socket then
                    // disconnects and deletes itself on disconnected.
                    if (s->readAll().contains("activate"))
                        emit ActivateRequested();
                    s->disconnectFromServer();
                });
                connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return true;
    }
    // The file opened but the lock is held elsewhere, so the descriptor is closed.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    // The running copy may still be starting: try for a moment to reach it.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) {
        QLocalSocket s;
        s.connectToServer(name_);
        // Each try waits up to 200 ms and then pauses 50 ms; after three seconds the attempt ends
        // quietly, still returning false.
        if (s.waitForConnected(200)) {
            s.write("activate\n");
            s.waitForBytesWritten(500);
            s.disconnectFromServer();
            break;
        }
        QThread::msleep(50);
    }
    return false;
}
