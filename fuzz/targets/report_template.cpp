// Report templates as the template store or a file hands them over: read, written back and read
// again, and prepared over a few rows of every data set they name (the script kept short).
#include "fuzz_input.h"
#include "ground/exceptions.h"
#include "report/report_engine.h"

#include <QGuiApplication>

namespace {

std::unique_ptr<TrDataSet> rows(const QString &AName, const QStringList &AFields)
{
    auto set = std::make_unique<TrMemoryDataSet>(AName, AFields);
    for (int i = 0; i < 3; ++i) {
        QVariantList values;
        for (int f = 0; f < AFields.size(); ++f)
            values << (f % 2 ? QVariant(qint64(i * 100 + f)) : QVariant(QStringLiteral("r%1").arg(i)));
        set->AddRow(values);
    }
    return set;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication<QGuiApplication>();
    TFuzzInput in(data, size);
    const bool prepare = in.Byte() & 1;
    TrTemplate t;
    try {
        t = TrTemplate::FromXml(in.Rest());
    } catch (const Exception &) {
        return 0;
    }
    try {
        TrTemplate::FromXml(t.ToXml());
    } catch (const Exception &e) {
        fprintf(stderr, "written template does not read back: %s\n", e.what());
        __builtin_trap();
    }
    if (!prepare)
        return 0;
    try {
        TrEngine engine(t);
        engine.SetScriptTimeLimit(200);
        for (const TrDataSetDef &d : t.DataSets)
            if (d.Sql.isEmpty())
                engine.AddDataSet(rows(d.Name, {QStringLiteral("name"), QStringLiteral("sum")}));
        engine.SetQueryRunner([](const TrDataSetDef &d, const QVariantMap &) {
            return rows(d.Name, {QStringLiteral("name"), QStringLiteral("sum")});
        });
        engine.OnShowDialog = [](TrDialog &) { return true; };
        // Three rows a data set fill a few pages; a run past that is cut short.
        engine.OnProgress = [](TrProgressType, int APage) { return APage < 200; };
        TrPreparedPages pages;
        engine.Prepare(pages);
    } catch (const Exception &) {
    }
    return 0;
}
