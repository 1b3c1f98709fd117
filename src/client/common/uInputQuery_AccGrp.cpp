/*
 * Edits an account group's name and parent. The group selector is a function installed through
 * setSelectLCGroup and kept in a function-local static; while it is empty, the "..." button is off
 * and chooseParent does nothing. InputAccGroup shows the incoming parent's name by looking it up
 * among the business's account groups. The user can pick another parent through the selector, and
 * the result is mapped to a positive group id or -1.
 */
#include "uInputQuery_AccGrp.h"

#include "errorhandler.h"
#include "messageservice.h"
#include "uInputBox.h"

#include "common/session.h"
#include "codes.h"

#include "dataset.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

namespace {
SelectLCGroupFn &selectLCGroup()
{
    // A function-local static is built on first use, so installing the selector does not depend on
    // the start-up order of file-level objects.
    static SelectLCGroupFn select;
    return select;
}
} // namespace

void setSelectLCGroup(SelectLCGroupFn select)
{
    selectLCGroup() = std::move(select);
}

TAccGrp::TAccGrp(QWidget *parent, const QString &caption, const Value &groupId, const Value &businessId)
    : QDialog(parent), m_groupId(groupId), m_businessId(businessId)
{
    setObjectName(QStringLiteral("AccGrp"));
    setWindowTitle(caption);

    auto *lbName = new QLabel(QStringLiteral("Название"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edName"));
    m_name->setMinimumWidth(250);
    lbName->setBuddy(m_name);
    auto *lbParent = new QLabel(QStringLiteral("Родительская группа"), this);
    m_parentName = new QLineEdit(this);
    m_parentName->setObjectName(QStringLiteral("edParent"));
    m_parentName->setReadOnly(true);
    m_parentName->setFocusPolicy(Qt::NoFocus);
    m_choose = new QToolButton(this);
    m_choose->setObjectName(QStringLiteral("btnParent"));
    m_choose->setText(QStringLiteral("..."));
    // The check happens once, here. A selector installed after the dialog is built does not enable
    // the button.
    m_choose->setEnabled(bool(selectLCGroup()));
    lbParent->setBuddy(m_choose);
    m_showInRoot = new QCheckBox(QStringLiteral("Отображать в первом уровне баланса"), this);
    // The checkbox is never shown, and InputAccGroup hands the caller's show-in-root flag back
    // unchanged.
    m_showInRoot->hide();

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->addWidget(lbName, 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(lbParent, 1, 0);
    grid->addWidget(m_parentName, 1, 1);
    grid->addWidget(m_choose, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(grid);
    layout->addWidget(m_showInRoot);
    input::addOkCancel(this, layout);
    setFixedHeight(sizeHint().height());

    connectCommand(m_choose, [this] { chooseParent(); });
}

void TAccGrp::setParentGroup(const Value &parent)
{
    m_parent = parent;
    // The name is cleared before the early return, so a Null parent shows an empty field.
    m_parentName->clear();
    if (parent.isNull())
        return;
    Q_ASSERT(CurrentSession());
    ClientDataSet cdsAccGroup;
    cdsAccGroup.setConnection(&CurrentSession()->rsCA());
    cdsAccGroup.setProviderName(QStringLiteral("dsAccGroup"));
    cdsAccGroup.setParamValue(QStringLiteral("@id_business"), m_businessId);
    // These are the same business and user parameters the object dialog uses for account groups,
    // so both see the same list.
    cdsAccGroup.setParamValue(QStringLiteral("@id_User"), CurrentSession()->id_User);
    cdsAccGroup.open();
    // The list is opened only to find this one name by id_Group.
    m_parentName->setText(cdsAccGroup.lookup(QStringLiteral("id_Group"), {parent}, QStringLiteral("Name")).toString());
}

void TAccGrp::chooseParent()
{
    const SelectLCGroupFn &select = selectLCGroup();
    if (!select)
        return;
    // The selector takes -1 for no group. m_groupId is the group that may not be chosen, so the
    // edited group and its descendants cannot become its parent. true offers "Без группы"; false
    // hides "Полный список".
    Value group = m_parent.isNull() ? Value(-1) : m_parent;
    QString name;
    if (!select(10, m_businessId, group, m_groupId, true, false, name))
        return;
    m_parent = group;
    m_parentName->setText(name);
}

void TAccGrp::accept()
{
    if (m_name->text().isEmpty()) {
        input::refuse(m_name, QStringLiteral("Не введено название"));
        return;
    }
    QDialog::accept();
}

bool InputAccGroup(const Value &groupId, const QString &caption, const Value &businessId, Value &parent,
                   bool &showInRoot, QString &name)
{
    Q_UNUSED(showInRoot); // hidden choice, returned as it came in
    TAccGrp dialog(input::dialogParent(nullptr), caption, groupId, businessId);
    dialog.edName()->setText(name);
    dialog.setParentGroup(parent);
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    const Value chosen = dialog.parentGroup();
    bool ok = false;
    const double id = chosen.toDouble(&ok);
    // Null, empty, non-numeric and non-positive results all come back as -1. A chosen 7 gives 7; a
    // chosen -1 from the selector gives -1.
    parent = !chosen.isNullOrEmpty() && ok && id > 0 ? chosen : Value(-1);
    name = dialog.edName()->text();
    return true;
}

} // namespace vl
