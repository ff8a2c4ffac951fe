// bxTrafora's call search by duration over calls of its own on the demo database: the window set
// in the two time editors or by a ready-made interval of the duration button finds only the
// calls inside it (00:00:00 is no end), and a template saved with the duration in seconds loads
// into the editors and searches the same.
#include "trafora_window.h"

#include "statistics/calls_page.h"
#include "call_columns.h"

#include "session/session.h"
#include "statistics/data/search_templates.h"
#include "ui/period_selector.h"
#include "ui/ui_texts.h"

#include "shots.h"
#include "testdb.h"

#include <QDateEdit>
#include <QMenu>
#include <QTimeEdit>
#include <QToolButton>

namespace {

using bvxtest::exec;

const QDate kDay(2029, 5, 7);

class TraforaCallDuration : public TraforaWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        bvxtest::PGconnPtr c = bvxtest::connectTestDb();
        exec(c.get(), "call bvx_billing.ensure_months('billing_calls', timestamp '2029-05-01', timestamp '2029-06-01')");
        // One day of calls of service 51, their durations in seconds in the last digits of the id.
        exec(c.get(), "insert into brovix.billing_calls (call_id, call_dt, service_id, wire, call_type, phone, value,"
                      " rated_value, cost, currency, service_class) values"
                      " (988020, '2029-05-07 09:00', 51, 'w51', 'L', '74950000001', 20, 60, 0.10, 'RUB', 'T'),"
                      " (988060, '2029-05-07 09:10', 51, 'w51', 'L', '74950000002', 60, 60, 0.10, 'RUB', 'T'),"
                      " (981800, '2029-05-07 09:20', 51, 'w51', 'L', '74950000003', 1800, 1800, 3.00, 'RUB', 'T'),"
                      " (981801, '2029-05-07 10:20', 51, 'w51', 'L', '74950000004', 1801, 1860, 3.10, 'RUB', 'T'),"
                      " (983725, '2029-05-07 11:20', 51, 'w51', 'L', '74950000005', 3725, 3780, 6.30, 'RUB', 'T'),"
                      " (985400, '2029-05-07 13:20', 51, 'w51', 'L', '74950000006', 5400, 5400, 9.00, 'RUB', 'T')");
    }
    void SetUp() override
    {
        TraforaWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        page = window->ActivePage();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->ServiceClass(), QStringLiteral("T"));
        page->edFrom->setDate(kDay);
        page->edTo->setDate(kDay);
    }
    // The ids of the calls found, in order, joined by ",".
    std::string Found()
    {
        EXPECT_TRUE(page->Search());
        QStringList ids;
        for (const QVariantList &r : page->Result().Rows)
            ids << r[CallCol("call_id")].toString();
        ids.sort();
        return ids.join(u',').toStdString();
    }
    QString Editors() const { return page->edCallLengthFrom->text() + u'-' + page->edCallLengthTo->text(); }
    // Picks an interval under an hour from the duration button's menu, as the user does.
    void PickInterval(const QString &AHour, const QString &AInterval)
    {
        QMenu *menu = page->btnCallLength->menu();
        ASSERT_NE(menu, nullptr);
        QMenu *hour = nullptr;
        for (QAction *a : menu->actions())
            if (a->menu() && a->text() == AHour)
                hour = a->menu();
        ASSERT_NE(hour, nullptr) << AHour.toStdString();
        emit hour->aboutToShow();
        QAction *pick = nullptr;
        for (QAction *a : hour->actions())
            if (a->text() == AInterval)
                pick = a;
        ASSERT_NE(pick, nullptr) << AInterval.toStdString();
        pick->trigger();
    }

    TframeCalls *page = nullptr;
};

} // namespace

TEST_F(TraforaCallDuration, TheEditorsWindowFindsOnlyTheCallsInsideIt)
{
    ASSERT_NE(page->swCallLength(), nullptr);
    EXPECT_EQ(page->swCallLength()->DateKind(), dkTime);
    EXPECT_EQ(page->edCallLengthFrom->displayFormat(), QStringLiteral("HH:mm:ss"));
    // Nothing set: no window, every call of the day.
    EXPECT_EQ(Editors(), QStringLiteral("00:00:00-00:00:00"));
    struct Case
    {
        const char *Name;
        QTime From, To;
        const char *Ids;
        const char *Shown; // the editors after the search
    };
    const QTime none(0, 0);
    const Case cases[] = {
        {"none", none, none, "981800,981801,983725,985400,988020,988060", "00:00:00-00:00:00"},
        {"from only, its end taken", QTime(0, 1), none, "981800,981801,983725,985400,988060", "00:01:00-00:00:00"},
        {"to only, its end taken", none, QTime(0, 30), "981800,988020,988060", "00:00:00-00:30:00"},
        {"both", QTime(0, 1, 1), QTime(1, 2, 5), "981800,981801,983725", "00:01:01-01:02:05"},
        {"both, the wrong way round", QTime(1, 2, 5), QTime(0, 1, 1), "981800,981801,983725", "00:01:01-01:02:05"},
        {"a second past the longest", QTime(1, 30, 1), none, "", "01:30:01-00:00:00"},
    };
    for (const Case &k : cases) {
        page->edCallLengthFrom->setTime(k.From);
        page->edCallLengthTo->setTime(k.To);
        EXPECT_EQ(Found(), std::string(k.Ids)) << k.Name;
        EXPECT_EQ(Editors(), QString::fromLatin1(k.Shown)) << k.Name;
    }
    // The search's parameters and the template hold whole seconds.
    page->edCallLengthFrom->setTime(QTime(0, 1, 1));
    page->edCallLengthTo->setTime(QTime(1, 2, 5));
    const TCallSearchParams p = page->ControlsToParams();
    EXPECT_EQ(p.CallLengthFrom, 61);
    EXPECT_EQ(p.CallLengthTo, 3725);
    const QString params = page->GetSearchParams();
    EXPECT_EQ(TSearchTemplates::Value(params, QStringLiteral("CallLength.From")), QStringLiteral("61"));
    EXPECT_EQ(TSearchTemplates::Value(params, QStringLiteral("CallLength.To")), QStringLiteral("3725"));
    EXPECT_TRUE(page->GetSearchDescription().split(QStringLiteral("\r\n")).contains(QStringLiteral("длительностью от 00:01:01 до 01:02:05")))
        << page->GetSearchDescription().toStdString();
}

TEST_F(TraforaCallDuration, AReadyMadeIntervalSetsTheWindowToItsWholeLength)
{
    // Half an hour from no length: up to 30:00 itself, not a millisecond short of it.
    PickInterval(QStringLiteral("00:00"), QStringLiteral("30 ") + swMinutesShort);
    EXPECT_EQ(Editors(), QStringLiteral("00:00:00-00:30:00"));
    EXPECT_EQ(Found(), std::string("981800,988020,988060"));
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_calls_duration_preset"));

    // An hour's interval from one hour.
    PickInterval(QStringLiteral("01:00"), QStringLiteral("01 ") + swHoursShort);
    EXPECT_EQ(Editors(), QStringLiteral("01:00:00-02:00:00"));
    EXPECT_EQ(Found(), std::string("983725,985400"));

    // The whole day: its upper end stays on the day (23:59:59), not at no end.
    PickInterval(QStringLiteral("00:00"), QStringLiteral("24 ") + swHoursShort);
    EXPECT_EQ(Editors(), QStringLiteral("00:00:00-23:59:59"));
    EXPECT_EQ(Found(), std::string("981800,981801,983725,985400,988020,988060"));
}

TEST_F(TraforaCallDuration, ATemplateSavedWithSecondsLoadsIntoTheEditors)
{
    TbuDBConnection *db = CurrentDBConnection();
    ASSERT_NE(db, nullptr);
    // As templates have always been written: the duration in whole seconds.
    const auto text = [](const char *AFrom, const char *ATo) {
        QString t = TSearchTemplates::Line(QStringLiteral("Period.Type"), QStringLiteral("-13"))
                    + TSearchTemplates::Line(QStringLiteral("Period.From"), QStringLiteral("07.05.2029"))
                    + TSearchTemplates::Line(QStringLiteral("Period.To"), QStringLiteral("07.05.2029"))
                    + TSearchTemplates::Line(QStringLiteral("UseBillingCalls"), QStringLiteral("1"));
        if (*AFrom)
            t += TSearchTemplates::Line(QStringLiteral("CallLength.From"), QString::fromLatin1(AFrom));
        if (*ATo)
            t += TSearchTemplates::Line(QStringLiteral("CallLength.To"), QString::fromLatin1(ATo));
        return t;
    };
    const qint64 both = TSearchTemplates::Save(db, page->FrameId(), QStringLiteral("Длинные"), QString(), text("61", "3725"));
    const qint64 noLength = TSearchTemplates::Save(db, page->FrameId(), QStringLiteral("Все"), QString(), text("", ""));
    // Longer than the editors' day: kept at its last second rather than wrapped round.
    const qint64 overDay = TSearchTemplates::Save(db, page->FrameId(), QStringLiteral("Сутки"), QString(), text("90000", ""));
    page->edFrom->setDate(QDate(2029, 1, 1));

    ASSERT_TRUE(page->ApplyTemplate(both));
    EXPECT_EQ(page->edFrom->date(), kDay);
    EXPECT_EQ(Editors(), QStringLiteral("00:01:01-01:02:05"));
    EXPECT_EQ(Found(), std::string("981800,981801,983725"));
    // Saved again, the seconds come back unchanged.
    const QString again = page->GetSearchParams();
    EXPECT_EQ(TSearchTemplates::Value(again, QStringLiteral("CallLength.From")), QStringLiteral("61"));
    EXPECT_EQ(TSearchTemplates::Value(again, QStringLiteral("CallLength.To")), QStringLiteral("3725"));

    ASSERT_TRUE(page->ApplyTemplate(noLength));
    EXPECT_EQ(Editors(), QStringLiteral("00:00:00-00:00:00"));
    EXPECT_EQ(Found(), std::string("981800,981801,983725,985400,988020,988060"));

    ASSERT_TRUE(page->ApplyTemplate(overDay));
    EXPECT_EQ(Editors(), QStringLiteral("23:59:59-00:00:00"));
    EXPECT_EQ(Found(), std::string(""));
}
