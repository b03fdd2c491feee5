// TPostMsgs: the process-wide registry of the messages logic programs may post with a "Post"
// step. Windows register their entries (key, message number, name, target window); a program
// line keeps only the key, so a window that is re-created re-targets its entries and the
// programs keep working. Program threads read it while the GUI thread updates it: every access
// holds the registry's lock, and a read hands out a copy of the entry.
#pragma once

#include <QString>
#include <QVector>
#include <mutex>

#include "toolkit/handles.h"

struct TPostMsg
{
    qint32 Key = 0;
    qint32 Msg = 0;
    QString Name;          // at most 30 characters
    THandle Target = 0;
    bool HasText = false;  // the step's text travels with the message
    bool WithValue = false; // "Value = " and a number from the program's stack travels with it
};

class TPostMsgs
{
public:
    static constexpr int kMaxName = 30;

    // Appends an entry, or updates the entry of that key: its message only when `msg` > 0,
    // its name and target only when given; an update clears HasText.
    void RegisterPostMsg(qint32 key, qint32 msg, const QString &name, bool withValue, bool hasText,
                         THandle target);
    // Every entry of `oldTarget` goes to `newTarget` (a window whose handle changed).
    void ReplaceTarget(THandle oldTarget, THandle newTarget);
    int IndexOfKey(qint32 key) const;
    QString NameOfKey(qint32 key) const;
    // A copy of the entry of `key`; false when none.
    bool Find(qint32 key, TPostMsg *entry) const;
    QVector<TPostMsg> Entries() const;
    int Count() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    QVector<TPostMsg> entries_;
};

// The registry of the process.
TPostMsgs &PostMsgs();

// The 32 entries of the main window, all targeting `mainWindow`.
void RegisterMainWindowPostMsgs(THandle mainWindow);

