// The partner operators' exports on the screen (see the header).
#include "docoutput/partner_exporter.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "shell/html_view.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QVariant>

QString TPartnerExporter::LastFolder;

namespace {

struct TWait
{
    TWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWait() { QApplication::restoreOverrideCursor(); }
};

// The containers whose values the summary's dialog supplies, in file order.
const char *const SummaryContainers[] = {"sovintel_clients", "sovintel_bills", "sovintel_aons"};

} // namespace

TPartnerExporter::TPartnerExporter(QWidget *AParent)
{
    AskOptions = [AParent](const QString &AOperFormat, const QDate &AWorkDate, TPartnerExportOptions &AOptions) {
        TfrmExportSovintelOptions d(AOperFormat, AWorkDate, AParent);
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

bool TPartnerExporter::Run(TbuDBConnection *ADB, TPartnerKind AKind, const QList<qint64> &AIds, const QString &AOperCode,
                           const QString &AOperFormat, const TSovSummaryParams *ASummary)
{
    if (AIds.isEmpty())
        throw EbvxException(QStringLiteral("Нет выбранных документов"));
    const bool sov = AKind == TPartnerKind::Sovintel;
    TPartnerExportOptions options;
    if (sov) {
        const QDate work = PartnerWorkDate(ADB);
        if (!AskOptions(AOperFormat, work.isValid() ? work : QDate::currentDate(), options))
            return false;
    }
    const QString code = AOperCode.isEmpty() ? PartnerDefaultCode(AKind) : AOperCode;
    QList<TPartnerFile> files;
    QString period, folder;
    TPartnerOperator oper;
    {
        TWait wait;
        oper = LoadPartnerOperator(ADB, code);
        const qint64 docType = PartnerExportDocTypeId(ADB, AKind, oper);
        const QList<TPartnerDocument> docs = LoadPartnerDocuments(ADB, AIds);
        const QString fault = CheckPartnerDocuments(docs, docType, code, sov && options.ExportDate.isValid());
        if (!fault.isEmpty())
            throw EbvxException(fault);
        period = PartnerPeriodText(docs.first().BeginDate);
    }
    folder = ChooseFolder(sov ? QStringLiteral("Экспорт Файлов Совинтел") : QStringLiteral("Экспорт Файлов Арктел"),
                          LastFolder);
    if (folder.isEmpty())
        return false;
    LastFolder = folder;

    TWait wait;
    QString summaryKind;
    if (ASummary)
        summaryKind = ASummary->GroupByExportCode ? QStringLiteral("summary_by_export_code") : QStringLiteral("summary");
    files = LoadPartnerFiles(ADB, AKind, AIds, code, summaryKind);
    if (ASummary && sov)
        for (int i = 0; i < files.size() && i < 3; ++i) {
            const QString container = QString::fromLatin1(SummaryContainers[i]);
            for (QStringList &row : files[i].Rows) {
                while (row.size() < files[i].Columns.size())
                    row << QString();
                for (int c = 0; c < files[i].Columns.size(); ++c)
                    row[c] = SovSummaryValue(*ASummary, container, files[i].Columns[c].Name, row[c]);
            }
        }
    QStringList errors;
    QList<QPair<QString, QByteArray>> out;
    TPartnerFormat format;
    if (sov)
        format.Separator = options.Separator;
    for (TPartnerFile &f : files) {
        errors << ValidatePartnerFile(f, sov ? options.Additional : QString(), sov ? options.OperContract : QString());
        out << qMakePair(PartnerFileName(oper.BillPrefix, f.Kind, period), PartnerFileBytes(f, format));
    }
    QString error;
    const QStringList paths = WritePartnerFiles(folder, out, &error);
    if (paths.isEmpty())
        throw EbvxException(error);
    QList<QPair<QString, QString>> labelled;
    for (int i = 0; i < paths.size(); ++i)
        labelled << qMakePair(files[i].Label, QDir::toNativeSeparators(paths[i]));
    const QString html = PartnerReportPage(labelled, errors);
    QApplication::restoreOverrideCursor();
    ShowReport(sov ? QStringLiteral("Экспорт в совинтел") : QStringLiteral("Экспорт в %1").arg(oper.Name), html);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return true;
}
