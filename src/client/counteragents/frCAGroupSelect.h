#pragma once

#include "value.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace vl {

// "Группа", the group's name and "...": holds a counteragent group (-1 at first) and the business
// whose groups "..." offers.
class TfCAGroupSelect : public QWidget {
    Q_OBJECT

public:
    explicit TfCAGroupSelect(QWidget *parent = nullptr);
    // Stores the group and shows its name from the server.
    void SetGroup(const Value &id);
    // Stores the group with a name already known.
    void SetGroup(const Value &id, const QString &name);
    Value GetGroup() const { return m_group; }
    QString GetGroupName() const;
    void SetBusiness(const Value &id) { m_business = id; }

    QLabel *Label1;
    QLineEdit *edName;
    QToolButton *btnSelect;

signals:
    void groupChosen();

private:
    Value m_group = Value(-1);
    Value m_business = Value::null();
};

} // namespace vl
