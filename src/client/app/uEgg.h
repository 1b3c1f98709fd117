#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace vl {

// Who made the program and how to reach them, with a text that scrolls in a loop.
class TEgg : public QDialog {
    Q_OBJECT

public:
    static QString contactAddress();

    explicit TEgg(QWidget *parent = nullptr);

    // One step of the scrolling text (the timer's tick); public so that a test can step it.
    void scrollStep();
    int textOffset() const;

private:
    QWidget *m_panel;
    QLabel *m_text;
    QTimer *m_timer;
};

} // namespace vl
