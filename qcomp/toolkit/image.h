// TImage: shows a picture (JPEG, PNG, BMP ...), stretched or centred.
#pragma once

#include <QByteArray>
#include <QImage>

#include "control.h"

// The picture of an image control. Data is the stored form: the picture class name as a
// short string, then the picture's bytes (a 32-bit length first for some classes).
class TPicture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QByteArray Data READ Data WRITE SetData)

public:
    explicit TPicture(QObject *parent = nullptr) : QObject(parent) {}
    QByteArray Data() const { return data_; }
    void SetData(const QByteArray &data);
    bool LoadFromFile(const QString &fileName);
    const QImage &Image() const { return image_; }
    void SetImage(const QImage &image);

signals:
    void Changed();

private:
    QByteArray data_;
    QImage image_;
};

class TImage : public TControl
{
    Q_OBJECT
    Q_PROPERTY(TPicture *Picture READ Picture)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool Proportional READ Proportional WRITE SetProportional)
    Q_PROPERTY(bool Transparent MEMBER transparent_)
    Q_PROPERTY(bool AutoSize MEMBER autoSize_)

public:
    explicit TImage(QObject *owner = nullptr);
    TPicture *Picture() const { return picture_; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v) { stretch_ = v; update(); }
    bool Center() const { return center_; }
    void SetCenter(bool v) { center_ = v; update(); }
    bool Proportional() const { return proportional_; }
    void SetProportional(bool v) { proportional_ = v; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TPicture *picture_;
    bool stretch_ = false;
    bool center_ = false;
    bool proportional_ = false;
    bool transparent_ = false;
    bool autoSize_ = false;
};
