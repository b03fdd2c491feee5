// TWindowRemoteTarget: the remote commands (remotecommands.h) on the main window: its line,
// its counters, its message page, the controls of every window by name and the logic programs.
#pragma once

#include "production/remotecommands.h"

class TFormQ7100;

class TWindowRemoteTarget : public TRemoteTarget
{
public:
    explicit TWindowRemoteTarget(TFormQ7100 *window) : w_(window) {}

    bool LineStopped() const override;
    double Length() const override;
    int Qty() const override;
    QString LengthRefusal(double len) override;
    void NewManualLine(double len, int qty) override;
    void StartBatch() override;
    void StopLine() override;
    void ClearMessages() override;
    void ShowMessageText(const QString &text) override;
    bool Calc(const QString &expression) override;
    double Query(const QString &expression) override;
    void Tell(const QString &name, const QString &text) override;
    bool StartProgram(const QString &name) override;
    bool StopProgram(const QString &name) override;

private:
    TFormQ7100 *w_;
};
