// The background window: first the full-screen splash that counts the start-up steps, then a
// thin strip across the top of the screen with the main menu. It is the program's main
// window: closing it ends the program.
#pragma once

#include <QColor>

#include "toolkit/form.h"

class QAction;
class TLabel;

class TFormQ7100Tausta : public TForm
{
    Q_OBJECT
public:
    static constexpr int kSplashSteps = 17;

    explicit TFormQ7100Tausta(QObject *owner = nullptr);

    // One splash step: shows the label, advances the bar and the colour fades, logs
    // "Load form: <label>".
    void SplashStep(const QString &label);
    // Starts the splash: full screen, the bar at 0 of 17, the fades from the window's colour.
    void StartSplash();
    // Turns the splash into the working screen (also after a change of user).
    void ShowWorkingLayout();
    // Shows or hides the title strip and its menu with the "Titles" action.
    void ApplyTitles();
    bool TitlesOn() const;

    // Exit: refused while the line runs; otherwise stops the line and ends the program.
    bool Exit();
    // Change of user: refused while the line runs.
    bool ChangeUser();
    // Ends the program after the line was stopped (signals, the users window's "leave").
    void Quit();

    int SplashCalls() const { return splashCalls_; }
    QColor FadeColor(int fade) const { return fade == 0 ? fadeA_ : fadeB_; }

    QAction *TitlesAction() const { return titles_; }

public slots:
    void ImageTaustaClick(QObject *Sender);
    void ChangeUser1Click(QObject *Sender);
    // The reading window on the folder of the current order's machine.
    void ReadOrders1Click(QObject *Sender);
    void Exit1Click(QObject *Sender);
    void InverterParamsClick(QObject *Sender);
    void ParkParams1Click(QObject *Sender);
    void ConveyerParams1Click(QObject *Sender);
    void CarryParams1Click(QObject *Sender);
    void Programs1Click(QObject *Sender);
    void Language1Click(QObject *Sender);
    void PressParams1Click(QObject *Sender);
    void LineParameters1Click(QObject *Sender);
    void ProgramParams1Click(QObject *Sender);
    void MainModuleParams1Click(QObject *Sender);
    void SubModuleParams1Click(QObject *Sender);
    void Visible1Click(QObject *Sender);
    void InverterControlClick(QObject *Sender);
    void IOControl1Click(QObject *Sender);
    void ShowErrorsClick(QObject *Sender);
    void SecurityControl1Click(QObject *Sender);
    void WindowIlvo1Click(QObject *Sender);
    void WindowDisplay1Click(QObject *Sender);
    void WindowControl1Click(QObject *Sender);
    void WindowSelect1Click(QObject *Sender);
    void Comment1Click(QObject *Sender);
    void About1Click(QObject *Sender);

protected:
    void Loaded() override;

private:
    void CreateActions();
    void ReadLogo();
    void SetVersion();
    static void RestoreWindow(const QString &name);
    TLabel *Label(const char *name) const;

    QAction *titles_ = nullptr;
    int splashCalls_ = 0;
    int fadeCounter_ = -1;
    QColor fadeStart_, fadeEndA_, fadeEndB_, fadeA_, fadeB_;
};
