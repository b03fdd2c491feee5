/*
 * Checks the case-insensitive path helpers against a real folder tree made in a temporary
 * directory, and the read-only test against a file's permission bits.
 */
#include "platform/filenames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FileNames, ResolvesExistingPartsWithoutRegardToCase)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir(root).mkpath(QStringLiteral("Site/Comm"));
    QFile f(root + QStringLiteral("/Site/Comm/BhParams.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    struct Case
    {
        QString in, out;
    };
    // Each part found on disk takes its stored case, parts not found keep the case given, and
    // empty or "." parts pass through as they are.
    const Case cases[] = {
        {root + "/site/comm/bhparams.INI", root + "/Site/Comm/BhParams.ini"},
        {root + "\\SITE\\comm\\BhParams.ini", root + "/Site/Comm/BhParams.ini"}, // '\' read as '/'
        {root + "/site/comm/new.ini", root + "/Site/Comm/new.ini"},              // file still to be made
        {root + "/site/Missing/Deeper/x.ini", root + "/Site/Missing/Deeper/x.ini"},
        {root + "/Site//comm/./bhparams.ini", root + "/Site//Comm/./BhParams.ini"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResolvePathNoCase(c.in), c.out) << c.in.toStdString();

    // A relative path is resolved from the current folder and comes back relative, so the test
    // moves into root and returns to the old folder afterwards.
    const QString old = QDir::currentPath();
    QDir::setCurrent(root);
    EXPECT_EQ(ResolvePathNoCase(QStringLiteral("site\\COMM\\bhparams.ini")), QStringLiteral("Site/Comm/BhParams.ini"));
    EXPECT_TRUE(FileExistsNoCase(QStringLiteral("SITE/comm/BHPARAMS.ini")));
    EXPECT_FALSE(FileExistsNoCase(QStringLiteral("site/comm"))) << "a folder is no file";
    QDir::setCurrent(old);
}

TEST(FileNames, ReadOnlyMeansNoWriteBitForTheOwner)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/x.ini");
    EXPECT_FALSE(IsReadOnlyFile(path)) << "missing";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(IsReadOnlyFile(path));
    // Only the owner and other read bits are left, so the file counts as read-only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    EXPECT_TRUE(IsReadOnlyFile(path)); // also for a user who could write it anyway
}
