// One file text converted by a mapping's format (date masks, "SQL:" formats) into each type,
// and the options text of a template.
#include "fuzz_input.h"
#include "ground/exceptions.h"
#include "imports/data/import_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    TFuzzInput in(data, size);
    const uint8_t k = in.Byte();
    const QString value = QString::fromUtf8(in.Part());
    const QString format = QString::fromUtf8(in.Part());
    const QString options = QString::fromUtf8(in.Rest());
    try {
        ConvertImportValue(value, format, TImportFieldType(k % 7), k / 7 % 6);
        ParseDateTimeByMask(value, format);
        ParseDefaultDateTime(value);
        CleanNumber(value);
        SplitCsvLine(value, format.isEmpty() ? QChar(u';') : format.at(0));
        ReadOptionsFromTemplate(ParseTemplateOptions(options));
        DecodeImportText(value.toLatin1(), TFileCharset(k % 3));
    } catch (const Exception &) {
    }
    return 0;
}
