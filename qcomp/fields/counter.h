// TCounter: the field that shows one number, a caption part on the left and the value in a
// coloured, sunken box, with a fixed number of decimals, an event after each change and an
// optional place in the settings (its `Ini` object). TProgCounter adds a progress gauge.
//
// Threads: the value is an atomic. The GUI thread sets it and shows it at once; a worker
// thread only stores it, and the display, AfterChange and an auto-save follow on the GUI
// thread through one queued refresh (several quick sets show the last one). Workers must stop
// setting a field before its window goes away.
#pragma once

#include <atomic>

#include "settings/inisave.h"
#include "toolkit/panel.h"

class TCounter : public TPanel
{
    Q_OBJECT
    Q_PROPERTY(double Value READ GetValue WRITE SetValue)
    Q_PROPERTY(int Desim READ Desim WRITE SetDesim)
    Q_PROPERTY(int IniDesim READ IniDesim WRITE SetIniDesim)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Color READ ValueColor WRITE SetValueColor)
    Q_PROPERTY(int DisabledColor READ DisabledColor WRITE SetDisabledColor)
    Q_PROPERTY(TPanel::TAlignment Alignment READ ValueAlignment WRITE SetValueAlignment)
    Q_PROPERTY(TPanel::TBevelCut BevelInner READ ValueBevelInner WRITE SetValueBevelInner)
    Q_PROPERTY(TPanel::TBevelCut BevelOuter READ ValueBevelOuter WRITE SetValueBevelOuter)
    Q_PROPERTY(int BevelWidth READ ValueBevelWidth WRITE SetValueBevelWidth)
    Q_PROPERTY(TCursor Cursor READ CursorShape WRITE SetCursorShape)
    Q_PROPERTY(TControl::TAlign LAlign READ LAlign WRITE SetLAlign)
    Q_PROPERTY(TPanel::TAlignment LAlignment READ LAlignment WRITE SetLAlignment)
    Q_PROPERTY(int LabelWidth READ LabelWidth WRITE SetLabelWidth)
    Q_PROPERTY(int LabelHeight READ LabelHeight WRITE SetLabelHeight)
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString STORED false)
    Q_PROPERTY(QString AsIniString READ AsIniString WRITE SetAsIniString STORED false)
    Q_PROPERTY(int AsInteger READ AsInteger WRITE SetAsInteger STORED false)
    Q_PROPERTY(TIniSave *Ini READ Ini)

public:
    // The cursor numbers of the layout texts.
    enum TCursor { crDefault = 0, crArrow = -2, crCross = -3, crIBeam = -4, crHourGlass = -11,
                   crHandPoint = -21 };
    Q_ENUM(TCursor)

    explicit TCounter(QObject *owner = nullptr);
    ~TCounter() override;

    // Any thread. Derived fields that read another source override it.
    virtual double GetValue() const;
    // Sets the value; when it changed: saved first if Ini.AutoSave, then AfterChange.
    virtual void SetValue(double v);
    // Sets and shows the value without saving; AfterChange when it changed.
    void ShowValue(double v);
    void AddValue(double d) { SetValue(GetValue() + d); }

    int Desim() const { return desim_; }
    void SetDesim(int n); // shows again, no event
    int IniDesim() const { return iniDesim_; }
    void SetIniDesim(int n) { iniDesim_ = n; }

    // The value in display form with Desim decimals (general form when Desim < 0). Writing a
    // text that is no number sets 0.
    QString AsString() const;
    void SetAsString(const QString &text);
    // The value with Desim + IniDesim decimals, "." and no group separators: what is stored.
    QString AsIniString() const;
    void SetAsIniString(const QString &text);
    // Truncated toward zero; writing is ignored while the window is read from its layout.
    int AsInteger() const;
    void SetAsInteger(int v);

    QString Caption() const;
    void SetCaption(const QString &caption) override;
    int ValueColor() const { return valueColor_; }
    void SetValueColor(int color);
    int DisabledColor() const { return disabledColor_; }
    void SetDisabledColor(int color);
    TPanel::TAlignment ValueAlignment() const;
    void SetValueAlignment(TPanel::TAlignment a);
    TPanel::TBevelCut ValueBevelInner() const;
    void SetValueBevelInner(TPanel::TBevelCut v);
    TPanel::TBevelCut ValueBevelOuter() const;
    void SetValueBevelOuter(TPanel::TBevelCut v);
    int ValueBevelWidth() const;
    void SetValueBevelWidth(int v);
    TCursor CursorShape() const { return cursorShape_; }
    void SetCursorShape(TCursor shape);
    TControl::TAlign LAlign() const { return lAlign_; }
    void SetLAlign(TControl::TAlign a);
    TPanel::TAlignment LAlignment() const;
    void SetLAlignment(TPanel::TAlignment a);
    int LabelWidth() const { return labelWidth_; }
    void SetLabelWidth(int w);
    int LabelHeight() const { return labelHeight_; }
    void SetLabelHeight(int h);

    void SetEnabled(bool on) override;
    TIniSave *Ini() const { return ini_; }

    // The text the value box shows now (GUI thread).
    QString ShownText() const;
    TPanel *ValuePanel() const { return valuePanel_; }
    TPanel *LabelPanel() const { return labelPanel_; }

    void Loaded() override;

signals:
    // After a change, with a copy of the new value: changing `val` has no effect.
    void AfterChange(QObject *Sender, double &val);

protected:
    // GUI thread: the value box shows `v`. Derived fields add to the display here.
    virtual void Display(double v);
    // The prefix that the naming rule cuts off a component name ("Counter" for TCounter).
    virtual QString NamePrefix() const;

private:
    void Store(double v, bool save);
    void Apply(bool save);
    void NameChanged(const QString &name);
    void PlaceLabel();
    void Recolor();
    void FinalSave();

    std::atomic<double> value_{0.0};
    std::atomic<bool> refreshQueued_{false};
    std::atomic<bool> saveQueued_{false};
    double announced_ = 0.0; // GUI thread: the value last shown and announced
    std::atomic<int> desim_{0};    // read by workers that ask for the value as text
    std::atomic<int> iniDesim_{0};
    int valueColor_ = 0x80FFFF;
    int disabledColor_ = 0xC0C0C0; // silver
    TCursor cursorShape_ = crDefault;
    TControl::TAlign lAlign_ = TControl::alLeft;
    int labelWidth_ = 0;
    int labelHeight_ = 12;
    QString lastName_;
    TPanel *labelPanel_;
    TPanel *valuePanel_;
    TIniSave *ini_;
};

// TCounter with a gauge at the bottom of its value box showing the value between MinValue
// and MaxValue.
class TProgCounter : public TCounter
{
    Q_OBJECT
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)

public:
    explicit TProgCounter(QObject *owner = nullptr);

    double MinValue() const { return minValue_; }
    void SetMinValue(double v);
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double v);
    // The whole number the gauge shows (the value truncated toward zero).
    qint64 GaugePosition() const { return gaugePos_; }

protected:
    void Display(double v) override;
    QString NamePrefix() const override;

private:
    QWidget *gauge_;
    double minValue_ = 0;
    double maxValue_ = 100;
    qint64 gaugePos_ = 0;
};

// Registers the fields (number fields, picture button, lamp, "Led Color") with the class
// registry.
class TClassRegistry;
void RegisterFieldsClasses(TClassRegistry &registry);
