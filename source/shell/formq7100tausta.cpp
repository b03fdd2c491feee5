/*
 * Builds and drives the background frame window. When it loads, it fills in its picture, its
 * version label, a footer read from logo.txt and a set of application-wide shortcut actions.
 * During start-up, StartSplash and SplashStep move a progress bar and fade the title labels from
 * the window colour to their own colours. ShowWorkingLayout then shrinks the frame to a strip or a
 * menu bar and shows the working windows. Exit and ChangeUser refuse while the main window's line
 * runs. Menu handlers either reach an operation another window offers, through Offer and its
 * signature, or fall back to restoring that window by name.
 */
#include "formq7100tausta.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMetaMethod>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "errors/formerrorcomment.h"
#include "platform/filenames.h"
#include "platform/textfile.h"
#include "orders/datam.h"
#include "orders/formreadorder.h"
#include "orders/orderfiles.h"
#include "production/formq7100.h"
#include "settings/checkboxini.h"
#include "settings/inireadorder.h"
#include "shell/application.h"
#include "shell/windowregistry.h"
#include "toolkit/image.h"
#include "toolkit/label.h"
#include "toolkit/menu.h"
#include "toolkit/panel.h"
#include "toolkit/progressbar.h"
#include "toolkit/prompt.h"
#include "toolkit/statusbar.h"

namespace {

QRect ScreenRect()
{
    QScreen *s = QGuiApplication::primaryScreen();
    // Without a primary screen, a fixed area of 1280 by 1024 is assumed.
    return s ? s->geometry() : QRect(0, 0, 1280, 1024);
}

QColor Fade(const QColor &from, const QColor &to, int n, int steps)
{
    // Each channel moves linearly from its start value to its end value and is rounded. Step 0
    // gives the start colour and step "steps" gives the end colour. For red going from 0 to 255 at
    // n 3 of 10 steps: 0 + 3 * 255 / 10 = 76.5, which rounds to 77.
    auto ch = [&](int a, int b) { return int(std::lround(a + double(n) * (b - a) / steps)); };
    return QColor(ch(from.red(), to.red()), ch(from.green(), to.green()), ch(from.blue(), to.blue()));
}

void Debug(const QString &text) { ErrorTypeDebug()->Post(text); }

// Calls an operation a window offers once its subsystem is built; false while it has none.
bool Offer(QObject *window, const char *signature, int arg = -1)
{
    if (!window)
        return false;
    // The signature is normalised so that spacing variants match the form the meta-object stores.
    const QByteArray sig = QMetaObject::normalizedSignature(signature);
    const int index = window->metaObject()->indexOfMethod(sig.constData());
    if (index < 0)
        return false;
    const QMetaMethod m = window->metaObject()->method(index);
    // A method with no parameters is called without the argument. Any other method is called with
    // arg as an int, so an offered method with one parameter must take an int. The result is
    // whether the invocation succeeded.
    return m.parameterCount() == 0 ? m.invoke(window) : m.invoke(window, Q_ARG(int, arg));
}

} // namespace

TFormQ7100Tausta::TFormQ7100Tausta(QObject *owner) : TForm(owner)
{
    SetScreenFrame(true);
    // Closing the background window ends the program.
    connect(this, &TForm::OnClose, this, [](QObject *, int &) { QCoreApplication::quit(); });
}

TLabel *TFormQ7100Tausta::Label(const char *name) const
{
    return qobject_cast<TLabel *>(FindComponent(this, QString::fromLatin1(name)));
}

void TFormQ7100Tausta::Loaded()
{
    TForm::Loaded();
    if (auto *image = qobject_cast<TImage *>(FindComponent(this, QStringLiteral("ImageTausta"))))
        image->Picture()->LoadFromFile(ResolvePathNoCase(QStringLiteral("buttons\\alkutausta.jpg")));
    SetVersion();
    ReadLogo();
    CreateActions();
}

void TFormQ7100Tausta::SetVersion()
{
    // The version shown is the executable's last-modified time: two-digit year, month and day,
    // then the hour after a dot.
    if (TLabel *l = Label("LabelVersion"))
        l->SetCaption(QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toString(QStringLiteral("yyMMdd.hh")));
}

void TFormQ7100Tausta::ReadLogo()
{
    const QString file = ResolvePathNoCase(QStringLiteral("logo.txt"));
    QString text;
    if (!QFileInfo::exists(file) || !ReadTextFile(file, &text))
        return; // the designed footer stays
    QString footer;
    // Every line ends up ending in CRLF: a trailing CR is dropped before CRLF is appended, so both
    // LF and CRLF files give the same footer.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QString l = line;
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        footer += l + QStringLiteral("\r\n");
    }
    // A file ending in a newline splits into a final empty piece, which added one CRLF too many.
    // For "A\nB\n": the pieces "A", "B" and "" give "A\r\nB\r\n\r\n", and the chop leaves
    // "A\r\nB\r\n".
    if (text.endsWith(QLatin1Char('\n')))
        footer.chop(2);
    if (TLabel *l = Label("LabelFooter"))
        l->SetCaption(footer);
}

void TFormQ7100Tausta::CreateActions()
{
    // Each action has an application-wide shortcut, so the key works whichever window has focus.
    // The action is returned so that the caller can keep it, as titles_ does.
    auto add = [this](const QString &text, const QKeySequence &key, auto slot) {
        auto *a = new QAction(text, this);
        a->setShortcut(key);
        a->setShortcutContext(Qt::ApplicationShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    TIniReadOrder &ini = IniReadOrder();
    // The shortcuts are read from the ShortCut settings as integers and converted by
    // ShortCutToKey. Each default is 0x4000 combined with a letter code. A stored value that is
    // not an integer reads as 0.
    const int askRoll = ini.ReadString(QString(), QStringLiteral("ShortCut"), QStringLiteral("AskRoll"), QString::number(0x4000 | 'R')).toInt();
    const int rollEmpty = ini.ReadString(QString(), QStringLiteral("ShortCut"), QStringLiteral("RollEmpty"), QString::number(0x4000 | 'Q')).toInt();
    add(tr("Ask coil"), ShortCutToKey(askRoll), [] {
        if (QObject *main = FindWindow(QStringLiteral("FormQ7100")))
            Offer(main, "AskRoll()");
    });
    add(tr("Coil empty"), ShortCutToKey(rollEmpty), [] {
        if (QObject *main = FindWindow(QStringLiteral("FormQ7100")))
            Offer(main, "RollEmpty()");
    });
    // The colour changer's mode (it gives controls colours of their own); the colour table
    // window "FormColor" is another thing.
    add(tr("&Color"), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_C), [] {
        // Offer returns false both when no ColorChange window exists and when that window lacks
        // the operation; in either case the message is shown.
        if (!Offer(FindWindow(QStringLiteral("ColorChange")), "StartColorChange()"))
            MessageDlg(tr("The colour changer is not part of this program yet."), TPromptIcon::Information, {mrOk});
    });
    titles_ = add(tr("Titles"), QKeySequence(Qt::CTRL | Qt::Key_M), [this] {
        // When triggered, the checkable action has already toggled. Its new state is copied into
        // cbTitles, which ApplyTitles then reads back through TitlesOn.
        if (auto *cb = qobject_cast<TCheckBoxIni *>(FindComponent(this, QStringLiteral("cbTitles"))))
            cb->SetChecked(titles_->isChecked());
        ApplyTitles();
    });
    titles_->setCheckable(true);
    // The action starts with the checkbox's saved state.
    titles_->setChecked(TitlesOn());
    add(tr("Exit"), QKeySequence(Qt::ALT | Qt::Key_X), [this] { Exit(); });
    add(tr("Change &user"), QKeySequence(), [this] { ChangeUser(); });
}

bool TFormQ7100Tausta::TitlesOn() const
{
    auto *cb = qobject_cast<TCheckBox *>(FindComponent(this, QStringLiteral("cbTitles")));
    // Without the checkbox, titles count as on.
    return cb ? cb->Checked() : true;
}

void TFormQ7100Tausta::StartSplash()
{
    const QRect screen = ScreenRect();
    SetBounds(0, 1, screen.width(), screen.height());
    if (auto *pb = qobject_cast<TProgressBar *>(FindComponent(this, QStringLiteral("PB")))) {
        // The bar runs from 0 to kSplashSteps and advances one step per SplashStep call.
        pb->SetMax(kSplashSteps);
        pb->SetPosition(0);
    }
    // Starting at -1 means the SplashStep call below brings the counter to 0, the fade's first
    // step, so the labels begin exactly in the window colour.
    fadeCounter_ = -1;
    fadeStart_ = ColorToQColor(Color());
    // The fade targets are the labels' designed font colours, or white when a label is absent.
    fadeEndA_ = Label("LabelProduct") ? ColorToQColor(Label("LabelProduct")->Font()->Color()) : Qt::white;
    fadeEndB_ = Label("LabelMaker") ? ColorToQColor(Label("LabelMaker")->Font()->Color()) : Qt::white;
    fadeA_ = fadeStart_;
    fadeB_ = fadeStart_;
    SplashStep(tr("Start loading forms"));
    Show();
}

void TFormQ7100Tausta::SplashStep(const QString &label)
{
    ++splashCalls_;
    if (TLabel *l = Label("LabelForm"))
        l->SetCaption(label);
    if (auto *pb = qobject_cast<TProgressBar *>(FindComponent(this, QStringLiteral("PB"))))
        pb->SetPosition(pb->Position() + 1);
    Debug(QStringLiteral("Load form: ") + label);
    ++fadeCounter_;
    // Once the counter passes kSplashSteps, the colours stay at their end values however many more
    // steps are shown.
    if (fadeCounter_ <= kSplashSteps) {
        fadeA_ = Fade(fadeStart_, fadeEndA_, fadeCounter_, kSplashSteps);
        fadeB_ = Fade(fadeStart_, fadeEndB_, fadeCounter_, kSplashSteps);
    }
    if (TLabel *l = Label("LabelProduct"))
        l->Font()->SetColor(QColorToColor(fadeA_));
    // LabelSubtitle follows the same fade as LabelMaker.
    for (const char *name : {"LabelSubtitle", "LabelMaker"})
        if (TLabel *l = Label(name))
            l->Font()->SetColor(QColorToColor(fadeB_));
    // Start-up creates its windows before the message loop runs, so an immediate repaint is the
    // only way each step becomes visible.
    if (isVisible())
        repaint();
}

void TFormQ7100Tausta::ShowWorkingLayout()
{
    const QRect screen = ScreenRect();
    if (auto *back = qobject_cast<TForm *>(FindWindow(QStringLiteral("FormBack")))) {
        back->Show();
        back->repaint();
    }
    SetWindowState(wsNormal);
    // The frame becomes a one-pixel strip here; ApplyTitles below may enlarge it to the menu
    // height.
    SetBounds(0, 0, screen.width(), 1);
    if (auto *pb = qobject_cast<TControl *>(FindComponent(this, QStringLiteral("PB"))))
        pb->SetVisible(false);
    if (TLabel *footer = Label("LabelFooter"))
        footer->SetTop(-400);
    if (auto *logo = qobject_cast<TControl *>(FindComponent(this, QStringLiteral("PanelLogo"))))
        logo->SetVisible(false);
    Show();
    for (const char *name : {"FormQ7100", "FSimu"})
        if (auto *w = qobject_cast<TForm *>(FindWindow(QString::fromLatin1(name))))
            w->Show();
    // ApplyTitles runs after the main and FSimu windows are shown, and sets their borders and the
    // frame's size.
    ApplyTitles();
    if (auto *status = qobject_cast<TForm *>(FindWindow(QStringLiteral("FormStatus"))))
        status->Show();
}

void TFormQ7100Tausta::ApplyTitles()
{
    auto *main = FindWindowAs<TFormQ7100>(QStringLiteral("FormQ7100"));
    auto *simu = FindWindowAs<TForm>(QStringLiteral("FSimu"));
    // Without the FSimu window, nothing here changes, not even the main window or the frame.
    if (!simu)
        return;
    const bool on = TitlesOn();
    // titles_ is null until CreateActions has run.
    if (titles_)
        titles_->setChecked(on);
    for (TForm *w : {static_cast<TForm *>(main), simu})
        if (w)
            w->SetBorderStyle(on ? bsSizeable : bsNone);
    if (main && main->StatusBar())
        main->StatusBar()->SetPanelWidth(TqStatus::pnSpeed, on ? 100 : 0);
    const int width = ScreenRect().width();
    if (on) {
        SetMenu(FindComponent(this, QStringLiteral("MainMenu1")));
        // Only the menu shows: no client area below it.
        SetBounds(0, 0, width, 30);
        SetClientHeight(0);
    } else {
        SetMenu(nullptr);
        // A strip of no height: the program's main window stays, out of the way.
        SetBounds(0, 0, width, 1);
    }
    // No window opens over the strip and its menu.
    SetReservedTop(y() + height());
}

bool TFormQ7100Tausta::Exit()
{
    Debug(QStringLiteral("qtausta close 0"));
    auto *main = FindWindowAs<TFormQ7100>(QStringLiteral("FormQ7100"));
    // Exit returns false while the main window's line is not idle, and UserNotice then shows the
    // working layout again. Without a main window, the program ends at once.
    if (main && !main->LineIdle())
        return false;
    // The line is stopped even though it is already idle, before the program quits.
    if (main)
        main->StopLine();
    Debug(QStringLiteral("qtausta close 1"));
    Quit();
    Debug(QStringLiteral("qtausta close 2"));
    return true;
}

void TFormQ7100Tausta::Quit()
{
    TForm::Close();
    QCoreApplication::quit();
}

bool TFormQ7100Tausta::ChangeUser()
{
    auto *main = FindWindowAs<TFormQ7100>(QStringLiteral("FormQ7100"));
    // A change of user is refused while the line runs, as Exit is.
    if (main && !main->LineIdle())
        return false;
    // Everything but the frame goes while the users window asks.
    for (QObject *o : TApplicationObject::Instance()->OwnedComponents()) {
        auto *w = qobject_cast<TForm *>(o);
        if (w && w != this && w->Name() != QLatin1String("FormBack"))
            w->Hide();
    }
    if (auto *pb = qobject_cast<TControl *>(FindComponent(this, QStringLiteral("PB"))))
        pb->SetVisible(false);
    if (auto *logo = qobject_cast<TControl *>(FindComponent(this, QStringLiteral("PanelLogo"))))
        logo->SetVisible(false);
    // The frame covers the whole screen while the users window asks.
    SetBounds(0, 0, ScreenRect().width(), ScreenRect().height());
    // The users window reports back through its notice (UserNotice).
    if (!ShowUsersWindow())
        ShowWorkingLayout();
    return true;
}

void TFormQ7100Tausta::RestoreWindow(const QString &name)
{
    // A name with no window does nothing. Otherwise the window is returned to its normal state,
    // shown, raised and given focus.
    if (auto *w = FindWindowAs<TForm>(name)) {
        w->SetWindowState(wsNormal);
        w->Show();
        w->raise();
        w->activateWindow();
    }
}

void TFormQ7100Tausta::ImageTaustaClick(QObject *) { RestoreWindow(QStringLiteral("FormUsers")); }
void TFormQ7100Tausta::ChangeUser1Click(QObject *) { ChangeUser(); }
void TFormQ7100Tausta::Exit1Click(QObject *) { Exit(); }
void TFormQ7100Tausta::ReadOrders1Click(QObject *)
{
    // Without a current order (or its machine's folder) the window keeps its own folder.
    QString folder;
    if (TDataM *data = TDataM::Instance()) {
        const QString order = data->GetOrderNr();
        // Both an empty order number and "0" count as having no current order.
        if (!order.isEmpty() && order != QLatin1String("0"))
            folder = MachineFolder(data->OrderField(order, QStringLiteral("MachineNr")));
    }
    ShowReadOrder(folder, QStringLiteral(".ord"));
}
void TFormQ7100Tausta::InverterParamsClick(QObject *Sender)
{
    // The sender's Tag is passed as the int argument; the sender must be a component.
    if (!Offer(FindWindow(QStringLiteral("Ohjaus")), "ShowInverterParams(int)", AsComponent(Sender)->Tag()))
        RestoreWindow(QStringLiteral("Ohjaus"));
}
void TFormQ7100Tausta::ParkParams1Click(QObject *) { RestoreWindow(QStringLiteral("ParkYas")); }
void TFormQ7100Tausta::ConveyerParams1Click(QObject *)
{
    // The caption is set on each open, before the window is restored.
    if (auto *w = FindWindowAs<TForm>(QStringLiteral("ParkYasTime")))
        w->SetCaption(tr("CoG Park"));
    RestoreWindow(QStringLiteral("ParkYasTime"));
}
void TFormQ7100Tausta::CarryParams1Click(QObject *) { RestoreWindow(QStringLiteral("FormCarry")); }
void TFormQ7100Tausta::Programs1Click(QObject *) { RestoreWindow(QStringLiteral("FormProg")); }
void TFormQ7100Tausta::Language1Click(QObject *)
{
    Offer(FindWindow(QStringLiteral("TM")), "ShowLanguageDialog()");
}
void TFormQ7100Tausta::PressParams1Click(QObject *) { RestoreWindow(QStringLiteral("Press")); }
void TFormQ7100Tausta::LineParameters1Click(QObject *) { RestoreWindow(QStringLiteral("FormSimuParams")); }
void TFormQ7100Tausta::ProgramParams1Click(QObject *)
{
    if (!Offer(FindWindow(QStringLiteral("FormProg")), "ShowProgramParams()"))
        RestoreWindow(QStringLiteral("FormProg"));
}
void TFormQ7100Tausta::MainModuleParams1Click(QObject *) { RestoreWindow(QStringLiteral("FormCommunicate")); }
void TFormQ7100Tausta::SubModuleParams1Click(QObject *)
{
    // The module's own options; the link window only while it has no such operation.
    if (!Offer(FindWindow(QStringLiteral("FormCommunicate")), "ShowSubModulePage()"))
        RestoreWindow(QStringLiteral("FormCommunicate"));
}
void TFormQ7100Tausta::Visible1Click(QObject *)
{
    // The window is shown modally, so this call returns only once it closes; a missing window does
    // nothing.
    if (auto *w = FindWindowAs<TForm>(QStringLiteral("FormVisible")))
        w->ShowModal();
}
void TFormQ7100Tausta::InverterControlClick(QObject *Sender)
{
    if (!Offer(FindWindow(QStringLiteral("Ohjaus")), "ShowInverterControl(int)", AsComponent(Sender)->Tag()))
        RestoreWindow(QStringLiteral("Ohjaus"));
}
void TFormQ7100Tausta::IOControl1Click(QObject *) { RestoreWindow(QStringLiteral("FormIO")); }
void TFormQ7100Tausta::ShowErrorsClick(QObject *) { ShowErrors(); }
void TFormQ7100Tausta::SecurityControl1Click(QObject *)
{
    // There is no fallback here: without the users window or its operation, the click does
    // nothing.
    Offer(FindWindow(QStringLiteral("FormUsers")), "ShowSecurityEditor()");
}
void TFormQ7100Tausta::WindowIlvo1Click(QObject *) { RestoreWindow(QStringLiteral("FormQ7100")); }
void TFormQ7100Tausta::WindowDisplay1Click(QObject *) { RestoreWindow(QStringLiteral("FSimu")); }
void TFormQ7100Tausta::WindowControl1Click(QObject *) { RestoreWindow(QStringLiteral("Ohjaus")); }
void TFormQ7100Tausta::WindowSelect1Click(QObject *)
{
    if (auto *w = FindWindowAs<TForm>(QStringLiteral("FormSelWind")))
        w->ShowModal();
}
void TFormQ7100Tausta::Comment1Click(QObject *) { AskComment(); }
void TFormQ7100Tausta::About1Click(QObject *) { RestoreWindow(QStringLiteral("FormAbout")); }
