/*
 * Holds every bit's check box and its definition line. The constructor clamps the counts read from
 * the driver, reads the position names and the names file, and lays the boxes out card by card.
 * origNames_ is the stored copy of the lines: UpdateDefinition copies a box's definition back into
 * it and marks it unsaved, and Save writes the file only when something changed. Bits are found by
 * name or by leading number, their values read and set, and CheckStates returns the worst state.
 * Problems go to the "iob" error type rather than to a dialog.
 */
#include "io/iobits.h"

#include "errors/commerror.h"
#include "io/iodriver.h"
#include "io/qiobit.h"
#include "platform/filenames.h"
#include "platform/textfile.h"
#include "toolkit/prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Bit boxes: wide and tall enough for a finger and a name; columns of eight per card.
constexpr int kBoxWidth = 196;
constexpr int kBoxHeight = 30;
// Columns step 202 px and rows 33 px, leaving gaps of 6 and 3 px between boxes.
constexpr int kColumnStep = kBoxWidth + 6;
constexpr int kRowStep = kBoxHeight + 3;
constexpr int kGridLeft = 10;
constexpr int kGridTop = 5 + 10;
constexpr int kCardGap = 12;
// More bits than any card set has; a back end that answers more is not believed.
constexpr int kMaxBits = 65536;

void Report(const QString &text)
{
    if (TCommError *type = IoBitsErrorType())
        type->Post(text);
}

// Lines of a text file; false when it cannot be read. `eol` receives its line end.
bool ReadLines(const QString &fileName, QStringList *lines, QString *eol = nullptr)
{
    // The name is turned to slashes and resolved ignoring case.
    const QString path = ResolvePathNoCase(ToSlashes(fileName));
    QString text;
    if (!QFileInfo(path).isFile() || !ReadTextFile(path, &text))
        return false;
    if (eol)
        *eol = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    text.remove(QLatin1Char('\r'));
    *lines = text.split(QLatin1Char('\n'));
    // A final line end does not add an empty last line.
    if (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    return true;
}

// A missing names file is reported in the error log, not in a modal box: the I/O window is
// made during start-up, before the message loop, and a box there would hold the start.
void NotFound(const QString &fileName)
{
    IoBitsErrorType()->Post(QStringLiteral("File \"%1\" not found!").arg(fileName));
}

} // namespace

TCommError *IoBitsErrorType()
{
    // A function-local static, so the error type is registered once, on the first call.
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("iob"), QStringLiteral("I/O bits"), true, false, false);
        return t;
    }();
    return type;
}

TqIoBits::TqIoBits(QObject *owner, QWidget *box, const QString &namesFile, const QString &posNamesFile)
    : TNonVisual(owner), namesFile_(namesFile)
{
    SetName(QStringLiteral("IoBits"));
    const TIoDriver &d = IoDriver();
    // A negative count from the driver becomes 0, and one above kMaxBits is cut to kMaxBits.
    nBits_ = qBound(0, d.GetCountOfBits(), kMaxBits);
    nCards_ = qMax(0, d.GetCountOfCards());
    LoadFiles(posNamesFile);
    LayOut(box);
    // Building from the files leaves nothing to write yet.
    saved_ = true;
}

TqIoBits::~TqIoBits() = default;

void TqIoBits::LoadFiles(const QString &posNamesFile)
{
    if (!ReadLines(posNamesFile, &posNames_)) {
        // Without position names every bit name is free, with posIndex -1.
        posNames_.clear();
        NotFound(posNamesFile);
    }
    for (QString &name : posNames_)
        name = name.trimmed();
    origNames_.clear();
    // The default names are the bare numbers. A names file that reads replaces them whole, and if
    // it is short it is padded with "?" during layout.
    for (int i = 0; i < nBits_; ++i)
        origNames_.append(QString::number(i));
    QStringList lines;
    if (ReadLines(namesFile_, &lines, &eol_))
        origNames_ = lines;
    else
        NotFound(namesFile_);
}

void TqIoBits::LayOut(QWidget *box)
{
    // One slot per bit, null where no box is made.
    bits_.assign(size_t(nBits_), QPointer<TqIoBit>());
    int first = 0;
    int top = kGridTop;
    int right = 0;
    for (int card = 0; card < nCards_ && first < nBits_; ++card) {
        const int n = qMax(0, IoDriver().GetCountOfBitsOnCard(card));
        // Whole columns of eight: a card with 16 bits gets 2 columns.
        const int columns = n / 8;
        int rows = 0;
        for (int col = 0; col < columns; ++col) {
            for (int row = 0; row < 8; ++row) {
                const int nr = first + col * 8 + row;
                // Numbers beyond the total, or already given a box, are skipped.
                if (nr >= nBits_ || bits_[size_t(nr)])
                    continue;
                auto *bit = new TqIoBit(this, nr, box);
                bit->SetBounds(kGridLeft + kColumnStep * col, top + kRowStep * row, kBoxWidth, kBoxHeight);
                connect(bit, &TqIoBit::PropertiesRequested, this, &TqIoBits::BitPropertiesRequested);
                while (nr >= origNames_.size())
                    origNames_.append(QStringLiteral("?"));
                const QString line = origNames_.at(nr);
                QStringList problems;
                const TIoBitDef def = ParseBitDefinition(line, posNames_, &problems);
                int named = nr;
                // The line's position decides the bit. The fifth line, "7 Door", becomes bit 4 and
                // is reported as "numbered 7, kept as bit 4".
                if (!line.isEmpty() && line.at(0).isDigit() && LeadingBitNumber(line, &named) && named != nr)
                    problems.append(QStringLiteral("numbered %1, kept as bit %2").arg(named).arg(nr));
                for (const QString &p : problems)
                    Report(QStringLiteral("%1 line %2 \"%3\": %4").arg(namesFile_).arg(nr + 1).arg(line, p));
                bit->ApplyDefinition(def);
                bits_[size_t(nr)] = bit;
                rows = qMax(rows, row + 1);
                right = qMax(right, kGridLeft + kColumnStep * col + kBoxWidth);
            }
        }
        first += n;
        // The next card starts below this card's longest column plus a 12 px gap: a full card with
        // 8 rows moves down 8 × 33 + 12 = 276 px.
        top += rows * kRowStep + kCardGap;
    }
    // The width is the rightmost box edge plus the left margin on the other side; the height is
    // the top left after the last card.
    gridSize_ = QSize(right + kGridLeft, top);
}

TqIoBit *TqIoBits::Bit(int bitNr) const
{
    if (bitNr < 0 || bitNr >= int(bits_.size()))
        return nullptr;
    return bits_[size_t(bitNr)];
}

void TqIoBits::Refresh()
{
    // Gate g holds bits g*8 to g*8+7, and bit i of its value belongs to the box g*8+i. Gate 2 with
    // the value 5 checks bits 16 and 18.
    for (int g = 0; g < nGates(); ++g) {
        const int gate = IoDriver().GetGate(g);
        for (int i = 0; i < 8; ++i)
            if (TqIoBit *bit = Bit(g * 8 + i))
                bit->ShowChecked((gate >> i) & 1);
    }
}

int TqIoBits::CheckStates(QString *report)
{
    Refresh();
    // The lowest code any box reports is the worst; the error states mustOff and mustOn are the
    // lowest. With no boxes the result stays mustDoC.
    int worst = mustDoC;
    for (TqIoBit *bit : bits_)
        if (bit)
            worst = qMin(worst, bit->ShowState(report));
    return worst;
}

int TqIoBits::Find(const QString &text) const
{
    // A name match wins: the leading number is tried only when no box answers to the text, and
    // that number counts only if it has a box.
    for (TqIoBit *bit : bits_)
        if (bit && bit->IsNamed(text))
            return bit->BitNr();
    int nr = -1;
    if (LeadingBitNumber(text, &nr) && Bit(nr))
        return nr;
    return -1;
}

int TqIoBits::IndexOfBit(const QString &text, bool notFoundIsMinusOne) const
{
    const int nr = Find(text);
    // With notFoundIsMinusOne false, an unknown text gives bit 0.
    return nr >= 0 ? nr : notFoundIsMinusOne ? -1 : 0;
}

bool TqIoBits::GetBitByName(const QString &text) const
{
    const int nr = Find(text);
    if (nr < 0) {
        Report(QStringLiteral("Unknown I/O bit \"%1\"").arg(text));
        return false;
    }
    // An unknown name is reported and reads as false.
    return Bit(nr)->Value();
}

bool TqIoBits::SetBitByName(const QString &text, bool v)
{
    const int nr = Find(text);
    if (nr < 0) {
        Report(QStringLiteral("Unknown I/O bit \"%1\", not set").arg(text));
        return false;
    }
    TqIoBit *bit = Bit(nr);
    const bool previous = bit->Value();
    bit->SetValue(v);
    // Returns the value the bit had before it was set.
    return previous;
}

void TqIoBits::UpdateDefinition(int bitNr)
{
    TqIoBit *bit = Bit(bitNr);
    if (!bit)
        return;
    const QString line = bit->GetDefinition();
    while (bitNr >= origNames_.size())
        origNames_.append(QStringLiteral("?"));
    // Only a line that changed marks the file unsaved.
    if (origNames_.at(bitNr) != line) {
        origNames_[bitNr] = line;
        saved_ = false;
    }
}

bool TqIoBits::Save()
{
    // The boxes' current definitions are collected first, so edits made through the boxes are
    // written.
    for (int nr = 0; nr < int(bits_.size()); ++nr)
        UpdateDefinition(nr);
    if (saved_)
        return true;
    const QString existing = ResolvePathNoCase(ToSlashes(namesFile_));
    // Writes to the existing file under its spelling on disk, else to the path as given.
    const QString path = QFileInfo(existing).isFile() ? existing : ToSlashes(namesFile_);
    QString error;
    // The lines are joined with the remembered line end, and the file ends with one.
    if (!WriteFileAtomic(path, (origNames_.join(eol_) + eol_).toUtf8(), &error)) {
        Report(QStringLiteral("Can't write %1: %2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    saved_ = true;
    return true;
}

QString TqIoBits::DisplayNames(const QString &numberList, const QString &separator) const
{
    QStringList names;
    // Items are numbers separated by blanks; items that are not numbers, or are numbers without a
    // box, are skipped. With 20 bits, "3 x 99" gives only the name of bit 3.
    for (const QString &item : numberList.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int nr = item.toInt(&ok);
        if (TqIoBit *bit = ok ? Bit(nr) : nullptr)
            names.append(bit->GetDisplayName());
    }
    return names.join(separator);
}

void TqIoBits::SetAllSimulated(bool v)
{
    // Acts on every driver bit, including those without a box.
    for (int nr = 0; nr < nBits_; ++nr)
        IoDriver().SetBitSimulated(nr, IoBool(v));
}

void TqIoBits::TranslateCaptions()
{
    for (TqIoBit *bit : bits_)
        if (bit)
            bit->TrBitCaption();
}
