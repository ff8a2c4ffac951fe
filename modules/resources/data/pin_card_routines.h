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
};
