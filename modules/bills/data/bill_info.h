#pragma once
// What the information panel of the document list shows, built without widgets: the sums of the
// selected documents per currency or per entry and currency (exact, in ten-thousandths), with
// their copy text; the state icons of a document; which documents the list shows; the contract
// a document belongs to. Every text that comes from the database is escaped in the HTML.

#include "bills/data/bill_search.h"

#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

class TBillInfo
{
public:
    TBillInfo() = delete;

    struct TSums
    {
        QString Html, Csv;
    };
    // ABills: the selected documents; AEntries: their entries. AByEntry: per entry name and
    // currency, else per currency; AServiceCurrency: the entries' currency and sums, else the
    // documents'.
    static TSums Sums(const QList<TBillSearch::TBill> &ABills, const QList<TBillSearch::TEntry> &AEntries, bool AByEntry,
                      bool AServiceCurrency);

    // An exact amount in ten-thousandths from decimal text, and as "1 234,50" in the system's
    // separators (two decimals, rounded half away from zero).
    static qint64 Units(const QString &ADecimal);
    static QString Money(qint64 AUnits);
    // As the copy text writes it: "1234.50".
    static QString Plain(qint64 AUnits);

    // The state icons of a document from left to right: which picture list (ilStates1 present,
    // ilStates2 not yet returned, ilStates3 absent, ilMain) and which picture in it.
    enum TImageList { ilMain, ilStates1, ilStates2, ilStates3 };
    struct TIcon
    {
        TImageList List;
        int Index;
        friend bool operator==(const TIcon &A, const TIcon &B) { return A.List == B.List && A.Index == B.Index; }
    };
    static QList<TIcon> StateIcons(const TBillSearch::TBill &ABill);

    // Whether the list shows a document: never a type marked hidden; a zero total only with
    // AShowEmpty or for a correction type; none with a payment state the last search excluded
    // (ADecStateCodes). A document a command added (AAdded) is always shown.
    static bool Accept(const TBillSearch::TBill &ABill, bool AShowEmpty, const QStringList &ADecStateCodes,
                       bool AAdded = false);
    static bool IsStorned(const TBillSearch::TBill &ABill);
    static bool IsStornoAffected(const TBillSearch::TBill &ABill);

    struct TContract
    {
        qint64 Id = 0;
        QString Ident, Client, ClientCode, BeginDate, EndDate;
        QStringList Groups; // "name (class)"
    };
    static TContract Contract(TbuDBConnection *ADB, qint64 AContractId);
    static QString ContractHtml(const TContract &AContract);
};
