/*
 * TForm is a top-level window whose children live in a client widget placed under an optional menu
 * bar. Each form joins a list of live windows and installs an application-wide filter that keeps
 * the active modal window on top. When shown, it is centred or pushed below a reserved top strip.
 * ShowModal runs a local event loop until a modal result is set or the window hides. Close and the
 * window-system close button both ask OnCloseQuery and OnClose, and custom messages arrive as
 * events for handlers registered per number.
 */
#include "form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QEventLoop>
#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "layoutreader.h"
#include "menu.h"
#include "platform/textfile.h"
#include "prompt.h"

namespace {

int gReservedTop = 0;

// Keeps the window that is modal now above every other window of the program. A window
// manager does this through the modal's owner; without one (a line PC in kiosk mode) a window
// raised or shown while a question is open would cover it and the program would seem locked.
class TModalKeeper : public QObject
{
public:
    static void Install()
    {
        // A single keeper is created on first call, parented to the application so it lives as
        // long as it does.
        static TModalKeeper *keeper = nullptr;
        if (!keeper && qApp) {
            keeper = new TModalKeeper(qApp);
            qApp->installEventFilter(keeper);
        }
    }

protected:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        // Only shows, stacking changes and activations can bury the modal window.
        if (t != QEvent::Show && t != QEvent::ZOrderChange && t != QEvent::WindowActivate)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        // Popups and tooltips are left alone so menus and hints above a modal still work.
        if (!w || !w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            return false;
        QWidget *modal = QApplication::activeModalWidget();
        // raising_ stops the keeper's own raise from scheduling another one.
        if (!modal || modal == w || modal->isAncestorOf(w) || raising_)
            return false;
        QPointer<QWidget> keep(modal);
        // Deferred until after the other window's show finishes. The QPointer and the check drop
        // the raise if the modal has closed or changed meanwhile.
        QTimer::singleShot(0, this, [this, keep] {
            if (!keep || keep != QApplication::activeModalWidget())
                return;
            raising_ = true;
            keep->raise();
            keep->activateWindow();
            raising_ = false;
        });
        // Never blocks an event; it only reacts.
        return false;
    }

private:
    bool raising_ = false;
};

} // namespace

// Negative values clamp to zero.
void TForm::SetReservedTop(int pixels) { gReservedTop = std::max(0, pixels); }
int TForm::ReservedTop() { return gReservedTop; }

namespace {
QList<TForm *> &LiveWindows()
{
    static QList<TForm *> windows;
    return windows;
}
} // namespace

QList<TForm *> TForm::Windows()
{
    return LiveWindows();
}

TForm::TForm(QObject *owner) : TControl(owner), client_(new QWidget(this))
{
    LiveWindows().append(this);
    TModalKeeper::Install();
    setWindowFlag(Qt::Window, true);
    SetParentColor(false);
    client_->show();
    handle_ = AllocateHandle(this);
    // The form is still hidden, so SetBounds sends the resize that places the client.
    SetBounds(0, 0, 400, 300);
    SetVisible(false);
}

TForm::~TForm()
{
    LiveWindows().removeOne(this);
    ReleaseHandle(handle_);
    emit OnDestroy(this);
    DestroyComponents();
}

void TForm::SetBounds(int left, int top, int w, int h)
{
    const QSize old = size();
    move(left, top);
    resize(std::max(0, w), std::max(0, h));
    // Windows take no part in alignment, so unlike the base class there is no realign. The resize
    // event is still sent while hidden.
    if (!isVisible() && old != size()) {
        QResizeEvent e(size(), old);
        QCoreApplication::sendEvent(this, &e);
    }
}

void TForm::SetVisible(bool v)
{
    // While loading, the wish is stored and Loaded shows the form after OnCreate.
    if (IsLoading()) {
        showAfterLoad_ = v;
        return;
    }
    TControl::SetVisible(v);
    if (v) {
        raise();
        if (!testAttribute(Qt::WA_ShowWithoutActivating) && !windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
            activateWindow();
    }
}

int TForm::ClientWidth() const { return client_->width(); }
void TForm::SetClientWidth(int v) { SetBounds(x(), y(), v, height()); }
int TForm::ClientHeight() const { return client_->height(); }
// Adds the menu bar's height so the client, not the whole window, gets v. Width needs no such step
// because the client spans the full width.
void TForm::SetClientHeight(int v) { SetBounds(x(), y(), width(), v + (menuBar_ ? menuBar_->sizeHint().height() : 0)); }

void TForm::SetWindowState(TWindowState s)
{
    windowState_ = s;
    // Clears only minimized/maximized, so other state flags survive.
    Qt::WindowStates ws = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (s == wsMinimized)
        ws |= Qt::WindowMinimized;
    else if (s == wsMaximized)
        ws |= Qt::WindowMaximized;
    setWindowState(ws);
}

void TForm::SetBorderStyle(TFormBorderStyle s)
{
    borderStyle_ = s;
    ApplyFlags();
}

void TForm::SetFormStyle(TFormStyle s)
{
    formStyle_ = s;
    ApplyFlags();
}

void TForm::ApplyFlags()
{
    // setWindowFlags hides a widget in Qt, so a visible window is shown again. Dialog and
    // tool-window styles replace the flags, which drops the frameless hint.
    const bool wasVisible = isVisible();
    Qt::WindowFlags f = Qt::Window;
    if (borderStyle_ == bsNone)
        f |= Qt::FramelessWindowHint;
    else if (borderStyle_ == bsDialog || borderStyle_ == bsToolWindow)
        f = Qt::Dialog;
    if (formStyle_ == fsStayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    setWindowFlags(f);
    if (wasVisible)
        show();
}

QObject *TForm::Menu() const { return menu_.data(); }

void TForm::SetMenu(QObject *menu)
{
    menu_ = menu;
    auto *mm = qobject_cast<TMainMenu *>(menu);
    // Any object that is not a TMainMenu, null included, removes the bar.
    if (!mm) {
        delete menuBar_;
        menuBar_ = nullptr;
    } else {
        if (!menuBar_) {
            menuBar_ = new QMenuBar(this);
            // The menu keeps the standard look whatever the window's own colour: every role set
            // explicitly, or the window's palette would still show through.
            const QPalette app = QApplication::palette();
            QPalette pal;
            for (int role = 0; role < QPalette::NColorRoles; ++role)
                for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                    pal.setColor(group, QPalette::ColorRole(role), app.color(group, QPalette::ColorRole(role)));
            menuBar_->setPalette(pal);
            menuBar_->setAutoFillBackground(true);
        }
        mm->AttachTo(menuBar_);
        menuBar_->show();
    }
    // Moves the client below the bar or back to the top.
    PlaceClient();
}

void TForm::SetModalResult(int r)
{
    modalResult_ = r;
    // Hiding emits OnHide, which ends ShowModal's loop.
    if (r != mrNone && inModal_)
        hide();
}

QObject *TForm::ActiveControl() const { return focusWidget(); }

void TForm::SetActiveControl(QObject *control)
{
    if (auto *w = qobject_cast<QWidget *>(control))
        w->setFocus();
}

int TForm::ShowModal()
{
    modalResult_ = mrNone;
    setWindowModality(Qt::ApplicationModal);
    inModal_ = true;
    EnsureModalCloseButton();
    TControl::SetVisible(true);
    QEventLoop loop;
    // Each turn reconnects OnHide to quit the loop, and checks again after the loop returns.
    while (modalResult_ == mrNone && isVisible()) {
        QMetaObject::Connection c = connect(this, &TForm::OnHide, &loop, &QEventLoop::quit);
        loop.exec();
        disconnect(c);
    }
    inModal_ = false;
    if (isVisible())
        TControl::SetVisible(false);
    setWindowModality(Qt::NonModal);
    // A window closed without a result reports mrCancel.
    if (modalResult_ == mrNone)
        modalResult_ = mrCancel;
    return modalResult_;
}

bool TForm::Close()
{
    bool canClose = true;
    emit OnCloseQuery(this, canClose);
    if (!canClose)
        return false;
    // caHide is the default; a handler may change it to caNone (refuse), caMinimize or caFree.
    int action = caHide;
    emit OnClose(this, action);
    if (action == caNone)
        return false;
    if (inModal_ && modalResult_ == mrNone)
        modalResult_ = mrCancel;
    // caMinimize minimizes instead of hiding. caFree hides first and deletes on a later event loop
    // turn.
    if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        TControl::SetVisible(false);
    if (action == caFree)
        deleteLater();
    return true;
}

bool TForm::LoadLayout(const QString &text, QString *error)
{
    TLayoutReader reader;
    if (reader.ReadInto(this, text))
        return true;
    if (error)
        *error = reader.ErrorText();
    return false;
}

bool TForm::LoadLayoutFile(const QString &fileName, QString *error)
{
    QString text;
    if (!ReadTextFile(fileName, &text, error))
        return false;
    return LoadLayout(text, error);
}

void TForm::OnMessage(int msg, std::function<void(TMessage &)> handler)
{
    handlers_.insert(msg, std::move(handler));
}

void TForm::WndProc(TMessage &message)
{
    auto it = handlers_.find(message.msg);
    // Messages without a handler are dropped.
    if (it != handlers_.end())
        it.value()(message);
}

void TForm::Loaded()
{
    TControl::Loaded();
    emit OnCreate(this);
    if (showAfterLoad_) {
        showAfterLoad_ = false;
        SetVisible(true);
    }
}

void TForm::CaptionChanged() { setWindowTitle(caption_); }

bool TForm::event(QEvent *event)
{
    // Message events stop here and never reach TControl::event.
    if (event->type() == TMessageEvent::EventType()) {
        WndProc(static_cast<TMessageEvent *>(event)->message);
        return true;
    }
    if (event->type() == QEvent::WindowActivate)
        emit OnActivate(this);
    else if (event->type() == QEvent::WindowDeactivate)
        emit OnDeactivate(this);
    return TControl::event(event);
}

void TForm::showEvent(QShowEvent *event)
{
    TControl::showEvent(event);
    PlaceOnShow();
    emit OnShow(this);
}

void TForm::PlaceOnShow()
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    QRect area = s->availableGeometry();
    // Forms with screenFrame_ ignore the reserved strip.
    const int reserved = screenFrame_ ? 0 : gReservedTop;
    if (reserved > area.top())
        area.setTop(reserved);
    auto centre = [&] {
        // Example: area 0,40 1280x760 has centre (639,419), so a 400x300 window goes to (439,269).
        const QPoint at = area.center() - QPoint(width() / 2, height() / 2);
        move(std::max(area.left(), at.x()), std::max(area.top(), at.y()));
    };
    // Only the first show positions the form; later shows keep its place but still clamp below the
    // strip.
    if (!positioned_) {
        positioned_ = true;
        const bool centred = position_ == poScreenCenter || position_ == poDesktopCenter
                             || position_ == poMainFormCenter || position_ == poOwnerFormCenter;
        // A window that nobody placed would open in the corner, over the title strip.
        if (centred || (reserved > 0 && pos() == QPoint(0, 0)))
            centre();
    }
    if (reserved > 0 && y() < reserved)
        move(x(), reserved);
}

void TForm::EnsureModalCloseButton()
{
    bool hasButton = false;
    // Any visible, enabled button other than the form's own means the dialog can already be left.
    for (QAbstractButton *b : client_->findChildren<QAbstractButton *>())
        if (b != modalClose_ && b->isVisibleTo(this) && b->isEnabled())
            hasButton = true;
    if (hasButton) {
        if (modalClose_)
            modalClose_->hide();
        return;
    }
    if (!modalClose_) {
        auto *b = new QPushButton(tr("Close"), client_);
        b->setObjectName(QStringLiteral("ModalCloseButton"));
        connect(b, &QPushButton::clicked, this, [this] { Close(); });
        modalClose_ = b;
    }
    PlaceModalCloseButton();
    modalClose_->show();
    modalClose_->raise();
}

void TForm::PlaceModalCloseButton()
{
    if (!modalClose_)
        return;
    // A finger-sized button in the lower right corner, also in a window designed small.
    const int w = 120, h = 44;
    // Grows a small window. With no menu bar and a 50x50 window, it becomes 136x60 and the button
    // lands at 8,8.
    if (client_->width() < w + 16 || client_->height() < h + 16)
        SetBounds(x(), y(), std::max(width(), w + 16), std::max(height(), height() - client_->height() + h + 16));
    modalClose_->setGeometry(client_->width() - w - 8, client_->height() - h - 8, w, h);
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves a modal window as its Cancel button would.
    if (inModal_ && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Close();
        return;
    }
    TControl::keyPressEvent(event);
}

void TForm::hideEvent(QHideEvent *event)
{
    TControl::hideEvent(event);
    emit OnHide(this);
}

void TForm::closeEvent(QCloseEvent *event)
{
    // The window system's close button: the same questions as Close().
    bool canClose = true;
    emit OnCloseQuery(this, canClose);
    int action = caHide;
    if (canClose)
        emit OnClose(this, action);
    if (!canClose || action == caNone) {
        event->ignore();
        return;
    }
    if (inModal_ && modalResult_ == mrNone)
        modalResult_ = mrCancel;
    // Accepting lets Qt hide the window, and the hide ends a modal loop.
    event->accept();
    if (action == caFree)
        deleteLater();
}

void TForm::resizeEvent(QResizeEvent *event)
{
    // The client is placed before the base handler so alignment works on its new size.
    PlaceClient();
    if (modalClose_ && modalClose_->isVisibleTo(this))
        PlaceModalCloseButton();
    TControl::resizeEvent(event);
}

void TForm::PlaceClient()
{
    const int top = menuBar_ ? menuBar_->sizeHint().height() : 0;
    if (menuBar_)
        menuBar_->setGeometry(0, 0, width(), top);
    client_->setGeometry(0, top, width(), std::max(0, height() - top));
}

namespace {

void StyleDialogForTouch(QWidget *client)
{
    QFont big = client->font();
    // Raises the client's font to 18 pixels. The style sheet sets touch-sized minimums on the
    // client's checkboxes, buttons, fields and list items.
    big.setPixelSize(18);
    client->setFont(big);
    client->setStyleSheet(QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: 26px; height: 26px; }"
                                         "QCheckBox { min-height: 40px; }"
                                         "QPushButton { min-height: 48px; min-width: 140px; }"
                                         "QComboBox, QLineEdit, QSpinBox, QDoubleSpinBox { min-height: 40px; }"
                                         "QListWidget::item { min-height: 40px; }"));
}

} // namespace

QWidget *MakeTouchDialog(TForm *form, const QString &name, const QString &caption)
{
    form->SetName(name);
    form->SetCaption(caption);
    form->SetBorderStyle(TForm::bsDialog);
    form->SetPosition(TForm::poScreenCenter);
    // The client is returned as the place where the caller adds the dialog's widgets.
    QWidget *client = form->ClientWidget();
    StyleDialogForTouch(client);
    return client;
}
