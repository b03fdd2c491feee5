// TqStatus: what the line is doing. The main window routes every change of the line's state
// through it; it shows the state in the status bar, logs every change, keeps the line's
// running time and computes the line speed. Its states change only when the main window sets a
// property; one timer keeps the speed panel following the strip while it moves. Logic programs
// read its published properties by name.
#pragma once

#include <QObject>
#include <QTimer>
#include <QPointer>
#include <functional>

class TStatusBar;

// What the status needs from the rest of the line. Every hook has a neutral default, so the
// status works before the parts behind them exist.
struct TqStatusContext
{
    std::function<void(const QString &)> log;       // "ld" Line debug lines
    std::function<double()> clock;                  // seconds
    std::function<double()> cutterReading;          // mm on the cutter encoder
    std::function<int()> frontCorrection;           // kept by the press window
    std::function<void(int)> setFrontCorrection;
    std::function<bool()> pressInUse;
    std::function<double()> positioningSpeed;       // mm/s of the positioning controller
    const int *waitMask = nullptr;                  // owned by the main window
};

class TqStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(eMain Main READ Main WRITE SetMain)
    Q_PROPERTY(eRun Run READ Run WRITE SetRun)
    Q_PROPERTY(bool Cutting READ Cutting WRITE SetCutting)
    Q_PROPERTY(bool Pressing READ Pressing WRITE SetPressing)
    Q_PROPERTY(bool punching READ punching WRITE Setpunching)
    Q_PROPERTY(bool punching2 READ punching2 WRITE Setpunching2)
    Q_PROPERTY(bool Hydr READ Hydr WRITE SetHydr)
    Q_PROPERTY(int FrontCorrection READ GetFrontCorrection WRITE SetFrontCorrection)
    Q_PROPERTY(bool ShowPressSpeed READ ShowPressSpeed WRITE SetShowPressSpeed)

public:
    enum eMain { runStop, runSingle, runBatch, runRunIn, runLoading1, runLoading2, runHole };
    Q_ENUM(eMain)
    enum eRun { runNo, runSheet, runTile, runRear, runWait, runProgWait, runCoG, runMoveConv,
                runPunch, runInCutPos, runBackWhileCut, runNearHole, runToHole, runPunch2 };
    Q_ENUM(eRun)
    enum eReady { rdyNothing, rdyLine, rdyOrder, rdyWrongMaterial, rdyStackNotEmpty,
                  rdyLineInMachine, rdyOrderInMachine };
    Q_ENUM(eReady)

    // The status bar's panels in order.
    enum Panel { pnMain, pnRun, pnCut, pnPress, pnHydr, pnInfo, pnSpeed, pnLastSpeed, pnUser, PanelCount };

    TqStatus(TStatusBar *statusBar, TqStatusContext context, QObject *parent = nullptr);

    // Lays out the status bar's nine panels with their designed texts and widths, and paints
    // owner-drawn panels red with yellow text.
    static void SetUpStatusBar(TStatusBar *statusBar);

    eMain Main() const { return main_; }
    void SetMain(eMain value);
    eRun Run() const { return run_; }
    void SetRun(eRun value);
    bool Cutting() const { return cutting_; }
    void SetCutting(bool value);
    bool Pressing() const { return pressing_; }
    void SetPressing(bool value);
    bool punching() const { return punching_; }
    void Setpunching(bool value);
    bool punching2() const { return punching2_; }
    void Setpunching2(bool value);
    bool Hydr() const { return hydr_; }
    void SetHydr(bool value);
    int GetFrontCorrection() const;
    void SetFrontCorrection(int value);
    bool ShowPressSpeed() const { return showPressSpeed_; }
    void SetShowPressSpeed(bool v) { showPressSpeed_ = v; }

    // The line speed in m/min from the last start mark to `reading`; shown on the speed panel.
    QString SpeedText(double reading);
    QString UpdateSpeed();
    // After a cut: the average speed of the sheet, kept on the last-speed panel.
    void ShowLastSpeed(double reading);
    void StartMark();
    void RefreshInfo();
    // One look at the cutter reading (the follow timer calls it every 150 ms): while the strip
    // moves the speed panel is refreshed; a move that starts after a stand-still starts the
    // speed measurement afresh where the strip stood. A leap faster than kMaxStripSpeed is a
    // counter set anew, not a move: the measurement starts again from there.
    void FollowReading();
    static constexpr double kMaxStripSpeed = 10000.0; // mm/s (600 m/min)
    double LastPressTime() const { return lastPressTime_; }

    // Running time of the line (seconds) and a restart of it.
    double RunTime() const;
    void RestartRunTime();

    // The English texts of the states, as logged; the panels show them translated.
    static QString MainText(eMain value);
    static QString RunText(eRun value);
    // The plain list of run texts by number for the goal log: "" for 0, "???" past the end.
    static QString RunTextByNumber(int number);

private:
    void Log(const QString &text) const;
    double Now() const;
    double Reading() const;
    void SetPanel(Panel panel, const QString &text, bool ownerDraw);

    QPointer<TStatusBar> bar_;
    TqStatusContext ctx_;
    QTimer *follow_ = nullptr;
    double followReading_ = 0, followTime_ = 0, lastMove_ = 0;
    bool standing_ = true;
    eMain main_ = runStop;
    eRun run_ = runNo;
    bool cutting_ = false;
    bool pressing_ = false;
    bool punching_ = false;
    bool punching2_ = false;
    bool hydr_ = false;
    bool showPressSpeed_ = true;
    bool shown_ = true; // false while the constructor shows the first states
    int frontCorrection_ = 0; // used when no press window keeps it
    double startTime_ = 0;
    double startReading_ = 0;
    double pressStart_ = 0;
    double lastPressTime_ = 0;
    double runAccumulated_ = 0;
    double runStartedAt_ = -1;
};
