/*
 * Turns stored picture bytes or a file into an image and draws it at natural size, stretched, or
 * scaled keeping its aspect, optionally centred. TImage repaints, and with AutoSize resizes,
 * whenever its TPicture signals a change.
 */
#include "image.h"

#include <QFile>
#include <QPainter>

void TPicture::SetData(const QByteArray &data)
{
    // The bytes are kept as given even when no image can be read from them; Changed is then
    // emitted with a null image.
    data_ = data;
    QImage img;
    // Skip the class name (a length byte and the name); some classes put a 32-bit size next.
    if (!data.isEmpty()) {
        // With a first byte of 5, the image is tried from offset 6, then from offset 10 past a
        // size word, then from the whole array.
        const int nameLen = quint8(data.at(0));
        const QByteArray rest = data.mid(1 + nameLen);
        if (!img.loadFromData(rest) && rest.size() > 4)
            img.loadFromData(rest.mid(4));
        if (img.isNull())
            img.loadFromData(data);
    }
    SetImage(img);
}

bool TPicture::LoadFromFile(const QString &fileName)
{
    QImage img;
    // A file that fails to load leaves both the image and Data unchanged.
    if (!img.load(fileName))
        return false;
    SetImage(img);
    return true;
}

void TPicture::SetImage(const QImage &image)
{
    image_ = image;
    emit Changed();
}

TImage::TImage(QObject *owner) : TControl(owner), picture_(new TPicture(this))
{
    resize(105, 105);
    connect(picture_, &TPicture::Changed, this, [this] {
        if (autoSize_ && !picture_->Image().isNull())
            resize(picture_->Image().size());
        update();
    });
}

void TImage::paintEvent(QPaintEvent *)
{
    const QImage &img = picture_->Image();
    if (img.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QRect target(QPoint(0, 0), img.size());
    if (stretch_) {
        target = rect();
        if (proportional_) {
            // A 200x100 image in a 100x100 control is drawn 100x50 at the top left, unless Center
            // moves it.
            QSize s = img.size().scaled(size(), Qt::KeepAspectRatio);
            target = QRect(QPoint(0, 0), s);
        }
    }
    if (center_)
        target.moveCenter(rect().center());
    p.drawImage(target, img);
}
