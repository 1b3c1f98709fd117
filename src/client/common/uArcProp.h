#pragma once

#include "arcproprules.h"

#include <QDialog>

class QDoubleSpinBox;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;

namespace vl {

class DataGrid;

// "Настройка списка операций": which columns of a grid are shown and in which order, and how many
// stay frozen. Changes reach the grid on OK only; the owning window keeps the layout.
class TArcProp : public QDialog {
    Q_OBJECT

public:
    explicit TArcProp(QWidget *parent = nullptr);
    ~TArcProp() override;

    // Fills the list from the grid and the spin edit from the frozen count (0 when negative).
    void Load(const DataGrid &grid, int frozen);
    // The list as it stands.
    QList<ColumnItem> items() const;
    int frozen() const;

    QToolButton *btnUp;
    QToolButton *btnDown;
    QPushButton *btnCheckAll;
    QPushButton *btnUncheckAll;
    QListWidget *ListBox1;
    QWidget *pnlBottom;
    QDoubleSpinBox *edFrozen;
    QPushButton *btnOk;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void setItems(const QList<ColumnItem> &items, int current);
    void updateLook();
    void move(bool up);

    bool m_placed = false;
};

// Opens the dialog over the active window for the grid; on OK applies the list and the frozen
// count to the grid, writes the count back and returns true. `caption` empty keeps the dialog's.
bool ShowColumnSettings(DataGrid *grid, int &frozen, const QString &caption, bool showBottom);

} // namespace vl
