// The clients program's data module over the test database: its start-up steps, display settings,
// lookups, checks of services and plans, the export filter, statistics types and web password resets.
#include "clients_dm_fixture.h"

namespace {

// DBDefinition is a global that points to the module's bindings while the dictionary is loaded.
// FreeDictionary sets it to null, so code that uses it must not run between that call and the next
// LoadDictionary.
TEST_F(ClientsDM, StartUpStepsOfTheProgram)
{
    EXPECT_EQ(dm->GetRegistryKey(), QStringLiteral("\\Software\\Korvald\\Brovix3\\Clients"));
    EXPECT_EQ(dm->GetAppName(), QStringLiteral("Brovix3.Clients"));
    EXPECT_TRUE(dm->SupportsURLCommands());
    // Asserted first, because the comparison below would also pass if both pointers were null.
    ASSERT_NE(DBDefinition, nullptr);
    EXPECT_EQ(DBDefinition, dm->Bindings());
    EXPECT_TRUE(dm->CustomDurationOutput());
    // Without the parameter the service-group parameters take part in nothing.
    EXPECT_TRUE(dm->Bindings()->service_groups()->service_group_params().IsIgnored());
    dm->FreeDictionary();
    EXPECT_EQ(DBDefinition, nullptr);
    // Leaves the module with its dictionary loaded, as the test found it.
    dm->LoadDictionary();
}

// Hours appear just past 3600 seconds: 3600 gives 60:00 but 3601 gives 1:00:01. Minutes are padded
// to two digits when hours stand before them, so 3725 = 3600 + 2*60 + 5 gives 1:02:05 while 75
// gives 1:15. The sign is kept even when the minutes are 0, as in -0:59 for -59.
TEST_F(ClientsDM, DurationTexts)
{
    const std::pair<qint64, const char *> cases[] = {{3600, "60:00"}, {3601, "1:00:01"}, {59, "0:59"}, {75, "1:15"},
                                                     {-75, "-1:15"}, {-59, "-0:59"}, {3725, "1:02:05"}, {0, "0:00"}};
    for (const auto &[v, text] : cases)
        EXPECT_EQ(TDM::DurationText(v), QString::fromUtf8(text)) << v;
}

// New values in the settings store are taken over by ConfigChanged. The steps build on each other:
// the last one needs formats that differ from the starting ones.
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
    // A bad value falling back to the starting format would give dofSeconds here; dofHours shows
    // that the format in force is kept.
    EXPECT_EQ(dm->DurationOutputFormat(), dofHours);
    EXPECT_EQ(dm->VolumeOutputFormat(), vofMb);
}

TEST_F(ClientsDM, CommandLineSearchAndGoTo)
{
    TestMainForm main;
    // The global points to a local object that records the calls it gets as text, so requests can
    // be checked without the real main window.
    frmMain = &main;
    struct Case { QStringList args; QStringList calls; };
    // The calls are compared in the order they arrive. A search text loses the blanks at both
    // ends, and a text of blanks alone sets the flags but starts no search.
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
    // Must be reset before main goes out of scope, or the global would keep pointing to a
    // destroyed form.
    frmMain = nullptr;
}

// The coefficient comes from the value type M if that row exists, otherwise from the
// use_bytes_in_kbytes parameter, and 1024 is the fallback for both.
TEST_F(ClientsDM, VolumeCoefficient)
{
    Sql("delete from value_types;");
    // The rows are changed by plain SQL, which the container does not notice; without Invalidate
    // the next answer could come from rows read earlier.
    dm->Bindings()->value_types()->__Container()->Invalidate();
    Param("use_bytes_in_kbytes", "");
    EXPECT_EQ(dm->GetVolumeCoeff(), 1024);
    Param("use_bytes_in_kbytes", "1000");
    EXPECT_EQ(dm->GetVolumeCoeff(), 1000);
    Sql("insert into value_types (value_type, name, base_conv_coeff) values ('M', 'Мб', 0.5);");
    dm->Bindings()->value_types()->__Container()->Invalidate();
    // The parameter is still 1000 here, yet the result is 1024: a row for M shuts the parameter
    // out even when its own coefficient of 0.5 is too small to use.
    EXPECT_EQ(dm->GetVolumeCoeff(), 1024);
    Sql("update value_types set base_conv_coeff = 1000.7 where value_type = 'M'; ");
    Param("use_bytes_in_kbytes", "7");
    dm->Bindings()->value_types()->__Container()->Invalidate();
    // 1000.7 is cut to 1000, where rounding would give 1001, and the parameter's 7 is ignored.
    EXPECT_EQ(dm->GetVolumeCoeff(), 1000);
}

TEST_F(ClientsDM, ReferencesBrowserFilter)
{
    // The containers are named x1 and x2, unlike the tables, so the handler has to go by the third
    // argument to recognise them.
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
    // can went in as false from the call before, so the handler itself must have written true.
    // SEND_NOTIFICATIONS is still off: the other feature is enough alone.
    EXPECT_TRUE(can);
    dm->OnRefContAllow(dm->Bindings()->clients()->__Container(), can);
    EXPECT_TRUE(can);
}

TEST_F(ClientsDM, ReferenceLookups)
{
    QString text;
    dm->GetCallTypesForServiceClass(u'T', text);
    // Sorted so that the check does not depend on the order in which the letters are collected.
    std::sort(text.begin(), text.end());
    EXPECT_EQ(text, QStringLiteral("ILM"));
    // text still holds ILM from the call above, so an unknown class must empty it and not just
    // leave it alone.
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
    // Unknown ids are no error in these lookups: a name comes back empty and an id comes back as
    // 0.
    EXPECT_EQ(dm->GetClientGroupName(99), QString());
    EXPECT_EQ(dm->GetClientIDBySrvGroup(3), 2);
    EXPECT_EQ(dm->GetClientIDBySrvGroup(99), 0);
    EXPECT_EQ(dm->GetContractBySrvGroup(2), 2);
    EXPECT_EQ(dm->GetClientGroupByPriority(1, 1), 1);
    EXPECT_EQ(dm->GetClientGroupByPriority(1, 2), 2);
    // The second argument counts from 1, and a position past the client's last group gives 0.
    EXPECT_EQ(dm->GetClientGroupByPriority(1, 3), 0);
    // The names do not follow the priorities: group 1 comes first by priority, yet the name of
    // group 2, Бюджетные, is listed first.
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
    // names and codes run in parallel, one entry for each class found. U+0154 matches no service
    // class and adds to neither list.
    EXPECT_EQ(names, QStringList{QStringLiteral("Интернет")});
    EXPECT_EQ(codes, QList<int>{'I'});
}

TEST_F(ClientsDM, ClientAddressCaption)
{
    TbuField *field = dm->Bindings()->clients()->__Container()->FieldByName(u"legal_address_str");
    const QString own = dm->GetClientAddressCaption(field, nullptr);
    EXPECT_FALSE(own.isEmpty());
    // The ampersand that marks a shortcut letter in a caption must not reach the text.
    EXPECT_FALSE(own.contains(u'&'));
    // The parameter's name is built from cap, the table and the field, joined by dots; its text
    // replaces the field's own caption.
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
    // A failed lookup sets both outputs to 0, so the 12 and 10 of the call before cannot be taken
    // for its answer.
    EXPECT_FALSE(dm->GetTableId(u'T', 2, 1, table, sub));
    EXPECT_EQ(table, 0);
    EXPECT_EQ(sub, 0);
}

TEST_F(ClientsDM, AccountOperations)
{
    // The second argument changes the answer for the same contract: operations are found with
    // false and none with true.
    EXPECT_TRUE(dm->AccountHasOperations(1, false, otContract));
    EXPECT_FALSE(dm->AccountHasOperations(1, true, otContract));
    EXPECT_TRUE(dm->AccountHasOperations(2, true, otAccount));
    EXPECT_FALSE(dm->AccountHasOperations(3, false, otAccount));
    // Kinds without accounts answer false instead of running an unfinished query.
    for (TbvxObjectType t : {otClient, otServiceGroup, otWire, otBill})
        EXPECT_FALSE(dm->AccountHasOperations(1, false, t)) << t;
}

// Group 2 answers false with the feature off and true with it on, so the check has no effect until
// service_groups_period_strict is enabled. A group without an end date and an unknown group count
// as not ended.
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
    // The record is filled but not added to the container, so the test has to destroy it itself at
    // the end.
    TbuRecord rec = services->CreateRecord(rimDefault);
    services->FieldByName(u"service_group_id")->SetAsInteger(rec, 1);
    services->FieldByName(u"service_type_id")->SetAsInteger(rec, 1);
    services->FieldByName(u"table_id")->SetAsInteger(rec, 12);
    services->FieldByName(u"subtable_id")->SetAsInteger(rec, 10);
    Feature("CHECK_DUPLICATE_SERVICES", true);
    {
        Param("check_duplicate_services", "2");
        // Prepared to answer No, which would turn a question into a refusal. With the parameter at
        // 2 the duplicate passes with no question asked.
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
        // The plan named here is the record's table 12 with sub-table 10, given as group and plan
        // joined by a backslash.
        EXPECT_TRUE(text.startsWith(QStringLiteral("Услуга \"Телефон\" имеет дубликаты по ссылке на тарифный план "
                                                   "\"Городская \\ Базовый\"")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("в группе услуг \"Группа 1\" договора \"Д-1\" клиента \"C001\"")))
            << text.toStdString();
    }
    {
        bvxtest::SinkGuard boxes(IDYES);
        // The parameter is still 1, so the question is asked again, and this time Yes lets the
        // duplicate through.
        EXPECT_TRUE(dm->CheckDuplicateServices(rec, nullptr, nullptr));
    }
    // Just the sub-table changes, from 10 to 11, while group, service type and table stay the
    // same; that is enough to make it another plan.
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
    // An accounting type other than T or C, such as X, has no kind of plan and gives ttNone
    // instead of an error.
    EXPECT_EQ(dm->GetPlanTypeForAccType(u'X'), ttNone);
    EXPECT_EQ(dm->GetPlanTypeForServiceType(2), ttChargePlan);
    EXPECT_EQ(dm->GetPlanTypeForServiceType(0), ttNone);
    EXPECT_EQ(dm->GetPlanGroupName(ttTariffPlan, 12), QStringLiteral("Городская"));
    EXPECT_EQ(dm->GetPlanGroupCurr(ttTariffPlan, 12), QStringLiteral("USD"));
    EXPECT_EQ(dm->GetPlanGroupCurr(ttChargePlan, 5), QStringLiteral("RUB"));

    // Ids of 0 stand for no plan at all and give an empty name, unlike id 99 below, which points
    // to a plan group that is not there and gives the text about a deleted plan.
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
    // With true as the last argument, a missing group does not hide the plan: the kind is kept and
    // the name is just Базовый, without the group part before the backslash.
    TPlanInfo forced = dm->GetPlanInfo(u'T', 99, 10, true);
    EXPECT_EQ(forced.PlanType, ttTariffPlan);
    EXPECT_EQ(forced.Name, QStringLiteral("Базовый"));
    TPlanInfo charge = dm->GetPlanInfo(u'C', 5, 51, false);
    EXPECT_EQ(charge.PlanType, ttChargePlan);
    // Just the two ends of the name are compared, the group in front and the sum with its remark
    // behind; what stands between them is left open.
    EXPECT_TRUE(charge.Name.startsWith(QStringLiteral("Абонплаты \\ "))) << charge.Name.toStdString();
    EXPECT_TRUE(charge.Name.endsWith(QStringLiteral(";100.00;льгота"))) << charge.Name.toStdString();
}

TEST_F(ClientsDM, DateRangeOfAPlanGroup)
{
    TbuDataContainer *plans = dm->Bindings()->charge_plans()->__Container();
    const TDateTime may1 = QDateTimeToDateTime(QDateTime(QDate(2026, 5, 1), QTime()));
    // end goes in by reference and 0 stands for no end date. CheckCorrectDateRange can change it,
    // so callers must read it again after the call.
    TDateTime begin = may1, end = 0;
    {
        bvxtest::SinkGuard boxes(IDCANCEL);
        EXPECT_TRUE(dm->CheckCorrectDateRange(plans, QStringLiteral("charge_plan_group_id"), 5, begin, end, QString()));
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_EQ(end, 0);
        // Plans that all end on 31 March: asked, and on OK the end follows them.
        EXPECT_FALSE(dm->CheckCorrectDateRange(plans, QStringLiteral("charge_plan_id"), 51, begin, end, QString()));
        // No box had been seen after the first call, so this one belongs to the second.
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.startsWith(QStringLiteral("Период действия группы планов\r\n")));
    }
    bvxtest::SinkGuard boxes(IDOK);
    // The same call as the one refused above; the answer OK alone makes it succeed and move the
    // end from none to 31 March.
    EXPECT_TRUE(dm->CheckCorrectDateRange(plans, QStringLiteral("charge_plan_id"), 51, begin, end, QString()));
    EXPECT_EQ(DateTimeToQDateTime(end).date(), QDate(2026, 3, 31));
}

TEST_F(ClientsDM, PlanCategoriesWithoutCategory)
{
    std::unique_ptr<TbuDataContainer> cats;
    // cats is still null here, and the call creates the container and hands its ownership back
    // through the reference.
    dm->AddNoCategory(cats, false);
    ASSERT_TRUE(cats);
    EXPECT_EQ(cats->Records()->Count(), 4) << "one row per accounting type";
    TbuRecord common = cats->CreateRecord(rimDefault);
    cats->FieldByName(u"plan_category_id")->SetAsInteger(common, 7);
    cats->FieldByName(u"name")->SetAsString(common, QStringLiteral("Общая"));
    cats->AddRecord(common);
    // This time the container exists: its five rows are kept, four from the first call and the
    // common one, and four more are added, which gives nine.
    dm->AddNoCategory(cats, true);
    EXPECT_EQ(cats->Records()->Count(), 4 + 1 + 4);
    TbuRecord r = nullptr;
    ASSERT_TRUE(cats->Locate(QStringLiteral("plan_category_id;accounting_type"),
                             std::initializer_list<QVariant>{0, QStringLiteral("C")}, r));
    EXPECT_EQ(cats->FieldByName(u"name")->GetAsString(r), QStringLiteral("(Без категории)"));
    // The combined key is the category id followed by the accounting type, so 0 and C give 0C.
    EXPECT_EQ(cats->FieldByName(u"plan_category_accounting_type")->GetAsString(r), QStringLiteral("0C"));
}

// The steps work on the same logins one after another. The login u3 is outside contract 2, so it
// shows whether a reset stays within its contract, until the reset of service group 1 reaches it.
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
    // Cancel in the box must leave the passwords as they were, though the parameter now holds a
    // usable value.
    EXPECT_EQ(scalar(c.get(), "select string_agg(password, ' ' order by login) from www_users"), "x y z");
    {
        bvxtest::SinkGuard boxes(IDOK);
        EXPECT_TRUE(WWWResetPasswords(dm.get(), wrkContract, 2, nullptr));
    }
    // A reset stores the MD5 hash and clears plain_password. The count of 2 covers both logins of
    // contract 2.
    EXPECT_EQ(scalar(c.get(), "select count(*) from www_users where password = md5('Reset-1') and plain_password is null"
                              " and contract_id = 2"),
              "2");
    // coalesce keeps a null plain_password from turning the whole text into null.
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
    // A value other than Reset-1, so that u3 would show a changed hash if the id were cut to its
    // low 32 bits: 4294967297 is 2^32 + 1, which would become 1.
    Param("www_users_password_on_reset", "Reset-2");
    bool reset = false;
    {
        bvxtest::SinkGuard boxes(IDOK);
        reset = WWWResetPasswords(dm.get(), wrkContract, 4294967297, nullptr);
    }
    EXPECT_EQ(scalar(c.get(), "select password = md5('Reset-1') from www_users where login = 'u3'"), "t");
    // The result and the row must agree, whichever way the reset went. The cast to text makes
    // PostgreSQL return true or false, where a plain boolean comes back as t or f.
    EXPECT_EQ(scalar(c.get(), "select (password = md5('Reset-2'))::text from www_users where login = 'u4'"),
              reset ? "true" : "false");
}

// The filter is a list of key=value lines, and each known key becomes a label with its value,
// joined by commas. Lines may end in \n or \r\n.
TEST_F(ClientsDM, ClientExportFilterDescription)
{
    Sql("insert into contract_types (contract_type_id, name) values (3, 'Y') on conflict do nothing;");
    EXPECT_EQ(FormatClientExportFilter(QString()), QString());
    EXPECT_EQ(FormatClientExportFilter(QStringLiteral("name=x\nname_filter_entity=2\ntype=3")),
              QStringLiteral("имя: x, объект: договор, тип: Y"));
    // Ids that match no group leave the label in place with nothing after it.
    EXPECT_EQ(FormatClientExportFilter(QStringLiteral("client_groups=98,99")), QStringLiteral("группа клиентов: "));
    // Service classes are written without separators, so TI is read letter by letter as Телефония
    // and Интернет.
    EXPECT_EQ(FormatClientExportFilter(QStringLiteral("client_groups=2,1\r\nservice_classes=TI")),
              QStringLiteral("группа клиентов: Бюджетные, Важные, класс услуг: Телефония, Интернет"));
    // What type refers to depends on name_filter_entity: with 2 it was looked up among the
    // contract types, but with the unknown 42 the same 3 finds no name.
    EXPECT_EQ(FormatClientExportFilter(QStringLiteral("name_filter_entity=42\ntype=3")),
              QStringLiteral("объект: , тип: "));
}



// The name and the three type columns are split at the slashes and matched by position. For a, the
// name A/B with classes T/I gives A:T and B:I, and the single accounting type T goes to A alone.
TEST_F(ClientsDM, StatisticsTypesOneRowPerNameAndNoKeyTwice)
{
    Sql("insert into stat_types (stat_type, name, service_classes, value_types, accounting_types) values"
        " ('a', 'A/B', 'T/I', null, 'T'), ('b', 'C/D/E', 'T/T', 'S', null), ('c', 'F', null, null, null);");
    // Fills stat_types_ex from stat_types, so it has to run after the insert for the new rows to
    // appear.
    dm->CheckUpStatTypesEx();
    Ttbstat_types_ex *ex = dm->Bindings()->stat_types_ex();
    QStringList rows;
    for (int i = 0; i < ex->__Records()->Count(); ++i) {
        const TbuRecord r = (*ex->__Records())[i];
        // Nulls are written as a dash, so a missing type shows up in the comparison as clearly as
        // a wrong one.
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
