/*
 * A group picker made of a read-only name field and a bold "..." button. The button opens the
 * group selection dialog for the stored business, starting from the current group. Only a
 * confirmed choice replaces the stored group and the shown name and emits groupChosen. The two
 * SetGroup overloads set the group without emitting anything, one fetching the name from the
 * server and one taking it from the caller.
 */
#include "frCAGroupSelect.h"

#include "uFormApi_CA.h"

#include "common/session.h"
#include "common/errorhandler.h"
#include "common/formbuilder.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace vl {

TfCAGroupSelect::TfCAGroupSelect(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fCAGroupSelect"));
    edName = form::named(new QLineEdit, "edName");
    edName->setReadOnly(true);
    Label1 = form::named(form::label(QStringLiteral("Группа"), edName), "Label1");
    btnSelect = form::named(new QToolButton, "btnSelect");
    btnSelect->setText(QStringLiteral("..."));
    QFont bold = btnSelect->font();
    bold.setBold(true);
    btnSelect->setFont(bold);
    form::on(this, form::row({Label1, {edName, 1}, btnSelect}, {{}, 4}));
    // The dialog works on copies, so a cancelled selection leaves m_group and the text unchanged.
    connectCommand(btnSelect, [this] {
        Value group = m_group;
        QString name = edName->text();
        if (SelectCAGroup(m_business, group, name, true, true, true)) {
            m_group = group;
            edName->setText(name);
            emit groupChosen();
        }
    });
}

void TfCAGroupSelect::SetGroup(const Value &id)
{
    m_group = id;
    QList<Value> args{id};
    // The id is stored unchanged, Null included, and the server's answer for it becomes the shown
    // name.
    edName->setText(CurrentSession()->rsCA().call(QStringLiteral("CA_CAGroupGetProp"), args).toString());
}

void TfCAGroupSelect::SetGroup(const Value &id, const QString &name)
{
    // Unlike the one-argument overload, a Null or empty id is stored as -1, the starting value,
    // while the name is shown as given.
    m_group = id.isNullOrEmpty() ? Value(-1) : id;
    edName->setText(name);
}

QString TfCAGroupSelect::GetGroupName() const
{
    return edName->text();
}

} // namespace vl
