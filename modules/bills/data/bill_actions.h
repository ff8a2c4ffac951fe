#pragma once
// Which commands of bxBill's main window may run, decided in one place from the focused
// document, the selection, the user's rights and the schema, without the database: the window
// gathers the inputs (rights from the session's cache) and applies the answer on every idle pass.
// The same predicates narrow a command's documents.

#include "bills/data/bill_search.h"

#include <QHash>
#include <QList>
#include <QString>

class TBillActions
{
public:
    TBillActions() = delete;

    struct TRights
    {
        bool New = true, View = true, Edit = true, Delete = true, Export = true, ContractView = true,
             Numerate = true, DoBillCorrect = true, ReplaceStorned = true, Rebill = true, Unreg = false,
             Numerators = true, ReportParams = true, ImportBills = true;
    };

    struct TInput
    {
        const TBillSearch::TBill *Rec = nullptr; // the focused document
        bool HasSelectedRows = false;
        bool HasRows = false;
        TRights Rights;
        qint64 InvoiceTypeId = -1, CorrTypeId = -1; // -1: no such type
        bool StornoFeature = false;
        bool HasBillFileTypes = false, HasSendBillsOpts = false;
        // The documents a command would act on (the selection, else the focused one).
        QList<const TBillSearch::TBill *> Selected;
    };

    struct TState
    {
        bool Enabled = false, Visible = true;
    };

    // The state of every action the rules govern, by action name.
    static QHash<QString, TState> Apply(const TInput &AInput);

    // The predicates; each false for no document.
    static bool IsStorned(const TBillSearch::TBill *R);
    static bool IsStornoReplaced(const TBillSearch::TBill *R);
    static bool IsStornoBill(const TBillSearch::TBill *R);
    static bool IsStornoAffected(const TBillSearch::TBill *R);
    static bool IsNotReplaceable(const TBillSearch::TBill *R);
    static bool IsBaseDocType(const TBillSearch::TBill *R);

    // The quick search by number: the first of ANumbers after AAfter (-1: from the top) that
    // matches AText, -1 for none. With "*" or "?" the text is a mask of the whole number, else a
    // part of it; case does not count. Empty numbers never match.
    static int FindNumber(const QStringList &ANumbers, const QString &AText, int AAfter);

    // The documents left when those the predicate holds for are dropped, in their order.
    static QList<TBillSearch::TBill> Narrow(const QList<TBillSearch::TBill> &ABills,
                                            bool (*ADrop)(const TBillSearch::TBill *));
};
