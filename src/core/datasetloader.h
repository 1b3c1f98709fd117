/*
 * Collects one dataset packet into a new Store that the caller installs only after the whole
 * packet has decoded. beginPacket validates the field list and creates the store. readRows then
 * appends rows through a reused RecordBuilder, and endPacket keeps the output parameters. readRows
 * fails unless beginPacket came first. A repeated beginPacket is accepted only with an identical
 * field list.
 */
#pragma once

// Internal: decodes a dataset packet (a provider reply or a file) into a fresh store, so that the
// dataset changes only once the whole packet has been read.

#include "dataset.h"
#include "datasetstore.h"

namespace vl {

class ClientDataSet::Loader : public PacketSink {
public:
    std::unique_ptr<detail::Store> store;
    NamedValues outParams;

    void beginPacket(const QList<FieldDesc> &fields) override
    {
        // A second field list is ignored when it equals the first and raises a format error
        // otherwise, so rows read earlier keep a consistent layout.
        if (store) {
            if (store->fields != fields)
                throw CborError(QStringLiteral("Ошибка формата данных: описание полей передано повторно"));
            return;
        }
        QHash<QString, int> seen;
        for (const FieldDesc &f : fields) {
            if (f.name.trimmed().isEmpty())
                throw CborError(QStringLiteral("Ошибка формата данных: поле без имени"));
            // Names are compared case-folded, so "Name" and "NAME" clash. Emptiness is judged
            // after trimming, but the names are stored unchanged.
            if (seen.contains(f.name.toCaseFolded()))
                throw CborError(QStringLiteral("Ошибка формата данных: поле '%1' встречается дважды").arg(f.name));
            seen.insert(f.name.toCaseFolded(), 1);
        }
        store = std::make_unique<detail::Store>();
        store->fields = fields;
        m_types.clear();
        for (const FieldDesc &f : fields)
            m_types.push_back(f.type);
    }

    void readRows(CborReader &r) override
    {
        if (!store)
            r.fail("rows before the field list");
        const int n = store->cellCount();
        const qint64 count = r.readArrayHeader();
        // Space is reserved only when the row count is known and the store is still empty.
        if (count > 0 && store->rows.empty())
            store->rows.reserve(size_t(count));
        for (qint64 i = 0; count < 0 ? !r.atBreak() : i < count; ++i) {
            const qint64 m = r.readArrayHeader();
            // A definite-length row must have exactly n cells. For an indefinite-length row (m <
            // 0), a break before n cells fails inside the loop, and readBreak after it fails if
            // extra cells follow.
            if (m >= 0 && m != n)
                r.fail("row length differs from the field count");
            m_builder.begin(n);
            for (int k = 0; k < n; ++k) {
                if (m < 0 && r.atBreak())
                    r.fail("row length differs from the field count");
                detail::readCell(r, m_builder, m_types[size_t(k)], store->fields[k].name);
            }
            if (m < 0)
                r.readBreak();
            m_builder.finish();
            store->addRow(m_builder);
        }
        if (count < 0)
            r.readBreak();
    }

    void endPacket(const NamedValues &out) override { outParams = out; }

private:
    std::vector<FieldType> m_types;
    detail::RecordBuilder m_builder;
};

} // namespace vl
