/*
 * Tests TIniReadOrder, which maps a read-order name to an ordered list of settings sources, local
 * ini files and registry keys, by expanding macro variables into entries split by ';', each with
 * an optional flag after '|'. Reads take the first source that has a value; writes go to the front
 * of the order, and the tests pin how flags, read-only files, write errors, batches and runaway
 * expansions change where a value lands. Most tests use the SettingsSandbox fixture, whose Store()
 * and ResetIniReadOrder() give the shared store and whose registry is kept as ini files under
 * Path("registry"). Sources are cached, so ClearSources or a changed variable is needed before a
 * new file or key is noticed.
 */
#include "settings/inireadorder.h"

#include "settingsfixture.h"

#include <QFileInfo>

namespace {

// Returns null for a source that is not a registry key, so the chained calls in the tests assume
// the kind they expect.
const TqRegistryIniFile *AsRegistry(const TqCustomIniFile *source)
{
    return dynamic_cast<const TqRegistryIniFile *>(source);
}

// Returns null for a source that is not a local file; the count of local sources in
// OneSourcePerFileHoweverItIsSpelt relies on that null.
const TqLocalIniFile *AsLocal(const TqCustomIniFile *source)
{
    return dynamic_cast<const TqLocalIniFile *>(source);
}

} // namespace

// Adds nothing; each test gets the set-up and tear-down of SettingsSandbox.
class ReadOrder : public SettingsSandbox
{
};

// A store built directly, not through Store(), shows the built-in U: the current user key, the
// local ini in the current folder flagged "|n", the machine key, then the program's ini.
TEST_F(ReadOrder, BuiltInVariablesGiveTheUserReadOrder)
{
    TIniReadOrder store; // as constructed, before start-up sets U to the program's ini
    EXPECT_EQ(store.Vars()->Expand(QStringLiteral("U")),
              QStringLiteral("HKEY_CURRENT_USER\\software\\Ilvo\\q7100;") + Cwd()
                  + QStringLiteral("\\q7100.ini|n;HKEY_LOCAL_MACHINE\\software\\Ilvo\\q7100;") + ProgDir()
                  + QStringLiteral("\\q7100.ini"));
    EXPECT_EQ(store.Vars()->Value(QStringLiteral("%PROGDIR%")), ProgDir()) << "keeps its trailing separator";

    // The local ini is left out while it does not exist ("|n").
    TOneReadOrder *order = store.GetReadOrder(QStringLiteral(" U "));
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->Count(), 3) << order->Entries().join(';').toStdString();
    EXPECT_EQ(AsRegistry(order->Source(0))->RootKey(), TRegRoot::CurrentUser);
    EXPECT_EQ(AsRegistry(order->Source(1))->RootKey(), TRegRoot::LocalMachine);
    EXPECT_EQ(AsLocal(order->Source(2))->FileName(), ProgIni());
    // The empty name returns the same cached object as U, and "-" has no read order at all.
    EXPECT_EQ(store.GetReadOrder(QString()), order) << "an empty name is U";
    EXPECT_EQ(store.GetReadOrder(QStringLiteral("-")), nullptr);

    // The local ini is written in upper case and still found; ClearSources makes the store check
    // again, and the local file, ahead of the program ini in the order, answers the read.
    WriteFile(Cwd() + QStringLiteral("/Q7100.INI"), "[S]\nk=local\n");
    store.ClearSources();
    order = store.GetReadOrder(QStringLiteral("U"));
    ASSERT_EQ(order->Count(), 4);
    EXPECT_EQ(store.ReadString(QStringLiteral("U"), QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("local"));
}

TEST_F(ReadOrder, ByDefaultEverythingGoesToTheProgramsIni)
{
    // Start-up has set U to the program's ini alone; a read of a missing key returns the default
    // without creating the file, and the first write creates it holding just that key.
    EXPECT_EQ(Store().ReadString(QString(), QStringLiteral("FormMain-Params"), QStringLiteral("Speed"),
                                 QStringLiteral("designed")),
              QStringLiteral("designed"));
    EXPECT_FALSE(QFileInfo::exists(ProgIni())) << "reading creates nothing";
    ASSERT_TRUE(Store().WriteString(QString(), QStringLiteral("FormMain-Params"), QStringLiteral("Speed"),
                                    QStringLiteral("12.5")));
    EXPECT_EQ(ReadFile(ProgIni()), QByteArray("[FormMain-Params]\nSpeed=12.5\n"));
    EXPECT_EQ(Store().GetReadOrder(QStringLiteral("U"))->Count(), 1);

    // Nothing is stored for "-" or without section or ident.
    EXPECT_TRUE(Store().WriteString(QStringLiteral("-"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    // Writes to "-" or with an empty section or key report success but store nothing, so the file
    // keeps its single key.
    EXPECT_TRUE(Store().WriteString(QString(), QString(), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_TRUE(Store().WriteString(QString(), QStringLiteral("S"), QString(), QStringLiteral("v")));
    EXPECT_EQ(ReadFile(ProgIni()), QByteArray("[FormMain-Params]\nSpeed=12.5\n"));
}

TEST_F(ReadOrder, SettingsFileMovesValuesToAnotherFileOrTheRegistry)
{
    // QINI.ini in the program folder, read at start-up, sets WriteAll and adds variables; P and p
    // are different names, the line starting with a quote changes the company part of the registry
    // path that %HKCU% gives, and the U line is ignored, so U stays "%PROGNAME%".
    WriteFile(ProgDir() + QStringLiteral("QINI.ini"),
              "[IniReadOrder]\n"
              "WriteAll=1\n"
              "[IniReadOrderVars]\n"
              "M=%PROGDIR%\\machine.ini\n"
              "L=%HKCU%\\Site\n"
              "P=%PROGDIR%\\upper.ini\n"
              "'p=%PROGDIR%\\lower.ini\n"
              "\"%COMPANY%=Acme\n"
              "U=ignored, start-up sets U\n");
    TIniReadOrder &store = Store();
    EXPECT_TRUE(store.WriteAll());
    EXPECT_FALSE(store.CreateLocalIni());
    EXPECT_EQ(store.Vars()->Value(QStringLiteral("P")), QStringLiteral("%PROGDIR%\\upper.ini"));
    EXPECT_EQ(store.Vars()->Value(QStringLiteral("p")), QStringLiteral("%PROGDIR%\\lower.ini"));
    EXPECT_EQ(store.Vars()->Value(QStringLiteral("U")), QStringLiteral("%PROGNAME%"));

    // Each write lands only where its variable points: M in machine.ini, L in a subkey of the
    // current user key, p in lower.ini; the program's ini is never created.
    ASSERT_TRUE(store.WriteString(QStringLiteral("M"), QStringLiteral("Drive"), QStringLiteral("Ratio"), QStringLiteral("3.5")));
    ASSERT_TRUE(store.WriteString(QStringLiteral("L"), QStringLiteral("Pos"), QStringLiteral("FormMain"), QStringLiteral("1,2,3,4")));
    ASSERT_TRUE(store.WriteString(QStringLiteral("p"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("lower")));
    EXPECT_EQ(IniValue(ProgDir() + QStringLiteral("machine.ini"), QStringLiteral("Drive"), QStringLiteral("Ratio")),
              QStringLiteral("3.5"));
    EXPECT_EQ(IniValue(Path(QStringLiteral("registry/HKEY_CURRENT_USER.ini")),
                       QStringLiteral("software\\Acme\\q7100\\Site\\Pos"), QStringLiteral("FormMain")),
              QStringLiteral("1,2,3,4"));
    EXPECT_EQ(IniValue(ProgDir() + QStringLiteral("lower.ini"), QStringLiteral("S"), QStringLiteral("k")),
              QStringLiteral("lower"));
    EXPECT_FALSE(QFileInfo::exists(ProgIni()));

    // After a restart the values come back from where they went.
    ResetIniReadOrder();
    EXPECT_EQ(Store().ReadString(QStringLiteral("L"), QStringLiteral("Pos"), QStringLiteral("FormMain")),
              QStringLiteral("1,2,3,4"));
    EXPECT_EQ(Store().ReadString(QStringLiteral("M"), QStringLiteral("Drive"), QStringLiteral("Ratio")),
              QStringLiteral("3.5"));
}

TEST_F(ReadOrder, OneSourcePerFileHoweverItIsSpelt)
{
    TIniReadOrder &store = Store();
    // X spells one file five ways: back and forward slashes, a doubled separator with upper case
    // and a flag, a "sub\.." detour and a repeat. All normalise to one path, so X has a single
    // source, and one write counts one write on it.
    store.SetVar(QStringLiteral("X"), QStringLiteral("%PROGDIR%\\a.ini;%PROGDIR%/a.ini;%PROGDIR%\\\\A.INI|r;"
                                                     "%PROGDIR%\\sub\\..\\a.ini;%PROGDIR%\\a.ini"));
    store.SetVar(QStringLiteral("Y"), QStringLiteral("%PROGDIR%\\A.ini|n;%PROGDIR%\\b.ini"));
    TOneReadOrder *x = store.GetReadOrder(QStringLiteral("X"));
    ASSERT_EQ(x->Count(), 1) << x->Entries().join(';').toStdString();
    ASSERT_TRUE(store.WriteString(QStringLiteral("X"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(x->Source(0)->Writes(), 1);

    // Another read order naming the file reuses the source, whatever flag it gives.
    TOneReadOrder *y = store.GetReadOrder(QStringLiteral("Y"));
    ASSERT_EQ(y->Count(), 2);
    EXPECT_EQ(y->Source(0), x->Source(0));
    EXPECT_EQ(store.Sources().Count(), 2);
    EXPECT_EQ(store.ReadString(QStringLiteral("Y"), QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("v"));

    // The program's folder as current folder: the local and the program ini are one file.
    QDir::setCurrent(ProgDir());
    WriteFile(ProgIni(), "[S]\nk=1\n");
    TIniReadOrder fresh;
    TOneReadOrder *u = fresh.GetReadOrder(QStringLiteral("U"));
    int files = 0;
    for (int i = 0; i < u->Count(); ++i)
        files += AsLocal(u->Source(i)) ? 1 : 0;
    EXPECT_EQ(files, 1) << u->Entries().join(';').toStdString();
    ASSERT_TRUE(fresh.WriteString(QStringLiteral("G"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2")));
    EXPECT_EQ(fresh.ReadString(QStringLiteral("U"), QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("2"))
        << "one object, so no stale copy answers";
}

// Spaces and empty entries are dropped and separators cleaned: the file entry shows single
// backslashes and, not being absolute here, resolves against the current folder. The two HKCU
// entries, which differ only by a leading backslash and the case of x, become one source, and the
// unknown root HKFoo is taken as a path under the current user key, giving three sources.
TEST_F(ReadOrder, EntriesAreNormalised)
{
    TIniReadOrder &store = Store();
    store.SetVar(QStringLiteral("N"), QStringLiteral("  C:/Data//Site\\\\\\x.ini ; HKCU\\software\\x;"
                                                     "\\HKCU\\software\\X;HKFoo\\bar;;"));
    TOneReadOrder *order = store.GetReadOrder(QStringLiteral("N"));
    ASSERT_EQ(order->Count(), 3) << order->Entries().join(';').toStdString();
    EXPECT_EQ(order->Entry(0).entry, QStringLiteral("C:\\Data\\Site\\x.ini"));
    EXPECT_EQ(AsLocal(order->Source(0))->FileName(), Cwd() + QStringLiteral("/C:/Data/Site/x.ini"));
    EXPECT_EQ(AsRegistry(order->Source(1))->RootKey(), TRegRoot::CurrentUser);
    EXPECT_EQ(AsRegistry(order->Source(1))->KeyPath(), QStringLiteral("software\\x"));
    EXPECT_EQ(AsRegistry(order->Source(2))->RootKey(), TRegRoot::CurrentUser);
    EXPECT_EQ(AsRegistry(order->Source(2))->KeyPath(), QStringLiteral("HKFoo\\bar"));
}

// GetRegRoot removes a recognised root name from the front of the path it is given and returns
// that root; long names, HK short forms and Machine, User or Users are recognised only in the case
// shown, and anything else, empty included, leaves the path unchanged and returns the current user
// root.
TEST(ReadOrderHelpers, GetRegRootSplitsRootNames)
{
    struct Case
    {
        QString in;
        TRegRoot root;
        QString rest;
    };
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE\\software\\x", TRegRoot::LocalMachine, "software\\x"},
        {"HKLM\\a", TRegRoot::LocalMachine, "a"},
        {"Machine\\a", TRegRoot::LocalMachine, "a"},
        {"\\HKCU\\software\\x", TRegRoot::CurrentUser, "software\\x"},
        {"User\\a", TRegRoot::CurrentUser, "a"},
        {"HKCR\\a", TRegRoot::ClassesRoot, "a"},
        {"HKEY_USERS\\a", TRegRoot::Users, "a"},
        {"Users\\a", TRegRoot::Users, "a"},
        {"HKU\\a", TRegRoot::Users, "a"},
        {"HKCC\\a", TRegRoot::CurrentConfig, "a"},
        {"HKEY_DYN_DATA\\a", TRegRoot::DynData, "a"},
        {"hklm\\a", TRegRoot::CurrentUser, "hklm\\a"}, // root names keep their case
        {"HKFoo\\bar", TRegRoot::CurrentUser, "HKFoo\\bar"},
        {"software", TRegRoot::CurrentUser, "software"},
        {"", TRegRoot::CurrentUser, ""},
    };
    for (const Case &c : cases) {
        QString path = c.in;
        EXPECT_EQ(GetRegRoot(path), c.root) << c.in.toStdString();
        EXPECT_EQ(path, c.rest) << c.in.toStdString();
    }
}

// An empty name gives the program's ini in the program folder, a name starting with '.' swaps the
// extension, a bare name gets the extension and the program folder, a name with an extension keeps
// it, a name with a folder part comes back unchanged, and "-" gives an empty string.
TEST_F(ReadOrder, IniNameRule)
{
    struct Case
    {
        QString name, extension, expected;
    };
    const Case cases[] = {
        {"", ".ini", ProgDir() + "q7100.ini"},
        {".sec", ".ini", ProgDir() + "q7100.sec"},
        {"x", ".ini", ProgDir() + "x.ini"},
        {"x.txt", ".ini", ProgDir() + "x.txt"},
        {"sub\\x", ".ini", "sub\\x"},
        {"/abs/x", ".ini", "/abs/x"},
        {"-", ".ini", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IniName(c.name, c.extension), c.expected) << c.name.toStdString();

    // A file in the current folder wins over the program folder even when its name differs in
    // case; the returned path uses the case asked for.
    WriteFile(Cwd() + QStringLiteral("/X.INI"), "");
    EXPECT_EQ(IniName(QStringLiteral("x"), QStringLiteral(".ini")), Cwd() + QStringLiteral("/x.ini"))
        << "found in the current folder, in any case";

    // Everything from the program name's first '.' goes, however long the rest.
    SetProgramFilePath(ProgDir() + QStringLiteral("q7100.release.build.exe"));
    EXPECT_EQ(IniName(), ProgDir() + QStringLiteral("q7100.ini"));
}

// locked.ini is read-only on disk and flagged.ini carries "|r"; either way the first source takes
// the write without storing it, rest.ini is never created, both reads still give "old" and no
// prompt is shown.
TEST_F(ReadOrder, ReadOnlyFirstSourceAbsorbsWrites)
{
    WriteFile(ProgDir() + QStringLiteral("locked.ini"), "[S]\nk=old\n");
    QFile::setPermissions(ProgDir() + QStringLiteral("locked.ini"), QFileDevice::ReadOwner);
    WriteFile(ProgDir() + QStringLiteral("flagged.ini"), "[S]\nk=old\n");
    TIniReadOrder &store = Store();
    store.SetVar(QStringLiteral("A"), QStringLiteral("%PROGDIR%\\locked.ini;%PROGDIR%\\rest.ini"));
    store.SetVar(QStringLiteral("B"), QStringLiteral("%PROGDIR%\\flagged.ini|r;%PROGDIR%\\rest.ini"));
    for (const char *order : {"A", "B"}) {
        EXPECT_TRUE(store.WriteString(QString::fromLatin1(order), QStringLiteral("S"), QStringLiteral("k"),
                                      QStringLiteral("new")));
        EXPECT_EQ(store.ReadString(QString::fromLatin1(order), QStringLiteral("S"), QStringLiteral("k")),
                  QStringLiteral("old")) << order;
    }
    EXPECT_FALSE(QFileInfo::exists(ProgDir() + QStringLiteral("rest.ini"))) << "not stored anywhere";
    EXPECT_EQ(ReadFile(ProgDir() + QStringLiteral("flagged.ini")), QByteArray("[S]\nk=old\n"));
    EXPECT_TRUE(Prompts().Asked().isEmpty()) << "absorbed silently";

    // With WriteAll set, the write to A goes past the read-only first file and reaches rest.ini.
    store.SetWriteAll(true);
    EXPECT_TRUE(store.WriteString(QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new")));
    EXPECT_EQ(IniValue(ProgDir() + QStringLiteral("rest.ini"), QStringLiteral("S"), QStringLiteral("k")),
              QStringLiteral("new"));
}

// The first entry lies under a regular file, so its folder cannot be made; the write still returns
// true because fallback.ini takes the value. The error is kept in LastErrorMessage, announced by
// OnWriteError with the store as sender, and shown once as a prompt that adds a question and
// offers Cancel and Yes to all.
TEST_F(ReadOrder, WriteErrorIsShownRecordedAndTheNextSourceTakesTheValue)
{
    WriteFile(Path(QStringLiteral("plainfile")), "x");
    TIniReadOrder &store = Store();
    int announced = 0;
    QObject::connect(&store, &TIniReadOrder::OnWriteError, [&](QObject *sender) {
        EXPECT_EQ(sender, &store);
        ++announced;
    });
    store.SetVar(QStringLiteral("E"), Path(QStringLiteral("plainfile/sub/x.ini;%PROGDIR%\\fallback.ini")));
    Prompts().Answer(mrCancel);
    EXPECT_TRUE(store.WriteString(QStringLiteral("E"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1")));
    EXPECT_EQ(IniValue(ProgDir() + QStringLiteral("fallback.ini"), QStringLiteral("S"), QStringLiteral("k")),
              QStringLiteral("1"));
    EXPECT_TRUE(store.LastErrorMessage().contains(QStringLiteral("cannot create folder"), Qt::CaseInsensitive))
        << store.LastErrorMessage().toStdString();
    EXPECT_TRUE(store.LastErrorMessage().contains(QStringLiteral("plainfile/sub")));
    ASSERT_EQ(Prompts().Asked().size(), 1);
    const TPromptRequest asked = Prompts().Asked().first();
    EXPECT_EQ(asked.text, store.LastErrorMessage() + QStringLiteral("\nStop showing errors?"));
    EXPECT_EQ(asked.buttons, (QList<int>{mrCancel, mrYesToAll}));
    EXPECT_FALSE(store.StopShowingErrors()) << "Cancel keeps showing errors";
    EXPECT_EQ(announced, 1);

    // Answering Yes to all sets StopShowingErrors; later errors are still announced but no longer
    // prompted, so three writes give three signals and two prompts.
    Prompts().Answer(mrYesToAll);
    store.WriteString(QStringLiteral("E"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
    EXPECT_TRUE(store.StopShowingErrors());
    store.WriteString(QStringLiteral("E"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("3"));
    EXPECT_EQ(Prompts().Asked().size(), 2) << "no dialog once stopped";
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(Prompts().Unexpected(), 0);

    // No source could take it: reported as not stored.
    store.SetVar(QStringLiteral("F"), Path(QStringLiteral("plainfile/x.ini")));
    // F holds only the blocked entry, so no source takes the value and WriteString returns false.
    EXPECT_FALSE(store.WriteString(QStringLiteral("F"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("4")));
}

// The folder named broken.ini cannot be read, so the store reports it by name and writes to G
// instead of replacing the folder.
TEST_F(ReadOrder, UnreadableOrChangedFilesAreNeverWrittenOver)
{
    // A folder stands where a settings file is expected: it cannot be read, so it is not replaced.
    QDir().mkpath(ProgDir() + QStringLiteral("broken.ini"));
    WriteFile(ProgIni(), "[S]\nk=old\n");
    TIniReadOrder &store = Store();
    store.SetVar(QStringLiteral("B"), QStringLiteral("%PROGDIR%\\broken.ini;G"));
    Prompts().Answer(mrCancel);
    EXPECT_TRUE(store.WriteString(QStringLiteral("B"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new")));
    EXPECT_TRUE(store.LastErrorMessage().contains(QStringLiteral("broken.ini"))) << store.LastErrorMessage().toStdString();
    EXPECT_TRUE(QFileInfo(ProgDir() + QStringLiteral("broken.ini")).isDir());
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("new"));

    // Someone else (a second instance, an editor) changed the file since it was read: their
    // change stays when we write ours.
    TIniFile other;
    ASSERT_TRUE(other.LoadFromFile(ProgIni()));
    other.WriteString(QStringLiteral("Theirs"), QStringLiteral("k"), QStringLiteral("kept"));
    ASSERT_TRUE(other.UpdateFile());
    EXPECT_TRUE(store.WriteString(QStringLiteral("G"), QStringLiteral("S"), QStringLiteral("j"), QStringLiteral("ours")));
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("Theirs"), QStringLiteral("k")), QStringLiteral("kept"));
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("S"), QStringLiteral("j")), QStringLiteral("ours"));

    // A file made read-only after it was opened: the write fails, memory keeps the stored value.
    QFile::setPermissions(ProgIni(), QFileDevice::ReadOwner);
    // The read-only file has no later source, so the write returns false; stopping prompts keeps
    // the test quiet, and the store still serves "ours", not "lost".
    store.SetStopShowingErrors(true);
    EXPECT_FALSE(store.WriteString(QStringLiteral("G"), QStringLiteral("S"), QStringLiteral("j"), QStringLiteral("lost")));
    EXPECT_EQ(store.ReadString(QStringLiteral("G"), QStringLiteral("S"), QStringLiteral("j")), QStringLiteral("ours"));
    EXPECT_TRUE(store.LastErrorMessage().contains(QStringLiteral("read-only")));
    QFile::setPermissions(ProgIni(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Each case makes expansion of a read order never end: two letters naming each other, a ring of
// three, a name doubling itself, and a long name inside its own value. GetReadOrder still returns
// an order, and the error names the read order being expanded.
TEST_F(ReadOrder, MacroExpansionStopsWhereItWouldNeverEnd)
{
    struct Case
    {
        QList<QPair<QString, QString>> vars;
        QString readOrder;
    };
    const Case cases[] = {
        {{{"X", "Y"}, {"Y", "X;"}}, "X"},                           // two letters naming each other
        {{{"A", "B"}, {"B", "C"}, {"C", "A"}}, "A"},                // a ring of three
        {{{"%LOOP%", "%LOOP%%LOOP%"}}, "%LOOP%"},                   // doubles each time
        {{{"%SELF%", "pre%SELF%"}, {"Q", "%SELF%;G"}}, "Q"},        // a long name inside its own value
    };
    for (const Case &c : cases) {
        TIniReadOrder store;
        for (const auto &var : c.vars)
            store.SetVar(var.first, var.second);
        TOneReadOrder *order = store.GetReadOrder(c.readOrder);
        ASSERT_NE(order, nullptr);
        EXPECT_FALSE(store.LastExpandError().isEmpty()) << c.readOrder.toStdString();
        EXPECT_TRUE(store.LastExpandError().contains(c.readOrder)) << store.LastExpandError().toStdString();
    }
    {
        // Each level names the next twice: 2^15 entries, without any loop.
        TIniReadOrder store;
        for (int i = 0; i < 15; ++i)
            store.SetVar(QStringLiteral("%LEV%1%").arg(i), QStringLiteral("%LEV%1%;%LEV%1%").arg(i + 1));
        store.SetVar(QStringLiteral("%LEV15%"), QStringLiteral("G"));
        // This expansion is finite; the error comes from the number of entries, not from a loop.
        store.GetReadOrder(QStringLiteral("%LEV0%"));
        EXPECT_TRUE(store.LastExpandError().contains(QStringLiteral("entries"))) << store.LastExpandError().toStdString();
    }
    // The good part of a read order survives the bad one.
    TIniReadOrder store;
    store.SetVar(QStringLiteral("%SELF%"), QStringLiteral("pre%SELF%"));
    store.SetVar(QStringLiteral("Q"), QStringLiteral("%SELF%;G"));
    // Q's first entry fails to expand but G still resolves to the program's ini, leaving one
    // source.
    TOneReadOrder *order = store.GetReadOrder(QStringLiteral("Q"));
    ASSERT_EQ(order->Count(), 1);
    EXPECT_EQ(AsLocal(order->Source(0))->FileName(), ProgIni());

    // The built-in variables alone must leave no expansion error.
    TIniReadOrder fine;
    fine.GetReadOrder(QStringLiteral("U"));
    EXPECT_TRUE(fine.LastExpandError().isEmpty()) << fine.LastExpandError().toStdString();
}

TEST_F(ReadOrder, ProgramNamedLikeAReadOrderLetterDoesNotHang)
{
    // With the program file named U, U expands to %PROGNAME%, which is U again; expansion stops
    // with a "comes back" error, the order is empty, and a write through the default order has
    // nowhere to go and returns false.
    SetProgramFilePath(ProgDir() + QStringLiteral("U"));
    TIniReadOrder &store = Store(); // U = "%PROGNAME%" = "U" ...
    TOneReadOrder *order = store.GetReadOrder(QStringLiteral("U"));
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->Count(), 0);
    EXPECT_TRUE(store.LastExpandError().contains(QStringLiteral("comes back"))) << store.LastExpandError().toStdString();
    EXPECT_FALSE(store.WriteString(QString(), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
}

TEST_F(ReadOrder, AbsenceMarkerAndVariableChanges)
{
    // In first.ini, k holds the marker bytes, which reads count as absent, so second.ini answers;
    // j is empty there, and an empty value counts as present, so the default "d" is not used.
    WriteFile(ProgDir() + QStringLiteral("first.ini"), "[S]\nk=\xc2\xa7\nj=\n");
    WriteFile(ProgDir() + QStringLiteral("second.ini"), "[S]\nk=second\nj=second\n");
    TIniReadOrder &store = Store();
    store.SetVar(QStringLiteral("T"), QStringLiteral("%PROGDIR%\\first.ini;%PROGDIR%\\second.ini"));
    EXPECT_EQ(store.ReadString(QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("second"))
        << "a stored marker counts as absent";
    EXPECT_EQ(store.ReadString(QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("j"), QStringLiteral("d")),
              QString()) << "an empty value is a value";

    // A changed variable drops the read orders and sources; the next use sees the new value.
    store.SetVar(QStringLiteral("T"), QStringLiteral("%PROGDIR%\\second.ini"));
    // SetVar drops every cached read order and source; the next read builds T again with one
    // source.
    EXPECT_EQ(store.Sources().Count(), 0);
    EXPECT_EQ(store.ReadString(QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("second"));
    EXPECT_EQ(store.GetReadOrder(QStringLiteral("T"))->Count(), 1);
}

TEST_F(ReadOrder, RegistrySourcesFollowTheirFlags)
{
    TIniReadOrder &store = Store();
    // The machine key entry carries "|n" and does not exist, so it is left out; the write goes to
    // the Pos subkey of the current user key, OpenForWrite is true afterwards, and the program's
    // ini G is not created.
    store.SetVar(QStringLiteral("R"), QStringLiteral("%HKLM%|n;%HKCU%\\Pos;G"));
    TOneReadOrder *order = store.GetReadOrder(QStringLiteral("R"));
    ASSERT_EQ(order->Count(), 2) << "the machine key does not exist: left out";
    ASSERT_TRUE(store.WriteString(QStringLiteral("R"), QStringLiteral("Sub"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_TRUE(AsRegistry(order->Source(0))->OpenForWrite());
    EXPECT_EQ(IniValue(Path(QStringLiteral("registry/HKEY_CURRENT_USER.ini")),
                       QStringLiteral("software\\Ilvo\\q7100\\Pos\\Sub"), QStringLiteral("k")),
              QStringLiteral("v"));
    EXPECT_FALSE(QFileInfo::exists(ProgIni()));

    // Once the machine key exists and the sources are cleared, the "|n" entry comes back and,
    // being first, answers the read.
    TRegistry machine(TRegRoot::LocalMachine);
    ASSERT_TRUE(machine.OpenKey(QStringLiteral("software\\Ilvo\\q7100"), true));
    ASSERT_TRUE(machine.WriteValueBelow(QStringLiteral("Sub"), QStringLiteral("k"), QStringLiteral("machine")));
    store.ClearSources();
    EXPECT_EQ(store.GetReadOrder(QStringLiteral("R"))->Count(), 3);
    EXPECT_EQ(store.ReadString(QStringLiteral("R"), QStringLiteral("Sub"), QStringLiteral("k")), QStringLiteral("machine"));

    // A key that cannot be created is a write error, and the next source takes the value.
    ResetIniReadOrder();
    // The registry folder is pointed under a regular file, so the current user key cannot be
    // created; the write error is recorded and G takes the value.
    qputenv("ILVO_REGISTRY_DIR", Path(QStringLiteral("plainfile/registry")).toLocal8Bit());
    WriteFile(Path(QStringLiteral("plainfile")), "x");
    Store().SetVar(QStringLiteral("R"), QStringLiteral("%HKCU%;G"));
    Prompts().Answer(mrCancel);
    EXPECT_TRUE(Store().WriteString(QStringLiteral("R"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_TRUE(Store().LastErrorMessage().contains(QStringLiteral("Cannot create registry key")))
        << Store().LastErrorMessage().toStdString();
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("v"));
}

TEST_F(ReadOrder, BatchedWritesWriteEachFileOnce)
{
    TIniReadOrder &store = Store();
    // Between BeginUpdate and EndUpdate writes stay in memory: reads see them, the file appears
    // only at EndUpdate, and fifty values count as one write on the source.
    store.BeginUpdate();
    for (int i = 0; i < 50; ++i)
        store.WriteString(QString(), QStringLiteral("S"), QStringLiteral("k%1").arg(i), QString::number(i));
    EXPECT_FALSE(QFileInfo::exists(ProgIni())) << "not before the batch ends";
    EXPECT_EQ(store.ReadString(QString(), QStringLiteral("S"), QStringLiteral("k7")), QStringLiteral("7"));
    ASSERT_TRUE(store.EndUpdate());
    EXPECT_EQ(store.GetReadOrder(QString())->Source(0)->Writes(), 1);
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("S"), QStringLiteral("k49")), QStringLiteral("49"));

    // A batch that cannot be written leaves file and memory as they were, and says so.
    QFile::setPermissions(ProgIni(), QFileDevice::ReadOwner);
    Prompts().Answer(mrCancel);
    store.BeginUpdate();
    store.WriteString(QString(), QStringLiteral("S"), QStringLiteral("k1"), QStringLiteral("changed"));
    // EndUpdate on a read-only file returns false with a read-only message and also undoes the
    // batch in memory, so k1 reads 1 from both the store and the file.
    EXPECT_FALSE(store.EndUpdate());
    EXPECT_TRUE(store.LastErrorMessage().contains(QStringLiteral("read-only")));
    EXPECT_EQ(store.ReadString(QString(), QStringLiteral("S"), QStringLiteral("k1")), QStringLiteral("1"));
    EXPECT_EQ(IniValue(ProgIni(), QStringLiteral("S"), QStringLiteral("k1")), QStringLiteral("1"));
    QFile::setPermissions(ProgIni(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
