/*
 * Builds the counteragent navigator page: a group tree on the left, and the counteragent list
 * above the representative list on the right. A group selection reloads the lists through
 * navigatorView, and a change of counteragent reloads that counteragent's representatives. The
 * page tracks whether a representative was picked last, so that currentId and currentName answer
 * for the right list. LoadNavigator, also reached through loadPage, stores the filters that later
 * reloads reuse. Splitter sizes are read from the registry in the constructor and written back in
 * the destructor.
 */
#include "frCaNavigator.h"

#include "carules.h"
#include "frCntrAgentList.h"
#include "frReprList.h"
#include "uFormApi_CA.h"

#include "common/session.h"
#include "catalogue/frCAGroupList.h"
#include "codes.h"
#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/formbuilder.h"
#include "common/regstore.h"

#include <QSplitter>
#include <QTableView>

namespace vl {

namespace {

QString navigatorKey()
{
    return regKey(QStringLiteral("TfCaNavigator"));
}

} // namespace

TfCaNavigator::TfCaNavigator(QWidget *parent) : CaPage(parent)
{
    setObjectName(QStringLiteral("fCaNavigator"));
    fCAGroupList1 = form::named(new TfCAGroupList, "fCAGroupList1");
    fCntrAgentList1 = form::named(new TfCntrAgentList, "fCntrAgentList1");
    fReprList1 = form::named(new TfReprList, "fReprList1");
    Splitter2 = form::splitter(Qt::Vertical, "Splitter2", {fCntrAgentList1, fReprList1});
    Splitter1 = form::splitter(Qt::Horizontal, "Splitter1", {fCAGroupList1, Splitter2});
    // The right side takes all extra width; within it the counteragent list gets twice the
    // representatives' share.
    Splitter1->setStretchFactor(1, 1);
    Splitter2->setStretchFactor(0, 2);
    Splitter2->setStretchFactor(1, 1);
    form::on(this, form::column({{Splitter1, 1}}));
    fCAGroupList1->setLinkedGrid(fCntrAgentList1->RxDBGrid1);

    RegistryStore &reg = registry();
    const QString key = navigatorKey();
    // The tree width defaults to 230 pixels.
    const int treeWidth = reg.readInteger(key, QStringLiteral("fCAGroupList1Width")).value_or(230);
    Splitter1->setSizes({treeWidth, 600});
    // A saved list height h leaves the representatives max(100, 500 - h): 350 gives 150, and 450
    // gives 100. With nothing saved, the splitter's default split stands.
    if (const auto h = reg.readInteger(key, QStringLiteral("fCntrAgentList1Height")))
        Splitter2->setSizes({*h, std::max(100, 500 - *h)});
    if (const auto h = reg.readInteger(key, QStringLiteral("fCntrAgentList1dbgCommentHeight")))
        fCntrAgentList1->Splitter1->setSizes({400, *h});

    connect(fCAGroupList1, &TfGroupTree::groupChanged, this, [this] { runGuarded([this] { onGroupChanged(); }); });
    connect(fCntrAgentList1, &TfCntrAgentList::contrAgentChanged, this, [this] {
        // A new current counteragent makes the counteragent the chosen object again, and its
        // representatives are reloaded before chosenChanged is emitted.
        m_reprChosen = false;
        runGuarded([this] { loadReprsOfCurrent(); });
        emit chosenChanged();
    });
    connect(fCntrAgentList1, &TfCntrAgentList::contrAgentActivated, this, &TfCaNavigator::objectActivated);
    connect(fReprList1, &TfReprList::reprChanged, this, &TfCaNavigator::chosenChanged);
    connect(fReprList1, &TfReprList::reprActivated, this, &TfCaNavigator::objectActivated);
    connect(fReprList1, &TfReprList::reprClicked, this, [this] {
        m_reprChosen = true;
        emit chosenChanged();
    });
    // A click in the counteragent grid switches the choice back to the counteragent without
    // reloading anything.
    connect(fCntrAgentList1->RxDBGrid1, &DataGrid::cellClicked, this, [this] {
        m_reprChosen = false;
        emit chosenChanged();
    });
}

TfCaNavigator::~TfCaNavigator()
{
    runGuarded([this] {
        RegistryStore &reg = registry();
        const QString key = navigatorKey();
        // The keys are the ones the constructor reads. Because QList::value returns 0 for a
        // missing pane, nothing fails when a splitter has fewer panes.
        reg.writeInteger(key, QStringLiteral("fCAGroupList1Width"), Splitter1->sizes().value(0));
        reg.writeInteger(key, QStringLiteral("fCntrAgentList1Height"), Splitter2->sizes().value(0));
        reg.writeInteger(key, QStringLiteral("fCntrAgentList1dbgCommentHeight"),
                         fCntrAgentList1->Splitter1->sizes().value(1));
        reg.flush();
    });
}

void TfCaNavigator::LoadNavigator(const Value &locateCA, const Value &business, const Value &disabled,
                                  const Value &isOwn, bool readOnly, bool showToolbar, int functionCode,
                                  bool showAllRepr)
{
    m_business = business;
    m_disabled = disabled;
    m_isOwn = isOwn;
    m_readOnly = readOnly;
    m_showToolbar = showToolbar;
    m_showAllRepr = showAllRepr;
    Value group = Value::null();
    // Only a positive id is looked up. When the answer is not -1, it becomes the business, and the
    // third argument, read back from args after the call, becomes the group to open.
    if (!locateCA.isNullOrEmpty() && locateCA.toInt() > 0) {
        QList<Value> args{locateCA, false, Value::null()};
        const Value found = CurrentSession()->rsCA().call(QStringLiteral("UNSel_CABsn"), args);
        if (!(found == Value(-1))) {
            m_business = found;
            group = args.value(2);
        }
    }
    // The tree gets the stored business, which the lookup above may have replaced, not the
    // business argument.
    fCAGroupList1->ShowGroups(group, m_business, showAllRepr, functionCode, true, true, true, showToolbar, readOnly,
                              isOwn);
    LocateContrAgent(locateCA);
}

void TfCaNavigator::onGroupChanged()
{
    // With no selected node, navigatorView gets nullopt and returns the counteragent view with
    // business -5.
    const TNodeObj *node = fCAGroupList1->SelectedGroup();
    const NavigatorView view =
        navigatorView(node ? std::optional<int>(node->id) : std::nullopt, node ? node->business : Value::null());
    // In the representative pseudo-groups the counteragent list is hidden and the representative
    // list is shown even when m_reprBox is off.
    if (view.kind == NavigatorView::Representatives) {
        fCntrAgentList1->hide();
        fReprList1->setVisible(true);
        fReprList1->LoadReprs(Value::null(), view.reprCa, m_disabled, view.business, m_readOnly, m_showToolbar);
        emit chosenChanged();
        return;
    }
    fCntrAgentList1->show();
    // In counteragent mode the representative list is visible only if the page was asked to show
    // it.
    fReprList1->setVisible(m_reprBox);
    fCntrAgentList1->LoadContrAgents(Value::null(), view.business, m_disabled, m_isOwn, view.group, m_readOnly,
                                     m_showToolbar);
}

void TfCaNavigator::loadReprsOfCurrent()
{
    // While the counteragent list is hidden, the representative list keeps what the pseudo-group
    // loaded.
    if (fCntrAgentList1->isHidden())
        return;
    const Value ca = fCntrAgentList1->CurrentId();
    // With no current counteragent, -1 is passed as the counteragent filter.
    fReprList1->LoadReprs(Value::null(), ca.isNullOrEmpty() ? Value(-1) : ca, m_disabled, Value::null(), m_readOnly,
                          m_showToolbar);
}

Value TfCaNavigator::GetContrAgentID() const
{
    return fCntrAgentList1->isHidden() ? Value::null() : fCntrAgentList1->CurrentId();
}

QString TfCaNavigator::GetContrAgentName() const
{
    return fCntrAgentList1->isHidden() ? QString() : fCntrAgentList1->CurrentName();
}

Value TfCaNavigator::GetReprID() const
{
    return fReprList1->GetReprID();
}

QString TfCaNavigator::GetReprName() const
{
    return fReprList1->GetReprName();
}

bool TfCaNavigator::ReprVisible() const
{
    return !fReprList1->isHidden();
}

void TfCaNavigator::LocateContrAgent(const Value &id)
{
    if (fCntrAgentList1->cdsCAgent.isActive() && !id.isNullOrEmpty() && id.toInt() > 0)
        fCntrAgentList1->LocateContrAgent(id);
}

void TfCaNavigator::LocateRepr(const Value &id)
{
    // Only a found representative changes the choice; an inactive list or a failed locate leaves
    // it as it was.
    if (fReprList1->cdsPepr.isActive() && fReprList1->LocateRepr(id)) {
        m_reprChosen = true; // a representative to locate is what the caller chose
        emit chosenChanged();
    }
}

Value TfCaNavigator::GetBusinessID() const
{
    return fCAGroupList1->SelectedBusinessId();
}

void TfCaNavigator::setReprBoxVisible(bool on)
{
    m_reprBox = on;
    // While the counteragent list is hidden, the representative list is the only list, so it stays
    // visible whatever on says.
    fReprList1->setVisible(on || fCntrAgentList1->isHidden());
}

void InstallCounteragentWindows()
{
    SetCaPageMaker([](QWidget *parent) -> CaPage * { return new TfCaNavigator(parent); });
}

void TfCaNavigator::loadPage(const Value &locateCA, const Value &business, const Value &disabled, bool readOnly,
                             bool showToolbar, bool showAllRepr, bool showReprBox)
{
    setReprBoxVisible(showReprBox);
    LoadNavigator(locateCA, business, disabled, Value::null(), readOnly, showToolbar, -1, showAllRepr);
    // Passing GroupUndefined as the counteragent to locate also selects that group node in the
    // tree after loading.
    if (locateCA == Value(GroupUndefined))
        fCAGroupList1->LocateGroup(Value(GroupUndefined));
}

void TfCaNavigator::locateRepresentative(const Value &id)
{
    LocateRepr(id);
}

bool TfCaNavigator::representativeChosen() const
{
    // With the counteragent list hidden only representatives are listed, so this is true whatever
    // was clicked.
    return fCntrAgentList1->isHidden() || m_reprChosen;
}

Value TfCaNavigator::currentId(bool representative) const
{
    return representative ? GetReprID() : GetContrAgentID();
}

QString TfCaNavigator::currentName(bool representative) const
{
    return representative ? GetReprName() : GetContrAgentName();
}

Value TfCaNavigator::reprCounteragent() const
{
    return fReprList1->CurrentCAId();
}

QString TfCaNavigator::reprCounteragentName() const
{
    return fReprList1->CurrentCAName();
}

QWidget *TfCaNavigator::focusTarget() const
{
    return fCntrAgentList1->RxDBGrid1->view();
}

} // namespace vl
