/*
 * Asks for the name and group of an object of one kind. The constructor fills the group combo from
 * the server with a first "без группы" entry, then each group the kind's provider returns for the
 * business. m_keys holds each entry's group id at the same index. setGroup and group translate
 * between ids and combo indexes through that list, and InputLCObject uses them around the modal
 * run.
 */
#include "uInputBox_LCObj.h"

#include "messageservice.h"
#include "uInputBox.h"

#include "common/session.h"
#include "codes.h"

#include "dataset.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vl {

QString lcGroupProvider(int kind)
{
    switch (kind) {
    case LCAccount: return QStringLiteral("dsAccGroup");
    case LCWarehouse: return QStringLiteral("dsWHGroup");
    case LCManufacture: return QStringLiteral("dsMNGroup");
    // Any other kind throws, so the constructor fails before the dialog is ever shown.
    default: throw Error(QStringLiteral("Неизвестный вид объекта: ") + QString::number(kind));
    }
}

TFrmInputBox_LCObj::TFrmInputBox_LCObj(QWidget *parent, int kind, const QString &caption, const Value &businessId)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmInputBox_LCObj"));
    setWindowTitle(caption);

    auto *lbGroup = new QLabel(QStringLiteral("Группа"), this);
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("cbGroup"));
    lbGroup->setBuddy(m_group);
    auto *lbName = new QLabel(QStringLiteral("Название"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edName"));
    lbName->setBuddy(m_name);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->addWidget(lbGroup, 0, 0);
    grid->addWidget(m_group, 0, 1);
    grid->addWidget(lbName, 1, 0);
    grid->addWidget(m_name, 1, 1);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addLayout(grid);
    input::addOkCancel(this, layout);
    setTabOrder(m_group, m_name);
    resize(392, sizeHint().height());
    setFixedHeight(sizeHint().height());

    m_group->addItem(QStringLiteral("без группы"));
    // Index 0 holds Null, keeping m_keys aligned with the combo: entry i has key m_keys[i].
    m_keys.append(Value::null());
    Q_ASSERT(CurrentSession());
    ClientDataSet groups;
    groups.setConnection(&CurrentSession()->rsCA());
    groups.setProviderName(lcGroupProvider(kind));
    groups.setParamValue(QStringLiteral("@id_business"), businessId);
    // Only account groups are also narrowed by the current user.
    if (kind == LCAccount)
        groups.setParamValue(QStringLiteral("@id_User"), CurrentSession()->id_User);
    groups.open();
    const Field &id = groups.fieldByName(u"id_Group");
    const Field &name = groups.fieldByName(u"Name");
    // Each row adds a combo item and its id together, which keeps both lists the same length.
    for (groups.first(); !groups.eof(); groups.next()) {
        m_group->addItem(name.asString());
        m_keys.append(id.value());
    }
}

void TFrmInputBox_LCObj::setGroup(const Value &group)
{
    // Starting from the empty entry means an id not in the list leaves "без группы" selected.
    m_group->setCurrentIndex(0);
    if (group.isNullOrEmpty())
        return;
    // The search starts at 1 because entry 0 is the no-group entry.
    for (int i = 1; i < m_group->count(); ++i) {
        if (m_keys.value(i) == group) {
            m_group->setCurrentIndex(i);
            return;
        }
    }
}

Value TFrmInputBox_LCObj::group() const
{
    const int i = m_group->currentIndex();
    // currentIndex is -1 when nothing is selected; both -1 and 0 give Null.
    return i <= 0 ? Value::null() : m_keys.value(i);
}

void TFrmInputBox_LCObj::accept()
{
    if (m_name->text().isEmpty()) {
        input::refuse(m_name, QStringLiteral("Не введено значение"));
        return;
    }
    QDialog::accept();
}

bool InputLCObject(int kind, const QString &caption, QString &name, const Value &businessId, Value &group)
{
    // There is no owner parameter, so the dialog always goes under the active window.
    TFrmInputBox_LCObj dialog(input::dialogParent(nullptr), kind, caption, businessId);
    dialog.setGroup(group);
    dialog.edName()->setText(name);
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    group = dialog.group();
    name = dialog.edName()->text();
    return true;
}

} // namespace vl
