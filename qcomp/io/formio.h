// TFormIO: the I/O window ("Input/Output"): every bit of the driver as a check box, card by
// card, coloured by its normal state; the main encoder's position and speed; clearing the
// card, simulating all bits and the counters. Other windows reach bits by name through it and
// ask it whether every bit is where it should be before a run.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "io/countersetup.h"
#include "io/formcounters.h"
#include "toolkit/form.h"

class QScrollArea;
class TButton;
class TCounter;
class TTimer;
class TqIoBit;
class TqIoBits;

class TFormIO : public TForm
{
    Q_OBJECT

public:
    explicit TFormIO(QObject *owner = nullptr);
    ~TFormIO() override;

    TqIoBits *Bits() const { return bits_; }
    const QStringList &OrigNames() const;
    // The definition line of every bit as the window holds it now ("3 i cut is up=W").
    QStringList DefinitionLines() const;
    int IndexOfBit(const QString &text, bool notFoundIsMinusOne = true) const;
    bool GetBitByName(const QString &text) const;
    bool SetBitByName(const QString &text, bool v);
    QString DisplayNames(const QString &numberList, const QString &separator) const;
    int CheckStates(QString *report = nullptr);
    void SetAllSimulated(bool v);
    void TranslateCaptions();

    TCounterSetup &Counters() { return counters_; }
    double LengthMultiplier() const { return counters_.LengthMultiplier(); }
    void SetLengthMultiplier(double m) { counters_.SetLengthMultiplier(m); }

    // Opens the properties dialog of a bit (through the prompt service).
    bool EditBit(TqIoBit *bit);
    // The value "Clear Simu" applies next.
    bool NextSimulated() const { return nextSimulated_; }

    // Called with true before and false after the card is cleared (the logic programs' run
    // switch); bound once at start-up.
    static void SetClearHook(std::function<void(bool)> hook);
    // The counters window, made with this window (owned by this window's owner, so that it is
    // found by name like every window).
    TFormCounters *CountersWindow() const { return countersWindow_; }

public slots:
    void ButtonCloseClick(QObject *Sender);
    void ButtonClearClick(QObject *Sender);
    void ButtonSimuClick(QObject *Sender);
    void ButtonCountersClick(QObject *Sender);
    void TimerTick(QObject *Sender);

private:
    void Build();

    TqIoBits *bits_ = nullptr;
    TCounterSetup counters_;
    QScrollArea *scroll_ = nullptr;
    TButton *buttonSimu_ = nullptr;
    TCounter *position_ = nullptr;
    TCounter *speed_ = nullptr;
    TTimer *timer_ = nullptr;
    QPointer<TFormCounters> countersWindow_;
    bool nextSimulated_ = false;
};

class TClassRegistry;
// The I/O window and the encoder and inverter fields.
void RegisterIoClasses(TClassRegistry &registry);
