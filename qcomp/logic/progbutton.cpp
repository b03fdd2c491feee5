/*
 * A toggle-capable button runs one of four programs by event index, 0 to 3 in the order of
 * kButtonEvents. It keeps its down state in an ini store that saves on destruction when changed.
 * The pressing_ and quiet_ flags keep a state change that comes from a mouse press, a quiet
 * SetAsString or a load from running a second program.
 */
#include "logic/progbutton.h"

namespace {

const char *const kButtonEvents[] = {"Mouse up, button up", "Mouse down, button down", "Mouse up, stays down",
                                     "Mouse down, follows up"};

} // namespace

TqProgButton::TqProgButton(QObject *owner)
    : TqSpeedButton(owner), progs_(new TCmpProg(this, kButtonEvents, 4)), stateIni_(new TIniSave(this))
{
    SetAllowAllUp(true);
    stateIni_->SetAutoSave(false);
    stateIni_->SetFinalSave([this] { stateIni_->SaveIfChanged(); });
}

TqProgButton::~TqProgButton() { stateIni_->FinalSave(); }

QString TqProgButton::AsString() const { return Down() ? QStringLiteral("1") : QStringLiteral("0"); }

// Text that is not a number counts as 0. Values above 99 set the state quietly, so "100" puts the
// button up and "101" puts it down without a program, while "1" puts it down and runs the program
// through DownChanged.
void TqProgButton::SetAsString(const QString &text)
{
    bool ok = false;
    int n = text.trimmed().toInt(&ok);
    if (!ok)
        n = 0;
    if (n > 99) {
        quiet_ = true;
        SetDown(n - 100 != 0);
        quiet_ = false;
        return;
    }
    SetDown(n != 0);
}

void TqProgButton::Loaded()
{
    TqSpeedButton::Loaded();
    // With quiet_ set, restoring the state does not run a program through DownChanged; the single
    // run follows explicitly.
    quiet_ = true;
    stateIni_->Load();
    quiet_ = false;
    // The program of the restored state runs once (pending until the program list exists).
    progs_->Run(Down() ? 1 : 0);
}

void TqProgButton::MousePressed()
{
    pressing_ = true;
    // The press runs index 1 or 3 depending on the down state. The ini is saved here only when
    // AutoSave is on.
    progs_->Run(2 * int(Down()) + 1);
    if (stateIni_->AutoSave())
        stateIni_->SaveIfChanged();
}

void TqProgButton::MouseReleased()
{
    pressing_ = false;
    progs_->Run(2 * int(Down()));
    stateIni_->SaveIfChanged(); // with AutoSave (a site sets it where the state must last)
}

void TqProgButton::DownChanged()
{
    // Changes made during a mouse press or quietly are skipped, because those paths run their own
    // program or none.
    if (pressing_ || quiet_)
        return;
    progs_->Run(Down() ? 1 : 0);
}
