// TIniSave: the persistence object of an ini-bound control, published as its `Ini` property.
//
// It carries where the control's value is stored (read order, section, identifier), loads the
// value once the control's window has been built and saves it when it changed. The value is
// read and written through the owner's published property named PropName.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class TIniSave : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool AutoSave READ AutoSave WRITE SetAutoSave)
    Q_PROPERTY(QString IniName READ IniName WRITE SetIniName)
    Q_PROPERTY(QString IniSection READ IniSection WRITE SetIniSection)
    Q_PROPERTY(QString SaveName READ SaveName WRITE SetSaveName)
    Q_PROPERTY(QString PropName READ PropName WRITE SetPropName)
    Q_PROPERTY(QString GenName READ GenName WRITE SetGenName)
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString STORED false)

public:
    // `owner` is the control whose value is kept; it also frees this object.
    explicit TIniSave(QObject *owner);

    QObject *Owner() const { return owner_; }

    bool AutoSave() const { return autoSave_; }
    void SetAutoSave(bool on) { autoSave_ = on; }
    // The read-order name: empty means "U", "-" means not stored.
    QString IniName() const { return iniName_; }
    void SetIniName(const QString &name) { iniName_ = name; }
    // The section: empty means derived from the window, "-" means not stored.
    QString IniSection() const { return iniSection_; }
    void SetIniSection(const QString &section) { iniSection_ = section; }
    // The identifier: empty means derived from the component name.
    QString SaveName() const { return saveName_; }
    void SetSaveName(const QString &name) { saveName_ = name; }
    // The owner's property that carries the value (exact name); default "AsString".
    QString PropName() const { return propName_; }
    void SetPropName(const QString &name) { propName_ = name; }
    // Whether a layout writer should store it (only when not the default).
    bool IsPropNameStored() const { return propName_ != QLatin1String("AsString"); }
    // The generic part cut off the component name to form the identifier; by default the
    // owner's class name without its first letter (at most 20 characters).
    QString GenName() const;
    void SetGenName(const QString &name);
    bool IsGenNameStored() const { return genNameSet_ && genName_ != DefaultGenName(); }
    // The owner's value as text; empty when the owner has no property PropName.
    QString AsString() const;
    void SetAsString(const QString &value);

    // The identifier is the window's name (a window's place); a SaveName still wins.
    void SetIdentIsWindowName(bool on) { identIsWindowName_ = on; }
    bool IdentIsWindowName() const { return identIsWindowName_; }

    // "-" while designing or when IniName or IniSection is "-"; else IniName.
    QString EffectiveIniName() const;
    // IniSection, else "<window name>-Params" for an owned control, else empty (also while the
    // window has no name yet: nothing is stored then).
    QString EffectiveSection() const;
    // SaveName, else the component name with GenName cut off and the path of owners below the
    // window put in front ("FrameCounter1.Speed"); empty while a name it needs is missing.
    QString EffectiveIdent() const;
    // Whether every name that forms section and identifier is given. A control made in its
    // window's constructor exists before the window has its name; it loads when the name comes.
    bool NamesReady() const;

    // Reads the stored value into the owner, if there is one.
    void ReadFromIni();
    // Reads once, after the window has been built and named; nothing read is written back.
    // A value stored under the name the control had while its window was still unnamed
    // ("[-Params]", a place under the saver's own name) is taken over once and dropped.
    void Load();
    // Whether Load waits for a name.
    bool IsWaitingForName() const { return waitingForName_; }
    // Writes the owner's value and remembers it (unless designing or loading).
    void WriteToIni();
    // WriteToIni, unless the owner is designed or still being read from its layout text.
    void Save();
    // Save when AutoSave is set and the value differs from the remembered one.
    void SaveIfChanged();
    // The remembered value becomes the owner's current value.
    void Remember();
    // The owner gets the remembered value back (the last loaded or saved one).
    void Restore();
    // SaveIfChanged the first time after creation or ResetSaveOnce(); later calls do nothing.
    void SaveOnce();
    void ResetSaveOnce() { savedOnce_ = false; }

    // The owner's last save, when its window goes away (while the owners that name the value
    // still stand) or else when the owner is destroyed, whichever comes first; runs once.
    // The controls set it in their constructor and call FinalSave() in their destructor.
    void SetFinalSave(std::function<void()> save) { finalSave_ = std::move(save); }
    void FinalSave();

    bool IsLoaded() const { return loaded_; }
    bool IsLoadingValue() const { return loading_; }
    QString Remembered() const { return remembered_; }

private:
    QString DefaultGenName() const;
    bool OwnerDesigning() const;
    // The window whose name forms the section or identifier, or nullptr.
    QObject *NamingWindow() const;
    // The component name with GenName cut off and the owner path put in front.
    QString DerivedIdent() const;
    // The first component whose missing name keeps the value from being stored, or nullptr.
    QObject *FirstUnnamed() const;
    void TakeOverOldValue();

    QObject *owner_;
    bool autoSave_ = false;
    QString iniName_;
    QString iniSection_;
    QString saveName_;
    QString propName_ = QStringLiteral("AsString");
    QString genName_;
    bool genNameSet_ = false;
    bool loaded_ = false;
    bool loading_ = false;
    bool savedOnce_ = false;
    bool identIsWindowName_ = false;
    bool waitingForName_ = false;
    bool waitedForName_ = false;
    QMetaObject::Connection nameWait_;
    QString remembered_;
    std::function<void()> finalSave_;
    bool finalSaveDone_ = false;
};

// Process-wide trace of every toggle of an ini-bound check box by the user, as
// "<name> : <old> -> <new>". Start-up points it at the error log; unset, nothing is traced.
using TIniTraceHook = std::function<void(const QString &)>;
void SetCheckBoxTraceHook(TIniTraceHook hook);
void TraceCheckBoxChange(const QString &text);
// Trace lines of position savers going away ("Destroy SavePos: <name>").
void SetSavePosTraceHook(TIniTraceHook hook);
void TraceSavePos(const QString &text);
