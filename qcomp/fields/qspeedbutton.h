// TqSpeedButton: the picture button. It keeps the toolkit button's state and events (Down,
// GroupIndex, AllowAllUp, OnClick, OnMouseDown, OnMouseUp) and draws itself: a picture of
// NumGlyphs images side by side (up, disabled, down, held down) with the caption beside it.
//
// BitFileName names the picture: a name holding "." is a file, any other a built-in picture by
// its upper-case name (builtinpictures.h); an empty name shows "NAPITS". A name that gives no
// picture shows the standard one, keeps the name and is logged once. The name is kept in the
// settings (read order IniName, section IniSection, key the component name; "-" keeps
// nothing), read after the window is built. With AllowEdit the operator chooses a picture
// file by Ctrl + right-button release (prompt kind "picturefile").
//
// Buttons derived from it act on the press and the release: MousePressed() comes at the press,
// MouseReleased() after the release and the click it makes (Down already toggled), and
// DownChanged() on every change of Down, whoever makes it.
#pragma once

#include <QImage>

#include "toolkit/speedbutton.h"

class TqSpeedButton : public TSpeedButton
{
    Q_OBJECT
    Q_PROPERTY(QString BitFileName READ BitFileName WRITE SetBitFileName)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(TButtonLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
    Q_PROPERTY(bool NormalButton READ NormalButton WRITE SetNormalButton)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(int BkColor READ BkColor WRITE SetBkColor)
    Q_PROPERTY(bool AllowEdit READ AllowEdit WRITE SetAllowEdit)
    Q_PROPERTY(QString IniName READ IniName WRITE SetIniName)
    Q_PROPERTY(QString IniSection READ IniSection WRITE SetIniSection)

public:
    enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
    Q_ENUM(TButtonLayout)
    // What the button shows now.
    enum TDrawState { dsUp = 0, dsDisabled = 1, dsPressed = 2, dsHeldDown = 3 };

    // BkColor's value at creation: the parent's colour.
    static constexpr int kParentColor = clDefault;

    explicit TqSpeedButton(QObject *owner = nullptr);

    QString BitFileName() const { return bitFileName_; }
    // A new, non-empty name: its picture is loaded and, unless the window is being read from
    // its layout, the name is saved.
    void SetBitFileName(const QString &name);
    // Shows a picture file without making it the button's name (nothing is saved). False,
    // with the picture unchanged, when the file cannot be read.
    bool LoadPictureFile(const QString &fileName);
    // The whole picture as loaded (NumGlyphs images side by side).
    QImage Picture() const { return picture_; }
    // The image drawn for a state, prepared for the background.
    QImage Glyph(TDrawState state) const;
    TDrawState DrawState() const;

    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout layout);
    int Margin() const { return margin_; }
    void SetMargin(int margin);
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing);
    bool NormalButton() const { return normalButton_; }
    void SetNormalButton(bool on);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    int BkColor() const { return bkColor_; }
    void SetBkColor(int color);
    bool AllowEdit() const { return allowEdit_; }
    void SetAllowEdit(bool on) { allowEdit_ = on; }
    QString IniName() const { return iniName_; }
    void SetIniName(const QString &name) { iniName_ = name; }
    QString IniSection() const { return iniSection_; }
    void SetIniSection(const QString &section) { iniSection_ = section; }

    // Whether the name is stored anywhere (IniName and IniSection not "-").
    bool Persistent() const;
    // Reads the stored name, if there is one, and shows its picture.
    void LoadSettings();
    void SaveSettings() const;

    // The file dialog of Ctrl + right-click: the chosen file becomes the picture and is saved
    // (with `keep` false it is only shown, as the main window's "&Button" does). An unreadable
    // choice changes nothing and is told to the operator.
    void ChoosePicture(bool keep = true);
    // The folder the last choice of any button came from (the next dialog starts there).
    static QString LastPictureFolder();

    void Loaded() override;

protected:
    virtual void MousePressed() {}
    virtual void MouseReleased() {}
    virtual void DownChanged() {}

    void CaptionChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Press();
    void Release(bool inside);
    void CheckDown();
    void LoadPicture(const QString &name);
    void SetPicture(const QImage &picture);
    void EnsurePicture();
    QColor Background() const;

    QString bitFileName_;
    QImage picture_;
    mutable QImage glyphCache_[4];
    int numGlyphs_ = 4;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
    bool normalButton_ = false;
    bool transparent_ = true;
    int bkColor_ = kParentColor;
    bool allowEdit_ = false;
    QString iniName_;
    QString iniSection_ = QStringLiteral("Buttons");
    bool pressedInside_ = false; // held by the mouse and over the button
    bool tracking_ = false;      // a left press is held
    bool lastDown_ = false;
    bool readingSettings_ = false;
};

// The prompt kind of the picture file dialog. Values: "fileName" (the present file, may be
// empty), "folder" (where to start), "defaultExt", "filter"; the answer's value is the path.
inline const QString kPictureFilePrompt = QStringLiteral("picturefile");
