// The stack of cut sheets as numbers: up to 999 sheets, each with its colour, length, place
// relative to the stack's front (`x`) and height of its bottom (`y`), stacked where it overlaps
// the sheets below; the stack's own front `X` and length follow what lies on it. The drawn stack
// of the simulator picture keeps one of these. GUI thread.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

struct TaSheet
{
    int Color = 0; // TColor
    double Len = 0.0;
    double x = 0.0; // from the stack's X
    double y = 0.0; // bottom, in the picture's height units

    // "$" and the colour in hexadecimal, x and Len with 1 decimal: "$000000FF,120.0,1500.0".
    QString Text() const;
    // False (nothing changed) when the text is no stacked sheet.
    bool ReadText(const QString &text);
};

class TSheetStackModel
{
public:
    static constexpr int kMaxSheets = 999;

    TSheetStackModel();

    double X = 0.0;
    double Len = 2000.0;
    double BoxHeight = 100.0;
    double StartX = -2000.0;
    double EmptyLimit = -20000.0;
    double EmptyLimitR = 20000.0;

    int NrOfSheets() const { return int(sheets_.size()); }
    bool IsEmpty() const { return sheets_.empty(); }
    const TaSheet &Sheet(int i) const { return sheets_.at(size_t(i)); }
    double SheetHeight() const { return sheetHeight_; }
    QString Hint() const { return hint_; }

    // Called after every change.
    std::function<void()> OnStackChange;

    // False when the stack is full.
    bool AddSheet(int color, double len, double x);
    // The top (last added) sheet; the rest re-based so that the stack spans what remains.
    std::optional<TaSheet> RemoveTop();
    void Empty();
    // X + the length-weighted mean of the sheets' centres; 0 without any length.
    double CentreOfGravity() const;
    // Restacks every sheet with the new thickness.
    void SetSheetHeight(double h);
    // Moves with the table; empties itself beyond its limits. Nothing while empty.
    void Move(double dx);

    // "X,Len;|" then every sheet's text followed by ";", then "|".
    QString AsString() const;
    // Re-adds every sheet of the text in order, then restores the stored X. Pieces that are no
    // sheet are counted in `skipped`.
    void SetAsString(const QString &text, int *skipped = nullptr);

private:
    void Changed();

    std::vector<TaSheet> sheets_;
    double sheetHeight_ = 30.0;
    QString hint_;
};
