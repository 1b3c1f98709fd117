#pragma once

#include <QApplication>

namespace vl {

// The program's application object. An error that escapes an event handler is shown by the
// default error handler instead of ending the program; commands catch their own errors first
// (runGuarded), so this is the last resort.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace vl
