#pragma once
// The documents are made from the service journal, re-issued, corrected, saved by hand and
// deleted by the billing module's routines: that module fills these in when the program
// registers its classes (RegisterBillMaking, billing/data/bill_making_routines.h). Each runs its
// statements in the caller's unit of work. Without them the documents are listed and read, and
// every one of these operations is refused.

#include "bills/data/bill_documents.h"
#include "bills/data/bill_edit.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class TbuDBConnection;

struct TBillMakingHooks
{
    // The documents of one type for the service groups over the request's period, in one call,
    // each listed in bills_tmp_r; AServiceTypes: the request's service types, comma-separated
    // (empty: all).
    std::function<void(TbuDBConnection *ADB, const QList<qint64> &AServiceGroupIds, qint64 ADocTypeId,
                       const TBillDocuments::TMakeRequest &ARequest, const QString &AServiceTypes)>
        MakeBills;
    // Re-issues one document (for all its service groups when AAll); the new ones in bills_tmp_r.
    std::function<void(TbuDBConnection *ADB, qint64 ABillId, bool AAll)> RemakeBill;
    // Cancels one document by a storno and makes it again; both in bills_tmp_r.
    std::function<void(TbuDBConnection *ADB, qint64 ABillId)> CorrectBill;
    // Corrects one document if it no longer agrees with its charges; logged in the run's log.
    std::function<void(TbuDBConnection *ADB, qint64 ABillId)> CorrectIfChanged;
    std::function<void(TbuDBConnection *ADB, qint64 ABillId)> DeleteBill;
    // Deletes the documents (with the ones made from them when AWithRefs); the ids deleted.
    std::function<QList<qint64>(TbuDBConnection *ADB, const QList<qint64> &AIds, bool AWithRefs)> DeleteBills;
    // Saves a document edited by hand (AEntriesJson, AParamsJson as TBillEdit makes them); its id.
    std::function<qint64(TbuDBConnection *ADB, const TBillEdit::THeader &AHeader, const QString &AEntriesJson,
                         const QString &AParamsJson)>
        SaveBill;
    // The charges a document bills, summed by entry, service type and currency.
    std::function<QList<TBillEdit::TServiceSum>(TbuDBConnection *ADB, qint64 ABillId)> BillServices;
};
TBillMakingHooks &BillMakingHooks();

// The hooks, refusing the operation when the billing module did not fill them in.
const TBillMakingHooks &BillMaking();
