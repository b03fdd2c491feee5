/*
 * Wraps a QPushButton inside a TControl. The constructor hands the inner button to SetInner, gives
 * both widgets strong focus, and routes the inner clicked signal into Click. Click sets the
 * window's modal result before the base click handling runs.
 */
#include "button.h"

#include <QKeyEvent>
#include <QPushButton>

#include "form.h"

TButton::TButton(QObject *owner) : TControl(owner), button_(new QPushButton)
{
    SetInner(button_);
    button_->setFocusPolicy(Qt::StrongFocus);
    setFocusPolicy(Qt::StrongFocus);
    resize(75, 25);
    // The lambda drops the clicked(bool) argument, so a click by mouse or by key reaches Click the
    // same way.
    connect(button_, &QPushButton::clicked, this, [this] { Click(); });
}

void TButton::SetDefault(bool v)
{
    default_ = v;
    button_->setDefault(v);
    button_->setAutoDefault(v);
}

void TButton::Click()
{
    // The window's modal result first, as the original: handlers may change it again.
    if (modalResult_ != 0)
        if (auto *form = qobject_cast<TForm *>(window()))
            form->SetModalResult(modalResult_);
    TControl::Click();
}

void TButton::CaptionChanged() { button_->setText(caption_); }

void TButton::keyPressEvent(QKeyEvent *event)
{
    TControl::keyPressEvent(event);
}
