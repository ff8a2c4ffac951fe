// The tariff plan card over the demo plans, with its tables page in the card's unit of work:
// rows written there are seen by nobody until OK, Cancel or a re-billing that was not done rolls
// them back, and the re-billing check runs once. Then the copy of a plan with its child, the mass
// change of costs, the group change of rows and their copy into another plan.
#include "tariffs/export_tt.h"
#include "tariffs/plan_card.h"
#include "tariffs/plan_dialogs.h"
#include "tariffs/tariff_tables_frames.h"
#include "tariffs/tariff_calc_window.h"

#include "client_search_fixture.h"

#include "shots.h"

#include "ui/pickers.h"

#include "parameters/change_info.h"
#include "session/features.h"

#include <QApplication>
#include <algorithm>
#include <QProcess>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Drives the plan frames, cards and dialogs through their real slots and checks the outcome twice:
// in the widgets, and in the database through a second connection that sees just what the
// application has committed. A dialog is driven by a callback that gets it before it runs and
// queues a zero timer, so the steps execute inside the dialog's own event loop and end with accept
// or reject. Expected texts and numbers rest on the demo rows, above all plan 4701 and its child
// 4702. The tests change those rows, so the database is renewed before each one.
class PlanCardScreens : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        // Each test copies and raises the same demo plans: it begins from the template.
        bvxtest::renewTestDatabase();
        // The renewal has to come first, because the base fixture sets up the application's side
        // and would otherwise work on the rows the previous test left.
        DemoDatabaseTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure is
        // looked up here; without the check this code would go on to connect after a failed setup.
        if (HasFatalFailure())
            return;
        // This connection is apart from DM->DBConnection(). That is what lets a test tell a
        // written row from a committed one: q() counts nothing that still sits in the
        // application's open transaction.
        db = bvxtest::connectTestDb();
        // The test's login works as a member of the administrators, who may write plans and rows.
        bvxtest::ActAsAdministrator(db.get());
    }
    void TearDown() override
    {
        // StartAutoRebill() hands out a reference to a shared hook. A test may put in it a lambda
        // that captures its own locals by reference, so it has to be emptied before the next test,
        // or a later call would run on variables that are gone.
        TPlanRoutines::StartAutoRebill() = nullptr;
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Returns the single value of a query as text, so expectations compare strings: "3.20" and
    // "3.2" differ, and counts are written as "1" rather than 1.
    std::string q(const std::string &Sql) { return bvxtest::scalar(db.get(), Sql); }
    // Adds a 07:00-08:00 row for Petersburg on the card's tables page (inside the card's unit).
    static void AddRowOnCard(TfrmTariffPlan *Card)
    {
        // The tables page is shown first, and its frame is asked for the row after that.
        Card->ShowTablesPage();
        Card->TablesFrame()->AddRow([](QDialog *D) {
            // The callback gets the row dialog before it is running. The zero timer postpones the
            // input until the dialog's event loop turns, and with D as its context the timer is
            // dropped if the dialog is destroyed first. Most dialogs in these tests are driven in
            // the same way.
            QTimer::singleShot(0, D, [D] {
                auto *row = static_cast<TfrmTariffTableRow *>(D);
                row->CheckZones({4703});
                // The times are typed as four digits without a colon and the cost with a decimal
                // comma, as an operator would enter them.
                row->TimeStartEdit()->setText(QStringLiteral("0700"));
                row->TimeEndEdit()->setText(QStringLiteral("0800"));
                row->CostEdit()->setText(QStringLiteral("0,70"));
                row->accept();
            });
        });
    }
    static void SelectRows(TframeTariffTables &F, const QList<qint64> &Ids)
    {
        // The old selection is cleared first, so the rows chosen are exactly those of Ids that the
        // grid holds. An id with no row in the grid is passed over silently; the counts in the
        // messages checked later would show it.
        F.Grid()->clearSelection();
        for (QTreeWidgetItem *i : F.RowItems())
            if (Ids.contains(i->data(0, Qt::UserRole + 1).toLongLong()))
                i->setSelected(true);
    }
    bvxtest::PGconnPtr db;
};

// The demo gives the child plan one row, so "1" means the card's new row was rolled back and "2"
// that it was committed.
const char *kRowsOf4702 = "select count(*) from tariff_tables where tariff_plan_id = 4702";

TEST_F(PlanCardScreens, TariffPlanCardShot)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    ASSERT_TRUE(frame.FocusPlan(4702));
    int rebills = 0;
    TAutoRebillResult answer = arrCancel;
    // The hook stands in for the real re-billing. It counts its calls and returns whatever answer
    // holds at that moment; the capture by reference lets the loop below change the reply for each
    // case without installing the hook again.
    TPlanRoutines::StartAutoRebill() = [&](QObject *, TAutoRebillEntityType AType, qint64 AId, TAutoRebillObj, bool,
                                           TDateTime, const QString &) {
        EXPECT_EQ(AType, arTariffPlan);
        EXPECT_EQ(AId, 4702);
        ++rebills;
        return answer;
    };
    // rebillsAfter is a running total, so the order of the cases matters: 0 after the cancelled
    // card, then 1, 2 and 3. The case that commits stands last, as its row stays in the plan and
    // would turn the expected "1" of a following case into "2". In the first case arrOk is never
    // asked for, because the card is rejected.
    struct Case {
        const char *what;
        bool ok;
        TAutoRebillResult rebill;
        const char *rowsAfter;
        int rebillsAfter;
    } cases[] = {
        {"cancel rolls the new row back", false, arrOk, "1", 0},
        {"a re-billing cancelled rolls back on OK", true, arrCancel, "1", 1},
        {"a re-billing that failed rolls back too", true, arrError, "1", 2},
        {"no data to re-bill is a success", true, arrNoData, "2", 3},
    };
    for (const Case &c : cases) {
        answer = c.rebill;
        bool shot = false;
        frame.EditPlan([&](QDialog *D) {
            // D is captured by value because it is a parameter of the outer lambda, which has
            // returned by the time the timer fires. The other captures are locals of the test and
            // outlive the dialog, so references do for them.
            QTimer::singleShot(0, D, [&, D] {
                auto *card = static_cast<TfrmTariffPlan *>(D);
                EXPECT_FALSE(card->ZoneGroupCombo()->isEnabled()) << "a child plan keeps its parent's scheme";
                AddRowOnCard(card);
                // The row is already in the card's unit of work here, yet the second connection
                // still counts 1. A commit made by the tables page itself would show up at this
                // point, before OK or Cancel could hide it.
                EXPECT_EQ(q(kRowsOf4702), "1") << c.what << ": nobody else sees the row before the card ends";
                if (!shot) {
                    card->show();
                    QApplication::processEvents();
                    bvxtest::SaveShot(card, QStringLiteral("clients_tariff_plan_card_tables"));
                    card->Pages()->setCurrentIndex(0);
                    QApplication::processEvents();
                    bvxtest::SaveShot(card, QStringLiteral("clients_tariff_plan_card"));
                    shot = true;
                }
                c.ok ? card->accept() : card->reject();
            });
        });
        EXPECT_EQ(q(kRowsOf4702), c.rowsAfter) << c.what;
        EXPECT_EQ(rebills, c.rebillsAfter) << c.what;
        // Whether the card committed or rolled back, it must leave no transaction open; otherwise
        // the next case would begin inside the unit of the previous one.
        EXPECT_FALSE(DM->DBConnection()->InTransaction()) << c.what;
    }
}

TEST_F(PlanCardScreens, ANewPlanWithItsOwnGroupAndAFailedWriteKeepsTheCardOpen)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    // No plan is current, so the new one is not started from a selected plan, and its scheme can
    // be chosen freely, unlike on the child's card in the test above.
    frame.Tree()->setCurrentItem(nullptr);
    frame.NewPlan(false, [&](QDialog *D) {
        QTimer::singleShot(0, D, [&, D] {
            auto *card = static_cast<TfrmTariffPlan *>(D);
            EXPECT_TRUE(card->ZoneGroupCombo()->isEnabled());
            EXPECT_EQ(card->Pages()->count(), 1) << "no tables page and no history before the plan exists";
            // The first accept has to fail: zero units are refused, the reason goes to LastError()
            // and the card stays visible. The second accept on the same card then goes through
            // with 60, which shows that a refusal leaves the card usable.
            card->UnitsEdit()->setText(QStringLiteral("0"));
            card->NameEdit()->setText(QStringLiteral("Новый план"));
            card->accept();
            EXPECT_TRUE(card->LastError().endsWith(QStringLiteral("Тарифная единица должна быть больше нуля")))
                << card->LastError().toStdString();
            EXPECT_TRUE(card->isVisible());
            card->UnitsEdit()->setText(QStringLiteral("60"));
            card->AutoGroupBox()->setChecked(true);
            card->accept();
        });
    });
    // The joins run from the plan over its group link to the group and ask for the same name on
    // both ends. A count of 1 therefore proves three things at once: the plan was written, a group
    // named after it was made, and the two are linked exactly once.
    EXPECT_EQ(q("select count(*) from tariff_plans p join tariff_groups g using (tariff_plan_id) "
                "join tariff_plan_groups pg using (tariff_plan_group_id) where p.name = 'Новый план' "
                "and pg.name = 'Новый план'"),
              "1");
    EXPECT_FALSE(DM->DBConnection()->InTransaction());
}

TEST_F(PlanCardScreens, CopyTariffPlanShot)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    ASSERT_TRUE(frame.FocusPlan(4701));
    QStringList questions;
    // The frame's question is replaced by a function that notes the text and answers Yes, so no
    // message box waits for a user and the wording can be checked afterwards.
    frame.Question = [&](const QString &Q) {
        questions << Q;
        return int(QMessageBox::Yes);
    };
    frame.CopyPlans([](QDialog *D) {
        QTimer::singleShot(0, D, [D] {
            auto *o = static_cast<TfrmCopyTariffPlanOptions *>(D);
            EXPECT_EQ(o->NameEdit()->text(), QStringLiteral("Городской 2026 (1)"));
            EXPECT_FALSE(o->RecalcBox()->isEnabled()) << "through the card: its own edits";
            // With the edit box on, the plan goes through its card and recalculation is not
            // offered here. With it off, the currency still decides: in the same currency the box
            // stays disabled until NoCurrencyCheckBox is ticked.
            o->EditAllBox()->setChecked(false);
            EXPECT_FALSE(o->RecalcBox()->isEnabled()) << "same currency";
            o->NoCurrencyCheckBox()->setChecked(true);
            EXPECT_TRUE(o->RecalcBox()->isEnabled());
            // The multiplier applies to each copied cost and the precision sets the decimals: the
            // source row of 3.20 becomes 3.20 × 1.1 = 3.52, one of the five values expected below.
            o->MultiplierEdit()->setText(QStringLiteral("1,1"));
            o->PrecisionEdit()->setValue(2);
            o->show();
            QApplication::processEvents();
            bvxtest::SaveShot(o, QStringLiteral("clients_copy_tariff_plan_options"));
            o->accept();
        });
    });
    EXPECT_EQ(questions, QStringList{QStringLiteral("Копировать дочерние планы для плана Городской 2026?")});
    EXPECT_EQ(q("select string_agg(qty_units::text, ' ' order by qty_units) from tariff_tables t join tariff_plans p "
                "using (tariff_plan_id) where p.name = 'Городской 2026 (1)'"),
              "1.65 2.20 2.64 3.52 5.50");
    // The child's copy is found through its parent link, as it keeps the name of the original
    // child. Its 0.99 shows that the multiplier reached the child's row as well as those of the
    // plan itself.
    EXPECT_EQ(q("select string_agg(c.name || ':' || t.qty_units, ' ') from tariff_plans c join tariff_plans p "
                "on p.tariff_plan_id = c.par_tariff_plan_id join tariff_tables t on t.tariff_plan_id = c.tariff_plan_id "
                "where p.name = 'Городской 2026 (1)'"),
              "Городской 2026 — ночной:0.99");
    EXPECT_TRUE(frame.LastMessage().isEmpty()) << frame.LastMessage().toStdString();
    EXPECT_FALSE(DM->DBConnection()->InTransaction());
}

// The children question of a copy: Yes copies them under the copy, No leaves them out, Cancel
// makes nothing at all.
TEST_F(PlanCardScreens, TheChildrenQuestionOfACopyTakesLeavesOrStops)
{
    struct Case {
        const char *name;
        int answer;
        const char *newPlans;
    } cases[] = {
        {"yes: the copy and its child", QMessageBox::Yes, "2"},
        {"no: the copy alone", QMessageBox::No, "1"},
        {"cancel: nothing", QMessageBox::Cancel, "0"},
    };
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    for (const Case &c : cases) {
        ASSERT_TRUE(frame.FocusPlan(4701)) << c.name;
        // Counted anew in each case, since the copies made by an earlier case stay in the
        // database. The check below subtracts this number inside the query, so it compares just
        // the plans that the present case added.
        const std::string before = q("select count(*) from tariff_plans");
        frame.Question = [&c](const QString &) { return c.answer; };
        frame.CopyPlans([](QDialog *D) {
            QTimer::singleShot(0, D, [D] {
                static_cast<TfrmCopyTariffPlanOptions *>(D)->EditAllBox()->setChecked(false);
                D->accept();
            });
        });
        EXPECT_EQ(q("select count(*) - " + before + " from tariff_plans"), c.newPlans) << c.name;
        EXPECT_FALSE(DM->DBConnection()->InTransaction()) << c.name;
        // Opens the frame again, so that the next case looks for plan 4701 in a list read after
        // this copy.
        frame.Open();
    }
}

TEST_F(PlanCardScreens, CopyThroughTheCardCancelledMakesNothing)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    ASSERT_TRUE(frame.FocusPlan(4702));
    const std::string before = q("select count(*) from tariff_plans");
    // The edit box is left as it comes, so accepting the options leads on to the plan card, which
    // the second callback receives. Rejecting that card has to undo the whole copy, although the
    // options were accepted.
    frame.CopyPlans([](QDialog *D) { QTimer::singleShot(0, D, [D] { D->accept(); }); },
                    [](QDialog *D) {
                        QTimer::singleShot(0, D, [D] {
                            auto *card = static_cast<TfrmTariffPlan *>(D);
                            EXPECT_TRUE(card->RecalcBox()->isVisible());
                            D->reject();
                        });
                    });
    EXPECT_EQ(q("select count(*) from tariff_plans"), before);
    EXPECT_FALSE(DM->DBConnection()->InTransaction());
}

TEST_F(PlanCardScreens, ChangeTariffPlansCostShot)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    ASSERT_TRUE(frame.FocusPlan(4701));
    // Over every scheme the plans may be of several: the change waits for one scheme.
    ASSERT_EQ(frame.ZoneGroupCombo()->currentData().toLongLong(), 0);
    EXPECT_FALSE(frame.CanChangeCost());
    EXPECT_FALSE(frame.acChangeCost->isEnabled());
    const qint64 scheme = std::stoll(q("select zone_group_id from tariff_plans where tariff_plan_id = 4701"));
    frame.ZoneGroupCombo()->setCurrentIndex(frame.ZoneGroupCombo()->findData(scheme));
    // The plan is focused again after the scheme changes, since the change of costs works on the
    // plan chosen in the list as it is now filtered.
    ASSERT_TRUE(frame.FocusPlan(4701));
    EXPECT_TRUE(frame.acChangeCost->isEnabled());
    QStringList confirmations;
    frame.ChangeCost([&](QDialog *D) {
        QTimer::singleShot(0, D, [&, D] {
            auto *o = static_cast<TfrmChangeTariffPlansCostOptions *>(D);
            o->Confirm = [&](const QString &T) {
                confirmations << T;
                return true;
            };
            // The OK button follows the input: it is disabled until there is a change to make and
            // becomes enabled once a percentage is typed. The multiplier excludes the other two
            // ways, so it is switched off again before the percentage is entered.
            EXPECT_FALSE(o->OkButton()->isEnabled()) << "nothing to change yet";
            o->MultiplierBox()->setChecked(true);
            EXPECT_FALSE(o->PercentEdit()->isEnabled());
            EXPECT_FALSE(o->CertainCostBox()->isEnabled());
            o->MultiplierBox()->setChecked(false);
            o->PercentEdit()->setText(QStringLiteral("10"));
            EXPECT_TRUE(o->OkButton()->isEnabled());
            o->DateEdit()->setDate(QDate(2026, 12, 1));
            // "..." offers the scheme's zones; the checked ones are named in the memo.
            o->OnChooseZones = [](QDialog *C) {
                // The zone chooser is a second dialog opened from within the first, so it needs a
                // timer of its own, queued before it runs; ChooseZones() below returns once the
                // chooser has been accepted.
                QTimer::singleShot(0, C, [C] {
                    auto *list = C->findChild<QListWidget *>(QStringLiteral("lstZones"));
                    ASSERT_TRUE(list);
                    for (int i = 0; i < list->count(); ++i)
                        if (list->item(i)->data(Qt::UserRole).toLongLong() == 4302)
                            list->item(i)->setCheckState(Qt::Checked);
                    C->accept();
                });
            };
            o->ChooseZones();
            EXPECT_EQ(o->SelectedZones(), QList<qint64>{4302});
            EXPECT_FALSE(o->ZonesMemo()->toPlainText().isEmpty());
            // With one zone chosen the memo holds a single name, so a comma would mean that
            // further zones had been taken in.
            EXPECT_FALSE(o->ZonesMemo()->toPlainText().contains(QLatin1Char(',')));
            o->show();
            QApplication::processEvents();
            bvxtest::SaveShot(o, QStringLiteral("clients_change_tariff_plans_cost"));
            o->accept();
        });
    });
    // The question about all tariffs is asked when no zone is chosen. Here zone 4302 was picked,
    // so Confirm must not have been called at all.
    EXPECT_TRUE(confirmations.isEmpty()) << "a zone was chosen";
    EXPECT_EQ(frame.LastMessage(), QStringLiteral("Изменено строк тарифа: 3"));
    // The change does not overwrite the row but splits it at the date: the old one keeps 3.20 and
    // now ends on 2026-12-01, and a new open-ended one starts that same day at 3.20 × 1.10 =
    // 3.5200. The end of one equals the start of the next, so there is neither a gap nor a doubled
    // day. The four decimals are part of the text compared.
    EXPECT_EQ(q("select string_agg(to_char(start_dt, 'YYYY-MM-DD') || '/' || coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-') "
                "|| '/' || qty_units, ' ' order by start_dt, qty_units) from tariff_tables where tariff_plan_id = 4701 "
                "and zone_id = 4302 and time_start = '0800'"),
              "2026-01-01/2026-12-01/3.20 2026-12-01/-/3.5200");
    // Zone 4301 was not chosen, so its row must still be a single one; a split there would make
    // the count 2.
    EXPECT_EQ(q("select count(*) from tariff_tables where tariff_plan_id = 4701 and zone_id = 4301"), "1");

    // Without its switch the change is not offered, and not run when asked for anyway.
    EXPECT_TRUE(frame.CanChangeCost());
    // The switch is changed behind the application's back, over the test's own connection, so
    // TbvxFeatures is reset before CanChangeCost() is asked again.
    bvxtest::exec(db.get(), "update client_side_features set value = '0' where name = 'CHANGE_COST_TP'");
    TbvxFeatures::Reset();
    EXPECT_FALSE(frame.CanChangeCost());
    bool opened = false;
    // The callback should not run. If it did, it would note the fact and reject the dialog, so
    // that a failure is reported instead of the test waiting on an open dialog.
    frame.ChangeCost([&](QDialog *D) {
        opened = true;
        QTimer::singleShot(0, D, [D] { D->reject(); });
    });
    EXPECT_FALSE(opened);
    // The switch goes back on before the tab is changed, so that the last refusal can come from
    // the tab alone and not from the switch.
    bvxtest::exec(db.get(), "update client_side_features set value = '1' where name = 'CHANGE_COST_TP'");
    TbvxFeatures::Reset();
    frame.Tabs()->setCurrentIndex(1);
    EXPECT_FALSE(frame.CanChangeCost()) << "only on the plans tab";
}

// OK asks when no parent zone is chosen and when the fixed cost is 0; a No to either ends the
// dialog cancelled, and the frame writes nothing then.
TEST_F(PlanCardScreens, TheCostChangesQuestionsEndItCancelledOnNo)
{
    const QString noZone = QStringLiteral("Вы не выбрали ни одной родительской зоны, изменение стоимости будет "
                                          "произведено для всех тарифов выбранных тарифных планов. Продолжить?");
    const QString zero = QStringLiteral("Для выбранных тарифов будет установлена нулевая стоимость. Продолжить?");
    // asked holds the questions in the order they must appear: first the one about the missing
    // zone, then the one about the zero cost. A No ends the dialog at once, so a question that
    // would follow it does not belong in the list.
    struct Case
    {
        const char *what;
        bool zone, fixedZero, answer;
        QStringList asked;
        int result;
    };
    const Case cases[] = {
        {"no zone, answered No", false, false, false, {noZone}, QDialog::Rejected},
        {"a zone and a zero cost, answered No", true, true, false, {zero}, QDialog::Rejected},
        {"no zone and a zero cost, both OK", false, true, true, {noZone, zero}, QDialog::Accepted},
        {"a zone and a percentage", true, false, true, {}, QDialog::Accepted},
    };
    const qint64 scheme = std::stoll(q("select zone_group_id from tariff_plans where tariff_plan_id = 4701"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The dialog is built directly and never run; accept() is called on it as a plain function
        // and leaves its decision in result().
        TfrmChangeTariffPlansCostOptions o(nullptr, scheme);
        QStringList asked;
        o.Confirm = [&](const QString &T) {
            asked << T;
            return c.answer;
        };
        if (c.zone)
            o.SelectZones({4302});
        // The fixed cost is ticked but no amount is entered, which is the zero cost the second
        // question warns about. The other branch gives a percentage, so that OK has something to
        // change and no zero to ask about.
        if (c.fixedZero)
            o.CertainCostBox()->setChecked(true);
        else
            o.PercentEdit()->setText(QStringLiteral("5"));
        o.accept();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(o.result(), c.result);
    }
    // Takes the id and cost of every row of the plan as one ordered text. Comparing it with the
    // same query after the dialog catches a changed cost as well as an added or removed row.
    const std::string before = q("select string_agg(tariff_table_id || ':' || qty_units, ',' order by tariff_table_id) "
                                 "from tariff_tables where tariff_plan_id = 4701");
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    frame.ZoneGroupCombo()->setCurrentIndex(frame.ZoneGroupCombo()->findData(scheme));
    ASSERT_TRUE(frame.FocusPlan(4701));
    frame.ChangeCost([](QDialog *D) {
        QTimer::singleShot(0, D, [D] {
            auto *o = static_cast<TfrmChangeTariffPlansCostOptions *>(D);
            // No zone is chosen and the cost is zero, so both questions could come up; the No to
            // the first is enough to end the dialog and leave the plan as it was.
            o->Confirm = [](const QString &) { return false; };
            o->CertainCostBox()->setChecked(true);
            o->accept();
        });
    });
    EXPECT_EQ(q("select string_agg(tariff_table_id || ':' || qty_units, ',' order by tariff_table_id) "
                "from tariff_tables where tariff_plan_id = 4701"),
              before);
}

TEST_F(PlanCardScreens, TariffTablesOperParamsShot)
{
    TframeTariffTables frame(nullptr, 4701);
    SelectRows(frame, {4702, 4703, 4704});
    frame.ChangeRows([](QDialog *D) {
        QTimer::singleShot(0, D, [D] {
            auto *d = static_cast<TfrmTariffTablesOperParams *>(D);
            EXPECT_FALSE(d->CostEdit()->isEnabled());
            d->CostBox()->setChecked(true);
            d->CostEdit()->setText(QStringLiteral("2,00"));
            d->show();
            QApplication::processEvents();
            bvxtest::SaveShot(d, QStringLiteral("clients_tariff_tables_group_change"));
            // A list of codes is checked item by item: 7495 passes, 12a is named in the error. The
            // dialog stays open with its cost entry intact, so once the box is unticked the second
            // accept changes the cost alone.
            d->MasksBox()->setChecked(true);
            d->MasksEdit()->setText(QStringLiteral("7495, 12a"));
            d->accept();
            EXPECT_TRUE(d->ErrorLabel()->text().endsWith(
                QStringLiteral("Ошибка ввода индивидуального кода: нечисловое значение (12a)")))
                << d->ErrorLabel()->text().toStdString();
            d->MasksBox()->setChecked(false);
            d->accept();
        });
    });
    // All three rows end at 2.00 but only two count as changed, so one of them had that cost
    // already. The message speaks of real changes, not of rows selected.
    EXPECT_EQ(frame.InfoText(), QStringLiteral("Изменено 2 из 3 таблиц тарификации."));
    EXPECT_EQ(q("select string_agg(qty_units::text, ' ' order by tariff_table_id) from tariff_tables "
                "where tariff_table_id in (4702, 4703, 4704)"),
              "2.00 2.00 2.00");

    // Copy into the child plan: Petersburg all day fits; the Moscow-area evening row collides
    // with nothing there either, the whole-day Moscow row collides with the night row.
    SelectRows(frame, {4701, 4705});
    QString result;
    frame.CopyRows([&](QDialog *D) {
        QTimer::singleShot(0, D, [&, D] {
            auto *d = static_cast<TfrmCopyToTariffPlan *>(D);
            // isVisibleTo() is asked rather than isVisible(), as it tells whether the panel would
            // show together with its dialog and does not depend on the dialog being on the screen.
            EXPECT_TRUE(d->ZonePanel()->isVisibleTo(d));
            d->PlanCombo()->setCurrentIndex(d->PlanCombo()->findText(QStringLiteral("Городской 2026 — ночной")));
            EXPECT_FALSE(d->ZonePanel()->isVisibleTo(d));
            // The first accept copies and keeps the dialog open with its result; the second one
            // closes it. The label is read in between, into a variable of the test, because the
            // dialog may be gone after CopyRows() returns.
            d->accept();
            result = d->ResultLabel()->text();
            d->accept();
        });
    });
    EXPECT_EQ(result, QStringLiteral("Скопировано 1 из 2.\n#4701: Пересекается со строкой тарифа, которая уже есть"));
    // The child had one row. Now it has two zones: its own 4301, with which row 4701 collided, and
    // 4703 from the row that was copied. A refused row thus does not hold back the others.
    EXPECT_EQ(q("select string_agg(zone_id::text, ' ' order by zone_id) from tariff_tables where tariff_plan_id = 4702"),
              "4301 4703");
}

TEST_F(PlanCardScreens, ExportTTShot)
{
    TframeExportTT frame(nullptr, {4701, 4702});
    frame.FromBox()->setChecked(false);
    frame.Refresh();
    // Six rows are the five of plan 4701 and the one of its child, both given to the frame by id.
    // With the start date switched off, the period does not narrow them.
    EXPECT_EQ(frame.StatusText(), QStringLiteral("Строк: 6"));
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("tariffs.xlsx"));
    ASSERT_TRUE(frame.ExportXlsx(file)) << frame.StatusText().toStdString();
    QProcess unzip;
    // A workbook is a zip archive, and unzip -p writes one part of it to standard output. The test
    // needs that program on the machine: without it the text is empty and the checks below fail.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
    unzip.waitForFinished(30000);
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(sheet.contains(QStringLiteral("Коды направлений"))) << "the header row";
    EXPECT_TRUE(sheet.contains(QStringLiteral("Городской 2026 — ночной")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("7916, 79161"))) << "the codes of the mobile zone in one text";
    frame.FromBox()->setChecked(true);
    frame.FromEdit()->setDate(QDate(2031, 1, 1));
    frame.ToBox()->setChecked(true);
    frame.ToEdit()->setDate(QDate(2031, 1, 31));
    frame.Refresh();
    EXPECT_EQ(frame.StatusText(), QStringLiteral("Строк: 6")) << "open rows are in force then too";
    frame.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&frame, QStringLiteral("clients_tariffs_for_export"));
}

// The operator's walk: a plan copied with its child, the copy's costs raised by 10 % from a
// date, a call on its line rated in the calculator on either side of the date with the trace,
// and the copy exported to a workbook.
TEST_F(PlanCardScreens, ACopiedPlanRaisedFromADateIsRatedAndExported)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    ASSERT_TRUE(frame.FocusPlan(4701));
    frame.Question = [](const QString &) { return int(QMessageBox::Yes); };
    frame.CopyPlans([](QDialog *D) {
        QTimer::singleShot(0, D, [D] {
            auto *o = static_cast<TfrmCopyTariffPlanOptions *>(D);
            o->EditAllBox()->setChecked(false);
            o->accept();
        });
    });
    const std::string copy = q("select tariff_plan_id from tariff_plans where name = 'Городской 2026 (1)'");
    // Stops the test when the copy was not made. The id is pasted into the queries below and
    // turned into a number by std::stoll, which throws on an empty text.
    ASSERT_FALSE(copy.empty()) << frame.LastMessage().toStdString();
    EXPECT_EQ(q("select count(*) from tariff_plans where par_tariff_plan_id = " + copy), "1") << "with its child";

    frame.Open();
    frame.ZoneGroupCombo()->setCurrentIndex(frame.ZoneGroupCombo()->findData(
        std::stoll(q("select zone_group_id from tariff_plans where tariff_plan_id = " + copy))));
    ASSERT_TRUE(frame.FocusPlan(std::stoll(copy)));
    frame.ChangeCost([](QDialog *D) {
        QTimer::singleShot(0, D, [D] {
            auto *o = static_cast<TfrmChangeTariffPlansCostOptions *>(D);
            // No zone is chosen in this walk, so OK asks whether to change all tariffs of the
            // plan; the Yes is needed for the change to go ahead.
            o->Confirm = [](const QString &) { return true; };
            o->PercentEdit()->setText(QStringLiteral("10"));
            o->DateEdit()->setDate(QDate(2026, 12, 1));
            o->accept();
        });
    });
    EXPECT_TRUE(frame.LastMessage().startsWith(QStringLiteral("Изменено строк тарифа: "))) << frame.LastMessage().toStdString();
    EXPECT_EQ(q("select string_agg(to_char(start_dt, 'YYYY-MM-DD') || '/' || coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-') "
                "|| '/' || qty_units, ' ' order by start_dt, qty_units) from tariff_tables where tariff_plan_id = " + copy
                + " and zone_id = 4302 and time_start = '0800'"),
              "2026-01-01/2026-12-01/3.20 2026-12-01/-/3.5200") << "old rows end where the new ones begin";
    EXPECT_EQ(q("select count(*) from tariff_tables where tariff_plan_id = 4701 and start_dt = '2026-12-01'"), "0")
        << "the source plan keeps its costs";

    // A line whose service is rated by the copy.
    bvxtest::exec(db.get(), R"(
insert into sources (source_id, name, source, service_class, is_active) values (53981, 'АТС обхода', 'pbx-walk', 'T', 1);
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt)
values (53982, 1, '74957009001', 53981, 'P', 'A', '2020-01-01');
insert into service_client_wires (wire_id, service_id, begin_dt) values (53982, 50, '2020-01-01');
)");
    // Service 50 is pointed at the copy, and the line inserted above is bound to that service.
    // This is the chain by which the calculator gets from the number 74957009001 to the copied
    // plan.
    bvxtest::exec(db.get(), "update services set subtable_id = " + copy + " where service_id = 50");
    // Called on the application's connection and not on db, since a temporary table in PostgreSQL
    // is visible only to the session that made it. The commit then closes the unit before the
    // calculator starts.
    DM->DBConnection()->Execute(QStringLiteral("call brovix.bvx_create_temp_tables()"), QVariantList{}, {});
    DM->DBConnection()->Commit();
    TfrmTariffCalc calc;
    calc.SourceCombo()->setCurrentIndex(calc.SourceCombo()->findData(QStringLiteral("pbx-walk")));
    calc.WireInEdit()->setText(QStringLiteral("74957009001"));
    calc.PhoneEdit()->setText(QStringLiteral("74951234567"));
    calc.ValueEdit()->setText(QStringLiteral("95"));
    calc.DetailsBox()->setChecked(true);
    QStringList costs;
    // Both calls are at 10:15 on a working day, a Monday and the Tuesday after it, so the day of
    // the change is what tells them apart and not the hour or a weekend.
    for (const QDateTime &at : {QDateTime(QDate(2026, 11, 30), QTime(10, 15)), QDateTime(QDate(2026, 12, 1), QTime(10, 15))}) {
        calc.CallDtEdit()->setDateTime(at);
        ASSERT_TRUE(calc.Calculate()) << calc.LastError().toStdString();
        EXPECT_TRUE(calc.Html().contains(QStringLiteral("Городской 2026 (1) #") + QString::fromStdString(copy)))
            << calc.Html().toStdString();
        EXPECT_EQ(calc.TraceGridCount(), 10) << "the trace of every step";
        EXPECT_TRUE(calc.ProtocolText()->toPlainText().contains(QStringLiteral("B plan: Городской 2026 (1)")));
        const QString html = calc.Html();
        // The amount is cut out of the table cell: from just after the last ">" before " RUB</td>"
        // up to that mark. For "<td>2.38 RUB</td>" this gives "2.38". A missing mark yields -1 and
        // stops the test on the next line.
        const qsizetype at2 = html.indexOf(QStringLiteral(" RUB</td>"));
        ASSERT_GT(at2, 0);
        costs << html.mid(html.lastIndexOf(QLatin1Char('>'), at2) + 1, at2 - html.lastIndexOf(QLatin1Char('>'), at2) - 1);
    }
    // The figures fit a cost of 1.50 and then 1.65 per 60: 95 / 60 × 1.50 = 2.375, shown as 2.38,
    // and 95 / 60 × 1.65 = 2.6125, shown as 2.61. The 10 % is thus applied to the row's cost
    // before rounding; raising the rounded 2.38 would give 2.62.
    EXPECT_EQ(costs, (QStringList{QStringLiteral("2.38"), QStringLiteral("2.61")})) << "10 % more from the date";
    EXPECT_FALSE(DM->DBConnection()->InTransaction());

    TframeExportTT exportFrame(nullptr, {std::stoll(copy)});
    exportFrame.FromBox()->setChecked(false);
    exportFrame.Refresh();
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("copy.xlsx"));
    ASSERT_TRUE(exportFrame.ExportXlsx(file)) << exportFrame.StatusText().toStdString();
    const auto part = [&file](const char *Name) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QString::fromLatin1(Name)});
        unzip.waitForFinished(30000);
        return QString::fromUtf8(unzip.readAllStandardOutput());
    };
    EXPECT_TRUE(part("xl/workbook.xml").contains(QStringLiteral("<sheet "))) << "a workbook with its sheet";
    // A workbook may keep its texts in the sheet itself or in a shared table, so both parts are
    // joined and the search does not depend on where the writer put them.
    const QString sheet = part("xl/worksheets/sheet1.xml") + part("xl/sharedStrings.xml");
    EXPECT_TRUE(sheet.contains(QStringLiteral("Городской 2026 (1)")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("3.52"))) << "the raised cost";
}

} // namespace

// The card's telephony fields: the call types of the two rounding methods never overlap and the
// second goes with the first; a plan type shows its own panel (limits for "L", bandwidth for "B",
// which takes the units row with it); limits are written in bytes and seconds from the chosen unit.
TEST_F(PlanCardScreens, TheCardWritesItsMethodsLimitsAndRoamingCodeOfAPlan)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    ASSERT_TRUE(frame.FocusPlan(4701));
    frame.EditPlan([&](QDialog *D) {
        QTimer::singleShot(0, D, [&, D] {
            auto *card = static_cast<TfrmTariffPlan *>(D);
            card->show();
            QApplication::processEvents();
            EXPECT_TRUE(card->RoundingCombo(1)->isVisible());
            EXPECT_TRUE(card->RcCodeCombo()->isVisible()) << "a telephony plan has a roaming code";
            EXPECT_FALSE(card->RoundingCombo(2)->isVisible()) << "no second method while the first rounds all";
            EXPECT_EQ(card->CallTypesPanel(1)->text(), QStringLiteral("( все )"));
            ASSERT_NE(card->HistoryFrame(), nullptr) << "an existing plan shows its change history";
            EXPECT_EQ(card->Pages()->tabText(card->Pages()->count() - 1), QStringLiteral("Протокол"));

            // The types on offer here are L, M and W. Once the first method takes L and M, W is
            // all that is left for the second; and when the second has taken W, the first is
            // offered no more than its own two. Each method's list leaves out what the other
            // holds.
            card->SetCallTypes(1, QStringLiteral("LM"));
            QApplication::processEvents();
            EXPECT_TRUE(card->RoundingCombo(2)->isVisible());
            QStringList offered;
            for (const TPlanCardChoice &c : card->AvailableCallTypes(2))
                offered << c.Value;
            EXPECT_EQ(offered, QStringList{QStringLiteral("W")}) << "what the first rounds is not offered again";
            card->SetCallTypes(2, QStringLiteral("W"));
            offered.clear();
            for (const TPlanCardChoice &c : card->AvailableCallTypes(1))
                offered << c.Value;
            EXPECT_EQ(offered, (QStringList{QStringLiteral("L"), QStringLiteral("M")}));
            EXPECT_EQ(card->CallTypesPanel(1)->toolTip(),
                      QStringLiteral("Типы направлений для метода округления:\nМестные, Междугородные"));

            // Clearing the first takes the second with it.
            card->SetCallTypes(1, QString());
            EXPECT_EQ(card->CallTypes(2), QString());
            EXPECT_EQ(card->RoundingCombo(2)->currentIndex(), -1);
            // The first method must have its types before the second is filled, as an empty first
            // one clears the second. These values, L for the first and MW with no rounding for the
            // second, are the ones read back from the database below.
            card->SetCallTypes(1, QStringLiteral("L"));
            card->RoundingCombo(2)->setCurrentIndex(card->RoundingCombo(2)->findText(QStringLiteral("Без округления")));
            card->SetCallTypes(2, QStringLiteral("MW"));

            // The three types are gone through one after another on the same card, so the test
            // also shows that a panel is hidden again when the type changes. UnitsRequired() has
            // to follow the visible field, or a bandwidth plan would be refused over units nobody
            // can enter.
            struct TypeCase {
                const char *type;
                bool limits, bandwidth;
            } types[] = {{"T", false, false}, {"L", true, false}, {"B", false, true}};
            for (const TypeCase &t : types) {
                const int i = card->PlanTypeCombo()->findData(QString::fromLatin1(t.type));
                ASSERT_GE(i, 0) << t.type << " is offered (the demo has both switches on)";
                card->PlanTypeCombo()->setCurrentIndex(i);
                QApplication::processEvents();
                EXPECT_EQ(card->LimitsPanel()->isVisible(), t.limits) << t.type;
                EXPECT_EQ(card->BandwidthPanel()->isVisible(), t.bandwidth) << t.type;
                EXPECT_EQ(card->UnitsEdit()->isVisible(), !t.bandwidth) << t.type;
                EXPECT_EQ(card->UnitsRequired(), !t.bandwidth) << t.type;
            }
            card->PlanTypeCombo()->setCurrentIndex(card->PlanTypeCombo()->findData(QStringLiteral("L")));
            // The entries are converted on saving: 1.5 megabytes are 1.5 × 1024 × 1024 = 1572864
            // bytes, and 5 minutes are 5 × 60 = 300 seconds. Both numbers appear in the row
            // checked after the card closes.
            card->LimitUnits(1)->setCurrentIndex(2); // мбайт
            card->LimitEdit(1)->setText(QStringLiteral("1,5"));
            card->LimitUnits(2)->setCurrentIndex(1); // мин
            card->LimitEdit(2)->setText(QStringLiteral("5"));
            card->RcCodeCombo()->setCurrentIndex(card->RcCodeCombo()->findData(QStringLiteral("KZ")));
            QApplication::processEvents();
            bvxtest::SaveShot(card, QStringLiteral("clients_tariff_plan_card_limits"));
            card->accept();
            EXPECT_TRUE(card->LastError().isEmpty()) << card->LastError().toStdString();
        });
    });
    // concat_ws leaves out nulls together with their separator, so a field that was not written
    // would shorten the text and fail the comparison.
    EXPECT_EQ(q("select concat_ws('|', tariff_plan_type, discount_method_call_types, discount_method_id_2, "
                "discount_method_call_types_2, val_limit, dur_limit, rc_code) from tariff_plans "
                "where tariff_plan_id = 4701"),
              "L|L|1|MW|1572864|300|KZ");
    // Opened again, the limits show in the units chosen last time.
    frame.EditPlan([&](QDialog *D) {
        QTimer::singleShot(0, D, [D] {
            auto *card = static_cast<TfrmTariffPlan *>(D);
            // Entered as "1,5" and shown again as "1.5". The stored value is in bytes, so the card
            // must turn it back into the remembered unit; otherwise the field would show 1572864.
            EXPECT_EQ(card->LimitEdit(1)->text(), QStringLiteral("1.5"));
            EXPECT_EQ(card->LimitEdit(2)->text(), QStringLiteral("5"));
            EXPECT_EQ(card->CallTypesPanel(2)->text(), QStringLiteral("MW"));
            card->reject();
        });
    });
}

// The call types of a rounding method are chosen in the suite's multi-select picker, with its
// select-all, invert and clear links and its Apply button.
TEST_F(PlanCardScreens, TheCallTypesOfAMethodAreChosenInTheMultiSelectPicker)
{
    TframeTariffPlans frame;
    frame.Init();
    frame.Open();
    ASSERT_TRUE(frame.FocusPlan(4701));
    bool opened = false;
    frame.EditPlan([&](QDialog *D) {
        QTimer::singleShot(0, D, [&, D] {
            auto *card = static_cast<TfrmTariffPlan *>(D);
            opened = true;
            card->show();
            QApplication::processEvents();
            // A rounding method is selected if the plan has none, so that the choice of call types
            // below belongs to a method.
            if (card->RoundingCombo(1)->currentIndex() < 0)
                card->RoundingCombo(1)->setCurrentIndex(0);
            QString all;
            for (const TPlanCardChoice &c : card->AvailableCallTypes(1))
                all += c.Value;
            ASSERT_GE(all.size(), 2);
            // The codes are compared as sets: both sides are sorted, since the order in which the
            // picker returns them does not matter.
            const auto sorted = [](QString S) {
                std::sort(S.begin(), S.end());
                return S;
            };
            // The steps build on one another, as each picker opens with the selection the last one
            // left: select all gives every code, invert gives none, invert again gives all, clear
            // gives none. Changing their order changes the expected codes.
            struct Step {
                QLabel *TfrmSelectMulti::*link;
                QString codes;
            } steps[] = {{&TfrmSelectMulti::lbSelectAll, all}, {&TfrmSelectMulti::lbInvert, QString()},
                         {&TfrmSelectMulti::lbInvert, all}, {&TfrmSelectMulti::lbClear, QString()}};
            for (const Step &step : steps) {
                bool seen = false;
                // ChooseCallTypes() runs the picker and returns only when it is closed, so the
                // timer has to be queued before that call; it fires inside the picker's event loop
                // and finds it as the active modal widget.
                QTimer::singleShot(0, card, [&] {
                    auto *picker = qobject_cast<TfrmSelectMulti *>(QApplication::activeModalWidget());
                    if (!picker) {
                        // Some other modal window is closed before the failure is reported. FAIL()
                        // leaves just this lambda, so a window left open would keep
                        // ChooseCallTypes() waiting.
                        if (QWidget *other = QApplication::activeModalWidget())
                            other->close();
                        FAIL() << "not the suite's picker";
                    }
                    seen = true;
                    EXPECT_EQ(picker->lbCaption->text(), QStringLiteral("Типы направлений"));
                    EXPECT_EQ(picker->lbSelectAll->text(), QStringLiteral("Выделить всё"));
                    EXPECT_EQ(picker->lbInvert->text(), QStringLiteral("Инвертировать выделение"));
                    EXPECT_EQ(picker->lbClear->text(), QStringLiteral("Очистить"));
                    EXPECT_NE(picker->btnApply, nullptr);
                    picker->lbXXXClick(picker->*step.link);
                    picker->btnOk->click();
                });
                card->ChooseCallTypes(1);
                EXPECT_TRUE(seen);
                EXPECT_EQ(sorted(card->CallTypes(1)).toStdString(), sorted(step.codes).toStdString());
                // No types at all means that the method applies to every direction, and the panel
                // says so with "( все )" instead of staying blank.
                EXPECT_EQ(card->CallTypesPanel(1)->text(), step.codes.isEmpty() ? QStringLiteral("( все )") : card->CallTypes(1));
            }
            card->reject();
        });
    });
    EXPECT_TRUE(opened);
}

// The server keeps the two methods apart too, and a branch in its company.
TEST_F(PlanCardScreens, OverlappingCallTypesAndABranchOfAnotherCompanyAreRefused)
{
    bvxtest::exec(db.get(), "insert into companies (company_id, name) values (92501, 'Другая')");
    bvxtest::exec(db.get(), "insert into company_info (company_info_id, company_id, code) values (92501, 92501, 'Д')");
    TTariffPlanData p = TTariffPlanOps::LoadPlan(DM->DBConnection(), 4701);
    ASSERT_EQ(p.Id, 4701);
    // In the first case M stands in both lists. In the second the types are in order, but branch
    // 92501 belongs to company 92501 while the plan names company 201. Each case thus breaks one
    // rule, and the fragment of the error shows which rule answered.
    struct Case {
        const char *what, *ct1, *ct2, *error;
        qint64 company, branch;
    } cases[] = {
        {"one call type in both", "LM", "MW", "обоим методам", 0, 0},
        {"a branch of another company", "L", "", "другой компании", 201, 92501},
    };
    for (const Case &c : cases) {
        // Works on a copy of the loaded plan, so that the bad values of one case reach neither the
        // next case nor the save at the end.
        TTariffPlanData x = p;
        x.CallTypes1 = QString::fromLatin1(c.ct1);
        x.CallTypes2 = QString::fromLatin1(c.ct2);
        x.DiscountMethodId2 = 1;
        x.CompanyId = c.company;
        x.CompanyInfoId = c.branch;
        try {
            // The call must throw; coming back normally is the failure. Later saves use the same
            // connection, so a refused one may not leave it in an aborted transaction, where
            // PostgreSQL rejects further commands.
            TTariffPlanOps::SavePlan(DM->DBConnection(), x, false, false);
            ADD_FAILURE() << c.what;
        } catch (const std::exception &e) {
            EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QString::fromUtf8(c.error)), -1) << c.what << ": " << e.what();
        }
    }
    // No types for the first: the second method is dropped, not kept half-set.
    p.CallTypes1.clear();
    p.CallTypes2 = QStringLiteral("W");
    p.DiscountMethodId2 = 1;
    TTariffPlanOps::SavePlan(DM->DBConnection(), p, false, false);
    // concat_ws skips nulls but keeps empty strings, and the closing 'end' makes the difference
    // visible: a lone "end" means that both columns are null, while an empty text in one of them
    // would give "|end".
    EXPECT_EQ(q("select concat_ws('|', discount_method_id_2, discount_method_call_types_2, 'end') from tariff_plans "
                "where tariff_plan_id = 4701"),
              "end");
}

// A new Internet plan counts its tariff units in thousands (or by the megabyte's coefficient).
TEST_F(PlanCardScreens, ANewInternetPlanStartsWithItsOwnUnits)
{
    TTariffPlanData p;
    p.ServiceClass = QStringLiteral("I");
    p.RoundLen = 5;
    {
        // The card is built without being shown and lives in a block of its own, so it is gone
        // before the megabyte row is added; the next card is made afterwards and finds that row.
        TfrmTariffPlan card(nullptr, tpomDefault, p, true);
        EXPECT_EQ(card.UnitsEdit()->text(), QStringLiteral("1000"));
        EXPECT_EQ(card.ValueTypeLabel()->text(), QStringLiteral("Килобайты"));
        EXPECT_FALSE(card.RoundingCombo(1)->isVisibleTo(&card)) << "rounding methods are the telephony's";
        EXPECT_FALSE(card.RcCodeCombo()->isVisibleTo(&card));
        EXPECT_EQ(card.PlanTypeCombo()->currentData().toString(), QStringLiteral("T"));
    }
    // With a megabyte type in the table, its coefficient 1024 takes the place of the 1000 the
    // first card started with.
    bvxtest::exec(db.get(), "insert into value_types (value_type, name, base_conv_coeff) values ('M', 'Мегабайты', 1024)");
    TfrmTariffPlan card(nullptr, tpomDefault, p, true);
    EXPECT_EQ(card.UnitsEdit()->text(), QStringLiteral("1024"));
    TTariffPlanData copy = p;
    // The same data opened as a copy shows 60, although the megabyte row is present: the starting
    // units of a new Internet plan are not forced on a copied one.
    TfrmTariffPlan copyCard(nullptr, tpomCopy, copy, true);
    EXPECT_EQ(copyCard.UnitsEdit()->text(), QStringLiteral("60")) << "a copy keeps what it copies";
}
