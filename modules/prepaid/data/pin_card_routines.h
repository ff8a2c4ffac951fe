#pragma once
// The look-up of a PIN card by its number.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TbuDBConnection;

// One card as the information frame shows it; every value as text, empty where the card has none.
struct TPinCardView
{
    qint64 WireId = 0, AccountId = 0; // 0: none
    QString Name, NumberMask, Pin;
    bool HasRun = false, HasGroup = false;
    QString Nominal, Period, PeriodQty;
    QString AccountName, AccountOwner, Balance;
    QString State, TypeName, CardOwner, Contract, Group;
    // The group's class, else the class of the card's source; empty when neither has one.
    QString ServiceClass;
    QString Created, Activated, Ends;
};

// A value of the card's call statistics: its column, caption and hint.
struct TPinCardRsField
{
    QString Field, Caption, Hint;
};

class TPinCardRoutines
{
public:
    // The eleven values of the call statistics, in the order the card shows them.
    static const QList<TPinCardRsField> &RsInfoFields();
    // Those values of the resource as texts; nullopt when the server has kept none.
    static std::optional<QStringList> RsInfo(TbuDBConnection *ADB, qint64 WireId);
    // The totals of the earlier periods, oldest first: period start, end, calls, seconds, sum,
    // last call, its called number, tariff.
    static QList<QStringList> RsInfoDone(TbuDBConnection *ADB, qint64 WireId);
    // The full destination code of the telephony class, active today, that serves the number
    // (the longest that begins it); empty when none does.
    static QString CalledCode(TbuDBConnection *ADB, const QString &Number);

    // The card of a number (exact) or of a PIN (compared as text, leading zeros count): a card
    // valid at the work date wins over closed ones, the newest first; 0 when there is none.
    static qint64 FindCard(TbuDBConnection *ADB, const QString &AKey, bool AByPin);
    // The card's values; nullopt when it is not a PIN card. The PIN comes as the user may see
    // it: masked without the right to PIN codes or to the group's number of last characters.
    static std::optional<TPinCardView> Card(TbuDBConnection *ADB, qint64 WireId);
    // The resource's most simultaneous sessions ("1" when not set).
    static QString MaxSessions(TbuDBConnection *ADB, qint64 WireId);
    // Whether the current staff member holds the right (no rule: allowed).
    static bool Allowed(TbuDBConnection *ADB, const QString &ObjCode, const QString &Verb);
    // The card's open RADIUS sessions: start, NAS, calling, called, address.
    static QList<QStringList> ActiveSessions(TbuDBConnection *ADB, const QString &UserName);
    // The closed sessions started in [From, the day after To) (an invalid date: no bound), newest
    // last: start, end, calling, called, seconds, sum, cause, service class. Only the telephony
    // ("T") and Internet ("I") classes keep closed sessions: another class gives none.
    static QList<QStringList> DoneSessions(TbuDBConnection *ADB, const QString &UserName, const QString &ServiceClass,
                                           const QDate &From, const QDate &To, bool H323Only);
    // The account's journal in the same range: date, type, sum, reason.
    static QList<QStringList> Journal(TbuDBConnection *ADB, qint64 AccountId, const QDate &From, const QDate &To);

};
