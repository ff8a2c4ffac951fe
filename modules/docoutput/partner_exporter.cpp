// The partner operators' exports on the screen (see the header).
#include "docoutput/partner_exporter.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "shell/html_view.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QVariant>

// Static, so the folder chosen last is offered by every exporter object until the program ends.
QString TPartnerExporter::LastFolder;

namespace {

// Holds the wait cursor for a scope. Qt keeps override cursors on a stack, so each set needs its
// restore; the destructor supplies it on early returns and exceptions too.
struct TWait
{
    TWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWait() { QApplication::restoreOverrideCursor(); }
};

// The containers whose values the summary's dialog supplies, in file order.
const char *const SummaryContainers[] = {"sovintel_clients", "sovintel_bills", "sovintel_aons"};

} // namespace

// Run() reaches the user only through the three callables set here. They keep AParent as a plain
// pointer, so the widget has to live as long as they may be called.
TPartnerExporter::TPartnerExporter(QWidget *AParent)
{
    AskOptions = [AParent](const QString &AOperFormat, const QDate &AWorkDate, TPartnerExportOptions &AOptions) {
        TfrmExportSovintelOptions d(AOperFormat, AWorkDate, AParent);
        // On Cancel AOptions stays untouched and Run() ends with false before loading anything.
        if (d.exec() != QDialog::Accepted)
            return false;
        AOptions = d.Options();
        return true;
    };
    ChooseFolder = [AParent](const QString &ACaption, const QString &AStart) {
        return QFileDialog::getExistingDirectory(AParent, ACaption, AStart);
    };
    ShowReport = [AParent](const QString &ACaption, const QString &AHtml) { ShowHTMLView(AParent, ACaption, AHtml); };
}

// Returns false when the user cancels a dialog or a needed operator row is missing, and true once
// the files are written and the report was shown. An empty selection, documents that fail the
// check and a failed write end in an exception.
bool TPartnerExporter::Run(TbuDBConnection *ADB, TPartnerKind AKind, const QList<qint64> &AIds, const QString &AOperCode,
                           const QString &AOperFormat, const TSovSummaryParams *ASummary)
{
    if (AIds.isEmpty())
        throw EbvxException(QStringLiteral("Нет выбранных документов"));
    const bool sov = AKind == TPartnerKind::Sovintel;
    const bool bylain = AKind == TPartnerKind::Bylain;
    const bool asks = PartnerAsksOptions(AKind);
    TPartnerExportOptions options;
    if (asks) {
        const QDate work = PartnerWorkDate(ADB);
        // A Bylain export called without a format gets the name the dialog compares with; with an
        // empty one its wire date group would be disabled.
        const QString format = bylain && AOperFormat.isEmpty() ? QStringLiteral("BYLAIN") : AOperFormat;
        if (!AskOptions(format, work.isValid() ? work : QDate::currentDate(), options))
            return false;
    }
    const QString code = AOperCode.isEmpty() ? PartnerDefaultCode(AKind) : AOperCode;
    QList<TPartnerFile> files;
    QString period, folder;
    TPartnerOperator oper;
    {
        // The block ends the wait cursor before the folder is asked for, so the user does not
        // choose under an hourglass.
        TWait wait;
        oper = LoadPartnerOperator(ADB, code);
        const qint64 docType = PartnerExportDocTypeId(ADB, AKind, oper);
        const QList<TPartnerDocument> docs = LoadPartnerDocuments(ADB, AIds);
        const QString fault = CheckPartnerDocuments(docs, docType, code, asks && options.ExportDate.isValid());
        if (!fault.isEmpty())
            throw EbvxException(fault);
        // Bylain names its files after the export date's month when one was chosen.
        period = PartnerPeriodText(bylain && options.ExportDate.isValid() ? options.ExportDate : docs.first().BeginDate);
    }
    // Bylain and Komstar without their operator's row have nothing to name the files by.
    if ((bylain || AKind == TPartnerKind::Komstar) && !oper.Found)
        return false;
    folder = ChooseFolder(sov                                ? QStringLiteral("Экспорт Файлов Совинтел")
                          : AKind == TPartnerKind::Arctel ? QStringLiteral("Экспорт Файлов Арктел")
                                                          : QStringLiteral("Экспорт Файлов %1").arg(oper.Name),
                          LastFolder);
    // Cancelling leaves LastFolder as it was, and nothing has been written yet.
    if (folder.isEmpty())
        return false;
    LastFolder = folder;

    TWait wait;
    QString summaryKind;
    // Without summary parameters the kind stays empty.
    if (ASummary)
        summaryKind = ASummary->GroupByExportCode ? QStringLiteral("summary_by_export_code") : QStringLiteral("summary");
    const bool komstar = AKind == TPartnerKind::Komstar;
    files = komstar ? LoadKomstarFiles(ADB, AIds, LoadKomstarSettings(ADB), period)
                    : LoadPartnerFiles(ADB, AKind, AIds, code, summaryKind);
    // Files and containers are paired by position, file 0 with sovintel_clients and so on; the
    // limit of 3 is the length of SummaryContainers.
    if (ASummary && sov)
        for (int i = 0; i < files.size() && i < 3; ++i) {
            const QString container = QString::fromLatin1(SummaryContainers[i]);
            for (QStringList &row : files[i].Rows) {
                // A row may be shorter than the column list. One with 2 values under 5 columns
                // first gets 3 empty ones, so that row[c] below stays in range.
                while (row.size() < files[i].Columns.size())
                    row << QString();
                for (int c = 0; c < files[i].Columns.size(); ++c)
                    row[c] = SovSummaryValue(*ASummary, container, files[i].Columns[c].Name, row[c]);
            }
        }
    QStringList errors;
    QList<QPair<QString, QByteArray>> out;
    // The date of the chosen action on the numbers, as a day.
    if (bylain && options.WireActionDate.isValid())
        for (TPartnerFile &f : files)
            for (int c = 0; c < f.Columns.size(); ++c)
                if (f.Columns[c].Name == QLatin1String("action_dt"))
                    for (QStringList &row : f.Rows)
                        if (c < row.size())
                            row[c] = options.WireActionDate.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 00:00");
    // Kinds that ask no options keep the default separator of the format.
    TPartnerFormat format;
    if (asks)
        format.Separator = options.Separator;
    // Komstar quotes every value and reads amounts with a decimal comma.
    if (komstar) {
        format.QuoteAll = true;
        format.DecimalPoint = QLatin1Char(',');
    }
    for (TPartnerFile &f : files) {
        // The texts for the additional and contract columns are handed over here and not to
        // PartnerFileBytes(), so this call has to come first. Its messages are collected for the
        // report and do not stop the export.
        errors << ValidatePartnerFile(f, asks ? options.Additional : QString(), asks ? options.OperContract : QString());
        // A name the loader gave the file wins; otherwise it is built from the operator's bill
        // prefix, the kind and the period.
        out << qMakePair(f.FileName.isEmpty() ? PartnerFileName(oper.BillPrefix, f.Kind, period) : f.FileName,
                         PartnerFileBytes(f, format));
    }
    QString error;
    const QStringList paths = WritePartnerFiles(folder, out, &error);
    // An empty list of paths means the write failed, and the text filled into error becomes the
    // exception.
    if (paths.isEmpty())
        throw EbvxException(error);
    QList<QPair<QString, QString>> labelled;
    // Labels are found by index, which relies on paths keeping the order of out, itself filled in
    // the order of files.
    for (int i = 0; i < paths.size(); ++i)
        labelled << qMakePair(files[i].Label, QDir::toNativeSeparators(paths[i]));
    const QString html = PartnerReportPage(labelled, errors);
    // The report needs the normal cursor, so the one set by wait is taken off and put back
    // afterwards. Its destructor then again finds a cursor of its own to remove.
    QApplication::restoreOverrideCursor();
    ShowReport(sov ? QStringLiteral("Экспорт в совинтел") : QStringLiteral("Экспорт в %1").arg(oper.Name), html);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return true;
}
