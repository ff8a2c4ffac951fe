// Prepared pages (".fp3") as a saved file hands them back: read, their texts listed, a page
// painted at low resolution and the charts they carry read.
#include "fuzz_input.h"
#include "ground/exceptions.h"
#include "report/report_engine.h"
#include "report/report_render.h"

#include <QBuffer>
#include <QGuiApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication<QGuiApplication>();
    QBuffer b;
    b.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    b.open(QIODevice::ReadOnly);
    TrPreparedPages pages;
    try {
        pages.LoadFromStream(b);
    } catch (const Exception &) {
        if (pages.Count() != 0)
            __builtin_trap(); // a failed load leaves no pages
        return 0;
    }
    try {
        for (int i = 0; i < pages.Count() && i < 20; ++i) {
            const TrPreparedPage &page = pages.Page(i);
            page.Texts();
            PageTextRows(page);
            if (i == 0)
                RenderPage(page, 8);
            for (const TrPreparedObject &o : page.Objects)
                if (o.Kind == TrObjectKind::Chart)
                    ChartFromText(o.Text);
        }
        pages.Find(QStringLiteral("x"));
    } catch (const Exception &) {
    }
    return 0;
}
