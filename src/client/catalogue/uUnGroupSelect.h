#pragma once

#include "value.h"

#include <QDialog>

class QPushButton;

namespace vl {

class TfGroupTree;

// "Выбор группы": the group tree of a kind (10 accounts, 11 warehouses, 12 manufactures,
// 13 representatives) for one business, with its tool bar.
class TUnGroupSelect : public QDialog {
    Q_OBJECT

public:
    // Throws Error for a kind outside 10..13.
    TUnGroupSelect(QWidget *parent, int kind);

    void load(const Value &business, const Value &group, const Value &markedGroup, bool showNoGroup, bool showFullList);
    // OK is allowed: a node is selected and, for accounts, it is not marked.
    bool canAccept() const;

    TfGroupTree *fGroup;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    void accept() override;

private:
    void updateOk();

    int m_kind;
};

// The group dialog. group: in, the group to locate; out, the chosen group's id (-2 for a
// business node). markedGroup: accounts only, the group that may not be chosen with its
// subtree. Returns false when cancelled.
bool SelectLCGroup(int kind, const Value &business, Value &group, const Value &markedGroup, bool showNoGroup,
                   bool showFullList, QString &name);

// Makes SelectLCGroup the group selector of the account group dialog ("..."). The program
// calls it once at start-up.
void installGroupSelector();

} // namespace vl
