// TParams: one device parameter set (a component without a window) with its list, its files
// and its parameter window while that is open. TAllParams: every set of the run, found by
// position or by FormName.
#pragma once

#include <QList>
#include <QPointer>
#include <memory>

#include "params/paramlist.h"
#include "toolkit/control.h"

class TFormParams;

class TParams : public TNonVisual
{
    Q_OBJECT
    Q_PROPERTY(QString ValueIniName READ ValueIniName WRITE SetValueIniName)
    Q_PROPERTY(QString ValueSection READ ValueSection WRITE SetValueSection)
    Q_PROPERTY(QString TypeIniName READ TypeIniName WRITE SetTypeIniName)
    Q_PROPERTY(QString FormName READ FormName WRITE SetFormName)
    Q_PROPERTY(QString Model READ Model)

public:
    explicit TParams(QObject *owner = nullptr);
    ~TParams() override;

    TParamList *Params() const { return list_.get(); }
    QString ValueIniName() const { return valueIniName_; }
    void SetValueIniName(const QString &name);
    QString ValueSection() const { return valueSection_; }
    void SetValueSection(const QString &section);
    QString TypeIniName() const { return typeIniName_; }
    void SetTypeIniName(const QString &name);
    QString FormName() const { return formName_; }
    void SetFormName(const QString &name) { formName_ = name; }
    QString Model() const { return list_ ? list_->Model() : QString(); }
    // The message of the last operation ("No param!" at first).
    QString LastMessage() const { return message_; }

    virtual std::unique_ptr<TParamList> CreateList();
    // Makes the list and loads it from the three files.
    virtual bool Load(QString &message);
    bool Init(const QString &formName, const QString &typeFile, const QString &section, const QString &valueFile);
    // Brings the set's window to the front, or opens it.
    virtual void ShowWindow();
    TFormParams *Window() const;
    virtual std::unique_ptr<TParamValue> CreateValue();
    // Called when the list has saved all its values.
    virtual void AfterSaveAll() {}

    // For logic programs and windows; each leaves its message in LastMessage().
    double ReadValue(int index);
    double Value(int index);
    void SetBit(int index, int bit, bool on);
    double ReadValueByName(const QString &name);
    TParamValue *Param(int index);

private:
    std::unique_ptr<TParamList> list_;
    QPointer<TFormParams> window_;
    QString valueIniName_, valueSection_ = QStringLiteral("Params"), typeIniName_, formName_;
    QString message_ = QStringLiteral("No param!");
};

// Every parameter set of the run. Positions 0 to 7 are the inverters' sets; the sets stay for
// the whole run (a set that went away reads as none).
class TAllParams
{
public:
    static TAllParams &Instance();

    int Count() const { return int(sets_.size()); }
    TParams *At(int index) const;
    // Puts a set at a position (the list grows with empty places as needed).
    void Insert(int index, TParams *set);
    int Add(TParams *set);
    // The first set whose FormName equals `name` exactly; -1 / nullptr when none.
    int IndexOf(const QString &name) const;
    TParams *Find(const QString &name) const;
    void Clear() { sets_.clear(); }

private:
    QList<QPointer<TParams>> sets_;
};

inline TAllParams &AllParams() { return TAllParams::Instance(); }
