/*
 * Implements DataGrid, a table over a ClientDataSet shown in two QTableViews side by side: a
 * frozen view on the left holding the first visible columns, and a scrolling view for the rest.
 * Both views share one GridModel, which maps each grid column to a dataset field and follows the
 * dataset's row signals. They also share one QItemSelectionModel, which the grid fills from its
 * own selection state: rows, a rectangle, columns or all. GridHeader draws multi-level titles
 * split on "|", GridFooterBar draws cached footer texts, and GridDelegate hands painting to
 * paintCell. The dataset's cursor is the current row, and m_syncing and m_dataSetChanging keep the
 * view and dataset moves from feeding back into each other.
 */
#include "datagrid.h"

#include "foMyFuncEh.h"

#include "convert.h"
#include "datasetmodel.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace vl {

// The moves a view's cursor action is turned into, passed to DataGrid::moveCursorFor as an int.
enum class GridMove { Up, Down, PageUp, PageDown, Home, End, Left, Right };

// =============================================================================================
// The model: one column per grid column, whatever fields the dataset has at the moment, so that
// the header keeps its sizes, order and hidden sections across closes and re-opens.

class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(DataGrid *grid) : m_grid(grid) {}

    // Resets the model and rewires it to the new dataset. Connections to the previous dataset are
    // dropped first, so its signals no longer reach this model.
    void setDataSet(ClientDataSet *ds)
    {
        beginResetModel();
        if (m_ds)
            QObject::disconnect(m_ds, nullptr, this, nullptr);
        m_ds = ds;
        if (m_ds) {
            // A dataset reset may change its fields, so the column-to-field map is resolved again
            // inside the reset bracket.
            connect(m_ds, &ClientDataSet::reset, this, [this] {
                beginResetModel();
                resolveFields();
                m_rows = activeRows();
                endResetModel();
            });
            // Row signals arrive in begin/end pairs, and m_rows changes only at the end of each
            // pair, so rowCount matches what the views have been told.
            connect(m_ds, &ClientDataSet::rowsAboutToBeInserted, this,
                    [this](int first, int count) { beginInsertRows(QModelIndex(), first, first + count - 1); });
            connect(m_ds, &ClientDataSet::rowsInserted, this, [this](int, int count) {
                m_rows += count;
                endInsertRows();
            });
            connect(m_ds, &ClientDataSet::rowsAboutToBeRemoved, this,
                    [this](int first, int count) { beginRemoveRows(QModelIndex(), first, first + count - 1); });
            connect(m_ds, &ClientDataSet::rowsRemoved, this, [this](int, int count) {
                m_rows -= count;
                endRemoveRows();
            });
            connect(m_ds, &ClientDataSet::rowChanged, this, [this](int row) {
                // Rows outside the announced range, or a model with no columns, emit nothing.
                if (row >= 0 && row < m_rows && !m_fields.empty())
                    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            });
            connect(m_ds, &QObject::destroyed, this, [this] {
                beginResetModel();
                m_rows = 0;
                // The columns stay, so the column count is unchanged, but every column maps to no
                // field. data() and flags() then return nothing for them.
                std::fill(m_fields.begin(), m_fields.end(), -1);
                endResetModel();
            });
        }
        // The field map and the row count are both set before endResetModel, so the views read the
        // new shape.
        resolveFields();
        m_rows = activeRows();
        endResetModel();
    }

    ClientDataSet *dataSet() const { return m_ds; }

    void resolveFields()
    {
        // One slot per grid column, each -1 until resolved. A closed dataset leaves every column
        // without a field, while columnCount still equals the grid's column count.
        m_fields.assign(size_t(m_grid->columnCount()), -1);
        if (!m_ds || !m_ds->isActive())
            return;
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            const QString &name = m_grid->column(c).fieldName();
            if (!name.isEmpty())
                m_fields[size_t(c)] = m_ds->fieldIndex(name);
        }
    }

    // The dataset's field index of a column, -1 when it has none.
    int fieldIndex(int column) const
    {
        return column >= 0 && size_t(column) < m_fields.size() ? m_fields[size_t(column)] : -1;
    }

    // The model may lag behind the dataset while its controls are disabled: never read past either.
    bool validRow(int row) const
    {
        return m_ds && m_ds->isActive() && row >= 0 && row < m_rows && row < m_ds->recordCount();
    }

    // Runs after the grid has appended its column, so the new column is the last one. The map is
    // rebuilt inside the insert bracket, so columnCount grows by exactly one.
    void columnAdded()
    {
        const int c = m_grid->columnCount() - 1;
        beginInsertColumns(QModelIndex(), c, c);
        resolveFields();
        endInsertColumns();
    }

    // The field map is emptied, so columnCount drops to 0.
    void columnsCleared()
    {
        beginResetModel();
        m_fields.clear();
        endResetModel();
    }

    // Only the changed column's cells are announced; e.g. with 50 rows, rows 0 to 49 of that
    // column.
    void fieldChanged(int column)
    {
        resolveFields();
        if (m_rows > 0)
            emit dataChanged(index(0, column), index(m_rows - 1, column));
    }

    void titleChanged(int column) { emit headerDataChanged(Qt::Horizontal, column, column); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_fields.size());
    }

    QVariant data(const QModelIndex &idx, int role) const override
    {
        const int f = fieldIndex(idx.column());
        if (f < 0 || !validRow(idx.row()))
            return QVariant();
        try {
            const Field *field = m_ds->field(f);
            switch (role) {
            // Display text comes from the grid, so column display formats and field text handlers
            // apply.
            case Qt::DisplayRole: return m_grid->cellText(idx.row(), idx.column());
            case Qt::EditRole: return DataSetModel::toVariant(m_ds->valueAt(idx.row(), f));
            case Qt::CheckStateRole:
                if (field->type() != FieldType::Boolean)
                    return QVariant();
                return m_ds->valueAt(idx.row(), f).toBool() ? Qt::Checked : Qt::Unchecked;
            case Qt::TextAlignmentRole: {
                // The column's horizontal alignment wins. Without one, numeric fields go right and
                // all other fields go left.
                Qt::Alignment a = m_grid->column(idx.column()).alignment() & Qt::AlignHorizontal_Mask;
                if (!a)
                    a = field->isNumeric() ? Qt::AlignRight : Qt::AlignLeft;
                return QVariant::fromValue(a | Qt::AlignVCenter);
            }
            default: return QVariant();
            }
        } catch (const std::exception &) {
            return QVariant(); // a failing text handler must not take the view down
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        // Row headers are numbered from 1.
        if (orientation == Qt::Vertical)
            return section + 1;
        if (section < 0 || section >= m_grid->columnCount())
            return QVariant();
        return m_grid->column(section).title();
    }

    Qt::ItemFlags flags(const QModelIndex &idx) const override
    {
        if (!validRow(idx.row()) || idx.column() < 0 || idx.column() >= columnCount())
            return Qt::NoItemFlags;
        Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const int f = fieldIndex(idx.column());
        if (f < 0)
            return fl;
        const Field *field = m_ds->field(f);
        // A cell is editable only when the grid, the column, the dataset and the field all allow
        // editing and the field is not calculated.
        const bool editable = !m_grid->isReadOnly() && !m_grid->column(idx.column()).isReadOnly() && !m_ds->isReadOnly()
                              && !field->isReadOnly() && !field->isCalculated();
        if (editable)
            fl |= Qt::ItemIsEditable;
        if (editable && field->type() == FieldType::Boolean)
            fl |= Qt::ItemIsUserCheckable;
        return fl;
    }

    bool setData(const QModelIndex &idx, const QVariant &value, int role) override
    {
        const int f = fieldIndex(idx.column());
        // flags() is checked again here, so setData never writes a cell the views would refuse to
        // edit.
        if (f < 0 || !validRow(idx.row()) || !(flags(idx) & Qt::ItemIsEditable))
            return false;
        const Field &field = *m_ds->field(f);
        Value v;
        if (role == Qt::CheckStateRole) {
            if (field.type() != FieldType::Boolean)
                return false;
            // The check state arrives as an int; only Qt::Checked counts as true.
            v = Value(value.toInt() == Qt::Checked);
        } else if (role == Qt::EditRole) {
            v = valueFromEditor(value, field);
        } else {
            return false;
        }
        try {
            // The dataset is moved to the edited row first (setRecNo is 1-based, hence +1) and put
            // into edit state before the value is written.
            if (m_ds->currentRow() != idx.row())
                m_ds->setRecNo(idx.row() + 1);
            if (!m_ds->isEditing())
                m_ds->edit();
            m_ds->setValue(field.name(), v);
            return true;
        } catch (const Error &e) {
            emit m_grid->editError(e.message());
            return false;
        }
    }

    // Text typed into a cell, read the way the user writes numbers and dates. What does not
    // convert goes to the dataset as text, so that its message names the field.
    static Value valueFromEditor(const QVariant &value, const Field &field)
    {
        // Values that are not strings go through the general conversion.
        if (value.typeId() != QMetaType::QString)
            return DataSetModel::fromVariant(value, field);
        const QString text = value.toString();
        // Blank text clears the value: text fields keep the text as typed, and all other fields
        // become null.
        if (text.trimmed().isEmpty())
            return isTextField(field.type()) ? Value(text) : Value::null();
        if (field.isNumeric()) {
            // Numbers are read with the system's decimal sign; text that does not parse goes on
            // unchanged.
            if (auto d = parseFloatText(text, systemDecimalSeparator(), true))
                return Value(*d);
            return Value(text);
        }
        if (isDateField(field.type())) {
            if (auto dt = parseDateText(text))
                return Value(*dt);
            return Value(text);
        }
        return Value(text);
    }

private:
    // 0 rows while there is no dataset or the dataset is closed.
    int activeRows() const { return m_ds && m_ds->isActive() ? m_ds->recordCount() : 0; }

    DataGrid *m_grid; // the owner
    QPointer<ClientDataSet> m_ds;
    std::vector<int> m_fields; // field index by column
    int m_rows = 0;            // as last announced to the views
};

// =============================================================================================
// The title header: one or more levels; columns next to each other whose titles begin with the
// same levels share one band over them. The last level of a title is the column's own button.

class GridHeader : public QHeaderView {
public:
    // Sections are clickable (the clicks reach the grid's title handling), never stretch, and can
    // be resized down to 6 pixels.
    GridHeader(DataGrid *grid, QWidget *parent) : QHeaderView(Qt::Horizontal, parent), m_grid(grid)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
        setStretchLastSection(false);
        setMinimumSectionSize(6);
        setSectionResizeMode(QHeaderView::Interactive);
    }

    // The grid sets the height from its deepest title. geometriesChanged makes the view lay out
    // its header and viewport again.
    void setHeight(int h)
    {
        if (h == m_height)
            return;
        m_height = h;
        updateGeometry();
        emit geometriesChanged();
    }

    // The hint's height is the grid's, so every title level fits.
    QSize sizeHint() const override { return QSize(QHeaderView::sizeHint().width(), m_height); }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        // Sections beyond the grid's columns draw nothing.
        if (logical < 0 || logical >= m_grid->columnCount())
            return;
        const DataGridColumn &col = m_grid->column(logical);
        const QStringList levels = col.titleLevels();
        const int lineH = m_grid->titleLineHeight();
        QRect leaf = rect;
        // The leaf is the section minus its upper levels, which paintEvent draws as bands. E.g. a
        // title "A|B|C" with 20-pixel lines starts its leaf 40 pixels down.
        leaf.setTop(rect.top() + int(std::max<qsizetype>(levels.size() - 1, 0)) * lineH);
        drawCell(painter, leaf);

        const QString text = levels.isEmpty() ? QString() : levels.last();
        // 0 means no marker; 1 and 2 are the arrows drawn by drawMarker.
        const int marker = m_grid->sortMarker(logical);
        painter->save();
        painter->setPen(col.titleColor().isValid() ? col.titleColor() : palette().color(QPalette::ButtonText));
        const QFontMetrics fm(painter->font());
        if (col.verticalTitle()) {
            // Read from the bottom up; the marker sits under the text.
            const QRect area = leaf.adjusted(1, 3, -1, marker ? -12 : -3);
            painter->save();
            // Rotating by -90 degrees about the area's bottom-left corner makes x run upwards, so
            // the text rectangle is the area with width and height swapped.
            painter->translate(area.left(), area.bottom());
            painter->rotate(-90);
            const QRect r(0, 0, area.height(), area.width());
            painter->drawText(r, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, r.width()));
            painter->restore();
            if (marker)
                drawMarker(painter, QPoint(leaf.center().x(), leaf.bottom() - 6), marker);
        } else {
            // 14 pixels are kept at the right for the marker.
            const QRect area = leaf.adjusted(3, 1, marker ? -14 : -3, -1);
            // The text is word-wrapped only when the wrapped text fits both ways; otherwise it is
            // drawn as one elided line.
            const QRect wrapped = fm.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text);
            if (wrapped.height() <= area.height() && wrapped.width() <= area.width())
                painter->drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
            else
                painter->drawText(area, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, area.width()));
            if (marker)
                drawMarker(painter, QPoint(leaf.right() - 8, leaf.center().y()), marker);
        }
        painter->restore();
    }

    void paintEvent(QPaintEvent *event) override
    {
        // The leaf sections are drawn first, and the bands are painted over them.
        QHeaderView::paintEvent(event);
        // The bands of the upper levels, over runs of neighbouring visible columns.
        QPainter painter(viewport());
        const int lineH = m_grid->titleLineHeight();
        // depth is the largest number of levels any shown title has. Bands exist for every level
        // except the last.
        int depth = 1;
        std::vector<std::pair<int, QStringList>> shown; // logical, levels; display order
        for (int v = 0; v < count(); ++v) {
            const int logical = logicalIndex(v);
            if (isSectionHidden(logical) || logical >= m_grid->columnCount())
                continue;
            shown.emplace_back(logical, m_grid->column(logical).titleLevels());
            depth = std::max(depth, int(shown.back().second.size()));
        }
        // At each level, a band covers a maximal run of adjacent shown columns whose titles agree
        // on every level up to this one and go deeper. E.g. the titles "Sum|Q1", "Sum|Q2" and
        // "Rate" give one "Sum" band over the first two columns at level 0.
        for (int level = 0; level < depth - 1; ++level) {
            size_t i = 0;
            while (i < shown.size()) {
                const QStringList &lv = shown[i].second;
                // A title that ends at or above this level has its leaf here, not a band.
                if (lv.size() <= level + 1) {
                    ++i;
                    continue;
                }
                size_t j = i + 1;
                while (j < shown.size() && shown[j].second.size() > level + 1
                       && std::equal(lv.begin(), lv.begin() + level + 1, shown[j].second.begin()))
                    ++j;
                const int x0 = sectionViewportPosition(shown[i].first);
                const int x1 = sectionViewportPosition(shown[j - 1].first) + sectionSize(shown[j - 1].first);
                const QRect band(x0, level * lineH, x1 - x0, lineH);
                // Only bands that touch the repainted area are drawn.
                if (band.intersects(event->rect())) {
                    drawCell(&painter, band);
                    painter.setPen(palette().color(QPalette::ButtonText));
                    const QRect area = band.adjusted(3, 0, -3, 0);
                    painter.drawText(area, Qt::AlignCenter,
                                     painter.fontMetrics().elidedText(lv.at(level), Qt::ElideRight, area.width()));
                }
                i = j;
            }
        }
    }

private:
    // Draws an empty, raised section in the current style. The text is cleared so that the style
    // draws no title.
    void drawCell(QPainter *painter, const QRect &rect) const
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.state |= QStyle::State_Raised | QStyle::State_Enabled;
        opt.position = QStyleOptionHeader::Middle;
        opt.text.clear();
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    }

    // 1: descending, a down arrow; 2: ascending, an up arrow.
    void drawMarker(QPainter *painter, QPoint centre, int marker) const
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        QPainterPath path;
        if (marker == 1) {
            path.moveTo(centre.x() - 4, centre.y() - 2);
            path.lineTo(centre.x() + 4, centre.y() - 2);
            path.lineTo(centre.x(), centre.y() + 3);
        } else {
            path.moveTo(centre.x() - 4, centre.y() + 2);
            path.lineTo(centre.x() + 4, centre.y() + 2);
            path.lineTo(centre.x(), centre.y() - 3);
        }
        path.closeSubpath();
        painter->drawPath(path);
        painter->restore();
    }

    DataGrid *m_grid; // the owner
    int m_height = 24;
};

// =============================================================================================
// Footer rows under one of the two views, following its columns and its sideways scrolling.

class GridFooterBar : public QWidget {
public:
    GridFooterBar(DataGrid *grid, QTableView *view) : QWidget(grid), m_grid(grid), m_view(view)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // One default row height per footer row, plus one pixel for the bottom line.
    QSize sizeHint() const override { return QSize(100, m_grid->footerRowCount() * m_grid->defaultRowHeight() + 1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        const QHeaderView *h = m_view->horizontalHeader();
        const int rh = m_grid->defaultRowHeight();
        // The view's viewport starts inside the view, so section positions are shifted by its x to
        // line up with the cells above.
        const int x0 = m_view->viewport()->geometry().x();
        const QColor line = palette().color(QPalette::Mid);
        for (int v = 0; v < h->count(); ++v) {
            const int logical = h->logicalIndex(v);
            if (h->isSectionHidden(logical) || logical >= m_grid->columnCount())
                continue;
            const int x = x0 + h->sectionViewportPosition(logical);
            const int w = h->sectionSize(logical);
            // Sections lying wholly outside the bar are skipped.
            if (x + w < 0 || x > width())
                continue;
            const DataGridColumn &col = m_grid->column(logical);
            for (int r = 0; r < m_grid->footerRowCount(); ++r) {
                const QRect cell(x, r * rh, w, rh);
                p.setPen(line);
                p.drawLine(cell.topRight(), cell.bottomRight());
                p.drawLine(cell.bottomLeft(), cell.bottomRight());
                const QString text = m_grid->footerText(r, logical);
                // Empty footers still get their grid lines.
                if (text.isEmpty())
                    continue;
                const GridFooter f = col.footer(r);
                Qt::Alignment a = f.alignment & Qt::AlignHorizontal_Mask;
                // A footer without an alignment of its own goes right when its field is numeric or
                // when it is a sum or a count; otherwise it goes left.
                if (!a) {
                    const Field *field = col.field();
                    a = (field && field->isNumeric()) || f.kind == GridFooter::Kind::Sum
                                || f.kind == GridFooter::Kind::Count
                            ? Qt::AlignRight
                            : Qt::AlignLeft;
                }
                const QRect area = cell.adjusted(3, 0, -4, 0);
                QFont font = this->font();
                font.setBold(f.bold);
                p.setFont(font);
                p.setPen(palette().color(QPalette::ButtonText));
                p.drawText(area, a | Qt::AlignVCenter, p.fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
            }
        }
    }

private:
    DataGrid *m_grid;   // the owner
    QTableView *m_view; // the view whose columns this follows; a sibling
};

// =============================================================================================
// The delegate: the grid draws every cell itself; editing goes through a line edit, and Boolean
// cells toggle on a click or the space bar.

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_grid->paintCell(painter, option, index.row(), index.column());
    }

    // Used by a double click on a title's edge: the column fits its widest shown text.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The extra 10 pixels cover the cell's insets on both sides.
        const int w = option.fontMetrics.horizontalAdvance(m_grid->cellText(index.row(), index.column())) + 10;
        return QSize(w, m_grid->rowHeightFor(index.row()));
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const Field *field = index.column() >= 0 && index.column() < m_grid->columnCount()
                                 ? m_grid->column(index.column()).field()
                                 : nullptr;
        // Columns without a field get no editor, and neither do Boolean cells; Boolean cells
        // toggle through editorEvent instead.
        if (!field || field->type() == FieldType::Boolean)
            return nullptr;
        auto *edit = new QLineEdit(parent); // owned by the view through its parent
        edit->setFrame(false);
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        if (!edit)
            return;
        const QVariant v = index.data(Qt::EditRole);
        switch (v.typeId()) {
        // Doubles are shown with the system's decimal sign, and date-times in DateTime's text
        // form.
        case QMetaType::Double: edit->setText(floatToText(v.toDouble(), systemDecimalSeparator())); break;
        case QMetaType::QDateTime: edit->setText(DateTime::fromQDateTime(v.toDateTime()).toText()); break;
        default: edit->setText(v.toString()); break;
        }
        // The whole text is selected, so typing replaces it.
        edit->selectAll();
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // The text goes in as a string; GridModel::valueFromEditor converts it for the field.
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            model->setData(index, edit->text(), Qt::EditRole);
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        const Qt::ItemFlags fl = index.flags();
        // Only Boolean cells that can be edited are handled here; every other event is left to
        // default handling.
        if (!(fl & Qt::ItemIsUserCheckable) || !(fl & Qt::ItemIsEditable))
            return false;
        bool toggle = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            // Only a left-button release inside the cell toggles it.
            toggle = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            return true; // the two clicks already toggled twice
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        }
        if (!toggle)
            return false;
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // A checked cell becomes unchecked, and any other state becomes checked.
        return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    DataGrid *m_grid; // the owner
};

// =============================================================================================
// The two views. Qt's own selection handling is off (NoSelection); the grid sets the shared
// selection model itself, so that rows, rectangles, columns and the whole grid behave as one.

class GridViewBase : public QTableView {
public:
    GridViewBase(DataGrid *grid, bool frozen) : QTableView(grid), m_grid(grid), m_frozen(frozen) {}

    bool isFrozenView() const { return m_frozen; }

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override
    {
        if (!index.isValid())
            return;
        // The frozen view never scrolls sideways, and a column hidden here is shown by the
        // other view: only the row has to come into sight.
        if (m_frozen || isColumnHidden(index.column())) {
            // ensureRowVisible scrolls the scrolling view, and the frozen view follows through the
            // linked vertical bars.
            m_grid->ensureRowVisible(index.row());
            return;
        }
        QTableView::scrollTo(index, hint);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_grid->viewMousePress(this, event);
        // The grid sees the press before and after Qt's handling: before, to set up the selection
        // and any drag; after, to report the click once the current cell has moved.
        QTableView::mousePressEvent(event);
        m_grid->viewMousePressed(this, event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        QTableView::mouseMoveEvent(event);
        m_grid->viewMouseMove(this, event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QTableView::mouseReleaseEvent(event);
        m_grid->viewMouseRelease(this, event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QTableView::mouseDoubleClickEvent(event);
        m_grid->viewDoubleClick(this, event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // The grid's select-all and copy shortcuts are checked first.
        if (m_grid->viewKeyPress(event))
            return;
        // Cursor keys move the current cell here: Qt's own handling would not move it while its
        // selection is switched off on some styles.
        CursorAction action;
        switch (event->key()) {
        case Qt::Key_Up: action = MoveUp; break;
        case Qt::Key_Down: action = MoveDown; break;
        case Qt::Key_Left: action = MoveLeft; break;
        case Qt::Key_Right: action = MoveRight; break;
        case Qt::Key_PageUp: action = MovePageUp; break;
        case Qt::Key_PageDown: action = MovePageDown; break;
        case Qt::Key_Home: action = MoveHome; break;
        case Qt::Key_End: action = MoveEnd; break;
        default: QTableView::keyPressEvent(event); return;
        }
        // Alt with a cursor key is left to Qt.
        if (event->modifiers() & Qt::AltModifier) {
            QTableView::keyPressEvent(event);
            return;
        }
        // The row before the move is kept, so afterCursorKey can anchor a Shift selection there.
        const int before = currentIndex().row();
        const QModelIndex next = moveCursor(action, event->modifiers());
        if (next.isValid() && next != currentIndex()) {
            // NoUpdate moves the current cell without touching the selection, which the grid
            // manages itself.
            selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
            scrollTo(next);
        }
        m_grid->afterCursorKey(before, event);
        event->accept();
    }

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        GridMove move;
        switch (action) {
        case MoveUp: move = GridMove::Up; break;
        case MoveDown: move = GridMove::Down; break;
        case MovePageUp: move = GridMove::PageUp; break;
        case MovePageDown: move = GridMove::PageDown; break;
        case MoveHome: move = GridMove::Home; break;
        case MoveEnd: move = GridMove::End; break;
        case MoveLeft:
        // MovePrevious and MoveNext move by one column, like Left and Right.
        case MovePrevious: move = GridMove::Left; break;
        case MoveRight:
        case MoveNext: move = GridMove::Right; break;
        // Any other action keeps the cursor where it is.
        default: return currentIndex();
        }
        return m_grid->moveCursorFor(this, int(move), modifiers);
    }

private:
    DataGrid *m_grid; // the owner
    bool m_frozen;
};

// =============================================================================================
// Columns

void DataGridColumn::setFieldName(const QString &name)
{
    // Each setter tells the grid only about a real change, naming its kind; columnChanged decides
    // what to refresh.
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    m_grid->columnChanged(m_index, DataGrid::Change::Field);
}

// The field comes through the model's current map, so it is null while the dataset is closed or
// the column names no field.
Field *DataGridColumn::field() const
{
    const int f = m_grid->m_model->fieldIndex(m_index);
    ClientDataSet *ds = m_grid->datasetIfActive();
    return f >= 0 && ds ? ds->field(f) : nullptr;
}

void DataGridColumn::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    m_grid->columnChanged(m_index, DataGrid::Change::Title);
}

QStringList DataGridColumn::titleLevels() const
{
    // Levels are split on "|" and trimmed; e.g. " Sum | Q1 " gives "Sum" and "Q1". A title without
    // "|" has one level.
    QStringList levels = m_title.split(u'|');
    for (QString &l : levels)
        l = l.trimmed();
    return levels;
}

void DataGridColumn::setVerticalTitle(bool on)
{
    if (on == m_verticalTitle)
        return;
    m_verticalTitle = on;
    m_grid->columnChanged(m_index, DataGrid::Change::Title);
}

void DataGridColumn::setTitleColor(const QColor &color)
{
    if (color == m_titleColor)
        return;
    m_titleColor = color;
    m_grid->columnChanged(m_index, DataGrid::Change::Look);
}

void DataGridColumn::setWidth(int width)
{
    // Negative widths are clamped to 0.
    width = std::max(width, 0);
    if (width == m_width)
        return;
    m_width = width;
    m_grid->columnChanged(m_index, DataGrid::Change::Width);
}

void DataGridColumn::setVisible(bool on)
{
    if (on == m_visible)
        return;
    m_visible = on;
    m_grid->columnChanged(m_index, DataGrid::Change::Visible);
}

void DataGridColumn::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    m_grid->columnChanged(m_index, DataGrid::Change::Look);
}

void DataGridColumn::setDisplayFormat(const QString &format)
{
    m_displayFormat = format;
    m_grid->columnChanged(m_index, DataGrid::Change::Look);
}

void DataGridColumn::setWordWrap(bool on)
{
    if (on == m_wordWrap)
        return;
    m_wordWrap = on;
    // Wrapping is reported as a width change, which re-lays the sections and schedules new row
    // heights.
    m_grid->columnChanged(m_index, DataGrid::Change::Width);
}

void DataGridColumn::setReadOnly(bool on)
{
    // The flag is read whenever flags() is asked, so no notification is needed.
    m_readOnly = on;
}

void DataGridColumn::setCheckBoxes(bool on)
{
    m_checkBoxes = on;
    m_grid->columnChanged(m_index, DataGrid::Change::Look);
}

GridFooter DataGridColumn::footer(int footerRow) const
{
    // Footer rows past the stored ones read as a default footer.
    return footerRow >= 0 && footerRow < m_footers.size() ? m_footers.at(footerRow) : GridFooter();
}

void DataGridColumn::setFooter(const GridFooter &footer, int footerRow)
{
    if (footerRow < 0)
        return;
    // Missing footer rows are filled with defaults up to the one being set.
    while (m_footers.size() <= footerRow)
        m_footers.append(GridFooter());
    m_footers[footerRow] = footer;
    m_grid->columnChanged(m_index, DataGrid::Change::Footer);
}

void DataGridColumn::setFooterSum(const QString &displayFormat, int footerRow)
{
    GridFooter f;
    f.kind = GridFooter::Kind::Sum;
    f.displayFormat = displayFormat;
    setFooter(f, footerRow);
}

void DataGridColumn::setFooterText(const QString &text, int footerRow)
{
    // Starting from the existing footer keeps its alignment and boldness; only the kind and the
    // text change.
    GridFooter f = footer(footerRow);
    f.kind = GridFooter::Kind::Text;
    f.text = text;
    setFooter(f, footerRow);
}

// =============================================================================================
// The grid

DataGrid::DataGrid(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The model is created first, since both views take it below.
    m_model = std::make_unique<GridModel>(this);
    m_view = new GridViewBase(this, false);
    m_frozenView = new GridViewBase(this, true);
    // Each header is parented to its view and installed as that view's horizontal header.
    m_header = new GridHeader(this, m_view);
    m_frozenHeader = new GridHeader(this, m_frozenView);
    m_view->setHorizontalHeader(m_header);
    m_frozenView->setHorizontalHeader(m_frozenHeader);

    for (GridViewBase *v : {m_view, m_frozenView}) {
        v->setModel(m_model.get());
        // A delegate of its own: a shared one would hand each view the other's editors.
        v->setItemDelegate(new GridDelegate(this));
        // Qt's own selection is off; the grid's input handlers select through the shared selection
        // model.
        v->setSelectionMode(QAbstractItemView::NoSelection);
        v->setFrameShape(QFrame::NoFrame);
        v->setWordWrap(false);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setTabKeyNavigation(false);
        v->setCornerButtonEnabled(false);
        v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The views' own horizontal bars stay hidden; m_hbar drives the scrolling view's bar.
        v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        v->verticalHeader()->hide();
        v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        v->verticalHeader()->setMinimumSectionSize(4);
        v->verticalHeader()->setDefaultSectionSize(defaultRowHeight());
        // Pressing a title must not move the cursor or select a column behind the grid's back.
        QObject::disconnect(v->horizontalHeader(), &QHeaderView::sectionPressed, v, nullptr);
        QObject::disconnect(v->horizontalHeader(), &QHeaderView::sectionEntered, v, nullptr);
    }
    // One selection model for both views.
    QItemSelectionModel *unused = m_frozenView->selectionModel();
    m_frozenView->setSelectionModel(m_view->selectionModel());
    delete unused;
    m_frozenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The frozen view never takes focus, so keys always reach the scrolling view.
    m_frozenView->setFocusPolicy(Qt::NoFocus);
    // Only the scrolling header can be moved; its moves are repeated in the frozen header.
    m_frozenHeader->setSectionsMovable(false);
    m_header->setSectionsMovable(true);
    setFocusProxy(m_view);

    m_footer = new GridFooterBar(this, m_view);
    m_frozenFooter = new GridFooterBar(this, m_frozenView);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_corner = new QWidget(this);

    // Row 0 holds the views, row 1 the footers, and row 2 the corner and the scroll bar. Column 1,
    // the scrolling side, takes all the extra width.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_frozenView, 0, 0);
    layout->addWidget(m_view, 0, 1);
    layout->addWidget(m_frozenFooter, 1, 0);
    layout->addWidget(m_footer, 1, 1);
    layout->addWidget(m_corner, 2, 0);
    layout->addWidget(m_hbar, 2, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(0, 1);

    connectHeader(m_header, true);
    connectHeader(m_frozenHeader, false);

    // Rows scroll together; the outer scroll bar stands for the scrolling view's own.
    QScrollBar *mainV = m_view->verticalScrollBar();
    QScrollBar *frozenV = m_frozenView->verticalScrollBar();
    // The vertical bars are tied both ways. This does not loop, because setValue emits nothing
    // when the value does not change.
    connect(mainV, &QScrollBar::valueChanged, frozenV, &QScrollBar::setValue);
    connect(frozenV, &QScrollBar::valueChanged, mainV, &QScrollBar::setValue);
    // After a range change, the frozen bar is set to the scrolling bar's value again.
    connect(mainV, &QScrollBar::rangeChanged, frozenV,
            [frozenV, mainV](int, int) { frozenV->setValue(mainV->value()); });
    QScrollBar *inner = m_view->horizontalScrollBar();
    // The outer bar copies the inner bar's range, steps and value, and is shown only when there is
    // something to scroll.
    connect(inner, &QScrollBar::rangeChanged, this, &DataGrid::syncScrollBar);
    connect(inner, &QScrollBar::valueChanged, m_hbar, &QScrollBar::setValue);
    connect(m_hbar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // The footer follows sideways scrolling.
    connect(inner, &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));

    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &DataGrid::onCurrentChanged);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, &DataGrid::onModelReset);
    // After rows are added or removed, the footers and row heights are redone. A rectangle
    // selection is dropped. Column and all selections are re-applied over the new row count. A row
    // selection left empty by Qt becomes no selection.
    const auto rowsMoved = [this] {
        invalidateFooters();
        scheduleRowHeights();
        if (m_selType == SelectionType::Rectangle) {
            m_selType = SelectionType::None;
            m_rect = CellRect();
            applySelection();
            emit selectionChanged();
        } else if (m_selType == SelectionType::Columns || m_selType == SelectionType::All) {
            applySelection();
        } else if (m_selType == SelectionType::Rows && !m_view->selectionModel()->hasSelection()) {
            m_selType = SelectionType::None;
            emit selectionChanged();
        }
    };
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, rowsMoved);
    connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this, rowsMoved);
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [this] {
        invalidateFooters();
        scheduleRowHeights();
    });

    // Read-only by default; this also sets both views' edit triggers.
    setReadOnly(true);
    syncSections();
    updateTitleHeight();
    syncScrollBar();
}

DataGrid::~DataGrid()
{
    // The views go first (children), while the model they point at still exists; the grid no
    // longer follows them meanwhile.
    disconnect(m_view->selectionModel(), nullptr, this, nullptr);
    disconnect(m_model.get(), nullptr, this, nullptr);
    // The pointers are cleared so that changeEvent, during the rest of the teardown, skips the
    // views.
    delete m_frozenView;
    delete m_view;
    m_view = m_frozenView = nullptr;
}

void DataGrid::connectHeader(GridHeader *header, bool main)
{
    connect(header, &QHeaderView::sectionClicked, this, &DataGrid::onTitleClicked);
    // A resize in either header is stored as the column's width and copied to the other header.
    // m_syncing stops the copy from re-entering this handler, and also makes the handler ignore
    // resizes done by syncSections.
    connect(header, &QHeaderView::sectionResized, this, [this, header](int logical, int, int size) {
        // Resizes of sections that are hidden in this header are not taken as the column's width.
        if (m_syncing || logical < 0 || logical >= columnCount() || header->isSectionHidden(logical))
            return;
        DataGridColumn &col = column(logical);
        if (col.m_width == size)
            return;
        col.m_width = size;
        m_syncing = true;
        GridHeader *other = header == m_header ? m_frozenHeader : m_header;
        other->resizeSection(logical, size);
        m_syncing = false;
        updateFrozenWidth();
        scheduleRowHeights();
        m_footer->update();
        m_frozenFooter->update();
        // Skipped while layout signals are blocked through blockLayoutSignals.
        if (!m_layoutSignalsBlocked)
            emit columnResized(logical, size);
    });
    if (main) {
        // Moves in the scrolling header are repeated in the frozen header, so both keep one visual
        // order. syncSections then recomputes the frozen set, since the first visible columns may
        // have changed.
        connect(header, &QHeaderView::sectionMoved, this, [this](int logical, int from, int to) {
            if (m_syncing)
                return;
            m_syncing = true;
            m_frozenHeader->moveSection(from, to);
            m_syncing = false;
            syncSections();
            if (!m_layoutSignalsBlocked)
                emit columnMoved(logical, from, to);
        });
    }
}

void DataGrid::setDataSet(ClientDataSet *dataSet)
{
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = dataSet;
    // The counter starts again at 0, because brackets still open on the previous dataset will
    // never close.
    m_dataSetChanging = 0;
    if (m_ds) {
        connect(m_ds, &ClientDataSet::currentRowChanged, this, &DataGrid::onDataSetRowChanged);
        // While rows come and go the view's selection model moves its current cell on its own;
        // that move must not reach the dataset, whose cursor the dataset places itself. These
        // run before the model hears the change, the closing ones after it.
        const auto begin = [this] { ++m_dataSetChanging; };
        connect(m_ds, &ClientDataSet::rowsAboutToBeInserted, this, begin);
        connect(m_ds, &ClientDataSet::rowsAboutToBeRemoved, this, begin);
        connect(m_ds, &ClientDataSet::reset, this, begin);
    }
    // The model connects its handlers between the grid's opening and closing ones. For one dataset
    // signal, the grid therefore counts up, the model updates, then the grid counts down and
    // re-syncs.
    m_model->setDataSet(dataSet);
    if (m_ds) {
        const auto end = [this] {
            // Only the outermost closing handler re-syncs the current cell to the dataset's row.
            if (m_dataSetChanging > 0 && --m_dataSetChanging == 0)
                syncCurrentIndex(currentRow());
        };
        connect(m_ds, &ClientDataSet::rowsInserted, this, end);
        connect(m_ds, &ClientDataSet::rowsRemoved, this, end);
        connect(m_ds, &ClientDataSet::reset, this, end);
    }
    emit currentRowChanged(currentRow());
}

ClientDataSet *DataGrid::datasetIfActive() const
{
    return m_ds && m_ds->isActive() ? m_ds.data() : nullptr;
}

// ---- columns ----

DataGridColumn &DataGrid::addColumn(const QString &fieldName, const QString &title, int width)
{
    // The new column takes the next logical index. Its members are set directly, so no change
    // notices run before the model knows the column.
    auto col = std::unique_ptr<DataGridColumn>(new DataGridColumn(this, columnCount()));
    col->m_fieldName = fieldName;
    col->m_title = title;
    col->m_width = std::max(width, 0);
    m_columns.push_back(std::move(col));
    // The model takes the column first, so the header has a section for it before syncSections
    // sizes and places it.
    m_model->columnAdded();
    syncSections();
    updateTitleHeight();
    invalidateFooters();
    return *m_columns.back();
}

void DataGrid::clearColumns()
{
    // The selection is cleared before the columns it refers to disappear.
    clearSelection();
    m_columns.clear();
    m_model->columnsCleared();
    m_currentColumn = -1;
    syncSections();
    updateTitleHeight();
    invalidateFooters();
}

DataGridColumn *DataGrid::findColumnByField(QStringView fieldName) const
{
    // Field names match case-insensitively; columns without a field name never match.
    for (const auto &c : m_columns)
        if (!c->fieldName().isEmpty() && fieldName.compare(c->fieldName(), Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

DataGridColumn *DataGrid::findColumnByTitle(QStringView title) const
{
    for (const auto &c : m_columns)
        if (title == c->title())
            return c.get();
    return nullptr;
}

int DataGrid::visualIndex(int logical) const
{
    // Both headers share the scrolling header's order, so its visual and logical indices serve for
    // both.
    return m_header->visualIndex(logical);
}

int DataGrid::logicalIndex(int visual) const
{
    return m_header->logicalIndex(visual);
}

QList<int> DataGrid::columnsInOrder() const
{
    QList<int> out;
    // Logical columns in display order, hidden ones included.
    for (int v = 0; v < columnCount(); ++v)
        out.append(logicalIndex(v));
    return out;
}

QList<int> DataGrid::visibleColumns() const
{
    QList<int> out;
    for (int v = 0; v < columnCount(); ++v) {
        const int l = logicalIndex(v);
        if (l >= 0 && column(l).isVisible())
            out.append(l);
    }
    return out;
}

void DataGrid::moveColumn(int logical, int toVisual)
{
    if (logical < 0 || logical >= columnCount() || toVisual < 0 || toVisual >= columnCount())
        return;
    const int from = visualIndex(logical);
    if (from != toVisual)
        m_header->moveSection(from, toVisual); // the header's signal does the rest
}

void DataGrid::setFrozenColumns(int count)
{
    count = std::max(count, 0);
    // Changing the count splits the columns between the two views again.
    if (count == m_frozen)
        return;
    m_frozen = count;
    syncSections();
}

bool DataGrid::isFrozen(int logical) const
{
    return logical >= 0 && size_t(logical) < m_frozenFlags.size() && m_frozenFlags[size_t(logical)];
}

void DataGrid::setColumnsMovable(bool on)
{
    m_header->setSectionsMovable(on);
}

void DataGrid::columnChanged(int logical, Change change)
{
    // Each kind of change refreshes only what depends on it. Field remaps the column and redoes
    // the footers, Title repaints the titles and fits their height, Width and Visible re-lay the
    // sections, Look repaints, and Footer redoes the footers.
    switch (change) {
    case Change::Field:
        m_model->fieldChanged(logical);
        invalidateFooters();
        break;
    case Change::Title:
        m_model->titleChanged(logical);
        updateTitleHeight();
        m_header->viewport()->update();
        m_frozenHeader->viewport()->update();
        break;
    case Change::Width:
    case Change::Visible:
        syncSections();
        updateTitleHeight();
        break;
    case Change::Look:
        m_header->viewport()->update();
        m_frozenHeader->viewport()->update();
        repaintViews();
        break;
    case Change::Footer: invalidateFooters(); break;
    }
}

// Shows each column in the view it belongs to, with its width, and lays the two views out.
void DataGrid::syncSections()
{
    // First the frozen set is found: the first m_frozen visible columns in display order. E.g.
    // with 2 frozen and a display order of A, hidden B, C, D, the frozen columns are A and C.
    m_frozenFlags.assign(m_columns.size(), 0);
    int frozenLeft = m_frozen;
    for (int v = 0; v < columnCount() && frozenLeft > 0; ++v) {
        const int l = logicalIndex(v);
        if (l >= 0 && column(l).isVisible()) {
            m_frozenFlags[size_t(l)] = 1;
            --frozenLeft;
        }
    }
    // Each visible column is shown in exactly one header, at its width, and a hidden column in
    // neither. m_syncing keeps the resize handler from taking these resizes as the user's.
    m_syncing = true;
    for (int l = 0; l < columnCount(); ++l) {
        const DataGridColumn &c = column(l);
        const bool frozen = m_frozenFlags[size_t(l)];
        m_header->setSectionHidden(l, !c.isVisible() || frozen);
        m_frozenHeader->setSectionHidden(l, !c.isVisible() || !frozen);
        if (m_header->sectionSize(l) != c.width() || m_header->isSectionHidden(l))
            m_header->resizeSection(l, c.width());
        if (m_frozenHeader->sectionSize(l) != c.width() || m_frozenHeader->isSectionHidden(l))
            m_frozenHeader->resizeSection(l, c.width());
    }
    m_syncing = false;
    updateFrozenWidth();
    scheduleRowHeights();
    m_footer->update();
    m_frozenFooter->update();
    m_header->viewport()->update();
    m_frozenHeader->viewport()->update();
}

void DataGrid::updateFrozenWidth()
{
    // The frozen view is as wide as its columns and is hidden when none are frozen. The corner
    // under it appears only beside a visible outer bar.
    int w = 0;
    for (int l = 0; l < columnCount(); ++l)
        if (isFrozen(l))
            w += column(l).width();
    const bool any = w > 0;
    m_frozenView->setVisible(any);
    m_frozenFooter->setVisible(any && m_footerRows > 0);
    m_corner->setVisible(any && m_hbar->isVisible());
    if (any) {
        m_frozenView->setFixedWidth(w);
        m_frozenFooter->setFixedWidth(w);
        m_corner->setFixedWidth(w);
    }
}

int DataGrid::titleLineHeight() const
{
    // One title level is a line of the grid's font plus 6 pixels.
    return fontMetrics().height() + 6;
}

void DataGrid::updateTitleHeight()
{
    const int lineH = titleLineHeight();
    const QFontMetrics fm = fontMetrics();
    // The height is at least one line. Each visible column needs one line per level. A vertical
    // title needs its last level's text width plus 18 pixels under its upper levels; e.g. 20-pixel
    // lines and a vertical "Total" 40 pixels wide under one band need 20 + 40 + 18 = 78.
    int h = lineH;
    for (const auto &c : m_columns) {
        if (!c->isVisible())
            continue;
        const QStringList levels = c->titleLevels();
        const int n = int(levels.size());
        h = std::max(h, n * lineH);
        if (c->verticalTitle())
            h = std::max(h, (n - 1) * lineH + fm.horizontalAdvance(levels.last()) + 18);
    }
    m_titleHeight = h;
    m_header->setHeight(h);
    m_frozenHeader->setHeight(h);
}

int DataGrid::defaultRowHeight() const
{
    // High enough both for the text plus 5 pixels and for the style's check box plus 4.
    const int box = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    return std::max(fontMetrics().height() + 5, box + 4);
}

void DataGrid::syncScrollBar()
{
    const QScrollBar *inner = m_view->horizontalScrollBar();
    m_hbar->setRange(inner->minimum(), inner->maximum());
    m_hbar->setPageStep(inner->pageStep());
    m_hbar->setSingleStep(inner->singleStep());
    m_hbar->setValue(inner->value());
    const bool needed = inner->maximum() > inner->minimum();
    // The outer bar is shown only when the scrolling view can scroll sideways.
    if (m_hbar->isVisibleTo(this) != needed)
        m_hbar->setVisible(needed);
    m_corner->setVisible(needed && m_frozenView->isVisibleTo(this));
    // The corner has the bar's height, so the frozen column lines up with it.
    m_corner->setFixedHeight(m_hbar->sizeHint().height());
}

void DataGrid::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Font and style changes resize rows and titles. The checks skip this work while the views
        // or the headers do not exist.
        for (GridViewBase *v : {m_view, m_frozenView})
            if (v)
                v->verticalHeader()->setDefaultSectionSize(defaultRowHeight());
        if (m_header) {
            updateTitleHeight();
            m_footer->updateGeometry();
            m_frozenFooter->updateGeometry();
            scheduleRowHeights();
        }
    }
}

// ---- footers ----

void DataGrid::setFooterRowCount(int count)
{
    // A negative count is taken as 0.
    m_footerRows = std::max(count, 0);
    m_footer->setVisible(m_footerRows > 0);
    m_footer->updateGeometry();
    m_frozenFooter->updateGeometry();
    updateFrozenWidth();
    invalidateFooters();
}

void DataGrid::invalidateFooters()
{
    // Only marks the cache stale and repaints; footerText computes the texts on the next paint.
    m_footerCacheValid = false;
    if (m_footer) {
        m_footer->update();
        m_frozenFooter->update();
    }
}

void DataGrid::updateFooters()
{
    invalidateFooters();
}

QString DataGrid::footerText(int footerRow, int logical) const
{
    if (footerRow < 0 || footerRow >= m_footerRows || logical < 0 || logical >= columnCount())
        return QString();
    // The whole cache is rebuilt at once, for every footer row and every column, the first time
    // any text is asked after a change.
    if (!m_footerCacheValid) {
        m_footerCache.assign(size_t(m_footerRows), std::vector<QString>(m_columns.size()));
        for (int r = 0; r < m_footerRows; ++r) {
            for (int l = 0; l < columnCount(); ++l) {
                const DataGridColumn &col = column(l);
                const GridFooter f = col.footer(r);
                QString text;
                switch (f.kind) {
                case GridFooter::Kind::None: break;
                case GridFooter::Kind::Text: text = f.text; break;
                case GridFooter::Kind::Count:
                    // A count footer shows the dataset's record count, or nothing while no dataset
                    // is active.
                    if (ClientDataSet *ds = datasetIfActive())
                        text = QString::number(ds->recordCount());
                    break;
                case GridFooter::Kind::Sum: {
                    const Field *field = col.field();
                    // A sum needs a numeric field; otherwise the footer stays empty.
                    if (!field || !field->isNumeric())
                        break;
                    try {
                        const Value sum = field->dataSet().sum(field->name());
                        // The footer's own format wins over the column's. Without either, the
                        // field formats the sum itself.
                        const QString &fmt = !f.displayFormat.isEmpty() ? f.displayFormat : col.displayFormat();
                        text = fmt.isEmpty() ? field->formatValue(sum) : formatFloat(sum.toDouble(), fmt);
                    } catch (const std::exception &) {
                        // A sum that cannot be taken leaves the footer empty.
                    }
                    break;
                }
                }
                m_footerCache[size_t(r)][size_t(l)] = text;
            }
        }
        m_footerCacheValid = true;
    }
    return m_footerCache[size_t(footerRow)][size_t(logical)];
}

// ---- look and behaviour ----

void DataGrid::setReadOnly(bool on)
{
    m_readOnly = on;
    // When not read-only, editing starts on a double click, on the edit key, or on any typed key.
    const auto triggers =
        on ? QAbstractItemView::NoEditTriggers
           : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;
    m_view->setEditTriggers(triggers);
    m_frozenView->setEditTriggers(triggers);
}

void DataGrid::setAllowedSelections(SelectionKinds kinds)
{
    m_allowed = kinds;
}

void DataGrid::setRowHighlight(bool on)
{
    m_rowHighlight = on;
    repaintViews();
}

void DataGrid::setCellStyleHook(CellStyleHook hook)
{
    m_cellHook = std::move(hook);
    repaintViews();
}

void DataGrid::repaintViews()
{
    m_view->viewport()->update();
    m_frozenView->viewport()->update();
}

// ---- cells ----

QString DataGrid::cellText(int row, int logical) const
{
    const int f = m_model->fieldIndex(logical);
    if (f < 0 || !m_model->validRow(row))
        return QString();
    try {
        const Field *field = m_ds->field(f);
        const QString &fmt = column(logical).displayFormat();
        // A column format applies only to numeric fields without a text handler, and null or empty
        // values then show blank. Every other cell uses the dataset's display text.
        if (!fmt.isEmpty() && field->isNumeric() && !field->textHandler()) {
            const Value v = m_ds->valueAt(row, f);
            return v.isNullOrEmpty() ? QString() : formatFloat(v.toDouble(), fmt);
        }
        return m_ds->displayTextAt(row, f);
    } catch (const std::exception &) {
        return QString(); // a failing text handler shows nothing rather than stopping the paint
    }
}

Value DataGrid::cellValue(int row, int logical) const
{
    const int f = m_model->fieldIndex(logical);
    if (f < 0 || !m_model->validRow(row))
        return Value::null();
    return m_ds->valueAt(row, f);
}

int DataGrid::sortMarker(int logical) const
{
    if (logical < 0 || logical >= columnCount())
        return 0;
    return GetSortState(column(logical).field());
}

// Hit test in grid coordinates. It checks the frozen view, then the scrolling one, and in each the
// title header before the data viewport; then it checks the footers. A point in none of them
// returns out unchanged.
GridCoord DataGrid::cellAt(const QPoint &gridPos) const
{
    GridCoord out;
    for (GridViewBase *v : {m_frozenView, m_view}) {
        if (!v->isVisibleTo(this))
            continue;
        const QPoint inView = v->mapFrom(this, gridPos);
        if (!v->rect().contains(inView))
            continue;
        QHeaderView *h = v->horizontalHeader();
        const QPoint inHeader = h->mapFrom(this, gridPos);
        if (h->rect().contains(inHeader)) {
            out.area = GridCoord::Area::Title;
            out.column = h->logicalIndexAt(inHeader.x());
            return out;
        }
        const QPoint inViewport = v->viewport()->mapFrom(this, gridPos);
        if (v->viewport()->rect().contains(inViewport)) {
            out.area = GridCoord::Area::Data;
            out.column = h->logicalIndexAt(inViewport.x());
            out.row = v->rowAt(inViewport.y());
            return out;
        }
    }
    for (GridFooterBar *f : {m_frozenFooter, m_footer}) {
        if (!f->isVisibleTo(this))
            continue;
        const QPoint inFooter = f->mapFrom(this, gridPos);
        if (f->rect().contains(inFooter)) {
            out.area = GridCoord::Area::Footer;
            QTableView *v = f == m_footer ? static_cast<QTableView *>(m_view) : m_frozenView;
            // Footer x is shifted by the viewport's x, as in the bar's paint.
            out.column = v->horizontalHeader()->logicalIndexAt(inFooter.x() - v->viewport()->geometry().x());
            return out;
        }
    }
    return out;
}

// ---- cursor ----

int DataGrid::currentRow() const
{
    ClientDataSet *ds = datasetIfActive();
    // -1 while no dataset is active.
    return ds ? ds->currentRow() : -1;
}

void DataGrid::setCurrentColumn(int logical)
{
    if (logical < 0 || logical >= columnCount())
        return;
    const int row = currentRow();
    // The views' current cell moves only when a current row exists. The column is recorded even
    // without one.
    if (row >= 0 && row < m_model->rowCount())
        m_view->selectionModel()->setCurrentIndex(m_model->index(row, logical), QItemSelectionModel::NoUpdate);
    if (m_currentColumn != logical) {
        m_currentColumn = logical;
        emit currentColumnChanged(logical);
    }
}

void DataGrid::onDataSetRowChanged(int row)
{
    syncCurrentIndex(row);
    emit currentRowChanged(row);
}

// Puts the views' current cell on the dataset's row, in the current column.
void DataGrid::syncCurrentIndex(int row)
{
    // Falls back to the first visible column when the current column is unset or hidden, and to
    // column 0 when none is visible. m_syncing keeps onCurrentChanged from moving the dataset
    // back.
    if (row >= 0 && row < m_model->rowCount()) {
        int col = m_currentColumn;
        if (col < 0 || col >= columnCount() || !column(col).isVisible()) {
            const QList<int> visible = visibleColumns();
            col = visible.isEmpty() ? 0 : visible.first();
        }
        // False only when the grid has no columns.
        if (col < columnCount()) {
            m_syncing = true;
            m_view->selectionModel()->setCurrentIndex(m_model->index(row, col), QItemSelectionModel::NoUpdate);
            m_syncing = false;
        }
    }
    // Repainted in every case, since the current-row highlight moves with the row.
    repaintViews();
}

void DataGrid::onCurrentChanged(const QModelIndex &current, const QModelIndex &)
{
    // The column is tracked even during syncs, so every current-cell move updates m_currentColumn.
    if (current.isValid() && current.column() != m_currentColumn) {
        m_currentColumn = current.column();
        emit currentColumnChanged(m_currentColumn);
    }
    // Only the user's moves reach the dataset; syncs, and moves Qt makes while rows change, do
    // not.
    if (m_syncing || m_dataSetChanging > 0 || !current.isValid())
        return;
    ClientDataSet *ds = datasetIfActive();
    if (!ds || current.row() == ds->currentRow())
        return;
    try {
        // setRecNo is 1-based.
        ds->setRecNo(current.row() + 1);
    } catch (const Error &e) {
        // The dataset would not leave its row (a refused post): the cursor goes back there.
        emit editError(e.message());
        // The cursor goes back to the row the dataset kept.
        syncCurrentIndex(ds->currentRow());
    }
}

void DataGrid::onModelReset()
{
    // A reset drops every kind of selection, the anchor and any drag.
    const bool hadSelection = m_selType != SelectionType::None;
    m_selType = SelectionType::None;
    m_rect = CellRect();
    m_selColumns.clear();
    m_anchorRow = -1;
    m_dragging = false;
    invalidateFooters();
    scheduleRowHeights();
    updateTitles(); // a re-sort moves the sort marker
    // The dataset tells its current row after every reset of its own; here the views only
    // follow it.
    if (ClientDataSet *ds = datasetIfActive())
        syncCurrentIndex(ds->currentRow());
    if (hadSelection)
        emit selectionChanged();
}

// ---- selection ----

void DataGrid::setSelectionState(SelectionType type)
{
    // Changes only the grid's own state; applySelection puts it into the selection model.
    m_selType = type;
    if (type != SelectionType::Rectangle)
        m_rect = CellRect();
    if (type != SelectionType::Columns)
        m_selColumns.clear();
}

// Puts the grid's own selection state into the selection model the views paint from. Row
// selections live there directly (Qt keeps them in place when rows come and go).
void DataGrid::applySelection()
{
    QItemSelectionModel *sm = m_view->selectionModel();
    const int rows = m_model->rowCount();
    const int cols = m_model->columnCount();
    QItemSelection sel;
    if (rows > 0 && cols > 0) {
        switch (m_selType) {
        case SelectionType::None:
        case SelectionType::Rows: break;
        case SelectionType::Rectangle: {
            // Rectangle rows are clamped to the rows there are. Its left and right are visual
            // positions, turned into logical columns with hidden ones skipped, so the rectangle
            // covers what the user sees.
            const int top = std::clamp(m_rect.top, 0, rows - 1);
            const int bottom = std::clamp(m_rect.bottom, 0, rows - 1);
            for (int v = m_rect.left; v <= m_rect.right && v < cols; ++v) {
                const int l = logicalIndex(v);
                if (l >= 0 && column(l).isVisible())
                    sel.select(m_model->index(top, l), m_model->index(bottom, l));
            }
            break;
        }
        case SelectionType::Columns:
            for (int l : std::as_const(m_selColumns))
                sel.select(m_model->index(0, l), m_model->index(rows - 1, l));
            break;
        case SelectionType::All: sel.select(m_model->index(0, 0), m_model->index(rows - 1, cols - 1)); break;
        }
    }
    // Row selections are left untouched in the model.
    if (m_selType != SelectionType::Rows)
        sm->select(sel, QItemSelectionModel::ClearAndSelect);
}

void DataGrid::clearSelection()
{
    const bool had = m_selType != SelectionType::None;
    setSelectionState(SelectionType::None);
    m_view->selectionModel()->clearSelection();
    if (had)
        emit selectionChanged();
}

QList<int> DataGrid::selectedRows() const
{
    QList<int> rows;
    if (m_selType != SelectionType::Rows)
        return rows;
    // Rows are gathered from every range, then sorted with duplicates removed.
    for (const QItemSelectionRange &r : m_view->selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows.append(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QList<Bookmark> DataGrid::selectedBookmarks() const
{
    QList<Bookmark> out;
    ClientDataSet *ds = datasetIfActive();
    if (!ds)
        return out;
    for (int row : selectedRows())
        if (row < ds->recordCount())
            out.append(ds->bookmarkAt(row));
    return out;
}

bool DataGrid::isRowSelected(int row) const
{
    // When everything is selected, every row counts as selected.
    if (m_selType == SelectionType::All)
        return row >= 0 && row < m_model->rowCount();
    return m_selType == SelectionType::Rows && row >= 0 && row < m_model->rowCount()
           && m_view->selectionModel()->isSelected(m_model->index(row, 0));
}

QList<int> DataGrid::selectedColumns() const
{
    QList<int> out = m_selColumns;
    // Sorted into display order.
    std::sort(out.begin(), out.end(), [this](int a, int b) { return visualIndex(a) < visualIndex(b); });
    return out;
}

void DataGrid::selectRow(int row, bool select)
{
    const int rows = m_model->rowCount();
    const int cols = m_model->columnCount();
    if (row < 0 || row >= rows || cols == 0)
        return;
    QItemSelectionModel *sm = m_view->selectionModel();
    // Switching into row mode first clears whatever else was selected.
    if (m_selType != SelectionType::Rows) {
        setSelectionState(SelectionType::Rows);
        sm->clearSelection();
    }
    sm->select(QItemSelection(m_model->index(row, 0), m_model->index(row, cols - 1)),
               select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    // Deselecting the last row ends row mode.
    if (!sm->hasSelection())
        setSelectionState(SelectionType::None);
    emit selectionChanged();
}

void DataGrid::selectRowRange(int first, int last)
{
    const int rows = m_model->rowCount();
    const int cols = m_model->columnCount();
    if (rows == 0 || cols == 0)
        return;
    // Both ends are clamped and put in order; e.g. first = -5 and last = 100 with 10 rows select
    // rows 0 to 9.
    first = std::clamp(first, 0, rows - 1);
    last = std::clamp(last, 0, rows - 1);
    if (first > last)
        std::swap(first, last);
    setSelectionState(SelectionType::Rows);
    m_view->selectionModel()->select(QItemSelection(m_model->index(first, 0), m_model->index(last, cols - 1)),
                                     QItemSelectionModel::ClearAndSelect);
    emit selectionChanged();
}

void DataGrid::selectRectangle(const CellRect &rect)
{
    if (!rect.isValid() || m_model->rowCount() == 0) {
        clearSelection();
        return;
    }
    // Cut to the cells there are; a rectangle wholly past them selects nothing.
    CellRect cut = rect;
    // Only right and bottom are cut; e.g. a rectangle reaching column 12 in a 10-column grid is
    // cut to end at column 9.
    cut.right = std::min(cut.right, columnCount() - 1);
    cut.bottom = std::min(cut.bottom, m_model->rowCount() - 1);
    if (!cut.isValid()) {
        clearSelection();
        return;
    }
    setSelectionState(SelectionType::Rectangle);
    m_rect = cut;
    applySelection();
    emit selectionChanged();
}

void DataGrid::selectColumns(const QList<int> &logical)
{
    QList<int> cols;
    // Out-of-range and repeated columns are dropped, and the given order is kept.
    for (int l : logical)
        if (l >= 0 && l < columnCount() && !cols.contains(l))
            cols.append(l);
    if (cols.isEmpty()) {
        clearSelection();
        return;
    }
    setSelectionState(SelectionType::Columns);
    m_selColumns = cols;
    applySelection();
    emit selectionChanged();
}

void DataGrid::selectAll()
{
    // Selects all when that is allowed, every row when rows are allowed, and nothing otherwise.
    if (m_allowed & AllowAll) {
        setSelectionState(SelectionType::All);
        applySelection();
        emit selectionChanged();
    } else if (m_allowed & AllowRows) {
        selectRowRange(0, m_model->rowCount() - 1);
    }
}

// ---- input ----

void DataGrid::viewMousePress(GridViewBase *view, QMouseEvent *event)
{
    if (view->isFrozenView())
        m_view->setFocus(Qt::MouseFocusReason); // the keyboard stays with the scrolling view
    m_dragging = false;
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex idx = view->indexAt(event->position().toPoint());
    if (!idx.isValid())
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl-click toggles the row. While everything is selected, it starts a row selection holding
    // just this row.
    if ((mods & Qt::ControlModifier) && (m_allowed & AllowRows)) {
        selectRow(idx.row(), !isRowSelected(idx.row()) || m_selType == SelectionType::All);
        m_anchorRow = idx.row();
        return;
    }
    if ((mods & Qt::ShiftModifier) && (m_allowed & AllowRows)) {
        // Shift-click selects from the anchor to this row. The anchor is the last clicked row,
        // else the current row, else this row.
        int anchor = m_anchorRow >= 0 ? m_anchorRow : currentRow();
        if (anchor < 0)
            anchor = idx.row();
        selectRowRange(anchor, idx.row());
        return;
    }
    // A plain click clears the selection and may begin a drag.
    if (m_selType != SelectionType::None)
        clearSelection();
    m_anchorRow = idx.row();
    m_dragAnchor = QPoint(idx.column(), idx.row());
    // A drag happens only when rectangle selections are allowed.
    m_dragging = m_allowed & AllowRectangle;
}

void DataGrid::viewMousePressed(GridViewBase *view, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex idx = view->indexAt(event->position().toPoint());
    // Reported after Qt has moved the current cell.
    if (idx.isValid())
        emit cellClicked(idx.row(), idx.column());
}

void DataGrid::viewMouseMove(GridViewBase *view, QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    // The position goes through cellAt, so a drag can cross from one view into the other.
    const GridCoord at = cellAt(view->viewport()->mapTo(this, event->position().toPoint()));
    if (at.area != GridCoord::Area::Data || at.row < 0 || at.column < 0)
        return;
    // Staying on the anchor cell starts no rectangle. Once a rectangle exists, moving back to the
    // anchor shrinks it to that single cell.
    if (at.column == m_dragAnchor.x() && at.row == m_dragAnchor.y() && m_selType != SelectionType::Rectangle)
        return;
    // Visual positions; e.g. an anchor at visual 3 and the mouse at visual 1 give columns 1 to 3.
    const int va = visualIndex(m_dragAnchor.x());
    const int vb = visualIndex(at.column);
    const CellRect r{std::min(va, vb), std::min(m_dragAnchor.y(), at.row), std::max(va, vb),
                     std::max(m_dragAnchor.y(), at.row)};
    // The selection is redone only when the rectangle changes.
    if (m_selType != SelectionType::Rectangle || r != m_rect)
        selectRectangle(r);
}

void DataGrid::viewMouseRelease(GridViewBase *, QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void DataGrid::viewDoubleClick(GridViewBase *view, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    const QModelIndex idx = view->indexAt(event->position().toPoint());
    // Reports the dataset's current row, with the clicked column, or the current column when the
    // click missed every cell.
    emit dataDoubleClicked(row, idx.isValid() ? idx.column() : m_currentColumn);
}

bool DataGrid::viewKeyPress(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopyTextToClipboard(GridSelectionText(this));
        return true;
    }
    return false;
}

void DataGrid::afterCursorKey(int rowBefore, QKeyEvent *event)
{
    // Only vertical moves extend a Shift selection; Left and Right leave the anchor alone.
    static const int keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
    if (std::find(std::begin(keys), std::end(keys), event->key()) == std::end(keys))
        return;
    const int now = currentRow();
    if ((event->modifiers() & Qt::ShiftModifier) && (m_allowed & AllowRows)) {
        // Without an anchor, the row before the move becomes the anchor, so Shift+Down from row 4
        // selects rows 4 and 5.
        if (m_anchorRow < 0)
            m_anchorRow = rowBefore;
        if (now >= 0 && m_anchorRow >= 0)
            selectRowRange(m_anchorRow, now);
    } else {
        // A move without Shift makes the new row the anchor.
        m_anchorRow = now;
    }
}

int DataGrid::nextVisibleColumn(int logical, int step) const
{
    const QList<int> visible = visibleColumns();
    if (visible.isEmpty())
        return -1;
    const qsizetype at = visible.indexOf(logical);
    if (at < 0)
        return visible.first();
    // Moves by step positions through the visible columns and stops at the ends. A column not in
    // the list jumps to the first visible one.
    return visible.at(std::clamp<qsizetype>(at + step, 0, visible.size() - 1));
}

// Cursor keys over both views: columns in display order across the frozen ones, rows by lines
// and pages of the scrolling view.
QModelIndex DataGrid::moveCursorFor(GridViewBase *view, int action, Qt::KeyboardModifiers modifiers) const
{
    const int rows = m_model->rowCount();
    const QList<int> visible = visibleColumns();
    if (rows == 0 || visible.isEmpty())
        return QModelIndex();
    const QModelIndex cur = view->currentIndex();
    int row = cur.isValid() ? cur.row() : 0;
    int col = cur.isValid() && column(cur.column()).isVisible() ? cur.column() : visible.first();
    // A page is the number of default-height rows that fit the scrolling view, less one, and at
    // least 1; e.g. 400 pixels of 20-pixel rows page by 19.
    const int page = std::max(1, m_view->viewport()->height() / std::max(1, defaultRowHeight()) - 1);
    switch (GridMove(action)) {
    case GridMove::Up: row -= 1; break;
    case GridMove::Down: row += 1; break;
    case GridMove::PageUp: row -= page; break;
    case GridMove::PageDown: row += page; break;
    case GridMove::Home:
        // Ctrl+Home and Ctrl+End move to the first or last row; plain Home and End move to the
        // first or last visible column.
        if (modifiers & Qt::ControlModifier)
            row = 0;
        else
            col = visible.first();
        break;
    case GridMove::End:
        if (modifiers & Qt::ControlModifier)
            row = rows - 1;
        else
            col = visible.last();
        break;
    case GridMove::Left: col = nextVisibleColumn(col, -1); break;
    case GridMove::Right: col = nextVisibleColumn(col, 1); break;
    }
    // The row is clamped to the rows there are.
    return m_model->index(std::clamp(row, 0, rows - 1), col);
}

void DataGrid::onTitleClicked(int logical)
{
    if (logical < 0 || logical >= columnCount())
        return;
    // The modifiers are read from the application, because the header's click signal carries none.
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    // Ctrl-click adds or removes the column in a column selection.
    if ((m_allowed & AllowColumns) && (mods & Qt::ControlModifier)) {
        QList<int> cols = m_selType == SelectionType::Columns ? m_selColumns : QList<int>();
        if (cols.contains(logical))
            cols.removeOne(logical);
        else
            cols.append(logical);
        selectColumns(cols);
        return;
    }
    // Shift-click selects from the last added column to this one in display order, visible columns
    // only; e.g. the last added at visual 2 and a click on visual 5 give visual positions 2 to 5.
    if ((m_allowed & AllowColumns) && (mods & Qt::ShiftModifier) && m_selType == SelectionType::Columns
        && !m_selColumns.isEmpty()) {
        const int a = visualIndex(m_selColumns.last());
        const int b = visualIndex(logical);
        QList<int> cols;
        for (int v = std::min(a, b); v <= std::max(a, b); ++v)
            if (column(logicalIndex(v)).isVisible())
                cols.append(logicalIndex(v));
        selectColumns(cols);
        return;
    }
    // Any other click goes out as a plain title click.
    emit titleClicked(logical);
}

// ---- scrolling and updates ----

int DataGrid::leftColumn() const
{
    // The column at the scrolling view's left edge, or -1 when none is there.
    const int l = m_header->logicalIndexAt(0);
    return l >= 0 && !m_header->isSectionHidden(l) ? l : -1;
}

void DataGrid::setLeftColumn(int logical)
{
    if (logical < 0 || logical >= columnCount() || m_header->isSectionHidden(logical))
        return;
    // Scrolls so that the column starts at the left edge.
    m_view->horizontalScrollBar()->setValue(m_header->sectionPosition(logical));
}

void DataGrid::ensureRowVisible(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    QScrollBar *bar = m_view->verticalScrollBar();
    // Scrolls up by the distance the row sits above the top, or down just enough to show its
    // bottom but never past its top. E.g. in a 200-pixel viewport, a row at 190 that is 20 high
    // scrolls by min(190, 10) = 10.
    const int y = m_view->rowViewportPosition(row);
    const int h = m_view->rowHeight(row);
    const int vp = m_view->viewport()->height();
    if (y < 0)
        bar->setValue(bar->value() + y);
    else if (y + h > vp)
        bar->setValue(bar->value() + std::min(y, y + h - vp));
}

void DataGrid::beginUpdate()
{
    // Calls nest; only the outermost endUpdate enables updates again.
    if (m_updateDepth++ == 0)
        setUpdatesEnabled(false);
}

void DataGrid::endUpdate()
{
    // An endUpdate without a matching beginUpdate is ignored.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    setUpdatesEnabled(true);
    update();
    repaintViews();
}

void DataGrid::updateTitles()
{
    m_header->viewport()->update();
    m_frozenHeader->viewport()->update();
}

bool DataGrid::blockLayoutSignals(bool block)
{
    const bool old = m_layoutSignalsBlocked;
    m_layoutSignalsBlocked = block;
    return old;
}

QAbstractItemModel *DataGrid::model() const
{
    return m_model.get();
}
QTableView *DataGrid::view() const
{
    return m_view;
}
QTableView *DataGrid::frozenView() const
{
    return m_frozenView;
}
QHeaderView *DataGrid::header() const
{
    return m_header;
}

// ---- row heights ----

bool DataGrid::anyWrappedColumn() const
{
    for (const auto &c : m_columns)
        if (c->isVisible() && c->wordWrap())
            return true;
    return false;
}

int DataGrid::rowHeightFor(int row) const
{
    const int base = defaultRowHeight();
    // A uniform height, unless some visible column wraps and the row can be read.
    if (!anyWrappedColumn() || !m_model->validRow(row))
        return base;
    int h = base;
    const QFontMetrics fm = fontMetrics();
    for (const auto &c : m_columns) {
        if (!c->isVisible() || !c->wordWrap())
            continue;
        const QString text = cellText(row, c->index());
        if (text.isEmpty())
            continue;
        // Text is wrapped at the column width less 6 pixels of insets, inside a tall box, and 4
        // pixels are added; e.g. three 15-pixel lines give 49.
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(c->width() - 6, 1), 100000), Qt::TextWordWrap, text);
        h = std::max(h, r.height() + 4);
    }
    return h;
}

void DataGrid::scheduleRowHeights()
{
    // One measuring pass per turn of the event loop, however many changes ask for it. Skipped when
    // no column wraps and the rows were not resized before.
    if (m_rowHeightsPending || (!m_rowsResized && !anyWrappedColumn()))
        return;
    m_rowHeightsPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rowHeightsPending = false;
        updateRowHeights();
    });
}

// Uniform rows unless a visible column wraps; then each row as high as its longest text. Only
// wrapping grids pay for measuring every row.
void DataGrid::updateRowHeights()
{
    const bool wrap = anyWrappedColumn();
    if (!wrap && !m_rowsResized)
        return;
    const int rows = m_model->rowCount();
    for (GridViewBase *v : {m_view, m_frozenView}) {
        QHeaderView *vh = v->verticalHeader();
        // Both views get the same heights, so their rows line up.
        for (int r = 0; r < rows && r < vh->count(); ++r) {
            const int h = wrap ? rowHeightFor(r) : defaultRowHeight();
            if (vh->sectionSize(r) != h)
                vh->resizeSection(r, h);
        }
    }
    // Remembers that rows hold wrapped heights. When the last wrapping column goes, one more pass
    // then restores uniform rows.
    m_rowsResized = wrap;
}

// ---- painting ----

void DataGrid::paintCell(QPainter *painter, const QStyleOptionViewItem &option, int row, int logical) const
{
    if (logical < 0 || logical >= columnCount())
        return;
    const DataGridColumn &col = column(logical);
    const QRect rect = option.rect;
    const QPalette &pal = option.palette;
    // Qt sets the selected state from the shared selection model.
    const bool selected = option.state & QStyle::State_Selected;
    const bool currentRowHere = row == currentRow();
    const bool focused = m_view->hasFocus();

    GridCellStyle st;
    Value value = Value::null();
    const int f = m_model->fieldIndex(logical);
    // Without a field or a readable row, the cell is painted empty and left-aligned; the hook
    // still runs for any readable row.
    const Field *field = f >= 0 && m_model->validRow(row) ? m_ds->field(f) : nullptr;
    if (field) {
        try {
            value = m_ds->valueAt(row, f);
        } catch (const std::exception &) {}
        // Check boxes are drawn only for Boolean fields in columns that ask for them, and a null
        // value draws as partly checked.
        st.checkBox = col.checkBoxes() && field->type() == FieldType::Boolean;
        if (st.checkBox)
            st.checkState =
                value.isNullOrEmpty() ? Qt::PartiallyChecked : (value.toBool() ? Qt::Checked : Qt::Unchecked);
        else
            st.text = cellText(row, logical);
        st.alignment = col.alignment() & Qt::AlignHorizontal_Mask;
        if (!st.alignment)
            st.alignment = field->isNumeric() ? Qt::AlignRight : Qt::AlignLeft;
    } else {
        st.alignment = Qt::AlignLeft;
    }
    if (m_cellHook && m_model->validRow(row)) {
        try {
            // The hook may change anything in st before it is drawn.
            m_cellHook(GridCellInfo{*this, row, col, m_ds->rowAt(row), value, selected, currentRowHere}, st);
        } catch (const std::exception &) {
            // A hook that fails leaves the cell as the grid draws it.
        }
    }

    // Background: the hook's colour, the current row's light highlight over it, or the selection.
    painter->save();
    if (selected) {
        painter->fillRect(rect, pal.brush(QPalette::Highlight));
    } else {
        painter->fillRect(rect, st.background.isValid() ? QBrush(st.background) : pal.brush(QPalette::Base));
        if (currentRowHere && m_rowHighlight) {
            QColor hl = pal.color(QPalette::Highlight);
            // The current cell is stronger (alpha 150) than the rest of its row (alpha 55), but
            // only while the grid has focus.
            hl.setAlpha(focused && logical == m_currentColumn ? 150 : 55);
            painter->fillRect(rect, hl);
        }
    }
    QColor fg = selected ? pal.color(QPalette::HighlightedText)
                         : (st.textColor.isValid() ? st.textColor : pal.color(QPalette::Text));
    QFont font = option.font;
    font.setBold(st.bold);
    font.setItalic(st.italic);
    font.setStrikeOut(st.strikeOut);
    painter->setFont(font);
    painter->setPen(fg);

    // Text is inset by 3 pixels at the sides and 1 pixel at the top and bottom.
    QRect area = rect.adjusted(3, 1, -3, -1);
    const QWidget *w = option.widget;
    QStyle *s = w ? w->style() : QApplication::style();
    if (st.checkBox) {
        QStyleOptionButton box;
        const int bw = s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
        const int bh = s->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w);
        box.rect = QRect(rect.center().x() - bw / 2, rect.center().y() - bh / 2, bw, bh);
        box.state = QStyle::State_Enabled
                    | (st.checkState == Qt::Checked            ? QStyle::State_On
                       : st.checkState == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                               : QStyle::State_Off);
        box.palette = pal;
        s->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, w);
    } else {
        if (!st.icon.isNull()) {
            // The icon is at most 16 pixels and no taller than the row less 2.
            const int size = std::min(16, rect.height() - 2);
            QRect iconRect(0, 0, size, size);
            // An icon without text is centred. Otherwise it sits at the left, and the text starts
            // 4 pixels after it.
            if (st.text.isEmpty())
                iconRect.moveCenter(rect.center());
            else {
                iconRect.moveTopLeft(QPoint(area.left(), rect.center().y() - size / 2));
                area.setLeft(iconRect.right() + 4);
            }
            st.icon.paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
        }
        if (!st.text.isEmpty()) {
            // Wrapped text is top-aligned; other text is vertically centred and elided on one
            // line.
            if (col.wordWrap())
                painter->drawText(area, st.alignment | Qt::AlignTop | Qt::TextWordWrap, st.text);
            else
                painter->drawText(area, st.alignment | Qt::AlignVCenter,
                                  painter->fontMetrics().elidedText(st.text, Qt::ElideRight, area.width()));
        }
    }
    // A dotted frame marks the current cell while the grid has focus.
    if (focused && currentRowHere && logical == m_currentColumn) {
        painter->setPen(
            QPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Highlight), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

} // namespace vl
