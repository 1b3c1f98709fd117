/*
 * Edits an empty operation: one record of the "dsEmptyOper" provider with its business, document
 * references and description, plus the creator and entry date shown read-only. Load opens the
 * record and fills the controls. WriteBack copies the controls into the record, and HasChanges,
 * ValidateAndConfirm and Save rely on it so that the change log reflects what is on screen. Save
 * sends the fields to the server in one transaction, adding a new operation or editing an existing
 * one, and merges the change log on success. Contract and description are painted red while empty,
 * for existing operations only.
 */
#include "frOperLCEmpty.h"

#include "moneyoperrules.h"

#include "common/session.h"
#include "catalogue/frBsnSelector.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/waitcursor.h"

#include "connection.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

namespace vl {

namespace {

const QString kSaveError = QStringLiteral("Ошибка при сохранении свойств");

// Null and empty both read as an empty string, so a control never shows the text of a Null.
QString text(const ClientDataSet &ds, QStringView field)
{
    const Value v = ds.value(field);
    return v.isNullOrEmpty() ? QString() : v.toString();
}

// Texts as typed; nothing for an empty one.
Value textValue(const ClientDataSet &ds, QStringView field)
{
    const Value v = ds.value(field);
    // Used for the stored-procedure arguments, so an empty text is sent as Null.
    return v.isNullOrEmpty() ? Value::null() : v;
}

void paintMissing(QWidget *w, bool empty)
{
    QPalette p = w->palette();
    // An empty field gets a red background; otherwise it gets the application's base colour for
    // this widget, which undoes an earlier red.
    p.setColor(QPalette::Base, empty ? QColor(Qt::red) : QApplication::palette(w).color(QPalette::Base));
    w->setPalette(p);
}

} // namespace

TfOperLCEmpty::TfOperLCEmpty(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfOperLCEmpty"));
    Q_ASSERT(CurrentSession());
    cdsOperFin.setConnection(&CurrentSession()->rsCA());
    cdsOperFin.setProviderName(QStringLiteral("dsEmptyOper"));
    cdsOperFin.addParam(QStringLiteral("@RETURN_VALUE"), ParamDirection::Result);
    cdsOperFin.addParam(QStringLiteral("@id_LC_Oper"));
    cdsOperFin.afterPost = [this](ClientDataSet &) { UpdateHighlight(); };

    using form::label;
    fBsnSelector = form::named(new TfBsnSelector(this), "fBsnSelector");
    const auto edit = [](const char *name) {
        auto *e = form::named(new QLineEdit, name);
        e->setMaxLength(1000);
        return e;
    };
    edImp_PayBasic = edit("edImp_PayBasic");
    edAccInv_PayAssignment = edit("edAccInv_PayAssignment");
    edContract = edit("edContract");
    gbDocument = form::on(form::named(new QGroupBox(QStringLiteral(" Документ: ")), "gbDocument"),
                          form::grid({{label(QStringLiteral("Осн. платежа/накладная"), edImp_PayBasic),
                                       label(QStringLiteral("Пл. поручение/Счет фактура"), edAccInv_PayAssignment),
                                       label(QStringLiteral("Договор"), edContract)},
                                      {edImp_PayBasic, edAccInv_PayAssignment, edContract}},
                                     {QMargins(6, 4, 6, 4)}));
    mmComment = form::named(new QPlainTextEdit, "mmComment");
    gbDescription = form::on(form::named(new QGroupBox(QStringLiteral("Описание операции: ")), "gbDescription"),
                             form::column({mmComment}, {QMargins(4, 2, 4, 4)}));
    QWidget *tsData = form::on(form::named(new QWidget, "tsData"),
                               form::column({fBsnSelector, gbDocument, {gbDescription, 1}}, {QMargins(4, 4, 4, 4)}));
    edCreatorFIO = form::named(new QLineEdit, "edCreatorFIO");
    edDateLocal = form::named(new QLineEdit, "edDateLocal");
    for (QLineEdit *e : {edCreatorFIO, edDateLocal})
        e->setReadOnly(true);
    auto *info = new QFormLayout;
    info->addRow(QStringLiteral("Ввел сотрудник"), edCreatorFIO);
    info->addRow(QStringLiteral("Дата ввода"), edDateLocal);
    QWidget *tsInfo = form::on(form::named(new QWidget, "tsInfo"), info);
    PageControl1 = form::named(new QTabWidget(this), "PageControl1");
    PageControl1->addTab(tsData, QStringLiteral("Данные"));
    PageControl1->addTab(tsInfo, QStringLiteral("Доп. информация"));
    form::on(this, form::column({PageControl1}));

    connect(mmComment, &QPlainTextEdit::textChanged, this, [this] { UpdateHighlight(); });
    connect(edContract, &QLineEdit::textChanged, this, [this] { UpdateHighlight(); });
}

void TfOperLCEmpty::Load(int number, bool readOnly)
{
    Q_UNUSED(readOnly); // read-only only hides the dialog's OK
    m_number = number;
    // Only existing operations are highlighted; a new one starts with empty fields, which would
    // otherwise all show red before the user typed anything.
    m_highlight = number != NewRecordId;
    cdsOperFin.close();
    cdsOperFin.setParamValue(QStringLiteral("@id_LC_Oper"), number);
    cdsOperFin.open();
    // The display format is set before displayText is read below for edDateLocal.
    if (Field *f = cdsOperFin.findField(u"DateLocal"))
        f->setDisplayFormat(QStringLiteral("dd.mm.yyyy hh:nn"));
    EmptyOperRules::prepareRecord(cdsOperFin, number, CurrentSession()->id_User);
    // The selector is set only for an existing operation with a business; otherwise it is left as
    // it is.
    if (number != NewRecordId && !cdsOperFin.value(u"id_business").isNullOrEmpty())
        fBsnSelector->setBusinessId(cdsOperFin.value(u"id_business"));
    edImp_PayBasic->setText(text(cdsOperFin, u"Imp_PayBasic"));
    edAccInv_PayAssignment->setText(text(cdsOperFin, u"AccInv_PayAssignment"));
    edContract->setText(text(cdsOperFin, u"Contract"));
    mmComment->setPlainText(text(cdsOperFin, u"OpComment"));
    edCreatorFIO->setText(text(cdsOperFin, u"CreatorFIO"));
    edDateLocal->setText(cdsOperFin.value(u"DateLocal").isNullOrEmpty() ? QString()
                                                                        : cdsOperFin.displayText(u"DateLocal"));
    UpdateHighlight();
}

void TfOperLCEmpty::writeText(const QString &field, const QString &value)
{
    // Compared as text, so an unchanged value, including Null against an empty control, is not
    // written and adds nothing to the change count HasChanges reads; an emptied control writes
    // Null.
    if (text(cdsOperFin, field) != value)
        cdsOperFin.setValue(field, value.isEmpty() ? Value::null() : Value(value));
}

void TfOperLCEmpty::WriteBack()
{
    // A record already in edit is not reopened; the post at the end covers both cases.
    if (!cdsOperFin.isEditing())
        cdsOperFin.edit();
    // Set only when not already true, so a record that has it adds no change.
    if (!cdsOperFin.value(u"OperTypeIn").toBool())
        cdsOperFin.setValue(u"OperTypeIn", true);
    writeText(QStringLiteral("BusinessName"), fBsnSelector->edBsn->text());
    writeText(QStringLiteral("Imp_PayBasic"), edImp_PayBasic->text());
    writeText(QStringLiteral("AccInv_PayAssignment"), edAccInv_PayAssignment->text());
    writeText(QStringLiteral("Contract"), edContract->text());
    writeText(QStringLiteral("OpComment"), mmComment->toPlainText());
    cdsOperFin.post();
}

void TfOperLCEmpty::UpdateHighlight()
{
    if (!m_highlight)
        return;
    paintMissing(mmComment, mmComment->toPlainText().trimmed().isEmpty());
    paintMissing(edContract, edContract->text().trimmed().isEmpty());
}

bool TfOperLCEmpty::ValidateAndConfirm()
{
    // The controls go into the record first, so the description of changes below sees what is on
    // screen.
    WriteBack();
    if (const auto failed = EmptyOperRules::validate(fBsnSelector->edBsn->text(), mmComment->toPlainText())) {
        messages().message(OperDialogRules::checkMessage(*failed));
        // Focus goes to the control the failed check names: the selector's button for the
        // business, otherwise the description.
        if (failed->focus == OperControl::Business)
            fBsnSelector->btnSelect->setFocus();
        else
            mmComment->setFocus();
        return false;
    }
    if (m_number == NewRecordId)
        return true;
    const auto question = OperDialogRules::confirmChanges(EmptyOperRules::describeChanges(cdsOperFin));
    // No question means nothing to confirm; otherwise the user's answer decides.
    return !question || ask(*question);
}

bool TfOperLCEmpty::HasChanges()
{
    // A new operation always counts as changed, even with nothing typed.
    if (m_number == NewRecordId)
        return true;
    // Typed texts that were not yet posted count only once written; this also posts the record.
    WriteBack();
    // The business is taken from the selector when saving; a change of it is a change too.
    return cdsOperFin.changeCount() > 0
           || Value::compare(fBsnSelector->businessId(), cdsOperFin.value(u"id_business")) != 0;
}

bool TfOperLCEmpty::Save()
{
    if (!HasChanges())
        return true;
    WaitCursor wait;
    Connection &c = CurrentSession()->rsCA();
    // Everything up to the commit runs in one server transaction; any exception below rolls it
    // back and is rethrown to the caller.
    c.call(QStringLiteral("BeginTruns"));
    try {
        const ClientDataSet &d = cdsOperFin;
        const Value business = fBsnSelector->businessId();
        bool ok = false;
        int saved = m_number;
        if (m_number == NewRecordId) {
            QList<Value> args{CurrentSession()->id_User,
                              Value(d.value(u"OperTypeIn").toBool()),
                              textValue(d, u"id_DocType"),
                              textValue(d, u"Contract"),
                              textValue(d, u"OpComment"),
                              business,
                              textValue(d, u"Imp_PayBasic"),
                              textValue(d, u"AccInv_PayAssignment")};
            // A failed conversion or an id not above zero counts as a failed add, reported with
            // kSaveError.
            const qint64 id = c.call(QStringLiteral("LC_OP_EmptyAdd"), args).toInt(&ok);
            if (!ok || id <= 0)
                throw Error(kSaveError);
            saved = int(id);
        } else {
            QList<Value> args{Value(m_number),
                              CurrentSession()->id_User,
                              textValue(d, u"id_DocType"),
                              textValue(d, u"Contract"),
                              textValue(d, u"OpComment"),
                              business,
                              textValue(d, u"Imp_PayBasic"),
                              textValue(d, u"AccInv_PayAssignment")};
            // The edit counts as done only when the procedure returns 1.
            if (c.call(QStringLiteral("LC_OP_EmptyEdit"), args).toInt(&ok) != 1 || !ok)
                throw Error(kSaveError);
        }
        c.call(QStringLiteral("CommitTrans"));
        m_number = saved; // a new number only once it is committed
    } catch (...) {
        // A rollback that fails itself is swallowed, so the original exception reaches the caller
        // rather than the rollback's.
        try {
            c.call(QStringLiteral("RollbackTrans"));
        } catch (const std::exception &) {
            // The connection failed; the server rolls back what the closed session left open.
        }
        throw;
    }
    // Reached only after a commit; merging the change log makes HasChanges see no changes until a
    // control or the business differs again.
    cdsOperFin.mergeChangeLog();
    return true;
}

} // namespace vl
