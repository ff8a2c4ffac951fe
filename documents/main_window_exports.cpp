// The exports of the chosen documents from the main window.
#include "main_window.h"

#include "billpacks/bill_packs.h"
#include "bills/bills_list.h"
#include "docoutput/c1_export_dialog.h"
#include "docoutput/cml_export_dialog.h"
#include "docoutput/partner_exporter.h"
#include "docoutput/sov_summary_dialog.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"

#include "session/session.h"

// Turns the documents selected in frameBills into a list of ids and hands it to an exporter that
// lives on the stack for that one run. A hook, where one is set, gets the exporter before it
// starts, and the result of the run goes back to the caller. Partner formats meet in
// ExportPartner, which picks the layout by number. An empty selection ends in a quiet false or,
// through ChosenIds, in an exception. Here the 1C export alone goes on to call MarkBillsState,
// after its run has succeeded.
bool TfrmMain::ExportTo1C(TTableCodePage ACodePage)
{
    const QList<TBillSearch::TBill> bills = frameBills->SelectedBills();
    if (bills.isEmpty())
        return false;
    QList<qint64> ids;
    QDate begin, end;
    // The period spans the whole selection: documents of 01.03-31.03 and 01.02-28.02 give
    // 01.02-31.03. A begin date that is not valid cannot displace a valid one.
    for (const TBillSearch::TBill &b : bills) {
        ids << b.Id;
        if (!begin.isValid() || (b.BeginDate.isValid() && b.BeginDate < begin))
            begin = b.BeginDate;
        if (!end.isValid() || b.EndDate > end)
            end = b.EndDate;
    }
    TC1Exporter exporter(this);
    if (PrepareC1Exporter)
        PrepareC1Exporter(exporter);
    // The list has no column of the client's INN, so the table goes without it.
    if (!exporter.Run(CurrentDBConnection(), ids, ACodePage, false, begin, end))
        return false;
    // Whether the exported documents get their mark: 0 always, 1 never, else asked (and the
    // answer remembered when the user says so).
    const int mode = GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("mark_exported"), 2);
    bool mark = mode == 0;
    if (mode != 0 && mode != 1) {
        bool remember = false;
        const int answer = AskMarkExported(remember);
        mark = answer == mrYes;
        // A remembered yes is stored as 0 and a remembered no as 1, the values tested above, so
        // the next export does not ask. A cancel stores nothing and leaves the documents unmarked,
        // yet the export still counts as done.
        if (remember && answer != mrCancel && GlobalConfig())
            GlobalConfig()->WriteInteger(QStringLiteral("setup"), QStringLiteral("mark_exported"), mark ? 0 : 1);
    }
    if (mark)
        MarkBillsState(acExportTo1C, 1, QStringLiteral("EXPORTED"), QStringLiteral("Экспорт документов..."), true);
    return true;
}

bool TfrmMain::ExportPartner(int ANum, const QList<qint64> &AIds, const QString &AOperCode, const QString &AFormatCode,
                             const TSovSummaryParams *ASummary)
{
    // Formats 0 and 1 (the Rostelecom format) share the Sovintel layout; 4 is Komstar's.
    TPartnerKind kind = TPartnerKind::Sovintel;
    switch (ANum) {
    case 0:
    case 1: kind = TPartnerKind::Sovintel; break;
    case 2: kind = TPartnerKind::Arctel; break;
    case 3: kind = TPartnerKind::Ekvant; break;
    case 4: kind = TPartnerKind::Komstar; break;
    case 5: kind = TPartnerKind::TTK; break;
    case 6: kind = TPartnerKind::Bylain; break;
    // An unknown number is refused before an exporter exists; AFormatCode serves for the message
    // here and is otherwise passed on to the run.
    default: throw EbvxException(QStringLiteral("Экспорт в формате %1 не поддерживается").arg(AFormatCode));
    }
    TPartnerExporter exporter(this);
    if (PreparePartnerExporter)
        PreparePartnerExporter(exporter);
    return exporter.Run(CurrentDBConnection(), kind, AIds, AOperCode, AFormatCode, ASummary);
}

// Keeps the order of the selection and throws when it is empty, so callers need no check of their
// own and ask no question about nothing.
static QList<qint64> ChosenIds(const QList<TBillSearch::TBill> &ABills)
{
    if (ABills.isEmpty())
        throw EbvxException(QStringLiteral("Нет выбранных документов"));
    QList<qint64> ids;
    for (const TBillSearch::TBill &b : ABills)
        ids << b.Id;
    return ids;
}

bool TfrmMain::acExportOperExecute(int ATag)
{
    const QList<qint64> ids = ChosenIds(frameBills->SelectedBills());
    // The Arctel name begins with a Latin A, as operators' lists have it.
    const QString name = ATag == 0 ? QStringLiteral("Совинтел") : QStringLiteral("Aрктел");
    if (!AskYesNo(QStringLiteral("Хотите экспортировать в формате: %1 выделенные счета?").arg(name)))
        return false;
    // Tag 0 stays format 0 and any other tag becomes format 2, matching the two names offered
    // above.
    return ExportPartner(ATag == 0 ? 0 : 2, ids, QString(), QString());
}

bool TfrmMain::acExportSovSummaryExecute()
{
    const QList<qint64> ids = ChosenIds(frameBills->SelectedBills());
    TfrmExpSovSummaryParams d(this);
    if (!ExecDialog(d))
        return false;
    const TSovSummaryParams params = d.Params();
    // The run gets the address of a local, so params has to live until ExportPartner returns.
    return ExportPartner(0, ids, QString(), QString(), &params);
}

bool TfrmMain::acMakeBillFilesExecute()
{
    QList<qint64> ids;
    for (const TBillSearch::TBill &b : frameBills->SelectedBills())
        ids << b.Id;
    if (ids.isEmpty())
        return false;
    TBillsExporter e;
    if (PrepareBillFiles)
        PrepareBillFiles(e);
    // The list is repainted whether or not the export succeeded, hence the result is kept first.
    const bool ok = e.ExportBills(this, ids, 1000);
    frameBills->update();
    return ok;
}

bool TfrmMain::acSendBillsJTExecute()
{
    QList<qint64> ids;
    for (const TBillSearch::TBill &b : frameBills->SelectedBills())
        ids << b.Id;
    if (ids.isEmpty())
        return false;
    TBillsSenderJT s;
    // The same hook prepares this sender and the exporter of acMakeBillFilesExecute, so a change
    // to it reaches both commands.
    if (PrepareBillFiles)
        PrepareBillFiles(s);
    const bool ok = s.SendBillsJT(this, ids, 1000);
    frameBills->update();
    return ok;
}

bool TfrmMain::ExportToCommerceML()
{
    const QList<qint64> ids = ChosenIds(frameBills->SelectedBills());
    TCmlExporter exporter(this);
    if (PrepareCmlExporter)
        PrepareCmlExporter(exporter);
    return exporter.Run(CurrentDBConnection(), ids);
}
