// The tariff calculator's work with the database (see the header).
#include "tariffs/data/tariff_calc.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <exception>
#include <stdexcept>

namespace {

// Runs trial tariff calculations and RADIUS checks on the database, and takes their results into
// memory before undoing their work. Both set a savepoint, make the call, read the result rows on
// the same connection and then roll back, whether the call succeeded or raised. A transaction the
// caller already had open stays open. Other methods read the choice lists and wires for the input
// and turn result rows into an HTML page. Blank input text reaches the calculation as null, the
// rest trimmed.
QVariant TextOrNull(const QString &S)
{
    return S.trimmed().isEmpty() ? QVariant() : QVariant(S.trimmed());
}

void Run(TbuDBConnection *DB, const QString &Sql)
{
    DB->Execute(Sql, QVariantList{}, TbuDBQueryOptions());
}

// Keeps the low 24 bits and pads to six hex digits, so 255 gives "#0000ff" and 16777215 gives
// "#ffffff".
QString Color(int C)
{
    return QStringLiteral("#%1").arg(C & 0xffffff, 6, 16, QLatin1Char('0'));
}

// Escapes text for HTML. A blank value becomes a non-breaking space, so the table cell is not left
// empty.
QString Cell(const QString &S)
{
    return S.trimmed().isEmpty() ? QStringLiteral("&nbsp;") : S.toHtmlEscaped();
}

// Reads by position, so each query must give at least three text columns in the order of
// TCalcChoice. The fourth to sixth are optional: without them the text is empty, the number is 0
// and the last flag is true.
QList<TCalcChoice> Choices(TbuDBConnection *DB, const QString &Sql)
{
    QList<TCalcChoice> out;
    auto r = DB->Select(Sql, TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1), r->GetAsString(2),
                    r->FieldCount() > 3 ? r->GetAsString(3) : QString(),
                    r->FieldCount() > 4 ? r->GetAsInteger(4) : 0,
                    r->FieldCount() > 5 ? r->GetAsInteger(5) != 0 : true});
    return out;
}

} // namespace

// Calculate selects from each of these when a trace is wanted. One name that cannot be read raises
// there, and the whole calculation then returns nothing.
const QStringList &TTariffCalc::TraceTables()
{
    static const QStringList names{QStringLiteral("tcb_find_wires"),   QStringLiteral("tcb_events"),
                                   QStringLiteral("tcb_phone_codes"),  QStringLiteral("tcb_wire_services_tpg"),
                                   QStringLiteral("tcb_wst_zones"),    QStringLiteral("tcb_wstz_tt"),
                                   QStringLiteral("tcb_calc_params"),  QStringLiteral("tcb_stats"),
                                   QStringLiteral("tcb_results"),      QStringLiteral("tcb_unknowns")};
    return names;
}

// Everything is copied into the outcome before end() runs, because the rollback takes the rows
// away in the database. The trace and the protocol are read only with AWithTrace. An error undoes
// the work in the same way and is then passed on to the caller.
TCalcOutcome TTariffCalc::Calculate(TbuDBConnection *DB, const TCalcInput &I, bool AWithTrace)
{
    TCalcOutcome out;
    // Only a transaction begun here is rolled back whole. Inside a caller's transaction just the
    // savepoint is undone, so the caller's earlier work survives.
    const bool begun = !(DB->InTransaction() || DB->InWriteTransaction());
    if (begun)
        DB->StartTransaction();
    // Each step catches its own errors, so one that fails neither stops the later ones nor
    // replaces the error being passed on. The savepoint comes first: after a failed statement
    // PostgreSQL refuses further queries until a rollback, and the disable call below is a query
    // too. Rolling back to a savepoint keeps it defined, hence the separate release.
    auto end = [&] {
        // Nothing of the calculation stays: its savepoint goes, and a transaction begun here too.
        try {
            Run(DB, QStringLiteral("rollback to savepoint tariff_calc"));
            Run(DB, QStringLiteral("release savepoint tariff_calc"));
        } catch (const std::exception &) {
        }
        if (AWithTrace) {
            try {
                DB->Select(QStringLiteral("select dbms_output.disable()"), TbuDBQueryOptions(), QVariantList{}).reset();
            } catch (const std::exception &) {
            }
        }
        if (begun) {
            try {
                DB->Rollback();
            } catch (const std::exception &) {
            }
        }
    };
    try {
        Run(DB, QStringLiteral("savepoint tariff_calc"));
        if (AWithTrace) {
            // Lines of an earlier collection are not this calculation's.
            DB->Select(QStringLiteral("select dbms_output.enable(null)"), TbuDBQueryOptions(), QVariantList{}).reset();
            DB->Select(QStringLiteral("select count(*) from get_dbms_output()"), TbuDBQueryOptions(), QVariantList{}).reset();
        }
        // The value is cast to numeric, which expects a point, so a typed "1,5" is sent as "1.5".
        // The order of the list must match the placeholders :1 to :14.
        auto call = DB->Select(
            QStringLiteral("select bvx_trf_calc.calc_call(:1, :2, :3, :4, :5, :6, :7, :8, :9::numeric, :10, :11, :12, "
                           ":13, :14)"),
            TbuDBQueryOptions(),
            QVariantList{I.CallDt, TextOrNull(I.Protocol), TextOrNull(I.Source), TextOrNull(I.Direction),
                         TextOrNull(I.CallType), TextOrNull(I.WireIn), TextOrNull(I.WireOut), TextOrNull(I.Phone),
                         TextOrNull(QString(I.Value).replace(QLatin1Char(','), QLatin1Char('.'))), TextOrNull(I.Hwa),
                         TextOrNull(I.Flags), TextOrNull(I.RcCode), TextOrNull(I.StatValue), I.Agent});
        call.reset();
        // Missing texts and colours get their defaults in the query: the section's code for its
        // name, 0 (black) for the caption and 16777215 (white) for the cells.
        auto r = DB->Select(QStringLiteral("select section, coalesce(section_name, section), coalesce(captcolor, 0), "
                                           "coalesce(cellcolor, 16777215), param_code, coalesce(name, ''), "
                                           "coalesce(value, '') from bvx_trf_calc.result_rows()"),
                            TbuDBQueryOptions(), QVariantList{});
        for (; !r->Eof(); r->Next()) {
            TCalcResultRow row;
            row.Section = r->GetAsString(0);
            row.SectionName = r->GetAsString(1);
            row.CaptColor = int(r->GetAsInteger(2));
            row.CellColor = int(r->GetAsInteger(3));
            row.Code = r->GetAsString(4);
            row.Name = r->GetAsString(5);
            row.Value = r->GetAsString(6);
            out.Rows.append(row);
        }
        r.reset();
        if (AWithTrace) {
            auto lines = DB->Select(QStringLiteral("select column_value from get_dbms_output()"), TbuDBQueryOptions(),
                                    QVariantList{});
            for (; !lines->Eof(); lines->Next())
                out.Protocol << lines->GetAsString(0);
        }
        // The tables are read while the savepoint still stands, since rows the calculation wrote
        // to them go with the rollback.
        if (AWithTrace)
            for (const QString &name : TraceTables()) {
                TCalcTraceTable t;
                t.Name = name;
                // The names are this file's own list, never outside text.
                auto rows = DB->Select(QStringLiteral("select * from ") + name, TbuDBQueryOptions(), QVariantList{});
                // The column names come from the result itself, so a changed table needs no change
                // here. Nulls are shown as empty cells.
                for (int c = 0; c < rows->FieldCount(); ++c)
                    t.Columns << rows->GetFieldName(c);
                for (; !rows->Eof(); rows->Next()) {
                    QStringList cells;
                    for (int c = 0; c < rows->FieldCount(); ++c)
                        cells << (rows->IsNull(c) ? QString() : rows->GetAsString(c));
                    t.Rows.append(cells);
                }
                out.Trace.append(t);
            }
    } catch (...) {
        end();
        throw;
    }
    // Stands outside the try block, so that end() runs exactly once on either path.
    end();
    return out;
}

namespace {

// Reads the same result rows as Calculate, for the RADIUS check. It has to be called before the
// savepoint is rolled back.
QList<TCalcResultRow> ResultRows(TbuDBConnection *DB)
{
    QList<TCalcResultRow> out;
    auto r = DB->Select(QStringLiteral("select section, coalesce(section_name, section), coalesce(captcolor, 0), "
                                       "coalesce(cellcolor, 16777215), param_code, coalesce(name, ''), "
                                       "coalesce(value, '') from bvx_trf_calc.result_rows()"),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TCalcResultRow row;
        row.Section = r->GetAsString(0);
        row.SectionName = r->GetAsString(1);
        row.CaptColor = int(r->GetAsInteger(2));
        row.CellColor = int(r->GetAsInteger(3));
        row.Code = r->GetAsString(4);
        row.Name = r->GetAsString(5);
        row.Value = r->GetAsString(6);
        out.append(row);
    }
    return out;
}

} // namespace

// The function that does the authorisation is plugged in by assigning to this reference. It is
// empty until then, and RadiusTest refuses to run.
TTariffCalc::TRadiusAuthCall &TTariffCalc::RadiusAuthCall()
{
    static TRadiusAuthCall call;
    return call;
}

// Follows the same pattern as Calculate under a savepoint of its own: call, copy the rows, undo.
QList<TCalcResultRow> TTariffCalc::RadiusTest(TbuDBConnection *DB, const TRadiusTestInput &I)
{
    // Tested before a transaction is begun, so the refusal leaves nothing to undo.
    if (!RadiusAuthCall())
        throw std::runtime_error("Проверка авторизации RADIUS недоступна: модуль карт оплаты не подключён");
    const bool begun = !(DB->InTransaction() || DB->InWriteTransaction());
    if (begun)
        DB->StartTransaction();
    auto end = [&] {
        try {
            Run(DB, QStringLiteral("rollback to savepoint rad_auth_test"));
            Run(DB, QStringLiteral("release savepoint rad_auth_test"));
        } catch (const std::exception &) {
        }
        if (begun) {
            try {
                DB->Rollback();
            } catch (const std::exception &) {
            }
        }
    };
    QList<TCalcResultRow> out;
    try {
        Run(DB, QStringLiteral("savepoint rad_auth_test"));
        // The plugged-in function must work on this same connection and must not commit. A commit
        // would end the savepoint and keep what the test wrote.
        RadiusAuthCall()(DB, I);
        out = ResultRows(DB);
    } catch (...) {
        end();
        throw;
    }
    end();
    return out;
}

// Starts a heading whenever the section differs from that of the row before, so the rows must
// arrive grouped. Sections A, A, B, A would give three headings, the last one A again. No rows
// give a page with an empty table.
QString TTariffCalc::ResultHtml(const QList<TCalcResultRow> &ARows)
{
    QString h = QStringLiteral("<html><head><title>Тарифный калькулятор</title></head><body>"
                               "<table width=100% cellspacing=1 cellpadding=2 bgcolor=silver>");
    QString section;
    QString cell = Color(0xffffff);
    bool first = true;
    for (const TCalcResultRow &r : ARows) {
        // The flag is needed for a first row whose section is empty: it equals the initial value
        // of section and would otherwise get no heading.
        if (first || r.Section != section) {
            h += QStringLiteral("<tr><td colspan=2 bgcolor=%1><b>%2</b></td></tr>")
                     .arg(Color(r.CaptColor), r.SectionName.toHtmlEscaped());
            // The first row of a section sets the name cell colour for the whole section; the
            // colours of its later rows are not used.
            cell = Color(r.CellColor);
            section = r.Section;
            first = false;
        }
        // A row without a name shows its code. The three texts are filled in by one arg call, so a
        // "%1" inside a value is not taken for a placeholder.
        h += QStringLiteral("<tr><td bgcolor=%1>%2</td><td bgcolor=white>%3</td></tr>")
                 .arg(cell, Cell(r.Name.isEmpty() ? r.Code : r.Name), Cell(r.Value));
    }
    h += QStringLiteral("</table></body></html>");
    return h;
}

// Offers only protocols that at least one source uses.
QList<TCalcChoice> TTariffCalc::Protocols(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select p.protocol, p.name, p.service_class from protocols p "
                                      "where p.service_class in ('I', 'T') "
                                      "and exists (select 1 from sources s where s.protocol = p.protocol) "
                                      "order by p.name"));
}

// The empty fourth column is a filler that keeps source_id and the active flag in the positions
// Choices reads. A null is_active counts as inactive, and inactive sources are listed too.
QList<TCalcChoice> TTariffCalc::Sources(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select s.source, s.name, coalesce(s.protocol, ''), '', s.source_id, "
                                      "coalesce(s.is_active, 0) from sources s where s.source is not null order by s.is_active desc, s.name"));
}

QList<TCalcChoice> TTariffCalc::CallTypes(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select call_type, name, coalesce(direction, ''), service_class from call_types "
                                      "where service_class in ('T', 'I') order by name"));
}

// The empty third column is needed because Choices always reads three.
QList<TCalcChoice> TTariffCalc::RcCodes(TbuDBConnection *DB)
{
    return Choices(DB, QStringLiteral("select rc_code, name, '' from rc_codes order by name"));
}

// Keeps the wire types present in both texts, in the order of the first and without repeats:
// "ABCA" with "CA" gives "AC". If either text is empty, so is the result.
QString TTariffCalc::AllowedWireTypes(const QString &AClassTypes, const QString &AProtTypes)
{
    QString out;
    for (const QChar c : AClassTypes)
        if (AProtTypes.contains(c) && !out.contains(c))
            out += c;
    return out;
}

// The left joins keep the source's row even when its service class or protocol is missing. Found
// therefore tells an unknown source from one that merely has no wire types.
TCalcSourceWireTypes TTariffCalc::SourceWireTypes(TbuDBConnection *DB, qint64 ASourceId)
{
    TCalcSourceWireTypes out;
    auto r = DB->Select(QStringLiteral("select coalesce(sc.wire_types, ''), coalesce(p.wire_types, '') from sources s "
                                       "left join service_classes sc on sc.service_class = s.service_class "
                                       "left join protocols p on p.protocol = s.protocol where s.source_id = :1"),
                        TbuDBQueryOptions(), QVariantList{ASourceId});
    if (!r->Eof()) {
        out.Found = true;
        out.ClassTypes = r->GetAsString(0);
        out.ProtTypes = r->GetAsString(1);
    }
    return out;
}

// AWireTypes is a run of type letters as AllowedWireTypes builds it: with "AC", wires of type A or
// C are listed. A wire with a null type is left out, as the comparison is then null.
QStringList TTariffCalc::Wires(TbuDBConnection *DB, qint64 ASourceId, const QString &AWireTypes)
{
    QStringList out;
    auto r = DB->Select(QStringLiteral("select cw.name from client_wires cw where cw.source_id = :1 "
                                       "and strpos(:2, cw.wire_type) > 0 order by cw.name"),
                        TbuDBQueryOptions(), QVariantList{ASourceId, AWireTypes});
    for (; !r->Eof(); r->Next())
        out << r->GetAsString(0);
    return out;
}
