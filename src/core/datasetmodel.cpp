/*
 * Exposes a ClientDataSet as a flat Qt table whose row r is the dataset record number r + 1 and
 * whose columns are field indexes resolved from m_names or from the visible fields. The row count
 * is not read live: m_rows changes only through the dataset's insert, remove and reset signals,
 * which the constructor forwards into Qt's begin/end pairs. validRow also checks the live record
 * count. Edits go through setData, which moves the dataset cursor, starts editing and sets the
 * value, turning a refused edit into editError. When the dataset is destroyed, the model resets to
 * an empty table.
 */
#include "datasetmodel.h"

#include <QDateTime>

namespace vl {

DataSetModel::DataSetModel(ClientDataSet *dataSet, QObject *parent) : QAbstractTableModel(parent), m_ds(dataSet)
{
    if (!m_ds)
        return;
    connect(m_ds, &ClientDataSet::reset, this, &DataSetModel::onReset);
    // The about-to signals open Qt's begin/end pair and the matching slots close it, so the
    // dataset must emit them in pairs. For example, first = 5 and count = 3 announces rows 5 to 7.
    connect(m_ds, &ClientDataSet::rowsAboutToBeInserted, this,
            [this](int first, int count) { beginInsertRows(QModelIndex(), first, first + count - 1); });
    connect(m_ds, &ClientDataSet::rowsInserted, this, &DataSetModel::onRowsInserted);
    connect(m_ds, &ClientDataSet::rowsAboutToBeRemoved, this,
            [this](int first, int count) { beginRemoveRows(QModelIndex(), first, first + count - 1); });
    connect(m_ds, &ClientDataSet::rowsRemoved, this, &DataSetModel::onRowsRemoved);
    connect(m_ds, &ClientDataSet::rowChanged, this, &DataSetModel::onRowChanged);
    connect(m_ds, &ClientDataSet::currentRowChanged, this, &DataSetModel::onCurrentRowChanged);
    // The model resets to no rows and no columns, so views drop every index into the dataset that
    // is going away.
    connect(m_ds, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_rows = 0;
        m_columns.clear();
        m_current = -1;
        endResetModel();
    });
    resolveColumns();
    // The row count is read once here and afterwards changes only through the dataset's signals.
    m_rows = m_ds->isActive() ? m_ds->recordCount() : 0;
    m_current = m_rows > 0 ? m_ds->currentRow() : -1;
}

void DataSetModel::resolveColumns()
{
    m_columns.clear();
    if (!m_ds)
        return;
    // With no names, columns follow the visible fields in dataset order. With names, columns
    // follow the list order, names the dataset lacks are dropped, and a name listed twice gives
    // two columns.
    if (m_names.isEmpty()) {
        for (int i = 0; i < m_ds->fieldCount(); ++i)
            if (m_ds->field(i)->isVisible())
                m_columns.push_back(i);
        return;
    }
    for (const QString &n : m_names) {
        const int i = m_ds->fieldIndex(n);
        if (i >= 0)
            m_columns.push_back(i);
    }
}

void DataSetModel::setFieldNames(const QStringList &names)
{
    beginResetModel();
    m_names = names;
    resolveColumns();
    endResetModel();
}

void DataSetModel::refreshColumns()
{
    beginResetModel();
    resolveColumns();
    endResetModel();
}

Field *DataSetModel::fieldAt(int column) const
{
    // The fieldCount check also rejects a field index resolved against an earlier field list that
    // is now shorter.
    if (!m_ds || column < 0 || size_t(column) >= m_columns.size() || m_columns[size_t(column)] >= m_ds->fieldCount())
        return nullptr;
    return m_ds->field(m_columns[size_t(column)]);
}

int DataSetModel::columnOf(QStringView fieldName) const
{
    if (!m_ds)
        return -1;
    // An unknown name gives an index that no entry of m_columns holds, because resolveColumns
    // stores only non-negative indexes; a field shown twice returns its first column.
    const int f = m_ds->fieldIndex(fieldName);
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c] == f)
            return int(c);
    return -1;
}

bool DataSetModel::validRow(int row) const
{
    // The model may lag behind the dataset while its controls are disabled; never read past it.
    return m_ds && m_ds->isActive() && row >= 0 && row < m_rows && row < m_ds->recordCount();
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

Value DataSetModel::value(const QModelIndex &index) const
{
    const Field *f = fieldAt(index.column());
    if (!f || !validRow(index.row()))
        return Value();
    return m_ds->valueAt(index.row(), f->index());
}

// Empty and Null both map to an invalid QVariant, and integers are widened to qlonglong.
QVariant DataSetModel::toVariant(const Value &v)
{
    switch (v.type()) {
    case ValueType::Empty:
    case ValueType::Null: return QVariant();
    case ValueType::Bool: return v.toBool();
    case ValueType::Int: return QVariant(qlonglong(v.toInt()));
    case ValueType::Float: return v.toDouble();
    case ValueType::Text: return *v.textPtr();
    case ValueType::DateTime: return v.toDateTime().toQDateTime();
    case ValueType::Bytes: return v.toBytes();
    }
    return QVariant();
}

// Invalid or null variants become a null value, numeric, date and byte types map directly, and
// anything else goes through its string form. For example, "  " for an integer field becomes null,
// while for a text field it stays the text "  ".
Value DataSetModel::fromVariant(const QVariant &v, const Field &field)
{
    if (!v.isValid() || v.isNull())
        return Value::null();
    switch (v.typeId()) {
    case QMetaType::Bool: return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short: return Value(qint64(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return Value(v.toDouble());
    case QMetaType::QDateTime: return Value(DateTime::fromQDateTime(v.toDateTime()));
    case QMetaType::QDate: return Value(DateTime::fromDate(v.toDate()));
    case QMetaType::QByteArray: return Value::bytes(v.toByteArray());
    default: break;
    }
    const QString s = v.toString();
    // An emptied cell clears the value, except that a text field keeps the empty text.
    if (s.trimmed().isEmpty() && !isTextField(field.type()))
        return Value::null();
    return Value(s);
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    const Field *f = fieldAt(index.column());
    if (!f || !validRow(index.row()))
        return QVariant();
    // Only std::exception and its subclasses are caught here.
    try {
        switch (role) {
        case Qt::DisplayRole: return m_ds->displayTextAt(index.row(), f->index());
        case Qt::EditRole: return toVariant(m_ds->valueAt(index.row(), f->index()));
        case Qt::CheckStateRole:
            if (f->type() != FieldType::Boolean)
                return QVariant();
            return m_ds->valueAt(index.row(), f->index()).toBool() ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            // Numeric fields are right-aligned; every other field uses the view's default
            // alignment.
            if (f->isNumeric())
                return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant();
        default: return QVariant();
        }
    } catch (const std::exception &) {
        // A failing handler must not take down the view; the cell shows nothing.
        return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Vertical headers show 1-based row numbers, matching the dataset's record numbers.
    if (orientation == Qt::Vertical)
        return section + 1;
    const Field *f = fieldAt(section);
    return f ? QVariant(f->displayLabel()) : QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    const Field *f = fieldAt(index.column());
    if (!f || !validRow(index.row()))
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A cell is editable only when neither the dataset nor the field is read-only and the field is
    // not calculated; Boolean cells that pass this test are also checkable.
    const bool editable = !m_ds->isReadOnly() && !f->isReadOnly() && !f->isCalculated();
    if (editable)
        fl |= Qt::ItemIsEditable;
    if (editable && f->type() == FieldType::Boolean)
        fl |= Qt::ItemIsUserCheckable;
    return fl;
}

// Moves the dataset cursor to the row (setRecNo takes the 1-based number), starts editing if
// needed, then sets the value by field name; nothing here posts the edit. An Error thrown along
// the way is reported through editError and gives false. Other exceptions are not caught.
bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const Field *f = fieldAt(index.column());
    if (!f || !validRow(index.row()) || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    try {
        Value v;
        if (role == Qt::CheckStateRole) {
            if (f->type() != FieldType::Boolean)
                return false;
            // Only Qt::Checked gives true; Unchecked and PartiallyChecked both store false.
            v = Value(value.toInt() == Qt::Checked);
        } else {
            v = fromVariant(value, *f);
        }
        if (m_ds->currentRow() != index.row())
            m_ds->setRecNo(index.row() + 1);
        if (!m_ds->isEditing())
            m_ds->edit();
        m_ds->setValue(f->name(), v);
        return true;
    } catch (const Error &e) {
        emit editError(e.message());
        return false;
    }
}

void DataSetModel::setCurrentRow(int row)
{
    // The request is ignored when the dataset is absent or closed, when the row is already
    // current, or when the row is out of range.
    if (!m_ds || !m_ds->isActive() || row == m_ds->currentRow() || row < 0 || row >= m_ds->recordCount())
        return;
    try {
        m_ds->setRecNo(row + 1);
    } catch (const Error &e) {
        // Posting the edited row failed: the cursor stays; tell the view where it is.
        emit editError(e.message());
        // The view is told the row the cursor kept, so it can move its selection back there.
        emit currentRowChanged(m_current);
    }
}

void DataSetModel::onReset()
{
    beginResetModel();
    resolveColumns();
    m_rows = m_ds && m_ds->isActive() ? m_ds->recordCount() : 0;
    endResetModel();
}

void DataSetModel::onRowsInserted(int, int count)
{
    // m_rows is updated before endInsertRows, so rowCount already matches when views react to the
    // end signal.
    m_rows += count;
    endInsertRows();
}

void DataSetModel::onRowsRemoved(int, int count)
{
    m_rows -= count;
    endRemoveRows();
}

void DataSetModel::onRowChanged(int row)
{
    if (row < 0 || row >= m_rows || m_columns.empty())
        return;
    // The change covers every shown column of the row.
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void DataSetModel::onCurrentRowChanged(int row)
{
    m_current = row;
    emit currentRowChanged(row);
}

} // namespace vl
