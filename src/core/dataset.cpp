/*
 * Keeps a provider's rows in client memory and gives them a cursor, an edit buffer, a change log,
 * a filter and an index, as ClientDataSet. Connection::open fills a Store through a Loader, and
 * install derives three row lists from it: the store's natural list (load and insert order),
 * m_order (natural minus deleted rows, sorted by the active index) and m_visible (m_order minus
 * rows the filter refuses); m_pos is a position in m_visible, and a bookmark is a row id in the
 * store. edit and insert fill m_buf with decoded values, post encodes it back into the store and
 * records originals and the change log, and applyUpdates sends that log through Connection::apply.
 * Views hear of each change through the notify methods and insertVisible and removeVisible;
 * between disableControls and enableControls they get one reset instead.
 */
#include "dataset.h"

#include "convert.h"
#include "datasetloader.h"
#include "datasetstore.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numeric>

// The dataset files (ClientDataSet::loadPacket, savePacket and the file calls) are in
// datasetfile.cpp; the record storage is in datasetstore.cpp.

namespace vl {

using detail::Record;
using detail::RowSlot;
using detail::RowStatus;
using detail::Store;

namespace {

// Field names are keyed case-folded, so every lookup by name ignores case.
QString folded(QStringView name)
{
    return name.toString().toCaseFolded();
}

[[noreturn]] void throwFieldNotFound(QStringView name)
{
    throw Error(QStringLiteral("Поле '%1' не найдено").arg(name));
}

// The field types whose values coerce stores as doubles.
bool isFloatType(FieldType t)
{
    return t == FieldType::Float || t == FieldType::Currency || t == FieldType::Bcd;
}

// Date-time display formats with the tokens the forms use: d dd ddd dddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz, '/' for the date separator, text in quotes. "m" right after an hour token
// means minutes, as in "hh:mm".
QString formatDateTimeText(DateTime dt, QStringView fmt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    QString out;
    bool afterHour = false;
    auto pad = [](int v, int width) { return QString::number(v).rightJustified(width, u'0'); };
    // Tokens are runs of one letter counted without regard to case, so "Dd" is one two-letter day
    // token.
    for (qsizetype i = 0; i < fmt.size();) {
        const QChar c = fmt[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < fmt.size() && fmt[j] != c)
                out += fmt[j++];
            // Quoted text is copied without its quotes; i then steps past the closing quote.
            i = j + 1;
            continue;
        }
        const QChar lc = c.toLower();
        qsizetype run = 1;
        while (i + run < fmt.size() && fmt[i + run].toLower() == lc)
            ++run;
        switch (lc.unicode()) {
        case u'y':
            // One or two 'y' give the two-digit year; any longer run gives four digits.
            out += run <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
            afterHour = false;
            break;
        case u'm':
            // afterHour is set only by an 'h' token and cleared by every other letter token;
            // literal characters leave it alone, which is how "hh:mm" reads minutes.
            if (afterHour && run <= 2)
                out += run == 1 ? QString::number(t.minute()) : pad(t.minute(), 2);
            else if (run <= 2)
                out += run == 1 ? QString::number(d.month()) : pad(d.month(), 2);
            else
                out += ru.standaloneMonthName(d.month(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            afterHour = false;
            break;
        case u'd':
            if (run <= 2)
                out += run == 1 ? QString::number(d.day()) : pad(d.day(), 2);
            else
                out += ru.dayName(d.dayOfWeek(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            afterHour = false;
            break;
        case u'h':
            out += run == 1 ? QString::number(t.hour()) : pad(t.hour(), 2);
            afterHour = true;
            break;
        case u'n':
            out += run == 1 ? QString::number(t.minute()) : pad(t.minute(), 2);
            afterHour = false;
            break;
        case u's':
            out += run == 1 ? QString::number(t.second()) : pad(t.second(), 2);
            afterHour = false;
            break;
        case u'z':
            // Fewer than three 'z' print the milliseconds unpadded.
            out += run >= 3 ? pad(t.msec(), 3) : QString::number(t.msec());
            afterHour = false;
            break;
        case u'/': out += QString(run, u'.'); break;
        default: out += fmt.mid(i, run).toString(); break;
        }
        i += run;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RowView, CalcRow, IndexDef

Value RowView::value(int field) const
{
    // While onCalcFields runs, m_calc points at the values being filled, so a handler that reads a
    // calculated field gets what was assigned so far (Null until then) instead of starting the
    // callback again.
    if (m_calc) {
        const Field *f = m_ds->field(field);
        if (f->isCalculated())
            return (*m_calc)[size_t(f->m_calcIndex)];
    }
    return m_ds->rowValue(m_row, field);
}

Value RowView::value(QStringView fieldName) const
{
    const int i = m_ds->fieldIndex(fieldName);
    if (i < 0)
        throwFieldNotFound(fieldName);
    return value(i);
}

void CalcRow::setValue(int field, const Value &value)
{
    const Field *f = m_ds->field(field);
    // Writable only during the calculation callback, when m_calc is set; the value is coerced to
    // the field's type as for data fields.
    if (!f->isCalculated() || !m_calc)
        throw Error(QStringLiteral("Поле '%1' не является вычисляемым").arg(f->name()));
    (*m_calc)[size_t(f->m_calcIndex)] = m_ds->coerce(*f, value);
}

void CalcRow::setValue(QStringView fieldName, const Value &value)
{
    const int i = m_ds->fieldIndex(fieldName);
    if (i < 0)
        throwFieldNotFound(fieldName);
    setValue(i, value);
}

QStringList IndexDef::fieldList() const
{
    QStringList out;
    // Splits at ';' and trims each part: "A; B;;C" gives A, B and C.
    for (const QString &s : fields.split(u';', Qt::SkipEmptyParts)) {
        const QString t = s.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Field

QString Field::formatValue(const Value &v) const
{
    switch (v.type()) {
    case ValueType::Empty:
    case ValueType::Null: return QString();
    case ValueType::Bool: {
        // Display values hold the true text before ';' and the false text after it; with no ';'
        // true shows the whole text and false shows nothing.
        if (m_displayValues.isEmpty())
            return v.toString();
        const qsizetype semi = m_displayValues.indexOf(u';');
        if (v.toBool())
            return semi < 0 ? m_displayValues : m_displayValues.left(semi);
        return semi < 0 ? QString() : m_displayValues.mid(semi + 1);
    }
    case ValueType::Int:
        // Integers show plain unless a display format is set; floats always go through
        // formatFloat, whose empty format is the general form.
        if (m_displayFormat.isEmpty())
            return v.toString();
        return formatFloat(double(v.toInt()), m_displayFormat);
    case ValueType::Float: return formatFloat(v.toDouble(), m_displayFormat);
    case ValueType::DateTime: {
        const DateTime dt = v.toDateTime();
        if (!m_displayFormat.isEmpty())
            return formatDateTimeText(dt, m_displayFormat);
        // Without a display format, Date and Time fields get fixed forms and other date-time
        // fields DateTime::toText.
        if (m_desc.type == FieldType::Date)
            return formatDateTimeText(dt, u"dd.mm.yyyy");
        if (m_desc.type == FieldType::Time)
            return formatDateTimeText(dt, u"hh:nn:ss");
        return dt.toText();
    }
    case ValueType::Text: return *v.textPtr();
    case ValueType::Bytes: return QStringLiteral("(BLOB)");
    }
    return QString();
}

Value Field::value() const
{
    m_ds->checkActive();
    // Null, not an error, when the set is open but has no current row.
    if (m_ds->m_pos < 0)
        return Value::null();
    return m_ds->rowValue(m_ds->currentRowId(), m_index);
}

void Field::setValue(const Value &v)
{
    m_ds->setValue(name(), v);
}

Value Field::oldValue() const
{
    return m_ds->oldValue(name());
}

QString Field::displayText() const
{
    m_ds->checkActive();
    if (m_ds->m_pos < 0)
        return QString();
    return m_ds->rowDisplayText(m_ds->currentRowId(), m_index);
}

// ---------------------------------------------------------------------------------------------
// ClientDataSet: construction, parameters, fields

ClientDataSet::ClientDataSet(QObject *parent) : QObject(parent) {}

ClientDataSet::~ClientDataSet() = default;

Param &ClientDataSet::addParam(const QString &name, ParamDirection direction, const Value &value)
{
    // A name already present, in any case, is updated in place and keeps its position.
    if (Param *p = findParam(name)) {
        p->direction = direction;
        p->value = value;
        return *p;
    }
    m_params.append(Param{name, direction, value});
    return m_params.last();
}

Param *ClientDataSet::findParam(QStringView name)
{
    for (Param &p : m_params)
        if (name.compare(p.name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

Param &ClientDataSet::paramByName(QStringView name)
{
    if (Param *p = findParam(name))
        return *p;
    throw Error(QStringLiteral("Параметр '%1' не найден").arg(name));
}

void ClientDataSet::setParamValue(const QString &name, const Value &value)
{
    // An unknown name is added as an input parameter.
    if (Param *p = findParam(name))
        p->value = value;
    else
        m_params.append(Param{name, ParamDirection::Input, value});
}

Value ClientDataSet::paramValue(QStringView name) const
{
    for (const Param &p : m_params)
        if (name.compare(p.name, Qt::CaseInsensitive) == 0)
            return p.value;
    throw Error(QStringLiteral("Параметр '%1' не найден").arg(name));
}

Field *ClientDataSet::findField(QStringView name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : m_fields[size_t(i)].get();
}

Field &ClientDataSet::fieldByName(QStringView name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throwFieldNotFound(name);
    return *m_fields[size_t(i)];
}

int ClientDataSet::fieldIndex(QStringView name) const
{
    // Trimmed and case-folded before lookup; -1 for an unknown name.
    return m_fieldByFoldedName.value(folded(name.trimmed()), -1);
}

QStringList ClientDataSet::fieldNames() const
{
    QStringList out;
    for (const auto &f : m_fields)
        out.append(f->name());
    return out;
}

QList<FieldDesc> ClientDataSet::dataFieldDescs() const
{
    QList<FieldDesc> out;
    // Data fields come first in m_fields, in the order of the store's cells, so these descriptions
    // follow that order.
    for (const auto &f : m_fields)
        if (!f->isCalculated())
            out.append(f->desc());
    return out;
}

Field &ClientDataSet::addCalculatedField(const QString &name, FieldType type, int size)
{
    if (name.trimmed().isEmpty())
        throw Error(QStringLiteral("Не задано имя поля"));
    if (findField(name))
        throw Error(QStringLiteral("Поле '%1' уже существует").arg(name));
    // A calculated field goes after all others; m_calcIndex is its slot in the value vector that
    // onCalcFields fills, sized by m_calcCount.
    std::unique_ptr<Field> f(new Field(this, FieldDesc{name, type, size, true, false}, true));
    f->m_index = int(m_fields.size());
    f->m_calcIndex = m_calcCount++;
    m_fieldByFoldedName.insert(folded(name), f->m_index);
    m_fields.push_back(std::move(f));
    notifyReset();
    notifyCurrent();
    return *m_fields.back();
}

void ClientDataSet::installFields(const QList<FieldDesc> &descs)
{
    // Rebuilds the list for a new store: data fields in the order of descs, then the calculated
    // fields of the old list. Field objects are moved, not recreated, so a data field that keeps
    // its name keeps its object.
    std::vector<std::unique_ptr<Field>> old = std::move(m_fields);
    m_fields.clear();
    QHash<QString, size_t> oldByName;
    for (size_t i = 0; i < old.size(); ++i)
        oldByName.insert(folded(old[i]->name()), i);
    QHash<QString, int> dataNames;
    for (int k = 0; k < descs.size(); ++k) {
        const FieldDesc &d = descs[k];
        std::unique_ptr<Field> f;
        const auto it = oldByName.constFind(folded(d.name));
        // old[*it] is null once an earlier entry of descs with the same folded name took it, so a
        // duplicate name gets a fresh Field; a calculated field of that name is not reused as a
        // data field.
        if (it != oldByName.cend() && old[*it] && !old[*it]->m_calculated) {
            f = std::move(old[*it]); // keeps label, formats and handler across re-opens
            f->m_desc = d;
        } else {
            f.reset(new Field(this, d, false));
        }
        // m_dataIndex is the cell position in a stored record, equal to the position in descs.
        f->m_dataIndex = k;
        dataNames.insert(folded(d.name), k);
        m_fields.push_back(std::move(f));
    }
    m_calcCount = 0;
    for (auto &f : old) {
        // A calculated field whose name now arrives as a data field is dropped; the rest are
        // renumbered from 0.
        if (f && f->m_calculated && !dataNames.contains(folded(f->name()))) {
            f->m_calcIndex = m_calcCount++;
            m_fields.push_back(std::move(f));
        }
    }
    // Indexes and the name map are rebuilt for the final order; with duplicate names the later
    // field wins the name.
    m_fieldByFoldedName.clear();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        m_fields[i]->m_index = int(i);
        m_fieldByFoldedName.insert(folded(m_fields[i]->name()), int(i));
    }
}

// ---------------------------------------------------------------------------------------------
// Reading rows

void ClientDataSet::checkActive() const
{
    if (m_state == DataSetState::Inactive)
        throw Error(QStringLiteral("Операция невозможна: набор данных закрыт"));
}

void ClientDataSet::checkCurrent() const
{
    checkActive();
    if (m_pos < 0)
        throw Error(QStringLiteral("Операция невозможна: набор данных пуст"));
}

quint32 ClientDataSet::currentRowId() const
{
    // Precondition: m_pos is not negative; callers check it first.
    return m_visible[size_t(m_pos)];
}

Value ClientDataSet::rowValue(quint32 row, int field) const
{
    // A value comes from one of three places: the calculation callback, the edit buffer for the
    // row being edited or inserted, or the row's stored record.
    const Field &f = *m_fields[size_t(field)];
    if (f.m_calculated)
        return calcValue(row, field, nullptr);
    if (isEditing() && row == m_editRow)
        return m_buf[size_t(f.m_dataIndex)];
    const RowSlot &s = m_store->rows[row];
    return detail::decodeCell(detail::cellAt(s.cur, m_store->cellCount(), f.m_dataIndex));
}

Value ClientDataSet::calcValue(quint32 row, int field, std::vector<Value> *inProgress) const
{
    const Field &f = *m_fields[size_t(field)];
    if (inProgress)
        return (*inProgress)[size_t(f.m_calcIndex)];
    // Each read of a calculated field runs the whole callback for the row and keeps one of its
    // values, so a row with three calculated columns on screen runs it three times. Without a
    // handler the value is Null.
    if (!onCalcFields)
        return Value::null();
    std::vector<Value> values(size_t(m_calcCount), Value::null());
    CalcRow calc(*this, row);
    calc.m_calc = &values;
    onCalcFields(calc);
    return values[size_t(f.m_calcIndex)];
}

QString ClientDataSet::rowDisplayText(quint32 row, int field) const
{
    const Field &f = *m_fields[size_t(field)];
    const Value v = rowValue(row, field);
    // A text handler, when set, replaces the field's own formatting and sees the whole row.
    if (f.m_textHandler)
        return f.m_textHandler(RowView(*this, row), v);
    return f.formatValue(v);
}

Value ClientDataSet::value(QStringView field) const
{
    checkActive();
    // An unknown field throws even on an empty set.
    const Field &f = fieldByName(field);
    if (m_pos < 0)
        return Value::null();
    return rowValue(currentRowId(), f.m_index);
}

QString ClientDataSet::displayText(QStringView field) const
{
    checkActive();
    const Field &f = fieldByName(field);
    if (m_pos < 0)
        return QString();
    return rowDisplayText(currentRowId(), f.m_index);
}

Value ClientDataSet::valueAt(int row, int field) const
{
    checkActive();
    // row is a position among the visible rows; at() throws std::out_of_range for one outside
    // them.
    return rowValue(m_visible.at(size_t(row)), field);
}

QString ClientDataSet::displayTextAt(int row, int field) const
{
    checkActive();
    return rowDisplayText(m_visible.at(size_t(row)), field);
}

int ClientDataSet::rowOf(Bookmark bm) const
{
    if (!bm.isValid())
        return -1;
    return findVisible(quint32(bm.id));
}

Value ClientDataSet::oldValue(QStringView field) const
{
    checkActive();
    const Field &f = fieldByName(field);
    if (m_pos < 0)
        return Value::null();
    const quint32 row = currentRowId();
    // Calculated fields have no stored original and give their current value.
    if (f.m_calculated)
        return rowValue(row, f.m_index);
    const RowSlot &s = m_store->rows[row];
    // Rows being inserted or inserted since the last merge have no old value; an edited row gives
    // its original, any other row its stored record, never the edit buffer.
    if (s.status == RowStatus::Pending || s.status == RowStatus::Inserted)
        return Value::null();
    const auto it = m_store->originals.find(row);
    const Record r = it != m_store->originals.end() ? it->second : s.cur;
    return detail::decodeCell(detail::cellAt(r, m_store->cellCount(), f.m_dataIndex));
}

qint64 ClientDataSet::storageBytes() const
{
    // An estimate in bytes: the quint32 row lists at 4 bytes an entry, the arena's reserved bytes
    // and the row slots.
    qint64 n = qint64(m_order.capacity() + m_visible.capacity()) * 4;
    if (m_store)
        n += m_store->arena.bytesReserved() + qint64(m_store->rows.capacity() * sizeof(RowSlot))
             + qint64(m_store->natural.capacity()) * 4;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

NamedValues ClientDataSet::inputParams() const
{
    NamedValues out;
    for (const Param &p : m_params)
        if (p.direction == ParamDirection::Input || p.direction == ParamDirection::InputOutput)
            out.append({p.name, p.value});
    return out;
}

void ClientDataSet::storeOutParams(const NamedValues &out)
{
    for (const auto &[name, value] : out) {
        if (Param *p = findParam(name)) {
            p->value = value;
        } else {
            // An out-parameter never declared on the client is added; @RETURN_VALUE is marked as
            // the result.
            const bool result = name.compare(u"@RETURN_VALUE", Qt::CaseInsensitive) == 0;
            m_params.append(Param{name, result ? ParamDirection::Result : ParamDirection::Output, value});
        }
    }
}

void ClientDataSet::open()
{
    // Opening an open set does nothing, and the parameters are not sent again.
    if (isActive())
        return;
    if (!m_connection)
        throw Error(QStringLiteral("Не задано соединение с сервером"));
    if (m_providerName.isEmpty())
        throw Error(QStringLiteral("Не задан поставщик данных"));
    Loader loader;
    m_connection->open(m_providerName, inputParams(), loader);
    if (!loader.store)
        throw Error(QStringLiteral("Сервер не передал описание полей набора данных \"%1\"").arg(m_providerName));
    // Out-parameters are stored before install, so afterOpen handlers can read them.
    storeOutParams(loader.outParams);
    install(std::move(loader.store), 0);
}

void ClientDataSet::refresh()
{
    checkActive();
    // A pending edit is posted or dropped first; any logged change then blocks the refresh, since
    // the reload would discard it.
    checkBrowseMode();
    if (changeCount() > 0)
        throw Error(QStringLiteral("Перед обновлением данных сохраните или отмените изменения"));
    if (!m_connection)
        throw Error(QStringLiteral("Не задано соединение с сервером"));
    if (m_providerName.isEmpty())
        throw Error(QStringLiteral("Не задан поставщик данных"));
    // The record number is kept, not the row: install clamps it to the new row count.
    const int keep = recNo();
    Loader loader;
    m_connection->open(m_providerName, inputParams(), loader);
    if (!loader.store)
        throw Error(QStringLiteral("Сервер не передал описание полей набора данных \"%1\"").arg(m_providerName));
    storeOutParams(loader.outParams);
    install(std::move(loader.store), keep);
}

void ClientDataSet::createDataSet(const QList<FieldDesc> &fields)
{
    // The empty store is built from the field list without a server; building it before the cancel
    // leaves the current data untouched when the fields are refused.
    Loader loader;
    try {
        loader.beginPacket(fields);
    } catch (const CborError &e) {
        throw Error(e.message());
    }
    if (isEditing())
        cancel();
    install(std::move(loader.store), 0);
}

void ClientDataSet::install(std::unique_ptr<Store> store, int keepRecNo)
{
    // The state is written directly, so stateChanged fires below only when the set was inactive
    // before.
    if (isEditing()) {
        m_buf.clear();
        m_state = DataSetState::Browse;
    }
    // A fresh store's natural order is its load order: ids 0 to n-1.
    store->natural.resize(store->rows.size());
    std::iota(store->natural.begin(), store->natural.end(), 0u);
    // Fields are installed before the filter and index are compiled below, so their field indexes
    // match the new cells.
    installFields(store->fields);
    m_store = std::move(store);
    m_applyErrors.clear();
    setState(DataSetState::Browse);

    QString filterError;
    m_filter = FilterExpression();
    // The filter is compiled again because field indexes may have moved.
    if (!m_filterText.trimmed().isEmpty()) {
        try {
            m_filter = FilterExpression::compile(
                m_filterText, [this](QStringView n) { return fieldIndex(n); }, m_filterCaseInsensitive);
        } catch (const Error &e) {
            filterError = e.message(); // the rows still load; the filter that no longer fits goes
            m_filterText.clear();
        }
    }
    if (const IndexDef *ix = activeIndex()) {
        try {
            sortColumns(*ix);
        } catch (const Error &) {
            m_indexName.clear(); // the fields of the index are gone: natural order
        }
    }
    evaluateFilter();
    buildOrder();
    rebuildVisible();
    const int count = recordCount();
    // keepRecNo is 1-based: open passes 0 and lands on the first row, and a refresh at record 50
    // that brings 30 rows lands on record 30. An empty set has no current row.
    m_pos = count == 0 ? -1 : std::clamp(keepRecNo, 1, count) - 1;
    m_bof = m_pos <= 0;
    m_eof = count == 0;
    notifyReset();
    notifyCurrent();
    fire(afterOpen);
    fire(afterScroll);
    // The filter error is thrown only after the set is open and every view has been told.
    if (!filterError.isEmpty())
        throw Error(filterError);
}

void ClientDataSet::close()
{
    if (!isActive())
        return;
    // Store, row lists and compiled filter go; fields, parameters, index definitions and filter
    // text stay for the next open.
    m_buf.clear();
    m_store.reset();
    m_order = {};
    m_visible = {};
    m_rowPosValid = false;
    m_pos = -1;
    m_bof = m_eof = true;
    m_filter = FilterExpression();
    m_applyErrors.clear();
    setState(DataSetState::Inactive);
    notifyReset();
    notifyCurrent();
}

void ClientDataSet::emptyDataSet()
{
    checkActive();
    if (isEditing()) {
        m_buf.clear();
        setState(DataSetState::Browse);
    }
    // A new empty store keeps the field list; the change log goes with the old store, so a later
    // apply sends nothing of the old rows.
    auto store = std::make_unique<Store>();
    store->fields = m_store->fields;
    m_store = std::move(store);
    m_order.clear();
    m_visible.clear();
    m_rowPosValid = false;
    m_pos = -1;
    m_bof = m_eof = true;
    notifyReset();
    notifyCurrent();
}

void ClientDataSet::setState(DataSetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

// ---------------------------------------------------------------------------------------------
// Notifications

void ClientDataSet::notifyReset()
{
    // -2 is never a position (m_pos is at least -1), so the next notifyCurrent emits even if the
    // position is unchanged.
    m_notifiedPos = -2;
    if (m_disableCount > 0) {
        m_pendingReset = true;
        return;
    }
    emit reset();
}

// Views that hear of a change read the cursor at once (a status bar, a sum of the current cell),
// so the cursor is moved with the rows before they are told: it never points past the rows.
void ClientDataSet::insertVisible(int pos, quint32 row, bool becomesCurrent)
{
    m_notifiedPos = -2;
    const bool tell = m_disableCount == 0;
    // While controls are disabled, row signals are replaced by one reset when they are enabled
    // again.
    if (tell)
        emit rowsAboutToBeInserted(pos, 1);
    else
        m_pendingReset = true;
    m_visible.insert(m_visible.begin() + pos, row);
    m_rowPosValid = false;
    // The cursor moves to the new row, or shifts by one when the row goes in at or before it.
    if (becomesCurrent)
        m_pos = pos;
    else if (m_pos >= pos)
        ++m_pos;
    if (tell)
        emit rowsInserted(pos, 1);
}

void ClientDataSet::removeVisible(int pos)
{
    m_notifiedPos = -2;
    const bool tell = m_disableCount == 0;
    if (tell)
        emit rowsAboutToBeRemoved(pos, 1);
    else
        m_pendingReset = true;
    // Positions after pos shift down by one; with the cursor on position 4 of 5 it ends on 3, the
    // new last row, and removing the only row leaves -1.
    m_visible.erase(m_visible.begin() + pos);
    m_rowPosValid = false;
    // The current row gone: its successor (or the new last row) stands in until the caller
    // places the cursor.
    if (m_pos > pos || m_pos >= recordCount())
        --m_pos;
    if (tell)
        emit rowsRemoved(pos, 1);
}

void ClientDataSet::notifyRowChanged(int row)
{
    // No current row: nothing to tell.
    if (row < 0)
        return;
    if (m_disableCount > 0) {
        m_pendingReset = true;
        return;
    }
    emit rowChanged(row);
}

void ClientDataSet::notifyCurrent()
{
    // Only a position that differs from the last one told is emitted; while controls are disabled
    // nothing is, and enableControls catches up.
    if (m_disableCount > 0 || m_pos == m_notifiedPos)
        return;
    m_notifiedPos = m_pos;
    emit currentRowChanged(m_pos);
}

void ClientDataSet::disableControls()
{
    ++m_disableCount;
}

void ClientDataSet::enableControls()
{
    // Calls nest: only the call that brings the count back to zero sends the deferred reset; an
    // enable without a disable is ignored.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    if (m_pendingReset) {
        m_pendingReset = false;
        m_notifiedPos = -2;
        emit reset();
    }
    notifyCurrent();
}

// ---------------------------------------------------------------------------------------------
// Cursor

void ClientDataSet::setPosition(int pos, bool scrolled)
{
    // m_bof and m_eof are reset to whether the set is empty, and first, last, next and prior set
    // them after this call. scrolled is false for moves caused by inserts and posts, which fire no
    // afterScroll.
    m_pos = pos;
    m_bof = m_eof = m_visible.empty();
    notifyCurrent();
    if (scrolled)
        fire(afterScroll);
}

void ClientDataSet::first()
{
    checkActive();
    checkBrowseMode();
    setPosition(m_visible.empty() ? -1 : 0, true);
    m_bof = true;
}

void ClientDataSet::last()
{
    checkActive();
    checkBrowseMode();
    setPosition(recordCount() - 1, true);
    m_eof = true;
}

void ClientDataSet::next()
{
    checkActive();
    checkBrowseMode();
    // On the last row next only sets eof; the cursor stays and afterScroll does not fire.
    if (m_pos + 1 < recordCount())
        setPosition(m_pos + 1, true);
    else
        m_eof = true;
}

void ClientDataSet::prior()
{
    checkActive();
    checkBrowseMode();
    if (m_pos > 0)
        setPosition(m_pos - 1, true);
    else
        m_bof = true;
}

int ClientDataSet::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    if (m_visible.empty())
        return 0;
    // The move is clamped to the rows: from position 2 of 5, moveBy(10) moves 2 and sets eof. The
    // return is the distance actually moved.
    const int target = std::clamp(m_pos + distance, 0, recordCount() - 1);
    const int moved = target - m_pos;
    if (moved != 0)
        setPosition(target, true);
    if (distance > moved && distance > 0)
        m_eof = true;
    if (distance < moved && distance < 0)
        m_bof = true;
    return moved;
}

void ClientDataSet::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    if (m_visible.empty())
        return;
    // Record numbers are 1-based and clamped: 0 goes to the first record, one past the count to
    // the last.
    const int pos = std::clamp(recNo, 1, recordCount()) - 1;
    if (pos != m_pos)
        setPosition(pos, true);
}

Bookmark ClientDataSet::bookmark() const
{
    if (!isActive() || m_pos < 0)
        return Bookmark();
    // A bookmark is the row's id in the store, which survives sorting and filtering because slots
    // are only marked, never removed, while the store lives.
    return Bookmark{qint64(currentRowId())};
}

bool ClientDataSet::bookmarkValid(Bookmark bm) const
{
    // Deleted and discarded rows are refused; the row being inserted is accepted.
    if (!isActive() || !bm.isValid() || quint64(bm.id) >= m_store->rows.size())
        return false;
    const RowStatus s = m_store->rows[size_t(bm.id)].status;
    return s != RowStatus::Deleted && s != RowStatus::Gone;
}

bool ClientDataSet::gotoBookmark(Bookmark bm)
{
    checkActive();
    checkBrowseMode();
    if (!bookmarkValid(bm))
        return false;
    const int p = findVisible(quint32(bm.id));
    // A live row hidden by the filter also gives false.
    if (p < 0)
        return false;
    setPosition(p, true);
    return true;
}

int ClientDataSet::findVisible(quint32 row) const
{
    // Position by row id, rebuilt once after the visible rows changed: walking a selection of
    // bookmarks stays linear.
    if (!m_rowPosValid) {
        // m_rowPos maps each store row id to its visible position, -1 when hidden; every change to
        // m_visible clears m_rowPosValid.
        m_rowPos.assign(m_store ? m_store->rows.size() : 0, -1);
        for (size_t i = 0; i < m_visible.size(); ++i)
            m_rowPos[m_visible[i]] = qint32(i);
        m_rowPosValid = true;
    }
    return row < m_rowPos.size() ? m_rowPos[row] : -1;
}

// ---------------------------------------------------------------------------------------------
// Locate

namespace {

// One search value prepared for one field, so that a row can be tested without decoding its
// record.
struct Matcher {
    int field = -1;
    int dataIndex = -1; // -1: calculated, read through values
    Value target;
    // The search value is Null or Empty: only Null or Empty cells match.
    bool anyNull = false;
    QString text; // the target as text
    // The target text as UTF-8, compared with a text cell's bytes directly.
    QByteArray utf8;
    // Both sides ASCII lets a case-insensitive match fold bytes instead of decoding the cell.
    bool asciiTarget = false;
    bool numericTarget = false; // Int, Float or Bool: compared as a number without a Value
    double number = 0;
};

bool asciiEqualFold(const char *a, const char *b, qsizetype n)
{
    // Only A to Z are folded; every other byte must be equal.
    for (qsizetype i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

bool matchText(QStringView cell, const Matcher &m, bool ci, bool partial)
{
    const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // A partial key matches a cell text that starts with it.
    return partial ? cell.startsWith(m.text, cs) : cell.compare(m.text, cs) == 0;
}

bool matchValue(const Value &v, const Matcher &m, bool ci, bool partial)
{
    if (m.anyNull)
        return v.isNullOrEmpty();
    if (v.isNullOrEmpty())
        return false;
    if (const QString *t = v.textPtr())
        return matchText(*t, m, ci, partial);
    // Non-text values compare as Values.
    return v == m.target;
}

bool matchCell(const detail::CellView &c, const Matcher &m, bool ci, bool partial)
{
    if (m.anyNull)
        return c.type == ValueType::Empty || c.type == ValueType::Null;
    if (m.numericTarget) {
        switch (c.type) {
        // A numeric target compares as a double with Int, Float and Bool cells: 1 matches true,
        // and 2.0 matches an Int 2.
        case ValueType::Int: return double(c.i) == m.number;
        case ValueType::Float: return c.d == m.number;
        case ValueType::Bool: return (c.b ? 1.0 : 0.0) == m.number;
        default: break;
        }
    }
    // Other non-text cells are decoded and compared as Values.
    if (c.type != ValueType::Text)
        return matchValue(c.toValue(), m, ci, partial);
    const qsizetype n = m.utf8.size();
    // Byte comparison is exact when the match is case-sensitive, since equal strings have equal
    // UTF-8, or when both sides are ASCII.
    if (!ci || (m.asciiTarget && detail::isAscii(c.s, c.len))) {
        // A partial key needs a cell at least as long and compares its first n bytes; an exact key
        // needs the same length.
        if (partial ? c.len < n : c.len != n)
            return false;
        return ci ? asciiEqualFold(c.s, m.utf8.constData(), n) : std::memcmp(c.s, m.utf8.constData(), size_t(n)) == 0;
    }
    // Non-ASCII case-insensitive text is decoded and compared as a QString.
    return matchText(QString::fromUtf8(c.s, c.len), m, ci, partial);
}

} // namespace

int ClientDataSet::findRow(const QString &fields, const QList<Value> &values, LocateOptions options) const
{
    checkActive();
    // An IndexDef only to reuse its ';' splitting of field names.
    const IndexDef keyIndex{QString(), fields, {}};
    const QStringList names = keyIndex.fieldList();
    // No names, or a different number of values, throws; an unknown field name throws from
    // fieldByName.
    if (names.isEmpty() || names.size() != values.size())
        throw Error(QStringLiteral("Число значений для поиска не совпадает с числом полей"));
    std::vector<Matcher> ms;
    for (int i = 0; i < names.size(); ++i) {
        const Field &f = fieldByName(names[i]);
        Matcher m;
        m.field = f.m_index;
        m.dataIndex = f.m_calculated ? -1 : f.m_dataIndex;
        m.target = values[i];
        m.anyNull = values[i].isNullOrEmpty();
        m.text = values[i].toString();
        m.utf8 = m.text.toUtf8();
        m.asciiTarget = detail::isAscii(m.utf8.constData(), m.utf8.size());
        // Exact for integers up to 2^53, which ids and counts stay within.
        m.numericTarget = values[i].isNumeric() && std::fabs(values[i].toDouble()) < 9.0e15;
        m.number = values[i].toDouble();
        ms.push_back(std::move(m));
    }
    const bool ci = options.testFlag(LocateOption::CaseInsensitive);
    const bool partial = options.testFlag(LocateOption::PartialKey);
    const int n = m_store->cellCount();
    // Visible rows are searched in the current order; the first position where every field matches
    // is returned.
    for (size_t p = 0; p < m_visible.size(); ++p) {
        const quint32 row = m_visible[p];
        const bool buffered = isEditing() && row == m_editRow;
        bool all = true;
        for (const Matcher &m : ms) {
            // Calculated fields and the row in the edit buffer go through rowValue, because the
            // stored record of that row does not yet hold its buffered values.
            const bool ok = m.dataIndex < 0 || buffered
                                ? matchValue(rowValue(row, m.field), m, ci, partial)
                                : matchCell(detail::viewCell(m_store->rows[row].cur, n, m.dataIndex), m, ci, partial);
            if (!ok) {
                all = false;
                break;
            }
        }
        if (all)
            return int(p);
    }
    return -1;
}

bool ClientDataSet::locate(const QString &fields, const QList<Value> &values, LocateOptions options)
{
    checkActive();
    // A pending edit is posted or dropped before the search.
    checkBrowseMode();
    const int p = findRow(fields, values, options);
    if (p < 0)
        return false;
    setPosition(p, true);
    return true;
}

Value ClientDataSet::lookup(const QString &fields, const QList<Value> &values, const QString &resultField) const
{
    const Field &result = fieldByName(resultField);
    // No cursor move and no post; a row not found gives Null, as does a Null result field.
    const int p = findRow(fields, values, {});
    return p < 0 ? Value::null() : rowValue(m_visible[size_t(p)], result.m_index);
}

// ---------------------------------------------------------------------------------------------
// Editing

Value ClientDataSet::coerce(const Field &f, const Value &v) const
{
    // Null and Empty pass through unchanged to every type.
    if (v.isNullOrEmpty())
        return v;
    const FieldType t = f.type();
    bool ok = true;
    Value out;
    if (isIntegerField(t)) {
        if (v.type() == ValueType::Int)
            return v;
        // Text, Float and Bool convert for integer fields; text that does not convert ends in the
        // error below.
        if (v.type() == ValueType::Float || v.type() == ValueType::Bool || v.type() == ValueType::Text)
            out = Value(v.toInt(&ok));
        else
            ok = false;
    } else if (isFloatType(t)) {
        if (v.type() == ValueType::Float)
            return v;
        if (v.type() == ValueType::Int || v.type() == ValueType::Bool || v.type() == ValueType::Text)
            out = Value(v.toDouble(&ok));
        else
            ok = false;
    } else if (t == FieldType::Boolean) {
        if (v.type() == ValueType::Bool)
            return v;
        if (v.type() == ValueType::Int || v.type() == ValueType::Float) {
            out = Value(v.toBool());
        } else if (const QString *s = v.textPtr()) {
            const QString x = s->trimmed();
            // Boolean text, trimmed and in any case: "true", "1" and "да" are true, "false", "0"
            // and "нет" false; any other text is refused.
            if (x.compare(u"true", Qt::CaseInsensitive) == 0 || x == u"1" || x.compare(u"да", Qt::CaseInsensitive) == 0)
                out = Value(true);
            else if (x.compare(u"false", Qt::CaseInsensitive) == 0 || x == u"0"
                     || x.compare(u"нет", Qt::CaseInsensitive) == 0)
                out = Value(false);
            else
                ok = false;
        } else {
            ok = false;
        }
    } else if (isDateField(t)) {
        if (v.type() == ValueType::DateTime)
            return v;
        if (v.type() == ValueType::Text || v.isNumeric())
            out = Value(v.toDateTime(&ok));
        else
            ok = false;
    } else if (isTextField(t)) {
        if (v.type() == ValueType::Text)
            return v;
        // Text fields take any value as its text, and blob fields take its bytes.
        out = Value(v.toString());
    } else { // blob
        if (v.type() == ValueType::Bytes)
            return v;
        out = Value::bytes(v.toBytes());
    }
    if (!ok)
        throw Error(
            QStringLiteral("'%1' не является допустимым значением для поля '%2'").arg(v.toString(), f.displayLabel()));
    return out;
}

void ClientDataSet::setValue(QStringView fieldName, const Value &value)
{
    checkActive();
    const Field &f = fieldByName(fieldName);
    if (f.m_calculated)
        throw Error(QStringLiteral("Поле '%1' вычисляемое и не может быть изменено").arg(f.displayLabel()));
    if (!isEditing())
        throw Error(QStringLiteral("Набор данных не находится в режиме редактирования"));
    // m_allowReadOnlyWrites lets code fill read-only fields.
    if (f.isReadOnly() && !m_allowReadOnlyWrites)
        throw Error(QStringLiteral("Поле '%1' не может быть изменено").arg(f.displayLabel()));
    // Only the buffer changes; the store is untouched until post.
    m_buf[size_t(f.m_dataIndex)] = coerce(f, value);
    m_bufModified = true;
    notifyRowChanged(m_pos);
}

void ClientDataSet::loadBuffer(quint32 row)
{
    const int n = m_store->cellCount();
    m_buf.clear();
    m_buf.reserve(size_t(n));
    // Cells have variable length, so they are walked in order with skipCell.
    const uchar *p = m_store->rows[row].cur.data;
    for (int k = 0; k < n; ++k) {
        m_buf.push_back(detail::decodeCell(p));
        p = detail::skipCell(p);
    }
}

void ClientDataSet::edit()
{
    checkActive();
    if (isEditing())
        return;
    if (m_readOnly)
        throw Error(QStringLiteral("Набор данных открыт только для чтения"));
    if (m_visible.empty()) {
        insert(); // nothing to edit: a new record, as a data-aware editor expects
        return;
    }
    // beforeEdit runs before anything changes, so a handler that throws leaves the set browsing.
    fire(beforeEdit);
    m_editRow = currentRowId();
    loadBuffer(m_editRow);
    // An edit left untouched is cancelled, not posted, by checkBrowseMode.
    m_bufModified = false;
    setState(DataSetState::Edit);
}

void ClientDataSet::insert()
{
    beginInsert(false);
}

void ClientDataSet::append()
{
    beginInsert(true);
}

void ClientDataSet::beginInsert(bool appending)
{
    checkActive();
    checkBrowseMode();
    if (m_readOnly)
        throw Error(QStringLiteral("Набор данных открыт только для чтения"));
    fire(beforeInsert);
    // The new row gets the next slot id at once, with status Pending; it enters the natural order
    // and the change log only when posted.
    const quint32 row = quint32(m_store->rows.size());
    m_store->rows.push_back(RowSlot{Record{}, RowStatus::Pending, true});
    // Every cell starts Empty, which buildChanges reads as not assigned.
    m_buf.assign(size_t(m_store->cellCount()), Value());
    m_bufModified = false;
    m_editRow = row;
    // Appending, or inserting into an empty set, puts the row at the end.
    m_appending = appending || m_visible.empty();
    const int pos = m_appending ? recordCount() : m_pos;
    // The anchor is the id of the row the new one goes before; post places it there in the natural
    // order, and cancel returns the cursor to it.
    m_insertAnchor = m_appending ? -1 : qint64(m_visible[size_t(pos)]);
    setState(DataSetState::Insert); // before the row shows, so that views read the buffer
    insertVisible(pos, row, true);
    setPosition(pos, false);
    fire(afterInsert);
}

void ClientDataSet::checkBrowseMode()
{
    if (!isEditing())
        return;
    // A modified buffer is posted, which may throw on a missing required value; an untouched one
    // is cancelled. Every cursor move calls this first.
    if (m_bufModified)
        post();
    else
        cancel();
}

std::vector<detail::SortColumn> ClientDataSet::sortColumns(const IndexDef &def) const
{
    std::vector<detail::SortColumn> cols;
    for (const QString &name : def.fieldList()) {
        const Field &f = fieldByName(name);
        if (f.m_calculated)
            throw Error(QStringLiteral("По вычисляемому полю '%1' нельзя построить индекс").arg(f.name()));
        // Every column takes the index's descending and case options.
        cols.push_back({f.m_dataIndex, def.descending(), def.caseInsensitive()});
    }
    // Unknown fields throw from fieldByName; calculated fields and an index without fields throw
    // here.
    if (cols.empty())
        throw Error(QStringLiteral("Индекс '%1' не содержит полей").arg(def.name));
    return cols;
}

int ClientDataSet::compareRows(quint32 a, quint32 b, const std::vector<detail::SortColumn> &cols) const
{
    const int n = m_store->cellCount();
    for (const auto &c : cols) {
        // Rows are compared by their stored records; the edit buffer is not seen.
        const int r =
            detail::SortKeys::compareCells(detail::viewCell(m_store->rows[a].cur, n, c.dataIndex),
                                           detail::viewCell(m_store->rows[b].cur, n, c.dataIndex), c.caseInsensitive);
        if (r != 0)
            return c.descending ? -r : r;
    }
    return 0;
}

// Puts a stored row into m_order: at `hint` when there is no index or the row still fits there
// (so that an edit that leaves the key alone does not move the row past its equals), otherwise
// after the last row that sorts before or equal to it.
void ClientDataSet::placeInOrder(quint32 row, qsizetype hint)
{
    hint = std::clamp<qsizetype>(hint, 0, qsizetype(m_order.size()));
    const IndexDef *ix = activeIndex();
    if (!ix) {
        m_order.insert(m_order.begin() + hint, row);
        return;
    }
    const auto cols = sortColumns(*ix);
    const bool fitsBefore = hint == 0 || compareRows(m_order[size_t(hint - 1)], row, cols) <= 0;
    const bool fitsAfter = hint == qsizetype(m_order.size()) || compareRows(row, m_order[size_t(hint)], cols) <= 0;
    if (!(fitsBefore && fitsAfter)) {
        // Binary search for the first row that sorts after the new one: with keys 1, 3, 3, 5, a
        // new 3 goes after both 3s.
        qsizetype lo = 0, hi = qsizetype(m_order.size());
        while (lo < hi) {
            const qsizetype mid = (lo + hi) / 2;
            if (compareRows(m_order[size_t(mid)], row, cols) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        hint = lo;
    }
    m_order.insert(m_order.begin() + hint, row);
}

void ClientDataSet::post()
{
    checkActive();
    if (!isEditing())
        return;
    // beforePost may throw to keep the edit open.
    fire(beforePost);
    for (const auto &f : m_fields) {
        // Read-only, AutoInc and calculated fields are not checked for a value.
        if (f->m_calculated || !f->isRequired() || f->isReadOnly() || f->type() == FieldType::AutoInc)
            continue;
        if (m_buf[size_t(f->m_dataIndex)].isNullOrEmpty())
            throw Error(QStringLiteral("Поле '%1' должно иметь значение").arg(f->displayLabel()));
    }
    // The buffer is encoded into one record in cell order.
    detail::RecordBuilder b;
    b.begin(m_store->cellCount());
    for (const Value &v : m_buf)
        b.value(v);
    b.finish();

    const quint32 row = m_editRow;
    RowSlot &s = m_store->rows[row];
    const int oldPos = m_pos;
    qsizetype hint;
    if (m_state == DataSetState::Edit) {
        if (detail::sameBytes(s.cur, b.record())) { // nothing changed: no change-log entry
            m_buf.clear();
            setState(DataSetState::Browse);
            fire(afterPost);
            return;
        }
        // Only the first edit of an unmodified row saves its original and logs it; a modified or
        // inserted row edited again keeps its first original and its log entry, and an inserted
        // row stays Inserted.
        if (s.status == RowStatus::Unmodified) {
            m_store->originals.emplace(row, s.cur);
            s.status = RowStatus::Modified;
            m_store->changeLog.push_back(row);
        }
        // The new record is added to the arena and the slot points at it.
        s.cur = m_store->arena.add(b.data(), b.size());
        // The row leaves m_order, and placeInOrder puts it back at the same index unless its key
        // moved it.
        const auto it = std::find(m_order.begin(), m_order.end(), row);
        hint = it - m_order.begin();
        m_order.erase(it);
    } else {
        // Pending becomes Inserted and enters the change log.
        s.cur = m_store->arena.add(b.data(), b.size());
        s.status = RowStatus::Inserted;
        m_store->changeLog.push_back(row);
        auto &nat = m_store->natural;
        // In the natural order the row goes before its anchor, so it keeps its place when no index
        // is active.
        if (m_insertAnchor >= 0) {
            nat.insert(std::find(nat.begin(), nat.end(), quint32(m_insertAnchor)), row);
            hint = std::find(m_order.begin(), m_order.end(), quint32(m_insertAnchor)) - m_order.begin();
        } else {
            nat.push_back(row);
            hint = qsizetype(m_order.size());
        }
    }
    m_buf.clear();
    setState(DataSetState::Browse);
    placeInOrder(row, hint);
    // The visible rows were built with or without the filter; follow that, even if the callback
    // was detached since.
    const bool filtering = m_visibleFiltered;
    s.passes = !filtering || passes(row);

    // -1 means the row does not pass the filter and leaves the view.
    int newPos = -1;
    if (s.passes) {
        const auto at = std::find(m_order.begin(), m_order.end(), row);
        if (!filtering) {
            newPos = int(at - m_order.begin());
        } else {
            // Filtered: the row goes after the nearest earlier row in m_order that passes; none
            // gives position 0.
            newPos = 0;
            for (auto prev = at; prev != m_order.begin();) {
                --prev;
                if (m_store->rows[*prev].passes) {
                    newPos = findVisible(*prev) + 1; // still counts the row at oldPos
                    break;
                }
            }
            // Removing oldPos below shifts later positions down: a predecessor found at 4 gives 5,
            // and with oldPos 2 the row goes to 4.
            if (newPos > oldPos)
                --newPos;
        }
    }
    // Same place: only a row change is told; otherwise the row is removed and, if it passes,
    // inserted again.
    if (newPos == oldPos) {
        notifyRowChanged(newPos);
    } else {
        removeVisible(oldPos);
        if (newPos >= 0)
            insertVisible(newPos, row, true);
    }
    // A row that left the view leaves the cursor at its old position, clamped, and afterScroll
    // fires since the current record changed.
    if (newPos >= 0)
        setPosition(newPos, false);
    else
        setPosition(std::min(oldPos, recordCount() - 1), true);
    fire(afterPost);
}

void ClientDataSet::cancel()
{
    if (!isEditing())
        return;
    // An edit only drops the buffer; the stored row never changed.
    if (m_state == DataSetState::Edit) {
        m_buf.clear();
        setState(DataSetState::Browse);
        notifyRowChanged(m_pos);
        return;
    }
    const int pos = m_pos;
    // The inserted slot is marked Gone and stays in rows, so later ids keep their meaning; it was
    // never in the natural order or the log.
    m_store->rows[m_editRow].status = RowStatus::Gone;
    m_buf.clear();
    setState(DataSetState::Browse);
    removeVisible(pos);
    // Back to the record that was current before the insert.
    int back = m_insertAnchor >= 0 ? findVisible(quint32(m_insertAnchor)) : -1;
    if (back < 0)
        back = std::min(pos, recordCount() - 1);
    // When the anchor is gone or hidden, the cursor stays at the same position, clamped.
    setPosition(back, false);
}

void ClientDataSet::dropFromNatural(quint32 row)
{
    auto &nat = m_store->natural;
    const auto it = std::find(nat.begin(), nat.end(), row);
    if (it != nat.end())
        nat.erase(it);
}

void ClientDataSet::deleteRecord()
{
    checkActive();
    if (m_readOnly)
        throw Error(QStringLiteral("Набор данных открыт только для чтения"));
    // Deleting the record being inserted only cancels the insert.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    // An edit in progress is dropped, not posted, before its row is deleted.
    if (m_state == DataSetState::Edit)
        cancel();
    if (m_visible.empty())
        throw Error(QStringLiteral("Операция невозможна: набор данных пуст"));
    fire(beforeDelete);
    const int pos = m_pos;
    const quint32 row = currentRowId();
    RowSlot &s = m_store->rows[row];
    auto &log = m_store->changeLog;
    // An inserted row leaves the log, an unmodified row joins it with its original saved, and a
    // modified row, already logged with its original, only changes status.
    switch (s.status) {
    case RowStatus::Inserted:
        s.status = RowStatus::Gone; // never reached the server: nothing to send
        dropFromNatural(row);
        log.erase(std::find(log.begin(), log.end(), row));
        break;
    case RowStatus::Unmodified:
        m_store->originals.emplace(row, s.cur);
        s.status = RowStatus::Deleted;
        log.push_back(row);
        break;
    default: s.status = RowStatus::Deleted; break;
    }
    // The row stays in the natural order as Deleted, which buildOrder skips; it leaves there when
    // the delete is merged.
    m_order.erase(std::find(m_order.begin(), m_order.end(), row));
    removeVisible(pos);
    // The cursor stays at the same position, now the next row, or moves to the new last row.
    setPosition(std::min(pos, recordCount() - 1), true);
    fire(afterDelete);
}

// ---------------------------------------------------------------------------------------------
// Change log

int ClientDataSet::changeCount() const
{
    // The number of change-log entries; 0 when closed.
    return isActive() ? int(m_store->changeLog.size()) : 0;
}

namespace {
UpdateStatus publicStatus(RowStatus s)
{
    switch (s) {
    case RowStatus::Modified: return UpdateStatus::Modified;
    case RowStatus::Inserted:
    // The record being inserted already reports Inserted; discarded rows report Unmodified.
    case RowStatus::Pending: return UpdateStatus::Inserted;
    case RowStatus::Deleted: return UpdateStatus::Deleted;
    default: return UpdateStatus::Unmodified;
    }
}
} // namespace

UpdateStatus ClientDataSet::updateStatus() const
{
    if (!isActive() || m_pos < 0)
        return UpdateStatus::Unmodified;
    return publicStatus(m_store->rows[currentRowId()].status);
}

UpdateStatus ClientDataSet::updateStatus(Bookmark bm) const
{
    if (!isActive() || !bm.isValid() || quint64(bm.id) >= m_store->rows.size())
        return UpdateStatus::Unmodified;
    return publicStatus(m_store->rows[size_t(bm.id)].status);
}

void ClientDataSet::buildChanges(QList<Change> &changes, std::vector<quint32> &rows) const
{
    // changes and rows grow in step, so the index of a server error names the row it belongs to.
    const int n = m_store->cellCount();
    auto allCells = [&](Record r) {
        NamedValues out;
        const uchar *p = r.data;
        for (int k = 0; k < n; ++k) {
            out.append({m_store->fields[k].name, detail::decodeCell(p)});
            p = detail::skipCell(p);
        }
        return out;
    };
    for (quint32 row : m_store->changeLog) {
        const RowSlot &s = m_store->rows[row];
        Change c;
        if (s.status == RowStatus::Inserted) {
            c.kind = Change::Kind::Insert;
            const uchar *p = s.cur.data;
            for (int k = 0; k < n; ++k) {
                const detail::CellView v = detail::viewCell(p);
                // Only assigned cells are sent: a field never assigned stays Empty and is left
                // out.
                if (v.type != ValueType::Empty) // only what was assigned
                    c.newValues.append({m_store->fields[k].name, v.toValue()});
                p = detail::skipCell(p);
            }
        } else if (s.status == RowStatus::Modified) {
            c.kind = Change::Kind::Update;
            const Record orig = m_store->originals.at(row);
            // An update sends the whole original row as oldValues and only the cells whose encoded
            // bytes differ as newValues.
            c.oldValues = allCells(orig);
            const uchar *o = orig.data;
            const uchar *p = s.cur.data;
            for (int k = 0; k < n; ++k) {
                const uchar *oe = detail::skipCell(o);
                const uchar *pe = detail::skipCell(p);
                if (oe - o != pe - p || std::memcmp(o, p, size_t(pe - p)) != 0)
                    c.newValues.append({m_store->fields[k].name, detail::decodeCell(p)});
                o = oe;
                p = pe;
            }
        } else if (s.status == RowStatus::Deleted) {
            c.kind = Change::Kind::Delete;
            c.oldValues = allCells(m_store->originals.at(row));
        } else {
            // A log entry in any other status sends nothing.
            continue;
        }
        changes.append(std::move(c));
        rows.push_back(row);
    }
}

void ClientDataSet::mergeRows(const std::vector<quint32> &rows)
{
    // Settles the given rows as if the server holds them: deleted rows become Gone and leave the
    // natural order, inserted and modified rows become Unmodified, and their originals go. The log
    // then keeps only rows still pending.
    for (quint32 row : rows) {
        RowSlot &s = m_store->rows[row];
        if (s.status == RowStatus::Deleted) {
            s.status = RowStatus::Gone;
            dropFromNatural(row);
        } else if (s.status == RowStatus::Inserted || s.status == RowStatus::Modified) {
            s.status = RowStatus::Unmodified;
        }
        m_store->originals.erase(row);
    }
    auto &log = m_store->changeLog;
    log.erase(std::remove_if(log.begin(), log.end(),
                             [&](quint32 r) {
                                 const RowStatus st = m_store->rows[r].status;
                                 return st == RowStatus::Unmodified || st == RowStatus::Gone;
                             }),
              log.end());
}

int ClientDataSet::applyUpdates(int maxErrors, bool mergeApplied)
{
    checkActive();
    // A pending edit is posted first, so it is part of what is sent.
    checkBrowseMode();
    m_applyErrors.clear();
    // An empty log returns 0 without a server call.
    if (m_store->changeLog.empty())
        return 0;
    if (!m_connection)
        throw Error(QStringLiteral("Не задано соединение с сервером"));
    if (m_providerName.isEmpty())
        throw Error(QStringLiteral("Не задан поставщик данных"));
    QList<Change> changes;
    std::vector<quint32> rows;
    buildChanges(changes, rows);
    const ApplyResult res = m_connection->apply(m_providerName, inputParams(), changes, maxErrors);
    std::vector<bool> refused(rows.size(), false);
    for (const auto &e : res.errors) {
        // An error index outside the sent changes is counted but names no row.
        if (e.index >= 0 && size_t(e.index) < rows.size()) {
            refused[size_t(e.index)] = true;
            m_applyErrors.append({Bookmark{qint64(rows[size_t(e.index)])}, e.message});
        }
    }
    const int errors = int(res.errors.size());
    // Beyond maxErrors, or when the server reports nothing applied, the whole apply was undone.
    const bool undone = (maxErrors >= 0 && errors > maxErrors) || res.applied == 0;
    // Refused rows stay logged, with their messages in m_applyErrors; with mergeApplied false
    // every row stays logged for the caller to merge. With maxErrors 0 a single error leaves the
    // whole log in place; a negative maxErrors sets no limit.
    if (!undone && mergeApplied) {
        std::vector<quint32> done;
        for (size_t i = 0; i < rows.size(); ++i)
            if (!refused[i])
                done.push_back(rows[i]);
        mergeRows(done);
    }
    // The return counts errors, not applied rows.
    return errors;
}

void ClientDataSet::mergeChangeLog()
{
    checkActive();
    checkBrowseMode();
    // Every logged change is taken as applied, with no server call.
    mergeRows(std::vector<quint32>(m_store->changeLog.begin(), m_store->changeLog.end()));
}

void ClientDataSet::cancelUpdates()
{
    checkActive();
    // An edit or insert in progress is dropped first.
    if (isEditing())
        cancel();
    if (m_store->changeLog.empty())
        return;
    for (quint32 row : m_store->changeLog) {
        RowSlot &s = m_store->rows[row];
        // Inserted rows are discarded; updated and deleted rows get their original records back.
        if (s.status == RowStatus::Inserted) {
            s.status = RowStatus::Gone;
            dropFromNatural(row);
        } else {
            const auto it = m_store->originals.find(row);
            if (it != m_store->originals.end())
                s.cur = it->second;
            s.status = RowStatus::Unmodified;
        }
    }
    m_store->originals.clear();
    m_store->changeLog.clear();
    m_applyErrors.clear();
    // Restored values may change both the sort and the filter results.
    reorder(true, true);
}

// ---------------------------------------------------------------------------------------------
// Filter and order

bool ClientDataSet::filterActive() const
{
    // Filtering needs m_filtered and either a compiled filter or a filter callback.
    return m_filtered && (!m_filter.isEmpty() || onFilterRecord);
}

bool ClientDataSet::passes(quint32 row) const
{
    if (!m_filter.isEmpty()) {
        // A filter often names one field several times (the grid panel's LIKE/UPPER forms):
        // decode each field once per row.
        struct Cache {
            int field[4];
            Value value[4];
            int n = 0;
        } cache;
        const FilterExpression::RowReader reader = [&](int field) -> Value {
            for (int i = 0; i < cache.n; ++i)
                if (cache.field[i] == field)
                    return cache.value[i];
            Value v = rowValue(row, field);
            // Only the first four distinct fields are kept; any later field is read from the row
            // each time.
            if (cache.n < 4) {
                cache.field[cache.n] = field;
                cache.value[cache.n++] = v;
            }
            return v;
        };
        if (!m_filter.matches(reader))
            return false;
    }
    // The callback runs only for rows the expression passes; both must accept.
    return !onFilterRecord || onFilterRecord(RowView(*this, row));
}

void ClientDataSet::evaluateFilter()
{
    // With filtering off, the passes flags are left as they were; rebuildVisible then ignores
    // them.
    if (!filterActive())
        return;
    for (quint32 row : m_store->natural) {
        RowSlot &s = m_store->rows[row];
        // Rows marked Deleted are skipped; they never show.
        if (s.status != RowStatus::Deleted)
            s.passes = passes(row);
    }
}

void ClientDataSet::buildOrder()
{
    m_order.clear();
    m_order.reserve(m_store->natural.size());
    // The natural order minus deleted rows; discarded rows are already out of the natural order.
    for (quint32 row : m_store->natural)
        if (m_store->rows[row].status != RowStatus::Deleted)
            m_order.push_back(row);
    const IndexDef *ix = activeIndex();
    if (!ix)
        return;
    const auto cols = sortColumns(*ix);
    detail::SortKeys keys;
    // Keys are built per position in m_order, so the sort moves positions and the rows follow.
    keys.build(m_order, cols, m_store->cellCount(), [this](quint32 row) { return m_store->rows[row].cur; });
    std::vector<quint32> idx(m_order.size());
    std::iota(idx.begin(), idx.end(), 0u);
    // A stable sort: rows with equal keys keep their natural order.
    std::stable_sort(idx.begin(), idx.end(), [&keys](quint32 a, quint32 b) { return keys.compare(a, b) < 0; });
    std::vector<quint32> sorted(m_order.size());
    for (size_t i = 0; i < idx.size(); ++i)
        sorted[i] = m_order[idx[i]];
    m_order = std::move(sorted);
}

void ClientDataSet::rebuildVisible()
{
    m_rowPosValid = false;
    // Remembers whether the passes flags were applied, which post follows for a single row.
    m_visibleFiltered = filterActive();
    if (!m_visibleFiltered) {
        m_visible = m_order;
        return;
    }
    m_visible.clear();
    for (quint32 row : m_order)
        if (m_store->rows[row].passes)
            m_visible.push_back(row);
}

// Rebuilds the order and/or the filter, keeping the current record current when it stays visible.
void ClientDataSet::reorder(bool resort, bool refilterRows)
{
    checkBrowseMode();
    const bool hadCurrent = m_pos >= 0;
    // The current record is remembered by row id, since its position may change.
    const quint32 cur = hadCurrent ? currentRowId() : 0;
    if (refilterRows)
        evaluateFilter();
    if (resort)
        buildOrder();
    rebuildVisible();
    const int p = hadCurrent ? findVisible(cur) : -1;
    // The cursor is placed before the views hear of the new rows: whoever reacts to the reset
    // reads a current row that exists.
    const bool moved = p < 0;
    // When the current record is gone or hidden, the cursor goes to the first row and afterScroll
    // fires.
    m_pos = moved ? (m_visible.empty() ? -1 : 0) : p;
    m_bof = m_eof = m_visible.empty();
    if (moved)
        m_bof = true;
    notifyReset();
    notifyCurrent();
    if (moved)
        fire(afterScroll);
}

void ClientDataSet::setFilterText(const QString &text)
{
    if (!isActive()) {
        // On a closed set the text is only kept; install compiles it at open.
        m_filterText = text;
        return;
    }
    checkBrowseMode();
    FilterExpression fx;
    if (!text.trimmed().isEmpty())
        fx = FilterExpression::compile(
            text, [this](QStringView n) { return fieldIndex(n); },
            m_filterCaseInsensitive); // throws: the previous filter stays
    m_filter = std::move(fx);
    m_filterText = text;
    // With filtering off, the new filter is kept but the rows do not change.
    if (m_filtered)
        reorder(false, true);
}

void ClientDataSet::setFilterCaseInsensitive(bool on)
{
    if (on == m_filterCaseInsensitive)
        return;
    if (!isActive() || m_filterText.trimmed().isEmpty()) {
        m_filterCaseInsensitive = on;
        return;
    }
    checkBrowseMode();
    // A compile that throws leaves both the filter and the flag as they were.
    m_filter = FilterExpression::compile(
        m_filterText, [this](QStringView n) { return fieldIndex(n); }, on);
    m_filterCaseInsensitive = on;
    if (m_filtered)
        reorder(false, true);
}

void ClientDataSet::setFiltered(bool on)
{
    if (!isActive()) {
        m_filtered = on;
        return;
    }
    // Switching off when already off does nothing; switching on again evaluates every row afresh,
    // which also picks up changed data.
    if (on == m_filtered && !on)
        return;
    checkBrowseMode();
    m_filtered = on;
    // Turning the filter off needs no evaluation, only the visible rows rebuilt.
    reorder(false, on);
}

void ClientDataSet::refilter()
{
    if (isActive() && m_filtered)
        reorder(false, true);
}

const IndexDef *ClientDataSet::activeIndex() const
{
    if (m_indexName.isEmpty())
        return nullptr;
    // Names match case-insensitively; a name with no definition gives the natural order.
    for (const IndexDef &d : m_indexDefs)
        if (d.name.compare(m_indexName, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

void ClientDataSet::addIndex(const QString &name, const QString &fields, IndexOptions options)
{
    for (const IndexDef &d : m_indexDefs)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            throw Error(QStringLiteral("Индекс '%1' уже существует").arg(name));
    // Defining an index does not make it active.
    IndexDef def{name, fields, options};
    if (isActive())
        sortColumns(def); // refuses unknown and calculated fields now rather than at use
    m_indexDefs.append(def);
}

void ClientDataSet::clearIndexDefs()
{
    if (isActive())
        checkBrowseMode();
    const bool wasActive = !m_indexName.isEmpty();
    m_indexDefs.clear();
    m_indexName.clear();
    // Rows are resorted only when an index was active.
    if (wasActive && isActive())
        reorder(true, false);
}

void ClientDataSet::deleteIndex(const QString &name)
{
    if (isActive())
        checkBrowseMode();
    for (qsizetype i = 0; i < m_indexDefs.size(); ++i) {
        if (m_indexDefs[i].name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        m_indexDefs.removeAt(i);
        // Deleting the active index returns to the natural order.
        if (name.compare(m_indexName, Qt::CaseInsensitive) == 0) {
            m_indexName.clear();
            if (isActive())
                reorder(true, false);
        }
        return;
    }
    throw Error(QStringLiteral("Индекс '%1' не найден").arg(name));
}

void ClientDataSet::setIndexName(const QString &name)
{
    if (name.isEmpty()) {
        if (m_indexName.isEmpty())
            return;
        if (isActive())
            checkBrowseMode();
        m_indexName.clear();
        if (isActive())
            reorder(true, false);
        return;
    }
    const IndexDef *def = nullptr;
    for (const IndexDef &d : m_indexDefs)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            def = &d;
    if (!def)
        throw Error(QStringLiteral("Индекс '%1' не найден").arg(name));
    if (isActive()) {
        checkBrowseMode();
        // The columns are checked before the switch, so an index whose fields are gone leaves the
        // old order in place.
        sortColumns(*def);
    }
    // The definition's own spelling is stored.
    m_indexName = def->name;
    if (isActive())
        reorder(true, false);
}

// ---------------------------------------------------------------------------------------------
// Aggregates

Value ClientDataSet::sum(QStringView fieldName) const
{
    checkActive();
    // Sums over the visible rows only, so a filter narrows it.
    const Field &f = fieldByName(fieldName);
    qint64 isum = 0;
    double dsum = 0;
    bool anyFloat = false;
    // Int and Bool cells add to an exact integer and Float cells to a double; Null, text and other
    // cells add nothing.
    auto add = [&](ValueType t, qint64 i, double d, bool b) {
        switch (t) {
        case ValueType::Int: isum += i; break;
        case ValueType::Bool: isum += b ? 1 : 0; break;
        case ValueType::Float:
            dsum += d;
            anyFloat = true;
            break;
        default: break;
        }
    };
    const int n = m_store->cellCount();
    for (quint32 row : m_visible) {
        // Calculated fields and the row in the edit buffer are read as Values; other rows straight
        // from the stored cell.
        if (f.m_calculated || (isEditing() && row == m_editRow)) {
            const Value v = rowValue(row, f.m_index);
            if (v.type() == ValueType::Float)
                add(ValueType::Float, 0, v.toDouble(), false);
            else if (v.isNumeric())
                add(v.type(), v.toInt(), 0, v.toBool());
            continue;
        }
        const detail::CellView c = detail::viewCell(m_store->rows[row].cur, n, f.m_dataIndex);
        add(c.type, c.i, c.d, c.b);
    }
    // An integer field with no Float cell gives an integer: cells 2 and 3 give 5. Otherwise both
    // sums are added as a double, giving 5.0.
    if (isIntegerField(f.type()) && !anyFloat)
        return Value(isum);
    return Value(double(isum) + dsum);
}

} // namespace vl
