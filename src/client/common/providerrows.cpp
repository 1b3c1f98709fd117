/*
 * Collects a provider's complete result in memory by acting as the PacketSink that
 * Connection::open fills: beginPacket delivers the fields and readRows decodes rows from a CBOR
 * stream. load runs that exchange and returns the filled object, and fieldIndex and value then
 * look cells up by field name.
 */
#include "providerrows.h"

namespace vl {

ProviderRows ProviderRows::load(Connection &connection, const QString &provider,
                                const NamedValues &params)
{
    ProviderRows rows;
    // open calls back into beginPacket, readRows and endPacket on rows before it returns.
    connection.open(provider, params, rows);
    return rows;
}

int ProviderRows::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Value ProviderRows::value(qsizetype row, const QString &field) const
{
    const int i = fieldIndex(field);
    if (i < 0)
        throw Error(QStringLiteral("Поле ") + field + QStringLiteral(" не найдено"));
    const QList<Value> &r = m_rows.at(row);
    // A short row yields null rather than an error.
    return i < r.size() ? r.at(i) : Value::null();
}

void ProviderRows::beginPacket(const QList<FieldDesc> &fields)
{
    m_fields = fields;
    // Each packet starts over, so after several packets only the last one's rows remain.
    m_rows.clear();
}

void ProviderRows::readRows(CborReader &reader)
{
    const qint64 n = reader.readArrayHeader();
    // A negative header means an indefinite-length array, which is read until its break marker and
    // then closed below; otherwise exactly n items are read.
    for (qint64 i = 0; n < 0 ? !reader.atBreak() : i < n; ++i) {
        QList<Value> row;
        const qint64 cells = reader.readArrayHeader();
        for (qint64 c = 0; cells < 0 ? !reader.atBreak() : c < cells; ++c)
            row.append(readValue(reader));
        if (cells < 0)
            reader.readBreak();
        // Every stored row must have one cell per field; a mismatched row is reported through the
        // reader.
        if (row.size() != m_fields.size())
            reader.fail("row length differs from the field count");
        m_rows.append(std::move(row));
    }
    if (n < 0)
        reader.readBreak();
}

void ProviderRows::endPacket(const NamedValues &) {}

} // namespace vl
