// TqIoBits: every I/O bit of the driver with its name and settings, laid out card by card as
// check boxes, the names file ("ionames.txt", one definition line per bit) and the position
// names ("posnames.txt"). Bits are found by name or number; CheckStates says whether every bit
// is where it should be before the line may run. GUI thread only.
#pragma once

#include <QPointer>
#include <QSize>
#include <QStringList>
#include <vector>

#include "io/iobitdef.h"
#include "toolkit/control.h"

class TqIoBit;

class TqIoBits : public TNonVisual
{
    Q_OBJECT

public:
    // Builds the set on `box` (the check boxes' parent) from the driver's layout and the files
    // (relative names are taken in the working folder, found without regard to case).
    TqIoBits(QObject *owner, QWidget *box, const QString &namesFile = QStringLiteral("ionames.txt"),
             const QString &posNamesFile = QStringLiteral("posnames.txt"));
    ~TqIoBits() override;

    int nBits() const { return nBits_; }
    int nGates() const { return nBits_ / 8; }
    int nCards() const { return nCards_; }
    const QStringList &OrigNames() const { return origNames_; }
    const QStringList &PosNames() const { return posNames_; }
    QString NamesFile() const { return namesFile_; }
    bool Saved() const { return saved_; }
    // The bit of a number, nullptr when there is none.
    TqIoBit *Bit(int bitNr) const;
    // The area the grid takes on its box.
    QSize GridSize() const { return gridSize_; }

    void Refresh();
    int CheckStates(QString *report = nullptr);
    // The bit of a name or number; for a text that names no bit -1, or 0 when
    // notFoundIsMinusOne is false (a display's fallback only: whatever switches an output
    // uses SetBitByName or the -1 form, so that an unknown name never switches bit 0).
    int IndexOfBit(const QString &text, bool notFoundIsMinusOne) const;
    bool GetBitByName(const QString &text) const;
    // Sets the bit and returns its previous value; false and nothing done when not found.
    bool SetBitByName(const QString &text, bool v);
    void UpdateDefinition(int bitNr);
    // Writes the names file when a line changed. False (logged) when it could not be written;
    // the changes are kept for the next try.
    bool Save();
    QString DisplayNames(const QString &numberList, const QString &separator) const;
    void SetAllSimulated(bool v);
    // After a change of language.
    void TranslateCaptions();

signals:
    void BitPropertiesRequested(TqIoBit *bit);

private:
    void LoadFiles(const QString &posNamesFile);
    void LayOut(QWidget *box);
    int Find(const QString &text) const;

    QString namesFile_;
    QStringList origNames_;
    QStringList posNames_;
    std::vector<QPointer<TqIoBit>> bits_;
    QString eol_ = QStringLiteral("\n");
    QSize gridSize_;
    int nBits_ = 0;
    int nCards_ = 0;
    bool saved_ = true;
};

// The error type of the I/O bits ("iob"), registered on first use.
class TCommError;
TCommError *IoBitsErrorType();
