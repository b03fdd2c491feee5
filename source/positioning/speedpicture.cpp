/*
 * Draws the positioning's speed lines into a fixed-width canvas inside a horizontally scrolling
 * area, with a bottom panel of checkboxes, buttons and scale parameters whose values load from and
 * save to one ini section. Repaint fills the canvas afresh and draws every shown line; Refresh
 * draws over the existing canvas unless AutoClear is ticked or the canvas no longer matches the
 * box. While the window is shown, a 100 ms poll compares the lines' revision with the one last
 * drawn and refreshes on a change. With Timer ticked, a 60 ms tick adds live segments on top. Both
 * mouse cursors are painted over the canvas, and their distance divided by the time zoom gives
 * seconds.
 */
#include "positioning/speedpicture.h"

#include <QDateTime>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "fields/counter.h"
#include "io/counters.h"
#include "io/iodriver.h"
#include "params/param.h"
#include "settings/checkboxini.h"
#include "toolkit/button.h"
#include "toolkit/panel.h"

namespace {

// Ini section under which every checkbox and parameter of the window loads and saves its value.
const QString kSection = QStringLiteral("FormSpeedPicture");
// Height of every bottom-panel control; the row pitch adds a 4 px gap, so the panel is 2 * 48 + 8
// = 104 px high.
constexpr int kTouch = 44;
constexpr int kRow = kTouch + 4;
constexpr int kBoxWidth = 4000; // 40 s at 100 pixels per second
// Fill colour of a fresh canvas, so cleared areas and the background of a saved PNG look the same.
const QColor kBackground(0xC8, 0xC8, 0xC8);
// A backward jump of the live position bigger than this (units) is a reset, not a movement.
constexpr double kLiveJump = 10;

} // namespace

// PBKuva: shows the canvas and the cursors; the right button places cursor 1, the left
// button drags cursor 2, a double click repaints.
class TSpeedPaintBox : public TControl
{
public:
    // The attribute stops Qt from erasing the widget before paintEvent, which covers it with the
    // canvas anyway.
    explicit TSpeedPaintBox(TFormSpeedPicture *form) : TControl(form), form_(form)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Holds the lines and the live plot; the cursors are drawn only at paint time and never enter
    // it, so a saved image has no cursors.
    QImage canvas;
    // A negative column means the cursor is not placed and paintEvent skips its line.
    int cur1 = -1, cur2 = -1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, canvas);
        if (cur1 >= 0) {
            p.setPen(QPen(Qt::red, 1, Qt::DashLine));
            p.drawLine(cur1, 0, cur1, height());
        }
        if (cur2 >= 0) {
            p.setPen(QPen(Qt::darkBlue, 1, Qt::DashLine));
            p.drawLine(cur2, 0, cur2, height());
        }
    }
    void resizeEvent(QResizeEvent *event) override
    {
        TControl::resizeEvent(event);
        // A size change reallocates the canvas through Repaint; during construction Repaint
        // returns early because autoClear_ is still null.
        if (canvas.size() != size())
            form_->Repaint();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The click position is rounded to a whole pixel column, which is what the cursor fields
        // store.
        const int x = qRound(event->position().x());
        if (event->button() == Qt::RightButton)
            form_->SetCursor1(x);
        else if (event->button() == Qt::LeftButton)
            form_->SetCursor2(x);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // buttons() gives the buttons held during the move, so only a drag with the left button
        // held moves cursor 2.
        if (event->buttons() & Qt::LeftButton)
            form_->SetCursor2(qRound(event->position().x()));
    }
    void mouseDoubleClickEvent(QMouseEvent *) override { form_->Repaint(); }

private:
    TFormSpeedPicture *form_;
};

namespace {

// The scroll box: the paint box keeps its width and takes the height the box shows.
class TSpeedScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QWidget *box = nullptr;

protected:
    // The box keeps the fixed width and follows the viewport height, at least 100 px; that resize
    // reaches TSpeedPaintBox::resizeEvent, which repaints at the new size.
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        if (box)
            box->resize(kBoxWidth, std::max(100, viewport()->height()));
    }
};

// Wraps the QScrollArea as a TControl through SetInner, so the form can align it like its other
// controls.
class TScrollBoxControl : public TControl
{
public:
    TScrollBoxControl(QObject *owner, QWidget *area) : TControl(owner) { SetInner(area); }
};

} // namespace

// The bottom panel is aligned before the scroll box, so the scroll box fills what the panel
// leaves.
TFormSpeedPicture::TFormSpeedPicture(QObject *owner) : TForm(owner)
{
    SetCaption(QStringLiteral("Speed"));
    SetBounds(40, 80, 1040, 640);

    bottom_ = new TPanel(this);
    bottom_->SetName(QStringLiteral("PanelBottom"));
    bottom_->SetParentControl(ClientWidget());
    bottom_->SetAlign(alBottom);
    bottom_->SetHeight(2 * kRow + 8);

    // Kept under its own type here so that its box pointer can be set; the member only needs the
    // QScrollArea interface.
    auto *scroll = new TSpeedScroll;
    scroll_ = scroll;
    auto *scrollBox = new TScrollBoxControl(this, scroll_);
    scrollBox->SetName(QStringLiteral("ScrollBox1"));
    scrollBox->SetParentControl(ClientWidget());
    scrollBox->SetAlign(alClient);
    box_ = new TSpeedPaintBox(this);
    box_->SetName(QStringLiteral("PBKuva"));
    box_->resize(kBoxWidth, 400);
    scroll_->setWidget(box_);
    // Without resizing, the box keeps its 4000 px width and the area scrolls horizontally instead
    // of squeezing the box into the viewport.
    scroll_->setWidgetResizable(false);
    scroll->box = box_;

    int x = 8;
    const int y1 = 4, y2 = 4 + kRow;
    // The default `checked` is set before Load, so a saved ini value overrides it; saving happens
    // in each box's own click handler.
    auto check = [this](const char *name, const QString &caption, int left, int top, int width, bool checked = false) {
        auto *c = new TCheckBoxIni(this);
        c->SetName(QLatin1String(name));
        c->SetParentControl(bottom_);
        c->SetCaption(caption);
        c->SetBounds(left, top, width, kTouch);
        c->SetChecked(checked);
        c->Ini()->SetIniSection(kSection);
        c->Ini()->SetSaveName(QLatin1String(name));
        c->Ini()->Load();
        return c;
    };
    auto button = [this](const char *name, const QString &caption, int left, int top, auto slot) {
        auto *b = new TButton(this);
        b->SetName(QLatin1String(name));
        b->SetParentControl(bottom_);
        b->SetCaption(caption);
        b->SetBounds(left, top, 80, kTouch);
        b->SetTabStop(true);
        connect(b, &TControl::OnClick, this, slot);
        return b;
    };
    // A change saves the value, repaints the whole canvas with the new scales and updates the
    // cursor time, which depends on the time zoom.
    auto param = [this](const char *name, const QString &caption, double value, int decimals, int left, int top) {
        auto *f = new TqParam(this);
        f->SetName(QLatin1String(name));
        f->SetParentControl(bottom_);
        f->SetCaption(caption);
        f->SetLabelWidth(84);
        f->SetBounds(left, top, 186, kTouch);
        f->SetDesim(decimals);
        f->ShowValue(value);
        f->SetMinValue(-100000);
        f->SetMaxValue(100000);
        f->Ini()->SetIniSection(kSection);
        f->Ini()->SetSaveName(QLatin1String(name));
        f->Ini()->Load();
        connect(f, &TCounter::AfterChange, this, [this, f] {
            f->Ini()->Save();
            Repaint();
            ShowCursorTime();
        });
        return f;
    };
    // Read-only number field; an empty caption gets no label width, so the value uses the full
    // width.
    auto display = [this](const char *name, const QString &caption, int decimals, int left, int top, int width) {
        auto *c = new TCounter(this);
        c->SetName(QLatin1String(name));
        c->SetParentControl(bottom_);
        c->SetCaption(caption);
        c->SetLabelWidth(caption.isEmpty() ? 0 : 24);
        c->SetDesim(decimals);
        c->SetBounds(left, top, width, kTouch);
        c->ShowValue(0);
        return c;
    };

    // x steps by each control's width plus a gap: 90 + 4, then 80 + 4, then 80 + 8; the parameters
    // step by 186 + 4 = 190.
    checkTimer_ = check("CheckTimer", tr("Timer"), x, y1, 90);
    x += 94;
    button("ButtonClear", tr("&Clear"), x, y1, [this] { ClearClick(); });
    x += 84;
    button("ButtonEmpty", tr("&Empty"), x, y1, [this] { EmptyClick(); });
    x += 88;
    // These values are only the defaults; the ini load inside the helper replaces them with saved
    // ones.
    speedZoom_ = param("qParamSpeedZoom", tr("SpeedZoom"), -500, 2, x, y1);
    timeZoom_ = param("qParamTimeZoom", tr("TimeZoom"), 100, 2, x + 190, y1);
    sZoom_ = param("qParamSZoom", tr("SZoom"), -0.05, 4, x + 2 * 190, y1);
    timeOrg_ = param("qParamTimeOrg", tr("TimeOrg"), 0, 3, x + 3 * 190, y1);

    x = 8;
    counter1_ = display("Counter1", QStringLiteral("1"), 1, x, y2, 120);
    counter2_ = display("Counter2", QStringLiteral("2"), 1, x + 124, y2, 120);
    counterDt_ = display("CounterDT", QString(), 3, x + 248, y2, 90);
    counter1_->SetHint(tr("Speed reading of the length channel"));
    counter2_->SetHint(tr("Speed from the change of position"));
    counterDt_->SetHint(tr("Time between the cursors (s)"));
    x += 346;
    // One checkbox per line slot, ticked by default, at a 52 px pitch; i is captured by value, so
    // each handler saves and repaints its own box.
    for (int i = 0; i < 7; ++i) {
        const QByteArray name = "CBDrawLine" + QByteArray::number(i + 1);
        drawLine_[size_t(i)] = check(name.constData(), QString::number(i + 1), x + i * 52, y2, 48, true);
        connect(drawLine_[size_t(i)], &TControl::OnClick, this, [this, i] {
            drawLine_[size_t(i)]->Ini()->Save();
            Repaint();
        });
    }
    autoClear_ = check("CBAutoClear", tr("AutoClear"), x + 7 * 52 + 4, y2, 120);
    button("ButtonSave", tr("&Save"), x + 7 * 52 + 128, y2, [this] { SaveClick(); })
        ->SetHint(tr("Save the picture as a PNG file in the folder speed"));
    // A full-screen operator station has no title bar to close a window with.
    button("ButtonClose", tr("Close"), x + 7 * 52 + 216, y2, [this] { Close(); });
    connect(autoClear_, &TControl::OnClick, this, [this] { autoClear_->Ini()->Save(); });
    // Clearing started makes the next tick record a new starting point instead of drawing a
    // segment from a stale state.
    connect(checkTimer_, &TControl::OnClick, this, [this] {
        checkTimer_->Ini()->Save();
        liveState_.started = false;
        checkTimer_->Checked() ? live_.start() : live_.stop();
    });

    // The live tick runs only while the window is shown and Timer is ticked.
    live_.setInterval(60);
    connect(&live_, &QTimer::timeout, this, &TFormSpeedPicture::LiveTick);
    // The positioning only marks the lines changed; the window looks while it is shown.
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, &TFormSpeedPicture::PollLines);
    // Showing marks the shared lines as shown, starts the poll and, with Timer ticked, the live
    // plot, then draws everything at once.
    connect(this, &TForm::OnShow, this, [this] {
        lines_->SetShown(true);
        poll_.start();
        if (checkTimer_->Checked())
            live_.start();
        Repaint();
    });
    // Hiding stops both timers, so nothing draws into the canvas while the window is hidden.
    connect(this, &TForm::OnHide, this, [this] {
        lines_->SetShown(false);
        poll_.stop();
        live_.stop();
    });
    // Hides the line checkboxes that have no line yet.
    UpdateLineBoxes();
}

TFormSpeedPicture::~TFormSpeedPicture()
{
    // Marks the lines not shown before the components go, since the lines object is shared with
    // the positioning and may outlive the window.
    lines_->SetShown(false);
    DestroyComponents();
}

TPolyLinePtr TFormSpeedPicture::AddLine(int kind, TColor color, const QString &name, int maxPoints, double zoom)
{
    return lines_->AddLine(kind, color, name, maxPoints, zoom);
}

void TFormSpeedPicture::ClearLines() { lines_->Clear(); }

TSpeedView TFormSpeedPicture::View() const
{
    TSpeedView v;
    v.speedZoom = speedZoom_->GetValue();
    v.timeZoom = timeZoom_->GetValue();
    v.sZoom = sZoom_->GetValue();
    v.timeOrg = timeOrg_->GetValue();
    return v;
}

const QImage &TFormSpeedPicture::Canvas() const { return box_->canvas; }

bool TFormSpeedPicture::SaveImage(const QString &fileName) const { return box_->canvas.save(fileName, "PNG"); }

std::array<bool, 7> TFormSpeedPicture::ShownLines() const
{
    std::array<bool, 7> shown{};
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i] = drawLine_[i]->Checked();
    return shown;
}

void TFormSpeedPicture::Refresh()
{
    // autoClear_ is the last checkbox created in the constructor, so this guard covers calls that
    // arrive before construction has finished.
    if (!autoClear_)
        return; // still being built
    // A canvas of the wrong size cannot be drawn over, so it takes the full repaint path.
    if (autoClear_->Checked() || box_->canvas.size() != box_->size()) {
        Repaint();
        return;
    }
    // The revision is read before the lines, so a change made while drawing leaves a newer
    // revision and the next poll refreshes again.
    drawnRevision_ = lines_->Revision();
    UpdateLineBoxes();
    QPainter p(&box_->canvas);
    DrawPolyLines(p, lines_->Lines(), View(), box_->canvas.height(), ShownLines());
    p.end();
    box_->update();
}

void TFormSpeedPicture::Repaint()
{
    if (!autoClear_)
        return; // still being built
    drawnRevision_ = lines_->Revision();
    UpdateLineBoxes();
    // Before layout the box can be 0 × 0; the minimum of 1 × 1 keeps the image valid.
    const QSize size = box_->size().expandedTo(QSize(1, 1));
    // The image is reallocated only when the size differs; otherwise the same buffer is filled
    // again.
    if (box_->canvas.size() != size)
        box_->canvas = QImage(size, QImage::Format_RGB32);
    box_->canvas.fill(kBackground);
    QPainter p(&box_->canvas);
    DrawPolyLines(p, lines_->Lines(), View(), box_->canvas.height(), ShownLines());
    p.end();
    liveState_.started = false; // the live plot begins again on the fresh canvas
    box_->update();
}

void TFormSpeedPicture::PollLines()
{
    if (lines_->Revision() != drawnRevision_)
        Refresh();
}

void TFormSpeedPicture::UpdateLineBoxes()
{
    // Checkbox i is visible only when line i exists, and its hint shows that line's name.
    const std::vector<TPolyLinePtr> lines = lines_->Lines();
    for (size_t i = 0; i < drawLine_.size(); ++i) {
        drawLine_[i]->SetVisible(i < lines.size());
        drawLine_[i]->SetHint(i < lines.size() ? lines[i]->Name() : QString());
    }
}

void TFormSpeedPicture::ClearClick() { Repaint(); }

void TFormSpeedPicture::EmptyClick()
{
    lines_->Clear();
    Repaint();
}

void TFormSpeedPicture::SaveClick()
{
    // The folder is relative to the working directory and is created when it is missing.
    QDir().mkpath(QStringLiteral("speed"));
    // The timestamp gives names such as speed/<yyMMdd hhmmss>.png, one per second.
    const QString name = QStringLiteral("speed/%1.png")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd hhmmss")));
    // The window caption reports the result, since the window shows no message box.
    SetCaption(SaveImage(name) ? tr("Speed - saved %1").arg(name) : tr("Speed - %1 could not be saved").arg(name));
}

void TFormSpeedPicture::SetCursor1(int column)
{
    box_->cur1 = column;
    box_->update();
    ShowCursorTime();
}

void TFormSpeedPicture::SetCursor2(int column)
{
    box_->cur2 = column;
    box_->update();
    ShowCursorTime();
}

// Cursor 1 at column 100 and cursor 2 at 350 with time zoom 100 give 2.5 s; the value is negative
// when cursor 2 is left of cursor 1.
double TFormSpeedPicture::CursorSeconds() const
{
    const double zoom = timeZoom_->GetValue();
    if (box_->cur1 < 0 || box_->cur2 < 0 || zoom == 0 || !std::isfinite(zoom))
        return 0; // no time scale: no time
    return (box_->cur2 - box_->cur1) / zoom;
}

void TFormSpeedPicture::ShowCursorTime() { counterDt_->ShowValue(CursorSeconds()); }

void TFormSpeedPicture::LiveTick()
{
    TLive &s = liveState_;
    // The first tick after a start or reset only stores the clock, position, reading and a time
    // origin of timeOrg, and draws nothing.
    const double now = ClockValue();
    const double pos = ChannelPosition(kMainChannel);
    const double reading = ChannelSpeed(kMainChannel);
    if (!s.started) {
        s = TLive{};
        s.started = true;
        s.clock = now;
        s.pos = pos;
        s.t = timeOrg_->GetValue();
        s.reading = reading;
        return;
    }
    const double dt = now - s.clock;
    // The clock moves on but t does not, so a stop leaves no flat stretch on the plot.
    if (pos == s.pos && reading == 0) {
        s.clock = now; // standing still: nothing drawn, the time axis stands too
        return;
    }
    // Speed comes from the change of position over the clock interval; a zero or backward interval
    // keeps the previous speed. For example, 0.3 units in 0.06 s gives 5 units/s.
    const double speed = dt > 0 ? (pos - s.pos) / dt : s.speed;
    counter1_->ShowValue(reading);
    counter2_->ShowValue(speed);

    const TSpeedView view = View();
    const int h = box_->canvas.height();
    // The plot time advances by the clock interval, never backward, and SpeedColumn turns both
    // times into pixel columns.
    const double t = s.t + std::max(dt, 0.0);
    const double x0 = SpeedColumn(s.t, view), x1 = SpeedColumn(t, view);
    // The speed scale is the parameter divided by 1000: the default -500 gives -0.5.
    const double vz = view.speedZoom / 1000;
    QPainter p(&box_->canvas);
    p.setPen(Qt::gray);
    // The segments are a grey zero line, black for the speed from position, red for the channel
    // reading, and dark green for the position on the sZoom scale.
    p.drawLine(QPointF(x0, SpeedRow(0, vz, h)), QPointF(x1, SpeedRow(0, vz, h)));
    p.setPen(Qt::black);
    p.drawLine(QPointF(x0, SpeedRow(s.speed, vz, h)), QPointF(x1, SpeedRow(speed, vz, h)));
    p.setPen(Qt::red);
    p.drawLine(QPointF(x0, SpeedRow(s.reading, vz, h)), QPointF(x1, SpeedRow(reading, vz, h)));
    // A backward position jump of more than kLiveJump is treated as a reset, so no position
    // segment is drawn across it; the new position is still stored below.
    if (pos >= s.pos - kLiveJump) {
        p.setPen(Qt::darkGreen);
        p.drawLine(QPointF(x0, SpeedRow(s.pos, view.sZoom, h)), QPointF(x1, SpeedRow(pos, view.sZoom, h)));
    }
    p.end();
    box_->update();
    // The state is stored only after drawing, so the next segment starts where this one ended.
    s.clock = now;
    s.pos = pos;
    s.t = t;
    s.speed = speed;
    s.reading = reading;
}
