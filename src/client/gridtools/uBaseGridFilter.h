#pragma once

// The grid filter panel: a "Фильтр" drop-down of a grid's columns and, beside it, an editor for
// the chosen column's value (and an operator for numbers and dates); every change of the value
// filters the grid's dataset at once. TBaseGridFilter holds the editors and the rules of the filter
// text; TEhGridFilter (uEhGridFilter.h) binds it to a data grid.

#include "fielddef.h"

#include <QDate>
#include <QFlags>
#include <QString>
#include <QWidget>

#include <optional>

class QAction;
class QActionGroup;
class QCalendarWidget;
class QComboBox;
class QLineEdit;
class QMenu;
class QTimeEdit;
class QToolButton;

namespace vl {

class CalcEdit;
class DateEdit;

// Field kinds a panel may be told to leave alone. The set is kept; it does not narrow the
// columns the panel offers.
enum class DisableFieldType { dsbString = 0x1, dsbDate = 0x2, dsbTime = 0x4, dsbBoolean = 0x8, dsbNumeric = 0x10 };
Q_DECLARE_FLAGS(DisableFieldTypes, DisableFieldType)

// The value editor a field type gets: texts a text edit, numbers a number edit, dates a date edit,
// times a time edit, Booleans the yes/no list; small and large integers, decimals and the rest none.
enum class GridFilterEditor { None, Text, Number, Date, Time, YesNo };
GridFilterEditor GridFilterEditorFor(FieldType type);

// What the editors of the panel hold.
struct GridFilterValue {
    QString text;                 // the text editor, as typed
    std::optional<double> number; // the number editor; none (or 0, shown empty) adds no condition
    QDate date;                   // the date editor; null when empty
    QString op = QStringLiteral("=");
    bool opShown = false; // the operator box is shown (number and date editors)
    int yesNo = 0;        // 0 "Все", 1 "Не отмеченные", 2 "Отмеченные"
};

// The condition on the field for its editor's value; empty when the value adds none. Texts match
// anywhere in the field without regard to case; a float "=" is a band of ±0.005 around the value;
// a date "=" is its whole day, "<=" everything up to the end of the day.
QString GridFilterCondition(const QString &fieldName, FieldType type, const GridFilterValue &value);

// The dataset's filter text: "1=1", then " and (" condition ")" when a column with an editor is
// chosen and its value makes one, then the fixed extra filter.
QString GridFilterText(bool columnWithEditor, const QString &condition, const QString &defFilter);

class TBaseGridFilter : public QWidget {
    Q_OBJECT

public:
    explicit TBaseGridFilter(QWidget *parent = nullptr);
    ~TBaseGridFilter() override;

    QString Caption() const;
    void SetCaption(const QString &caption);
    // An extra filter expression always added; setting it filters again.
    const QString &DefFilter() const { return m_defFilter; }
    void SetDefFilter(const QString &filter);
    DisableFieldTypes DisableFieldType() const { return m_disabled; }
    void SetDisableFieldType(DisableFieldTypes types);

    // Filters the dataset with the chosen column's value and the extra filter.
    virtual void ApplyFilter() = 0;
    // Chooses the column with this title caption (an empty caption chooses none), shows its
    // editor and filters.
    virtual void SelectColumn(const QString &caption) = 0;
    virtual void BuildColumnMenu() = 0;
    // Empties the editors and puts the operator back to "=".
    virtual void ResetValue();

    QToolButton *Button() const { return m_button; }
    QMenu *ColumnMenu() const { return m_menu; }
    QComboBox *OperatorBox() const { return m_operator; }
    // The editors, created on first use (nullptr before).
    QLineEdit *TextEditor() const { return m_text; }
    CalcEdit *NumberEditor() const { return m_number; }
    DateEdit *DateEditor() const { return m_date; }
    QTimeEdit *TimeEditor() const { return m_time; }
    QComboBox *YesNoEditor() const { return m_yesNo; }
    // The editor shown now; None when no column with an editor is chosen.
    GridFilterEditor CurrentEditor() const { return m_current; }
    GridFilterValue Value() const;

protected:
    // Shows the editor of that kind (and the operator box for numbers and dates) in place of the
    // current one.
    void ShowEditor(GridFilterEditor kind);
    void HideEditor();
    void Relayout();
    // The button's caption red while a condition filters, else the window text's colour.
    void MarkButton(bool active);
    // A click on an item of the column menu: `caption` is the column's title caption, empty for
    // "Показывать все".
    void MenuItemClicked(const QString &caption);
    // Empties the column menu but for "Показывать все", which it checks.
    void ClearColumnMenu();
    // The radio item of a column under its title levels, sub-menus made or found on the way.
    QAction *AddColumnItem(const QStringList &levels, int tag, const QString &caption, const QString &fieldName);
    // A column item at the menu's top level showing this field; nullptr when there is none.
    QAction *TopLevelItemForField(const QString &fieldName) const;
    // The column item of this title caption, at any level; nullptr when there is none.
    QAction *ItemForCaption(const QString &caption) const;

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *editorWidget(GridFilterEditor kind) const;
    QWidget *makeEditor(GridFilterEditor kind);
    void editorChanged();

    QString m_defFilter;
    DisableFieldTypes m_disabled;
    QToolButton *m_button;
    QMenu *m_menu;
    QActionGroup *m_items;
    QComboBox *m_operator;
    QLineEdit *m_text = nullptr;
    CalcEdit *m_number = nullptr;
    DateEdit *m_date = nullptr;
    QCalendarWidget *m_calendar = nullptr; // the date editor's, owned by it
    QTimeEdit *m_time = nullptr;
    QComboBox *m_yesNo = nullptr;
    GridFilterEditor m_current = GridFilterEditor::None;
    bool m_quiet = false; // editors change without filtering (a reset)
};

} // namespace vl

Q_DECLARE_OPERATORS_FOR_FLAGS(vl::DisableFieldTypes)
