#pragma once

#include "frGroupTree.h"

namespace vl {

// The groups of money accounts ("dsAccGroup"): nested by "PID". Base groups and subgroups are
// created apart, a group may be deleted with members (they lose their group, subgroups move
// up), and one group with its subtree may be marked (grey) so that the group dialog refuses it.
// A restricted user sees only the groups given to him and changes only the groups below them.
class TfAccGroup : public TfGroupTree {
    Q_OBJECT

public:
    explicit TfAccGroup(QWidget *parent = nullptr);

    // As TfGroupTree::ShowGroups, with the marked group (-555 or any id not above 0: none).
    void ShowGroups(QWidget *linkedGrid, const Value &locate, const Value &business, bool keep, bool showToolBar,
                    bool showFullList, bool showNoGroup, int functionCode, const Value &markedGroup);
    using TfGroupTree::ShowGroups;

    // Whether the selected node is marked; true when nothing is selected.
    bool SelectionMarked() const;
    // The group id of the selected node's parent node; Null at the top.
    Value SelectedParentGroupId() const;
    const Value &MarkedGroup() const { return m_marked; }

    // "Создать базовую группу" and "Создать группу" (a child of the selected group).
    void NewGroup() override;
    void NewChildGroup();

    QAction *aNewCh = nullptr;

protected:
    void openGroups(ClientDataSet &ds, const Value &business) override;
    void placeGroups(QTreeWidgetItem *parent, const QList<TNodeObj> &rows) override;
    void updateActions() override;
    bool inputGroup(const Value &groupId, const Value &business, QString &name, bool &showInRoot,
                    Value &parent) override;
    Value callCheck(const Value &business, QString &name, const Value &group, const Value &parent) override;
    Value callAdd(const Value &business, QString &name, bool showInRoot, const Value &parent) override;
    Value callEdit(const Value &group, QString &name, bool showInRoot, const Value &parent) override;
    void afterDelete(QTreeWidgetItem *node) override;
    void locateAfterLoad(const Value &locate, bool reloaded) override;
    void drawItem(QStyleOptionViewItem &option, const QTreeWidgetItem &item) const override;

private:
    void applyMarks();

    Value m_marked = Value(-555);
};

} // namespace vl
