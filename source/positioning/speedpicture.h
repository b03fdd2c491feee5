// TFormSpeedPicture ("FormSpeedPicture", caption "Speed"): the picture of the line's runs.
// The positioning fills its lines (the current run, the commands, the theoretical and the
// reference curve) from its own thread; the window draws them into a canvas that it keeps, so
// a refresh either starts the canvas afresh ("AutoClear") or draws over what is there. With
// "Timer" it also plots the length channel live. Two cursors measure time: the right button
// places the first, the left button drags the second, and the difference shows in seconds.
#pragma once

#include <QImage>
#include <QTimer>
#include <array>
#include <memory>

#include "positioning/polylines.h"
#include "toolkit/form.h"

class TButton;
class TCheckBox;
class TCheckBoxIni;
class TCounter;
class TPanel;
class TqParam;
class TSpeedPaintBox;
class QScrollArea;

class TFormSpeedPicture : public TForm
{
    Q_OBJECT

public:
    explicit TFormSpeedPicture(QObject *owner = nullptr);
    ~TFormSpeedPicture() override;

    // Any thread. While the window is hidden the line is one that keeps nothing.
    TPolyLinePtr AddLine(int kind, TColor color, const QString &name, int maxPoints, double zoom);
    void ClearLines();
    // The lines as shared with the positioning (it holds them across a run).
    std::shared_ptr<TPolyLines> Lines() const { return lines_; }

    // Redraws the lines now: afresh with "AutoClear", else over the canvas.
    void Refresh();
    // The canvas afresh with every line.
    void Repaint();
    TSpeedView View() const;
    // The canvas as drawn (without the cursors).
    const QImage &Canvas() const;
    bool SaveImage(const QString &fileName) const;

    // The live plot's tick (the timer calls it every 60 ms while "Timer" is ticked).
    void LiveTick();
    // Cursor columns in the paint box; -1 while not placed.
    void SetCursor1(int column);
    void SetCursor2(int column);
    double CursorSeconds() const;

    void ClearClick();
    void EmptyClick();
    void SaveClick();

private:
    friend class TSpeedPaintBox;
    void PollLines();
    void UpdateLineBoxes();
    std::array<bool, 7> ShownLines() const;
    void ShowCursorTime();

    std::shared_ptr<TPolyLines> lines_ = std::make_shared<TPolyLines>();
    unsigned drawnRevision_ = 0;
    QScrollArea *scroll_ = nullptr;
    TSpeedPaintBox *box_ = nullptr;
    TPanel *bottom_ = nullptr;
    TCheckBoxIni *checkTimer_ = nullptr;
    TCheckBoxIni *autoClear_ = nullptr;
    std::array<TCheckBoxIni *, 7> drawLine_{};
    TqParam *speedZoom_ = nullptr, *timeZoom_ = nullptr, *sZoom_ = nullptr, *timeOrg_ = nullptr;
    TCounter *counter1_ = nullptr, *counter2_ = nullptr, *counterDt_ = nullptr;
    QTimer poll_;
    QTimer live_;
    // The live plot: where it last drew, on its own time axis that stands while the strip does.
    struct TLive
    {
        bool started = false;
        double clock = 0, pos = 0, t = 0;
        double speed = 0, reading = 0;
    } liveState_;
};
