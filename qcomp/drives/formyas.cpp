/*
 * Builds the commissioning window for one inverter parameter set and routes its widgets to that
 * set. The widgets are meters, input and output contacts with lamps and editable names, a
 * frequency spin box and slider, run buttons, and flags. Writes go straight from widget handlers
 * to set_ methods. Reads come from RefreshFromInverter, which a 500 ms timer runs while "Update"
 * is checked. updating_ is raised whenever code itself sets widgets, so handlers do not echo those
 * values back to the set. running_ records which run button is active; releasing it, closing the
 * window or destroying it stops the inverter. TYasParams::ShowInverterWindow makes the window once
 * and reshows it after that.
 */
#include "drives/formyas.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "drives/yasparams.h"
#include "errors/errorlog.h"
#include "fields/rndled.h"
#include "settings/inifile.h"
#include "toolkit/panel.h"
#include "toolkit/timer.h"

namespace {

// A contact lamp of the window: named, so that a site's colours and blink rate for it are kept
// ("Leds" in the settings); its designed colour is set while it is being made, so that only
// the operator's choice is ever stored.
TqRndLed *NewLed(QObject *owner, QWidget *parent, const QString &name,
                 TqRndLed::TLedOnColor color = TqRndLed::lcLime)
{
    // The loading state is cleared before LoadSettings, so stored colours, looked up by the lamp's
    // name, are applied last and override the design colour.
    auto *led = new TqRndLed(owner);
    led->SetComponentState(csLoading, true);
    led->SetName(name);
    led->setParent(parent);
    led->SetLedOnColor(color);
    led->setFixedSize(led->size()); // a lamp is as big as its picture, in a layout too
    led->SetComponentState(csLoading, false);
    led->LoadSettings();
    return led;
}

void SetLed(TqRndLed *led, bool on)
{
    // A missing lamp is skipped, so callers need not check.
    if (led)
        led->SetLedOn(on);
}

// A function-local static, so one hook is shared by every inverter window. SetPortWindowHook
// replaces it.
std::function<void(TModbus *)> &PortHook()
{
    static std::function<void(TModbus *)> hook;
    return hook;
}

// Percentage of |value| against max, rounded. For example, value -25 with max 50 gives 50, and max
// 0 gives 0. The result is not capped; the caller clamps it, so 60 of 50 (120) shows as 100.
int Gauge(double value, double max) { return max == 0 ? 0 : int(std::lround(std::fabs(value) * 100.0 / max)); }

} // namespace

TFormYas::TFormYas(TYasParams *set, QObject *owner) : TForm(owner), set_(set)
{
    // Appends the set's form name so each set's window gets its own object name.
    setObjectName(QStringLiteral("FormYas") + set->FormName());
    // The set's name and its model; a part that is empty leaves no separator behind.
    QStringList title;
    // For example, FormName "A" with an empty Model gives the caption "A". If both are empty, the
    // default caption is used.
    for (const QString &part : {set->FormName().trimmed(), set->Model().trimmed()})
        if (!part.isEmpty())
            title << part;
    SetCaption(title.isEmpty() ? tr("Yaskawa Inverter") : title.join(QStringLiteral(" - ")));
    setWindowTitle(Caption());
    Build();
    // The timer starts disabled; the "Update" box turns it on and off. When a refresh fails,
    // Update is unchecked, and its toggled handler then stops the timer.
    timer_ = new TTimer(this);
    timer_->SetInterval(500);
    timer_->SetEnabled(false);
    connect(timer_, &TTimer::OnTimer, this, [this] {
        if (!RefreshFromInverter())
            update_->setChecked(false);
    });
    // Fills the flag widgets from the set; updating_ keeps these values from being written back.
    RefreshFlags();
}

TFormYas::~TFormYas()
{
    // If the window is destroyed while a run button is active, the inverter is stopped.
    if (running_)
        set_->Stop();
}

void TFormYas::Build()
{
    auto *body = new TPanel(this);
    body->SetName(QStringLiteral("PanelBody"));
    body->SetParentControl(ClientWidget());
    body->SetAlign(alClient);
    auto *root = new QVBoxLayout(body);

    // Meters.
    auto *meters = new QGroupBox(tr("Yaskawa Inverter"), body);
    auto *mg = new QGridLayout(meters);
    // Order of the meters: 0 Freq, 1 current, 2 voltage, 3 reference. RefreshFromInverter fills
    // its values and maxima in the same order.
    const QString names[4] = {tr("Freq"), tr("Cur/A"), tr("Out/V"), tr("Ref Hz")};
    for (int i = 0; i < 4; ++i) {
        mg->addWidget(new QLabel(names[i], meters), i, 0);
        meters_[i].value = new QLabel(QStringLiteral("0.0"), meters);
        meters_[i].value->setMinimumWidth(70);
        meters_[i].value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        mg->addWidget(meters_[i].value, i, 1);
        meters_[i].gauge = new QProgressBar(meters);
        meters_[i].gauge->setRange(0, 100);
        meters_[i].gauge->setValue(0);
        mg->addWidget(meters_[i].gauge, i, 2);
    }
    root->addWidget(meters);

    // Contacts.
    const TYasParams::TNames &n = set_->Names();
    // Read once for the initial contact names. Each edit opens the file again, so a save starts
    // from the file's current content.
    TIniFile values(ParamFilePath(set_->ValueIniName()));
    auto contacts = [&](const QString &title, const QStringList &given, int count, const QString &extra,
                        QList<QCheckBox *> &boxes, QList<TqRndLed *> &leds, bool inputs) {
        auto *box = new QGroupBox(title, body);
        auto *g = new QGridLayout(box);
        for (int i = 0; i < count; ++i) {
            // Names from the set come first and generated names fill the rest. For example, with 2
            // given names, count 4 and extra "ExtS", inputs 3 and 4 are "ExtS3" and "ExtS4".
            const QString name = i < given.size() ? given[i] : extra + QString::number(i + 1);
            auto *check = new QCheckBox(name, box);
            check->setObjectName(name);
            check->setMinimumHeight(28);
            // WriteInputBit also refuses these inputs, so disabling the box is not the only guard.
            if (inputs && i < n.inWriteStart)
                check->setEnabled(false); // read only
            connect(check, &QCheckBox::toggled, this, [this, i, inputs](bool on) {
                // Toggles made by RefreshFromInverter arrive while updating_ is set and are
                // ignored.
                if (updating_)
                    return;
                if (inputs)
                    WriteInputBit(i, on);
                else
                    WriteOutputBit(i, on);
            });
            // Lamps are numbered from 1 ("LedIn1", "LedOut1"), which gives each its own stored
            // colours.
            auto *led = NewLed(this, box, (inputs ? QStringLiteral("LedIn%1") : QStringLiteral("LedOut%1")).arg(i + 1));
            auto *text = new QLineEdit(values.ReadString(QStringLiteral("ContactNames"), name), box);
            // The original contact name is the settings key, so a renamed text is still stored
            // under that name. A failed save is logged with no error type.
            connect(text, &QLineEdit::editingFinished, this, [this, name, text] {
                TIniFile file(ParamFilePath(set_->ValueIniName()));
                file.WriteString(QStringLiteral("ContactNames"), name, text->text());
                QString error;
                if (!file.UpdateFile(&error))
                    AddError(nullptr, error);
            });
            g->addWidget(check, i, 0);
            g->addWidget(led, i, 1);
            g->addWidget(text, i, 2);
            boxes << check;
            leds << led;
        }
        return box;
    };
    auto *row = new QHBoxLayout;
    row->addWidget(contacts(tr("External terminal input"), n.inputNames, n.inCount, QStringLiteral("ExtS"), inBoxes_,
                            inLeds_, true));
    QGroupBox *outs = contacts(tr("Multi-function Output"), n.outputNames, n.outCount, QStringLiteral("ExtM"),
                               outBoxes_, outLeds_, false);
    // The fault lamp goes on the row after the last output (row n.outCount) of the outputs grid.
    faultLed_ = NewLed(this, outs, QStringLiteral("LedFault"), TqRndLed::lcRed);
    static_cast<QGridLayout *>(outs->layout())->addWidget(new QLabel(tr("Fault"), outs), n.outCount, 0);
    static_cast<QGridLayout *>(outs->layout())->addWidget(faultLed_, n.outCount, 1);
    row->addWidget(outs);
    root->addLayout(row);

    // Frequency and run.
    auto *drive = new QGroupBox(tr("Frequency"), body);
    auto *dg = new QGridLayout(drive);
    dg->addWidget(new QLabel(tr("Hz"), drive), 0, 0);
    hz_ = new QDoubleSpinBox(drive);
    hz_->setObjectName(QStringLiteral("Hz"));
    // The spin box holds Hz with one decimal. The slider holds tenths of a Hz, starting at ±60 Hz;
    // RefreshFromInverter rescales it to the inverter's maximum.
    hz_->setRange(-400, 400);
    hz_->setDecimals(1);
    hz_->setMinimumHeight(32);
    dg->addWidget(hz_, 0, 1);
    track_ = new QSlider(Qt::Horizontal, drive);
    track_->setObjectName(QStringLiteral("TrackHz"));
    track_->setRange(-600, 600);
    dg->addWidget(track_, 0, 2, 1, 3);
    connect(hz_, &QDoubleSpinBox::editingFinished, this, &TFormYas::FrequencyChanged);
    // Acts only when the slider is released: the value is in tenths, so 235 becomes 23.5 Hz.
    connect(track_, &QSlider::sliderReleased, this, [this] {
        hz_->setValue(track_->value() / 10.0);
        FrequencyChanged();
    });
    auto button = [&](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, drive);
        b->setObjectName(name);
        b->setMinimumHeight(40);
        return b;
    };
    QPushButton *run = button(QStringLiteral("ButtonRun"), tr("&Run"));
    QPushButton *fwd = button(QStringLiteral("ButtonForward"), tr("&Forward"));
    QPushButton *back = button(QStringLiteral("ButtonBack"), tr("&Back"));
    // Hold to run: pressing starts and releasing (below) stops. 0 runs with the signed Hz, 1
    // forward, -1 back.
    connect(run, &QPushButton::pressed, this, [this] { RunPressed(0); });
    connect(fwd, &QPushButton::pressed, this, [this] { RunPressed(1); });
    connect(back, &QPushButton::pressed, this, [this] { RunPressed(-1); });
    for (QPushButton *b : {run, fwd, back})
        connect(b, &QPushButton::released, this, &TFormYas::RunReleased);
    dg->addWidget(run, 1, 0, 1, 2);
    dg->addWidget(fwd, 1, 2);
    dg->addWidget(back, 1, 3);
    QPushButton *reset = button(QStringLiteral("ButtonReset"), tr("&Reset"));
    // Reset refreshes the flags at once, so the status line shows the result.
    connect(reset, &QPushButton::clicked, this, [this] {
        set_->ResetFault();
        RefreshFlags();
    });
    dg->addWidget(reset, 1, 4);
    root->addWidget(drive);

    // Slave and stores.
    auto *bottom = new QHBoxLayout;
    update_ = new QCheckBox(tr("Update"), body);
    update_->setObjectName(QStringLiteral("CBUpdate"));
    // Checking Update starts the 500 ms refresh; unchecking it stops it.
    connect(update_, &QCheckBox::toggled, this, [this](bool on) { timer_->SetEnabled(on); });
    enabled_ = new QCheckBox(tr("Enabled"), body);
    enabled_->setToolTip(tr("Temporary enable/disable inverter"));
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_)
            set_->SetEnabled(on);
    });
    simu_ = new QCheckBox(tr("Simu"), body);
    simu_->setToolTip(tr("Temporary enable/disable inverter"));
    connect(simu_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_)
            set_->SetSimulated(on);
    });
    slave_ = new QSpinBox(body);
    slave_->setObjectName(QStringLiteral("Slave"));
    slave_->setRange(-33, 32);
    slave_->setPrefix(tr("Slave "));
    connect(slave_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!updating_)
            set_->SetSlave(v);
    });
    bottom->addWidget(update_);
    bottom->addWidget(enabled_);
    bottom->addWidget(simu_);
    bottom->addWidget(slave_);
    auto small = [&](const QString &caption, std::function<void()> action) {
        auto *b = new QPushButton(caption, body);
        b->setMinimumHeight(32);
        connect(b, &QPushButton::clicked, this, std::move(action));
        bottom->addWidget(b);
    };
    // Does nothing until a hook has been set.
    small(tr("COM port"), [this] {
        if (PortHook())
            PortHook()(set_->Modbus());
    });
    small(tr("Ram"), [this] { set_->StoreAllToRam(); RefreshFlags(); });
    small(tr("EProm"), [this] { set_->StoreAllToEeprom(); RefreshFlags(); });
    // The qualified call runs the base TParams version, not TYasParams::ShowWindow, which would
    // open this window again.
    small(tr("&Params"), [this] { set_->TParams::ShowWindow(); });
    small(tr("Show &Com"), [] { ShowErrors(); });
    root->addLayout(bottom);
    status_ = new QLabel(body);
    status_->setObjectName(QStringLiteral("LabelStatus"));
    root->addWidget(status_);
    SetClientWidth(620);
    SetClientHeight(560);
}

void TFormYas::RefreshFlags()
{
    // Raised around the setters so that the toggled and valueChanged handlers do not write these
    // values back into the set.
    updating_ = true;
    enabled_->setChecked(set_->Enabled());
    simu_->setChecked(set_->MarkedSimulated());
    slave_->setValue(set_->Slave());
    status_->setText(set_->StatusText());
    updating_ = false;
}

bool TFormYas::RefreshFromInverter()
{
    RefreshFlags();
    const TYasParams::TNames &n = set_->Names();
    bool ok = true;
    // A failed read clears ok but reading goes on, so every meter is still refreshed.
    auto read = [&](const QString &name) {
        bool good = false;
        const double v = set_->ReadParam(name, &good);
        ok = ok && good;
        return v;
    };
    const double maxHz = read(n.maxHz);
    const double values[4] = {read(n.readHz), read(n.readA), read(n.readV), read(n.freqRef)};
    TParamValue *hz = set_->CommandParam(QStringLiteral("hz"));
    // The Freq meter is scaled by |command "hz"|, or 0 when there is none, which gives an empty
    // gauge. The reference meter is scaled by the maximum frequency.
    const double maxima[4] = {hz ? std::fabs(hz->Value()) : 0, read(n.maxA), read(n.maxV), maxHz};
    for (int i = 0; i < 4; ++i) {
        meters_[i].value->setText(QString::number(values[i], 'f', 1));
        meters_[i].gauge->setValue(std::clamp(Gauge(values[i], maxima[i]), 0, 100));
    }
    // For example, maxHz 50 gives a slider range of -500..500 tenths.
    if (maxHz > 0)
        track_->setRange(-int(maxHz * 10), int(maxHz * 10));
    // Registers of the contacts: the read ones from the inverter, the write ones as last set.
    auto bits = [&](const QString &name, bool fromInverter) {
        // Write registers are not read: the value is whatever the parameter last held.
        if (fromInverter)
            read(name);
        TParamValue *p = set_->Params() ? set_->Params()->ParamByName(name) : nullptr;
        return p ? quint32(p->AsInteger()) : 0u;
    };
    const quint32 inReadBits = bits(n.inRead, true);
    const quint32 outRead = bits(n.outRead, true);
    const quint32 inWrite = bits(n.inWrite, false);
    const quint32 outWrite = bits(n.outWrite, false);
    updating_ = true;
    for (int i = 0; i < inBoxes_.size(); ++i) {
        // Inputs below inWriteStart are always shown unchecked. For example, with inWriteStart 2
        // and inWriteShift 0, input 2 is bit 0 and input 3 is bit 1. The lamps use bit inReadShift
        // + i.
        inBoxes_[i]->setChecked(i >= n.inWriteStart && ((inWrite >> (n.inWriteShift + i - n.inWriteStart)) & 1u));
        SetLed(inLeds_[i], (inReadBits >> (n.inReadShift + i)) & 1u);
    }
    for (int i = 0; i < outBoxes_.size(); ++i) {
        outBoxes_[i]->setChecked((outWrite >> (n.outWriteShift + i)) & 1u);
        SetLed(outLeds_[i], (outRead >> (n.outReadShift + i)) & 1u);
    }
    // The fault lamp follows bit 3 of the output read register.
    SetLed(faultLed_, (outRead >> 3) & 1u);
    updating_ = false;
    status_->setText(set_->StatusText());
    return ok;
}

double TFormYas::Hz() const { return hz_->value(); }

void TFormYas::SetHz(double hz)
{
    hz_->setValue(hz);
    // The slider is in tenths: 12.34 Hz becomes 123.
    track_->setValue(int(std::lround(hz * 10)));
}

void TFormYas::RunPressed(int direction)
{
    // A second button pressed while one runs only stops the run; it does not start a new one.
    if (running_) {
        // A second button while one runs stops.
        RunReleased();
        return;
    }
    // Run uses the signed Hz as it stands; Forward and Back force the sign. For example, with Hz
    // -20, Forward gives +20 and Back gives -20.
    const double f = direction == 0 ? Hz() : direction * std::fabs(Hz());
    // Run is stored as 2 so that 0 still means stopped.
    running_ = direction == 0 ? 2 : direction;
    set_->SetAndReadFreq(f);
    status_->setText(set_->StatusText());
}

void TFormYas::RunReleased()
{
    if (!running_)
        return;
    running_ = 0;
    // The frequency is set to 0 before Stop.
    set_->SetFreq(0);
    set_->Stop();
    status_->setText(set_->StatusText());
}

void TFormYas::FrequencyChanged()
{
    track_->setValue(int(std::lround(Hz() * 10)));
    if (running_) {
        // While running, the new frequency is sent with the same direction rule as the active
        // button. When stopped, it is only set and read back.
        const double f = running_ == 2 ? Hz() : running_ * std::fabs(Hz());
        set_->SetAndReadFreq(f);
    } else {
        set_->SetFreqSigned(Hz());
        set_->GetFreq();
    }
    status_->setText(set_->StatusText());
}

// Input i (from "cInWriteStart" on) is bit inWriteShift + i - inWriteStart of the input write
// register: the first inputs are wired to the run command and cannot be written.
void TFormYas::WriteInputBit(int input, bool on)
{
    const TYasParams::TNames &n = set_->Names();
    TParamValue *p = set_->Params() ? set_->Params()->ParamByName(n.inWrite) : nullptr;
    // A missing register or a read-only input is ignored silently.
    if (!p || input < n.inWriteStart)
        return;
    QString m;
    p->WriteBit(m, n.inWriteShift + input - n.inWriteStart, on, false);
    status_->setText(m);
}

void TFormYas::WriteOutputBit(int output, bool on)
{
    const TYasParams::TNames &n = set_->Names();
    TParamValue *p = set_->Params() ? set_->Params()->ParamByName(n.outWrite) : nullptr;
    if (!p)
        return;
    QString m;
    // Output n is bit outWriteShift + n of the output write register, with no read-only part.
    p->WriteBit(m, n.outWriteShift + output, on, false);
    status_->setText(m);
}

void TFormYas::closeEvent(QCloseEvent *event)
{
    // Unchecking Update stops the timer first, so no refresh runs while the run is released and
    // the inverter stopped.
    update_->setChecked(false);
    RunReleased();
    set_->Stop();
    TForm::closeEvent(event);
}

void TFormYas::SetPortWindowHook(std::function<void(TModbus *)> hook) { PortHook() = std::move(hook); }

void TYasParams::ShowWindow() { ShowInverterWindow(); }

void TYasParams::ShowInverterWindow()
{
    // One window per set, made on the first call and then reused.
    if (!window_)
        window_ = new TFormYas(this);
    window_->Show();
    window_->raise();
}
