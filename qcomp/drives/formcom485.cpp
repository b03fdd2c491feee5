/*
 * Builds the settings window for one RS-485 line and keeps it in step with the port. Numeric
 * fields fill the left column, with the stop-bits, parity and data-bits boxes below them, and
 * check boxes fill a second column. Each field loads itself from the settings section
 * "<name>-Params" as soon as it is made. FieldSettings gathers the fields into a TCom485Settings,
 * and Apply passes that to the port and refreshes the device label. The constructor ends with
 * Apply, so the port holds the stored settings before the window is ever shown. OK saves every
 * field, applies the settings and opens the port.
 */
#include "drives/formcom485.h"

#include "params/param.h"
#include "settings/checkboxini.h"
#include "settings/comboboxini.h"
#include "settings/inisave.h"
#include "toolkit/button.h"
#include "toolkit/label.h"

namespace {
// Vertical pitch of a row. Each control is kRowHeight - 4 high, which leaves a 4-pixel gap; row 10
// holds the device label and row 11 the buttons.
constexpr int kRowHeight = 30;
// X position of the check-box column and of the OK button. The window is kColumn2 + 270 wide, so
// Cancel at kColumn2 + 130 with width 120 fits inside it.
constexpr int kColumn2 = 300;
} // namespace

TFormCom485::TFormCom485(TCom485 *port, const QString &name, QObject *owner)
    : TForm(owner), port_(port), section_(name + QStringLiteral("-Params"))
{
    SetName(name);
    SetCaption(tr("485 comm parameters"));
    // Numeric fields take rows 0–6 and the boxes take rows 7–9. Resetting row to 0 further down
    // puts the check boxes on rows 0–6 of the second column.
    int row = 0;
    // The third argument is only the value shown before the stored one is loaded. The fourth is
    // the maximum; the minimum is always 0.
    Param("Port", tr("Port"), 1, 99, row++);
    Param("Baud", tr("Baud"), 9600, 115200, row++);
    Param("ReadInterval", tr("Read interval"), 100, 60000, row++);
    Param("ReadTotalMultiplier", tr("Read total multiplier"), 20, 60000, row++);
    Param("ReadTotalConstant", tr("Read total constant"), 500, 60000, row++);
    Param("WriteTotalMultiplier", tr("Write total multiplier"), 20, 60000, row++);
    Param("WriteTotalConstant", tr("Write total constant"), 500, 60000, row++);
    Combo("StopBits", tr("Stop bits"), {"1", "1.5", "2"}, QStringLiteral("1"), row++);
    Combo("Parity", tr("Parity"), {"Even", "Odd", "None", "Mark", "Space"}, QStringLiteral("None"), row++);
    Combo("DataBits", tr("Data bits"), {"4", "5", "6", "7", "8"}, QStringLiteral("8"), row++);
    row = 0;
    Check("CBSetDTRBefore", tr("Set DTR before"), row++);
    Check("CBClearDTRAfter", tr("Clear DTR after"), row++);
    Check("CBSetPriorityTC", tr("SetPriority TC"), row++);
    Check("CBWaitTXEmpty", tr("Wait TX Empty"), row++);
    Check("CBWaitSendChars", tr("Wait send chars"), row++);
    Check("CBSetRTSBefore", tr("Set RTS before"), row++);
    Check("CBClearRTSAfter", tr("Clear RTS after"), row++);
    device_ = new TLabel(this);
    device_->SetName(QStringLiteral("LabelDevice"));
    device_->SetParentControl(ClientWidget());
    // y = 10 * 30 + 10 = 310, which is just below the last box row (row 9 ends at 8 + 9 * 30 + 26
    // = 304).
    device_->SetBounds(8, 10 * kRowHeight + 10, 560, 24);
    // slot is generic, so any callable can be connected to the button's OnClick.
    auto button = [this](const char *n, const QString &caption, int left, auto slot) {
        auto *b = new TButton(this);
        b->SetName(QLatin1String(n));
        b->SetParentControl(ClientWidget());
        b->SetCaption(caption);
        b->SetBounds(left, 11 * kRowHeight + 10, 120, 36);
        connect(b, &TControl::OnClick, this, slot);
    };
    button("ButtonOK", tr("OK"), kColumn2, [this] { OkClick(); });
    button("ButtonCancel", tr("Cancel"), kColumn2 + 130, [this] { CancelClick(); });
    SetClientWidth(kColumn2 + 270);
    SetClientHeight(12 * kRowHeight + 30);
    // Pushes the loaded settings into the port and shows the device right away, without waiting
    // for OK.
    Apply();
}

// Makes one numeric field with 0 decimals and range 0..max. value is only a default: Load runs
// after the section and save name are set, so a stored value replaces it.
TqParam *TFormCom485::Param(const char *name, const QString &caption, double value, double max, int row)
{
    auto *f = new TqParam(this);
    f->SetName(QLatin1String(name));
    f->SetParentControl(ClientWidget());
    f->SetCaption(caption);
    f->SetLabelWidth(170);
    f->SetBounds(8, 8 + row * kRowHeight, 280, kRowHeight - 4);
    f->SetMinValue(0);
    f->SetMaxValue(max);
    f->SetDesim(0);
    f->ShowValue(value);
    f->Ini()->SetIniSection(section_);
    f->Ini()->SetSaveName(QLatin1String(name));
    f->Ini()->Load();
    // The handler ignores AfterSet's arguments. It only refreshes the label, so the "COMn = ..."
    // text follows edits to the Port field.
    connect(f, &TqParam::AfterSet, this, [this](QObject *, double &, bool &) { ShowDevice(); });
    params_.insert(QLatin1String(name), f);
    return f;
}

TCheckBoxIni *TFormCom485::Check(const char *name, const QString &caption, int row)
{
    auto *c = new TCheckBoxIni(this);
    c->SetName(QLatin1String(name));
    c->SetParentControl(ClientWidget());
    c->SetCaption(caption);
    c->SetBounds(kColumn2, 8 + row * kRowHeight, 250, kRowHeight - 4);
    c->Ini()->SetIniSection(section_);
    c->Ini()->SetSaveName(QLatin1String(name));
    c->Ini()->Load();
    checks_.insert(QLatin1String(name), c);
    return c;
}

TComboBoxIni *TFormCom485::Combo(const char *name, const QString &caption, const QStringList &items,
                                 const QString &def, int row)
{
    // The label sits 4 pixels lower than its box (12 vs 8) so that its text lines up with the
    // box's text.
    auto *l = new TLabel(this);
    l->SetParentControl(ClientWidget());
    l->SetCaption(caption);
    l->SetBounds(8, 12 + row * kRowHeight, 170, kRowHeight - 4);
    auto *c = new TComboBoxIni(this);
    c->SetName(QLatin1String(name));
    c->SetParentControl(ClientWidget());
    c->SetItems(items);
    // def is shown only until Load below replaces it with a stored text, if there is one.
    c->SetText(def);
    c->SetBounds(180, 8 + row * kRowHeight, 108, kRowHeight - 4);
    c->Ini()->SetIniSection(section_);
    c->Ini()->SetSaveName(QLatin1String(name));
    c->Ini()->Load();
    combos_.insert(QLatin1String(name), c);
    return c;
}

TCom485Settings TFormCom485::FieldSettings() const
{
    TCom485Settings s;
    // Each value is truncated to int. The names used here and below are exactly the ones
    // registered in the constructor.
    auto v = [this](const char *n) { return int(params_.value(QLatin1String(n))->GetValue()); };
    auto c = [this](const char *n) { return checks_.value(QLatin1String(n))->Checked(); };
    s.port = v("Port");
    s.baud = v("Baud");
    s.readInterval = v("ReadInterval");
    s.readTotalMultiplier = v("ReadTotalMultiplier");
    s.readTotalConstant = v("ReadTotalConstant");
    s.writeTotalMultiplier = v("WriteTotalMultiplier");
    s.writeTotalConstant = v("WriteTotalConstant");
    s.setDtrBefore = c("CBSetDTRBefore");
    s.clearDtrAfter = c("CBClearDTRAfter");
    s.setPriorityTC = c("CBSetPriorityTC");
    s.waitTxEmpty = c("CBWaitTXEmpty");
    s.waitSendChars = c("CBWaitSendChars");
    s.setRtsBefore = c("CBSetRTSBefore");
    s.clearRtsAfter = c("CBClearRTSAfter");
    // An unknown text puts the box back to "1" / "None".
    TComboBoxIni *stop = combos_.value(QStringLiteral("StopBits"));
    TComboBoxIni *parity = combos_.value(QStringLiteral("Parity"));
    s.stopBits = StopBitsFromText(stop->Text());
    s.parity = ParityFromText(parity->Text());
    return s;
}

void TFormCom485::ShowDevice()
{
    const int port = int(params_.value(QStringLiteral("Port"))->GetValue());
    // The port's own device string wins; only when it is empty is a path derived from the port
    // number. For example, Port 3 shows "COM3 = " followed by ComDevicePath(3).
    const QString device = port_->Device().isEmpty() ? ComDevicePath(port) : port_->Device();
    device_->SetCaption(QStringLiteral("COM%1 = %2").arg(port).arg(device));
}

void TFormCom485::Apply()
{
    TCom485Settings s = FieldSettings();
    // Writes back the texts of the parsed values, so the boxes show exactly what the port was
    // given.
    combos_.value(QStringLiteral("StopBits"))->SetText(StopBitsText(s.stopBits));
    combos_.value(QStringLiteral("Parity"))->SetText(ParityText(s.parity));
    port_->SetSettings(s);
    ShowDevice();
}

void TFormCom485::SetPortNumber(int port)
{
    TqParam *p = params_.value(QStringLiteral("Port"));
    p->SetValue(port);
    Apply();
}

bool TFormCom485::OkClick()
{
    // Every field is stored before the port is opened, so the settings are kept even if Open
    // fails.
    for (TqParam *p : std::as_const(params_))
        p->Ini()->Save();
    for (TCheckBoxIni *c : std::as_const(checks_))
        c->Ini()->Save();
    for (TComboBoxIni *c : std::as_const(combos_))
        c->Ini()->Save();
    Apply();
    // The window closes whether or not Open succeeded; the caller learns the outcome from the
    // return value.
    const bool ok = port_->Open();
    Close();
    return ok;
}

void TFormCom485::CancelClick() { Close(); }
