/*
 * Turns a column's editor value into a dataset filter expression and builds the panel's shared
 * widgets. The free functions map a field type to an editor kind, build one condition from a
 * GridFilterValue, and wrap it into the full filter text. TBaseGridFilter owns the column
 * drop-down, the operator box and editors that are created on first use. Menu items are QActions
 * that carry a column's title level, caption, field and visible position as dynamic properties,
 * and the lookup helpers read these back. Each editor's change signal goes through editorChanged
 * to the subclass's ApplyFilter, except while m_quiet is set during a reset.
 */
#include "uBaseGridFilter.h"

#include "common/calcedit.h"
#include "common/dateedit.h"

#include "convert.h"

#include <QAction>
#include <QActionGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QToolButton>

namespace vl {

namespace {

// Fixed pixel widths; Relayout places the button, the operator box and the editor left to right by
// these widths, with a 1-pixel gap between them.
constexpr int kButtonWidth = 70;
constexpr int kOperatorWidth = 40;
constexpr int kYesNoWidth = 90;
const char *const kLevel = "vlLevel";     // the title level an item stands for, as written
const char *const kCaption = "vlCaption"; // a column item's whole title caption
const char *const kField = "vlField";     // a column item's field name
// The show-all item gets -1 here, and both lookups skip it because they require a tag of 0 or
// more.
const char *const kTag = "vlTag";         // a column item's position among the visible columns

// A text inside quotes of a filter expression: a quote is written twice.
QString quoted(const QString &text)
{
    // For O'Neil this gives O''Neil, so the quote does not end the literal inside the expression.
    QString s = text;
    s.replace(u'\'', QStringLiteral("''"));
    return s;
}

QString dateText(const QDate &date)
{
    // Two-digit day and month and a four-digit year, dot-separated; GridFilterCondition puts the
    // result inside quotes as a literal.
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString menuText(const QString &level)
{
    // QMenu treats & as a mnemonic marker, so each one is doubled to show it as written: a level
    // R&D shows as R&D instead of underlining D.
    QString s = level;
    s.replace(u'&', QStringLiteral("&&"));
    return s;
}

} // namespace

// SmallInt, LargeInt, Bcd and Blob fall to the final return and get None, so their columns show no
// editor and add no condition.
GridFilterEditor GridFilterEditorFor(FieldType type)
{
    switch (type) {
    case FieldType::String:
    case FieldType::Memo: return GridFilterEditor::Text;
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Float:
    case FieldType::Currency: return GridFilterEditor::Number;
    case FieldType::Date:
    case FieldType::DateTime: return GridFilterEditor::Date;
    case FieldType::Time: return GridFilterEditor::Time;
    case FieldType::Boolean: return GridFilterEditor::YesNo;
    case FieldType::SmallInt:
    case FieldType::LargeInt:
    case FieldType::Bcd:
    case FieldType::Blob: break;
    }
    return GridFilterEditor::None;
}

QString GridFilterCondition(const QString &f, FieldType type, const GridFilterValue &v)
{
    // The switch is on the editor kind, not the field type, so Time and None fields yield no
    // condition whatever the value holds.
    switch (GridFilterEditorFor(type)) {
    case GridFilterEditor::Text: {
        if (v.text.trimmed().isEmpty())
            return QString();
        // The text is upper-cased before quoting, so the UPPER() branches match regardless of
        // case, while the plain branches compare the field as stored. For field NAME and text ab
        // the result is NAME LIKE '%AB%' OR NAME='AB' OR UPPER(NAME) LIKE '%AB%' OR
        // UPPER(NAME)='AB'.
        const QString t = quoted(v.text.toUpper());
        return f + QStringLiteral(" LIKE '%") + t + QStringLiteral("%'") + QStringLiteral(" OR ") + f
               + QStringLiteral("='") + t + QStringLiteral("'") + QStringLiteral(" OR UPPER(") + f
               + QStringLiteral(") LIKE '%") + t + QStringLiteral("%'") + QStringLiteral(" OR UPPER(") + f
               + QStringLiteral(")='") + t + QStringLiteral("'");
    }
    case GridFilterEditor::Number: {
        // A zero is treated like an empty editor, so no filter for exactly 0 can be set from here.
        if (!v.number || *v.number == 0)
            return QString();
        const QChar sep = systemDecimalSeparator();
        // While the operator box is hidden, the comparison is always equality.
        const QString op = v.opShown ? v.op : QStringLiteral("=");
        // Non-integer equality becomes a band so that stored fractions still match: 12.5 gives
        // F>=12.495 AND F<=12.505.
        if (!isIntegerField(type) && op == u"=")
            return f + QStringLiteral(">=") + floatToText(*v.number - 0.005, sep) + QStringLiteral(" AND ") + f
                   + QStringLiteral("<=") + floatToText(*v.number + 0.005, sep);
        // Integer fields, and any operator other than =, compare directly: >= with 7 gives F>=7.
        return f + op + floatToText(*v.number, sep);
    }
    case GridFilterEditor::Date: {
        // A null date, an invalid date and DateEdit's zero date all count as empty.
        if (v.date.isNull() || !v.date.isValid() || v.date == DateEdit::zeroDate())
            return QString();
        const QString day = dateText(v.date);
        const QString next = dateText(v.date.addDays(1));
        if (v.opShown && v.op != u"=") {
            // Up to the end of the day: before the next one begins.
            if (v.op == u"<=")
                return f + QStringLiteral("<'") + next + QStringLiteral("'");
            // The remaining operators compare with the start of the day as written, e.g. >= gives
            // F>='<day>'.
            return f + v.op + QStringLiteral("'") + day + QStringLiteral("'");
        }
        // Equality covers the half-open day from its start up to the next day's start, so a value
        // with a time of day still matches its date.
        return f + QStringLiteral(">='") + day + QStringLiteral("' AND ") + f + QStringLiteral("<'") + next
               + QStringLiteral("'");
    }
    case GridFilterEditor::YesNo:
        // Index 2 selects nonzero values and index 1 zero values; index 0 adds nothing.
        if (v.yesNo == 2)
            return f + QStringLiteral("<>0");
        if (v.yesNo == 1)
            return f + QStringLiteral("=0");
        return QString();
    case GridFilterEditor::Time:
    case GridFilterEditor::None: break;
    }
    return QString();
}

QString GridFilterText(bool columnWithEditor, const QString &condition, const QString &defFilter)
{
    // The leading 1=1 keeps the expression valid when nothing follows it, and lets each later part
    // begin with "and".
    QString text = QStringLiteral("1=1");
    if (!columnWithEditor)
        return defFilter.isEmpty() ? text : text + QStringLiteral(" AND ") + defFilter;
    if (!condition.isEmpty())
        text += QStringLiteral(" and (") + condition + u')';
    // A blank defFilter adds nothing. Each part is parenthesised so that an OR inside it, as in
    // the text condition, cannot bind with the other parts.
    if (!defFilter.trimmed().isEmpty())
        text += QStringLiteral(" and (") + defFilter.trimmed() + u')';
    return text;
}

// Creates the widgets that always exist; the value editors come later from makeEditor.
TBaseGridFilter::TBaseGridFilter(QWidget *parent) : QWidget(parent)
{
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("btnFilter"));
    m_button->setText(QStringLiteral("Фильтр"));
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pmColumns"));
    m_button->setMenu(m_menu);
    m_items = new QActionGroup(this);
    // Exclusive, so checking one column item unchecks the others and the menu shows a single
    // chosen column.
    m_items->setExclusive(true);

    m_operator = new QComboBox(this);
    m_operator->setObjectName(QStringLiteral("cbOperator"));
    m_operator->addItems({QStringLiteral("="), QStringLiteral(">="), QStringLiteral("<="), QStringLiteral("<>")});
    m_operator->setFixedWidth(kOperatorWidth);
    // Stays hidden until ShowEditor picks a number or date editor; Value reports its visibility as
    // opShown.
    m_operator->hide();
    // Changing the operator refilters through the same path as an editor change, so m_quiet and
    // the None check apply to it too.
    connect(m_operator, &QComboBox::currentIndexChanged, this, [this] { editorChanged(); });

    // The menu is built as it opens: the grid's dataset may open after the panel is placed, and
    // the grid's columns may be shown, hidden or retitled since (a business names its own).
    connect(m_menu, &QMenu::aboutToShow, this, [this] { BuildColumnMenu(); });
    // Seeds the menu with the show-all item so that it has a checked entry before its first
    // opening.
    ClearColumnMenu();
    // One pixel taller than the button; Relayout gives the children the height minus one.
    setFixedHeight(m_button->sizeHint().height() + 1);
    Relayout();
}

TBaseGridFilter::~TBaseGridFilter() = default;

QString TBaseGridFilter::Caption() const
{
    return m_button->text();
}

void TBaseGridFilter::SetCaption(const QString &caption)
{
    m_button->setText(caption);
}

void TBaseGridFilter::SetDefFilter(const QString &filter)
{
    m_defFilter = filter;
    // Filters at once, so the new extra filter takes effect without any editor change.
    ApplyFilter();
}

void TBaseGridFilter::SetDisableFieldType(DisableFieldTypes types)
{
    m_disabled = types;
    BuildColumnMenu();
}

void TBaseGridFilter::ResetValue()
{
    // With m_quiet set, each clear below does not reach ApplyFilter through editorChanged, so
    // emptying the editors does not filter once per editor.
    m_quiet = true;
    if (m_text)
        m_text->clear();
    if (m_number)
        m_number->clear();
    if (m_date)
        m_date->clearDate();
    // Index 0 is "=", the first item added in the constructor.
    m_operator->setCurrentIndex(0);
    m_quiet = false;
}

GridFilterValue TBaseGridFilter::Value() const
{
    // Reads from whichever editors exist, whether or not they are shown; GridFilterCondition uses
    // only the member that matches the editor kind.
    GridFilterValue v;
    if (m_text)
        v.text = m_text->text();
    if (m_number)
        v.number = m_number->value();
    // An emptied date edit leaves date null, which GridFilterCondition treats as adding no
    // condition.
    if (m_date && !m_date->isEmpty())
        v.date = m_date->date();
    if (m_yesNo)
        v.yesNo = m_yesNo->currentIndex();
    v.op = m_operator->currentText();
    // isHidden reports only an explicit hide, so the result stays right even while the panel
    // itself is not visible, unlike isVisible.
    v.opShown = !m_operator->isHidden();
    return v;
}

// Returns nullptr for None and for any kind whose editor has not been created yet.
QWidget *TBaseGridFilter::editorWidget(GridFilterEditor kind) const
{
    switch (kind) {
    case GridFilterEditor::Text: return m_text;
    case GridFilterEditor::Number: return m_number;
    case GridFilterEditor::Date: return m_date;
    case GridFilterEditor::Time: return m_time;
    case GridFilterEditor::YesNo: return m_yesNo;
    case GridFilterEditor::None: break;
    }
    return nullptr;
}

QWidget *TBaseGridFilter::makeEditor(GridFilterEditor kind)
{
    // Each editor is created at most once and then reused, so its value survives being hidden and
    // shown again.
    if (QWidget *w = editorWidget(kind))
        return w;
    switch (kind) {
    case GridFilterEditor::Text:
        m_text = new QLineEdit(this);
        m_text->setObjectName(QStringLiteral("edText"));
        m_text->setFixedWidth(140);
        m_text->setClearButtonEnabled(true);
        connect(m_text, &QLineEdit::textChanged, this, [this] { editorChanged(); });
        return m_text;
    case GridFilterEditor::Number:
        m_number = new CalcEdit(this);
        m_number->setObjectName(QStringLiteral("edNumber"));
        m_number->setFixedWidth(100);
        // Every text change refilters at once, just as in the text editor.
        connect(m_number, &QLineEdit::textChanged, this, [this] { editorChanged(); });
        return m_number;
    case GridFilterEditor::Date: {
        m_date = new DateEdit(this);
        m_date->setObjectName(QStringLiteral("edDate"));
        m_date->setFixedWidth(110);
        m_date->setCalendarPopup(true);
        // Starts empty rather than on a default date, so a new date editor adds no condition.
        m_date->clearDate();
        // The date is picked in the calendar, not typed; Delete empties it again.
        if (auto *line = m_date->findChild<QLineEdit *>())
            line->setReadOnly(true);
        // The calendar is watched so that eventFilter can move its page when it is shown; the edit
        // itself is watched for Delete and Backspace.
        m_calendar = m_date->calendarWidget();
        m_calendar->installEventFilter(this);
        m_date->installEventFilter(this);
        connect(m_date, &QDateEdit::dateChanged, this, [this] { editorChanged(); });
        return m_date;
    }
    case GridFilterEditor::Time:
        m_time = new QTimeEdit(this);
        m_time->setObjectName(QStringLiteral("edTime"));
        m_time->setFixedWidth(80);
        connect(m_time, &QTimeEdit::timeChanged, this, [this] { editorChanged(); });
        return m_time;
    case GridFilterEditor::YesNo:
        m_yesNo = new QComboBox(this);
        m_yesNo->setObjectName(QStringLiteral("cbYesNo"));
        m_yesNo->addItems({QStringLiteral("Все"), QStringLiteral("Не отмеченные"), QStringLiteral("Отмеченные")});
        m_yesNo->setFixedWidth(kYesNoWidth);
        connect(m_yesNo, &QComboBox::currentIndexChanged, this, [this] { editorChanged(); });
        return m_yesNo;
    case GridFilterEditor::None: break;
    }
    return nullptr;
}

void TBaseGridFilter::ShowEditor(GridFilterEditor kind)
{
    // The old editor is hidden only when a different kind is asked for, so asking for the same
    // kind keeps it shown with its value.
    if (QWidget *old = editorWidget(m_current); old && m_current != kind)
        old->hide();
    m_current = kind;
    // For None this also hides the box.
    m_operator->setVisible(kind == GridFilterEditor::Number || kind == GridFilterEditor::Date);
    // None creates no widget, so only the operator update and Relayout take effect.
    if (QWidget *w = makeEditor(kind)) {
        w->show();
        w->setFocus(); // the user types the value next
    }
    Relayout();
}

void TBaseGridFilter::HideEditor()
{
    // The editors keep their values; ResetValue is what clears them.
    if (QWidget *w = editorWidget(m_current))
        w->hide();
    m_operator->hide();
    m_current = GridFilterEditor::None;
    Relayout();
}

bool TBaseGridFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (m_date && watched == m_date && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both keys empty the date because its line edit is read-only; returning true keeps the
        // key away from the edit.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            m_date->clearDate();
            return true;
        }
    }
    // An empty date would open the calendar on its zero date, December 1899: open today's month.
    if (m_calendar && watched == m_calendar && event->type() == QEvent::Show && m_date->isEmpty()) {
        const QDate today = QDate::currentDate();
        m_calendar->setCurrentPage(today.year(), today.month());
    }
    // Other events pass on, so the calendar still shows and the edit still gets its remaining
    // keys.
    return QWidget::eventFilter(watched, event);
}

void TBaseGridFilter::editorChanged()
{
    // This skips changes made during a reset, and changes while no column with an editor is
    // chosen, such as the operator index being set back to 0.
    if (!m_quiet && m_current != GridFilterEditor::None)
        ApplyFilter();
}

// Lays out from left to right. With the operator shown and the 100-pixel number edit, the button
// takes 0..69, the operator 71..110 and the edit starts at 112, so x ends at 213 and the width is
// 212.
void TBaseGridFilter::Relayout()
{
    // Never less than one pixel high, even before the widget has a real size.
    const int h = std::max(1, height() - 1);
    m_button->setGeometry(0, 0, kButtonWidth, h);
    int x = kButtonWidth + 1;
    if (!m_operator->isHidden()) {
        m_operator->setGeometry(x, 0, kOperatorWidth, h);
        x += kOperatorWidth + 1;
    }
    if (QWidget *w = editorWidget(m_current)) {
        w->setGeometry(x, 0, w->width(), h);
        x += w->width() + 1;
    }
    // Drops the gap that was added after the last widget.
    setFixedWidth(x - 1);
}

void TBaseGridFilter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The children's heights follow height(), so every resize lays them out again.
    Relayout();
}

void TBaseGridFilter::MarkButton(bool active)
{
    // A disabled panel keeps the style's grey.
    QPalette pal = m_button->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // When off, the colour comes from the style's standard palette rather than the previous
        // palette, so the red is fully undone.
        const QColor text =
            active ? QColor(Qt::red) : m_button->style()->standardPalette().color(group, QPalette::WindowText);
        pal.setColor(group, QPalette::ButtonText, text);
        pal.setColor(group, QPalette::WindowText, text);
    }
    m_button->setPalette(pal);
}

void TBaseGridFilter::MenuItemClicked(const QString &caption)
{
    // Any previous editor is hidden and emptied before the new choice, so a value typed for one
    // column never carries over to another.
    if (m_current != GridFilterEditor::None) {
        HideEditor();
        ResetValue();
    }
    // The operator is hidden even when no editor was shown.
    m_operator->hide();
    // An empty caption means show-all; the button is unmarked here before SelectColumn is told.
    if (caption.isEmpty())
        MarkButton(false);
    SelectColumn(caption);
}

void TBaseGridFilter::ClearColumnMenu()
{
    m_menu->clear();
    // Clearing drops the sub-menus' items, not the sub-menus themselves.
    for (QMenu *sub : m_menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        delete sub;
    // Old items leave the exclusive group so that they no longer take part in its checking or its
    // caption lookups.
    for (QAction *a : m_items->actions())
        m_items->removeAction(a);
    QAction *all = m_menu->addAction(QStringLiteral("Показывать все"));
    all->setObjectName(QStringLiteral("miShowAll"));
    all->setCheckable(true);
    all->setChecked(true);
    all->setProperty(kTag, -1);
    m_items->addAction(all);
    // The show-all item passes an empty caption, which MenuItemClicked treats as choosing no
    // column.
    connect(all, &QAction::triggered, this, [this] { MenuItemClicked(QString()); });
}

QAction *TBaseGridFilter::AddColumnItem(const QStringList &levels, int tag, const QString &caption,
                                        const QString &fieldName)
{
    // Walks the title levels: each level but the last names a sub-menu, found by its kLevel
    // property or made new, and the last names the checkable item. For levels Sales and Qty, this
    // finds or makes a sub-menu Sales and then an item Qty inside it. An existing item on the same
    // path is reused and its properties overwritten, so two columns with identical titles share
    // one item and the later one's tag and field win.
    QMenu *menu = m_menu;
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const bool last = i == levels.size() - 1;
        QAction *found = nullptr;
        for (QAction *a : menu->actions()) {
            // A level matches only an entry of the right kind, a sub-menu for inner levels and a
            // plain item for the last, so a column titled like a group does not land in that
            // group.
            if (a->property(kLevel).toString() == levels[i] && (last ? !a->menu() : a->menu() != nullptr)) {
                found = a;
                break;
            }
        }
        if (!last) {
            if (!found) {
                QMenu *sub = menu->addMenu(menuText(levels[i]));
                found = sub->menuAction();
                // The level is kept as written, because the shown text has its & doubled by
                // menuText.
                found->setProperty(kLevel, levels[i]);
            }
            menu = found->menu();
            continue;
        }
        if (!found) {
            found = menu->addAction(menuText(levels[i]));
            found->setProperty(kLevel, levels[i]);
            found->setCheckable(true);
            m_items->addAction(found);
            connect(found, &QAction::triggered, this,
                    [this, found] { MenuItemClicked(found->property(kCaption).toString()); });
        }
        found->setProperty(kTag, tag);
        found->setProperty(kCaption, caption);
        found->setProperty(kField, fieldName);
        return found;
    }
    // Reached only when the list of levels is empty.
    return nullptr;
}

QAction *TBaseGridFilter::TopLevelItemForField(const QString &fieldName) const
{
    // Only direct entries of the main menu that are items rather than sub-menus, and never the
    // show-all item.
    for (QAction *a : m_menu->actions())
        if (!a->menu() && a->property(kTag).toInt() >= 0 && a->property(kField).toString() == fieldName)
            return a;
    return nullptr;
}

QAction *TBaseGridFilter::ItemForCaption(const QString &caption) const
{
    // Searches the group, which holds the items of every sub-menu; the first item with the caption
    // wins.
    for (QAction *a : m_items->actions())
        if (a->property(kTag).toInt() >= 0 && a->property(kCaption).toString() == caption)
            return a;
    return nullptr;
}

} // namespace vl
