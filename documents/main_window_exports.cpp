// The exports of the chosen documents from the main window.
#include "main_window.h"

#include "bills/bills_list.h"
#include "docoutput/c1_export_dialog.h"

#include "session/session.h"

bool TfrmMain::ExportTo1C(TTableCodePage ACodePage)
{
    const QList<TBillSearch::TBill> bills = frameBills->SelectedBills();
    if (bills.isEmpty())
        return false;
    QList<qint64> ids;
    QDate begin, end;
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
    return exporter.Run(CurrentDBConnection(), ids, ACodePage, false, begin, end);
}
