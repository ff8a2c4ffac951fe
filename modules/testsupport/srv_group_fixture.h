/*
 * Gives each service group test freshly seeded rows, a running data module and scripted replies to
 * dialogs. SetUp seeds first, then starts the module and fills the groups container, so the
 * container reads the new rows; TearDown stops the module but leaves the rows for the next Seed to
 * delete. Q and Sql work beside the module on connections of their own. Answers and Choice swap a
 * global handler for their lifetime and put the old one back, so nested guards must end in reverse
 * order.
 */
#pragma once
// The rows the service group tests work on, the data module over the test database, and the
// answers the tests give to questions and to the choice of client objects.
//
// Client 9301 has contracts 9301 and 9302 (the second's activity type allows the classes T and
// I); group 9301 of contract 9301 has the sub-group 9302 and a service; group 9303 belongs to
// contract 9302; client 9302 (an agent) has group 9304. Package 9301 holds one detail of service
// type 9301; templates: 9301 with a service line, 9302 with only a package, 9303 empty.

#include "client_objects_dm.h"
#include "contracts/srv_group_dialogs.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "clientcard/contracts_list_routines.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

namespace sgtest {

// Reads one value straight from the database, past the module's containers. The connection is
// separate, so changes the module has not committed yet do not show.
inline std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

inline void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// Can run before every test on the same database: it deletes the test rows in the 9300 to 9399
// range and inserts them again. Shared lookup rows such as currency RUB are only added when
// missing, while activity type 9301 is set back to 'TI' even when it exists.
inline void Seed()
{
    // The order of the deletes matters: www_users rows are partly found through client_wires, so
    // once the wires were gone that subquery would match nothing. Groups are also matched by
    // contract, which catches those a test created under ids outside the range. The parent of
    // group 9302 is set by an update after both groups exist. Packages 9303 and 9304 are then
    // marked as option and obsolete, so the tests have one of each kind beside the ordinary ones.
    Sql(R"(
delete from www_users where contract_id between 9300 and 9399 or service_group_id between 9300 and 9399
  or wire_id in (select wire_id from client_wires where service_group_id between 9300 and 9399);
delete from client_wires where service_group_id between 9300 and 9399;
delete from outer_sgroups where service_group_id between 9300 and 9399 or par_service_group_id between 9300 and 9399;
delete from service_group_packages where service_group_id between 9300 and 9399
  or service_group_id in (select service_group_id from service_groups where contract_id between 9300 and 9399);
delete from www_users where contract_id between 9300 and 9399
  or service_group_id in (select service_group_id from service_groups where contract_id between 9300 and 9399)
  or wire_id in (select wire_id from client_wires where service_group_id in
                 (select service_group_id from service_groups where contract_id between 9300 and 9399));
delete from client_wires where service_group_id in (select service_group_id from service_groups where contract_id between 9300 and 9399);
delete from services where service_group_id in (select service_group_id from service_groups where contract_id between 9300 and 9399);
delete from service_groups where contract_id between 9300 and 9399;
delete from client_contracts where client_id between 9300 and 9399;
delete from clients where client_id between 9300 and 9399;
delete from abonement_types where abonement_type_id between 9300 and 9399;
delete from tmpl_headers where tmpl_header_id between 9300 and 9399;
delete from tariff_packages where tariff_package_id between 9300 and 9399;
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония'), ('I', 'Интернет'), ('X', 'Прочее')
  on conflict do nothing;
insert into accounting_types (accounting_type, name) values ('A', 'Абонентская плата') on conflict do nothing;
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (9301, 'Номер', 'T', 'A'), (9302, 'Порт', 'I', 'A') on conflict do nothing;
insert into contract_activity_types (contract_activity_type_id, name, service_classes) values (9301, 'Связь', 'TI')
  on conflict (contract_activity_type_id) do update set service_classes = 'TI';
insert into service_group_types (service_group_type_id, name, service_class) values (9301, 'Офисная', 'T'), (9302, 'Сетевая', 'I')
  on conflict do nothing;
insert into zone_groups (zone_group_id, name) values (9301, 'Зоны-1'), (9302, 'Зоны-2') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id) values
  (9301, 'СГ-1', 'Группы', '2026-01-01', 1), (9302, 'СГ-АГ', 'Агент', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt, contract_activity_type_id) values
  (9301, 9301, 'Г-1', '2026-01-01', null), (9302, 9301, 'Г-2', '2026-02-01', 9301), (9303, 9302, 'А-1', '2026-01-01', null);
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class, zone_group_id) values
  (9301, 9301, 'Офис', '2026-01-01', 'T', 9301), (9302, 9301, 'Склад', '2026-01-01', 'T', 9302),
  (9303, 9302, 'Филиал', '2026-02-01', 'I', null), (9304, 9303, 'Агентская', '2026-01-01', 'T', null);
update service_groups set inner_par_service_group_id = 9301 where service_group_id = 9302;
update service_groups set service_group_type_id = 9301, remark = 'Основной офис' where service_group_id = 9301;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) values
  (9301, 9301, 9301, '2026-01-01', 'RUB', 77);
insert into tariff_packages (tariff_package_id, name, zone_group_id) values
  (9301, 'Пакет Т', 9301), (9302, 'Пакет Зоны-2', 9302), (9303, 'Опция', null), (9304, 'Старый', null);
update tariff_packages set is_option = 1 where tariff_package_id = 9303;
update tariff_packages set is_obsolete = 1 where tariff_package_id = 9304;
insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, service_type_id, accounting_type, _currency)
  values (9301, 9301, 9301, 'A', 'RUB'), (9302, 9301, 9302, 'A', 'RUB');
insert into abonement_types (abonement_type_id, name, tariff_package_id) values (9301, 'Годовой', 9301);
insert into tmpl_headers (tmpl_header_id, name, note) values
  (9301, 'Шаблон: офис', 'Телефон офиса'), (9302, 'Шаблон: пакет', null), (9303, 'Шаблон: пустой', null);
insert into tmpl_sg_names (tmpl_sg_name_id, tmpl_header_id, service_class, name, tariff_package_id, tp_begin_dt, tp_end_dt)
  values (9301, 9301, 'T', 'Телефон', null, '2026-03-01', '2026-12-31'), (9302, 9302, 'T', 'По пакету', 9301, null, null),
         (9303, 9303, 'T', 'Пусто', null, null, null);
insert into tmpl_details (tmpl_detail_id, tmpl_sg_name_id, service_type_id, plan_group_id, subtable_id) values
  (9301, 9301, 9301, null, null), (9302, 9301, 9302, null, null);
)");
}

// The questions answered in order (the last answer repeats) while it lives; the texts are kept.
// Errors shown by the program's exception handler are kept too (Shown).
struct Answers
{
    QStringList Texts;
    QList<int> Given;
    TMessageBoxHandler Old;
    // Constructed before the constructor's body and destroyed after the destructor's, so it
    // encloses the whole time the handler is swapped.
    bvxtest::SinkGuard Sink{IDOK};
    // Question texts come first and those from Boxes::seen after them, whatever order they
    // appeared in, so a test should not read the sequence across the two sources from this list.
    QStringList Shown() const
    {
        QStringList all = Texts;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            all << r.Text;
        return all;
    }
    // The handler captures this, so the object has to stay where it was built until its destructor
    // takes the handler out.
    explicit Answers(QList<int> A) : Given(std::move(A))
    {
        Old = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            Texts << r.Text;
            // The text is appended first, so the size is at least 1 and the index never negative.
            // With Given = {mrYes, mrNo} the first box gets index min(1, 2) - 1 = 0, the second 1,
            // and the third min(3, 2) - 1 = 1 again, so mrNo repeats. An empty list answers mrOk.
            return Given.isEmpty() ? mrOk : Given[qMin<int>(Texts.size(), Given.size()) - 1];
        });
    }
    ~Answers() { SetMessageBoxHandler(Old); }
};

// The choice of client objects answered with fixed ids while it lives; the requests are kept.
struct Choice
{
    QList<TEntitySelectRequest> Seen;
    std::function<bool(QWidget *, TEntitySelectRequest &)> Old;
    explicit Choice(QList<qint64> Ids, QString Name = QString())
    {
        Old = SelectClientEntities;
        SelectClientEntities = [this, Ids, Name](QWidget *, TEntitySelectRequest &R) {
            // Copied before the answer is written, so Seen keeps the request as the caller made
            // it.
            Seen << R;
            R.Checked = Ids;
            R.CheckedName = Name;
            // Reports the choice as made even when Ids is empty; this guard has no way to play a
            // cancelled choice.
            return true;
        };
    }
    ~Choice() { SelectClientEntities = Old; }
};

class SrvGroupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Seed();
        objtest::StartDM();
        // Emptied after StartDM, so neither a value left by an earlier test nor one set during the
        // start stays in force.
        TbvxPermissions::ObjectFeatureCheck() = {};
        // Needs the live module, hence after StartDM. A test that wants a refusal calls it again
        // with false.
        objtest::SetRebillAnswer(true);
        groups = CurrentDatabase()->FindContainer(u"service_groups"_qs);
        ASSERT_NE(groups, nullptr);
        // Groups 9301 to 9304 belong to contracts 9301 to 9303 and pass this filter; groups of the
        // database's other contracts do not.
        groups->SQLCheckUp(true, true, u"sg.contract_id between 9300 and 9399"_qs);
    }
    // Also correct when SetUp stopped at the home check, since StopDM returns at once if no module
    // was started.
    void TearDown() override { objtest::StopDM(); }

    // A global parameter for the test (empty value: none).
    static void Param(const std::string &code, const std::string &value)
    {
        // The old value is deleted before its type and the new type inserted before its value, so
        // a value row is not left without its type in between. The type takes its category from
        // the row with code 'SYSTEM'. Nothing here is undone at TearDown: a parameter stays in the
        // database until Param is called for it with an empty value.
        Sql("delete from global_params where param_code = '" + code + "'; delete from parameter_types where param_code = '"
            + code + "';"
            + (value.empty() ? std::string()
                             : " insert into parameter_types (param_code, param_category_id, name) select '" + code
                                   + "', param_category_id, 'x' from parameter_categories where code = 'SYSTEM';"
                                     " insert into global_params (param_code, value) values ('" + code + "', '" + value + "');"));
        // Drops what was read before, so the running module does not go on with the old value.
        TbvxGlobalParams::Reset();
    }

    TbuRecord Group(qint64 Id)
    {
        // Starts as null because the result of Locate is not checked: a caller should test the
        // record before using it when the id may be absent.
        TbuRecord r = nullptr;
        groups->Locate(groups->FieldByName(u"service_group_id"_qs), QVariant(Id), r);
        return r;
    }

    // A member, so each test gets its own directory, and it is removed only after TearDown has
    // stopped the module.
    QTemporaryDir home;
    // Not owned: it comes from the current database's containers, so it must not be used once
    // StopDM has run.
    TbuDataContainer *groups = nullptr;
};

} // namespace sgtest
