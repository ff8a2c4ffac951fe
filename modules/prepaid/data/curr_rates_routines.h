#pragma once
// Currency rates as the rates list edits them: dated pairs with exact rates (decimal text).

#include <QDate>
#include <QList>
#include <QString>

class TbuDBConnection;

class TCurrRatesRoutines
{
public:
    TCurrRatesRoutines() = delete;

    struct TRate
    {
        QString From, To;
        QDate Date;
        QString Rate, UserName;
    };
    // The rates dated in [AFrom, ATo] (an invalid bound is open), newest first.
    static QList<TRate> Rates(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo);
    // Adds (AOld.From empty) or replaces a rate and commits; raises with nothing saved.
    static void Save(TbuDBConnection *ADB, const TRate &AOld, const TRate &ANew);
    static void Delete(TbuDBConnection *ADB, const TRate &ARate);
    // Codes of the allowed currencies.
    static QStringList Currencies(TbuDBConnection *ADB);
    // The rate of a pair at a day as conversions take it (direct, inverse or across a third
    // currency); empty when none is known.
    static QString PairRate(TbuDBConnection *ADB, const QString &AFrom, const QString &ATo, const QDate &ADay);
};
