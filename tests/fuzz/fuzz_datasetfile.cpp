// libFuzzer target: a dataset file (operation export, report) as the client reads it. A bad
// file must be refused with an Error and leave the dataset exactly as it was.
#include "dataset.h"

#include <cstdlib>

namespace {

QByteArray snapshot(vl::ClientDataSet &ds)
{
    QByteArray out;
    ds.savePacket(out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray before = [] {
        vl::ClientDataSet seed;
        seed.createDataSet({{QStringLiteral("id"), vl::FieldType::Integer, 0, false, true},
                            {QStringLiteral("Name"), vl::FieldType::String, 20, false, false}});
        seed.append();
        seed.setValue(u"id", vl::Value(1));
        seed.setValue(u"Name", vl::Value(QStringLiteral("Склад")));
        seed.post();
        return snapshot(seed);
    }();

    vl::ClientDataSet ds;
    ds.loadPacket(before);
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        ds.loadPacket(input, QStringLiteral("fuzz.ads"));
    } catch (const vl::Error &) {
        if (snapshot(ds) != before)
            std::abort(); // a refused file changed the dataset
        return 0;
    }
    // An accepted file reads back the same after a save.
    const QByteArray saved = snapshot(ds);
    vl::ClientDataSet again;
    again.loadPacket(saved);
    if (snapshot(again) != saved)
        std::abort();
    // Walk the rows as a grid would.
    for (int r = 0; r < ds.recordCount(); ++r)
        for (int f = 0; f < ds.fieldCount(); ++f)
            ds.displayTextAt(r, f);
    return 0;
}
