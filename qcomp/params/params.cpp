/*
 * Implements one parameter set that owns its list and its window, and a run-wide registry of the
 * sets. The setters store the file names and pass them on to the list once one exists. Load
 * rebuilds the list from the three stored names, so Init or the setters must come first. Accessors
 * go through Param, which leaves "No param!" in the message when the position has no parameter and
 * clears it otherwise. The registry holds guarded pointers, so a destroyed set reads as null.
 */
#include "params/params.h"

#include "params/formparams.h"

namespace {

const QString kNoParam = QStringLiteral("No param!");

} // namespace

TParams::TParams(QObject *owner) : TNonVisual(owner) {}

TParams::~TParams()
{
    // The window shows this set's list: it goes first.
    delete window_.data();
}

void TParams::SetValueIniName(const QString &name)
{
    valueIniName_ = name;
    if (list_)
        list_->SetValueFile(name);
}

void TParams::SetValueSection(const QString &section)
{
    valueSection_ = section;
    if (list_)
        list_->SetSection(section);
}

void TParams::SetTypeIniName(const QString &name)
{
    typeIniName_ = name;
    if (list_)
        list_->SetTypeFile(name);
}

std::unique_ptr<TParamList> TParams::CreateList() { return std::make_unique<TParamList>(this); }

std::unique_ptr<TParamValue> TParams::CreateValue() { return std::make_unique<TParamValue>(); }

bool TParams::Load(QString &message)
{
    // This text stays as the result when CreateList gives no list; otherwise the list's Load
    // receives it.
    message = QStringLiteral("Error creating params ") + valueIniName_ + QStringLiteral("->") + valueSection_;
    // The old window shows the list about to be replaced, so it is closed before the new list is
    // made.
    delete window_.data();
    list_ = CreateList();
    if (!list_)
        return false;
    const bool ok = list_->Load(typeIniName_, valueIniName_, message, valueSection_);
    message_ = message;
    return ok;
}

bool TParams::Init(const QString &formName, const QString &typeFile, const QString &section, const QString &valueFile)
{
    typeIniName_ = typeFile;
    valueSection_ = section;
    valueIniName_ = valueFile;
    formName_ = formName;
    QString message;
    return Load(message);
}

TFormParams *TParams::Window() const { return window_; }

void TParams::ShowWindow()
{
    if (!list_)
        return;
    // An open window is raised and activated instead of a second one being made.
    if (window_) {
        window_->Show();
        window_->raise();
        window_->activateWindow();
        return;
    }
    window_ = new TFormParams(this);
    window_->Show();
}

TParamValue *TParams::Param(int index)
{
    message_ = kNoParam;
    TParamValue *p = list_ ? list_->Param(index) : nullptr;
    if (p)
        message_.clear();
    return p;
}

double TParams::ReadValue(int index)
{
    TParamValue *p = Param(index);
    if (!p)
        return 0;
    // The list reads the device first, so the value returned is the fresh one, and the read's
    // message replaces the one Param cleared.
    message_ = list_->Read(index);
    return p->Value();
}

double TParams::Value(int index)
{
    TParamValue *p = Param(index);
    return p ? p->Value() : 0.0;
}

void TParams::SetBit(int index, int bit, bool on)
{
    // Param has already checked the position and cleared the message; WriteBit then leaves its own
    // message there.
    if (Param(index))
        list_->WriteBit(index, bit, on, message_);
}

double TParams::ReadValueByName(const QString &name)
{
    message_ = kNoParam;
    // When there is no list or the name is not found, "No param!" stays and 0 is returned.
    return list_ && list_->IndexOf(name) >= 0 ? ReadValue(list_->IndexOf(name)) : 0.0;
}

// ---------------------------------------------------------------------------------------------
// TAllParams

TAllParams &TAllParams::Instance()
{
    // A function-local static, made on the first call and kept for the run.
    static TAllParams all;
    return all;
}

// Out-of-range positions, including -1 from IndexOf, give null.
TParams *TAllParams::At(int index) const { return index >= 0 && index < Count() ? sets_.at(index).data() : nullptr; }

void TAllParams::Insert(int index, TParams *set)
{
    if (index < 0)
        return;
    // Gaps are filled with null places: inserting at 3 into an empty registry makes four places,
    // with 0 to 2 null.
    while (sets_.size() <= index)
        sets_.append(QPointer<TParams>());
    sets_[index] = set;
}

int TAllParams::Add(TParams *set)
{
    sets_.append(set);
    return Count() - 1;
}

int TAllParams::IndexOf(const QString &name) const
{
    // Null places are skipped, so a set that went away never matches.
    for (int i = 0; i < Count(); ++i)
        if (sets_.at(i) && sets_.at(i)->FormName() == name)
            return i;
    return -1;
}

TParams *TAllParams::Find(const QString &name) const { return At(IndexOf(name)); }
