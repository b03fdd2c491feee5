#include "fsimu.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

#include "io/counters.h"
#include "toolkit/label.h"
#include "toolkit/graphics.h"

namespace {
constexpr double kMarkPitch = 500; // a mark on the strip every half metre shows it moving
}

TSimStrip::TSimStrip(QObject *owner) : TaSimuObject(owner) {}

bool TSimStrip::Move(double dx)
{
    travel_ += dx;
    for (const QPointer<TsEncoder> &e : std::as_const(encoders_))
        if (e)
            e->Count(dx);
    update();
    return true;
}

void TSimStrip::Paint(QPainter &painter)
{
    painter.setBrush(Brush());
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!Scale())
        return;
    const double left = Box().Left();
    const double len = Box().dp.x();
    // Marks ride with the strip: their phase is the distance travelled.
    double first = std::fmod(travel_, kMarkPitch);
    if (first < 0)
        first += kMarkPitch;
    painter.setPen(QPen(Qt::darkBlue, 2));
    for (double x = first; x < len; x += kMarkPitch) {
        const int px = Scale()->MapPoint(left + x, 0).x() - this->x();
        painter.drawLine(px, 1, px, height() - 2);
    }
}

TFSimu::TFSimu(QObject *owner) : TForm(owner)
{
    // Below the main window, where the line picture goes.
    SetBounds(0, 730, 1024, 260);
    SetCaption(QStringLiteral("Ilvo 7100 Simulator"));
    scale_ = new TScale(this);
    scale_->SetName(QStringLiteral("ScaleLine"));
    scale_->SetParentControl(ClientWidget());
    scale_->SetAlign(alClient);
    scale_->SetColor(0xF0F0F0);
    // The strip runs toward smaller x; mirrored, it flows left to right on the screen.
    scale_->SetFac(-0.12, 0.12);
    scale_->SetOrigo(990, 150);

    line_ = new TsLine(this);
    line_->SetName(QStringLiteral("LineLower"));
    line_->SetBrushColor(0x808080);
    line_->Box().SetRefs(ldLeft, ldTop);
    line_->Box().dp.Set(7800, 300);
    line_->Box().p.Set(0, 0);
    line_->SetRpm(2000);
    line_->SetRatio(-0.0003);
    line_->SetRollCount(12);
    line_->PlaceOn(scale_);

    strip_ = new TSimStrip(this);
    strip_->SetName(QStringLiteral("Strip"));
    strip_->SetBrushColor(0xC0C0C0);
    strip_->Box().dp.Set(7800, 60);
    strip_->Box().p.Set(0, 0);
    strip_->PlaceOn(scale_);
    line_->SetSheet(strip_);

    encoder_ = new TsEncoder(this);
    encoder_->SetName(QStringLiteral("EncoderLength"));
    encoder_->SetBrushColor(0x00C0FF);
    encoder_->Box().p.Set(3000, 60);
    encoder_->SetCounterNr(kMainChannel);
    encoder_->SetSimulationOn(true);
    encoder_->PlaceOn(scale_);
    strip_->AddEncoder(encoder_);

    inverter_ = new TsInverter(this);
    inverter_->SetName(QStringLiteral("InverterLine"));
    inverter_->SetBrushColor(0x00A000);
    inverter_->Box().dp.Set(400, 250);
    inverter_->Box().p.Set(7000, 500);
    inverter_->SetMotor(line_);
    inverter_->SetRampRate(50); // the line's inverter ramps, so a stop has an advance to learn
    inverter_->PlaceOn(scale_);

    reading_ = new TLabel(this);
    reading_->SetName(QStringLiteral("LabelLength"));
    reading_->SetParentControl(scale_);
    reading_->SetBounds(8, 8, 400, 20);
    auto *refresh = new QTimer(this);
    refresh->setInterval(100);
    connect(refresh, &QTimer::timeout, this, &TFSimu::Refresh);
    refresh->start();
    Refresh();
}

TFSimu::~TFSimu() { DestroyComponents(); }

void TFSimu::Refresh()
{
    reading_->SetCaption(tr("Length %1 mm   %2 Hz").arg(ChannelPosition(kMainChannel), 0, 'f', 1).arg(inverter_->Freq(), 0, 'f', 2));
    encoder_->update();
}
