#pragma once

#include "value.h"

#include <QDialog>

class QPushButton;
class QTreeWidgetItem;

namespace vl {

class TfWareCtgTree;

// "Выбор категории": a category without subcategories, other than the current one. Categories
// that cannot be chosen, and business nodes, are drawn grey.
class TWareCtgSelector : public QDialog {
    Q_OBJECT

public:
    // The result of "Отцепить".
    static constexpr int Detached = 2;

    explicit TWareCtgSelector(QWidget *parent = nullptr);

    // Loads the categories of the business (switched-off ones hidden) and selects the current one.
    void load(const Value &business, const Value &current);
    // Whether the node may be chosen.
    bool acceptable(const QTreeWidgetItem *item) const;

    TfWareCtgTree *fTree;
    QPushButton *btnOK;
    QPushButton *btnDetach;
    QPushButton *btnCancel;

private:
    void updateOk();

    Value m_current = Value::null();
};

// Chooses a goods category of the business. OK: the category and its name, true. "Отцепить":
// Null and an empty name, true. Cancel: false, nothing changed.
bool SelectGoodsCategory(int business, Value &id_Ctg, QString &Name);

} // namespace vl
