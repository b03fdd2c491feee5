// "Add new roll" (TFormAddRoll): a new coil record on a clone of the master coils, edited by
// touch (the keypad for numbers, the date dialog for dates, the material window for material
// and colour) and posted with OK. The window exists only while it is shown.
#pragma once

#include "orders/materialcolor.h"
#include "toolkit/form.h"

#include <memory>

class QAction;
class TEdit;
class TMemTable;
class TqParam;

class TFormAddRoll : public TForm
{
    Q_OBJECT
public:
    explicit TFormAddRoll(QObject *owner = nullptr);
    ~TFormAddRoll() override;

    // Starts a new record for coil `number` of `value`'s material and colour.
    void Start(const QString &number, const TMaterialColor &value);
    // The result once the window closed: the new coil's number, "-" + number for a coil
    // declared empty, or empty when cancelled.
    QString Result() const { return result_; }
    bool EmptyMode() const { return emptyMode_; }
    TMemTable *Record() const { return rolls_.get(); }
    // Edits a field as a double click on it does ("RollNr", "Location", "Material", "Color",
    // "Capacity", "Used", "InDate", "LastUsedDate").
    void EditField(const QString &field);

public slots:
    void ButtonOKClick(QObject *Sender);
    void ButtonCancelClick(QObject *Sender);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Build();
    void ShowRecord();
    void Drop();

    std::unique_ptr<TMemTable> rolls_;
    TMaterialColor value_;
    QString result_;
    bool emptyMode_ = false;
    TqParam *defaultCapacity_ = nullptr;
    QAction *rollNrAction_ = nullptr;
};

// Adds coil `number` with `value`'s material and colour through "Add new roll". Returns the new
// coil's number, "-" + number for a coil declared empty there (already removed), or empty
// when cancelled.
QString AddRoll(const QString &number, const TMaterialColor &value);
