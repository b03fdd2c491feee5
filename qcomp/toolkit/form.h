// TForm: a window. Created once from its layout text, found by its component name, given a
// handle for posted messages, shown modeless or modal.
#pragma once

#include <QHash>
#include <functional>

#include "control.h"
#include "handles.h"

class QMenuBar;
class TMainMenu;

class TForm : public TControl, public TMessageTarget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
    Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(TWindowState WindowState READ WindowState WRITE SetWindowState)
    Q_PROPERTY(TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(TFormStyle FormStyle READ FormStyle WRITE SetFormStyle)
    Q_PROPERTY(QObject *Menu READ Menu WRITE SetMenu)
    Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(QObject *ActiveControl READ ActiveControl WRITE SetActiveControl)
    Q_PROPERTY(int Handle READ Handle)
    // Stored by the designer; kept, no effect.
    Q_PROPERTY(int PixelsPerInch MEMBER pixelsPerInch_)
    Q_PROPERTY(int TextHeight MEMBER textHeight_)
    Q_PROPERTY(bool OldCreateOrder MEMBER oldCreateOrder_)
    Q_PROPERTY(bool Scaled MEMBER scaled_)
    Q_PROPERTY(bool AutoScroll MEMBER autoScroll_)

public:
    enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                     poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
    Q_ENUM(TPosition)
    enum TWindowState { wsNormal, wsMinimized, wsMaximized };
    Q_ENUM(TWindowState)
    enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
    Q_ENUM(TFormBorderStyle)
    enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
    Q_ENUM(TFormStyle)

    explicit TForm(QObject *owner = nullptr);
    ~TForm() override;

    void SetBounds(int left, int top, int width, int height) override;
    void SetVisible(bool v) override;
    bool IsForm() const override { return true; }

    int ClientWidth() const;
    void SetClientWidth(int v);
    int ClientHeight() const;
    void SetClientHeight(int v);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition p) { position_ = p; }
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState s);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle s);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle s);
    QObject *Menu() const;
    void SetMenu(QObject *menu);
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool v) { keyPreview_ = v; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int r);
    QObject *ActiveControl() const;
    void SetActiveControl(QObject *control);
    THandle Handle() const { return handle_; }

    // Every window that exists, oldest first (GUI thread).
    static QList<TForm *> Windows();

    QWidget *ClientWidget() override { return client_; }

    // Shows the window and returns when ModalResult becomes non-zero or the window closes.
    int ShowModal();
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Asks OnCloseQuery, then hides (or ends the modal loop).
    bool Close();

    // The strip at the top of the screen that the program keeps for itself (the title strip
    // with the main menu): no window opens over it; a window never placed opens centred below
    // it. 0 (the default) reserves nothing.
    static void SetReservedTop(int pixels);
    static int ReservedTop();
    // A window that is part of the screen's frame (the title strip, the backdrop, the status
    // strip) keeps the place it sets itself.
    bool ScreenFrame() const { return screenFrame_; }
    void SetScreenFrame(bool on) { screenFrame_ = on; }
    // The button a modal window gets when it has none of its own, so that it can always be
    // closed by touch (a line PC may run without a window manager and its close box).
    QWidget *ModalCloseButton() const { return modalClose_; }

    // Reads a layout text into this window: its properties, components and event bindings.
    // On an error the message names the line; components read so far stay.
    bool LoadLayout(const QString &text, QString *error = nullptr);
    bool LoadLayoutFile(const QString &fileName, QString *error = nullptr);

    // Message handling: handlers registered by number, then WndProc's default (nothing).
    void OnMessage(int msg, std::function<void(TMessage &)> handler);
    void WndProc(TMessage &message) override;

signals:
    void OnCreate(QObject *Sender);
    void OnShow(QObject *Sender);
    void OnHide(QObject *Sender);
    void OnActivate(QObject *Sender);
    void OnDeactivate(QObject *Sender);
    void OnCloseQuery(QObject *Sender, bool &CanClose);
    void OnClose(QObject *Sender, int &Action);
    void OnDestroy(QObject *Sender);

protected:
    void Loaded() override;
    void CaptionChanged() override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void PlaceClient();
    void ApplyFlags();
    void PlaceOnShow();
    void EnsureModalCloseButton();
    void PlaceModalCloseButton();

    QWidget *client_;
    QMenuBar *menuBar_ = nullptr;
    QPointer<QObject> menu_;
    QHash<int, std::function<void(TMessage &)>> handlers_;
    THandle handle_;
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TFormStyle formStyle_ = fsNormal;
    int modalResult_ = 0;
    bool keyPreview_ = false;
    bool inModal_ = false;
    bool positioned_ = false;
    bool showAfterLoad_ = false;
    bool screenFrame_ = false;
    QPointer<QWidget> modalClose_;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    bool oldCreateOrder_ = false;
    bool scaled_ = true;
    bool autoScroll_ = false;
};

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// A window made a dialog for a touch screen: named, captioned, a dialog's border, in the middle
// of the screen; the Qt widgets it builds itself on its client get a larger font and the sizes
// a finger can hit (check boxes, buttons, fields, list rows). Returns the client.
QWidget *MakeTouchDialog(TForm *form, const QString &name, const QString &caption);
