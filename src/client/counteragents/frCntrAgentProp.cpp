/*
 * Edits one counteragent on four tabs: its properties, contacts, comments and representatives.
 * LoadFrame() opens the record, contacts and comments for one id and fills the widgets. Contact
 * and comment edits are kept in the client datasets until they are saved. Validate() must run
 * before Save(), because only Validate() copies the widgets into the record through writeRecord();
 * it also checks the name locally and on the server, and for an existing counteragent asks the
 * user to confirm the described changes. Save() hands everything to SaveContrAgent, which writes
 * the record and both detail lists inside one server transaction.
 */
#include "frCntrAgentProp.h"

#include "carules.h"
#include "frCAGroupSelect.h"
#include "frCntrAgentList.h"
#include "frReprList.h"
#include "uFormApi_CA.h"

#include "common/session.h"
#include "codes.h"
#include "common/datagrid.h"
#include "common/errorhandler.h"
#include "common/foMyFunc.h"
#include "common/foMyFuncDs.h"
#include "common/foMyFuncEh.h"
#include "common/formbuilder.h"
#include "common/messageservice.h"
#include "common/uInputBox.h"
#include "common/waitcursor.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>

namespace vl {

namespace {

const QString kSaveError = QStringLiteral("Ошибка при сохранении свойств");

// A value is written only when it differs, so fields the user left alone stay unchanged in the
// dataset and are not described as changes.
void setText(QStringView field, ClientDataSet &ds, const QString &text)
{
    if (ds.value(field).toString() != text)
        ds.setValue(field, text);
}

} // namespace

// The record is added (id NewRecordId) or edited, then both detail lists are saved under the
// resulting id, all between BeginTruns and CommitTrans. Any failure rolls back, restores id and
// returns false. The change logs are merged only after a commit, so after a failure the pending
// rows are still there for another attempt.
bool SaveContrAgent(Connection &connection, int &id, const Value &business, ClientDataSet &record,
                    ClientDataSet &comments, ClientDataSet &contacts)
{
    WaitCursor wait;
    const int savedId = id;
    try {
        connection.call(QStringLiteral("BeginTruns"));
        try {
            record.checkBrowseMode();
            if (id == NewRecordId) {
                QList<Value> args = caAddArgs(record, business);
                bool ok = false;
                const qint64 newId = connection.call(QStringLiteral("ContrAgentAdd"), args).toInt(&ok);
                // An add that returns anything but a positive whole number counts as a failure, so
                // no detail row is saved under a bad id.
                if (!ok || newId <= 0)
                    throw Error(kSaveError);
                id = int(newId);
            } else {
                QList<Value> args = caEditArgs(id, record);
                // Only a result equal to 1 counts as a successful edit.
                if (!(connection.call(QStringLiteral("ContrAgentEdit"), args) == Value(1)))
                    throw Error(kSaveError);
            }
            if (!SaveDetailRows(comments, QStringLiteral("id_ContrAgent"), Value(id), false, false))
                throw Error(QStringLiteral("Ошибка при сохранении списка комментариев"));
            if (!SaveDetailRows(contacts, QStringLiteral("id_ContrAgent"), Value(id), false, false))
                throw Error(QStringLiteral("Ошибка при сохранении контактных данных"));
            connection.call(QStringLiteral("CommitTrans"));
        } catch (...) {
            try {
                connection.call(QStringLiteral("RollbackTrans"));
            } catch (const std::exception &) {
                // A broken connection rolls the transaction back on the server anyway.
            }
            // The error is thrown on to the outer handler, which turns it into a false result.
            throw;
        }
        comments.mergeChangeLog();
        contacts.mergeChangeLog();
        return true;
    } catch (const std::exception &) {
        // The dialog's save fails silently: the caller keeps its list as it was.
        id = savedId;
        return false;
    }
}

TfCntrAgentProp::TfCntrAgentProp(QWidget *parent) : QWidget(parent)
{
    Q_ASSERT(CurrentSession());
    setObjectName(QStringLiteral("fCntrAgentProp"));
    for (auto [ds, provider] : {std::pair{&cdsCAProp, u"dsCAProp"}, std::pair{&cdsContact, u"dsCAContact"},
                                std::pair{&cdsComment, u"dsCAComment"}}) {
        ds->setConnection(&CurrentSession()->rsCA());
        ds->setProviderName(QString::fromUtf16(provider));
    }
    QStyle *st = style();

    // "Свойства"
    lbCode = form::named(new QLabel, "lbCode");
    DBEdit1 = form::named(new QLineEdit, "DBEdit1");
    // The name is cut at 50 characters as it is typed.
    DBEdit1->setMaxLength(50);
    fCAGroupSelect1 = form::named(new TfCAGroupSelect, "fCAGroupSelect1");
    cbShowInRoot = form::named(new QCheckBox(QStringLiteral("Отображать в первом уровне баланса")), "cbShowInRoot");
    cbDisabled = form::named(new QCheckBox(QStringLiteral("Удалить")), "cbDisabled");
    // Hidden, so the flag is only shown in showRecord() and written back in writeRecord().
    cbDisabled->hide();
    mmAddr = form::named(new QPlainTextEdit, "mmAddr");
    mmDescr = form::named(new QPlainTextEdit, "mmDescr");
    tsProp = form::on(form::named(new QWidget, "tsProp"),
                      form::column({form::grid({{form::label(QStringLiteral("Код"), lbCode), lbCode},
                                                {form::label(QStringLiteral("Наименование"), DBEdit1), DBEdit1}},
                                               {{}, 6}),
                                    fCAGroupSelect1,
                                    cbShowInRoot,
                                    cbDisabled,
                                    form::label(QStringLiteral("Адрес"), mmAddr),
                                    {mmAddr, 1},
                                    form::label(QStringLiteral("Описание"), mmDescr),
                                    {mmDescr, 1}},
                                   {{8, 8, 8, 8}, 6}));

    const auto action = [this](const char *name, const QString &text, const QIcon &icon) {
        auto *a = new QAction(icon, text, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    // "Контакты"
    aNewContact = action("aNewContact", QStringLiteral("Создать"), st->standardIcon(QStyle::SP_FileIcon));
    aEditContact =
        action("aEditContact", QStringLiteral("Редактировать"), st->standardIcon(QStyle::SP_FileDialogDetailedView));
    aDelContact = action("aDelContact", QStringLiteral("Удалить"), st->standardIcon(QStyle::SP_TrashIcon));
    aMailContact = action("aMailContact", QStringLiteral("Написать письмо"), st->standardIcon(QStyle::SP_ArrowRight));
    tbContact = form::toolBar(this, "tbContact", {aNewContact, aEditContact, aDelContact, nullptr, aMailContact});
    tbContact->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    dbgContact = form::named(new DataGrid, "dbgContact");
    dbgContact->setReadOnly(true);
    dbgContact->addColumn(QStringLiteral("FIO"), QStringLiteral("Контактное лицо"), 200);
    dbgContact->addColumn(QStringLiteral("Post"), QStringLiteral("Должность"), 120);
    dbgContact->addColumn(QStringLiteral("Phone"), QStringLiteral("Телефон"), 130);
    dbgContact->addColumn(QStringLiteral("email"), QStringLiteral("e-mail"), 160);
    dbgContact->setDataSet(&cdsContact);
    // E-mail addresses look like the links they are.
    dbgContact->setCellStyleHook([](const GridCellInfo &cell, GridCellStyle &style) {
        if (!cell.selected && cell.column.fieldName() == u"email")
            style.textColor = QColor(0, 0, 192);
    });
    tsContact = form::on(form::named(new QWidget, "tsContact"), form::column({tbContact, {dbgContact, 1}}));

    // "Комментарии"
    aNewComment = action("aNewComment", QStringLiteral("Создать"), st->standardIcon(QStyle::SP_FileIcon));
    aEditComment =
        action("aEditComment", QStringLiteral("Редактировать"), st->standardIcon(QStyle::SP_FileDialogDetailedView));
    aDelComment = action("aDelComment", QStringLiteral("Удалить"), st->standardIcon(QStyle::SP_TrashIcon));
    tbComment = form::toolBar(this, "tbComment", {aNewComment, aEditComment, aDelComment});
    tbComment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    dbgComment = form::named(new DataGrid, "dbgComment");
    dbgComment->setReadOnly(true);
    dbgComment->addColumn(QString(), QStringLiteral("№№"), 32);
    dbgComment->addColumn(QStringLiteral("Comment"), QStringLiteral("Комментарий"), 520).setWordWrap(true);
    dbgComment->setDataSet(&cdsComment);
    // Comments use the same number column and red or green colouring as the comment pane of the
    // counteragent list.
    StyleCommentRows(dbgComment);
    tsComment = form::on(form::named(new QWidget, "tsComment"), form::column({tbComment, {dbgComment, 1}}));

    // "Представители"
    fReprList1 = form::named(new TfReprList, "fReprList1");
    tsRepr = form::on(form::named(new QWidget, "tsRepr"), form::column({{fReprList1, 1}}));

    pcCA = form::named(new QTabWidget, "pcCA");
    pcCA->addTab(tsProp, QStringLiteral("Свойства"));
    pcCA->addTab(tsContact, QStringLiteral("Контакты"));
    pcCA->addTab(tsComment, QStringLiteral("Комментарии"));
    pcCA->addTab(tsRepr, QStringLiteral("Представители"));
    form::on(this, form::column({{pcCA, 1}}));

    connectCommand(aNewContact, [this] { NewContact(); });
    connectCommand(aEditContact, [this] { EditContactRow(); });
    connectCommand(aDelContact, [this] { DeleteContact(); });
    connectCommand(aMailContact, [this] { MailContact(); });
    connectCommand(aNewComment, [this] { NewComment(); });
    connectCommand(aEditComment, [this] { EditCommentRow(); });
    connectCommand(aDelComment, [this] { DeleteComment(); });
    // The edit methods throw, so double clicks run them under the same handler as the actions.
    connect(dbgContact, &DataGrid::dataDoubleClicked, this, [this] { runGuarded([this] { EditContactRow(); }); });
    connect(dbgComment, &DataGrid::dataDoubleClicked, this, [this] { runGuarded([this] { EditCommentRow(); }); });
    // Row moves and reloads of either list re-run updateActions(), so edit, delete and mail are
    // enabled only when there is a current row.
    for (ClientDataSet *ds : {&cdsContact, &cdsComment}) {
        connect(ds, &ClientDataSet::currentRowChanged, this, [this] { updateActions(); });
        connect(ds, &ClientDataSet::reset, this, [this] { updateActions(); });
    }
}

TfCntrAgentProp::~TfCntrAgentProp()
{
    runGuarded([this] {
        if (!m_key.isEmpty()) {
            // Each grid has its own key: the key built in showEvent() with the grid's name added
            // to it.
            SaveGridLayout(dbgContact, m_key + QStringLiteral("dbgContact"));
            SaveGridLayout(dbgComment, m_key + QStringLiteral("dbgComment"));
        }
    });
    // Detached before the member datasets are destroyed, because the child grids outlive them
    // until QWidget's destructor runs.
    dbgContact->setDataSet(nullptr);
    dbgComment->setDataSet(nullptr);
}

void TfCntrAgentProp::showEvent(QShowEvent *event)
{
    // Runs on the first show only, once an owning form exists to build the key from.
    if (!m_layoutRestored) {
        m_layoutRestored = true;
        if (QWidget *owner = GetOwnerForm(this)) {
            m_key = FormKey(owner) + QStringLiteral("\\TfCntrAgentProp");
            RestoreGridLayout(dbgContact, m_key + QStringLiteral("dbgContact"));
            RestoreGridLayout(dbgComment, m_key + QStringLiteral("dbgComment"));
        }
    }
    QWidget::showEvent(event);
}

void TfCntrAgentProp::LoadFrame(int id, int business, bool isOwn, const Value &group)
{
    m_id = id;
    // Every load opens on the properties tab, whatever tab the previous counteragent was left on.
    pcCA->setCurrentWidget(tsProp);
    cdsCAProp.close();
    cdsCAProp.setParamValue(QStringLiteral("@id_ContrAgent"), id);
    cdsCAProp.open();
    // A new counteragent gets its defaults and the caller's business and group. A null group is
    // shown as -1.
    if (id == NewRecordId) {
        cbDisabled->setEnabled(false);
        cdsCAProp.edit(); // inserts into the empty record
        cdsCAProp.setValue(u"Disabled", false);
        cdsCAProp.setValue(u"ShowInRoot", false);
        cdsCAProp.setValue(u"isOwn", isOwn);
        cdsCAProp.post();
        m_business = business;
        m_caption = caCaption(id, QString(), CurrentSession()->GetBsnName(business));
        fCAGroupSelect1->SetBusiness(business);
        fCAGroupSelect1->SetGroup(group.isNullOrEmpty() ? Value(-1) : group);
        // A new counteragent has no record yet: its changes are its fields, not changes.
        cdsCAProp.mergeChangeLog();
    } else {
        // An existing counteragent's business is taken from its record for the group selector,
        // while m_business stays 0 for the name check and for Save().
        m_business = 0;
        m_caption = caCaption(id, cdsCAProp.value(u"Name").toString(), QString());
        fCAGroupSelect1->SetBusiness(cdsCAProp.value(u"id_business"));
        fCAGroupSelect1->SetGroup(cdsCAProp.value(u"id_CAGroup"), cdsCAProp.value(u"CAGroupName").toString());
    }
    for (ClientDataSet *ds : {&cdsContact, &cdsComment}) {
        ds->close();
        ds->setParamValue(QStringLiteral("@id_ContrAgent"), id);
        ds->open();
    }
    // Representatives are loaded for the same id, NewRecordId included.
    fReprList1->LoadReprs(Value::null(), id, false, Value::null(), false, true);
    showRecord();
    updateActions();
}

void TfCntrAgentProp::showRecord()
{
    // A new counteragent has no code yet, so the label stays empty.
    lbCode->setText(m_id == NewRecordId ? QString() : QString::number(m_id));
    DBEdit1->setText(cdsCAProp.value(u"Name").toString());
    cbShowInRoot->setChecked(cdsCAProp.value(u"ShowInRoot").toBool());
    cbDisabled->setChecked(cdsCAProp.value(u"Disabled").toBool());
    mmAddr->setPlainText(cdsCAProp.value(u"Addr").toString());
    mmDescr->setPlainText(cdsCAProp.value(u"Descr").toString());
}

void TfCntrAgentProp::writeRecord()
{
    cdsCAProp.edit();
    setText(u"Name", cdsCAProp, DBEdit1->text());
    const Value group = fCAGroupSelect1->GetGroup();
    // A stored null group and a chosen -1 are treated as the same group, so a counteragent without
    // a group does not get a change it never had.
    if (!(cdsCAProp.value(u"id_CAGroup") == group)
        && !(cdsCAProp.value(u"id_CAGroup").isNullOrEmpty() && group == Value(-1)))
        cdsCAProp.setValue(u"id_CAGroup", group);
    setText(u"CAGroupName", cdsCAProp, fCAGroupSelect1->GetGroupName());
    if (cdsCAProp.value(u"ShowInRoot").toBool() != cbShowInRoot->isChecked())
        cdsCAProp.setValue(u"ShowInRoot", cbShowInRoot->isChecked());
    if (cdsCAProp.value(u"Disabled").toBool() != cbDisabled->isChecked())
        cdsCAProp.setValue(u"Disabled", cbDisabled->isChecked());
    setText(u"Addr", cdsCAProp, mmAddr->toPlainText());
    setText(u"Descr", cdsCAProp, mmDescr->toPlainText());
    cdsCAProp.post();
}

bool TfCntrAgentProp::Validate()
{
    // The widgets are copied into the record first, so the name check and the change description
    // see what the user typed.
    writeRecord();
    if (const auto failed = caCheckName(DBEdit1->text())) {
        input::refuse(DBEdit1, failed->message, failed->caption);
        return false;
    }
    QList<Value> args{m_business, DBEdit1->text(), m_id};
    // The server answers -1 when the name is already taken; Validate() then refuses with the input
    // left for correction.
    if (CurrentSession()->rsCA().call(QStringLiteral("UN_Check_CA_ContrAgent"), args) == Value(-1)) {
        const auto taken = caNameTakenCheck();
        input::refuse(DBEdit1, taken.message, taken.caption);
        return false;
    }
    // A new counteragent is saved without a confirmation, since its fields are not changes.
    if (m_id == NewRecordId)
        return true;
    const auto question =
        confirmChanges(caDescribeChanges(cdsCAProp, cdsComment.changeCount() > 0, cdsContact.changeCount() > 0));
    // With nothing to describe there is no question, and validation passes.
    return !question || ask(*question);
}

bool TfCntrAgentProp::Save()
{
    return SaveContrAgent(CurrentSession()->rsCA(), m_id, Value(m_business), cdsCAProp, cdsComment, cdsContact);
}

void TfCntrAgentProp::NewContact()
{
    TContact c;
    if (!EditContact(c))
        return;
    cdsContact.append();
    cdsContact.setValue(u"FIO", c.FIO);
    cdsContact.setValue(u"Post", c.Post);
    cdsContact.setValue(u"Phone", c.Phone);
    cdsContact.setValue(u"email", c.email);
    cdsContact.post();
}

void TfCntrAgentProp::EditContactRow()
{
    if (!aEditContact->isEnabled())
        return;
    TContact c{cdsContact.value(u"FIO").toString(), cdsContact.value(u"Post").toString(),
               cdsContact.value(u"Phone").toString(), cdsContact.value(u"email").toString()};
    const TContact before = c;
    // A cancelled or unchanged dialog leaves the row untouched, so it adds nothing to the change
    // log.
    if (!EditContact(c) || c == before)
        return;
    cdsContact.edit();
    setText(u"FIO", cdsContact, c.FIO);
    setText(u"Post", cdsContact, c.Post);
    setText(u"Phone", cdsContact, c.Phone);
    setText(u"email", cdsContact, c.email);
    cdsContact.post();
}

void TfCntrAgentProp::DeleteContact()
{
    if (aDelContact->isEnabled()
        && ask(
            removalQuestion(QStringLiteral("Удалить контактную информацию?"), QStringLiteral("Подтвердите удаление"))))
        cdsContact.deleteRecord();
}

void TfCntrAgentProp::MailContact()
{
    const QString url = contactMailUrl(cdsContact.value(u"email").toString());
    // An address that gives no URL does nothing; a URL the system cannot open raises an error
    // naming it.
    if (!url.isEmpty() && !QDesktopServices::openUrl(QUrl(url)))
        throw Error(QStringLiteral("Не удалось открыть почтовую программу для ") + url.mid(7));
}

void TfCntrAgentProp::NewComment()
{
    int type = 0;
    QString text;
    // The comment text is limited to 255 characters by the dialog.
    if (!EditComment(type, text, 255))
        return;
    cdsComment.append();
    cdsComment.setValue(u"CommentType", type);
    cdsComment.setValue(u"Comment", text);
    cdsComment.setValue(u"id_User", CurrentSession()->id_User);
    cdsComment.post();
}

void TfCntrAgentProp::EditCommentRow()
{
    if (!aEditComment->isEnabled())
        return;
    int type = int(cdsComment.value(u"CommentType").toInt());
    QString text = cdsComment.value(u"Comment").toString();
    if (!EditComment(type, text, 255))
        return;
    cdsComment.edit();
    if (cdsComment.value(u"CommentType").toInt() != type)
        cdsComment.setValue(u"CommentType", type);
    setText(u"Comment", cdsComment, text);
    // An edited comment becomes the current user's, and that field is written only when the user
    // differs.
    if (!(cdsComment.value(u"id_User") == CurrentSession()->id_User))
        cdsComment.setValue(u"id_User", CurrentSession()->id_User);
    cdsComment.post();
}

void TfCntrAgentProp::DeleteComment()
{
    if (aDelComment->isEnabled()
        && ask(removalQuestion(QStringLiteral("Удалить комментарий?"), QStringLiteral("Подтвердите удаление"))))
        cdsComment.deleteRecord();
}

void TfCntrAgentProp::updateActions()
{
    const bool contacts = cdsContact.isActive() && !cdsContact.isEmpty();
    aEditContact->setEnabled(contacts);
    aDelContact->setEnabled(contacts);
    // Mail is enabled only when the current contact's e-mail yields a URL, the same test
    // MailContact() makes.
    aMailContact->setEnabled(contacts && !contactMailUrl(cdsContact.value(u"email").toString()).isEmpty());
    const bool comments = cdsComment.isActive() && !cdsComment.isEmpty();
    aEditComment->setEnabled(comments);
    aDelComment->setEnabled(comments);
}

} // namespace vl
