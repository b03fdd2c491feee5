// TPark ("Park"): the positioning window and its simpler controller. It holds the parameters
// every positioning shares, the length encoder and the line inverter fields, the caller's
// completion (an event or a message to a window, either is enough), and runs the timer
// controller: every 50 ms one look at the position and one frequency decision. TParkYas
// derives from it and runs the real-time loop instead when the drives are real.
#pragma once

#include <QHash>
#include <atomic>
#include <functional>
#include <mutex>

#include "toolkit/form.h"
#include "toolkit/handles.h"

class QTimer;
class TButton;
class TCounter;
class TLabel;
class TPanel;
class TcEncoder;
class TcInverter;
class TqParam;
class TCommError;

// The positioning log type ("pk"): failures of a run and its diagnostics line.
TCommError *ParkErrorType();

// The carry drive's side of a forward run: the top speed passed through its line-speed limit,
// the carry started with the speed commanded, the limit ended when the run slows down or stops.
// Empty members: no carry. Called on the GUI thread (timer controller) and on positioning threads.
struct TParkCarry
{
    std::function<double(double hz)> limitLineHz;
    std::function<void(double hz)> startCarry;
    std::function<void()> stopSpeedLimit;
};

class TPark : public TForm
{
    Q_OBJECT

public:
    // A field of the window: name, caption, default, decimals, limits, hint.
    struct TParamDef
    {
        const char *name;
        const char *caption;
        double value;
        int decimals;
        double min, max;
        const char *hint;
    };

    explicit TPark(QObject *owner = nullptr);
    ~TPark() override;

    // A parameter or display field by its component name (nullptr when none).
    TCounter *Param(const QString &name) const;
    double P(const char *name) const;
    void SetP(const char *name, double value);

    virtual bool Start();
    virtual void Stop();
    // The run ends without a completion report.
    virtual void Cancel();
    virtual void Prepare() {}
    virtual void SetGoal(double x);

    bool Running() const { return running_.load(); }
    bool Cancelled() const { return cancelled_.load(); }
    // The completion event, called with the result 1 or 0.
    void SetOnDone(std::function<void(int)> done) { onDone_ = std::move(done); }
    // The window that gets the answers; the completion message number (default 1034).
    void SetCaller(THandle window, int doneMsg);
    THandle Caller() const { return caller_; }
    int DoneMsg() const { return doneMsg_; }

    TcEncoder *Encoder() const { return encoder_; }
    TcInverter *Inverter() const { return inverter_; }
    void SetInverter(TcInverter *inverter) { inverter_ = inverter; }

    // The timer controller's clock (monotonic seconds); tests drive it by hand.
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }
    double Now() const { return clock_(); }
    // One tick of the timer controller (the 50 ms timer calls it).
    void Tick();

    // The carry's link (set by the main window, cleared when it goes).
    void SetCarry(TParkCarry carry);
    // The carry's speed limit ended (GUI thread): the held-back frequency `hz` for the run in
    // progress. 1: the run takes it; 0: a run is in progress but already slows down (nothing
    // is commanded); -1: no run (the caller commands the line itself).
    virtual int RaiseRun(double hz);
    QString StatusText() const;

public slots:
    void ButtonCloseClick(QObject *Sender);
    void ButtonStopClick(QObject *Sender);

protected:
    // The settings section of the parameters.
    // `yas`: the line window's defaults (StopTime 0.05, Advance 0, "No move time").
    TPark(QObject *owner, const QString &section, bool yas);
    // A derived window with defaults of its own: `adjust` may change each shared field's
    // definition before it is built.
    TPark(QObject *owner, const QString &section, void (*adjust)(TParamDef &));

    // Adds fields in a column of the parameter panel; the values come from the settings.
    void AddParams(const TParamDef *defs, int count, bool display = false);
    TCounter *AddDisplay(const char *name, const char *caption, int decimals, const char *hint);
    void SetStatus(const QString &text);
    // Reports the end of a run to the caller, unless cancelled (`evenCancelled`: also then).
    void Finish(int result, bool evenCancelled = false);
    // Posts an answer to the caller's window (to this window when there is none).
    void PostAnswer(int msg, qintptr wParam, qintptr lParam);
    void ShowStopButton(bool on);
    bool HasCompletion() const { return onDone_ || caller_ != 0; }
    TPanel *ParamPanel() const { return params_; }
    TPanel *TopPanel() const { return top_; }
    void NextColumn();
    // The carry link's calls (any thread; each a no-op without a carry).
    double CarryLimitHz(double hz);
    void CarryStart(double hz);
    void CarryStopLimit();

    std::atomic_bool running_{false};
    std::atomic_bool cancelled_{false};
    bool timerRun_ = false;

private:
    void StartTimerRun();
    void StopTimerRun(int result);
    // The run slows down or ends: the carry's speed limit ends with it.
    void EndCarryLimit();

    QHash<QString, TCounter *> fields_;
    TPanel *top_ = nullptr;
    TPanel *params_ = nullptr;
    TLabel *status_ = nullptr;
    TButton *stop_ = nullptr;
    QTimer *timer_ = nullptr;
    TcEncoder *encoder_ = nullptr;
    TcInverter *inverter_ = nullptr;
    std::function<void(int)> onDone_;
    THandle caller_ = 0;
    int doneMsg_;
    std::function<double()> clock_;
    int column_ = 0, row_ = 0;
    QString section_;
    mutable std::mutex carryLock_;
    TParkCarry carry_;
    // Timer controller state.
    double lastPos_ = 0, lastChange_ = 0, stopTimer_ = -1;
    bool carryStarted_ = false;  // this run's top speed went through the carry
    double carryTop_ = 1e300;    // the top speed the carry allows for now
    double maxBackDist_ = 0, maxBackGoal_ = 0;
    bool maxBackReported_ = false;
};
