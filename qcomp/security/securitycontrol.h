// TSecurityControl: the program's access levels (one, on the users window). It holds the
// user's level, the global pattern lists, the window bindings and the security file.
//
// The scan (ApplySecurity) runs once after every window exists: it takes the global sections
// of the security file, gives every window a binding (its own, or a new one when its name is
// in `Forms`), lets every binding bind its controls and read its section, and applies all
// thresholds. Later changes of the level only apply again.
//
// Security file (the program's name with ".sec"): "[Security-Components]",
// "[Security-Names]", "[Security-Forms]" and "[<Window>-SecurityComponents]",
// "[<Window>-SecurityNames]" hold pattern lines (see securitypatterns.h); "[Security-<Window>]"
// holds "<Component>=level;visibility".
#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "security/securitypatterns.h"
#include "toolkit/control.h"

class TCommError;
class TForm;
class TIniFile;
class TqSecurity;
class TSecurityForForm;

class TSecurityControl : public TNonVisual
{
    Q_OBJECT
    Q_PROPERTY(QString DefaultSecurity READ DefaultSecurity WRITE SetDefaultSecurity)
    Q_PROPERTY(int UserSecurityLevel READ UserSecurityLevel WRITE SetUserSecurityLevel)
    Q_PROPERTY(QStringList Components READ Components WRITE SetComponents)
    Q_PROPERTY(QStringList Names READ Names WRITE SetNames)
    Q_PROPERTY(QStringList Forms READ Forms WRITE SetForms)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)

public:
    explicit TSecurityControl(QObject *owner = nullptr);
    ~TSecurityControl() override;

    // The default value text ("4": level 4, visibility 0); its first number is also the level
    // of a negative threshold.
    QString DefaultSecurity() const { return defaultSecurity_; }
    void SetDefaultSecurity(const QString &text) { defaultSecurity_ = text; }
    int DefaultLevel() const;
    int UserSecurityLevel() const { return userLevel_; }
    // Applies every threshold again when the level changes.
    void SetUserSecurityLevel(int level);
    QStringList Components() const { return components_; }
    void SetComponents(const QStringList &lines) { components_ = lines; }
    QStringList Names() const { return names_; }
    void SetNames(const QStringList &lines) { names_ = lines; }
    QStringList Forms() const { return forms_; }
    void SetForms(const QStringList &lines) { forms_ = lines; }
    // The security file; empty means the program's name with ".sec" (the ini-name rule).
    QString FileName() const;
    void SetFileName(const QString &name);

    // The lists in force: the published ones and the global sections of the file.
    const TPatternList &ComponentList() const { return componentList_; }
    const TPatternList &NameList() const { return nameList_; }

    // The level the thresholds are measured against: a test level of 0 or more (the editor's
    // "Test level"), else the user's.
    int EffectiveLevel() const { return testLevel_ >= 0 ? testLevel_ : userLevel_; }
    int TestLevel() const { return testLevel_; }
    // -1 switches testing off; applies all thresholds when the level in force changes.
    void SetTestLevel(int level);
    // Whether the level in force reaches the threshold.
    bool Allowed(int threshold) const;

    // The scan over `windows` (every window of the program when empty), then all thresholds
    // applied and NotifySecurityScan raised.
    void ApplySecurity(const QList<TForm *> &windows = {});
    bool Scanned() const { return scanned_; }
    void ApplyAll();
    // Writes every item of every window; false when one could not be written.
    bool WriteAll();

    QList<TSecurityForForm *> Bindings() const;
    void Register(TSecurityForForm *binding);
    void Unregister(TSecurityForForm *binding);
    TSecurityForForm *BindingOf(const QObject *window) const;
    // The item of a component of any bound window, or nullptr.
    TqSecurity *ItemOf(const QObject *component) const;

    // The security file, opened once and kept for the run.
    TIniFile &File();
    // The lines of a section of the file as written (pattern sections hold no "=" lines).
    QStringList SectionLines(const QString &section);
    // Stores one value and writes the file at once; a failure is logged.
    bool WriteValue(const QString &section, const QString &key, const QString &value);
    // A line under "se" Security.
    void Report(const QString &text) const;

    // The editor, shown modally or not; the program installs it (the users window).
    using TEditorHook = std::function<void(TSecurityControl *, bool modal)>;
    static void SetEditorHook(TEditorHook hook);
    void ShowEditor(bool modal);

signals:
    // Raised after the scan applied the thresholds.
    void NotifySecurityScan(QObject *Sender);

private:
    void ReadSections();

    QString defaultSecurity_ = QStringLiteral("4");
    int userLevel_ = 0;
    int testLevel_ = -1;
    QStringList components_{QStringLiteral("*")};
    QStringList names_;
    QStringList forms_{QStringLiteral("*")};
    QString fileName_;
    TPatternList componentList_, nameList_, formList_;
    QList<QPointer<TSecurityForForm>> bindings_;
    std::unique_ptr<TIniFile> file_;
    QHash<QString, QStringList> sectionLines_; // folded section name -> lines
    bool sectionsRead_ = false;
    bool scanned_ = false;
};

// "se" Security: what the security file could not give.
TCommError *SecurityError();

class TClassRegistry;
// TSecurityControl, TSecurityForForm, TqSecurity, TqSecurityLevel, TSecurityCollection.
void RegisterSecurityClasses(TClassRegistry &registry);
