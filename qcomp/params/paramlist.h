// TParamList: the parameters of one set, in type-file order, found by exact name. It loads the
// set from its type file (or from the ".ktr" cache of the parsed type file beside it), takes
// the values that differ from the factory values from the value file, and saves them back.
//
// The cache records the size and time of the type file it was made from, and holds every
// number so that it reads back exactly: a start from the cache gives the same set as a start
// from the type file. A cache that does not match its type file or cannot be read whole is
// dropped and the type file parsed again.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "params/paramvalue.h"

class TParams;
class TIniFile;

class TParamList
{
public:
    // `owner`, when given, makes the values (CreateValue) and hears of SaveAll.
    explicit TParamList(TParams *owner = nullptr);
    virtual ~TParamList();
    TParamList(const TParamList &) = delete;
    TParamList &operator=(const TParamList &) = delete;

    // Loads the set. False with a message when the type file cannot be read (and no usable
    // cache exists): the list is empty then. A missing value file gives factory values; a
    // stored value that is no number keeps the factory value and is named in Warnings().
    bool Load(const QString &typeFile, const QString &valueFile, QString &message,
              const QString &section = QStringLiteral("Params"));

    int Count() const { return int(values_.size()); }
    TParamValue *Param(int index) const;
    TParamValue *ParamByName(const QString &name) const;
    int IndexOf(const QString &name) const;
    QString Name(int index) const;
    double Value(int index) const;
    double ValueByName(const QString &name) const; // 0 when missing
    QString ValueText(int index) const;
    bool IsFactory(int index) const;

    // By position; a position that does not exist does nothing.
    void WriteValue(int index, double x, QString &message);
    void WriteBit(int index, int bit, bool on, QString &message);
    void SetBit(int index, int bit, bool on);
    bool TestBit(int index, int bit) const;
    QString Read(int index);
    // On every parameter; the message is the last non-empty one ("Read ok" when none).
    void ReadAll(QString &message);
    // Saves every parameter, each value file written once. The message is the last failure.
    bool SaveAll(QString &message);
    void WriteAllValues(QString &message);

    virtual std::unique_ptr<TParamValue> CreateValue(const QString &name);

    QString Model() const { return model_; }
    QString TypeFile() const { return typeFile_; }
    QString ValueFile() const { return valueFile_; }
    QString Section() const { return section_; }
    void SetValueFile(const QString &file) { valueFile_ = file; }
    void SetSection(const QString &section) { section_ = section; }
    void SetTypeFile(const QString &file) { typeFile_ = file; }
    // The resolved paths of the type file and of its cache.
    QString TypeFilePath() const;
    QString CacheFilePath() const;
    bool LoadedFromCache() const { return fromCache_; }
    // Lines of the type or value file that could not be taken, for the error log.
    QStringList Warnings() const { return warnings_; }
    TParams *Owner() const { return owner_; }

private:
    void Clear();
    bool Add(std::unique_ptr<TParamValue> value);
    bool LoadFromCache(const TIniFile &values);
    bool ParseTypeFile(const TIniFile &type, const TIniFile &values);
    void ExpandGroup(const TIniFile &type, const TIniFile &values, const QString &prefix,
                     const QString &range, const QString &fill, const QString &len, const QString &base);
    // While the type file is parsed: the sections that give a parameter (folded names), and
    // how many more range numbers all groups together may still try.
    QSet<QString> typedSections_;
    int numbersLeft_ = 0;
    void TakeValue(TParamValue &p, const TIniFile &values);
    bool WriteCache(QString *error) const;

    TParams *owner_;
    std::vector<std::unique_ptr<TParamValue>> values_;
    QHash<QString, int> index_;
    QString typeFile_, valueFile_, section_ = QStringLiteral("Params");
    QString model_ = QStringLiteral("Params");
    QStringList warnings_;
    bool fromCache_ = false;
};
