/*
 * Tests TIniFile, an ini text held in memory that is loaded from a string or a file, queried by
 * section and key without regard to case, edited in place and written back. Edits change only the
 * lines they touch, so comments, blank lines and malformed lines survive, and a dirty flag decides
 * whether UpdateFile writes at all. The tests also pin the failure rules: a write that cannot
 * happen keeps the old file and the dirty state, a failed load keeps the loaded contents, and
 * ChangedOnDisk reports writes made by another object. Each file test works in a QTemporaryDir, so
 * nothing outlives it.
 */
#include "settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/files.h"


TEST(IniFile, ReadsTheOrdinaryFormat)
{
    struct Case
    {
        const char *text, *section, *ident, *expected;
    };
    const Case cases[] = {
        {"[A]\nk=v\n", "A", "k", "v"},
        {"[A]\n  Key = value  \n", "A", "key", " value  "},      // key trimmed, value raw
        {"[Pos]\nFORMX=1,2\n", "pos", "FormX", "1,2"},           // names without case
        {"[A]\nk=a=b\n", "A", "k", "a=b"},                       // first '=' splits
        {"[A]\nk=\n", "A", "k", ""},                             // present, empty
        {"[A]\r\nk=v\r\nj=w", "A", "k", "v"},                    // CR LF, no final line end
        {"[ A ] trailing\nk=v\n", "A", "k", "v"},                // header trimmed
        {"[A]\nk=first\nk=second\n", "A", "k", "first"},         // a repeated key reads its first line
        {"[A]\nk=1\n[B]\nx=2\n[a]\nj=3\n", "A", "j", "3"},       // a repeated section joins the first
        {"[A]\n;k=v\n", "A", "k", "<none>"},                     // comment
        {"k=v\n[A]\n", "A", "k", "<none>"},                      // before the first section
        {"[A]\nno equals sign\nk=v\n", "A", "k", "v"},           // a bad line does not stop reading
        {"[A\nk=v\n", "A", "k", "v"},                            // header without ']'
    };
    // A fresh TIniFile per row keeps one row's text from leaking into the next.
    for (const Case &c : cases) {
        TIniFile ini;
        ini.LoadFromText(QString::fromUtf8(c.text));
        EXPECT_EQ(ini.ReadString(c.section, c.ident, QStringLiteral("<none>")), QString::fromUtf8(c.expected))
            << "text: " << c.text;
    }
}

// After the writes only three things may differ: FormB's value, a FormC line after the last key of
// [Pos], and a [New] section at the end of the text.
TEST(IniFile, RewriteKeepsLayoutCommentsAndBadLines)
{
    TIniFile ini;
    ini.LoadFromText(QStringLiteral("; site settings\n"
                                    "[Pos]\n"
                                    "FormA = 1,2,3,4\n"
                                    "garbage line\n"
                                    "FormB=5\n"
                                    "\n"
                                    "; next section\n"
                                    "[Other]\n"
                                    "x=1\n"));
    EXPECT_FALSE(ini.IsDirty());
    // Section and key are given in another case than in the file; the existing FormB line is
    // rewritten with its own spelling, so matching ignores case but writing keeps the file's
    // names.
    ini.WriteString(QStringLiteral("pos"), QStringLiteral("formb"), QStringLiteral("6"));
    // The new key goes right after FormB, the last key of [Pos], and not after the blank line and
    // comment, so these stay in front of [Other].
    ini.WriteString(QStringLiteral("Pos"), QStringLiteral("FormC"), QStringLiteral(" spaced "));
    ini.WriteString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_EQ(ini.Text(), QStringLiteral("; site settings\n"
                                         "[Pos]\n"
                                         "FormA = 1,2,3,4\n"
                                         "garbage line\n"
                                         "FormB=6\n"
                                         "FormC= spaced \n"
                                         "\n"
                                         "; next section\n"
                                         "[Other]\n"
                                         "x=1\n"
                                         "[New]\n"
                                         "k=v\n"));
    EXPECT_EQ(ini.Sections(), (QStringList{"Pos", "Other", "New"}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("POS")), (QStringList{"FormA", "FormB", "FormC"}));
    // Only the key side is trimmed, so "FormA = 1,2,3,4" yields " 1,2,3,4"; the garbage line gives
    // no entry, which leaves three pairs.
    const auto values = ini.ReadSectionValues(QStringLiteral("Pos"));
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0].second, QStringLiteral(" 1,2,3,4"));
    EXPECT_EQ(values[2].second, QStringLiteral(" spaced "));
}

TEST(IniFile, BadLinesGiveWarningsNamingTheLine)
{
    TIniFile ini;
    ini.LoadFromText(QStringLiteral("stray=1\n[A]\nk=v\nno equals\n=novalue\nk=again\n"));
    const QStringList warnings = ini.Warnings();
    ASSERT_EQ(warnings.size(), 4) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("line 1"))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[1].contains(QStringLiteral("line 4")));
    EXPECT_TRUE(warnings[2].contains(QStringLiteral("line 5")));
    EXPECT_TRUE(warnings[3].contains(QStringLiteral("given again")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("A")), QStringList{"k"});
}

// Each case carries something one line cannot hold or that would read back differently: a line
// break, CR or NUL in the value, '=', a leading space or '[' in the key, an empty key or section,
// or ']' in the section. Every refusal must fill the error, and the text must stay untouched,
// which the last two checks confirm.
TEST(IniFile, RefusesWhatOneLineCannotCarry)
{
    TIniFile ini;
    ini.LoadFromText(QStringLiteral("[A]\nk=old\n"));
    struct Case
    {
        QString section, ident, value;
    };
    const Case cases[] = {
        {"A", "k", "two\nlines"},
        {"A", "k", "cr\rhere"},
        {"A", "k", QString("nul") + QChar(0)},
        {"A", "a=b", "v"},
        {"A", "", "v"},
        {"A", " k", "v"},
        {"A", "[k", "v"},
        {"", "k", "v"},
        {"A]", "k", "v"},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(ini.WriteString(c.section, c.ident, c.value, &error)) << c.ident.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k")), QStringLiteral("old"));
}

// ReadInteger takes an optional sign and surrounding spaces (" -7 " gives -7) and a '$' or "0x"
// hex prefix ("$1F" gives 31, "0x10" gives 16); trailing junk, empty text, a value past int range,
// a doubled sign and a missing key all give the default -1.
TEST(IniFile, NumbersAndBooleans)
{
    TIniFile ini;
    ini.LoadFromText(QStringLiteral("[N]\na=12\nb= -7 \nc=$1F\nd=0x10\ne=12abc\nf=\ng=99999999999\nh=--1\nt=1\nz=0\nw=yes\n"));
    struct Case
    {
        const char *ident;
        int expected;
    };
    const Case ints[] = {{"a", 12}, {"b", -7}, {"c", 31}, {"d", 16}, {"e", -1}, {"f", -1},
                         {"g", -1}, {"h", -1}, {"missing", -1}};
    for (const Case &c : ints)
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QString::fromLatin1(c.ident), -1), c.expected) << c.ident;
    // ReadBool goes through the number reading: 1 is true and 0 false, while "yes" is no number
    // and so returns whatever default is passed, as the two reads of w with opposite defaults
    // show.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("t"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("z"), true));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("w"), true)); // not a number: default
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("w"), false));
    // WriteBool stores true as the text "1".
    ini.WriteBool(QStringLiteral("N"), QStringLiteral("t2"), true);
    EXPECT_EQ(ini.ReadString(QStringLiteral("N"), QStringLiteral("t2")), QStringLiteral("1"));
}

// k is given twice in [A]; DeleteKey, called in other case, removes both lines, and EraseSection
// removes the header with all its lines, leaving exactly the [B] text.
TEST(IniFile, EraseSectionAndDeleteKey)
{
    TIniFile ini;
    ini.LoadFromText(QStringLiteral("[A]\nk=1\nj=2\nk=3\n[B]\nx=1\n"));
    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("K"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("k"))); // the repeated one too
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("j")));
    ini.EraseSection(QStringLiteral("a"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("A")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_EQ(ini.Text(), QStringLiteral("[B]\nx=1\n"));
}

// The first file is not valid UTF-8, so it is read as Latin-1; the rewrite then stores the old
// line and the new one as UTF-8 and keeps the CR LF ends. The second load shows that a UTF-8 file
// with a byte-order mark decodes as UTF-8 and that [A] is still found after the mark.
TEST(IniFile, ReadsLatin1WhenNotUtf8AndWritesUtf8KeepingLineEnds)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/x.ini");
    WriteBytes(path, QByteArray("[A]\r\nName=Gr\xfc\xdf" "e\r\n")); // Latin-1 bytes, CR LF
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("Name")), QStringLiteral("Grüße"));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("Other"), QStringLiteral("Straße"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadBytes(path), QByteArray("[A]\r\nName=Gr\xc3\xbc\xc3\x9f" "e\r\nOther=Stra\xc3\x9f" "e\r\n"));

    WriteBytes(path, QByteArray("\xef\xbb\xbf[A]\nName=\xc3\xa9t\xc3\xa9\n")); // UTF-8 with BOM
    ASSERT_TRUE(ini.LoadFromFile(path));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("Name")), QStringLiteral("été"));
}

// A missing file loads as empty; UpdateFile on a clean object succeeds without creating anything,
// and only after a change does it create the folders a/b, write the file and clear the dirty flag.
TEST(IniFile, UpdateFileWritesOnlyWhenChangedAndCreatesFolders)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a/b/x.ini");
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path)); // missing: empty
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_FALSE(QFileInfo::exists(path)) << "nothing changed, nothing written";

    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadBytes(path), QByteArray("[S]\nk=v\n"));
    EXPECT_FALSE(ini.IsDirty());

    // Writing the same value again changes nothing, so the file is not touched.
    QFile::remove(path);
    // The same value under other case leaves the object clean, so UpdateFile writes nothing: the
    // deleted file stays gone and the folder holds no leftover file.
    ini.WriteString(QStringLiteral("s"), QStringLiteral("K"), QStringLiteral("v"));
    EXPECT_FALSE(ini.IsDirty());
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/a/b")).entryList(QDir::Files | QDir::Hidden).size(), 0)
        << "no temporary file left behind";
}

// The file is made read-only; UpdateFile must fail with a message naming the path and "read-only",
// keep the object dirty and leave the old bytes. Once write permission returns, the same object
// writes the pending change without a new edit.
TEST(IniFile, FailedWriteLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/x.ini");
    WriteBytes(path, "[S]\nk=old\n");
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));

    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    QString error;
    EXPECT_FALSE(ini.UpdateFile(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << error.toStdString();
    EXPECT_TRUE(error.contains(path));
    EXPECT_TRUE(ini.IsDirty()) << "still to be written";
    EXPECT_EQ(ReadBytes(path), QByteArray("[S]\nk=old\n"));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadBytes(path), QByteArray("[S]\nk=new\n"));

    // A folder that cannot be created: a file stands where it should be.
    WriteBytes(dir.path() + QStringLiteral("/plainfile"), "x");
    // plainfile is a regular file, so plainfile/sub cannot be created; UpdateFile fails with a
    // folder error and the blocking file keeps its single byte.
    TIniFile nowhere;
    nowhere.SetFileName(dir.path() + QStringLiteral("/plainfile/sub/y.ini"));
    nowhere.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_FALSE(nowhere.UpdateFile(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot create folder"), Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_EQ(ReadBytes(dir.path() + QStringLiteral("/plainfile")), QByteArray("x"));
}

// A folder named like an ini file cannot be read; LoadFromFile fails with an error that mentions
// the folder, and the text loaded before stays readable, so a failed load does not clear the
// object.
TEST(IniFile, UnreadableFileLeavesContentsAsTheyWere)
{
    QTemporaryDir dir;
    TIniFile ini;
    ini.LoadFromText(QStringLiteral("[S]\nk=v\n"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.ini"));
    QString error;
    EXPECT_FALSE(ini.LoadFromFile(dir.path() + QStringLiteral("/folder.ini"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("folder"))) << error.toStdString();
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("v"));
}

// ChangedOnDisk compares the file with what was last loaded: a file appearing where none was
// counts, a reload resets it, and a rewrite by another TIniFile to the same length, k=1 becoming
// k=2, still counts.
TEST(IniFile, NoticesChangesByOthers)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/x.ini");
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path));
    EXPECT_FALSE(ini.ChangedOnDisk());
    WriteBytes(path, "[S]\nk=1\n");
    EXPECT_TRUE(ini.ChangedOnDisk());
    ASSERT_TRUE(ini.LoadFromFile(path));
    EXPECT_FALSE(ini.ChangedOnDisk());
    TIniFile other;
    other.LoadFromFile(path);
    other.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
    ASSERT_TRUE(other.UpdateFile());
    EXPECT_TRUE(ini.ChangedOnDisk()) << "a rename over the file is a change even at the same size";
}
