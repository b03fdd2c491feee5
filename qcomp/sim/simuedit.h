// The edit dialogs of the simulation objects ("Edit " + the object's name): place, size and
// reference of the box, the reference points, the brush colour; the motor dialog adds RPM and
// Ratio, the line dialog the roll count. With "Auto apply" (kept in the settings) every change
// moves the object at once; and the zoom dialog "SimuZoom" of a scaling panel.
#pragma once

#include <QPointer>

#include "toolkit/form.h"

class QButtonGroup;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class TCheckBoxIni;
class TaSimuObject;
class TScale;

class TFormSimuEdit : public TForm
{
    Q_OBJECT
public:
    explicit TFormSimuEdit(QObject *owner = nullptr);

    virtual void Fill(TaSimuObject *object);
    // Applies the fields: the box without notifications, then the references and one change
    // notice (the object lays itself out again), then the colour.
    virtual void ApplyTo(TaSimuObject *object);
    bool AutoApply() const;
    void SetAutoApply(bool on);
    // The object that auto-apply changes.
    void SetTarget(TaSimuObject *object) { target_ = object; }
    int Color() const { return color_; }
    void SetColor(int c);
    QDoubleSpinBox *Field(const QString &caption) const;
    void SetRef(int axis, int value); // axis 0: x, 1: y

protected:
    QDoubleSpinBox *AddField(const QString &caption, const QString &hint, double min, double max, int decimals);
    void Changed();
    void closeEvent(QCloseEvent *event) override;

private:
    QGridLayout *grid_;
    int row_ = 0;
    QList<QPair<QString, QDoubleSpinBox *>> fields_;
    QButtonGroup *refX_, *refY_;
    QLabel *colorPanel_;
    TCheckBoxIni *autoApply_;
    QPointer<TaSimuObject> target_;
    int color_ = 0xFFFFFF;
    bool filling_ = false;
};

class TFormSimuMotorEdit : public TFormSimuEdit
{
    Q_OBJECT
public:
    explicit TFormSimuMotorEdit(QObject *owner = nullptr);
    void Fill(TaSimuObject *object) override;
    void ApplyTo(TaSimuObject *object) override;
};

class TFormSimuLineEdit : public TFormSimuMotorEdit
{
    Q_OBJECT
public:
    explicit TFormSimuLineEdit(QObject *owner = nullptr);
    void Fill(TaSimuObject *object) override;
    void ApplyTo(TaSimuObject *object) override;
};

class TFormSimuZoom : public TForm
{
    Q_OBJECT
public:
    explicit TFormSimuZoom(TScale *scale);
    // The buttons' work, by name: "Up", "Down", "Right", "Left", "YUp", "YDown", "XDown", "XUp", "Swap".
    void Press(const QString &what);
    bool SameFactors() const;
    void SetSameFactors(bool on);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<TScale> scale_;
    TCheckBoxIni *same_;
};
