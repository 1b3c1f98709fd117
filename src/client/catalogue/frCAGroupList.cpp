/*
 * Adapts the group tree to counteragent groups. ShowGroups stores all options and always reloads.
 * The provider gets "@isOwn" and the user id as extra parameters. The four server calls go to
 * counteragent methods that take the name at argument 1 instead of 2. Edit and delete are hidden
 * and kept disabled, so creating is the only change left, and a restricted user cannot do even
 * that.
 */
#include "frCAGroupList.h"

#include <QAction>
#include <QToolBar>

namespace vl {

TfCAGroupList::TfCAGroupList(QWidget *parent)
    : TfGroupTree({LCCounteragent, -1, QStringLiteral("dsCAGroup"), QStringLiteral("id_CAGroup"),
                   QStringLiteral("Полный список контрагентов")},
                  parent)
{
    // Groups are not renamed or deleted from the navigator.
    aEdit->setVisible(false);
    aDel->setVisible(false);
    // In the base constructor only TfGroupTree::updateActions was reached, because virtual
    // dispatch stops at the class under construction; this call applies the override below.
    updateActions();
}

void TfCAGroupList::ShowGroups(const Value &locate, const Value &business, bool showAllRepr, int functionCode,
                               bool showCANotDefined, bool showNoGroup, bool showFullList, bool showToolBar, bool keep,
                               const Value &isOwn)
{
    m_business = business;
    m_showAllRepr = showAllRepr;
    m_functionCode = functionCode;
    m_showCANotDefined = showCANotDefined;
    m_showNoGroup = showNoGroup;
    m_showFullList = showFullList;
    m_showToolBar = showToolBar;
    m_keep = keep;
    m_isOwn = isOwn;
    ToolBar1->setVisible(showToolBar);
    // TfGroupTree::ShowGroups reloads only when the business changes, but this always passes true,
    // so the counts are read again on every call.
    load(locate, true);
}

void TfCAGroupList::LocateGroup(const Value &id)
{
    const int wanted = id.isNullOrEmpty() ? GroupNone : int(id.toInt());
    // GroupNone, which Null also becomes, selects the first top-level node of whatever kind
    // instead of searching for a group with that id.
    if (wanted == GroupNone) {
        if (QTreeWidgetItem *first = OrgTreeView->topLevelItem(0))
            selectItem(first);
        return;
    }
    TfGroupTree::LocateGroup(Value(wanted));
}

void TfCAGroupList::locateAfterLoad(const Value &locate, bool reloaded)
{
    // With several businesses only a real group or business is looked for.
    if (reloaded && m_severalBusinesses && !(locate.toInt() > 0 || m_business.toInt() > 0))
        return;
    LocateGroup(locate);
}

void TfCAGroupList::openGroups(ClientDataSet &ds, const Value &business)
{
    // The extra parameters are set before the base sets "@id_business" and opens the dataset, so
    // all three are present when it opens.
    ds.setParamValue(QStringLiteral("@isOwn"), m_isOwn);
    ds.setParamValue(QStringLiteral("@id_User"), CurrentSession()->id_User);
    TfGroupTree::openGroups(ds, business);
}

void TfCAGroupList::addTrailingSpecials(QTreeWidgetItem *parent, const Value &business)
{
    if (m_showFullList)
        addGroupNode(parent, specialNode(GroupFullList, m_setup.fullListText, business));
    if (m_showAllRepr)
        addGroupNode(parent, specialNode(GroupAllRepr, QStringLiteral("Все представители"), business));
    if (m_showCANotDefined)
        addGroupNode(parent, specialNode(GroupUndefined, QStringLiteral("Контрагент не определен"), business));
}

void TfCAGroupList::turnSpecialsOn()
{
    TfGroupTree::turnSpecialsOn();
    m_showAllRepr = true;
    m_showCANotDefined = true;
}

void TfCAGroupList::updateActions()
{
    TfGroupTree::updateActions();
    // These are applied after the base decision and override it, so a real group still cannot be
    // renamed or deleted here.
    aEdit->setEnabled(false);
    aDel->setEnabled(false);
    // A restricted user changes no counteragent groups.
    if (CurrentSession()->isPPP)
        aNew->setEnabled(false);
}

Value TfCAGroupList::callCheck(const Value &business, QString &name, const Value &group, const Value &parent)
{
    Q_UNUSED(parent);
    // A Null group is sent as -1; creating a group checks with -1, editing checks with the group's
    // own id.
    QList<Value> args{business, Value(name), group.isNullOrEmpty() ? Value(-1) : group};
    const Value r = CurrentSession()->rsCA().call(QStringLiteral("UN_Check_CAGroup"), args);
    // Argument 1 is read back after the call, so a name the call altered reaches the dialog loop
    // and the later add or edit.
    name = args.value(1).toString();
    return r;
}

Value TfCAGroupList::callAdd(const Value &business, QString &name, bool showInRoot, const Value &parent)
{
    // Only the business, the name and showInRoot reach the server; the parent chosen in the dialog
    // is not sent.
    Q_UNUSED(parent);
    QList<Value> args{business, Value(name), Value(showInRoot)};
    const Value r = CurrentSession()->rsCA().call(QStringLiteral("CAGroup_Add"), args);
    name = args.value(1).toString();
    return r;
}

Value TfCAGroupList::callEdit(const Value &group, QString &name, bool showInRoot, const Value &parent)
{
    Q_UNUSED(parent);
    QList<Value> args{group, Value(name), Value(showInRoot)};
    const Value r = CurrentSession()->rsCA().call(QStringLiteral("CAGroup_Edit"), args);
    name = args.value(1).toString();
    return r;
}

Value TfCAGroupList::callDelete(const Value &group)
{
    QList<Value> args{group};
    // Unlike the other calls, nothing is read back here; only the result counts, and -1 makes
    // DeleteGroup throw.
    return CurrentSession()->rsCA().call(QStringLiteral("CAGroup_Del"), args);
}

} // namespace vl
