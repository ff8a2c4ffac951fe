// The tariff plans frame, the tables frame and the row card over the demo plans: the plan tree by
// category with the child plan under its parent, the rows of a plan with those of its parent, a
// row added for two zones, a competing row refused with the database's message and a row kept
// from before the rules marked in the frame; reads leave no transaction open.
#include "tariffs/tariff_tables_frames.h"

#include "client_search_fixture.h"

#include "shots.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/features.h"
#include "ui/actions.h"

#include "sheet/sheet_reader.h"
#include "tariffs/data/plan_routines.h"
#include "tariffs/plan_group_card.h"
#include "zones/zpc_man.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QSpinBox>
#include <QSplitter>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QAction>
#include <QTreeWidget>

namespace {

// Drives the tariff plan and tariff table frames and the row card as a user would, and compares
// what the widgets show with what the database holds. A test builds a frame for a demo plan, acts
// on its boxes, tree and selection, and reads the result through RowOf, Marked and Shown. Cards
// are filled from a callback that queues the work with a zero timer, so it runs while the card is
// open. The frames work through DM->DBConnection(), while db is the test's own connection, used to
// prepare rows and to check what was stored. Tree items are looked up again after a change that
// rebuilds the tree.
class TariffTablesScreens : public bvxtest::DemoDatabaseTest
{
protected:
    // The database is renewed before the base class sets up and before db connects, so both start
    // on the fresh copy and rows left by an earlier test cannot change the counts expected here.
    void SetUp() override
    {
        // Each test adds and deletes rows of the same demo tables: it begins from the template.
        bvxtest::renewTestDatabase();
        DemoDatabaseTest::SetUp();
        // A fatal assertion inside the base SetUp ends just that function, so the failure has to
        // be tested here before connecting to a database that may not be ready.
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        // The test's login works as a member of the administrators, who may write tariff rows.
        bvxtest::ActAsAdministrator(db.get());
    }
    void TearDown() override
    {
        // The connection is closed before the base class takes its own things down, in the reverse
        // order of SetUp.
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Finds a row's tree item by the id kept in column 0 under Qt::UserRole + 1, or gives null
    // when the frame has no such row. The grid owns the item: a pointer taken before a view switch
    // or a reload must not be used after it, so the tests call this again instead of keeping the
    // result.
    QTreeWidgetItem *RowOf(TframeTariffTables &F, qint64 Id)
    {
        for (QTreeWidgetItem *i : F.RowItems())
            if (i->data(0, Qt::UserRole + 1).toLongLong() == Id)
                return i;
        return nullptr;
    }
    // Reads the Incorrect flag from the frame's data and not from the colour of the item. An id
    // that is not among the rows gives false too, so a check for an unmarked row goes together
    // with RowOf, as for 4701 below.
    bool Marked(TframeTariffTables &F, qint64 Id)
    {
        for (const TTariffTableRowData &r : F.Rows())
            if (r.Rule.Id == Id)
                return r.Rule.Incorrect;
        return false;
    }
    // The ids of the rows the grid shows (filtered ones left out), in grid order.
    static QList<qint64> Shown(TframeTariffTables &F)
    {
        QList<qint64> ids;
        // isHidden() tells whether the item itself was hidden by a filter; a row under a collapsed
        // zone still counts as shown.
        for (QTreeWidgetItem *i : F.RowItems())
            if (!i->isHidden())
                ids << i->data(0, Qt::UserRole + 1).toLongLong();
        return ids;
    }
    // The test's own libpq connection, apart from the session of the frames. A select over it sees
    // what that session has committed, which is how the tests tell a finished save from one still
    // open in a transaction.
    bvxtest::PGconnPtr db;
};

// Init() comes before Open(), and FocusPlan() makes the plan the tree's current item, so the rest
// of the test can read the plan, its parent and its category by walking up from currentItem().
TEST_F(TariffTablesScreens, TariffPlansShot)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    frame.show();
    QApplication::processEvents();
    ASSERT_TRUE(frame.FocusPlan(4702));
    QTreeWidgetItem *child = frame.Tree()->currentItem();
    // Ends the test here when there is no parent, since the next lines follow parent() without a
    // check of their own.
    ASSERT_TRUE(child && child->parent());
    EXPECT_EQ(child->parent()->text(0), QStringLiteral("Городской 2026")) << "the child plan under its parent";
    EXPECT_EQ(child->parent()->parent()->text(0), QStringLiteral("(Без категории)"));
    EXPECT_TRUE(child->font(0).bold()) << "a common plan";
    EXPECT_EQ(child->text(1), QStringLiteral("Агентская схема"));
    EXPECT_EQ(frame.findChild<QLabel *>(QStringLiteral("lbRemark"))->text(), QStringLiteral("Ночью дешевле"));
    // TablesCaption() is static and builds the caption from the item handed in, so a plan filled
    // with just a name and a zone scheme is enough.
    TTariffPlanItem plan;
    plan.Name = QStringLiteral("Ночной");
    plan.ZoneGroup = QStringLiteral("Агентская схема");
    EXPECT_EQ(TframeTariffPlans::TablesCaption(plan), QStringLiteral("Таблицы тарификации: Ночной [Агентская схема]"));
    EXPECT_FALSE(DM->DBConnection()->InTransaction()) << "reading holds no transaction";
    bvxtest::SaveShot(&frame, QStringLiteral("clients_tariff_plans"));
}

// The competing row covers 0500 to 0900 in zone 4301. The night row 4706 is passed elsewhere in
// these tests as 2300 to 0700 in the same zone, so the two share 0500 to 0700. "set local" lasts
// until the commit, so the insert has to stay in the same transaction as the setting that keeps
// the triggers out.
TEST_F(TariffTablesScreens, TariffTablesShot)
{
    // A row kept from before the rules, competing with the night row of the plan (the database
    // would refuse it today: it is loaded here as an old dump would be, without the triggers).
    bvxtest::exec(db.get(), "begin; set local session_replication_role = replica; "
                            "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, "
                            "time_start, time_end, qty_units, is_active) values "
                            "(4799, 4702, 4301, 4702, '2026-06-01', '0500', '0900', 1.10, 1) on conflict do nothing; commit");
    TframeTariffTables frame(nullptr, 4702);
    frame.resize(1100, 360);
    // A conflict marks both rows: the one loaded late and the night row it competes with. The
    // parent plan's row 4701 stays unmarked below.
    EXPECT_TRUE(Marked(frame, 4799));
    EXPECT_TRUE(Marked(frame, 4706));
    frame.ParentsBox()->setChecked(true);
    EXPECT_TRUE(RowOf(frame, 4701)) << "the parent's rows on demand";
    EXPECT_FALSE(Marked(frame, 4701));
    EXPECT_EQ(RowOf(frame, 4799)->background(0).color(), QColor(255, 205, 205));
    EXPECT_FALSE(DM->DBConnection()->InTransaction());
    frame.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&frame, QStringLiteral("clients_tariff_tables"));
    bvxtest::exec(db.get(), "delete from tariff_tables where tariff_table_id = 4799");
}

// AddRow() hands the card to the callback and returns after the card is closed. The callback
// therefore queues its work instead of doing it at once: the fields are filled and accept() is
// called when the card's event loop runs.
TEST_F(TariffTablesScreens, TariffTableRowShot)
{
    TframeTariffTables frame(nullptr, 4702);
    const int before = int(frame.Rows().size());
    // A new row for two zones.
    frame.AddRow([](QDialog *D) {
        // The card is also the timer's context object, so the queued call is dropped if the card
        // is destroyed first.
        QTimer::singleShot(0, D, [D] {
            auto *card = static_cast<TfrmTariffTableRow *>(D);
            card->CheckZones({4302, 4703});
            card->TimeStartEdit()->setText(QStringLiteral("0700"));
            card->TimeEndEdit()->setText(QStringLiteral("0800"));
            // A cost typed with a decimal comma is taken: "0,75" is found as 0.75 by the select
            // below.
            card->CostEdit()->setText(QStringLiteral("0,75"));
            card->accept();
        });
    });
    // One accepted card writes a row per checked zone, so two zones add two rows, and the frame
    // has read them again by the time AddRow() returns.
    EXPECT_EQ(frame.Rows().size(), before + 2);
    EXPECT_EQ(bvxtest::scalar(db.get(), "select count(*) from tariff_tables where tariff_plan_id = 4702 "
                                        "and time_start = '0700' and qty_units = 0.75"),
              "2");
    // The same band again in one of the zones: refused, the card stays open with the message.
    QString message;
    frame.AddRow([&message](QDialog *D) {
        // The message is copied out while the card is still open, because the card must not be
        // touched after AddRow() has returned.
        QTimer::singleShot(0, D, [D, &message] {
            auto *card = static_cast<TfrmTariffTableRow *>(D);
            card->CheckZones({4703});
            // 0730 to 0900 overlaps the 0700 to 0800 row just added in zone 4703 by half an hour,
            // which is enough for a refusal although the bands are not equal.
            card->TimeStartEdit()->setText(QStringLiteral("0730"));
            card->TimeEndEdit()->setText(QStringLiteral("0900"));
            card->CostEdit()->setText(QStringLiteral("1"));
            card->accept();
            message = card->ErrorLabel()->text();
            EXPECT_TRUE(card->isVisible());
            card->resize(560, 560);
            bvxtest::SaveShot(card, QStringLiteral("clients_tariff_table_row"));
            // After a refused save the card stays open, so it has to be closed here; otherwise
            // AddRow() would go on waiting for it.
            card->reject();
        });
    });
    EXPECT_TRUE(message.contains(QStringLiteral("пересекается с другой строкой"))) << qPrintable(message);
    EXPECT_EQ(frame.Rows().size(), before + 2);
    EXPECT_FALSE(DM->DBConnection()->InTransaction()) << "the refused save was rolled back";
}

// Checks that the row is locked for as long as the card is open, that accept commits the change,
// and that closing the card either way leaves no transaction behind.
TEST_F(TariffTablesScreens, AnEditTakesTheRowAndEndsWithItsOwnUnitOfWork)
{
    TframeTariffTables frame(nullptr, 4702);
    ASSERT_TRUE(RowOf(frame, 4706));
    // EditRow() works on the current item of the grid, so the row is focused first.
    frame.Grid()->setCurrentItem(RowOf(frame, 4706));
    std::string held;
    frame.EditRow([this, &held](QDialog *D) {
        QTimer::singleShot(0, D, [this, D, &held] {
            // Asked over the second connection while the card is open. For an advisory lock taken
            // with two integer keys, pg_locks shows the first key in classid, the second in objid
            // and 2 in objsubid; here the second key is the row id. The view lists locks of the
            // whole server, hence the condition on the current database.
            held = bvxtest::scalar(db.get(), "select count(*) from pg_locks where locktype = 'advisory' "
                                             "and classid = 4700000 and objid = 4706 and objsubid = 2 and granted "
                                             "and database = (select oid from pg_database where datname = current_database())");
            static_cast<TfrmTariffTableRow *>(D)->CostEdit()->setText(QStringLiteral("0.95"));
            D->accept();
        });
    });
    // held stays empty if the callback did not run, so this fails as well when EditRow() could not
    // open the card, and LastError() then tells why.
    EXPECT_EQ(held, "1") << "the row is held while the card is open " << qPrintable(frame.LastError());
    EXPECT_FALSE(DM->DBConnection()->InTransaction());
    EXPECT_EQ(bvxtest::scalar(db.get(), "select qty_units from tariff_tables where tariff_table_id = 4706"), "0.95");
    // Cancel gives the row back unchanged.
    frame.Grid()->setCurrentItem(RowOf(frame, 4706));
    frame.EditRow([](QDialog *D) { QTimer::singleShot(0, D, [D] { D->reject(); }); });
    EXPECT_FALSE(DM->DBConnection()->InTransaction());
    bvxtest::exec(db.get(), "update tariff_tables set qty_units = 0.90 where tariff_table_id = 4706");
}

TEST_F(TariffTablesScreens, SearchWrapsRoundAndTheFilterFindsZonesByTheirCodes)
{
    TframeTariffTables frame(nullptr, 4702);
    frame.ParentsBox()->setChecked(true);
    // Six rows: the plan's own 4706 and the five rows 4701 to 4705 of its parent. The counts and
    // the '*' case below rest on this set.
    ASSERT_EQ(Shown(frame).size(), 6);
    // Search: the next matching row after the focused one, wrapping round once.
    ASSERT_TRUE(frame.Find(QStringLiteral("2.40")));
    EXPECT_EQ(frame.CurrentRowId(), 4703);
    EXPECT_FALSE(frame.Find(QStringLiteral("2.40"))) << "found only in the focused row: a beep";
    // The focus is put on a row after 4701, so a search that went just downwards would miss it.
    // The "?" in the pattern stands for one character.
    frame.Grid()->setCurrentItem(RowOf(frame, 4705));
    ASSERT_TRUE(frame.Find(QStringLiteral("1?50")));
    EXPECT_EQ(frame.CurrentRowId(), 4701) << "wrapped round to a row before the focused one";
    // The search used last comes first in the list, with its wildcards as typed.
    EXPECT_EQ(frame.RecentSearches().first(), QStringLiteral("1?50"));

    // A filter text with the ids it should leave. The ids are written in ascending order, because
    // the shown ones are sorted before they are compared.
    struct Case {
        const char16_t *Text;
        QList<qint64> Rows;
    } cases[] = {
        {u"мтс", {4702, 4703, 4704}},        // a code name of the zone "Мобильные"
        {u"7495", {4701, 4706}},             // the code of "Москва", in the parent's and the own rows
        {u"0.9*", {4706}},                   // a column of the row
        {u"*", {4701, 4702, 4703, 4704, 4705, 4706}}, // nothing but '*': no filter
        {u"нет такого", {}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        frame.Filter(text);
        QList<qint64> shown = Shown(frame), expected = c.Rows;
        // Shown() follows the order of the tree, which goes by zone and not by id, so the ids are
        // sorted first.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, expected) << qPrintable(text);
    }
    // The last case left no rows, and the frame still counts as filtered: the state follows the
    // filter text and not the number of rows found.
    EXPECT_TRUE(frame.Filtered());
    frame.ClearFilter();
    EXPECT_EQ(Shown(frame).size(), 6);
    EXPECT_FALSE(DM->DBConnection()->InTransaction()) << "the filter's read holds no transaction";
}

// A row shows, beside its period and band, the bounds as stored and its call type.
TEST_F(TariffTablesScreens, ARowShowsItsStoredBoundsAndCallType)
{
    TframeTariffTables frame(nullptr, 4702);
    frame.ParentsBox()->setChecked(true);
    // Row 4703 belongs to the parent plan 4701, so it is found here because the parent's rows were
    // switched on.
    QTreeWidgetItem *row = RowOf(frame, 4703);
    ASSERT_TRUE(row);
    // Builds the expected text as start date, end date, band start, band end and call type, joined
    // with '|'. The coalesce calls matter: in SQL, joining with a null gives null, so an open end
    // date or a missing call type would wipe the whole string. The service class is tested in the
    // join condition, so the row survives when no call type matches.
    const std::string stored = bvxtest::scalar(
        db.get(), "select to_char(t.start_dt, 'DD.MM.YYYY') || '|' || coalesce(to_char(t.end_dt, 'DD.MM.YYYY'), '') || '|' "
                  "|| t.time_start || '|' || t.time_end || '|' || coalesce(ct.name, '') from tariff_tables t "
                  "join zones z on z.zone_id = t.zone_id left join call_types ct on ct.call_type = z.call_type "
                  "and ct.service_class = 'T' where t.tariff_table_id = 4703");
    QTreeWidget *grid = frame.Grid();
    // Zones name their nodes, a row is named by its days.
    EXPECT_EQ(grid->headerItem()->text(0), QStringLiteral("Название/Дни"));
    EXPECT_EQ(row->text(0), QStringLiteral("Будни"));
    // The zone's label ends with its row count, as in "Мобильные (4)"; cutting at " (" leaves the
    // plain name to compare with the database.
    EXPECT_EQ(row->parent()->text(0).section(QStringLiteral(" ("), 0, 0),
              QString::fromStdString(bvxtest::scalar(db.get(), "select z.zone_name from tariff_tables t join zones z "
                                                               "on z.zone_id = t.zone_id where t.tariff_table_id = 4703")));
    // The two headers fix the position of the columns before 11 to 15 are read by number. A column
    // inserted earlier in the grid fails here, with a clear reason, and not in the comparison of
    // values.
    ASSERT_EQ(grid->headerItem()->text(10), QStringLiteral("Тар. план"));
    ASSERT_EQ(grid->headerItem()->text(13), QStringLiteral("Время начала"));
    EXPECT_EQ(grid->headerItem()->toolTip(13), QStringLiteral("Время начала действия тарифа [hhmm]"));
    // Columns 11 to 15 are joined in the same order and with the same separator as the select
    // above, so one comparison covers the five values and shows them together on failure.
    EXPECT_EQ(QStringList({row->text(11), row->text(12), row->text(13), row->text(14), row->text(15)})
                  .join(QLatin1Char('|'))
                  .toStdString(),
              stored);
}

// The two added rows are out of force in different ways: 4790 has no end date but is_active 0,
// while 4791 is flagged active and ended on 2026-02-01. Both must be hidden, which leaves 4706.
TEST_F(TariffTablesScreens, OnlyActiveHidesRowsOutOfForceAndTheViewIsKept)
{
    bvxtest::exec(db.get(), "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, "
                            "end_dt, time_start, time_end, qty_units, is_active) values "
                            "(4790, 4702, 4302, 4701, '2026-01-01', null, '0000', '0100', 1, 0), "
                            "(4791, 4702, 4302, 4701, '2026-01-01', '2026-02-01', '0100', '0200', 1, 1)");
    {
        // The frame lives in its own block, so it is gone before the next one opens and reads the
        // view that was kept.
        TframeTariffTables frame(nullptr, 4702);
        EXPECT_TRUE(frame.ActiveOnlyBox()->isChecked()) << "on at first";
        EXPECT_EQ(Shown(frame), QList<qint64>{4706});
        // Hiding acts on the tree items alone. Rows() still holds 4706, 4790 and 4791, and
        // switching the box off brings them back.
        EXPECT_EQ(frame.Rows().size(), 3) << "the hidden rows are still read";
        frame.ActiveOnlyBox()->setChecked(false);
        EXPECT_EQ(Shown(frame).size(), 3);
        EXPECT_EQ(RowOf(frame, 4791)->foreground(0).color(), QColor(Qt::gray));
        frame.ParentsBox()->setChecked(true);
        EXPECT_EQ(RowOf(frame, 4701)->foreground(0).color(), QColor(0, 128, 0)) << "a parent's row in force";
        // Called for its side effect: the filter text joins the recent searches, which the next
        // frame is expected to offer.
        frame.Filter(QStringLiteral("мтс"));
    }
    // The next frame opens with the view the last one had, and the recent search.
    TframeTariffTables again(nullptr, 4702);
    EXPECT_FALSE(again.ActiveOnlyBox()->isChecked());
    EXPECT_TRUE(again.ParentsBox()->isChecked());
    EXPECT_EQ(again.RecentSearches(), QStringList{QStringLiteral("мтс")});
}

// Covers the number of rows named in the question, the two answers, and the rule that rows of the
// parent plan are not deleted from here. Two rows are added to the plan's own one so that three
// can be selected.
TEST_F(TariffTablesScreens, DeleteAsksWithTheCountAndRowInfoTellsTheWeek)
{
    bvxtest::exec(db.get(), "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, "
                            "time_start, time_end, qty_units, is_active) values "
                            "(4792, 4702, 4302, 4702, '2026-01-01', '0000', '0100', 1, 1), "
                            "(4793, 4702, 4302, 4702, '2026-01-01', '0100', '0200', 1, 1)");
    TframeTariffTables frame(nullptr, 4702);
    frame.Grid()->setCurrentItem(RowOf(frame, 4792));
    // The days the group covers are in capitals and the others in small letters: for "Будни" that
    // is Monday to Friday in capitals, then "сб вс".
    EXPECT_TRUE(frame.RowInfoText().contains(QStringLiteral("Группа дней: Будни [ ПН ВТ СР ЧТ ПТ сб вс ]")))
        << qPrintable(frame.RowInfoText());
    EXPECT_TRUE(frame.RowInfoText().contains(QStringLiteral("Время звонка: 00:00-01:00")));
    frame.Grid()->setCurrentItem(nullptr);
    EXPECT_TRUE(frame.RowInfoText().contains(QStringLiteral("Зона: \n"))) << "no row, no values";

    QString asked;
    // Confirm takes the place of the user: it stores the question and answers No. The next one
    // answers Yes and stays set to the end of the test.
    frame.Confirm = [&asked](const QString &Q) {
        asked = Q;
        return false;
    };
    // Deletion goes by the selected items, not by the current one, and setSelected() adds to the
    // selection already there.
    for (qint64 id : {4706, 4792, 4793})
        RowOf(frame, id)->setSelected(true);
    EXPECT_FALSE(frame.DeleteRow());
    EXPECT_EQ(asked, QStringLiteral("Удалить 3 записи?"));
    EXPECT_EQ(frame.Rows().size(), 3) << "No deletes nothing";
    // One row: the question names the table; Yes deletes it.
    frame.Grid()->clearSelection();
    RowOf(frame, 4793)->setSelected(true);
    frame.Confirm = [&asked](const QString &Q) {
        asked = Q;
        return true;
    };
    EXPECT_TRUE(frame.DeleteRow());
    EXPECT_EQ(asked, QStringLiteral("Удалить таблицу тарификации?"));
    // The row is gone from the frame's tree as well as from the table, which the select below
    // checks over the other connection.
    EXPECT_FALSE(RowOf(frame, 4793));
    EXPECT_EQ(bvxtest::scalar(db.get(), "select count(*) from tariff_tables where tariff_table_id = 4793"), "0");
    // A parent's rows are read-only here: selected with an own row they are left out.
    frame.ParentsBox()->setChecked(true);
    frame.Grid()->clearSelection();
    RowOf(frame, 4701)->setSelected(true);
    RowOf(frame, 4702)->setSelected(true);
    // Confirm still answers Yes at this point, so the false comes from the selection: 4701 and
    // 4702 both belong to the parent plan.
    EXPECT_FALSE(frame.DeleteRow()) << "nothing of its own selected";
}

// Exports a filtered view and reads the file back, so the test covers both the choice of rows and
// the layout: the title in row 0, the headers in row 1 and the data from row 2.
TEST_F(TariffTablesScreens, ExportWritesTheShownRowsIntoAWorkbook)
{
    TframeTariffTables frame(nullptr, 4702);
    frame.ParentsBox()->setChecked(true);
    frame.Filter(QStringLiteral("мтс"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tt.xlsx"));
    ASSERT_TRUE(frame.ExportXlsx(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QStringList> sheet = ReadSheet(f.readAll(), 1);
    ASSERT_EQ(sheet.size(), 2 + 3) << "title, header and the three filtered rows";
    EXPECT_TRUE(sheet[0][0].startsWith(QStringLiteral("Таблицы тарификации: Городской 2026 — ночной")));
    EXPECT_EQ(sheet[1][0], QStringLiteral("Зона")) << "a flat sheet names each row's zone";
    EXPECT_EQ(sheet[1][1], QStringLiteral("Название/Дни"));
    QStringList costs;
    for (int r = 2; r < sheet.size(); ++r) {
        EXPECT_EQ(sheet[r][0], QStringLiteral("Мобильные"));
        // Column 4 holds the cost. It comes back without padding zeros: the 2.40 of row 4703 is
        // read as "2.4".
        costs << sheet[r][4];
    }
    // The costs are sorted as text, so the check does not depend on the order in which the rows
    // were written.
    costs.sort();
    EXPECT_EQ(costs, (QStringList{QStringLiteral("2"), QStringLiteral("2.4"), QStringLiteral("3.2")}));
    // The folder does not exist, so the file cannot be created; the export reports this by
    // returning false.
    EXPECT_FALSE(frame.ExportXlsx(dir.filePath(QStringLiteral("no/such/dir/tt.xlsx"))));
}

// Replaces the re-billing check with a recorder and follows what Done() makes of its answers. A
// changed frame runs the check three times, and the last answer decides between rolling back and
// committing what the check wrote.
TEST_F(TariffTablesScreens, ClosingAfterChangesStartsTheRebillingCheckOnce)
{
    struct Call {
        TAutoRebillEntityType Type;
        qint64 Id;
        TAutoRebillObj Obj;
        bool Ask;
    };
    QList<Call> calls;
    // Captured by reference below, so the test can change the answer between calls of Done()
    // without setting the hook again.
    TAutoRebillResult answer = arrNoData;
    // The check marks what it found in the session's transaction (here: the plan's remark).
    TPlanRoutines::StartAutoRebill() = [&](QObject *, TAutoRebillEntityType AType, qint64 AId, TAutoRebillObj AObj,
                                           bool AAsk, TDateTime, const QString &) {
        calls << Call{AType, AId, AObj, AAsk};
        TbuDBConnection *c = DM->DBConnection();
        // The transaction is opened on the frames' own session and left open, so it is up to
        // Done() to commit or roll back the marks.
        if (!c->InTransaction())
            c->StartTransaction();
        // The call's number goes into the remark of plan 4701, so the stored text later tells
        // which call was the last to be committed.
        c->Execute(QStringLiteral("update tariff_plans set remark = 'отмечено ") + QString::number(calls.size())
                       + QStringLiteral("' where tariff_plan_id = 4701"),
                   QVariantList{}, TbuDBQueryOptions());
        return answer;
    };
    // Clears the hook however the test ends, also when an ASSERT returns early. The hook refers to
    // local variables of this test, so it must not outlive them; restore is declared after calls
    // and answer and is therefore destroyed before them.
    struct Restore {
        ~Restore() { TPlanRoutines::StartAutoRebill() = nullptr; }
    } restore;
    {
        TframeTariffTables unchanged(nullptr, 4702);
        EXPECT_EQ(unchanged.Done(), arrNoRebill);
        EXPECT_TRUE(calls.isEmpty()) << "no changes, no check";
    }
    // Cancel takes back what the check marked; the delete itself was written when it was made.
    TframeTariffTables frame(nullptr, 4702);
    frame.Confirm = [](const QString &) { return true; };
    RowOf(frame, 4706)->setSelected(true);
    ASSERT_TRUE(frame.DeleteRow());
    answer = arrCancel;
    EXPECT_EQ(frame.Done(), arrCancel);
    // All three calls are made although the hook answers arrCancel to the first two as well; those
    // do not ask the user.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_TRUE(calls[0].Type == arTariffPlan && calls[0].Obj == aroTraffic && !calls[0].Ask && calls[0].Id == 4702);
    EXPECT_TRUE(calls[1].Type == arTariffPlan && calls[1].Obj == aroUnknowns && !calls[1].Ask);
    EXPECT_TRUE(calls[2].Type == arAny && calls[2].Obj == aroAny && calls[2].Ask) << "the last one asks the user";
    EXPECT_FALSE(DM->DBConnection()->InTransaction());
    // The original remark shows that the marks were rolled back. Row 4706 stays deleted, because
    // DeleteRow() had committed before Done() was called.
    EXPECT_EQ(bvxtest::scalar(db.get(), "select remark from tariff_plans where tariff_plan_id = 4701"),
              "Поминутно, округление вверх");
    EXPECT_EQ(bvxtest::scalar(db.get(), "select count(*) from tariff_tables where tariff_table_id = 4706"), "0");
    // Done() has already dealt with the change, so a second call starts no check and the count
    // stays at 3.
    frame.Done();
    EXPECT_EQ(calls.size(), 3) << "once";
    // No data to re-bill: the marks are kept.
    TframeTariffTables other(nullptr, 4701);
    // Marks the frame as changed without touching a row, which is enough for Done() to run the
    // check.
    other.SetModified();
    answer = arrNoData;
    EXPECT_EQ(other.Done(), arrNoData);
    EXPECT_FALSE(DM->DBConnection()->InTransaction());
    // Three calls from the cancelled frame and three from this one make six; the sixth was the
    // last to write, and its mark was committed.
    EXPECT_EQ(bvxtest::scalar(db.get(), "select remark from tariff_plans where tariff_plan_id = 4701"), "отмечено 6");
    // Inside the plan card the card runs the check.
    TframeTariffTables hosted(nullptr, 4701);
    // With a host set, Done() gives arrNoRebill and leaves the check alone even though the frame
    // is marked as changed.
    hosted.SetInHost(true);
    hosted.SetModified();
    EXPECT_EQ(hosted.Done(), arrNoRebill);
    EXPECT_EQ(calls.size(), 6);
}

TEST_F(TariffTablesScreens, TheRowCardTellsTheUnitAndTakesTheChosenCodes)
{
    TframeTariffTables frame(nullptr, 4702);
    // Stands in for the user in the code selector: it picks the code with id 4704 and returns true
    // for an accepted dialog. The Restore object below clears the hook on every way out of the
    // test.
    TfrmTariffTableRow::CodePickHook() = [](QDialog &D) {
        auto &selector = static_cast<TfrmCodeSelector &>(D);
        selector.SetPhoneCodeIds({4704});
        return true;
    };
    struct Restore {
        ~Restore() { TfrmTariffTableRow::CodePickHook() = nullptr; }
    } restore;
    QString unit;
    // Starts as true, the opposite of what is expected, so the test also fails if the card's
    // callback did not run.
    bool buttonsForTwo = true;
    frame.AddRow([&](QDialog *D) {
        // D is captured by value and the rest by reference on purpose. D is a parameter of the
        // outer callback, which has returned by the time the timer fires, so a reference to it
        // would dangle; the other variables belong to the test body and outlive the card.
        QTimer::singleShot(0, D, [&, D] {
            auto *card = static_cast<TfrmTariffTableRow *>(D);
            unit = card->UnitLabel()->text();
            card->CheckZones({4302, 4703});
            buttonsForTwo = card->ChooseCodesButton()->isEnabled();
            card->reject();
        });
    });
    EXPECT_EQ(unit, QStringLiteral("(за 60 сек)")) << "the plan's units and the short name of 'D'";
    EXPECT_FALSE(buttonsForTwo) << "codes belong to one zone";
    QString codes, rangeError;
    frame.AddRow([&](QDialog *D) {
        QTimer::singleShot(0, D, [&, D] {
            auto *card = static_cast<TfrmTariffTableRow *>(D);
            // A single zone is checked this time, since the codes of a row belong to its one zone.
            card->CheckZones({4302});
            card->ChooseCodes();
            codes = card->CodesEdit()->text();
            card->TimeStartEdit()->setText(QStringLiteral("0900"));
            card->TimeEndEdit()->setText(QStringLiteral("1000"));
            card->CostEdit()->setText(QStringLiteral("0.5"));
            // A lower bound of 100 with an upper bound of 50 is refused. The error is read before
            // the second accept(), and the same card is then corrected and saved, so a refusal
            // must leave the other fields as they were.
            card->ValueFromEdit()->setText(QStringLiteral("100"));
            card->ValueToEdit()->setText(QStringLiteral("50"));
            card->accept();
            rangeError = card->ErrorLabel()->text();
            card->ValueFromEdit()->clear();
            card->ValueToEdit()->clear();
            card->DayGroupCombo()->setCurrentIndex(card->DayGroupCombo()->findData(qint64(4703)));
            card->accept();
            // Closes the card if the second save was refused too. Without this a failure would
            // leave AddRow() waiting, and the test would hang instead of reporting it.
            if (card->isVisible())
                card->reject();
        });
    });
    EXPECT_EQ(codes, QStringLiteral("[79161] МТС Москва 1"));
    EXPECT_EQ(rangeError, QStringLiteral("Неправильный диапазон значений!"));
    // The picked code is stored in a table of its own, joined by the row id; exactly one code
    // should be linked to the new 0900 row.
    EXPECT_EQ(bvxtest::scalar(db.get(), "select string_agg(ttpc.phone_code_id::text, ',') from tariff_tables tt "
                                        "join tariff_tables_phone_codes ttpc on ttpc.tariff_table_id = tt.tariff_table_id "
                                        "where tt.tariff_plan_id = 4702 and tt.time_start = '0900'"),
              "4704");
    // The next new row starts with the day group used last.
    int dayGroup = 0;
    frame.AddRow([&](QDialog *D) {
        QTimer::singleShot(0, D, [&, D] {
            dayGroup = static_cast<TfrmTariffTableRow *>(D)->DayGroupCombo()->currentData().toInt();
            D->reject();
        });
    });
    EXPECT_EQ(dayGroup, 4703);
}

// Checks the scheme combo as a filter on the plan tree, and the way from a plan to a group linked
// with it.
TEST_F(TariffTablesScreens, ZoneSchemeComboAndLinkedGroupsOfThePlan)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    QComboBox *zones = frame.ZoneGroupCombo();
    ASSERT_GT(zones->count(), 1);
    EXPECT_EQ(zones->currentText(), QStringLiteral(" ( все )"));
    // Focusing the plan also fills the pane of linked groups, which is read next.
    EXPECT_TRUE(frame.FocusPlan(4701));
    QStringList linked;
    for (int i = 0; i < frame.LinkedGroups()->topLevelItemCount(); ++i)
        linked << frame.LinkedGroups()->topLevelItem(i)->text(0);
    EXPECT_EQ(linked.size(), 2) << qPrintable(linked.join(QLatin1Char(';')));
    // Go to group: the groups tab on that group.
    frame.LinkedGroups()->setCurrentItem(frame.LinkedGroups()->topLevelItem(0));
    ASSERT_TRUE(frame.GoToGroup());
    EXPECT_EQ(frame.Tabs()->currentIndex(), 1);
    EXPECT_EQ(frame.GroupsFrame()->Tree()->currentItem()->text(0), linked.first());
    // Another scheme hides the plans of the agent scheme.
    zones->setCurrentIndex(zones->findText(QStringLiteral("Москва и область")));
    // FocusPlan() gives false for a plan the current scheme hides, so it serves here as the test
    // of visibility.
    EXPECT_FALSE(frame.FocusPlan(4701));
    zones->setCurrentIndex(zones->findText(QStringLiteral("Агентская схема")));
    EXPECT_TRUE(frame.FocusPlan(4702));
    frame.ActiveOnlyBox()->setChecked(true);
}

// Done() is not called: the scheme and the box are kept even when the frame just goes out of
// scope, and the next frame starts with them.
TEST_F(TariffTablesScreens, ThePlansFrameKeepsItsSchemeAndActiveView)
{
    {
        TframeTariffPlans frame;
        frame.Init();
        frame.Open();
        frame.ZoneGroupCombo()->setCurrentIndex(frame.ZoneGroupCombo()->findText(QStringLiteral("Агентская схема")));
        frame.ActiveOnlyBox()->setChecked(true);
    }
    TframeTariffPlans again;
    again.Init();
    again.Open();
    EXPECT_EQ(again.ZoneGroupCombo()->currentText(), QStringLiteral("Агентская схема"));
    EXPECT_TRUE(again.ActiveOnlyBox()->isChecked());
    EXPECT_TRUE(again.FocusPlan(4702));
}

// A chooser's scheme is its own: handed over fixed or as " ( все )", what it shows leaves the
// scheme the plans window keeps alone, whether the chooser is done or just goes. A frame opened
// again after Done keeps the rule it was opened with.
TEST_F(TariffTablesScreens, AChoosersSchemeLeavesTheKeptOneAlone)
{
    const QString kept = QStringLiteral("Москва и область"), agent = QStringLiteral("Агентская схема");
    {
        TframeTariffPlans frame;
        frame.Init();
        frame.Open();
        frame.ZoneGroupCombo()->setCurrentIndex(frame.ZoneGroupCombo()->findText(kept));
        // The same object is closed and opened again. Its combo must still be enabled, because
        // this frame was given no scheme by a caller.
        frame.Done();
        frame.Init();
        frame.Open();
        EXPECT_TRUE(frame.ZoneGroupCombo()->isEnabled());
        EXPECT_EQ(frame.ZoneGroupCombo()->currentText(), kept);
    }
    // One way of handing a scheme over: the id given, whether the combo may be changed, the text
    // it shows, and whether the chooser ends with Done() or is simply destroyed.
    struct Case
    {
        const char *what;
        qint64 given;
        bool enabled;
        QString shown;
        bool done;
    };
    const Case cases[] = {
        {"a fixed scheme", 4301, false, agent, true},
        {"every scheme handed over", 0, true, QStringLiteral(" ( все )"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TframeTariffPlans chooser;
        // The scheme and the mode are set before Init(). An id of 4301 fixes the scheme and
        // disables the combo; 0 shows " ( все )" and leaves the combo usable.
        chooser.ZoneGroupID = c.given;
        chooser.SelectMode = smGroup;
        chooser.Init();
        chooser.Open();
        QComboBox *zones = chooser.ZoneGroupCombo();
        EXPECT_EQ(zones->isEnabled(), c.enabled);
        EXPECT_EQ(zones->currentText(), c.shown);
        // Switches the free chooser to a scheme other than the kept one, so that a leak into the
        // kept setting would show in the last frame.
        if (c.enabled)
            zones->setCurrentIndex(zones->findText(agent));
        if (c.done) {
            chooser.Done();
            chooser.Init();
            chooser.Open();
            EXPECT_FALSE(chooser.ZoneGroupCombo()->isEnabled()) << "still the chooser's scheme";
            EXPECT_EQ(chooser.ZoneGroupCombo()->currentText(), agent);
        }
    }
    TframeTariffPlans again;
    again.Init();
    again.Open();
    EXPECT_EQ(again.ZoneGroupCombo()->currentText(), kept);
    EXPECT_TRUE(again.ZoneGroupCombo()->isEnabled());
}

// "Общие планы" hides individual plans and groups (switched on the groups tab only); a linked group
// hidden by it is found by switching to "Все планы". The category view and the width of the
// linked-groups pane are kept for the next frame.
TEST_F(TariffTablesScreens, CommonPlansTheCategoryViewAndTheLinkedPaneAreKept)
{
    bvxtest::exec(db.get(), "update tariff_plans set private_sg_id = (select min(service_group_id) from service_groups) "
                            "where tariff_plan_id = 4702");
    // Picks the group the pane lists first, by the same order of name, so that it is the one
    // topLevelItem(0) refers to further down. It is then made individual, which is what hides it
    // from the common view.
    const std::string firstGroup = bvxtest::scalar(
        db.get(), "select g.tariff_plan_group_id from tariff_plan_groups g join tariff_groups m using (tariff_plan_group_id) "
                  "where m.tariff_plan_id = 4701 order by g.name, g.tariff_plan_group_id limit 1");
    bvxtest::exec(db.get(), "update tariff_plan_groups set private_sg_id = (select min(service_group_id) from service_groups) "
                            "where tariff_plan_group_id = " + firstGroup);
    const qint64 group = QString::fromStdString(firstGroup).toLongLong();
    {
        TframeTariffPlans frame;
        frame.Init();
        frame.Open();
        EXPECT_TRUE(frame.ShowCommonAction()->isChecked()) << "common plans at first";
        EXPECT_FALSE(frame.ShowAllAction()->isEnabled()) << "the switch belongs to the groups tab";
        EXPECT_FALSE(frame.FocusPlan(4702)) << "an individual plan is hidden";
        ASSERT_TRUE(frame.FocusPlan(4701));
        // The common view filters the groups tab but not this pane. A user can therefore pick a
        // linked group that the tab does not show, which is the case GoToGroup() has to handle.
        ASSERT_EQ(frame.LinkedGroups()->topLevelItemCount(), 2) << "the pane lists the individual group too";
        frame.Tabs()->setCurrentIndex(1);
        EXPECT_TRUE(frame.ShowAllAction()->isEnabled());
        EXPECT_FALSE(frame.GroupsFrame()->Shown(group));
        frame.Tabs()->setCurrentIndex(0);
        frame.LinkedGroups()->setCurrentItem(frame.LinkedGroups()->topLevelItem(0));
        ASSERT_TRUE(frame.GoToGroup());
        EXPECT_TRUE(frame.ShowAllAction()->isChecked()) << "switched to every plan to find the group";
        EXPECT_EQ(frame.GroupsFrame()->CurrentGroupId(), group);
        EXPECT_TRUE(frame.FocusPlan(4702)) << "every plan is shown now";

        // Without categories the plans are the roots (the child under its parent).
        frame.Tabs()->setCurrentIndex(0);
        ASSERT_TRUE(frame.ByCategoriesAction()->isChecked());
        frame.ByCategoriesAction()->setChecked(false);
        // The check belongs to the tab that is shown. Tab 0 changes at once, while tab 1 takes the
        // new state when it is switched to, as checked a few lines below.
        EXPECT_FALSE(frame.ByCategories(0));
        EXPECT_TRUE(frame.ByCategories(1)) << "the groups tab keeps its view until it is shown";
        ASSERT_TRUE(frame.FocusPlan(4702));
        QTreeWidgetItem *child = frame.Tree()->currentItem();
        ASSERT_TRUE(child->parent());
        EXPECT_EQ(child->parent()->text(0), QStringLiteral("Городской 2026"));
        EXPECT_FALSE(child->parent()->parent()) << "no category above the root plan";
        frame.Tabs()->setCurrentIndex(1);
        EXPECT_FALSE(frame.ByCategories(1)) << "the shown tab takes the check";
        // A group row carries a positive id in this role, so a top-level item without one would be
        // a category.
        for (int i = 0; i < frame.GroupsFrame()->Tree()->topLevelItemCount(); ++i)
            EXPECT_GT(frame.GroupsFrame()->Tree()->topLevelItem(i)->data(0, Qt::UserRole + 1).toLongLong(), 0)
                << "groups at the top, no category rows";
        // The frame is shown first so that the splitter is laid out when its sizes are set; the
        // second pane gets 260.
        frame.show();
        frame.Splitter()->setSizes({500, 260});
        frame.Done();
    }
    TframeTariffPlans again;
    again.Init();
    again.Open();
    EXPECT_FALSE(again.ByCategoriesAction()->isChecked());
    again.show();
    // Index 1 is the linked-groups pane. Two pixels of tolerance allow for rounding when the
    // splitter shares out its width.
    EXPECT_NEAR(again.Splitter()->sizes().value(1), 260, 2) << "plans_split";
    again.ByCategoriesAction()->setChecked(true);
    ASSERT_TRUE(again.FocusPlan(4701));
    EXPECT_EQ(again.Tree()->currentItem()->parent()->text(0), QStringLiteral("(Без категории)"));
    again.Done();
}

// The tables as a tree: call type, zone (under its parent zone), rows; without "Все зоны" only
// the zones that hold shown rows with their parents; a zone over a marked row is red; deleting a
// selected zone takes the rows directly under it.
TEST_F(TariffTablesScreens, TheTablesTreeHangsRowsUnderZonesAndCallTypes)
{
    {
        TframeTariffTables frame(nullptr, 9891);
        ASSERT_TRUE(frame.AllZonesBox()->isChecked() && frame.ByCallTypesBox()->isChecked()) << "both on at first";
        QTreeWidgetItem *row = RowOf(frame, 9891);
        // Tests the chain one level at a time from the row up to the call type, so a missing level
        // stops the test before the lines below follow the pointers.
        ASSERT_TRUE(row && row->parent() && row->parent()->parent() && row->parent()->parent()->parent());
        EXPECT_EQ(row->parent()->text(0), QStringLiteral("Городские ресурсы (1)"));
        EXPECT_EQ(row->parent()->parent()->text(0), QStringLiteral("Весь трафик (1)")) << "the parent zone";
        EXPECT_EQ(row->parent()->parent()->parent()->text(0), QStringLiteral("Трафик (1)")) << "the call type";
        EXPECT_TRUE(row->parent()->parent()->parent()->font(0).bold());
        frame.ByCallTypesBox()->setChecked(false);
        // The switch has built the tree again and the old item is gone, so the row is looked up
        // anew. Its zone and the parent zone remain above it, and the call type level has
        // disappeared.
        row = RowOf(frame, 9891);
        EXPECT_FALSE(row->parent()->parent()->parent()) << "the zones at the top";
        frame.ByCallTypesBox()->setChecked(true);
    }
    // Plan 4701: a zone of the scheme without rows shows only with "Все зоны".
    bvxtest::exec(db.get(), "insert into zones (zone_id, zone_group_id, zone_name) values (4798, 4301, 'Пустая зона')");
    // A row kept from before the rules, competing with 4702 in its zone.
    bvxtest::exec(db.get(), "begin; set local session_replication_role = replica; "
                            "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, "
                            "time_start, time_end, qty_units, is_active) values "
                            "(4797, 4701, 4302, 4702, '2026-01-01', '1000', '1100', 9, 1); commit");
    TframeTariffTables frame(nullptr, 4701);
    // Finds a node that is not a row: rows carry their id in this role, other nodes read as 0. The
    // name is compared by its beginning because the label may go on with a row count.
    auto zoneNamed = [&frame](const QString &AStart) -> QTreeWidgetItem * {
        for (QTreeWidgetItemIterator it(frame.Grid()); *it; ++it)
            if ((*it)->text(0).startsWith(AStart) && (*it)->data(0, Qt::UserRole + 1).toLongLong() == 0)
                return *it;
        return nullptr;
    };
    EXPECT_TRUE(zoneNamed(QStringLiteral("Пустая зона")));
    frame.AllZonesBox()->setChecked(false);
    EXPECT_FALSE(zoneNamed(QStringLiteral("Пустая зона")));
    QTreeWidgetItem *mobile = RowOf(frame, 4797)->parent();
    ASSERT_TRUE(mobile);
    // The four rows are 4702, 4703 and 4704 of the demo plan and the competing 4797 added above.
    EXPECT_EQ(mobile->text(0), QStringLiteral("Мобильные (4)"));
    EXPECT_EQ(mobile->foreground(0).color(), QColor(Qt::red)) << "a zone over a marked row";
    EXPECT_NE(RowOf(frame, 4705)->parent()->foreground(0).color(), QColor(Qt::red));
    // The code panel follows the focused zone.
    frame.Grid()->setCurrentItem(mobile);
    EXPECT_EQ(frame.CurrentZoneId(), 4302);
    // With a zone focused there is no current row, which is given as 0, while CurrentZoneId()
    // still tells the zone.
    EXPECT_EQ(frame.CurrentRowId(), 0);
    QString asked;
    frame.Confirm = [&asked](const QString &Q) {
        asked = Q;
        return false;
    };
    frame.Grid()->clearSelection();
    mobile->setSelected(true);
    RowOf(frame, 4705)->setSelected(true);
    EXPECT_FALSE(frame.DeleteRow());
    // Selecting the zone stands for its four rows, and 4705 from another zone makes five. The
    // answer is No, so the rows and the selection remain for the next step.
    EXPECT_EQ(asked, QStringLiteral("Удалить 5 записей?")) << "the zone's four rows and the one row";
    // A new row starts with the zones of the selection checked.
    QList<qint64> checked;
    frame.AddRow([&checked](QDialog *D) {
        QTimer::singleShot(0, D, [&checked, D] {
            auto *card = static_cast<TfrmTariffTableRow *>(D);
            // Collects the zones the new card has checked: 4302 is the selected zone itself, and
            // 4703 is the zone of the selected row 4705.
            for (int i = 0; i < card->ZoneList()->count(); ++i)
                if (card->ZoneList()->item(i)->checkState() == Qt::Checked)
                    checked << card->ZoneList()->item(i)->data(Qt::UserRole + 1).toLongLong();
            D->reject();
        });
    });
    std::sort(checked.begin(), checked.end());
    EXPECT_EQ(checked, (QList<qint64>{4302, 4703}));
    frame.AllZonesBox()->setChecked(true);
}

// The nodes the user opens or closes stay so when the tree is built again and in the next
// window; a row with several codes shows them one to a line and is as high as they are.
TEST_F(TariffTablesScreens, TheTreeKeepsItsOpenNodesAndRowsGrowWithTheirCodes)
{
    bvxtest::exec(db.get(), "insert into tariff_tables_phone_codes (tariff_table_id, phone_code_id) values "
                            "(4703, 4302), (4703, 4704) on conflict do nothing");
    // The zone node over a row, found afresh at each use because the tree is rebuilt in between.
    // The row must exist, as its parent is taken without a check.
    auto zoneOf = [this](TframeTariffTables &F, qint64 ARow) { return RowOf(F, ARow)->parent(); };
    {
        TframeTariffTables frame(nullptr, 4701);
        frame.resize(1000, 600);
        // Item rectangles are measured further down, and they have a meaning once the tree has
        // been laid out at a real size.
        frame.show();
        QTreeWidgetItem *mobile = zoneOf(frame, 4703);
        QTreeWidgetItem *other = zoneOf(frame, 4701);
        ASSERT_TRUE(mobile && other && mobile != other);
        ASSERT_TRUE(mobile->isExpanded() && other->isExpanded()) << "zones with rows open at first";
        EXPECT_EQ(RowOf(frame, 4703)->text(6), QStringLiteral("7916 МТС Москва\n79161 МТС Москва 1"));
        const int two = frame.Grid()->visualItemRect(RowOf(frame, 4703)).height();
        const int one = frame.Grid()->visualItemRect(RowOf(frame, 4702)).height();
        // Two text lines and a margin of 5: with a line spacing of 16 pixels the row must be at
        // least 2 * 16 + 5 = 37 high.
        EXPECT_GE(two, 2 * frame.Grid()->fontMetrics().lineSpacing() + 5);
        EXPECT_GT(two, one) << "a row with one code keeps the plain height";
        bvxtest::SaveShot(&frame, QStringLiteral("clients_tariff_tables_codes"));
        mobile->setExpanded(false);
        // A view switch builds the tree again.
        frame.ByCallTypesBox()->setChecked(false);
        EXPECT_FALSE(zoneOf(frame, 4703)->isExpanded());
        EXPECT_TRUE(zoneOf(frame, 4701)->isExpanded());
        frame.ByCallTypesBox()->setChecked(true);
        EXPECT_FALSE(zoneOf(frame, 4703)->isExpanded()) << "kept across builds";
    }
    TframeTariffTables again(nullptr, 4701);
    EXPECT_FALSE(zoneOf(again, 4703)->isExpanded()) << "kept for the next window";
    EXPECT_TRUE(zoneOf(again, 4701)->isExpanded());
    // The state outlives the window, so the zone is left open, as it was found.
    zoneOf(again, 4703)->setExpanded(true);
}

// An Internet row: the card shows the value range, the limits and (with the feature) the ISG
// service, and no discounts, masks or flexible rating; the limits are shown in the unit kept for
// each combo and stored in bits per second; the edit writes the second page and the history
// page of the row shows what changed. The information panel tells methods and limits.
TEST_F(TariffTablesScreens, AnInternetRowsCardWritesItsLimitsAndShowsItsHistory)
{
    bvxtest::exec(db.get(), "insert into client_side_features (name, value) values ('ISG_SERVICES', '1') "
                            "on conflict (name) do update set value = excluded.value");
    // Reset() follows the change of the feature table, so that the card is built with the new
    // feature; it is called again at the end, after the feature row is deleted.
    TbvxFeatures::Reset();
    if (TGlobalConfig *c = GlobalConfig()) {
        // Presets the unit of the two speed combos by index: 2 is Мбит/сек and 1 is Кбит/сек. The
        // card should then show 10485760 / 1048576 = 10 for incoming and 2097152 / 1024 = 2048 for
        // outgoing speed.
        c->WriteInteger(QStringLiteral("frmTariffTable"), QStringLiteral("cbSpeedLimitInUnits"), 2);
        c->WriteInteger(QStringLiteral("frmTariffTable"), QStringLiteral("cbSpeedLimitOutUnits"), 1);
    }
    TframeTariffTables frame(nullptr, 9891);
    frame.Grid()->setCurrentItem(RowOf(frame, 9891));
    const QString info = frame.RowInfoText();
    for (const char16_t *line : {u"Метод округления значения: Округление вверх до целого",
                                 u"ограничение скорости вх.: 10485760 бит/сек", u"ограничение скорости исх.: 2097152 бит/сек",
                                 u"Группа доступа: 12", u"Доп. параметры: Session-Timeout=3600"})
        EXPECT_TRUE(info.contains(QString::fromUtf16(line))) << qPrintable(info);
    // What the card showed, copied out while it was open. Each flag starts as the opposite of its
    // expected value, so a card that did not open fails the checks instead of passing by default.
    struct Seen {
        bool discount = true, values = false, masks = true, limits = false, isg = false, flex = true, history = false;
        QString speedIn, speedOut, isgName, valueType, error;
    } seen;
    frame.EditRow([&seen](QDialog *D) {
        QTimer::singleShot(0, D, [&seen, D] {
            auto *card = static_cast<TfrmTariffTableRow *>(D);
            // isHidden() is asked rather than isVisible(): a panel on a page that is not in front
            // is not visible, yet it has not been hidden by the card.
            seen.discount = !card->DiscountPanel()->isHidden();
            seen.values = !card->ValuePanel()->isHidden();
            seen.masks = !card->MaskPanel()->isHidden();
            seen.limits = !card->LimitsPanel()->isHidden();
            seen.isg = !card->IsgPanel()->isHidden();
            seen.flex = !card->IsFlexBox()->isHidden();
            seen.history = card->HistoryFrame() != nullptr;
            seen.speedIn = card->SpeedInEdit()->text();
            seen.speedOut = card->SpeedOutEdit()->text();
            seen.isgName = card->IsgCombo()->currentText();
            seen.valueType = card->ValueTypeCombo()->currentText();
            card->Pages()->setCurrentIndex(1);
            card->resize(600, 560);
            bvxtest::SaveShot(card, QStringLiteral("clients_tariff_table_row_extra"));
            // Index 1 is Кбит/сек, so 1.5 is stored as 1.5 * 1024 = 1536 bits per second. The
            // outgoing limit is cleared and must be stored as null, not as 0.
            card->SpeedInUnits()->setCurrentIndex(1);
            card->SpeedInEdit()->setText(QStringLiteral("1.5"));
            card->SpeedOutEdit()->clear();
            card->AccessGroupEdit()->setValue(7);
            card->RadAttrsEdit()->setText(QStringLiteral("Idle-Timeout=600"));
            card->NoStatBox()->setChecked(true);
            card->UseTariff4BBox()->setChecked(true);
            card->accept();
            seen.error = card->ErrorLabel()->text();
            if (card->isVisible())
                card->reject();
        });
    });
    EXPECT_FALSE(seen.discount);
    EXPECT_TRUE(seen.values);
    EXPECT_FALSE(seen.masks);
    EXPECT_TRUE(seen.limits);
    EXPECT_TRUE(seen.isg) << "the feature is on";
    EXPECT_FALSE(seen.flex) << "flexible time rating is for class T";
    EXPECT_TRUE(seen.history) << "an edited row shows its history";
    EXPECT_EQ(seen.speedIn, QStringLiteral("10")) << "10485760 in Мбит/сек, the unit kept";
    EXPECT_EQ(seen.speedOut, QStringLiteral("2048")) << "2097152 in Кбит/сек";
    EXPECT_EQ(seen.isgName, QStringLiteral("Турбо-кнопка"));
    EXPECT_EQ(seen.valueType, QStringLiteral("Килобайты"));
    EXPECT_TRUE(seen.error.isEmpty()) << qPrintable(seen.error);
    // concat_ws leaves nulls out together with their separator, so the cleared limit is turned
    // into the text 'null' to keep its place in the list.
    EXPECT_EQ(bvxtest::scalar(db.get(), "select concat_ws(';', speed_limit_in, coalesce(speed_limit_out::text, 'null'), "
                                        "access_group, rad_attr_list, isg_service_id, no_stat, use_tariff_4_b, value_type) "
                                        "from tariff_tables where tariff_table_id = 9891"),
              "1536;null;7;Idle-Timeout=600;9891;1;1;K");
    // One history line per changed field that had a value before: the incoming limit with its new
    // 1536, the outgoing one with an empty new value because it was cleared.
    EXPECT_EQ(bvxtest::scalar(db.get(), "select string_agg(table_field_name || '=' || coalesce(new_value, ''), ',' "
                                        "order by table_field_name) from lg_history where pk_ids = '9891' "
                                        "and pre_value is not null and table_field_name in ('TARIFF_TABLES.SPEED_LIMIT_IN', 'TARIFF_TABLES.SPEED_LIMIT_OUT')"),
              "TARIFF_TABLES.SPEED_LIMIT_IN=1536,TARIFF_TABLES.SPEED_LIMIT_OUT=");
    // Choosing another unit in the card replaced the preset 2 with 1, so the next card would start
    // with Кбит/сек.
    EXPECT_EQ(GlobalReadInteger(QStringLiteral("frmTariffTable"), QStringLiteral("cbSpeedLimitInUnits"), 0), 1)
        << "the unit chosen is kept";
    EXPECT_FALSE(DM->DBConnection()->InTransaction()) << "the edit ended with its own commit";
    bvxtest::exec(db.get(), "delete from client_side_features where name = 'ISG_SERVICES'");
    TbvxFeatures::Reset();
}

// A telephony row: the discount methods of their own type, flexible rating and the two flags are
// written; no limits panel even though the database has the speed fields.
TEST_F(TariffTablesScreens, ATelephonyRowsCardWritesItsMethodsAndFlags)
{
    TframeTariffTables frame(nullptr, 4702);
    frame.Grid()->setCurrentItem(RowOf(frame, 4706));
    QStringList vMethods, qMethods;
    bool limits = true, flex = false, history = false;
    QString error;
    frame.EditRow([&](QDialog *D) {
        QTimer::singleShot(0, D, [&, D] {
            auto *card = static_cast<TfrmTariffTableRow *>(D);
            // Both loops start at 1 and leave out the first entry of the combo, so an empty list
            // means that there is nothing beyond that entry to choose from.
            for (int i = 1; i < card->VMethodCombo()->count(); ++i)
                vMethods << card->VMethodCombo()->itemText(i);
            for (int i = 1; i < card->QMethodCombo()->count(); ++i)
                qMethods << card->QMethodCombo()->itemText(i);
            limits = !card->LimitsPanel()->isHidden();
            flex = !card->IsFlexBox()->isHidden();
            history = card->HistoryFrame() != nullptr;
            // Chooses the method by its id and not by its position in the list; 3 is the one named
            // "Математическое округление", as the information panel shows after the save.
            card->VMethodCombo()->setCurrentIndex(card->VMethodCombo()->findData(qint64(3)));
            card->IsFlexBox()->setChecked(true);
            card->NoStatBox()->setChecked(true);
            card->accept();
            error = card->ErrorLabel()->text();
            if (card->isVisible())
                card->reject();
        });
    });
    EXPECT_TRUE(vMethods.contains(QStringLiteral("Математическое округление"))) << qPrintable(vMethods.join(';'));
    EXPECT_TRUE(qMethods.isEmpty()) << "no cost method in the demo: " << qPrintable(qMethods.join(';'));
    EXPECT_FALSE(limits);
    EXPECT_TRUE(flex);
    EXPECT_TRUE(history);
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    // The cost method was not chosen and stays null, and use_tariff_4_b stays 0, so the save wrote
    // the two flags that were checked and left the third alone.
    EXPECT_EQ(bvxtest::scalar(db.get(), "select concat_ws(';', v_discount_method_id, coalesce(q_discount_method_id::text, 'null'), "
                                        "is_flex, no_stat, use_tariff_4_b) from tariff_tables where tariff_table_id = 4706"),
              "3;null;1;1;0");
    frame.Grid()->setCurrentItem(RowOf(frame, 4706));
    EXPECT_TRUE(frame.RowInfoText().contains(QStringLiteral("Метод округления значения: Математическое округление")));
    // The database takes a method only of its own type.
    QString refused;
    // Goes round the card and calls the database routine directly, with method 3, which rounds
    // values, in the place of the cost method. The refusal must come from the database itself, as
    // an exception with its own message.
    try {
        DM->DBConnection()->Execute(
            QStringLiteral("select bvx_tariff.save_row_ext(4706, 4702, array[4301]::bigint[], 4701, "
                           "'2026-01-01', null, '2300', '0700', 0.9, 0, 1, null, null, null, null, 3, 0, 0, 0, "
                           "'{}'::bigint[], '{}'::varchar[], null, null, null, null, null)"),
            QVariantList{}, TbuDBQueryOptions());
    } catch (const std::exception &e) {
        refused = QString::fromUtf8(e.what());
    }
    // A failed statement leaves an open PostgreSQL transaction unable to run anything but a
    // rollback, so it is ended here, before the frame and later tests use the connection.
    if (DM->DBConnection()->InTransaction())
        DM->DBConnection()->Rollback();
    EXPECT_TRUE(refused.contains(QStringLiteral("методом стоимости (Q)"))) << qPrintable(refused);
}

// Sets up the view with a filter, the information panel and the code panel open, mostly for the
// picture. The text put into the search box is for show; Filter() is what hides the rows.
TEST_F(TariffTablesScreens, TariffTablesSearchShot)
{
    TframeTariffTables frame(nullptr, 4702);
    frame.ParentsBox()->setChecked(true);
    frame.SearchBox()->setEditText(QStringLiteral("мтс"));
    frame.Filter(QStringLiteral("мтс"));
    // The button and the action are found by object name, so renaming either one in the frame
    // breaks this test.
    frame.findChild<QToolButton *>(QStringLiteral("btnInfo"))->setChecked(true);
    frame.findChild<QAction *>(QStringLiteral("acShowZoneCodes"))->setChecked(true);
    // The code panel follows the zone of the focused row, so a row of "Мобильные" is made current
    // before the codes are counted.
    frame.Grid()->setCurrentItem(RowOf(frame, 4703));
    frame.resize(1200, 520);
    frame.show();
    QApplication::processEvents();
    EXPECT_EQ(frame.CodesPanel()->count(), 2) << "the codes of the zone \"Мобильные\"";
    bvxtest::SaveShot(&frame, QStringLiteral("clients_tariff_tables_search"));
}

} // namespace

