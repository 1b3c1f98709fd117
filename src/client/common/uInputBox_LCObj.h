#pragma once

#include "value.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace vl {

// The name of a money account, warehouse or manufacture, with its group.
class TFrmInputBox_LCObj : public QDialog {
    Q_OBJECT

public:
    // kind: 2 accounts, 3 warehouses, 4 manufactures. Loads the groups of the business.
    TFrmInputBox_LCObj(QWidget *parent, int kind, const QString &caption, const Value &businessId);

    QComboBox *cbGroup() const { return m_group; }
    QLineEdit *edName() const { return m_name; }
    // Selects the group (the empty entry when it is Null, Empty or not in the list).
    void setGroup(const Value &group);
    Value group() const; // Null for the empty entry

    void accept() override;

private:
    QComboBox *m_group;
    QLineEdit *m_name;
    QList<Value> m_keys; // the group id of each entry of m_group
};

// The provider of the groups of an object kind: "dsAccGroup", "dsWHGroup" or "dsMNGroup".
QString lcGroupProvider(int kind);

// Asks for an object's name and group. Returns true on OK; then the group is the chosen one
// (Null for "без группы") and the name the edited text.
bool InputLCObject(int kind, const QString &caption, QString &name, const Value &businessId, Value &group);

} // namespace vl
