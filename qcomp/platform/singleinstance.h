// One copy of the program per program folder. The first copy takes an exclusive lock (held
// until the process ends, even by a crash) and listens on a local socket; a later copy finds
// the lock taken, asks the running copy to come forward and ends. Two copies started at the
// same moment cannot both run: the lock decides.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    // `key` names the instance (the program's folder); it is hashed into the lock's name.
    explicit TSingleInstance(const QString &key, QObject *parent = nullptr);
    ~TSingleInstance() override;

    // True when this process is the one copy. False when another copy runs; it has then been
    // asked to come forward (ActivateRequested in that process).
    bool Acquire();

signals:
    void ActivateRequested();

private:
    QString name_;
    QString lockPath_;
    int lockFd_ = -1;
    QLocalServer *server_ = nullptr;
};
