// Users and access levels in the program: the personal id hash, the users window choosing a
// user with the right or a wrong id, ids that never reach the table in clear, renames that keep
// the id, bad users files, and the levels applied to the real main window and set in the
// security editor.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QLabel>
#include <QMouseEvent>
#include <QFile>
#include <QRandomGenerator>
#include <cstdint>
#include <limits>

#include "errors/errorlog.h"
#include "fields/qspeedbutton.h"
#include "orders/mastertables.h"
#include "orders/tablefiles.h"
#include "production/formq7100.h"
#include "security/qsecurity.h"
#include "security/securitycontrol.h"
#include "security/securityforform.h"
#include "settings/inifile.h"
#include "shell/application.h"
#include "shell/windowregistry.h"
#include "source/programsandbox.h"
#include "source/writetable.h"
#include "support/files.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"
#include "toolkit/speedbutton.h"
#include "dialogs/ask.h"
#include "users/formsecurity.h"
#include "users/formusers.h"
#include "users/idhash.h"

// Gives gtest a readable form for QString values, so a failing EXPECT_EQ on two QStrings prints
// them as quoted text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// ---- The personal id hash

// The hash written out step by step with 64-bit numbers and explicit masks, apart from the
// program's code.
std::int32_t ReferenceHash(std::int64_t p, const QByteArray &nick, const QByteArray &name, const TIdHashTable &t)
{
    // Every running sum is kept to its low 32 bits with this mask, so the reference wraps the way
    // a 32-bit unsigned sum would, without relying on integer overflow.
    const std::int64_t mask = 0xFFFFFFFFLL;
    std::int64_t s = 0;
    // Characters count from 1, and i % 4 picks the table entry: for a nick of five bytes the
    // entries used are 1, 2, 3, 0, 1.
    for (int i = 1; i <= nick.size(); ++i) {
        // The cast through unsigned char keeps bytes above 127 positive, so a Latin-1 byte such as
        // 0xC5 adds 197 and not a negative value.
        const std::int64_t c = static_cast<unsigned char>(nick[i - 1]);
        // In the nick loop only the low 32 bits of the id times the table entry are added,
        // whatever its sign.
        const std::int64_t product = (p * t[i % 4]) & mask;
        s = (s + product + 3 * i * c) & mask;
    }
    for (int i = 1; i <= name.size(); ++i) {
        const std::int64_t c = static_cast<unsigned char>(name[i - 1]);
        // In the name loop the product is not masked; only its remainder by 7 is used, so its sign
        // matters.
        const std::int64_t product = p * t[i % 4];
        // Takes the remainder of the absolute value and gives it the product's sign, which matches
        // truncating division: a product of -10 gives -3, not 4.
        std::int64_t r = (product < 0 ? -product : product) % 7;
        if (product < 0)
            r = -r;
        // A negative remainder added to s and then masked wraps modulo 2^32; the character term is
        // cut to below 1000000 before it is added.
        s = (s + r + (7 * i * c) % 1000000) & mask;
    }
    // Flips the low 24 bits only. For empty nick and name s stays 0, and the result is 16777215,
    // the third known case below.
    s ^= 0x00FFFFFF;
    // Turns the unsigned 32-bit sum into a signed int32 by subtracting 2^32 when bit 31 is set,
    // which is how negative expected hashes arise.
    return s >= 0x80000000LL ? std::int32_t(s - 0x100000000LL) : std::int32_t(s);
}

// Each known case is checked both against the program's IdHash and against the reference above, so
// a change in either one shows up.
TEST(IdHash, KnownValues)
{
    // Values worked out beside the program (the first one by hand: 10 + 291, 15 + 588, 3 + 693
    // make 1600, whose low 24 bits inverted are 16775615).
    struct Case
    {
        int id;
        const char *nick;
        const char *name;
        // The table is given per case, so extreme multipliers can be tried next to the table the
        // program uses.
        TIdHashTable table;
        std::int32_t hash;
    };
    // kIdHashMultipliers is the table the program's cases use; the first two cases use their own
    // tables.
    const TIdHashTable site = kIdHashMultipliers;
    // The second case mixes the int32 minimum and maximum with -1 and 1, so it exercises both
    // signs of the product in the name loop and the masking in the nick loop.
    const Case cases[] = {
        {5, "ab", "c", {1, 2, 3, 4}, 16775615},
        {9999, "zzzz", "", {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), -1, 1}, -16770878},
        {0, "", "", site, 16777215},
        {2222, "super", "Supervisor", site, -1806439063},
        {7100, "serv", "Service", site, -26132363},
        {9999, "oper", "Operator", site, 1690736091},
        {1, "a", "b", site, -1631026557},
        // Latin-1 bytes above 127.
        {1234, "\xC5ke", "\xC5ke \xD6" "berg", site, -1212946068},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nick);
        // fromLatin1 maps each byte to the character with the same code, so the QString given to
        // IdHash and the raw bytes given to the reference stand for the same text.
        const QString nick = QString::fromLatin1(c.nick), name = QString::fromLatin1(c.name);
        EXPECT_EQ(IdHash(c.id, nick, name, c.table), c.hash);
        EXPECT_EQ(ReferenceHash(c.id, QByteArray(c.nick), QByteArray(c.name), c.table), c.hash);
    }
    // And over many names and ids, against the reference.
    QRandomGenerator random(7100);
    // With a fixed seed the 2000 random cases are the same on every run, so any failure can be
    // repeated by its index n.
    for (int n = 0; n < 2000; ++n) {
        QByteArray nick, name;
        // Nicks of 0 to 10 bytes and names of 0 to 30 bytes, every byte value 0 to 255, including
        // zero and values above 127.
        for (int i = int(random.bounded(11)); i > 0; --i)
            nick.append(char(random.bounded(256)));
        for (int i = int(random.bounded(31)); i > 0; --i)
            name.append(char(random.bounded(256)));
        TIdHashTable t;
        // Each multiplier takes a full random 32-bit value, negative ones included.
        for (auto &m : t)
            m = std::int32_t(random.generate());
        // Ids stay within 0 to 9999, the range the keypad allows.
        const int id = int(random.bounded(10000));
        ASSERT_EQ(IdHash(id, nick, name, t), ReferenceHash(id, nick, name, t)) << n;
    }
}

TEST(IdHash, OnlyAWholeNumberMatches)
{
    // The stored hash is held as a double, the way the users table keeps it.
    const double hash = IdHash(2222, QStringLiteral("super"), QStringLiteral("Supervisor"));
    // A match is accepted both from the number and from its text with no decimals.
    EXPECT_TRUE(PasswdMatches(hash, 2222, QStringLiteral("super"), QStringLiteral("Supervisor")));
    EXPECT_TRUE(PasswdMatches(QString::number(hash, 'f', 0), 2222, QStringLiteral("super"), QStringLiteral("Supervisor")));
    // Changing the id by one, or only the case of the nick, has to make the match fail.
    EXPECT_FALSE(PasswdMatches(hash, 2223, QStringLiteral("super"), QStringLiteral("Supervisor")));
    EXPECT_FALSE(PasswdMatches(hash, 2222, QStringLiteral("Super"), QStringLiteral("Supervisor")));
    // Refused values: a fractional number, one off by exactly 2^32 (equal to the hash in its low
    // 32 bits), text that is no number, NaN, infinity, a null variant and an empty string.
    for (const QVariant &bad : {QVariant(hash + 0.5), QVariant(hash + 4294967296.0), QVariant(QStringLiteral("abc")),
                                QVariant(std::numeric_limits<double>::quiet_NaN()), QVariant(std::numeric_limits<double>::infinity()),
                                QVariant(), QVariant(QString())})
        EXPECT_FALSE(PasswdMatches(bad, 2222, QStringLiteral("super"), QStringLiteral("Supervisor"))) << bad.toString().toStdString();
    // Only a null variant counts as having no id; a stored 0.0 is still an id.
    EXPECT_FALSE(HasPasswd(QVariant()));
    EXPECT_TRUE(HasPasswd(0.0));
}

// ---- The users window

double Hash(int id, const char *nick, const char *name)
{
    // Uses the three-argument IdHash, the same call whose results the demo table stores.
    return IdHash(id, QString::fromLatin1(nick), QString::fromLatin1(name));
}

// Each test gets a sandbox with its own xml folder, error log file and application object; the
// users window is made per test through MakeUsers.
class Users : public ProgramSandbox
{
protected:
    // The table folder must point into the sandbox before any window loads users.xml, and the
    // classes must be registered before a registry window can be created.
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        QDir().mkpath(Path("xml"));
        SetTableDataFolder(Path("xml"));
        log_ = std::make_unique<TErrorLog>(Path("errorlog.txt"));
        RegisterProgramClasses();
        app_ = std::make_unique<TApplicationObject>();
    }
    // Tears down in the reverse order of SetUp and points the table folder back at its relative
    // default, so later tests do not read this sandbox.
    void TearDown() override
    {
        app_.reset();
        log_.reset();
        SetTableDataFolder(QStringLiteral("xml"));
        ProgramSandbox::TearDown();
    }
    // Operator has no Passwd and is the first row; Supervisor and Service store only the hash of
    // ids 2222 and 7100, never the ids themselves.
    void DemoUsers()
    {
        WriteTable("users.xml", {{{"Nr", 1.0}, {"Name", "Operator"}, {"Nick name", "oper"}, {"SecLevel", 4}},
                                 {{"Nr", 2.0}, {"Name", "Supervisor"}, {"Nick name", "super"},
                                  {"Passwd", Hash(2222, "super", "Supervisor")}, {"SecLevel", 6}},
                                 {{"Nr", 3.0}, {"Name", "Service"}, {"Nick name", "serv"},
                                  {"Passwd", Hash(7100, "serv", "Service")}, {"SecLevel", 10}}});
    }
    // EXPECT_NE rather than ASSERT_NE, because gtest's fatal assertions only work in functions
    // that return void; callers check the returned pointer themselves.
    TFormUsers *MakeUsers()
    {
        QString error;
        // WindowSteps().at(1) is the registry step that makes the users window, and its creation
        // error is reported with the failure.
        users_ = qobject_cast<TFormUsers *>(CreateRegistryWindow(WindowSteps().at(1), &error));
        EXPECT_NE(users_, nullptr) << error.toStdString();
        // The notice hook counts each time the window reports a chosen user or a wish to leave.
        if (users_)
            users_->SetNoticeHook([this] { ++notices_; });
        return users_;
    }
    QString Log()
    {
        // Drains the log first so that entries still held in memory reach the file before it is
        // read.
        log_->Drain();
        return QString::fromUtf8(ReadBytes(Path("errorlog.txt")));
    }
    // Reads users.xml again from disk, so the value returned is what was saved, not what the
    // window holds in memory.
    QVariant Stored(const char *nick, const char *field)
    {
        TMemTable t;
        t.LoadFromFile(Path("xml/users.xml"));
        return t.Lookup(QStringLiteral("Nick name"), {QLatin1String(nick)}, QLatin1String(field));
    }

    std::unique_ptr<TErrorLog> log_;
    std::unique_ptr<TApplicationObject> app_;
    TScopedPrompts prompts_;
    TFormUsers *users_ = nullptr;
    int notices_ = 0;
};

// The first row has no id, so Login takes it without asking and the window stays hidden.
TEST_F(Users, FirstUserWithoutIdLogsInAtOnce)
{
    DemoUsers();
    ASSERT_NE(MakeUsers(), nullptr);
    EXPECT_EQ(users_->Caption(), QStringLiteral("Users"));
    ASSERT_TRUE(users_->Login());
    EXPECT_TRUE(prompts_->Asked().isEmpty());
    EXPECT_FALSE(users_->isVisible());
    EXPECT_EQ(users_->CurrentNick(), QStringLiteral("oper"));
    EXPECT_EQ(users_->UserLevel(), 4);
    EXPECT_EQ(users_->Security()->UserSecurityLevel(), 4);
    EXPECT_EQ(users_->Caption(), QStringLiteral("Curent user oper"));
    // The shell's gate is the window's while it exists.
    const TUserChoice c = LoginUser();
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.nick, QStringLiteral("oper"));
    EXPECT_EQ(c.level, 4);
    EXPECT_EQ(notices_, 0); // the start-up takes the result itself
}

// The keypad is scripted: each prompts_->Answer queues the reply to the next question.
TEST_F(Users, ChangingUserAsksTheIdMaskedAndAppliesTheLevel)
{
    DemoUsers();
    ASSERT_NE(MakeUsers(), nullptr);
    ASSERT_TRUE(users_->Login());
    users_->ShowUsers();
    EXPECT_TRUE(users_->isVisible());
    EXPECT_TRUE(users_->HideTimer()->Enabled());
    // The users window hides itself again after 10000 ms unless a choice is made.
    EXPECT_EQ(users_->HideTimer()->Interval(), 10000);

    // A wrong id: the user stays, the window stays and its timer runs again.
    ASSERT_TRUE(users_->LocateNick(QStringLiteral("SUPER")));
    prompts_->Answer(mrOk, 1111.0);
    // 1111 is not the id whose hash is stored for super, so the choice fails and nothing is
    // reported.
    EXPECT_FALSE(users_->ChooseUser());
    EXPECT_EQ(users_->CurrentNick(), QStringLiteral("oper"));
    EXPECT_TRUE(users_->isVisible());
    EXPECT_TRUE(users_->HideTimer()->Enabled());
    EXPECT_EQ(notices_, 0);
    // Cancel on the keypad: the same.
    prompts_->Answer(mrCancel);
    EXPECT_FALSE(users_->ChooseUser());
    EXPECT_EQ(users_->UserLevel(), 4);

    // The right id.
    prompts_->Answer(mrOk, 2222.0);
    EXPECT_TRUE(users_->ChooseUser());
    // The last question asked is the id keypad: masked, limited to 0 to 9999, with the nick in its
    // text.
    const TPromptRequest asked = prompts_->Asked().last();
    EXPECT_EQ(asked.kind, QStringLiteral("number"));
    EXPECT_EQ(asked.text, QStringLiteral("super: Give personal id"));
    EXPECT_TRUE(asked.values.value("masked").toBool());
    EXPECT_EQ(asked.values.value("min").toDouble(), 0.0);
    EXPECT_EQ(asked.values.value("max").toDouble(), 9999.0);
    EXPECT_EQ(users_->CurrentNick(), QStringLiteral("super"));
    EXPECT_EQ(users_->Security()->UserSecurityLevel(), 6);
    EXPECT_EQ(users_->Caption(), QStringLiteral("Curent user super"));
    EXPECT_FALSE(users_->isVisible());
    EXPECT_EQ(notices_, 1);
    const TUserChoice c = users_->Choice();
    EXPECT_TRUE(c.ok);
    EXPECT_FALSE(c.leave);
    EXPECT_EQ(c.level, 6);

    // Choosing the current user asks nothing and only reports.
    const int questions = int(prompts_->Asked().size());
    users_->ShowUsers();
    EXPECT_TRUE(users_->ChooseUser());
    EXPECT_EQ(prompts_->Asked().size(), questions);
    EXPECT_EQ(notices_, 2);
    // A user without id is chosen without a question.
    users_->ShowUsers();
    ASSERT_TRUE(users_->LocateNick(QStringLiteral("oper")));
    EXPECT_TRUE(users_->ChooseUser());
    EXPECT_EQ(prompts_->Asked().size(), questions);
    EXPECT_EQ(users_->UserLevel(), 4);

    // "Exit" reports the wish to leave.
    users_->ShowUsers();
    users_->Exit();
    EXPECT_TRUE(users_->ExitChosen());
    EXPECT_TRUE(users_->Choice().leave);
    // Notices so far: 1 for super, 2 for super chosen again, 3 for oper, 4 for Exit.
    EXPECT_EQ(notices_, 4);

    // No id typed ever reaches the log.
    const QString log = Log();
    for (const char *id : {"1111", "2222"})
        EXPECT_FALSE(log.contains(QLatin1String(id))) << log.toStdString();
}

// Makes super the current user and then moves the cursor to serv, so the question must take the
// current user and not the row under the cursor.
TEST_F(Users, ProgramsPasswordQuestionAsksTheCurrentUsersId)
{
    DemoUsers();
    ASSERT_NE(MakeUsers(), nullptr);
    ASSERT_TRUE(users_->Login());
    ASSERT_TRUE(users_->LocateNick(QStringLiteral("super")));
    prompts_->Answer(mrOk, 2222.0);
    ASSERT_TRUE(users_->ChooseUser());
    ASSERT_TRUE(users_->LocateNick(QStringLiteral("serv"))); // the cursor elsewhere
    users_->hide();

    // "CondAskPasswd" asks the widget service for kind "userpassword"; the keypad is scripted.
    RegisterDialogPrompts();
    QStringList asked;
    double typed = 0;
    // The "number" dialog stands in for the keypad; it checks that the entry is masked and returns
    // whatever typed holds at that moment.
    TWidgetPrompts::RegisterDialog(QStringLiteral("number"), [&](const TPromptRequest &r) {
        asked << r.text;
        EXPECT_TRUE(r.values.value("masked").toBool());
        return TPromptAnswer{mrOk, typed};
    });
    // SetPromptService hands back the service it replaces, which is put back at the end of the
    // test.
    auto scripted = SetPromptService(std::make_unique<TWidgetPrompts>());
    TPromptRequest question;
    question.kind = QStringLiteral("userpassword");
    typed = 2222;
    EXPECT_TRUE(Prompts().Ask(question).value.toBool());
    typed = 7100;
    // 7100 is serv's id, not super's, so it is refused even though it is a valid id for another
    // user.
    EXPECT_FALSE(Prompts().Ask(question).value.toBool());
    // A question of a program that was stopped meanwhile is no right answer.
    typed = 2222;
    // When the question reports itself abandoned it is refused before any keypad is shown, so only
    // two texts are recorded.
    question.abandoned = [] { return true; };
    EXPECT_FALSE(Prompts().Ask(question).value.toBool());
    SetPromptService(std::move(scripted));
    EXPECT_EQ(asked.value(0), QStringLiteral("super: Give personal id"));
    EXPECT_EQ(asked.size(), 2); // the abandoned question shows no keypad
}

// Calls the timer handler directly instead of waiting the ten seconds.
TEST_F(Users, AutoHideCapturesTheNextPress)
{
    DemoUsers();
    ASSERT_NE(MakeUsers(), nullptr);
    ASSERT_TRUE(users_->Login());
    users_->ShowUsers();
    users_->TimerHideTimer(nullptr);
    EXPECT_FALSE(users_->isVisible());
    EXPECT_TRUE(users_->Capturing());
    // Any press anywhere brings the window back and goes nowhere else.
    TPanel elsewhere;
    elsewhere.show();
    int clicks = 0;
    QObject::connect(&elsewhere, &TPanel::OnClick, [&] { ++clicks; });
    // A left press sent straight to another panel: the window takes it to show itself again, and
    // the panel never sees a click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&elsewhere, &press);
    EXPECT_TRUE(users_->isVisible());
    EXPECT_FALSE(users_->Capturing());
    EXPECT_TRUE(users_->HideTimer()->Enabled());
    EXPECT_EQ(clicks, 0);
}

// Questions in order are the old id, the new id, the new id again and, on a mismatch, a notice
// that takes a plain OK.
TEST_F(Users, ChangePasswdStoresTheHashOfTheNewIdTypedTwice)
{
    DemoUsers();
    ASSERT_NE(MakeUsers(), nullptr);
    ASSERT_TRUE(users_->Login());
    ASSERT_TRUE(users_->LocateNick(QStringLiteral("super")));
    const QVariant before = Stored("super", "Passwd");

    // The two new ids differ: nothing is stored.
    prompts_->Answer(mrOk, 2222.0);
    prompts_->Answer(mrOk, 4321.0);
    prompts_->Answer(mrOk, 4322.0);
    prompts_->Answer(mrOk);
    EXPECT_FALSE(users_->ChangePasswd());
    EXPECT_EQ(prompts_->Asked().at(1).text, QStringLiteral("super: Give NEW personal id"));
    EXPECT_EQ(prompts_->Asked().at(2).text, QStringLiteral("super: Write one more time"));
    EXPECT_EQ(prompts_->Asked().at(3).text, QStringLiteral("The two numbers did not match!"));
    EXPECT_EQ(Stored("super", "Passwd"), before);
    // A wrong old id: nothing more is asked.
    prompts_->Answer(mrOk, 1.0);
    EXPECT_FALSE(users_->ChangePasswd());
    EXPECT_EQ(prompts_->Asked().size(), 5);
    EXPECT_EQ(prompts_->Asked().last().text, QStringLiteral("super: Give OLD id"));

    prompts_->Answer(mrOk, 2222.0);
    prompts_->Answer(mrOk, 4321.0);
    prompts_->Answer(mrOk, 4321.0);
    EXPECT_TRUE(users_->ChangePasswd());
    // Only the hash of 4321 for super's nick and name is stored; after this the old id 2222 is
    // refused and 4321 chooses super.
    EXPECT_EQ(Stored("super", "Passwd").toDouble(), Hash(4321, "super", "Supervisor"));
    prompts_->Answer(mrOk, 2222.0);
    EXPECT_FALSE(users_->ChooseUser());
    prompts_->Answer(mrOk, 4321.0);
    EXPECT_TRUE(users_->ChooseUser());
    EXPECT_EQ(users_->CurrentNick(), QStringLiteral("super"));
    EXPECT_EQ(prompts_->Unexpected(), 0);
}

// Editing widens the window to show every column and narrows it again once the edit is posted.
TEST_F(Users, EditingShowsEveryColumnAndThePasswdCellCanOnlyBeCleared)
{
    DemoUsers();
    ASSERT_NE(MakeUsers(), nullptr);
    ASSERT_TRUE(users_->Login());
    TMemTable *t = users_->Users();
    ASSERT_TRUE(users_->LocateNick(QStringLiteral("super")));
    EXPECT_EQ(users_->Width(), TFormUsers::kNarrowWidth);
    ASSERT_TRUE(t->Edit());
    EXPECT_TRUE(users_->Editing());
    EXPECT_EQ(users_->Width(), TFormUsers::kWideWidth);
    // An id typed into the cell would be stored in clear: refused, the hash stays.
    ASSERT_TRUE(t->SetValue(QStringLiteral("Passwd"), 2222.0));
    ASSERT_TRUE(t->SetValue(QStringLiteral("SecLevel"), 7));
    prompts_->Answer(mrOk);
    EXPECT_TRUE(users_->PostEdit());
    EXPECT_FALSE(users_->Editing());
    EXPECT_EQ(users_->Width(), TFormUsers::kNarrowWidth);
    EXPECT_EQ(Stored("super", "Passwd").toDouble(), Hash(2222, "super", "Supervisor"));
    EXPECT_EQ(Stored("super", "SecLevel").toInt(), 7);
    // Checks the raw file too, so the typed id is found in no field value.
    EXPECT_FALSE(QString::fromUtf8(ReadBytes(Path("xml/users.xml"))).contains(QLatin1String("\"2222\"")));
    // Clearing is allowed: the user has no id any more.
    ASSERT_TRUE(t->Edit());
    ASSERT_TRUE(t->SetValue(QStringLiteral("Passwd"), QVariant()));
    EXPECT_TRUE(users_->PostEdit());
    EXPECT_FALSE(HasPasswd(Stored("super", "Passwd")));
    EXPECT_EQ(prompts_->Unexpected(), 0);
}

// The stored hash depends on nick and name, so renaming a user with an id needs the id to compute
// a new hash.
TEST_F(Users, RenamingAUserWithAnIdAsksItFirstAndKeepsItWorking)
{
    DemoUsers();
    ASSERT_NE(MakeUsers(), nullptr);
    ASSERT_TRUE(users_->Login());
    TMemTable *t = users_->Users();
    ASSERT_TRUE(users_->LocateNick(QStringLiteral("super")));

    // Without the right id the rename is not posted.
    ASSERT_TRUE(t->Edit());
    ASSERT_TRUE(t->SetValue(QStringLiteral("Nick name"), QStringLiteral("boss")));
    // A wrong id, then an OK for the notice: the rename is dropped and the edit ends.
    prompts_->Answer(mrOk, 1.0);
    prompts_->Answer(mrOk);
    EXPECT_FALSE(users_->PostEdit());
    EXPECT_EQ(prompts_->Asked().at(0).text, QStringLiteral("super: Give personal id"));
    EXPECT_TRUE(Stored("boss", "Nr").isNull());
    EXPECT_FALSE(users_->Editing());

    ASSERT_TRUE(t->Edit());
    ASSERT_TRUE(t->SetValue(QStringLiteral("Nick name"), QStringLiteral("boss")));
    ASSERT_TRUE(t->SetValue(QStringLiteral("Name"), QStringLiteral("The Boss")));
    prompts_->Answer(mrOk, 2222.0);
    EXPECT_TRUE(users_->PostEdit());
    // The hash is recomputed from the new nick and name with the same id, so 2222 still chooses
    // the renamed user.
    EXPECT_EQ(Stored("boss", "Passwd").toDouble(), Hash(2222, "boss", "The Boss"));
    ASSERT_TRUE(users_->LocateNick(QStringLiteral("boss")));
    prompts_->Answer(mrOk, 2222.0);
    EXPECT_TRUE(users_->ChooseUser());
    EXPECT_EQ(users_->CurrentNick(), QStringLiteral("boss"));
    // A user without id is renamed without a question.
    ASSERT_TRUE(users_->LocateNick(QStringLiteral("oper")));
    const int questions = int(prompts_->Asked().size());
    ASSERT_TRUE(t->Edit());
    ASSERT_TRUE(t->SetValue(QStringLiteral("Nick name"), QStringLiteral("op")));
    EXPECT_TRUE(users_->PostEdit());
    EXPECT_EQ(prompts_->Asked().size(), questions);
    EXPECT_EQ(prompts_->Unexpected(), 0);
}

TEST_F(Users, InsertedUserGetsTheNextNrAndGoesAgainOnCancel)
{
    DemoUsers();
    ASSERT_NE(MakeUsers(), nullptr);
    ASSERT_TRUE(users_->Login());
    ASSERT_TRUE(users_->InsertUser());
    EXPECT_TRUE(users_->Editing());
    // The new row takes Nr 4, one above the highest Nr of the three demo users.
    EXPECT_EQ(users_->Users()->Value(QStringLiteral("Nr")).toInt(), 4);
    EXPECT_EQ(users_->Users()->RecordCount(), 4);
    // Cancel removes the inserted row both in memory and on disk.
    users_->ButtonCancelClick(nullptr);
    EXPECT_FALSE(users_->Editing());
    EXPECT_EQ(users_->Users()->RecordCount(), 3);
    TMemTable onDisk;
    onDisk.LoadFromFile(Path("xml/users.xml"));
    EXPECT_EQ(onDisk.RecordCount(), 3);
}

// Every kind of unusable users file must still let Login succeed, but with no user, level 0 and an
// entry naming users.xml in the log.
TEST_F(Users, BadUsersFilesLeaveNobodyAtLevelZero)
{
    struct Case
    {
        const char *what;
        // For "missing" and "no rows" no bytes are written here.
        QByteArray bytes; // empty name: no file
        bool write;
    };
    const Case cases[] = {
        {"missing", {}, false},
        {"empty", {}, true},
        {"damaged", "<?xml version=\"1.0\"?><DATAPACKET><METADATA><FIELDS><FIELD attrname=\"Nr\"", true},
        {"not a table", "hello", true},
        {"no rows", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Path("xml/users.xml"));
        if (c.write)
            WriteBytes(Path("xml/users.xml"), c.bytes);
        // "no rows" is a valid table written with no records, so it goes through WriteTable and
        // not WriteBytes.
        if (QLatin1String(c.what) == QLatin1String("no rows"))
            WriteTable("users.xml", {});
        ASSERT_NE(MakeUsers(), nullptr);
        EXPECT_TRUE(users_->Login());
        EXPECT_TRUE(users_->CurrentNick().isEmpty());
        EXPECT_EQ(users_->UserLevel(), 0);
        EXPECT_EQ(users_->Security()->UserSecurityLevel(), 0);
        EXPECT_TRUE(Log().contains(QStringLiteral("users.xml"))) << Log().toStdString();
        // With nobody in the table, choosing does nothing and asks no question.
        EXPECT_FALSE(users_->ChooseUser());
        EXPECT_TRUE(prompts_->Asked().isEmpty());
        // The window, the log file and the log's contents are cleared, so each case starts fresh
        // and its log check sees only its own entries.
        delete users_;
        users_ = nullptr;
        QFile::remove(Path("errorlog.txt"));
        log_->Clear();
    }
}

// ---- Access levels on the program's windows

class Levels : public Users
{
protected:
    // Copies the site tree from the source folder into the sandbox with the same relative paths,
    // then drops q7100.sec so each test writes its own security levels.
    void SetUp() override
    {
        Users::SetUp();
        UseSimulatedMachine();
        const QString site = qEnvironmentVariable("ILVO_SOURCE_DIR") + QStringLiteral("/site");
        QDirIterator it(site, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = Path(QDir(site).relativeFilePath(from));
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(from, to);
        }
        QFile::remove(Path("q7100.sec")); // each test brings its own
    }
    // Only the listed registry windows are created, in registry order; the users window comes
    // first so the main window can be bound to it.
    void MakeMain()
    {
        ASSERT_NE(MakeUsers(), nullptr);
        for (const TWindowStep &step : WindowSteps()) {
            const QString name = QString::fromLatin1(step.name);
            if (!QStringList{"Ohjaus", "FSimu", "FormSimuParams", "ParkYas", "DataM", "FormQ7100"}.contains(name))
                continue;
            QString error;
            ASSERT_NE(CreateRegistryWindow(step, &error), nullptr) << step.name << ": " << error.toStdString();
        }
        main_ = FindWindowAs<TFormQ7100>(QStringLiteral("FormQ7100"));
        ASSERT_NE(main_, nullptr);
    }
    // Every control of the main window with its own Enabled and Visible.
    QHash<QString, QPair<bool, bool>> States() const
    {
        QHash<QString, QPair<bool, bool>> s;
        for (QObject *o : main_->OwnedComponents())
            if (auto *c = qobject_cast<TControl *>(o))
                s.insert(c->Name(), {c->Enabled(), c->Visible()});
        return s;
    }
    // Finds a control of the main window by name; the qobject_cast gives null if it is not of type
    // T.
    template <class T = TControl> T *Get(const char *name) const
    {
        return qobject_cast<T *>(FindComponent(main_, QLatin1String(name)));
    }
    // The default "-" tells a missing key apart from any stored level.
    QString StoredSec(const char *section, const char *key)
    {
        TIniFile ini(Path("q7100.sec"));
        return ini.ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("-"));
    }
    TFormQ7100 *main_ = nullptr;
};

// The trainee is the first row and has no id, so Login makes level 3 the current one.
TEST_F(Levels, LevelThreeSeesEveryMainWindowControlButUsesNoButton)
{
    WriteTable("users.xml", {{{"Nr", 1.0}, {"Name", "Trainee"}, {"Nick name", "trainee"}, {"SecLevel", 3}},
                             {{"Nr", 2.0}, {"Name", "Operator"}, {"Nick name", "oper"}, {"SecLevel", 4}}});
    MakeMain();
    ASSERT_TRUE(users_->Login());
    EXPECT_EQ(users_->UserLevel(), 3);
    const auto before = States();
    int notices = 0;
    QObject::connect(users_->Security(), &TSecurityControl::NotifySecurityScan, [&] { ++notices; });
    // Applying the levels is expected to send exactly one security scan notice.
    users_->ApplySecurity();
    EXPECT_EQ(notices, 1);
    ASSERT_NE(users_->Security()->BindingOf(main_), nullptr);
    EXPECT_EQ(users_->Security()->BindingOf(main_)->Name(), QStringLiteral("SecurityForForm1"));
    // The keypad window is never protected; the users window binds only its navigator and saver.
    EXPECT_EQ(users_->Security()->BindingOf(users_)->SecurityItems().size(), 2);

    const auto after = States();
    int buttons = 0;
    for (QObject *o : main_->OwnedComponents()) {
        auto *c = qobject_cast<TControl *>(o);
        if (!c)
            continue;
        const QString name = c->Name();
        SCOPED_TRACE(name.toStdString());
        // Levels only enable or disable at level 3, so no control is shown or hidden.
        EXPECT_EQ(after[name].second, before[name].second); // nothing shown or hidden
        const bool isButton = qobject_cast<TButton *>(c) || qobject_cast<TSpeedButton *>(c);
        // Buttons with a modal result or Cancel close dialogs, and they keep their state like
        // labels, panels and the four named controls.
        const bool dialogButton = qobject_cast<TButton *>(c) &&
                                  (qobject_cast<TButton *>(c)->ModalResult() != 0 || qobject_cast<TButton *>(c)->Cancel());
        const bool free = name == QLatin1String("ButtonStop") || name == QLatin1String("ButtonUser") ||
                          name == QLatin1String("PanelAina") || name == QLatin1String("NotebookDisplay");
        if (free || dialogButton || ClassNameOf(c) == QLatin1String("TLabel") || ClassNameOf(c) == QLatin1String("TPanel")) {
            EXPECT_EQ(after[name].first, before[name].first);
        } else if (isButton) {
            EXPECT_FALSE(after[name].first);
            ++buttons;
        }
    }
    EXPECT_GT(buttons, 30);
    EXPECT_TRUE(Get("ButtonStop")->Enabled());
    EXPECT_TRUE(Get("ButtonUser")->Enabled());
    EXPECT_TRUE(Get("LabelNotice")->Enabled());
    EXPECT_FALSE(Get("ButtonBatchRun")->Enabled());

    // Level 4 uses all: every button has what the window gave it.
    ASSERT_TRUE(users_->LocateNick(QStringLiteral("oper")));
    EXPECT_TRUE(users_->ChooseUser());
    // At level 4 the states match the snapshot exactly, so the earlier disabling is fully undone.
    EXPECT_EQ(States(), before);
}

TEST_F(Levels, LoweringAButtonInTheEditorLowersItsHigherPanelAndWritesBoth)
{
    WriteTable("users.xml", {{{"Nr", 1.0}, {"Name", "Operator"}, {"Nick name", "oper"}, {"SecLevel", 4}}});
    // PanelRun needs level 5, above the operator's 4, so it starts disabled.
    WriteBytes(Path("q7100.sec"), "[Security-FormQ7100]\nPanelRun=5;0\n");
    MakeMain();
    ASSERT_TRUE(users_->Login());
    users_->ApplySecurity();
    EXPECT_FALSE(Get("PanelRun")->Enabled());

    TFormSecurity *editor = ShowFormSecurity(users_, false);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Caption(), QStringLiteral("Security levels"));
    EXPECT_TRUE(editor->WindowNames().contains(QStringLiteral("FormQ7100")));
    EXPECT_FALSE(editor->WindowNames().contains(QStringLiteral("FormNumerotTR")));
    ASSERT_TRUE(editor->SelectWindow(QStringLiteral("FormQ7100")));
    ASSERT_TRUE(editor->SelectControl(QStringLiteral("ButtonBatchRun")));
    // The marker is checked only if the button itself is visible.
    EXPECT_TRUE(editor->Marker()->isVisible() || !Get("ButtonBatchRun")->isVisible());
    // ButtonBatchRun sits inside PanelRun; a level of 1 is below the panel's 5, so the panel is
    // lowered too and both keys are written.
    editor->SetLevel(1);
    EXPECT_EQ(StoredSec("Security-FormQ7100", "ButtonBatchRun"), QStringLiteral("1;0"));
    EXPECT_EQ(StoredSec("Security-FormQ7100", "PanelRun"), QStringLiteral("1;0"));
    // A container that was not higher is not written.
    EXPECT_EQ(StoredSec("Security-FormQ7100", "PanelOptions"), QStringLiteral("-"));
    editor->Close();
    EXPECT_TRUE(Get("PanelRun")->Enabled());

    // The level typed as a digit with "Quick Level", and a test level shown then put back.
    editor = ShowFormSecurity(users_, false);
    ASSERT_TRUE(editor->SelectWindow(QStringLiteral("FormQ7100")));
    ASSERT_TRUE(editor->SelectControl(QStringLiteral("ButtonSingleRun")));
    editor->SetQuickLevel(true);
    // With Quick Level on, the typed digit sets the level directly and saves it at once.
    EXPECT_TRUE(editor->TypeDigit(7));
    EXPECT_EQ(StoredSec("Security-FormQ7100", "ButtonSingleRun"), QStringLiteral("7;0"));
    // A test level applies only while the editor is open: at 0 ButtonOta is disabled, and closing
    // brings back the user's level 4.
    editor->SetTestLevel(0);
    EXPECT_EQ(users_->Security()->EffectiveLevel(), 0);
    EXPECT_FALSE(Get("ButtonOta")->Enabled());
    editor->Close();
    EXPECT_EQ(users_->Security()->EffectiveLevel(), 4);
    EXPECT_TRUE(Get("ButtonOta")->Enabled());
    // ButtonSingleRun keeps its saved level 7, above the operator's 4.
    EXPECT_FALSE(Get("ButtonSingleRun")->Enabled());

    // The file read again at the next start gives the same levels.
    TSecurityControl again;
    // A new TSecurityControl reads the file from disk, as it would at the next start.
    again.SetFileName(Path("q7100.sec"));
    EXPECT_EQ(again.File().ReadString(QStringLiteral("Security-FormQ7100"), QStringLiteral("PanelRun")), QStringLiteral("1;0"));
}

} // namespace
