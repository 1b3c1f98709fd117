/*
 * Edits one representative: LoadFrame opens dsReprProp for an id, seeding defaults and the
 * counteragent for a new one, and showRecord copies the row into the controls. Validate copies the
 * controls back through writeRecord, checks the names and, for an existing row, asks to confirm
 * the listed changes; Save then sends the row to the server in a transaction through SaveRepr. The
 * type combo switches between the single name field and the three name parts, and a key filter
 * limits the bank and tax fields to digits.
 */
#include "frReprProp.h"

#include "carules.h"

#include "common/session.h"
#include "codes.h"
#include "common/foMyFuncDs.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"
#include "common/waitcursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vl {

namespace {

// Writes only when the text differs, so fields the user did not change are left as they are in the
// record.
void setText(QStringView field, ClientDataSet &ds, const QString &text)
{
    if (ds.value(field).toString() != text)
        ds.setValue(field, text);
}

// A null flag is also written, so it becomes an explicit true or false.
void setBool(QStringView field, ClientDataSet &ds, bool on)
{
    if (ds.value(field).isNullOrEmpty() || ds.value(field).toBool() != on)
        ds.setValue(field, on);
}

} // namespace

bool SaveRepr(Connection &connection, int &id, ClientDataSet &record, const Value &counteragent, const Value &business)
{
    WaitCursor wait;
    // The add branch sets id before CommitTrans; on any failure id gets savedId back, e.g. ReprAdd
    // returns 57 and the commit fails, so id returns to NewRecordId.
    const int savedId = id;
    try {
        connection.call(QStringLiteral("BeginTruns"));
        try {
            record.checkBrowseMode();
            if (id == NewRecordId) {
                QList<Value> args = reprAddArgs(record, counteragent, business);
                bool ok = false;
                const qint64 newId = connection.call(QStringLiteral("ReprAdd"), args).toInt(&ok);
                // A non-numeric or non-positive ReprAdd result throws, which rolls the transaction
                // back.
                if (!ok || newId <= 0)
                    throw Error(QStringLiteral("Ошибка при сохранении свойств"));
                id = int(newId);
            } else {
                QList<Value> args = reprEditArgs(id, record);
                // ReprEdit counts as done only when it returns exactly 1.
                if (!(connection.call(QStringLiteral("ReprEdit"), args) == Value(1)))
                    throw Error(QStringLiteral("Ошибка при сохранении свойств"));
            }
            connection.call(QStringLiteral("CommitTrans"));
        } catch (...) {
            try {
                connection.call(QStringLiteral("RollbackTrans"));
            } catch (const std::exception &) {
                // A broken connection rolls the transaction back on the server anyway.
            }
            // Rethrown after the rollback so the outer handler restores the id and returns false.
            throw;
        }
        return true;
    } catch (const std::exception &) {
        id = savedId;
        return false;
    }
}

TfReprProp::TfReprProp(QWidget *parent) : QWidget(parent)
{
    Q_ASSERT(CurrentSession());
    setObjectName(QStringLiteral("fReprProp"));
    cdsRepr.setConnection(&CurrentSession()->rsCA());
    cdsRepr.setProviderName(QStringLiteral("dsReprProp"));

    // Each edit gets a maximum length; edCAName is read-only since the counteragent is set by
    // LoadFrame.
    const auto edit = [](const char *name, int maxLength) {
        auto *e = form::named(new QLineEdit, name);
        e->setMaxLength(maxLength);
        return e;
    };
    cbType = form::named(new QComboBox, "cbType");
    cbType->addItems({QStringLiteral("Юридическое лицо"), QStringLiteral("Физическое лицо")});
    edCAName = edit("edCAName", 50);
    edCAName->setReadOnly(true);
    edName = edit("edName", 255);
    edLastName = edit("edLastName", 30);
    edFirstName = edit("edFirstName", 30);
    edMiddleName = edit("edMiddleName", 30);
    cbDisabled = form::named(new QCheckBox(QStringLiteral("Удалить")), "cbDisabled");
    cbNeedSend = form::named(new QCheckBox(QStringLiteral("Передавать в удаленные базы")), "cbNeedSend");
    // The checkbox is hidden and writeRecord does not read it, so NeedSend is set only by
    // LoadFrame's default for new rows.
    cbNeedSend->hide();
    mmAddr = form::named(new QPlainTextEdit, "mmAddr");
    mmDescr = form::named(new QPlainTextEdit, "mmDescr");
    for (QPlainTextEdit *m : {mmAddr, mmDescr})
        m->setMaximumHeight(70);
    edBIK = edit("edBIK", 9);
    edBank = edit("edBank", 255);
    edAccName = edit("edAccName", 255);
    edCorAccName = edit("edCorAccName", 255);
    edOKPO = edit("edOKPO", 50);
    edINN = edit("edINN", 12);
    edKPP = edit("edKPP", 10);
    // The key filter covers the numeric fields only; edBank takes free text.
    for (QLineEdit *e : {edBIK, edAccName, edOKPO, edCorAccName, edINN, edKPP})
        e->installEventFilter(this);

    const auto label = [](const char16_t *text, QWidget *buddy) {
        return form::label(QString::fromUtf16(text), buddy);
    };
    form::on(this, form::column({form::grid({{label(u"Контрагент", edCAName), edCAName},
                                             {label(u"Тип", cbType), cbType},
                                             {label(u"Название", edName), edName},
                                             {label(u"Фамилия", edLastName), edLastName},
                                             {label(u"Имя", edFirstName), edFirstName},
                                             {label(u"Отчество", edMiddleName), edMiddleName},
                                             {label(u"Адрес", mmAddr), mmAddr},
                                             {label(u"Описание", mmDescr), mmDescr},
                                             {label(u"БИК", edBIK), edBIK},
                                             {label(u"Банк", edBank), edBank},
                                             {label(u"Рас. счет", edAccName), edAccName},
                                             {label(u"Кор. счет", edCorAccName), edCorAccName},
                                             {label(u"ОКПО", edOKPO), edOKPO},
                                             {label(u"ИНН", edINN), edINN},
                                             {label(u"КПП", edKPP), edKPP}},
                                            {{}, 5}),
                                 form::row({cbDisabled, cbNeedSend, form::Stretch{}})},
                                {{8, 8, 8, 8}, 6}));
    // Index 0 is the legal-entity type, which enables the single name field.
    connect(cbType, &QComboBox::currentIndexChanged, this, [this](int index) { showKind(index == 0); });
}

bool TfReprProp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Keys that edit text: digits and Backspace pass; the others are swallowed with a beep.
        const bool editing = !key->text().isEmpty() && key->text().at(0).isPrint();
        // Keys with no printable text, other than Backspace, skip the check, so arrows, Tab and
        // Delete still work.
        if ((editing || key->key() == Qt::Key_Backspace) && !reprDigitKey(key->key(), key->text())) {
            messages().beep();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfReprProp::LoadFrame(int id, const Value &counteragent, const Value &business)
{
    m_id = id;
    cdsRepr.close();
    cdsRepr.setParamValue(QStringLiteral("@id_Repr"), id);
    cdsRepr.open();
    // For an existing row this is its stored business; a new row keeps it only when a positive
    // counteragent is given.
    m_business = cdsRepr.value(u"id_Bsn");
    if (id == NewRecordId) {
        // A new representative cannot be marked deleted before it exists.
        cbDisabled->setEnabled(false);
        cdsRepr.edit();
        cdsRepr.setValue(u"Disabled", false);
        cdsRepr.setValue(u"isJur", true);
        cdsRepr.setValue(u"NeedSend", true);
        m_counteragent = counteragent;
        if (!counteragent.isNullOrEmpty() && counteragent.toInt() > 0) {
            QList<Value> args{counteragent, Value::null(), Value::null()};
            // Looks up the counteragent's name to show in edCAName for the new row.
            const Value name = CurrentSession()->rsCA().call(QStringLiteral("CA_CAGetProp"), args);
            cdsRepr.setValue(u"id_ContrAgent", counteragent);
            cdsRepr.setValue(u"CAName", name);
        } else {
            m_business = business;
        }
        // Posting and merging the change log makes the defaults the starting state of the record.
        cdsRepr.post();
        cdsRepr.mergeChangeLog();
    } else {
        m_counteragent = cdsRepr.value(u"id_ContrAgent");
    }
    showRecord();
    edName->setFocus();
}

QString TfReprProp::caption() const
{
    ReprNames n{cdsRepr.value(u"isJur").toBool(), cdsRepr.value(u"Name").toString(),
                cdsRepr.value(u"LastName").toString(), cdsRepr.value(u"FirstName").toString(),
                cdsRepr.value(u"MiddleName").toString()};
    // Passes m_id so the caption can tell a new representative from a saved one.
    return reprCaption(m_id, n);
}

void TfReprProp::showRecord()
{
    // A null isJur is shown as a legal entity.
    const bool jur = cdsRepr.value(u"isJur").isNullOrEmpty() || cdsRepr.value(u"isJur").toBool();
    cbType->setCurrentIndex(jur ? 0 : 1);
    showKind(jur);
    edCAName->setText(cdsRepr.value(u"CAName").toString());
    edName->setText(cdsRepr.value(u"Name").toString());
    edLastName->setText(cdsRepr.value(u"LastName").toString());
    edFirstName->setText(cdsRepr.value(u"FirstName").toString());
    edMiddleName->setText(cdsRepr.value(u"MiddleName").toString());
    cbDisabled->setChecked(cdsRepr.value(u"Disabled").toBool());
    cbNeedSend->setChecked(cdsRepr.value(u"NeedSend").toBool());
    mmAddr->setPlainText(cdsRepr.value(u"Addr").toString());
    mmDescr->setPlainText(cdsRepr.value(u"Descr").toString());
    edBIK->setText(cdsRepr.value(u"BIK").toString());
    edBank->setText(cdsRepr.value(u"Bank").toString());
    edAccName->setText(cdsRepr.value(u"AccName").toString());
    edCorAccName->setText(cdsRepr.value(u"CorAccNAme").toString());
    edOKPO->setText(cdsRepr.value(u"OKPO").toString());
    edINN->setText(cdsRepr.value(u"INN").toString());
    edKPP->setText(cdsRepr.value(u"KPP").toString());
}

void TfReprProp::showKind(bool jur)
{
    (jur ? EnableTree : DisableTree)(edName);
    for (QLineEdit *e : {edLastName, edFirstName, edMiddleName})
        (jur ? DisableTree : EnableTree)(e);
}

void TfReprProp::writeRecord()
{
    cdsRepr.edit();
    setBool(u"isJur", cdsRepr, cbType->currentIndex() == 0);
    setText(u"Name", cdsRepr, edName->text());
    setText(u"LastName", cdsRepr, edLastName->text());
    setText(u"FirstName", cdsRepr, edFirstName->text());
    setText(u"MiddleName", cdsRepr, edMiddleName->text());
    setBool(u"Disabled", cdsRepr, cbDisabled->isChecked());
    setText(u"Addr", cdsRepr, mmAddr->toPlainText());
    setText(u"Descr", cdsRepr, mmDescr->toPlainText());
    setText(u"BIK", cdsRepr, edBIK->text());
    setText(u"Bank", cdsRepr, edBank->text());
    setText(u"AccName", cdsRepr, edAccName->text());
    setText(u"CorAccNAme", cdsRepr, edCorAccName->text());
    setText(u"OKPO", cdsRepr, edOKPO->text());
    setText(u"INN", cdsRepr, edINN->text());
    setText(u"KPP", cdsRepr, edKPP->text());
    cdsRepr.post();
}

bool TfReprProp::Validate()
{
    // Written before the checks, so the record holds the edits even when a check fails.
    writeRecord();
    const ReprNames n{cbType->currentIndex() == 0, edName->text(), edLastName->text(), edFirstName->text(),
                      edMiddleName->text()};
    // A failed check returns focus to edName or edLastName with its message and keeps the dialog
    // open.
    if (const auto failed = reprCheck(n)) {
        input::refuse(failed->focus == ReprControl::Name ? edName : edLastName, failed->message, failed->caption);
        return false;
    }
    // New records skip confirmation; existing ones are confirmed only when confirmChanges returns
    // a question.
    if (m_id == NewRecordId)
        return true;
    const auto question = confirmChanges(reprDescribeChanges(cdsRepr));
    return !question || ask(*question);
}

bool TfReprProp::Save()
{
    // m_id is passed by reference, so after saving a new representative it holds the server's id.
    return SaveRepr(CurrentSession()->rsCA(), m_id, cdsRepr, m_counteragent, m_business);
}

} // namespace vl
