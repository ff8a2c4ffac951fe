#pragma once
// The client choosers of a program that has the clients list, for the places below it that ask
// for clients (report scripts): the client card module fills them in when it registers its
// classes; empty in programs without clients.

#include <QString>

#include <functional>

class QWidget;

struct TClientChoosers
{
    // One client: true on OK with the id and name chosen.
    std::function<bool(QWidget *AOwner, qint64 &AClientID, QString &AClientName, qint64 AClientGroupID)> ChooseClient;
    // Several clients: the number chosen (0 when cancelled) with the ids joined by "," and the
    // names of the first 25 (then "...").
    std::function<int(QWidget *AOwner, QString &AClientsIDs, QString &AClientsNames, qint64 AClientGroupID)> ChooseClients;
};

TClientChoosers &ClientChoosers();
