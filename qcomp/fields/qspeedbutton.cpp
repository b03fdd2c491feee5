/*
 * A speed button that paints itself from a strip picture of one to four glyphs and handles the
 * mouse itself. The base's inner push button stays hidden as the place where clicks made by a
 * program land. The picture comes from a file name or a built-in picture name and can be kept per
 * button through IniReadOrder. Ctrl + right click on an editable button chooses a new picture
 * through a file prompt. Glyphs are cut on demand and cached per draw state; every picture or
 * glyph-count change empties the cache. Press and Release drive MouseDown, MouseUp, Click and the
 * Down state, checking with QPointer that the button still exists after each handler.
 */
#include "fields/qspeedbutton.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <mutex>
#include <qdrawutil.h>

#include "errors/commerror.h"
#include "fields/builtinpictures.h"
#include "platform/filenames.h"
#include "settings/inireadorder.h"
#include "toolkit/prompt.h"

namespace {

// Passed as the default to ReadString; a result equal to it is ignored, like an empty name.
const QString kAbsent = QStringLiteral("\u00a7");

// One folder shared by every button for the whole run, so the next picture dialog opens where the
// last file was chosen.
QString &LastFolder()
{
    static QString folder;
    return folder;
}

// The dialog accepts only an existing file and answers with its path; on cancel the answer stays
// default-constructed.
void RegisterPicturePrompt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TWidgetPrompts::RegisterDialog(kPictureFilePrompt, [](const TPromptRequest &r) {
            QFileDialog dialog(nullptr, r.title, r.values.value(QStringLiteral("folder")).toString(),
                               r.values.value(QStringLiteral("filter")).toString());
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setDefaultSuffix(r.values.value(QStringLiteral("defaultExt")).toString());
            const QString present = r.values.value(QStringLiteral("fileName")).toString();
            if (!present.isEmpty())
                dialog.selectFile(present);
            TPromptAnswer a;
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
                a.result = mrOk;
                a.value = dialog.selectedFiles().first();
            }
            return a;
        });
    });
}

// The glyph image as drawn: cut from the picture; a picture without its own transparency
// leaves out the colour of its bottom-left pixel, as glyph bitmaps are drawn.
QImage CutGlyph(const QImage &picture, int index, int count)
{
    // The picture is split into count equal columns, and leftover pixels on the right are dropped.
    // A 70-pixel picture with count 4 gives glyphs 17 wide, so index 3 covers x 51 to 67.
    const int w = picture.width() / count;
    if (w <= 0 || picture.height() <= 0)
        return QImage();
    QImage glyph = picture.copy(index * w, 0, w, picture.height()).convertToFormat(QImage::Format_ARGB32);
    if (!picture.hasAlphaChannel()) {
        // Alpha is forced opaque on both sides so that only RGB is compared; every pixel matching
        // the whole picture's bottom-left colour becomes transparent.
        const QRgb clear = picture.pixel(0, picture.height() - 1) | 0xFF000000u;
        for (int y = 0; y < glyph.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(glyph.scanLine(y));
            for (int x = 0; x < glyph.width(); ++x)
                if ((line[x] | 0xFF000000u) == clear)
                    line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return glyph;
}

QImage Greyed(const QImage &glyph)
{
    QImage out = glyph;
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Maps grey 0..255 into 128..255 (black becomes 128, white 255) and keeps each pixel's
            // alpha.
            const int g = 128 + qGray(line[x]) / 2;
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return out;
}

} // namespace

TqSpeedButton::TqSpeedButton(QObject *owner) : TSpeedButton(owner)
{
    // The button draws itself and takes the mouse itself. The inner push button stays, hidden,
    // as the place where a click made by a program lands (the test channel clicks it).
    QPushButton *inner = Button();
    // All connections from the inner button to this object are removed, leaving only the three
    // below.
    QObject::disconnect(inner, nullptr, this, nullptr);
    inner->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->hide();
    connect(inner, &QPushButton::pressed, this, [this] { Press(); });
    connect(inner, &QPushButton::clicked, this, [this] {
        // Qt has flipped its own check mark already; Down decides, and its change is told.
        Button()->setChecked(Down());
        Release(true);
    });
    // Every toggle, including the setChecked calls in Release and in the clicked handler, goes
    // through CheckDown.
    connect(inner, &QPushButton::toggled, this, [this] { CheckDown(); });
    resize(80, 80);
}

QString TqSpeedButton::LastPictureFolder() { return LastFolder(); }

void TqSpeedButton::SetBitFileName(const QString &name)
{
    // Empty or unchanged names are ignored, so reading back the current name neither reloads the
    // picture nor saves it.
    if (name.isEmpty() || name == bitFileName_)
        return;
    LoadPicture(name);
    bitFileName_ = name;
    // No save during layout loading or while LoadSettings applies the stored name, since that
    // would only write back what was just read.
    if (!IsLoading() && !readingSettings_)
        SaveSettings();
}

bool TqSpeedButton::LoadPictureFile(const QString &fileName)
{
    QImage img;
    if (fileName.isEmpty() || !img.load(ResolvePathNoCase(ToSlashes(fileName))))
        return false;
    SetPicture(img);
    return true;
}

void TqSpeedButton::LoadPicture(const QString &name)
{
    QImage img;
    QString why;
    // A name with a dot is a file path; any other name is a built-in picture. Either failure posts
    // an error and shows the standard picture, while SetBitFileName still keeps the requested
    // name.
    if (name.contains(QLatin1Char('.'))) {
        if (!img.load(ResolvePathNoCase(ToSlashes(name))))
            why = QStringLiteral("file \"%1\" cannot be read").arg(name);
    } else {
        img = BuiltinPicture(name);
        if (img.isNull())
            why = QStringLiteral("no built-in picture \"%1\"").arg(name.toUpper());
    }
    if (img.isNull()) {
        ButtonsAndLampsErrorType()->Post(QStringLiteral("Button %1: %2, the standard picture is shown").arg(ComponentLogName(this), why));
        img = BuiltinPicture(kPictureStandard);
    }
    SetPicture(img);
}

void TqSpeedButton::SetPicture(const QImage &picture)
{
    picture_ = picture;
    for (QImage &g : glyphCache_)
        g = QImage();
    update();
}

void TqSpeedButton::EnsurePicture()
{
    if (!picture_.isNull())
        return;
    // The standard picture until a name gives another; the name is not saved for it.
    if (bitFileName_.isEmpty())
        bitFileName_ = kPictureStandard;
    SetPicture(BuiltinPicture(kPictureStandard));
}

QImage TqSpeedButton::Glyph(TDrawState state) const
{
    const_cast<TqSpeedButton *>(this)->EnsurePicture();
    QImage &cached = glyphCache_[state];
    if (!cached.isNull())
        return cached;
    const int n = std::max(1, numGlyphs_);
    int index = 0;
    // Column per state for n glyphs: disabled uses 1, or a greyed copy of 0 when n is 1; pressed
    // uses 2, else 0; held down uses 3, then 2, then 0. With n = 3 that is up 0, disabled 1,
    // pressed 2, held 2.
    switch (state) {
    case dsUp: index = 0; break;
    case dsDisabled: index = n > 1 ? 1 : -1; break;
    case dsPressed: index = n > 2 ? 2 : 0; break;
    case dsHeldDown: index = n > 3 ? 3 : (n > 2 ? 2 : 0); break;
    }
    cached = index < 0 ? Greyed(CutGlyph(picture_, 0, n)) : CutGlyph(picture_, index, n);
    return cached;
}

TqSpeedButton::TDrawState TqSpeedButton::DrawState() const
{
    // Disabled takes precedence over Down, and Down takes precedence over a press in progress.
    if (!isEnabled())
        return dsDisabled;
    if (Down())
        return dsHeldDown;
    return pressedInside_ ? dsPressed : dsUp;
}

void TqSpeedButton::SetNumGlyphs(int n)
{
    // The picture is set again only to empty the glyph cache, so the new column widths apply.
    n = std::clamp(n, 1, 4);
    if (n == numGlyphs_)
        return;
    numGlyphs_ = n;
    SetPicture(picture_);
}

void TqSpeedButton::SetLayout(TButtonLayout layout) { layout_ = layout; update(); }
void TqSpeedButton::SetMargin(int margin) { margin_ = margin; update(); }
void TqSpeedButton::SetSpacing(int spacing) { spacing_ = spacing; update(); }
void TqSpeedButton::SetNormalButton(bool on) { normalButton_ = on; update(); }
void TqSpeedButton::SetTransparent(bool on) { transparent_ = on; update(); }
void TqSpeedButton::SetBkColor(int color) { bkColor_ = color; update(); }

bool TqSpeedButton::Persistent() const
{
    // Persistence needs a run-time button, a settings name other than "-", a section that is
    // neither empty nor "-", and a component name to use as the key.
    return !IsDesigning() && iniName_ != QLatin1String("-") && !iniSection_.isEmpty()
           && iniSection_ != QLatin1String("-") && !Name().isEmpty();
}

void TqSpeedButton::LoadSettings()
{
    if (!Persistent())
        return;
    const QString name = IniReadOrder().ReadString(iniName_, iniSection_, Name(), kAbsent);
    if (name == kAbsent || name.isEmpty())
        return;
    readingSettings_ = true;
    SetBitFileName(name);
    readingSettings_ = false;
}

void TqSpeedButton::SaveSettings() const
{
    if (Persistent() && !bitFileName_.isEmpty())
        IniReadOrder().WriteString(iniName_, iniSection_, Name(), bitFileName_);
}

void TqSpeedButton::Loaded()
{
    TSpeedButton::Loaded();
    LoadSettings();
}

void TqSpeedButton::ChoosePicture(bool keep)
{
    RegisterPicturePrompt();
    const bool isFile = bitFileName_.contains(QLatin1Char('.'));
    QString folder = LastFolder();
    // Without a remembered folder, the dialog starts in the current file's folder, or in the
    // working directory when the name is a built-in picture.
    if (folder.isEmpty())
        folder = isFile ? QFileInfo(ResolvePathNoCase(ToSlashes(bitFileName_))).absolutePath() : QDir::currentPath();
    TPromptRequest r;
    r.kind = kPictureFilePrompt;
    r.title = tr("Choose a picture");
    r.buttons = {mrOk, mrCancel};
    r.values = {{QStringLiteral("fileName"), isFile ? bitFileName_ : QString()},
                {QStringLiteral("folder"), folder},
                {QStringLiteral("defaultExt"), QStringLiteral("bmp")},
                {QStringLiteral("filter"), tr("Pictures (*.bmp *.png *.jpg *.jpeg *.gif);;All files (*)")}};
    QPointer<TqSpeedButton> self(this);
    // Ask may run a modal dialog; the QPointer check stops here if the button went away meanwhile.
    const TPromptAnswer answer = Prompts().Ask(r);
    if (!self || answer.result != mrOk)
        return;
    QString path = answer.value.toString().trimmed();
    if (path.isEmpty())
        return;
    // A name typed without an extension that does not exist as it stands gets ".bmp"; an existing
    // file without an extension is kept.
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path))
        path += QStringLiteral(".bmp");
    QImage img;
    if (!img.load(ResolvePathNoCase(ToSlashes(path)))) {
        ButtonsAndLampsErrorType()->Post(QStringLiteral("Button %1: chosen file \"%2\" cannot be read, the picture stays").arg(ComponentLogName(this), path));
        MessageDlg(tr("The picture \"%1\" cannot be read.").arg(path), TPromptIcon::Warning, {mrOk});
        return;
    }
    LastFolder() = QFileInfo(path).absolutePath();
    SetPicture(img);
    if (!keep)
        return;
    // Set directly, since the picture is already shown; SaveSettings still writes only for a
    // persistent button.
    bitFileName_ = path;
    SaveSettings();
}

void TqSpeedButton::Press()
{
    if (!isEnabled())
        return;
    // MouseDown may run handlers that delete the button; MousePressed runs only if it still
    // exists.
    QPointer<TqSpeedButton> self(this);
    pressedInside_ = true;
    update();
    TSpeedButton::MouseDown();
    if (self)
        MousePressed();
}

void TqSpeedButton::Release(bool inside)
{
    QPointer<TqSpeedButton> self(this);
    pressedInside_ = false;
    tracking_ = false;
    update();
    TSpeedButton::MouseUp();
    // A release outside the button, such as after dragging off it, ends the press without a click.
    if (self && inside)
        Click();
    if (!self)
        return;
    // A click made on the inner button has toggled its check mark on its own; Down rules.
    Button()->setChecked(Down());
    MouseReleased();
}

void TqSpeedButton::CheckDown()
{
    if (Down() == lastDown_)
        return;
    lastDown_ = Down();
    update();
    DownChanged();
}

void TqSpeedButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // tracking_ stops a second press, such as the one from a double click, from starting another
    // Press before Release.
    if (event->button() == Qt::LeftButton && isEnabled() && !tracking_) {
        tracking_ = true;
        Press();
    }
}

void TqSpeedButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A quick second press is a press like the first.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit OnDblClick(this);
}

void TqSpeedButton::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!tracking_)
        return;
    // While the button is held, leaving its rectangle shows it raised, and coming back shows it
    // pressed.
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != pressedInside_) {
        pressedInside_ = inside;
        update();
    }
}

void TqSpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && tracking_) {
        event->accept();
        Release(rect().contains(event->position().toPoint()));
        return;
    }
    if (event->button() == Qt::RightButton && (event->modifiers() & Qt::ControlModifier) && allowEdit_ && isEnabled()) {
        event->accept();
        ChoosePicture();
        return;
    }
    event->ignore();
}

void TqSpeedButton::contextMenuEvent(QContextMenuEvent *event)
{
    // Ctrl + right button on an editable button is the picture choice, not the window's menu.
    if (allowEdit_ && (event->modifiers() & Qt::ControlModifier))
        event->accept();
    else
        event->ignore();
}

void TqSpeedButton::changeEvent(QEvent *event)
{
    TSpeedButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Disabling the button during a press ends the press without a click, so tracking_ and
        // pressedInside_ are not left set.
        if (!isEnabled() && tracking_)
            Release(false);
        update();
    }
}

void TqSpeedButton::CaptionChanged()
{
    TSpeedButton::CaptionChanged();
    update();
}

QColor TqSpeedButton::Background() const
{
    return bkColor_ == kParentColor ? BackgroundColor() : ColorToQColor(bkColor_);
}

void TqSpeedButton::paintEvent(QPaintEvent *)
{
    const TDrawState state = DrawState();
    const QImage glyph = Glyph(state);
    QPainter p(this);
    const QRect r = rect();
    if (!transparent_)
        p.fillRect(r, Background());
    const bool sunken = state == dsPressed || state == dsHeldDown;
    if (normalButton_) {
        if (state == dsHeldDown && !pressedInside_)
            p.fillRect(r.adjusted(2, 2, -2, -2), QBrush(palette().color(QPalette::Light), Qt::Dense4Pattern));
        qDrawWinButton(&p, r, palette(), sunken, nullptr);
    }

    QString text = Caption();
    if (!GlyphText().isEmpty())
        text = text.isEmpty() ? GlyphText() : GlyphText() + QLatin1Char(' ') + text;
    const bool horizontal = layout_ == blGlyphLeft || layout_ == blGlyphRight;
    const QSize gs = glyph.isNull() ? QSize(0, 0) : glyph.size();
    const int space = (!text.isEmpty() && !glyph.isNull()) ? std::max(0, spacing_) : 0;
    QSize ts(0, 0);
    const QFontMetrics fm(font());
    const int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextWordWrap;
    if (!text.isEmpty()) {
        // Wrapped text gets the width left after the glyph, the spacing and 4 border pixels, but
        // never under 8. A 100-wide button with a 24-wide glyph and spacing 4 allows 68.
        const int room = horizontal ? std::max(8, r.width() - gs.width() - space - 4) : std::max(8, r.width() - 4);
        ts = fm.boundingRect(QRect(0, 0, room, 10000), flags, text).size();
    }
    const int along = horizontal ? r.width() : r.height();
    const int total = horizontal ? gs.width() + space + ts.width() : gs.height() + space + ts.height();
    // A negative margin centres glyph and text as one block. For example, width 100 and total 60
    // give a start of 20.
    const int start = margin_ < 0 ? (along - total) / 2 : margin_;
    QPoint gp, tp;
    switch (layout_) {
    case blGlyphLeft:
        gp = QPoint(start, (r.height() - gs.height()) / 2);
        tp = QPoint(start + gs.width() + space, (r.height() - ts.height()) / 2);
        break;
    case blGlyphRight:
        gp = QPoint(r.width() - start - gs.width(), (r.height() - gs.height()) / 2);
        // Right and bottom layouts measure from the far edge and put the text before the glyph.
        tp = QPoint(gp.x() - space - ts.width(), (r.height() - ts.height()) / 2);
        break;
    case blGlyphTop:
        gp = QPoint((r.width() - gs.width()) / 2, start);
        tp = QPoint((r.width() - ts.width()) / 2, start + gs.height() + space);
        break;
    case blGlyphBottom:
        gp = QPoint((r.width() - gs.width()) / 2, r.height() - start - gs.height());
        tp = QPoint((r.width() - ts.width()) / 2, gp.y() - space - ts.height());
        break;
    }
    // A pressed normal button shifts its content one pixel to look sunken.
    const QPoint shift = (sunken && normalButton_) ? QPoint(1, 1) : QPoint(0, 0);
    if (!glyph.isNull())
        p.drawImage(gp + shift, glyph);
    if (!text.isEmpty()) {
        p.setFont(font());
        if (isEnabled()) {
            p.setPen(palette().color(QPalette::ButtonText));
        } else {
            // Etched, so that it reads on any background.
            p.setPen(palette().color(QPalette::Light));
            p.drawText(QRect(tp + shift + QPoint(1, 1), ts), flags, text);
            p.setPen(palette().color(QPalette::Dark));
        }
        p.drawText(QRect(tp + shift, ts), flags, text);
    }
}
