#pragma once

#include "dataset.h"
#include "value.h"

#include <QWidget>

class Connection;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;

namespace vl {

class DataGrid;
class TfCAGroupSelect;
class TfReprList;

// Saves a counteragent with its comments and contacts in one server transaction: ContrAgentAdd
// (id -1) or ContrAgentEdit, then the comment and contact rows stamped with the id. Any failure
// rolls everything back, gives the id its old value and returns false; the detail rows stay
// pending so that a second save sends them again.
bool SaveContrAgent(Connection &connection, int &id, const Value &business, ClientDataSet &record,
                    ClientDataSet &comments, ClientDataSet &contacts);

// The counteragent's pages: "Свойства", "Контакты", "Комментарии" and "Представители".
// Contacts and comments are edited in the frame's datasets and reach the server with the save.
class TfCntrAgentProp : public QWidget {
    Q_OBJECT

public:
    explicit TfCntrAgentProp(QWidget *parent = nullptr);
    ~TfCntrAgentProp() override;

    // id -1: a new counteragent of the business (and group) given.
    void LoadFrame(int id, int business, bool isOwn, const Value &group);
    QString caption() const { return m_caption; }
    int id() const { return m_id; }
    int business() const { return m_business; }
    // Writes the controls into the record, checks and confirms; false keeps the dialog open.
    bool Validate();
    bool Save();

    void NewContact();
    void EditContactRow();
    void DeleteContact();
    void MailContact();
    void NewComment();
    void EditCommentRow();
    void DeleteComment();

    QTabWidget *pcCA;
    QWidget *tsProp;
    QLabel *lbCode;
    QLineEdit *DBEdit1;
    TfCAGroupSelect *fCAGroupSelect1;
    QCheckBox *cbShowInRoot;
    QCheckBox *cbDisabled;
    QPlainTextEdit *mmAddr;
    QPlainTextEdit *mmDescr;
    QWidget *tsContact;
    QToolBar *tbContact;
    DataGrid *dbgContact;
    QAction *aNewContact;
    QAction *aEditContact;
    QAction *aDelContact;
    QAction *aMailContact;
    QWidget *tsComment;
    QToolBar *tbComment;
    DataGrid *dbgComment;
    QAction *aNewComment;
    QAction *aEditComment;
    QAction *aDelComment;
    QWidget *tsRepr;
    TfReprList *fReprList1;

    ClientDataSet cdsCAProp;
    ClientDataSet cdsContact;
    ClientDataSet cdsComment;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showRecord();
    void writeRecord();
    void updateActions();

    int m_id = -1;
    int m_business = 0;
    QString m_caption;
    bool m_layoutRestored = false;
    QString m_key;
};

} // namespace vl
