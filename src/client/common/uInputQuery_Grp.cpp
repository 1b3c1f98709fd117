/*
 * Asks for a group's name in a modal dialog. accept refuses an empty name, and InputGroupName
 * copies the edited text back only on OK. The show-in-root checkbox is built but hidden and never
 * read, so the caller's flag passes through untouched.
 */
#include "uInputQuery_Grp.h"

#include "messageservice.h"
#include "uInputBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vl {

TFrmuInputQuery_Grp::TFrmuInputQuery_Grp(QWidget *parent, const QString &caption) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmuInputQuery_Grp"));
    setWindowTitle(caption);

    auto *lb = new QLabel(QStringLiteral("Название"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edName"));
    m_name->setMinimumWidth(250);
    lb->setBuddy(m_name);
    m_showInRoot = new QCheckBox(QStringLiteral("Отображать в первом уровне баланса"), this);
    m_showInRoot->setObjectName(QStringLiteral("cbShowInRoot"));
    // Nothing shows or reads the checkbox, so the dialog never changes showInRoot.
    m_showInRoot->hide();

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(lb);
    row->addWidget(m_name, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(row);
    layout->addWidget(m_showInRoot);
    input::addOkCancel(this, layout);
    // Only the height is fixed; the name edit has stretch 1 and a 250-pixel minimum, so the dialog
    // can still widen.
    setFixedHeight(sizeHint().height());
}

void TFrmuInputQuery_Grp::accept()
{
    // A name of spaces passes, because the text is not trimmed.
    if (m_name->text().isEmpty()) {
        input::refuse(m_name, QStringLiteral("Не введено название"));
        return;
    }
    QDialog::accept();
}

bool InputGroupName(const QString &caption, QString &name, bool &showInRoot)
{
    Q_UNUSED(showInRoot); // the choice is hidden, so it stays as it came in
    TFrmuInputQuery_Grp dialog(input::dialogParent(nullptr), caption);
    dialog.edName()->setText(name);
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    name = dialog.edName()->text();
    return true;
}

} // namespace vl
