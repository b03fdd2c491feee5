// TGroupBox: a framed, captioned container.
#pragma once

#include "control.h"

class TGroupBox : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TGroupBox(QObject *owner = nullptr);
    // Gives the area that children align in, leaving room for the caption line above it.
    QRect AlignRect() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
