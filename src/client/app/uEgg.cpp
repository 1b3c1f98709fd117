/*
 * A modal about box with a clickable mail link and a credits text that scrolls upward inside a
 * fixed panel. The constructor builds the widgets and starts a 40 ms timer. Each tick calls
 * scrollStep, which moves the text label up one pixel and wraps it back below the panel.
 * textOffset reports the label's current position.
 */
#include "uEgg.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vl {

QString TEgg::contactAddress()
{
    return QStringLiteral("support@vorlenta.example");
}

TEgg::TEgg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Egg"));
    setWindowTitle(QStringLiteral("Информация о разработчиках программы"));

    auto *caption = new QLabel(QStringLiteral("Связаться с разработчиком:"), this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);

    auto *link = new QLabel(this);
    link->setObjectName(QStringLiteral("lbMail"));
    // %1 appears twice, so the single arg fills both the link target and the shown text.
    link->setText(QStringLiteral("<a href=\"mailto:%1\" style=\"color:#0000ff\">%1</a>").arg(contactAddress()));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setCursor(Qt::PointingHandCursor);
    // Activating the link hands the mailto URL to the desktop's default handler.
    connect(link, &QLabel::linkActivated, this, [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("pnScroll"));
    m_panel->setFixedSize(320, 110);
    m_panel->setAutoFillBackground(true);
    QPalette pal = m_panel->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    m_panel->setPalette(pal);
    m_text = new QLabel(m_panel);
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setText(QStringLiteral("Vorlenta\n"
                                   "АРМ Менеджера\n"
                                   "\n"
                                   "Управленческий учет торговой\n"
                                   "и производственной компании\n"
                                   "\n"
                                   "Разработка: группа разработчиков Vorlenta\n"
                                   "Клиент: C++20, Qt 6\n"
                                   "Сервер приложений: SQLite, PostgreSQL\n"
                                   "\n"
                                   "Спасибо, что работаете с нами!"));
    // Fixing the width makes adjustSize grow only the height. The text starts just below the
    // 110-pixel panel, so it scrolls in from the bottom.
    m_text->setFixedWidth(m_panel->width());
    m_text->adjustSize();
    m_text->move(0, m_panel->height());

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(link);
    layout->addWidget(m_panel, 0, Qt::AlignHCenter);
    layout->addWidget(buttons);

    m_timer = new QTimer(this);
    // One pixel every 40 ms, about 25 pixels per second.
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, &TEgg::scrollStep);
    m_timer->start();
}

void TEgg::scrollStep()
{
    // Example: with the panel 110 high and the text 200 high, y falls from 110 to -201, then jumps
    // back to 110.
    int y = m_text->y() - 1;
    // Round again from below once the last line has left the panel.
    if (y + m_text->height() < 0)
        y = m_panel->height();
    m_text->move(0, y);
}

int TEgg::textOffset() const
{
    return m_text->y();
}

} // namespace vl
