// TFormErrorOpt: the error options window ("Error options"). One row per error type with its
// three switches (Show, Log to file, Extra writer), the log file's name, and the error limit:
// how many counted lines pop the error window up.
#pragma once

#include <QHash>
#include <QPointer>
#include <array>

#include "toolkit/form.h"

class TCommError;
class TqErrCheckBox;
class TqParam;

class TFormErrorOpt : public TForm
{
    Q_OBJECT

public:
    explicit TFormErrorOpt(QObject *owner = nullptr);

    // Adds the row of a type unless it has one. Its boxes start at the type's switches, then
    // take their stored states, which set the switches. GUI thread.
    void AddRow(TCommError *type);
    // Rows for every registered type that has none yet.
    void AddMissingRows();
    int RowCount() const { return rows_; }
    // The box of a type's switch ("Show", "Log" or "Ext"), or nullptr.
    TqErrCheckBox *Box(const QString &code, const QString &which) const;

    void SetFileName(const QString &fileName);
    TqParam *ParamErrorLimit() const;

    // Distance of the rows, large enough for a finger.
    static constexpr int kRowHeight = 48;

signals:
    // The operator set the error limit.
    void LimitChanged(int limit);

public slots:
    void ButtonCloseClick(QObject *Sender);
    void ParamErrorLimitAfterSet(QObject *Sender, double &val, bool &accept);

private:
    QWidget *rowsHost_ = nullptr;
    int rows_ = 0;
    QHash<TCommError *, std::array<QPointer<TqErrCheckBox>, 3>> boxes_;
};
