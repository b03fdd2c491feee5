// A command whose behaviour a later module provides. It keeps its parameter text exactly, so
// that every program file reads and writes back unchanged and the command keeps its index;
// run, it does nothing and moves on. The module that gives the command its behaviour
// replaces the prototype in the registry (TAvailableSteps::Replace) by its own class.
#pragma once

#include "logic/stepbasic.h"

class TStepKeep : public TStepBasic
{
public:
    enum TKind { Plain, Number, Condition };

    TStepKeep(const QString &command, const QString &explanation, TKind kind);
    std::unique_ptr<TStepBasic> Create() const override;

    QString Text;

    QString CommandName() const override { return command_; }
    QString Explanation() const override { return explanation_; }
    QString GetParamText() const override { return Text; }
    void SetParamText(const QString &text) override { Text = text; }
    bool IsCondition() const override { return kind_ == Condition; }
    // A program parameter's value is kept as given; until one is given there is nothing to
    // store, so a stored value is never overwritten by an invented one.
    bool SetValue(double value) override;
    double GetValue() const override { return value_.load(std::memory_order_relaxed); }
    bool HasParamValue() const override { return hasValue_.load(std::memory_order_relaxed); }
    TKind Kind() const { return kind_; }

private:
    QString command_;
    QString explanation_;
    TKind kind_;
    std::atomic<double> value_{0.0};
    std::atomic<bool> hasValue_{false};
};
