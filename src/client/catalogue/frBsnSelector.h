#pragma once

#include "value.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace vl {

// A business field: "Бизнес:", the business's name and "..." for the business dialog (with
// "Отцепить"). Starts with the user's only business when he has exactly one.
class TfBsnSelector : public QWidget {
    Q_OBJECT

public:
    explicit TfBsnSelector(QWidget *parent = nullptr);

    // Shows the business's name; a business without a name (none, unknown) is held as Null.
    void setBusinessId(const Value &id);
    // The business; -1 when none.
    Value businessId() const;
    // The function the dialog offers businesses for (Null: any).
    void setFunctionCode(const Value &code) { m_functionCode = code; }
    const Value &functionCode() const { return m_functionCode; }
    // "...".
    void choose();

    QLabel *Label1;
    QLineEdit *edBsn;
    QToolButton *btnSelect;

signals:
    void businessChanged();

private:
    Value m_business = Value(-1);
    Value m_functionCode = Value::null();
};

} // namespace vl
