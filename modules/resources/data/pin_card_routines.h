#pragma once
// The look-up of a PIN card by its number.

#include <QString>
#include <QStringList>

#include <optional>

class TbuDBConnection;

class TPinCardRoutines
{
public:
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
