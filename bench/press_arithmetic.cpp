// The press for 10,000 sheets of lengths it can make (700 to 6,000 mm), with one tool and with
// two, the history grid full (29 rows): time per sheet of all the press does for a sheet (length
// check, may-shorten, every stroke's goal, expected place and record, the cut, the last sheet and
// the gross length, with the log lines built) against the bare arithmetic (tile count, length
// check, gross length and the goal of every tile from the geometry alone). The line model is a
// stand-in that counts the strokes: the model's own marks are measured by bench_linemodel_marks.
#include "stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "press/pressbook.h"

namespace {

constexpr int kSheets = 10000;
constexpr int kRounds = 5;

class TCountingLine : public TPressLine
{
public:
    int marks = 0;
    int CountPressMarks() const override { return marks; }
    double PressRelative(double x) const override { return x + 0.25; }
};

std::vector<double> PossibleLengths(const TPressGeometry &g)
{
    std::mt19937 rng(7100);
    std::uniform_real_distribution<double> pick(700, 6000);
    std::vector<double> lengths;
    while (int(lengths.size()) < kSheets) {
        const double len = std::round(pick(rng) * 10) / 10;
        if (g.CheckLength(len).Ok)
            lengths.push_back(len);
    }
    return lengths;
}

struct Figures
{
    double full, bare;
    long strokes;
};

Figures Run(int tools)
{
    TPressParams p;
    p.NrPress = tools;
    p.HistoryLen = 29;
    p.PressWhenCut = true;
    TCountingLine line;
    TPressBook book(p);
    book.SetLine(&line);
    long logLines = 0;
    book.SetLog([&logLines](const QString &l) { logLines += !l.isEmpty(); });
    const std::vector<double> lengths = PossibleLengths(book.Geometry());

    // Fill the grid first, so every row scrolls it.
    for (int i = 0; i < 29; ++i)
        book.SheetCut(0, 1000);

    std::vector<double> full, bare;
    long strokes = 0;
    volatile double sink = 0;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (double len : lengths) {
            sink = sink + book.Geometry().CheckLength(len).Ok;
            sink = sink + book.MayShorten(len);
            TPressLastSheet sheet;
            sheet.Length = len;
            double reading = 0;
            for (;;) {
                int index = 1;
                const double goal = book.NextPressGoal(index, len);
                if (goal == TPressBook::kNoGoal)
                    break;
                book.SetBefore(reading);
                reading += 350 + 3.1;
                const int made = index == 0 ? 2 : 1;
                line.marks += made;
                sink = sink + book.ExpectedPressPos(index == 0 ? 1 : index);
                for (int tool = (index == 0 ? 1 : index); tool <= (index == 0 ? 2 : index); ++tool) {
                    sink = sink + book.RecordStroke(true, tool, len, reading);
                    sheet.PressMarks.push_back({tool, book.FrontShrinkInUse(tool), book.BackShrinkInUse(tool)});
                }
                strokes += made;
                if (book.AllTilesPressed(len))
                    break;
            }
            int index = 1;
            sink = sink + book.PressAtCut(index, len, len, 0.5, 0.5);
            book.SheetCut(len, len);
            book.SetLastSheet(std::move(sheet));
            line.marks = 0;
            sink = sink + book.Geometry().GrossLength(len);
        }
        full.push_back(t.nsecsElapsed() / 1000.0 / double(lengths.size()));

        t.restart();
        const TPressGeometry &g = book.Geometry();
        const TPressParams &q = g.Params();
        for (double len : lengths) {
            sink = sink + g.CheckLength(len).Ok;
            const int n = g.TileCount(len);
            for (int k = 0; k < n; ++k)
                sink = sink + k * q.TileLength + q.FEdge + g.ToolFrontShrink(1);
            sink = sink + g.GrossLength(len);
        }
        bare.push_back(t.nsecsElapsed() / 1000.0 / double(lengths.size()));
    }
    std::printf("%d tool%s: %ld strokes, %ld log lines, history %zu rows\n", tools, tools > 1 ? "s" : "",
                strokes / kRounds, logLines / kRounds, book.History().size());
    return {Median(full), Median(bare), strokes / kRounds};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("%d sheets of possible lengths within 700-6000 mm, median of %d rounds\n", kSheets, kRounds);
    for (int tools : {1, 2}) {
        const Figures f = Run(tools);
        std::printf("  all the press does  %8.3f us per sheet (goal < 100 us)\n", f.full);
        std::printf("  bare arithmetic     %8.3f us per sheet\n", f.bare);
        std::printf("  ratio               %8.1f\n", f.bare > 0 ? f.full / f.bare : 0.0);
    }
    return 0;
}
