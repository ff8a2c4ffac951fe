/*
 * Gives each test a running data module over a database that the test may change freely. ClientsDM
 * seeds the renewed database over a separate connection, then takes TestDM through configuration,
 * connection, dictionary and connect in that order, and unwinds them in TearDown. TestDM replaces
 * only the making and the opening of the connection, so the rest is the program's own code. Param
 * and Feature write to the database from outside the module's session and then reset the cached
 * values, so a later read finds the change. TestMainForm is registered under the main window's
 * class name and records the requests made to it.
 */
#pragma once
// The clients program's data module started over the test database with the program's own
// metadata, each test from the template with the rows of the seed.
#include "client_export_filter.h"
#include "cont_def.h"
#include "data_module.h"
#include "packages/discount_minpay_plans.h"
#include "packages/plan_pickers.h"
#include "tariffs/plan_group_dialog.h"
#include "clientcard/contract_numbering.h"
#include "clientcard/web_password_reset.h"

#include "base/global_config.h"
#include "containers/xml_text_reader.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
#include "ui/base_forms.h"
#include "ui/class_registry.h"

#include "message_boxes.h"
#include "shots.h"
#include "private_home.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <map>

using bvxtest::exec;
using bvxtest::scalar;

// Carries out nothing; each request becomes one string in Calls, in the order made, so a test can
// compare the whole sequence.
class TestMainForm : public TBaseForm, public TClientsMainFormRequests
{
public:
    explicit TestMainForm(QWidget *Parent = nullptr) : TBaseForm(Parent) {}
    void SetSearchFlags(const QString &Flags) override { Calls << QStringLiteral("flags:") + Flags; }
    void SetSearchStr(const QString &Text) override { Calls << QStringLiteral("search:") + Text; }
    void SetGotoObjFlag(const QString &Obj) override { Calls << QStringLiteral("gotoflag:") + Obj; }
    void GoToObj(const TGoToRec &Rec) override
    {
        // All four values go in by one arg call, so a percent sign inside a value is not taken for
        // a place to fill. Empty values keep their separators: Obj client, no Spec, Flags F and Id
        // 7 give goto:client||F|7.
        Calls << QStringLiteral("goto:%1|%2|%3|%4").arg(Rec.Obj, Rec.Spec, Rec.Flags, Rec.Id);
    }
    void ProcessURLCommand(const TURLCommand &) override { Calls << QStringLiteral("url"); }
    QStringList Calls;
};

class TestConnection : public TBrovix3Connection
{
public:
    using TBrovixConnection::SetConnection;
};

// The program's data module with the connect step over the test database.
class TestDM : public TDM
{
public:
    std::unique_ptr<TBrovix3Connection> NewConnection() override { return std::make_unique<TestConnection>(); }
    bool ConnectToDatabase() override
    {
        // The cast is unchecked and holds because NewConnection above makes a TestConnection;
        // another class there would break it. The connection comes ready made and is marked
        // crConnected, so no login is asked for.
        static_cast<TestConnection *>(Connection())->SetConnection(bvxtest::makeConn(), QString(), crConnected);
        return true;
    }
};

// The rows each test needs, made in the database it begins with.
inline void Seed()
{
    auto c = bvxtest::connectTestDb();
    // Rows that others refer to come first, such as clients, then contracts, then service groups.
    // The soper rows find their service by its group, because the service of group 1 is inserted
    // without an id of its own. Groups 1 and 3 have one service each, so the four values give four
    // rows; a second service in group 1 would double its two. March then holds 150.10 for group 1
    // and 7 for group 3.
    exec(c.get(), R"(
insert into service_classes (service_class, name, wire_types) values ('T', 'Телефония', 'PL'), ('I', 'Интернет', 'E');
insert into call_types (service_class, call_type, name) values ('T', 'L', 'Местные'), ('T', 'M', 'Междугородные'),
  ('T', 'I', 'Международные'), ('I', 'X', 'Трафик');
insert into accounting_types (accounting_type, name, table_name) values ('T', 'Тарифы', 'tariff_plans'),
  ('C', 'Периодические', 'CHARGE_PLANS'), ('D', 'Скидки', 'discount_plans'), ('X', 'Прочее', 'other');
insert into service_types (service_type_id, name, accounting_type, service_class) values
  (1, 'Телефон', 'T', 'T'), (2, 'Абонплата', 'C', 'T');
insert into contract_activity_types (contract_activity_type_id, name, has_operators_distinct, has_many_wires)
  values (1, 'Связь', 1, 0), (2, 'Интернет', 0, 1);
insert into client_groups (client_group_id, name) values (1, 'Важные'), (2, 'Бюджетные');
insert into contract_state_types (contract_state_id, name) values (6, 'Действует');
insert into clients (client_id, code, name, client_group_id) values (1, 'C001', 'Первый', 1), (2, 'C002', 'Второй', null);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (1, 1, 'Д-1', '2026-01-01'), (2, 2, 'Д-2', '2026-01-01'), (3, 2, 'Д-3', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, end_dt, client_group_id) values
  (1, 1, 'Группа 1', '2026-01-01', null, 2), (2, 2, 'Группа 2', '2026-01-01', '2026-02-01', null),
  (3, 3, 'Группа 3', '2026-01-01', null, null);
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values (12, 'Городская', 'RUB', 'T');
insert into tariff_plans (tariff_plan_id, name, currency, service_class) values (10, 'Базовый', 'USD', 'T');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values (12, 10, '2026-01-01');
insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class) values (5, 'Абонплаты', 'RUB', 'T');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, end_dt, qty_sum, currency, note) values
  (51, 5, '2026-01-01', '2026-03-31', 100, null, 'льгота'),
  (52, 5, '2026-04-01', null, 200, 'RUB', null);
insert into services (service_group_id, service_type_id, begin_dt, table_id, subtable_id, currency) values
  (1, 1, '2026-01-01', 12, 10, 'RUB');
insert into accounts (account_id, client_id, contract_id, currency) values (1, 1, 1, 'RUB'), (2, 2, 2, 'RUB');
insert into joper (account_id, amount) values (1, 10);
insert into joper (account_id, amount, bill_id) values (2, 5, 77);
insert into doc_types (doc_type_id, name) values (1, 'Счёт'), (2, 'Акт');
insert into numerators (numerator_id, obj_type, doc_type_id, prefix, last_value) values
  (1, 2, null, 'Б-', 0), (2, 1, null, 'К-', 100);
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9003, 3, 2, '2026-01-01', 'RUB');
insert into bill_entry_types (bill_entry_type_id, name) values (1, 'Услуги связи');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id) values (1, 1);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (1, 1, 1);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values (1, 1, 1), (1, 1, 2);
insert into soper (service_id, oper_dt, oper_kind, amount)
select s.service_id, v.dt, 'T', v.amount
  from services s join (values (1, timestamp '2026-03-05', 100.10), (1, '2026-03-20', 50), (3, '2026-03-10', 7),
                               (3, '2026-04-02', 9)) v(grp, dt, amount) on v.grp = s.service_group_id;
insert into www_users (login, password, plain_password, contract_id, service_group_id) values
  ('u1', 'x', 'secret1', 2, null), ('u2', 'y', 'secret2', 2, 2), ('u3', 'z', null, 1, 1);
)");
}

inline void Sql(const std::string &s)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), s);
}

class ClientsDM : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The tests change parameters, features, plans and bills of the seed: each begins from
        // the template.
        bvxtest::renewTestDatabase();
        // The seed uses fixed ids, so it needs the renewed database, where they are still free.
        Seed();
        TbvxClassRegistry::Register<TestMainForm>("TfrmMain");
        dm = std::make_unique<TestDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // These caches are static and outlive a test, so values of the one before would otherwise
        // carry over.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
    }
    void TearDown() override
    {
        // gtest calls TearDown even when an ASSERT ended SetUp, and dm is null if that happened
        // before it was made.
        if (!dm)
            return;
        // A test may end inside a transaction, after a failed ASSERT for example; it is closed
        // while there is still a connection.
        if (dm->DBConnection() && dm->DBConnection()->InTransaction())
            dm->DBConnection()->Rollback();
        dm->FreeDictionary();
        dm->FreeConnection();
        dm.reset();
        TbvxClassRegistry::UnregisterClass("TfrmMain");
        FreeGlobalConfig();
    }
    // Replaces the parameter together with its type, so repeated calls leave one row with the last
    // value. The value is deleted before its type and inserted after it, and the type takes its
    // category from the one coded SYSTEM.
    void Param(const std::string &code, const std::string &value)
    {
        Sql("delete from global_params where param_code = '" + code + "'; delete from parameter_types where param_code = '"
            + code + "';"
            " insert into parameter_types (param_code, param_category_id, name) select '" + code
            + "', param_category_id, 'x' from parameter_categories where code = 'SYSTEM';"
              " insert into global_params (param_code, value) values ('" + code + "', '" + value + "');");
        TbvxGlobalParams::Reset();
    }
    // A feature that is off has no row at all rather than a row with 0, and the delete also lets a
    // feature be switched on twice.
    void Feature(const std::string &name, bool on)
    {
        Sql("delete from client_side_features where name = '" + name + "';"
            + (on ? " insert into client_side_features (name, value) values ('" + name + "', '1');" : std::string()));
        TbvxFeatures::Reset();
    }
    QTemporaryDir home;
    std::unique_ptr<TestDM> dm;
};

