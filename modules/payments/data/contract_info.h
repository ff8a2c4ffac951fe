#pragma once
// The contracts of a client for the contract page: the contracts (latest start last), and of one
// contract its service groups, services and resources, each marked active by the work date.

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

struct TContractInfoRow
{
    qint64 ContractId = 0;
    QString Name, State, Manager, Remark;
    QDate BeginDt, EndDt;
};

struct TContractItem
{
    qint64 GroupId = 0;
    bool Active = true;
    // The shown columns in order.
    QStringList Values;
};

struct TContractGroup
{
    qint64 GroupId = 0;
    QString Name;
};

class TContractInfo
{
public:
    static QList<TContractInfoRow> Contracts(TbuDBConnection *ADB, qint64 AClientId);
    static QList<TContractGroup> Groups(TbuDBConnection *ADB, qint64 AContractId);
    // "Услуга", "Период действия", "К-во", "Валюта", "Примечание".
    static QList<TContractItem> Services(TbuDBConnection *ADB, qint64 AContractId);
    // "Ресурс", "Название", "Период действия", "Состояние ресурса", "Примечание".
    static QList<TContractItem> Wires(TbuDBConnection *ADB, qint64 AContractId);
    static QStringList ServiceColumns();
    static QStringList WireColumns();
};
