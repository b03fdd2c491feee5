// TqParam: a parameter field on a window. A TCounter with limits, a prompt and ask events: a
// click asks for a new value on the numeric keypad; the value is checked against the limits,
// passed through the events, traced and stored in the settings at once.
#pragma once

#include <functional>

#include "fields/counter.h"

class TqParam : public TCounter
{
    Q_OBJECT
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(QString Prompt READ Prompt WRITE SetPrompt)

public:
    explicit TqParam(QObject *owner = nullptr);

    double MinValue() const { return minValue_; }
    void SetMinValue(double v) { minValue_ = v; }
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double v) { maxValue_ = v; }
    QString Prompt() const { return prompt_; }
    void SetPrompt(const QString &p) { prompt_ = p; }

    // Asks the operator for a new value. True when one was accepted and set (and AfterSet
    // allowed it); false when cancelled at any point.
    virtual bool Ask();
    // The click: asking, unless the window bound OnClick to a handler of its own.
    void Click() override;

signals:
    // The handlers may change `val`; setting `accept` false ends asking.
    void BeforeAsk(QObject *Sender, double &val, bool &accept);
    void AfterAsk(QObject *Sender, double &val, bool &accept);
    // After the value was set and saved; `accept` is the result of asking.
    void AfterSet(QObject *Sender, double &val, bool &accept);

protected:
    QString NamePrefix() const override;

private:
    double minValue_ = 0;
    double maxValue_ = 100000;
    QString prompt_;
};

// The trace of every parameter changed by asking: "<name>: <old> -> <new>" (ini forms).
// Start-up points it at the error log's parameter-change type; unset, nothing is traced.
using TParamChangeHook = std::function<void(const QString &)>;
void SetParamChangeHook(TParamChangeHook hook);

// Registers the parameter classes (TqParam, TParams) with the class registry.
class TClassRegistry;
void RegisterParamsClasses(TClassRegistry &registry);
