/*
 * Binds an edit box's Text to its settings entry: it is read after layout loading, saved on change
 * when changed, and saved once more at destruction.
 */
#include "settings/editini.h"

TEditIni::TEditIni(QObject *owner) : TEdit(owner), ini_(new TIniSave(this))
{
    ini_->SetAutoSave(true);
    ini_->SetPropName(QStringLiteral("Text"));
    ini_->SetFinalSave([this] { ini_->SaveOnce(); });
}

TEditIni::~TEditIni()
{
    ini_->FinalSave();
}

void TEditIni::Loaded()
{
    TEdit::Loaded();
    ini_->Load();
}

void TEditIni::Changed()
{
    TEdit::Changed();
    ini_->SaveIfChanged();
}
