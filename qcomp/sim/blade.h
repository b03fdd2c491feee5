// One moving blade of a cutting, pressing or punching station of the simulator: its travel
// limits, work and home positions, stroke times and direction, and the stroke state machine
// (stopped, working, returning) that its timer drives. It reports reaching the work position,
// home and the travel limits through OnBlade. Positions are relative to the station's y.
// GUI thread (the timer runs there).
#pragma once

#include <QObject>
#include <cmath>
#include <functional>

class QTimer;

enum TBladeMessage { blmsgDone, blmsgHome, blmsgOverDone, blmsgOverHome, blmsgStartCut, blmsgGoHome, blmsgPutHome };

class TBlade : public QObject
{
    Q_OBJECT

public:
    enum TState { Stopped, Working, Returning };

    explicit TBlade(QObject *parent = nullptr);

    double Min = 0.0;
    double Max = 0.0;
    double Org = 0.0;  // where the stroke is done
    double TimeWork = 1.0;
    double TimeRet = 1.0;
    int Direction = -1; // sign of the work motion; 0 disables the blade
    bool AutoCut = false;

    double Hole() const { return hole_; }
    // Sets the home position and puts the blade there.
    void SetHole(double h);
    double RelPosY() const { return relPosY_; }
    void SetRelPosY(double y);
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Fast() const { return fast_; }
    void SetFast(bool on);
    TState State() const { return state_; }

    using TBladeEvent = std::function<void(TBlade *, TBladeMessage)>;
    TBladeEvent OnBlade;
    // Called with every change of the position (the picture moves the blade's shape).
    std::function<void(TBlade *)> OnMoved;

    void UpdateStroke() { stroke_ = std::abs(hole_ - Org); }
    bool IsHome() const;
    void StartWork();
    void StartReturn();
    void PutHome();
    void Stop();
    // One timer period (tests step the machine without waiting).
    void Tick();

private:
    void Report(TBladeMessage m);
    void WorkTick();
    void ReturnTick();
    void Run();

    QTimer *timer_;
    TState state_ = Stopped;
    double hole_ = 0.0;
    double relPosY_ = 0.0;
    double stroke_ = 0.0;
    double step_ = 0.0;
    double target_ = 0.0;
    int interval_ = 100;
    bool fast_ = false;
};
