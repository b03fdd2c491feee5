// The counters of the TwinCAT back end. A counter keeps a raw count; its value is
// raw × multiplier × direction + offset. Hardware counters read the counters task's image
// (16- and 32-bit counts accumulate the signed difference between readings, so the count runs
// on across wrap-arounds; a double is taken as it is); a clock counts 10000 per second; a
// simulated counter runs at its set speed. The owner serialises every call with one lock.
#pragma once

#include "io/tcatiodata.h"

#include <QString>
#include <memory>

class TBhIoCounter
{
public:
    explicit TBhIoCounter(const QString &name = QString());
    virtual ~TBhIoCounter() = default;

    virtual void ReadHardware() {}
    // The run thread's regular reading, so that no wrap-around goes unseen.
    virtual void UpdateLocked(bool connected);
    // A counter without image is always simulated.
    virtual void SetSimulated(bool simulated);
    virtual double GetValue(bool connected, double now);
    void SetValue(double value, bool connected, double now);
    double GetSpeed(bool connected, double now);
    // `speed` in value units per second.
    void SetSpeed(double speed);
    void SetMultiplier(double multiplier);

    // The counters task's image and the counter's byte offset in it.
    void SetImage(std::shared_ptr<TTCatIoData> image, int byteOffset);
    void DropImage();
    bool HasImage() const { return image_ != nullptr; }
    virtual QString Kind() const { return QStringLiteral("simulated"); }

    QString name;
    double raw = 0;
    double lastRaw = 0;
    double lastTime = 0;
    double offset = 0;
    double multiplier = 1;
    double speedMultiplier = 1;
    double direction = 1;
    double speed = 0; // raw counts per second
    bool simulated = true;

protected:
    double Result() const { return raw * multiplier * direction + offset; }
    std::shared_ptr<TTCatIoData> image_;
    int byteOffset_ = 0;
};

class TBhIoClock : public TBhIoCounter
{
public:
    TBhIoClock();
    void SetSimulated(bool) override {} // a clock is never simulated
    double GetValue(bool connected, double now) override;
    QString Kind() const override { return QStringLiteral("clock"); }
};

class TBhIo16BitCounter : public TBhIoCounter
{
public:
    using TBhIoCounter::TBhIoCounter;
    void ReadHardware() override;
    QString Kind() const override { return QStringLiteral("16-bit"); }
    uint16_t lastHardware = 0;
};

class TBhIo32BitCounter : public TBhIoCounter
{
public:
    using TBhIoCounter::TBhIoCounter;
    void ReadHardware() override;
    QString Kind() const override { return QStringLiteral("32-bit"); }
    uint32_t lastHardware = 0;
};

class TBhIoDoubleCounter : public TBhIoCounter
{
public:
    using TBhIoCounter::TBhIoCounter;
    void ReadHardware() override;
    void UpdateLocked(bool) override {} // nothing to accumulate
    QString Kind() const override { return QStringLiteral("double"); }
};
