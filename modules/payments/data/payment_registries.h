#pragma once
// The registry 4.5 of payments a bank accepted: read, handed to the database to book, listed and
// taken back.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

class TPaymentRegistries
{
public:
    TPaymentRegistries() = delete;

    struct TReestr45
    {
        QStringList Header; // reestr_num, qty, qty2, qty3, qty4, reccount, agent_code, service_num_isppn,
                            // reestr_dt, begin_dt, end_dt, remark (as read; empty when missing)
        struct TLine
        {
            QString Fio, Addres, AccountId, Qty, SubService, Apx, RestQty, DocUno;
            QDate BeginDt, EndDt, CreateDt;
        };
        QList<TLine> Lines;
    };
    // Parses the text; raises EbvxException for a value that does not convert or a payment line
    // before the registry's number.
    static TReestr45 ParseReestr45(const QByteArray &ABytes);
    // Imports the file in one piece of work; the registry number.
    static qint64 ImportReestr45(TbuDBConnection *ADB, const QString &AFileName);
    struct TReestr45Row
    {
        QString AccountId, Qty, ErrMsg, Fio, ClientFio;
        qint64 PaymentDocId = 0;
        QDate CreateDt;
    };
    static QList<TReestr45Row> Reestr45Lines(TbuDBConnection *ADB, qint64 AReestrNum);
    struct TReestr45Header
    {
        qint64 ReestrNum = 0;
        QString Qty, RecCount, AgentCode, ReestrDt, FileName, CreateDt;
    };
    // Every imported registry, newest first.
    static QList<TReestr45Header> Reestr45Headers(TbuDBConnection *ADB);
    // Deletes a registry and the payments its import booked, in one piece of work; raises (having
    // deleted nothing) when one of those payments can no longer be taken back.
    static void DeleteReestr45(TbuDBConnection *ADB, qint64 AReestrNum);
};
