// Marks along a sheet and the ordered list that holds them. A mark says where, measured from the
// sheet's front end, the next cut, press stroke, punch or rear cut belongs. Queries take the mark
// class as a template argument and match its subclasses too (a query for TPossibleCutMark finds
// cut and confirmed cut marks).
//
// Text forms (saved with the line model, so they must read back exactly): the class letter, the
// position with 2 decimals, then the class's fields separated by ","; a list is every mark's text
// followed by ";", then "|". Numbers always use "." whatever the locale. An order id is written
// with "%", ",", ";" and "|" escaped as %25, %2C, %3B and %7C, so that no id can tear the text.
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <type_traits>
#include <vector>

constexpr double kNoMarkPos = 1e30;

class TSheetMark
{
public:
    virtual ~TSheetMark() = default;
    double Pos = 0.0;

    virtual QChar Letter() const { return QLatin1Char('M'); }
    virtual QString Text() const;
    virtual std::unique_ptr<TSheetMark> Copy() const { return std::make_unique<TSheetMark>(*this); }
    // Reads the fields after the letter; a missing or unreadable field keeps its value.
    virtual void ReadFields(const QStringList &fields);

    template <class T> bool Is() const
    {
        if constexpr (std::is_base_of_v<T, TSheetMark>)
            return true;
        else
            return dynamic_cast<const T *>(this) != nullptr;
    }
};

class TPressMark : public TSheetMark
{
public:
    int PressIndex = 1;
    double FrontShrink = 0.0;
    double BackShrink = 0.0;
    QChar Letter() const override { return QLatin1Char('P'); }
    QString Text() const override;
    std::unique_ptr<TSheetMark> Copy() const override { return std::make_unique<TPressMark>(*this); }
    void ReadFields(const QStringList &fields) override;
};

class TPunch2Mark : public TSheetMark
{
public:
    QChar Letter() const override { return QLatin1Char('F'); }
    std::unique_ptr<TSheetMark> Copy() const override { return std::make_unique<TPunch2Mark>(*this); }
};

class TRearCutMark : public TSheetMark
{
public:
    QChar Letter() const override { return QLatin1Char('R'); }
    std::unique_ptr<TSheetMark> Copy() const override { return std::make_unique<TRearCutMark>(*this); }
};

// One sheet of an order line.
class TCutLikeSheetMark : public TSheetMark
{
public:
    double Len = 0.0;
    QString OrderId = QStringLiteral("-1");
    int LineNr = -1;
    bool Starred = false; // kept and written; nothing sets it
    QString Text() const override;
    void ReadFields(const QStringList &fields) override;
};

class TPressPunchMark : public TCutLikeSheetMark
{
public:
    QChar Letter() const override { return QLatin1Char('U'); }
    std::unique_ptr<TSheetMark> Copy() const override { return std::make_unique<TPressPunchMark>(*this); }
};

class TPossibleCutMark : public TCutLikeSheetMark
{
};

class TCutMark : public TPossibleCutMark
{
public:
    QChar Letter() const override { return QLatin1Char('C'); }
    std::unique_ptr<TSheetMark> Copy() const override { return std::make_unique<TCutMark>(*this); }
};

class TConfirmedCutMark : public TPossibleCutMark
{
public:
    QChar Letter() const override { return QLatin1Char('I'); }
    std::unique_ptr<TSheetMark> Copy() const override { return std::make_unique<TConfirmedCutMark>(*this); }
};

// A mark from its text ("C1234.50,A7,3,1500.0"); null for an empty text or an unknown letter.
std::unique_ptr<TSheetMark> MarkFromText(const QString &text);
QString EscapeOrderId(const QString &id);
QString UnescapeOrderId(const QString &text);

class TSheetMarks
{
public:
    using TMarkPtr = std::unique_ptr<TSheetMark>;

    int Count() const { return int(marks_.size()); }
    TSheetMark *At(int i) const { return marks_.at(size_t(i)).get(); }
    void Clear() { marks_.clear(); }

    // In position order; equal positions keep the order of adding. A negative position is
    // discarded (false).
    bool AddSorted(TMarkPtr mark);
    // Marks up to d + width go to `dest` (or are freed); the rest move back by d.
    void CutOff(TSheetMarks *dest, double width, double d);
    void TakeAll(TSheetMarks &other);
    // Takes the mark out without freeing it; null when it is not in the list.
    TMarkPtr Remove(const TSheetMark *mark);
    // Replaces the cut mark by a confirmed one with the same fields; null when not in the list.
    TConfirmedCutMark *Confirm(const TSheetMark *mark);

    int CountLineSheets(const QString &orderId, int lineNr, double extra, double waste, double tolPlus,
                        double tolMinus, double len) const;
    int CountCutMarks(const QString &orderId, double tolPlus, double tolMinus) const;
    QString Text(const QString &separator) const;

    QString AsString() const { return Text(QStringLiteral(";")) + QLatin1Char('|'); }
    // Clears the list and reads the text up to the first "|". Pieces that make no mark are left
    // out and counted in `skipped` when given.
    void SetAsString(const QString &text, int *skipped = nullptr);

    template <class T> void RemoveUpTo(double width, double x)
    {
        std::erase_if(marks_, [&](const TMarkPtr &m) { return m->Is<T>() && m->Pos <= x + width; });
    }
    template <class T> T *NextAfter(double x) const
    {
        T *best = nullptr;
        for (const TMarkPtr &m : marks_)
            if (m->Pos > x && m->Is<T>() && (!best || m->Pos < best->Pos))
                best = static_cast<T *>(m.get());
        return best;
    }
    template <class T> double NextPosAfter(double x) const
    {
        const T *m = NextAfter<T>(x);
        return m ? m->Pos : kNoMarkPos;
    }
    template <class T> T *Near(double tol, double x) const
    {
        T *found = nullptr;
        for (const TMarkPtr &m : marks_)
            if (m->Is<T>() && m->Pos >= x - tol && m->Pos <= x + tol)
                found = static_cast<T *>(m.get());
        return found;
    }
    template <class T> int CountFrom(double x) const
    {
        int n = 0;
        for (const TMarkPtr &m : marks_)
            n += m->Is<T>() && m->Pos >= x;
        return n;
    }
    template <class T> T *Last() const
    {
        T *best = nullptr;
        for (const TMarkPtr &m : marks_)
            if (m->Is<T>() && (!best || m->Pos > best->Pos))
                best = static_cast<T *>(m.get());
        return best;
    }
    // Adds d to every mark of the class from x on. Marks of other classes in between can end on
    // the wrong side: the list is then put back in position order (a stable sort, so equal
    // positions keep their order).
    template <class T> int ShiftFrom(double d, double x)
    {
        int n = 0;
        for (const TMarkPtr &m : marks_)
            if (m->Is<T>() && m->Pos >= x) {
                m->Pos += d;
                ++n;
            }
        if (n)
            KeepOrder();
        return n;
    }
    // Puts one mark back in its place after its position changed (a mark moved backwards
    // would break the order otherwise).
    void Reinsert(const TSheetMark *mark);

private:
    void KeepOrder();
    std::vector<TMarkPtr> marks_;
};
