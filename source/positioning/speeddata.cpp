/*
 * Records, evaluates and stores speed records, and keeps the per-top-speed history. AddSample and
 * AddChange make readings relative to the start, and a step-down change gets its settled distance
 * and time from the samples between it and the previous command. DistanceAfterStepDown and
 * BlendStepDownDistance turn a reference record into the distance planned after a step-down, and
 * StepDownTimeShift compares the moments of the step-down. ToText and FromText use comma-separated
 * lines in three parts divided by rules of "=": the samples, the changes, and one closing line
 * with start time, start point, relative goal and top speed. TSpeedDatas keeps the records behind
 * one mutex and hands out copies.
 */
#include "positioning/speeddata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cstring>

#include "errors/errorlog.h"
#include "platform/filenames.h"
#include "positioning/park.h"

namespace {

// Out-of-range Sample and Change return references to these zero records.
const TSpeedSample kNoSample{};
const TSpeedChange kNoChange{};

// Room for the next element: by half, at least 10, so that appending in the positioning loop
// costs a copy only now and then.
template <typename T> void MakeRoom(std::vector<T> &v)
{
    // Capacity grows 0 → 10 → 15 → 22 → 33.
    if (v.size() == v.capacity())
        v.reserve(std::max<size_t>(10, v.capacity() + v.capacity() / 2));
}

// One number right-aligned in `width` with `decimals` fixed decimals and "." as the point;
// a wider number takes the room it needs.
char *PutFixed(char *out, double v, int width, int decimals)
{
    char digits[400]; // the widest double in fixed form, 309 digits and the decimals
    const auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, decimals);
    const int n = int(r.ptr - digits);
    // For example, 1.5 with width 8 and 4 decimals is "1.5000", which takes 2 leading spaces.
    for (int i = n; i < width; ++i)
        *out++ = ' ';
    std::memcpy(out, digits, size_t(n));
    return out + n;
}

struct TField
{
    int width;
    int decimals;
};

// The width and decimals of each column, in the order PutLine writes the values.
constexpr TField kSampleFields[] = {{8, 4}, {8, 3}, {8, 2}};
constexpr TField kChangeFields[] = {{8, 4}, {8, 3}, {8, 2}, {6, 2}, {6, 3}, {5, 2}};
constexpr TField kHeadFields[] = {{8, 4}, {8, 3}, {8, 3}, {6, 2}};
constexpr char kRule[] = "=======================================\n"; // 39 "="

template <size_t N> void PutLine(QByteArray &text, const TField (&fields)[N], const double (&values)[N])
{
    // Room for every field at its widest, with the commas and the newline.
    char line[N * 400 + 8];
    char *p = line;
    for (size_t i = 0; i < N; ++i) {
        if (i)
            *p++ = ',';
        p = PutFixed(p, values[i], fields[i].width, fields[i].decimals);
    }
    *p++ = '\n';
    text.append(line, p - line);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line into exactly `n` numbers separated by ","; false when it holds anything else.
bool ParseNumbers(const char *begin, const char *end, double *out, int n)
{
    const char *p = begin;
    for (int i = 0; i < n; ++i) {
        // Every field but the last ends at the next comma; the last runs to the line's end, so a
        // stray comma there makes from_chars stop short and the line fails.
        const char *fieldEnd = i + 1 < n ? std::find(p, end, ',') : end;
        if (fieldEnd == end && i + 1 < n)
            return false;
        const char *a = p;
        const char *b = fieldEnd;
        while (a < b && IsBlank(*a))
            ++a;
        while (b > a && IsBlank(b[-1]))
            --b;
        // from_chars takes no leading '+', so one is skipped here.
        if (a < b && *a == '+')
            ++a;
        if (a == b)
            return false;
        const auto r = std::from_chars(a, b, out[i]);
        // Trailing text such as "1.5x" leaves r.ptr short of b and rejects the line.
        if (r.ec != std::errc() || r.ptr != b)
            return false;
        if (i + 1 < n)
            p = fieldEnd + 1;
    }
    return true;
}

bool IsRule(const char *begin, const char *end)
{
    // Blanks at the end are allowed, but a leading blank makes the line fail as a rule.
    while (end > begin && IsBlank(end[-1]))
        --end;
    return end > begin && std::all_of(begin, end, [](char c) { return c == '='; });
}

} // namespace

const TSpeedSample &TSpeedData::Sample(int i) const
{
    return i >= 0 && i < Count() ? samples_[size_t(i)] : kNoSample;
}

const TSpeedChange &TSpeedData::Change(int i) const
{
    return i >= 0 && i < ChangeCount() ? changes_[size_t(i)] : kNoChange;
}

void TSpeedData::AddSampleRaw(const TSpeedSample &sample)
{
    MakeRoom(samples_);
    samples_.push_back(sample);
}

void TSpeedData::AddSample(double speed, double position, double time)
{
    // The start time and start point must be set before the first sample, since they are
    // subtracted here.
    AddSampleRaw({time - startTime_, position - startPoint_, speed});
}

void TSpeedData::AddChangeRaw(const TSpeedChange &change)
{
    MakeRoom(changes_);
    changes_.push_back(change);
    // Only the first change at 0 Hz and speed 0 becomes the stop; later ones do not move it.
    if (change.Hz == 0 && change.Speed == 0 && stopIndex_ < 0)
        stopIndex_ = int(changes_.size()) - 1;
}

void TSpeedData::AddChange(double hz, double speed, double position, double time)
{
    // The settling fields start at 0 and are filled only when this change steps down.
    AddChangeRaw({time - startTime_, position - startPoint_, speed, hz, 0, 0});
    ComputeSettle(ChangeCount() - 1);
}

void TSpeedData::ComputeSettle(int k)
{
    // Settling is computed only for a strictly lower frequency than the previous change.
    if (k <= 0 || k >= ChangeCount() || !(changes_[size_t(k - 1)].Hz > changes_[size_t(k)].Hz))
        return;
    TSpeedChange &c = changes_[size_t(k)];
    const double before = changes_[size_t(k - 1)].Time;
    // Samples come in time order: the last one not after a time is found by halving.
    const auto notAfter = [this](double t, size_t n) {
        const auto it = std::upper_bound(samples_.begin(), samples_.begin() + ptrdiff_t(n), t,
                                         [](double x, const TSpeedSample &s) { return x < s.Time; });
        return ptrdiff_t(it - samples_.begin()) - 1;
    };
    const ptrdiff_t end = notAfter(c.Time, samples_.size());
    if (end < 0)
        return;
    // This search stops at end, so i never lies after it.
    ptrdiff_t i = notAfter(before, size_t(end) + 1);
    if (i < 0)
        return;
    const double d = c.Speed;
    // A zero, negative or NaN speed at the command leaves the settling at 0.
    if (!(0.12 * d > 0))
        return;
    // Past the samples where the strip was still slowing to the previous step's speed.
    while (i < end && samples_[size_t(i)].Speed > 1.12 * d + 10)
        ++i;
    c.SettleDist = samples_[size_t(end)].Pos - samples_[size_t(i)].Pos;
    c.SettleTime = samples_[size_t(end)].Time - samples_[size_t(i)].Time;
}

void TSpeedData::Clear()
{
    samples_.clear();
    changes_.clear();
    stopIndex_ = -1;
}

void TSpeedData::Assign(const TSpeedData &source)
{
    // Assigning a record to itself leaves it as it is.
    if (&source == this)
        return;
    maxHz_ = source.maxHz_;
    startPoint_ = source.startPoint_;
    startTime_ = source.startTime_;
    relativeGoal_ = source.relativeGoal_;
    ok_ = source.ok_;
    timePerSpeed_ = source.timePerSpeed_;
    stopIndex_ = source.stopIndex_;
    samples_ = source.samples_;
    changes_ = source.changes_;
}

int TSpeedData::StepDownIndex(double hz) const
{
    bool seen = false;
    // For example, with changes at 50, 50, 30, 10 and 0 Hz and hz 50, the result is 2; an hz that
    // never appears gives -1.
    for (int k = 0; k < ChangeCount(); ++k) {
        const double f = changes_[size_t(k)].Hz;
        if (seen && f < hz)
            return k;
        if (f == hz)
            seen = true;
    }
    return -1;
}

double TSpeedData::DistanceAfterStepDown(double &hz) const
{
    const int a = StepDownIndex(hz);
    if (a < 0 || StopPos() == 0)
        return 0;
    const TSpeedChange &down = changes_[size_t(a)];
    // The caller's hz now holds the frequency stepped down to.
    hz = down.Hz;
    double result = StopPos() - down.Pos;
    // The reference stopped short of its goal: the time it spent at the next speed is replaced
    // by the least time per speed. Both positions are relative to the start point.
    if (StopPos() <= relativeGoal_ && a + 1 < ChangeCount() && !(changes_[size_t(a + 1)].Hz < 0) && ok_) {
        const TSpeedChange &next = changes_[size_t(a + 1)];
        // For example, 800 - 300 + 400 × 0.5 = 700.
        result = result - next.SettleDist + next.Speed * timePerSpeed_;
    }
    return result;
}

double TSpeedData::StepDownTimeShift(const TSpeedData *reference) const
{
    // Records of different top speeds are never compared.
    if (!reference || reference->maxHz_ != maxHz_)
        return 0;
    // When there is no step-down, Change(-1) returns the zero record with Time 0, and the shift is
    // 0.
    const double own = Change(StepDownIndex(maxHz_)).Time;
    const double ref = reference->Change(reference->StepDownIndex(maxHz_)).Time;
    if (own == 0 || ref == 0)
        return 0;
    return own - ref;
}

QByteArray TSpeedData::ToText() const
{
    QByteArray text;
    // The reserve is an estimate from the field widths, commas and newlines, so most texts need no
    // regrowth.
    text.reserve(qsizetype(samples_.size()) * 27 + qsizetype(changes_.size()) * 46 + 2 * 40 + 36);
    for (const TSpeedSample &s : samples_)
        PutLine(text, kSampleFields, {s.Time, s.Pos, s.Speed});
    text.append(kRule);
    for (const TSpeedChange &c : changes_)
        PutLine(text, kChangeFields, {c.Time, c.Pos, c.Speed, c.Hz, c.SettleDist, c.SettleTime});
    text.append(kRule);
    PutLine(text, kHeadFields, {startTime_, startPoint_, relativeGoal_, maxHz_});
    return text;
}

bool TSpeedData::FromText(const QByteArray &text)
{
    // ok_ and timePerSpeed_ are not in the text; they keep their values, as Clear leaves them.
    Clear();
    const char *p = text.constData();
    const char *const end = p + text.size();
    int part = 0; // samples, changes, the closing line
    while (p < end) {
        const char *eol = std::find(p, end, '\n');
        // The unfinished line is not read; the lines before it stay in the record.
        if (eol == end)
            return false; // a last line without its end was cut short
        const char *lineEnd = eol;
        if (lineEnd > p && lineEnd[-1] == '\r')
            --lineEnd;
        const char *first = p;
        while (first < lineEnd && IsBlank(*first))
            ++first;
        const char *line = p;
        p = eol + 1;
        // Blank lines are skipped in every part.
        if (first == lineEnd)
            continue;
        // After the second rule, a line of "=" is read as numbers and fails.
        if (part < 2 && IsRule(line, lineEnd)) {
            ++part;
            continue;
        }
        double v[6];
        if (part == 0) {
            if (!ParseNumbers(line, lineEnd, v, 3))
                return false;
            AddSampleRaw({v[0], v[1], v[2]});
        } else if (part == 1) {
            if (!ParseNumbers(line, lineEnd, v, 6))
                return false;
            AddChangeRaw({v[0], v[1], v[2], v[3], v[4], v[5]});
        } else {
            if (!ParseNumbers(line, lineEnd, v, 4))
                return false;
            startTime_ = v[0];
            startPoint_ = v[1];
            relativeGoal_ = v[2];
            maxHz_ = v[3];
            // The closing line ends the reading; anything after it is ignored.
            return true;
        }
    }
    // The text ended before the closing line.
    return false;
}

bool TSpeedData::SaveToFile(const QString &fileName) const
{
    const QString name = ResolvePathNoCase(ToSlashes(fileName));
    QString error;
    if (!QDir().mkpath(QFileInfo(name).absolutePath())) {
        error = QStringLiteral("its folder cannot be made");
    } else {
        QFile f(name);
        const QByteArray text = ToText();
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = f.errorString();
        } else {
            // A short write or a failed flush counts as an error.
            if (f.write(text) != text.size() || !f.flush())
                error = f.errorString();
            f.close();
            // Errors raised while closing are checked as well.
            if (error.isEmpty() && f.error() != QFileDevice::NoError)
                error = f.errorString();
            if (!error.isEmpty())
                f.remove(); // no torn record left behind
        }
    }
    if (error.isEmpty())
        return true;
    // The message names the file as given, not as resolved.
    AddError(ParkErrorType(), QStringLiteral("Speed record not saved to %1: %2").arg(fileName, error));
    return false;
}

bool TSpeedData::LoadFromFile(const QString &fileName)
{
    QFile f(ResolvePathNoCase(ToSlashes(fileName)));
    if (!f.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened leaves an empty record.
        Clear();
        return false;
    }
    return FromText(f.readAll());
}

void TSpeedDatas::AddOrReplace(const TSpeedData &record)
{
    // Copied outside the lock, and the replaced record freed outside it: a run is long.
    auto copy = std::make_unique<TSpeedData>(record);
    std::lock_guard lock(mutex_);
    for (auto &r : records_)
        if (r->MaxHz() == record.MaxHz()) {
            // The replaced record moves into copy; the lock is released before copy is destroyed,
            // so it is freed outside the lock.
            r.swap(copy);
            return;
        }
    records_.push_back(std::move(copy));
}

void TSpeedDatas::Clear()
{
    std::vector<std::unique_ptr<TSpeedData>> gone;
    {
        std::lock_guard lock(mutex_);
        // The records are freed when gone is destroyed, after the lock is released.
        gone.swap(records_);
    }
}

std::unique_ptr<TSpeedData> TSpeedDatas::CopyFor(double hz) const
{
    std::lock_guard lock(mutex_);
    const TSpeedData *r = FindLocked(hz);
    // The copy is taken under the lock, so later replacements do not touch it.
    return r ? std::make_unique<TSpeedData>(*r) : nullptr;
}

void TSpeedDatas::MarkNotOK(double hz)
{
    std::lock_guard lock(mutex_);
    if (TSpeedData *r = FindLocked(hz))
        r->SetOK(false);
}

int TSpeedDatas::Count() const
{
    std::lock_guard lock(mutex_);
    return int(records_.size());
}

TSpeedData *TSpeedDatas::FindLocked(double hz) const
{
    // Top speeds must match exactly; the first match is returned.
    for (const auto &r : records_)
        if (r->MaxHz() == hz)
            return r.get();
    return nullptr;
}

double BlendStepDownDistance(const TSpeedData *reference, double hz, double theory, double percentTheory,
                             double &nextHz)
{
    // For example, theory 1000, reference 800 and 25 % give 0.25 × 1000 + 0.75 × 800 = 850; 100 %
    // or more, or NaN, gives theory alone.
    const double c = std::max(percentTheory / 100, 0.0);
    if (!reference || !(c < 1))
        return theory;
    double refNext = hz;
    const double r = reference->DistanceAfterStepDown(refNext);
    // A reference without a step-down from hz, or without a stop, gives theory alone.
    if (!(r > 0))
        return theory;
    // nextHz is only ever lowered.
    if (refNext < nextHz)
        nextHz = refNext;
    return c * theory + (1 - c) * r;
}

QString SpeedFileName(const QDateTime &time)
{
    // The milliseconds are cut to hundredths and padded to two digits: 457 ms gives "45" and 7 ms
    // gives "00".
    return QStringLiteral("speed/") + time.toString(QStringLiteral("yyMMdd hhmmss")) + QLatin1Char('.')
           + QStringLiteral("%1").arg(time.time().msec() / 10, 2, 10, QLatin1Char('0')) + QStringLiteral(".txt");
}
