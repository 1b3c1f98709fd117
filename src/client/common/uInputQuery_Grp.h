#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace vl {

// The name of a group.
class TFrmuInputQuery_Grp : public QDialog {
    Q_OBJECT

public:
    TFrmuInputQuery_Grp(QWidget *parent, const QString &caption);

    QLineEdit *edName() const { return m_name; }
    void accept() override;

private:
    QLineEdit *m_name;
    QCheckBox *m_showInRoot;
};

// Asks for a group's name. The show-in-root choice is not offered: it comes back as it went in.
bool InputGroupName(const QString &caption, QString &name, bool &showInRoot);

} // namespace vl
