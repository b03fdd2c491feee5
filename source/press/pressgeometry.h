// TPressGeometry: the length arithmetic of a line that presses a step profile into the strip at a
// fixed pitch (a tile) before the cutter, with one or two press tools. Plain numbers in, plain
// results out: how many tiles a sheet has, how much strip it takes, whether a length can be
// made at all (with proposals when not), where the tools stand and which tools work, and what
// "Cutter-Press" should be for pressing and cutting at the same time. No window and no state
// besides the parameters; the press window fills TPressParams from its fields.
//
// Millimetres throughout. A line without press has "Nr of tools" 0: every length is accepted.
#pragma once

#include <QString>
#include <array>

// The press window's parameters as its fields hold them (defaults are the fields' defaults).
struct TPressParams
{
    double TileLength = 350.0;            // "Length"
    double LastMin = 300.0;               // "Min": shortest last tile
    double LastMax = 400.0;               // "Max": longest last tile
    double FEdge = 20.0;                  // "Front Edge"
    double FShrink = 11.0;                // "Front Shrink" (tool 1)
    double BShrink = 3.0;                 // "Back Shrink" (tool 1)
    double CutPress = 350.0;              // "Cutter-Press"
    double BackWarn = 1.0;                // "Back Warn."
    double NrPress = 1;                   // "Nr of tools"
    double FrontCorExtra = 80.0;          // "Front cor. extra"
    double CutPressTolerance = 0.1;       // "Cut-Press tolerance"
    double FShrink2 = 11.0;               // "Front Sh2"
    double BShrink2 = 3.0;                // "Back Sh2"
    double ProblemShrinkTolerance = 3.0;  // "Shrink to cutter tol." (below 0: no check)
    double TileFrontLength = 23.0;        // "Tile front length"
    double HistoryLen = 10;               // "History lines"

    bool PressWhenCut = false;            // "Press while cutting"
    bool CutWhenPress = false;            // "Cut while pressing"
    bool AutomaticCutterPress = false;    // "Auto cutter-press"
    bool UseLastBShrink = false;          // "Use last"
    bool MoveToFShrink = false;           // "Move to front shrink"
    bool AllowNegativeBackShrink = false; // "Allow negative back shrink"
    bool UsePress1 = true;                // "Use press 1"
    bool UsePress2 = true;                // "Use press 2"

    // Whether the values that need a front correction when changed (tile length, front edge,
    // shrinks, cutter-press, tools) are the same in both.
    bool SameGeometry(const TPressParams &other) const;
};

// The answer of the length check: accepted, or the reason and two ranges a..b and c..d of
// lengths to propose instead.
struct TLengthCheck
{
    bool Ok = true;
    QString Reason;
    std::array<double, 4> Ranges{};
};

// What the cutter-press check asks of the window.
struct TCutterPressCheck
{
    enum TAction {
        Skip,  // nothing (tile length 10 or less): the label stays as it is
        Clear, // empty the label
        Show,  // show Label
        Ask,   // ask Question (OK/Cancel); OK takes Proposed, Cancel shows Label
    };
    TAction Action = Skip;
    double Old = 0, Proposed = 0;
    QString Label;
    QString Question;
};

class TPressGeometry
{
public:
    static constexpr int kMaxTools = 2;
    static constexpr int kImpossible = -2;

    TPressGeometry() = default;
    explicit TPressGeometry(const TPressParams &p) { SetParams(p); }

    // Takes the parameters; a value that is no number falls back to its default.
    void SetParams(const TPressParams &p);
    const TPressParams &Params() const { return p_; }

    // "Nr of tools" as a whole number, 0 to 2 (the line has at most two tools).
    int ToolCount() const { return tools_; }
    // Whether "Nr of tools" asks for more tools than a line can have.
    bool TooManyTools() const { return tooMany_; }
    bool HasPress(int index) const { return ToolCount() >= index; }
    // "History lines", 1 to the grid's 29 rows.
    int HistoryLines() const { return historyLines_; }

    // Tiles of a sheet of `length`: 0 when nothing is pressed (length within the front edge, no
    // tile length), kImpossible when the last tile cannot be made; then *wholeTiles gets the
    // whole tiles that fit (-1 for a length that is no number or absurdly long).
    int TileCount(double length, int *wholeTiles = nullptr) const;
    // Width of the band of impossible remainders per tile; shown only when positive.
    double ImpossibleBand() const;

    // The shrink parameters of a tool; index 0 is both tools together.
    double ToolBackShrink(int index) const;
    double ToolFrontShrink(int index) const;
    // Distance from the cutter to a tool.
    double PressDistance(int index) const;
    // Whether a tool (or, index 0, both together) is selected for production.
    bool PressUsed(int index) const;
    // The tool selection for production: 0 both, 1 or 2, -1 none.
    int CurrentPressIndex() const;

    // Strip a sheet of `length` takes.
    double GrossLength(double length) const;
    // Whether a sheet of `length` can be made.
    TLengthCheck CheckLength(double length) const;
    // The check of "Cutter-Press" for cutting and pressing at the same time.
    TCutterPressCheck CheckCutterPress() const;
    // Where the strip front is put at a front correction.
    double FrontCorrectionPos() const { return -p_.FrontCorExtra; }

private:
    TPressParams p_;
    int tools_ = 1;
    bool tooMany_ = false;
    int historyLines_ = 10;
};
