/*
 * Turns file bytes into text and writes files whole. DecodeText tries strict UTF-8 and falls back
 * to Latin-1, ReadTextFile runs a whole file through it, and WriteFileAtomic goes through
 * QSaveFile. Both file functions return false on failure and fill the error text only when given a
 * pointer.
 */
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

QString DecodeText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Empty and plain ASCII input decode without error; a leading U+FEFF byte order mark is
    // dropped.
    if (!utf8.hasError())
        return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    return QString::fromLatin1(bytes);
}

bool ReadTextFile(const QString &fileName, QString *text, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(fileName, f.errorString());
        return false;
    }
    *text = DecodeText(f.readAll());
    return true;
}

bool WriteFileAtomic(const QString &fileName, const QByteArray &bytes, QString *error)
{
    const QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(fileName, f.errorString());
        return false;
    }
    // A short write counts as a failure too.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(fileName, f.errorString());
        f.cancelWriting();
        return false;
    }
    return true;
}
