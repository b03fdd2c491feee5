// Window controls as numbers, for the control steps ("CalcQParam", "QParamCond") and the remote
// commands: a counter (any field derived from it), an ini check box or a speed button is read
// and set as one value through TCounterLike.
//
//   counter     its value, set as given
//   check box   0 unchecked, 1 checked, 2 greyed; set to |x| truncated, modulo 3 when the box
//               allows the greyed state, else modulo 2
//   button      1 down, 0 up; set with 2 a press, -2 a release, -1 a click, 1 down, 0 up,
//               101 down and 100 up without the button's change notification (a program-bound
//               button then runs no program); other values do nothing
//
// Threads: GetValue and SetValue may be called from any thread. A control is read and set on
// the GUI thread (RunOnGuiThread with the cancel flag given; a counter's value is read
// directly). A control that went away reads 0 and takes nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class TCounter;
class TCheckBoxIni;
class TSpeedButton;

class TCounterLike
{
public:
    explicit TCounterLike(QObject *control, const std::atomic_bool *cancel = nullptr);
    virtual ~TCounterLike() = default;
    TCounterLike(const TCounterLike &) = delete;
    TCounterLike &operator=(const TCounterLike &) = delete;

    virtual double GetValue() const = 0;
    virtual void SetValue(double value) = 0;

    QObject *Control() const { return control_.data(); }

protected:
    // Runs `fn` on the GUI thread (at once there); false when it did not run.
    bool OnGui(const std::function<void()> &fn) const;

    QPointer<QObject> control_;
    const std::atomic_bool *cancel_;
};

class TCounterLikeCounter : public TCounterLike
{
public:
    TCounterLikeCounter(TCounter *counter, const std::atomic_bool *cancel = nullptr);
    double GetValue() const override;
    void SetValue(double value) override;
};

class TCounterLikeCB : public TCounterLike
{
public:
    TCounterLikeCB(TCheckBoxIni *box, const std::atomic_bool *cancel = nullptr);
    double GetValue() const override;
    void SetValue(double value) override;
};

class TCounterLikeButton : public TCounterLike
{
public:
    TCounterLikeButton(TSpeedButton *button, const std::atomic_bool *cancel = nullptr);
    double GetValue() const override;
    void SetValue(double value) override;
};

// The adapter for a counter, an ini check box or a speed button; nullptr for anything else.
std::unique_ptr<TCounterLike> MakeCounterLike(QObject *control, const std::atomic_bool *cancel = nullptr);
// Whether MakeCounterLike takes the control (the control step dialog lists these).
bool IsCounterLike(const QObject *control);

// The remote commands, GUI thread. "FormQ7100.Frame1.Counter1 + 2.5": the window, "." and the
// control's path, then the operator ("*", "+", "-", "/" (0 when dividing by 0) or "=", by its
// first character) and the number ("." or "," as decimal separator, 0 when unreadable). The
// control is set only when the new value differs. False when the operator is missing or no
// such control is found. An empty window name takes the first window holding the control.
bool CalcControl(const QString &text);
// "FormQ7100.cbTabAutomatic": the control's value; 0 when there is none.
double QueryControl(const QString &text);
// A plain decimal number with "." or "," as separator at the start of `text` (what follows is
// ignored); 0 when there is none.
double LenientNumber(const QString &text);
