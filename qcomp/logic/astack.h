// The stacks of a logic program: return lines of "Call" (TIntStack) and the number stack that
// condition, calculation and parameter steps share (TDoubleStack). Index 0 is the bottom.
// Not locked: the program that owns them guards them (TStepProgram).
#pragma once

#include <QString>
#include <vector>

class TaStack
{
public:
    explicit TaStack(int capacity = 0);
    virtual ~TaStack() = default;

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }

    // Element `index` as text (integers in decimal, numbers with 4 decimals).
    virtual QString ItemText(int index) const;
    bool IsEmpty() const { return count_ == 0; }
    bool IsFull() const { return false; } // stacks grow without limit
    void Clear() { count_ = 0; }
    QString AsText(const QString &separator) const;
    // The index of the element `depth` places below the top; 0 when the stack is not that deep.
    int IndexFromTop(int depth) const;

protected:
    bool IncCount();
    bool DecCount();
    // The next capacity: 4 from 1 or less, doubled below 8, then half as much again.
    void Grow();
    virtual void Resize(int capacity) = 0;

    int count_ = 0;
    int capacity_ = 0;
};

class TIntStack : public TaStack
{
public:
    explicit TIntStack(int capacity = 0);

    QString ItemText(int index) const override;
    void Push(int value);
    // Popping an empty stack gives 0 (PopOr says what else).
    int Pop();
    int PopOr(int def);
    int Top() const;
    int TopOr(int def) const;
    // Removes every element equal to `value`, keeping the order of the rest.
    bool RemoveAll(int value);
    int At(int index) const { return items_.at(size_t(index)); }

protected:
    void Resize(int capacity) override { items_.resize(size_t(capacity)); }

private:
    std::vector<int> items_;
};

class TDoubleStack : public TaStack
{
public:
    explicit TDoubleStack(int capacity = 0);

    QString ItemText(int index) const override;
    void Push(double value);
    // Popping or peeking beyond the stack gives 0.
    double Pop();
    // The element `depth` places below the top (0 = top).
    double Peek(int depth = 0) const;
    // Overwrites the element `depth` places below the top; nothing when there is none.
    void Put(int depth, double value);
    // n > 0: the top moves down to depth min(n, Count) - 1 and those above it move up;
    // n < 0: the element at that depth comes to the top. The new top is returned (0 when
    // nothing moved because the stack or n is empty).
    double Rotate(int n);
    double At(int index) const { return items_.at(size_t(index)); }

protected:
    void Resize(int capacity) override { items_.resize(size_t(capacity)); }

private:
    std::vector<double> items_;
};
