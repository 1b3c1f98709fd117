#pragma once

#include "uDM.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vl {

// The settings dialog: the application server's host and port and, on its second panel, the
// twelve options.
class TSettings : public QDialog {
    Q_OBJECT

public:
    explicit TSettings(bool serverOnly, QWidget *parent = nullptr);

    void setValues(const QString &host, const QString &port, const TOptions &options);
    QString host() const;
    QString port() const;
    TOptions options() const;

    void accept() override; // refuses a port that is not a port number

private:
    QWidget *pnTop;
    QWidget *Panel3;
    QWidget *pnBottom;
    QLineEdit *edServer;
    QLineEdit *edPort;
    QCheckBox *cbShowSplash;
    QCheckBox *cbAReadOneObj;
    QCheckBox *cbFin;
    QCheckBox *cbWH;
    QCheckBox *cbMnf;
    QCheckBox *cbCA;
    QCheckBox *cbWare;
    QCheckBox *cbAllWares;
    QCheckBox *cbVatIn;
    QCheckBox *cbOpenDay;
    QCheckBox *cbAP;
    QCheckBox *cbArcOptim;
};

// Edits the settings of DM. On OK: the options go to the settings store, host and port to DM
// and to the INI file; in the server-only form the connection is closed. Returns whether OK
// was chosen.
bool EditSettings(bool serverOnly);

// Writes the twelve options to the settings store (throws its error) and host and port to the
// INI file (errors there are ignored).
void SaveSettings(const TOptions &options, const QString &host, const QString &port, const QString &iniPath);

} // namespace vl
