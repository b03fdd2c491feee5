/*
 * Builds a modal progress window and drives it from a long run on the window thread. Step shows
 * the window on first use, moves the bar and pumps events. That lets a Cancel click or a window
 * close set the cancelled flag, which Step then returns to the run.
 */
#include "dialogs/progresswindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TProgressWindow::TProgressWindow(const QString &caption, int total, QObject *owner) : TForm(owner)
{
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormProgress"), caption);
    setWindowModality(Qt::ApplicationModal);
    auto *box = new QVBoxLayout(client);
    box->setContentsMargins(16, 16, 16, 16);
    box->setSpacing(14);
    // The caption again inside: a line PC may show windows without title bars.
    auto *title = new QLabel(caption);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    box->addWidget(title);
    bar_ = new QProgressBar;
    // A negative total is raised to 0, so the range never inverts; Step later clamps each count
    // into this range.
    bar_->setRange(0, std::max(total, 0));
    bar_->setValue(0);
    bar_->setMinimumHeight(40);
    bar_->setFormat(QStringLiteral("%v / %m"));
    box->addWidget(bar_);
    cancel_ = new QPushButton(tr("Cancel"));
    cancel_->setMinimumHeight(48);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    box->addWidget(cancel_, 0, Qt::AlignHCenter);
    SetClientWidth(420);
    SetClientHeight(client->sizeHint().height());
}

bool TProgressWindow::Step(int done)
{
    // Once cancelled, a hidden window stays hidden, so a window closed by the user does not
    // reappear on the next step.
    if (!isVisible() && !cancelled_) {
        Show();
        cancel_->setFocus();
    }
    bar_->setValue(std::clamp(done, 0, bar_->maximum()));
    // Without this pump the bar would not repaint and the Cancel click would never reach the
    // lambda that sets the flag.
    QCoreApplication::processEvents();
    return !cancelled_;
}

int TProgressWindow::Total() const { return bar_->maximum(); }
int TProgressWindow::Done() const { return bar_->value(); }

void TProgressWindow::closeEvent(QCloseEvent *event)
{
    cancelled_ = true;
    TForm::closeEvent(event);
}
