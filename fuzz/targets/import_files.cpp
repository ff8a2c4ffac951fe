// The import engine's layouts (CSV, delimited text, fixed width, the bank client's 1C exchange
// text, DBF, workbooks) with the options a template may give, then mapped onto payment-line
// fields.
#include "fuzz_input.h"
#include "ground/exceptions.h"
#include "imports/data/import_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    TFuzzInput in(data, size);
    TImportReadOptions o;
    const uint8_t a = in.Byte(), b = in.Byte(), c = in.Byte();
    o.Format = TFileFormat(a % 6);
    o.Charset = TFileCharset((a / 6) % 3);
    static const char seps[] = {';', ',', '\t', '|', ' ', '"'};
    o.Separator = QChar::fromLatin1(seps[(a / 18) % 6]);
    o.Trim = a & 0x80;
    o.HeaderInLine = b % 4;
    o.SkipFirst = (b / 4) % 4;
    o.SkipLast = (b / 16) % 4;
    o.CommentChars = b & 0x40 ? QStringLiteral("#") : QString();
    o.Sheet = c % 3;
    const QByteArray mapping = in.Part();
    try {
        const TImportTable t = ReadImportBytes(in.Rest(), o);
        // Mapping rows of a template: file field, format, target type per line of the part.
        QList<TImportMapping> maps;
        QList<TImportTargetField> fields;
        int n = 0;
        for (const QByteArray &line : mapping.split('\n')) {
            const QList<QByteArray> p = line.split('\t');
            TImportMapping m;
            m.FieldName = QStringLiteral("f%1").arg(n);
            m.FileField = QString::fromUtf8(p.value(0));
            m.Format = QString::fromUtf8(p.value(1));
            m.DefaultValue = QString::fromUtf8(p.value(2));
            m.Checked = true;
            m.Position = p.value(3).toInt();
            m.Width = p.value(4).toInt();
            NormalizeImportMapping(m);
            maps << m;
            fields << TImportTargetField{m.FieldName, TImportFieldType((c / 3 + n) % 7), int(c % 5)};
            if (++n == 8)
                break;
        }
        const auto sql = [](const QString &, const QStringList &AValues, TImportFieldType) {
            return QVariantList(AValues.size());
        };
        const TImportResult r = MapImportRows(t, maps, fields, QStringLiteral("file_line_no"), sql);
        if (r.Records.size() + r.Dropped != t.Rows.size())
            __builtin_trap(); // a row neither imported nor counted as dropped
    } catch (const Exception &) {
    }
    return 0;
}
