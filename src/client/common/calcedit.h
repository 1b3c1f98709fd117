#pragma once

#include <QLineEdit>
#include <QWidget>

#include <optional>

class QGridLayout;

namespace vl {

// Evaluates what a calculator display holds: a number or an arithmetic expression of numbers,
// + - * /, unary minus and parentheses. Both "." and "," are decimal signs; blanks are
// ignored. nullopt for an empty or malformed text and for a division by zero.
std::optional<double> evaluateExpression(QStringView text);

// A number as a calculator displays it: up to 15 significant digits, the given decimal sign.
QString calcText(double value, QChar decimalSeparator);

// A numeric edit that also takes a calculation: "12,5*4" becomes 50 on "=" or when the value
// is read. "." and "," typed become the system's decimal sign.
class CalcEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CalcEdit(QWidget *parent = nullptr);

    std::optional<double> value() const { return evaluateExpression(text()); }
    void setValue(double v);
    // Replaces an expression by its result; false when the text does not evaluate.
    bool calculate();
    // Results of calculate() rounded half away from zero to so many decimals (-1: not rounded).
    void setResultDecimals(int decimals) { m_decimals = decimals; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_decimals = -1;
};

// A calculator: its display (a CalcEdit) above a pad of buttons. "=" puts the result, rounded
// to two decimals half away from zero, into the display.
class Calculator : public QWidget {
    Q_OBJECT

public:
    explicit Calculator(QWidget *parent = nullptr);

    CalcEdit *display() const { return m_display; }
    // Evaluates and rounds the display ("=").
    bool calculate();

private:
    void press(const QString &key);

    CalcEdit *m_display;
};

} // namespace vl
