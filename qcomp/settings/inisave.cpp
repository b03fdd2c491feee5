#include "settings/inisave.h"

#include "settings/inireadorder.h"
#include "toolkit/component.h"
#include "toolkit/form.h"

#include <QMetaProperty>

namespace {

const QString kAbsent = QStringLiteral("\u00a7");

QString ComponentName(const QObject *object)
{
    if (!object)
        return QString();
    if (const TComponent *component = AsComponent(object))
        return component->Name();
    return object->objectName();
}

QMetaProperty OwnerProperty(const QObject *owner, const QString &name)
{
    if (!owner || name.isEmpty())
        return QMetaProperty();
    const QMetaObject *meta = owner->metaObject();
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    return index < 0 ? QMetaProperty() : meta->property(index);
}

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

QString TIniSave::DefaultGenName() const
{
    return ClassNameOf(owner_).mid(1, 20);
}

QString TIniSave::GenName() const
{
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

QString TIniSave::EffectiveSection() const
{
    if (!iniSection_.isEmpty())
        return iniSection_;
    QObject *owner = OwnerOf(owner_);
    if (!owner)
        return QString();
    QObject *window = OwnerWindow(owner);
    if (!window)
        return QString();
    return ComponentName(window) + QStringLiteral("-Params");
}

QString TIniSave::EffectiveIdent() const
{
    if (!saveName_.isEmpty())
        return saveName_;
    const QString name = ComponentName(owner_);
    const QString gen = GenName();
    if (gen.isEmpty())
        return name;
    QString ident = name;
    const int at = name.indexOf(gen);
    if (at >= 0) {
        const QString rest = name.mid(at + gen.size());
        // "Param1" stays whole: a bare number is no name of its own.
        if (!rest.isEmpty() && rest[0].unicode() >= 64)
            ident = rest;
    }
    QString path;
    for (QObject *o = OwnerOf(owner_); o && OwnerWindow(o) != o; o = OwnerOf(o))
        path.prepend(ComponentName(o) + QLatin1Char('.'));
    return path + ident;
}

void TIniSave::ReadFromIni()
{
    if (OwnerDesigning())
        return;
    const QString value = IniReadOrder().ReadString(EffectiveIniName(), EffectiveSection(), EffectiveIdent(), kAbsent);
    if (value != kAbsent)
        SetAsString(value);
}

void TIniSave::Load()
{
    if (loaded_)
        return;
    loading_ = true;
    struct Clear
    {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{loading_};
    ReadFromIni();
    loading_ = false;
    loaded_ = true;
    Remember();
    // A window frees its components only after they have left it, when the window name and
    // owner path that form section and ident are gone: the last save comes before that.
    if (auto *window = qobject_cast<TForm *>(OwnerWindow(owner_)); window && window != owner_)
        connect(window, &TForm::OnDestroy, this, [this] { FinalSave(); });
}

void TIniSave::FinalSave()
{
    if (finalSaveDone_ || !finalSave_)
        return;
    finalSaveDone_ = true;
    finalSave_();
}

void TIniSave::WriteToIni()
{
    if (OwnerDesigning() || loading_)
        return;
    // Remembered only when stored, so that Restore gives back what the settings hold.
    if (IniReadOrder().WriteString(EffectiveIniName(), EffectiveSection(), EffectiveIdent(), AsString()))
        Remember();
}

void TIniSave::Save()
{
    const TComponent *component = AsComponent(owner_);
    if (OwnerDesigning() || (component && component->IsLoading()))
        return;
    WriteToIni();
}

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

void TIniSave::SaveOnce()
{
    if (savedOnce_)
        return;
    savedOnce_ = true;
    SaveIfChanged();
}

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
