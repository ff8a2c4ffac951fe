// The display formats of text objects ("n<d>", "d:<pattern>") over each kind of value, decimals
// read from text, and the text form of charts.
#include "fuzz_input.h"
#include "ground/exceptions.h"
#include "report/report_decimal.h"
#include "report/report_engine.h"

#include <QDate>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    TFuzzInput in(data, size);
    const uint8_t k = in.Byte();
    const QString format = QString::fromUtf8(in.Part());
    const QString text = QString::fromUtf8(in.Rest());
    try {
        TrDecimal d;
        const bool isDecimal = TrDecimal::TryParse(text, d);
        QVariant v;
        switch (k % 6) {
        case 0: v = text; break;
        case 1: v = text.toLongLong(); break;
        case 2: v = text.toDouble(); break;
        case 3: v = QDate::fromJulianDay(text.toLongLong() % 10000000); break;
        case 4: v = isDecimal ? QVariant::fromValue(d) : QVariant(); break;
        default: v = QDateTime(QDate(2026, 12, 1), QTime(0, 0)).addSecs(text.toLongLong() % 1000000000); break;
        }
        FormatValue(v, format);
        ChartFromText(text);
    } catch (const Exception &) {
    }
    return 0;
}
