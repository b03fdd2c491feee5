// The main window "FormQ7100": runs production. It owns the production cycle
// (TProductionCycle) and is its view: the readiness pages (NBRun), the overlays
// (NotebookOhjaimet), the top display of the safety stops (NotebookDisplay), the counters of
// the current line, the run options and the parameters. Every message of the cycle is routed
// into the cycle; the 200 ms timer TimerLukema ticks it. The cycle reaches positioning, the
// machine control window and the simulator's line model through the adapters of
// cycleadapters.h.
//
// Built from its layout text (source/forms/formq7100.lay); the run options and parameters are
// added from tables when the layout has been read.
#pragma once

#include <QList>
#include <QPointer>
#include <memory>

#include "production/cycleports.h"
#include "production/manualcontrol.h"
#include "production/qstatus.h"
#include "toolkit/form.h"

class TMaterialColor;
class TCoilChoice;
class TReadiness;
class TRemoteCommands;
class TWindowRemoteTarget;

class TqSpeedButton;

class TCheckBox;
class TCounter;
class TDataM;
class TLineModelLine;
class TManualControl;
class TMaterialParams;
class TParkHost;
class TOhjausMachine;
class TParkYasTimeConveyor;
class TFormCarryCarry;
class TCommLink;
class TPageControl;
class TParkYasPositioning;
class TProductionCycle;
class TSpeedButton;
class TStatusBar;
class TqParam;

class TFormQ7100 : public TForm, public TCycleView
{
    Q_OBJECT
    Q_PROPERTY(QObject *Status READ StatusObject)

public:
    explicit TFormQ7100(QObject *owner = nullptr);
    ~TFormQ7100() override;

    TqStatus *Status() const { return status_; }
    // The answers on the readiness pages and the coil choice.
    TReadiness *Readiness() const { return readiness_.get(); }
    TCoilChoice *CoilChoice() const { return coil_.get(); }
    // Whether the window is registered with the external database for remote commands.
    bool RemoteRegistered() const { return remoteRegistered_; }
    QObject *StatusObject() const { return status_; }
    TProductionCycle *Cycle() const { return cycle_; }
    TManualControl *Manual() const { return manual_.get(); }
    // "Load Simulator Sheet" after the operator's OK: the simulator's strip and the cutter
    // reading at the negated start offset of the line parameters.
    void LoadSimulatorSheet();
    TStatusBar *StatusBar() const;
    TPageControl *Tabs() const;
    bool LineIdle() const { return !status_ || status_->Main() == TqStatus::runStop; }

    // Stops every motion and the line; starts the program event "StopRun".
    void StopLine(bool hydraulicsToo = true);
    // Saves the order state to the settings file.
    void SaveOrderState();

    // The shell makes one hidden check box per function tab ("cb" + the tab's name), tag =
    // the tab's index, checked exactly when its tab is active. A program that checks a box
    // switches to its tab.
    void CreateTabCheckBoxes();
    QList<TCheckBox *> TabCheckBoxes() const;

    // The current user's nick name on the user button and the status bar.
    void ShowUser(const QString &nick);

    // The run options and parameters as the window holds them now go to the cycle.
    void ReadOptions();
    void ReadParams();
    // The last notice of the window ("not available yet" and the like).
    QString Notice() const;

    // TCycleView
    void ShowReady(int page) override;
    void ShowOverlay(int page) override;
    void ShowDisplay(int page) override;
    void ShowError(const QString &text, const QStringList &area) override;
    void ShowSecunda(const QString &heading, const QString &text) override;
    void ShowMessageLines(const QStringList &lines, bool clear) override;
    void ShowCounters(const TCycleCounters &c) override;
    void SetButton(const QString &name, bool down) override;
    void ActivateAutomaticTab() override;
    bool LoadingTabActive() const override;

signals:
    // The operator asked for a change of user (the user button or the status bar's user panel).
    void ChangeUserRequested();

public slots:
    void ButtonStopClick(QObject *Sender);
    void ButtonUserClick(QObject *Sender);
    void TabbedNotebookToimintoChange(QObject *Sender);
    void ButtonOtaClick(QObject *Sender);
    void ButtonBatchRunClick(QObject *Sender);
    void ButtonSingleRunClick(QObject *Sender);
    void OptionClick(QObject *Sender);
    void TimerLukemaTimer(QObject *Sender);
    void TimerThisFirstTimer(QObject *Sender);
    void ButtonClearSafetyClick(QObject *Sender);
    void ButtonHydrResumeClick(QObject *Sender);
    void ButtonErrorResumeClick(QObject *Sender);
    void ButtonTryEncoder1Click(QObject *Sender);
    void ButtonOverlayCloseClick(QObject *Sender);
    void ButtonAcceptAnywayClick(QObject *Sender);
    void ButtonSecundaAwayClick(QObject *Sender);
    void ButtonRearCutDoneClick(QObject *Sender);
    void ButtonManualRearCutCancelClick(QObject *Sender);
    void ButtonMessageResumeClick(QObject *Sender);
    void ButtonRunToHoleClick(QObject *Sender);
    void ButtonCutHereClick(QObject *Sender);
    // The readiness pages: every control of a page answers as its page does.
    void LabelLineReadyClick(QObject *Sender);          // "Line ready": "Next line"
    void PanelOrderReadyClick(QObject *Sender);         // "Order ready": "Next order"
    void ButtonPrintLabelClick(QObject *Sender);
    void ButtonChangeMaterialClick(QObject *Sender);    // "Wrong material": "Change"
    void LabelOrderMaterialClick(QObject *Sender);      // "Needed material", the line's material
    void LabelCurrentMaterialClick(QObject *Sender);    // the material or coil in the machine
    void ButtonIgnoreClick(QObject *Sender);            // "Stack not empty": "Ignore"
    void ButtonEmptyClick(QObject *Sender);             // "Drive away"
    void LabelLineReadyInMachineClick(QObject *Sender); // "Line ready in machine": "Next line"
    void ButtonOrderReadyInMachineClick(QObject *Sender); // "Order ready in machine": "Next order"
    void ButtonDriveSheetOutClick(QObject *Sender);     // "Drive out"
    // Remote commands: the "Remote" tab and the run option "Remote".
    void TabRemoteShow(QObject *Sender);
    void TabRemoteHide(QObject *Sender);
    void cbRemoteClick(QObject *Sender);
    void ButtonRunOutClick(QObject *Sender);
    void ButtonToNormalRunClick(QObject *Sender);
    void ButtonNotAvailableClick(QObject *Sender);
    void ButtonLeikkausMouseDown(QObject *Sender);
    void ButtonLeikkausMouseUp(QObject *Sender);
    void ButtonLeikkausClick(QObject *Sender);
    void ButtonLiftCutClick(QObject *Sender);
    void ButtonLiftPressClick(QObject *Sender);
    void ButtonThisFirstClick(QObject *Sender);
    void ButtonPressManClick(QObject *Sender);
    void ButtonPunch2Click(QObject *Sender);
    void ButtonRearCutClick(QObject *Sender);
    void ButtonHydrClick(QObject *Sender);
    void ButtonDropClick(QObject *Sender);
    void ButtonFrontCorrectionClick(QObject *Sender);
    void ButtonShowWindowClick(QObject *Sender);
    // Hand control (tabs "Manual", "Loading", "Side move", "Service").
    void ButtonEteenMouseDown(QObject *Sender);
    void ButtonEteen1MouseDown(QObject *Sender);
    void ButtonTaakseMouseDown(QObject *Sender);
    void ButtonJogMouseUp(QObject *Sender);
    void ButtonEteen1Click(QObject *Sender);
    void ButtonTaakseClick(QObject *Sender);
    void ButtonConvMouseDown(QObject *Sender);
    void ButtonConvMouseUp(QObject *Sender);
    void ButtonSideMouseDown(QObject *Sender);
    void ButtonSideMouseUp(QObject *Sender);
    void CBVacuumOnOffClick(QObject *Sender);
    void ButtonLoadingMouseDown(QObject *Sender);
    void ButtonLoadingMouseUp(QObject *Sender);
    void ButtonLoadingClick(QObject *Sender);
    void ButtonRunInMouseDown(QObject *Sender);
    void ButtonRunInMouseUp(QObject *Sender);
    void CheckBoxRunInClick(QObject *Sender);
    void ButtonStartManualClick(QObject *Sender);
    void ButtonLoadSimulatorSheetClick(QObject *Sender);
    void ButtonStartServiceClick(QObject *Sender);
    void ButtonReturnNormalClick(QObject *Sender);
    void ButtonCreasingClick(QObject *Sender);
    // The shell's "Ask coil" and "Coil empty" actions: a coil number from the scanner dialog
    // (when it is used), then the coil window; the chosen coil becomes the order's and the
    // machine's, a coil that became empty goes.
    void AskRoll();
    void RollEmpty();
    // "Edit Orders": the order window on this machine; the order chosen there becomes the
    // current order and gives the run options.
    void EditOrders();
    void ButtonEditOrderClick(QObject *Sender);
    // The remote command waiting in the external database's module (message 0xBD0).
    void RemoteCommand();
    // The message page with `text`, one line per piece between backslash-n.
    void ShowMessageText(const QString &text);

    // The picture button at a point of the window (a global position), or nullptr.
    TqSpeedButton *PictureButtonAt(const QPoint &globalPos);

protected:
    void Loaded() override;
    // The pop-up menu: "&Button" shows a chosen picture file on the button under the mouse
    // for this run (the button's stored picture stays).
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Links the press window, the line model and the data module.
    void LinkPress();
    void ShowPressControls();
    friend class TWindowRemoteTarget;
    void BuildAnswers();
    // The registration for remote commands follows "Remote" (`force`: told again).
    void UpdateRemoteRegistration(bool force);
    // "Short", "Long", "To CoG" and "Rear Cut" from the current order's SortOrder, ToCoG and
    // RearCut.
    void OptionsFromOrder();
    void SyncTabCheckBoxes();
    void BuildOptions();
    void BuildParams();
    void RouteMessages();
    // Runs a call into the cycle and shows what it changed (options, counters of the last cut).
    template <class F> void Run(F &&f);
    void ShowOptions();
    void ShowLastCut();
    void ShowOrderHeading();
    void SetNotice(const QString &text);
    void NotAvailable(const QString &what);
    bool ThisFirstDown(const char *name) const;
    void BuildManual();
    void ApplyJogLimits();
    TManualSettings ManualSettings() const;
    // The conveyor jog: `hz` (conveyor 1) to the conveyors checked in FConvRun, 0 to all.
    void JogConveyors(double hz);
    void OverlayChanged();
    void RestartPrograms();
    // The strip does not move while loading or running in (true: handled here).
    bool NoMoveWhileLoading();
    TSpeedButton *SpeedButton(const QString &name) const;
    TCounter *Counter(const QString &name) const;
    TqParam *Param(const QString &name) const;
    TCheckBox *Box(const QString &name) const;

    TqStatus *status_ = nullptr;
    TProductionCycle *cycle_ = nullptr;
    TDataM *data_ = nullptr;
    std::unique_ptr<TParkYasPositioning> positioning_;
    std::unique_ptr<TOhjausMachine> machine_;
    std::unique_ptr<TParkYasTimeConveyor> conveyor_;
    std::unique_ptr<TFormCarryCarry> carryPort_;
    std::unique_ptr<TCommLink> link_;
    std::unique_ptr<TLineModelLine> line_;
    std::unique_ptr<TMaterialParams> materials_;
    std::unique_ptr<TParkHost> carry_; // the carry's hooks without the carry window (pass the speed through)
    bool lineHandlerSet_ = false;      // the line inverter's frequency handler is the carry's
    std::unique_ptr<TManualControl> manual_;
    std::unique_ptr<TReadiness> readiness_;
    std::unique_ptr<TCoilChoice> coil_;
    std::unique_ptr<TWindowRemoteTarget> remoteTarget_;
    std::unique_ptr<TRemoteCommands> remote_;
    bool remoteRegistered_ = false;
    int lastOverlay_ = -1;
    bool restartPrograms_ = false;
    bool sideActive_ = false;
    bool syncingSpeeds_ = false;
    QPointer<TSpeedButton> jogButton_; // the jog button held, watched for a lost release
    QList<QPointer<TCheckBox>> tabBoxes_;
    QStringList errorHistory_;
    bool syncing_ = false;
    bool showingOptions_ = false;
    bool cutByMouse_ = false;
};
