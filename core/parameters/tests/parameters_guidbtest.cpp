// Custom parameters, classifiers and change history over the test database, with a data module
// that reads the core's metadata: value types, the editor's load/check/save round trip, the value
// cell editors, classifier links, the history frame and the pages of the generated record editor.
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

namespace {

class TParamsTestConnection : public TBrovix3Connection
{
public:
    using TBrovixConnection::SetConnection;
};

class TParamsTestDM : public TbvxDataModule
{
public:
    QString GetRegistryKey() override { return QStringLiteral("\\Software\\Korvald\\Brovix3\\bxParamsTest"); }
    QString GetAppName() override { return QStringLiteral("Brovix3.ParamsTest"); }
    std::unique_ptr<TBrovix3Connection> NewConnection() override { return std::make_unique<TParamsTestConnection>(); }
    void LoadDictionary() override
    {
        FXMLDocument = LoadXMLFile(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(FXMLDocument.get(), Database(), true, false, QString());
        LoadPreloadedData(FXMLDocument.get(), Database(), QString());
    }
    bool ConnectToDatabase() override
    {
        static_cast<TParamsTestConnection *>(Connection())->SetConnection(bvxtest::makeConn(), QString(), crConnected);
        return true;
    }
};

std::string Q(PGconn *c, const std::string &sql)
{
    return bvxtest::scalar(c, sql);
}

class ParamsEditorDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        dm = std::make_unique<TParamsTestDM>();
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
        client = std::stoll(Q(pg.get(), "insert into clients (name) values ('Ромашка') returning client_id"));
        bvxtest::exec(pg.get(), "insert into client_params (client_id, param_code, value) values (" + std::to_string(client)
                                    + ", 'T_NUM', '12'), (" + std::to_string(client) + ", 'T_DATE', '01.02.2026'), ("
                                    + std::to_string(client) + ", 'T_HIDDEN', 'тайна')");
        clients = dm->Database()->GetContainer(QStringLiteral("clients"));
        clients->SQLCheckUp(QStringLiteral("client_id = ") + QString::number(client));
        ASSERT_EQ(clients->Records()->Count(), 1);
        record = (*clients->Records())[0];
    }
    void TearDown() override
    {
        if (dm && dm->DBConnection() && dm->DBConnection()->InTransaction())
            dm->DBConnection()->Rollback();
        dm->FreeDictionary();
        dm->FreeConnection();
        dm.reset();
    }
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

    QTemporaryDir home;
    bvxtest::SinkGuard sink{IDOK};
    std::unique_ptr<TParamsTestDM> dm;
    bvxtest::PGconnPtr pg;
    qint64 client = 0;
    TbuDataContainer *clients = nullptr;
    TbuRecord record = nullptr;
};

} // namespace

TEST(ParamsValueTypes, LettersAndValidity)
{
    struct Case
    {
        const char *name;
        const char *value;
        QChar letter;
        const char *code;
        bool valid;
    };
    const Case cases[] = {
        {"money two decimals", "10.25", u'$', "X", true},
        {"money three decimals", "10.255", u'$', "X", false},
        {"money whole", "10", u'$', "X", true},
        {"money exponent", "1e3", u'$', "X", false},
        {"money huge exact", "123456789012345678.01", u'$', "X", true},
        {"bool word", "true", u'B', "X", false},
        {"bool one", "1", u'B', "X", true},
        {"integer", "42", u'I', "X", true},
        {"integer text", "4x", u'I', "X", false},
        {"integer id past 32 bits", "9000000000", u'I', "X", true},
        {"date", "31.12.2026", u'D', "X", true},
        {"date wrong", "31.13.2026", u'D', "X", false},
        {"period", "01.01.2026-31.01.2026", u'P', "X", true},
        {"period open end", "01.01.2026-", u'P', "X", false},
        {"email code", "not-an-address", u'C', "EMAIL", false},
        {"email code case", "not-an-address", u'C', "Email", true},
        {"email list", "a@b.ru, Иван <c@d.org>", u'C', "EMAIL", true},
        {"inn", "7707083893", u'#', "X", true},
        {"inn bad digit", "7707083894", u'#', "X", false},
        {"empty is valid", "", u'I', "X", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidParamValue(QString::fromUtf8(c.value), ParamValueType(c.letter, QString::fromLatin1(c.code))), c.valid);
    }
    EXPECT_EQ(ParamValueTypeOf(u'E'), 15);
    EXPECT_EQ(ParamValueTypeOf(u'?'), 0);
}

TEST_F(ParamsEditorDb, DefinitionsPerEntityTable)
{
    QStringList tables;
    TCustomParamsIterator::IterateCustomParamsEntities(
        QString(), [&](int K, TbuRecord R, bool &) {
            if (K == 0)
                tables << dm->Database()->GetContainer(QStringLiteral("_custom_params_entities"))->FieldByName(u"params_table_name")->AsString(R);
        },
        false);
    EXPECT_EQ(tables, QStringList{QStringLiteral("global_params")});

    QStringList codes;
    TCustomParamsIterator::IterateCustomParamsEntities(
        QStringLiteral("clients"),
        [&](int K, TbuRecord R, bool &) {
            if (K == 4)
                codes << dm->Database()->GetContainer(QStringLiteral("parameter_types"))->FieldByName(u"param_code")->AsString(R);
        },
        true);
    EXPECT_TRUE(codes.contains(QStringLiteral("T_REQ")));
    EXPECT_TRUE(codes.contains(QStringLiteral("T_HIDDEN"))) << "the walk visits hidden types; callers skip them";

    // A kind without a row gives no editor and a nil editor is harmless.
    TbuDataContainer *currencies = dm->Database()->GetContainer(QStringLiteral("currencies"));
    QWidget tab;
    TEntityParamsEditor *none = TEntityParamsEditor::CreateOnTabSheet(nullptr, &tab, currencies);
    EXPECT_EQ(none, nullptr);
    TEntityParamsEditor::Load(none, record);
    TEntityParamsEditor::Check(none);
    TEntityParamsEditor::Save(none, record, false);
    QString a, b;
    EXPECT_FALSE(TEntityParamsEditor::GetParamValue(none, QStringLiteral("T_NUM"), a, b));
    EXPECT_EQ(TEntityParamsEditor::RecordsCount(none), 0);
}

TEST_F(ParamsEditorDb, LoadCheckSaveRoundTrip)
{
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    ASSERT_TRUE(e);
    e->Load(record);
    EXPECT_EQ(Row(e.get(), "T_HIDDEN"), nullptr) << "a hidden parameter is never offered";
    ASSERT_TRUE(Row(e.get(), "T_NUM"));
    EXPECT_EQ(e->Text(Row(e.get(), "T_NUM"), "v_value"), QStringLiteral("12"));

    // A required parameter without value and without default stops the check; one with a
    // default takes it.
    EXPECT_THROW(e->Check(), EParamRequired);

    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("есть")));
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_NUM"), QStringLiteral("13")));
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_DATE"), QString()));
    QString oldV, newV;
    EXPECT_TRUE(e->GetParamValue(QStringLiteral("T_NUM"), oldV, newV));
    EXPECT_EQ(oldV, QStringLiteral("12"));
    EXPECT_EQ(newV, QStringLiteral("13"));
    EXPECT_NO_THROW(e->Check());
    EXPECT_EQ(e->Text(Row(e.get(), "T_DEF"), "v_value"), QStringLiteral("нет"));

    // Inside a card the save does not commit: a rollback leaves the stored values as they were.
    TbuDBConnection *db = dm->DBConnection();
    e->Save(record, false);
    EXPECT_TRUE(db->InTransaction() || db->InWriteTransaction());
    db->Rollback();
    EXPECT_EQ(Stored("T_NUM"), "12");

    e->Load(record);
    e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("есть"));
    e->SetParamValue(QStringLiteral("T_NUM"), QStringLiteral("13"));
    e->SetParamValue(QStringLiteral("T_DATE"), QString());
    e->Check();
    e->Save(record, true);
    EXPECT_EQ(Stored("T_REQ"), "есть");
    EXPECT_EQ(Stored("T_NUM"), "13");
    EXPECT_EQ(Stored("T_DATE"), "<none>");
    EXPECT_EQ(Stored("T_DEF"), "нет");
    EXPECT_EQ(Stored("T_HIDDEN"), "тайна") << "values the user may not see stay untouched";

    // Saving again what is stored writes nothing (no change in the history).
    const std::string before = Q(pg.get(), "select count(*) from lg_history");
    e->Load(record);
    e->Save(record, true);
    EXPECT_EQ(Q(pg.get(), "select count(*) from lg_history"), before);
}

TEST_F(ParamsEditorDb, PasswordValuesAreStoredEncryptedAndNeverLogged)
{
    bvxtest::exec(pg.get(), "insert into parameter_types (param_code, param_category_id, name, value_type, position)"
                            " select 'T_PASS', param_category_id, 'Пароль', '*', 9 from parameter_categories where category_type = 'T'");
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    ASSERT_TRUE(e);
    e->Load(record);
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("есть")));
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_PASS"), QStringLiteral("Секрет-1")));
    e->Save(record, true);
    const std::string stored = Stored("T_PASS");
    EXPECT_EQ(stored.rfind("{enc}", 0), 0u) << stored;
    EXPECT_EQ(stored.find("Секрет"), std::string::npos);
    EXPECT_EQ(Q(pg.get(), "select bvx_secret_decrypt(value) from client_params where param_code = 'T_PASS'"), "Секрет-1");

    // Loaded and saved again unchanged, the stored form stays as it is; a new value replaces it.
    e->Load(record);
    e->Save(record, true);
    EXPECT_EQ(Stored("T_PASS"), stored);
    e->Load(record);
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_PASS"), QStringLiteral("Секрет-2")));
    e->Save(record, true);
    EXPECT_EQ(Q(pg.get(), "select bvx_secret_decrypt(value) from client_params where param_code = 'T_PASS'"), "Секрет-2");

    // The history has each change, masked.
    EXPECT_EQ(Q(pg.get(), "select count(*) from lg_history where pre_value like '%Секрет%' or new_value like '%Секрет%' "
                          "or pre_value like '{enc}%' or new_value like '{enc}%'"),
              "0");
    EXPECT_EQ(Q(pg.get(), "select string_agg(coalesce(pre_value, '-') || '>' || new_value, ' ' order by lg_history_id) "
                          "from lg_history where table_field_name = 'CLIENT_PARAMS.VALUE' and pk_ids like '%|T_PASS'"),
              "->******** ********>********");

    // The web logins' reset password: kept encrypted, its digest made in the database.
    bvxtest::exec(pg.get(), "delete from global_params where param_code = 'www_users_password_on_reset';"
                            "insert into global_params (param_code, value) values ('www_users_password_on_reset', 'Reset-1')");
    EXPECT_EQ(Q(pg.get(), "select count(*) from global_params where value like '%Reset-1%'"), "0");
    EXPECT_EQ(Q(pg.get(), "select www_reset_password_digest() = md5('Reset-1')"), "t");
    bvxtest::exec(pg.get(), "delete from global_params where param_code = 'www_users_password_on_reset'");
}

TEST_F(ParamsEditorDb, ANewEntityMadeAsACopyTakesTheValuesAsNewRows)
{
    const qint64 copy = std::stoll(Q(pg.get(), "insert into clients (name) values ('Копия') returning client_id"));
    TbuRecord pending = clients->UserInsert();
    clients->SetUserOrigRecord(record);
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(pending);
    EXPECT_EQ(e->Text(Row(e.get(), "T_NUM"), "v_value"), QStringLiteral("12"));
    e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("z"));
    e->Save(copy, true);
    clients->UserCancel();
    EXPECT_EQ(Q(pg.get(), "select string_agg(param_code || '=' || value, ',' order by param_code) from client_params where client_id = "
                              + std::to_string(copy)),
              "T_DATE=01.02.2026,T_NUM=12,T_REQ=z");
    EXPECT_EQ(Stored("T_NUM"), "12") << "the source keeps its rows";
    EXPECT_EQ(Stored("T_HIDDEN"), "тайна") << "a value nobody sees is not copied (nor written again)";
}

TEST_F(ParamsEditorDb, SaveForIdListAddsEveryValueToEveryEntity)
{
    const qint64 c2 = std::stoll(Q(pg.get(), "insert into clients (name) values ('Лютик') returning client_id"));
    const qint64 c3 = std::stoll(Q(pg.get(), "insert into clients (name) values ('Ландыш') returning client_id"));
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(QVariant());
    e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("x"));
    e->SetParamValue(QStringLiteral("T_NUM"), QStringLiteral("7"));
    // T_DEF is empty here (its default is taken only by the check).
    e->SaveForIdList({c2, c3}, true);
    EXPECT_EQ(Q(pg.get(), "select count(*) from client_params where client_id in (" + std::to_string(c2) + ", "
                              + std::to_string(c3) + ")"),
              "4");
    // Again with another value: a parameter of one value is replaced, not given a second one.
    e->SetParamValue(QStringLiteral("T_NUM"), QStringLiteral("8"));
    e->SaveForIdList({c2, c3}, true);
    EXPECT_EQ(Q(pg.get(), "select string_agg(value, ',' order by client_id) from client_params where param_code = 'T_NUM' "
                          "and client_id in (" + std::to_string(c2) + ", " + std::to_string(c3) + ")"),
              "8,8");
    // A value from a date ends the one in force the day before and keeps it.
    e->SetParamValue(QStringLiteral("T_NUM"), QStringLiteral("9"));
    e->EditorBuffer()->FieldByName(u"v_begin_dt")->SetAsVariant(Row(e.get(), "T_NUM"),
                                                                 QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
    e->SaveForIdList({c2}, true);
    EXPECT_EQ(Q(pg.get(), "select string_agg(value || ':' || coalesce(to_char(begin_date, 'YYYY-MM-DD'), '-') || ':' "
                          "|| coalesce(to_char(end_date, 'YYYY-MM-DD'), '-'), ',' order by value) from client_params "
                          "where param_code = 'T_NUM' and client_id = " + std::to_string(c2)),
              "8:-:2026-05-31,9:2026-06-01:-");
}

TEST_F(ParamsEditorDb, ValueKindsThroughTheCellEditors)
{
    QWidget host;
    host.resize(500, 400);
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    TframeEntityParams *frame = e->Frame();
    ASSERT_TRUE(frame);
    TGridVSTEditWrapper *w = frame->EditWrapper();
    ASSERT_TRUE(w);
    TbuField *value = e->EditorBuffer()->FieldByName(u"v_value");

    // The money rule refuses three decimals, the integer editor takes digits only.
    EXPECT_FALSE(IsValidParamValue(QStringLiteral("1.234"), Row(e.get(), "T_MONEY")));
    EXPECT_TRUE(IsValidParamValue(QStringLiteral("1.23"), Row(e.get(), "T_MONEY")));

    // After an edit the value is trimmed and the server gives its display text.
    TbuRecord flag = Row(e.get(), "T_FLAG");
    value->SetAsString(flag, QStringLiteral("  1 "));
    QString changed;
    e->OnChangeParam = [&](const QString &C, const QString &V) { changed = C + u'=' + V; };
    frame->AfterValueEdit(value, flag);
    EXPECT_EQ(e->Text(flag, "v_value"), QStringLiteral("1"));
    EXPECT_EQ(e->Text(flag, "v_display_value"), QStringLiteral("Да"));
    EXPECT_EQ(frame->ValueDisplayText(flag), QStringLiteral("Да"));
    EXPECT_EQ(changed, QStringLiteral("T_FLAG=1"));

    // A list value keeps its blanks (its raw form comes from the picker).
    TbuRecord list = Row(e.get(), "T_LIST");
    value->SetAsString(list, QStringLiteral("R;G"));
    frame->AfterValueEdit(value, list);
    EXPECT_EQ(e->Text(list, "v_value"), QStringLiteral("R;G"));
}

TEST_F(ParamsEditorDb, AnIntegerCellTakesEvery64BitIdAndSavesItExactly)
{
    QWidget host;
    host.resize(500, 400);
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("есть")));
    TframeEntityParams *frame = e->Frame();
    TGridVSTEditWrapper *w = frame->EditWrapper();
    ASSERT_TRUE(w);
    host.show();
    QApplication::processEvents();
    TbuRecord num = Row(e.get(), "T_NUM");
    auto open = [&]() -> QLineEdit * {
        frame->vstData->setFocus();
        w->SelectNode(w->NodeOfRecord(num));
        frame->vstData->SetFocusedColumn(w->FindColumn(QStringLiteral("v_value"))->Index());
        if (!frame->vstData->EditNode(frame->vstData->FocusedNode(), frame->vstData->FocusedColumn()))
            return nullptr;
        for (QLineEdit *l : frame->vstData->findChildren<QLineEdit *>())
            if (l->isVisible())
                return l;
        return nullptr;
    };

    // Typed key by key: what the cell keeps.
    const struct
    {
        const char *typed, *kept;
    } cases[] = {
        {"2147483648", "2147483648"},                   // past 32 bits
        {"9223372036854775807", "9223372036854775807"}, // the largest id
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775808", "922337203685477580"}, // the digit past 64 bits is refused
        {"12a3.5", "1235"},
    };
    for (const auto &c : cases) {
        QLineEdit *ed = open();
        ASSERT_TRUE(ed) << c.typed;
        ed->selectAll();
        ed->del();
        QTest::keyClicks(ed, QString::fromLatin1(c.typed));
        EXPECT_EQ(ed->text().toStdString(), c.kept) << c.typed;
        frame->vstData->CancelEditNode();
        QApplication::processEvents();
    }

    QLineEdit *ed = open();
    ASSERT_TRUE(ed);
    ed->selectAll();
    ed->del();
    QTest::keyClicks(ed, QStringLiteral("9007199254740993")); // no double holds it
    QTest::keyClick(ed, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(frame->vstData->IsEditing());
    EXPECT_EQ(e->Text(num, "v_value"), QStringLiteral("9007199254740993"));
    // The grid's edit leaves no second row over the stored value: the save updates it, and
    // nothing deletes it again.
    e->Check();
    e->Save(record, true);
    EXPECT_EQ(Stored("T_NUM"), "9007199254740993");
}

TEST_F(ParamsEditorDb, AnEditedCellIsTrimmedAlsoWhenItsTypeKeepsBlanks)
{
    bvxtest::exec(pg.get(), "insert into parameter_types (param_code, param_category_id, name, value_type, no_trim, position)"
                            " select v.code, param_category_id, v.name, v.vt, 1, v.pos from parameter_categories,"
                            " (values ('T_PADDED', 'С пробелами', 'C', 9), ('T_NOTE', 'Заметка', 'M', 10)) as v(code, name, vt, pos)"
                            " where category_type = 'T'");
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    TframeEntityParams *frame = e->Frame();
    ASSERT_TRUE(frame);
    TbuField *value = e->EditorBuffer()->FieldByName(u"v_value");
    const QString nbsp(QChar(0xA0));
    const struct
    {
        const char *code;
        QString typed, kept;
    } cases[] = {
        {"T_PADDED", QStringLiteral("  код 7 "), QStringLiteral("код 7")},
        {"T_NOTE", nbsp + QStringLiteral("строка\n"), QStringLiteral("строка")},
        {"T_REQ", QStringLiteral("  есть") + nbsp, QStringLiteral("есть")},
    };
    for (const auto &c : cases) {
        TbuRecord r = Row(e.get(), c.code);
        ASSERT_TRUE(r) << c.code;
        value->SetAsString(r, c.typed);
        frame->AfterValueEdit(value, r);
        EXPECT_EQ(e->Text(r, "v_value"), c.kept) << c.code;
    }
    e->Save(record, true);
    for (const auto &c : cases)
        EXPECT_EQ(Stored(c.code), c.kept.toStdString()) << c.code;
}

TEST_F(ParamsEditorDb, AddValueClosesTheOpenPeriodAndStartsTheNextOne)
{
    bvxtest::exec(pg.get(), "update client_params set begin_date = current_date - 10 where param_code = 'T_NUM'");
    bvxtest::exec(pg.get(), "update parameter_types set is_not_unique = 1 where param_code = 'T_NUM'");
    dm->Database()->GetContainer(QStringLiteral("parameter_types"))->Invalidate();
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    TframeEntityParams *frame = e->Frame();
    TbuRecord num = Row(e.get(), "T_NUM");
    frame->SetCurrentRecord(num);
    EXPECT_TRUE(frame->Allow(avNew));
    frame->acNewAsCopyExecute();
    const TDateTime today = std::floor(dm->WorkDate());
    TbuField *b = e->EditorBuffer()->FieldByName(u"v_begin_dt");
    TbuField *en = e->EditorBuffer()->FieldByName(u"v_end_dt");
    EXPECT_EQ(en->AsDatetime(num), today - 1) << "ended yesterday";
    QList<TbuRecord> rows;
    for (TbuRecord r : *e->EditorRecords())
        if (e->Text(r, "param_code") == QLatin1String("T_NUM"))
            rows << r;
    ASSERT_EQ(rows.size(), 2);
    TbuRecord added = rows[0] == num ? rows[1] : rows[0];
    EXPECT_EQ(b->AsDatetime(added), today) << "the new value begins today";

    // Deleting one of two rows removes it; the only row left is emptied instead.
    frame->SetCurrentRecord(added);
    frame->acDeleteExecute();
    int left = 0;
    for (TbuRecord r : *e->EditorRecords())
        left += e->Text(r, "param_code") == QLatin1String("T_NUM") ? 1 : 0;
    EXPECT_EQ(left, 1);
}

TEST_F(ParamsEditorDb, SaveRefusesMeetingPeriodsOfAOneValueParameterAndChangesNothing)
{
    bvxtest::exec(pg.get(), "update client_params set begin_date = date '2026-01-01' where param_code = 'T_NUM'");
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    const auto fields = [&e] {
        TswContainerBuffer *ed = e->EditorBuffer();
        return std::tuple{ed->FieldByName(u"v_value"), ed->FieldByName(u"v_begin_dt"), ed->FieldByName(u"v_end_dt")};
    };
    const auto at = [](int M, int D) { return QVariant(QDateTime(QDate(2026, M, D), QTime(0, 0))); };
    const auto none = QVariant();
    // The stored value begins on 1 January; a second value of T_NUM is added with the given
    // period after the stored one got the given end.
    struct Case
    {
        const char *What;
        QVariant FirstEnd, Begin, End;
        bool Refused;
    } cases[] = {
        {"an open first value meets any later one", none, at(3, 1), none, true},
        {"a first value ending on the day the next begins", at(3, 1), at(3, 1), none, true},
        {"a later value that begins before the first", at(3, 1), none, at(1, 15), true},
        {"a period that ends before it begins", at(2, 28), at(4, 1), at(3, 1), true},
        {"the next value begins the day after the end", at(2, 28), at(3, 1), none, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        bvxtest::exec(pg.get(), "delete from client_params where param_code = 'T_NUM' and value <> '12'");
        e->Load(record);
        const auto [value, b, en] = fields();
        e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("есть"));
        TbuRecord first = Row(e.get(), "T_NUM");
        en->SetAsVariant(first, c.FirstEnd);
        TbuRecord added = e->AddRowFor(first);
        value->SetAsString(added, QStringLiteral("14"));
        b->SetAsVariant(added, c.Begin);
        en->SetAsVariant(added, c.End);
        e->EditorBuffer()->UpdateRecord(added);
        if (c.Refused) {
            EXPECT_THROW(e->Check(), EParamPeriodsOverlap) << "the card's check refuses it before anything is written";
            EXPECT_THROW(e->Save(record, true), EParamPeriodsOverlap);
            EXPECT_EQ(Stored("T_NUM"), "12");
            EXPECT_EQ(Stored("T_REQ"), "<none>") << "nothing of the refused save is written";
        } else {
            EXPECT_NO_THROW(e->Save(record, true));
            EXPECT_EQ(Stored("T_NUM"), "12,14");
        }
    }
    // A parameter that may hold several values keeps overlapping ones.
    bvxtest::exec(pg.get(), "delete from client_params where param_code = 'T_NUM' and value <> '12';"
                            "update client_params set end_date = null where param_code = 'T_NUM';"
                            "update parameter_types set is_not_unique = 1 where param_code = 'T_NUM'");
    dm->Database()->GetContainer(QStringLiteral("parameter_types"))->Invalidate();
    e.reset(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    const auto [value, b, en] = fields();
    TbuRecord added = e->AddRowFor(Row(e.get(), "T_NUM"));
    value->SetAsString(added, QStringLiteral("14"));
    b->SetAsVariant(added, at(3, 1));
    e->EditorBuffer()->UpdateRecord(added);
    EXPECT_NO_THROW(e->Save(record, true));
    EXPECT_EQ(Stored("T_NUM"), "12,14");
}

TEST_F(ParamsEditorDb, FiltersBySelectingFieldOfTheEntity)
{
    bvxtest::exec(pg.get(), "insert into custom_param_tables (custom_param_table_id, data_table, dt_keyfieldname, param_table)"
                            " values (9100, 'clients', 'client_type_id', 'client_params');"
                            "insert into custom_param_filters values (9100, 'T_NUM', '5'), (9100, 'T_REQ', '6')");
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    EXPECT_EQ(e->FilterFieldsNames(), QStringLiteral("client_type_id"));
    TbuField *type = clients->FieldByName(u"client_type_id");
    type->SetAsInteger(record, 5);
    e->Load(record);
    EXPECT_TRUE(Row(e.get(), "T_NUM"));
    EXPECT_FALSE(Row(e.get(), "T_REQ"));
    type->SetAsInteger(record, 6);
    e->RefreshFilter(record);
    EXPECT_FALSE(Row(e.get(), "T_NUM"));
    EXPECT_TRUE(Row(e.get(), "T_REQ"));
    // Hidden rows are neither saved nor deleted: the stored T_NUM stays.
    e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("y"));
    e->Save(record, true);
    EXPECT_EQ(Stored("T_NUM"), "12");
    EXPECT_EQ(Stored("T_REQ"), "y");
}

TEST_F(ParamsEditorDb, AFilterThatCannotBeEvaluatedLeavesEveryParameterShown)
{
    // A screen's container of clients without the column "name" that a filter selects by.
    TbuDataContainer *Few = dm->Database()->CreateContainer(QStringLiteral("_clients_few"), QStringLiteral("clients"));
    Few->CreateField(QStringLiteral("client_id"), fkData, ftuInt64, TbuFieldOptions(ffuPrimaryKey), QStringLiteral("client_id"));
    Few->CreateField(QStringLiteral("client_type_id"), fkData, ftuInt64, TbuFieldOptions(), QStringLiteral("client_type_id"));
    TbuRecord R = Few->CreateRecord();
    Few->FieldByName(u"client_id")->SetAsInt64(R, client);
    Few->FieldByName(u"client_type_id")->SetAsInt64(R, 6);
    Few->AddRecord(R);
    bvxtest::exec(pg.get(), "insert into custom_param_tables (custom_param_table_id, data_table, dt_keyfieldname, param_table)"
                            " values (9101, 'clients', 'client_type_id', 'client_params'),"
                            " (9102, 'clients', 'name', 'client_params');"
                            "insert into custom_param_filters values (9101, 'T_NUM', '5')");
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, Few, QStringLiteral("client_params")));
    ASSERT_TRUE(e);
    e->Load(R);
    // The second filter cannot be read: nothing stays hidden.
    EXPECT_TRUE(Row(e.get(), "T_NUM"));
    EXPECT_TRUE(Row(e.get(), "T_REQ"));
    bool Said = false;
    for (const TMessageBoxRequest &b : bvxtest::Boxes::seen)
        Said = Said || b.Text.contains(QStringLiteral("Ошибка инициализации фильтров доп. параметров"));
    EXPECT_TRUE(Said);
}

TEST_F(ParamsEditorDb, ListAndReferenceValuesOfferTheirRows)
{
    bvxtest::exec(pg.get(), "insert into client_types (client_type_id, name) values (9701, 'Тестовый тип');"
                            "insert into list_type_codes (value_type_code, name, lk_table, lk_lkey, lk_lres, is_multy)"
                            " values ('CTYPES', 'Типы клиентов', 'client_types', 'client_type_id', 'name', 0);"
                            "insert into parameter_types (param_code, param_category_id, name, value_type, value_type_code, position)"
                            " select 'T_REF', param_category_id, 'Тип', 'L', 'CTYPES', 9 from parameter_categories where code = 'TST';"
                            "insert into parameter_types (param_code, param_category_id, name, value_type, value_type_code, position)"
                            " select 'T_BADLIST', param_category_id, 'Без типа', 'U', 'NOSUCH', 10 from parameter_categories where code = 'TST'");
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    TframeEntityParams *frame = e->Frame();
    TbuField *key = nullptr;
    bool multi = false;

    auto list = frame->ListChoices(Row(e.get(), "T_LIST"), key, multi);
    EXPECT_TRUE(multi);
    std::vector<TbuRecord> rows(list->Records()->begin(), list->Records()->end());
    EXPECT_EQ(TframeEntityParams::KeysText(key, rows).split(u';').size(), 2);

    e->OnLookupFilter = [](TbuRecord R, bool &Accept) { Accept = RecordOwner(R)->Container()->FieldByName(u"value")->AsString(R) == u"G"; };
    list = frame->ListChoices(Row(e.get(), "T_LIST"), key, multi);
    rows.assign(list->Records()->begin(), list->Records()->end());
    EXPECT_EQ(TframeEntityParams::KeysText(key, rows), QStringLiteral("G")) << "only what the screen's filter accepts";
    e->OnLookupFilter = nullptr;

    auto refs = frame->ListChoices(Row(e.get(), "T_REF"), key, multi);
    EXPECT_FALSE(multi);
    bool found = false;
    for (TbuRecord r : *refs->Records())
        found = found || key->AsString(r) == QLatin1String("9701");
    EXPECT_TRUE(found);

    EXPECT_THROW(frame->ListChoices(Row(e.get(), "T_BADLIST"), key, multi), Exception);
}

TEST_F(ParamsEditorDb, EntityParamsFrameShot)
{
    QWidget host;
    host.resize(480, 320);
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    host.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&host, QStringLiteral("entity_params_frame"));
    EXPECT_GT(e->RecordsCount(), 0);
}

// ---------------------------------------------------------------- classifiers

class ClassifierLinksDb : public ParamsEditorDb
{
protected:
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
        dm->Database()->GetContainer(QStringLiteral("classifiers"))->Invalidate();
    }
    std::string Links()
    {
        return Q(pg.get(), "select coalesce(string_agg(classifier_id::text, ',' order by classifier_id), '') from client_classifiers where client_id = "
                               + std::to_string(client));
    }
};

TEST_F(ClassifierLinksDb, LinksSavedReloadedAndRequiredRefused)
{
    QWidget host;
    auto editor = TClassifierLinksEditor::CreateFrameForClient(nullptr, &host, client);
    ASSERT_TRUE(TClassifierLinksEditor::IsInitialized(editor.get()));
    ASSERT_TRUE(editor->Init());
    TframeClassifiers *f = editor->Frame();
    EXPECT_FALSE(f->IsClassifierVisible(9010)) << "excluded for clients";
    EXPECT_TRUE(f->IsClassifierVisible(9020));

    // The required single-choice group has no value yet.
    EXPECT_THROW(editor->Check(), EFieldRequired);
    f->CheckClassifier(9002);
    f->CheckClassifier(9003);
    EXPECT_FALSE(f->IsClassifierChecked(9002)) << "single choice: the sibling goes";
    f->CheckClassifier(9021);
    f->CheckClassifier(9022);
    EXPECT_TRUE(f->IsClassifierChecked(9021)) << "a free group keeps both";
    EXPECT_NO_THROW(editor->Check());
    editor->Save(client, true);
    EXPECT_EQ(Links(), "9003,9021,9022");

    // Reloaded, the stored links are checked; unchecking one deletes its row.
    auto again = TClassifierLinksEditor::CreateFrameForClient(nullptr, &host, client);
    ASSERT_TRUE(again->Init());
    EXPECT_TRUE(again->Frame()->IsClassifierChecked(9003));
    EXPECT_TRUE(again->Frame()->IsClassifierChecked(9022));
    again->Frame()->CheckClassifier(9022, false);
    again->Save(client, true);
    EXPECT_EQ(Links(), "9003,9021");

    // Nil editors do nothing.
    TClassifierLinksEditor::Check(nullptr);
    TClassifierLinksEditor::Save(nullptr, client, true);
    EXPECT_FALSE(TClassifierLinksEditor::Init(nullptr));
}

TEST_F(ClassifierLinksDb, SavesFromOneFrameFollowTheStoredLinks)
{
    QWidget host;
    auto editor = TClassifierLinksEditor::CreateFrameForClient(nullptr, &host, client);
    ASSERT_TRUE(editor->Init());
    TframeClassifiers *f = editor->Frame();
    TbuDBConnection *db = dm->DBConnection();
    auto xmin = [&] { return Q(pg.get(), "select coalesce(string_agg(xmin::text, ','), '') from client_classifiers where client_id = " + std::to_string(client)); };

    f->CheckClassifier(9021);
    editor->Save(client, true);
    EXPECT_EQ(Links(), "9021");
    const std::string written = xmin();

    // Unchanged, a second save writes nothing: the link is not inserted again.
    EXPECT_NO_THROW(editor->Save(client, true));
    EXPECT_EQ(xmin(), written);

    // Removed and saved in the card's own transaction, as a card saves it.
    f->CheckClassifier(9021, false);
    db->StartTransaction();
    editor->Save(client, false);
    db->Commit();
    EXPECT_EQ(Links(), "");
    EXPECT_NO_THROW(editor->Save(client, true));
    EXPECT_EQ(Links(), "");

    // Checked again, it is stored again.
    f->CheckClassifier(9021);
    editor->Save(client, true);
    EXPECT_EQ(Links(), "9021");
}

TEST_F(ClassifierLinksDb, ExtraColumnChoicesOfGroupsAndParameters)
{
    std::unique_ptr<TbuDataContainer> groups;
    TClassifiersHelper::ValidateChoices(clients, groups);
    QStringList names;
    for (TbuRecord r : *groups->Records()) {
        names << groups->FieldByName(u"name")->AsString(r);
        const qint64 id = groups->FieldByName(u"classifier_id")->AsInt64(r);
        const QString base = QStringLiteral("__cf%1").arg(HashFieldName(QStringLiteral("client_classifiers:%1").arg(id)), 8, 16,
                                                          QLatin1Char('0'));
        EXPECT_EQ(groups->FieldByName(u"child_field_name")->AsString(r).toUpper(), (base + QStringLiteral("00")).toUpper());
        EXPECT_EQ(groups->FieldByName(u"child_field_ref_name")->AsString(r),
                  QStringLiteral("bvx_fmt.client_classifier(%1, %2)").arg(clients->FieldByName(u"client_id")->SQLName()).arg(id))
            << "the server function of client classifiers";
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Отметки"), QStringLiteral("Сегмент")}))
        << "groups only, and not the one excluded for clients";

    std::unique_ptr<TbuDataContainer> params;
    TCustomParamsHelper::ValidateChoices(clients, params);
    bool num = false;
    for (TbuRecord r : *params->Records()) {
        const QString code = params->FieldByName(u"param_code")->AsString(r);
        EXPECT_NE(code, QStringLiteral("T_HIDDEN"));
        if (code == QLatin1String("T_NUM")) {
            num = true;
            EXPECT_TRUE(params->FieldByName(u"child_field_name")->AsString(r).startsWith(QLatin1String("__cp")));
        }
    }
    EXPECT_TRUE(num);
}

TEST_F(ClassifierLinksDb, ClassifierTreeFrameShot)
{
    QWidget host;
    host.resize(320, 260);
    auto editor = TClassifierLinksEditor::CreateFrameForClient(nullptr, &host, client);
    ASSERT_TRUE(editor->Init());
    editor->Frame()->CheckClassifier(9002);
    host.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&host, QStringLiteral("classifier_links"));
}

// ---------------------------------------------------------------- history and the record editor

TEST_F(ClassifierLinksDb, HistoryFrameShowsAChange)
{
    // The client of a row is what the installed SQL says (the client card's module gives it in
    // a program); here a stand-in that reads the client by the key's first part.
    SetChangeClientSql({QString(), [](const QString &AKey, const QString &) {
                            return QStringLiteral("(select n.name from clients n where n.client_id::text = "
                                                  "split_part(%1, '|', 1))")
                                .arg(AKey);
                        }});
    const auto noClients = qScopeGuard([] { SetChangeClientSql({}); });
    bvxtest::exec(pg.get(), "update clients set name = 'Ромашка-2' where client_id = " + std::to_string(client));
    clients->SQLCheckUp(QStringLiteral("client_id = ") + QString::number(client));
    record = (*clients->Records())[0];
    QTabWidget tabs;
    tabs.resize(600, 300);
    TframeChangeInfo *frame = CreateChangeInfoFrame(&tabs, &tabs, clients, record, {}, QString(), true);
    ASSERT_TRUE(frame);
    EXPECT_EQ(tabs.widget(tabs.count() - 1)->objectName(), QStringLiteral("tsHistory"));
    frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    frame->Open();
    frame->Refresh();
    TbuDataContainer *h = frame->Container();
    bool found = false;
    for (TbuRecord r : *h->Records())
        if (h->FieldByName(u"new_value")->AsString(r) == QStringLiteral("Ромашка-2")) {
            found = true;
            EXPECT_EQ(h->FieldByName(u"pre_value_out")->AsString(r), QStringLiteral("Ромашка"));
            // The client is worked out from the record's key: its name as it is now.
            EXPECT_EQ(h->FieldByName(u"client")->AsString(r), QStringLiteral("Ромашка-2"));
        }
    QString boxes;
    for (const TMessageBoxRequest &b : bvxtest::Boxes::seen)
        boxes += b.Text + u'\n';
    EXPECT_TRUE(found) << frame->LastQuery().toStdString() << boxes.toStdString();

    // The period bounds the rows: today's change inside, none of them in a past month.
    const QDateTime now = QDateTime::currentDateTime();
    auto rowsWithTheChange = [&] {
        int n = 0;
        for (TbuRecord r : *h->Records())
            n += h->FieldByName(u"new_value")->AsString(r) == QStringLiteral("Ромашка-2");
        return n;
    };
    frame->Period()->SetPeriod(QDateTimeToDateTime(now.addDays(-1)), QDateTimeToDateTime(now.addDays(1)));
    frame->Refresh();
    EXPECT_GE(rowsWithTheChange(), 1) << frame->LastQuery().toStdString();
    frame->Period()->SetPeriod(QDateTimeToDateTime(now.addDays(-60)), QDateTimeToDateTime(now.addDays(-30)));
    frame->Refresh();
    EXPECT_EQ(rowsWithTheChange(), 0) << frame->LastQuery().toStdString();

    // Without the client card's SQL the history still shows, without its client.
    SetChangeClientSql({});
    frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    frame->Refresh();
    int withoutClient = 0;
    for (TbuRecord r : *h->Records())
        if (h->FieldByName(u"new_value")->AsString(r) == QStringLiteral("Ромашка-2")) {
            ++withoutClient;
            EXPECT_EQ(h->FieldByName(u"client")->AsString(r), QString());
        }
    EXPECT_GE(withoutClient, 1) << frame->LastQuery().toStdString();
    SetChangeClientSql({QString(), [](const QString &AKey, const QString &) {
                            return QStringLiteral("(select n.name from clients n where n.client_id::text = "
                                                  "split_part(%1, '|', 1))")
                                .arg(AKey);
                        }});

    // An inserting container gets no tab.
    clients->UserInsert();
    EXPECT_EQ(CreateChangeInfoFrame(&tabs, &tabs, clients, nullptr, {}, QString(), true), nullptr);
    clients->UserCancel();

    // The parameters' history: keyed by the entity and the code.
    bvxtest::exec(pg.get(), "update client_params set value = '99' where param_code = 'T_NUM' and client_id = " + std::to_string(client));
    TframeChangeInfo *params = CreateParamsChangeInfoFrame(&tabs, &tabs, dm->Database()->GetContainer(QStringLiteral("client_params")),
                                                           QString::number(client), true);
    ASSERT_TRUE(params);
    EXPECT_EQ(params->objectName(), QStringLiteral("frameChangeInfo_1"));
    params->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    params->Open();
    params->Refresh();
    bool paramFound = false;
    for (TbuRecord r : *params->Container()->Records()) {
        paramFound = paramFound || params->Container()->FieldByName(u"field_name_out")->AsString(r) == QStringLiteral("Число");
        EXPECT_EQ(params->Container()->FieldByName(u"client")->AsString(r), QStringLiteral("Ромашка-2"));
    }
    EXPECT_TRUE(paramFound) << params->LastQuery().toStdString();
}

TEST_F(ClassifierLinksDb, HistoryKeysAreTakenLiterallyAndAKeylessRecordShowsNone)
{
    // A key with "_" matches only itself, never every key of its length.
    bvxtest::exec(pg.get(), "insert into lg_history (pk_ids, table_field_name, pre_value, new_value) values "
                            "('7_|T_NUM', 'CLIENT_PARAMS.VALUE', '1', '2'), ('72|T_NUM', 'CLIENT_PARAMS.VALUE', '3', '4')");
    QTabWidget tabs;
    TframeChangeInfo *params = CreateParamsChangeInfoFrame(&tabs, &tabs, dm->Database()->GetContainer(QStringLiteral("client_params")),
                                                           QStringLiteral("7_"), true);
    ASSERT_TRUE(params);
    params->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    params->Open();
    params->Refresh();
    QStringList Keys;
    for (TbuRecord r : *params->Container()->Records())
        Keys << params->Container()->FieldByName(u"pk_ids")->AsString(r);
    EXPECT_EQ(Keys, QStringList{QStringLiteral("7_|T_NUM")}) << params->LastQuery().toStdString();

    // A record with no key has no history: the table's is never shown instead.
    TframeChangeInfo *frame = CreateChangeInfoFrame(&tabs, &tabs, clients, nullptr, {}, QString(), true);
    if (frame) {
        frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
        frame->Open();
        frame->Refresh();
        EXPECT_EQ(frame->Container()->Records()->Count(), 0) << frame->LastQuery().toStdString();
    }
}

// A period's ends: the whole last day counts, an open end takes every row however far it lies.
TEST_F(ClassifierLinksDb, HistoryPeriodTakesItsWholeLastDayAndOpenEndsHaveNoLimit)
{
    bvxtest::exec(pg.get(), "insert into lg_history (pk_ids, table_field_name, pre_value, new_value, date_change) values "
                            "('7|T_NUM', 'CLIENT_PARAMS.VALUE', 'a', 'b', timestamp '2026-03-10 23:59:59'), "
                            "('7|T_NUM', 'CLIENT_PARAMS.VALUE', 'b', 'c', timestamp '2026-03-11 00:00:00'), "
                            "('7|T_NUM', 'CLIENT_PARAMS.VALUE', 'c', 'd', timestamp '1850-01-01 00:00:00'), "
                            "('7|T_NUM', 'CLIENT_PARAMS.VALUE', 'd', 'e', timestamp '3100-01-01 00:00:00')");
    QTabWidget tabs;
    TframeChangeInfo *params = CreateParamsChangeInfoFrame(&tabs, &tabs, dm->Database()->GetContainer(QStringLiteral("client_params")),
                                                           QStringLiteral("7"), true);
    ASSERT_TRUE(params);
    params->Open();
    const auto Shown = [&](TDateTime From, TDateTime To) {
        params->Period()->SetPeriod(From, To);
        params->Refresh();
        QStringList values;
        for (TbuRecord r : *params->Container()->Records())
            values << params->Container()->FieldByName(u"new_value")->AsString(r);
        values.sort();
        return values.join(QLatin1Char(','));
    };
    const TDateTime day10 = QDateTimeToDateTime(QDateTime(QDate(2026, 3, 10), QTime(0, 0))),
                    day11 = QDateTimeToDateTime(QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
    EXPECT_EQ(Shown(day10, day10), QStringLiteral("b")) << params->LastQuery().toStdString();
    EXPECT_EQ(Shown(day11, TDateTime(0)), QStringLiteral("c,e"));
    EXPECT_EQ(Shown(TDateTime(0), day10), QStringLiteral("b,d"));
    EXPECT_EQ(Shown(TDateTime(0), TDateTime(0)), QStringLiteral("b,c,d,e"));
}

TEST_F(ClassifierLinksDb, ChangeInfoFrameShot)
{
    bvxtest::exec(pg.get(), "update clients set name = 'Ромашка-2' where client_id = " + std::to_string(client));
    QTabWidget tabs;
    tabs.resize(600, 300);
    TframeChangeInfo *frame = CreateChangeInfoFrame(&tabs, &tabs, clients, record, {}, QString(), true);
    ASSERT_TRUE(frame);
    frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    tabs.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&tabs, QStringLiteral("change_info_frame"));
}

TEST_F(ClassifierLinksDb, RecordEditorOkChecksThePagesAndSavesThemWithTheRecord)
{
    RegisterParametersClasses();
    struct Reset
    {
        ~Reset() { AutoEditPagesHook = nullptr; }
    } reset;
    clients->UserEdit(record);
    int step = 0;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TfrmAutoEdit *>(w); form && form->isVisible()) {
                auto *params = form->findChild<TframeEntityParams *>();
                auto *tree = form->findChild<TframeClassifiers *>();
                ASSERT_TRUE(params && tree);
                // Missing required values keep the editor open and write nothing.
                form->btnOk->click();
                step = form->isVisible() ? 1 : -1;
                params->Editor()->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("ok"));
                tree->CheckClassifier(9002);
                form->btnOk->click();
                return;
            }
        ADD_FAILURE() << "no editor open";
    });
    const bool ok = ShowAutoEdit(nullptr, clients, nullptr, nullptr, sqoCommit);
    EXPECT_EQ(step, 1);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
    EXPECT_EQ(Stored("T_REQ"), "ok");
    EXPECT_EQ(Links(), "9002");
}

TEST_F(ClassifierLinksDb, RecordEditorWithPagesShot)
{
    RegisterParametersClasses();
    struct Reset
    {
        ~Reset() { AutoEditPagesHook = nullptr; }
    } reset;
    clients->UserEdit(record);
    {
        TfrmAutoEdit form;
        form.Set_Container(clients);
        form._Record = clients->UserNewRecord();
        form.Prepare();
        form.show();
        form.PageControl->setCurrentWidget(form.tsEntityParams);
        QApplication::processEvents();
        bvxtest::SaveShot(&form, QStringLiteral("auto_edit_with_pages"));
    }
    clients->UserCancel();
}

TEST(ParamsHistoryKey, KeysAndLoggedDates)
{
    EXPECT_EQ(TframeChangeInfo::DateValueText(QStringLiteral("2026-03-04 05:06:07")), QStringLiteral("04.03.2026 05:06:07"));
    EXPECT_EQ(TframeChangeInfo::DateValueText(QStringLiteral("20260304")), QStringLiteral("04.03.2026"));
    EXPECT_EQ(TframeChangeInfo::DateValueText(QStringLiteral("2026")), QStringLiteral("2026"));
}

TEST_F(ClassifierLinksDb, RecordEditorShowsThePagesWhereTheTableHasThem)
{
    RegisterParametersClasses();
    struct Reset
    {
        ~Reset() { AutoEditPagesHook = nullptr; }
    } reset;
    clients->UserEdit(record);
    {
        TfrmAutoEdit form;
        form.Set_Container(clients);
        form._Record = clients->UserNewRecord();
        form.Prepare();
        QStringList tabs;
        for (int i = 0; i < form.PageControl->count(); ++i)
            if (form.PageControl->isTabVisible(i))
                tabs << form.PageControl->widget(i)->objectName();
        EXPECT_TRUE(tabs.contains(QStringLiteral("tsClassifiers"))) << tabs.join(u',').toStdString();
        EXPECT_TRUE(tabs.contains(QStringLiteral("tsEntityParams")));
        EXPECT_TRUE(tabs.contains(QStringLiteral("tsHistory")));
        EXPECT_TRUE(tabs.contains(QStringLiteral("tsParamsHistory")));
    }
    clients->UserCancel();

    TbuDataContainer *currencies = dm->Database()->GetContainer(QStringLiteral("currencies"));
    currencies->SQLCheckUp();
    TbuRecord cur = currencies->UserInsert();
    {
        TfrmAutoEdit form;
        form.Set_Container(currencies);
        form._Record = cur;
        form.Prepare();
        int visible = 0;
        for (int i = 0; i < form.PageControl->count(); ++i)
            visible += form.PageControl->isTabVisible(i) ? 1 : 0;
        EXPECT_EQ(visible, 1) << "only the main page";
    }
    currencies->UserCancel();
}

// ---------------------------------------------------------------- the classifier element editor

TEST_F(ClassifierLinksDb, ElementEditorSavesTheElementWithItsBindingAndInduction)
{
    bvxtest::exec(pg.get(), "insert into induction_paths (induction_path_id, name) values (71, 'К договорам'), "
                            "(72, 'К услугам')");
    TbuDataContainer *c = dm->Database()->GetContainer(QStringLiteral("classifiers"));
    EnsureLoaded(c);
    TbuRecord r = c->UserInsert();
    c->FieldByName(u"parent_classifier_id")->SetAsVariant(r, QVariant(qint64(9020)));
    bvxtest::Boxes::seen.clear();
    qint64 id = 0;
    {
        TfrmClassifier dlg(nullptr, c);
        EXPECT_EQ(dlg.pnlBindingEdit->text(), QStringLiteral("< все >"));
        EXPECT_EQ(dlg.pnlBindingEdit->toolTip(), QStringLiteral("Привязка элемента определяется родительским элементом"));
        ASSERT_GE(dlg.lbParents->count(), 1);
        const QStringList all = dlg.SelectedBinding();
        ASSERT_GE(all.size(), 2);
        dlg.SetBinding(all.mid(1));
        EXPECT_EQ(dlg.pnlBindingEdit->text(), QStringLiteral("< выбрано: %1 >").arg(all.size() - 1));
        EXPECT_EQ(dlg.pnlBindingEdit->toolTip(), QStringLiteral("< исключено: 1 >"));
        dlg.lblRootParentClick();
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << "a new element is made a root without a question";
        EXPECT_TRUE(c->FieldByName(u"parent_classifier_id")->IsNull(dlg.Record()));
        EXPECT_EQ(dlg.pnlInductionEdit->text(), QStringLiteral("< не выбрано >"));
        dlg.SetInduction({71, 72});
        EXPECT_EQ(dlg.pnlInductionEdit->text(), QStringLiteral("< выбрано: 2 >"));
        dlg.edName->setText(QStringLiteral("Госсектор"));
        dlg.edCode->setText(QStringLiteral("GOV"));
        dlg.chkRequired->setChecked(true);
        ASSERT_NE(dlg.Incompatibility(), nullptr);
        dlg.show();
        // The incompatibility tree loads when its page is first shown.
        dlg.PageControl->setCurrentWidget(dlg.tsIncomp);
        QApplication::processEvents();
        EXPECT_TRUE(dlg.PageControl->isTabVisible(dlg.PageControl->indexOf(dlg.tsIncomp)));
        EXPECT_TRUE(dlg.Incompatibility()->Frame()->DataLoaded());
        dlg.Incompatibility()->Frame()->CheckClassifier(9021);
        EXPECT_EQ(dlg.Incompatibility()->Frame()->CheckedClassifierIds(), QList<qint64>{9021});
        dlg.PageControl->setCurrentWidget(dlg.tsMain);
        QApplication::processEvents();
        bvxtest::SaveShot(&dlg, QStringLiteral("classifier_element_editor"));
        dlg.btnOk->click();
        QApplication::processEvents();
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << "no step of the save reported an error";
        EXPECT_EQ(c->UserEditMode(), uemNone);
        id = c->FieldByName(u"classifier_id")->AsInt64(dlg.Record());
        EXPECT_EQ(dlg.Record() != nullptr, true);
        EXPECT_EQ(Q(pg.get(), "select name || '|' || code || '|' || required || '|' || coalesce(parent_classifier_id::text, 'root') "
                              "|| '|' || exclude_entities from classifiers where classifier_id = " + std::to_string(id)),
                  "Госсектор|GOV|1|root|" + all[0].toStdString());
    }
    ASSERT_GT(id, 0);
    EXPECT_EQ(Q(pg.get(), "select string_agg(induction_path_id::text, ',' order by induction_path_id) from classifier_induction "
                          "where classifier_id = " + std::to_string(id)),
              "71,72");

    // Editing it again: a root question for an existing element, one path dropped, Cancel keeps all.
    TbuRecord saved = nullptr;
    for (TbuRecord x : *c->Records())
        if (c->FieldByName(u"classifier_id")->AsInt64(x) == id)
            saved = x;
    ASSERT_NE(saved, nullptr);
    c->UserEdit(saved);
    {
        TfrmClassifier dlg(nullptr, c);
        EXPECT_EQ(dlg.Induction(), (std::vector<qint64>{71, 72}));
        dlg.lblRootParentClick();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Сделать этот элемент корневым?"));
        dlg.SetInduction({72});
        dlg.show();
        dlg.btnCancel->click();
        QApplication::processEvents();
    }
    EXPECT_EQ(c->UserEditMode(), uemNone);
    EXPECT_EQ(Q(pg.get(), "select count(*) from classifier_induction where classifier_id = " + std::to_string(id)), "2");
}

TEST_F(ClassifierLinksDb, ABindingEditKeepsTheExclusionsOfKindsNotOfferedHere)
{
    TbuDataContainer *c = dm->Database()->GetContainer(QStringLiteral("classifiers"));
    EnsureLoaded(c);
    TbuRecord r = c->UserInsert();
    TbuField *ex = c->FieldByName(u"exclude_entities");
    ex->SetAsString(r, QStringLiteral("zz"));
    {
        TfrmClassifier dlg(nullptr, c);
        const QStringList all = dlg.SelectedBinding();
        ASSERT_GE(all.size(), 2);
        ASSERT_FALSE(all.contains(QStringLiteral("zz")));
        dlg.SetBinding(all.mid(1));
        EXPECT_EQ(ex->AsString(dlg.Record()), QStringLiteral("zz,") + all[0]);
        dlg.SetBinding(all);
        EXPECT_EQ(ex->AsString(dlg.Record()), QStringLiteral("zz")) << "every offered kind chosen again";
    }
    c->UserCancel();
}

TEST_F(ClassifierLinksDb, ElementEditorSavesNothingWhenAPartFailsAndStaysOpen)
{
    // The induction path 79 is refused by the database: the third write of the OK fails.
    bvxtest::exec(pg.get(), "insert into induction_paths (induction_path_id, name) values (79, 'Отказ');"
                            "create function refuse_path_79() returns trigger language plpgsql as $$ begin "
                            "if new.induction_path_id = 79 then raise exception 'путь отклонён'; end if; return new; end $$;"
                            "create trigger refuse_path_79 before insert on classifier_induction for each row "
                            "execute function refuse_path_79();");
    struct TDrop
    {
        PGconn *C;
        ~TDrop() { bvxtest::exec(C, "drop trigger refuse_path_79 on classifier_induction; drop function refuse_path_79();"); }
    } drop{pg.get()};
    TbuDataContainer *c = dm->Database()->GetContainer(QStringLiteral("classifiers"));
    EnsureLoaded(c);
    const int before = c->Records()->Count();
    c->UserInsert();
    bvxtest::Boxes::seen.clear();
    {
        TfrmClassifier dlg(nullptr, c);
        dlg.edName->setText(QStringLiteral("Несохранённый"));
        dlg.SetInduction({79});
        dlg.show();
        dlg.btnOk->click();
        QApplication::processEvents();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("путь отклонён")));
        EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open with what was typed";
        EXPECT_EQ(c->UserEditMode(), uemInsert);
        EXPECT_EQ(dlg.edName->text(), QStringLiteral("Несохранённый"));
        EXPECT_EQ(Q(pg.get(), "select count(*) from classifiers where name = 'Несохранённый'"), "0") << "the element went back too";
        // Without the refused path the same OK saves the element.
        dlg.SetInduction({});
        dlg.btnOk->click();
        QApplication::processEvents();
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(c->UserEditMode(), uemNone);
    }
    EXPECT_EQ(Q(pg.get(), "select count(*) from classifiers where name = 'Несохранённый'"), "1");
    EXPECT_EQ(c->Records()->Count(), before + 1) << "one row in memory, not a rolled-back one besides";
}

TEST_F(ClassifierLinksDb, DeletingAnElementNamesWhatGoesWithItAndCancelKeepsAll)
{
    // "Отметки" has two elements below it, one linked to the client.
    bvxtest::exec(pg.get(), "insert into client_classifiers (client_id, classifier_id) values (" + std::to_string(client) + ", 9021)");
    QWidget host;
    auto *f = new TframeClassifiers(&host);
    TswDataFrame::PlaceOn(f, &host);
    f->Init();
    f->Open();
    const auto Select = [&](qint64 Id) {
        for (TbuRecord r : *f->Container()->Records())
            if (f->Container()->FieldByName(u"classifier_id")->AsInt64(r) == Id)
                f->SetCurrentRecord(r);
        ASSERT_EQ(f->CurrentId(), Id);
    };
    const struct
    {
        qint64 Id;
        const char *Question;
    } cases[] = {
        {9020, "Вы действительно хотите удалить выбранный элемент вместе с дочерними элементами (2) и привязками к объектам (1)?"},
        {9021, "Вы действительно хотите удалить выбранный элемент вместе с дочерними элементами (0) и привязками к объектам (1)?"},
        {9003, "Вы действительно хотите удалить выбранный элемент?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Id);
        Select(c.Id);
        bvxtest::Boxes::answer = IDCANCEL;
        bvxtest::Boxes::seen.clear();
        f->acDelete->trigger();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QString::fromUtf8(c.Question));
    }
    EXPECT_EQ(Q(pg.get(), "select count(*) from classifiers where classifier_id between 9001 and 9022"), "8") << "Cancel deletes nothing";
    EXPECT_EQ(Links(), "9021");

    Select(9020);
    bvxtest::Boxes::answer = IDOK;
    f->acDelete->trigger();
    EXPECT_EQ(Q(pg.get(), "select count(*) from classifiers where classifier_id in (9020, 9021, 9022)"), "0");
    EXPECT_EQ(Links(), "");
}
