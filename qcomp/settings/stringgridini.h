// TStringGridIni: a grid of texts whose column widths are kept in the settings, as the
// widths in column order joined by ","; its identifier is the component name. Before each
// cell is drawn it raises OnBeforeDraw, whose handler may change the cell rectangle.
//
// Until the toolkit has a string grid, the grid itself lives here (over a QTableWidget).
#pragma once

#include "settings/inisave.h"
#include "toolkit/control.h"

class QTableWidget;

class TStringGridIni : public TControl
{
    Q_OBJECT
    Q_PROPERTY(TIniSave *Ini READ Ini)
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString STORED false)

public:
    // Cell states passed to OnBeforeDraw, combined.
    enum TGridDrawState { gdSelected = 1, gdFocused = 2, gdFixed = 4 };

    explicit TStringGridIni(QObject *owner = nullptr);
    ~TStringGridIni() override;

    TIniSave *Ini() const { return ini_; }
    int ColCount() const;
    void SetColCount(int count);
    int RowCount() const;
    void SetRowCount(int count);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int count);
    int DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);
    int ColWidths(int column) const;
    void SetColWidths(int column, int width);
    QString Cells(int column, int row) const;
    void SetCells(int column, int row, const QString &text);
    // Inserts an empty row at `row`; the rows from there move down.
    void InsertRow(int row);
    QTableWidget *Table() const { return table_; }

    // "w0,w1,...": the width of every column in column order.
    QString AsString() const;
    // Sets the widths in column order; a missing or unreadable number gives DefaultColWidth.
    void SetAsString(const QString &value);
    void Loaded() override;

signals:
    void OnBeforeDraw(QObject *Sender, int ACol, int ARow, int State, QRect &Rect);

private:
    friend class TStringGridDelegate;

    TIniSave *ini_;
    QTableWidget *table_;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
};
