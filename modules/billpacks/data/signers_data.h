#pragma once
// Signing documents and their signers through the bvx_signers routines (db/reports/0030_reports_signers.sql).

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

class TbuDBConnection;

struct TSignDoc
{
    qint64 Id = 0, ClientGroupId = 0, ClientId = 0, ContractId = 0, DocTypeId = 0, BillGroupId = 0, DocNo = 0,
           CompanyId = 0, CompanyInfoId = 0;
    QString OperCode;
    QString ClientGroup, Client, Contract, Oper, DocType, BillGroup, Remark;
    int Position = 0;
    bool ForceSkip = false, Active = true, UseClassifier = false;
};

struct TSigner
{
    qint64 Id = 0, SignDocId = 0, PersonalId = 0, SignPersId = 0;
    QString SignCode, SignName, Stuff, Personal, SignPers, Right;
    QDate Begin, End; // End invalid: open-ended
    int Position = 0;
    QString Period() const;
};

// A signer in force today for the documents of a print or mailing run.
struct TTodaySigner
{
    qint64 Id = 0;
    bool IsDefault = false, Ask = true, Checked = false;
    QString SignDoc, SignName, SignPers, Personal;
    int Position = 0;
};

namespace TSignersData {

// The signers of the documents now in bills_report_tmp, and the run's choice of them.
QList<TTodaySigner> TodaySigners(TbuDBConnection *ADB);
void SetTodaySigners(TbuDBConnection *ADB, const QList<qint64> &AIds);
// The signers chosen for this session's documents today, by id.
QList<qint64> ChosenSignerIds(TbuDBConnection *ADB);

struct TChoice
{
    QString Code;
    QString Name;
    QString Extra;
};

QList<TSignDoc> SignDocs(TbuDBConnection *ADB);
QList<TSigner> Signers(TbuDBConnection *ADB, qint64 ASignDocId);
// Each a unit of work; the ids of what was written. AWithin runs inside the signing document's
// unit with its id (its classifiers).
qint64 SaveSignDoc(TbuDBConnection *ADB, const TSignDoc &ADoc, const std::function<void(qint64)> &AWithin = {});
qint64 CopySignDoc(TbuDBConnection *ADB, qint64 AId);
void DeleteSignDoc(TbuDBConnection *ADB, qint64 AId);
qint64 SaveSigner(TbuDBConnection *ADB, const TSigner &ASigner);
// A new signer from ASigner.Begin in place of AOldId, which is closed the day before when open.
qint64 ReplaceSigner(TbuDBConnection *ADB, qint64 AOldId, const TSigner &ASigner);
void DeleteSigner(TbuDBConnection *ADB, qint64 AId);

// Lists of the editors: signature kinds (code, name, default post), staff, document types,
// client groups; and the posts or grounds already typed (column "stuff" or "right").
QList<TChoice> SignCodes(TbuDBConnection *ADB);
QList<TChoice> Staff(TbuDBConnection *ADB);
QList<TChoice> DocTypes(TbuDBConnection *ADB);
QList<TChoice> ClientGroups(TbuDBConnection *ADB);
// The contracts of a client, operators, bill groups, companies; requisites with their company
// id as Extra.
QList<TChoice> Contracts(TbuDBConnection *ADB, qint64 AClientId);
QList<TChoice> Operators(TbuDBConnection *ADB);
QList<TChoice> BillGroups(TbuDBConnection *ADB);
QList<TChoice> Companies(TbuDBConnection *ADB);
QList<TChoice> CompanyInfos(TbuDBConnection *ADB);
QStringList KnownValues(TbuDBConnection *ADB, bool AGrounds);
// The reference of signature kinds ("Коды (типы) подписей"), each change a unit of work; a kind
// that signers carry is not deleted.
void SaveSignCode(TbuDBConnection *ADB, const TChoice &ACode);
void DeleteSignCode(TbuDBConnection *ADB, const QString &ACode);

} // namespace TSignersData
