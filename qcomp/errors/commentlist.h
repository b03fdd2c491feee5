// TCommentList: the earlier comments of the comment dialog, newest first, one a line in
// "Comments.txt" in the current folder. The file is replaced whole (temporary file, rename).
#pragma once

#include <QString>
#include <QStringList>

class TCommentList
{
public:
    // `fileName` empty: "Comments.txt" in the current folder, taken now.
    explicit TCommentList(const QString &fileName = QString());

    QString FileName() const { return fileName_; }
    // A missing or unreadable file gives an empty list.
    void Load();
    QStringList Items() const { return items_; }
    void SetItems(const QStringList &items);

    // Puts the text at the top unless the list holds it. True when it was added.
    bool Add(const QString &text);
    // Removes an entry; returns the entry that took its place (or the new last), -1 if none.
    int Delete(int index);

    bool Changed() const { return changed_; }
    bool Save(QString *error = nullptr);

private:
    QString fileName_;
    QStringList items_;
    bool changed_ = false;
};
