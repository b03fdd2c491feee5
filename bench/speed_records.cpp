// Speed records: a full history (50 top speeds, each run 20,000 samples and 30 frequency
// changes) filled as the positioning loop fills it, saved as the runs' text files and read back;
// beside it a plain writer (snprintf of the same numbers, one fwrite) and a plain reader (strtod)
// of the same files. Prints the time per record, the ratios, and the longest single AddSample
// and AddChange.
#include "stats.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "positioning/speeddata.h"
#include "positioning/speedrecorder.h"

namespace {

// Every printed figure is the median of 5 rounds over 50 records.
constexpr int kSpeeds = 50;
constexpr int kSamples = 20000;
constexpr int kChanges = 30;
constexpr int kRounds = 5;

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point a, TClock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The longest AddSample that grew the sample array is kept apart from the longest of the others;
// every AddSample time is kept for the median and the 99.99 % figure.
struct TFill
{
    double longestSample = 0;
    double longestGrowth = 0; // the calls that grew the array
    double longestChange = 0;
    std::vector<double> sampleTimes;
};

// One run at `topHz`: the loop samples every 0.5 ms and steps down 29 times before the stop.
TSpeedData MakeRun(double topHz, TFill &fill)
{
    TSpeedData r;
    r.SetMaxHz(topHz);
    r.SetTimePerSpeed(0.05);
    r.SetStartTime(1000.0 + topHz);
    r.SetStartPoint(12345.678);
    // The goal lies 30 × topHz × 3.1 beyond the start point, e.g. 1,860 for 20 Hz.
    r.SetGoal(12345.678 + 30 * topHz * 3.1);
    const double start = r.StartTime();
    // 666 samples per frequency step (20,000 / 30, rounded down).
    const int perStep = kSamples / kChanges;
    double pos = r.StartPoint();
    double hz = topHz;
    for (int i = 0; i < kSamples; ++i) {
        const double t = start + i * 0.0005;
        // Speed is hz × 31 with a ripple of ±1 %, and the position integrates it over each 0.5 ms
        // step.
        const double speed = hz * 31.0 * (1 + 0.01 * std::sin(i * 0.01));
        pos += speed * 0.0005;
        // Checked before the call: a full array means this AddSample must grow it, so its time
        // goes to longestGrowth.
        const bool grows = r.Count() == r.SampleCapacity();
        auto a = TClock::now();
        r.AddSample(speed, pos, t);
        auto b = TClock::now();
        (grows ? fill.longestGrowth : fill.longestSample) = std::max(grows ? fill.longestGrowth : fill.longestSample,
                                                                     Seconds(a, b));
        fill.sampleTimes.push_back(Seconds(a, b));
        // Changes fall on i = 0, 666, 1332 … up to 29 of them; the first keeps topHz and each
        // later one is 10 % below the last, e.g. 20, 18, 16.2 Hz.
        if (i % perStep == 0 && r.ChangeCount() < kChanges - 1) {
            if (i > 0)
                hz = hz * 0.9;
            a = TClock::now();
            r.AddChange(hz, speed, pos, t);
            b = TClock::now();
            fill.longestChange = std::max(fill.longestChange, Seconds(a, b));
        }
    }
    // The 0 Hz stop, 10 s after the start, is the 30th change.
    r.AddChange(0, 0, pos, start + kSamples * 0.0005);
    return r;
}

bool PlainWrite(const TSpeedData &r, const char *name)
{
    std::vector<char> buf;
    // Reserved roughly from the fields' widths plus room for the separators and the closing line,
    // so the buffer seldom grows.
    buf.reserve(size_t(r.Count()) * 27 + size_t(r.ChangeCount()) * 46 + 200);
    char line[512];
    // Appends the n characters snprintf reported for line.
    const auto put = [&](int n) { buf.insert(buf.end(), line, line + n); };
    for (const TSpeedSample &s : r.Samples())
        put(std::snprintf(line, sizeof line, "%8.4f,%8.3f,%8.2f\n", s.Time, s.Pos, s.Speed));
    // Layout checked byte for byte in main against the record's own file: samples, separator,
    // changes, separator, then start time, start point, relative goal and top speed.
    put(std::snprintf(line, sizeof line, "=======================================\n"));
    for (const TSpeedChange &c : r.Changes())
        put(std::snprintf(line, sizeof line, "%8.4f,%8.3f,%8.2f,%6.2f,%6.3f,%5.2f\n", c.Time, c.Pos, c.Speed, c.Hz,
                          c.SettleDist, c.SettleTime));
    put(std::snprintf(line, sizeof line, "=======================================\n"));
    put(std::snprintf(line, sizeof line, "%8.4f,%8.3f,%8.3f,%6.2f\n", r.StartTime(), r.StartPoint(), r.RelativeGoal(),
                      r.MaxHz()));
    FILE *f = std::fopen(name, "wb");
    if (!f)
        return false;
    // One fwrite of the whole buffer; success needs every byte written and the close to succeed.
    const bool ok = std::fwrite(buf.data(), 1, buf.size(), f) == buf.size();
    return std::fclose(f) == 0 && ok;
}

// Reads every number of the file with strtod; the count of numbers read.
long PlainRead(const char *name)
{
    FILE *f = std::fopen(name, "rb");
    if (!f)
        return -1;
    // The file goes into an 8 MiB buffer, one byte kept for the terminator the scan stops at.
    std::vector<char> buf(size_t(8) << 20);
    const size_t n = std::fread(buf.data(), 1, buf.size() - 1, f);
    std::fclose(f);
    buf[n] = 0;
    long count = 0;
    double sum = 0;
    // A number strtod parses is counted and skipped; any other character (comma, newline, '=') is
    // stepped over one at a time.
    for (char *p = buf.data(); *p;) {
        char *e = nullptr;
        const double v = std::strtod(p, &e);
        if (e != p) {
            sum += v;
            ++count;
            p = e;
        } else {
            ++p;
        }
    }
    // The sum reaches the result only through this comparison; any other sum returns the count.
    return sum == 1e300 ? 0 : count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QDir::setCurrent(dir.path());

    TFill fill;
    TSpeedDatas history;
    std::vector<std::unique_ptr<TSpeedData>> runs;
    // Top speeds 20.0, 20.5 … 44.5 Hz, each run also added to the history.
    for (int s = 0; s < kSpeeds; ++s) {
        runs.push_back(std::make_unique<TSpeedData>(MakeRun(20.0 + s * 0.5, fill)));
        history.AddOrReplace(*runs.back());
    }

    std::vector<double> saves, loads, plainWrites, plainReads;
    int failures = 0;
    long long bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        double save = 0, load = 0, plainW = 0, plainR = 0;
        for (int s = 0; s < kSpeeds; ++s) {
            // The history's record for this top speed; a null one or a failed save counts as a
            // failure.
            const std::unique_ptr<TSpeedData> ref = history.CopyFor(20.0 + s * 0.5);
            const QString name = QStringLiteral("speed/run%1.txt").arg(s);
            auto a = TClock::now();
            if (!ref || !ref->SaveToFile(name))
                ++failures;
            auto b = TClock::now();
            TSpeedData back;
            // Reading back must give all 20,000 samples and 30 changes.
            if (!back.LoadFromFile(name) || back.Count() != kSamples || back.ChangeCount() != kChanges)
                ++failures;
            auto c = TClock::now();
            save += Seconds(a, b);
            load += Seconds(b, c);
            // Sizes are summed in the first round only, giving the bytes per record printed below.
            if (round == 0)
                bytes += QFileInfo(name).size();

            const QByteArray plainName = QStringLiteral("speed/plain%1.txt").arg(s).toLocal8Bit();
            a = TClock::now();
            if (!PlainWrite(*ref, plainName.constData()))
                ++failures;
            b = TClock::now();
            // 3 numbers per sample, 6 per change and 4 in the closing line: 60,000 + 180 + 4 =
            // 60,184.
            if (PlainRead(plainName.constData()) != 3L * kSamples + 6L * kChanges + 4)
                ++failures;
            c = TClock::now();
            plainW += Seconds(a, b);
            plainR += Seconds(b, c);
        }
        // Each round's mean per record; the medians over the 5 rounds are printed.
        saves.push_back(save / kSpeeds);
        loads.push_back(load / kSpeeds);
        plainWrites.push_back(plainW / kSpeeds);
        plainReads.push_back(plainR / kSpeeds);
    }

    // The same bytes as the plain writer's?
    int differ = 0;
    for (int s = 0; s < kSpeeds; ++s) {
        QFile a(QStringLiteral("speed/run%1.txt").arg(s)), b(QStringLiteral("speed/plain%1.txt").arg(s));
        // A pair that cannot be opened or differs by any byte counts in differ and so in the exit
        // status.
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
            ++differ;
    }

    const double save = Median(saves), load = Median(loads), plainW = Median(plainWrites), plainR = Median(plainReads);
    std::printf("speed records: %d top speeds, %d samples and %d changes each, %d rounds (medians)\n", kSpeeds,
                kSamples, kChanges, kRounds);
    std::printf("  file per record: %.0f bytes\n", double(bytes) / kSpeeds);
    std::printf("  save %.3f ms + read back %.3f ms = %.3f ms per record (goal under 15 ms)\n", save * 1e3, load * 1e3,
                (save + load) * 1e3);
    std::printf("  plain snprintf writer %.3f ms, plain strtod reader %.3f ms\n", plainW * 1e3, plainR * 1e3);
    std::printf("  ratio save / plain writer %.2f (goal within 1.5), read / plain reader %.2f, "
                "save+read / plain %.2f\n",
                save / plainW, load / plainR, (save + load) / (plainW + plainR));
    std::printf("  files equal to the plain writer's: %d of %d\n", kSpeeds - differ, kSpeeds);
    std::printf("  AddSample over %zu calls: median %.3f us, 99.99 %% %.3f us, longest %.1f us when it grew the "
                "array, %.1f us otherwise\n",
                fill.sampleTimes.size(), Median(fill.sampleTimes) * 1e6, Percentile(fill.sampleTimes, 0.9999) * 1e6,
                fill.longestGrowth * 1e6, fill.longestSample * 1e6);
    std::printf("  AddChange (with its settling): longest %.1f us\n", fill.longestChange * 1e6);

    // The run's answer after its final stop: the positioning thread ends the record (file with
    // "Log speed", history, the picture's reference) before it answers. A run of 20,000 samples
    // and 30 commands at a top speed the full history holds.
    std::vector<double> answers;
    // 20 timed runs; round % 50 picks top speeds 20.0 to 29.5 Hz, all held by the history.
    for (int round = 0; round < kRounds * 4; ++round) {
        TSpeedRecorder recorder(history);
        recorder.SetLogSpeed(true);
        recorder.SetFolder(QStringLiteral("speed"));
        const double top = 20.0 + (round % kSpeeds) * 0.5;
        recorder.BeginRun(0, 0, 6000);
        recorder.TopSpeed(top);
        // Samples every 1 ms at a constant 300, position t × 300; the closing change puts the stop
        // at 20 s and 6,000.
        for (int i = 0; i < kSamples; ++i) {
            const double t = i * 0.001;
            recorder.Sample(t, t * 300, 300, top);
            if (i % (kSamples / kChanges) == 0)
                recorder.Change(top - i * 1e-4, 300, t * 300, t);
        }
        recorder.Change(0, 0, kSamples * 0.3, kSamples * 0.001);
        // Only EndRun is timed: the run's answer after its stop.
        const auto a = TClock::now();
        recorder.EndRun(true);
        answers.push_back(Seconds(a, TClock::now()));
        // With logging on, EndRun must leave the run's file behind.
        if (!QFileInfo::exists(recorder.LastFile()))
            ++failures;
    }
    std::printf("  the run's answer after its stop with \"Log speed\": median %.3f ms, longest %.3f ms "
                "(goal at most 5 ms)\n",
                Median(answers) * 1e3, *std::max_element(answers.begin(), answers.end()) * 1e3);
    if (failures)
        std::printf("  FAILURES: %d\n", failures);
    // Non-zero when any check failed or any record file differs from the plain writer's.
    return failures || differ ? 1 : 0;
}
