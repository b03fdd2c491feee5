/*
 * Holds the widget-free logic behind the parameter window. Open reads a parameter's header, unit,
 * range and option texts from the type file and picks a page by edit kind. The page's getters then
 * render the edited value, and SetTrackPosition, ChooseListLine and ToggleBit change only that
 * edited value. Write, Reset and Read pass it to the parameter and reload it from the parameter
 * afterwards, so the editor shows what the parameter kept.
 */
#include "params/parameditor.h"

#include <QCoreApplication>
#include <cmath>

#include "dialogs/numtext.h"
#include "params/paramlist.h"
#include "params/typetext.h"
#include "settings/inifile.h"

namespace {

QString Tr(const char *text) { return QCoreApplication::translate("TFormParams", text); }

// Track bar positions are whole numbers: beyond this the bar is no help anyway.
constexpr double kMaxTrackPosition = 1e9;

int ClampSteps(double v, double span)
{
    // Keeps a step between 1 and the span, capped at kMaxTrackPosition; the outer max keeps the
    // upper bound at least 1 for spans under 1, so clamp's lower bound never exceeds its upper.
    return int(std::clamp(v, 1.0, std::max(1.0, std::min(span, kMaxTrackPosition))));
}

} // namespace

TTrackSteps TrackSteps(double span)
{
    TTrackSteps steps;
    if (!(span > 0) || !std::isfinite(span))
        return steps;
    // Span 500: log10(5) truncates to 0, so small is 10^1 = 10; log10(50) truncates to 1, so page
    // is 10^2 = 100. Span 50: log10(0.5) truncates to 0, giving small 10, and log10(5) truncates
    // to 0, giving page 10.
    steps.small = ClampSteps(std::pow(10.0, std::trunc(std::log10(span / 100)) + 1), span);
    steps.page = ClampSteps(std::pow(10.0, std::trunc(std::log10(span / 10)) + 1), span);
    return steps;
}

int FindRow(const QStringList &names, int current, const QString &typed)
{
    const QString text = typed.toUpper();
    if (text.isEmpty())
        return current;
    int start = current;
    // Starting from the top when the current row's name sorts after the text lets the search move
    // back up; otherwise it goes on from the current row, which is itself returned when its name
    // does not sort before the text.
    if (start < 0 || start >= names.size() || names.at(start).toUpper() > text)
        start = 0;
    for (int i = start; i < names.size(); ++i)
        if (!(names.at(i).toUpper() < text))
            return i;
    return -1;
}

QList<int> TParamEditor::Rows(const TParamList &list)
{
    QList<int> rows;
    for (int i = 0; i < list.Count(); ++i)
        if (!list.Param(i)->Expl().isEmpty())
            rows.append(i);
    return rows;
}

void TParamEditor::Open(TParamValue *param, const TIniFile *typeFile)
{
    param_ = param;
    page_ = Page::None;
    header_.clear();
    unit_.clear();
    rangeText_.clear();
    rangeError_.clear();
    options_.clear();
    min_ = 0;
    max_ = 100;
    trackVisible_ = false;
    steps_ = TTrackSteps();
    if (!param_)
        return;
    edited_ = param_->Value();
    const QString name = param_->Name();
    if (typeFile) {
        header_ = typeFile->ReadString(name, QStringLiteral("h"));
        unit_ = typeFile->ReadString(name, QStringLiteral("u"));
        rangeText_ = typeFile->ReadString(name, QStringLiteral("r"));
    }
    switch (param_->EditKind()) {
    case TParamValue::Kind::Number:
    case TParamValue::Kind::Number16: {
        page_ = Page::Double;
        if (!NumberRange(rangeText_, &min_, &max_))
            rangeError_ = Tr("The range \"%1\" is no range of numbers; 0 to 100 is used.").arg(rangeText_);
        // The bar counts in units of the last decimal: Des 2 gives scale 100, so a range 0 to 5
        // becomes positions 0 to 500; Des is clamped to 0..6 so the scale fits an int.
        trackScale_ = int(std::pow(10.0, std::clamp(param_->Des(), 0, 6)));
        const double lo = min_ * trackScale_, hi = max_ * trackScale_;
        // The bar is shown only for spans under 10000 whose scaled ends stay below 1e9 in
        // magnitude, so the int casts below cannot overflow.
        trackVisible_ = max_ - min_ < 10000 && std::fabs(lo) < kMaxTrackPosition && std::fabs(hi) < kMaxTrackPosition;
        if (trackVisible_) {
            trackMin_ = int(RoundHalfAway(lo));
            trackMax_ = int(RoundHalfAway(hi));
            steps_ = TrackSteps(double(trackMax_) - trackMin_);
        }
        break;
    }
    case TParamValue::Kind::List:
    case TParamValue::Kind::Bits: {
        page_ = param_->EditKind() == TParamValue::Kind::List ? Page::List : Page::Bit;
        if (typeFile)
            for (const TOptionText &o : OptionTexts(*typeFile, name, rangeText_))
                options_.append(Option{o.number, o.label, o.text});
        break;
    }
    case TParamValue::Kind::None: break;
    }
}

void TParamEditor::Reload()
{
    if (param_)
        edited_ = param_->Value();
}

QString TParamEditor::Title() const
{
    return param_ ? param_->CName() + QStringLiteral(": ") + param_->Expl() : QString();
}

QString TParamEditor::RangeLabel() const
{
    const QString range = rangeText_.trimmed().isEmpty() ? QStringLiteral("0-100") : rangeText_.trimmed();
    return Tr("Range: ") + range + QLatin1Char(' ') + unit_;
}

QString TParamEditor::FactoryLabel() const
{
    return param_ ? Tr("Factory: ") + param_->StoredText(param_->Factory()) + QLatin1Char(' ') + unit_ : QString();
}

bool TParamEditor::WriteVisible() const { return param_ && !param_->NoSave(); }
bool TParamEditor::ReadOnly() const { return !param_ || param_->RO(); }

bool TParamEditor::CanWrite() const
{
    return WriteVisible() && !ReadOnly() && param_->StoredText(edited_) != param_->StoredText(param_->Value());
}

bool TParamEditor::CanReset() const { return WriteVisible() && !ReadOnly() && !param_->IsFactoryValue(); }

int TParamEditor::TrackPosition() const
{
    // The edited value is scaled, rounded and clamped to the bar's ends, so a value outside the
    // range shows at the nearest end without changing edited_.
    return int(std::clamp<qint64>(RoundHalfAway(edited_ * trackScale_), trackMin_, trackMax_));
}

void TParamEditor::SetTrackPosition(int position)
{
    if (!ReadOnly())
        edited_ = double(position) / trackScale_;
}

QString TParamEditor::TrackMinLabel() const { return FloatToDisplay(min_, 1); }
QString TParamEditor::TrackMaxLabel() const { return FloatToDisplay(max_, 1); }

QStringList TParamEditor::ListLines() const
{
    QStringList lines;
    // The factory option is marked by a doubled '=' after its key: option 2 labelled On, with
    // factory 2 and text T, gives the line On==T.
    const qint64 factory = param_ ? RoundHalfAway(param_->Factory()) : 0;
    for (const Option &o : options_) {
        const QString key = o.label.isEmpty() ? QString::number(o.number) : o.label;
        lines << key + QLatin1Char('=') + (o.number == factory ? QStringLiteral("=") : QString()) + o.text;
    }
    return lines;
}

int TParamEditor::ListIndex() const
{
    if (options_.isEmpty())
        return -1;
    const qint64 current = RoundHalfAway(edited_);
    for (int i = 0; i < options_.size(); ++i)
        if (options_.at(i).number == current)
            return i;
    return 0;
}

void TParamEditor::ChooseListLine(int row)
{
    if (row >= 0 && row < options_.size() && !ReadOnly())
        edited_ = options_.at(row).number;
}

QString TParamEditor::ListChoiceText() const
{
    const int i = ListIndex();
    return i < 0 ? QString() : ListLines().value(i);
}

QStringList TParamEditor::BitLines() const
{
    QStringList lines;
    const qint64 bits = RoundHalfAway(edited_);
    for (const Option &o : options_) {
        const QStringList parts = o.text.split(QLatin1Char('|'));
        // Option texts split on '|' into name, off text and on text; a bit number outside 0..31
        // always shows the off text.
        const bool on = o.number >= 0 && o.number <= 31 && ((bits >> o.number) & 1);
        lines << QString::number(o.number) + QLatin1Char('=') + parts.value(0) + QLatin1Char('\t')
                     + (on ? parts.value(2) : parts.value(1));
    }
    return lines;
}

bool TParamEditor::ToggleBit(int row)
{
    if (ReadOnly() || row < 0 || row >= options_.size())
        return false;
    const int bit = options_.at(row).number;
    if (bit < 0 || bit > 31)
        return false;
    // Flips one bit of the rounded value: edited 5 with bit 1 gives 5 XOR 2 = 7.
    edited_ = double(RoundHalfAway(edited_) ^ (qint64(1) << bit));
    return true;
}

QString TParamEditor::Write()
{
    if (!param_)
        return QString();
    QString message;
    param_->WriteValue(message, edited_);
    // Reloading after the write makes the editor show the value the parameter kept, whatever the
    // write did.
    Reload();
    return message;
}

QString TParamEditor::Reset()
{
    if (!param_)
        return QString();
    // Reset is a write of the factory value, with the same message and reload.
    edited_ = param_->Factory();
    return Write();
}

QString TParamEditor::Read()
{
    if (!param_)
        return QString();
    QString message;
    param_->Read(message);
    Reload();
    return message.isEmpty() ? QStringLiteral("Read ok") : message;
}
