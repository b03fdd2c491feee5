// TCutter: one cutting, pressing or punching station of the line picture, a dotted box with
// two blades (TBlade) whose shapes move up and down in it as their strokes run. Its Tag is its
// index in the simulator window's station table. GUI thread.
#pragma once

#include <QPointer>

#include "sim/blade.h"
#include "sim/simuobject.h"

enum TBladeLine { blOnline, blUpperLeft, blUpperRight };

// The drawn shape of one blade.
class TBladeShape : public TaSimuObject
{
    Q_OBJECT
public:
    explicit TBladeShape(QObject *owner = nullptr) : TaSimuObject(owner) {}
};

class TCutter : public TaSimuObject
{
    Q_OBJECT
    Q_PROPERTY(int BladeLine READ BladeLineInt WRITE SetBladeLineInt)
    Q_PROPERTY(bool Fast READ Fast WRITE SetFast)

public:
    explicit TCutter(QObject *owner = nullptr);
    ~TCutter() override;

    TBlade *BladeUpper() const { return upper_; }
    TBlade *BladeLower() const { return lower_; }
    TBladeShape *ShapeUpper() const { return shapeUpper_; }
    TBladeShape *ShapeLower() const { return shapeLower_; }
    // Blade events of both blades go here (the blade tells which one it is).
    void SetOnBladeUpper(TBlade::TBladeEvent e) { upper_->OnBlade = std::move(e); }
    void SetOnBladeLower(TBlade::TBladeEvent e) { lower_->OnBlade = std::move(e); }

    TBladeLine BladeLine() const { return bladeLine_; }
    void SetBladeLine(TBladeLine b) { bladeLine_ = b; LayoutBlades(); }
    int BladeLineInt() const { return int(bladeLine_); }
    void SetBladeLineInt(int b) { SetBladeLine(TBladeLine(std::clamp(b, 0, 2))); }
    bool Fast() const { return upper_->Fast(); }
    void SetFast(bool on) { upper_->SetFast(on); lower_->SetFast(on); }

    void SetVisible(bool v) override;
    void SetScale(TScale *scale) override;
    void UpdateBounds(bool force) override;

    void StopBlades() { lower_->Stop(); upper_->Stop(); }
    void StartBlades() { lower_->StartWork(); upper_->StartWork(); }
    void ReturnBlades() { lower_->StartReturn(); upper_->StartReturn(); }
    void HomeBlades() { lower_->PutHome(); upper_->PutHome(); }
    // Places both blade shapes from the box, the layout and the blades' positions.
    void LayoutBlades();

protected:
    void Paint(QPainter &painter) override;

private:
    TBlade *upper_;
    TBlade *lower_;
    QPointer<TBladeShape> shapeUpper_, shapeLower_;
    TBladeLine bladeLine_ = blOnline;
};
