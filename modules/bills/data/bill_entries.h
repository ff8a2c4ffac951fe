#pragma once
// The entries of chosen payment documents as the documents tab lists them: each entry in the
// currency of its service and in the document's, with its rate, period, type and flags.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class TbuDBConnection;

class TBillEntries
{
public:
    struct TRow
    {
        qint64 Id = 0, BillId = 0;
        QString BillName, Name, EntryType;
        // Decimal texts as the server gives them (exact); ValueSum may be empty.
        QString ValueSum, ValueName, Nds, Total, Currency;
        QString QtySumC, NdsC, TotalC, CurrencyC, Rate;
        QDateTime RateDt, BeginDt, EndDt;
        bool IsManual = false, IsIncorrect = false;
    };
    // The entries of ABillIds (none asked for an empty list), by document, order and name.
    static QList<TRow> List(TbuDBConnection *ADB, const QList<qint64> &ABillIds);

    // The grid's picture of an entry: incorrect before manual before a negative amount.
    enum TImage { imNone, imIncorrect, imManual, imNegative };
    static TImage Image(const TRow &ARow);
    // "с 01.05.2024 по 31.05.2024"; an open end is left out.
    static QString PeriodText(const QDateTime &ABegin, const QDateTime &AEnd);
    // An amount as "#,##0.00" writes it in the system's separators; empty stays empty.
    static QString Amount(const QString &ADecimal);
};
