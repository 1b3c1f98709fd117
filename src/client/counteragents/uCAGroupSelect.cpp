/*
 * A modal chooser of counteragent groups built around a TfCAGroupList tree. load fills the tree
 * for one business, and the OK button is enabled only while the tree has a current item. A double
 * click accepts only under that same condition. SelectCAGroup runs the dialog and, on OK, writes
 * back the chosen id and name.
 */
#include "uCAGroupSelect.h"

#include "uFormApi_CA.h"

#include "catalogue/frCAGroupList.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"

#include <QPushButton>

namespace vl {

TCAGroupSelect::TCAGroupSelect(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CAGroupSelect"));
    setWindowTitle(QStringLiteral("Выбор категории"));
    resize(340, 440);
    fCAGroupList1 = form::named(new TfCAGroupList, "fCAGroupList1");
    btnOK = form::named(new QPushButton(QStringLiteral("OK")), "btnOK");
    btnOK->setDefault(true);
    btnCancel = form::named(new QPushButton(QStringLiteral("Отмена")), "btnCancel");
    btnCancel->setAutoDefault(false);
    form::on(this,
             form::column({{fCAGroupList1, 1}, form::row({form::Stretch{}, btnOK, btnCancel})}, {{8, 8, 8, 8}, 6}));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each change of group re-evaluates OK, so a tree left with no current item cannot be
    // confirmed.
    connect(fCAGroupList1, &TfGroupTree::groupChanged, this, [this] { updateOk(); });
    // A double click goes through the OK button's state rather than accepting directly, so it
    // never closes the dialog on an item that OK would refuse.
    connect(fCAGroupList1->OrgTreeView, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (btnOK->isEnabled())
            accept();
    });
}

void TCAGroupSelect::load(const Value &business, const Value &group, bool showFullList, bool showNoGroup,
                          bool showNotDefined)
{
    fCAGroupList1->ShowGroups(group, business, true, -1, showNotDefined, showNoGroup, showFullList, true, false,
                              Value::null());
    // This is called after filling so that the button matches the freshly loaded tree even if no
    // group change is announced.
    updateOk();
}

int TCAGroupSelect::chosenGroup() const
{
    return fCAGroupList1->SelectedGroupId();
}

QString TCAGroupSelect::chosenName() const
{
    return fCAGroupList1->SelectedGroupName();
}

void TCAGroupSelect::updateOk()
{
    btnOK->setEnabled(fCAGroupList1->OrgTreeView->currentItem() != nullptr);
}

bool SelectCAGroup(const Value &id_business, Value &id_CAGroup, QString &groupName, bool showFullList, bool showNoGroup,
                   bool showNotDefined)
{
    TCAGroupSelect dialog(input::dialogParent(nullptr));
    dialog.load(id_business, id_CAGroup, showFullList, showNoGroup, showNotDefined);
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    // The int id replaces the caller's Value, so a caller passing Null gets back a number,
    // including the non-group value that chosenGroup documents.
    id_CAGroup = dialog.chosenGroup();
    groupName = dialog.chosenName();
    return true;
}

} // namespace vl
