#include "orders/addroll.h"
#include "orders/datam.h"
#include "orders/mastertables.h"
#include "orders/materialcolor.h"
#include "orders/rolls.h"
#include "orders/selectroll.h"
#include "production/sheetbooking.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/prompt.h"

#include "source/programsandbox.h"
#include "source/writetable.h"
#include "support/eventually.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The demo site's tables in a program folder of their own: order 1001 needs ST05/RED and has
// R1001 reserved; R1002 is ST07/GRN (reserved for 1002), R1003 AL07/WHT (reserved for 1003 here).
class CoilTest : public ProgramSandbox
{
protected:
    void SetUp() override
    {
        ProgramSandbox::SetUp();
        const QString site = qEnvironmentVariable("ILVO_SOURCE_DIR") + "/site/xml";
        QDir().mkpath(Path("xml"));
        for (const QString &f : QDir(site).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(site + "/" + f, Path("xml/" + f)));
        SetTableDataFolder(Path("xml"));
        TMemTable *reserved = MasterTable("QueryAllOrderRoll");
        ASSERT_TRUE(reserved->Insert());
        reserved->SetValue("OrderNr", "1003");
        reserved->SetValue("RollNr", "R1003");
        ASSERT_TRUE(reserved->Post());
        ASSERT_TRUE(SaveDataSet(*reserved));
    }
    void TearDown() override
    {
        SetChooseMaterialHook(nullptr);
        DeleteRoll() = TDeleteRoll();
        ProgramSandbox::TearDown();
        SetTableDataFolder(QStringLiteral("xml"));
    }
    // A coil as its file holds it (a fresh read), field by field; empty map when missing.
    QVariantMap RollOnDisk(const QString &coil)
    {
        TMemTable t;
        EXPECT_TRUE(t.LoadFromFile(Path("xml/Rolls.xml")));
        QVariantMap m;
        if (t.Locate("RollNr", {coil}))
            for (const char *f : {"Material", "Color", "Capacity", "Used", "InDate", "LastUsedDate", "Location", "DTime"})
                m[f] = t.Value(QLatin1String(f));
        return m;
    }
    int ReservationsOnDisk(const QString &coil)
    {
        TMemTable t;
        EXPECT_TRUE(t.LoadFromFile(Path("xml/orderroll.xml")));
        t.SetFilter("RollNr=" + QuoteStr(coil));
        t.SetFiltered(true);
        return t.RecordCount();
    }
    static void Click(QObject *window, const char *name)
    {
        auto *c = window->findChild<TControl *>(QLatin1String(name));
        ASSERT_NE(c, nullptr) << name;
        c->Click();
    }
    static void Type(QObject *window, const char *name, const QString &text)
    {
        auto *e = window->findChild<TEdit *>(QLatin1String(name));
        ASSERT_NE(e, nullptr) << name;
        e->SetText(text);
    }
    // Runs `script` once the modal window of that class is up (the window itself is modal, so
    // the test acts from inside its loop).
    template <class T>
    static void WhenShown(std::function<void(T *)> script)
    {
        auto *timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, script] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<T *>(w); f && f->isVisible()) {
                    timer->stop();
                    timer->deleteLater();
                    script(f);
                    return;
                }
        });
        timer->start();
    }

    TMaterialColor needed_{"ST05", "RED"};
};

} // namespace

// The OK of the coil window, one press at a time: what it does with the edit's text, the
// empty mode and the page on show, and whether the coil is checked at all.
TEST(RollOkStep, DecidesByTextModeAndPage)
{
    using A = TRollOkStep;
    struct Case
    {
        const char *text;
        bool emptyMode;
        TRollPage shown;
        int check; // what CheckRoll would say
        A::TAction action;
        const char *coil;
        TRollPage page;
        bool checked;
    } cases[] = {
        {"", false, TRollPage::None, rcRight, A::Stay, "", TRollPage::None, false},
        {"   ", false, TRollPage::None, rcRight, A::Stay, "", TRollPage::None, false},
        {"-", false, TRollPage::None, rcRight, A::EmptyMode, "", TRollPage::None, false},
        {" - ", true, TRollPage::None, rcRight, A::EmptyMode, "", TRollPage::None, false},
        {"R1003", true, TRollPage::None, rcRight, A::Close, "-R1003", TRollPage::None, false},
        {"-R1003", true, TRollPage::None, rcRight, A::Close, "-R1003", TRollPage::None, false},
        {"-R7", false, TRollPage::None, rcNoRoll, A::Close, "-R7", TRollPage::None, false},
        {"R1001", false, TRollPage::None, rcRight, A::Close, "R1001", TRollPage::None, true},
        {" R1001 ", false, TRollPage::None, rcRight, A::Close, "R1001", TRollPage::None, true},
        {"R1004", false, TRollPage::None, rcNotReserved, A::ShowPage, "", TRollPage::RightMaterial, true},
        {"R1002", false, TRollPage::None, rcWrongMaterial, A::ShowPage, "", TRollPage::WrongMaterial, true},
        {"R1002", false, TRollPage::None, rcNoOrder, A::ShowPage, "", TRollPage::NoOrder, true},
        {"R9999", false, TRollPage::None, rcNoRoll, A::ShowPage, "", TRollPage::NoRoll, true},
        // OK again on a page: yellow accepts the coil, red goes back to the list.
        {"R1004", false, TRollPage::RightMaterial, rcNotReserved, A::Close, "R1004", TRollPage::None, false},
        {"R1002", false, TRollPage::WrongMaterial, rcWrongMaterial, A::BackToList, "", TRollPage::None, false},
        {"R1002", false, TRollPage::NoOrder, rcNoOrder, A::BackToList, "", TRollPage::None, false},
        {"R9999", false, TRollPage::NoRoll, rcNoRoll, A::BackToList, "", TRollPage::None, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.emptyMode ? " empty mode" : "") + " page " + std::to_string(int(c.shown)));
        bool checked = false;
        const TRollOkStep s = RollOkStep(c.text, c.emptyMode, c.shown, [&](const QString &coil) {
            checked = true;
            EXPECT_EQ(coil, QString(c.text).trimmed());
            return c.check;
        });
        EXPECT_EQ(s.Action, c.action);
        EXPECT_EQ(s.Coil, c.coil);
        EXPECT_EQ(s.Page, c.page);
        EXPECT_EQ(checked, c.checked);
    }
}

TEST_F(CoilTest, CheckRollAgainstOrderAndMaterial)
{
    TMemTable *rolls = MasterTable("QueryAllRolls");
    ASSERT_TRUE(rolls->Insert());
    rolls->SetValue("RollNr", "R1004");
    rolls->SetValue("Material", "st05"); // letter case does not count
    rolls->SetValue("Color", "Red");
    ASSERT_TRUE(rolls->Post());
    const TMaterialColor st05red("ST05", "RED"), st05any("ST05", ""), al07("AL07", "WHT");
    struct Case
    {
        const char *coil, *order;
        const TMaterialColor *wanted;
        int result;
    } cases[] = {
        {"R1001", "1001", &st05red, rcRight},
        {"R1004", "1001", &st05red, rcNotReserved},  // right material, but 1001 has its own coil
        {"R1002", "1001", &st05red, rcWrongMaterial},
        {"R9999", "1001", &st05red, rcNoRoll},
        {"R1002", "1002", &st05red, rcRight},        // reserved wins over the material
        {"R1004", "4711", &st05red, rcRight},        // no reservations: the material decides
        {"R1002", "4711", &st05red, rcNoOrder},
        {"R1002", "0", &st05red, rcWrongMaterial},
        {"R1002", "", nullptr, rcRight},
        {"R1002", "0", &st05any, rcRight},           // an incomplete wanted value accepts any coil
        {"R1004", "0", &al07, rcWrongMaterial},
        {"R100*", "1001", &st05red, rcNoRoll},       // "*" is no wildcard in a coil number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.coil) + " for " + c.order);
        EXPECT_EQ(CheckRoll(c.coil, c.order, c.wanted), c.result);
    }
    TMaterialColor fromRoll;
    EXPECT_TRUE(MaterialFromRoll("R1003", &fromRoll));
    EXPECT_EQ(fromRoll.AsText(), "AL07;WHT");
    EXPECT_FALSE(MaterialFromRoll("R9999", &fromRoll));
    EXPECT_EQ(RollCount(), 4);
}

TEST(RollNumberText, KeypadKeepsTheTextsLength)
{
    struct Case
    {
        const char *text;
        qint64 was, number;
        const char *result;
    } cases[] = {
        {"R0099", 99, 100, "R0100"}, {"R0099", 99, 12345, "R12345"}, {"R-12", 12, 7, "R-07"},
        {"Hall", 0, 3, "Hall3"},     {"", 0, 42, "42"},             {"0005", 5, 6, "0006"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TrailingNumber(c.text), c.was);
        EXPECT_EQ(WithTrailingNumber(c.text, c.number), c.result);
    }
}

// Ctrl+R's window on the demo: the order's coil, a coil of another material, an unknown coil
// added with the needed material and the default capacity, and taken.
TEST_F(CoilTest, SelectWrongAndUnknownCoilThenAddIt)
{
    TScopedPrompts prompts;
    TFormSelectRoll window;
    QString coil = "R1001";
    bool sawOrderView = false;
    WhenShown<TFormSelectRoll>([&](TFormSelectRoll *w) {
        sawOrderView = w->ShowMode() == TFormSelectRoll::smOrder && w->Rolls()->RecordCount() == 1 &&
                       w->Rolls()->Text("RollNr") == "R1001" && w->Banner().isEmpty();
        EXPECT_EQ(w->Caption(), "Select roll");
        Type(w, "EditRoll", "R1002");
        Click(w, "ButtonOK");
        EXPECT_EQ(w->ShownPage(), TRollPage::WrongMaterial);
        auto *text = w->findChild<TLabel *>("PageWrongText");
        EXPECT_TRUE(text->Caption().contains("This roll does not belong to this order.\nEven the material or color is wrong!"));
        Click(w, "ButtonOK");
        EXPECT_EQ(w->ShownPage(), TRollPage::None);
        Type(w, "EditRoll", "R9999");
        Click(w, "ButtonOK");
        EXPECT_EQ(w->ShownPage(), TRollPage::NoRoll);
        WhenShown<TFormAddRoll>([](TFormAddRoll *add) {
            EXPECT_EQ(add->Caption(), "Add new roll");
            Click(add, "ButtonOK");
        });
        Click(w, "ButtonAddRoll");
        // The added coil is right for the material but not reserved: the yellow page.
        EXPECT_EQ(w->ShownPage(), TRollPage::RightMaterial);
        EXPECT_TRUE(w->findChild<TLabel *>("PageRightText")->Caption().contains("Anyway the material and color is correct!"));
        Click(w, "ButtonOK");
    });
    EXPECT_TRUE(window.SelectRoll("1001", &needed_, 0, false, coil));
    EXPECT_TRUE(sawOrderView);
    EXPECT_EQ(coil, "R9999");
    EXPECT_FALSE(window.QueryRoll());
    EXPECT_EQ(prompts->Unexpected(), 0);
    const QVariantMap added = RollOnDisk("R9999");
    EXPECT_EQ(added.value("Material").toString(), "ST05");
    EXPECT_EQ(added.value("Color").toString(), "RED");
    EXPECT_EQ(added.value("Capacity").toDouble(), 300000);
    EXPECT_EQ(added.value("Used").toDouble(), 0);
    EXPECT_EQ(added.value("InDate").toDate(), QDate::currentDate());
}

// "-" switches to the empty mode; the coil named then comes back as "-R1003", and removing it
// writes it to both record tables and takes it and its reservations out of the files.
TEST_F(CoilTest, EmptyCoilIsRecordedAndRemoved)
{
    TFormSelectRoll window;
    QString coil;
    WhenShown<TFormSelectRoll>([&](TFormSelectRoll *w) {
        Type(w, "EditRoll", "-");
        Click(w, "ButtonOK");
        EXPECT_TRUE(w->EmptyMode());
        EXPECT_EQ(w->Caption(), "Select roll that has became empty");
        EXPECT_EQ(w->ShowMode(), TFormSelectRoll::smAll);
        EXPECT_EQ(w->Rolls()->RecordCount(), 3);
        Type(w, "EditRoll", "R1003");
        Click(w, "ButtonOK");
    });
    ASSERT_TRUE(window.SelectRoll("1001", &needed_, 0, false, coil));
    EXPECT_EQ(coil, "-R1003");

    int told = 0;
    DeleteRoll().Notification = [&](const QString &c) {
        EXPECT_EQ(c, "R1003");
        ++told;
        return true;
    };
    ASSERT_TRUE(RollEmpty(coil));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(RollOnDisk("R1003").isEmpty());
    EXPECT_EQ(ReservationsOnDisk("R1003"), 0);
    EXPECT_EQ(ReservationsOnDisk("R1001"), 1);
    const QStringList comma = ReadText(Path("xml/rrolls.txt")).remove('\r').split('\n', Qt::SkipEmptyParts);
    const QStringList tab = ReadText(Path("xml/rrolls2.txt")).remove('\r').split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(comma.size(), 2) << ReadText(Path("xml/rrolls.txt")).toStdString();
    ASSERT_EQ(tab.size(), 2);
    EXPECT_EQ(comma[0], "DTime,RollNr,Material,Color,Capacity,InDate,LastUsedDate,Used,Location,Empty,Dtime");
    EXPECT_EQ(tab[0], QString(comma[0]).replace(',', '\t'));
    const QStringList f = SplitCommaText(comma[1]);
    ASSERT_EQ(f.size(), 11);
    EXPECT_EQ(f[1], "R1003");
    EXPECT_EQ(f[4], "300000");
    EXPECT_EQ(f[8], "Hall B");
    EXPECT_EQ(f[9], "1");
    EXPECT_EQ(f[10].size(), 18);
    EXPECT_TRUE(f[10].startsWith(QDate::currentDate().toString("yyyyMMdd ")));
    EXPECT_EQ(tab[1].split('\t'), f);
}

// The notification asked first may keep the coil; told afterwards, its answer is the result.
// A coil that does not exist is an error that changes nothing.
TEST_F(CoilTest, RollEmptyNotificationAndErrors)
{
    TScopedPrompts prompts;
    struct Case
    {
        bool informBefore, answer, result, removed;
    } cases[] = {{true, false, false, false}, {true, true, true, true}, {false, false, false, true}};
    const char *coils[] = {"R1001", "R1002", "R1003"};
    for (int i = 0; i < 3; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(i);
        DeleteRoll().InformBefore = c.informBefore;
        DeleteRoll().Notification = [&](const QString &) { return c.answer; };
        EXPECT_EQ(RollEmpty(QString("-") + coils[i]), c.result);
        EXPECT_EQ(RollOnDisk(coils[i]).isEmpty(), c.removed);
    }
    EXPECT_TRUE(RollEmpty(""));
    DeleteRoll() = TDeleteRoll();
    EXPECT_FALSE(RollEmpty("R4242"));
    ASSERT_EQ(prompts->Asked().size(), 1);
    EXPECT_TRUE(prompts->Asked()[0].text.contains("The roll does not exist!"));
    EXPECT_FALSE(QFile::exists(Path("xml/rrolls.txt")) && ReadText(Path("xml/rrolls.txt")).contains("R4242"));
}

// The views: an order without reservations opens on its material with the yellow banner; an
// empty wanted colour matches every colour of the material; a material no coil has falls to
// all coils with the red banner.
TEST_F(CoilTest, ViewsAndBanners)
{
    TMemTable *reserved = MasterTable("QueryAllOrderRoll");
    ASSERT_EQ(DeleteMatching(*reserved, "OrderNr='1003'"), 1);
    struct Case
    {
        const char *order;
        TMaterialColor wanted;
        TFormSelectRoll::TShowMode mode;
        const char *banner;
        int rows;
    } cases[] = {
        {"1001", {"ST05", "RED"}, TFormSelectRoll::smOrder, "", 1},
        {"1003", {"AL07", "WHT"}, TFormSelectRoll::smMaterial, "No roll for this order", 1},
        {"0", {"st05", ""}, TFormSelectRoll::smMaterial, "", 1},
        {"0", {"", "grn"}, TFormSelectRoll::smMaterial, "", 1},
        {"0", {"", ""}, TFormSelectRoll::smMaterial, "", 3},
        {"0", {"CU10", ""}, TFormSelectRoll::smAll, "No roll with that material", 3},
        {"1003", {"CU10", "RED"}, TFormSelectRoll::smAll, "No roll with that material", 3},
    };
    TFormSelectRoll window;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.order) + " " + c.wanted.AsText().toStdString());
        QString coil;
        WhenShown<TFormSelectRoll>([&](TFormSelectRoll *w) {
            EXPECT_EQ(w->ShowMode(), c.mode);
            EXPECT_EQ(w->Banner(), c.banner);
            EXPECT_EQ(w->Rolls()->RecordCount(), c.rows);
            Click(w, "ButtonCancel");
        });
        EXPECT_FALSE(window.SelectRoll(c.order, &c.wanted, 0, false, coil));
        EXPECT_EQ(coil, "");
    }
    // The banner's button: the needed material without a coil.
    QString coil = "R1003";
    WhenShown<TFormSelectRoll>([&](TFormSelectRoll *w) { Click(w, "ButtonNeededMaterial"); });
    const TMaterialColor cu("CU10", "RED");
    EXPECT_TRUE(window.SelectRoll("1003", &cu, 0, false, coil));
    EXPECT_EQ(coil, "");
}

// "Add new roll": the keypad on the number keeps its length, capacity in metres, a number
// that exists already is refused and nothing is stored, Cancel stores nothing.
TEST_F(CoilTest, AddRollWindow)
{
    TScopedPrompts prompts;
    prompts->Answer(mrOk, 100);   // RollNr: R0099 -> R0100
    prompts->Answer(mrOk, 250);   // Capacity/m
    prompts->Answer(mrOk, QDate(2024, 3, 1)); // In date
    prompts->Answer(mrOk);        // the error of an existing number
    SetChooseMaterialHook([](TMaterialColor *v, bool) {
        v->SetValues("AL07", "WHT");
        return true;
    });
    WhenShown<TFormAddRoll>([&](TFormAddRoll *w) {
        w->EditField("RollNr");
        EXPECT_EQ(w->findChild<TEdit *>("EditRollNr")->Text(), "R0100");
        w->EditField("Capacity");
        w->EditField("InDate");
        w->EditField("Material");
        Type(w, "EditRollNr", "R1001");
        Click(w, "ButtonOK");
        EXPECT_TRUE(w->isVisible()) << "an existing number closes the window";
        Type(w, "EditRollNr", "R0100");
        Type(w, "EditLocation", "Hall C");
        Click(w, "ButtonOK");
    });
    EXPECT_EQ(AddRoll("R0099", needed_), "R0100");
    ASSERT_EQ(prompts->Asked().size(), 4);
    EXPECT_EQ(prompts->Asked()[0].values.value("prompt").toString(), "RollNr");
    EXPECT_EQ(prompts->Asked()[1].values.value("prompt").toString(), "Capacity/m");
    EXPECT_EQ(prompts->Asked()[2].values.value("prompt").toString(), "Roll came in");
    const QVariantMap r = RollOnDisk("R0100");
    EXPECT_EQ(r.value("Capacity").toDouble(), 250000);
    EXPECT_EQ(r.value("InDate").toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(r.value("Material").toString(), "AL07");
    EXPECT_EQ(r.value("Color").toString(), "WHT");
    EXPECT_EQ(r.value("Location").toString(), "Hall C");
    EXPECT_EQ(RollOnDisk("R1001").value("Material").toString(), "ST05");

    WhenShown<TFormAddRoll>([&](TFormAddRoll *w) { Click(w, "ButtonCancel"); });
    EXPECT_EQ(AddRoll("R5555", needed_), "");
    EXPECT_TRUE(RollOnDisk("R5555").isEmpty());
    EXPECT_EQ(RollCount(), 4);

    // "-" turns the window to the empty mode; the number then comes back with "-" and goes.
    WhenShown<TFormAddRoll>([&](TFormAddRoll *w) {
        Type(w, "EditRollNr", "-");
        Click(w, "ButtonOK");
        EXPECT_EQ(w->Caption(), "Select roll that has became empty");
        Type(w, "EditRollNr", "R0100");
        Click(w, "ButtonOK");
    });
    EXPECT_EQ(AddRoll("R7777", needed_), "-R0100");
    EXPECT_TRUE(RollOnDisk("R0100").isEmpty());
    EXPECT_TRUE(RollOnDisk("R7777").isEmpty());
}

// Five sheets booked with R1001 in the machine raise its Used by their gross lengths, each to a
// whole millimetre; an unknown coil is left alone.
TEST_F(CoilTest, BookedSheetsUseStripOfTheCoil)
{
    TDataM data;
    TSheetBooking booking(&data, nullptr);
    const double gross[] = {1800.4, 1800.5, 1799.6, 2000.0, 1234.49};
    double expected = 120000;
    for (double g : gross) {
        TSheetBookingRequest q;
        q.Count = false;
        q.CutModel = false;
        q.Record.Time = QDateTime::currentDateTime();
        q.Record.OrderNr = "1001";
        q.Record.Nr = 2;
        q.Record.Len = 1800;
        q.Record.Cut = g;
        q.Record.Brutto = g;
        q.Record.RollNr = "R1001";
        ASSERT_TRUE(booking.Book(q)) << booking.Error().toStdString();
        expected += std::round(g);
    }
    const QVariantMap r = RollOnDisk("R1001");
    EXPECT_EQ(r.value("Used").toDouble(), expected);
    EXPECT_EQ(r.value("LastUsedDate").toDate(), QDate::currentDate());
    EXPECT_TRUE(r.value("DTime").toString().startsWith(QDate::currentDate().toString("yyyyMMdd ")));

    EXPECT_FALSE(BookRollUse("R9999", 100));
    EXPECT_FALSE(BookRollUse("", 100));
    EXPECT_FALSE(BookRollUse("R1002", std::nan("")));
    EXPECT_EQ(RollOnDisk("R1002").value("Used").toDouble(), 0);
    EXPECT_TRUE(RollOnDisk("R9999").isEmpty());
}
