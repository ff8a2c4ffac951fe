/*
 * Works in two passes: the text rows of the chosen pages are gathered in memory as encoded bytes
 * while the widest text of each column is tracked, and then the fields are declared and the
 * records written. The widths have to be final before the first Append, so rows are not written as
 * they are read. Output goes through QSaveFile, so an abort or error before commit leaves an
 * existing file of that name as it was.
 */
#include "reports/data/report_dbf_export.h"

#include "base/dbf_writer.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QSaveFile>

namespace {

constexpr int kMaxWidth = 254;

} // namespace

void ExportDbf(const TrPreparedPages &Pages, const QString &FileName, const TrExportOptions &Options,
               const TrExportProgress &Progress)
{
    QList<QList<QByteArray>> rows;
    QList<int> widths;
    for (int p = Options.FromPage; p <= ExportLastPage(Pages, Options); ++p) {
        if (Progress && !Progress(TrProgressType::Exporting, p + 1))
            throw EAbort();
        for (const QStringList &cells : PageTextRows(Pages.Page(p))) {
            QList<QByteArray> row;
            for (qsizetype c = 0; c < cells.size(); ++c) {
                QByteArray text = ToAnsi(cells[c]).left(kMaxWidth);
                // Rows differ in length, so a column begins with the first row that reaches it, at
                // width 1 even if its texts are all empty. Rows ("ab") and ("abc", "") give widths
                // 3 and 1.
                if (widths.size() <= c)
                    widths.append(1);
                widths[c] = std::max(widths[c], int(text.size()));
                row.append(std::move(text));
            }
            rows.append(std::move(row));
        }
    }
    // Pages without a single cell still give a table with one field, F1.
    if (widths.isEmpty())
        widths.append(1);
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EbvxException(QStringLiteral("Не удалось создать файл \"%1\": %2").arg(FileName, f.errorString()));
    TbuDBFWriter w(&f);
    w.SetOptions(doSequential);
    for (qsizetype c = 0; c < widths.size(); ++c)
        w.AddFieldDef(QStringLiteral("F%1").arg(c + 1), 'C', widths[c], 0);
    w.SetRecordCount(int(rows.size()));
    for (const QList<QByteArray> &row : rows) {
        w.Append();
        for (qsizetype c = 0; c < widths.size(); ++c)
            w.SetAsString(int(c), c < row.size() ? row[c] : QByteArray());
        w.Post();
    }
    w.CloseFile();
    if (!f.commit())
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(FileName, f.errorString()));
}

void RegisterDbfExport()
{
    RegisterExportFilter({QStringLiteral("TrDbfExport"), {QStringLiteral("TfrxDBFExport")}, QStringLiteral("Таблица DBF"),
                          QStringLiteral(".dbf"), &ExportDbf});
}
