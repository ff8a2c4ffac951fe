#pragma once
// One document as a read-only page: its type, number and date, client, contract, service groups,
// period, basis, VAT mode and currency, the table of its entries with totals, the amount to pay
// in words and the remark. Every text from the database is escaped; sums are exact decimal text.

#include "bills/data/bill_search.h"

#include "base/in_words.h"

#include <QList>
#include <QString>

#include <optional>

class TbuDBConnection;

class TBillInfoPage
{
public:
    TBillInfoPage() = delete;

    struct TDoc
    {
        qint64 Id = 0;
        QString DocType, Number, Client, Contract, ServiceGroups, Base, Currency, Remark;
        QDate BillDate, BeginDate, EndDate;
        bool NdsIncluded = true;
        QString Sum, Nds, Total; // decimal text: without VAT, VAT, with VAT
    };

    // False when the database has no such document.
    static bool Load(TbuDBConnection *ADB, qint64 ABillId, TDoc &ADoc, QList<TBillSearch::TEntry> &AEntries,
                     std::optional<TCurrencyWords> &AWords);
    // AWords empty: a currency the database lacks, the page has no amount in words.
    static QString Html(const TDoc &ADoc, const QList<TBillSearch::TEntry> &AEntries,
                        const std::optional<TCurrencyWords> &AWords);
    // "одна тысяча двести тридцать четыре рубля, 56 коп.": the exact decimal rounded once to the
    // minor unit, halves away from zero, then split into whole and minor units.
    static QString AmountInWords(const QString &ATotal, const TCurrencyWords &AWords);
};
