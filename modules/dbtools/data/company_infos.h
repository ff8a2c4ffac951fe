#pragma once
// The company's branches and requisites. Making a branch the default one clears the mark of the
// company's other branches in the same transaction; the database allows one default branch per
// company. A branch's seal and attached files are written with the branch, in its transaction.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class TbuDBConnection;

// A stored file of a branch; Data is filled only for a file not stored yet.
struct TCompanyInfoFile
{
    qint64 Id = 0; // 0: added in the open card
    QString Name, Remark;
    qint64 Size = 0;
    QDateTime Date;
    QByteArray Data;
};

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
    // Files to store with the branch, and stored files to unlink.
    QList<TCompanyInfoFile> AddedFiles;
    QList<qint64> RemovedFileIds;
    // shown only
    QString CeoName, AccountantName, CompanyName;
};

class TCompanyInfos
{
public:
    TCompanyInfos() = delete;

    // By date, oldest first.
    static QList<TCompanyInfo> All(TbuDBConnection *ADB);
    // Writes and commits; returns the branch's id. AExtra runs inside the transaction after the
    // branch is written (its custom parameters), so that its failure keeps nothing.
    static qint64 Save(TbuDBConnection *ADB, const TCompanyInfo &AInfo,
                       const std::function<void(qint64)> &AExtra = {});
    static void Delete(TbuDBConnection *ADB, qint64 AId);
    // The stored seal picture of the branch (empty when none).
    static QByteArray Seal(TbuDBConnection *ADB, qint64 AId);
    // The stored files of the branch, by name, without their bytes; the bytes of one of them.
    static QList<TCompanyInfoFile> Files(TbuDBConnection *ADB, qint64 AId);
    static QByteArray FileData(TbuDBConnection *ADB, qint64 AId, qint64 AFileId);
    // Whether the logged-in staff member belongs to a branch (then no branch is created or deleted).
    static bool UserBoundToBranch(TbuDBConnection *ADB);
    // Staff not dismissed, and the companies: id and name for the choice lists.
    static QList<QPair<qint64, QString>> Staff(TbuDBConnection *ADB);
    static QList<QPair<qint64, QString>> Companies(TbuDBConnection *ADB);
};
