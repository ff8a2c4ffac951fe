#pragma once
// What bxContact reads for one client's contact page (header, own contacts, contact persons
// with theirs, addresses), and the client states of its settings. Over the session's connection.

#include <QList>
#include <QPair>
#include <QString>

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

TContactClient LoadClient(qint64 ClientID);
// The client states the settings offer to hide (id, name), by name.
QList<QPair<qint64, QString>> ClientStates();

} // namespace ContactData
