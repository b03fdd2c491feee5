// Parameter groups and an inverter gate for the tests of the "Para" and "Inverter" steps.
// TParaGroups puts two sets in TAllParams for its lifetime: "Line" (position 0) and
// "Conveyer" (1), each with P1 "Speed" (1 decimal), P2 "Flags" (whole) and P3 "Monitor" (read
// only), whose device is a recording fake that can be told to fail. TRecordingGate is an inverter gate with
// the names "Line", "Conveyer" that records every call and holds as the machine control
// window does (a pause below -1 holds, a negative continue lifts).
#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>

#include "logic/invertergate.h"
#include "params/params.h"

struct TFakeDevice
{
    std::atomic<bool> fail{false};
    std::atomic<int> reads{0}, writes{0}, saves{0}, enters{0};
    std::atomic<bool> lastReadBack{true};
    std::atomic<double> held{0};
};

class TFakeValue : public TParamValue
{
public:
    explicit TFakeValue(TFakeDevice *device) : device_(device) {}
    void DeviceWrite(QString &message, double x) override
    {
        ++device_->writes;
        if (device_->fail)
            message = QStringLiteral("Modbus no answer");
        else
            device_->held = x, SetValue(x);
    }
    void DeviceRead(QString &message) override
    {
        ++device_->reads;
        if (device_->fail)
            message = QStringLiteral("Modbus no answer");
        else
            SetValue(device_->held);
    }
    void WriteToDevice(QString &message, double x, bool readBack) override
    {
        device_->lastReadBack = readBack;
        TParamValue::WriteToDevice(message, x, readBack);
    }
    bool SaveToDevice(QString &message) override
    {
        ++device_->saves;
        if (device_->fail)
            message = QStringLiteral("Modbus no answer");
        return !device_->fail;
    }
    bool DeviceEnter(QString &message) override
    {
        ++device_->enters;
        if (device_->fail)
            message = QStringLiteral("Modbus no answer");
        return !device_->fail;
    }

private:
    TFakeDevice *device_;
};

class TFakeSet : public TParams
{
public:
    explicit TFakeSet(TFakeDevice *device) : device_(device) {}
    std::unique_ptr<TParamValue> CreateValue() override { return std::make_unique<TFakeValue>(device_); }

private:
    TFakeDevice *device_;
};

class TParaGroups
{
public:
    TParaGroups();
    ~TParaGroups();
    TParamValue *Param(int group, const QString &name) const;
    QString ValueFile(int group) const;

    TFakeDevice device[2];
    std::unique_ptr<TFakeSet> sets[2];

private:
    QTemporaryDir dir_;
};

class TRecordingGate : public TInverterGate
{
public:
    int Count() const override { return 2; }
    QString Name(int index) const override;
    bool SetFrequency(int index, double hz, const std::atomic_bool *cancel) override;
    bool ResetDrive(int index) override;
    void PauseWatchdogs(int nr) override;
    void ContinueWatchdogs(int nr) override;
    bool ResetAll(const std::atomic_bool *cancel) override;
    bool EnableInverters(int nr, bool on, const std::atomic_bool *cancel) override;
    bool Held() const override { return held_.load(); }

    QStringList Take();
    std::atomic<bool> resetFails{false};

private:
    void Note(const QString &call);
    std::mutex mutex_;
    QStringList calls_;
    std::atomic<bool> held_{false};
};

// Installs a recording gate for its lifetime.
struct TScopedGate
{
    TScopedGate() : gate(std::make_shared<TRecordingGate>()) { InstallInverterGate(this, gate); }
    ~TScopedGate() { RemoveInverterGate(this); }
    std::shared_ptr<TRecordingGate> gate;
};
