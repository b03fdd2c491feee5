/*
 * Builds a right-aligned, bevelled panel whose caption is saved through its persistence object, on
 * each change with AutoSave and once at destruction.
 */
#include "settings/savepanel.h"

namespace {
constexpr TColor kLightYellow = 0x00E1FFFF;
}

TSavePanel::TSavePanel(QObject *owner) : TPanel(owner)
{
    SetColor(kLightYellow);
    SetBevelInner(bvLowered);
    SetBevelOuter(bvRaised);
    SetBevelWidth(4);
    SetAlign(alRight);
    ini_ = new TIniSave(this);
    // The final save always writes, whatever AutoSave says.
    ini_->SetFinalSave([this] { ini_->Save(); });
}

TSavePanel::~TSavePanel()
{
    ini_->FinalSave();
}

void TSavePanel::SetCaption(const QString &caption)
{
    TPanel::SetCaption(caption);
    if (!ini_)
        return; // still being built
    // During Load the saver's loading flag makes this Save do nothing.
    if (ini_->AutoSave())
        ini_->Save();
    emit AfterChange(this);
}

void TSavePanel::Loaded()
{
    TPanel::Loaded();
    ini_->Load();
}
