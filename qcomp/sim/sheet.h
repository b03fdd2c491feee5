// The drawn sheets of the line picture: a sheet with its marks (TSheet), the strip that still
// hangs on the coil (TSheetFromRoll), the stack of cut sheets on the conveyor (TSheetStack, over
// a TSheetStackModel) and the tile triangle of a press (TSheetTile). A sheet's X is its front
// (left) end, its Len the length of its box; material moves toward smaller x. Moving a sheet
// lets the measuring wheels under it count what passed. GUI thread.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "sim/sheetmarks.h"
#include "sim/sheetstack.h"
#include "sim/simmotors.h"

class TSheet : public TaSimuObject
{
    Q_OBJECT
    Q_PROPERTY(bool EncoderAllways READ EncoderAllways WRITE SetEncoderAllways)

public:
    explicit TSheet(QObject *owner = nullptr);

    TSheetMarks &Marks() { return marks_; }
    const TSheetMarks &Marks() const { return marks_; }
    TsEncoder *Encoder() const { return encoder_; }
    void SetEncoder(TsEncoder *e) { encoder_ = e; }
    TsEncoder *Encoder2() const { return encoder2_; }
    void SetEncoder2(TsEncoder *e) { encoder2_ = e; }
    bool EncoderAllways() const { return encoderAllways_; }
    void SetEncoderAllways(bool on) { encoderAllways_ = on; }
    // Sum of every move (the picture's tests see the strip run).
    double Travel() const { return travel_; }

    bool Move(double dx) override;
    void RaiseBy(double dy);
    // Cuts at picture x; the marks up to the cut + width go with the piece. The piece (a new
    // sheet with the same owner, scale and colour) or null when no part lay beyond the cut.
    TSheet *CutAt(double width, double x);

    // Takes the mark; false (and the mark freed) when its position is negative.
    bool AddMarkObject(std::unique_ptr<TSheetMark> mark);
    template <class T> T *AddMark(double pos)
    {
        auto m = std::make_unique<T>();
        m->Pos = pos;
        T *raw = m.get();
        return AddMarkObject(std::move(m)) ? raw : nullptr;
    }
    TCutMark *AddCutMark(const QString &orderId, int lineNr, double len, double pos);
    TConfirmedCutMark *AddConfirmedCutMark(const QString &orderId, int lineNr, double len, double pos);
    // Marks changed from outside (moved, removed): hint and picture follow.
    void MarksChanged();

    // "X,Len;" then the marks' text ("-200.00,9800.00;C1234.50,A7,3,1500.0;|"). Reading keeps
    // what it cannot read; `skipped` counts mark pieces that gave no mark.
    QString SheetText() const;
    void ReadSheetText(const QString &text, int *skipped = nullptr);
    void ReadText(QString &text) override;

protected:
    QString TextPart() const override;
    void Paint(QPainter &painter) override;
    void CountEncoders(double frontBefore, double lenBefore, double dx);

private:
    TSheetMarks marks_;
    QPointer<TsEncoder> encoder_, encoder2_;
    bool encoderAllways_ = false;
    double travel_ = 0;
};

// The strip from the coil: its back end stays at FromRoll (the coil), so it grows as it is
// pulled off.
class TSheetFromRoll : public TSheet
{
    Q_OBJECT
    Q_PROPERTY(double FromRoll READ FromRoll WRITE SetFromRoll)

public:
    explicit TSheetFromRoll(QObject *owner = nullptr);
    double FromRoll() const { return fromRoll_; }
    void SetFromRoll(double x);
    void SetX(double x) override;
    bool Move(double dx) override;
    void AfterChange() override { Rederive(); }
    void Rederive();

private:
    double fromRoll_ = 10000;
};

class TSheetStack : public TSheet
{
    Q_OBJECT
    Q_PROPERTY(double SheetHeight READ SheetHeight WRITE SetSheetHeight)
    Q_PROPERTY(int NrOfSheets READ NrOfSheets)
    Q_PROPERTY(double EmptyLimit READ EmptyLimit WRITE SetEmptyLimit)
    Q_PROPERTY(double EmptyLimitR READ EmptyLimitR WRITE SetEmptyLimitR)
    Q_PROPERTY(double StartX READ StartX WRITE SetStartX)

public:
    explicit TSheetStack(QObject *owner = nullptr);

    TSheetStackModel &Model() { return model_; }
    const TSheetStackModel &Model() const { return model_; }
    double SheetHeight() const { return model_.SheetHeight(); }
    void SetSheetHeight(double h) { model_.SetSheetHeight(h); }
    int NrOfSheets() const { return model_.NrOfSheets(); }
    double EmptyLimit() const { return model_.EmptyLimit; }
    void SetEmptyLimit(double v) { model_.EmptyLimit = v; }
    double EmptyLimitR() const { return model_.EmptyLimitR; }
    void SetEmptyLimitR(double v) { model_.EmptyLimitR = v; }
    double StartX() const { return model_.StartX; }
    void SetStartX(double v) { model_.StartX = v; }
    bool IsEmpty() const { return model_.IsEmpty(); }
    double CentreOfGravity() const { return model_.CentreOfGravity(); }

    double GetX() const override { return model_.X; }
    void SetX(double x) override;
    double GetLen() const override { return model_.Len; }
    void SetLen(double len) override;

    bool AddSheet(int color, double len, double x);
    // The sheet's colour, length and front; the sheet is freed when added and `free` is set.
    bool AddSheetObject(TSheet *sheet, bool free);
    std::optional<TaSheet> RemoveTop();
    void Empty();
    bool Move(double dx) override;

    // Called after every change.
    std::function<void()> OnStackChange;

    void ReadText(QString &text) override;

protected:
    QString TextPart() const override;
    void Paint(QPainter &painter) override;

private:
    void Changed();

    TSheetStackModel model_;
    bool syncing_ = false;
};

// A press tile: a triangle over its box.
class TSheetTile : public TaSimuObject
{
    Q_OBJECT
public:
    explicit TSheetTile(QObject *owner = nullptr);

protected:
    void Paint(QPainter &painter) override;
};

class TClassRegistry;
void RegisterSheetClasses(TClassRegistry &registry);
