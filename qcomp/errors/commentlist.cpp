/*
 * Keeps the comment list as text lines, one non-blank line per entry, loaded from a file and
 * written back whole; the changed flag tracks edits since the last load or successful save.
 */
#include "errors/commentlist.h"

#include <QDir>

#include "platform/textfile.h"

TCommentList::TCommentList(const QString &fileName)
    : fileName_(fileName.isEmpty() ? QDir::current().absoluteFilePath(QStringLiteral("Comments.txt")) : fileName)
{
}

void TCommentList::Load()
{
    items_.clear();
    changed_ = false;
    QString text;
    if (!ReadTextFile(fileName_, &text))
        return;
    // Dropping carriage returns lets files with CRLF line ends split into clean lines.
    text.remove(QLatin1Char('\r'));
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            items_ << line;
}

void TCommentList::SetItems(const QStringList &items)
{
    if (items == items_)
        return;
    items_ = items;
    changed_ = true;
}

bool TCommentList::Add(const QString &text)
{
    // The duplicate check is an exact, case-sensitive match.
    if (text.isEmpty() || items_.contains(text))
        return false;
    items_.prepend(text);
    changed_ = true;
    return true;
}

int TCommentList::Delete(int index)
{
    if (index < 0 || index >= items_.size())
        return -1;
    items_.removeAt(index);
    changed_ = true;
    // Deleting index 2 of three entries leaves two, so min(2, 1) returns 1, the new last.
    return items_.isEmpty() ? -1 : std::min(index, int(items_.size()) - 1);
}

bool TCommentList::Save(QString *error)
{
    QByteArray bytes;
    for (const QString &item : items_)
        bytes += item.toUtf8() + '\n';
    if (!WriteFileAtomic(fileName_, bytes, error))
        return false;
    // Cleared only after the write succeeds, so a failed save leaves the list marked changed.
    changed_ = false;
    return true;
}
