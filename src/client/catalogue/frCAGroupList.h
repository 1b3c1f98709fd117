#pragma once

#include "frGroupTree.h"

namespace vl {

// The groups of counteragents ("dsCAGroup") for the counteragent navigator: reloaded on every
// ShowGroups, with the special nodes "Полный список контрагентов", "Все представители" and
// "Контрагент не определен" after the groups. Groups are only created here; rows of the
// counteragent list (kind 5) are dropped on a group with `ContrAgentSetGrp`.
class TfCAGroupList : public TfGroupTree {
    Q_OBJECT

public:
    explicit TfCAGroupList(QWidget *parent = nullptr);

    // isOwn goes to the provider as "@isOwn" (it narrows the counts).
    void ShowGroups(const Value &locate, const Value &business, bool showAllRepr, int functionCode,
                    bool showCANotDefined, bool showNoGroup, bool showFullList, bool showToolBar, bool keep,
                    const Value &isOwn);
    // Null counts as -1; -1 selects the first node of the tree; any other id the first group
    // node with that id.
    void LocateGroup(const Value &id) override;

protected:
    void openGroups(ClientDataSet &ds, const Value &business) override;
    void addTrailingSpecials(QTreeWidgetItem *parent, const Value &business) override;
    void turnSpecialsOn() override;
    void updateActions() override;
    void locateAfterLoad(const Value &locate, bool reloaded) override;
    Value callCheck(const Value &business, QString &name, const Value &group, const Value &parent) override;
    Value callAdd(const Value &business, QString &name, bool showInRoot, const Value &parent) override;
    Value callEdit(const Value &group, QString &name, bool showInRoot, const Value &parent) override;
    Value callDelete(const Value &group) override;

private:
    Value m_isOwn = Value::null();
};

} // namespace vl
