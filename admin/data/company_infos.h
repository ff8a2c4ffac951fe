#pragma once
// The company's branches and requisites. Making a branch the default one clears the mark of the
// others in the same transaction; the database allows one default branch only.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

class TbuDBConnection;

struct TCompanyInfo
{
    qint64 Id = 0; // 0: a new branch
    QDateTime Created;
    QString Code, Name, Address, PostalAddress, ExportCode, Remark;
    qint64 CeoId = 0, AccountantId = 0, CompanyId = 0;
    bool IsDefault = false;
    // The seal picture; written only when SealChanged (empty: none).
    QByteArray Seal;
    bool SealChanged = false;
    // shown only
    QString CeoName, AccountantName, CompanyName;
};

class TCompanyInfos
{
public:
    TCompanyInfos() = delete;

    // By date, oldest first.
    static QList<TCompanyInfo> All(TbuDBConnection *ADB);
    // Writes and commits; returns the branch's id.
    static qint64 Save(TbuDBConnection *ADB, const TCompanyInfo &AInfo);
    static void Delete(TbuDBConnection *ADB, qint64 AId);
    // The stored seal picture of the branch (empty when none).
    static QByteArray Seal(TbuDBConnection *ADB, qint64 AId);
    // Whether the logged-in staff member belongs to a branch (then no branch is created or deleted).
    static bool UserBoundToBranch(TbuDBConnection *ADB);
    // Staff not dismissed, and the companies: id and name for the choice lists.
    static QList<QPair<qint64, QString>> Staff(TbuDBConnection *ADB);
    static QList<QPair<qint64, QString>> Companies(TbuDBConnection *ADB);
};
