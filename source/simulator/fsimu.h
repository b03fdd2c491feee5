// The simulator window "FSimu" as far as the line picture goes: the lower roll line driven by
// the simulated line inverter ("InverterLine"), the strip on it, and the length encoder that
// counts the strip's motion into the main channel. The line model (sheets, marks, stack,
// stations) builds on these objects.
#pragma once

#include "sim/simmotors.h"
#include "toolkit/form.h"

class TLabel;

// The strip on the line: moving it moves its marks and lets the encoders on it count.
class TSimStrip : public TaSimuObject
{
    Q_OBJECT
public:
    explicit TSimStrip(QObject *owner = nullptr);
    bool Move(double dx) override;
    void AddEncoder(TsEncoder *e) { encoders_.append(e); }
    double Travel() const { return travel_; }

protected:
    void Paint(QPainter &painter) override;

private:
    QList<QPointer<TsEncoder>> encoders_;
    double travel_ = 0;
};

class TFSimu : public TForm
{
    Q_OBJECT
public:
    explicit TFSimu(QObject *owner = nullptr);
    ~TFSimu() override;

    TScale *ScaleLine() const { return scale_; }
    TsLine *LineLower() const { return line_; }
    TsInverter *InverterLine() const { return inverter_; }
    TsEncoder *EncoderLength() const { return encoder_; }
    TSimStrip *Strip() const { return strip_; }

private:
    void Refresh();

    TScale *scale_;
    TsLine *line_;
    TsInverter *inverter_;
    TsEncoder *encoder_;
    TSimStrip *strip_;
    TLabel *reading_;
};
