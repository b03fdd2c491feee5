// TCtrlPanel: a panel with a caption part (on the left by default) and one control that fills
// the rest; its value is the control's Text. Subclasses make the control (TEditPanel: an edit
// box). Saved when it goes away, if Ini.AutoSave is set and the value changed.
#pragma once

#include "settings/inisave.h"
#include "toolkit/panel.h"

class QLabel;

class TCtrlPanel : public TPanel
{
    Q_OBJECT
    Q_PROPERTY(TIniSave *Ini READ Ini)
    Q_PROPERTY(int LabelWidth READ LabelWidth WRITE SetLabelWidth)
    Q_PROPERTY(int LabelHeight READ LabelHeight WRITE SetLabelHeight)
    Q_PROPERTY(TAlign LAlign READ LAlign WRITE SetLAlign)
    Q_PROPERTY(TAlignment LAlignment READ LAlignment WRITE SetLAlignment)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString STORED false)

public:
    explicit TCtrlPanel(QObject *owner = nullptr);
    ~TCtrlPanel() override;

    TIniSave *Ini() const { return ini_; }
    int LabelWidth() const { return labelWidth_; }
    void SetLabelWidth(int width);
    int LabelHeight() const { return labelHeight_; }
    void SetLabelHeight(int height);
    // Where the caption part sits: alLeft (default) or alTop.
    TAlign LAlign() const { return lAlign_; }
    void SetLAlign(TAlign align);
    TAlignment LAlignment() const { return lAlignment_; }
    void SetLAlignment(TAlignment alignment);

    // The control's Text.
    QString Text() const;
    void SetText(const QString &text);
    virtual QString AsString() const { return Text(); }
    virtual void SetAsString(const QString &value) { SetText(value); }

    TControl *Control() const { return control_; }
    void Loaded() override;

protected:
    // Takes the control that fills the panel (a subclass makes it in its constructor).
    void SetControl(TControl *control);
    void CaptionChanged() override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void PlaceParts();

    TIniSave *ini_;
    QLabel *label_;
    TControl *control_ = nullptr;
    int labelWidth_ = 60;
    int labelHeight_ = 18;
    TAlign lAlign_ = alLeft;
    TAlignment lAlignment_ = taLeftJustify;
};
