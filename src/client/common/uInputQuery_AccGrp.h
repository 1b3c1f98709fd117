#pragma once

#include "value.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace vl {

// The catalogue's group selector: kind 10..13, business, group in/out (-1: none), the group
// that may not be chosen (with its descendants), whether "Без группы" and "Полный список" are
// offered, and the chosen group's name. Installed by the catalogue; until then "..." is off.
using SelectLCGroupFn = std::function<bool(int kind, const Value &business, Value &group, const Value &markedGroup,
                                           bool showNoGroup, bool showFullList, QString &name)>;
void setSelectLCGroup(SelectLCGroupFn select);

// An account group: its name and its parent group.
class TAccGrp : public QDialog {
    Q_OBJECT

public:
    TAccGrp(QWidget *parent, const QString &caption, const Value &groupId, const Value &businessId);

    QLineEdit *edName() const { return m_name; }
    QLineEdit *edParent() const { return m_parentName; }
    // Shows the parent and its name among the account groups of the business.
    void setParentGroup(const Value &parent);
    Value parentGroup() const { return m_parent; }
    // "...": the group selector.
    void chooseParent();

    void accept() override;

private:
    Value m_groupId;
    Value m_businessId;
    Value m_parent = Value::null();
    QLineEdit *m_name;
    QLineEdit *m_parentName;
    QToolButton *m_choose;
    QCheckBox *m_showInRoot;
};

// Asks for an account group's name and parent. groupId: the group being edited (Null for a
// new one). On OK the parent is the chosen group when above 0, otherwise -1. The show-in-root
// choice is not offered and comes back as it went in.
bool InputAccGroup(const Value &groupId, const QString &caption, const Value &businessId, Value &parent,
                   bool &showInRoot, QString &name);

} // namespace vl
