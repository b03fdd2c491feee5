/*
 * The process-wide registry of postable messages is implemented here, with every method holding
 * mutex_ for its whole access. Entries stay in registration order and are looked up by Key, and
 * the first entry with the key wins. Reads return copies, so callers never keep references into
 * the vector. RegisterMainWindowPostMsgs feeds a fixed table of main-window messages through
 * RegisterPostMsg.
 */
#include "logic/postmsgs.h"

#include "toolkit/messages.h"

// The name is cut to kMaxName (30) characters. For a known key, the message changes only when msg
// > 0, the name only when non-empty and the target only when non-zero; HasText is cleared whatever
// hasText says, and WithValue is kept. For example, re-registering key 27 with msg 0 and an empty
// name only clears HasText. A new key is appended in field order.
void TPostMsgs::RegisterPostMsg(qint32 key, qint32 msg, const QString &name, bool withValue, bool hasText,
                                THandle target)
{
    std::lock_guard lock(mutex_);
    const QString shortName = name.left(kMaxName);
    for (TPostMsg &e : entries_) {
        if (e.Key != key)
            continue;
        if (msg > 0)
            e.Msg = msg;
        if (!shortName.isEmpty())
            e.Name = shortName;
        if (target != 0)
            e.Target = target;
        e.HasText = false;
        return;
    }
    entries_.append(TPostMsg{key, msg, shortName, target, hasText, withValue});
}

// Every matching entry is retargeted, not only the first one.
void TPostMsgs::ReplaceTarget(THandle oldTarget, THandle newTarget)
{
    std::lock_guard lock(mutex_);
    for (TPostMsg &e : entries_)
        if (e.Target == oldTarget)
            e.Target = newTarget;
}

// The index is a position in the order Entries() returns, and Clear makes it stale.
int TPostMsgs::IndexOfKey(qint32 key) const
{
    std::lock_guard lock(mutex_);
    for (int i = 0; i < entries_.size(); ++i)
        if (entries_[i].Key == key)
            return i;
    return -1;
}

// The name is empty both for an unknown key and for a key registered without a name.
QString TPostMsgs::NameOfKey(qint32 key) const
{
    TPostMsg e;
    return Find(key, &e) ? e.Name : QString();
}

bool TPostMsgs::Find(qint32 key, TPostMsg *entry) const
{
    std::lock_guard lock(mutex_);
    for (const TPostMsg &e : entries_)
        if (e.Key == key) {
            *entry = e;
            return true;
        }
    return false;
}

// The copy is taken under the lock, so the caller can iterate it without holding the mutex.
QVector<TPostMsg> TPostMsgs::Entries() const
{
    std::lock_guard lock(mutex_);
    return entries_;
}

int TPostMsgs::Count() const
{
    std::lock_guard lock(mutex_);
    return int(entries_.size());
}

void TPostMsgs::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

// A function-local static is created once, with thread-safe initialisation.
TPostMsgs &PostMsgs()
{
    static TPostMsgs registry;
    return registry;
}

// The table has 32 entries and no key 16. Key 32 posts the same message as key 27 but with
// WithValue instead of HasText. The call passes withValue before hasText, in RegisterPostMsg's
// order, not in the table's field order. Running it again updates the existing keys instead of
// adding duplicates.
void RegisterMainWindowPostMsgs(THandle w)
{
    struct Entry { qint32 key; const char *name; int msg; bool hasText; bool withValue; };
    static constexpr Entry kEntries[] = {
        {1, "CutDone", Msg::CutDone, false, false},
        {2, "CutIsNotUp", Msg::CutIsNotUp, false, false},
        {3, "CutIsUp", Msg::CutIsUp, false, false},
        {4, "PressDone", Msg::PressDone, false, false},
        {5, "PressIsNotUp", Msg::PressIsNotUp, false, false},
        {6, "PressIsUp", Msg::PressIsUp, false, false},
        {7, "RearCutDone", Msg::RearCutDone, false, false},
        {8, "RearCutIsUp", Msg::RearCutIsUp, false, false},
        {9, "LineMustWait", Msg::LineMustWait, false, false},
        {10, "LineMustStop", Msg::LineMustStop, false, false},
        {11, "ErrorPulse", Msg::ErrorPulse, false, false},
        {12, "HydrStart", Msg::HydrStart, false, false},
        {13, "HydrStop", Msg::HydrStop, false, false},
        {14, "Emergency Stop", Msg::EmergencyStop, false, false},
        {15, "LightPort", Msg::LightPort, false, false},
        {17, "RearCutHome", Msg::RearCutHome, false, false},
        {18, "GotInCarry", Msg::GotInCarry, false, false},
        {19, "InCutPosition", Msg::InCutPosition, false, false},
        {20, "PunchDone", Msg::PunchDone, false, false},
        {21, "PunchIsUp", Msg::PunchIsUp, false, false},
        {22, "MustStartCreasing", Msg::MustStartCreasing, false, false},
        {23, "PunchIsNotUp", Msg::PunchIsNotUp, false, false},
        {24, "SimuDo", Msg::SimuDo, false, false},
        {25, "DoNotMove", Msg::DoNotMove, false, false},
        {26, "ContinueRun", Msg::ContinueRun, false, false},
        {27, "ShowMessage", Msg::ShowMessage, true, false},
        {28, "Punch2Done", Msg::Punch2Done, false, false},
        {29, "Punch2IsUp", Msg::Punch2IsUp, false, false},
        {30, "Punch2IsNotUp", Msg::Punch2IsNotUp, false, false},
        {31, "NewMustGoal", Msg::NewMustGoal, false, false},
        {32, "ShowPop", Msg::ShowMessage, false, true},
        {33, "WmRunNoMove", Msg::RunNoMove, false, false},
    };
    for (const Entry &e : kEntries)
        PostMsgs().RegisterPostMsg(e.key, e.msg, QString::fromLatin1(e.name), e.withValue, e.hasText, w);
}
