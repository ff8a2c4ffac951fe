#pragma once
// The files sent with a notification, its sending history and the writes over many
// notifications. A file's content lives in the database; on this side it is read only from a
// file the user chose in this session and written only into a folder of the user's own, under a
// name cleaned of folders. Every value is bound; the caller owns the transaction.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

class TbuDBConnection;

// One attached file as the card lists it.
struct TNotificationFileRow
{
    qint64 Id = 0;
    QString Name;
    int Source = 0; // 0 report form, 1 file on disk
    bool Generated = false;
    int AutoGenerate = 0;
    bool NeedToZip = false;
    QString ZipCommonName;
    qint64 ReportId = 0;
    QString FileFormat, ReportParams;
    // Stamps of a stored row (read only): when and by whom it was made and last changed.
    QDateTime Created, Changed;
    QString OwnerName, ChangerName;
};

// One sending of a notification as its history lists it.
struct TNotificationHistoryRow
{
    qint64 Id = 0;
    QDateTime Date;
    QString State, StateName, Result, Number, Error, Text, Description;
    int NotifyResult = -1; // -1: none
    bool Manual = false, Protected = false;
};

class TNotificationFilesRoutines
{
public:
    // The bare name a stored file goes by: the last part of APath, without control characters,
    // separators or leading dots; "file" when nothing is left.
    static QString SafeFileName(const QString &APath);
    // A file name made from a title (a report's name): separators become "_", so that the
    // whole title stays and still names no folder.
    static QString SafeTitleFileName(const QString &ATitle);
    // Whether a file of that name may be handed to the desktop to open: documents and pictures,
    // never programs or scripts.
    static bool IsOpenableType(const QString &AName);

    // The content of one file row: written, emptied, read (empty when there is none).
    static void WriteContent(TbuDBConnection *C, qint64 AFileId, const QByteArray &AData);
    static void ClearContent(TbuDBConnection *C, qint64 AFileId);
    static QByteArray ReadContent(TbuDBConnection *C, qint64 AFileId);
    // Writes the stored content into ADir under the safe form of AName and gives the full path.
    // ADir must be a folder of the user's own (a QTemporaryDir); nothing is written outside it.
    static QString ExportContent(TbuDBConnection *C, qint64 AFileId, const QString &ADir, const QString &AName);
    static QList<TNotificationFileRow> List(TbuDBConnection *C, qint64 ANotificationId);
    // A new file row; its content is written when it is generated (it goes with the letter).
    static qint64 Add(TbuDBConnection *C, qint64 ANotificationId, const TNotificationFileRow &ARow, const QByteArray &AData);
    // The same file as a row of each of many notifications: written once, copied to the others.
    static void Add(TbuDBConnection *C, const QList<qint64> &AIds, const TNotificationFileRow &ARow, const QByteArray &AData);
    // A stored row's settings; with AContentChanged its content is written (generated) or emptied.
    static void Update(TbuDBConnection *C, const TNotificationFileRow &ARow, bool AContentChanged, const QByteArray &AData);
    // Whether the stored content must be rewritten: always for a new row; for an edited one when
    // the generated flag, the source or the name changed, or a generation is pending.
    static bool ContentChanged(bool AInserting, const TNotificationFileRow &ABefore, const TNotificationFileRow &AAfter,
                               bool ANeedWriteContent);
    // The export filter a stored format names, among AFilters (extension such as ".pdf" and
    // description): the extension itself, the extension with a dot, then a description that
    // contains the value (all without case); -1 when none.
    static int MatchFileFormat(const QList<QPair<QString, QString>> &AFilters, const QString &AValue);
    // The row that a report form's queries read before it is generated (notifications_temp,
    // cause 3): the attachment's notification and the notification's object.
    static void SetReportContext(TbuDBConnection *C, qint64 ANotificationId, qint64 AObjectId);
    static void Delete(TbuDBConnection *C, const QList<qint64> &AIds);
    static void DeleteOfNotification(TbuDBConnection *C, qint64 ANotificationId);
    static void DeleteOfNotifications(TbuDBConnection *C, const QList<qint64> &AIds);
    // The files of one notification given to others (rows and contents), each target its own rows.
    static void CopyFiles(TbuDBConnection *C, qint64 AFromNotificationId, const QList<qint64> &ATargets);
};

class TNotificationHistoryRoutines
{
public:
    // The sendings of one notification, oldest first; the result is empty while a row is "Created".
    static QList<TNotificationHistoryRow> List(TbuDBConnection *C, qint64 ANotificationId);
    // Asks the database what became of one sending and writes it to its history row.
    static void CheckResult(TbuDBConnection *C, qint64 AHistoryId);
    // Whether the state of a history row may be checked again ("Process" or "Error").
    static bool CanCheckResult(const QString &AState);
    // A row written by hand ("Добавлено вручную"); gives its id. The server lets only who is
    // granted the history write one.
    static qint64 AddManual(TbuDBConnection *C, qint64 ANotificationId, const TNotificationHistoryRow &ARow);
    static void Update(TbuDBConnection *C, const TNotificationHistoryRow &ARow);
    // Protected rows are refused by the server; nothing is deleted then.
    static void Delete(TbuDBConnection *C, const QList<qint64> &AIds);
    // The states a row may be given, code and name.
    static QList<QPair<QString, QString>> States(TbuDBConnection *C);
};

class TNotificationGroupRoutines
{
public:
    // The stored schedule of one notification for each of ATargets: a row and a key of its own.
    static void CopySchedule(TbuDBConnection *C, qint64 AFromNotificationId, const QList<qint64> &ATargets);
    // Moves the notifications to one object of their kind (AObject 0 to 3); refused as a whole
    // when one of them is of another kind.
    static void Transfer(TbuDBConnection *C, const QList<qint64> &AIds, int AObject, qint64 ATargetId);
    // The last sending of each notification still "Process" takes the queue's outcome.
    static void CheckLastResults(TbuDBConnection *C, const QList<qint64> &AIds);
    // The sendings still "Process" end as errors and their notifications are "Created" again;
    // what the SMS queue still holds is withdrawn.
    static void StopTracking(TbuDBConnection *C, const QList<qint64> &AIds);
    // Deletes the history before ABefore of the notifications given (all with AAll); protected
    // rows stay. The number of rows deleted.
    static qint64 ClearHistory(TbuDBConnection *C, const QDateTime &ABefore, bool AAll, const QList<qint64> &AIds);
};
