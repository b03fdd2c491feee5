// TButton: a push button. A ModalResult other than mrNone closes a modal window with it.
#pragma once

#include "control.h"

class QPushButton;

// A TControl holding a QPushButton. Caption reaches the button through CaptionChanged and Default
// is mirrored onto it, while Cancel and WordWrap are only stored here.
class TButton : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
    explicit TButton(QObject *owner = nullptr);

    bool Default() const { return default_; }
    void SetDefault(bool v);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int v) { modalResult_ = v; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { wordWrap_ = v; }

    void Click() override;
    // The inner widget, for code that needs Qt's own button calls.
    QPushButton *Button() const { return button_; }

protected:
    void CaptionChanged() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *button_;
    // Zero means no modal result; Click then leaves the window's result alone.
    int modalResult_ = 0;
    bool default_ = false;
    bool cancel_ = false;
    bool wordWrap_ = false;
};
