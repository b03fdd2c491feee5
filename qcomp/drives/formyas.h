// TFormYas: the "Yaskawa Inverter" window of one inverter parameter set, for commissioning:
// meters, terminal inputs and multi-function outputs, frequency, run and direction buttons,
// reset, enable and simulate, slave number, stores to RAM and EEPROM.
#pragma once

#include <functional>

#include "toolkit/form.h"

class TYasParams;
class TTimer;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class TqRndLed;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;

class TModbus;

class TFormYas : public TForm
{
    Q_OBJECT

public:
    // What the port button does with the set's line (the machine control window shows that
    // line's port window); unset, the button does nothing.
    static void SetPortWindowHook(std::function<void(TModbus *)> hook);

    explicit TFormYas(TYasParams *set, QObject *owner = nullptr);
    ~TFormYas() override;

    // One refresh of meters and contacts; false when a read failed ("Update" is cleared then).
    bool RefreshFromInverter();
    // The frequency set on the window, in Hz.
    double Hz() const;
    void SetHz(double hz);
    // The buttons' actions (the buttons call these; tests too).
    void RunPressed(int direction); // 0 "&Run", 1 "&Forward", -1 "&Back"
    void RunReleased();
    void FrequencyChanged();
    void WriteInputBit(int input, bool on);
    void WriteOutputBit(int output, bool on);
    bool IsRunning() const { return running_ != 0; }
    // Enabled, Simu, Slave and the status from the set.
    void RefreshFlags();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Build();

    TYasParams *set_;
    struct Meter
    {
        QLabel *value = nullptr;
        QProgressBar *gauge = nullptr;
    };
    Meter meters_[4];
    QList<QCheckBox *> inBoxes_, outBoxes_;
    QList<TqRndLed *> inLeds_, outLeds_;
    TqRndLed *faultLed_ = nullptr;
    QDoubleSpinBox *hz_ = nullptr;
    QSlider *track_ = nullptr;
    QCheckBox *update_ = nullptr, *enabled_ = nullptr, *simu_ = nullptr;
    QSpinBox *slave_ = nullptr;
    QLabel *status_ = nullptr;
    TTimer *timer_ = nullptr;
    int running_ = 0; // 0 stopped, else the button that runs: 2 run, 1 forward, -1 back
    bool updating_ = false;
};
