// Group creation and change of service groups over the test database: groups made per contract
// or under parent groups, their package links and the services made from the package, one
// transaction that a failure rolls back whole, and the change of zone schemes and packages with
// the count of processed groups.
#include "srv_group_fixture.h"

#include "contracts/srv_group_create.h"

#include "ground/exceptions.h"
#include "session/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace sgtest;

namespace {

// Each test sets up a dialog with Dialog(), fills it through its widgets and ends it with Ok().
// Results are then read from the dialog object, which outlives its closing, and from the database.
class SrvGrOperParams : public SrvGroupsTest
{
protected:
    std::unique_ptr<TfrmSrvGrOperParams> Dialog(TSrvGrGroupOperationsMode Mode, TCreateSrvGroupsMode Create,
                                                qint64 Contract, const QList<TbuRecord> *Records = nullptr,
                                                qint64 Zone = -1)
    {
        // The modes and the contract are set before SetParameters, which comes last and hands over
        // the zone scheme, the records and the container. The record list is passed by pointer, so
        // the tests declare it before the dialog and it outlives it.
        auto d = std::make_unique<TfrmSrvGrOperParams>();
        d->SetGroupOperationsMode(Mode);
        d->SetCreateMode(Create);
        d->SetContractId(Contract);
        d->SetParameters(Zone, nullptr, Records, groups);
        d->show();
        QApplication::processEvents();
        return d;
    }
    // Emits activated by hand, as setCurrentIndex does not do it. A text that is not in the list
    // gives index -1, that is no choice, so a wrong text shows up in the checks that follow and
    // not here.
    static void Pick(QComboBox *C, const QString &Text)
    {
        C->setCurrentIndex(C->findText(Text));
        emit C->activated(C->currentIndex());
    }
    // Closes with OK; false when the dialog stayed open (then Message holds what it said).
    static bool Ok(TfrmSrvGrOperParams &D, QString *Message = nullptr)
    {
        Answers a({mrOk});
        // Copies the first message shown when the function ends, which is after the return
        // expression has run the modal loop. It is declared after the answers and so destroyed
        // before them, while they can still be read. Without any message the result is an empty
        // string.
        struct TKeep
        {
            Answers &A;
            QString *M;
            ~TKeep()
            {
                if (M)
                    *M = A.Shown().value(0);
            }
        } keep{a, Message};
        // Queued before ShowModal, which blocks. If the dialog is still visible after the click,
        // its OK was refused, and a second timer presses Cancel; without that the modal loop would
        // not end and the test would hang.
        QTimer::singleShot(0, &D, [&] {
            D.btnOk->click();
            if (D.isVisible())
                QTimer::singleShot(0, &D, [&] { D.btnCancel->click(); });
        });
        D.hide();
        return D.ShowModal() == mrOk;
    }
    // Keeps the order of the combo box, so tests that compare the result directly also check the
    // order in which the packages are offered.
    static QStringList Items(QComboBox *C)
    {
        QStringList out;
        for (int i = 0; i < C->count(); ++i)
            if (!C->itemText(i).isEmpty())
                out << C->itemText(i);
        return out;
    }
};

TEST_F(SrvGrOperParams, OneContractWithoutParentsGetsExactlyOneGroupWithThePackagesServices)
{
    // Creation under groups with a contract but no parent chosen: the new group is placed directly
    // in contract 9301.
    auto d = Dialog(sgopmCreate, csgmSrvGroups, 9301);
    EXPECT_FALSE(d->chbSrvGr->isEnabled()) << "a fixed contract";
    Pick(d->cbSrvClass, u"Телефония"_qs);
    EXPECT_EQ(d->edName->text(), u"Телефония"_qs);
    d->edName->setText(u"По пакету"_qs);
    d->cbTariffPackage->setCurrentIndex(d->cbTariffPackage->findText(u"Пакет Т"_qs));
    ASSERT_EQ(d->TariffPackageId(), 9301);
    // A package needs its period start.
    QString message;
    // The package is chosen but has no start date yet, so OK is refused with a message and Ok()
    // ends the dialog through Cancel.
    EXPECT_FALSE(Ok(*d, &message));
    EXPECT_EQ(message, u"Укажите дату начала периода действия тарификационного пакета!"_qs);
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = 9301"), "2") << "nothing written";
    // The same dialog is shown again. Name, class and package are still as chosen, so the start
    // date is the one thing to add before the second OK.
    d->show();
    d->edDateFrom->setDate(QDate(2026, 3, 1));
    ASSERT_TRUE(Ok(*d));
    ASSERT_EQ(d->CreatedGroups().size(), 1);
    const std::string id = std::to_string(d->CreatedGroups().first());
    EXPECT_EQ(Q("select name || ' ' || contract_id || ' ' || begin_dt::pg_catalog.date from service_groups where service_group_id = " + id),
              "По пакету 9301 2026-03-01");
    EXPECT_EQ(Q("select tariff_package_id || ' ' || begin_dt::pg_catalog.date from service_group_packages where service_group_id = " + id),
              "9301 2026-03-01");
    // Package 9301 is expected to give two services, of types 9301 and 9302, sorted in the query
    // so that the order of creation does not matter.
    EXPECT_EQ(Q("select string_agg(service_type_id::text, ',' order by service_type_id) from services where service_group_id = " + id),
              "9301,9302")
        << "the package's details became real services";
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    TbuRecord shown = nullptr;
    // The new group must be found in the caller's container without the test reloading it.
    EXPECT_TRUE(groups->Locate(groups->FieldByName(u"service_group_id"_qs), QVariant(d->CreatedGroups().first()), shown));
}

TEST_F(SrvGrOperParams, ThreeParentsOfTwoContractsGetThreeSubGroupsWithOneAgentParent)
{
    auto d = Dialog(sgopmCreate, csgmContracts, 0);
    // The class is picked before the parents are set, because a change of class empties the chosen
    // objects and the agent parent.
    Pick(d->cbSrvClass, u"Телефония"_qs);
    d->SetCreateMode(csgmSrvGroups);
    // After the switch to csgmSrvGroups these ids mean parent groups and not contracts. Each new
    // group takes the contract of its parent: 9301 and 9302 lie in contract 9301, 9303 in contract
    // 9302, while the agent parent 9304 is the same for all three.
    d->SetObjectList({9301, 9302, 9303});
    d->SetAgentParent(9304, u"Агентская"_qs);
    EXPECT_EQ(d->lbServiceGroups->text(), u"Групп услуг: 3"_qs);
    ASSERT_TRUE(Ok(*d));
    EXPECT_EQ(Q("select string_agg(inner_par_service_group_id || '>' || contract_id || '/' || par_service_group_id, ' ' "
                "order by inner_par_service_group_id) from service_groups where inner_par_service_group_id in (9301, 9302, 9303) "
                "and name = 'Телефония'"),
              "9301>9301/9304 9302>9301/9304 9303>9302/9304");
}

TEST_F(SrvGrOperParams, AClassChangeEmptiesTheChoiceAndTheCheckboxDecidesTheClassLimit)
{
    auto d = Dialog(sgopmCreate, csgmContracts, 0);
    d->SetObjectList({9301, 9302});
    d->SetAgentParent(9304, u"Агентская"_qs);
    Pick(d->cbSrvClass, u"Интернет"_qs);
    EXPECT_TRUE(d->ObjectList().isEmpty());
    EXPECT_EQ(d->lbServiceGroups->text(), u"( нет )"_qs);
    EXPECT_EQ(d->AgentParentId(), 0);
    // click() is used and not setChecked(), so that the dialog sees a user's action. It switches
    // the mode from contracts to parent groups.
    d->chbSrvGr->click();
    EXPECT_EQ(d->CreateMode(), csgmSrvGroups);
    struct Case { const char *name; bool strict; QChar expected; };
    // With the limit on, the choice is asked for groups of class I, the code of Интернет picked
    // above. With it off, a null QChar is passed, which stands for no class at all.
    for (const Case &row : {Case{"limited by class", true, QChar(u'I')}, Case{"not limited", false, QChar()}}) {
        SCOPED_TRACE(row.name);
        d->chbServiceClassStrict->setChecked(row.strict);
        Choice choice({9303});
        d->acServiceGroupsExecute();
        ASSERT_EQ(choice.Seen.size(), 1);
        EXPECT_EQ(choice.Seen[0].Target, sceServiceGroups);
        EXPECT_EQ(choice.Seen[0].ServiceClass, row.expected);
        EXPECT_TRUE(choice.Seen[0].MultiSelect);
    }
}

TEST_F(SrvGrOperParams, PackagesOfAnotherZoneSchemeAreNotOfferedWhenSchemesServePhoneCodes)
{
    // The parameter has to be set before the dialogs are built and stays on for both of them. The
    // only difference between the two is the scheme: 9301 in the first, none (0) in the second.
    Param("use_zone_groups_for_ph_codes", "1");
    {
        auto d = Dialog(sgopmCreate, csgmContracts, 0, nullptr, 9301);
        EXPECT_EQ(Items(d->cbTariffPackage), (QStringList{u"Пакет Т"_qs})) << "no option, no obsolete, no other scheme";
        // Unticking the box brings back the obsolete package Старый but not Пакет Зоны-2, so the
        // two filters work independently of each other.
        d->chbHideObsoletePackages->click();
        EXPECT_EQ(Items(d->cbTariffPackage), (QStringList{u"Пакет Т"_qs, u"Старый"_qs}));
    }
    auto any = Dialog(sgopmCreate, csgmContracts, 0, nullptr, 0);
    EXPECT_TRUE(Items(any->cbTariffPackage).contains(u"Пакет Зоны-2"_qs)) << "no scheme chosen: all";
    Param("use_zone_groups_for_ph_codes", "");
}

TEST_F(SrvGrOperParams, ThePackageGroupNarrowsTheOfferedPackages)
{
    // Puts package 9301 in group А and 9302 in group Б. Старый is left without a group, which
    // makes it the one package expected under "( нет )".
    Sql(R"(
delete from tariff_package_groups where tariff_package_group_id between 9300 and 9399;
insert into tariff_package_groups (tariff_package_group_id, name) values (9301, 'Группа А'), (9302, 'Группа Б');
update tariff_packages set tariff_package_group_id = 9301 where tariff_package_id = 9301;
update tariff_packages set tariff_package_group_id = 9302 where tariff_package_id = 9302;
)");
    auto d = Dialog(sgopmCreate, csgmContracts, 0, nullptr, 0);
    // Obsolete packages are shown from here on, as otherwise Старый would be missing from every
    // list and the "( нет )" row would have nothing to find.
    d->chbHideObsoletePackages->click();
    struct Case
    {
        const char *group; // empty: nothing chosen
        QStringList offered;
    };
    const Case cases[] = {{"", {u"Пакет Зоны-2"_qs, u"Пакет Т"_qs, u"Старый"_qs}},
                          {"( нет )", {u"Старый"_qs}},
                          {"Группа А", {u"Пакет Т"_qs}},
                          {"Группа Б", {u"Пакет Зоны-2"_qs}}};
    // All rows use one dialog, so each choice also has to undo the narrowing of the row before it.
    // The offered names are sorted before comparing, because the order is not the subject here.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        if (*c.group)
            Pick(d->cbxTPG, QString::fromUtf8(c.group));
        else
            d->btnClearTPG->click();
        QStringList got = Items(d->cbTariffPackage);
        got.sort();
        EXPECT_EQ(got, c.offered);
    }
}

TEST_F(SrvGrOperParams, AFailingCreationRollsEveryGroupBack)
{
    auto d = Dialog(sgopmCreate, csgmContracts, 0);
    Pick(d->cbSrvClass, u"Телефония"_qs);
    // The second contract does not exist: the database makes no group for it, and the dialog
    // keeps none of the others.
    d->SetObjectList({9302, 9399});
    QString message;
    EXPECT_FALSE(Ok(*d, &message));
    EXPECT_TRUE(message.contains(u"9399: Договор не найден"_qs)) << message.toStdString();
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = 9302"), "1");
    EXPECT_TRUE(d->CreatedGroups().isEmpty());
    TbuRecord shown = nullptr;
    EXPECT_EQ(groups->Records()->Count(), 4) << "no rolled-back group stays shown";
    Q_UNUSED(shown);
}

TEST_F(SrvGrOperParams, TheChangeCountsTheGroupsItProcessed)
{
    Sql("insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) values "
        "(9301, 9302, '2026-01-01'), (9302, 9302, '2026-01-01')");
    // The rows run one after another on the same two groups and their changes add up. The first
    // ends package 9302 on 30 April, the second changes nothing, the third adds package 9301 from
    // 1 May.
    const QList<TbuRecord> list{Group(9301), Group(9302)};
    struct Case { const char *name; bool close, zone; const char *package; int count; };
    const Case cases[] = {
        {"only closing counts every group", true, false, nullptr, 2},
        {"neither box and no package counts none", false, false, nullptr, 0},
        {"a package counts every group", false, false, "Пакет Т", 2},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        auto d = Dialog(sgopmEdit, csgmContracts, 0, &list);
        EXPECT_FALSE(d->pnlMain->isVisible());
        EXPECT_TRUE(d->pnlCloseCurTariffPackages->isVisible());
        d->chbCloseCur->setChecked(row.close);
        // A closing date is set in every row, also where the box is clear. The second row shows
        // that the date alone has no effect: it processes 0 groups.
        d->edDateClose->setDate(QDate(2026, 4, 30));
        d->chbChangeZoneGroup->setChecked(row.zone);
        if (row.package) {
            d->cbTariffPackage->setCurrentIndex(d->cbTariffPackage->findText(QString::fromUtf8(row.package)));
            d->edDateFrom->setDate(QDate(2026, 5, 1));
        }
        ASSERT_TRUE(Ok(*d));
        EXPECT_EQ(d->SuccessCount(), row.count);
    }
    // Checks the sum of all rows. Each group has its old package from 1 January to 30 April and
    // the new one from 1 May without an end, so the periods meet without overlapping.
    EXPECT_EQ(Q("select string_agg(service_group_id || ':' || tariff_package_id || ':' || begin_dt::pg_catalog.date || '-' || "
                "coalesce(end_dt::pg_catalog.date::text, ''), ' ' order by service_group_id, begin_dt) from service_group_packages "
                "where service_group_id in (9301, 9302)"),
              "9301:9302:2026-01-01-2026-04-30 9301:9301:2026-05-01- 9302:9302:2026-01-01-2026-04-30 9302:9301:2026-05-01-");
}

TEST_F(SrvGrOperParams, AZoneSchemeSkipsTheGroupsOfAnotherScheme)
{
    Param("use_zone_groups_for_ph_codes", "1");
    const QList<TbuRecord> list{Group(9301), Group(9302)};
    // The dialog gets scheme 9301 while the list holds groups of two schemes. Group 9302 is passed
    // over without an error: OK still closes the dialog, and the count of 1 is how the user learns
    // of it.
    auto d = Dialog(sgopmEdit, csgmContracts, 0, &list, 9301);
    d->chbCloseCur->setChecked(true);
    d->edDateClose->setDate(QDate(2026, 4, 30));
    ASSERT_TRUE(Ok(*d));
    EXPECT_EQ(d->SuccessCount(), 1) << "group 9302 has scheme 9302";
    Param("use_zone_groups_for_ph_codes", "");
}

// Saves one picture of the dialog for creation and one for the change of existing groups, without
// checking them. Neither dialog is confirmed, so nothing is written.
TEST_F(SrvGrOperParams, CreationAndChangeShot)
{
    auto d = Dialog(sgopmCreate, csgmContracts, 0);
    Pick(d->cbSrvClass, u"Телефония"_qs);
    d->SetObjectList({9301, 9302});
    d->SetAgentParent(9304, u"СГ-АГ / А-1 / Агентская"_qs);
    d->cbTariffPackage->setCurrentIndex(d->cbTariffPackage->findText(u"Пакет Т"_qs));
    d->edDateFrom->setDate(QDate(2026, 3, 1));
    QApplication::processEvents();
    bvxtest::SaveShot(d.get(), u"srv_group_create"_qs);
    const QList<TbuRecord> list{Group(9301), Group(9302)};
    auto e = Dialog(sgopmEdit, csgmContracts, 0, &list);
    QApplication::processEvents();
    bvxtest::SaveShot(e.get(), u"srv_group_change"_qs);
}

} // namespace
