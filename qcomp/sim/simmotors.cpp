/*
 * Gives the simulator's moving parts their behaviour: motors stepped by a 20 ms timer, an inverter
 * that ramps a motor's speed toward a set frequency, and encoders that count travel into an I/O
 * counter channel or a local value. It also covers the line, which moves its sheet and encoder on
 * each step, and the drawn hair lines and mask pieces. TextPart appends saved values as '|'-ended
 * parts, and ReadText reads them back in the same order, each class taking its base's parts first.
 */
#include "simmotors.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "io/counters.h"
#include "io/iodriver.h"
#include "sim/scale.h"
#include "sim/simuedit.h"
#include "toolkit/classregistry.h"

namespace {

QString TakePart(QString &text)
{
    // Takes the text up to the first '|' and leaves the rest; with no '|' the whole text is taken
    // and nothing is left.
    const int bar = text.indexOf(QLatin1Char('|'));
    QString part = bar < 0 ? text : text.left(bar);
    text = bar < 0 ? QString() : text.mid(bar + 1);
    return part;
}

void ReadInto(const QString &s, double &v)
{
    bool ok = false;
    const double d = s.trimmed().toDouble(&ok);
    // Unreadable, infinite or NaN text leaves the value as it was.
    if (ok && std::isfinite(d))
        v = d;
}

} // namespace

namespace {

// Ticks of `interval` ms that passed since `last` (restarted), at most five.
double TicksSince(QElapsedTimer &last, int interval)
{
    // A timer that was never started counts as one tick. The clamp to five stops a stalled GUI
    // thread from producing one huge step: 50 ms at a 20 ms interval gives 2.5 ticks, and 300 ms
    // gives 5.
    const double ms = last.isValid() ? double(last.nsecsElapsed()) / 1e6 : double(interval);
    last.restart();
    return std::clamp(ms / double(interval), 0.0, 5.0);
}

} // namespace

TsMotorObject::TsMotorObject(QObject *owner) : TaSimuObject(owner)
{
    timer_.setInterval(20);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        // Step runs while stepScale_ holds the ticks that passed; it goes back to 1 afterwards, so
        // any other call to Step sees one tick.
        stepScale_ = TicksSince(lastStep_, timer_.interval());
        Step();
        stepScale_ = 1;
    });
}

void TsMotorObject::SetSpeed(double v)
{
    // A NaN or infinite speed stops the motor.
    speed_ = std::isfinite(v) ? v : 0;
    if (speed_ == 0) {
        timer_.stop();
    } else if (!timer_.isActive()) {
        timer_.start();
        // Restarting the clock here makes the first tick measure from the start, not from the last
        // stop.
        lastStep_.start();
    }
}

QString TsMotorObject::TextPart() const
{
    return TaSimuObject::TextPart() + QString::number(rpm_, 'f', 1) + QLatin1Char(',')
           + QString::number(ratio_, 'f', 6) + QLatin1Char('|');
}

void TsMotorObject::ReadText(QString &text)
{
    TaSimuObject::ReadText(text);
    if (text.isEmpty())
        return;
    const QString part = TakePart(text);
    const int comma = part.indexOf(QLatin1Char(','));
    // Without a comma the whole part is the rpm, and the ratio keeps its value.
    ReadInto(comma < 0 ? part : part.left(comma), rpm_);
    if (comma >= 0)
        ReadInto(part.mid(comma + 1), ratio_);
}

TFormSimuEdit *TsMotorObject::CreateEditor()
{
    auto *d = new TFormSimuMotorEdit(nullptr);
    d->SetCaption(tr("Edit motor"));
    return d;
}

TsInverter::TsInverter(QObject *owner) : TaSimuObject(owner)
{
    ramp_.setInterval(20);
    ramp_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ramp_, &QTimer::timeout, this, [this] { RampStep(); });
}

void TsInverter::SetFreq(double hz)
{
    freq_.store(hz);
    // With a ramp and an output that differs, only the target is stored and the ramp timer moves
    // the output there. Without a ramp, the output and the motor speed jump at once.
    if (rampRate_ > 0 && hz != output_) {
        if (!ramp_.isActive()) {
            ramp_.start();
            lastRamp_.start();
        }
        return;
    }
    output_ = hz;
    if (motor_)
        motor_->SetSpeed(hz);
}

void TsInverter::RampStep()
{
    const double target = freq_.load();
    // By the time that passed, as the motor steps.
    const double step = rampRate_ * ramp_.interval() / 1000.0 * TicksSince(lastRamp_, ramp_.interval());
    // min/max stop at the target, so the output never overshoots and the equality test below can
    // stop the timer.
    output_ = target > output_ ? std::min(target, output_ + step) : std::max(target, output_ - step);
    if (motor_)
        motor_->SetSpeed(output_);
    if (output_ == target || rampRate_ <= 0)
        ramp_.stop();
}

void TsInverter::SetFrequency(double hz)
{
    if (QThread::currentThread() == thread()) {
        SetFreq(hz);
        return;
    }
    // The motor's timer belongs to the GUI thread; the frequency is there at once for readers.
    freq_.store(hz);
    // SetFreq then stores the same value again and starts the ramp or sets the motor in this
    // object's thread.
    QMetaObject::invokeMethod(this, [this, hz] { SetFreq(hz); }, Qt::QueuedConnection);
}

TsEncoder::TsEncoder(QObject *owner) : TaSimuObject(owner), counterNr_(kMainChannel), active_(0)
{
    Box().dp.Set(250, 250);
    // While loading, active_ stays 0, so counts go to the local value until Loaded takes the
    // loaded counter number.
    if (!(ComponentState() & csLoading))
        active_ = counterNr_;
}

void TsEncoder::SetCounterNr(int n)
{
    counterNr_ = n;
    if (!(ComponentState() & csLoading))
        active_ = n;
}

void TsEncoder::Loaded()
{
    TaSimuObject::Loaded();
    active_ = counterNr_;
}

void TsEncoder::Count(double dx)
{
    // Without a channel the encoder keeps its own reading; material moving toward smaller x
    // (negative dx) raises it.
    if (active_ <= 0) {
        local_ -= dx;
        return;
    }
    if (SimulationOn()) {
        const int physical = ChannelCounterNumber(active_);
        const TIoDriver &d = IoDriver();
        // With simulation on, the channel's physical counter gets the motion with the same sign as
        // the local count; in either case the reading then comes back from the channel position.
        d.SetCounter(physical, d.ReadCounter(physical) - dx);
    }
    local_ = ChannelPosition(active_);
}

void TsEncoder::SetReading(double v)
{
    local_ = v;
    if (active_ > 0)
        SetChannelPosition(active_, v);
}

double TsEncoder::Reading()
{
    if (active_ > 0) {
        const double v = ChannelPosition(active_);
        local_ = v;
        return v;
    }
    return local_;
}

void TsEncoder::Paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Brush());
    painter.setPen(Qt::black);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    painter.drawEllipse(r);
    // A spoke shows the turning.
    const double a = std::fmod(std::fabs(local_), 200.0) / 200.0 * 2 * M_PI;
    const QPointF c = QRectF(r).center();
    painter.drawLine(c, c + QPointF(std::cos(a) * r.width() / 2, std::sin(a) * r.height() / 2));
}

TsLine::TsLine(QObject *owner) : TsMotorObject(owner) {}

void TsLine::SetRollCount(int n)
{
    rollCount_ = std::max(1, n);
    update();
}

void TsLine::Step()
{
    // The sheet and the line's own encoder get the same distance in the same step.
    const double dx = StepDistance();
    if (sheet_)
        sheet_->Move(dx);
    if (encoder_)
        encoder_->Count(dx);
}

QString TsLine::TextPart() const { return TsMotorObject::TextPart() + QString::number(rollCount_) + QLatin1Char('|'); }

void TsLine::ReadText(QString &text)
{
    TsMotorObject::ReadText(text);
    if (text.isEmpty())
        return;
    bool ok = false;
    const int n = TakePart(text).trimmed().toInt(&ok);
    // Only a positive count is taken, in line with the floor of 1 in SetRollCount.
    if (ok && n > 0)
        rollCount_ = n;
}

TFormSimuEdit *TsLine::CreateEditor()
{
    auto *d = new TFormSimuLineEdit(nullptr);
    d->SetCaption(tr("Edit Line"));
    return d;
}

void TsLine::Paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Brush());
    painter.setPen(Qt::black);
    const int d = std::max(1, height() - 1);
    const int n = rollCount_;
    for (int i = 0; i < n; ++i) {
        // Rolls as wide as the box is high are spread from the left edge to the right: width 101,
        // height 21 and three rolls give d 20 and lefts 0, 40 and 80. A single roll sits at the
        // left.
        const int left = n == 1 ? 0 : int(std::lround(double(width() - 1 - d) * i / (n - 1)));
        painter.drawEllipse(QRect(left, 0, d, d));
    }
}

void THairLine::SetLineDirection(THairLineDirection d)
{
    dir_ = d;
    // A tiny extent collapses the box to a line in that direction; the raising and sinking
    // directions keep the box and draw its diagonal.
    if (d == hldVertical)
        Box().dp.SetX(1e-10);
    else if (d == hldHorizontal)
        Box().dp.SetY(1e-10);
    update();
}

void THairLine::Paint(QPainter &painter)
{
    painter.setPen(Brush());
    const QRect r = rect();
    switch (dir_) {
    case hldVertical: painter.drawLine(r.topLeft(), r.bottomLeft()); break;
    case hldHorizontal: painter.drawLine(r.topLeft(), r.topRight()); break;
    case hldRaising: painter.drawLine(r.topLeft(), r.bottomRight()); break;
    case hldSinking: painter.drawLine(r.topRight(), r.bottomLeft()); break;
    }
}

QPolygon TMaskPiece::Outline(const QRect &r) const
{
    const int s = std::min(r.width(), r.height());
    // Each corner cut is a percentage, clamped to 0–100, of the box's shorter side: a 40-pixel
    // side and 25 give a 10-pixel cut.
    auto cut = [s](int pct) { return s * std::clamp(pct, 0, 100) / 100; };
    bool mirror = upwards_;
    // A scale with a negative x factor flips the picture, so it toggles the mirroring; when
    // upwards_ is also set, the two cancel.
    if (Scale() && Scale()->Fac().x() < 0)
        mirror = !mirror;
    const int ul = cut(mirror ? xu2 : xu1), ur = cut(mirror ? xu1 : xu2);
    const int lr = cut(mirror ? xl1 : xl2), ll = cut(mirror ? xl2 : xl1);
    const int L = r.left(), R = r.right(), T = r.top(), B = r.bottom();
    // Eight points run clockwise from the top edge, cutting each corner diagonally by its amount.
    return QPolygon({QPoint(L + ul, T), QPoint(R - ur, T), QPoint(R, T + ur), QPoint(R, B - lr),
                     QPoint(R - lr, B), QPoint(L + ll, B), QPoint(L, B - ll), QPoint(L, T + ul)});
}

void TMaskPiece::Paint(QPainter &painter)
{
    painter.setBrush(Brush());
    painter.setPen(Qt::black);
    painter.drawPolygon(Outline(rect().adjusted(0, 0, -1, -1)));
}

void RegisterSimClasses(TClassRegistry &r)
{
    r.Register<TScale>();
    r.Register<TaSimuObject>();
    r.Register<TLinkComp>();
    r.Register<TsMotorObject>();
    r.Register<TsInverter>();
    r.Register<TsEncoder>();
    r.Register<TsLine>();
    r.Register<THairLine>();
    r.Register<TMaskPiece>();
}
