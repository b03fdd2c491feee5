// TFormAskBit: the "Bit properties" dialog of one I/O bit, asked through the prompt service as
// kind "iobit". The request's values and the answer's map carry the same keys (kBitKey...), so
// tests answer without a screen.
#pragma once

#include "toolkit/form.h"
#include "toolkit/prompt.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class TqIoBit;
class TqIoBits;

inline const QString kBitKeyNr = QStringLiteral("nr");
inline const QString kBitKeyName = QStringLiteral("name");         // combo text
inline const QString kBitKeyPosIndex = QStringLiteral("posIndex"); // -1 free text
inline const QString kBitKeyPosNames = QStringLiteral("posNames"); // translated, for the combo
inline const QString kBitKeyLink = QStringLiteral("linkName");
inline const QString kBitKeyInverted = QStringLiteral("inverted");
inline const QString kBitKeyMust = QStringLiteral("must");
inline const QString kBitKeySimulated = QStringLiteral("simulated");
inline const QString kBitKeyFilter = QStringLiteral("filter");
inline const QString kBitKeyIrq = QStringLiteral("hwIrq");
inline const QString kBitKeyIrqPossible = QStringLiteral("irqPossible");

// The request for a bit, and the answer applied to it (recoloured, hint and definition
// updated). Returns true when the operator pressed OK.
TPromptRequest BitPropertiesRequest(const TqIoBit &bit);
void ApplyBitProperties(TqIoBit &bit, TqIoBits &bits, const QVariantMap &answer);
bool AskBitProperties(TqIoBit &bit, TqIoBits &bits);

class TFormAskBit : public TForm
{
    Q_OBJECT
public:
    explicit TFormAskBit(QObject *owner = nullptr);
    // Shows the request modally and returns the operator's answer.
    TPromptAnswer Answer(const TPromptRequest &request);
    void Fill(const QVariantMap &values);
    QVariantMap Values() const;

private:
    QComboBox *name_;
    QLabel *nr_;
    QLabel *link_;
    QCheckBox *inverted_;
    QCheckBox *simulated_;
    QCheckBox *irq_;
    QComboBox *filter_;
    QButtonGroup *must_;
};

// Filter code texts of the dialog's list, code 0 to 9.
QStringList BitFilterTexts();
