#pragma once
// The all-clients list without a window: the condition its filter builds and the name of a
// chosen client; over the session's connection.
#include "base/bind_variables.h"

#include <QChar>
#include <QList>
#include <QString>

// What the list's condition is built from; the frame fills it from its controls.
struct TClientsFilter
{
    QString SelectFirst;            // comma-separated client ids: exactly these clients
    qint64 ClientGroupId = 0;       // > 0: main or additional group
    int ClientForm = -1;            // -1 all, 1 natural persons, 0 legal entities
    qint64 ClientTypeId = 0;        // > 0
    qint64 ClientStateId = 0;       // > 0
    QChar ClientApp;                // null for all bases
    QString SearchText;
    QList<int> NameFilterTags;      // ticked name-filter items in toolbar order (1 client, 2 contract)
    bool LegalAddressIgnored = false, PostalAddressIgnored = false, DeliveryAddressIgnored = false;
    QString ClientsTable = QStringLiteral("clients");
    QString BelongsTable = QStringLiteral("clients_groups_belongs");
};

// The condition on the clients (alias c) with its values added to Binds. An element of
// SelectFirst that is not an integer raises (such lists come from report scripts).
QString BuildClientsCondition(const TClientsFilter &F, TbuBindVariables &Binds);

class TAllClientsRoutines
{
public:
    TAllClientsRoutines() = delete;

    // The client's name; false when the user may not see the client or there is none.
    static bool ClientName(qint64 ClientID, QString &Name);
};
