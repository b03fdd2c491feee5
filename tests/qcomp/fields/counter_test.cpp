/*
 * Tests the TCounter and TProgCounter number fields: the shown, stored and integer forms that
 * Desim and IniDesim give, when AfterChange fires, text that is not a number, colours while
 * disabled, captions taken from names, and the gauge position. ChangeLog records each AfterChange
 * value, and LocaleGuard fixes the locale so that separators are known. MakeCounterWindow builds
 * the FormCnt window from a layout text, and its section FormCnt-Params is what the settings tests
 * read and write. The last test has a worker thread set the value while the GUI thread shows it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "dialogs/numtext.h"
#include "fields/counter.h"
#include "qcomp/settings/settingsfixture.h"
#include "toolkit/form.h"

namespace {

// Every AfterChange, as the handlers see it.
struct ChangeLog
{
    // Connects with the counter as context, so the handler runs in the counter's thread. The
    // ChangeLog must outlive every emission, because the lambda captures `this`.
    explicit ChangeLog(TCounter *c)
    {
        QObject::connect(c, &TCounter::AfterChange, c, [this](QObject *, double &v) {
            values.push_back(v);
            v = -999; // a handler's change must not reach the field
        });
    }
    // The values that AfterChange passed, in the order the events came.
    std::vector<double> values;
};

// Restores the default locale that was in force when the guard was made. `saved_` is built before
// the constructor body runs, so it holds the old default and not `l`.
class LocaleGuard
{
public:
    explicit LocaleGuard(const QLocale &l) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(saved_); }

private:
    // Default-constructed, this is the default locale taken before the constructor sets the new
    // one.
    QLocale saved_;
};

// CounterLength has Desim 2, IniDesim 3 and no caption, so its caption comes from its name.
// CounterTotal has a caption of its own, which must win over the name.
const char *kCounterWindow = R"(object FormCnt: TForm
  Width = 300
  Height = 200
  object CounterLength: TCounter
    Left = 8
    Top = 8
    Width = 200
    Height = 30
    LabelWidth = 80
    Desim = 2
    IniDesim = 3
  end
  object CounterTotal: TCounter
    Left = 8
    Top = 48
    Caption = 'Total time'
  end
end)";

// A window that frees its components first thing in its destructor, as windows whose
// components need the window's members do.
class TFormFreesFirst : public TForm
{
public:
    // DestroyComponents runs while the window's own members still exist; the base destructor would
    // free them only after those members are gone.
    ~TFormFreesFirst() override { DestroyComponents(); }
};

// The name FormCnt sets the settings section FormCnt-Params. A layout that fails to load is
// reported through EXPECT, but the window is still returned.
std::unique_ptr<TForm> MakeCounterWindow()
{
    auto form = std::make_unique<TFormFreesFirst>();
    form->SetName(QStringLiteral("FormCnt"));
    QString error;
    EXPECT_TRUE(form->LoadLayout(QString::fromLatin1(kCounterWindow), &error)) << error.toStdString();
    return form;
}

// Gives nullptr when no component has that name or it is not a TCounter.
TCounter *CounterOf(TForm &form, const char *name)
{
    return qobject_cast<TCounter *>(FindComponent(&form, QString::fromLatin1(name)));
}

} // namespace

TEST(Counter, ShownAndStoredFormsFollowDesimAndIniDesim)
{
    // United States English gives "," as the group separator and "." as the decimal point, which
    // the expected texts below depend on.
    LocaleGuard locale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The stored text has Desim + IniDesim decimals. For example, 1234.56789 with 2 + 3 gives
    // "1234.56789", 1e6 with 1 + 1 gives "1000000.00", and -0.0004 with 2 + 1 gives "0.000".
    // AsInteger cuts toward zero (-2.7 gives -2) and stops at the int maximum (3e12 gives
    // 2147483647).
    struct Case { double value; int desim, iniDesim; const char *shown, *ini; int asInteger; };
    const Case cases[] = {
        {1234.56789, 2, 3, "1,234.57", "1234.56789", 1234},
        {-2.7, 0, 0, "-3", "-3", -2},
        {-2.7, 1, 0, "-2.7", "-2.7", -2},
        {0.125, -1, 2, "0.125", "0.125", 0},      // negative Desim: the general form
        {1e6, 1, 1, "1,000,000.0", "1000000.00", 1000000},
        {-0.0004, 2, 1, "0.00", "0.000", 0},      // no "-0.00"
        {3e12, 0, 0, "3,000,000,000,000", "3000000000000", 2147483647},
    };
    // A new counter for each case, so no setting carries over from the case before.
    for (const Case &c : cases) {
        TCounter counter;
        counter.SetDesim(c.desim);
        counter.SetIniDesim(c.iniDesim);
        counter.SetValue(c.value);
        EXPECT_EQ(counter.ShownText(), QString::fromLatin1(c.shown)) << c.value;
        EXPECT_EQ(counter.AsString(), QString::fromLatin1(c.shown)) << c.value;
        EXPECT_EQ(counter.AsIniString(), QString::fromLatin1(c.ini)) << c.value;
        EXPECT_EQ(counter.AsInteger(), c.asInteger) << c.value;
    }
}

TEST(Counter, ChangeEventsOnlyForRealChangesAndNeverFromTheHandler)
{
    TCounter counter;
    ChangeLog log(&counter);
    // Only the first 2.5 gives an event, because the second SetValue(2.5) and SetDesim change
    // nothing. AddValue(1) gives 3.5, which shows that the handler's -999 never reached the value,
    // and ShowValue also fires.
    counter.SetValue(0); // the value it was created with
    counter.SetValue(2.5);
    counter.SetValue(2.5);
    counter.SetDesim(2); // shown again, no event
    EXPECT_EQ(counter.ShownText(), FloatToDisplay(2.5, 2));
    counter.AddValue(1);
    counter.ShowValue(4);
    EXPECT_EQ(log.values, (std::vector<double>{2.5, 3.5, 4}));
    EXPECT_DOUBLE_EQ(counter.GetValue(), 4);
}

TEST(Counter, TextsThatAreNoNumbers)
{
    TCounter counter;
    counter.SetValue(12);
    counter.SetAsString(QStringLiteral("twelve"));
    EXPECT_DOUBLE_EQ(counter.GetValue(), 0); // as the operator's text field always did
    counter.SetValue(12);
    counter.SetAsIniString(QStringLiteral("1x2")); // a damaged settings line changes nothing
    EXPECT_DOUBLE_EQ(counter.GetValue(), 12);
    counter.SetAsIniString(QStringLiteral("7.25"));
    EXPECT_DOUBLE_EQ(counter.GetValue(), 7.25);
    // SetAsInteger stores negative values unchanged.
    counter.SetAsInteger(-3);
    EXPECT_DOUBLE_EQ(counter.GetValue(), -3);
}

TEST(Counter, DisabledFieldShowsItsValueOnSilver)
{
    TCounter counter;
    counter.SetValueColor(clLime);
    counter.SetEnabled(false);
    // Once disabled, the panel shows the disabled colour instead of the lime value colour, and
    // enabling brings the lime back.
    EXPECT_EQ(counter.ValuePanel()->Color(), clSilver);
    counter.SetDisabledColor(clGray); // recoloured at once while disabled
    EXPECT_EQ(counter.ValuePanel()->Color(), clGray);
    counter.SetEnabled(true);
    EXPECT_EQ(counter.ValuePanel()->Color(), clLime);
}

TEST(Counter, CaptionFollowsTheName)
{
    TForm form;
    // Owned by the form as its parent, so the form frees it.
    auto *length = new TCounter(&form);
    length->SetName(QStringLiteral("CounterLength"));
    EXPECT_EQ(length->Caption(), QStringLiteral("Length"));
    length->SetName(QStringLiteral("CounterWidth")); // caption taken from the old name follows
    EXPECT_EQ(length->Caption(), QStringLiteral("Width"));
    length->SetCaption(QStringLiteral("Strip width"));
    length->SetName(QStringLiteral("CounterW2")); // an own caption stays
    EXPECT_EQ(length->Caption(), QStringLiteral("Strip width"));

    // For a TProgCounter the prefix "ProgCounter" is cut from the name, just as "Counter" is cut
    // for a TCounter.
    auto *prog = new TProgCounter(&form);
    prog->SetName(QStringLiteral("ProgCounterDone"));
    EXPECT_EQ(prog->Caption(), QStringLiteral("Done"));
    auto *plain = new TCounter(&form);
    plain->SetName(QStringLiteral("Speed")); // no class prefix: the whole name
    EXPECT_EQ(plain->Caption(), QStringLiteral("Speed"));

    // A layout's own caption wins over the name.
    std::unique_ptr<TForm> window = MakeCounterWindow();
    EXPECT_EQ(CounterOf(*window, "CounterTotal")->Caption(), QStringLiteral("Total time"));
    // The layout gives CounterLength no caption, so the name decides it.
    EXPECT_EQ(CounterOf(*window, "CounterLength")->Caption(), QStringLiteral("Length"));
}

// The gauge takes the value cut toward zero: 49.9 gives 49 and -1.5 gives -1, with no lifting to
// zero.
TEST(ProgCounter, GaugeShowsTheWholeValue)
{
    TProgCounter prog;
    prog.SetMaxValue(200);
    prog.SetValue(49.9);
    EXPECT_EQ(prog.GaugePosition(), 49);
    prog.SetValue(-1.5);
    EXPECT_EQ(prog.GaugePosition(), -1);
}

class CounterIni : public SettingsSandbox {};

TEST_F(CounterIni, StoredWithExtraDecimalsLoadedAfterTheWindowAndSavedWhenDestroyed)
{
    LocaleGuard locale(QLocale(QLocale::English, QLocale::UnitedStates));
    WriteFile(ProgIni(), "[FormCnt-Params]\nLength=1234.56789\n");
    {
        std::unique_ptr<TForm> form = MakeCounterWindow();
        TCounter *length = CounterOf(*form, "CounterLength");
        ASSERT_NE(length, nullptr);
        // The stored value is loaded while the window is built, before the test touches the field.
        EXPECT_TRUE(length->Ini()->IsLoaded());
        EXPECT_EQ(length->ShownText(), QStringLiteral("1,234.57"));
        // Total was never changed, so the settings file holds no line for it.
        EXPECT_EQ(IniValue(ProgIni(), "FormCnt-Params", "Total"), QStringLiteral("<none>"));

        // Auto-save off: a change waits for the field to go away; ShowValue never saves.
        length->SetValue(2.000004);
        EXPECT_EQ(IniValue(ProgIni(), "FormCnt-Params", "Length"), QStringLiteral("1234.56789"));
    }
    // Destroying the window saved the changed value with 2 + 3 decimals, so 2.000004 became
    // "2.00000".
    EXPECT_EQ(IniValue(ProgIni(), "FormCnt-Params", "Length"), QStringLiteral("2.00000"));
    EXPECT_EQ(IniValue(ProgIni(), "FormCnt-Params", "Total"), QStringLiteral("<none>")); // never changed

    std::unique_ptr<TForm> again = MakeCounterWindow();
    TCounter *length = CounterOf(*again, "CounterLength");
    // A new window reads the saved text back as 2.0.
    EXPECT_DOUBLE_EQ(length->GetValue(), 2.0);

    // With auto-save on, ShowValue still leaves the file alone, while SetValue writes it at once.
    length->Ini()->SetAutoSave(true);
    length->ShowValue(5);
    EXPECT_EQ(IniValue(ProgIni(), "FormCnt-Params", "Length"), QStringLiteral("2.00000"));
    length->SetValue(6);
    EXPECT_EQ(IniValue(ProgIni(), "FormCnt-Params", "Length"), QStringLiteral("6.00000"));
}

// A worker counts up while the GUI thread keeps showing the field. The worker only stores;
// everything the window does (text, AfterChange) happens on the GUI thread.
TEST(CounterThreads, WorkerSetsTheValueAndTheGuiThreadShowsIt)
{
    // Made on the GUI thread, so the counter's thread is the one its events must be handled on.
    TProgCounter counter;
    counter.SetMaxValue(200000);
    std::atomic<bool> offGuiThread{false};
    std::vector<double> seen;
    // Records each value and notes whether any handler call ran away from the counter's thread.
    QObject::connect(&counter, &TCounter::AfterChange, &counter, [&](QObject *, double &v) {
        if (QThread::currentThread() != counter.thread())
            offGuiThread = true;
        seen.push_back(v);
    });

    constexpr int kLast = 200000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 1; i <= kLast; ++i)
            counter.SetValue(i);
        done = true;
    });
    // Pumps events for up to ten seconds, until the worker is finished and the text shows the last
    // value.
    const QDeadlineTimer deadline(10000);
    const QString last = FloatToDisplay(kLast, 0);
    while (!deadline.hasExpired() && !(done && counter.ShownText() == last))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    // One more round delivers whatever the worker posted just before it ended.
    QCoreApplication::processEvents();

    EXPECT_FALSE(offGuiThread);
    EXPECT_DOUBLE_EQ(counter.GetValue(), kLast);
    EXPECT_EQ(counter.ShownText(), FloatToDisplay(kLast, 0));
    // The maximum was set to kLast, so the full count fits the gauge.
    EXPECT_EQ(counter.GaugePosition(), kLast);
    ASSERT_FALSE(seen.empty());
    EXPECT_DOUBLE_EQ(seen.back(), kLast);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(seen[i - 1], seen[i]); // coalesced, never out of order
}
