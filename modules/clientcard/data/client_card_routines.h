#pragma once
// What the client card reads besides its container: the clients a predecessor may be chosen
// from, whether a client succeeds another, and the clients a new card would duplicate; over the
// session's connection.
#include <QList>
#include <QString>
#include <QStringList>

class TClientCardRoutines
{
public:
    TClientCardRoutines() = delete;

    struct TClientChoice
    {
        qint64 Id = 0;
        QString Caption; // "code - name"
    };
    // The first 2000 clients by code.
    static QList<TClientChoice> PrevClientChoices();

    // Whether Chosen is Me or one of its successors along prev_client_id; a cycle in the data
    // ends the walk.
    static bool IsSelfOrSuccessor(qint64 Me, qint64 Chosen);

    // The clients with the same code, and with the same postal address when one is given.
    struct TDuplicates
    {
        qint64 ByCode = 0, ByPostalAddress = 0, ByInn = 0;
    };
    static TDuplicates Duplicates(const QString &Code, const QString &PostalAddress);

    // The texts of stored address strings (an address id, the legacy form or a typed text), as
    // the server formats them for the client card; empty for an empty or unknown address.
    static QStringList AddressTexts(const QStringList &Stored);
};
