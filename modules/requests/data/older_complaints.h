#pragma once
// The older complaints (contacts with clients) in the database: the list of one client's or of
// everyone's, with the remarks and files counts, and the references the list's filters use.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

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
    // The subject of a reply: "Re: S", or the counter of "ReN:" raised by one.
    static QString ReplySubject(const QString &Subject);
};
