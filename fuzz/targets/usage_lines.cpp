// Usage-record lines as the protocols read them: split at a delimiter with the parser's
// settings, every field read as each type, and dates by masks.
#include "fuzz_input.h"
#include "ground/exceptions.h"
#include "statistics/data/line_parser.h"
#include "statistics/data/parse_by_mask.h"

#include <QBuffer>

// Takes two option bytes, a mask up to the first zero byte, and the remaining text. The text is
// parsed as a single line, its fields are converted and the first one optionally edited, then the
// same parser reads the text again as a file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    TFuzzInput in(data, size);
    TSimpleParser p;
    const uint8_t a = in.Byte(), b = in.Byte();
    static const char delims[] = {',', ';', '|', '\t', ' ', '"'};
    p.Settings.Delimiter = delims[a % 6];
    // These bits overlap the delimiter choice: a = 42 gives 42 % 6 = 0, a comma, and also sets
    // 0x08 and 0x20, merging with a single quote.
    p.Settings.MergeDelimiters = a & 0x08;
    p.Settings.QuoteFields = a & 0x10;
    p.Settings.QuoteChar = a & 0x20 ? '\'' : '"';
    p.Settings.TrimSpaces = a & 0x40;
    p.Settings.AnsiText = a & 0x80;
    p.Settings.DecimalSeparator = b & 1 ? ',' : '.';
    p.RaiseExcept = b & 2;
    const QByteArray mask = in.Part();
    if (b & 4) {
        p.Settings.DateFormat = mask;
        p.Settings.TimeFormat = mask;
        p.Settings.DateTimeFormat = mask;
    }
    const QByteArray text = in.Rest();
    // It must outlive the field reads below, and data() detaches it, so text stays unchanged for
    // the file pass.
    QByteArray inPlace = text; // the fields point into it
    try {
        if (b & 8) {
            p.ParseInPlace(inPlace.data());
        } else {
            p.Parse(text);
        }
        for (int i = 0; i < p.WordCount(); ++i) {
            // A conversion that throws skips the remaining ones for this field only; the loop goes
            // on with the next.
            try {
                p.GetAsStr(i);
                p.GetAsInt(i);
                p.GetAsInt64(i);
                p.GetAsFloat(i);
                p.GetAsDate(i);
                p.GetAsTime(i);
                p.GetAsDateTime(i);
                QDateTime dt;
                ParseDateTimeByMask(p.GetAsStr(i), mask, dt);
            } catch (const Exception &) {
            }
        }
        if (p.WordCount() > 0 && (b & 16)) {
            p.deQuote(0);
            p.TrimInPlace(0);
            p.Delete(0);
        }
        // A file read line by line.
        QBuffer file;
        file.setData(text);
        file.open(QIODevice::ReadOnly);
        // The cap ends the loop even if a call leaves the file position where it was.
        for (int n = 0; n < 1000 && !file.atEnd(); ++n)
            p.GetDelimString(file);
    } catch (const Exception &) {
    }
    return 0;
}
