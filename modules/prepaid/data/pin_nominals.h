#pragma once
// The nominals of PIN cards ("Номиналы карт"): what a series of the nominal gets unless the user
// changes it. Read for the list; created, changed and deleted through the database's routines,
// which check the right on wire_nominals, each in a unit of work of its own.

#include <QList>
#include <QString>

class TbuDBConnection;

struct TPinNominal
{
    qint64 Id = 0; // 0: a new one
    QString Name, WireType, ExpiredPeriod = QStringLiteral("YYYY"), Currency, CardNumberFmt;
    QString QtyUnits = QStringLiteral("0"); // exact decimal text
    int ExpiredQty = 1, PinLength = 0;     // PinLength 0: none
};

// The initial credit as the list and the card show money: two decimals at least, none of the
// stored ones dropped ("300" -> "300.00", "150.25", "0.1234").
QString PinNominalSumText(const QString &AQtyUnits);

// How long a card of the nominal lasts, the period's noun after its count ("3 месяца", "1 год",
// "5 лет"); a period code not known here: the count and AName as they stand.
QString PinNominalPeriodText(int AQty, const QString &APeriod, const QString &AName);

QList<TPinNominal> LoadPinNominals(TbuDBConnection *ADB);
// Stores the nominal (a new one when its Id is 0) and commits; its id.
qint64 SavePinNominal(TbuDBConnection *ADB, const TPinNominal &ANominal);
// Deletes the nominal and commits; false when it was gone already.
bool DeletePinNominal(TbuDBConnection *ADB, qint64 AId);
