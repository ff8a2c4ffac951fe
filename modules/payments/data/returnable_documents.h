#pragma once
// The documents a client hands back (the acts), found for the return by their bar code, id or
// number through the cash desk's routine; the return itself is registered by the bills module
// (TBillRegistries::RegisterReturn).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

class TReturnableDocuments
{
public:
    TReturnableDocuments() = delete;

    struct TDoc
    {
        qint64 ClientId = 0, ContractId = 0, BillId = 0;
        QString Client, Contract, Bill, Address, Phones, Total;
        QDate BeginDate, EndDate, ContractBegin;
        QDateTime ReturnedDt; // invalid: not returned
    };
    // The one document of the type "ACT" with this bar code (or, for digits, this id), or else
    // with this number. None: "Документ не найден"; several: "Найдено более одного документа".
    static TDoc Find(TbuDBConnection *ADB, const QString &ABarcode, const QString &ANumber);
};
