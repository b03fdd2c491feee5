// TParamValue: one device parameter of a parameter set, as its type file describes it, with
// its value in engineering units. Device sets (inverters, the Beckhoff block) derive from it
// and fill the device hooks; the base keeps the value in memory and in the value file.
#pragma once

#include <QString>
#include <algorithm>

class TParamValue
{
public:
    // How the parameter window edits the value, by the first letter of the type text.
    enum class Kind { None, Bits, Number, Number16, List };

    TParamValue() = default;
    virtual ~TParamValue() = default;
    TParamValue(const TParamValue &) = delete;
    TParamValue &operator=(const TParamValue &) = delete;

    QString Name() const { return name_; }
    void SetName(const QString &name) { name_ = name.left(50); }
    // The short name shown in the grid (the name when the type file gives none).
    QString CName() const { return cname_.isEmpty() ? name_ : cname_; }
    void SetCName(const QString &cname) { cname_ = cname.left(50); }
    QString Expl() const { return expl_; }
    void SetExpl(const QString &expl) { expl_ = expl; }

    double Value() const { return value_; }
    void SetValue(double v) { value_ = v; }
    double Factory() const { return factory_; }
    void SetFactory(double v) { factory_ = v; }
    // Between the device's whole number and Value; 0 counts as 1.
    double Mult() const { return mult_; }
    void SetMult(double m) { mult_ = m == 0 ? 1.0 : m; }
    // Decimals of the value, -1 (any negative number given): the shortest general form. More
    // than kMaxDes are taken as kMaxDes: a double holds no more, and the texts stay short.
    static constexpr int kMaxDes = 15;
    int Des() const { return des_; }
    void SetDes(int d) { des_ = d < 0 ? -1 : std::min(d, kMaxDes); }
    // The default decimals of a multiplier: those of its fraction, -1 for a whole one.
    static int DesOfMult(double mult);
    int Ind() const { return ind_; }
    void SetInd(int i) { ind_ = i; }

    // The value file and its section.
    QString Ini() const { return ini_; }
    void SetIni(const QString &file) { ini_ = file; }
    QString Sec() const { return sec_; }
    void SetSec(const QString &section) { sec_ = section; }

    // The type text: its first letter is the kind, letters after it flags (R read only and
    // not stored, O not stored). At most 10 characters, trimmed after the cut as well, so the
    // text reads back the same from the cache.
    QString TypeText() const { return type_; }
    void SetTypeText(const QString &type);
    QChar TypeLetter() const { return type_.isEmpty() ? QChar() : type_.at(0); }
    Kind EditKind() const;
    bool RO() const { return readOnly_; }
    bool NoSave() const { return noSave_; }
    // The message of the last device read.
    QString LastMessage() const { return lastMessage_; }

    // The device's whole number: Value / Mult rounded half away from zero; for the kinds E
    // and e a signed 16-bit number. Setting stores the number (as signed 16 bits for E/e)
    // times Mult.
    virtual int AsInteger() const;
    virtual void SetAsInteger(int n);
    // Value in display form with Des decimals; setting parses it, false (value kept) when it
    // is no number.
    virtual QString AsString() const;
    virtual bool SetAsString(const QString &text);

    // Writes x to the device through the write guard and, when that went well, saves it.
    virtual void WriteValue(QString &message, double x);
    // A bit (0..31) of the rounded value, without writing.
    virtual void SetBit(int bit, bool on);
    virtual bool TestBit(int bit) const;
    // Device hooks: the base keeps the value in memory and says nothing.
    virtual void DeviceWrite(QString &message, double x);
    virtual void DeviceRead(QString &message);
    // Stores the value in the value file: the ini form with Des decimals, or no entry at the
    // factory value. Nothing for a parameter that is not stored. False with "Can't write to
    // ini-file: <file>" when the file cannot be written.
    virtual bool SaveToIni(QString &message);
    // Reads from the device and keeps its message.
    virtual void Read(QString &message);
    virtual bool IsFactoryValue() const { return IsFactory(value_); }

    // The device operations of the logic programs' parameter steps, run on the caller's
    // thread (a program's). The base has no device: a write goes through the write guard, the
    // non-volatile save and the enter command have nothing to do and succeed. Reading is Read.
    // Writes x to the device, reading it back unless `readBack` is false; "Write OK!" when
    // nothing else was said, empty for a parameter that refuses writing.
    virtual void WriteToDevice(QString &message, double x, bool readBack);
    // Saves the device's value in its non-volatile memory; false with a message.
    virtual bool SaveToDevice(QString &message);
    // The device's enter command (takes written values into use); false with a message.
    virtual bool DeviceEnter(QString &message);
    // The text of a write that went well.
    static QString WriteOkText();
    // Whether x is the factory value as stored: compared at the parameter's decimals, so
    // 3 x 0.1 is 0.3.
    virtual bool IsFactory(double x) const;

    // The write guard: a read-only parameter is not written (empty message); otherwise the
    // device write, and an empty message becomes "Write OK!".
    void GuardedWrite(QString &message, double x);
    // Writes the value with one bit changed: through the guard only, or with the save.
    void WriteBit(QString &message, int bit, bool on, bool save);
    // Replaces the bits of `mask` at `shift` by `number`; written (with the save) when
    // `message` is given.
    void SetBitField(quint32 mask, int shift, quint32 number, QString *message = nullptr);

    // A value as the value file stores it (ini form with Des decimals).
    QString StoredText(double x) const;

private:
    QString name_, cname_, expl_, ini_, sec_, type_, lastMessage_;
    double value_ = 0;
    double factory_ = 0;
    double mult_ = 1;
    int des_ = -1;
    int ind_ = 0;
    bool readOnly_ = false;
    bool noSave_ = false;
};

// Rounds half away from zero to a whole number (clamped to 64 bits; NaN gives 0).
qint64 RoundHalfAway(double v);
// The path of a parameter type or value file named as the site files name it (ini-name rule,
// '\' as separator, any letter case).
QString ParamFilePath(const QString &name);

// While one exists, SaveToIni of every parameter on the thread that made it (the GUI thread)
// writes into its files in memory; Finish writes each changed file once. Other threads write
// their files directly meanwhile.
class TValueFileBatch
{
public:
    TValueFileBatch();
    ~TValueFileBatch();
    TValueFileBatch(const TValueFileBatch &) = delete;
    TValueFileBatch &operator=(const TValueFileBatch &) = delete;
    // Writes the files; false with the last failure's message.
    bool Finish(QString &message);

private:
    struct Impl;
    Impl *impl_;
    friend class TParamValue;
};
