// The numeric keypad's logic, without a window: a number typed digit by digit, a small
// four-function calculator, limits and masking. TFormNumerot shows it.
//
// A number being typed is kept as its digits, not as a double, so that taking a digit back
// gives exactly the digits that were typed before it.
#pragma once

#include <QChar>
#include <QString>

class TNumberEntry
{
public:
    enum State {
        Fresh,    // showing a value that was given, not yet edited
        Empty,    // cleared, waiting for the first digit
        Integer,  // typing the whole part
        Decimals, // typing decimals (TypedDecimals() of them, 0 right after the point)
    };

    // How a fresh value is shown and how many decimals may be typed.
    void SetDecimals(int minimum, int maximum);
    void SetFresh(double value);
    void Clear();

    void Digit(int digit);
    void Point();
    // False when there was nothing to take back (empty, no pending minus).
    bool Backspace();
    // Negates a value; at zero toggles the pending minus.
    void ChangeSign();

    double Value() const;
    State GetState() const { return state_; }
    int TypedDecimals() const { return int(frac_.size()); }
    bool IsFresh() const { return state_ == Fresh; }
    bool IsEmpty() const { return state_ == Empty; }
    // In the operator's locale.
    QString Text() const;

private:
    void StartTyping();

    State state_ = Fresh;
    int sign_ = 1;
    double fresh_ = 0;   // magnitude of a fresh value
    QString int_;        // whole-part digits without leading zeros ("" is 0)
    QString frac_;       // decimal digits typed
    int minDecimals_ = 0;
    int maxDecimals_ = 6;
};

class TKeypad
{
public:
    // A new question: the entry shows `value`; the result must lie within the limits (given
    // in either order).
    void Start(double value, int decimals, double upper, double lower);

    void Number(int digit);
    void Decimal();
    void BS();
    void ChangeSign();
    // '+', '-', 'x' (or '*'), '/'.
    void Oper(QChar op);
    void CalcResult();
    // The starting value again.
    void InitOrig();
    // A display-form number into the entry (a limit clicked).
    void SetStrVal(const QString &text);
    // Adds +1 or -1 to the entry.
    void Spin(int delta);
    // Drops a limit for this question.
    void RemoveLimit(bool upper);
    // A key by its button caption or typed character ("7", ".", ",", "<=", "+/-", "x", "*",
    // "/", "+", "-", "=", "\b"). False when the key means nothing here.
    bool Key(const QString &key);

    double Result() const { return result_; }
    bool Over() const;
    bool Under() const;
    bool CanAccept() const;
    double Start() const { return start_; }
    double Upper() const { return upper_; }
    double Lower() const { return lower_; }
    int Decimals() const { return decimals_; }
    QChar Operator() const { return op_; }

    // What the entry field shows ("*" for each character when masked).
    QString EntryText() const;
    // A fresh value is shown selected: the next digit replaces it.
    bool EntrySelected() const { return !op_.isNull() ? false : b_.IsFresh(); }
    QString StartText() const;
    // A limit in display form; empty once removed.
    QString UpperText() const;
    QString LowerText() const;

    void SetMasked(bool on) { masked_ = on; }
    bool Masked() const { return masked_; }

private:
    void Update();

    TNumberEntry a_;
    TNumberEntry b_;
    QChar op_;
    double result_ = 0;
    double start_ = 0;
    double upper_ = 1e300;
    double lower_ = -1e300;
    int decimals_ = 0;
    bool masked_ = false;
};
