// TParkYas ("ParkYas"): the positioning window of the line. With real drives a run is a
// cParkThread on the machine's clock, the length channel and the line inverter; with
// simulated drive communication a caller's run falls back to the timer controller of TPark.
// The window keeps what the loop learns from run to run (advance table and average), shows
// the last run's diagnostics, writes its log line, and offers a test run to a length the
// operator gives (on the simulator that is a thread run too, so the learning can be seen).
#pragma once

#include <QPointer>
#include <memory>

#include "positioning/park.h"
#include "positioning/parkthread.h"
#include "positioning/speeddata.h"
#include "positioning/speedrecorder.h"

class QTimer;
class TCheckBoxIni;
class TLabel;
class TOhjaus;
class TCounter;

class TParkYas : public TPark
{
    Q_OBJECT

public:
    explicit TParkYas(QObject *owner = nullptr);
    ~TParkYas() override; // the thread is told to end and joined

    bool Start() override;
    void Stop() override;
    void Prepare() override;
    void SetGoal(double x) override;
    void SetRunInverterLogic(bool allowed) { inverterLogic_ = allowed; }

    // A test run `length` units ahead of the present position, as a thread run.
    bool TestRun(double length);
    // The parameters of a run as the fields hold them now.
    TParkSettings Settings() const;
    TParkLearning &Learning() { return learning_; }
    // The speed records of the runs (the history by top speed, the last run's record).
    TSpeedDatas &SpeedHistory() { return speedHistory_; }
    const TSpeedRecorder &SpeedRecorder() const { return recorder_; }
    const TParkDiagnostics &LastDiagnostics() const { return lastDiag_; }
    int LastResult() const { return lastResult_; }
    // Injection for tests: the loop's world (nullptr: the machine's).
    void SetParkIo(TParkClock *clock, TParkEncoder *encoder, TParkInverter *inverter);
    // Whether a thread run is going on.
    bool ThreadRunning() const { return thread_ != nullptr; }
    int RaiseRun(double hz) override;
    // The learned average and the advance table's learned entries, as the window shows them.
    QString LearnedText() const;

public slots:
    void ButtonTestRunClick(QObject *Sender);
    void ButtonClearClick(QObject *Sender);
    void ButtonPictureClick(QObject *Sender);
    void ButtonInvParamClick(QObject *Sender);

protected:
    virtual void ThreadDone(bool ok);

private:
    class THost;
    class TMachineIo;
    bool StartThread();
    void ShowDiagnostics(const TParkDiagnostics &d);
    void ConnectSimulator();
    void ShowLearned();
    void RefreshLive();

    TParkLearning learning_;
    TSpeedDatas speedHistory_;
    TSpeedRecorder recorder_{speedHistory_}; // filled by the run's thread, read after its end
    TParkDiagnostics lastDiag_;
    std::unique_ptr<THost> host_;
    std::unique_ptr<TMachineIo> machine_;
    std::unique_ptr<cParkThread> thread_;
    TParkClock *clock_ = nullptr;
    TParkEncoder *encoder_ = nullptr;
    TParkInverter *inverterIo_ = nullptr;
    TcInverter *ownInverter_ = nullptr;
    QPointer<TOhjaus> gate_;
    TCheckBoxIni *runInverterLogic_ = nullptr;
    TCheckBoxIni *logFile_ = nullptr;
    TCheckBoxIni *logSpeed_ = nullptr;
    TLabel *learnedLabel_ = nullptr;
    QTimer *live_ = nullptr;
    bool stopPressed_ = false;
    double accel_ = 0, decel_ = 0, minHz_ = 0, maxHz_ = 0;
    bool inverterLogic_ = false;
    bool testRun_ = false;
    double testGoal_ = 0;
    THandle savedCaller_ = 0;
    int lastResult_ = 0;
};
