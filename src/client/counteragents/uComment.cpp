/*
 * A comment editor with a text memo and a three-way type choice. setComment sets the length cap,
 * the choice's visibility and the checked button, then the text. The memo trims itself to the cap
 * on every change. accept runs commentCheck on the text, and EditComment writes type and text back
 * only on OK.
 */
#include "uComment.h"

#include "carules.h"
#include "uFormApi_CA.h"

#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace vl {

TComment::TComment(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Comment"));
    setWindowTitle(QStringLiteral("Комментарий"));
    resize(420, 260);
    Memo1 = form::named(new QPlainTextEdit, "Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rbUndefined = form::named(new QRadioButton(QStringLiteral("Не определен")), "rbUndefined");
    rbPositive = form::named(new QRadioButton(QStringLiteral("Положительный")), "rbPositive");
    rbNegative = form::named(new QRadioButton(QStringLiteral("Отрицательный")), "rbNegative");
    rgType = form::on(form::named(new QGroupBox(QStringLiteral("Тип комментария")), "rgType"),
                      form::row({rbUndefined, rbPositive, rbNegative, form::Stretch{}}));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    input::addOkCancel(this, buttons);
    form::on(this, form::column({{Memo1, 1}, rgType, buttons}, {{10, 10, 10, 10}, 8}));
    // The memo takes its maximum length as the user types.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = Memo1->toPlainText();
        // With a cap of 255, pasting 300 characters keeps the first 255. The blocker stops
        // setPlainText from firing this handler again, and the cursor is moved to the end so
        // typing continues there.
        if (t.size() > m_maxLength) {
            QSignalBlocker block(Memo1);
            Memo1->setPlainText(t.left(m_maxLength));
            Memo1->moveCursor(QTextCursor::End);
        }
    });
}

void TComment::setComment(int type, const QString &text, int maxLength)
{
    // The cap is stored before the text is set, so incoming text longer than maxLength is cut by
    // the memo's textChanged handler.
    m_maxLength = maxLength;
    // For -13 the group is hidden but "Не определен" is still checked, so commentType() gives a
    // defined answer. A type outside -13, -1, 0 and 1 leaves no button checked.
    rgType->setVisible(type != -13);
    rbNegative->setChecked(type == -1);
    rbUndefined->setChecked(type == 0 || type == -13);
    rbPositive->setChecked(type == 1);
    Memo1->setPlainText(text);
}

int TComment::commentType() const
{
    return vl::commentType(rbUndefined->isChecked(), rbPositive->isChecked());
}

QString TComment::text() const
{
    return Memo1->toPlainText();
}

void TComment::accept()
{
    // An empty or otherwise refused text keeps the dialog open, with the memo and the check's
    // message handed to input::refuse.
    if (const auto failed = commentCheck(text())) {
        input::refuse(Memo1, *failed, QStringLiteral("Не введен комментарий"));
        return;
    }
    QDialog::accept();
}

bool EditComment(int &type, QString &text, int maxLength)
{
    TComment dialog(input::dialogParent(nullptr));
    dialog.setComment(type, text, maxLength);
    if (execDialog(dialog) != QDialog::Accepted)
        return false;
    type = dialog.commentType();
    text = dialog.text();
    return true;
}

} // namespace vl
