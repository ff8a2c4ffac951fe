// One program's typed bindings (BVX_PROGRAM; the suite BVX_SUITE is named by the program) against
// the lists they must follow: the objects in the root's creation order, their classes, the members with their identifiers and accessor types,
// and the containers that have no binding. Then the generated root binds the dictionary built from
// the same documents, every container of the program's own document loads from the database, and
// every routine the documents bind exists with the arguments they give it.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "bindings_generator.h"
#include "cont_def.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/dictionary_builder.h"
#include "expected_bindings.h"
#include "metadata_compiler.h"
#include "testdb.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <map>
#include <span>
#include <string_view>
#include <type_traits>

namespace {

const QString kProgram = QStringLiteral(BVX_PROGRAM);

std::unique_ptr<TbuXMLDocument> Merged(const char *programDocument)
{
    std::vector<TMetadataSource> sources;
    // The clients program merges the modules' documents between the common one and its own.
    QStringList files{QString::fromUtf8(BVX_CORE_XML), QString::fromUtf8(BVX_COMMON_XML)};
    const char *modules = std::string_view(programDocument) == BVX_CLIENTS_XML ? BVX_CLIENTS_MODULE_XMLS
                                                                                : BVX_PROGRAM_MODULE_XMLS;
    files << QString::fromUtf8(modules).split(u'|', Qt::SkipEmptyParts);
    files << QString::fromUtf8(programDocument);
    for (const QString &file : files) {
        sources.push_back(TMetadataSource::Load(file));
        CheckVocabulary(sources.back());
    }
    return MergeMetadataSources(sources);
}

const std::vector<TBindingObject> &Objects()
{
    static const std::vector<TBindingObject> objects = BindingObjects(*Merged(BVX_PROGRAM_XML));
    return objects;
}

QStringList Names(const std::vector<TBindingObject> &objects)
{
    QStringList names;
    for (const TBindingObject &o : objects)
        names << o.Name;
    return names;
}

QStringList OwnObjects()
{
    for (const expected::Own &own : expected::kOwnObjects)
        if (kProgram == QLatin1String(own.program)) {
            QStringList names;
            for (const char *name : own.names)
                names << QString::fromLatin1(name);
            return names;
        }
    return {};
}

// The containers of the scheme, bound or not.
QStringList SchemeContainers(const TbuXMLDocument &doc)
{
    QStringList names;
    const TbuXMLNode *scheme = doc.RootElement()->FindElement("scheme", false);
    for (int i = 0; scheme && i < scheme->ChildrenCount(); ++i)
        if (scheme->Children(i)->IsElement("container"))
            names << QString::fromUtf8(scheme->Children(i)->AttrByName("name", QByteArray()));
    return names;
}

} // namespace

TEST(BVX_SUITE, ObjectsStandInTheListedOrderWithTheirClasses)
{
    const std::vector<TBindingObject> &objects = Objects();
    const QStringList names = Names(objects);
    const QSet<QString> present(names.begin(), names.end());
    QHash<QString, QString> tags;
    QStringList expected;
    for (const expected::Object &o : expected::kClientsOrder) {
        tags.insert(QString::fromLatin1(o.name), QString::fromLatin1(o.tag));
        if (present.contains(QString::fromLatin1(o.name)))
            expected << QString::fromLatin1(o.name);
    }
    const QStringList own = OwnObjects();
    for (const QString &name : own)
        if (present.contains(name))
            expected << name;
    EXPECT_EQ(names.join(u' ').toStdString(), expected.join(u' ').toStdString())
        << "objects outside the lists or out of their order";

    for (const TBindingObject &o : objects) {
        SCOPED_TRACE(o.Name.toStdString());
        EXPECT_EQ(o.ClassName, QStringLiteral("Ttb") + o.Name);
        if (tags.contains(o.Name)) {
            EXPECT_EQ(o.Tag, tags.value(o.Name));
        }
    }
}

TEST(BVX_SUITE, TheObjectsOfEveryProgramAreTheSameSetEverywhere)
{
    QSet<QString> every;
    for (const char *name : expected::kEveryProgram)
        every.insert(QString::fromLatin1(name));
    const QStringList clients = Names(BindingObjects(*Merged(BVX_CLIENTS_XML)));
    QStringList inClients, here;
    for (const QString &name : clients)
        if (every.contains(name))
            inClients << name;
    for (const QString &name : Names(Objects()))
        if (every.contains(name))
            here << name;
    EXPECT_EQ(here.join(u' ').toStdString(), inClients.join(u' ').toStdString());
    // Programs without objects of their own bind nothing that the clients program does not.
    if (OwnObjects().isEmpty()) {
        for (const QString &name : Names(Objects()))
            EXPECT_TRUE(clients.contains(name)) << name.toStdString();
    }
}

TEST(BVX_SUITE, MembersFollowTheListsWithTheirIdentifiersAndAccessorTypes)
{
    std::map<QString, const TBindingObject *> byName;
    for (const TBindingObject &o : Objects())
        byName[o.Name] = &o;
    int checked = 0;
    for (const expected::MemberTable &table : expected::kMemberTables)
    for (const expected::Members &row : std::span(table.rows, table.count)) {
        if (kProgram != QLatin1String(row.program))
            continue;
        const QString name = QString::fromLatin1(row.object);
        SCOPED_TRACE(name.toStdString());
        const auto found = byName.find(name);
        if (found == byName.end())
            continue; // not held by this program's document yet
        ++checked;
        QStringList want, got;
        for (const expected::Member &m : row.members)
            want << QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(m.meta), QString::fromUtf8(m.ident),
                                                   QString::fromUtf8(m.type));
        for (const TBindingMember &m : found->second->Members)
            got << QStringLiteral("%1 %2 %3").arg(m.MetaName, m.Ident, m.Type);
        EXPECT_EQ(got.join(u'\n').toStdString(), want.join(u'\n').toStdString());
    }
    // The core's clients and the empty null_container are in every program.
    EXPECT_GE(checked, 2);
}

TEST(BVX_SUITE, ContainersMarkedDontIncludeHaveNoBinding)
{
    const QStringList containers = SchemeContainers(*Merged(BVX_PROGRAM_XML));
    const QStringList bound = Names(Objects());
    int seen = 0;
    for (const char *name : expected::kClientsUnbound) {
        if (!containers.contains(QString::fromLatin1(name)))
            continue;
        ++seen;
        EXPECT_FALSE(bound.contains(QString::fromLatin1(name))) << name;
    }
    EXPECT_GT(seen, 0);
}

// The reference browser heads a column with the field's caption; one without a caption would
// show the raw field name ("name", "account_cat").
TEST(BVX_SUITE, EveryShownFieldOfAReferenceHasACaption)
{
    const std::unique_ptr<TbuXMLDocument> doc = Merged(BVX_PROGRAM_XML);
    const TbuXMLNode *scheme = doc->RootElement()->FindElement("scheme", false);
    ASSERT_NE(scheme, nullptr);
    for (int i = 0; i < scheme->ChildrenCount(); ++i) {
        const TbuXMLNode *c = scheme->Children(i);
        if (!c->IsElement("container") || !c->FindElement("view:reference-form", false))
            continue;
        for (int j = 0; j < c->ChildrenCount(); ++j) {
            const TbuXMLNode *f = c->Children(j);
            if (!f->IsElement("field") || f->AttrByName("options", QByteArray()).contains("notvisible"))
                continue;
            const QByteArray name = f->AttrByName("name", QByteArray());
            const QByteArray caption = f->AttrByName("caption", QByteArray());
            EXPECT_FALSE(caption.isEmpty() || caption == name)
                << c->AttrByName("name", QByteArray()).toStdString() << "." << name.toStdString();
        }
    }
}

// The generated classes themselves: members named and typed by the rules, reachable on the root.
static_assert(std::is_same_v<std::decay_t<decltype(std::declval<Ttbclients &>().private_())>, TbuBooleanDataField>);
static_assert(std::is_same_v<std::decay_t<decltype(std::declval<Ttbclients &>()._client_group_private())>,
                             TbuBooleanLookupField>);
static_assert(std::is_same_v<std::decay_t<decltype(std::declval<Ttbclients &>()._period())>, TbuStringField>);
static_assert(std::is_same_v<std::decay_t<decltype(std::declval<Ttbclients &>().color())>, TbuIntegerField>);
static_assert(std::is_same_v<decltype(std::declval<Ttbstart_job &>().aux_args()), TbuProcParam *>);
static_assert(std::is_same_v<decltype(std::declval<TDBDefinition &>().__check_objects_exists()),
                             Ttb__check_objects_exists *>);

TEST(BVX_SUITE, RootBindsTheDictionaryAndTheProgramsContainersLoad)
{
    std::unique_ptr<TbuXMLDocument> doc = Merged(BVX_PROGRAM_XML);
    TbuDatabase db;
    RegisterStdCalcFields(&db);
    LoadSchemeDefinition(doc.get(), &db, true, false, QString());
    LoadPreloadedData(doc.get(), &db, QString());
    // The cash desk's list is bxPos's alone: the clients program starts without it.
    if (kProgram == QLatin1String("bxClients")) {
        EXPECT_EQ(db.FindContainer(QStringLiteral("_cahs_register")), nullptr);
    }
    std::unique_ptr<TDBDefinition> root;
    ASSERT_NO_THROW(root = std::make_unique<TDBDefinition>(&db));
    EXPECT_EQ(root->clients()->private_().Name(), QStringLiteral("private"));
    EXPECT_EQ(root->clients()->_client_group_private().Name(), QStringLiteral("$client_group_private"));
    EXPECT_EQ(root->service_groups()->__Container(), db.GetContainer(QStringLiteral("service_groups")));
    // Ids are bigint: a key declared integer holds them whole, through its integer binding too.
    if (TbuDataContainer *contracts = db.FindContainer(QStringLiteral("client_contracts"))) {
        TbuIntegerDataField id;
        BindContainerField(id, contracts, QStringLiteral("contract_id"));
        EXPECT_EQ(id->DataType(), ftuInt64);
        TbuRecord r = contracts->CreateRecord();
        id.SetAsInteger(r, qint64(1) << 40);
        EXPECT_EQ(id->GetAsInt64(r), qint64(1) << 40);
        contracts->DestroyRecord(r);
    }

    TbvxOraConnection conn;
    conn.SetDatabase(QString::fromStdString(bvxtest::testHost()) + QLatin1Char('/')
                     + QString::fromStdString(bvxtest::testDatabaseName()));
    conn.SetLoginPrompt(lmNone);
    conn.Connect();
    db.SetDBConnection(&conn);
    // The core's containers load in the core's own test; these are the program's.
    const QStringList all = SchemeContainers(*doc);
    const QStringList coreContainers =
        SchemeContainers(TMetadataSource::Load(QStringLiteral(BVX_CORE_XML)).Document());
    int loaded = 0;
    for (const QString &name : all) {
        if (coreContainers.contains(name))
            continue;
        TbuDataContainer *c = db.GetContainer(name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_NO_THROW(c->SQLCheckUp());
        EXPECT_FALSE(c->IsIgnored()) << "the schema lacks what " << name.toStdString() << " reads";
        ++loaded;
    }
    EXPECT_GT(loaded, 0);
    db.SetDBConnection(nullptr);
}

namespace {

// A bound routine as the merged document declares it.
struct TDeclaredRoutine
{
    QString name, refName;
    bool function = false;
    bool describesCount = false; // check_param_count: the routine may take fewer arguments
    QString modes;               // one letter an argument, as pg_proc writes them: i, o, b
};

std::vector<TDeclaredRoutine> DeclaredRoutines(const TbuXMLDocument &doc)
{
    std::vector<TDeclaredRoutine> routines;
    const TbuXMLNode *scheme = doc.RootElement()->FindElement("scheme", false);
    for (int i = 0; scheme && i < scheme->ChildrenCount(); ++i) {
        const TbuXMLNode *node = scheme->Children(i);
        if (!node->IsElement("procedure") && !node->IsElement("function"))
            continue;
        TDeclaredRoutine r;
        r.name = QString::fromUtf8(node->AttrByName("name", QByteArray()));
        r.refName = QString::fromUtf8(node->AttrByName("refname", QByteArray()));
        if (r.refName.isEmpty())
            r.refName = r.name;
        r.function = node->IsElement("function");
        r.describesCount = node->AttrByName("options", QByteArray()).contains("check_param_count");
        for (int k = 0; k < node->ChildrenCount(); ++k) {
            const TbuXMLNode *param = node->Children(k);
            if (!param->IsElement("param"))
                continue;
            const QByteArray mode = param->AttrByName("mode", QByteArrayLiteral("in"));
            r.modes += mode == "out" ? u'o' : mode == "inout" ? u'b' : u'i';
        }
        routines.push_back(r);
    }
    return routines;
}

// Bound routines the database does not hold yet: the programs find them missing and leave them
// unused. One made later fails here until it leaves the list.
const char *const kNotYetInTheDatabase[] = {
    // The time machine.
    "tm_asof",
    // The payment gateways and their state graph.
    "i147_add_gateway_type", "i147_chng_gateway_type", "i147_del_gateway_type", "i147_add_gateway",
    "i147_chng_gateway", "i147_del_gateway", "i147_add_gateway_param", "i147_chng_gateway_param",
    "i147_del_gateway_param", "i147_add_payment_state", "i147_chng_payment_state", "i147_del_payment_state",
    "i147_add_graph_edge", "i147_chng_graph_edge", "i147_del_graph_edge", "i147_add_state_actions",
    "i147_chng_state_actions", "i147_del_state_actions", "iz47_init_payment",
    // Bills: functions of bvx_bill and bvx_payments, a procedure of bvx_make_bill, or not made.
    "make_ref_bills", "numerate_ref_bills", "replace_storno_bill", "make_rebill", "remake_bill",
    "reg_debit_bill",
    // The operator wizard: its two creating routines are functions, the others are not made.
    "zntrs_clnt_wzrd_create_oper_client", "zntrs_clnt_wzrd_create_oper_trunk", "zntrs_delete_cgp_wire",
    "zntrs_mark_wbd", "zntrs_unmark_wbd", "zntrs_mark_hbd", "zntrs_unmark_hbd",
    // Traffic statistics: calc_stats is missing, get_traffic_by_last_days takes one argument fewer.
    "bvx_trf_calc_calc_stats", "get_traffic_by_last_days",
    // Rebilling: the phone codes' check is a function.
    "auto_rebill_check_phone_codes",
};

// An argument as declared fits one of the routine's: the same mode, or an OUT one the routine
// also reads (the client binds it as a null).
bool ModeFits(QChar declared, QChar actual)
{
    return declared == actual || (declared == u'o' && actual == u'b') || (declared == u'i' && actual == u'v');
}

} // namespace

TEST(BVX_SUITE, EveryBoundRoutineExistsWithTheArgumentsItIsCalledWith)
{
    const std::vector<TDeclaredRoutine> routines = DeclaredRoutines(*Merged(BVX_PROGRAM_XML));
    ASSERT_FALSE(routines.empty());
    // The names resolve as in the programs' own sessions: their search path.
    TbvxOraConnection conn;
    conn.SetDatabase(QString::fromStdString(bvxtest::testHost()) + QLatin1Char('/')
                     + QString::fromStdString(bvxtest::testDatabaseName()));
    conn.SetLoginPrompt(lmNone);
    conn.Connect();
    const std::string path =
        conn.Select(QStringLiteral("select array_to_string(current_schemas(false), ',') from dual"), QVariantList{})
            .toString()
            .toStdString();
    bvxtest::PGconnPtr pg = bvxtest::connectTestDb();
    for (const TDeclaredRoutine &r : routines) {
        SCOPED_TRACE(r.name.toStdString() + " -> " + r.refName.toStdString());
        // A payment file's type names the routine when the file is read.
        if (r.refName == QLatin1String("*"))
            continue;
        const qsizetype dot = r.refName.lastIndexOf(u'.');
        const std::string schema = dot < 0 ? std::string() : r.refName.left(dot).toLower().toStdString();
        const std::string routine = r.refName.mid(dot + 1).toLower().toStdString();
        // A function's OUT and TABLE columns are its result, not arguments.
        const char *params[] = {routine.c_str(), schema.c_str(), path.c_str(), r.function ? "f" : "p"};
        bvxtest::PGresultPtr found(PQexecParams(pg.get(), R"(
            select coalesce(string_agg(m, '|' order by m), '')
              from (select p.pronargdefaults || ':' || coalesce(string_agg(a.mode, '' order by a.ord), '') as m
                      from pg_catalog.pg_proc p
                      join pg_catalog.pg_namespace n on n.oid = p.pronamespace
                      left join lateral unnest(coalesce(p.proargmodes::text[],
                                                        array_fill('i'::text, array[p.pronargs])))
                                with ordinality as a(mode, ord) on $4 = 'p' or a.mode in ('i', 'b', 'v')
                     where p.proname = $1 and p.prokind = $4
                       and case when $2 = '' then n.nspname = any (string_to_array($3, ','))
                                else n.nspname = $2 end
                     group by p.oid, p.pronargdefaults) q)",
                                                4, nullptr, params, nullptr, nullptr, 0));
        ASSERT_EQ(PQresultStatus(found.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(found.get());
        const QString overloads = QString::fromUtf8(PQgetvalue(found.get(), 0, 0));
        // One overload must take the call: the modes in order, the arguments left out having
        // defaults; under check_param_count the program passes only as many as the routine has.
        bool fits = false;
        for (const QString &o : overloads.split(u'|', Qt::SkipEmptyParts)) {
            const int defaults = o.section(u':', 0, 0).toInt();
            const QString modes = o.section(u':', 1);
            const qsizetype given = r.describesCount ? std::min(r.modes.size(), modes.size()) : r.modes.size();
            bool same = given <= modes.size() && modes.size() - given <= defaults;
            for (qsizetype k = 0; same && k < given; ++k)
                same = ModeFits(r.modes[k], modes[k]);
            fits = fits || same;
        }
        if (std::find(std::begin(kNotYetInTheDatabase), std::end(kNotYetInTheDatabase), r.name.toStdString())
            != std::end(kNotYetInTheDatabase)) {
            EXPECT_FALSE(fits) << "made now: take it off the list of routines not yet in the database";
            continue;
        }
        EXPECT_TRUE(fits) << (overloads.isEmpty() ? std::string(r.function ? "no such function" : "no such procedure")
                                                  : "declared " + r.modes.toStdString() + ", the database has "
                                                        + overloads.toStdString());
    }
}
