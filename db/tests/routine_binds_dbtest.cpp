// Every routine of the database, called through the programs' own connection with the bind
// types the client sends (64- and 32-bit integers, exact decimals, doubles, timestamps, untyped
// texts, typed nulls): none may be missing for them. Errors of the routine itself (application
// errors for bad arguments, refused rights) are fine; "does not exist" and "not unique" are not.
#include <gtest/gtest.h>

#include "base/bind_variables.h"
#include "base/ora_connection.h"
#include "test_connection.h"
#include "testdb.h"

#include <QDateTime>

#include <map>
#include <vector>

using namespace bvxtest;

namespace {

enum class Kind { Integer, Numeric, Float, Timestamp, Bytes, Text };

struct Arg {
    Kind kind = Kind::Text;
    bool out = false;
};

struct Routine {
    std::string signature; // schema.name(types) for messages
    QString name;          // schema.name as the programs write it
    bool procedure = false;
    std::vector<Arg> args;
};

Kind kindOf(const std::string &type, char typtype)
{
    if (type == "int2" || type == "int4" || type == "int8")
        return Kind::Integer;
    if (type == "numeric")
        return Kind::Numeric;
    if (type == "float4" || type == "float8")
        return Kind::Float;
    if (type == "timestamp" || type == "timestamptz" || type == "date")
        return Kind::Timestamp;
    if (type == "bytea")
        return Kind::Bytes;
    // A polymorphic argument takes whatever the client has; a number is as good as any.
    if (typtype == 'p' && (type == "anyelement" || type == "anynonarray" || type == "anycompatible"))
        return Kind::Integer;
    return Kind::Text;
}

// The routines of the project's schemas: everything outside the system schemas that no
// extension brought, except trigger functions, which nobody calls.
std::vector<Routine> projectRoutines()
{
    PGconnPtr c = connectTestDb();
    PGresultPtr r = exec(c.get(), R"(
        select p.oid, n.nspname || '.' || p.proname, p.prokind,
               n.nspname || '.' || p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ')',
               a.ord, coalesce(bt.typname, t.typname), t.typtype, a.mode
          from pg_proc p
          join pg_namespace n on n.oid = p.pronamespace
          left join lateral unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]),
                                   coalesce(p.proargmodes, array_fill('i'::"char", array[p.pronargs])))
                    with ordinality as a(typ, mode, ord) on true
          left join pg_type t on t.oid = a.typ
          left join pg_type bt on bt.oid = t.typbasetype and t.typtype = 'd'
         where n.nspname not in ('pg_catalog', 'information_schema') and n.nspname !~ '^pg_'
           and p.prokind in ('f', 'p', 'a')
           and p.prorettype not in ('trigger'::regtype, 'event_trigger'::regtype)
           and not exists (select 1 from pg_depend d where d.classid = 'pg_proc'::regclass
                                                       and d.objid = p.oid and d.deptype = 'e')
         order by 2, 1, a.ord)");
    std::map<std::string, Routine> byOid;
    std::vector<std::string> order;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const std::string oid = PQgetvalue(r.get(), i, 0);
        auto [it, fresh] = byOid.try_emplace(oid);
        Routine &routine = it->second;
        if (fresh) {
            order.push_back(oid);
            // The programs call the schema's own routines by their bare names, packages'
            // routines by package and name.
            routine.name = QString::fromUtf8(PQgetvalue(r.get(), i, 1));
            if (routine.name.startsWith(QLatin1String("brovix.")))
                routine.name = routine.name.mid(7);
            routine.procedure = PQgetvalue(r.get(), i, 2)[0] == 'p';
            routine.signature = PQgetvalue(r.get(), i, 3);
        }
        if (PQgetisnull(r.get(), i, 4))
            continue; // no arguments
        const char mode = PQgetvalue(r.get(), i, 7)[0];
        // A function's OUT and TABLE columns are its result, not arguments of the call.
        if (!routine.procedure && (mode == 'o' || mode == 't'))
            continue;
        Arg a;
        a.kind = kindOf(PQgetvalue(r.get(), i, 5), PQgetvalue(r.get(), i, 6)[0]);
        a.out = mode == 'o';
        routine.args.push_back(a);
    }
    std::vector<Routine> result;
    for (const std::string &oid : order)
        result.push_back(byOid[oid]);
    return result;
}

// How the arguments are bound: typed nulls, 64-bit values, or 32-bit values.
enum class Variant { Nulls, Values64, Values32 };

const char *variantName(Variant v)
{
    switch (v) {
    case Variant::Nulls: return "typed nulls";
    case Variant::Values64: return "64-bit integers";
    case Variant::Values32: return "32-bit integers";
    }
    return "";
}

void bindArg(TbuBindVariables &bv, const QString &name, const Arg &a, Variant v)
{
    const TbuBindType dir = a.out ? btOut : btIn;
    const bool null = v == Variant::Nulls || a.out;
    TbuBindVariable *b = nullptr;
    switch (a.kind) {
    case Kind::Integer:
        b = bv.Add(v == Variant::Values32 ? ftuInteger : ftuInt64, name, dir);
        if (!null) {
            if (v == Variant::Values32)
                b->SetAsInteger(1);
            else
                b->SetAsInt64(1);
        }
        break;
    case Kind::Numeric:
        b = bv.Add(ftuCurrency, name, dir);
        if (!null)
            b->SetAsCurrency(Currency::FromUnits(1));
        break;
    case Kind::Float:
        b = bv.Add(ftuFloat, name, dir);
        if (!null)
            b->SetAsFloat(1.5);
        break;
    case Kind::Timestamp:
        b = bv.Add(ftuDateTime, name, dir);
        if (!null)
            b->SetAsDatetime(QDateTimeToDateTime(QDateTime(QDate(2021, 2, 1), QTime(10, 30))));
        break;
    case Kind::Bytes:
        b = bv.Add(ftuBLOB, name, dir);
        break;
    case Kind::Text:
        // Texts stay null: a routine that acts on a text (a shell command, a password) then
        // refuses before it does anything.
        b = bv.Add(ftuString, name, dir);
        break;
    }
    if (null)
        b->SetNull();
}

// The server did not find a routine for the call, or could not choose one.
bool isResolutionError(const EOciError &e)
{
    return e.SqlState() == "42883" || e.SqlState() == "42725";
}

} // namespace

TEST(RoutineBinds, EveryRoutineTakesTheClientsBindTypes)
{
    const std::vector<Routine> routines = projectRoutines();
    // The catalogue query found the schema's routines (a broken query would find none).
    bool sawProcedure = false, sawFunction = false;
    for (const Routine &r : routines)
        (r.procedure ? sawProcedure : sawFunction) = true;
    ASSERT_TRUE(sawProcedure && sawFunction) << routines.size();

    auto conn = makeConn();
    for (const Routine &r : routines) {
        for (Variant v : {Variant::Nulls, Variant::Values64, Variant::Values32}) {
            TbuBindVariables bv;
            QStringList refs;
            for (size_t i = 0; i < r.args.size(); ++i) {
                const QString name = QStringLiteral("a%1").arg(i + 1);
                bindArg(bv, name, r.args[i], v);
                refs << u':' + name;
            }
            const QString call = r.name + u'(' + refs.join(QStringLiteral(", ")) + u')';
            conn->StartTransaction();
            try {
                if (r.procedure)
                    conn->Execute(QStringLiteral("begin ") + call + QStringLiteral("; end;"), {}, &bv);
                else
                    conn->Select(QStringLiteral("select ") + call + QStringLiteral(" from dual"), {}, &bv);
            } catch (const EOciError &e) {
                EXPECT_FALSE(isResolutionError(e))
                    << r.signature << " with " << variantName(v) << ": " << e.Message().toStdString();
            } catch (const Exception &) {
                // The routine ran and refused its arguments: that is its own business.
            }
            if (conn->InTransaction())
                conn->Rollback();
        }
    }
}
