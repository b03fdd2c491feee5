#include "formq7100.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "drives/stopblock.h"
#include "errors/commerror.h"
#include "shell/programevents.h"
#include "toolkit/messages.h"
#include "toolkit/button.h"
#include "toolkit/checkbox.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/statusbar.h"

namespace {

TCommError *LineDebug()
{
    static TCommError *type = nullptr;
    if (!type)
        RegisterError(type, QStringLiteral("ld"), QStringLiteral("Line debug"), false, false, false);
    return type;
}

} // namespace

TFormQ7100::TFormQ7100(QObject *owner) : TForm(owner)
{
    OnMessage(WM_TAB_SWITCH, [this](TMessage &m) {
        if (TPageControl *tabs = Tabs())
            tabs->SetActivePageIndex(int(m.wParam));
        SyncTabCheckBoxes();
    });
    // A close is refused while the line runs; when allowed the line stops and the order state
    // is kept.
    connect(this, &TForm::OnCloseQuery, this, [this](QObject *, bool &canClose) {
        canClose = LineIdle();
        if (canClose) {
            StopLine();
            SaveOrderState();
        }
    });
    // The machine-wide stop block: a STOP pressed in another instance or in the stop program
    // stops this line too. The stop program is started from the working folder when it is
    // there; without it the program runs on.
    StopBlock().RegisterWindow(Handle());
    OnMessage(Msg::StopChanged, [this](TMessage &m) {
        if (m.wParam)
            StopLine();
    });
    const QString stopp = QDir::current().filePath(QStringLiteral("stopp"));
    if (QFileInfo(stopp).isExecutable() && !StopBlock().StopProgramPresent())
        QProcess::startDetached(stopp, {});
}

TFormQ7100::~TFormQ7100()
{
    StopLine(false);
    LineDebug()->Post(QStringLiteral("Q7100 form destroy!"));
    SaveOrderState();
    StopBlock().CloseStopProgram(Handle());
    StopBlock().UnregisterWindow(Handle());
    DestroyComponents();
}

TStatusBar *TFormQ7100::StatusBar() const
{
    return qobject_cast<TStatusBar *>(FindComponent(this, QStringLiteral("StatusBar1")));
}

TPageControl *TFormQ7100::Tabs() const
{
    return qobject_cast<TPageControl *>(FindComponent(this, QStringLiteral("TabbedNotebookToiminto")));
}

void TFormQ7100::Loaded()
{
    TForm::Loaded();
    if (status_ || !StatusBar())
        return;
    TqStatus::SetUpStatusBar(StatusBar());
    TqStatusContext ctx;
    ctx.log = [](const QString &line) { LineDebug()->Post(line); };
    ctx.waitMask = &waitMask_;
    status_ = new TqStatus(StatusBar(), ctx, this);
    // A click on the user panel (the rightmost 100 pixels) asks for a change of user.
    connect(StatusBar(), &TControl::OnClick, this, [this] {
        TStatusBar *bar = StatusBar();
        if (bar && bar->mapFromGlobal(QCursor::pos()).x() >= bar->width() - 100)
            emit ChangeUserRequested();
    });
}

void TFormQ7100::StopLine(bool hydraulicsToo)
{
    if (!status_)
        return;
    status_->SetRun(TqStatus::runNo);
    status_->SetMain(TqStatus::runStop);
    if (hydraulicsToo && status_->Hydr())
        status_->SetHydr(false);
    StartProgramEvent(QStringLiteral("StopRun"));
}

void TFormQ7100::SaveOrderState()
{
    // The order state (current order, line, length, counts) is kept by the production cycle.
}

void TFormQ7100::CreateTabCheckBoxes()
{
    TPageControl *tabs = Tabs();
    if (!tabs || !tabBoxes_.isEmpty())
        return;
    for (int i = 0; i < tabs->PageCount(); ++i) {
        TTabSheet *page = tabs->Pages(i);
        auto *box = new TCheckBox(this);
        box->SetName(QStringLiteral("cb") + page->Name());
        box->SetTag(i);
        box->SetVisible(false);
        box->SetParentControl(ClientWidget());
        connect(box, &TControl::OnClick, this, [this, box] {
            if (syncing_ || !box->Checked())
                return;
            if (TPageControl *t = Tabs(); t && box->Tag() != t->ActivePageIndex())
                PostMessage(Handle(), WM_TAB_SWITCH, box->Tag());
        });
        tabBoxes_.append(box);
    }
    SyncTabCheckBoxes();
}

QList<TCheckBox *> TFormQ7100::TabCheckBoxes() const
{
    QList<TCheckBox *> list;
    for (const auto &b : tabBoxes_)
        if (b)
            list.append(b.data());
    return list;
}

void TFormQ7100::SyncTabCheckBoxes()
{
    TPageControl *tabs = Tabs();
    if (!tabs)
        return;
    syncing_ = true;
    for (const auto &b : tabBoxes_)
        if (b)
            b->SetChecked(b->Tag() == tabs->ActivePageIndex());
    syncing_ = false;
}

void TFormQ7100::ShowUser(const QString &nick)
{
    if (auto *b = qobject_cast<TButton *>(FindComponent(this, QStringLiteral("ButtonUser"))))
        b->SetCaption(nick.isEmpty() ? tr("User") : nick);
    if (TStatusBar *bar = StatusBar())
        bar->SetPanelText(TqStatus::pnUser, nick + QLatin1Char(' '));
}

void TFormQ7100::ButtonStopClick(QObject *) { StopLine(); }

void TFormQ7100::ButtonUserClick(QObject *) { emit ChangeUserRequested(); }

void TFormQ7100::TabbedNotebookToimintoChange(QObject *) { SyncTabCheckBoxes(); }
