#pragma once
// The tariff calculator's work with the database: one typed usage record rated by the server's
// routine, its result by section and the trace tables of the rating steps. The calculation runs
// in a savepoint that is rolled back once the result is read: it commits nothing, neither of its
// own nor of what other windows of the session hold open. The agent mode goes to the routine as
// an argument and lives only as long as that savepoint.

#include <QDateTime>
#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

struct TCalcInput
{
    QDateTime CallDt;
    QString Protocol, Source, Direction, CallType, WireIn, WireOut, Phone, Value, Hwa, Flags, RcCode, StatValue;
    bool Agent = false;
};

// The RADIUS authorisation test: the password is bound, never logged or kept.
struct TRadiusTestInput
{
    QString UserName, Password, NasIpAddress, CallingStationId, CalledStationId, NasPortType;
};

struct TCalcResultRow
{
    QString Section, SectionName, Code, Name, Value;
    int CaptColor = 0, CellColor = 0xffffff;
};

struct TCalcTraceTable
{
    QString Name;
    QStringList Columns;
    QList<QStringList> Rows;
};

struct TCalcOutcome
{
    QList<TCalcResultRow> Rows;
    QList<TCalcTraceTable> Trace;
    QStringList Protocol; // the server's lines of the calculation (with the trace only)
};

struct TCalcChoice
{
    QString Code, Name, Extra; // Extra: a protocol's service class, a source's protocol, a call type's direction
    QString Class = {};        // a call type's service class
    qint64 Id = 0;             // a source's id
    bool Active = true;        // a source's is_active
};

// A source's resource types: those of its service class, and those of its protocol.
struct TCalcSourceWireTypes
{
    bool Found = false;
    QString ClassTypes, ProtTypes;
};

class TTariffCalc
{
public:
    TTariffCalc() = delete;

    // The trace tables, in the order they are shown.
    static const QStringList &TraceTables();
    // Rates the record; with AWithTrace also reads the trace tables and the server's protocol.
    static TCalcOutcome Calculate(TbuDBConnection *DB, const TCalcInput &I, bool AWithTrace);
    // Asks the server whether the login would be let in; the answer as result rows, in a
    // savepoint rolled back like a calculation. Refused while no module gives the call.
    static QList<TCalcResultRow> RadiusTest(TbuDBConnection *DB, const TRadiusTestInput &I);
    // The server's test of a login, writing its answer into the calculator's result rows: given by
    // the module that keeps the logins' passwords (the PIN cards').
    using TRadiusAuthCall = std::function<void(TbuDBConnection *DB, const TRadiusTestInput &I)>;
    static TRadiusAuthCall &RadiusAuthCall();
    // The result page: a table by section, every text escaped.
    static QString ResultHtml(const QList<TCalcResultRow> &ARows);

    // Protocols of classes T and I that some source uses; sources (code, name, protocol); call types
    // of both classes (direction, class).
    static QList<TCalcChoice> Protocols(TbuDBConnection *DB);
    static QList<TCalcChoice> Sources(TbuDBConnection *DB);
    static QList<TCalcChoice> CallTypes(TbuDBConnection *DB);
    static QList<TCalcChoice> RcCodes(TbuDBConnection *DB);

    // The resource types a source takes: its class's types that its protocol also has, in order.
    static QString AllowedWireTypes(const QString &AClassTypes, const QString &AProtTypes);
    static TCalcSourceWireTypes SourceWireTypes(TbuDBConnection *DB, qint64 ASourceId);
    // Names of the source's resources of those types.
    static QStringList Wires(TbuDBConnection *DB, qint64 ASourceId, const QString &AWireTypes);
};
