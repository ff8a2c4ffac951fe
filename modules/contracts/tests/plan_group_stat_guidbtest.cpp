// The plan-group statistics of a service group over the test database: the rows of the group in
// the chosen period, their recount and delete as one unit of work each, the details of a row and
// the statistics page of the group card.
#include "srv_group_fixture.h"

#include "tariffs/plan_group_stat.h"
#include "contracts/srv_group_card.h"

#include "containers/record_sets.h"
#include "ui/period_selector.h"
#include "session/session.h"

#include <QLabel>
#include <QTabWidget>

using namespace sgtest;

namespace {

// Time parts left out mean midnight, so T(2026, 1, 31) is the very start of January 31. A period
// meant to take in its whole last day passes 23, 59, 59 as well.
TDateTime T(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTimeToDateTime(QDateTime(QDate(y, m, d), QTime(h, mi, s)));
}

// Each test starts from three rows: January (150) and February (40) of service group 9301 and
// January (10) of group 9302, all on plan 9301. The lone 9302 row is there to show that reads,
// recounts and deletes keep to the group of the frame.
class TframeTariffPlanGroupStatTest : public SrvGroupsTest
{
protected:
    void SetUp() override
    {
        // The rows below refer to service groups 9301 and 9302, which this method does not create,
        // so the base set-up has to run first. The inserts leave need_rebill out, and the tests
        // count on it reading 0 until a recount sets it.
        SrvGroupsTest::SetUp();
        // A switchable group: up to 100 the first plan, from 100 on the second. The January row
        // of group 9301 holds a value that belongs to the second plan.
        Sql(R"(
insert into tariff_plan_groups (tariff_plan_group_id, name) values (9301, 'Переключаемая') on conflict do nothing;
insert into tariff_plans (tariff_plan_id, name) values (9301, 'До 100'), (9302, 'Свыше 100') on conflict do nothing;
delete from tariff_groups where tariff_plan_group_id = 9301;
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt, value_from, value_to) values
  (9301, 9301, '2025-01-01', 0, 100), (9301, 9302, '2025-01-01', 100, null);
insert into tgroup_stats (tariff_plan_group_id, service_group_id, create_dt, from_dt, to_dt, sum, tariff_plan_id) values
  (9301, 9301, '2026-01-31', '2026-01-01', '2026-01-31 23:59:59', 150, 9301),
  (9301, 9301, '2026-02-28', '2026-02-01', '2026-02-28 23:59:59', 40, 9301),
  (9301, 9302, '2026-01-31', '2026-01-01', '2026-01-31 23:59:59', 10, 9302);
)");
    }

    // Takes a frame through its whole start: PreInit names the group before Init and Open, and the
    // period is set only on an opened frame. A To of 0 leaves the period open at its end. The
    // caller owns the frame.
    std::unique_ptr<TframeTariffPlanGroupStat> Frame(qint64 Group, TDateTime From, TDateTime To)
    {
        auto f = std::make_unique<TframeTariffPlanGroupStat>();
        f->PreInit(Group, 0);
        f->Init();
        f->Open();
        f->Period()->SetPeriod(From, To);
        // The tests follow each SetPeriod with a Refresh before they look at the rows, so none of
        // them relies on the period change alone to reload.
        f->Refresh();
        return f;
    }

    // Reads what the frame holds, through its container's fields, while Plans reads the table
    // itself. Comparing both tells a stale grid from a wrong write. The text carries no year, so
    // rows of the same day and month in different years would look alike.
    static QStringList Shown(TframeTariffPlanGroupStat *F)
    {
        QStringList out;
        TbuDataContainer *c = F->Container();
        for (TbuRecord r : *F->Records())
            out << QStringLiteral("%1 %2 %3")
                       .arg(DateTimeToQDateTime(c->FieldByName(u"from_dt"_qs)->AsDatetime(r)).toString(u"dd.MM"_qs),
                            c->FieldByName(u"sum"_qs)->GetAsWString(r),
                            c->FieldByName(u"$tariff_plan_name"_qs)->GetAsWString(r));
        // Sorted as text, so the expectations do not depend on the order of the records. Day comes
        // before month, which still gives calendar order here because the seeded periods all start
        // on the 1st.
        out.sort();
        return out;
    }

    // One string for all rows of group 9301, such as "01.01 9301 0, 01.02 9301 0": period start,
    // plan, need_rebill. A null in one of the parts makes that row's text null, and string_agg
    // then leaves the row out.
    static std::string Plans()
    {
        return Q("select string_agg(to_char(from_dt, 'DD.MM') || ' ' || tariff_plan_id || ' ' || need_rebill, ', ' "
                 "order by from_dt) from tgroup_stats where service_group_id = 9301");
    }
};

TEST_F(TframeTariffPlanGroupStatTest, TheGroupsRowsOfThePeriodAreShownAndRecountedInTheDatabase)
{
    EXPECT_TRUE(TframeTariffPlanGroupStat::IsOldStat()) << "this schema keeps the older statistics";
    EXPECT_FALSE(TframeTariffPlanGroupStat::IsUnavailable());
    auto f = Frame(9301, T(2026, 1, 1), T(2026, 1, 31, 23, 59, 59));
    EXPECT_EQ(Shown(f.get()), QStringList{u"01.01 150 До 100"_qs}) << "only this group, only January";
    // With the end open, the February row joins the January one; the row of group 9302 still stays
    // out.
    f->Period()->SetPeriod(T(2026, 1, 1), 0);
    f->Refresh();
    ASSERT_EQ(Shown(f.get()), (QStringList{u"01.01 150 До 100"_qs, u"01.02 40 До 100"_qs})) << "an open end";
    EXPECT_TRUE(f->acRecount->isVisible());

    // The owner's question declined: nothing runs.
    f->SetRowsChecked(TbuRecordArray(f->Records()->begin(), f->Records()->end()));
    // A handler returning false stops the recount before any write and leaves the rows checked, so
    // the second run below works on the same selection.
    f->FOnRecountClick = [] { return false; };
    f->acRecountExecute();
    EXPECT_EQ(Plans(), "01.01 9301 0, 01.02 9301 0");
    EXPECT_EQ(f->CheckedRows().size(), 2u);

    // An empty handler counts as consent: the recount runs without a question.
    f->FOnRecountClick = {};
    f->acRecountExecute();
    // 150 lies in the range from 100 up, so January moves from plan 9301 to 9302 and gets
    // need_rebill 1. 40 lies within 0 to 100, so February keeps its plan, and its flag stays 0
    // although it was recounted too.
    EXPECT_EQ(Plans(), "01.01 9302 1, 01.02 9301 0") << "January switches and wants re-rating";
    EXPECT_TRUE(f->CheckedRows().empty()) << "processed rows are unchecked";
    EXPECT_EQ(Shown(f.get()), (QStringList{u"01.01 150 Свыше 100"_qs, u"01.02 40 До 100"_qs}));
    EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "committed";
}

TEST_F(TframeTariffPlanGroupStatTest, AFailingRowTakesBackTheWholeRecountAndDeleteAsksFirst)
{
    auto f = Frame(9301, T(2026, 1, 1), 0);
    ASSERT_EQ(Shown(f.get()).size(), 2);
    // Both rows must be loaded and checked before the delete below, so that the frame still holds
    // a February record whose table row is gone.
    f->SetRowsChecked(TbuRecordArray(f->Records()->begin(), f->Records()->end()));
    // February's row goes behind the frame's back: its recount fails, January's is undone.
    Sql("delete from tgroup_stats where service_group_id = 9301 and from_dt = '2026-02-01'");
    {
        Answers a({mrOk});
        f->acRecountExecute();
        EXPECT_FALSE(a.Shown().filter(u"Нет статистики группы услуг 9301"_qs).isEmpty()) << a.Shown().join(u'|').toStdString();
    }
    // January's 150 would move to plan 9302 by itself. Finding 9301 and 0 here shows that its
    // change did not outlive February's failure.
    EXPECT_EQ(Plans(), "01.01 9301 0");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    f->SetRowsChecked(TbuRecordArray(f->Records()->begin(), f->Records()->end()));
    {
        // The inner scope ends this set of answers before the next begins. Cancel must leave the
        // row in place, and the exact list comparison also proves that only one question was
        // asked.
        Answers a({mrCancel});
        f->acDeleteStatExecute();
        EXPECT_EQ(a.Texts, QStringList{u"Вы уверены, что хотите удалить статистику?"_qs});
    }
    EXPECT_EQ(Plans(), "01.01 9301 0");
    Answers a({mrOk});
    f->acDeleteStatExecute();
    EXPECT_EQ(Q("select count(*) from tgroup_stats where service_group_id = 9301"), "0");
    EXPECT_EQ(Q("select count(*) from tgroup_stats where service_group_id = 9302"), "1") << "other groups stay";
    EXPECT_TRUE(Shown(f.get()).isEmpty());
}

// Rows are made by the collection with the moment of their making: the delete finds the chosen
// row, time of day included, and leaves the other row made that day; the recount finds it by its
// period start.
TEST_F(TframeTariffPlanGroupStatTest, RowsMadeAtATimeOfDayAreRecountedAndDeleted)
{
    // Both rows share the creation day March 31 but differ in time of day and period, so a delete
    // matching on the day alone would hit both or neither. The seeded January row of this group
    // falls outside the period chosen below.
    Sql("insert into tgroup_stats (tariff_plan_group_id, service_group_id, create_dt, from_dt, to_dt, sum, tariff_plan_id) "
        "values (9301, 9302, '2026-03-31 14:22:05', '2026-03-01', '2026-03-31 23:59:59', 500, 9301), "
        "(9301, 9302, '2026-03-31 18:00:00', '2026-02-01', '2026-02-28 23:59:59', 20, 9301)");
    auto f = Frame(9302, T(2026, 2, 1), T(2026, 3, 31, 23, 59, 59));
    ASSERT_EQ(Shown(f.get()), (QStringList{u"01.02 20 До 100"_qs, u"01.03 500 До 100"_qs}));
    // Picks the record by the date of its period start and returns an empty array if there is
    // none. It searches the frame's current records on each call, so it can be used again after
    // the recount, which unchecks the rows it has processed.
    auto march = [&] {
        TbuField *from = f->Container()->FieldByName(u"from_dt"_qs);
        for (TbuRecord r : *f->Records())
            if (DateTimeToQDateTime(from->AsDatetime(r)).date() == QDate(2026, 3, 1))
                return TbuRecordArray{r};
        return TbuRecordArray{};
    };
    f->SetRowsChecked(march());
    {
        Answers a({mrOk});
        f->acRecountExecute();
        EXPECT_TRUE(a.Shown().isEmpty()) << a.Shown().join(u'|').toStdString();
    }
    // 500 falls in the range from 100 up, so the plan becomes 9302 and the row is flagged. The
    // query goes to the table, since a run without a message does not prove that a row was
    // written.
    EXPECT_EQ(Q("select tariff_plan_id || ' ' || need_rebill from tgroup_stats where service_group_id = 9302 "
                "and from_dt = '2026-03-01'"),
              "9302 1");
    f->SetRowsChecked(march());
    Answers a({mrOk});
    f->acDeleteStatExecute();
    EXPECT_EQ(Q("select count(*) from tgroup_stats where service_group_id = 9302 and from_dt = '2026-03-01'"), "0")
        << "the row is gone, not only reported so";
    EXPECT_EQ(Q("select count(*) from tgroup_stats where service_group_id = 9302 and from_dt = '2026-02-01'"), "1")
        << "the other row of that day stays";
    EXPECT_EQ(Shown(f.get()), QStringList{u"01.02 20 До 100"_qs});
}

TEST_F(TframeTariffPlanGroupStatTest, TheDetailsShowWhatTheGridHides)
{
    Sql("update tgroup_stats set need_rebill = 1, value_to = 100 where service_group_id = 9301 and from_dt = '2026-01-01'");
    // The period ends at midnight at the start of January 31, before the row's own end of
    // 23:59:59. The row is still expected: it need not lie wholly inside the period.
    auto f = Frame(9301, T(2026, 1, 1), T(2026, 1, 31));
    ASSERT_EQ(f->Records()->Count(), 1);
    // The dialog works on the frame's container and one of its records. Being declared after the
    // frame, it is destroyed before it.
    TfrmStatDetails dlg(nullptr, f->Container(), f->Records()->At(0));
    EXPECT_EQ(dlg.windowTitle(), u"Параметры статистики"_qs);
    EXPECT_EQ(dlg.Value(u"$tariff_plan_name"_qs), u"До 100"_qs);
    EXPECT_EQ(dlg.Value(u"need_rebill"_qs), u"Да"_qs);
    EXPECT_EQ(dlg.Value(u"value_to"_qs), u"100"_qs);
    EXPECT_EQ(dlg.Value(u"tariff_info"_qs), QString()) << "a row without a tariff shows no bare \" / \"";
}

TEST_F(TframeTariffPlanGroupStatTest, TheCardsStatisticsPageShowsTheGroupOnItsFirstVisit)
{
    // The group is put into edit mode before the card is built on the container. The edit is
    // cancelled only after card.reset(), so the card never outlives the edit it shows.
    groups->UserEdit(Group(9301));
    auto card = std::make_unique<TfrmServiceGroup>(nullptr, groups, nullptr);
    card->show();
    QApplication::processEvents();
    ASSERT_TRUE(card->IsPageShown(card->tsStats));
    EXPECT_EQ(card->FframeStats, nullptr) << "made on the first visit";
    // Switching to the page is what creates the frame: the pointer is null before this and set
    // once the events have run.
    card->PageControl->setCurrentWidget(card->tsStats);
    QApplication::processEvents();
    ASSERT_NE(card->FframeStats, nullptr);
    EXPECT_EQ(card->FframeStats->ServiceGroupId(), 9301);
    EXPECT_EQ(card->FframeStats->TariffPlanGroupId(), 0);
    card->FframeStats->Period()->SetPeriod(T(2026, 1, 1), T(2026, 12, 31, 23, 59, 59));
    card->FframeStats->Refresh();
    QApplication::processEvents();
    EXPECT_EQ(Shown(card->FframeStats).size(), 2);
    card.reset();
    groups->UserCancel();

    // A new group has no statistics page.
    TbuRecord r = groups->UserInsert();
    // The record is only being inserted and has a contract but no saved group behind it, so the
    // card must hide the page.
    groups->FieldByName(u"contract_id"_qs)->SetAsInt64(r, 9301);
    card = std::make_unique<TfrmServiceGroup>(nullptr, groups, nullptr);
    card->show();
    QApplication::processEvents();
    EXPECT_FALSE(card->IsPageShown(card->tsStats));
}

TEST_F(TframeTariffPlanGroupStatTest, WithoutTheStatisticsTableThePageSaysWhatItCannotShow)
{
    // The data module is stopped before the table is renamed and started again after, so that it
    // starts up against the schema without the table.
    objtest::StopDM();
    Sql("alter table tgroup_stats rename to tgroup_stats_away");
    // The destructor puts the table back even when an ASSERT leaves the test early; otherwise
    // later tests would miss it. The frame is declared later and so is gone before the rename.
    struct TBack
    {
        ~TBack() { Sql("alter table tgroup_stats_away rename to tgroup_stats"); }
    } back;
    objtest::StartDM();
    EXPECT_TRUE(TframeTariffPlanGroupStat::IsOldStat());
    EXPECT_TRUE(TframeTariffPlanGroupStat::IsUnavailable());
    TframeTariffPlanGroupStat f;
    f.PreInit(9301, 0);
    f.Init();
    f.Open();
    ASSERT_NE(f.lblUnavailable, nullptr);
    EXPECT_TRUE(f.lblUnavailable->text().startsWith(u"Статистика по переключаемым тарифным планам недоступна"_qs));
    EXPECT_FALSE(f.acRecount->isVisible());
    // The page has nothing to load here, yet a Refresh must pass without an exception.
    EXPECT_NO_THROW(f.Refresh());
}

TEST_F(TframeTariffPlanGroupStatTest, StatisticsPageShot)
{
    // Writes the state a recount would leave, without running one, before the page first loads its
    // rows.
    Sql("update tgroup_stats set tariff_plan_id = 9302, need_rebill = 1 where service_group_id = 9301 and from_dt = '2026-01-01'");
    groups->UserEdit(Group(9301));
    auto card = std::make_unique<TfrmServiceGroup>(nullptr, groups, nullptr);
    card->show();
    card->PageControl->setCurrentWidget(card->tsStats);
    QApplication::processEvents();
    ASSERT_NE(card->FframeStats, nullptr);
    card->FframeStats->Period()->SetPeriod(T(2026, 1, 1), T(2026, 3, 31, 23, 59, 59));
    card->FframeStats->Refresh();
    // At(0) needs at least one row; the period up to the end of March covers both seeded rows of
    // the group.
    card->FframeStats->SetRowsChecked({card->FframeStats->Records()->At(0)});
    QApplication::processEvents();
    bvxtest::SaveShot(card.get(), u"srv_group_card_statistics"_qs);
}

} // namespace
