// Ini-bound values across a simulated restart: windows and store destroyed, made again.
#include "settings/checkboxini.h"
#include "settings/comboboxini.h"
#include "settings/editini.h"
#include "settings/editpanel.h"
#include "settings/registersettings.h"
#include "settings/savepanel.h"
#include "settings/stringgridini.h"
#include "settingsfixture.h"
#include "toolkit/form.h"

#include <QCheckBox>

namespace {

// The layout that Start loads at each simulated launch. Its designed values (Speed 100, a checked
// box, item 1 "normal", three grid columns of 50, bounds 40,50,500,400) show while no settings
// file exists, and the second test expects them back when the stored values are bad.
const char *kMainWindow = R"(object FormMain: TForm
  Left = 40
  Top = 50
  Width = 500
  Height = 400
  object SavePos1: TSavePos
  end
  object EditIniSpeed: TEditIni
    Text = '100'
  end
  object CheckBoxDrop: TCheckBoxIni
    Checked = True
  end
  object Mode: TComboBoxIni
    Style = csDropDownList
    Items.Strings = (
      'slow'
      'normal'
      'fast')
    ItemIndex = 1
  end
  object Note: TSavePanel
    Caption = 'designed'
    Ini.AutoSave = True
  end
  object Pwd: TEditPanel
    Caption = 'Password'
    Edit.PasswordChar = '*'
    Ini.AutoSave = True
  end
  object Grid1: TStringGridIni
    ColCount = 3
    DefaultColWidth = 50
  end
end
)";

// A password whose scramble under `name` holds `control` at some position.
QString PasswordGiving(const QString &name, QChar control)
{
    // Scrambling NULs gives the key's bits at each position.
    const QString bits = TEditPanel::Scramble(QString(name.size() + 54, QChar(0)), name);
    // The existing comment takes scrambling to be an XOR with a key, so the character control ^
    // bits[i], placed at position i, scrambles to control. The position is padded in front with i
    // letters 'a', and "tail" follows it.
    for (int i = 0; i < bits.size(); ++i) {
        const QChar c(ushort(control.unicode() ^ bits[i].unicode()));
        // Only a printable ASCII candidate is taken, so the password itself holds no control
        // character. The first position that gives one wins.
        if (c.unicode() >= 32 && c.unicode() < 127)
            return QString(i, QLatin1Char('a')) + c + QStringLiteral("tail");
    }
    // Empty when no position gives a printable character. ValuesComeBackAfterARestart asserts it
    // is not empty, and EveryPasswordReadsBack skips an empty result.
    return QString();
}

} // namespace

class Persistence : public SettingsSandbox
{
protected:
    void SetUp() override
    {
        // The sandbox runs first: it moves the program path and the current folder into the
        // temporary folder, so ProgIni points there before any class is registered or any layout
        // is loaded.
        SettingsSandbox::SetUp();
        RegisterSettingsClasses();
    }

    // Each call builds a new form from kMainWindow and stands for one program start. Destroying
    // the returned form stands for closing the program, which is when this test expects the values
    // to be written.
    std::unique_ptr<TForm> Start()
    {
        auto form = std::make_unique<TForm>();
        form->SetName(QStringLiteral("FormMain"));
        QString error;
        // A failed load is reported with the loader's error text, but the form is still returned.
        EXPECT_TRUE(form->LoadLayout(QString::fromLatin1(kMainWindow), &error)) << error.toStdString();
        return form;
    }

    template <class T>
    static T *Find(TForm *form, const char *name)
    {
        // qobject_cast gives null when no component has that name or when it has another type.
        return qobject_cast<T *>(FindComponent(form, QString::fromLatin1(name)));
    }
};

TEST_F(Persistence, ValuesComeBackAfterARestart)
{
    // The password is chosen so that its scramble under "Pwd" holds a newline. Written raw into
    // the ini, that scramble would split its line.
    const QString password = PasswordGiving(QStringLiteral("Pwd"), QLatin1Char('\n'));
    ASSERT_FALSE(password.isEmpty());
    {
        auto form = Start();
        EXPECT_EQ(Find<TEditIni>(form.get(), "EditIniSpeed")->Text(), QStringLiteral("100"));
        EXPECT_TRUE(Find<TCheckBoxIni>(form.get(), "CheckBoxDrop")->Checked());
        EXPECT_EQ(Find<TComboBoxIni>(form.get(), "Mode")->Text(), QStringLiteral("normal"));
        EXPECT_FALSE(QFileInfo::exists(ProgIni())) << "designed values, nothing written yet";

        // The values change by several routes: text set directly, a simulated click, an index set
        // by the program, a caption, the panel's edit, a column width and the form bounds.
        Find<TEditIni>(form.get(), "EditIniSpeed")->SetText(QStringLiteral("250"));
        Find<TCheckBoxIni>(form.get(), "CheckBoxDrop")->Box()->click();
        Find<TComboBoxIni>(form.get(), "Mode")->SetItemIndex(2); // by the program: saved at close
        // The blanks around the caption are expected to be trimmed: the file and the second
        // session both hold "remember me".
        Find<TSavePanel>(form.get(), "Note")->SetCaption(QStringLiteral("  remember me "));
        Find<TEditPanel>(form.get(), "Pwd")->Edit()->SetText(password);
        Find<TStringGridIni>(form.get(), "Grid1")->SetColWidths(1, 77);
        form->SetBounds(60, 70, 520, 410);
    }
    // Reset between the two sessions, as the sandbox does around each test, so the second Start
    // does not reuse state from the first.
    ResetIniReadOrder();

    TIniFile file;
    ASSERT_TRUE(file.LoadFromFile(ProgIni()));
    EXPECT_TRUE(file.Warnings().isEmpty()) << file.Warnings().join('\n').toStdString();
    // Exactly these two sections, in this order. The form's bounds go under Pos, keyed by the form
    // name, and the controls' values go under FormMain-Params.
    EXPECT_EQ(file.Sections(), (QStringList{"FormMain-Params", "Pos"}));
    EXPECT_EQ(file.ReadString(QStringLiteral("Pos"), QStringLiteral("FormMain")), QStringLiteral("60,70,520,410"));
    EXPECT_EQ(file.ReadString(QStringLiteral("FormMain-Params"), QStringLiteral("Speed")), QStringLiteral("250"));
    EXPECT_EQ(file.ReadString(QStringLiteral("FormMain-Params"), QStringLiteral("Note")), QStringLiteral("remember me"));
    EXPECT_TRUE(file.ReadString(QStringLiteral("FormMain-Params"), QStringLiteral("Pwd")).startsWith(QStringLiteral("hex:")));
    EXPECT_FALSE(ReadFile(ProgIni()).contains(password.toUtf8())) << "no password in plain text";

    {
        auto form = Start();
        EXPECT_EQ(form->geometry(), QRect(60, 70, 520, 410));
        EXPECT_EQ(Find<TEditIni>(form.get(), "EditIniSpeed")->Text(), QStringLiteral("250"));
        // The click in the first session turned the designed True into false, and that is what
        // comes back.
        EXPECT_FALSE(Find<TCheckBoxIni>(form.get(), "CheckBoxDrop")->Checked());
        EXPECT_EQ(Find<TComboBoxIni>(form.get(), "Mode")->Text(), QStringLiteral("fast"));
        EXPECT_EQ(Find<TSavePanel>(form.get(), "Note")->Caption(), QStringLiteral("remember me"));
        EXPECT_EQ(Find<TEditPanel>(form.get(), "Pwd")->Edit()->Text(), password);
        EXPECT_EQ(Find<TStringGridIni>(form.get(), "Grid1")->AsString(), QStringLiteral("50,77,50"));
    }
}

TEST_F(Persistence, BadOrEmptyStoredValuesFallBack)
{
    // Each stored value is malformed in a different way, and the bounds hold non-numbers and empty
    // fields.
    WriteFile(ProgIni(), "[FormMain-Params]\nCheckBoxDrop=abc\nMode=medium\nGrid1=x,,-\nSpeed=\n"
                         "[Pos]\nFormMain=,,zz,\n");
    auto form = Start();
    EXPECT_FALSE(Find<TCheckBoxIni>(form.get(), "CheckBoxDrop")->Checked()) << "no number reads as 0";
    EXPECT_EQ(Find<TComboBoxIni>(form.get(), "Mode")->Text(), QStringLiteral("normal")) << "no such item";
    // "x,,-" gives no usable width, so every column keeps the designed 50.
    EXPECT_EQ(Find<TStringGridIni>(form.get(), "Grid1")->AsString(), QStringLiteral("50,50,50"));
    EXPECT_EQ(Find<TEditIni>(form.get(), "EditIniSpeed")->Text(), QString()) << "an empty value is a value";
    // Unusable bounds leave the form at the bounds from the layout.
    EXPECT_EQ(form->geometry(), QRect(40, 50, 500, 400));
}

TEST(PasswordScramble, EveryPasswordReadsBack)
{
    // Names of length 1 to 70, one of them with a non-ASCII letter.
    QStringList names{"Pwd", "EditPanelPassword", "P", "Kennwort\u00c4", QString(70, QLatin1Char('N'))};
    for (const QString &name : names) {
        // The emoji is outside the Basic Multilingual Plane, so it takes two QChars. The
        // 300-character password is longer than any name.
        QStringList passwords{"", "secret", "with space", "\u00fcn\u00efc\u00f6d\u00e9", "\U0001F600 smile",
                              QString(300, QLatin1Char('z'))};
        QStringList breaking;
        // For each of NUL, LF and CR, this finds a password whose scramble holds it. The check
        // below requires at least one per name.
        for (QChar control : {QChar(0), QChar('\n'), QChar('\r')}) {
            const QString p = PasswordGiving(name, control);
            if (!p.isEmpty()) {
                ASSERT_TRUE(TEditPanel::Scramble(p, name).contains(control)) << name.toStdString();
                breaking << p;
            }
        }
        EXPECT_FALSE(breaking.isEmpty()) << "the table must hold passwords that break a line: " << name.toStdString();
        // Every stored form must be printable, decode back to the password, and survive being
        // written to an ini and parsed again from its text.
        for (const QString &password : passwords + breaking) {
            const QString stored = TEditPanel::EncodePassword(password, name);
            for (QChar c : stored)
                ASSERT_GE(c.unicode(), 32) << "stored form of a password holds a control character";
            EXPECT_EQ(TEditPanel::DecodePassword(stored, name), password) << name.toStdString();
            TIniFile ini;
            ASSERT_TRUE(ini.WriteString(QStringLiteral("S"), name, stored));
            TIniFile reread;
            reread.LoadFromText(ini.Text());
            EXPECT_EQ(TEditPanel::DecodePassword(reread.ReadString(QStringLiteral("S"), name), name), password);

            // Settings written before keep reading: the plain scramble, when it was printable.
            const QString old = TEditPanel::Scramble(password, name);
            // DecodePassword must also accept a raw scramble with no encoding applied, but only
            // printable ones are tested.
            if (std::all_of(old.begin(), old.end(), [](QChar c) { return c.unicode() >= 32; })) {
                EXPECT_EQ(TEditPanel::DecodePassword(old, name), password);
            }
        }
    }
}
