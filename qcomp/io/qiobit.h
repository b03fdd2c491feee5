// TqIoBit: one I/O bit as a check box. The box shows "<nr> <name>"; the bit's value lives in
// the driver, the box shows it after its set's Refresh. Inverted and Simulated go straight to
// the driver; the filter code and the interrupt flag are also kept here, so that a back end
// that does not report them does not strip them from the names file.
#pragma once

#include <QPoint>

#include "io/iobitdef.h"
#include "toolkit/checkbox.h"

class QTimer;

class TqIoBits;

class TqIoBit : public TCheckBox
{
    Q_OBJECT
    Q_PROPERTY(int MustBeOn READ MustBeOn WRITE SetMustBeOn)
    Q_PROPERTY(bool Inverted READ Inverted WRITE SetInverted)
    Q_PROPERTY(bool HWInterrupt READ HWInterrupt WRITE SetHWInterrupt)
    Q_PROPERTY(int Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(bool Simulated READ Simulated WRITE SetSimulated)
    Q_PROPERTY(int BitNr READ BitNr)
    Q_PROPERTY(QString LinkName READ GetLinkName)
    Q_PROPERTY(QString OrigName READ GetOrigName)
    Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
    Q_PROPERTY(bool Value READ Value WRITE SetValue STORED false)

public:
    TqIoBit(TqIoBits *owner, int bitNr, QWidget *parent = nullptr);

    TeMust MustBeOn() const { return must_; }
    void SetMustBeOn(int must);
    bool Inverted() const;
    void SetInverted(bool v);
    bool HWInterrupt() const { return hwIrq_; }
    void SetHWInterrupt(bool v);
    int Filter() const { return filter_; }
    void SetFilter(int code);
    bool Simulated() const;
    void SetSimulated(bool v);
    int BitNr() const { return bitNr_; }
    bool Value() const;
    void SetValue(bool v);
    int PosIndex() const { return posIndex_; }
    void SetPosIndex(int index) { posIndex_ = index; }

    QString GetDefinition() const;
    QString GetLinkName() const;
    QString GetOrigName() const;
    QString GetDisplayName() const;
    QString GetNrText() const { return QString::number(bitNr_); }
    QString GetFlagsText() const;
    // The name without the number.
    QString GetCaption() const { return name_; }
    void SetCaption(const QString &name) override;
    bool IsNamed(const QString &text) const;
    Q_INVOKABLE void TrBitCaption();
    void UpdateHint();

    // Takes a parsed line; switches the output on when the normal state is on or wait on.
    void ApplyDefinition(const TIoBitDef &def);
    // Shows the driver's value without acting on it.
    void ShowChecked(bool on);
    // 4 fine, 2/3 waiting, 0/1 error (TeMust codes).
    int CheckState() const;
    // Colours the box by CheckState; an error appends "<nr> " to `report`.
    int ShowState(QString *report = nullptr);

signals:
    // Right button, or the box held down (touch): the operator asks for the properties dialog.
    void PropertiesRequested(TqIoBit *bit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    static constexpr int kHoldMs = 700;

private:
    TqIoBits *bits_;
    int bitNr_;
    QTimer *hold_ = nullptr;
    QPoint pressAt_;
    bool heldOpen_ = false;
    QString name_;
    TeMust must_ = mustDoC;
    int filter_ = kDefaultBitFilter;
    bool hwIrq_ = false;
    int posIndex_ = -1;
};
