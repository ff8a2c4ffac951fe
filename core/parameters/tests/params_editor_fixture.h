/*
 * Gives each test its own data module, a freshly seeded set of parameter types and one client with
 * known values in the test database. SetUp builds the module, reseeds the tables with plain SQL
 * and leaves the loaded client in shared members that the tests pass to the editors. Two
 * connections are in play: the module works through its own, while the query helpers read through
 * pg and so see only what the module has committed. The derived fixture adds classifier groups on
 * top of this state.
 */
#pragma once
// Custom parameters over the test database, with a data module that reads the core's metadata: a
// category of client parameters of every kind, a client with values, and a group of classifiers.
#include "parameters/change_info.h"
#include "session/change_client_sql.h"
#include "parameters/classifier_element_editor.h"
#include "parameters/classifiers.h"
#include "parameters/custom_params.h"
#include "parameters/entity_params.h"
#include "parameters/register_parameters.h"

#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "containers/xml_text_reader.h"
#include "session/session.h"
#include "ui/auto_edit.h"
#include "ui/cell_editing.h"
#include "ui/data_module.h"
#include "ui/data_wrappers.h"
#include "ui/period_selector.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <tuple>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <cmath>

// The using declaration makes the inherited SetConnection public, so the test module can hand over
// a connection that is already open.
class TParamsTestConnection : public TBrovix3Connection
{
public:
    using TBrovixConnection::SetConnection;
};

// Replaces the steps of the data module that depend on the surroundings: its names, the source of
// the metadata and the way it connects.
class TParamsTestDM : public TbvxDataModule
{
public:
    QString GetRegistryKey() override { return QStringLiteral("\\Software\\Korvald\\Brovix3\\bxParamsTest"); }
    QString GetAppName() override { return QStringLiteral("Brovix3.ParamsTest"); }
    // ConnectToDatabase casts Connection() to this class without a check, so the type created here
    // and the type in that cast must be changed together.
    std::unique_ptr<TBrovix3Connection> NewConnection() override { return std::make_unique<TParamsTestConnection>(); }
    void LoadDictionary() override
    {
        // The metadata is read from the source tree, so the tests follow the current core.xml. The
        // parsed document is kept in the member because both loads below use it, the definitions
        // first and the data after them.
        FXMLDocument = LoadXMLFile(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(FXMLDocument.get(), Database(), true, false, QString());
        LoadPreloadedData(FXMLDocument.get(), Database(), QString());
    }
    bool ConnectToDatabase() override
    {
        // No login takes place: an open test connection is put in directly and marked as
        // connected.
        static_cast<TParamsTestConnection *>(Connection())->SetConnection(bvxtest::makeConn(), QString(), crConnected);
        return true;
    }
};

// Results come back as text, so tests compare counts with strings such as "4" and booleans with
// "t".
inline std::string Q(PGconn *c, const std::string &sql)
{
    return bvxtest::scalar(c, sql);
}

class ParamsEditorDb : public ::testing::Test
{
protected:
    // Clears what earlier tests left before seeding, so a test does not depend on how the previous
    // one ended. Dependent rows go first: parameter types before their categories, and those
    // before the category type. Among the seeded types T_REQ is required without a default, T_DEF
    // is required with one, and T_HIDDEN is marked hidden.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        dm = std::make_unique<TParamsTestDM>();
        // The global DM must point to this module before the steps below. The connection object is
        // created before the dictionary is loaded, and the database is connected last.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        pg = bvxtest::connectTestDb();
        // One category type of client parameters with a parameter of every kind the tests use.
        bvxtest::exec(pg.get(),
                      "delete from lg_history; delete from client_params; delete from client_contacts;"
                      // The filters the tests add would hide parameters from the tests after them.
                      "delete from custom_param_filters where custom_param_table_id between 9100 and 9199;"
                      "delete from custom_param_tables where custom_param_table_id between 9100 and 9199;"
                      "delete from client_classifiers; delete from classifiers; delete from category_type_tables where category_type = 'T';"
                      "delete from list_type_code_values; delete from list_type_codes;"
                      "delete from parameter_types where param_category_id in (select param_category_id from parameter_categories where category_type = 'T');"
                      "delete from parameter_categories where category_type = 'T'; delete from category_types where category_type = 'T';"
                      "insert into category_types (category_type, name) values ('T', 'Тестовые');"
                      "insert into category_type_tables (category_type, table_name) values ('T', 'client_params');"
                      "insert into parameter_categories (category_type, name, code) values ('T', 'Общие', 'TST');"
                      "insert into list_type_codes (value_type_code, name, is_multy) values ('COLORS', 'Цвета', 1);"
                      "insert into list_type_code_values values ('COLORS', 'R', 'Красный'), ('COLORS', 'G', 'Зелёный');"
                      "insert into parameter_types (param_code, param_category_id, name, value_type, required, def_value,"
                      "  value_type_code, is_hidden, position)"
                      " select v.code, c.param_category_id, v.name, v.vt, v.req, v.def, v.ltc, v.hid, v.pos"
                      "   from parameter_categories c,"
                      "        (values ('T_REQ', 'Обязательный', 'C', 1, null, null, 0, 1),"
                      "                ('T_NUM', 'Число', 'I', 0, null, null, 0, 2),"
                      "                ('T_DATE', 'Дата', 'D', 0, null, null, 0, 3),"
                      "                ('T_MONEY', 'Сумма', '$', 0, null, null, 0, 4),"
                      "                ('T_FLAG', 'Признак', 'B', 0, null, null, 0, 5),"
                      "                ('T_LIST', 'Цвет', 'U', 0, null, 'COLORS', 0, 6),"
                      "                ('T_DEF', 'С умолчанием', 'C', 1, 'нет', null, 0, 7),"
                      "                ('T_HIDDEN', 'Скрытый', 'C', 0, null, null, 1, 8))"
                      "        as v(code, name, vt, req, def, ltc, hid, pos)"
                      "  where c.category_type = 'T';"
                      "insert into lg_table_fields values ('CLIENT_PARAMS', 'VALUE') on conflict do nothing;");
        // Other clients may remain in the table, so the generated id is kept and the later queries
        // are limited to it.
        client = std::stoll(Q(pg.get(), "insert into clients (name) values ('Ромашка') returning client_id"));
        // T_REQ and T_DEF get no row on purpose: the tests need a required parameter that is
        // missing and one that can take its default.
        bvxtest::exec(pg.get(), "insert into client_params (client_id, param_code, value) values (" + std::to_string(client)
                                    + ", 'T_NUM', '12'), (" + std::to_string(client) + ", 'T_DATE', '01.02.2026'), ("
                                    + std::to_string(client) + ", 'T_HIDDEN', 'тайна')");
        clients = dm->Database()->GetContainer(QStringLiteral("clients"));
        clients->SQLCheckUp(QStringLiteral("client_id = ") + QString::number(client));
        // Exactly one row must have been loaded before index 0 is taken.
        ASSERT_EQ(clients->Records()->Count(), 1);
        record = (*clients->Records())[0];
    }
    // A test may end with a transaction open, for instance after a Save that does not commit, so
    // it is rolled back before the dictionary, the connection and finally the module are released.
    void TearDown() override
    {
        if (dm && dm->DBConnection() && dm->DBConnection()->InTransaction())
            dm->DBConnection()->Rollback();
        dm->FreeDictionary();
        dm->FreeConnection();
        dm.reset();
    }
    // Returns the first row with the code, or null if the editor does not offer the parameter.
    // When a parameter has several rows, a test has to walk EditorRecords itself.
    TbuRecord Row(TEntityParamsEditor *E, const char *Code)
    {
        for (TbuRecord r : *E->EditorRecords())
            if (E->Text(r, "param_code") == QLatin1String(Code))
                return r;
        return nullptr;
    }
    std::string Stored(const char *Code)
    {
        return Q(pg.get(), "select coalesce(string_agg(value, ',' order by value), '<none>') from client_params where client_id = "
                               + std::to_string(client) + " and param_code = '" + Code + "'");
    }

    // Declared first and therefore destroyed last, so the directory outlives the module and the
    // connections.
    QTemporaryDir home;
    bvxtest::SinkGuard sink{IDOK};
    std::unique_ptr<TParamsTestDM> dm;
    bvxtest::PGconnPtr pg;
    qint64 client = 0;
    TbuDataContainer *clients = nullptr;
    // Points into the clients container, which belongs to the module's database, so it must not be
    // used after TearDown resets dm.
    TbuRecord record = nullptr;
};

// Adds three classifier groups to the client fixture: a required one of single choice, one
// excluded for the entity 'c', and one whose flags can be combined.
class ClassifierLinksDb : public ParamsEditorDb
{
protected:
    // The base must run first: it deletes all classifiers, which would remove these rows, and it
    // creates the pg and dm used here.
    void SetUp() override
    {
        ParamsEditorDb::SetUp();
        // A single-choice required group "Сегмент" with two values, a group excluded for clients,
        // and a free group of flags.
        bvxtest::exec(pg.get(),
                      "insert into classifiers (classifier_id, parent_classifier_id, name, position, disjoint_childs, required, exclude_entities) values"
                      " (9001, null, 'Сегмент', 1, 1, 1, null), (9002, 9001, 'Корпоративный', 1, 1, 0, null),"
                      " (9003, 9001, 'Частный', 2, 1, 0, null),"
                      " (9010, null, 'Только группам', 2, 0, 0, 'c'), (9011, 9010, 'Элемент', 1, 1, 0, null),"
                      " (9020, null, 'Отметки', 3, 0, 0, null), (9021, 9020, 'VIP', 1, 1, 0, null),"
                      " (9022, 9020, 'Должник', 2, 1, 0, null)");
        // The rows were inserted past the module, so its container is invalidated to make it read
        // them.
        dm->Database()->GetContainer(QStringLiteral("classifiers"))->Invalidate();
    }
    std::string Links()
    {
        return Q(pg.get(), "select coalesce(string_agg(classifier_id::text, ',' order by classifier_id), '') from client_classifiers where client_id = "
                               + std::to_string(client));
    }
};

