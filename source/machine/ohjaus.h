// TOhjaus: the machine control window "Ohjaus" (caption "Control"). It owns the drives of the
// line: the eight inverter fields with their parameter sets, the two encoder fields, the RS-485
// Modbus lines and their watchdogs. It checks at start-up that every inverter answers, passes
// inverter faults to the main window, and is the one gate for frequency commands
// (SetFrequency), from the main window, positioning and logic programs alike.
#pragma once

#include <QStringList>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "toolkit/form.h"

class TcInverter;
class TcEncoder;
class TCheckBoxIni;
class TGroupBox;
class TLabel;
class TModbus;
class TPageControl;
class TqParam;
class TTabSheet;
class TWatchDog;
class TYasParams;
class TFormCom485;
class TConvEstimate;
class TConvThread;
class TParkClock;
class QTimer;

class TOhjaus : public TForm
{
    Q_OBJECT

public:
    static constexpr int kInverters = 8;

    explicit TOhjaus(QObject *owner = nullptr);
    ~TOhjaus() override;

    // Inverters by index 0..7 ("Line", "Conveyer", "RearCutter", "Carry", "Side",
    // "Conveyer2".."Conveyer4"); conveyors also by number 1..4 (other numbers mean 1).
    TcInverter *Inverter(int index) const;
    TYasParams *InverterParams(int index) const;
    int IndexOf(const TcInverter *inverter) const;
    TcInverter *ConveyorInverter(int n) const;
    TYasParams *ConveyorParams(int n) const;
    static QString InverterName(int index);
    TcEncoder *MainEncoder() const { return encoder_; }
    TcEncoder *ConveyorEncoder() const { return encoderConv_; }
    // The stack conveyors' position estimate: every conveyor inverter's new frequency feeds
    // it, a position typed into EncoderConv starts its next segment, and a 200 ms timer (this
    // window's thread) writes it into EncoderConv. Conveyor commands go through ConvCommands,
    // whose thread sends them out by SetFrequency (a fault reset first when asked).
    TConvEstimate &ConvEstimate() const { return *convEst_; }
    TConvThread &ConvCommands() const { return *convCmd_; }
    TParkClock &ConvClock() const { return *convClock_; }
    // Writes the estimate into EncoderConv now (the timer does it every 200 ms).
    void UpdateConvEncoder();

    int LineCount() const { return int(lines_.size()); }
    TModbus *Line(int line) const;
    int LineOf(int index) const { return lineOf_[size_t(index)]; }
    TWatchDog *WatchDog(int line) const;
    TFormCom485 *PortWindow(int line) const;

    // The gate of every frequency command. Dropped (false) while the watchdogs are paused
    // for good, except 0 Hz, which always passes. A stop that did not reach the inverter is
    // sent again once; the result says whether the command reached it.
    bool SetFrequency(TcInverter *inverter, double f);
    bool InverterOk(TcInverter *inverter, double f);
    // An open inverter window of inverter `index` shows the set's state anew.
    void ResetInverterView(int index);
    void EnableInverters(int index, bool on);
    // Line -1: all; below -1: all, and the watchdog-pause flag is set.
    void PauseWatchdogs(int line);
    void ContinueWatchdogs(int line);
    void StartWatchdogs(int line);
    bool WatchdogsPaused() const { return pauseFlag_.load(); }
    Q_INVOKABLE void CheckInverters();
    bool CheckInverter(int index, bool save);
    // A fault of an inverter (from its watchdog or a check): the main window gets 0x482, this
    // window shows itself, the field takes the state.
    void ReportFault(int index, bool fault);
    void InverterFieldClick(int index);
    // Where fault reports go (0: the main window "FormQ7100").
    void SetMainWindow(THandle handle) { mainWindow_ = handle; }
    void ShowAllInverters();
    void HideInverters();

    // Applies the program's arguments: argument i is the port of line i, "n" makes drive
    // communication real. Then opens the lines that have a port.
    void ApplyArguments(const QStringList &arguments);
    // The shell calls this once every window exists.
    Q_INVOKABLE void StartInverters();
    Q_INVOKABLE void ShowInverterParams(int index);
    Q_INVOKABLE void ShowInverterControl(int index);
    Q_INVOKABLE void ShowPortWindows();
    // Why an inverter has no usable parameter files (empty when it has them).
    QString FileProblem(int index) const;
    // Links the simulator's line inverter to the line inverter field.
    void ConnectSimulator();

private:
    void BuildWindow();
    void CreateLines();
    void LoadInverters();
    TqParam *AddParam(QWidget *parent, const char *name, const QString &caption, const QString &hint,
                      double value, double min, double max, int decimals, int row);
    QString SetSection(int index) const;
    void SaveSlave(int index);
    void Log(const QString &text) const;
    void ReportFileProblem(int index, const QString &text);
    void ShowFileProblem(int index);

    std::array<TcInverter *, kInverters> inverters_{};
    std::array<TGroupBox *, kInverters> groups_{};
    std::array<TLabel *, kInverters> problems_{};
    std::array<QString, kInverters> fileProblems_{};
    std::array<TYasParams *, kInverters> sets_{};
    std::array<int, kInverters> lineOf_{};
    std::array<std::atomic<bool>, kInverters> failed_{};
    std::array<bool, kInverters> hadFault_{};
    std::vector<std::unique_ptr<TModbus>> lines_;
    std::vector<std::unique_ptr<TWatchDog>> watchdogs_;
    std::vector<TFormCom485 *> portWindows_;
    TcEncoder *encoder_ = nullptr;
    TcEncoder *encoderConv_ = nullptr;
    TPageControl *pages_ = nullptr;
    TTabSheet *controlPage_ = nullptr;
    TqParam *minDt_ = nullptr, *minDtSame_ = nullptr, *minDt2_ = nullptr, *minDtSame2_ = nullptr;
    TqParam *resends_ = nullptr, *wdTime_ = nullptr, *wdPriority_ = nullptr;
    TCheckBoxIni *allDisabled_ = nullptr;
    std::atomic<bool> pauseFlag_{false};
    bool portsFromArguments_ = false;
    THandle mainWindow_ = 0;
    std::unique_ptr<TParkClock> convClock_;
    std::unique_ptr<TConvEstimate> convEst_;
    std::unique_ptr<TConvThread> convCmd_;
    QTimer *convTimer_ = nullptr;
};

// Registers TOhjaus with the class registry (in place of its placeholder).
class TClassRegistry;
void RegisterMachineClasses(TClassRegistry &registry);
