#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

namespace vl {

// The application title: caption of the default error box, the login dialog and confirmations.
QString appTitle();

struct MessageRequest {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// The one seam through which the client talks to the user outside its own windows: message
// boxes, file dialogs, beeps and the running of modal dialogs. Tests install their own service
// and answer every message and dialog without a human.
class MessageService {
public:
    virtual ~MessageService() = default;

    virtual QMessageBox::StandardButton message(const MessageRequest &request) = 0;
    // An empty result means cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    // Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
    virtual int execDialog(QDialog &dialog) = 0;
    virtual void beep() = 0;
};

// The real thing: QMessageBox, QFileDialog, QDialog::exec.
class WidgetMessageService : public MessageService {
public:
    QMessageBox::StandardButton message(const MessageRequest &request) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    int execDialog(QDialog &dialog) override;
    void beep() override;
};

// The service in use; a WidgetMessageService unless one was installed.
MessageService &messages();

// Installs a service for its lifetime and puts the previous one back afterwards.
class ScopedMessageService {
public:
    explicit ScopedMessageService(MessageService &service);
    ~ScopedMessageService();
    ScopedMessageService(const ScopedMessageService &) = delete;
    ScopedMessageService &operator=(const ScopedMessageService &) = delete;

private:
    MessageService *m_previous;
};

// A plain message: the application title as caption, no icon, OK only.
void showMessage(const QString &text);
// An error box: error icon, OK only.
void showErrorBox(const QString &text, const QString &caption);
QMessageBox::StandardButton messageBox(const QString &text, const QString &caption, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// A modal dialog through the seam.
int execDialog(QDialog &dialog);

// Yes/No questions, built as values so that window rules can return them and tests can read
// them. The default button is always stated: Enter answers with it.
MessageRequest yesNoQuestion(const QString &text, const QString &caption, QMessageBox::Icon icon,
                             QMessageBox::StandardButton defaultButton);
// A question whose "Да" deletes or removes something defaults to "Нет", so that Enter keeps it.
MessageRequest removalQuestion(const QString &text, const QString &caption,
                               QMessageBox::Icon icon = QMessageBox::Question);
// Asks through the seam; true when the answer is "Да".
bool ask(const MessageRequest &question);

// The message box the real service shows for a request: icon, texts, buttons in Russian, and
// the default button.
void prepareMessageBox(QMessageBox &box, const MessageRequest &request);

} // namespace vl
