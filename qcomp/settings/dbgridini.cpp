/*
 * Keeps a field grid's column layout in the settings as field widths in display order. It is read
 * once the data link is active and written when the operator changes columns or the grid goes
 * away.
 */
#include "settings/dbgridini.h"

#include <QStringList>

TDBGridIni::TDBGridIni(QObject *owner) : TFieldGrid(owner), ini_(new TIniSave(this))
{
    ini_->SetAutoSave(true);
    ini_->SetFinalSave([this] {
        // Saves only when the column at display position 0 has a field name; without a model that
        // name is empty.
        if (!ColumnField(ColumnAt(0)).isEmpty())
            ini_->Save();
    });
    connect(this, &TFieldGrid::LinkActive, this, &TDBGridIni::LinkActivated);
    connect(this, &TFieldGrid::ColumnsChangedByUser, this, [this] { ini_->SaveIfChanged(); });
}

TDBGridIni::~TDBGridIni()
{
    ini_->FinalSave();
}

void TDBGridIni::Loaded()
{
    TFieldGrid::Loaded();
    LinkActivated();
}

void TDBGridIni::LinkActivated()
{
    // Columns exist only with data; loading before would find no field.
    if (!IsLoading() && ColumnCount() > 0)
        ini_->Load();
}

QString TDBGridIni::AsString() const
{
    QStringList pairs;
    for (int position = 0; position < ColumnCount(); ++position) {
        const int column = ColumnAt(position);
        // Two columns give, for example, "Name=120,Age=40".
        pairs << ColumnField(column) + QLatin1Char('=') + QString::number(ColumnWidth(column));
    }
    return pairs.join(QLatin1Char(','));
}

void TDBGridIni::SetAsString(const QString &value)
{
    int position = 0;
    for (const QString &pair : value.split(QLatin1Char(','))) {
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString width = pair.mid(eq + 1).trimmed();
        const int column = FindColumn(pair.left(eq).trimmed());
        if (width.isEmpty() || column < 0)
            continue;
        bool ok = false;
        const int pixels = width.toInt(&ok);
        // For "Name=120,Age=x,Bad", Name gets width 120 and position 0, Age gets width 10 and
        // position 1, and Bad is skipped without using up a position.
        SetColumnWidth(column, ok ? pixels : 10);
        // Columns are not moved while the operator holds a mouse button in the header.
        if (!MovingColumn())
            MoveColumn(column, position);
        ++position;
    }
}
