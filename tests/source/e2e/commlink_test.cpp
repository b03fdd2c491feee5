// The external database link in the running program: the demo site's link switched on, with
// the test module (it journals its calls into the site's folder) in place of the demo one.
#include <gtest/gtest.h>

#include <QFile>

#include "programprocess.h"

namespace {

class CommLinkProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(p_.Valid());
        QString error;
        ASSERT_TRUE(p_.PrepareSite(&error)) << error.toStdString();
        const QString section = QStringLiteral("FormCommunicate-Params");
        ASSERT_TRUE(p_.SetIni(section, QStringLiteral("EditDLLName"), QStringLiteral(COMMTEST_MODULE)));
        ASSERT_TRUE(p_.SetIni(section, QStringLiteral("CBUseCommunication"), QStringLiteral("1")));
        ASSERT_TRUE(p_.SetIni(section, QStringLiteral("CBLoadLibrary"), QStringLiteral("1")));
    }
    QStringList Journal() const
    {
        QFile f(p_.Path(QStringLiteral("commtest.journal")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    std::string Why() const
    {
        return (QStringLiteral("journal:\n") + Journal().join(QLatin1Char('\n')) + QStringLiteral("\nlog:\n") +
                p_.LogTail())
            .toStdString();
    }

    TProgramProcess p_;
};

// Loaded at start: the module gets the log's functions (its own line is in the log file), the
// window knows it, and the module goes when the program ends.
TEST_F(CommLinkProcess, TheModuleLoadsAtStartAndGoesAtExit)
{
    QString error;
    ASSERT_TRUE(p_.Start(&error)) << error.toStdString();
    EXPECT_EQ(p_.Get(QStringLiteral("FormCommunicate.LoadedModule")), QStringLiteral(COMMTEST_MODULE));
    EXPECT_TRUE(p_.WaitUntil([&] { return p_.LogTail(100000).contains(QLatin1String("Comm test module ready")); }, 20000))
        << Why();
    const QStringList atStart = Journal();
    ASSERT_FALSE(atStart.isEmpty());
    EXPECT_EQ(atStart.first(), QStringLiteral("load"));
    EXPECT_EQ(atStart.count(QStringLiteral("CommTellErrorPointer(register,post)")), 1) << Why();
    EXPECT_EQ(p_.Quit(), 0) << Why();
    const QStringList atEnd = Journal();
    ASSERT_FALSE(atEnd.isEmpty());
    EXPECT_EQ(atEnd.last(), QStringLiteral("unload")) << Why();
    EXPECT_EQ(atEnd.count(QStringLiteral("load")), 1);
}

// What the program tells the module as it runs: the order taken at start, once, and log
// lines of the types sent on as "Log: " lines (here the line's events and the module's own
// type, switched on in the error options).
TEST_F(CommLinkProcess, TheModuleHearsTheOrderOnceAndTheLog)
{
    for (const char *key : {"Error_ctmExt", "Error_ldExt"})
        ASSERT_TRUE(p_.SetIni(QStringLiteral("FormErrorOpt-Params"), QLatin1String(key), QStringLiteral("1")));
    QString error;
    ASSERT_TRUE(p_.Start(&error)) << error.toStdString();
    EXPECT_TRUE(p_.WaitUntil([&] { return !Journal().filter(QStringLiteral("CommInformOrderIn(")).isEmpty(); }, 20000))
        << Why();
    EXPECT_EQ(p_.Quit(), 0) << Why();
    const QStringList journal = Journal();
    EXPECT_EQ(journal.filter(QStringLiteral("CommInformOrderIn(")).size(), 1) << Why();
    EXPECT_FALSE(journal.filter(QStringLiteral("CommTellString(Log: ")).isEmpty()) << Why();
}

} // namespace
