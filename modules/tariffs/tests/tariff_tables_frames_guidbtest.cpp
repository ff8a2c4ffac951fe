// The tariff plans frame, the tables frame and the row card over the demo plans: the plan tree by
// category with the child plan under its parent, the rows of a plan with those of its parent, a
// row added for two zones, a competing row refused with the database's message and a row kept
// from before the rules marked in the frame; reads leave no transaction open.
#include "tariffs/tariff_tables_frames.h"

#include "client_search_fixture.h"

#include "shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {

class TariffTablesScreens : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        // The test's login works as a member of the administrators, who may write tariff rows.
        bvxtest::exec(db.get(), "insert into personal (last_name, user_login, personal_group_id) "
                                "select 'Тестов', upper(session_user::text), g.personal_group_id "
                                "from personal_groups g where g.name = 'Администраторы' "
                                "and not exists (select 1 from personal where user_login = upper(session_user::text))");
    }
    void TearDown() override
    {
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    QTreeWidgetItem *RowOf(TframeTariffTables &F, qint64 Id)
    {
        for (int i = 0; i < F.Grid()->topLevelItemCount(); ++i)
            if (F.Grid()->topLevelItem(i)->data(0, Qt::UserRole + 1).toLongLong() == Id)
                return F.Grid()->topLevelItem(i);
        return nullptr;
    }
    bool Marked(TframeTariffTables &F, qint64 Id)
    {
        for (const TTariffTableRowData &r : F.Rows())
            if (r.Rule.Id == Id)
                return r.Rule.Incorrect;
        return false;
    }
    bvxtest::PGconnPtr db;
};

TEST_F(TariffTablesScreens, TariffPlansShot)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    frame.show();
    QApplication::processEvents();
    ASSERT_TRUE(frame.FocusPlan(4702));
    QTreeWidgetItem *child = frame.Tree()->currentItem();
    ASSERT_TRUE(child && child->parent());
    EXPECT_EQ(child->parent()->text(0), QStringLiteral("Городской 2026")) << "the child plan under its parent";
    EXPECT_EQ(child->parent()->parent()->text(0), QStringLiteral("(Без категории)"));
    EXPECT_TRUE(child->font(0).bold()) << "a common plan";
    EXPECT_EQ(child->text(1), QStringLiteral("Агентская схема"));
    EXPECT_EQ(frame.findChild<QLabel *>(QStringLiteral("lbRemark"))->text(), QStringLiteral("Ночью дешевле"));
    TTariffPlanItem plan;
    plan.Name = QStringLiteral("Ночной");
    plan.ZoneGroup = QStringLiteral("Агентская схема");
    EXPECT_EQ(TframeTariffPlans::TablesCaption(plan), QStringLiteral("Таблицы тарификации: Ночной [Агентская схема]"));
    EXPECT_FALSE(DM->DBConnection()->InTransaction()) << "reading holds no transaction";
    bvxtest::SaveShot(&frame, QStringLiteral("clients_tariff_plans"));
}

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

TEST_F(TariffTablesScreens, TariffTableRowShot)
{
    TframeTariffTables frame(nullptr, 4702);
    const int before = int(frame.Rows().size());
    // A new row for two zones.
    frame.AddRow([](QDialog *D) {
        QTimer::singleShot(0, D, [D] {
            auto *card = static_cast<TfrmTariffTableRow *>(D);
            card->CheckZones({4302, 4703});
            card->TimeStartEdit()->setText(QStringLiteral("0700"));
            card->TimeEndEdit()->setText(QStringLiteral("0800"));
            card->CostEdit()->setText(QStringLiteral("0,75"));
            card->accept();
        });
    });
    EXPECT_EQ(frame.Rows().size(), before + 2);
    EXPECT_EQ(bvxtest::scalar(db.get(), "select count(*) from tariff_tables where tariff_plan_id = 4702 "
                                        "and time_start = '0700' and qty_units = 0.75"),
              "2");
    // The same band again in one of the zones: refused, the card stays open with the message.
    QString message;
    frame.AddRow([&message](QDialog *D) {
        QTimer::singleShot(0, D, [D, &message] {
            auto *card = static_cast<TfrmTariffTableRow *>(D);
            card->CheckZones({4703});
            card->TimeStartEdit()->setText(QStringLiteral("0730"));
            card->TimeEndEdit()->setText(QStringLiteral("0900"));
            card->CostEdit()->setText(QStringLiteral("1"));
            card->accept();
            message = card->ErrorLabel()->text();
            EXPECT_TRUE(card->isVisible());
            card->resize(560, 560);
            bvxtest::SaveShot(card, QStringLiteral("clients_tariff_table_row"));
            card->reject();
        });
    });
    EXPECT_TRUE(message.contains(QStringLiteral("пересекается с другой строкой"))) << qPrintable(message);
    EXPECT_EQ(frame.Rows().size(), before + 2);
    EXPECT_FALSE(DM->DBConnection()->InTransaction()) << "the refused save was rolled back";
}

TEST_F(TariffTablesScreens, AnEditTakesTheRowAndEndsWithItsOwnUnitOfWork)
{
    TframeTariffTables frame(nullptr, 4702);
    ASSERT_TRUE(RowOf(frame, 4706));
    frame.Grid()->setCurrentItem(RowOf(frame, 4706));
    std::string held;
    frame.EditRow([this, &held](QDialog *D) {
        QTimer::singleShot(0, D, [this, D, &held] {
            held = bvxtest::scalar(db.get(), "select count(*) from pg_locks where locktype = 'advisory' "
                                             "and objid = 4706 and granted");
            static_cast<TfrmTariffTableRow *>(D)->CostEdit()->setText(QStringLiteral("0.95"));
            D->accept();
        });
    });
    EXPECT_EQ(held, "1") << "the row is held while the card is open " << qPrintable(frame.LastError());
    EXPECT_FALSE(DM->DBConnection()->InTransaction());
    EXPECT_EQ(bvxtest::scalar(db.get(), "select qty_units from tariff_tables where tariff_table_id = 4706"), "0.95");
    // Cancel gives the row back unchanged.
    frame.Grid()->setCurrentItem(RowOf(frame, 4706));
    frame.EditRow([](QDialog *D) { QTimer::singleShot(0, D, [D] { D->reject(); }); });
    EXPECT_FALSE(DM->DBConnection()->InTransaction());
    bvxtest::exec(db.get(), "update tariff_tables set qty_units = 0.90 where tariff_table_id = 4706");
}

} // namespace
