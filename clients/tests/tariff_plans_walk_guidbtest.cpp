// The walk of a user of bxClients through the tariff plans: the plans from the main menu, the
// tables of a plan, a row added for two zones, and a row that competes with another shown marked.
#include "tariffs/tariff_tables_frames.h"

#include "client_search_fixture.h"

#include "main_window.h"
#include "register_classes.h"
#include "session/features.h"
#include "ui/actions.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Fixture with a database connection of its own, so a test can prepare rows and check results in
// SQL, independent of what the frames report.
class TariffPlansWalk : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        // A fatal failure in the base set-up returns from that function alone, so it is checked
        // here before a database is used that may not be ready.
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        // The test's login works as a member of the administrators, who may write tariff rows.
        bvxtest::ActAsAdministrator(db.get());
    }
    void TearDown() override
    {
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Finds the tree item whose column 0 holds the row's id under Qt::UserRole + 1, or null when
    // no shown row has that id.
    QTreeWidgetItem *RowOf(TframeTariffTables &F, qint64 Id)
    {
        for (QTreeWidgetItem *i : F.RowItems())
            if (i->data(0, Qt::UserRole + 1).toLongLong() == Id)
                return i;
        return nullptr;
    }
    bvxtest::PGconnPtr db;
};

TEST_F(TariffPlansWalk, AUserOpensThePlansFromTheMenuAddsARowForTwoZonesAndSeesAConflictMarked)
{
    // The upsert gives the same switch value whether or not the database already has the row. It
    // comes before the reset and the main window, since the action asserted below depends on it.
    bvxtest::exec(db.get(), "insert into client_side_features (name, value) values ('TARIFF_GROUPS', '1') "
                            "on conflict (name) do update set value = excluded.value");
    TbvxFeatures::Reset();
    RegisterClientsClasses();
    TfrmMain window;
    frmMain = &window;
    window.resize(1000, 600);
    window.show();
    window.TntActionList1Update(nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(window.Action(QStringLiteral("acTariffPlans"))->isEnabled());
    window.Action(QStringLiteral("acTariffPlans"))->trigger();
    QApplication::processEvents();
    TframeTariffPlans *plans = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !plans)
            plans = w->findChild<TframeTariffPlans *>();
    ASSERT_NE(plans, nullptr) << "the plans window is open";
    ASSERT_TRUE(plans->FocusPlan(4702));

    bool walked = false;
    // Queued before ShowTariffTables, because that call does not return until its window closes.
    // The zero timer fires inside the modal loop, where the window can be found, checked and
    // finally rejected.
    QTimer::singleShot(0, [&] {
        auto *window = QApplication::activeModalWidget();
        auto *tables = window ? window->findChild<TframeTariffTables *>() : nullptr;
        if (!tables) {
            ADD_FAILURE() << "the tables window did not open";
            if (window)
                static_cast<QDialog *>(window)->reject();
            return;
        }
        EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Таблицы тарификации: Городской 2026 — ночной")));
        const int before = int(tables->Rows().size());
        // The callback receives the card before it runs, so the input is queued once more for the
        // card's own loop. With D as context the timer is dropped if the card goes first.
        tables->AddRow([](QDialog *D) {
            QTimer::singleShot(0, D, [D] {
                auto *card = static_cast<TfrmTariffTableRow *>(D);
                card->CheckZones({4302, 4703});
                card->TimeStartEdit()->setText(QStringLiteral("1000"));
                card->TimeEndEdit()->setText(QStringLiteral("1200"));
                card->CostEdit()->setText(QStringLiteral("1.25"));
                card->accept();
                // A card still visible after accept has refused the input. Its message goes to the
                // test log, and reject lets AddRow return instead of leaving the test hanging.
                if (card->isVisible()) {
                    ADD_FAILURE() << qPrintable(card->ErrorLabel()->text());
                    card->reject();
                }
            });
        });
        EXPECT_EQ(tables->Rows().size(), before + 2) << "a row in each zone";
        // A competing row from before the rules (as an old dump brings it) is marked red.
        bvxtest::exec(db.get(), "begin; set local session_replication_role = replica; "
                                "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, "
                                "start_dt, time_start, time_end, qty_units, is_active) values "
                                "(4798, 4702, 4703, 4701, '2026-06-01', '1100', '1300', 2, 1); commit");
        // The row went in by SQL, past the frame, so the frame has to read its rows again.
        tables->Reload();
        for (const TTariffTableRowData &r : tables->Rows())
            if (r.Rule.Id == 4798 || (r.Rule.ZoneId == 4703 && r.Rule.TimeStart == QLatin1String("1000"))) {
                // In zone 4703 the added row runs 1000 to 1200 and row 4798 runs 1100 to 1300.
                // They overlap from 1100 to 1200, so both sides must be marked.
                EXPECT_TRUE(r.Rule.Incorrect) << r.Rule.Id;
            }
        EXPECT_EQ(RowOf(*tables, 4798)->background(0).color(), QColor(255, 205, 205));
        // Set after the last check, so an early return leaves it false and the test fails below.
        walked = true;
        static_cast<QDialog *>(window)->reject();
    });
    plans->ShowTariffTables();
    EXPECT_TRUE(walked);
    // Counted in the database: the added row exists once for 4302 and once for 4703, while row
    // 4798 starts at 1100 and is not counted.
    EXPECT_EQ(bvxtest::scalar(db.get(), "select count(*) from tariff_tables where tariff_plan_id = 4702 "
                                        "and time_start = '1000' and qty_units = 1.25"),
              "2");
    // The main window is left out because it is a local object, destroyed at the end of the test.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible())
            w->close();
    QApplication::processEvents();
    frmMain = nullptr;
}

} // namespace
