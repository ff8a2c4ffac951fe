// The clients program's data module started over the test database with the program's own
// metadata: its start-up steps, display settings, lookups, checks, bills, numbering and web
// password resets.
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

namespace {

using bvxtest::exec;
using bvxtest::scalar;

class TestMainForm : public TBaseForm, public TClientsMainFormRequests
{
public:
    explicit TestMainForm(QWidget *Parent = nullptr) : TBaseForm(Parent) {}
    void SetSearchFlags(const QString &Flags) override { Calls << QStringLiteral("flags:") + Flags; }
    void SetSearchStr(const QString &Text) override { Calls << QStringLiteral("search:") + Text; }
    void SetGotoObjFlag(const QString &Obj) override { Calls << QStringLiteral("gotoflag:") + Obj; }
    void GoToObj(const TGoToRec &Rec) override
    {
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
        static_cast<TestConnection *>(Connection())->SetConnection(bvxtest::makeConn(), QString(), crConnected);
        return true;
    }
};

// The rows each test needs, made in the database it begins with.
void Seed()
{
    auto c = bvxtest::connectTestDb();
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

void Sql(const std::string &s)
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
        Seed();
        TbvxClassRegistry::Register<TestMainForm>("TfrmMain");
        dm = std::make_unique<TestDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
    }
    void TearDown() override
    {
        if (!dm)
            return;
        if (dm->DBConnection() && dm->DBConnection()->InTransaction())
            dm->DBConnection()->Rollback();
        dm->FreeDictionary();
        dm->FreeConnection();
        dm.reset();
        TbvxClassRegistry::UnregisterClass("TfrmMain");
        FreeGlobalConfig();
    }
    void Param(const std::string &code, const std::string &value)
    {
        Sql("delete from global_params where param_code = '" + code + "'; delete from parameter_types where param_code = '"
            + code + "';"
            " insert into parameter_types (param_code, param_category_id, name) select '" + code
            + "', param_category_id, 'x' from parameter_categories where code = 'SYSTEM';"
              " insert into global_params (param_code, value) values ('" + code + "', '" + value + "');");
        TbvxGlobalParams::Reset();
    }
    void Feature(const std::string &name, bool on)
    {
        Sql("delete from client_side_features where name = '" + name + "';"
            + (on ? " insert into client_side_features (name, value) values ('" + name + "', '1');" : std::string()));
        TbvxFeatures::Reset();
    }
    QTemporaryDir home;
    std::unique_ptr<TestDM> dm;
};

TEST_F(ClientsDM, StartUpStepsOfTheProgram)
{
    EXPECT_EQ(dm->GetRegistryKey(), QStringLiteral("\\Software\\Korvald\\Brovix3\\Clients"));
    EXPECT_EQ(dm->GetAppName(), QStringLiteral("Brovix3.Clients"));
    EXPECT_TRUE(dm->SupportsURLCommands());
    ASSERT_NE(DBDefinition, nullptr);
    EXPECT_EQ(DBDefinition, dm->Bindings());
    EXPECT_TRUE(dm->CustomDurationOutput());
    // Without the parameter the service-group parameters take part in nothing.
    EXPECT_TRUE(dm->Bindings()->service_groups()->service_group_params().IsIgnored());
    dm->FreeDictionary();
    EXPECT_EQ(DBDefinition, nullptr);
    dm->LoadDictionary();
}

TEST_F(ClientsDM, DurationTexts)
{
    const std::pair<qint64, const char *> cases[] = {{3600, "60:00"}, {3601, "1:00:01"}, {59, "0:59"}, {75, "1:15"},
                                                     {-75, "-1:15"}, {-59, "-0:59"}, {3725, "1:02:05"}, {0, "0:00"}};
    for (const auto &[v, text] : cases)
        EXPECT_EQ(TDM::DurationText(v), QString::fromUtf8(text)) << v;
}

TEST_F(ClientsDM, DisplaySettingsFromTheSettingsStore)
{
    EXPECT_EQ(dm->DurationOutputFormat(), dofSeconds);
    EXPECT_EQ(dm->DurationFmt(), QStringLiteral("SS"));
    GlobalConfig()->WriteInteger(QStringLiteral("setup"), QStringLiteral("edDurationFormat"), 2);
    GlobalConfig()->WriteInteger(QStringLiteral("setup"), QStringLiteral("edVolumeFormat"), 1);
    dm->ConfigChanged();
    EXPECT_EQ(dm->DurationOutputFormat(), dofHours);
    EXPECT_EQ(dm->DurationFmt(), QStringLiteral("HH:MM:SS"));
    EXPECT_EQ(dm->VolumeOutputFormat(), vofMb);
    // Out of range: the current format stays.
    GlobalConfig()->WriteInteger(QStringLiteral("setup"), QStringLiteral("edDurationFormat"), 9);
    GlobalConfig()->WriteInteger(QStringLiteral("setup"), QStringLiteral("edVolumeFormat"), -3);
    dm->ConfigChanged();
    EXPECT_EQ(dm->DurationOutputFormat(), dofHours);
    EXPECT_EQ(dm->VolumeOutputFormat(), vofMb);
}

TEST_F(ClientsDM, CommandLineSearchAndGoTo)
{
    TestMainForm main;
    frmMain = &main;
    struct Case { QStringList args; QStringList calls; };
    const Case cases[] = {
        {{"-goto", "c", "5", "x"}, {"flags:", "gotoflag:c", "goto:c|5||x"}},
        {{"-goto", "s", "7", "12", "x", "y"}, {"flags:", "gotoflag:s", "goto:s|7|x,d|12"}},
        // The texts reach the main window as they are: they are values, never SQL.
        {{"-search", "1", "  O'Brien'; drop table clients; --  ", "y"},
         {"flags:1", "search:O'Brien'; drop table clients; --"}},
        {{"-search", "1", "   ", "y"}, {"flags:1"}},
    };
    for (const Case &c : cases) {
        main.Calls.clear();
        dm->ApplyCommandLineRequests(ParseInstanceArguments(c.args));
        EXPECT_EQ(main.Calls, c.calls) << c.args.join(u' ').toStdString();
    }
    frmMain = nullptr;
}

TEST_F(ClientsDM, VolumeCoefficient)
{
    Sql("delete from value_types;");
    dm->Bindings()->value_types()->__Container()->Invalidate();
    Param("use_bytes_in_kbytes", "");
    EXPECT_EQ(dm->GetVolumeCoeff(), 1024);
    Param("use_bytes_in_kbytes", "1000");
    EXPECT_EQ(dm->GetVolumeCoeff(), 1000);
    Sql("insert into value_types (value_type, name, base_conv_coeff) values ('M', 'Мб', 0.5);");
    dm->Bindings()->value_types()->__Container()->Invalidate();
    EXPECT_EQ(dm->GetVolumeCoeff(), 1024);
    Sql("update value_types set base_conv_coeff = 1000.7 where value_type = 'M'; ");
    Param("use_bytes_in_kbytes", "7");
    dm->Bindings()->value_types()->__Container()->Invalidate();
    EXPECT_EQ(dm->GetVolumeCoeff(), 1000);
}

TEST_F(ClientsDM, ReferencesBrowserFilter)
{
    TbuDataContainer tp(dm->Database(), QStringLiteral("x1"), QStringLiteral("template_params"));
    TbuDataContainer nt(dm->Database(), QStringLiteral("x2"), QStringLiteral("notification_templates"));
    bool can = true;
    dm->OnRefContAllow(&tp, can);
    EXPECT_FALSE(can);
    Feature("SEND_NOTIFICATIONS", false);
    Feature("SEND_NOTIFICATIONS_SEMI", false);
    dm->OnRefContAllow(&nt, can);
    EXPECT_FALSE(can);
    Feature("SEND_NOTIFICATIONS_SEMI", true);
    dm->OnRefContAllow(&nt, can);
    EXPECT_TRUE(can);
    dm->OnRefContAllow(dm->Bindings()->clients()->__Container(), can);
    EXPECT_TRUE(can);
}

TEST_F(ClientsDM, ReferenceLookups)
{
    QString text;
    dm->GetCallTypesForServiceClass(u'T', text);
    std::sort(text.begin(), text.end());
    EXPECT_EQ(text, QStringLiteral("ILM"));
    dm->GetCallTypesForServiceClass(u'Z', text);
    EXPECT_EQ(text, QString());
    dm->GetWireTypesForServiceClass(u'T', text);
    EXPECT_EQ(text, QStringLiteral("PL"));
    EXPECT_TRUE(dm->HasOperatorsDistinct(1));
    EXPECT_FALSE(dm->HasOperatorsDistinct(2));
    EXPECT_TRUE(dm->HasContractActivityTypeManyWires(2));
    EXPECT_FALSE(dm->HasContractActivityTypeManyWires(99));
    EXPECT_EQ(dm->GetContractActivityTypeName(2), QStringLiteral("Интернет"));
    EXPECT_EQ(dm->GetClientGroupName(2), QStringLiteral("Бюджетные"));
    EXPECT_EQ(dm->GetClientGroupName(99), QString());
    EXPECT_EQ(dm->GetClientIDBySrvGroup(3), 2);
    EXPECT_EQ(dm->GetClientIDBySrvGroup(99), 0);
    EXPECT_EQ(dm->GetContractBySrvGroup(2), 2);
    EXPECT_EQ(dm->GetClientGroupByPriority(1, 1), 1);
    EXPECT_EQ(dm->GetClientGroupByPriority(1, 2), 2);
    EXPECT_EQ(dm->GetClientGroupByPriority(1, 3), 0);
    EXPECT_EQ(dm->GetClientGroupNames(1), QStringLiteral("Бюджетные, Важные"));
}

TEST_F(ClientsDM, UniqueServiceClassesCompareWholeCharacters)
{
    TbuDataContainer *types = dm->Bindings()->service_types()->__Container();
    types->SQLCheckUp(true, true);
    // A class whose low 8 bits equal those of "T" (U+0154) must not list "T".
    TbuDataContainer probe(dm->Database(), QStringLiteral("probe_classes"));
    probe.CreateField(QStringLiteral("c"), fkData, ftuChar);
    probe.AddRecord({QString(QChar(0x0154))});
    probe.AddRecord({QStringLiteral("I")});
    QStringList names;
    QList<int> codes;
    dm->GetUniqueServiceClasses(probe.Records(), probe.FieldByName(u"c"), names, codes);
    EXPECT_EQ(names, QStringList{QStringLiteral("Интернет")});
    EXPECT_EQ(codes, QList<int>{'I'});
}

TEST_F(ClientsDM, ClientAddressCaption)
{
    TbuField *field = dm->Bindings()->clients()->__Container()->FieldByName(u"legal_address_str");
    const QString own = dm->GetClientAddressCaption(field, nullptr);
    EXPECT_FALSE(own.isEmpty());
    EXPECT_FALSE(own.contains(u'&'));
    Param("cap.clients.legal_address_str", "Юр. адрес");
    EXPECT_EQ(dm->GetClientAddressCaption(field, nullptr), QStringLiteral("Юр. адрес"));
}

TEST_F(ClientsDM, TableIdIsTwoWholeNumbers)
{
    qint32 table = -1, sub = -1;
    // Sub-table 10 stays 10 (a number packed into a fraction read it back as 1).
    EXPECT_TRUE(dm->GetTableId(u'T', 1, 1, table, sub));
    EXPECT_EQ(table, 12);
    EXPECT_EQ(sub, 10);
    EXPECT_FALSE(dm->GetTableId(u'T', 2, 1, table, sub));
    EXPECT_EQ(table, 0);
    EXPECT_EQ(sub, 0);
}

TEST_F(ClientsDM, AccountOperations)
{
    EXPECT_TRUE(dm->AccountHasOperations(1, false, otContract));
    EXPECT_FALSE(dm->AccountHasOperations(1, true, otContract));
    EXPECT_TRUE(dm->AccountHasOperations(2, true, otAccount));
    EXPECT_FALSE(dm->AccountHasOperations(3, false, otAccount));
    // Kinds without accounts answer false instead of running an unfinished query.
    for (TbvxObjectType t : {otClient, otServiceGroup, otWire, otBill})
        EXPECT_FALSE(dm->AccountHasOperations(1, false, t)) << t;
}

TEST_F(ClientsDM, EndedServiceGroup)
{
    Feature("service_groups_period_strict", false);
    EXPECT_FALSE(dm->SrvGrEndDtLessThanDate(2, nullptr));
    Feature("service_groups_period_strict", true);
    EXPECT_TRUE(dm->SrvGrEndDtLessThanDate(2, nullptr));
    EXPECT_FALSE(dm->SrvGrEndDtLessThanDate(1, nullptr)) << "no end date";
    EXPECT_FALSE(dm->SrvGrEndDtLessThanDate(99, nullptr));
}

TEST_F(ClientsDM, DuplicateServices)
{
    TbuDataContainer *services = dm->Bindings()->services()->__Container();
    TbuRecord rec = services->CreateRecord(rimDefault);
    services->FieldByName(u"service_group_id")->SetAsInteger(rec, 1);
    services->FieldByName(u"service_type_id")->SetAsInteger(rec, 1);
    services->FieldByName(u"table_id")->SetAsInteger(rec, 12);
    services->FieldByName(u"subtable_id")->SetAsInteger(rec, 10);
    Feature("CHECK_DUPLICATE_SERVICES", true);
    {
        Param("check_duplicate_services", "2");
        bvxtest::SinkGuard boxes(IDNO);
        EXPECT_TRUE(dm->CheckDuplicateServices(rec, nullptr, nullptr));
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
    }
    {
        Param("check_duplicate_services", "1");
        bvxtest::SinkGuard boxes(IDNO);
        EXPECT_FALSE(dm->CheckDuplicateServices(rec, nullptr, nullptr));
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        const QString text = bvxtest::Boxes::seen[0].Text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Услуга \"Телефон\" имеет дубликаты по ссылке на тарифный план "
                                                   "\"Городская \\ Базовый\"")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("в группе услуг \"Группа 1\" договора \"Д-1\" клиента \"C001\"")))
            << text.toStdString();
    }
    {
        bvxtest::SinkGuard boxes(IDYES);
        EXPECT_TRUE(dm->CheckDuplicateServices(rec, nullptr, nullptr));
    }
    services->FieldByName(u"subtable_id")->SetAsInteger(rec, 11);
    {
        bvxtest::SinkGuard boxes(IDNO);
        EXPECT_TRUE(dm->CheckDuplicateServices(rec, nullptr, nullptr)) << "another plan is no duplicate";
    }
    services->DestroyRecord(rec);
}

TEST_F(ClientsDM, PlanKindsAndInformation)
{
    EXPECT_EQ(dm->GetPlanTypeForAccType(u'T'), ttTariffPlan);
    EXPECT_EQ(dm->GetPlanTypeForAccType(u'C'), ttChargePlan);
    EXPECT_EQ(dm->GetPlanTypeForAccType(u'X'), ttNone);
    EXPECT_EQ(dm->GetPlanTypeForServiceType(2), ttChargePlan);
    EXPECT_EQ(dm->GetPlanTypeForServiceType(0), ttNone);
    EXPECT_EQ(dm->GetPlanGroupName(ttTariffPlan, 12), QStringLiteral("Городская"));
    EXPECT_EQ(dm->GetPlanGroupCurr(ttTariffPlan, 12), QStringLiteral("USD"));
    EXPECT_EQ(dm->GetPlanGroupCurr(ttChargePlan, 5), QStringLiteral("RUB"));

    TPlanInfo none = dm->GetPlanInfo(u'T', 0, 0, false);
    EXPECT_EQ(none.PlanType, ttNone);
    EXPECT_TRUE(none.Name.isEmpty());
    TPlanInfo tariff = dm->GetPlanInfo(u'T', 12, 10, false);
    EXPECT_EQ(tariff.PlanType, ttTariffPlan);
    EXPECT_EQ(tariff.Name, QStringLiteral("Городская \\ Базовый"));
    EXPECT_EQ(tariff.Currency, QStringLiteral("USD"));
    EXPECT_EQ(tariff.ServiceClass, QChar(u'T'));
    TPlanInfo gone = dm->GetPlanInfo(u'T', 99, 0, false);
    EXPECT_EQ(gone.PlanType, ttNone);
    EXPECT_EQ(gone.Name, QStringLiteral("План был удалён!"));
    TPlanInfo forced = dm->GetPlanInfo(u'T', 99, 10, true);
    EXPECT_EQ(forced.PlanType, ttTariffPlan);
    EXPECT_EQ(forced.Name, QStringLiteral("Базовый"));
    TPlanInfo charge = dm->GetPlanInfo(u'C', 5, 51, false);
    EXPECT_EQ(charge.PlanType, ttChargePlan);
    EXPECT_TRUE(charge.Name.startsWith(QStringLiteral("Абонплаты \\ "))) << charge.Name.toStdString();
    EXPECT_TRUE(charge.Name.endsWith(QStringLiteral(";100.00;льгота"))) << charge.Name.toStdString();
}

TEST_F(ClientsDM, DateRangeOfAPlanGroup)
{
    TbuDataContainer *plans = dm->Bindings()->charge_plans()->__Container();
    const TDateTime may1 = QDateTimeToDateTime(QDateTime(QDate(2026, 5, 1), QTime()));
    TDateTime begin = may1, end = 0;
    {
        bvxtest::SinkGuard boxes(IDCANCEL);
        EXPECT_TRUE(dm->CheckCorrectDateRange(plans, QStringLiteral("charge_plan_group_id"), 5, begin, end, QString()));
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_EQ(end, 0);
        // Plans that all end on 31 March: asked, and on OK the end follows them.
        EXPECT_FALSE(dm->CheckCorrectDateRange(plans, QStringLiteral("charge_plan_id"), 51, begin, end, QString()));
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.startsWith(QStringLiteral("Период действия группы планов\r\n")));
    }
    bvxtest::SinkGuard boxes(IDOK);
    EXPECT_TRUE(dm->CheckCorrectDateRange(plans, QStringLiteral("charge_plan_id"), 51, begin, end, QString()));
    EXPECT_EQ(DateTimeToQDateTime(end).date(), QDate(2026, 3, 31));
}

TEST_F(ClientsDM, PlanCategoriesWithoutCategory)
{
    std::unique_ptr<TbuDataContainer> cats;
    dm->AddNoCategory(cats, false);
    ASSERT_TRUE(cats);
    EXPECT_EQ(cats->Records()->Count(), 4) << "one row per accounting type";
    TbuRecord common = cats->CreateRecord(rimDefault);
    cats->FieldByName(u"plan_category_id")->SetAsInteger(common, 7);
    cats->FieldByName(u"name")->SetAsString(common, QStringLiteral("Общая"));
    cats->AddRecord(common);
    dm->AddNoCategory(cats, true);
    EXPECT_EQ(cats->Records()->Count(), 4 + 1 + 4);
    TbuRecord r = nullptr;
    ASSERT_TRUE(cats->Locate(QStringLiteral("plan_category_id;accounting_type"),
                             std::initializer_list<QVariant>{0, QStringLiteral("C")}, r));
    EXPECT_EQ(cats->FieldByName(u"name")->GetAsString(r), QStringLiteral("(Без категории)"));
    EXPECT_EQ(cats->FieldByName(u"plan_category_accounting_type")->GetAsString(r), QStringLiteral("0C"));
}

TEST_F(ClientsDM, BillsForTwoContractsOnceAndNumbered)
{
    const TDateTime from = QDateTimeToDateTime(QDateTime(QDate(2026, 3, 1), QTime()));
    const TDateTime to = QDateTimeToDateTime(QDateTime(QDate(2026, 3, 31), QTime()));
    TPKIntArray ids;
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(dm->MakeBills(ids, from, to, to, {1, 2}, {1, 3}, false, QStringLiteral("all"), nullptr, nullptr,
                                  nullptr, true, QString(), 0));
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    }
    ASSERT_EQ(ids.size(), 2);
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select string_agg(contract_id || ':' || total_sum || ':' || bill_number, ' ' order by bill_id)"
                              " from bills"),
              "1:150.10:Б-1 3:7.00:Б-2");
    EXPECT_EQ(scalar(c.get(), "select count(*) from soper where bill_entry_id is null"), "1") << "April stays";
    // A second run for the same period makes nothing new.
    TPKIntArray again{99};
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(dm->MakeBills(again, from, to, to, {1}, {1, 3}, false, QStringLiteral("all"), nullptr, nullptr,
                                  nullptr, true, QString(), 0));
    }
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(scalar(c.get(), "select count(*) from bills"), "2");
    // Calculation mode keeps nothing.
    const TDateTime aprFrom = QDateTimeToDateTime(QDateTime(QDate(2026, 4, 1), QTime()));
    const TDateTime aprTo = QDateTimeToDateTime(QDateTime(QDate(2026, 4, 30), QTime()));
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(dm->MakeBills(again, aprFrom, aprTo, aprTo, {1}, {3}, true, QStringLiteral("all"), nullptr, nullptr,
                                  nullptr, false, QString(), 0));
    }
    EXPECT_EQ(again.size(), 1);
    EXPECT_EQ(scalar(c.get(), "select count(*) from bills"), "2");
}

TEST_F(ClientsDM, BillMakingLeavesTheCallersWorkAlone)
{
    TbuDBConnection *db = dm->DBConnection();
    db->StartTransaction();
    bvxtest::execute(*db, QStringLiteral("update clients set remark = 'pending' where client_id = 2"));
    TPKIntArray ids;
    bvxtest::SinkGuard boxes(IDOK);
    EXPECT_FALSE(dm->MakeBills(ids, 0, 0, 0, {1}, {3}, false, QStringLiteral("all"), nullptr, nullptr, nullptr, false,
                               QString(), 0));
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("незавершённая транзакция")));
    EXPECT_TRUE(db->InTransaction()) << "the caller's transaction is still open";
    db->Rollback();
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select coalesce(remark, '') from clients where client_id = 2"), "");
}

TEST_F(ClientsDM, NumberingContracts)
{
    Ttbclient_contracts *cc = dm->Bindings()->client_contracts();
    cc->__Container()->SQLCheckUp(true, true);
    QList<TbuRecord> list;
    for (int id : {2, 3}) {
        TbuRecord r = nullptr;
        ASSERT_TRUE(cc->__Container()->Locate(QStringLiteral("contract_id"), std::initializer_list<QVariant>{id}, r));
        list << r;
    }
    {
        bvxtest::SinkGuard boxes(IDCANCEL);
        EXPECT_FALSE(NumerateContracts(dm.get(), list, dm->ShowNumerationProblems));
    }
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select count(contract_no) from client_contracts"), "0");
    {
        bvxtest::SinkGuard boxes(IDOK);
        EXPECT_TRUE(NumerateContracts(dm.get(), list, dm->ShowNumerationProblems));
    }
    EXPECT_EQ(scalar(c.get(), "select string_agg(contract_no, ' ' order by contract_id) from client_contracts"),
              "К-101 К-102");
    // The marked-contracts check declines: nothing stays.
    dm->ShowNumerationProblems = [] { return false; };
    {
        bvxtest::SinkGuard boxes(IDOK);
        EXPECT_FALSE(NumerateContracts(dm.get(), list, dm->ShowNumerationProblems));
    }
    EXPECT_EQ(scalar(c.get(), "select string_agg(contract_no, ' ' order by contract_id) from client_contracts"),
              "К-101 К-102");
    dm->ShowNumerationProblems = nullptr;
    // Without a numerator the error names the contract.
    Sql("delete from numerators where obj_type = 1;");
    {
        bvxtest::SinkGuard boxes(IDOK);
        EXPECT_FALSE(NumerateContracts(dm.get(), list, dm->ShowNumerationProblems));
        ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("при нумерации договоров Д-2")))
            << bvxtest::Boxes::seen.last().Text.toStdString();
    }
    Sql("insert into numerators (numerator_id, obj_type, prefix, last_value) values (2, 1, 'К-', 102);");
}

TEST_F(ClientsDM, WebPasswordResets)
{
    auto c = bvxtest::connectTestDb();
    {
        // An empty reset value is refused and changes nothing.
        Param("www_users_password_on_reset", "");
        bvxtest::SinkGuard boxes(IDOK);
        EXPECT_FALSE(WWWResetPasswords(dm.get(), wrkContract, 2, nullptr));
        ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("при сбросе пароля Web-пользователей договора")))
            << bvxtest::Boxes::seen.last().Text.toStdString();
        EXPECT_EQ(scalar(c.get(), "select string_agg(password, ' ' order by login) from www_users"), "x y z");
    }
    Param("www_users_password_on_reset", "Reset-1");
    {
        bvxtest::SinkGuard boxes(IDCANCEL);
        EXPECT_FALSE(WWWResetPasswords(dm.get(), wrkContract, 2, nullptr));
    }
    EXPECT_EQ(scalar(c.get(), "select string_agg(password, ' ' order by login) from www_users"), "x y z");
    {
        bvxtest::SinkGuard boxes(IDOK);
        EXPECT_TRUE(WWWResetPasswords(dm.get(), wrkContract, 2, nullptr));
    }
    EXPECT_EQ(scalar(c.get(), "select count(*) from www_users where password = md5('Reset-1') and plain_password is null"
                              " and contract_id = 2"),
              "2");
    EXPECT_EQ(scalar(c.get(), "select password || coalesce(plain_password, '') from www_users where login = 'u3'"), "z");
    {
        bvxtest::SinkGuard boxes(IDOK);
        EXPECT_TRUE(WWWResetPasswords(dm.get(), wrkSrvGroup, 1, nullptr));
    }
    EXPECT_EQ(scalar(c.get(), "select password = md5('Reset-1') from www_users where login = 'u3'"), "t");
    // An id past 32 bits never reaches the contract of its low bits (1); the result says whether
    // its own logins were reset.
    Sql("insert into client_contracts (contract_id, client_id, ident, begin_dt) values (4294967297, 1, 'Д-4', '2026-01-01');"
        "insert into www_users (login, password, contract_id) values ('u4', 'w', 4294967297);");
    Param("www_users_password_on_reset", "Reset-2");
    bool reset = false;
    {
        bvxtest::SinkGuard boxes(IDOK);
        reset = WWWResetPasswords(dm.get(), wrkContract, 4294967297, nullptr);
    }
    EXPECT_EQ(scalar(c.get(), "select password = md5('Reset-1') from www_users where login = 'u3'"), "t");
    EXPECT_EQ(scalar(c.get(), "select (password = md5('Reset-2'))::text from www_users where login = 'u4'"),
              reset ? "true" : "false");
}

TEST_F(ClientsDM, ClientExportFilterDescription)
{
    Sql("insert into contract_types (contract_type_id, name) values (3, 'Y') on conflict do nothing;");
    EXPECT_EQ(FormatClientExportFilter(QString()), QString());
    EXPECT_EQ(FormatClientExportFilter(QStringLiteral("name=x\nname_filter_entity=2\ntype=3")),
              QStringLiteral("имя: x, объект: договор, тип: Y"));
    EXPECT_EQ(FormatClientExportFilter(QStringLiteral("client_groups=98,99")), QStringLiteral("группа клиентов: "));
    EXPECT_EQ(FormatClientExportFilter(QStringLiteral("client_groups=2,1\r\nservice_classes=TI")),
              QStringLiteral("группа клиентов: Бюджетные, Важные, класс услуг: Телефония, Интернет"));
    EXPECT_EQ(FormatClientExportFilter(QStringLiteral("name_filter_entity=42\ntype=3")),
              QStringLiteral("объект: , тип: "));
}

} // namespace

namespace {

TEST_F(ClientsDM, StatisticsTypesOneRowPerNameAndNoKeyTwice)
{
    Sql("insert into stat_types (stat_type, name, service_classes, value_types, accounting_types) values"
        " ('a', 'A/B', 'T/I', null, 'T'), ('b', 'C/D/E', 'T/T', 'S', null), ('c', 'F', null, null, null);");
    dm->CheckUpStatTypesEx();
    Ttbstat_types_ex *ex = dm->Bindings()->stat_types_ex();
    QStringList rows;
    for (int i = 0; i < ex->__Records()->Count(); ++i) {
        const TbuRecord r = (*ex->__Records())[i];
        rows << QStringLiteral("%1:%2:%3:%4:%5")
                    .arg(ex->stat_type().GetAsChar(r))
                    .arg(ex->name().GetAsWString(r))
                    .arg(ex->service_class().IsNull(r) ? QStringLiteral("-") : QString(ex->service_class().GetAsChar(r)))
                    .arg(ex->value_type().IsNull(r) ? QStringLiteral("-") : QString(ex->value_type().GetAsChar(r)))
                    .arg(ex->accounting_type().IsNull(r) ? QStringLiteral("-") : QString(ex->accounting_type().GetAsChar(r)));
    }
    // b: D repeats class T and is left out; E has no class token and gets none.
    EXPECT_EQ(rows, (QStringList{"a:A:T:-:T", "a:B:I:-:-", "b:C:T:S:-", "b:E:-:-:-", "c:F:-:-:-"}));
}

} // namespace

namespace {

TEST_F(ClientsDM, ServicesFromATariffPackage)
{
    Sql("insert into tariff_packages (tariff_package_id, name) values (1, 'Пакет'), (2, 'Сломанный');"
        "insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, service_type_id,"
        " accounting_type, table_id, end_dt, _currency) values"
        " (1, 1, 1, 'T', 12, null, null), (2, 1, 2, 'C', 5, '2020-01-01', 'RUB'), (3, 1, 1, 'C', 99, null, null),"
        " (4, 2, 1, 'T', null, null, 'RUB'), (5, 2, 999, 'T', null, null, 'RUB');");
    auto c = bvxtest::connectTestDb();
    TbuDataContainer *services = dm->Bindings()->services()->__Container();
    const int before = services->Records()->Count();
    // Only active details: the ended one makes nothing; the one without a currency is skipped.
    ASSERT_TRUE(dm->GenerateSrvGroupServicesByTariffPackage(3, 1, 0, 0, nullptr, true, nullptr));
    // 9003 is the charged service of the bills' rows, not one of the package's.
    EXPECT_EQ(scalar(c.get(), "select string_agg(service_type_id || ':' || currency, ' ') from services"
                              " where service_group_id = 3 and service_id <> 9003"),
              "1:USD");
    EXPECT_EQ(services->Records()->Count(), before + 1);

    // A run that fails on its second detail leaves nothing behind, here or in the database.
    EXPECT_ANY_THROW(dm->GenerateSrvGroupServicesByTariffPackage(2, 2, 0, 0, nullptr, false, nullptr));
    EXPECT_EQ(services->Records()->Count(), before + 1);
    EXPECT_EQ(scalar(c.get(), "select count(*) from services where service_group_id = 2"), "0");
    // Inside the caller's transaction the failure takes back only the run's own rows.
    TbuDBConnection *db = dm->DBConnection();
    db->StartTransaction();
    bvxtest::execute(*db, QStringLiteral("update clients set remark = 'kept' where client_id = 2"));
    EXPECT_ANY_THROW(dm->GenerateSrvGroupServicesByTariffPackage(2, 2, 0, 0, nullptr, false, nullptr));
    ASSERT_TRUE(db->InTransaction());
    db->Commit();
    EXPECT_EQ(scalar(c.get(), "select remark from clients where client_id = 2"), "kept");
    EXPECT_EQ(scalar(c.get(), "select count(*) from services where service_group_id = 2"), "0");
    EXPECT_EQ(services->Records()->Count(), before + 1);

    // Fill mode completes a given service from the first detail that fits it.
    TbuRecord rec = services->CreateRecord(rimDefault);
    Ttbservices *sv = dm->Bindings()->services();
    sv->service_type_id().SetAsInteger(rec, 2);
    EXPECT_FALSE(dm->GenerateSrvGroupServicesByTariffPackage(1, 1, 0, 0, rec, true, nullptr)) << "the C detail ended";
    EXPECT_TRUE(dm->GenerateSrvGroupServicesByTariffPackage(1, 1, 0, 0, rec, false, nullptr));
    EXPECT_EQ(sv->currency().Field()->GetAsString(rec), QStringLiteral("RUB"));
    EXPECT_EQ(sv->service_group_id().GetAsInteger(rec), 1);
    services->DestroyRecord(rec);
}

TEST_F(ClientsDM, ServicesFromATariffPackageForIdsBeyond32Bits)
{
    const qint64 big = qint64(1) << 40;
    // The duplicate check, on as a site may have it, reads the group's id whole too.
    Feature("CHECK_DUPLICATE_SERVICES", true);
    Param("check_duplicate_services", "1");
    Sql(QStringLiteral("insert into service_groups (service_group_id, contract_id, name, begin_dt) values "
                       "(%1, 3, 'Большая', '2026-01-01');"
                       "insert into tariff_packages (tariff_package_id, name) values (%2, 'Большой');"
                       "insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, service_type_id,"
                       " accounting_type, table_id, end_dt, _currency) values (%3, %2, 1, 'T', null, null, 'RUB');")
            .arg(big)
            .arg(big + 1)
            .arg(big + 2)
            .toUtf8()
            .constData());
    ASSERT_TRUE(dm->GenerateSrvGroupServicesByTariffPackage(big, big + 1, 0, 0, nullptr, false, nullptr));
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), QStringLiteral("select string_agg(service_type_id || ':' || currency, ' ') from services"
                                             " where service_group_id = %1")
                                  .arg(big)
                                  .toStdString()),
              "1:RUB");
    Ttbservices *sv = dm->Bindings()->services();
    TbuRecordSet *rows = sv->__Records();
    int mine = 0;
    for (int i = 0; i < rows->Count(); ++i)
        mine += sv->service_group_id().GetAsInteger((*rows)[i]) == big;
    EXPECT_EQ(mine, 1);
}

} // namespace

namespace {

TEST_F(ClientsDM, ServiceGroupsFromATemplate)
{
    Sql("insert into tmpl_headers (tmpl_header_id, name) values (1, 'Шаблон');"
        "insert into tmpl_sg_names (tmpl_sg_name_id, tmpl_header_id, par_tmpl_sg_name_id, service_class, name) values"
        " (1, 1, null, 'T', 'Верх'), (2, 1, 1, 'T', 'Первая'), (3, 1, 1, 'T', 'Вторая');"
        "insert into tmpl_details (tmpl_sg_name_id, service_type_id, plan_group_id, subtable_id, is_active) values"
        " (1, 1, 12, 10, 1);"
        "select setval('service_groups_seq', 100);");
    auto c = bvxtest::connectTestDb();
    const TDateTime may1 = QDateTimeToDateTime(QDateTime(QDate(2026, 5, 1), QTime()));
    TbuDataContainer *groups = dm->Bindings()->service_groups()->__Container();
    TbuDataContainer *services = dm->Bindings()->services()->__Container();
    const int groupsBefore = groups->Records()->Count();
    const int servicesBefore = services->Records()->Count();

    // The user cancels the re-billing dialog: nothing of the run remains anywhere.
    int calls = 0;
    dm->StartAutoRebill = [&](QObject *, TAutoRebillEntityType, qint64, TAutoRebillObj, bool AAsk, TDateTime,
                              const QString &) {
        ++calls;
        return AAsk ? arrCancel : arrNoData;
    };
    {
        bvxtest::SinkGuard boxes(IDOK);
        EXPECT_EQ(dm->SrvGrByTemplGenerate(1, 1, 0, may1, 0, nullptr), nullptr);
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    }
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(scalar(c.get(), "select count(*) from service_groups where contract_id = 1"), "1");
    EXPECT_EQ(groups->Records()->Count(), groupsBefore);
    EXPECT_EQ(services->Records()->Count(), servicesBefore);

    dm->StartAutoRebill = nullptr;
    TbuRecord last = nullptr;
    {
        bvxtest::SinkGuard boxes(IDOK);
        last = dm->SrvGrByTemplGenerate(1, 1, 0, may1, 0, nullptr);
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(groups->FieldByName(u"name")->GetAsString(last), QStringLiteral("Вторая"));
    EXPECT_EQ(scalar(c.get(), "select string_agg(g.name || '<' || coalesce(p.name, '-'), ' ' order by g.service_group_id)"
                              " from service_groups g left join service_groups p on p.service_group_id ="
                              " g.inner_par_service_group_id where g.contract_id = 1 and g.service_group_id > 3"),
              "Верх<- Первая<Верх Вторая<Верх");
    EXPECT_EQ(scalar(c.get(), "select s.currency || ':' || s.table_id || ':' || s.subtable_id from services s join"
                              " service_groups g using (service_group_id) where g.name = 'Верх'"),
              "USD:12:10") << "the currency of the group's plan";
}

// ---- equipment polling ----

// A value of a source parameter, and the name of a resource, that would run a command if it
// reached the shell unquoted.
const char kHostile[] = "a b;$(touch /tmp/bvx_scan_probe)'q";

void SeedPolling()
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), R"~(
insert into wire_types (wire_type, name) values ('E', 'Ethernet') on conflict do nothing;
insert into wire_type_states (state_id, name) values ('A', 'Активен') on conflict do nothing;
insert into parameter_types (param_code, param_category_id, name, value_type)
  select v.code, p.param_category_id, v.code, 'C' from parameter_categories p, (values ('SCAN_IF'), ('SCAN_TAG'), ('WIRE_IS')) v(code)
   where p.code = 'SYSTEM'
  on conflict do nothing;
insert into protocols (protocol, name, service_class, wire_types) values
  ('A', 'Сломанный', 'I', 'E'), ('N', 'Без параметров', 'I', 'E'), ('X', 'Коммутатор', 'I', 'E');
insert into sources (source_id, name, service_class, source, protocol) values
  (10, 'Коммутатор 1', 'I', 'sw1', 'X'), (11, 'Коммутатор 2', 'I', 'sw2', 'A'), (12, 'Маршрутизатор', 'I', 'rt1', null),
  (13, 'Простой', 'I', 'pl1', 'N'), (20, 'SNMP 1', 'I', 's1', null), (21, 'SNMP 2', 'I', 's2', null),
  (22, 'SNMP 3', 'I', 's3', null);
insert into source_params (source_id, param_code, value) values
  (10, 'SCAN_IF', 'eth0'), (10, 'SCAN_TAG', $h$a b;$(touch /tmp/bvx_scan_probe)'q$h$), (22, 'WIRE_IS', 'ifName');
insert into service_groups (service_group_id, contract_id, name, begin_dt) values
  (904, 3, 'Оборудование', '2026-01-01'), (905, 3, 'SNMP', '2026-01-01');
insert into client_wires (service_group_id, name, source_id, wire_type, state_id) values
  (904, 'eth0', 10, 'E', 'A'), (904, 'eth1', 10, 'E', 'A'), (904, 'eth2', 10, 'E', 'A'), (904, 'eth3', 10, 'E', 'A'),
  (904, 'eth4', 10, 'E', 'A'), (904, $h$a b;$(touch /tmp/bvx_scan_probe)'q$h$, 10, 'E', 'A'), (904, 'eth0', 11, 'E', 'A'),
  (904, 'eth5', 12, 'E', 'A'), (904, 'p1', 13, 'E', 'A'), (904, 'p2', 13, 'E', 'A'),
  (905, 'eth0', 20, 'E', 'A'), (905, 'eth1', 20, 'E', 'A'), (905, 'eth2', 20, 'E', 'A'), (905, 'eth0', 21, 'E', 'A'),
  (905, '1', 22, 'E', 'A'), (905, 'eth1', 22, 'E', 'A');
set role brovix_owner;
-- The equipment's answers in place of an SNMP reader: source 21 does not answer.
create or replace procedure bvx_snmp.get_source_wire_list(a_source_id bigint) language plpgsql as $$
begin
  -- The rows of the sources before stay, so that what a failed call wrote would show.
  insert into snmp_src_info_temp (port, if_name, if_desc, if_operstatus) values (0, '0', 'lost', 'up');
  if a_source_id = 21 then
    perform raise_application_error(-20263, 'Нет ответа от оборудования');
  end if;
  delete from snmp_src_info_temp where port = 0;
  insert into snmp_src_info_temp (port, if_name, if_desc, if_operstatus) values
    (a_source_id * 10 + 1, '1', ' eth0 ', 'up'), (a_source_id * 10 + 2, '2', 'eth1', 'down'),
    (a_source_id * 10 + 3, '3', 'eth9', 'testing');
end $$;
reset role;
)~");
    // The scripts: a program of the catalogue and its arguments, run by the server without a shell.
    const std::string device = bvxtest::sourceDir() + "/modules/resources/tests/hardware_scripts_device.sh";
    exec(c.get(), "insert into protocol_scripts (protocol, wire_type, name, run_string) values "
                  "('X', 'E', 'Опрос портов', '" + device + " scan {SCAN_IF} {SCAN_TAG}'), ('A', 'E', 'Пустой', '   '), "
                  "('N', 'E', 'Без параметров', '" + device + " lines p1|d|x|7')");
}

// "source:name" -> state of every resource of the service group after the poll.
std::map<std::string, std::string> PollGroup(TestDM &dm, qint32 Kind, qint64 Group)
{
    TbuDataContainer *cw = dm.Bindings()->client_wires()->__Container();
    cw->SQLCheckUp(true, true, QStringLiteral("cw.service_group_id = %1").arg(Group));
    {
        bvxtest::SinkGuard boxes(IDOK);
        dm.ScanWiresStatus(nullptr, Kind, Group, cw->Records());
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    }
    std::map<std::string, std::string> states;
    for (int i = 0; i < cw->Records()->Count(); ++i) {
        const TbuRecord r = (*cw->Records())[i];
        states[(cw->FieldByName(u"source_id")->GetAsString(r) + u':' + cw->FieldByName(u"name")->GetAsString(r)).toStdString()] =
            cw->FieldByName(u"$hardw_state")->GetAsString(r).toStdString();
    }
    return states;
}

TEST_F(ClientsDM, ScriptPollSetsTheStatesOfEachSourcesOwnResources)
{
    SeedPolling();
    QFile::remove(QStringLiteral("/tmp/bvx_scan_probe"));
    const auto states = PollGroup(*dm, 2, 904);
    const std::map<std::string, std::string> expected = {
        {"10:eth0", "Включено"},    {"10:eth1", "Отключено"},   {"10:eth2", "не известно"},
        {"10:eth3", "не известно"}, {"10:eth4", "не известно"}, {std::string("10:") + kHostile, "Включено"},
        // The blank script is refused by the server: its source only is in error.
        {"11:eth0", "ошибка"},
        // The reply naming eth5 came from source 10; the router has no script and is not asked.
        {"12:eth5", ""},
        // Without placeholders the script names no source: unanswered resources stay empty.
        {"13:p1", "не известно"},   {"13:p2", ""},
    };
    EXPECT_EQ(states, expected);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/bvx_scan_probe"))) << "a parameter value ran as a command";
    EXPECT_FALSE(dm->DBConnection()->InTransaction()) << "the poll ends what it began";
}

TEST_F(ClientsDM, PollTakesIdsBeyond32Bits)
{
    SeedPolling();
    const qint64 big = qint64(1) << 40;
    TbuDBConnection *db = dm->DBConnection();
    db->StartTransaction();
    bvxtest::execute(*db, QStringLiteral(R"(insert into protocols (protocol, name, service_class, wire_types)
        values ('B', 'Большой', 'I', 'E'))"));
    bvxtest::execute(*db, QStringLiteral("insert into protocol_scripts (protocol, wire_type, name, run_string) "
                                         "values ('B', 'E', 'Большой', '%1/modules/resources/tests/hardware_scripts_device.sh "
                                         "lines big1|d|x|1')")
                              .arg(QString::fromStdString(bvxtest::sourceDir())));
    bvxtest::execute(*db, QStringLiteral("insert into sources (source_id, name, service_class, source, protocol) "
                                         "values (%1, 'Большой', 'I', 'big', 'B')")
                              .arg(big + 10));
    bvxtest::execute(*db, QStringLiteral("insert into service_groups (service_group_id, contract_id, name, begin_dt) "
                                         "values (%1, 3, 'Большая', '2026-01-01')")
                              .arg(big));
    bvxtest::execute(*db, QStringLiteral("insert into client_wires (service_group_id, name, source_id, wire_type, state_id) "
                                         "values (%1, 'big1', %2, 'E', 'A'), (%1, 'big2', %2, 'E', 'A')")
                              .arg(big)
                              .arg(big + 10));
    const std::string source = std::to_string(big + 10);
    const std::map<std::string, std::string> expected = {{source + ":big1", "Включено"}, {source + ":big2", ""}};
    EXPECT_EQ(PollGroup(*dm, 2, big), expected);
    db->Rollback();
}

TEST_F(ClientsDM, ScriptPollMatchesByDescriptionUnlessTheSourceNamesByInterfaceName)
{
    SeedPolling();
    // Resources that carry an interface description, in the caller's own container.
    TbuDataContainer wires(nullptr, QStringLiteral("wires_with_desc"));
    wires.CreateField(QStringLiteral("source_id"), fkData, ftuInteger);
    for (const char *f : {"name", "desc", "$hardw_state"})
        wires.CreateField(QString::fromLatin1(f), fkData, ftuString);
    wires.AddRecord({10, QStringLiteral("x1"), QStringLiteral("uplink"), QString()});
    wires.AddRecord({10, QStringLiteral("eth0"), QStringLiteral("other"), QString()});
    wires.AddRecord({10, QStringLiteral("x2"), QStringLiteral("t"), QString()});
    // The caller's transaction holds the naming rule; the poll leaves that transaction alone.
    TbuDBConnection *db = dm->DBConnection();
    db->StartTransaction();
    bvxtest::execute(*db, QStringLiteral("insert into source_params (source_id, param_code, value) values (10, 'WIRE_IS', 'ifDescr')"));
    {
        bvxtest::SinkGuard boxes(IDOK);
        dm->ScanWiresStatus(nullptr, 2, 904, wires.Records());
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    }
    EXPECT_TRUE(db->InTransaction());
    db->Rollback();
    QStringList states;
    for (int i = 0; i < wires.Records()->Count(); ++i)
        states << wires.FieldByName(u"$hardw_state")->GetAsString((*wires.Records())[i]);
    EXPECT_EQ(states, (QStringList{QStringLiteral("Включено"), QStringLiteral("не известно"), QStringLiteral("Включено")}));
}

TEST_F(ClientsDM, SnmpPollMatchesByTheSourcesNamingRuleAndGoesPastAFailedSource)
{
    SeedPolling();
    QStringList shown;
    dm->ShowHardwWiresList = [&](QObject *, const QStringList &Found) { shown = Found; };
    const auto states = PollGroup(*dm, 5, 905);
    const std::map<std::string, std::string> expected = {
        // No WIRE_IS and no default: by the interface description, " eth0 " trimmed.
        {"20:eth0", "Включено"}, {"20:eth1", "Отключено"}, {"20:eth2", "не известно"},
        {"21:eth0", "ошибка"},
        // WIRE_IS = ifName: by the interface name.
        {"22:1", "Включено"},     {"22:eth1", "не известно"},
    };
    EXPECT_EQ(states, expected);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("eth0"), QStringLiteral("eth1"), QStringLiteral("1")}));
    EXPECT_FALSE(dm->DBConnection()->InTransaction()) << "committed at the end";
    // What the failed source's call wrote went with it; the others' rows stay for the session.
    EXPECT_EQ(dm->DBConnection()
                  ->Select(QStringLiteral("select string_agg(port::text, ',' order by port) from snmp_src_info_temp"),
                           QVariantList{})
                  .toString(),
              QStringLiteral("201,202,203,221,222,223"));
}

TEST_F(ClientsDM, MadeBillsAreReselectedIntoTheCallersContainers)
{
    const auto doc = ParseXMLText(R"~(<?xml version="1.0" encoding="UTF-8"?>
        <database-definition version="1.0"><scheme>
        <container name="t_new_bills" refname="bills" alias="b">
          <field name="bill_id" type="integer" options="primarykey"/>
          <field name="service_group_id" type="integer"/>
          <field name="bill_number" type="string"/>
        </container>
        <container name="t_new_entries" refname="doc_entries" alias="e">
          <field name="doc_entry_id" type="integer" options="primarykey"/>
          <field name="bill_id" type="integer"/>
          <field name="amount" type="string"/>
          <sql:select><![CDATA[select %select-fields% from doc_entries e
 where e.bill_id in (select bill_id from bills_tmp) %and-where%]]></sql:select>
        </container>
        </scheme></database-definition>)~", false);
    TbuDatabase own(dm->DBConnection());
    LoadSchemeDefinition(doc.get(), &own, true, false, QString());
    TbuDataContainer *bills = own.GetContainer(QStringLiteral("t_new_bills"));
    TbuDataContainer *entries = own.GetContainer(QStringLiteral("t_new_entries"));
    const TDateTime aprFrom = QDateTimeToDateTime(QDateTime(QDate(2026, 4, 1), QTime()));
    const TDateTime aprTo = QDateTimeToDateTime(QDateTime(QDate(2026, 4, 30), QTime()));
    auto c = bvxtest::connectTestDb();
    const std::string before = scalar(c.get(), "select count(*) from bills");
    for (const bool numerate : {false, true}) {
        SCOPED_TRACE(numerate ? "numbered" : "not numbered");
        bills->Clear();
        entries->Clear();
        // What the caller showed before stays: the bills made are appended.
        bills->AddRecord({999, 1, QStringLiteral("прежний")});
        TPKIntArray ids;
        {
            bvxtest::SinkGuard boxes(IDOK);
            ASSERT_TRUE(dm->MakeBills(ids, aprFrom, aprTo, aprTo, {1}, {3}, true, QStringLiteral("all"), bills, entries,
                                      nullptr, numerate, QString(), 0));
            EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
        }
        ASSERT_EQ(ids.size(), 1);
        ASSERT_EQ(bills->Records()->Count(), 2);
        const TbuRecord made = (*bills->Records())[1];
        EXPECT_EQ(bills->FieldByName(u"bill_id")->GetAsInteger(made), ids[0]);
        EXPECT_EQ(bills->FieldByName(u"service_group_id")->GetAsInteger(made), 3);
        EXPECT_TRUE(bills->FieldByName(u"bill_number")->IsNull(made)) << "a calculation takes no number";
        ASSERT_EQ(entries->Records()->Count(), 1);
        EXPECT_EQ(entries->FieldByName(u"amount")->GetAsString((*entries->Records())[0]), QStringLiteral("9"));
        // A calculation keeps nothing in the database, the list of shown bills included.
        EXPECT_EQ(scalar(c.get(), "select count(*) from bills"), before);
        EXPECT_EQ(dm->DBConnection()->Select(QStringLiteral("select count(*) from bills_tmp"), QVariantList{}).toInt(), 0);
    }
}

// ---- plan-group selection ----

void SeedPlans()
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), R"(
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class, is_subtable) values
  (13, 'Междугородная', 'RUB', 'T', 1), (14, 'Интернет безлимит', 'RUB', 'I', 0);
insert into tariff_plans (tariff_plan_id, name, currency, service_class) values
  (11, 'Дальний', 'RUB', 'T'), (15, 'Ночной', 'RUB', 'T'), (16, 'Безлимит 100', 'RUB', 'I');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt, end_dt) values
  (13, 11, '2026-01-01', '2026-06-30'), (13, 15, '2026-07-01', null), (14, 16, '2026-01-01', null);
insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class) values
  (6, 'Аренда оборудования', 'RUB', 'T');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, end_dt, qty_sum, currency, note) values
  (61, 6, '2026-01-01', null, 350, 'RUB', 'модем');
insert into discount_plan_groups (discount_plan_group_id, name, currency) values
  (3, 'Скидки постоянным', 'RUB'), (4, 'Сезонные скидки', 'RUB');
insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, end_dt) values
  (31, 3, '2026-01-01', null), (41, 4, '2026-06-01', '2026-08-31');
insert into minpaymt_plan_groups (minpaymt_plan_group_id, name, currency, is_subtable) values
  (7, 'Минимальный платёж', 'RUB', 1);
insert into minpaymt_plans (minpaymt_plan_id, minpaymt_plan_group_id, begin_dt, end_dt) values
  (71, 7, '2026-01-01', '2026-12-31'), (72, 7, '2027-01-01', null);
)");
}

// Answers the selection dialog of class T once it is shown modally.
template <class T>
void AnswerPicker(const std::function<void(T &)> &Answer)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, Answer] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<T *>(w); f && f->isVisible() && f->IsModal()) {
                poll->stop();
                poll->deleteLater();
                Answer(*f);
                return;
            }
    });
    poll->start(10);
}

QString CurrentText(TfrmSelectPlanBase &f)
{
    return f.tvPlans->currentItem() ? f.tvPlans->currentItem()->text(0) : QString();
}

TEST_F(ClientsDM, TariffPlanGroupChoiceIsRememberedForTheNextService)
{
    SeedPlans();
    qint64 group = 0, subTable = 0;
    TDateTime begin = 0, end = 0;
    QString focused;
    AnswerPicker<TfrmSelectTariffPlan>([&](TfrmSelectTariffPlan &f) {
        // Only the telephony groups are offered.
        for (int i = 0; i < f.tvPlans->topLevelItemCount(); ++i)
            EXPECT_NE(f.tvPlans->topLevelItem(i)->text(0), QStringLiteral("Интернет безлимит"));
        bvxtest::SinkGuard boxes(IDOK);
        f.tvPlans->setCurrentItem(nullptr);
        f.btOK->click();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Выберите группу тарифных планов, или план внутри группы"));
        EXPECT_TRUE(f.isVisible());
        f.FocusChoice(13, 0);
        f.btOK->click();
    });
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(dm->SelectPlanGroup(ttTariffPlan, u'T', u'T', 0, 0, QString(), 1, group, begin, end, subTable, 0));
    }
    EXPECT_EQ(group, 13);
    EXPECT_EQ(subTable, 11) << "a sub-table group gives its first plan";
    EXPECT_EQ(begin, QDateTimeToDateTime(QDateTime(QDate::currentDate(), QTime())));
    EXPECT_EQ(dm->RememberedPlanGroup(ttTariffPlan), 13);

    // The next service passes no group: the dialog opens on the one confirmed before. A plan in
    // a group that is not a sub-table gives the group alone.
    group = 0;
    AnswerPicker<TfrmSelectTariffPlan>([&](TfrmSelectTariffPlan &f) {
        focused = CurrentText(f);
        f.FocusChoice(12, 10);
        f.btOK->click();
    });
    ASSERT_TRUE(dm->SelectPlanGroup(ttTariffPlan, u'T', u'T', 0, 0, QString(), 1, group));
    EXPECT_EQ(focused, QStringLiteral("Междугородная"));
    EXPECT_EQ(group, 12);

    AnswerPicker<TfrmSelectTariffPlan>([&](TfrmSelectTariffPlan &f) { f.btCancel->click(); });
    group = 0;
    EXPECT_FALSE(dm->SelectPlanGroup(ttTariffPlan, u'T', u'T', 0, 0, QString(), 1, group));
    EXPECT_EQ(group, 0) << "a cancelled choice changes nothing";
    EXPECT_EQ(dm->RememberedPlanGroup(ttTariffPlan), 12);
    EXPECT_FALSE(dm->SelectPlanGroup(ttNone, u'T', u'T', 0, 0, QString(), 1, group));
}

TEST_F(ClientsDM, ChargePlanChoiceChecksThePlansPeriodAgainstTheService)
{
    SeedPlans();
    struct Case
    {
        const char *name;
        qint32 focusGroup, focusPlan;
        int answer;
        bool result;
        qint64 group, subTable;
        const char *question;
        QDate end;
    } cases[] = {
        // Plan 51 ends on 31 March, before the service starts in May.
        {"plan ended before the service, confirmed", 5, 51, IDOK, true, 5, 51,
         "Период действия плана периодического платежа", QDate(2026, 3, 31)},
        {"plan ended before the service, declined", 5, 51, IDCANCEL, false, 5, 51,
         "Период действия плана периодического платежа", QDate()},
        // A group row clears the plan the caller preset; the group's latest plan is open-ended.
        {"group row", 5, 0, IDOK, true, 5, 0, nullptr, QDate()},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        qint64 group = 0, subTable = 52;
        TDateTime begin = QDateTimeToDateTime(QDateTime(QDate(2026, 5, 1), QTime())), end = 0;
        AnswerPicker<TfrmSelectChargePlan>([&](TfrmSelectChargePlan &f) {
            f.FocusChoice(row.focusGroup, row.focusPlan);
            f.btOK->click();
        });
        bvxtest::SinkGuard boxes(row.answer);
        EXPECT_EQ(dm->SelectPlanGroup(ttChargePlan, u'T', u'C', 0, 0, QString(), 1, group, begin, end, subTable, 0),
                  row.result);
        EXPECT_EQ(group, row.group);
        EXPECT_EQ(subTable, row.subTable);
        if (row.question) {
            ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
            EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.startsWith(QString::fromUtf8(row.question)));
        } else {
            EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
        }
        EXPECT_EQ(end, row.end.isValid() ? QDateTimeToDateTime(QDateTime(row.end, QTime())) : 0);
    }
    // OK without a choice keeps the dialog open without a message.
    qint64 group = 0;
    AnswerPicker<TfrmSelectChargePlan>([&](TfrmSelectChargePlan &f) {
        bvxtest::SinkGuard boxes(IDOK);
        f.tvPlans->setCurrentItem(nullptr);
        f.btOK->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
        f.btCancel->click();
    });
    EXPECT_FALSE(dm->SelectPlanGroup(ttChargePlan, u'T', u'C', 0, 0, QString(), 1, group));
}

TEST_F(ClientsDM, DiscountAndMinimumPaymentChoices)
{
    SeedPlans();
    qint64 group = 0, subTable = 0;
    TDateTime begin = QDateTimeToDateTime(QDateTime(QDate(2026, 2, 1), QTime())), end = 0;
    AnswerPicker<TfrmSelectDiscountPlan>([&](TfrmSelectDiscountPlan &f) {
        // A plan row stands for its group.
        EXPECT_TRUE(f.frameDiscountPlans->Focus(TframeSimplePlans::nkPlan, 31));
        f.btOK->click();
    });
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(dm->SelectPlanGroup(ttDiscountPlan, QChar(), u'D', 0, 0, QStringLiteral("RUB"), 1, group, begin,
                                        end, subTable, 0));
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
    }
    EXPECT_EQ(group, 3);
    EXPECT_EQ(subTable, 0) << "a discount choice is a group only";

    group = 0;
    AnswerPicker<TfrmSelectMinPaymentPlan>([&](TfrmSelectMinPaymentPlan &f) {
        EXPECT_TRUE(f.frameMinPaymentPlans->Focus(TframeSimplePlans::nkPlan, 72));
        f.btOK->click();
    });
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(dm->SelectPlanGroup(ttMinPayPlan, QChar(), u'A', 0, 0, QString(), 1, group, begin, end, subTable, 0));
    }
    EXPECT_EQ(group, 7);
    EXPECT_EQ(subTable, 72);
    EXPECT_EQ(end, 0) << "the group's latest plan is open-ended";
}

TEST_F(ClientsDM, PlanGroupDialogsShot)
{
    SeedPlans();
    auto shoot = [](TfrmSelectPlanBase &f, const char *name) {
        f.show();
        bvxtest::SaveShot(&f, QString::fromLatin1(name));
        EXPECT_GT(f.tvPlans->topLevelItemCount(), 0) << name;
    };
    {
        TfrmSelectTariffPlan f;
        f._ServiceClass = u'T';
        f._SelectMode = smGroup;
        f._TariffGroupID = 13;
        f._TariffPlanID = 15;
        shoot(f, "select_tariff_plan");
        EXPECT_EQ(CurrentText(f), QStringLiteral("Ночной"));
    }
    {
        TfrmSelectChargePlan f;
        f._ServiceClass = u'T';
        f._ChargeGroupID = 5;
        shoot(f, "select_charge_plan");
        EXPECT_EQ(CurrentText(f), QStringLiteral("Абонплаты"));
    }
    {
        TfrmSelectDiscountPlan f;
        f._DiscountGroupID = 4;
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("select_discount_plan"));
        EXPECT_EQ(f.frameDiscountPlans->FocusedGroupID(), 4) << "the preset group is focused";
    }
    {
        TfrmSelectMinPaymentPlan f;
        f._MinPayGroupID = 7;
        f._MinPayPlanID = 72;
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("select_min_payment_plan"));
        EXPECT_EQ(f.frameMinPaymentPlans->CurrentKind(), TframeSimplePlans::nkPlan);
        EXPECT_EQ(f.frameMinPaymentPlans->CurrentId(), 72) << "the preset plan is focused";
    }
}

} // namespace
