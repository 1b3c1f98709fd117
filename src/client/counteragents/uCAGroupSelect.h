#pragma once

#include "value.h"

#include <QDialog>

class QPushButton;

namespace vl {

class TfCAGroupList;

// "Выбор категории": the counteragent groups of a business; OK takes the selected node.
class TCAGroupSelect : public QDialog {
    Q_OBJECT

public:
    explicit TCAGroupSelect(QWidget *parent = nullptr);
    void load(const Value &business, const Value &group, bool showFullList, bool showNoGroup, bool showNotDefined);
    // The selected group node's id (-2 when the selection is not a group node) and its name.
    int chosenGroup() const;
    QString chosenName() const;

    TfCAGroupList *fCAGroupList1;
    QPushButton *btnOK;
    QPushButton *btnCancel;

private:
    void updateOk();
};

} // namespace vl
