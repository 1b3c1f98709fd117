/*
 * A read-only business field with a label, the business's name and a "..." button that opens the
 * business dialog. setBusinessId is the one place that sets the held id and the shown name and
 * emits businessChanged, so both the constructor's preselection and the dialog's choice go through
 * it.
 */
#include "frBsnSelector.h"

#include "uBsnSelector.h"

#include "common/session.h"
#include "codes.h"
#include "common/errorhandler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace vl {

TfBsnSelector::TfBsnSelector(QWidget *parent) : QWidget(parent)
{
    Label1 = new QLabel(QStringLiteral("Бизнес:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    edBsn = new QLineEdit(this);
    edBsn->setObjectName(QStringLiteral("edBsn"));
    edBsn->setReadOnly(true);
    btnSelect = new QToolButton(this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setText(QStringLiteral("..."));
    Label1->setBuddy(btnSelect);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label1);
    layout->addWidget(edBsn, 1);
    layout->addWidget(btnSelect);

    connectCommand(btnSelect, [this] { choose(); });

    Q_ASSERT(CurrentSession());
    // With exactly one business the field starts filled; otherwise it stays at -1 until the user
    // chooses.
    if (CurrentSession()->Businesses.size() == 1)
        setBusinessId(CurrentSession()->Businesses.first().id);
}

void TfBsnSelector::setBusinessId(const Value &id)
{
    bool ok = false;
    const double n = id.toDouble(&ok);
    // No server question for "none".
    const QString name = !id.isNullOrEmpty() && ok && n > 0 ? CurrentSession()->GetBsnName(id) : QString();
    // An empty name turns the id into Null, so businessId then reports -1; e.g. id 0 or
    // non-numeric text skips the lookup and clears the field.
    m_business = name.isEmpty() ? Value::null() : id;
    edBsn->setText(name);
    emit businessChanged();
}

Value TfBsnSelector::businessId() const
{
    return m_business.isNullOrEmpty() ? Value(-1) : m_business;
}

void TfBsnSelector::choose()
{
    // The dialog starts from the held business; if it returns false, nothing changes.
    Value business = m_business;
    QString name;
    if (!SelectBusiness(business, name, m_functionCode, false, true, this))
        return;
    setBusinessId(business);
}

} // namespace vl
