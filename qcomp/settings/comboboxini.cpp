/*
 * Binds a combo box's text to its settings entry: it is read after layout loading, saved on each
 * change when changed, and saved once at destruction.
 */
#include "settings/comboboxini.h"

TComboBoxIni::TComboBoxIni(QObject *owner) : TComboBox(owner), ini_(new TIniSave(this))
{
    ini_->SetAutoSave(true);
    ini_->SetFinalSave([this] { ini_->SaveOnce(); });
}

TComboBoxIni::~TComboBoxIni()
{
    ini_->FinalSave();
}

void TComboBoxIni::Loaded()
{
    TComboBox::Loaded();
    ini_->Load();
}

void TComboBoxIni::Changed()
{
    TComboBox::Changed();
    ini_->SaveIfChanged();
}
