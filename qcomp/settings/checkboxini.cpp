/*
 * Binds a check box's state to its settings entry: it is read after layout loading, and saved on
 * each click and at destruction when it has changed.
 */
#include "settings/checkboxini.h"

TCheckBoxIni::TCheckBoxIni(QObject *owner) : TCheckBox(owner), ini_(new TIniSave(this))
{
    ini_->SetAutoSave(true);
    ini_->SetFinalSave([this] { ini_->SaveIfChanged(); });
    connect(this, &TControl::OnClick, this, [this] { ini_->SaveIfChanged(); });
    connect(this, &TCheckBox::UserToggled, this, [this](int oldState, int newState) {
        // An operator toggle is traced as, for example, "CheckBox1 : 0 -> 1".
        TraceCheckBoxChange(QStringLiteral("%1 : %2 -> %3").arg(Name()).arg(oldState).arg(newState));
    });
}

TCheckBoxIni::~TCheckBoxIni()
{
    ini_->FinalSave();
}

QString TCheckBoxIni::AsString() const
{
    return QString::number(int(State()));
}

void TCheckBoxIni::SetAsString(const QString &value)
{
    bool ok = false;
    int n = value.trimmed().toInt(&ok);
    if (!ok)
        n = 0;
    // The text "5" gives greyed (2), while "-1" or "x" gives unchecked (0).
    SetState(TCheckBoxState(qBound(0, n, 2)));
}

void TCheckBoxIni::Loaded()
{
    TCheckBox::Loaded();
    ini_->Load();
}
