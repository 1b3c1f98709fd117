/*
 * Sends every message box, file dialog, modal dialog run and beep through one MessageService that
 * messages() selects: the service installed by the innermost live ScopedMessageService, or else a
 * static WidgetMessageService. The free helpers build a MessageRequest and hand it to that
 * service, so a replacement service used by tests receives the same requests the user would see.
 * prepareMessageBox turns a request into a QMessageBox with Russian button texts, and it is what
 * the real service shows.
 */
#include "messageservice.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QAbstractButton>

namespace vl {

namespace {
// Set and restored by ScopedMessageService and not owned; nested scopes form a stack through
// m_previous, so they must end in reverse order.
MessageService *g_installed = nullptr;
} // namespace

QString appTitle()
{
    return QStringLiteral("Vorlenta");
}

void prepareMessageBox(QMessageBox &box, const MessageRequest &request)
{
    box.setIcon(request.icon);
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    box.setStandardButtons(request.buttons);
    // With NoButton, QMessageBox keeps its own choice of default.
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    // The program speaks Russian whether or not Qt's own translations are installed.
    const std::pair<QMessageBox::StandardButton, const char16_t *> texts[] = {{QMessageBox::Ok, u"OK"},
                                                                              {QMessageBox::Cancel, u"Отмена"},
                                                                              {QMessageBox::Yes, u"Да"},
                                                                              {QMessageBox::No, u"Нет"},
                                                                              {QMessageBox::Abort, u"Прервать"},
                                                                              {QMessageBox::Retry, u"Повторить"},
                                                                              {QMessageBox::Ignore, u"Пропустить"},
                                                                              {QMessageBox::Close, u"Закрыть"}};
    // box.button gives null for a button the box does not show, so only the shown buttons are
    // relabelled.
    for (const auto &[button, text] : texts) {
        if (QAbstractButton *b = box.button(button))
            b->setText(QString::fromUtf16(text));
    }
}

QMessageBox::StandardButton WidgetMessageService::message(const MessageRequest &request)
{
    // The box is parented to the active window, which may be null when no window is active.
    QMessageBox box(QApplication::activeWindow());
    prepareMessageBox(box, request);
    // exec returns the value of the standard button that was clicked, which the cast turns back
    // into the enum.
    return QMessageBox::StandardButton(box.exec());
}

QString WidgetMessageService::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                           const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString WidgetMessageService::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                           const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

int WidgetMessageService::execDialog(QDialog &dialog)
{
    return dialog.exec();
}

void WidgetMessageService::beep()
{
    QApplication::beep();
}

MessageService &messages()
{
    // Constructed on the first call to messages(), whether or not a service is installed at that
    // time.
    static WidgetMessageService real;
    return g_installed ? *g_installed : real;
}

// The previous pointer is kept so that the destructor restores it, which allows scopes to nest.
ScopedMessageService::ScopedMessageService(MessageService &service) : m_previous(g_installed)
{
    g_installed = &service;
}

ScopedMessageService::~ScopedMessageService()
{
    g_installed = m_previous;
}

void showMessage(const QString &text)
{
    messageBox(text, appTitle(), QMessageBox::NoIcon);
}

void showErrorBox(const QString &text, const QString &caption)
{
    messageBox(text, caption, QMessageBox::Critical);
}

QMessageBox::StandardButton messageBox(const QString &text, const QString &caption, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return messages().message({text, caption, icon, buttons, defaultButton});
}

int execDialog(QDialog &dialog)
{
    return messages().execDialog(dialog);
}

MessageRequest yesNoQuestion(const QString &text, const QString &caption, QMessageBox::Icon icon,
                             QMessageBox::StandardButton defaultButton)
{
    return {text, caption, icon, QMessageBox::Yes | QMessageBox::No, defaultButton};
}

MessageRequest removalQuestion(const QString &text, const QString &caption, QMessageBox::Icon icon)
{
    // Defaults to No, so Enter leaves the item in place.
    return yesNoQuestion(text, caption, icon, QMessageBox::No);
}

bool ask(const MessageRequest &question)
{
    // Any other result, such as No or Cancel, counts as false.
    return messages().message(question) == QMessageBox::Yes;
}

} // namespace vl
