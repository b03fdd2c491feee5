/*
 * Tests TParamList and TParams with the AllParams registry. TParamList builds the parameter list
 * from a type file, fills values from a value file, keeps a cache file beside the type file, and
 * writes back only changed values. Snapshot turns each parameter into one text holding everything
 * a load yields, so a list read from the cache can be compared with one parsed from the type file.
 * The tests move from a normal load through group naming and write-back to the cache's life cycle,
 * damaged caches, and files that are missing, unreadable or hold no numbers.
 */
#include <gtest/gtest.h>

#include "paramfixture.h"
#include "params/paramlist.h"
#include "params/params.h"

namespace {

// Everything a start takes from the type file or the cache, one text per parameter.
QStringList Snapshot(const TParamList &list)
{
    // Numbers print with 17 significant digits, so any change to a double on its way through the
    // cache, such as a factory of 0.0001234567, shows in the comparison.
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) {
        const TParamValue *p = list.Param(i);
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                   .arg(p->Name(), p->CName(), p->TypeText(), p->Expl())
                   .arg(p->Des())
                   .arg(QString::number(p->Factory(), 'g', 17), QString::number(p->Mult(), 'g', 17))
                   .arg(p->Ind())
                   .arg(QString::number(p->Value(), 'g', 17));
    }
    return out;
}

class ParamList : public ParamSandbox {};

} // namespace

TEST_F(ParamList, TypeFileGroupsValuesAndDefaults)
{
    WriteType();
    // The checks below show that the empty b1-02 entry gives the factory 1. d1 (t=DR) and d3
    // (t=DO) start at 0 whatever is stored for them.
    WriteFile(ValuePath(), "[Drive]\nb1-01=12.34\nb1-02=\nd3=99\nd1=5\n");
    TParamList list;
    QString message;
    ASSERT_TRUE(list.Load(QStringLiteral("drive.ini"), QStringLiteral("drivevalues.ini"), message, QStringLiteral("Drive")));
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_FALSE(list.LoadedFromCache());
    EXPECT_EQ(list.Model(), QStringLiteral("Drive X1"));

    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Name(i);
    // [Params] groups first, then the sections of their own; d2 has no section, d4 no "n".
    EXPECT_EQ(names, (QStringList{"b1-01", "b1-02", "b1-03", "C5", "d1", "d3", "d4"}));

    const TParamValue *ref = list.ParamByName(QStringLiteral("b1-01"));
    EXPECT_EQ(ref->CName(), QStringLiteral("Ref"));
    EXPECT_EQ(ref->Des(), 2);          // from the multiplier 0.01
    EXPECT_EQ(ref->Ind(), 1);          // base 0 + 1
    EXPECT_DOUBLE_EQ(ref->Value(), 12.34);
    // AsInteger is the value over the multiplier: 12.34 / 0.01 = 1234.
    EXPECT_EQ(ref->AsInteger(), 1234);
    EXPECT_DOUBLE_EQ(list.ValueByName(QStringLiteral("b1-02")), 1); // empty entry: factory
    // i=7 sets C5's index directly; with m=1 its decimals come out as -1.
    EXPECT_EQ(list.ParamByName(QStringLiteral("C5"))->Ind(), 7);
    EXPECT_EQ(list.ParamByName(QStringLiteral("C5"))->Des(), -1);
    // d3 is in the [name0] group, whose base=100 gives 100 + 3 = 103.
    EXPECT_EQ(list.ParamByName(QStringLiteral("d3"))->Ind(), 103);
    EXPECT_DOUBLE_EQ(list.ValueByName(QStringLiteral("d3")), 0); // not stored: starts at 0
    EXPECT_DOUBLE_EQ(list.ValueByName(QStringLiteral("d1")), 0);
    EXPECT_EQ(list.ParamByName(QStringLiteral("d4"))->CName(), QStringLiteral("d4"));
    EXPECT_EQ(list.ParamByName(QStringLiteral("B1-01")), nullptr); // names compare exactly
    // An unknown name gives 0 rather than failing.
    EXPECT_DOUBLE_EQ(list.ValueByName(QStringLiteral("nothing")), 0);
}

TEST_F(ParamList, GroupNamesAreCutToTheirLength)
{
    // With fill0=00 and len0=3, the numbers 1 to 3 become 001 to 003, matching the sections.
    WriteType("[Params]\nname0=b1-\nRange0=1-3\nfill0=00\nlen0=3\n[b1-001]\nt=D\n[b1-002]\nt=D\n[b1-003]\nt=D\n");
    TParamList list;
    QString message;
    ASSERT_TRUE(list.Load(QStringLiteral("drive.ini"), QString(), message));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Name(0), QStringLiteral("b1-001"));
    EXPECT_EQ(list.Name(2), QStringLiteral("b1-003"));
}

TEST_F(ParamList, EditedSetIsWrittenBackWithOnlyTheChangedValues)
{
    WriteType();
    // The comment line and the [Other] section must survive the save untouched.
    WriteFile(ValuePath(), "; kept\n[Drive]\nb1-01=12.34\nC5=-10\n[Other]\nx=1\n");
    {
        TParamList list;
        QString message;
        ASSERT_TRUE(list.Load(QStringLiteral("drive.ini"), QStringLiteral("drivevalues.ini"), message, QStringLiteral("Drive")));
        // WriteValue stores at once, and writing the factory 50 empties the entry.
        list.WriteValue(list.IndexOf(QStringLiteral("b1-01")), 50, message); // back to factory
        EXPECT_EQ(message, QStringLiteral("Write OK!"));
        // Bit 2 of b1-03, whose value is 0, gives 4.
        list.ParamByName(QStringLiteral("b1-03"))->SetBit(2, true);
        // A difference of 1e-12 cannot show at the two decimals of des=2, so no entry is written.
        list.ParamByName(QStringLiteral("d4"))->SetValue(0.0001234567 + 1e-12); // factory at 2 decimals
        list.ParamByName(QStringLiteral("d3"))->SetValue(77);                   // lives in the device
        list.ParamByName(QStringLiteral("d1"))->SetValue(3);                     // read only
        // C5 was stored at -10, its factory value, so the save empties that entry as well.
        EXPECT_TRUE(list.SaveAll(message)) << message.toStdString();
    }
    EXPECT_EQ(IniValue(ValuePath(), "Drive", "b1-01"), QString()); // emptied, not left behind
    EXPECT_EQ(IniValue(ValuePath(), "Drive", "b1-03"), QStringLiteral("4"));
    EXPECT_EQ(IniValue(ValuePath(), "Drive", "C5"), QString());
    for (const char *untouched : {"b1-02", "d1", "d3", "d4"})
        EXPECT_EQ(IniValue(ValuePath(), "Drive", untouched), QStringLiteral("<none>")) << untouched;
    EXPECT_EQ(IniValue(ValuePath(), "Other", "x"), QStringLiteral("1"));
    EXPECT_TRUE(ReadFile(ValuePath()).startsWith("; kept\n"));

    // A parameter at its factory value follows a new factory value of the type file.
    WriteType(QByteArray(kTypeFile).replace("f=50\n", "f=60\n"));
    Touch(TypePath(), 3600);
    TParamList again;
    QString message;
    ASSERT_TRUE(again.Load(QStringLiteral("drive.ini"), QStringLiteral("drivevalues.ini"), message, QStringLiteral("Drive")));
    EXPECT_DOUBLE_EQ(again.ValueByName(QStringLiteral("b1-01")), 60);
    EXPECT_DOUBLE_EQ(again.ValueByName(QStringLiteral("b1-03")), 4);
}

TEST_F(ParamList, CacheReadsBackExactlyAndFollowsTheTypeFile)
{
    WriteType();
    WriteFile(ValuePath(), "[Drive]\nb1-01=12.34\n");
    QString message;
    TParamList parsed;
    ASSERT_TRUE(parsed.Load(QStringLiteral("drive.ini"), QStringLiteral("drivevalues.ini"), message, QStringLiteral("Drive")));
    // The first parse writes the cache drive.ktr beside the type file.
    ASSERT_TRUE(QFileInfo::exists(CachePath()));

    TParamList cached;
    ASSERT_TRUE(cached.Load(QStringLiteral("drive.ini"), QStringLiteral("drivevalues.ini"), message, QStringLiteral("Drive")));
    EXPECT_TRUE(cached.LoadedFromCache());
    EXPECT_EQ(Snapshot(cached), Snapshot(parsed)); // a factory of 0.0001234567 with 2 decimals too
    EXPECT_EQ(cached.Model(), parsed.Model());

    // The type file changes (even to an older time stamp): parsed again, the cache rewritten.
    WriteType(QByteArray(kTypeFile).replace("n=Torque limit", "n=Torque limit, motoring"));
    // The time stamp moves back an hour, yet the changed file is parsed again, so the reload does
    // not depend on a newer time.
    Touch(TypePath(), -3600);
    TParamList changed;
    ASSERT_TRUE(changed.Load(QStringLiteral("drive.ini"), QStringLiteral("drivevalues.ini"), message, QStringLiteral("Drive")));
    EXPECT_FALSE(changed.LoadedFromCache());
    EXPECT_EQ(changed.ParamByName(QStringLiteral("C5"))->Expl(), QStringLiteral("Torque limit, motoring"));
    TParamList fromNewCache;
    ASSERT_TRUE(fromNewCache.Load(QStringLiteral("drive.ini"), QStringLiteral("drivevalues.ini"), message, QStringLiteral("Drive")));
    EXPECT_TRUE(fromNewCache.LoadedFromCache());
    EXPECT_EQ(Snapshot(fromNewCache), Snapshot(changed));

    // Without its type file the set still starts from the cache.
    QFile::remove(TypePath());
    TParamList cacheOnly;
    ASSERT_TRUE(cacheOnly.Load(QStringLiteral("drive.ini"), QStringLiteral("drivevalues.ini"), message, QStringLiteral("Drive")));
    EXPECT_EQ(Snapshot(cacheOnly), Snapshot(changed));
}

TEST_F(ParamList, DamagedCacheIsDroppedForTheTypeFile)
{
    WriteType();
    QString message;
    TParamList parsed;
    ASSERT_TRUE(parsed.Load(QStringLiteral("drive.ini"), QString(), message));
    // The cache bytes from a clean parse are what each damaged version must be replaced with.
    const QByteArray good = ReadFile(CachePath());
    const QList<QByteArray> lines = good.split('\n');

    const QByteArray damaged[] = {
        good.left(good.size() / 2),                                // cut off
        QByteArray(good).replace("b1-02,b1-02,L", "b1-02,b1-02"),  // a field missing
        QByteArray(good).replace(",0.01,", ",zero,"),              // a number that is none
        QByteArray(good).replace("KTR2", "KTR1"),                  // another program's cache
        lines[0] + "\n" + lines[1] + "\n" + lines[1] + "\n",       // a line given twice
        QByteArray("\xff\xfe garbage"),
        QByteArray(),
    };
    // For each damage the load must still succeed from the type file and give the same list.
    for (const QByteArray &bytes : damaged) {
        WriteFile(CachePath(), bytes);
        TParamList list;
        ASSERT_TRUE(list.Load(QStringLiteral("drive.ini"), QString(), message)) << bytes.left(40).toStdString();
        EXPECT_FALSE(list.LoadedFromCache()) << bytes.left(40).toStdString();
        EXPECT_EQ(Snapshot(list), Snapshot(parsed)) << bytes.left(40).toStdString();
        EXPECT_EQ(ReadFile(CachePath()), good); // rewritten whole
    }
}

TEST_F(ParamList, BadFilesGiveClearTextsAndChangeNothing)
{
    QString message;
    TParamList none;
    EXPECT_FALSE(none.Load(QStringLiteral("drive.ini"), QString(), message));
    EXPECT_EQ(message, QStringLiteral("No type file drive.ini"));
    EXPECT_EQ(none.Count(), 0);

    // A type file that cannot be read: no list, no cache.
    WriteType();
    // With all permissions removed the open fails for most users, but not for one who can read any
    // file, so the checks run only when the open really fails.
    QFile::setPermissions(TypePath(), QFileDevice::Permissions());
    if (!QFile(TypePath()).open(QIODevice::ReadOnly)) {
        TParamList unreadable;
        EXPECT_FALSE(unreadable.Load(QStringLiteral("drive.ini"), QString(), message));
        EXPECT_TRUE(message.startsWith(QStringLiteral("Can't read type file drive.ini"))) << message.toStdString();
        EXPECT_EQ(unreadable.Count(), 0);
        EXPECT_FALSE(QFileInfo::exists(CachePath()));
    }
    // Permissions are given back so the file can be written again below.
    QFile::setPermissions(TypePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Values and type entries that are no numbers: factory values, named in the warnings; the
    // value file is left as it was.
    WriteType(QByteArray(kTypeFile).replace("m=0.01", "m=one hundredth"));
    // Both the non-numeric multiplier and the value fast give a warning. b1-01 falls back to its
    // factory 50 and a multiplier of 1, while C5=-3 is read normally.
    const QByteArray values = "[Drive]\nb1-01=fast\nC5=-3\n";
    WriteFile(ValuePath(), values);
    TParamList bad;
    ASSERT_TRUE(bad.Load(QStringLiteral("drive.ini"), QStringLiteral("drivevalues.ini"), message, QStringLiteral("Drive")));
    EXPECT_DOUBLE_EQ(bad.ValueByName(QStringLiteral("b1-01")), 50);
    EXPECT_DOUBLE_EQ(bad.ParamByName(QStringLiteral("b1-01"))->Mult(), 1);
    EXPECT_DOUBLE_EQ(bad.ValueByName(QStringLiteral("C5")), -3);
    ASSERT_EQ(bad.Warnings().size(), 2);
    EXPECT_TRUE(bad.Warnings().join('\n').contains(QStringLiteral("b1-01=fast is no number")));
    // The message names one warning and counts the other as "and 1 more".
    EXPECT_TRUE(message.contains(QStringLiteral("and 1 more")));
    // Loading leaves the value file as it was, bad entry included.
    EXPECT_EQ(ReadFile(ValuePath()), values);
}

TEST_F(ParamList, ParamsSetsAndTheirRegistry)
{
    WriteType();
    TParams set;
    // Before Init the set has no parameters, so LastMessage says "No param!" and Param(0) is null.
    EXPECT_EQ(set.LastMessage(), QStringLiteral("No param!"));
    EXPECT_EQ(set.Param(0), nullptr);
    ASSERT_TRUE(set.Init(QStringLiteral("Inv1"), QStringLiteral("drive.ini"), QStringLiteral("Drive"), QStringLiteral("drivevalues.ini")));
    EXPECT_EQ(set.Model(), QStringLiteral("Drive X1"));
    // ReadValue(0) gives the first parameter, b1-01, at its factory 50, and clears LastMessage.
    EXPECT_DOUBLE_EQ(set.ReadValue(0), 50);
    EXPECT_EQ(set.LastMessage(), QString());
    // An index past the list gives 0 and sets "No param!" again.
    EXPECT_DOUBLE_EQ(set.Value(99), 0);
    EXPECT_EQ(set.LastMessage(), QStringLiteral("No param!"));
    // SetBit writes at once: bit 1 of b1-03, set on its own, stores 2.
    set.SetBit(2, 1, true);
    EXPECT_EQ(set.LastMessage(), QStringLiteral("Write OK!"));
    EXPECT_EQ(IniValue(ValuePath(), "Drive", "b1-03"), QStringLiteral("2"));

    TAllParams &all = AllParams();
    // The registry is reached through a shared accessor, so it is cleared before and after use,
    // and other tests find it empty.
    all.Clear();
    TParams other;
    other.SetFormName(QStringLiteral("Beckhoff"));
    // Inserting at 1 into an empty registry leaves slot 0 null. Add then appends at 2, so Count is
    // 3.
    all.Insert(1, &set);
    all.Add(&other);
    EXPECT_EQ(all.Count(), 3);
    EXPECT_EQ(all.At(0), nullptr);
    // Lookups match names exactly: Inv1 is found and inv1 is not, and the second set is found by
    // its form name Beckhoff.
    EXPECT_EQ(all.Find(QStringLiteral("Inv1")), &set);
    EXPECT_EQ(all.IndexOf(QStringLiteral("Beckhoff")), 2);
    EXPECT_EQ(all.IndexOf(QStringLiteral("inv1")), -1);
    all.Clear();
}
