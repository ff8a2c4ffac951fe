// bxPos's containers that read database views and report functions, selected through the
// container engine as the demo operator with the bind variables and conditions their callers
// give: each returns what its source gives, and the subscribers' list follows the connection's
// show-deleted mode.
#include "data_module.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "base/bind_variables.h"
#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"

#include "operator_dm.h"
#include "private_home.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using bvxtest::exec;
using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Gives each test a freshly connected data module and two helpers: Select runs a container's query
// and Rows flattens the result to one string for comparison. Expected values come either from
// fixed texts or from a second connection, c, which queries the database without the container
// engine. That keeps the expectation independent of the code under test. SetUp and TearDown bring
// the module up and down around each test, so containers don't carry state from one test to the
// next.
class PosBindingListSources : public ::testing::Test
{
protected:
    // The private home comes first, so that the configuration is read there and not from the
    // user's own files. A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        dm = std::make_unique<OperatorDM>();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // Both are reset only after the login, so the test starts without values kept from an
        // earlier one.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
    }
    void TearDown() override
    {
        // Empty when SetUp stopped before creating the module.
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            // The module is destroyed here, not with the fixture, so that it is gone before the
            // configuration is freed.
            dm.reset();
        }
        FreeGlobalConfig();
    }

    // The container selected with the condition, the query and the bind variables given.
    static void Select(TbuDataContainer *C, const QString &AWhere, const QString &AQuery,
                       const QList<QPair<QString, QVariant>> &ABinds)
    {
        // The containers are reused within a test, so bindings of an earlier call must not reach
        // the next one.
        C->ClearBindVars();
        for (const auto &[name, value] : ABinds)
            C->BindVariables()->Add(name, value);
        C->SQLCheckUp(true, true, AWhere, {}, QString(), AQuery);
    }
    // The fields' display texts of every row: fields split by "|", rows by ";".
    static std::string Rows(TbuDataContainer *C, const QStringList &AFields)
    {
        // Two rows of two fields give "a|b;c|d". An empty field keeps its place, so a row may
        // start with "|".
        QStringList rows;
        for (int i = 0; i < C->Records()->Count(); ++i) {
            QStringList row;
            for (const QString &f : AFields)
                row << C->FieldByName(f)->AsString(C->Records()->At(i));
            rows << row.join(u'|');
        }
        return rows.join(u';').toStdString();
    }
    std::string Sql(const std::string &ASql) { return scalar(c.get(), ASql); }

    // Members are destroyed in reverse order, so the directory outlives the connection and the
    // module.
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
};

} // namespace

// Ids are looked up by export code, as the generated keys may differ between databases. Each block
// then selects one container the way its callers do and compares the rows.
TEST_F(PosBindingListSources, EachContainerReadsItsSourceWithItsCallersBindings)
{
    const qint64 client = std::stoll(Sql("select client_id from clients where export_code = 'EX-2001'"));
    const qint64 contract = std::stoll(Sql("select contract_id from client_contracts where export_code = 'CNT-2001'"));

    Select(dm->client_balance, QString(), u"report"_qs,
           {{u"client_id"_qs, client}, {u"beg_dt"_qs, QDateTime(QDate(2026, 11, 1), QTime())},
            {u"end_dt"_qs, QDateTime(QDate(2026, 11, 30), QTime())}});
    // The same function is called directly with the same client and dates. trim_scale drops
    // trailing zeros, so 500.00 becomes 500 like the container's display text.
    EXPECT_EQ(Rows(dm->client_balance, {u"currency"_qs, u"b_beg"_qs, u"b_end"_qs}),
              Sql("select string_agg(concat_ws('|', currency, trim_scale(b_beg), trim_scale(b_end)), ';' order by currency) "
                  "from bvx_notification_reports.client_balance(" + std::to_string(client) + ", '2026-11-01', '2026-11-30')"));
    // Guards the comparison above, which could also pass with nothing on either side.
    EXPECT_GT(dm->client_balance->Records()->Count(), 0);

    Select(dm->client_contract_info, QStringLiteral("client_id=%1").arg(client), QString(), {});
    EXPECT_EQ(Rows(dm->client_contract_info, {u"name"_qs, u"$state_name"_qs, u"$manager_name"_qs}),
              "Д-2019/0001|Действует|Иванов Иван Иванович;ДС-0001/И|Действует|Иванов Иван Иванович");

    // The three details share one query name and one set of bindings; client_id is bound as null,
    // so the contract alone picks the rows.
    for (TbuDataContainer *detail : {dm->cci_service_groups, dm->cci_services, dm->cci_client_wires})
        Select(detail, QString(), u"contract"_qs,
               {{u"workdate"_qs, QDateTime::currentDateTime()}, {u"client_id"_qs, QVariant()}, {u"contract_id"_qs, contract}});
    EXPECT_EQ(Rows(dm->cci_service_groups, {u"name"_qs, u"$service_class"_qs}), "Телефония Ромашка|Телефония");
    // The first of the two rows has no plan name, hence the leading separator.
    EXPECT_EQ(Rows(dm->cci_services, {u"plan_name"_qs, u"$service_type_name"_qs}),
              "|Абонентская плата за телефон;Агентские тарифы|Местная связь");
    EXPECT_EQ(Rows(dm->cci_client_wires, {u"name"_qs, u"$source_name"_qs, u"$state"_qs}),
              "4957003001|АТС Центральная|Активен");

    const qint64 debtor = std::stoll(Sql("select client_id from client_contracts where export_code = 'CNT-2014'"));
    // The condition itself contains :client_id, so this covers a bind variable used in the
    // caller's text and not in a named query.
    Select(dm->cc_debts_info, u"cc.client_id = :client_id"_qs, QString(), {{u"client_id"_qs, debtor}});
    EXPECT_EQ(Rows(dm->cc_debts_info, {u"ident"_qs, u"cc_debt_status"_qs}), "Д-2020/0014|Передано взыскателю");

    // Here the condition argument is just the client's id, not a comparison. The temporary string
    // lives until the call ends, so c_str() stays valid.
    Select(dm->cci_linked_clients, Sql("select client_id from clients where export_code = 'EX-2026'").c_str(), QString(), {});
    EXPECT_EQ(Rows(dm->cci_linked_clients, {u"name"_qs}),
              "ИП Семёнов Олег Ильич (магазин «Уголёк»);ИП Семёнова Ирина Олеговна (магазин «Уголёк»);ООО «Уголёк»");

    // Payments are taken from 1 October, a month before the charges begin. The filters bound as
    // null are still passed by name.
    Select(dm->all_charges, QString(), u"report"_qs,
           {{u"date_from"_qs, QDate(2026, 11, 1)}, {u"date_to"_qs, QDate(2026, 11, 30)}, {u"pay_from"_qs, QDate(2026, 10, 1)},
            {u"pay_to"_qs, QDate(2026, 11, 30)}, {u"bill_from"_qs, QVariant()}, {u"bill_to"_qs, QVariant()},
            {u"client_group_id"_qs, QVariant()}, {u"physical"_qs, QVariant()}, {u"changer"_qs, QVariant()},
            {u"prepayment"_qs, qint64(0)}});
    // Only the number of rows is compared, and the check after it makes sure that number isn't
    // zero.
    EXPECT_EQ(std::to_string(dm->all_charges->Records()->Count()),
              Sql("select count(*) from bvx_payment_reports.all_charges('2026-11-01', '2026-11-30', '2026-10-01', '2026-11-30', null)"));
    EXPECT_GT(dm->all_charges->Records()->Count(), 0);
}

// Runs the same selection three times, with the mode off, on and off again, so that a change in
// the row count can come only from the mode.
TEST_F(PosBindingListSources, TheSubscribersListFollowsTheConnectionsShowDeletedMode)
{
    const std::string client = Sql("select min(client_id) from zntrs_clients_view");
    // The quarantine ends 30 days ahead, so it can't run out during the test.
    exec(c.get(), "insert into zntrs_deleted_clients (client_id, quarantine_till) values (" + client
                      + ", localtimestamp(0) + interval '30 days')");
    const QString where = QStringLiteral("client_id = %1").arg(QString::fromStdString(client));
    Select(dm->zntrs_clients_view, where, QString(), {});
    EXPECT_EQ(dm->zntrs_clients_view->Records()->Count(), 0);
    TbvxSecure::SetShowDeleted(true);
    Select(dm->zntrs_clients_view, where, QString(), {});
    EXPECT_GT(dm->zntrs_clients_view->Records()->Count(), 0);
    // Besides proving that the client is hidden again, this puts the mode back for the tests that
    // follow.
    TbvxSecure::SetShowDeleted(false);
    Select(dm->zntrs_clients_view, where, QString(), {});
    EXPECT_EQ(dm->zntrs_clients_view->Records()->Count(), 0);
    // The row was written through c, which the rollback in TearDown does not touch, so it is
    // deleted by hand.
    exec(c.get(), "delete from zntrs_deleted_clients where client_id = " + client);
}
