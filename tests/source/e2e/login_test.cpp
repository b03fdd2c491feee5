// The login gate with the program started as a process: the demo site's first user has no id
// and works at once; a first user with an id brings the users window up modally before any
// machine window exists, and Cancel or "Exit" there ends the program without writing settings.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "programprocess.h"
#include "support/files.h"

namespace {

class Login : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(p_.Valid());
        QString error;
        ASSERT_TRUE(p_.PrepareSite(&error)) << error.toStdString();
    }
    std::string Why() { return (p_.LogTail() + QStringLiteral("\n--- stderr:\n") + QString::fromLocal8Bit(p_.Errors())).toStdString(); }
    TProgramProcess p_;
};

TEST_F(Login, DemoOperatorWorksWithoutTheUsersWindowAtTheLevelsOfTheSite)
{
    QString error;
    ASSERT_TRUE(p_.Start(&error)) << error.toStdString() << Why();
    EXPECT_EQ(p_.Get(QStringLiteral("FormUsers.Caption")), QStringLiteral("Curent user oper"));
    EXPECT_EQ(p_.Get(QStringLiteral("FormUsers.Visible")), QStringLiteral("False"));
    EXPECT_EQ(p_.Get(QStringLiteral("FormQ7100.ButtonUser.Caption")), QStringLiteral("oper"));
    // Level 4: the line is run; the service tab needs 6 in the site's security file.
    EXPECT_EQ(p_.Get(QStringLiteral("FormQ7100.ButtonBatchRun.Enabled")), QStringLiteral("True"));
    EXPECT_EQ(p_.Get(QStringLiteral("FormQ7100.TabService.Enabled")), QStringLiteral("False"));
    EXPECT_EQ(p_.Get(QStringLiteral("FormQ7100.ButtonStop.Enabled")), QStringLiteral("True"));
    EXPECT_EQ(p_.Quit(), 0) << Why();
}

TEST_F(Login, FirstUserWithAnIdIsAskedAndLeavingEndsWithoutSettings)
{
    for (const char *button : {"ButtonCancel", "ButtonExit"}) {
        SCOPED_TRACE(button);
        // The supervisor first.
        WriteBytes(p_.Path(QStringLiteral("xml/users.xml")),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>\n"
                   "<FIELD attrname=\"Nr\" fieldtype=\"r8\"/>\n"
                   "<FIELD attrname=\"Name\" fieldtype=\"string\" WIDTH=\"30\"/>\n"
                   "<FIELD attrname=\"Nick name\" fieldtype=\"string\" WIDTH=\"10\"/>\n"
                   "<FIELD attrname=\"Passwd\" fieldtype=\"r8\"/>\n"
                   "<FIELD attrname=\"SecLevel\" fieldtype=\"i4\"/></FIELDS>\n"
                   "<PARAMS/></METADATA>\n<ROWDATA>\n"
                   "<ROW Nr=\"1\" Name=\"Supervisor\" Nick_x0020_name=\"super\" Passwd=\"-1806439063\" SecLevel=\"6\"/>\n"
                   "<ROW Nr=\"2\" Name=\"Operator\" Nick_x0020_name=\"oper\" SecLevel=\"4\"/>\n"
                   "</ROWDATA></DATAPACKET>\n");
        const QByteArray ini = ReadBytes(p_.Path(QStringLiteral("q7100.ini")));
        ASSERT_FALSE(ini.isEmpty());
        QString error;
        ASSERT_TRUE(p_.Start(&error)) << error.toStdString() << Why();
        EXPECT_EQ(p_.Get(QStringLiteral("FormUsers.Visible")), QStringLiteral("True"));
        EXPECT_EQ(p_.Get(QStringLiteral("FormUsers.Caption")), QStringLiteral("Users"));
        // No machine window exists while the login asks.
        bool ok = true;
        p_.Get(QStringLiteral("FormQ7100.Caption"), &ok);
        EXPECT_FALSE(ok);
        p_.Command(QStringLiteral("click FormUsers.") + QLatin1String(button), 2000);
        EXPECT_EQ(p_.WaitForEnd(), 0) << Why();
        EXPECT_EQ(ReadBytes(p_.Path(QStringLiteral("q7100.ini"))), ini);
        EXPECT_FALSE(QDir(p_.Path(QStringLiteral("registry"))).exists() &&
                     !QDir(p_.Path(QStringLiteral("registry"))).isEmpty());
        EXPECT_FALSE(p_.LogTail(400).contains(QStringLiteral("Load form: FormQ7100")));
    }
}

} // namespace
