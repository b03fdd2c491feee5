/*
 * Wraps a QProgressBar that holds Min, Max and Position itself; the constructor sets a 0 to 100
 * range with no text. SetPosition clamps into the range, so StepIt stops at Max: Position 95 with
 * Step 10 becomes 100.
 */
#include "progressbar.h"

#include <QProgressBar>

TProgressBar::TProgressBar(QObject *owner) : TControl(owner), bar_(new QProgressBar)
{
    SetInner(bar_);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    resize(150, 16);
}

int TProgressBar::Min() const { return bar_->minimum(); }
void TProgressBar::SetMin(int v) { bar_->setMinimum(v); }
int TProgressBar::Max() const { return bar_->maximum(); }
void TProgressBar::SetMax(int v) { bar_->setMaximum(v); }
int TProgressBar::Position() const { return bar_->value(); }
void TProgressBar::SetPosition(int v) { bar_->setValue(std::clamp(v, Min(), Max())); }
void TProgressBar::StepIt() { SetPosition(Position() + step_); }
