/*
 * Binds the order communication library at run time. Load resolves each exported name into a slot,
 * and each Call* casts its slot to the matching C signature, converts texts to Latin-1 and passes
 * a fresh guarded buffer for any answer. ReadAnswer checks that buffer after the call and reports
 * an overrun or a missing terminator through Fault before decoding. Every result reduces to the
 * low byte of the returned int.
 */
#include "orders/commmodule.h"

#include "errors/errorexports.h"
#include "settings/inireadorder.h"

#include <QFileInfo>
#include <QLibrary>
#include <cstring>
#include <vector>

namespace {

// Indexed by TEntry, so the order here must match the enum; EntryName, Load and Missing all read
// this table.
const char *const kNames[TCommModule::EntryCount] = {
    "CommGetNextOrder", "CommGetOrderFileName", "CommGetCoilList", "CommGetCoilInfo",
    "CommInformOrderIn", "CommInformOrderReadyInMachine", "CommInformOrderReady", "CommPrintOrder",
    "CommInformStartProduction", "CommInformRollChange", "CommInformRearCutDone", "CommCancelOrder",
    "CommPrepareForUsedMaterial", "CommInformUsedMaterial", "CommLastError", "CommOptions",
    "CommTellErrorPointer", "CommStartRemote", "CommGetCommand", "CommTellString"};

constexpr unsigned char kGuardByte = 0xA5;

using TAnswerFn = int32_t (*)(char *);
using TTextFn = int32_t (*)(const char *);
using TTextAnswerFn = int32_t (*)(const char *, char *);
using TTwoTextsFn = int32_t (*)(const char *, const char *);
using TVoidFn = int32_t (*)();
using TPrepareFn = int32_t (*)(char *, char *);
using TStartRemoteFn = int32_t (*)(int32_t);
using TTellErrorPointerFn = void (*)(TExtRegisterError, TExtPostError);

// Only the low byte counts: 1 and 0x101 give true, while 0 and 0x100 give false.
bool Low(int32_t r) { return (r & 0xFF) != 0; }

} // namespace

// The module's 256 bytes, first byte zero, and a guard zone behind them.
struct TCommModule::TBuffer
{
    // Every byte starts as the guard byte, and the first is zeroed so that a module that writes
    // nothing reads back as an empty answer.
    TBuffer() : bytes(size_t(kBufferSize + kGuardSize), char(kGuardByte)) { bytes[0] = 0; }
    char *Data() { return bytes.data(); }
    std::vector<char> bytes;
};

TCommModule::TCommModule() = default;

TCommModule::~TCommModule() { Unload(); }

// Example: "commorder.dll" trims to "commorder", and ProgramDir() followed by "libcommorder.so" is
// tried; that path is used when the file exists, else "commorder". The suffixes are stripped in
// turn, so "x.so.dll" also ends as "x".
QString TCommModule::LibraryFile(const QString &name)
{
    if (name.contains(QLatin1Char('/')))
        return name;
    QString base = name.trimmed();
    for (const char *ext : {".dll", ".so"})
        if (base.endsWith(QLatin1String(ext), Qt::CaseInsensitive))
            base.chop(int(std::strlen(ext)));
    const QString beside = ProgramDir() + QStringLiteral("lib") + base + QStringLiteral(".so");
    return QFileInfo::exists(beside) ? beside : base;
}

const char *TCommModule::EntryName(TEntry entry) { return kNames[entry]; }

bool TCommModule::Load(const QString &name, QString *error)
{
    // Unloading first clears every slot, so a failed load leaves Loaded() false and no entry from
    // the previous library.
    Unload();
    auto lib = std::make_unique<QLibrary>(LibraryFile(name));
    if (!lib->load()) {
        if (error)
            *error = lib->errorString();
        return false;
    }
    // An unresolved name leaves its slot null; loading still succeeds, and Has and Missing report
    // the gaps.
    for (int e = 0; e < EntryCount; ++e)
        entries_[e] = reinterpret_cast<void *>(lib->resolve(kNames[e]));
    library_ = std::move(lib);
    loaded_ = true;
    return true;
}

void TCommModule::Unload()
{
    // Slots are cleared before the library is released, so none keeps pointing into unloaded code.
    for (void *&e : entries_)
        e = nullptr;
    loaded_ = false;
    if (library_) {
        library_->unload();
        library_.reset();
    }
}

QStringList TCommModule::Missing() const
{
    QStringList missing;
    for (int e = 0; e < EntryCount; ++e)
        if (!entries_[e])
            missing << QString::fromLatin1(kNames[e]);
    return missing;
}

QString TCommModule::ReadAnswer(TBuffer &buffer, TEntry entry)
{
    const char *data = buffer.Data();
    // The search stops at kBufferSize, so the answer never includes guard bytes; without a zero
    // the whole 256 bytes are taken.
    const void *zero = std::memchr(data, 0, size_t(kBufferSize));
    const int length = zero ? int(static_cast<const char *>(zero) - data) : kBufferSize;
    bool overrun = false;
    // Any changed guard byte means the module wrote past its 256 bytes; an overrun is reported in
    // preference to a missing terminator.
    for (int i = kBufferSize; i < kBufferSize + kGuardSize; ++i)
        if (static_cast<unsigned char>(data[i]) != kGuardByte) {
            overrun = true;
            break;
        }
    if (Fault) {
        if (overrun)
            Fault(QStringLiteral("%1 wrote past its answer buffer of %2 bytes")
                      .arg(QLatin1String(kNames[entry]))
                      .arg(kBufferSize));
        else if (!zero)
            Fault(QStringLiteral("%1 gave an answer without its end in %2 bytes")
                      .arg(QLatin1String(kNames[entry]))
                      .arg(kBufferSize));
    }
    return QString::fromLatin1(data, length);
}

bool TCommModule::CallAnswer(TEntry entry, QString *answer)
{
    TBuffer b;
    // The entry must be present (Has); the buffer lives until ReadAnswer has checked it.
    const bool r = Low(reinterpret_cast<TAnswerFn>(entries_[entry])(b.Data()));
    const QString a = ReadAnswer(b, entry);
    if (answer)
        *answer = a;
    return r;
}

bool TCommModule::CallText(TEntry entry, const QString &text)
{
    // The byte array is held in a local so its data stays valid for the whole call.
    const QByteArray t = text.toLatin1();
    return Low(reinterpret_cast<TTextFn>(entries_[entry])(t.constData()));
}

bool TCommModule::CallTextAnswer(TEntry entry, const QString &text, QString *answer)
{
    const QByteArray t = text.toLatin1();
    TBuffer b;
    const bool r = Low(reinterpret_cast<TTextAnswerFn>(entries_[entry])(t.constData(), b.Data()));
    const QString a = ReadAnswer(b, entry);
    if (answer)
        *answer = a;
    return r;
}

bool TCommModule::CallTwoTexts(TEntry entry, const QString &a, const QString &b)
{
    const QByteArray ta = a.toLatin1(), tb = b.toLatin1();
    return Low(reinterpret_cast<TTwoTextsFn>(entries_[entry])(ta.constData(), tb.constData()));
}

bool TCommModule::CallVoid(TEntry entry) { return Low(reinterpret_cast<TVoidFn>(entries_[entry])()); }

bool TCommModule::CallPrepare(QString *fileName, QString *text)
{
    TBuffer name, other;
    // Each answer has its own guarded buffer and is checked separately, so one call can report two
    // faults under the same entry name.
    const bool r = Low(reinterpret_cast<TPrepareFn>(entries_[PrepareForUsedMaterial])(name.Data(), other.Data()));
    const QString n = ReadAnswer(name, PrepareForUsedMaterial);
    const QString t = ReadAnswer(other, PrepareForUsedMaterial);
    if (fileName)
        *fileName = n;
    if (text)
        *text = t;
    return r;
}

bool TCommModule::CallStartRemote(int handle)
{
    return Low(reinterpret_cast<TStartRemoteFn>(entries_[StartRemote])(int32_t(handle)));
}

void TCommModule::CallTellErrorPointer()
{
    reinterpret_cast<TTellErrorPointerFn>(entries_[TellErrorPointer])(&ExtRegisterError, &ExtPostError);
}
