// The parameter window's logic, without widgets: the rows of the grid, the search by name, and
// the editor of one parameter (a number, a choice from a list or a set of bits) working on an
// edited value until it is written.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TIniFile;
class TParamList;
class TParamValue;

// The track bar's steps for a span counted in bar steps; never below 1, never log of 0.
struct TTrackSteps
{
    int small = 1;
    int page = 1;
};
TTrackSteps TrackSteps(double span);

// The row to move to when a name is typed into the search box: from the current row on (from
// the top when the current row's name sorts after the text), the first whose name does not
// sort before the text, compared in upper case. -1 when there is none.
int FindRow(const QStringList &names, int current, const QString &typed);

class TParamEditor
{
public:
    enum class Page { None, Double, List, Bit };

    // The grid: parameters with an explanation, in list order.
    static QList<int> Rows(const TParamList &list);

    // Opens the editor on a parameter; `typeFile` gives header, unit, range and option texts
    // (may be null: none).
    void Open(TParamValue *param, const TIniFile *typeFile);
    TParamValue *Param() const { return param_; }
    Page GetPage() const { return page_; }

    double Edited() const { return edited_; }
    void SetEdited(double v) { edited_ = v; }
    // Back to the parameter's value (after a write or a read).
    void Reload();

    QString Title() const;  // "<short name>: <explanation>"
    QString Header() const { return header_; }
    QString Unit() const { return unit_; }
    QString RangeLabel() const;
    QString FactoryLabel() const;
    // Why the range text could not be read, empty when it could.
    QString RangeError() const { return rangeError_; }
    double Min() const { return min_; }
    double Max() const { return max_; }

    bool WriteVisible() const;   // "Write" and "Reset"; a value that is not stored has "Read"
    bool CanWrite() const;
    bool CanReset() const;
    bool ReadOnly() const;

    // Number page: the track bar, in whole bar steps (value x Scale).
    bool TrackVisible() const { return trackVisible_; }
    int TrackScale() const { return trackScale_; }
    int TrackMin() const { return trackMin_; }
    int TrackMax() const { return trackMax_; }
    int TrackPosition() const;
    void SetTrackPosition(int position);
    TTrackSteps Steps() const { return steps_; }
    QString TrackMinLabel() const;
    QString TrackMaxLabel() const;

    // List page: one line per option; the one of the edited value is selected.
    QStringList ListLines() const;
    int ListIndex() const;
    void ChooseListLine(int row);
    QString ListChoiceText() const;

    // Bit page: one line per bit with its state in the edited value.
    QStringList BitLines() const;
    bool ToggleBit(int row); // false for a read-only parameter

    // The buttons. Each returns the message to show.
    QString Write();
    QString Reset();
    QString Read();

private:
    struct Option
    {
        int number;
        QString label;
        QString text;
    };

    TParamValue *param_ = nullptr;
    Page page_ = Page::None;
    double edited_ = 0;
    QString header_, unit_, rangeText_, rangeError_;
    double min_ = 0, max_ = 100;
    bool trackVisible_ = false;
    int trackScale_ = 1, trackMin_ = 0, trackMax_ = 0;
    TTrackSteps steps_;
    QList<Option> options_;
};
