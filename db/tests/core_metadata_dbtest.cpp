// The shared core's metadata against the database, as a staff login sees it: every container of
// metadata/core.xml selects exactly the columns its fields name, in types its fields can hold,
// and every procedure and function it binds exists with an argument count its calls fit.
// The selects are expanded here the simple way the container engine expands them (automatic
// select list, the where macros with and without a condition, no change tracking) and turned
// into PostgreSQL text by the connection's own translation; this stands in for loading each
// container through SQLCheckUp until the engine runs against the database.
#include <gtest/gtest.h>

#include "base/xml_document.h"
#include "containers/xml_text_reader.h"
#include "ground/codepage.h"
#include "oci/oci_sql.h"
#include "staff_fixture.h"
#include "testdb.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <map>
#include <set>
#include <vector>

using namespace bvxtest;

namespace {

struct FieldDef {
    QString name, type, refName;
    QSet<QString> options;
};

struct ContainerDef {
    QString name, refName, alias, selectText;
    QSet<QString> options;
    std::vector<FieldDef> fields;
};

// Test names carry the container's name; this keeps gtest from dumping the object's bytes.
void PrintTo(const ContainerDef &c, std::ostream *os)
{
    *os << c.name.toStdString();
}

struct RoutineDef {
    QString name, refName, resultType; // resultType empty for a procedure
    int paramCount = 0;
    bool isFunction() const { return !resultType.isEmpty(); }
};

struct CoreMetadata {
    std::vector<ContainerDef> containers;
    std::vector<RoutineDef> routines;
    QString error;
};

QString attr(const TbuXMLNode *n, const char *name)
{
    return FromAnsi(n->AttrByName(name, QByteArray()));
}

QSet<QString> words(const QString &list)
{
    QSet<QString> r;
    for (const QString &w : list.split(QLatin1Char(',')))
        if (!w.trimmed().isEmpty())
            r.insert(w.trimmed().toLower());
    return r;
}

// The names as the dictionary builder settles them: "*" is the own name, and a data field of a
// container with a source takes its own name as column unless it is local.
ContainerDef readContainer(const TbuXMLNode *n)
{
    ContainerDef c;
    c.name = attr(n, "name");
    c.refName = attr(n, "refname");
    if (c.refName == QLatin1String("*"))
        c.refName = c.name;
    c.alias = attr(n, "alias");
    c.options = words(attr(n, "options"));
    bool selectSeen = false;
    for (int i = 0; i < n->ChildrenCount(); ++i) {
        const TbuXMLNode *ch = n->Children(i);
        if (ch->NodeType() != itElement)
            continue;
        if (ch->IsElement("sql:select") && !selectSeen) {
            c.selectText = FromAnsi(ch->OwnText());
            selectSeen = true;
        }
        if (!ch->IsElement("field"))
            continue;
        FieldDef f;
        f.name = attr(ch, "name");
        f.type = attr(ch, "type").toLower();
        f.options = words(attr(ch, "options"));
        f.refName = attr(ch, "refname");
        const bool data = !ch->AttrExists("calc") && !ch->AttrExists("lk_lcont");
        if (f.refName == QLatin1String("*")
            || (data && f.refName.isEmpty() && !c.refName.isEmpty() && !f.options.contains("local")))
            f.refName = f.name;
        if (!data)
            f.options.insert(QStringLiteral("local")); // never selected
        c.fields.push_back(f);
    }
    return c;
}

const CoreMetadata &core()
{
    static const CoreMetadata m = [] {
        CoreMetadata r;
        const QString file = QString::fromStdString(sourceDir()) + QStringLiteral("/metadata/core.xml");
        std::unique_ptr<TbuXMLDocument> doc;
        try {
            doc = LoadXMLFile(file, true);
        } catch (const EXMLParseError &e) {
            r.error = e.Description();
            return r;
        } catch (const Exception &e) {
            r.error = e.Message();
            return r;
        }
        const TbuXMLNode *def = doc->Root()->FindElement("database-definition", true);
        const TbuXMLNode *scheme = def ? def->FindElement("scheme", false) : nullptr;
        if (!scheme) {
            r.error = QStringLiteral("no scheme in ") + file;
            return r;
        }
        for (int i = 0; i < scheme->ChildrenCount(); ++i) {
            const TbuXMLNode *n = scheme->Children(i);
            if (n->IsElement("container")) {
                r.containers.push_back(readContainer(n));
            } else if (n->IsElement("procedure") || n->IsElement("function")) {
                RoutineDef p;
                p.name = attr(n, "name");
                p.refName = attr(n, "refname").isEmpty() ? p.name : attr(n, "refname");
                if (n->IsElement("function"))
                    p.resultType = attr(n, "type").toLower();
                for (int k = 0; k < n->ChildrenCount(); ++k)
                    p.paramCount += n->Children(k)->IsElement("param") ? 1 : 0;
                r.routines.push_back(p);
            }
        }
        return r;
    }();
    return m;
}

bool isSqlContainer(const ContainerDef &c)
{
    return !c.refName.isEmpty() && !c.options.contains("local");
}

std::vector<const FieldDef *> selectedFields(const ContainerDef &c)
{
    std::vector<const FieldDef *> r;
    for (const FieldDef &f : c.fields)
        if (!f.refName.isEmpty() && !f.options.contains("local") && !f.options.contains("sql_skip_select"))
            r.push_back(&f);
    return r;
}

QString sqlName(const ContainerDef &c, const FieldDef &f)
{
    return !c.alias.isEmpty() && !f.refName.contains(QLatin1Char('.')) ? c.alias + QLatin1Char('.') + f.refName
                                                                       : f.refName;
}

// The select template with the select list, the source, no change tracking and the caller's
// condition where (empty: none).
QString expandSelect(const ContainerDef &c, const QString &where)
{
    QString q = c.selectText.trimmed().isEmpty() ? QStringLiteral("select %select-fields%\n  from %from-table%")
                                                 : c.selectText;
    QStringList items;
    for (const FieldDef *f : selectedFields(c)) {
        QString item = sqlName(c, *f);
        if (f->refName.compare(f->name, Qt::CaseInsensitive) != 0)
            item += QStringLiteral(" \"%1\"").arg(f->name);
        items << item;
    }
    if (items.isEmpty())
        items << (c.alias.isEmpty() ? QStringLiteral("*") : c.alias + QStringLiteral(".*"));
    q.replace(QLatin1String("%select-fields%"), items.join(QLatin1String(", ")));
    q.replace(QLatin1String("%from-table%"), c.alias.isEmpty() ? c.refName : c.refName + QLatin1Char(' ') + c.alias);
    for (const char *m : {"%,ntfrom,%", "%,ntfrom%", "%ntfrom,%", "%ntfrom%", "%and-ntwhere-and%", "%and-ntwhere%",
                          "%ntwhere-and%", "%ntwhere%"})
        q.remove(QLatin1String(m));
    const std::pair<const char *, QString> whereMacros[] = {
        {"%where-where%", QStringLiteral("where ") + where}, {"%where-or%", QStringLiteral("(%1) or ").arg(where)},
        {"%or-where%", QStringLiteral(" or (%1)").arg(where)}, {"%where-and%", QStringLiteral(" (%1) and ").arg(where)},
        {"%and-where%", QStringLiteral(" and (%1)").arg(where)}, {"%where%", where}};
    const QString before = q;
    for (const auto &[macro, text] : whereMacros)
        q.replace(QLatin1String(macro), where.isEmpty() ? QString() : text);
    if (!where.isEmpty() && q == before)
        q += QStringLiteral("\n where ") + where;
    return q;
}

// Base type name of a result column.
std::string typeName(PGconn *conn, Oid oid)
{
    return scalar(conn, "select b.typname from pg_type t join pg_type b "
                        "on b.oid = case when t.typtype = 'd' then t.typbasetype else t.oid end "
                        "where t.oid = " + std::to_string(oid));
}

// The column types whose values each field type takes as the engine copies cells.
bool compatible(const QString &fieldType, const std::string &pgType)
{
    static const std::map<QString, std::set<std::string>> kTypes = {
        {"string", {"varchar", "text", "bpchar", "name"}},
        {"widestring", {"varchar", "text", "bpchar", "name"}},
        {"clob", {"varchar", "text"}},
        {"char", {"bpchar", "varchar", "text"}},
        {"integer", {"int2", "int4", "int8", "numeric"}},
        {"integer64", {"int2", "int4", "int8", "numeric"}},
        {"int64", {"int2", "int4", "int8", "numeric"}},
        {"bool", {"bool", "int2", "int4", "int8", "numeric"}},
        {"float", {"numeric", "float4", "float8", "int2", "int4", "int8"}},
        {"currency", {"numeric", "float4", "float8", "int2", "int4", "int8"}},
        {"date", {"timestamp", "timestamptz", "date"}},
        {"datetime", {"timestamp", "timestamptz", "date"}},
        {"time", {"time", "timestamp"}},
        {"blob", {"bytea"}},
    };
    const auto it = kTypes.find(fieldType);
    return it != kTypes.end() && it->second.count(pgType) > 0;
}

// A staff login of this process, as the programs log in.
PGconn *staffConn()
{
    static PGconnPtr conn = [] {
        const std::string role = roleName("coremeta");
        PGconnPtr admin = connectTestDb();
        createRole(admin.get(), role, "Core-meta-1");
        addPerson(admin.get(), role, "Метаданных");
        return loginAs(role, "Core-meta-1");
    }();
    return conn.get();
}

// Runs the statement with every bind null and no rows; the error text, or "" on success.
std::string runNoRows(PGconn *conn, const QString &select, PGresultPtr &result)
{
    TOciPlan plan;
    try {
        plan = OciTranslate(select);
    } catch (const Exception &e) {
        return "not translated: " + e.Message().toStdString();
    }
    if (plan.kind != TOciPlanKind::Select || plan.steps.size() != 1)
        return "not a select";
    const std::string sql = "select * from (\n" + plan.steps[0].text.sql.toStdString() + "\n) q limit 0";
    const std::vector<const char *> values(size_t(plan.steps[0].text.paramNames.size()), nullptr);
    result.reset(PQexecParams(conn, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        return PQerrorMessage(conn) + std::string("in:\n") + sql;
    return {};
}

// The containers read from the database; local ones have no select.
std::vector<ContainerDef> sqlContainers()
{
    std::vector<ContainerDef> r;
    for (const ContainerDef &c : core().containers)
        if (isSqlContainer(c))
            r.push_back(c);
    return r;
}

class CoreContainer : public ::testing::TestWithParam<ContainerDef>
{
};

} // namespace

// What the data module binds by name; a missing one ends the program's start.
TEST(CoreMetadata, NamesEverythingTheDataModuleBinds)
{
    ASSERT_TRUE(core().error.isEmpty()) << core().error.toStdString();
    QSet<QString> names;
    for (const ContainerDef &c : core().containers)
        names.insert(c.name);
    for (const RoutineDef &r : core().routines)
        names.insert(r.name);
    for (const char *n : {"user_permissions", "k4_dd_permissions", "k4_dd_views", "k4_dd_columns",
                          "k4_dd_view_cols_access", "features", "objects_features", "global_params",
                          "parameter_types", "langs", "jt_codes", "clients", "start_job", "bvx_deprecated_jt_bc_row_id", "bvx_deprecated_jt_ist_row_id",
                          "use_ext_reg_call"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;
}

TEST_P(CoreContainer, SelectsExactlyItsFieldsInTypesTheyHold)
{
    const ContainerDef &c = GetParam();
    PGconn *conn = staffConn();
    ASSERT_NE(conn, nullptr);

    QStringList expected;
    for (const FieldDef *f : selectedFields(c))
        expected << f->name.toLower();

    for (const QString &where : {QString(), QStringLiteral("1 = 1")}) {
        const QString select = expandSelect(c, where);
        SCOPED_TRACE(select.toStdString());
        PGresultPtr r;
        const std::string error = runNoRows(conn, select, r);
        ASSERT_EQ(error, "");

        QStringList columns;
        for (int i = 0; i < PQnfields(r.get()); ++i)
            columns << QString::fromUtf8(PQfname(r.get(), i)).toLower();
        QStringList sortedColumns = columns, sortedExpected = expected;
        sortedColumns.sort();
        sortedExpected.sort();
        EXPECT_EQ(sortedColumns.join(QLatin1Char(',')).toStdString(), sortedExpected.join(QLatin1Char(',')).toStdString());

        for (int i = 0; i < PQnfields(r.get()); ++i) {
            for (const FieldDef *f : selectedFields(c)) {
                if (f->name.compare(columns[i], Qt::CaseInsensitive) != 0)
                    continue;
                const std::string pgType = typeName(conn, PQftype(r.get(), i));
                EXPECT_TRUE(compatible(f->type, pgType))
                    << "field " << f->name.toStdString() << " (" << f->type.toStdString() << ") over column type "
                    << pgType;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Core, CoreContainer, ::testing::ValuesIn(sqlContainers()),
                         [](const ::testing::TestParamInfo<ContainerDef> &info) {
                             return info.param.name.toStdString();
                         });

// Each wrapper's call must fit one routine of the schema: its kind, an argument count that takes
// all the parameters of the metadata and the fewer that some calls send, its result type, and
// the staff's right to execute it.
TEST(CoreMetadata, ProceduresAndFunctionsExistWithFittingArguments)
{
    ASSERT_TRUE(core().error.isEmpty()) << core().error.toStdString();
    PGconn *conn = staffConn();
    ASSERT_NE(conn, nullptr);
    // The job start sends six parameters unless it has extra arguments.
    const std::map<QString, int> kFewerArguments = {{"start_job", 6}};
    for (const RoutineDef &p : core().routines) {
        SCOPED_TRACE(p.name.toStdString());
        const int dot = p.refName.indexOf(QLatin1Char('.'));
        const std::string schema = dot < 0 ? "brovix" : p.refName.left(dot).toLower().toStdString();
        const std::string name = p.refName.mid(dot + 1).toLower().toStdString();
        PGresultPtr r = exec(conn, "select p.prokind, p.pronargs, p.pronargs - p.pronargdefaults, "
                                   "coalesce(b.typname, ''), has_function_privilege(p.oid, 'EXECUTE') "
                                   "from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                                   "left join pg_type b on b.oid = p.prorettype "
                                   "where n.nspname = '" + schema + "' and p.proname = '" + name + "'");
        ASSERT_GT(PQntuples(r.get()), 0) << "no routine " << schema << "." << name;
        const int fewer = kFewerArguments.count(p.name) ? kFewerArguments.at(p.name) : p.paramCount;
        bool fits = false;
        for (int i = 0; i < PQntuples(r.get()) && !fits; ++i) {
            const std::string kind = PQgetvalue(r.get(), i, 0);
            const int most = std::stoi(PQgetvalue(r.get(), i, 1)), least = std::stoi(PQgetvalue(r.get(), i, 2));
            fits = kind == (p.isFunction() ? "f" : "p") && least <= fewer && p.paramCount <= most
                   && (!p.isFunction() || compatible(p.resultType, PQgetvalue(r.get(), i, 3)))
                   && std::string(PQgetvalue(r.get(), i, 4)) == "t";
        }
        EXPECT_TRUE(fits) << schema << "." << name << " does not take " << p.paramCount << " (and " << fewer
                          << ") arguments as a " << (p.isFunction() ? "function" : "procedure")
                          << " the staff may execute";
    }
}

// The job start as the wrapper calls it (Boolean parameters arrive as comparisons, the start time
// as its default text): the call reaches the procedure, which schedules the job (six arguments)
// and stops it for a company (eight), and refuses an unknown job.
TEST(CoreMetadata, JobStartCallReachesTheProcedure)
{
    PGconn *conn = staffConn();
    ASSERT_NE(conn, nullptr);
    PGconnPtr admin = connectTestDb();
    exec(admin.get(), "insert into jt_codes (jt_code, name) values ('CORE_META_JOB', 'Проверка') "
                      "on conflict do nothing");
    // Starting jobs is a right of its own.
    const std::string group = scalar(admin.get(), "insert into personal_groups (name) values ('Диспетчеры-meta') "
                                                  "returning personal_group_id");
    exec(admin.get(), "update personal set personal_group_id = " + group + " where user_login = upper('"
                          + roleName("coremeta") + "')");
    exec(admin.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) select " + group
                          + ", o.obj_id, 'C', 1 from app_sec_objects o where o.obj_code = 'jt_codes' "
                            "and o.application_id is null");
    const auto resolve = [](const QString &n) {
        return n == QLatin1String("start_job") ? TOciRoutineKind::Procedure : TOciRoutineKind::None;
    };
    struct Case {
        const char *block;
        std::vector<const char *> values;
    } cases[] = {
        {"begin start_job(:jt_code, :is_start = 1, :period, clock_timestamp()::timestamp(0), :no_wait = 1, "
         ":company_id); end;",
         {"CORE_META_JOB", "1", "0", "0", nullptr}},
        {"begin start_job(:jt_code, :is_start = 1, :period, :start_dt, :no_wait = 1, :company_id, :run_wo_task, "
         ":aux_args); end;",
         {"CORE_META_JOB", "0", "60", "2026-12-20 10:00:00", "1", "3", "0", "x=1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block);
        const TOciPlan plan = OciTranslate(QString::fromLatin1(c.block), resolve);
        ASSERT_EQ(plan.steps.size(), 1u);
        ASSERT_EQ(plan.steps[0].kind, TOciStepKind::Call);
        const std::string sql = plan.steps[0].text.sql.toStdString();
        ASSERT_EQ(size_t(plan.steps[0].text.paramNames.size()), c.values.size());
        PGresultPtr r(PQexecParams(conn, sql.c_str(), int(c.values.size()), nullptr, c.values.data(), nullptr,
                                   nullptr, 0));
        const char *state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        EXPECT_STREQ(state ? state : "", "") << PQerrorMessage(conn);
    }
    EXPECT_EQ(scalar(admin.get(), "select state from jt_status where jt_code = 'CORE_META_JOB' and company_id = 0"),
              "scheduled");
    EXPECT_EQ(failure(conn, "call start_job('NO_SUCH_JOB', true, 0, null, false, null)").first, "BX140");
}
