// The line model with 10,000 marks on the strip and 999 sheets on the stack: time of Sync, of
// queuing a cut mark, of booking a cut (the piece with its marks onto the stack), of saving the
// model's text, and of one repaint of the simulator window.
#include "stats.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "io/counters.h"
#include "io/inverter.h"
#include "io/iodriver.h"
#include "io/simio.h"
#include <QDir>
#include <QTemporaryDir>

#include "settings/inireadorder.h"
#include "simulator/fsimu.h"

namespace {

constexpr int kMarks = 10000;
constexpr int kRounds = 200;

template <class F> double Time(F f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ResetSimulatedIo();
    InstallIoDriver(SimulatedIoDriver(), TIoBackEnd::Simulated);
    ResetCounterMap();
    ResetChannelBindings();
    SetDriveCommSimulated(true);

    // The window keeps its settings in a folder of its own.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    SetProgramFilePath(dir.filePath(QStringLiteral("q7100")));
    TFSimu simu;
    simu.resize(1024, 260);
    TLineModel &m = *simu.Model();
    m.SheetRoll->SetFromRoll(1e8);
    m.SetCutReading(0);
    m.Sync();
    for (int i = 0; i < kMarks; ++i) {
        if (i % 3 == 0)
            m.Strip()->AddMark<TPressMark>(100.0 + i * 7);
        else
            m.Strip()->AddCutMark(QStringLiteral("B%1").arg(i % 50), i % 9, 700, 100.0 + i * 7);
    }
    for (int i = 0; i < TSheetStackModel::kMaxSheets; ++i)
        m.SheetStackTP->AddSheet(0xFF, 1000 + i % 500, -2000 + (i % 7) * 30);
    std::printf("strip marks %d, stack sheets %d\n", m.Strip()->Marks().Count(), m.SheetStackTP->NrOfSheets());

    std::vector<double> sync, add, book, save, paint;
    QImage image(simu.size(), QImage::Format_RGB32);
    for (int r = 0; r < kRounds; ++r) {
        sync.push_back(Time([&] { m.Sync(); }));
        add.push_back(Time([&] { m.AddCutMark(QStringLiteral("A7"), 3, false, 700); }));
        // Booking: the cut at 700 takes the first mark onto a piece; the full stack piles it.
        book.push_back(Time([&] { m.CutDone(5, 700, 0); }));
        m.SetCutReading(0);
        if (r % 20 == 0) {
            save.push_back(Time([&] {
                volatile auto n = m.StateText(QStringLiteral("SheetFromRoll")).size()
                                  + m.StateText(QStringLiteral("SheetStackTP")).size();
                (void)n;
            }));
            paint.push_back(Time([&] {
                QPainter p(&image);
                simu.render(&p);
            }));
        }
    }
    std::printf("Sync                     median %8.1f us\n", Median(sync));
    std::printf("AddCutMark               median %8.1f us\n", Median(add));
    std::printf("CutDone (book a cut)     median %8.1f us\n", Median(book));
    std::printf("state text (strip+stack) median %8.1f us\n", Median(save));
    std::printf("repaint of the window    median %8.1f us\n", Median(paint));
    m.EmptyStack(); // the saved state at the end stays small
    m.RemoveMarksOf<TSheetMark>();
    return 0;
}
