/*
 * Drives an inverter through one Modbus slave. Each parameter value reads and writes the holding
 * register given by Ind, and the set builds run, direction and frequency commands in its command
 * parameters before sending them. ReadNames takes parameter names, store registers and bit layouts
 * from the type file's Names section, and Load then binds the command parameters by name. In
 * shared mode run and direction sit in one word; otherwise forward and reverse are run bits in two
 * registers. A failure becomes the command error text and is logged under the Modbus error type.
 */
#include "drives/yasparams.h"

#include <QRegularExpression>
#include <cmath>

#include "drives/formyas.h"
#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "settings/inifile.h"

namespace {

const QString kNoSlave = QStringLiteral("No slave");

TCommError *YaskawaDebugType()
{
    // Registered once, on the first call, by the initialiser of the local static.
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("yd"), QStringLiteral("Yaskawa debug"), false, false, false);
        return t;
    }();
    return type;
}

void LogYd(const QString &text)
{
    TCommError *t = YaskawaDebugType();
    if (t && t->Active())
        AddError(t, text);
}

// Keeps the low 16 bits, so an integer value of -1 is sent as 0xFFFF.
quint16 Word(const TParamValue *p) { return quint16(p->AsInteger() & 0xFFFF); }

void SetField(TParamValue *p, int pos, int mask, int orMask, int a)
{
    if (!p)
        return;
    // Only the low 16 bits of the current value survive; a null parameter is left alone.
    p->SetAsInteger(int(SetBitFieldValue(quint32(p->AsInteger()) & 0xFFFF, pos, quint32(mask), quint32(orMask), quint32(a))));
}

bool BitSet(const TParamValue *p, int bit) { return p && bit >= 0 && bit < 32 && ((quint32(p->AsInteger()) >> bit) & 1u); }

} // namespace

quint32 SetBitFieldValue(quint32 v, int p, quint32 m, quint32 o, quint32 a)
{
    if (p < 0 || p > 31)
        return v;
    // The field of mask m at bit p takes a, the other bits stay, and o is ORed in unshifted.
    // Example: v 0xFF, p 2, m 3, o 0 and a 1 give 0x04 | 0xF3 = 0xF7. A position outside 0..31
    // returns v unchanged.
    return o | ((a & m) << p) | (v & ~(m << p));
}

// --- one parameter --------------------------------------------------------------------------

// A parameter whose type text begins with R, or that carries the read-only flag, is a monitor
// of the inverter: nothing of it is stored.
static bool IsMonitor(const TParamValue &p) { return p.TypeLetter().toUpper() == QLatin1Char('R') || p.RO(); }

int TYasParamValue::RamRegister() const { return IsMonitor(*this) ? 0 : set_->Names().storeRamRegister; }

int TYasParamValue::EepromRegister() const { return IsMonitor(*this) ? 0 : set_->Names().storeEepromRegister; }

bool TYasParamValue::StoreRam()
{
    const int reg = RamRegister();
    // A store register of 0 or a simulated slave counts as stored, with no frame sent.
    if (!reg || set_->ModbusSlave().Simulated())
        return true;
    return set_->ModbusSlave().WriteReg(reg, 0);
}

bool TYasParamValue::StoreEeprom()
{
    const int reg = EepromRegister();
    if (!reg || set_->ModbusSlave().Simulated())
        return true;
    if (!set_->ModbusSlave().WriteReg(reg, 0))
        return false;
    LogYd(QStringLiteral("Yaskawa: Write to EEPROM - ") + Name() + QLatin1Char('=') + AsString());
    return true;
}

void TYasParamValue::WriteToDevice(QString &message, double x, bool readBack)
{
    // With read-back the write goes through GuardedWrite; otherwise it is sent without reading the
    // register again.
    if (readBack) {
        GuardedWrite(message, x);
        return;
    }
    message.clear();
    if (RO())
        return;
    WriteDevice(message, x, true);
    if (message.isEmpty())
        message = WriteOkText();
}

namespace {

// Runs a store command on a usable inverter; the message says why it failed.
bool Store(TModBusSlave &slave, QString &message, const std::function<bool()> &store)
{
    message.clear();
    // Checked first, so an unusable slave reports "No slave" and the store function is not called.
    if (!slave.IsUsable()) {
        message = kNoSlave;
        return false;
    }
    if (store())
        return true;
    message = slave.ErrorText();
    // A failure with no error text on the slave still gets a message, so the caller can tell it
    // from success.
    if (message.isEmpty())
        message = QStringLiteral("Modbus write error");
    return false;
}

} // namespace

bool TYasParamValue::SaveToDevice(QString &message)
{
    return Store(set_->ModbusSlave(), message, [this] { return StoreEeprom(); });
}

bool TYasParamValue::DeviceEnter(QString &message)
{
    return Store(set_->ModbusSlave(), message, [this] { return StoreRam(); });
}

void TYasParamValue::DeviceWrite(QString &message, double x) { WriteDevice(message, x, false); }

void TYasParamValue::WriteDevice(QString &message, double x, bool skipCheck)
{
    TModBusSlave &slave = set_->ModbusSlave();
    const double old = Value();
    // The new value is kept locally even when the slave is unusable and nothing is sent.
    SetValue(x);
    if (!slave.IsUsable()) {
        message = kNoSlave;
        return;
    }
    const bool simulated = slave.Simulated();
    QString writeError;
    // On a simulated slave WriteReg sends nothing and returns false, which counts as written here.
    const bool written = slave.WriteReg(Ind(), Word(this)) || simulated;
    if (!written) {
        writeError = slave.ErrorText();
        if (writeError.isEmpty())
            writeError = QStringLiteral("Modbus write error");
    }
    message = writeError;
    if (skipCheck)
        return;
    // Preset to the local word; on a simulated slave the read leaves it untouched, and the value
    // is not replaced.
    quint16 v = Word(this);
    if (slave.ReadReg(Ind(), v)) {
        if (!simulated)
            SetAsInteger(v);
        // The RAM store follows only a write that went through; after a failed write and a good
        // read, the device's value and the write error remain.
        if (written)
            StoreRam();
    } else {
        // A failed read restores the value held before the call; the message keeps the write error
        // if there was one, otherwise it takes the read error.
        SetValue(old);
        if (message.isEmpty())
            message = slave.ErrorText();
    }
}

void TYasParamValue::DeviceRead(QString &message)
{
    TModBusSlave &slave = set_->ModbusSlave();
    if (!slave.IsUsable()) {
        message = kNoSlave;
        return;
    }
    quint16 v = Word(this);
    // On success the register value replaces the local one unless the slave is simulated; on
    // failure the local value stays and the message is the slave's error text.
    if (slave.ReadReg(Ind(), v)) {
        if (!slave.Simulated())
            SetAsInteger(v);
        message.clear();
    } else {
        message = slave.ErrorText();
    }
}

// --- the set --------------------------------------------------------------------------------

TYasParams::TYasParams(QObject *owner) : TParams(owner), slave_(nullptr, 1)
{
    // YaskawaDebugType registers "yd" on its first call, so the registration happens when the set
    // is made.
    ModbusErrorType();
    YaskawaDebugType();
}

TYasParams::~TYasParams() { delete window_.data(); }

TFormYas *TYasParams::InverterWindow() const { return window_; }

std::unique_ptr<TParamValue> TYasParams::CreateValue() { return std::make_unique<TYasParamValue>(this); }

void TYasParams::ReadNames()
{
    TIniFile type(ParamFilePath(TypeIniName()));
    const QString s = QStringLiteral("Names");
    // A missing or blank key keeps the default, and values are trimmed.
    auto str = [&](const char *key, const QString &def) {
        const QString v = type.ReadString(s, QLatin1String(key));
        return v.trimmed().isEmpty() ? def : v.trimmed();
    };
    auto num = [&](const char *key, int def) { return type.ReadInteger(s, QLatin1String(key), def); };
    TNames n;
    n.run = str("NameRun", n.run);
    // Reverse, reset and direction default to the run name just read, so a type file that names
    // only the run parameter binds all three to it and gives shared mode.
    n.reverse = str("NameReverse", n.run);
    n.reset = str("NameReset", n.run);
    n.direction = str("NameDirection", n.run);
    n.hz = str("NameHz", n.hz);
    n.maxHz = str("NameMaxHz", n.maxHz);
    n.minHz = str("NameMinHz", n.minHz);
    n.accTime = str("NameAccTime", n.accTime);
    n.decTime = str("NameDecTime", n.decTime);
    n.outWrite = str("NameOutWrite", n.outWrite);
    n.outRead = str("NameOutRead", n.outRead);
    n.inRead = str("NameInRead", n.inRead);
    n.inWrite = str("NameInWrite", n.inWrite);
    n.invStatus = str("NameInvStatus", n.invStatus);
    n.readHz = str("NameReadHz", n.readHz);
    n.maxA = str("NameMaxA", n.maxA);
    n.readA = str("NameReadA", n.readA);
    n.maxV = str("NameMaxV", n.maxV);
    n.readV = str("NameReadV", n.readV);
    n.freqRef = str("NameFreqRef", n.freqRef);
    n.inputNames = str("InputNames", n.inputNames.join(QLatin1Char(','))).split(QLatin1Char(','), Qt::SkipEmptyParts);
    n.outputNames = str("OutputNames", n.outputNames.join(QLatin1Char(','))).split(QLatin1Char(','), Qt::SkipEmptyParts);
    n.invFault = num("cInvFault", n.invFault);
    n.resetBitValue = num("cResetBitValue", n.resetBitValue);
    n.inCount = num("cInCount", n.inCount);
    n.inReadShift = num("cInReadShift", n.inReadShift);
    n.inWriteShift = num("cInWriteShift", n.inWriteShift);
    n.inWriteStart = num("cInWriteStart", n.inWriteStart);
    n.outCount = num("cOutCount", n.outCount);
    n.outReadShift = num("cOutReadShift", n.outReadShift);
    n.outWriteShift = num("cOutWriteShift", n.outWriteShift);
    n.storeRamRegister = num("cStoreRAMRegister", n.storeRamRegister);
    n.storeEepromRegister = num("cStoreEEPROMRegister", n.storeEepromRegister);
    n.storeEepromSequence = str("StoreEEPROMSequence", QString());
    n.resetSequence = str("ResetSequence", QString());
    n.forwardRun = num("cForwardRun", n.forwardRun);
    n.reverseRun = num("cReverseRun", n.reverseRun);
    n.runBit = num("cRunBit", n.runBit);
    // The direction's bit, mask and OR value default to the run values read above.
    n.directionBit = num("cDirectionBit", n.runBit);
    n.runMask = num("cRunMask", n.runMask);
    n.directionMask = num("cDirectionMask", n.runMask);
    n.runMaskOr = num("cRunMaskOr", n.runMaskOr);
    n.directionMaskOr = num("cDirectionMaskOr", n.runMaskOr);
    names_ = n;
}

bool TYasParams::Load(QString &message)
{
    // Cleared first, so a failed load or binding never leaves pointers from an earlier load.
    run_ = reverse_ = reset_ = dirParam_ = freq_ = nullptr;
    // Names are read before the load and bound after it: ParamByName needs the loaded list, and
    // the binding needs the names.
    ReadNames();
    const bool ok = TParams::Load(message);
    // A failed binding overrides the load's message and its result.
    if (!BindCommandParams()) {
        message = QStringLiteral("Param error");
        return false;
    }
    return ok;
}

bool TYasParams::BindCommandParams()
{
    TParamList *list = Params();
    if (!list)
        return false;
    run_ = list->ParamByName(names_.run);
    reverse_ = list->ParamByName(names_.reverse);
    reset_ = list->ParamByName(names_.reset);
    dirParam_ = list->ParamByName(names_.direction);
    freq_ = list->ParamByName(names_.hz);
    // Missing reverse, reset or direction parameters fall back to run; only run and frequency are
    // required.
    if (!reverse_)
        reverse_ = run_;
    if (!reset_)
        reset_ = run_;
    if (!dirParam_)
        dirParam_ = run_;
    return run_ && freq_;
}

TParamValue *TYasParams::CommandParam(const QString &which) const
{
    if (which == QLatin1String("run"))
        return run_;
    if (which == QLatin1String("reverse"))
        return reverse_;
    if (which == QLatin1String("reset"))
        return reset_;
    if (which == QLatin1String("direction"))
        return dirParam_;
    if (which == QLatin1String("hz"))
        return freq_;
    return nullptr;
}

// Shared when reverse fell back to run or when both name the same register, for example both at
// register 1.
bool TYasParams::SharedMode() const { return run_ == reverse_ || (run_ && reverse_ && run_->Ind() == reverse_->Ind()); }

QString TYasParams::UnusableReason() const
{
    TModbus *line = slave_.Line();
    if (!line)
        return QStringLiteral("no Modbus line");
    // The set's own state first: it says more than the port that would carry the command.
    if (slave_.Slave() < 0)
        return QStringLiteral("slave address %1 not in use").arg(slave_.Slave());
    if (!slave_.Enabled())
        return QStringLiteral("inverter disabled");
    if (!slave_.Simulated() && !line->IsOpen())
        return QStringLiteral("port %1 not open").arg(line->Port());
    if (!run_ || !freq_)
        return QStringLiteral("no run or frequency parameter (type file \"%1\")").arg(TypeIniName());
    return QString();
}

void TYasParams::SetCommandError(const QString &text)
{
    std::lock_guard lock(commandErrorMutex_);
    commandError_ = text;
}

QString TYasParams::LastCommandError() const
{
    std::lock_guard lock(commandErrorMutex_);
    return commandError_;
}

void TYasParams::LogFailure(const QString &what) const
{
    TCommError *t = ModbusErrorType();
    if (t && t->Active())
        AddError(t, QStringLiteral("Yaskawa %1 (slave %2): %3 failed: %4").arg(FormName()).arg(Slave()).arg(what, LastCommandError()));
}

void TYasParams::SetSimulatedOutput(std::function<void(double)> output)
{
    std::lock_guard lock(simMutex_);
    simOutput_ = std::move(output);
}

void TYasParams::FollowSimulator(double hz)
{
    if (!DriveCommSimulated() && !slave_.Simulated())
        return;
    // The output function is copied under simMutex_ and called after it is released, so it never
    // runs with the mutex held.
    std::function<void(double)> out;
    {
        std::lock_guard lock(simMutex_);
        out = simOutput_;
    }
    if (out && slave_.Enabled())
        out(hz);
}

void TYasParams::SetDirection(int d)
{
    // direction_ holds -1 or 1 and is set even without a run parameter; the parameter values
    // changed below are sent only by WriteCommand.
    direction_.store(d < 0 ? -1 : 1);
    if (!run_)
        return;
    const TNames &n = names_;
    const bool running = running_.load();
    if (SharedMode()) {
        // In shared mode forwardRun and reverseRun are values for the direction field; when
        // stopped, only the run bit is cleared and the direction field stays.
        if (running) {
            SetField(run_, n.runBit, n.runMask, n.runMaskOr, 1);
            SetField(dirParam_, n.directionBit, n.directionMask, n.directionMaskOr, d < 0 ? n.reverseRun : n.forwardRun);
        } else {
            SetField(run_, n.runBit, n.runMask, n.runMaskOr, 0);
        }
        return;
    }
    // In separate mode forwardRun and reverseRun are bit positions, one in each register; at most
    // one of them is set, and none when stopped.
    SetField(run_, n.forwardRun, n.runMask, n.runMaskOr, running && d >= 0 ? 1 : 0);
    SetField(reverse_, n.reverseRun, n.runMask, n.runMaskOr, running && d < 0 ? 1 : 0);
}

bool TYasParams::WriteParam(TParamValue *p, int value) { return slave_.WriteReg(p->Ind(), quint16(value & 0xFFFF)); }

bool TYasParams::WriteCommand()
{
    // A simulated set needs no registers: the simulator takes the command.
    if (!Usable() || (!slave_.Simulated() && (!run_ || !freq_)))
        return false;
    if (slave_.Simulated())
        return true;
    const int hz = std::abs(freq_->AsInteger());
    bool ok = true;
    if (SharedMode()) {
        // With the frequency in the register right after run and the direction inside the run
        // word, one two-register write carries the whole command.
        if (freq_->Ind() == run_->Ind() + 1 && dirParam_ == run_)
            return slave_.WriteReg2(run_->Ind(), Word(run_), quint16(hz));
        if (dirParam_ && dirParam_->Ind() != run_->Ind())
            ok = WriteParam(dirParam_, dirParam_->AsInteger()) && ok;
        ok = WriteParam(freq_, hz) && ok;
        // The run register goes last and is sent even when a frame before it failed: a stop
        // must reach the inverter whatever happened to the frequency.
        ok = WriteParam(run_, run_->AsInteger()) && ok;
        return ok;
    }
    bool fwd = BitSet(run_, names_.forwardRun);
    bool rev = BitSet(reverse_, names_.reverseRun);
    // Running at 0 Hz is sent as a stop: both run bits are cleared locally and the frequency is
    // not written.
    if (fwd || rev) {
        if (hz != 0) {
            ok = WriteParam(freq_, hz) && ok;
        } else {
            SetField(run_, names_.forwardRun, names_.runMask, names_.runMaskOr, 0);
            SetField(reverse_, names_.reverseRun, names_.runMask, names_.runMaskOr, 0);
            fwd = rev = false;
        }
    }
    // The register of the other direction is written 0 before the active one, so a change of
    // direction passes through both cleared. Example: forward at 20 Hz sends frequency 20, then
    // reverse 0, then the run word.
    if (fwd) {
        ok = WriteParam(reverse_, 0) && ok;
        ok = WriteParam(run_, run_->AsInteger()) && ok;
    } else {
        ok = WriteParam(run_, 0) && ok;
        ok = WriteParam(reverse_, reverse_->AsInteger()) && ok;
    }
    return ok;
}

bool TYasParams::ReadCommand()
{
    if (!run_ || !freq_ || !Usable())
        return false;
    if (slave_.Simulated())
        return true;
    auto readOne = [&](TParamValue *p) {
        quint16 v = 0;
        if (!slave_.ReadReg(p->Ind(), v))
            return false;
        p->SetAsInteger(v);
        return true;
    };
    // Uses & rather than &&, so every read is tried even after one fails.
    if (!SharedMode())
        return readOne(run_) & readOne(reverse_) & readOne(freq_);
    if (freq_->Ind() == run_->Ind() + 1) {
        quint16 a = 0, b = 0;
        if (!slave_.ReadReg2(run_->Ind(), a, b))
            return false;
        run_->SetAsInteger(a);
        freq_->SetAsInteger(b);
        return true;
    }
    return readOne(run_) & readOne(freq_);
}

bool TYasParams::SetFreqSigned(double f)
{
    lastSetFreq_.store(f);
    // The sign gives the direction, and the frequency parameter gets the magnitude.
    SetDirection(f >= 0 ? 1 : -1);
    if (freq_)
        freq_->SetValue(std::fabs(f));
    bool ok = WriteCommand();
    QString why;
    // The reason prefers the set's own state, then the slave's error, then "no answer".
    if (!ok) {
        why = UnusableReason();
        if (why.isEmpty())
            why = slave_.ErrorText();
        if (why.isEmpty())
            why = QStringLiteral("no answer");
    }
    // A real inverter runs only with its run bit set; the simulator's motor likewise.
    FollowSimulator(running_.load() ? f : 0);
    // With simulated drive communication there is no device: the simulator is the inverter.
    if (!ok && DriveCommSimulated() && !Usable() && slave_.Enabled() && slave_.Slave() >= 0) {
        ok = true;
        why.clear();
    }
    SetCommandError(why);
    lastCommandOk_.store(ok);
    if (!ok)
        LogFailure(QStringLiteral("frequency %1 Hz").arg(f, 0, 'f', 2));
    return ok;
}

bool TYasParams::SetFreq(double f)
{
    // Running means more than 0.01 Hz either way; for example, 0.005 clears the run bits, yet the
    // frequency parameter still takes 0.005.
    running_.store(std::fabs(f) > 0.01);
    return SetFreqSigned(f);
}

double TYasParams::GetFreq()
{
    if (!Usable() || !freq_)
        return lastFreq_.load();
    // Its result is not checked: after a failed read, the frequency value already held is used.
    ReadCommand();
    double f = freq_->Value();
    // The register holds the magnitude; the sign comes from the direction last set.
    if (direction_.load() < 0)
        f = -f;
    lastFreq_.store(f);
    return f;
}

double TYasParams::SetAndReadFreq(double f)
{
    SetFreq(f);
    return GetFreq();
}

bool TYasParams::Stop()
{
    running_.store(false);
    FollowSimulator(0);
    if (slave_.Simulated() && Usable()) {
        SetCommandError(QString());
        lastCommandOk_.store(true);
        return true;
    }
    if (!run_) {
        SetCommandError(UnusableReason());
        lastCommandOk_.store(false);
        // Logged only for a set with an address of 0 or more that is enabled and not on simulated
        // drive communication.
        if (slave_.Slave() >= 0 && slave_.Enabled() && !DriveCommSimulated())
            LogFailure(QStringLiteral("stop"));
        return false;
    }
    bool ok;
    if (SharedMode()) {
        SetField(run_, names_.runBit, names_.runMask, names_.runMaskOr, 0);
        QString message;
        // Written with read-back, which also sends the RAM store when both the write and the
        // read-back succeed.
        static_cast<TYasParamValue *>(run_)->WriteDevice(message, run_->Value(), false);
        ok = message.isEmpty();
    } else {
        // Both run bits cleared and sent: a stop that is only remembered stops nothing.
        SetField(run_, names_.forwardRun, names_.runMask, names_.runMaskOr, 0);
        SetField(reverse_, names_.reverseRun, names_.runMask, names_.runMaskOr, 0);
        // Uses & rather than &&, so the reverse register is written even when the run write
        // failed.
        ok = Usable() && (slave_.Simulated() || (WriteParam(run_, run_->AsInteger()) & WriteParam(reverse_, reverse_->AsInteger())));
    }
    if (ok)
        SetCommandError(QString());
    else {
        QString why = UnusableReason();
        if (why.isEmpty())
            why = slave_.ErrorText();
        SetCommandError(why.isEmpty() ? QStringLiteral("no answer") : why);
    }
    lastCommandOk_.store(ok);
    if (!ok && Usable())
        LogFailure(QStringLiteral("stop"));
    return ok;
}

bool TYasParams::ResetFault()
{
    running_.store(false);
    if (!Usable())
        return true;
    if (!names_.resetSequence.isEmpty()) {
        RunSequence(names_.resetSequence);
        LogYd(QStringLiteral("Reset"));
        // Judged by the slave's error text, not by the sequence's result.
        return slave_.ErrorText().isEmpty();
    }
    if (!run_ || !reset_)
        return false;
    QString m;
    // Run and reverse are read first; a message from either read ends the reset.
    run_->Read(m);
    if (!m.isEmpty())
        return false;
    reverse_->Read(m);
    if (!m.isEmpty())
        return false;
    // The low 16 bits become resetBitValue and the higher ones stay; for example, 0x0003 with
    // resetBitValue 8 gives 0x0008.
    const int v = int(SetBitFieldValue(quint32(reset_->AsInteger()), 0, 0xFFFF, 0, quint32(names_.resetBitValue)));
    static_cast<TYasParamValue *>(reset_)->WriteDevice(m, v * reset_->Mult(), true);
    if (!m.isEmpty())
        return false;
    // All three are read back, and the result depends only on the slave's last error text.
    reset_->Read(m);
    reverse_->Read(m);
    run_->Read(m);
    return slave_.ErrorText().isEmpty();
}

bool TYasParams::IsFaultFree()
{
    if (slave_.Simulated())
        return true;
    if (!Usable())
        return false;
    TParamValue *status = Params() ? Params()->ParamByName(names_.invStatus) : nullptr;
    if (!status)
        return false;
    quint16 v = 0;
    // invFault masks the fault bits; for example, invFault 8 with a status of 0x000C reports a
    // fault.
    if (!slave_.ReadReg(status->Ind(), v))
        return false;
    status->SetAsInteger(v);
    return slave_.ErrorText().isEmpty() && (v & names_.invFault) == 0;
}

QString TYasParams::StatusText() const { return slave_.IsUsable() ? slave_.ErrorText() : kNoSlave; }

double TYasParams::ReadParam(const QString &name, bool *ok)
{
    TParamValue *p = Params() ? Params()->ParamByName(name) : nullptr;
    if (!p) {
        if (ok)
            *ok = false;
        return 0;
    }
    QString m;
    // The value is returned whether or not m is empty; ok is true only for an empty message, and a
    // missing parameter gives 0 with ok false.
    p->Read(m);
    if (ok)
        *ok = m.isEmpty();
    return p->Value();
}

double TYasParams::MaxHz() const { return const_cast<TYasParams *>(this)->ReadParam(names_.maxHz); }

double TYasParams::MinHz() const
{
    if (!slave_.IsUsable())
        return 0;
    return const_cast<TYasParams *>(this)->ReadParam(names_.minHz);
}

double TYasParams::AccelRate() const
{
    double t = const_cast<TYasParams *>(this)->ReadParam(names_.accTime);
    // A time of 0 counts as 1, so there is never a division by zero. Example: MaxHz 60 and a time
    // of 10 give 6.
    if (t == 0)
        t = 1;
    return MaxHz() / t;
}

double TYasParams::DecelRate() const
{
    double t = const_cast<TYasParams *>(this)->ReadParam(names_.decTime);
    if (t == 0)
        t = 1;
    return MaxHz() / t;
}

bool TYasParams::RunSequence(const QString &sequence)
{
    // Entries take the form name#value and are separated by ';'. Anything from the first & or |
    // onward is ignored, and an entry without # is skipped. Example: "A#5;B#0|1" writes 5 to A,
    // then 0 to B.
    for (QString entry : sequence.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int cut = entry.indexOf(QRegularExpression(QStringLiteral("[&|]")));
        if (cut >= 0)
            entry = entry.left(cut);
        const QStringList parts = entry.split(QLatin1Char('#'));
        if (parts.size() < 2)
            continue;
        TParamValue *p = Params() ? Params()->ParamByName(parts[0].trimmed()) : nullptr;
        bool isNumber = false;
        const int n = parts[1].trimmed().toInt(&isNumber);
        // An unknown name or a value that is not an integer stops the sequence and puts "Param
        // error" on the slave.
        if (!p || !isNumber) {
            slave_.SetErrorText(QStringLiteral("Param error"));
            return false;
        }
        QString m;
        // Each value goes through WriteDevice with read-back, and the first failing write ends the
        // sequence.
        static_cast<TYasParamValue *>(p)->WriteDevice(m, n * p->Mult(), false);
        if (!m.isEmpty())
            return false;
    }
    return true;
}

bool TYasParams::StoreAllToEeprom()
{
    // A store sequence takes precedence over the store register; with neither, nothing is sent and
    // the result is true.
    if (!names_.storeEepromSequence.isEmpty()) {
        const bool ok = RunSequence(names_.storeEepromSequence);
        LogYd(QStringLiteral("Write to EEPROM"));
        return ok;
    }
    if (names_.storeEepromRegister) {
        LogYd(QStringLiteral("Yaskawa: Write to EEPROM"));
        return slave_.WriteReg(names_.storeEepromRegister, 0);
    }
    return true;
}

bool TYasParams::StoreAllToRam()
{
    // Register 0 means there is no RAM store command, which counts as success.
    return names_.storeRamRegister == 0 || slave_.WriteReg(names_.storeRamRegister, 0);
}
