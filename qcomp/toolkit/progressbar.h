// TProgressBar: a bar from Min to Max at Position.
#pragma once

#include "control.h"

class QProgressBar;

class TProgressBar : public TControl
{
    Q_OBJECT
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int Step MEMBER step_)
    Q_PROPERTY(bool Smooth MEMBER smooth_)

public:
    explicit TProgressBar(QObject *owner = nullptr);
    int Min() const;
    void SetMin(int v);
    int Max() const;
    void SetMax(int v);
    int Position() const;
    void SetPosition(int v);
    // Advances Position by Step, staying at Max once there.
    void StepIt();

private:
    QProgressBar *bar_;
    int step_ = 10;
    bool smooth_ = false;
};
