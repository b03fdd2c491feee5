/*
 * Holds the program-wide access state: the user and test levels, the default value text, the
 * published pattern lists, and a security file loaded on first use with its section lines cached.
 * Window bindings register themselves and are held as QPointer, so deleted ones are skipped.
 * ApplySecurity merges the lists, attaches the bindings, scans them, reads their sections and
 * applies the thresholds. After that, only a change of the level in force calls ApplyAll. The
 * editor is one static hook shared by every instance.
 */
#include "security/securitycontrol.h"

#include <QDir>

#include "errors/commerror.h"
#include "security/qsecurity.h"
#include "security/securityforform.h"
#include "settings/inifile.h"
#include "settings/inireadorder.h"
#include "toolkit/classregistry.h"
#include "toolkit/form.h"

namespace {

TSecurityControl::TEditorHook &EditorHook()
{
    // Empty until SetEditorHook installs one.
    static TSecurityControl::TEditorHook hook;
    return hook;
}

// The binding a window carries itself: "SecurityForForm1" or "SecurityForForm".
TSecurityForForm *OwnBinding(const QObject *window)
{
    const TComponent *w = AsComponent(window);
    if (!w)
        return nullptr;
    for (const char *name : {"SecurityForForm1", "SecurityForForm"})
        if (auto *b = qobject_cast<TSecurityForForm *>(w->FindOwned(QLatin1String(name))))
            return b;
    return nullptr;
}

} // namespace

TCommError *SecurityError()
{
    static TCommError *type = nullptr;
    // The error type is registered on the first call, and the same pointer is returned while it
    // stays non-null.
    if (!type)
        RegisterError(type, QStringLiteral("se"), QStringLiteral("Security"), true, false, false);
    return type;
}

TSecurityControl::TSecurityControl(QObject *owner) : TNonVisual(owner) {}

TSecurityControl::~TSecurityControl()
{
    for (const auto &b : bindings_)
        if (b)
            b->SetSecurity(nullptr);
}

int TSecurityControl::DefaultLevel() const
{
    // Example: "6;2" gives 6, "4" gives 4, and an empty or non-numeric first part gives 4.
    const int semi = int(defaultSecurity_.indexOf(QLatin1Char(';')));
    bool ok = false;
    const int level = (semi < 0 ? defaultSecurity_ : defaultSecurity_.left(semi)).trimmed().toInt(&ok);
    return ok ? level : 4;
}

void TSecurityControl::SetUserSecurityLevel(int level)
{
    if (level == userLevel_)
        return;
    // Compared through EffectiveLevel, so while a test level is set a change of the user's level
    // applies nothing. Example: with test level 3, moving the user from 1 to 5 keeps the level in
    // force at 3.
    const int before = EffectiveLevel();
    userLevel_ = level;
    if (EffectiveLevel() != before)
        ApplyAll();
}

void TSecurityControl::SetTestLevel(int level)
{
    // Any negative value means testing is off.
    if (level < 0)
        level = -1;
    const int before = EffectiveLevel();
    testLevel_ = level;
    if (EffectiveLevel() != before)
        ApplyAll();
}

bool TSecurityControl::Allowed(int threshold) const
{
    // Example: user level 3, threshold -1 and default "4" give 3 >= 4, so not allowed.
    return EffectiveLevel() >= (threshold < 0 ? DefaultLevel() : threshold);
}

QString TSecurityControl::FileName() const
{
    return fileName_.isEmpty() ? IniName(QString(), QStringLiteral(".sec")) : fileName_;
}

void TSecurityControl::SetFileName(const QString &name)
{
    fileName_ = name;
    // Dropping the loaded file and the cached lines makes the next File() or SectionLines() read
    // under the new name.
    file_.reset();
    sectionsRead_ = false;
    sectionLines_.clear();
}

TIniFile &TSecurityControl::File()
{
    if (!file_) {
        file_ = std::make_unique<TIniFile>();
        QString error;
        if (!file_->LoadFromFile(FileName(), &error)) {
            Report(QStringLiteral("Security file %1 cannot be read (%2); the defaults stay").arg(FileName(), error));
            // The empty file object still gets the name, and the failure is reported once per
            // load.
            file_->SetFileName(FileName());
        }
    }
    return *file_;
}

QStringList TSecurityControl::SectionLines(const QString &section)
{
    // The file text is split once and cached until WriteValue or SetFileName clears the flag.
    if (!sectionsRead_) {
        sectionsRead_ = true;
        sectionLines_.clear();
        QStringList *current = nullptr;
        for (const QString &raw : File().Text().split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                // Section names are case-folded, so lookups ignore case. A repeated header appends
                // to the same list, and lines before the first header are dropped.
                current = &sectionLines_[line.mid(1, line.size() - 2).trimmed().toCaseFolded()];
                continue;
            }
            // Blank lines and lines starting with ';' are left out.
            if (current && !line.isEmpty() && !line.startsWith(QLatin1Char(';')))
                current->append(line);
        }
    }
    return sectionLines_.value(section.toCaseFolded());
}

bool TSecurityControl::WriteValue(const QString &section, const QString &key, const QString &value)
{
    TIniFile &file = File();
    QString error;
    if (!file.WriteString(section, key, value, &error) || !file.UpdateFile(&error)) {
        Report(QStringLiteral("Security file %1: %2=%3 not written (%4)").arg(FileName(), key, value, error));
        return false;
    }
    sectionsRead_ = false; // the file's lines changed
    return true;
}

void TSecurityControl::Report(const QString &text) const { SecurityError()->Post(text); }

void TSecurityControl::ReadSections()
{
    QStringList rejected;
    auto list = [&](const QStringList &published, const char *section) {
        // Each list takes the published lines first, then the file's section; rejected lines of
        // all three lists are gathered and reported together.
        TPatternList l(published, &rejected);
        l.Add(SectionLines(QLatin1String(section)), &rejected);
        return l;
    };
    componentList_ = list(components_, "Security-Components");
    nameList_ = list(names_, "Security-Names");
    formList_ = list(forms_, "Security-Forms");
    for (const QString &line : rejected)
        Report(QStringLiteral("Security file %1: \"%2\" is no pattern entry; left out").arg(FileName(), line));
}

void TSecurityControl::ApplySecurity(const QList<TForm *> &windows)
{
    ReadSections();
    const QList<TForm *> all = windows.isEmpty() ? TForm::Windows() : windows;
    QList<TSecurityForForm *> bound;
    for (TForm *w : all) {
        // Unnamed windows are skipped.
        if (!w || w->Name().isEmpty())
            continue;
        TSecurityForForm *binding = OwnBinding(w);
        if (!binding) {
            QString value;
            bool has = false;
            // A window without its own binding gets one only when the Forms patterns include its
            // name; a value given by the pattern becomes the new binding's default.
            if (formList_.Match(w->Name(), &value, &has) != TPatternResult::Included)
                continue;
            binding = new TSecurityForForm(w);
            binding->SetName(QStringLiteral("SecurityForForm"));
            binding->SetDefaultSecurity(has ? value : QString());
        }
        binding->SetSecurity(this);
        bound.append(binding);
    }
    // Every binding scans before any reads its section, and nothing is applied until all sections
    // are read, so each threshold is first applied with its final value.
    for (TSecurityForForm *b : bound)
        b->Scan();
    for (TSecurityForForm *b : bound)
        b->ReadSection(File());
    scanned_ = true;
    ApplyAll();
    emit NotifySecurityScan(this);
}

void TSecurityControl::ApplyAll()
{
    for (const auto &b : bindings_)
        if (b)
            b->ApplyAll();
}

bool TSecurityControl::WriteAll()
{
    bool ok = true;
    // A failed item does not stop the rest from being written.
    for (const auto &b : bindings_)
        if (b && !b->WriteAll())
            ok = false;
    return ok;
}

QList<TSecurityForForm *> TSecurityControl::Bindings() const
{
    QList<TSecurityForForm *> list;
    for (const auto &b : bindings_)
        if (b)
            list.append(b);
    return list;
}

void TSecurityControl::Register(TSecurityForForm *binding)
{
    // Registering the same binding again is ignored.
    if (binding && !bindings_.contains(binding))
        bindings_.append(binding);
}

void TSecurityControl::Unregister(TSecurityForForm *binding) { bindings_.removeAll(binding); }

TSecurityForForm *TSecurityControl::BindingOf(const QObject *window) const
{
    // The first live binding for that window wins.
    for (const auto &b : bindings_)
        if (b && b->Window() == window)
            return b;
    return nullptr;
}

TqSecurity *TSecurityControl::ItemOf(const QObject *component) const
{
    for (const auto &b : bindings_)
        if (b)
            if (TqSecurity *item = b->FindItem(component))
                return item;
    return nullptr;
}

void TSecurityControl::SetEditorHook(TEditorHook hook) { EditorHook() = std::move(hook); }

void TSecurityControl::ShowEditor(bool modal)
{
    // Without an installed hook, nothing is shown.
    if (EditorHook())
        EditorHook()(this, modal);
}

void RegisterSecurityClasses(TClassRegistry &r)
{
    r.Register<TSecurityControl>();
    r.Register<TSecurityForForm>();
    r.Register<TqSecurity>();
    r.Register<TqSecurityLevel>();
    r.Register<TSecurityCollection>();
    r.Register<TSecurityCollectionItem>();
}
