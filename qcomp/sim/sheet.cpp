/*
 * Implements the sheets that move along the line picture. A TSheet has a box, an ordered mark list
 * and up to two encoders it drives as it moves. A TSheetFromRoll re-derives its length as roll
 * position minus front after each move or change of front or roll position. A TSheetStack's box
 * mirrors a separate stack model that holds the numbers. A TSheetTile is drawn as a triangle.
 * Sheets use the text "x,len;marks", while stacks use their model's text form.
 * RegisterSheetClasses makes the four classes known to the class registry.
 */
#include "sim/sheet.h"

#include <QPainter>
#include <cmath>

#include "dialogs/numtext.h"
#include "sim/scale.h"
#include "sim/sheetencoder.h"
#include "toolkit/classregistry.h"
#include "toolkit/graphics.h"

namespace {

QString Num(double v, int decimals) { return QString::number(v, 'f', decimals); }

QColor MarkColour(const TSheetMark &m)
{
    if (m.Is<TConfirmedCutMark>())
        return Qt::darkGreen;
    if (m.Is<TCutMark>())
        return Qt::red;
    if (m.Is<TPressPunchMark>())
        return Qt::magenta;
    if (m.Is<TPressMark>())
        return Qt::blue;
    if (m.Is<TRearCutMark>())
        return Qt::darkYellow;
    return Qt::black;
}

} // namespace

TSheet::TSheet(QObject *owner) : TaSimuObject(owner)
{
    Box().dp.Set(1000, 170); // 5 pixels at the picture's usual 0.03
}

void TSheet::CountEncoders(double frontBefore, double lenBefore, double dx)
{
    for (TsEncoder *e : {encoder_.data(), encoder2_.data()}) {
        if (!e)
            continue;
        // Each encoder counts only the part of the motion that passes under its x, unless
        // encoderAllways_ is set, in which case it counts all of dx. A zero amount is not counted.
        const double counted = encoderAllways_ ? dx : SheetMotionUnderEncoder(frontBefore, lenBefore, dx, e->GetX());
        if (counted != 0)
            e->Count(counted);
    }
}

bool TSheet::Move(double dx)
{
    // Front and length are taken before the move, so the encoder calculation sees the sheet where
    // it was.
    const double front = GetX(), len = GetLen();
    TaSimuObject::Move(dx);
    travel_ += dx;
    CountEncoders(front, len, dx);
    return true;
}

void TSheet::RaiseBy(double dy) { Box().p.SetY(Box().p.y() + dy); }

TSheet *TSheet::CutAt(double width, double x)
{
    // d is the cut's distance past the front. Example: front 2000, cut at 2600 gives d = 600, a
    // 600 mm piece at 2000, and this sheet's front moves to 2600.
    const double d = x - GetX();
    if (d <= 0) {
        // A cut at or behind the front makes no piece. Only the mark list is cut, with no list to
        // receive marks, and null is returned.
        marks_.CutOff(nullptr, width, d);
        MarksChanged();
        return nullptr;
    }
    auto *piece = new TSheet(Owner());
    piece->Box().OrigoRefX = Box().OrigoRefX;
    piece->Box().OrigoRefY = Box().OrigoRefY;
    piece->Box().dp.Set(d, Box().dp.y());
    piece->Box().p.Set(GetX(), Box().p.y());
    piece->SetBrushColor(BrushColor());
    if (Scale())
        piece->PlaceOn(Scale());
    piece->SetShapeVisible(true);
    marks_.CutOff(&piece->marks_, width, d);
    piece->MarksChanged();
    const double len = GetLen();
    SetX(x);
    // A roll sheet's length comes from its roll position, so it is not set here.
    if (!qobject_cast<TSheetFromRoll *>(this))
        SetLen(len - d);
    MarksChanged();
    return piece;
}

bool TSheet::AddMarkObject(std::unique_ptr<TSheetMark> mark)
{
    // The list takes the mark. If AddSorted refuses it, nothing is redrawn and the Add…Mark
    // methods return null. Their raw pointer is taken before the move.
    const bool added = marks_.AddSorted(std::move(mark));
    if (added)
        MarksChanged();
    return added;
}

TCutMark *TSheet::AddCutMark(const QString &orderId, int lineNr, double len, double pos)
{
    auto m = std::make_unique<TCutMark>();
    m->OrderId = orderId;
    m->LineNr = lineNr;
    m->Len = len;
    m->Pos = pos;
    TCutMark *raw = m.get();
    return AddMarkObject(std::move(m)) ? raw : nullptr;
}

TConfirmedCutMark *TSheet::AddConfirmedCutMark(const QString &orderId, int lineNr, double len, double pos)
{
    auto m = std::make_unique<TConfirmedCutMark>();
    m->OrderId = orderId;
    m->LineNr = lineNr;
    m->Len = len;
    m->Pos = pos;
    TConfirmedCutMark *raw = m.get();
    return AddMarkObject(std::move(m)) ? raw : nullptr;
}

void TSheet::MarksChanged()
{
    // The hint shows the marks' text form.
    SetHint(marks_.AsString());
    update();
}

QString TSheet::SheetText() const
{
    return Num(GetX(), 2) + QLatin1Char(',') + Num(GetLen(), 2) + QLatin1Char(';') + marks_.AsString();
}

void TSheet::ReadSheetText(const QString &text, int *skipped)
{
    if (skipped)
        *skipped = 0;
    if (text.trimmed().isEmpty())
        return;
    // Only the text before the first "|" is read. Example: "2000.00,1500.00;marks" sets x 2000 and
    // length 1500, then the marks. Length is read only when the comma comes before the ";".
    const QString head = text.section(QLatin1Char('|'), 0, 0);
    const int comma = head.indexOf(QLatin1Char(','));
    const int semi = head.indexOf(QLatin1Char(';'));
    if (comma >= 0)
        SetX(IniToFloat(head.left(comma), GetX()));
    if (comma >= 0 && (semi < 0 || semi > comma))
        SetLen(IniToFloat(head.mid(comma + 1, (semi < 0 ? head.size() : semi) - comma - 1), GetLen()));
    if (semi >= 0)
        marks_.SetAsString(head.mid(semi + 1), skipped);
    MarksChanged();
}

QString TSheet::TextPart() const { return SheetText(); }

void TSheet::ReadText(QString &text)
{
    ReadSheetText(text);
    // The sheet reads the whole rest of the text and consumes it.
    text.clear();
}

void TSheet::Paint(QPainter &painter)
{
    painter.setBrush(Brush());
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!Scale())
        return;
    const double front = GetX();
    const int y0 = 0, y1 = height() - 1;
    for (int i = 0; i < marks_.Count(); ++i) {
        const TSheetMark *m = marks_.At(i);
        // Mark positions are measured from the front. Each is mapped to a pixel and made
        // widget-relative by subtracting x(). Marks that fall outside the widget are skipped.
        const int px = Scale()->MapPoint(front + m->Pos, 0).x() - x();
        if (px < 0 || px >= width())
            continue;
        painter.setPen(QPen(MarkColour(*m), 2));
        painter.drawLine(px, y0, px, y1);
    }
}

TSheetFromRoll::TSheetFromRoll(QObject *owner) : TSheet(owner) { Rederive(); }

void TSheetFromRoll::Rederive()
{
    // Example: roll at 5000, front at 2000 gives a length of 3000. The width is written only when
    // it differs, which avoids a needless change.
    if (GetLen() != fromRoll_ - GetX())
        Box().dp.SetX(fromRoll_ - GetX());
}

void TSheetFromRoll::SetFromRoll(double x)
{
    fromRoll_ = x;
    Rederive();
}

void TSheetFromRoll::SetX(double x)
{
    TSheet::SetX(x);
    Rederive();
}

bool TSheetFromRoll::Move(double dx)
{
    TSheet::Move(dx);
    Rederive();
    return true;
}

TSheetStack::TSheetStack(QObject *owner) : TSheet(owner)
{
    // A stack counts all of its motion on its encoders.
    SetEncoderAllways(true);
    model_.OnStackChange = [this] { Changed(); };
    model_.Empty();
}

void TSheetStack::Changed()
{
    // syncing_ blocks re-entry while the box is rewritten.
    if (syncing_)
        return;
    syncing_ = true;
    // The box mirrors the model; the model holds the numbers.
    const bool was = Box().Notify();
    // Notifications are off while position and size are written, then Changed runs once.
    Box().SetNotify(false);
    Box().p.SetX(model_.X);
    Box().dp.Set(model_.Len, model_.BoxHeight);
    Box().SetNotify(was);
    Box().Changed();
    SetHint(model_.Hint());
    syncing_ = false;
    update();
    if (OnStackChange)
        OnStackChange();
}

void TSheetStack::SetX(double x)
{
    model_.X = x;
    Changed();
}

void TSheetStack::SetLen(double len)
{
    model_.Len = len;
    Changed();
}

bool TSheetStack::AddSheet(int color, double len, double x) { return model_.AddSheet(color, len, x); }

bool TSheetStack::AddSheetObject(TSheet *sheet, bool free)
{
    if (!sheet)
        return false;
    const bool added = AddSheet(sheet->BrushColor(), sheet->GetLen(), sheet->GetX());
    // The source sheet's colour, length and x are copied. The sheet is deleted later only if it
    // was added and free is set.
    if (added && free)
        sheet->deleteLater();
    return added;
}

std::optional<TaSheet> TSheetStack::RemoveTop() { return model_.RemoveTop(); }

void TSheetStack::Empty()
{
    model_.Empty();
    if (TsEncoder *e = Encoder())
        e->SetReading(0);
}

bool TSheetStack::Move(double dx)
{
    // An empty stack neither moves nor counts.
    if (model_.IsEmpty())
        return true;
    const double front = model_.X, len = model_.Len;
    model_.Move(dx); // empties itself beyond the limits
    CountEncoders(front, len, dx);
    // A stack whose box lies wholly outside the panel is emptied. The width check keeps a panel
    // that has no size yet from emptying it. An empty stack sets its encoder back to 0.
    if (!model_.IsEmpty() && Scale() && Scale()->width() > 0
        && !Scale()->BoxRect(Box()).intersects(QRect(0, 0, Scale()->width(), Scale()->height())))
        model_.Empty();
    if (model_.IsEmpty() && Encoder())
        Encoder()->SetReading(0);
    Changed();
    return true;
}

QString TSheetStack::TextPart() const { return model_.AsString(); }

void TSheetStack::ReadText(QString &text)
{
    // Blank text leaves the model unchanged.
    if (!text.trimmed().isEmpty())
        model_.SetAsString(text);
    text.clear();
}

void TSheetStack::Paint(QPainter &painter)
{
    if (!Scale() || model_.IsEmpty()) {
        painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    const TScale &s = *Scale();
    const QRect me = geometry();
    for (int i = 0; i < model_.NrOfSheets(); ++i) {
        const TaSheet &sh = model_.Sheet(i);
        // Each sheet's x is an offset from the model's X. Its height counts up from the box's
        // bottom.
        const double left = model_.X + sh.x;
        // The box's bottom is its reference when drawn: heights count up from there.
        const QPoint a = s.MapPoint(left, Box().Bottom() + sh.y + model_.SheetHeight());
        const QPoint b = s.MapPoint(left + sh.Len, Box().Bottom() + sh.y);
        QRect r = QRect(a, b).normalized().translated(-me.topLeft());
        // A sheet under 2 pixels tall is widened to 2 pixels.
        if (r.height() < 2)
            r.setTop(r.bottom() - 1); // a thin sheet still shows
        painter.setBrush(ColorToQColor(sh.Color));
        painter.setPen(Qt::black);
        painter.drawRect(r);
    }
}

TSheetTile::TSheetTile(QObject *owner) : TaSimuObject(owner) { Box().dp.Set(500, 500); }

void TSheetTile::Paint(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Brush());
    painter.setPen(Qt::black);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // The tile is a triangle with its apex at the top centre and its base along the bottom.
    painter.drawPolygon(QPolygon({r.bottomLeft(), QPoint(r.center().x(), r.top()), r.bottomRight()}));
}

void RegisterSheetClasses(TClassRegistry &r)
{
    r.Register<TSheet>();
    r.Register<TSheetFromRoll>();
    r.Register<TSheetStack>();
    r.Register<TSheetTile>();
}
