#include "errors/commerror.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <mutex>

#include "errors/errorlog.h"
#include "errors/errors.h"

TCommError::TCommError(const QString &code, const QString &text, bool log, bool show,
                       bool countsToLimit, bool ext)
    : code_(code), text_(text), countsToLimit_(countsToLimit), show_(show), log_(log), ext_(ext)
{
}

void TCommError::Post(const QString &text)
{
    if (Show() || Log())
        AddError(this, text);
}

void TCommError::ShowWindow() { ShowErrors(); }

// The registry of types. It and its types are never freed: reports come from destructors of
// objects that outlive every window, and from outside modules that keep their handles.
class TErrorTypes
{
public:
    static TErrorTypes &Instance()
    {
        static TErrorTypes *types = new TErrorTypes;
        return *types;
    }

    // The type of the code and whether it was made now; nullptr for a code no line can carry.
    std::pair<TCommError *, bool> Register(const QString &code, const QString &text, bool log,
                                           bool show, bool countsToLimit, bool ext)
    {
        if (!ValidCode(code))
            return {nullptr, false};
        std::lock_guard lock(mutex_);
        const QString key = code.toCaseFolded();
        if (TCommError *known = byCode_.value(key))
            return {known, false};
        auto *type = new TCommError(code, text, log, show, countsToLimit, ext);
        types_.append(type);
        byCode_.insert(key, type);
        return {type, true};
    }

    TCommError *Find(const QString &code) const
    {
        std::lock_guard lock(mutex_);
        return byCode_.value(code.toCaseFolded());
    }

    QList<TCommError *> All() const
    {
        std::lock_guard lock(mutex_);
        return types_;
    }

    bool Contains(const void *type) const
    {
        std::lock_guard lock(mutex_);
        for (const TCommError *t : types_)
            if (t == type)
                return true;
        return false;
    }

    TCommError *none = nullptr;
    TCommError *mark = nullptr;
    TCommError *debug = nullptr;
    TCommError *comment = nullptr;

private:
    TErrorTypes()
    {
        // The log's own types come first in the options window.
        none = Register(QStringLiteral("ne"), QStringLiteral("No error"), false, false, false, false).first;
        mark = Register(QStringLiteral("ma"), QStringLiteral("An mark"), false, false, false, false).first;
        debug = Register(QStringLiteral("fd"), QStringLiteral("From debug"), false, false, false, false).first;
        comment = Register(QStringLiteral("co"), QStringLiteral("Comment"), true, false, false, false).first;
    }

    // The code names the type's settings ("Error_<code>Show") and is written into every line:
    // no blanks, nothing an ini key cannot hold, no "." (it separates names in a path), short.
    static bool ValidCode(const QString &code)
    {
        if (code.isEmpty() || code.size() > 32)
            return false;
        for (QChar c : code)
            if (!c.isPrint() || c.isSpace() || c == u'=' || c == u'[' || c == u']' || c == u';' || c == u'.')
                return false;
        return true;
    }

    mutable std::mutex mutex_;
    QList<TCommError *> types_;
    QHash<QString, TCommError *> byCode_;
};

namespace {

bool OnGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

bool RegisterError(TCommError *&type, const QString &code, const QString &text, bool log,
                   bool show, bool countsToLimit, bool ext)
{
    TErrorTypes &types = TErrorTypes::Instance();
    if (OnGuiThread())
        EnsureErrorLog();
    const auto [registered, made] = types.Register(code, text, log, show, countsToLimit, ext);
    type = registered;
    if (made)
        ErrorTypeAdded(registered);
    return made;
}

TCommError *FindErrorType(const QString &code) { return TErrorTypes::Instance().Find(code); }
QList<TCommError *> ErrorTypes() { return TErrorTypes::Instance().All(); }
bool IsErrorType(const void *type) { return type && TErrorTypes::Instance().Contains(type); }

TCommError *ErrorTypeNone() { return TErrorTypes::Instance().none; }
TCommError *ErrorTypeMark() { return TErrorTypes::Instance().mark; }
TCommError *ErrorTypeDebug() { return TErrorTypes::Instance().debug; }
TCommError *ErrorTypeComment() { return TErrorTypes::Instance().comment; }
