#pragma once
// Routed requests in the database: saving a request with its executors and parent as one unit,
// comments, relations, routes and attached files, through the routines of iz36_cmplnts_api;
// and the reads the screens show. Each write is its own committed unit unless the caller holds
// a transaction, which it then joins.

#include "requests/data/stored_file_rows.h"
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class TbuDBConnection;

struct TRequestRoute
{
    qint64 RouteId = 0;
    QString Name, ActionCode;
    qint64 NewStateId = 0;
};

using TRequestFile = TStoredFile;

struct TRequestRemark
{
    qint64 RemarkId = 0;
    QString Info, Message;
    bool IsPublic = false;
};

// A row of the requests list. Its times are the server's wall-clock values as day numbers
// (TDateTime, 0 for none): a list of many rows reads them without zone look-ups.
struct TRequestListRow
{
    qint64 Id = 0, ParentId = 0, StateId = 0, ClientId = 0;
    double CreateDt = 0, ChangeDt = 0, PlanDt = 0, ClosedDt = 0;
    QString TypeName, StateName, WebStateName, ClientName, Subject, Personal;
    // How long it is or was open, in seconds (shown by FormatRequestDuration) and whole days.
    qint64 OpenedSecs = 0;
    int StateColor = -1, StateBkColor = -1, OpenedDays = 0, RelsCount = 0;
};
// Its members all move by a plain copy of their bytes: a growing list of many rows is
// reallocated in place instead of being moved row by row.
Q_DECLARE_TYPEINFO(TRequestListRow, Q_RELOCATABLE_TYPE);

// Codes of the list's filters beside a record id: no condition, not assigned, assigned and the
// logged-in staff member.
enum TRequestFilterCode : qint64 { rfAll = -2, rfNone = -3, rfAny = -4, rfMe = -5 };

// What the list shows: all requests or one client's (with those of its groups); the kind
// (0 all, 1 unrelated, 2 group, 3 client), a creation period, a request or comment number, and
// per field an id or one of the codes above (a state takes an id only; a web state also
// rfNone; building, department and group also rfNone and rfAny; manager and executor all of
// them). An executor filter also finds the requests of which the person is an additional
// executor, and "not assigned" excludes requests that have any.
struct TRequestFilter
{
    qint64 ClientId = 0;
    bool ByClient = false;
    int Kind = 0;
    qint64 TypeId = rfAll, StateId = rfAll, WebStateId = rfAll, BuildingId = rfAll, ManagerId = rfAll,
           DepartmentId = rfAll, PersonalGroupId = rfAll, PersonalId = rfAll;
    QDateTime From, To;
    qint64 Number = 0;
};

// A name and id of a reference row.
struct TRequestRef
{
    qint64 Id = 0;
    QString Name, Code;
    bool Flag = false; // states: public; methods: none
};

struct TRequestHistoryRow
{
    QDateTime ChangeDt;
    QString Changer, Field, OldValue, NewValue;
};

struct TRequestRelation
{
    qint64 A = 0, B = 0;
    QString TypeName;
};

class TRequestRoutines
{
public:
    // Saves a request: Id 0 inserts. Fields by column name; Executors, when given, replace the
    // additional executors; Parent, when given, is written (0: none). Returns the request's id.
    static qint64 Save(TbuDBConnection *DB, qint64 Id, const QVariantMap &Fields,
                       const std::optional<QList<qint64>> &Executors = std::nullopt,
                       const std::optional<qint64> &Parent = std::nullopt);
    static void Delete(TbuDBConnection *DB, qint64 Id);
    static qint64 AddRemark(TbuDBConnection *DB, qint64 Id, const QString &Message, bool IsPublic);
    // Changes a comment's text and publication; its author stays.
    static void EditRemark(TbuDBConnection *DB, qint64 RemarkId, const QString &Message, bool IsPublic);
    static qint64 AddRelation(TbuDBConnection *DB, qint64 A, qint64 B);
    // The routes offered for the request in its present state, in their order.
    static QList<TRequestRoute> Routes(TbuDBConnection *DB, qint64 Id);
    // Runs a route; Value is the staff member or group chosen, PlanDt the date. Returns the
    // request's id, or for a reply the new request's id.
    static qint64 ExecRoute(TbuDBConnection *DB, qint64 Id, qint64 RouteId, qint64 Value, const QDateTime &PlanDt,
                            const QString &Comment);
    static qint64 AttachFile(TbuDBConnection *DB, qint64 Id, const QString &FileName, const QDateTime &FileDate,
                             const QString &Remark, const QByteArray &Content);
    // Renames a request's file and, when Content is given, replaces its bytes and date.
    static void UpdateFile(TbuDBConnection *DB, qint64 Id, qint64 FileId, const QString &FileName, const QDateTime &FileDate,
                           const QString &Remark, const std::optional<QByteArray> &Content);
    static void DetachFile(TbuDBConnection *DB, qint64 Id, qint64 FileId);
    static QList<TRequestFile> Files(TbuDBConnection *DB, qint64 Id);
    static QByteArray FileContent(TbuDBConnection *DB, qint64 FileId);
    static QList<TRequestRemark> Remarks(TbuDBConnection *DB, qint64 Id);
    static QList<TRequestListRow> List(TbuDBConnection *DB, const TRequestFilter &Filter);
    static QList<TRequestHistoryRow> History(TbuDBConnection *DB, qint64 Id);
    static QList<TRequestRelation> Relations(TbuDBConnection *DB, qint64 Id);
    // The states of a type, internal ones first, in their order.
    static QList<TRequestRef> States(TbuDBConnection *DB, qint64 TypeId);
    static QList<TRequestRef> Types(TbuDBConnection *DB);
    // Whether a type's subject must be one of its subjects.
    static bool TypeIsStrict(TbuDBConnection *DB, qint64 TypeId);
    static QList<TRequestRef> Subjects(TbuDBConnection *DB, qint64 TypeId);
    static QList<TRequestRef> Methods(TbuDBConnection *DB);
    // What a method's value is called in the card ("Телефон"...), empty when not said.
    static QString MethodValueName(TbuDBConnection *DB, qint64 MethodId);
    // Staff that are not fired, plus the given one, by name.
    static QList<TRequestRef> Staff(TbuDBConnection *DB, qint64 Keep = 0);
    static QList<TRequestRef> StaffGroups(TbuDBConnection *DB);
    static QList<TRequestRef> Departments(TbuDBConnection *DB);
    static QList<TRequestRef> Buildings(TbuDBConnection *DB);
    // Client groups: the shared ones, the user's own private ones and the given one.
    static QList<TRequestRef> ClientGroups(TbuDBConnection *DB, qint64 Keep = 0);
    // Staff for a filter: all of them, fired ones after the others, or only the members of a
    // group (by their own group or by belonging) when Group is above 0.
    static QList<TRequestRef> StaffOfGroup(TbuDBConnection *DB, qint64 Group);
    // The staff the card offers as executors: the current one, the logged-in user, and the
    // staff of the department (when given) who belong to the group (when given). Fired staff
    // only when asked for, or when they are the current one.
    static QList<TRequestRef> ExecutorChoices(TbuDBConnection *DB, qint64 Department, qint64 Group, qint64 Keep,
                                        bool WithFired);
    // A client's contracts (id and number).
    static QList<TRequestRef> Contracts(TbuDBConnection *DB, qint64 ClientId);
    // The client's representatives: its contact persons (with their id) and the names typed in
    // its earlier requests (id 0), by name.
    static QList<TRequestRef> Representatives(TbuDBConnection *DB, qint64 ClientId);
    // The values the client used before for a method: its phones, faxes or e-mails (by the
    // method's code, from its parameters, contacts and contact persons) and the values of its
    // earlier requests of that method; phones formatted.
    static QStringList MethodValues(TbuDBConnection *DB, qint64 ClientId, qint64 MethodId);
    // The building of a contract (its own or its client's), else of the client; null when none.
    static QVariant BuildingOf(TbuDBConnection *DB, qint64 ClientId, qint64 ContractId);
    // The additional executors of a request.
    static QList<qint64> Executors(TbuDBConnection *DB, qint64 Id);
    // The information rows of a request: caption and display text of each filled field.
    static QList<QPair<QString, QString>> InfoRows(TbuDBConnection *DB, qint64 Id);
    static qint64 CurrentStaffId(TbuDBConnection *DB);
    static QString ClientName(TbuDBConnection *DB, qint64 ClientId);
    // The client's building, null when none.
    static QVariant ClientBuilding(TbuDBConnection *DB, qint64 ClientId);
    static QString StateName(TbuDBConnection *DB, qint64 StateId);
    static bool StateReadOnly(TbuDBConnection *DB, qint64 StateId);
    // One request's columns by name, empty when there is none.
    static QVariantMap Request(TbuDBConnection *DB, qint64 Id);
};

// A list row's time as "dd.mm.yyyy hh:nn"; empty for 0.
QString RequestListTime(double Dt);
// Seconds as "hh:mm:ss", hours unbounded (as bvx_fmt.duration).
QString FormatRequestDuration(qint64 Secs);
// A comment quoted for an answer: each line prefixed with "> " and followed by CR LF.
QString QuoteRequestRemark(const QString &Message);
// A phone number as the card shows it: runs of 7 digits or more grouped from the right.
QString FormatRequestPhone(const QString &Value);
// The information rows of a request as an HTML table; every value is escaped.
QString RequestInfoHtml(const QList<QPair<QString, QString>> &Rows);
