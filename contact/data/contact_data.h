#pragma once
// What bxContact reads: clients found by code or name, and one client's contact page data
// (header, own contacts, contact persons with theirs, addresses). Over the session's connection;
// every value the user typed is bound.

#include <QList>
#include <QPair>
#include <QString>

struct TContactClientRow
{
    qint64 ClientID = 0;
    QString Code, Name;
};

struct TContactLine
{
    qint64 PersonID = 0; // 0: the organisation's own contact
    QString PersonName, Position;
    QString ParamCode, ParamName, ValueType, Value;
};

struct TContactClient
{
    bool Found = false;
    qint64 ClientID = 0;
    QString Code, Name, ClientType, Manager;
    QString LegalAddress, PostalAddress, DeliveryAddress;
    QList<TContactLine> Contacts;
};

namespace ContactData {

// Clients whose code or name contains the text (case-insensitive), by name, at most Limit.
QList<TContactClientRow> FindClients(const QString &Text, int Limit = 200);
TContactClient LoadClient(qint64 ClientID);
// The client states the settings offer to hide (id, name), by name.
QList<QPair<qint64, QString>> ClientStates();

} // namespace ContactData
