/*
 * Maps file names written with '\' and in any letter case to paths on disk. ResolvePathNoCase
 * walks the path one part at a time: it keeps a part that exists as written, and otherwise asks
 * MatchInFolder for a case-blind match in the folder built so far. FileExistsNoCase builds on it,
 * while IsReadOnlyFile checks the path exactly as given.
 */
#include "platform/filenames.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString ToSlashes(const QString &path)
{
    QString s = path;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

namespace {

// The entry of `folder` whose name equals `name` without regard to case, or an empty text.
QString MatchInFolder(const QString &folder, const QString &name)
{
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return QString();
}

} // namespace

QString ResolvePathNoCase(const QString &path)
{
    const QString slashed = ToSlashes(path);
    // When the whole path exists as written, no folder is listed.
    if (slashed.isEmpty() || QFileInfo::exists(slashed))
        return slashed;

    const QStringList parts = slashed.split(QLatin1Char('/'));
    QString result;
    bool missing = false; // below a missing folder nothing can exist: keep the rest as written
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (i > 0)
            result += QLatin1Char('/');
        // Empty parts (the start of an absolute path, doubled slashes), "." and ".." are kept
        // unchanged.
        if (missing || part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            result += part;
            continue;
        }
        // After the first part, result already ends with '/', so result + part is the path up to
        // this part.
        if (QFileInfo::exists(result + part)) {
            result += part;
            continue;
        }
        // A relative path's first part is looked up in the current folder.
        const QString match = MatchInFolder(result.isEmpty() ? QStringLiteral(".") : result, part);
        if (match.isEmpty()) {
            missing = true;
            result += part;
        } else {
            // For "Data\PARAMS\x.ini" with a folder data/Params on disk, the result is
            // "data/Params/x.ini".
            result += match;
        }
    }
    return result;
}

bool FileExistsNoCase(const QString &path)
{
    const QFileInfo info(ResolvePathNoCase(path));
    return info.exists() && !info.isDir();
}

bool IsReadOnlyFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    return !(info.permissions() & QFileDevice::WriteOwner) || !info.isWritable();
}
