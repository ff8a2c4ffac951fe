#pragma once
// The bulk operations of bxBill on chosen documents, each one transaction with its protocol:
// re-issue, secondary documents, numbering of secondary documents and replacements of storned
// documents; also plain copies and the correction document of an invoice. The documents made are
// those the routines return, never what a shared table happens to hold; a failure or a cancel
// takes back everything the run made.
#include "bills/data/bill_edit.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class TbuDBConnection;

class TBillOperations
{
public:
    TBillOperations() = delete;

    enum TKind { okRemake, okMakeRef, okNumerateRef, okReplaceStorno };
    struct TTexts
    {
        QString Caption, Status, Error;
    };
    static TTexts Texts(TKind AKind);

    // What the secondary-documents dialog chose.
    struct TRefParams
    {
        qint64 DocTypeId = 0;
        QDateTime CreateDt;
        qint64 ServiceGroupId = 0;      // 0: all the document's groups
        QList<qint64> ExcludedEntries; // entries of the single source document left out
    };
    struct TResult
    {
        QList<qint64> NewIds;
        QList<TBillEdit::TLogRow> Log;
    };
    // The documents in the order an operation takes them: re-issue keeps the caller's order,
    // the others go from the highest id down.
    static QList<qint64> Ordered(TKind AKind, QList<qint64> AIds);
    // Runs an operation over the documents in one transaction. AProgress is told each document
    // done (index from 0) and returns false to cancel. Any failure or a cancel rolls back and
    // raises "<error>:\r\n<message>\r\nИзменения не сохранены!".
    static TResult Run(TbuDBConnection *ADB, TKind AKind, const QList<qint64> &AIds, const TRefParams &ARef,
                       bool AFullRebill, const std::function<bool(int)> &AProgress = {});

    // The secondary types every one of the documents' types allows (id, name in Name, "1" in
    // Code when it carries the source's number). None: "Выбранные документы не имеют общих
    // дочерних типов документов".
    static QList<TBillEdit::TChoice> CommonChildTypes(TbuDBConnection *ADB, const QList<qint64> &ADocTypeIds);
    // The service groups of one document (its listed groups, its single group, or else all of
    // its contract's).
    static QList<TBillEdit::TChoice> ServiceGroupsOfBill(TbuDBConnection *ADB, qint64 ABillId);
    struct TEntryChoice
    {
        qint64 Id = 0;
        QString Name;
    };
    static QList<TEntryChoice> EntriesOfBill(TbuDBConnection *ADB, qint64 ABillId);

    // Plain copies, each of its own type (AMode 1) or of the type "BILL" (AMode 2), all or none;
    // the ids made, in the order given.
    static QList<qint64> Copy(TbuDBConnection *ADB, const QList<qint64> &AIds, int AMode);

    struct TCorr
    {
        qint64 Id = 0;
        bool IsNew = false;
        QString Warning; // the document could not be numbered
    };
    // The correction document of an invoice: the one made before, or a new one, committed.
    static TCorr MakeCorr(TbuDBConnection *ADB, qint64 ABillId);
    // Takes back a correction document just made whose editing was cancelled.
    static void DropNewCorr(TbuDBConnection *ADB, qint64 ACorrId);
};
