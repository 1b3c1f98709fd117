/*
 * Edits one goods item's properties and saves it to the server. LoadFrame opens the record in
 * cdsGoods, which is a fresh record for a new item with its category preset, and showRecord copies
 * the record's fields into the edits. Validate first writes the edits back through writeRecord and
 * then runs the shared ware rules; Save sends the changes through SaveWare inside a server
 * transaction. Category and measure are changed only through selector dialogs, and only while the
 * item is new. m_id, m_category and m_business carry the state from LoadFrame to every later call.
 */
#include "frWareProp.h"

#include "uMeasureSelector.h"
#include "uWareCtgSelector.h"
#include "wareproprules.h"

#include "common/session.h"
#include "codes.h"
#include "common/errorhandler.h"
#include "common/foMyFuncDs.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"
#include "common/waitcursor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace vl {

namespace {

// Sets the field only when the text differs, so an edit left as it was does not mark the record
// changed. A record with no real changes then reaches SaveWare with no changes to send.
void setText(QStringView field, ClientDataSet &ds, const QString &text)
{
    if (ds.value(field).toString() != text)
        ds.setValue(field, text);
}

// The "..." button sits beside a read-only edit and opens the selector that fills it.
QToolButton *dots(const char *name)
{
    auto *b = form::named(new QToolButton, name);
    b->setText(QStringLiteral("..."));
    return b;
}

} // namespace

// For a new item the id is changed in place: WareAdd must return a positive whole number, such as
// 57, which becomes the id. Any other answer throws inside the transaction and is undone.
bool SaveWare(Connection &connection, int &id, ClientDataSet &record, const Value &category)
{
    // The record is brought to browse mode before its changes are counted.
    record.checkBrowseMode();
    if (record.changeCount() == 0)
        return true;
    WaitCursor wait;
    try {
        // Both the add or edit call and the commit run in one server transaction opened here. The
        // inner handler undoes that transaction on any failure.
        connection.call(QStringLiteral("BeginTruns"));
        try {
            if (id == NewRecordId) {
                QList<Value> args = wareAddArgs(record, category);
                bool ok = false;
                const qint64 newId = connection.call(QStringLiteral("WareAdd"), args).toInt(&ok);
                if (!ok || newId <= 0)
                    throw Error(QStringLiteral("Ошибка при сохранении свойств"));
                id = int(newId);
            } else {
                QList<Value> args = wareEditArgs(id, record, category);
                // WareEdit counts as a success only when it answers exactly 1.
                if (!(connection.call(QStringLiteral("WareEdit"), args) == Value(1)))
                    throw Error(QStringLiteral("Ошибка при сохранении свойств"));
            }
            connection.call(QStringLiteral("CommitTrans"));
        } catch (...) {
            try {
                connection.call(QStringLiteral("RollbackTrans"));
            } catch (const std::exception &) {
                // A broken connection rolls the transaction back on the server anyway.
            }
            throw;
        }
        // The change log is merged only after the commit, so a failed save keeps the edits for
        // another attempt.
        record.mergeChangeLog();
        return true;
    } catch (const std::exception &) {
        // The failure is reported only as false; nothing is shown to the user here.
        return false;
    }
}

TfWareProp::TfWareProp(QWidget *parent) : QWidget(parent)
{
    Q_ASSERT(CurrentSession());
    setObjectName(QStringLiteral("fWareProp"));
    cdsGoods.setConnection(&CurrentSession()->rsCA());
    cdsGoods.setProviderName(QStringLiteral("dsGoodsProp"));
    // Makes a named line edit whose maximum length matches its record field.
    const auto edit = [](const char *name, int maxLength) {
        auto *e = form::named(new QLineEdit, name);
        e->setMaxLength(maxLength);
        return e;
    };
    edCategory = edit("edCategory", 255);
    // Category and measure cannot be typed. ChooseCategory and ChooseMeasure set them from their
    // dialogs.
    edCategory->setReadOnly(true);
    btnCategory = dots("btnCategory");
    edName = edit("edName", 255);
    edShortName = edit("edShortName", 100);
    edBarCode = edit("edBarCode", 20);
    edMeasure = edit("edMeasure", 50);
    edMeasure->setReadOnly(true);
    btnMeasure = dots("btnMeasure");
    edGTD = edit("edGTD", 50);
    edCountry = edit("edCountry", 255);
    edDocNomCode = edit("edDocNomCode", 50);
    edDocPriceCode = edit("edDocPriceCode", 50);
    edDocArt = edit("edDocArt", 50);
    edDocNumber = edit("edDocNumber", 50);
    cbDisabled = form::named(new QCheckBox(QStringLiteral("Заблокировано")), "cbDisabled");
    // The checkbox stays hidden, but writeRecord and showRecord still copy its state to and from
    // the record.
    cbDisabled->hide();
    const auto label = [](const char16_t *text, QWidget *buddy) {
        return form::label(QString::fromUtf16(text), buddy);
    };
    form::on(this, form::column(
                       {form::grid({{label(u"Категория", edCategory), form::row({{edCategory, 1}, btnCategory})},
                                    {label(u"Название", edName), edName},
                                    {label(u"Короткое название", edShortName), edShortName},
                                    {label(u"Код", edBarCode), edBarCode},
                                    {label(u"Единица измерения", edMeasure), form::row({{edMeasure, 1}, btnMeasure})},
                                    {label(u"ГТД", edGTD), edGTD},
                                    {label(u"Страна", edCountry), edCountry},
                                    {label(u"Код продукции", edDocNomCode), edDocNomCode},
                                    {label(u"Номер прейскуранта", edDocPriceCode), edDocPriceCode},
                                    {label(u"Артикул", edDocArt), edDocArt},
                                    {label(u"№ по складской картотеке", edDocNumber), edDocNumber}},
                                   {{}, 5}),
                        cbDisabled, form::Stretch{}},
                       {{8, 8, 8, 8}, 6}));
    connectCommand(btnCategory, [this] { ChooseCategory(); });
    connectCommand(btnMeasure, [this] { ChooseMeasure(); });
}

// An id above 0 loads an existing item; any other id starts a new one.
void TfWareProp::LoadFrame(int id, int category, int business)
{
    m_id = id;
    m_business = business;
    // GroupUndefined stands for no category, so a new item then starts with a Null category.
    m_category = category == GroupUndefined ? Value::null() : Value(category);
    const bool existing = id > 0;
    // An existing item keeps its category, measure and name; only the other fields stay editable.
    btnCategory->setEnabled(!existing);
    btnMeasure->setEnabled(!existing);
    edName->setReadOnly(existing);
    if (existing)
        DisableTree(edCategory);
    cdsGoods.close();
    // The record is opened by id, so a new item opens with the id it was given, such as -1.
    cdsGoods.setParamValue(QStringLiteral("@id_Goods"), id);
    cdsGoods.open();
    if (existing) {
        // For an existing item the category comes from the record and replaces the argument.
        m_category = cdsGoods.value(u"id_Ctg_Goods");
    } else {
        cbDisabled->setEnabled(false);
        // The defaults go through edit and post, so they are part of the record that the later
        // save sends.
        cdsGoods.edit();
        cdsGoods.setValue(u"Disabled", false);
        cdsGoods.setValue(u"id_Ctg_Goods", m_category);
        cdsGoods.post();
    }
    edCategory->clear();
    // Only a positive category id is looked up. CtgByID writes the name into the third argument,
    // and when the call answers false the edit stays empty.
    if (!m_category.isNullOrEmpty() && m_category.toInt() > 0) {
        QList<Value> args{0, m_category, Value::null()};
        if (CurrentSession()->rsCA().call(QStringLiteral("CtgByID"), args).toBool())
            edCategory->setText(args.value(2).toString());
    }
    showRecord();
    edName->setFocus();
}

QString TfWareProp::caption() const
{
    return wareCaption(m_id, cdsGoods.value(u"Name").toString());
}

void TfWareProp::showRecord()
{
    edName->setText(cdsGoods.value(u"Name").toString());
    edShortName->setText(cdsGoods.value(u"ShortName").toString());
    edBarCode->setText(cdsGoods.value(u"BarCode").toString());
    edMeasure->setText(cdsGoods.value(u"MeasureName").toString());
    edGTD->setText(cdsGoods.value(u"GTD").toString());
    edCountry->setText(cdsGoods.value(u"Country").toString());
    edDocNomCode->setText(cdsGoods.value(u"DocNomCode").toString());
    edDocPriceCode->setText(cdsGoods.value(u"DocPriceCode").toString());
    edDocArt->setText(cdsGoods.value(u"DocArt").toString());
    edDocNumber->setText(cdsGoods.value(u"DocNumber").toString());
    cbDisabled->setChecked(cdsGoods.value(u"Disabled").toBool());
}

// Measure and category are not written here, because the choose methods already put them into the
// record.
void TfWareProp::writeRecord()
{
    cdsGoods.edit();
    setText(u"Name", cdsGoods, edName->text());
    setText(u"ShortName", cdsGoods, edShortName->text());
    setText(u"BarCode", cdsGoods, edBarCode->text());
    setText(u"GTD", cdsGoods, edGTD->text());
    setText(u"Country", cdsGoods, edCountry->text());
    setText(u"DocNomCode", cdsGoods, edDocNomCode->text());
    setText(u"DocPriceCode", cdsGoods, edDocPriceCode->text());
    setText(u"DocArt", cdsGoods, edDocArt->text());
    setText(u"DocNumber", cdsGoods, edDocNumber->text());
    if (cdsGoods.value(u"Disabled").toBool() != cbDisabled->isChecked())
        cdsGoods.setValue(u"Disabled", cbDisabled->isChecked());
    cdsGoods.post();
}

bool TfWareProp::Validate()
{
    // The edits are written back first, so the rules and the change list see what was typed.
    writeRecord();
    const WareInput in{m_id < 0, m_category, edName->text(), edBarCode->text(), edMeasure->text()};
    const auto failed = wareValidate(
        in, m_id,
        [&] {
            QList<Value> args{1, m_category, edName->text(), m_id};
            return CurrentSession()->rsCA().call(QStringLiteral("UN_Check_Ware"), args) == Value(-1);
        },
        [&](const QString &code) {
            // The answer of CheckGoods for the code goes to wareValidate unchanged.
            QList<Value> args{code};
            return CurrentSession()->rsCA().call(QStringLiteral("CheckGoods"), args);
        });
    if (failed) {
        // The focus goes to the control the failed rule names; any other control falls back to the
        // category button.
        QWidget *focus = btnCategory;
        if (failed->focus == WareControl::Name)
            focus = edName;
        else if (failed->focus == WareControl::Code)
            focus = edBarCode;
        else if (failed->focus == WareControl::Measure)
            focus = btnMeasure;
        input::refuse(focus, failed->message, failed->caption);
        return false;
    }
    // A new item needs no confirmation. An existing one with listed changes asks, with Yes as the
    // default answer.
    if (m_id < 0)
        return true;
    const QStringList lines = wareDescribeChanges(cdsGoods);
    if (lines.isEmpty())
        return true;
    return ask(yesNoQuestion(QStringLiteral("Были изменены следующие данные:\r\n") + lines.join(QStringLiteral("\r\n")),
                             QStringLiteral("Подтвердите изменения"), QMessageBox::Question, QMessageBox::Yes));
}

bool TfWareProp::Save()
{
    return SaveWare(CurrentSession()->rsCA(), m_id, cdsGoods, m_category);
}

void TfWareProp::ChooseCategory()
{
    // The category is fixed once the item exists.
    if (m_id > 0)
        return;
    // The dialog starts on the current category.
    Value chosen = m_category;
    QString name;
    if (!SelectGoodsCategory(m_business, chosen, name))
        return;
    // "Отцепить" gives no category: the item then needs one before it can be saved.
    m_category = chosen;
    edCategory->setText(name);
    cdsGoods.edit();
    cdsGoods.setValue(u"id_Ctg_Goods", chosen);
    cdsGoods.post();
}

void TfWareProp::ChooseMeasure()
{
    if (m_id > 0)
        return;
    // The current measure and its name go in, so the dialog can start on that measure.
    Value measure = cdsGoods.value(u"id_Measure");
    QString name = cdsGoods.value(u"MeasureName").toString();
    if (!SelectMeasure(m_business, measure, name))
        return;
    cdsGoods.edit();
    // Both the name and the id go into the record, because showRecord reads the name for
    // edMeasure.
    cdsGoods.setValue(u"MeasureName", name);
    cdsGoods.setValue(u"id_Measure", measure);
    cdsGoods.post();
    edMeasure->setText(name);
}

} // namespace vl
