/*
 * Implements one parameter value: its type flags, integer and bit views of a stored double scaled
 * by mult_, device hooks that subclasses override, and saving to its value file. Writes pass
 * through GuardedWrite, which ignores read-only parameters and reports "Write OK!" when the device
 * hook leaves no message. WriteValue saves to the file only after such a write. While a
 * TValueFileBatch is current on the thread, saves share one loaded copy per file, and Finish
 * writes each copy once. Without a batch, each save loads and rewrites its own file.
 */
#include "params/paramvalue.h"

#include <QHash>
#include <cmath>
#include <limits>

#include "dialogs/numtext.h"
#include "dialogs/texttools.h"
#include "platform/filenames.h"
#include "settings/inifile.h"
#include "settings/inireadorder.h"

namespace {

const QString kWriteOk = QStringLiteral("Write OK!");

// A batch belongs to the thread that made it (the GUI thread): a program thread saving a
// parameter meanwhile writes its file itself instead of into the batch's copy.
TValueFileBatch *&CurrentBatch()
{
    // thread_local: each thread has its own pointer, so a batch made on one thread is not seen by
    // saves on another.
    static thread_local TValueFileBatch *batch = nullptr;
    return batch;
}

QString CantWrite(const QString &file) { return QStringLiteral("Can't write to ini-file: ") + file; }

} // namespace

qint64 RoundHalfAway(double v)
{
    // NaN gives 0, and results past about ±9.2e18 are clamped to the qint64 limits. Example: 2.5
    // gives 3 and -2.5 gives -3.
    if (std::isnan(v))
        return 0;
    const double r = std::round(v); // halves away from zero
    if (r >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (r <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

QString ParamFilePath(const QString &name)
{
    // A blank name gives an empty path, which SaveToIni reports as a failed write.
    if (name.trimmed().isEmpty())
        return QString();
    const QString path = IniName(name.trimmed(), QStringLiteral(".ini"));
    return path.isEmpty() ? QString() : ResolvePathNoCase(ToSlashes(path));
}

// ---------------------------------------------------------------------------------------------
// Batched value-file writes

struct TValueFileBatch::Impl
{
    struct File
    {
        TIniFile ini;
        QString name; // as the parameters name it, for messages
        bool readable = true;
    };
    QHash<QString, File> files;

    File &Open(const QString &path, const QString &name)
    {
        // Each path is loaded once per batch, and its readability is remembered so that a file
        // that failed to load is never written over.
        auto it = files.find(path);
        if (it == files.end()) {
            it = files.insert(path, File());
            it->name = name;
            it->readable = it->ini.LoadFromFile(path);
        }
        return *it;
    }
};

TValueFileBatch::TValueFileBatch() : impl_(new Impl)
{
    // Only the first batch on a thread becomes current; a nested one stays inactive, and its
    // destructor leaves the outer one in place.
    if (!CurrentBatch())
        CurrentBatch() = this;
}

TValueFileBatch::~TValueFileBatch()
{
    if (CurrentBatch() == this)
        CurrentBatch() = nullptr;
    delete impl_;
}

bool TValueFileBatch::Finish(QString &message)
{
    if (CurrentBatch() == this)
        CurrentBatch() = nullptr;
    bool ok = true;
    for (auto it = impl_->files.begin(); it != impl_->files.end(); ++it) {
        // Every file is still tried; the message names the last one that failed. The clear below
        // makes a second Finish write nothing.
        if (!it->readable || !it->ini.UpdateFile()) {
            message = CantWrite(it->name);
            ok = false;
        }
    }
    impl_->files.clear();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// TParamValue

int TParamValue::DesOfMult(double mult)
{
    const int n = DecimalsNeeded(mult);
    return n > 0 ? n : -1;
}

void TParamValue::SetTypeText(const QString &type)
{
    // Characters after the first are flags: 'R' makes the value read-only and unsaved, 'O' makes
    // it unsaved only.
    type_ = type.trimmed().left(10).trimmed();
    const QString flags = type_.mid(1);
    readOnly_ = flags.contains(QLatin1Char('R'));
    noSave_ = readOnly_ || flags.contains(QLatin1Char('O'));
}

TParamValue::Kind TParamValue::EditKind() const
{
    switch (TypeLetter().toUpper().unicode()) {
    case u'B': return Kind::Bits;
    case u'D': return Kind::Number;
    case u'E': return Kind::Number16;
    case u'L': return Kind::List;
    default: return Kind::None;
    }
}

int TParamValue::AsInteger() const
{
    // For Number16, the low 16 bits are kept as signed. Example: 40000 becomes -25536. Other kinds
    // are clamped to the int range.
    const qint64 n = RoundHalfAway(value_ / mult_);
    if (EditKind() == Kind::Number16)
        return qint16(quint16(n & 0xFFFF));
    return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void TParamValue::SetAsInteger(int n)
{
    if (EditKind() == Kind::Number16)
        n = qint16(quint16(n & 0xFFFF));
    value_ = n * mult_;
}

QString TParamValue::AsString() const { return FloatToDisplay(value_, des_); }

bool TParamValue::SetAsString(const QString &text)
{
    bool ok = false;
    // The value changes only when the text parses.
    const double v = DisplayToFloat(text, value_, &ok);
    if (ok)
        value_ = v;
    return ok;
}

void TParamValue::GuardedWrite(QString &message, double x)
{
    message.clear();
    // A read-only parameter returns with an empty message, so WriteValue never saves it.
    if (readOnly_)
        return;
    DeviceWrite(message, x);
    if (message.isEmpty())
        message = kWriteOk;
}

void TParamValue::WriteToDevice(QString &message, double x, bool readBack)
{
    (void)readBack;
    GuardedWrite(message, x);
}

bool TParamValue::SaveToDevice(QString &message)
{
    message.clear();
    return true;
}

bool TParamValue::DeviceEnter(QString &message)
{
    message.clear();
    return true;
}

QString TParamValue::WriteOkText() { return kWriteOk; }

void TParamValue::WriteValue(QString &message, double x)
{
    GuardedWrite(message, x);
    // Device error text is returned unchanged and nothing is saved; a save error replaces "Write
    // OK!".
    if (message != kWriteOk)
        return;
    QString saved;
    SaveToIni(saved);
    message = saved.isEmpty() ? kWriteOk : saved;
}

void TParamValue::SetBit(int bit, bool on)
{
    if (bit < 0 || bit > 31)
        return;
    // Bits act on the rounded value, and only bits 0 to 31 are used. Example: 5.6 rounds to 6, and
    // setting bit 0 gives 7.
    qint64 v = RoundHalfAway(value_);
    v = on ? (v | (qint64(1) << bit)) : (v & ~(qint64(1) << bit));
    value_ = double(v);
}

bool TParamValue::TestBit(int bit) const
{
    if (bit < 0 || bit > 31)
        return false;
    return (RoundHalfAway(value_) >> bit) & 1;
}

void TParamValue::WriteBit(QString &message, int bit, bool on, bool save)
{
    const double old = value_;
    SetBit(bit, on);
    const double changed = value_;
    // The value is restored so that it changes only through the write path; a read-only parameter
    // keeps its old value.
    value_ = old;
    if (save)
        WriteValue(message, changed);
    else
        GuardedWrite(message, changed);
}

void TParamValue::SetBitField(quint32 mask, int shift, quint32 number, QString *message)
{
    if (shift < 0 || shift > 31)
        return;
    const qint64 field = qint64(mask) << shift;
    qint64 v = RoundHalfAway(value_);
    // Example: mask 0x3, shift 4, number 2 on 0xFF gives field 0x30 and the result 0xEF. With a
    // message, the result goes through WriteValue; otherwise only the value is set.
    v = (v & ~field) | ((qint64(number & mask) << shift) & field);
    if (message)
        WriteValue(*message, double(v));
    else
        value_ = double(v);
}

void TParamValue::DeviceWrite(QString &message, double x)
{
    (void)message;
    value_ = x;
}

void TParamValue::DeviceRead(QString &message) { (void)message; }

void TParamValue::Read(QString &message)
{
    DeviceRead(message);
    lastMessage_ = message;
}

QString TParamValue::StoredText(double x) const { return FloatToIni(x, des_); }

// The comparison is made on the stored text at des_ decimals, so values that differ only beyond
// that precision count as factory.
bool TParamValue::IsFactory(double x) const { return StoredText(x) == StoredText(factory_); }

bool TParamValue::SaveToIni(QString &message)
{
    if (noSave_)
        return true;
    const QString path = ParamFilePath(ini_);
    if (path.isEmpty()) {
        message = CantWrite(ini_);
        return false;
    }
    TIniFile own;
    TIniFile *file = &own;
    // In a batch, the shared copy is changed and written later by Finish.
    if (TValueFileBatch *batch = CurrentBatch()) {
        TValueFileBatch::Impl::File &f = batch->impl_->Open(path, ini_);
        if (!f.readable) {
            message = CantWrite(ini_);
            return false;
        }
        file = &f.ini;
    } else if (!own.LoadFromFile(path)) {
        // A file that is there but cannot be read is not replaced by ours.
        message = CantWrite(ini_);
        return false;
    }
    bool ok = true;
    // Non-factory values are stored. A factory value only blanks an entry that is already there,
    // so the file keeps just the values that differ.
    if (!IsFactoryValue())
        ok = file->WriteString(sec_, name_, StoredText(value_));
    else if (!file->ReadString(sec_, name_).isEmpty())
        ok = file->WriteString(sec_, name_, QString());
    // Only the save's own file is written here; batch copies wait for Finish.
    if (ok && file == &own)
        ok = own.UpdateFile();
    if (!ok) {
        message = CantWrite(ini_);
        return false;
    }
    return true;
}
