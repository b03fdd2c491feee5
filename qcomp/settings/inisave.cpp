/*
 * Binds one control value to a named entry in the settings store, located by a read-order name, a
 * section and an identifier. The names come from the saver's own properties or, when those are
 * empty, from the owning window's name and the chain of owner names below it. The value is read
 * and written as text through a property of the owner that is looked up by name. Load reads the
 * value once, after every needed name exists. It waits on a name change when one is missing, and
 * takes over a value stored under the earlier, incomplete name. Later saves compare against the
 * remembered text, and a single final save runs before the window's names disappear.
 */
#include "settings/inisave.h"

#include "settings/inifile.h"
#include "settings/inireadorder.h"
#include "toolkit/component.h"
#include "toolkit/form.h"

#include <QMetaProperty>

namespace {

// Default passed to every store read, so that a result equal to it means "nothing stored". A
// stored empty string stays distinct from that.
const QString kAbsent = QStringLiteral("\u00a7");

// Prefers the toolkit component name and falls back to the Qt object name. A null object gives an
// empty name, which callers treat as "unnamed".
QString ComponentName(const QObject *object)
{
    if (!object)
        return QString();
    if (const TComponent *component = AsComponent(object))
        return component->Name();
    return object->objectName();
}

// Looks the property up by its exact Latin-1 name in the owner's meta-object. It returns an
// invalid QMetaProperty for a null owner, an empty name or an unknown property, and callers check
// isValid before use.
QMetaProperty OwnerProperty(const QObject *owner, const QString &name)
{
    if (!owner || name.isEmpty())
        return QMetaProperty();
    const QMetaObject *meta = owner->metaObject();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    return index < 0 ? QMetaProperty() : meta->property(index);
}

// A value stored under a name no longer used goes to its right name, unless that has one
// already, and leaves the files of the read order, once.
void MoveStoredValue(const QString &readOrder, const QString &oldSection, const QString &oldIdent,
                     const QString &section, const QString &ident)
{
    TIniReadOrder &store = IniReadOrder();
    TOneReadOrder *order = store.GetReadOrder(readOrder);
    if (!order)
        return;
    // Only writable local files of the read order are collected; read-only or non-local sources
    // are never rewritten.
    QList<TqLocalIniFile *> files;
    for (int i = 0; i < order->Count(); ++i) {
        auto *file = dynamic_cast<TqLocalIniFile *>(order->Source(i));
        if (file && !order->Entry(i).readOnly)
            files << file;
    }
    // Without a value under the old name there is nothing to move and no file is touched.
    const QString old = store.ReadString(readOrder, oldSection, oldIdent, kAbsent);
    if (old == kAbsent)
        return;
    // Read before the files are rewritten, so a value already stored under the new name is kept
    // rather than overwritten by the old one.
    const QString current = store.ReadString(readOrder, section, ident, kAbsent);
    // Each file is edited directly on disk; a section left empty by the deletion is removed too.
    for (TqLocalIniFile *source : files) {
        TIniFile file;
        if (!file.LoadFromFile(source->FileName()) || !file.ValueExists(oldSection, oldIdent))
            continue;
        file.DeleteKey(oldSection, oldIdent);
        if (file.ReadSection(oldSection).isEmpty())
            file.EraseSection(oldSection);
        file.UpdateFile();
    }
    // The store notices the rewritten file and reads it again before this write, so that what
    // it still holds of the old name cannot be taken over a second time.
    store.WriteString(readOrder, section, ident, current == kAbsent ? old : current);
}

// Created on first use and empty until a hook is set, so tracing stays off by default.
TIniTraceHook &CheckBoxHook()
{
    static TIniTraceHook hook;
    return hook;
}

TIniTraceHook &SavePosHook()
{
    static TIniTraceHook hook;
    return hook;
}

} // namespace

TIniSave::TIniSave(QObject *owner) : QObject(owner), owner_(owner)
{
    setObjectName(QStringLiteral("Ini"));
}

// Drops the first character and keeps at most 20, so a class name "TEditIni" gives "EditIni".
QString TIniSave::DefaultGenName() const
{
    return ClassNameOf(owner_).mid(1, 20);
}

QString TIniSave::GenName() const
{
    // Once SetGenName has been called its value wins, even an empty one, which turns off the
    // cutting in DerivedIdent.
    return genNameSet_ ? genName_ : DefaultGenName();
}

void TIniSave::SetGenName(const QString &name)
{
    genName_ = name;
    genNameSet_ = true;
}

bool TIniSave::OwnerDesigning() const
{
    const TComponent *component = AsComponent(owner_);
    return component && component->IsDesigning();
}

QString TIniSave::AsString() const
{
    const QMetaProperty property = OwnerProperty(owner_, propName_);
    if (!property.isValid() || !property.isReadable())
        return QString();
    return property.read(owner_).toString();
}

void TIniSave::SetAsString(const QString &value)
{
    const QMetaProperty property = OwnerProperty(owner_, propName_);
    if (property.isValid() && property.isWritable())
        property.write(owner_, value);
}

QString TIniSave::EffectiveIniName() const
{
    if (OwnerDesigning() || iniName_ == QLatin1String("-") || iniSection_ == QLatin1String("-"))
        return QStringLiteral("-");
    return iniName_;
}

// The window that holds the control's owner, not the control's own window, so a window's own saver
// names itself by its owner's window.
QObject *TIniSave::NamingWindow() const
{
    QObject *owner = OwnerOf(owner_);
    return owner ? OwnerWindow(owner) : nullptr;
}

// A window named "FormOpt" gives "FormOpt-Params"; an unnamed or missing window gives an empty
// section.
QString TIniSave::EffectiveSection() const
{
    if (!iniSection_.isEmpty())
        return iniSection_;
    QObject *window = NamingWindow();
    if (!window || ComponentName(window).isEmpty())
        return QString();
    return ComponentName(window) + QStringLiteral("-Params");
}

QString TIniSave::EffectiveIdent() const
{
    if (!saveName_.isEmpty())
        return saveName_;
    if (identIsWindowName_) {
        QObject *window = NamingWindow();
        return window ? ComponentName(window) : QString();
    }
    return DerivedIdent();
}

// Checks names in the same order as EffectiveSection and EffectiveIdent use them. A saver that
// stores nothing ("-") counts as ready.
QObject *TIniSave::FirstUnnamed() const
{
    if (EffectiveIniName() == QLatin1String("-"))
        return nullptr;
    QObject *window = NamingWindow();
    const bool windowUnnamed = window && ComponentName(window).isEmpty();
    if (iniSection_.isEmpty() && windowUnnamed)
        return window;
    if (!saveName_.isEmpty())
        return nullptr;
    if (identIsWindowName_)
        return windowUnnamed ? window : nullptr;
    if (ComponentName(owner_).isEmpty())
        return owner_;
    // Walks up the owners until the window itself, which owns itself as its window; only the
    // components between control and window take part in the identifier.
    for (QObject *o = OwnerOf(owner_); o && OwnerWindow(o) != o; o = OwnerOf(o))
        if (ComponentName(o).isEmpty())
            return o;
    return nullptr;
}

bool TIniSave::NamesReady() const { return FirstUnnamed() == nullptr; }

QString TIniSave::DerivedIdent() const
{
    const QString name = ComponentName(owner_);
    if (name.isEmpty())
        return QString();
    const QString gen = GenName();
    if (gen.isEmpty())
        return name;
    QString ident = name;
    const int at = name.indexOf(gen);
    // With GenName "EditIni", the name "EditIniSpeed" leaves "Speed", whose first letter code is
    // at least 64, so the identifier becomes "Speed"; "EditIni1" leaves "1" (code 49) and stays
    // whole.
    if (at >= 0) {
        const QString rest = name.mid(at + gen.size());
        // "Param1" stays whole: a bare number is no name of its own.
        if (!rest.isEmpty() && rest[0].unicode() >= 64)
            ident = rest;
    }
    QString path;
    // Each owner name is put in front, so a frame "FrameCounter1" holding "Speed" gives
    // "FrameCounter1.Speed". Any unnamed owner on the way makes the whole identifier empty.
    for (QObject *o = OwnerOf(owner_); o && OwnerWindow(o) != o; o = OwnerOf(o)) {
        if (ComponentName(o).isEmpty())
            return QString();
        path.prepend(ComponentName(o) + QLatin1Char('.'));
    }
    return path + ident;
}

void TIniSave::ReadFromIni()
{
    if (OwnerDesigning() || !NamesReady())
        return;
    // An absent value leaves the owner's current value untouched.
    const QString value = IniReadOrder().ReadString(EffectiveIniName(), EffectiveSection(), EffectiveIdent(), kAbsent);
    if (value != kAbsent)
        SetAsString(value);
}

// Runs its read at most once; after loaded_ is set, later calls return at once.
void TIniSave::Load()
{
    if (loaded_)
        return;
    if (QObject *unnamed = FirstUnnamed()) {
        // Named later (a window made by its class and then named): load then.
        QObject::disconnect(nameWait_);
        waitingForName_ = waitedForName_ = true;
        // Load runs again after the rename and may wait again if another owner is still unnamed.
        nameWait_ = connect(unnamed, &QObject::objectNameChanged, this, [this] {
            QObject::disconnect(nameWait_);
            waitingForName_ = false;
            Load();
        });
        return;
    }
    // While loading_ is set, WriteToIni returns early, so owner setters that auto-save do not
    // write back the value just read. The guard also clears the flag if SetAsString throws.
    loading_ = true;
    struct Clear
    {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{loading_};
    if (waitedForName_)
        TakeOverOldValue();
    ReadFromIni();
    loading_ = false;
    loaded_ = true;
    // The loaded value becomes the baseline that SaveIfChanged and Restore use.
    Remember();
    // A window frees its components only after they have left it, when the window name and
    // owner path that form section and ident are gone: the last save comes before that.
    if (auto *window = qobject_cast<TForm *>(OwnerWindow(owner_)); window && window != owner_)
        connect(window, &TForm::OnDestroy, this, [this] { FinalSave(); });
}

void TIniSave::TakeOverOldValue()
{
    // What the value was stored under while its window had no name yet.
    const QString iniName = EffectiveIniName();
    if (iniName == QLatin1String("-"))
        return;
    // The place a value went to while the window was unnamed: an empty window name plus "-Params",
    // and the identifier without a window name.
    const QString oldSection = iniSection_.isEmpty() ? QStringLiteral("-Params") : iniSection_;
    const QString oldIdent = saveName_.isEmpty() ? DerivedIdent() : saveName_;
    const QString section = EffectiveSection();
    const QString ident = EffectiveIdent();
    // Nothing moves when a name is still missing or when old and new places match, compared
    // without regard to case.
    if (oldIdent.isEmpty() || section.isEmpty() || ident.isEmpty()
        || (oldSection.compare(section, Qt::CaseInsensitive) == 0 && oldIdent.compare(ident, Qt::CaseInsensitive) == 0))
        return;
    MoveStoredValue(iniName, oldSection, oldIdent, section, ident);
}

void TIniSave::FinalSave()
{
    // Runs the owner's final-save action once, whether the window's destroy signal or the owner's
    // destructor comes first.
    if (finalSaveDone_ || !finalSave_)
        return;
    finalSaveDone_ = true;
    finalSave_();
}

void TIniSave::WriteToIni()
{
    // Never under a half-formed name ("[-Params]"): an unnamed window stores nothing.
    if (OwnerDesigning() || loading_ || !NamesReady())
        return;
    // Remembered only when stored, so that Restore gives back what the settings hold.
    if (IniReadOrder().WriteString(EffectiveIniName(), EffectiveSection(), EffectiveIdent(), AsString()))
        Remember();
}

// Also skipped while the owner is still being read from its layout text, so values set during
// construction are not stored.
void TIniSave::Save()
{
    const TComponent *component = AsComponent(owner_);
    if (OwnerDesigning() || (component && component->IsLoading()))
        return;
    WriteToIni();
}

// Nothing is written while the text equals the last loaded or saved value.
void TIniSave::SaveIfChanged()
{
    if (autoSave_ && AsString() != remembered_)
        Save();
}

void TIniSave::Remember()
{
    remembered_ = AsString();
}

void TIniSave::Restore()
{
    SetAsString(remembered_);
}

// Only the first call after creation or ResetSaveOnce can save.
void TIniSave::SaveOnce()
{
    if (savedOnce_)
        return;
    savedOnce_ = true;
    SaveIfChanged();
}

// Replaces the process-wide hook; an empty function stops tracing.
void SetCheckBoxTraceHook(TIniTraceHook hook)
{
    CheckBoxHook() = std::move(hook);
}

void TraceCheckBoxChange(const QString &text)
{
    if (CheckBoxHook())
        CheckBoxHook()(text);
}

void SetSavePosTraceHook(TIniTraceHook hook)
{
    SavePosHook() = std::move(hook);
}

void TraceSavePos(const QString &text)
{
    if (SavePosHook())
        SavePosHook()(text);
}
