/*
 * Tests the per-component ini store. They check how a value's key and section come from the
 * component's name, its owners and a generic prefix, and that a value loads once and is written
 * only when it changed and saving is allowed. They also check that the value passes through a
 * named property, that a whole window saves and restores together, and that a window which builds
 * its controls before it is named stores them under its final name. Each test hangs probe
 * components on a named TForm and checks the program's ini file through the SettingsSandbox
 * helpers. ResetIniReadOrder comes between rewrites of that file.
 */
#include "settings/inisave.h"

#include "iniprobe.h"
#include "settings/checkboxini.h"
#include "settings/iniwalk.h"
#include "settings/savepos.h"
#include "settingsfixture.h"
#include "toolkit/form.h"

#include <memory>

class IniSave : public SettingsSandbox
{
protected:
    // Gives the form a name because every expected section is built from it, as in
    // "FormMain-Params".
    std::unique_ptr<TForm> NewForm(const QString &name)
    {
        auto form = std::make_unique<TForm>();
        form->SetName(name);
        return form;
    }
};

TEST_F(IniSave, EffectiveNames)
{
    auto form = NewForm(QStringLiteral("FormErrorOpt"));
    // Two frames nested under the form, so the owner chain form, FrameCounter1, Inner can show up
    // as a dotted key prefix.
    auto *frame = new TProbeFrame(form.get(), QStringLiteral("FrameCounter1"));
    auto *inner = new TProbeFrame(frame, QStringLiteral("Inner"));

    struct Case
    {
        QObject *owner;
        QString name, genName, saveName, ident;
        bool setGen = true;
    };
    // Each case gives the owner, the component name, the generic part, an explicit save name and
    // the expected key. For "ParamErrorLimit" with generic "Param", everything up to the first
    // "Param" goes, leaving "ErrorLimit". Under a frame, the frame names come first with dots. An
    // explicit save name replaces all of this.
    const Case cases[] = {
        {form.get(), "ParamErrorLimit", "Param", "", "ErrorLimit"},
        {form.get(), "Param1", "Param", "", "Param1"},            // a number alone is no name
        {form.get(), "Param", "Param", "", "Param"},              // nothing left
        {form.get(), "Param_x", "Param", "", "_x"},
        {form.get(), "XParamSpeed", "Param", "", "Speed"},        // cut up to the first occurrence
        {form.get(), "paramSpeed", "Param", "", "paramSpeed"},    // case-sensitive
        {frame, "ParamSpeed", "Param", "", "FrameCounter1.Speed"},
        {frame, "Other", "Param", "", "FrameCounter1.Other"},
        {inner, "ParamSpeed", "Param", "", "FrameCounter1.Inner.Speed"},
        {frame, "ParamSpeed", "", "", "ParamSpeed"},              // no generic part: plain name
        {frame, "ParamSpeed", "Param", "Fixed", "Fixed"},
        {form.get(), "ProbeIniLength", "", "", "Length", false},  // default: class name less its T
    };
    for (const Case &c : cases) {
        auto *probe = new TProbeIni(c.owner, c.name);
        // The last case keeps the default generic name, which is "ProbeIni" for a TProbeIni
        // (checked further down). So "ProbeIniLength" yields "Length".
        if (c.setGen)
            probe->Ini()->SetGenName(c.genName);
        probe->Ini()->SetSaveName(c.saveName);
        EXPECT_EQ(probe->Ini()->EffectiveIdent(), c.ident) << c.name.toStdString();
        // The section ignores nesting: even probes inside frames go under the top form's name plus
        // "-Params".
        EXPECT_EQ(probe->Ini()->EffectiveSection(), QStringLiteral("FormErrorOpt-Params"));
        delete probe;
    }

    // With no owner there is no form name, so the section is empty until one is set explicitly.
    TProbeIni loose(nullptr, QStringLiteral("Loose"));
    EXPECT_EQ(loose.Ini()->EffectiveSection(), QString()) << "no owner: nothing stored";
    EXPECT_EQ(loose.Ini()->GenName(), QStringLiteral("ProbeIni"));
    EXPECT_FALSE(loose.Ini()->IsGenNameStored());
    loose.Ini()->SetIniSection(QStringLiteral("Pos"));
    EXPECT_EQ(loose.Ini()->EffectiveSection(), QStringLiteral("Pos"));

    struct NameCase
    {
        QString iniName, section;
        bool designing;
        QString effective;
    };
    // The effective ini name is the one set, or empty if none. A section of "-" or the designing
    // state turns it into "-".
    const NameCase names[] = {
        {"", "", false, ""}, {"M", "", false, "M"}, {"-", "", false, "-"},
        {"M", "-", false, "-"}, {"M", "", true, "-"},
    };
    for (const NameCase &n : names) {
        TProbeIni probe(form.get(), QStringLiteral("P"));
        probe.Ini()->SetIniName(n.iniName);
        probe.Ini()->SetIniSection(n.section);
        probe.SetComponentState(csDesigning, n.designing);
        EXPECT_EQ(probe.Ini()->EffectiveIniName(), n.effective);
    }
}

TEST_F(IniSave, LoadsOnceAndNeverWritesBackWhatItLoaded)
{
    WriteFile(ProgIni(), "[FormMain-Params]\nSpeed=12\n");
    auto form = NewForm(QStringLiteral("FormMain"));
    auto *probe = new TProbeIni(form.get(), QStringLiteral("ProbeIniSpeed"));
    // Marking the probe as loading and then calling Loaded mimics the end of reading the layout,
    // and that is what triggers the load. Remembered keeps the loaded text.
    probe->SetComponentState(csLoading, true);
    probe->Loaded();
    EXPECT_EQ(probe->AsString(), QStringLiteral("12"));
    EXPECT_EQ(probe->Ini()->Remembered(), QStringLiteral("12"));
    EXPECT_TRUE(probe->Ini()->IsLoaded());

    // The file now holds 99 and the read order is reset, yet a second Load keeps 12.
    WriteFile(ProgIni(), "[FormMain-Params]\nSpeed=99\n");
    ResetIniReadOrder();
    probe->Ini()->Load();
    EXPECT_EQ(probe->AsString(), QStringLiteral("12")) << "loads only once";

    // A value the store does not have leaves the designed value.
    auto *other = new TProbeIni(form.get(), QStringLiteral("ProbeIniOther"));
    other->SetComponentState(csLoading, true); // the designed value comes from the layout text
    other->SetAsString(QStringLiteral("designed"));
    // Counts the setter calls so the test can see that Loaded applied nothing for a key the file
    // lacks.
    const int sets = other->sets;
    other->Loaded();
    EXPECT_EQ(other->sets, sets) << "nothing applied";
    // The file is byte-for-byte what was written, so loading wrote nothing back.
    EXPECT_EQ(ReadFile(ProgIni()), QByteArray("[FormMain-Params]\nSpeed=99\n"));
}

TEST_F(IniSave, SavesOnlyChangesAndOnlyWhenAllowed)
{
    auto form = NewForm(QStringLiteral("FormMain"));
    auto *probe = new TProbeIni(form.get(), QStringLiteral("ProbeIniSpeed"));
    // After Load, a change is written at once, because AutoSave is on unless turned off.
    probe->Ini()->Load();
    probe->SetAsString(QStringLiteral("5"));
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("FormMain-Params"), QStringLiteral("Speed")), QStringLiteral("5"));

    // Unchanged: nothing written (the file is removed to see it).
    QFile::remove(ProgIni());
    ResetIniReadOrder();
    probe->Ini()->SaveIfChanged();
    EXPECT_FALSE(QFileInfo::exists(ProgIni()));

    // Not while the owner is read from its layout text, nor in a designer, nor without AutoSave.
    probe->SetComponentState(csLoading, true);
    probe->SetAsString(QStringLiteral("6"));
    probe->SetComponentState(csLoading, false);
    probe->SetComponentState(csDesigning, true);
    probe->Ini()->WriteToIni();
    probe->SetComponentState(csDesigning, false);
    probe->Ini()->SetAutoSave(false);
    probe->SetAsString(QStringLiteral("7"));
    EXPECT_FALSE(QFileInfo::exists(ProgIni()));
    // Save writes even with AutoSave off, so the file now appears with 7.
    probe->Ini()->Save();
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("FormMain-Params"), QStringLiteral("Speed")), QStringLiteral("7"));

    // SaveOnce saves the first time only, until re-armed.
    auto changeQuietly = [&](const QString &value) {
        probe->Ini()->SetAutoSave(false);
        probe->SetAsString(value);
        probe->Ini()->SetAutoSave(true);
    };
    auto stored = [&] { return IniValue(ProgIni(), QStringLiteral("FormMain-Params"), QStringLiteral("Speed")); };
    changeQuietly(QStringLiteral("8"));
    probe->Ini()->SaveOnce();
    EXPECT_EQ(stored(), QStringLiteral("8"));
    changeQuietly(QStringLiteral("9"));
    probe->Ini()->SaveOnce();
    EXPECT_EQ(stored(), QStringLiteral("8"));
    // Re-arms SaveOnce, so the next call writes the pending 9.
    probe->Ini()->ResetSaveOnce();
    probe->Ini()->SaveOnce();
    EXPECT_EQ(stored(), QStringLiteral("9"));
}

TEST_F(IniSave, ValueGoesThroughTheNamedPropertyExactly)
{
    WriteFile(ProgIni(), "[FormMain-Params]\nA=42\nB=7\nC=x\n");
    auto form = NewForm(QStringLiteral("FormMain"));
    struct Case
    {
        QString ident, propName;
        int number;
    };
    // Each case gives the key, the property to go through and the number expected. Key A holds 42,
    // B holds 7 and C holds x.
    const Case cases[] = {
        {"A", "Number", 42},
        {"B", "number", 0}, // exact name only
        {"C", "Number", 0}, // not a number: the property refuses it
        {"B", "Missing", 0},
    };
    for (const Case &c : cases) {
        TProbeIni probe(form.get(), QStringLiteral("P"));
        // The save name chooses which key of the section is read.
        probe.Ini()->SetSaveName(c.ident);
        probe.Ini()->SetPropName(c.propName);
        probe.Ini()->Load();
        EXPECT_EQ(probe.Number(), c.number) << c.propName.toStdString();
        // Any property name that was set counts as stored, even a wrong or missing one.
        EXPECT_EQ(probe.Ini()->IsPropNameStored(), true);
    }
    TProbeIni probe(form.get(), QStringLiteral("P"));
    probe.Ini()->SetPropName(QStringLiteral("Missing"));
    // A property that does not exist reads as an empty string.
    EXPECT_EQ(probe.Ini()->AsString(), QString());
}

TEST_F(IniSave, WindowWideSaveAndRestore)
{
    auto form = NewForm(QStringLiteral("FormOptions"));
    auto *a = new TProbeIni(form.get(), QStringLiteral("A"));
    auto *frame = new TProbeFrame(form.get(), QStringLiteral("Frame1"));
    auto *b = new TProbeIni(frame, QStringLiteral("B"));
    auto *m = new TProbeIni(form.get(), QStringLiteral("M"));
    m->Ini()->SetIniName(QStringLiteral("G"));
    // A component with an Ini of its own is handled, its own components are not searched.
    auto *holder = new TProbeIni(form.get(), QStringLiteral("Holder"));
    auto *hidden = new TProbeIni(holder, QStringLiteral("Hidden"));
    // The generic part is cleared so each key is the plain component name. Each probe loads, then
    // gets "<name>-1". AutoSave is off, so nothing reaches the file until IniSaveAll.
    for (TProbeIni *p : {a, b, m, holder, hidden}) {
        p->Ini()->SetAutoSave(false);
        p->Ini()->SetGenName(QString());
        p->Ini()->Load();
        p->SetAsString(p->Name() + QStringLiteral("-1"));
    }

    int handled = 0;
    ForEachIniSave(form.get(), [&](TIniSave *) { ++handled; });
    // Four are handled: a, b, m and holder. Hidden sits under holder, which has its own Ini, so it
    // is skipped.
    EXPECT_EQ(handled, 4);

    ASSERT_TRUE(IniSaveAll(form.get()));
    const TIniFile saved(ProgIni());
    // B sits inside Frame1 but is keyed plain "B", because a key without a generic part is the
    // plain name.
    EXPECT_EQ(saved.ReadSection(QStringLiteral("FormOptions-Params")), (QStringList{"A", "B", "M", "Holder"}));
    // All four values are written in one rewrite of the file.
    EXPECT_EQ(Store().GetReadOrder(QString())->Source(0)->Writes(), 1) << "one rewrite for the whole window";

    for (TProbeIni *p : {a, b, m, holder, hidden})
        p->SetAsString(QStringLiteral("changed"));
    // Restoring with "G" touches only m, whose ini name is G.
    IniRestoreAll(form.get(), QStringLiteral("G"));
    EXPECT_EQ(m->AsString(), QStringLiteral("M-1"));
    EXPECT_EQ(a->AsString(), QStringLiteral("changed")) << "filtered by read-order name";
    IniRestoreAll(form.get());
    EXPECT_EQ(a->AsString(), QStringLiteral("A-1"));
    EXPECT_EQ(b->AsString(), QStringLiteral("B-1"));
    // Hidden was never saved or visited, so it keeps "changed".
    EXPECT_EQ(hidden->AsString(), QStringLiteral("changed"));

    b->SetAsString(QStringLiteral("B-2"));
    m->SetAsString(QStringLiteral("M-2"));
    // Saving with "G" writes only M. B stays at its stored "B-1".
    ASSERT_TRUE(IniSaveAll(form.get(), QStringLiteral("G")));
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("FormOptions-Params"), QStringLiteral("M")), QStringLiteral("M-2"));
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("FormOptions-Params"), QStringLiteral("B")), QStringLiteral("B-1"));
}

TEST_F(IniSave, RestoreAfterAFailedSaveGivesBackWhatIsStored)
{
    // "plainfile" is a regular file, so nothing can be created at the path "plainfile/x.ini" that
    // X points to.
    WriteFile(Path(QStringLiteral("plainfile")), "x");
    WriteFile(ProgIni(), "[FormMain-Params]\nV=stored\n");
    Store().SetVar(QStringLiteral("X"), Path(QStringLiteral("plainfile/x.ini")));
    // Errors are not shown, but LastErrorMessage still holds the latest one.
    Store().SetStopShowingErrors(true);
    auto form = NewForm(QStringLiteral("FormMain"));
    TProbeIni probe(form.get(), QStringLiteral("V"));
    probe.Ini()->SetGenName(QString());
    probe.Ini()->Load();
    ASSERT_EQ(probe.AsString(), QStringLiteral("stored"));
    // Switching to ini name X makes the next AutoSave write fail.
    probe.Ini()->SetIniName(QStringLiteral("X"));
    probe.SetAsString(QStringLiteral("unsaved"));
    EXPECT_FALSE(Store().LastErrorMessage().isEmpty());
    // Restore reads the stored "stored" back, not the unsaved value.
    probe.Ini()->Restore();
    EXPECT_EQ(probe.AsString(), QStringLiteral("stored"));
}

namespace {

// A window that builds its stored controls in its constructor, before whoever made it gives
// it its name (as the program's window registry does).
class TSelfBuiltForm : public TForm
{
public:
    // Loaded runs on both controls while the form has no name, so both must wait for one before
    // they load or store anything.
    TSelfBuiltForm()
    {
        box = new TCheckBoxIni(this);
        box->SetName(QStringLiteral("CBFast"));
        box->Loaded();
        place = new TSavePos(this);
        place->SetName(QStringLiteral("SavePos1"));
        place->Loaded();
        SetBounds(0, 0, 300, 200);
    }
    TCheckBoxIni *box;
    TSavePos *place;
};

} // namespace

TEST_F(IniSave, ValuesOfAWindowNamedAfterItsControlsGoUnderItsName)
{
    struct Case
    {
        const char *file;      // what earlier runs left
        int box;               // the box's state after loading
        QString place;         // the window's place after loading
        const char *expected;  // the file after loading and a change of state
    };
    // Each case gives the starting file, the expected box state and window place, and the file
    // after a change to checked.
    const Case cases[] = {
        // Nothing stored: nothing is written under a half-formed name.
        {"", 0, "0,0,300,200", "[FormFast-Params]\nCBFast=1\n[Pos]\nFormFast=0,0,300,200\n"},
        // Stored under the names the window had before it was named: moved once.
        {"[-Params]\nCBFast=2\nOther=5\n[Pos]\nSavePos1=10,50,320,240\n", 2, "10,50,320,240",
         "[-Params]\nOther=5\n[FormFast-Params]\nCBFast=1\n[Pos]\nFormFast=10,50,320,240\n"},
        // Both: the right names win; the old ones still go.
        {"[-Params]\nCBFast=2\n[Pos]\nSavePos1=10,50,320,240\nFormFast=20,60,330,250\n[FormFast-Params]\nCBFast=0\n", 0,
         "20,60,330,250", "[Pos]\nFormFast=20,60,330,250\n[FormFast-Params]\nCBFast=1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Each case starts from a fresh read order and a freshly written file.
        ResetIniReadOrder();
        WriteFile(ProgIni(), c.file);
        QStringList traces;
        // Collects the save-position traces. Each case must produce exactly one destroy trace,
        // under the final name FormFast.
        SetSavePosTraceHook([&](const QString &t) { traces << t; });
        {
            TSelfBuiltForm form;
            EXPECT_TRUE(form.box->Ini()->IsWaitingForName());
            // Naming the form ends the wait. Values load under the FormFast names, and entries
            // under "-Params" or SavePos1 are moved over or, when the right names already exist,
            // dropped.
            form.SetName(QStringLiteral("FormFast"));
            EXPECT_FALSE(form.box->Ini()->IsWaitingForName());
            EXPECT_EQ(int(form.box->State()), c.box);
            EXPECT_EQ(form.place->AsString(), c.place);
            // Changing the box to checked gives SaveIfChanged something to write, and it is stored
            // as 1.
            form.box->SetState(TCheckBox::cbChecked);
            form.box->Ini()->SaveIfChanged();
        }
        // The hook is cleared before the traces list it captures by reference goes out of scope.
        SetSavePosTraceHook(nullptr);
        // The read order is flushed before the file on disk is compared.
        IniReadOrder().Flush();
        EXPECT_EQ(QString::fromUtf8(ReadFile(ProgIni())), QString::fromLatin1(c.expected));
        EXPECT_EQ(traces, QStringList{QStringLiteral("Destroy SavePos: FormFast")});
    }

    // A window that never gets a name stores nothing at all.
    ResetIniReadOrder();
    WriteFile(ProgIni(), "");
    {
        // This form is never named, so the box keeps waiting, and the save below must leave the
        // file empty.
        TSelfBuiltForm form;
        form.box->SetState(TCheckBox::cbChecked);
        form.box->Ini()->SaveIfChanged();
    }
    IniReadOrder().Flush();
    EXPECT_EQ(ReadFile(ProgIni()), QByteArray());
}
