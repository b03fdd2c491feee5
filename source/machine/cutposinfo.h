// TCutPosInfo: where a cut belonged and where it was made, shown when a cut lands in the
// wrong place. Text forms: AsString "123 2: 1500.0 => 1498.5" (read back the same way) and
// AsMemoString, three lines for a message.
#pragma once

#include <QObject>
#include <QString>

class TCutPosInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double ShouldBe READ ShouldBe WRITE SetShouldBe)
    Q_PROPERTY(double Was READ Was WRITE SetWas)
    Q_PROPERTY(QString OrderNr READ OrderNr WRITE SetOrderNr)
    Q_PROPERTY(int Nr READ Nr WRITE SetNr)
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString)

public:
    explicit TCutPosInfo(QObject *parent = nullptr) : QObject(parent) {}

    double ShouldBe() const { return shouldBe_; }
    void SetShouldBe(double v) { shouldBe_ = v; }
    double Was() const { return was_; }
    void SetWas(double v) { was_ = v; }
    QString OrderNr() const { return orderNr_; }
    void SetOrderNr(const QString &v) { orderNr_ = v; }
    int Nr() const { return nr_; }
    void SetNr(int v) { nr_ = v; }
    void Set(const QString &orderNr, int nr, double shouldBe, double was);

    QString AsString() const;
    void SetAsString(const QString &text);
    Q_INVOKABLE QString AsMemoString() const;

private:
    double shouldBe_ = 0;
    double was_ = 0;
    QString orderNr_;
    int nr_ = 0;
};
