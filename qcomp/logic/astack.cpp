/*
 * Implements the program stacks as a count over a vector that only grows: Push calls Grow when the
 * count reaches the capacity, and Pop lowers the count and reads the slot just left, so the vector
 * is never shrunk.
 */
#include "logic/astack.h"

#include <algorithm>
#include <QStringList>
#include <cstdlib>

#include "dialogs/numtext.h"

// A negative capacity becomes 0; the derived constructors size their vectors to this value.
TaStack::TaStack(int capacity) : capacity_(std::max(0, capacity)) {}

QString TaStack::ItemText(int) const { return QString(); }

QString TaStack::AsText(const QString &separator) const
{
    QStringList parts;
    for (int i = 0; i < count_; ++i)
        parts << ItemText(i);
    return parts.join(separator);
}

// Depth 0 gives count_ - 1, the top; an out-of-range depth also gives 0, the bottom's index.
int TaStack::IndexFromTop(int depth) const
{
    if (depth >= count_ || depth < 0)
        return 0;
    return count_ - depth - 1;
}

bool TaStack::IncCount()
{
    ++count_;
    return true;
}

bool TaStack::DecCount()
{
    if (count_ == 0)
        return false;
    --count_;
    return true;
}

// Grow sets capacity_ first, then the derived Resize enlarges the vector, e.g. 0 → 4 → 8 → 12 →
// 18.
void TaStack::Grow()
{
    int next;
    if (capacity_ <= 1)
        next = 4;
    else if (capacity_ < 8)
        next = capacity_ * 2;
    else
        next = capacity_ * 3 / 2;
    capacity_ = next;
    Resize(next);
}

TIntStack::TIntStack(int capacity) : TaStack(capacity) { items_.resize(size_t(capacity_)); }

QString TIntStack::ItemText(int index) const
{
    return index >= 0 && index < count_ ? QString::number(items_[size_t(index)]) : QString();
}

void TIntStack::Push(int value)
{
    if (count_ >= capacity_)
        Grow();
    items_[size_t(count_)] = value;
    IncCount();
}

int TIntStack::Pop() { return PopOr(0); }

int TIntStack::PopOr(int def)
{
    // After DecCount, count_ is the index of the popped element, whose slot keeps its value.
    if (!DecCount())
        return def;
    return items_[size_t(count_)];
}

int TIntStack::Top() const { return TopOr(0); }

int TIntStack::TopOr(int def) const { return count_ > 0 ? items_[size_t(count_ - 1)] : def; }

bool TIntStack::RemoveAll(int value)
{
    // std::remove moves the kept elements to the front; the slots after the new count are never
    // read.
    const auto end = std::remove(items_.begin(), items_.begin() + count_, value);
    const int kept = int(end - items_.begin());
    const bool removed = kept != count_;
    count_ = kept;
    return removed;
}

TDoubleStack::TDoubleStack(int capacity) : TaStack(capacity) { items_.resize(size_t(capacity_)); }

QString TDoubleStack::ItemText(int index) const
{
    return index >= 0 && index < count_ ? FloatToIni(items_[size_t(index)], 4) : QString();
}

void TDoubleStack::Push(double value)
{
    if (count_ >= capacity_)
        Grow();
    items_[size_t(count_)] = value;
    IncCount();
}

double TDoubleStack::Pop()
{
    if (!DecCount())
        return 0.0;
    return items_[size_t(count_)];
}

double TDoubleStack::Peek(int depth) const
{
    if (depth < 0 || depth >= count_)
        return 0.0;
    return items_[size_t(count_ - 1 - depth)];
}

void TDoubleStack::Put(int depth, double value)
{
    if (depth < 0 || depth >= count_)
        return;
    items_[size_t(count_ - 1 - depth)] = value;
}

double TDoubleStack::Rotate(int n)
{
    // Going through long long keeps llabs from overflowing on the most negative int. With 1 2 3
    // (top 3) and n = 3 the order becomes 3 1 2 and 2 is returned; with n = -3 it becomes 2 3 1
    // and 1 is returned.
    const int m = int(std::min<long long>(std::llabs(static_cast<long long>(n)), count_));
    if (m == 0)
        return 0.0;
    const auto top = items_.begin() + count_;
    if (n > 0)
        std::rotate(top - m, top - 1, top); // the top goes down to depth m - 1
    else
        std::rotate(top - m, top - m + 1, top); // depth m - 1 comes up
    return items_[size_t(count_ - 1)];
}
