#pragma once

#include "connection.h"
#include "fielddef.h"
#include "filterexpr.h"
#include "value.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vl {

class ClientDataSet;

namespace detail {
struct Store;
struct SortColumn;
} // namespace detail

// A row of a dataset: stable across sorting and filtering for as long as the rows stay loaded
// (a re-open or a file load gives new bookmarks).
struct Bookmark {
    qint64 id = -1;
    bool isValid() const { return id >= 0; }
    bool operator==(const Bookmark &) const = default;
};

// Read access to one row without moving the cursor. Valid while the dataset keeps its rows.
class RowView {
public:
    RowView(const ClientDataSet &ds, quint32 row) : m_ds(&ds), m_row(row) {}

    Value value(int field) const;
    Value value(QStringView fieldName) const; // throws when there is no such field
    Value operator[](QStringView fieldName) const { return value(fieldName); }
    bool isNull(QStringView fieldName) const { return value(fieldName).isNullOrEmpty(); }
    Bookmark bookmark() const { return Bookmark{qint64(m_row)}; }
    const ClientDataSet &dataSet() const { return *m_ds; }

protected:
    friend class ClientDataSet;
    const ClientDataSet *m_ds;
    quint32 m_row;
    std::vector<Value> *m_calc = nullptr; // set while this row's calculated fields are computed
};

// The row whose calculated fields are being computed (the argument of onCalcFields).
class CalcRow : public RowView {
public:
    using RowView::RowView;
    void setValue(QStringView fieldName, const Value &value);
    void setValue(int field, const Value &value);
};

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
enum class ParamDirection { Input, Output, InputOutput, Result };

struct Param {
    QString name;
    ParamDirection direction = ParamDirection::Input;
    Value value = Value::null();
};

enum class IndexOption { Descending = 0x1, CaseInsensitive = 0x2 };
Q_DECLARE_FLAGS(IndexOptions, IndexOption)

struct IndexDef {
    QString name;
    QString fields; // field names separated by ';'
    IndexOptions options;

    QStringList fieldList() const;
    bool descending() const { return options.testFlag(IndexOption::Descending); }
    bool caseInsensitive() const { return options.testFlag(IndexOption::CaseInsensitive); }
    bool operator==(const IndexDef &) const = default;
};

enum class LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)

// A field of a client dataset: the wire description plus the client's own properties. Owned by
// its dataset; the object survives a re-open when the field keeps its name, so the properties set
// on it (label, format, handler) stay.
class Field {
public:
    // Replaces the display text of a value; gets the row so it may look at other fields.
    using TextHandler = std::function<QString(const RowView &row, const Value &value)>;

    const QString &name() const { return m_desc.name; }
    FieldType type() const { return m_desc.type; }
    int size() const { return m_desc.size; }
    bool isReadOnly() const { return m_desc.readOnly; }
    bool isRequired() const { return m_desc.required; }
    bool isCalculated() const { return m_calculated; }
    bool isNumeric() const { return isNumericField(m_desc.type); }
    const FieldDesc &desc() const { return m_desc; }
    int index() const { return m_index; }
    ClientDataSet &dataSet() const { return *m_ds; }

    // The wire flags; the next load takes them from its packet again.
    void setReadOnly(bool on) { m_desc.readOnly = on; }
    void setRequired(bool on) { m_desc.required = on; }
    QString displayLabel() const { return m_label.isEmpty() ? m_desc.name : m_label; }
    void setDisplayLabel(const QString &label) { m_label = label; }
    // Number formats as formatFloat takes them ("0.##", "#,##0.00"); date-time formats with the
    // tokens d dd m mm yy yyyy h hh n nn s ss zzz ("dd.mm.yyyy", "hh:nn").
    const QString &displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }
    const QString &editFormat() const { return m_editFormat; }
    void setEditFormat(const QString &format) { m_editFormat = format; }
    // Booleans: "Да;Нет" shows true as "Да" and false as "Нет".
    const QString &displayValues() const { return m_displayValues; }
    void setDisplayValues(const QString &values) { m_displayValues = values; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool on) { m_visible = on; }
    const TextHandler &textHandler() const { return m_textHandler; }
    void setTextHandler(TextHandler handler) { m_textHandler = std::move(handler); }
    // A calculated field cannot be indexed; it may name a data field that orders the rows the
    // same way, which a sort on it then uses. Empty: not sortable.
    const QString &sortFieldName() const { return m_sortFieldName; }
    void setSortFieldName(const QString &name) { m_sortFieldName = name; }

    // The value as this field shows it, without the text handler.
    QString formatValue(const Value &value) const;

    // Current record.
    Value value() const;
    void setValue(const Value &value);
    Value oldValue() const;
    bool isNull() const { return value().isNullOrEmpty(); }
    QString asString() const { return value().toString(); }
    qint64 asInteger() const { return value().toInt(); }
    double asFloat() const { return value().toDouble(); }
    bool asBoolean() const { return value().toBool(); }
    DateTime asDateTime() const { return value().toDateTime(); }
    QString displayText() const;

private:
    friend class ClientDataSet;
    friend class RowView;
    friend class CalcRow;
    Field(ClientDataSet *ds, FieldDesc desc, bool calculated)
        : m_ds(ds), m_desc(std::move(desc)), m_calculated(calculated)
    {}

    ClientDataSet *m_ds; // the owner
    FieldDesc m_desc;
    bool m_calculated = false;
    int m_index = -1;
    int m_dataIndex = -1; // cell of the record, data fields only
    int m_calcIndex = -1; // calculated fields only
    QString m_label;
    QString m_displayFormat;
    QString m_editFormat;
    QString m_displayValues;
    bool m_visible = true;
    TextHandler m_textHandler;
    QString m_sortFieldName;
};

// A client-side dataset: fields, rows loaded from a provider or a file (or created in memory),
// a cursor, editing with a change log that is applied back to the provider, filters, one sort
// index, sums, and signals for item views. Rows are kept as compact byte records; values are
// decoded on access.
class ClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit ClientDataSet(QObject *parent = nullptr);
    ~ClientDataSet() override;

    // ---- provider ----
    void setConnection(Connection *connection) { m_connection = connection; } // not owned
    Connection *connection() const { return m_connection; }
    void setProviderName(const QString &name) { m_providerName = name; }
    const QString &providerName() const { return m_providerName; }

    // ---- parameters ----
    QList<Param> &params() { return m_params; }
    const QList<Param> &params() const { return m_params; }
    Param &addParam(const QString &name, ParamDirection direction = ParamDirection::Input,
                    const Value &value = Value::null());
    Param *findParam(QStringView name);
    Param &paramByName(QStringView name); // throws when there is no such parameter
    // Sets a parameter's value, adding it as an input parameter when it is missing.
    void setParamValue(const QString &name, const Value &value);
    Value paramValue(QStringView name) const; // throws when there is no such parameter

    // ---- fields ----
    int fieldCount() const { return int(m_fields.size()); }
    Field *field(int index) const { return m_fields.at(size_t(index)).get(); }
    Field *findField(QStringView name) const;   // without regard to case; null when missing
    Field &fieldByName(QStringView name) const; // throws "Поле 'X' не найдено"
    int fieldIndex(QStringView name) const;     // -1 when missing
    QStringList fieldNames() const;
    QList<FieldDesc> dataFieldDescs() const; // the stored (non-calculated) fields
    // A field computed by onCalcFields; kept across re-opens. Calculated fields follow the data
    // fields and cannot be sorted on.
    Field &addCalculatedField(const QString &name, FieldType type, int size = 0);

    // ---- life cycle ----
    // Loads the rows of the provider with the input parameters; output parameters are stored back.
    // Does nothing when already open. On failure the dataset stays as it was.
    void open();
    void close();
    // Re-opens, keeping the cursor on the same record number. Pending changes must be applied or
    // cancelled first.
    void refresh();
    // Opens an empty local dataset with these fields (a memory table).
    void createDataSet(const QList<FieldDesc> &fields);
    // Removes every row without recording deletions (the change log goes too).
    void emptyDataSet();
    bool isActive() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }
    bool isEditing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }
    // Lets setValue write read-only fields (the dataset's own internal use, copying rows). Code
    // outside the dataset uses the scoped ReadOnlyWriteUnlocker below.
    void setAllowReadOnlyWrites(bool on) { m_allowReadOnlyWrites = on; }
    bool allowsReadOnlyWrites() const { return m_allowReadOnlyWrites; }

    // ---- cursor (over the visible rows, in the current order) ----
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const { return int(m_visible.size()); }
    int recNo() const { return m_pos + 1; } // 1-based; 0 when there is no current record
    void setRecNo(int recNo);
    int currentRow() const { return m_pos; } // 0-based; -1 when there is none
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark bm) const;
    // Moves to the bookmarked row; false (cursor unchanged) when it is gone or filtered out.
    bool gotoBookmark(Bookmark bm);
    // Searches the visible rows from the first; `fields` may name several fields separated by ';'
    // with one value each. Moves the cursor and returns true when found.
    bool locate(const QString &fields, const QList<Value> &values, LocateOptions options = {});
    bool locate(const QString &field, const Value &value, LocateOptions options = {})
    {
        return locate(field, QList<Value>{value}, options);
    }
    // As locate, but returns `resultField` of the found row without moving (Null when not found).
    Value lookup(const QString &fields, const QList<Value> &values, const QString &resultField) const;

    // ---- values ----
    // A new row's fields are Empty (unassigned) until set; Field::isNull() is true for both.
    Value value(QStringView field) const; // current record; Null when there is none
    void setValue(QStringView field, const Value &value);
    Value oldValue(QStringView field) const; // as loaded; Null for a new record
    QString displayText(QStringView field) const;
    // Any visible row by its 0-based position, without moving the cursor.
    Value valueAt(int row, int field) const;
    QString displayTextAt(int row, int field) const;
    RowView rowAt(int row) const { return RowView(*this, m_visible.at(size_t(row))); }
    Bookmark bookmarkAt(int row) const { return Bookmark{qint64(m_visible.at(size_t(row)))}; }
    int rowOf(Bookmark bm) const; // position among the visible rows, -1 when not visible

    // ---- editing ----
    void edit(); // on an empty dataset this inserts
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    void checkBrowseMode(); // posts a pending edit or insert
    bool isModified() const { return isEditing() && m_bufModified; }

    // ---- change log ----
    int changeCount() const;
    UpdateStatus updateStatus() const; // of the current record
    UpdateStatus updateStatus(Bookmark bm) const;
    // Sends the pending changes to the provider. Rows the server refused stay pending; the others
    // are merged. When more are refused than maxErrors allows (-1: no limit) the server applies
    // nothing and everything stays pending. Returns the number of refused rows.
    // With `mergeApplied` false the applied rows stay pending too, until mergeChangeLog(): for a
    // caller whose own server transaction may still be rolled back after the apply.
    int applyUpdates(int maxErrors, bool mergeApplied = true);
    struct ApplyError {
        Bookmark row;
        QString message;
    };
    const QList<ApplyError> &lastApplyErrors() const { return m_applyErrors; }
    void mergeChangeLog();
    void cancelUpdates(); // back to the rows as loaded

    // ---- filter ----
    // Compiled at once when the dataset is open; an expression that does not parse throws and
    // the previous filter stays.
    void setFilterText(const QString &text);
    const QString &filterText() const { return m_filterText; }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }
    void setFilterCaseInsensitive(bool on);
    bool filterCaseInsensitive() const { return m_filterCaseInsensitive; }
    // Re-evaluates the filter (after onFilterRecord was changed).
    void refilter();

    // ---- sort index ----
    const QList<IndexDef> &indexDefs() const { return m_indexDefs; }
    void clearIndexDefs();
    void addIndex(const QString &name, const QString &fields, IndexOptions options = {});
    void deleteIndex(const QString &name);
    void setIndexName(const QString &name); // empty: the natural order
    const QString &indexName() const { return m_indexName; }
    const IndexDef *activeIndex() const;

    // ---- aggregates ----
    // Sum of a numeric field over the visible rows: Int for integer fields, else Float.
    Value sum(QStringView field) const;

    // ---- views ----
    // Code outside the dataset uses the scoped ControlsDisabler below.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // ---- dataset files ----
    // Posts a pending edit, then writes every row (whatever the filter) in the current order;
    // the file is replaced atomically. A load that fails throws and changes nothing.
    void saveToFile(const QString &path);
    void loadFromFile(const QString &path);
    void savePacket(QByteArray &out);
    // `source` names the data in error messages (a file name).
    void loadPacket(const QByteArray &data, const QString &source = QString());

    // ---- events (assign, or clear to detach) ----
    std::function<void(ClientDataSet &)> beforeInsert;
    std::function<void(ClientDataSet &)> afterInsert;
    std::function<void(ClientDataSet &)> beforeEdit;
    std::function<void(ClientDataSet &)> beforePost;
    std::function<void(ClientDataSet &)> afterPost;
    std::function<void(ClientDataSet &)> beforeDelete;
    std::function<void(ClientDataSet &)> afterDelete;
    std::function<void(ClientDataSet &)> afterScroll;
    std::function<void(ClientDataSet &)> afterOpen;
    std::function<void(CalcRow &)> onCalcFields;
    std::function<bool(const RowView &)> onFilterRecord;

    // Heap bytes held by the rows (for memory figures).
    qint64 storageBytes() const;

signals:
    // Views: rows are inserted and removed between an "about to" signal (sent before the change)
    // and its closing signal; the others come after the change. None is sent while controls are
    // disabled; enableControls then sends one reset.
    void reset(); // rows, order, fields or filter changed wholesale
    void rowsAboutToBeInserted(int first, int count);
    void rowsInserted(int first, int count);
    void rowsAboutToBeRemoved(int first, int count);
    void rowsRemoved(int first, int count);
    void rowChanged(int row);
    void currentRowChanged(int row); // -1 when there is no current record
    void stateChanged(vl::DataSetState state);

private:
    friend class RowView;
    friend class CalcRow;
    friend class Field;
    class Loader;

    // reading rows
    Value rowValue(quint32 row, int field) const;
    Value calcValue(quint32 row, int field, std::vector<Value> *inProgress) const;
    QString rowDisplayText(quint32 row, int field) const;
    Field &dataField(QStringView name) const;
    quint32 currentRowId() const;
    void checkActive() const;
    void checkCurrent() const;

    // loading
    void install(std::unique_ptr<detail::Store> store, int keepRecNo);
    void installFields(const QList<FieldDesc> &descs);
    void storeOutParams(const NamedValues &out);
    NamedValues inputParams() const;

    // order and filter
    bool filterActive() const;
    bool passes(quint32 row) const;
    void evaluateFilter();
    void buildOrder();
    void rebuildVisible();
    std::vector<detail::SortColumn> sortColumns(const IndexDef &def) const;
    int compareRows(quint32 a, quint32 b, const std::vector<detail::SortColumn> &cols) const;
    void placeInOrder(quint32 row, qsizetype anchorOrderPos);
    void reorder(bool resort, bool refilterRows);
    int findVisible(quint32 row) const;
    int findRow(const QString &fields, const QList<Value> &values, LocateOptions options) const;

    // cursor and notifications
    void setPosition(int pos, bool scrolled);
    void notifyReset();
    // Insert into / erase from m_visible with the signals around it.
    void insertVisible(int pos, quint32 row, bool becomesCurrent = false);
    void removeVisible(int pos);
    void notifyRowChanged(int row);
    void notifyCurrent();
    void fire(const std::function<void(ClientDataSet &)> &event)
    {
        if (event)
            event(*this);
    }
    void setState(DataSetState s);

    // editing
    void beginInsert(bool appending);
    void loadBuffer(quint32 row);
    Value coerce(const Field &f, const Value &v) const;
    void mergeRows(const std::vector<quint32> &rows);
    void dropFromNatural(quint32 row);
    void buildChanges(QList<Change> &changes, std::vector<quint32> &rows) const;

    Connection *m_connection = nullptr;
    QString m_providerName;
    QList<Param> m_params;

    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, int> m_fieldByFoldedName;
    int m_calcCount = 0;

    std::unique_ptr<detail::Store> m_store;
    std::vector<quint32> m_order;         // live rows in index order
    std::vector<quint32> m_visible;       // the rows that pass the filter, in index order
    bool m_visibleFiltered = false;       // m_visible was built with the filter
    mutable std::vector<qint32> m_rowPos; // row id -> position in m_visible, see findVisible
    mutable bool m_rowPosValid = false;
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;

    DataSetState m_state = DataSetState::Inactive;
    bool m_readOnly = false;
    bool m_allowReadOnlyWrites = false;

    // edit buffer of the current row
    quint32 m_editRow = 0;
    std::vector<Value> m_buf;
    bool m_bufModified = false;
    bool m_appending = false;
    qint64 m_insertAnchor = -1; // the row a new row is inserted before (natural order)

    QString m_filterText;
    FilterExpression m_filter;
    bool m_filterCompiled = false;
    bool m_filtered = false;
    bool m_filterCaseInsensitive = false;

    QList<IndexDef> m_indexDefs;
    QString m_indexName;

    int m_disableCount = 0;
    bool m_pendingReset = false;
    int m_notifiedPos = -2;

    QList<ApplyError> m_applyErrors;
};

// Keeps a dataset's views still for a scope, in the manner of QSignalBlocker: the controls are
// disabled when the guard is made and enabled again when it ends, also when an error passes.
// Guards nest; the views hear one reset when the outermost one ends.
class ControlsDisabler {
public:
    explicit ControlsDisabler(ClientDataSet &ds) : m_ds(ds) { m_ds.disableControls(); }
    ~ControlsDisabler() { m_ds.enableControls(); }
    ControlsDisabler(const ControlsDisabler &) = delete;
    ControlsDisabler &operator=(const ControlsDisabler &) = delete;

private:
    ClientDataSet &m_ds;
};

// Lets the dataset's read-only fields be written for a scope (the list's own update of a field
// the server computes); the permission it had comes back when the guard ends, also on an error.
class ReadOnlyWriteUnlocker {
public:
    explicit ReadOnlyWriteUnlocker(ClientDataSet &ds) : m_ds(ds), m_was(ds.allowsReadOnlyWrites())
    {
        m_ds.setAllowReadOnlyWrites(true);
    }
    ~ReadOnlyWriteUnlocker() { m_ds.setAllowReadOnlyWrites(m_was); }
    ReadOnlyWriteUnlocker(const ReadOnlyWriteUnlocker &) = delete;
    ReadOnlyWriteUnlocker &operator=(const ReadOnlyWriteUnlocker &) = delete;

private:
    ClientDataSet &m_ds;
    bool m_was;
};

} // namespace vl

Q_DECLARE_OPERATORS_FOR_FLAGS(vl::IndexOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(vl::LocateOptions)
