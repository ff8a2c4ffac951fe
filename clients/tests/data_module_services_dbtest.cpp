// Services and service groups the clients program's data module makes from a tariff package or a
// template, over the test database.
#include "clients_dm_fixture.h"

namespace {

TEST_F(ClientsDM, ServicesFromATariffPackage)
{
    // Package 1 has one usable detail: the first gets USD although its own currency is null, the
    // second ended in 2020, and the third has neither a currency nor a table_id that supplies one.
    // Package 2 begins with a detail that can be made and follows it with service type 999, so its
    // run breaks after work has been done.
    Sql("insert into tariff_packages (tariff_package_id, name) values (1, 'Пакет'), (2, 'Сломанный');"
        "insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, service_type_id,"
        " accounting_type, table_id, end_dt, _currency) values"
        " (1, 1, 1, 'T', 12, null, null), (2, 1, 2, 'C', 5, '2020-01-01', 'RUB'), (3, 1, 1, 'C', 99, null, null),"
        " (4, 2, 1, 'T', null, null, 'RUB'), (5, 2, 999, 'T', null, null, 'RUB');");
    // A connection separate from the data module's, so the scalars below see committed rows and
    // not what sits in the module's open transaction.
    auto c = bvxtest::connectTestDb();
    TbuDataContainer *services = dm->Bindings()->services()->__Container();
    // The fixture may already hold services, so the container is checked against this count and
    // not against an absolute number.
    const int before = services->Records()->Count();
    // Only active details: the ended one makes nothing; the one without a currency is skipped.
    ASSERT_TRUE(dm->GenerateSrvGroupServicesByTariffPackage(3, 1, 0, 0, nullptr, true, nullptr));
    // 9003 is the charged service of the bills' rows, not one of the package's.
    EXPECT_EQ(scalar(c.get(), "select string_agg(service_type_id || ':' || currency, ' ') from services"
                              " where service_group_id = 3 and service_id <> 9003"),
              "1:USD");
    // The container has to grow together with the table: one detail made one service, so exactly
    // one record is added.
    EXPECT_EQ(services->Records()->Count(), before + 1);

    // A run that fails on its second detail leaves nothing behind, here or in the database.
    EXPECT_ANY_THROW(dm->GenerateSrvGroupServicesByTariffPackage(2, 2, 0, 0, nullptr, false, nullptr));
    EXPECT_EQ(services->Records()->Count(), before + 1);
    EXPECT_EQ(scalar(c.get(), "select count(*) from services where service_group_id = 2"), "0");
    // Inside the caller's transaction the failure takes back only the run's own rows.
    TbuDBConnection *db = dm->DBConnection();
    // The update goes in before the failing run, so it can reach the database only if the
    // transaction is still usable when the run gives up. PostgreSQL turns the commit of an aborted
    // transaction into a rollback, and the remark would then be lost.
    db->StartTransaction();
    bvxtest::execute(*db, QStringLiteral("update clients set remark = 'kept' where client_id = 2"));
    EXPECT_ANY_THROW(dm->GenerateSrvGroupServicesByTariffPackage(2, 2, 0, 0, nullptr, false, nullptr));
    // Had the run closed the caller's transaction itself, the commit below would have nothing to
    // commit, so the test stops here.
    ASSERT_TRUE(db->InTransaction());
    db->Commit();
    EXPECT_EQ(scalar(c.get(), "select remark from clients where client_id = 2"), "kept");
    EXPECT_EQ(scalar(c.get(), "select count(*) from services where service_group_id = 2"), "0");
    EXPECT_EQ(services->Records()->Count(), before + 1);

    // Fill mode completes a given service from the first detail that fits it.
    TbuRecord rec = services->CreateRecord(rimDefault);
    // With type 2 set, only detail 2 of the package can fit. The sixth argument decides: true
    // leaves out ended details and the call returns false, false admits them and the record gets
    // RUB from the detail and group 1 from the first argument.
    Ttbservices *sv = dm->Bindings()->services();
    sv->service_type_id().SetAsInteger(rec, 2);
    EXPECT_FALSE(dm->GenerateSrvGroupServicesByTariffPackage(1, 1, 0, 0, rec, true, nullptr)) << "the C detail ended";
    EXPECT_TRUE(dm->GenerateSrvGroupServicesByTariffPackage(1, 1, 0, 0, rec, false, nullptr));
    EXPECT_EQ(sv->currency().Field()->GetAsString(rec), QStringLiteral("RUB"));
    EXPECT_EQ(sv->service_group_id().GetAsInteger(rec), 1);
    // The test created this record itself and it is no longer needed, so it is destroyed here.
    services->DestroyRecord(rec);
}

TEST_F(ClientsDM, ServicesFromATariffPackageForIdsBeyond32Bits)
{
    // 2 to the power 40 is 1099511627776 and its low 32 bits are zero, so an id cut to 32 bits
    // would turn into 0, and the package and detail ids into 1 and 2.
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
    // The container is checked as well as the table: a group id shortened on its way into the
    // record would not equal big, and mine would stay 0.
    for (int i = 0; i < rows->Count(); ++i)
        mine += sv->service_group_id().GetAsInteger((*rows)[i]) == big;
    EXPECT_EQ(mine, 1);
}



TEST_F(ClientsDM, ServiceGroupsFromATemplate)
{
    // One top node with two children, and a single detail on the top node. Setting the sequence to
    // 100 makes the new groups' ids start at 101, clear of the fixture's, which is what the filter
    // on ids above 3 relies on.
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
    // The hook answers arrNoData to the calls that do not ask, so the run gets past them, and
    // arrCancel to one that does. By then groups and services have been generated and have to be
    // undone.
    dm->StartAutoRebill = [&](QObject *, TAutoRebillEntityType, qint64, TAutoRebillObj, bool AAsk, TDateTime,
                              const QString &) {
        ++calls;
        return AAsk ? arrCancel : arrNoData;
    };
    {
        bvxtest::SinkGuard boxes(IDOK);
        EXPECT_EQ(dm->SrvGrByTemplGenerate(1, 1, 0, may1, 0, nullptr), nullptr);
        // Cancelling is the user's own choice, so the run returns null without a message box.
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
    // Ordering by id shows the order of creation: the parent comes first, and both children point
    // to its new id, not to the template's node id.
    EXPECT_EQ(scalar(c.get(), "select string_agg(g.name || '<' || coalesce(p.name, '-'), ' ' order by g.service_group_id)"
                              " from service_groups g left join service_groups p on p.service_group_id ="
                              " g.inner_par_service_group_id where g.contract_id = 1 and g.service_group_id > 3"),
              "Верх<- Первая<Верх Вторая<Верх");
    EXPECT_EQ(scalar(c.get(), "select s.currency || ':' || s.table_id || ':' || s.subtable_id from services s join"
                              " service_groups g using (service_group_id) where g.name = 'Верх'"),
              "USD:12:10") << "the currency of the group's plan";
}

} // namespace
