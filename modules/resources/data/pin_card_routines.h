#pragma once
// The look-up of a PIN card by its number.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TbuDBConnection;

struct TPinCardIds
{
    qint64 WireId = 0, AccountId = 0; // 0: none
    QString Name, ServiceClass;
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

    // The ids of the card Find shows; nullopt when there is none.
    static std::optional<TPinCardIds> Ids(TbuDBConnection *ADB, const QString &CardKey);
    // The resource's most simultaneous sessions ("1" when not set).
    static QString MaxSessions(TbuDBConnection *ADB, qint64 WireId);
    // Whether the current staff member holds the right (no rule: allowed).
    static bool Allowed(TbuDBConnection *ADB, const QString &ObjCode, const QString &Verb);
    // The card's open RADIUS sessions: start, NAS, calling, called, address.
    static QList<QStringList> ActiveSessions(TbuDBConnection *ADB, const QString &UserName);
    // The closed sessions started in [From, the day after To) (an invalid date: no bound), newest
    // last: start, end, calling, called, seconds, sum, cause, service class.
    static QList<QStringList> DoneSessions(TbuDBConnection *ADB, const QString &UserName, const QDate &From,
                                           const QDate &To, bool H323Only);
    // The account's journal in the same range: date, type, sum, reason.
    static QList<QStringList> Journal(TbuDBConnection *ADB, qint64 AccountId, const QDate &From, const QDate &To);

    // The latest PIN-card resource of that name (any case): its type, state, period, client,
    // group ("свободна" for a free one), nominal, amount with currency and end date, as texts;
    // nullopt when there is none.
    static std::optional<QStringList> Find(TbuDBConnection *ADB, const QString &CardKey);
    // The number of the card that carries the PIN (a valid card wins over closed ones; the PIN
    // compares as text, so its leading zeros count); empty when none does.
    static QString NumberOfPin(TbuDBConnection *ADB, const QString &Pin);
    // The PIN of the card that Find shows, as the user may see it: masked without the right to
    // PIN codes or to the group's number of last characters; empty without a PIN.
    static QString ShownPin(TbuDBConnection *ADB, const QString &CardKey);
};
