#pragma once
// The older complaints (contacts with clients) in the database: the list of one client's or of
// everyone's, with the remarks and files counts, and the references the list's filters use.

#include "requests/data/stored_file_rows.h"
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

// The manager filter's special entries; any other value is a staff id.
enum TComplaintManagerFilter : qint64 { cmfAll = -2, cmfNone = -3, cmfMe = -4 };

struct TComplaintFilter
{
    bool ByClient = false;
    qint64 ClientId = 0;
    qint64 Manager = cmfAll;
    // A user without the right to see others' complaints sees only those he registered.
    bool OwnOnly = false;
    QDateTime From, To;
    // One complaint only (a reselect), when above 0.
    qint64 Id = 0;
};

struct TComplaintRow
{
    qint64 Id = 0, ParentId = 0, ClientId = 0, Manager = 0, Owner = 0;
    QDateTime Dt;
    QString ClientName, PersonName, Direction, DirectionName, StateCode, StateName, MethodCode, MethodName, Value,
        Subject, Message, ManagerName;
    // The state's colour, invalid when it has none.
    QColor Color;
    bool ReadOnlyState = false;
    // 0 when there are none.
    int CommentsCount = 0, FilesCount = 0;
};

struct TComplaintStaff
{
    qint64 Id = 0;
    QString ShortName;
};

struct TComplaintState
{
    QString Code, Name;
    QColor Color;
    bool ReadOnly = false;
};

struct TComplaintMethod
{
    QString Code, Name, ValueName;
};

// The longest remark the column takes.
inline constexpr int kComplaintRemarkMaxLength = 2000;

struct TComplaintRemark
{
    qint64 Id = 0, ComplaintId = 0, Owner = 0;
    QDateTime Dt;
    QString OwnerName, Remark;
};

using TComplaintFile = TStoredFile;

// What the card lets a user change, decided once when it opens.
struct TComplaintAccess
{
    // The state can be changed.
    bool Editable = false;
    // Everything but the state is read-only.
    bool Locked = true;
    bool RemarksVisible = false, RemarksReadOnly = true;
    bool FilesReadOnly = true;
};

enum class TComplaintCardMode { View, Insert, Edit };

// The rights the card's decision reads.
struct TComplaintRights
{
    bool NonOwnedEdit = true;
    bool RemarksView = true, RemarksNew = true, RemarksEdit = true, RemarksDelete = true;
};

class TOlderComplaints
{
public:
    // The complaints the filter lets through, threads first by date and each reply after its thread's
    // first message. A client filter without a client lists nothing.
    static QList<TComplaintRow> List(TbuDBConnection *DB, const TComplaintFilter &Filter);
    // The staff by short name, for the manager filter.
    static QList<TComplaintStaff> Staff(TbuDBConnection *DB);
    // The logged-in user's staff id, 0 when the login has none.
    static qint64 Me(TbuDBConnection *DB);
    // The subject of a reply: "Re: S", or the counter of "Re:", "ReN:" or "Re N:" raised by one.
    static QString ReplySubject(const QString &Subject);
    // One complaint as the list shows it; Id 0 when it is gone or the filter hides it.
    static TComplaintRow Row(TbuDBConnection *DB, qint64 Id, bool OwnOnly);

    // Saves a complaint (Id 0: a new one) in a unit of its own and returns its id. The server
    // keeps a thread one level deep, the owner, and a read-only state's complaint unchanged.
    static qint64 Save(TbuDBConnection *DB, const TComplaintRow &C);
    // Deletes a complaint with its remarks and file links; the server refuses one in a read-only
    // state and the first message of a thread that has replies.
    static void Delete(TbuDBConnection *DB, qint64 Id);

    static QList<TComplaintState> States(TbuDBConnection *DB);
    static QList<TComplaintMethod> Methods(TbuDBConnection *DB);
    // The subjects offered: all of them, the web cabinet's first.
    static QStringList Subjects(TbuDBConnection *DB);
    // The client's contact persons and, unless ContactsOnly, the representatives typed in his
    // earlier complaints (at most 23 of those).
    static QStringList Persons(TbuDBConnection *DB, qint64 ClientId, bool ContactsOnly);
    // The values of the method used in the client's earlier complaints (at most 23).
    static QStringList Values(TbuDBConnection *DB, qint64 ClientId, const QString &MethodCode);

    static QList<TComplaintRemark> Remarks(TbuDBConnection *DB, qint64 ComplaintId);
    // A blank text adds nothing (false); the text is kept as typed, the time is the server's.
    static bool AddRemark(TbuDBConnection *DB, qint64 ComplaintId, const QString &Text);
    static void UpdateRemark(TbuDBConnection *DB, qint64 RemarkId, const QString &Text);
    // All of them or none, in one unit; returns how many went.
    static int DeleteRemarks(TbuDBConnection *DB, const QList<qint64> &RemarkIds);

    static QList<TComplaintFile> Files(TbuDBConnection *DB, qint64 ComplaintId);
    // Stores a file and links it to the complaint in one unit; returns the file's id.
    static qint64 AttachFile(TbuDBConnection *DB, qint64 ComplaintId, const QString &FileName,
                             const QDateTime &FileDate, const QByteArray &Content, const QString &Remark = {});
    // Unlinks a file; the file goes with its last link.
    static void DetachFile(TbuDBConnection *DB, qint64 ComplaintId, qint64 FileId);
    static QByteArray FileContent(TbuDBConnection *DB, qint64 FileId);
    // Renames the complaint's file and changes its remark; Content replaces its bytes too.
    static void UpdateFile(TbuDBConnection *DB, qint64 ComplaintId, qint64 FileId, const QString &FileName,
                           const QString &Remark, const std::optional<QByteArray> &Content, const QDateTime &FileDate);

    // What the card lets the user change (see TComplaintAccess).
    static TComplaintAccess Access(TComplaintCardMode Mode, bool IsOwner, bool ReadOnlyState,
                                   const TComplaintRights &Rights);
};
