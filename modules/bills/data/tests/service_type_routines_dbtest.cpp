// The service type routines over the demo database: the service type put into the default
// document-entry templates (one call or a script of them), the conditions that find what was
// made, the links of services to resources and the zones of a scheme.
#include "bills/data/service_type_routines.h"

#include "base/db_connection.h"
#include "qt_printers.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace bvxtest;

namespace {

class ServiceTypeRoutines : public ::testing::Test
{
protected:
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDBConnection *c = conn.get();

    void SetUp() override { execute(*c, QStringLiteral("call bvx_create_temp_tables()")); }
    QString Q(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toString(); }
    qint64 N(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toLongLong(); }
    // The templates the session's runs made, as "group:entry", sorted.
    QString Made()
    {
        QStringList out = Q(u"select coalesce(string_agg(doc_entry_group_id || ':' || entry_type_id, ' '), '') "
                            u"from doc_entry_types_temp where "_qs
                            + TServiceTypeRoutines::NewTemplatesCondition())
                              .split(u' ', Qt::SkipEmptyParts);
        out.sort();
        return out.join(u' ');
    }
};

TEST_F(ServiceTypeRoutines, ANewServiceTypeGoesIntoTheTemplatesOfTheChosenDocumentTypes)
{
    TServiceTypeRoutines::ClearNewTemplates(c);
    // The bill when no document type is named, and the act by a script of one call per type.
    TServiceTypeRoutines::Run(c, TServiceTypeRoutines::NewEntryCall(201, std::nullopt, false));
    TServiceTypeRoutines::Run(c, QStringList{TServiceTypeRoutines::NewEntryCall(202, 202, true),
                                             TServiceTypeRoutines::NewEntryCall(201, 202, false)});
    const qint64 bill = TServiceTypeRoutines::DefaultDocEntryGroup(c, u"T"_qs, QVariant());
    const qint64 act = TServiceTypeRoutines::DefaultDocEntryGroup(c, u"T"_qs, qint64(202));
    ASSERT_GT(bill, 0);
    ASSERT_GT(act, 0);
    EXPECT_NE(bill, act);
    EXPECT_EQ(N(u"select doc_type_id from doc_entry_groups where doc_entry_group_id = :1"_qs, {act}), 202);
    const qint64 entry201 = N(u"select bill_entry_type_id from bill_entry_types where name = 'Абонентская плата за телефон'"_qs);
    const qint64 entry202 = N(u"select bill_entry_type_id from bill_entry_types where name = 'Местная связь'"_qs);
    QStringList made{u"%1:%2"_qs.arg(bill).arg(entry201), u"%1:%2"_qs.arg(act).arg(entry202),
                     u"%1:%2"_qs.arg(act).arg(entry201)};
    made.sort();
    EXPECT_EQ(Made(), made.join(u' '));
    for (qint64 group : {bill, act})
        EXPECT_EQ(N(u"select count(*) from doc_entry_types where "_qs + TServiceTypeRoutines::GroupCondition(group)
                    + u" and entry_type_id = :1"_qs,
                    {entry201}),
                  1);

    // An existing entry type of the group takes another service type; the detail of the pair is
    // found by its condition and sums by default.
    TServiceTypeRoutines::ClearNewTemplates(c);
    EXPECT_EQ(Made(), QString());
    TServiceTypeRoutines::Run(c, TServiceTypeRoutines::ExistingEntryCall(204, act, entry201, 202, false));
    EXPECT_EQ(Made(), u"%1:%2"_qs.arg(act).arg(entry201));
    EXPECT_EQ(Q(u"select string_agg(service_type_id || '=' || use_value_sum, ' ' order by service_type_id) "
                u"from doc_entry_type_details where "_qs
                + TServiceTypeRoutines::TemplateDetailCondition(act, entry201, 204)),
              u"204=1"_qs);

    // A group of another document type is refused: nothing is written.
    EXPECT_THROW(TServiceTypeRoutines::Run(c, TServiceTypeRoutines::ExistingEntryCall(203, bill, entry201, 202, false)),
                 std::exception);
}

TEST_F(ServiceTypeRoutines, ServicesAreLinkedToTheResourcesOfTheirGroupOnlyWhenTheTypesAreLinked)
{
    // A group with two services of the type and a telephone number.
    const qint64 contract = N(u"select min(contract_id) from client_contracts"_qs);
    execute(*c, u"insert into service_groups (service_group_id, contract_id, name) values (99001, %1, 'links')"_qs.arg(contract));
    execute(*c, u"insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, begin_dt, state_id) "
                u"values (99001, 99001, '4950099001', 201, 'P', '2026-01-01', 'A'), "
                u"(99002, 99001, '10.9.9.1', 202, 'N', '2026-01-01', 'A')"_qs);
    execute(*c, u"insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values "
                u"(99001, 99001, 201, '2026-01-01', 'RUB'), (99002, 99001, 201, '2026-01-01', 'RUB'), "
                u"(99003, 99001, 202, '2026-01-01', 'RUB')"_qs);
    execute(*c, u"insert into service_types_wire_types (service_type_id, wire_type, is_enabled) values (201, 'P', 0) "
                u"on conflict (service_type_id, wire_type) do update set is_enabled = 0"_qs);
    c->Commit();
    EXPECT_THROW(TServiceTypeRoutines::CreateServiceWiresLinks(c, 201, u"P"_qs), std::exception) << "the pair is disabled";
    if (c->InTransaction())
        c->Rollback();
    execute(*c, u"update service_types_wire_types set is_enabled = 1 where service_type_id = 201 and wire_type = 'P'"_qs);
    c->Commit();
    TServiceTypeRoutines::CreateServiceWiresLinks(c, 201, u"P"_qs);
    TServiceTypeRoutines::CreateServiceWiresLinks(c, 201, u"P"_qs); // the links made stay, none twice

    // Committed: another session sees them.
    PGconnPtr other = connectTestDb();
    EXPECT_EQ(scalar(other.get(), "select string_agg(service_id || '-' || wire_id, ' ' order by service_id) "
                                  "from service_wires where service_id between 99001 and 99003"),
              "99001-99001 99002-99001");
}

TEST_F(ServiceTypeRoutines, TheZonesOfASchemeAreCounted)
{
    execute(*c, u"insert into zone_groups (zone_group_id, name) values (99001, 'counted'), (99002, 'empty')"_qs);
    execute(*c, u"insert into zones (zone_id, zone_group_id, zone_name) values (99001, 99001, 'a'), (99002, 99001, 'b')"_qs);
    EXPECT_EQ(TServiceTypeRoutines::ZoneCount(c, 99001), 2);
    EXPECT_EQ(TServiceTypeRoutines::ZoneCount(c, 99002), 0);
    EXPECT_EQ(TServiceTypeRoutines::ZoneCount(c, 987654), 0);
}

} // namespace
