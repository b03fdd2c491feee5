// TTimer: raises OnTimer every Interval milliseconds while Enabled. Interval 0 never fires.
#pragma once

#include <QTimer>

#include "control.h"

// Declared as a TNonVisual and not a widget; it ticks through its own QTimer and reports each
// timeout as OnTimer with itself as Sender.
class TTimer : public TNonVisual
{
    Q_OBJECT
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)

public:
    explicit TTimer(QObject *owner = nullptr);

    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    void Loaded() override;

signals:
    void OnTimer(QObject *Sender);

private:
    // Starts timer_ with interval_ only while enabled, positive and not loading, and stops it
    // otherwise; a start also restarts a running count.
    void Update();
    QTimer timer_;
    int interval_ = 1000;
    bool enabled_ = true;
};
