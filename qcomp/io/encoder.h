// TcEncoder: a number field bound to an encoder channel; it shows the channel's position and
// setting its value sets the channel's position. A field with a channel of 0 or less is a
// plain number field. Its value is never stored in the settings (the channel holds it).
#pragma once

#include <functional>

#include "fields/counter.h"

class TcEncoder : public TCounter
{
    Q_OBJECT
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(double Modulus READ Modulus WRITE SetModulus)
    Q_PROPERTY(int cnt READ cnt WRITE Setcnt)
    Q_PROPERTY(int FysCnt READ FysCnt WRITE SetFysCnt)

public:
    // Returns the value in place of the channel's position (program-bound encoders).
    using TValueProvider = std::function<double(int channel)>;

    explicit TcEncoder(QObject *owner = nullptr);

    double Ratio() const { return ratio_; }
    virtual void SetRatio(double r) { ratio_ = r == 0.0 ? 1.0 : r; }
    double Modulus() const { return modulus_; }
    void SetModulus(double m) { modulus_ = m; }
    int cnt() const { return cnt_; }
    virtual void Setcnt(int n);
    int FysCnt() const { return fysCnt_; }
    virtual void SetFysCnt(int n);
    int ActiveChannel() const { return active_.load(); }
    void SetValueProvider(TValueProvider provider) { provider_ = std::move(provider); }

    double GetValue() const override;
    void SetValue(double v) override;
    double Speed() const;

    void Loaded() override;

private:
    bool Bound() const { return active_.load() > 0; }

    double ratio_ = 1.0;
    double modulus_ = 0.0;
    int cnt_ = 0;
    int fysCnt_ = -1;
    std::atomic<int> active_{0};
    TValueProvider provider_;
};

// Folds a value into [0, modulus) (no folding for a modulus of 0).
double FoldModulus(double value, double modulus);
