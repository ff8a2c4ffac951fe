// Tariff options over the test database: the options of one resource with the dialog that
// attaches one, the resources of a group that carry one option, and a group's options.
#include "client_objects_dm.h"
#include "packages/tariff_options.h"

#include "base/db_connection.h"
#include "clientcard/contracts_list_routines.h"
#include "session/permissions.h"
#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QTemporaryDir>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Exercises the option frames and the link dialog against a live database, reading results back
// outside the widgets. Before a test the fixture reseeds its own id range and starts the data
// module; the frames then work on CurrentDBConnection(), while Q and Sql open a connection of
// their own per call. That split is what the checks rest on: a value read through Q has been
// committed, and work still open on the frames' connection stays invisible to it. The tests cover
// single links, batches over several resources, a group's options with the nested resource list,
// and frames that leave the commit to their owner.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), sql);
}

// Runs on a separate connection that closes on return, so the rows are there for the frames' own
// connection at its next Open or Reload; a frame already filled doesn't notice them.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), sql);
}

// Group 3171 with resources 3171-3174; options 3171 ("Турбо", filed under "Интернет / Опции")
// and 3172; resource 3171 has option 3171 from 2026-01-01 to 2026-03-31.
void Seed()
{
    // Rows go from the links up to their parents and are inserted in the opposite order, so
    // foreign keys hold at each step. The tests commit their changes, so the range 3170-3189 is
    // emptied first. Shared reference rows are not deleted and may already exist, hence "on
    // conflict do nothing". Option 3172 has no group, and resources 3172-3174 start without
    // options.
    Sql(R"(
delete from client_wire_opt_packages where wire_id between 3170 and 3189;
delete from client_wires where wire_id between 3170 and 3189;
delete from service_groups where service_group_id between 3170 and 3189;
delete from client_contracts where client_id between 3170 and 3189;
delete from clients where client_id between 3170 and 3189;
delete from tariff_packages where tariff_package_id between 3170 and 3189;
delete from tariff_package_groups where tariff_package_group_id between 3170 and 3189;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('W', 'Интернет') on conflict do nothing;
insert into wire_types (wire_type, name) values ('8', 'Логин') on conflict do nothing;
insert into wire_type_states (state_id, name, is_enable) values ('9', 'Включён', 1) on conflict do nothing;
insert into sources (source_id, name, service_class) values (3171, 'BRAS', 'W') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id) values (3171, 'ОП-1', 'Опции', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (3171, 3171, 'О-1', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (3171, 3171, 'Интернет', '2026-01-01', 'W');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (3171, 3171, 'user1', 3171, '8', '9', '2026-01-01'), (3172, 3171, 'user2', 3171, '8', '9', '2026-01-01'),
  (3173, 3171, 'user3', 3171, '8', '9', '2026-01-01'), (3174, 3171, 'user4', 3171, '8', '9', '2026-01-01');
insert into tariff_package_groups (tariff_package_group_id, parent_tpg_id, name) values
  (3171, null, 'Интернет'), (3172, 3171, 'Опции');
insert into tariff_packages (tariff_package_id, name, tariff_package_group_id) values
  (3171, 'Турбо', 3172), (3172, 'Ночной безлимит', null);
insert into client_wire_opt_packages (wire_id, tariff_package_id, begin_dt, end_dt) values
  (3171, 3171, '2026-01-01', '2026-03-31');
)");
}

class TframeTariffOptions : public ::testing::Test
{
protected:
    // The private home must be in place before the data module starts, and the seed is committed
    // before a frame can read it.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Seed();
        objtest::StartDM();
        // Leaves the check default-constructed, whatever was set in it before, so the tests don't
        // depend on permissions installed elsewhere.
        TbvxPermissions::ObjectFeatureCheck() = {};
    }
    // Members are destroyed after TearDown, so the temporary home still exists while the data
    // module stops.
    void TearDown() override { objtest::StopDM(); }
    QTemporaryDir home;
};

TEST_F(TframeTariffOptions, TheDialogAttachesAnOptionAndKeepsOpenWhenRefused)
{
    TframeClientWirePackOptions frame(nullptr);
    frame.SetWireID(3171);
    frame.Init();
    frame.Open();
    // ASSERT rather than EXPECT, since the next lines index element 0.
    ASSERT_EQ(frame.Options().size(), 1);
    // Option 3171 sits in group 3172, whose parent is 3171: the name is the path from parent to
    // child.
    EXPECT_EQ(frame.Options()[0].GroupName, u"Интернет / Опции"_qs);
    EXPECT_EQ(frame.Options()[0].Period(), u"01.01.2026 - 31.03.2026"_qs);

    // An overlapping period of the same option is refused by the database: the dialog stays.
    TWireOption o;
    // With just the resource filled in, the dialog describes a new link.
    o.WireId = 3171;
    {
        TfrmClientWirePackOption dlg(nullptr, o);
        dlg.edOptionName->setCurrentIndex(dlg.edOptionName->findData(qint64(3171)));
        // 1 March falls inside the seeded period of 1 January to 31 March, so the same option
        // would overlap itself.
        dlg.edBeginDt->setDate(QDate(2026, 3, 1));
        // Called directly, without exec(), so no modal loop blocks the test and result() tells
        // whether the dialog agreed to close.
        dlg.accept();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(dlg.lblError->text().isEmpty());
    }
    // The refused write must not leave a transaction behind, or the next dialog would start inside
    // it.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // The begin may be left empty: the routine starts the option today.
    {
        TfrmClientWirePackOption dlg(nullptr, o);
        dlg.edOptionName->setCurrentIndex(dlg.edOptionName->findData(qint64(3172)));
        // The minimum date is how the date field expresses "empty".
        dlg.edBeginDt->setDate(dlg.edBeginDt->minimumDate());
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << dlg.lblError->text().toStdString();
    }
    // Q reads through another connection, so the new link has to be committed before it can be
    // checked.
    CurrentDBConnection()->Commit();
    EXPECT_EQ(Q("select begin_dt::pg_catalog.date = current_date from client_wire_opt_packages where wire_id = 3171 "
                "and tariff_package_id = 3172"),
              "t");
    frame.Reload();
    ASSERT_EQ(frame.Options().size(), 2);
    // Deleting the current row writes at once.
    frame.SetCurrentRow(0);
    frame.DeleteCurrent();
    // Two links less the deleted one. No Commit is called here: the frame, with its default
    // settings, has done it.
    EXPECT_EQ(Q("select count(*) from client_wire_opt_packages where wire_id = 3171"), "1");
    EXPECT_EQ(frame.Options().size(), 1);
}

TEST_F(TframeTariffOptions, AnOptionIsAddedToManyResourcesWithOnePeriodAndRemovedInOneBatch)
{
    TframePackOptionClientWires frame(nullptr);
    frame.Init();
    frame.Open();
    EXPECT_TRUE(frame.Rows().isEmpty());
    // Without a chosen option there is nothing to attach, so the action stays disabled until
    // SetPackOption and Reload.
    EXPECT_FALSE(frame.acNew->isEnabled()) << "no option";
    frame.SetServiceGroup(3171);
    frame.SetPackOption(3172);
    frame.Reload();
    EXPECT_TRUE(frame.acNew->isEnabled());
    frame.AddToWires({3172, 3173, 3174}, QDate(2026, 4, 1), QDate(2026, 4, 30));
    // Three facts in one string: 3 links, 1 distinct pair of dates, and the earliest begin. A
    // resource given another period would turn the middle number into 2.
    EXPECT_EQ(Q("select count(*) || ':' || count(distinct (begin_dt, end_dt)) || ':' || min(begin_dt::pg_catalog.date) "
                "from client_wire_opt_packages where tariff_package_id = 3172"),
              "3:1:2026-04-01");
    ASSERT_EQ(frame.Rows().size(), 3);
    // One refused resource stops the add before anything is written.
    EXPECT_ANY_THROW(frame.AddToWires({3171, 3172}, QDate(2026, 4, 15), QDate()));
    EXPECT_EQ(Q("select count(*) from client_wire_opt_packages where tariff_package_id = 3172"), "3");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // Rows 0 and 2 are resources 3172 and 3174, which leaves the middle one, 3173.
    frame.SelectRows({0, 2});
    frame.DeleteSelected();
    EXPECT_EQ(Q("select string_agg(wire_id::text, ',') from client_wire_opt_packages where tariff_package_id = 3172"),
              "3173");
    EXPECT_EQ(frame.Rows().size(), 1);
}

TEST_F(TframeTariffOptions, AGroupsOptionsAreThoseOfItsResources)
{
    TframeSGPackOptions frame(nullptr);
    frame.Init();
    frame.SetServiceGroupID(0);
    frame.Open();
    EXPECT_TRUE(frame.Options().isEmpty()) << "group 0";
    EXPECT_TRUE(frame.framePackOptionClientWires->Rows().isEmpty());
    EXPECT_EQ(frame.framePackOptionClientWires->TariffPackageID(), 0);

    frame.SetServiceGroupID(3171);
    frame.Reload();
    ASSERT_EQ(frame.Options().size(), 1);
    // Choosing a row in the group's list also loads the nested frame with that option's resources.
    frame.SetCurrentRow(0);
    EXPECT_EQ(frame.framePackOptionClientWires->Rows().size(), 1) << "the resources of the current option";
    frame.AddOption(3171);
    EXPECT_EQ(frame.Options().size(), 1) << "already listed: selected, not added";
    // A new option goes to the end of the list and becomes current, so the nested frame turns to
    // it and is empty: no link exists yet.
    frame.AddOption(3172);
    ASSERT_EQ(frame.Options().size(), 2);
    EXPECT_EQ(frame.CurrentRow(), 1);
    EXPECT_TRUE(frame.framePackOptionClientWires->Rows().isEmpty()) << "listed only locally";

    // A second resource gets option 3171, so the deletion has to reach 3171 and 3174, not just the
    // first one found.
    Sql("insert into client_wire_opt_packages (wire_id, tariff_package_id, begin_dt) values (3174, 3171, '2026-05-01')");
    frame.Reload();
    frame.SetCurrentRow(0);
    frame.DeleteCurrent();
    EXPECT_EQ(Q("select count(*) from client_wire_opt_packages where tariff_package_id = 3171 and wire_id between 3171 and 3174"),
              "0")
        << "from every resource of the group";
    frame.Reload();
    EXPECT_TRUE(frame.Options().isEmpty()) << "an option without resources is gone after a refresh";
}

TEST_F(TframeTariffOptions, InsideACardTheFramesLeaveTheCommitToTheCard)
{
    TframeSGPackOptions frame(nullptr);
    // Set on the outer frame before Init; the nested frame has to follow it too, as AddToWires
    // below is called on the nested one.
    frame.SetAutoCommit(false);
    frame.Init();
    frame.SetServiceGroupID(3171);
    frame.Open();
    frame.SetCurrentRow(0);
    frame.DeleteCurrent();
    frame.framePackOptionClientWires->SetPackOption(3172);
    frame.framePackOptionClientWires->AddToWires({3172}, QDate(2026, 7, 1), QDate());
    EXPECT_TRUE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(Q("select count(*) from client_wire_opt_packages where wire_id between 3171 and 3174"), "1")
        << "others see nothing changed yet";
    // Stands for Cancel in the card: the deletion and the addition are undone together, and the
    // seeded pair 3171:3171 is back.
    CurrentDBConnection()->Rollback();
    EXPECT_EQ(Q("select string_agg(wire_id || ':' || tariff_package_id, ',') from client_wire_opt_packages "
                "where wire_id between 3171 and 3174"),
              "3171:3171");
    // An existing link edited in its dialog.
    TframeClientWirePackOptions wire(nullptr);
    wire.SetWireID(3171);
    wire.Init();
    wire.Open();
    TfrmClientWirePackOption dlg(nullptr, wire.Options()[0]);
    EXPECT_FALSE(dlg.IsNew());
    // Moves the end from 31 March to 30 April. The longer period overlaps the link's own old one,
    // which must not count as a conflict.
    dlg.edEndDt->setDate(QDate(2026, 4, 30));
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << dlg.lblError->text().toStdString();
    CurrentDBConnection()->Commit();
    EXPECT_EQ(Q("select end_dt::pg_catalog.date from client_wire_opt_packages where wire_id = 3171"), "2026-04-30");
}

TEST_F(TframeTariffOptions, TframeTariffOptionsShot)
{
    // Gives the group two options, one of them with two resources, so both lists in the picture
    // have content.
    Sql("insert into client_wire_opt_packages (wire_id, tariff_package_id, begin_dt) values (3172, 3171, '2026-02-01'),"
        " (3173, 3172, '2026-02-01')");
    TframeSGPackOptions group(nullptr);
    group.Init();
    group.SetServiceGroupID(3171);
    group.Open();
    group.SetCurrentRow(0);
    group.resize(640, 420);
    group.show();
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(&group, u"tariff_options_group"_qs);
    TframeClientWirePackOptions wire(nullptr);
    wire.SetWireID(3171);
    wire.Init();
    wire.Open();
    wire.resize(480, 240);
    wire.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&wire, u"tariff_options_wire"_qs);
    TWireOption o;
    o.WireId = 3171;
    // The dialog is shown but not accepted, so this link is not written.
    o.BeginDt = QDate(2026, 6, 1);
    TfrmClientWirePackOption dlg(nullptr, o);
    dlg.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, u"tariff_option_dialog"_qs);
}

} // namespace
