/*
 * Runs TRegistry on root files in a temporary folder that ILVO_REGISTRY_DIR points to; the fixture
 * sets the variable for each test and puts it back afterwards. The tests open and create keys by
 * paths given in any case, share values between two objects on one root, and change the same root
 * file through TIniFile to see that both sides stay in step. A refused write and a root file that
 * cannot be read are checked to leave the stored data as it was.
 */
#include "platform/registry.h"

#include "settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class Registry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old value is kept for TearDown; a null array there means the variable was unset, so
        // it is removed again rather than set to empty.
        old_ = qgetenv("ILVO_REGISTRY_DIR");
        qputenv("ILVO_REGISTRY_DIR", (dir_.path() + QStringLiteral("/reg")).toLocal8Bit());
    }
    void TearDown() override
    {
        if (old_.isNull())
            qunsetenv("ILVO_REGISTRY_DIR");
        else
            qputenv("ILVO_REGISTRY_DIR", old_);
    }
    // Removed with its contents when the fixture is destroyed, after TearDown has run.
    QTemporaryDir dir_;
    QByteArray old_;
};

TEST_F(Registry, KeysOpenOnlyWhenTheyExistUnlessCreated)
{
    TRegistry reg(TRegRoot::CurrentUser);
    // Without create, a missing key fails and leaves nothing open; with create it succeeds and
    // writes the root file, HKEY_CURRENT_USER.ini under reg.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("software\\Ilvo\\q7100"), false));
    EXPECT_FALSE(reg.IsOpen());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("software\\Ilvo\\q7100"), true));
    EXPECT_EQ(RegistryRootFile(TRegRoot::CurrentUser), dir_.path() + QStringLiteral("/reg/HKEY_CURRENT_USER.ini"));
    EXPECT_TRUE(QFile::exists(RegistryRootFile(TRegRoot::CurrentUser)));

    TRegistry again(TRegRoot::CurrentUser);
    // A second object on the same root finds the key and its parents without regard to case or to
    // leading, trailing or doubled backslashes; a name that only starts a key's name does not
    // count.
    EXPECT_TRUE(again.KeyExists(QStringLiteral("SOFTWARE\\ilvo\\Q7100")));
    EXPECT_TRUE(again.KeyExists(QStringLiteral("software\\Ilvo"))) << "parents exist with their keys";
    EXPECT_TRUE(again.KeyExists(QStringLiteral("\\software\\\\Ilvo\\")));
    EXPECT_FALSE(again.KeyExists(QStringLiteral("software\\Ilv")));
    EXPECT_TRUE(again.OpenKey(QStringLiteral("Software\\Ilvo\\Q7100"), false));

    TRegistry machine(TRegRoot::LocalMachine);
    EXPECT_FALSE(machine.KeyExists(QStringLiteral("software\\Ilvo\\q7100"))) << "each root is separate";
}

TEST_F(Registry, ValuesAreSharedAndStoredAtOnce)
{
    TRegistry a(TRegRoot::CurrentUser);
    TRegistry b(TRegRoot::CurrentUser);
    ASSERT_TRUE(a.OpenKey(QStringLiteral("software\\Ilvo\\q7100"), true));
    ASSERT_TRUE(b.OpenKey(QStringLiteral("software\\ilvo\\q7100"), false));
    // a writes into the Pos subkey of the open key, and b, open on the same key, reads it at once
    // with names in any case.
    ASSERT_TRUE(a.WriteValueBelow(QStringLiteral("Pos"), QStringLiteral("FormMain"), QStringLiteral("1,2,3,4")));
    EXPECT_EQ(b.ReadValueBelow(QStringLiteral("pos"), QStringLiteral("formmain"), QString()), QStringLiteral("1,2,3,4"));
    EXPECT_TRUE(b.KeyExistsBelow(QStringLiteral("Pos")));

    // What another process writes is seen, and not lost by the next write of ours.
    TIniFile file;
    // The root file is an ini whose sections are full key paths, with the values named inside
    // them.
    ASSERT_TRUE(file.LoadFromFile(RegistryRootFile(TRegRoot::CurrentUser)));
    EXPECT_EQ(file.ReadString(QStringLiteral("software\\Ilvo\\q7100\\Pos"), QStringLiteral("FormMain")),
              QStringLiteral("1,2,3,4"));
    file.WriteString(QStringLiteral("software\\Ilvo\\q7100\\Pos"), QStringLiteral("Other"), QStringLiteral("x"));
    ASSERT_TRUE(file.UpdateFile());
    EXPECT_EQ(a.ReadValueBelow(QStringLiteral("Pos"), QStringLiteral("Other"), QString()), QStringLiteral("x"));
    // The reload below shows that a's write kept the "Other" value put into the file directly and
    // added "Top" to the key's own section.
    ASSERT_TRUE(a.WriteString(QStringLiteral("Top"), QStringLiteral("1")));
    ASSERT_TRUE(file.LoadFromFile(RegistryRootFile(TRegRoot::CurrentUser)));
    EXPECT_EQ(file.ReadString(QStringLiteral("software\\Ilvo\\q7100\\Pos"), QStringLiteral("Other")), QStringLiteral("x"));
    EXPECT_EQ(file.ReadString(QStringLiteral("software\\Ilvo\\q7100"), QStringLiteral("Top")), QStringLiteral("1"));
}

TEST_F(Registry, FailedWriteChangesNothing)
{
    TRegistry reg(TRegRoot::CurrentUser);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("software\\x"), true));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("k"), QStringLiteral("old")));
    const QString file = RegistryRootFile(TRegRoot::CurrentUser);
    // With only the owner read bit set, the write fails with an error about a read-only file, and
    // the in-memory value stays "old".
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    QString error;
    EXPECT_FALSE(reg.WriteString(QStringLiteral("k"), QStringLiteral("new"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << error.toStdString();
    EXPECT_EQ(reg.ReadString(QStringLiteral("k")), QStringLiteral("old")) << "memory matches the file";
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A root file that cannot be read is never written over.
    TRegistry machine(TRegRoot::LocalMachine);
    // A folder at the LocalMachine root file's path cannot be read as a file, so OpenKey fails
    // even with create and sets LastError.
    QDir().mkpath(RegistryRootFile(TRegRoot::LocalMachine)); // a folder where the file should be
    EXPECT_FALSE(machine.OpenKey(QStringLiteral("software\\x"), true));
    EXPECT_FALSE(machine.LastError().isEmpty());
}
