#include "form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QEventLoop>
#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include "layoutreader.h"
#include "menu.h"
#include "platform/textfile.h"
#include "prompt.h"

TForm::TForm(QObject *owner) : TControl(owner), client_(new QWidget(this))
{
    setWindowFlag(Qt::Window, true);
    SetParentColor(false);
    client_->show();
    handle_ = AllocateHandle(this);
    SetBounds(0, 0, 400, 300);
    SetVisible(false);
}

TForm::~TForm()
{
    ReleaseHandle(handle_);
    emit OnDestroy(this);
    DestroyComponents();
}

void TForm::SetBounds(int left, int top, int w, int h)
{
    const QSize old = size();
    move(left, top);
    resize(std::max(0, w), std::max(0, h));
    if (!isVisible() && old != size()) {
        QResizeEvent e(size(), old);
        QCoreApplication::sendEvent(this, &e);
    }
}

void TForm::SetVisible(bool v)
{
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
void TForm::SetClientHeight(int v) { SetBounds(x(), y(), width(), v + (menuBar_ ? menuBar_->sizeHint().height() : 0)); }

void TForm::SetWindowState(TWindowState s)
{
    windowState_ = s;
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
    PlaceClient();
}

void TForm::SetModalResult(int r)
{
    modalResult_ = r;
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
    TControl::SetVisible(true);
    QEventLoop loop;
    while (modalResult_ == mrNone && isVisible()) {
        QMetaObject::Connection c = connect(this, &TForm::OnHide, &loop, &QEventLoop::quit);
        loop.exec();
        disconnect(c);
    }
    inModal_ = false;
    if (isVisible())
        TControl::SetVisible(false);
    setWindowModality(Qt::NonModal);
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
    int action = caHide;
    emit OnClose(this, action);
    if (action == caNone)
        return false;
    if (inModal_ && modalResult_ == mrNone)
        modalResult_ = mrCancel;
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
    if (!positioned_) {
        positioned_ = true;
        if (position_ == poScreenCenter || position_ == poDesktopCenter || position_ == poMainFormCenter
            || position_ == poOwnerFormCenter) {
            if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
                const QRect avail = s->availableGeometry();
                move(avail.center() - QPoint(width() / 2, height() / 2));
            }
        }
    }
    emit OnShow(this);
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
    event->accept();
    if (action == caFree)
        deleteLater();
}

void TForm::resizeEvent(QResizeEvent *event)
{
    PlaceClient();
    TControl::resizeEvent(event);
}

void TForm::PlaceClient()
{
    const int top = menuBar_ ? menuBar_->sizeHint().height() : 0;
    if (menuBar_)
        menuBar_->setGeometry(0, 0, width(), top);
    client_->setGeometry(0, top, width(), std::max(0, height() - top));
}
