// A client's calls over the demo's December calls: the period bounds (an open start, a whole last
// day), one window per service class that takes the new services of a second request, and a call
// sent to the calculator with its measured duration.
#include "billing/client_calls.h"
#include "tariffs/tariff_calc_window.h"

#include "client_search_fixture.h"
#include "shots.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

#include <memory>

namespace {

// ShowClientCalls hands back the window of a service class that is already open, so a window
// outlives the test body that asked for it. TearDown therefore has to destroy the windows;
// otherwise the next test would receive one that still holds the former services and period.
class ClientCalls : public bvxtest::DemoDatabaseTest
{
protected:
    void TearDown() override
    {
        // deleteLater keeps the pointers of this list valid during the loop: a window that owns
        // another one would take it along if deleted at once. Calculators are included because a
        // failed assertion can leave a test before its own delete.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TframeClientCalls *>(w) || qobject_cast<TfrmTariffCalc *>(w))
                w->deleteLater();
        // The posted deletions run here, before the base fixture is torn down, since no event loop
        // is running that would deliver them.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DemoDatabaseTest::TearDown();
    }
    // An invalid QDate stands for an open bound. Both dates are set before the explicit Refresh,
    // so the Rows() read afterwards belong to the whole new period.
    static void Period(TframeClientCalls *W, const QDate &From, const QDate &To)
    {
        // An open bound is given as the edit's minimum date, for the end as well: the window has
        // to read that value in ToEdit as "no end" and not as a very early last day.
        W->FromEdit()->setDate(From.isValid() ? From : W->FromEdit()->minimumDate());
        W->ToEdit()->setDate(To.isValid() ? To : W->ToEdit()->minimumDate());
        W->Refresh();
    }
};

} // namespace

TEST_F(ClientCalls, ThePeriodReadsWholeDaysAndOpenEnds)
{
    // Calls of service 50 in May 2030, beside whatever the demo keeps before.
    auto db = bvxtest::connectTestDb();
    // Two calls lie thirty seconds apart on either side of midnight. An end compared with the
    // start of the last day would lose the one at 23:59:30, and an end that includes the next
    // midnight would take the one at 00:00:00.
    bvxtest::exec(db.get(), "insert into billing_calls (call_dt, service_id, wire, call_type, phone, value) values "
                            "('2030-05-01 08:00:00', 50, '74957001000', 'L', '74950000001', 10), "
                            "('2030-05-10 23:59:30', 50, '74957001000', 'L', '74950000002', 20), "
                            "('2030-05-11 00:00:00', 50, '74957001000', 'L', '74950000003', 30)");
    // The three new calls are already in the table, so the date condition keeps them out of this
    // count. With 4 demo calls the open start expects 5 rows and both ends open expect 7.
    const int before = std::stoi(bvxtest::scalar(db.get(), "select count(*) from billing_calls where service_id = 50 "
                                                           "and service_class = 'T' and call_dt < '2030-05-01'"));
    TframeClientCalls *w = ShowClientCalls(nullptr, QStringLiteral("T"), {50});
    ASSERT_TRUE(w);
    struct Case { const char *name; QDate from, to; int rows; };
    const Case cases[] = {
        {"an open start up to the first day", {}, QDate(2030, 5, 1), before + 1},
        {"the last day whole, its last minute too", QDate(2030, 5, 2), QDate(2030, 5, 10), 1},
        {"an open end", QDate(2030, 5, 10), {}, 2},
        {"both open", {}, {}, before + 3},
        {"a day without calls", QDate(2030, 5, 3), QDate(2030, 5, 3), 0},
    };
    // One window serves all the cases, so each also shows that the former period is fully
    // replaced.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Period(w, c.from, c.to);
        EXPECT_EQ(w->Rows().size(), c.rows);
    }
    EXPECT_TRUE(ShowClientCalls(nullptr, QStringLiteral("T"), {}) == nullptr) << "no services, no window";
}

TEST_F(ClientCalls, OneWindowPerClassTakesTheNewServicesAndSendsTheMeasuredDuration)
{
    TframeClientCalls *w = ShowClientCalls(nullptr, QStringLiteral("T"), {50});
    // The day starts out empty for service 50. Period is not called again, so the rows searched
    // below must have been loaded by the second ShowClientCalls itself.
    Period(w, QDate(2026, 12, 1), QDate(2026, 12, 1));
    EXPECT_EQ(w->Rows().size(), 0) << "service 50 has no calls that day";
    // A second request of the class: the same window, now with the other service.
    EXPECT_EQ(ShowClientCalls(nullptr, QStringLiteral("T"), {51}), w);
    // The new list replaces the old one; services 50 and 51 are not merged.
    EXPECT_EQ(w->ServiceIds(), QList<qint64>{51});
    int at = -1;
    for (int i = 0; i < w->Rows().size(); ++i)
        if (w->Rows().at(i).CallId == 4301)
            at = i;
    ASSERT_GE(at, 0) << "the demo's call of 1 December";
    EXPECT_NE(ShowClientCalls(nullptr, QStringLiteral("I"), {51}), w) << "another class has its own window";

    // Rows() and the top-level items of the grid keep the same order, so an index found in one
    // selects the same call in the other. OpenCalculator works on this current item.
    w->Grid()->setCurrentItem(w->Grid()->topLevelItem(at));
    ASSERT_TRUE(w->acTarifCalc->isEnabled());
    QPointer<TfrmTariffCalc> calc = w->OpenCalculator();
    ASSERT_TRUE(calc);
    EXPECT_EQ(calc->ValueEdit()->text(), QStringLiteral("95")) << "the measured 95 s, not the rated two minutes";
    EXPECT_EQ(calc->PhoneEdit()->text(), QStringLiteral("74951234567"));
    EXPECT_EQ(calc->WireInEdit()->text(), QStringLiteral("74957001001"));
    EXPECT_EQ(calc->CallDtEdit()->dateTime(), QDateTime(QDate(2026, 12, 1), QTime(10, 15)));
    delete calc;

    w->resize(1000, 300);
    QApplication::processEvents();
    bvxtest::SaveShot(w, QStringLiteral("client_calls"));
}

// The record's direction code reaches the calculator as its direction; the other fields the
// record keeps go along.
TEST_F(ClientCalls, TheDirectionCodeBecomesTheCalculatorsDirection)
{
    auto db = bvxtest::connectTestDb();
    // The codes are 'L', 'l', 'O', 'I', 'T' and null, one minute apart, so row i matches
    // expected[i]. Case matters: 'L' is outgoing but 'l' incoming, while 'T' and null leave the
    // direction to be computed.
    bvxtest::exec(db.get(), "insert into billing_calls (call_dt, service_id, wire, call_type, phone, value, direction, "
                            "ext_out, hwa, flags) values "
                            "('2031-03-01 08:00:00', 50, '74957001000', 'L', '74950000001', 10, 'L', '74957001099', "
                            "'00:11:22:33:44:55', 'F1'), "
                            "('2031-03-01 08:01:00', 50, '74957001000', 'L', '74950000002', 10, 'l', null, null, null), "
                            "('2031-03-01 08:02:00', 50, '74957001000', 'L', '74950000003', 10, 'O', null, null, null), "
                            "('2031-03-01 08:03:00', 50, '74957001000', 'L', '74950000004', 10, 'I', null, null, null), "
                            "('2031-03-01 08:04:00', 50, '74957001000', 'L', '74950000005', 10, 'T', null, null, null), "
                            "('2031-03-01 08:05:00', 50, '74957001000', 'L', '74950000006', 10, null, null, null, null)");
    TframeClientCalls *w = ShowClientCalls(nullptr, QStringLiteral("T"), {50});
    Period(w, QDate(2031, 3, 1), QDate(2031, 3, 1));
    ASSERT_EQ(w->Rows().size(), 6);
    const char *expected[] = {"Исходящий", "Входящий", "Исходящий", "Входящий", "( вычисляется )", "( вычисляется )"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(w->Rows().at(i).Phone.toStdString());
        w->Grid()->setCurrentItem(w->Grid()->topLevelItem(i));
        // The test owns the calculator, and each one is gone before the next row opens its own.
        std::unique_ptr<TfrmTariffCalc> calc(w->OpenCalculator());
        ASSERT_TRUE(calc);
        EXPECT_EQ(calc->DirectionCombo()->currentText(), QString::fromUtf8(expected[i]));
        if (i == 0) {
            EXPECT_EQ(calc->WireOutEdit()->text(), u"74957001099"_qs);
            EXPECT_EQ(calc->HwaEdit()->text(), u"00:11:22:33:44:55"_qs);
            EXPECT_EQ(calc->FlagsEdit()->text(), u"F1"_qs);
        }
    }
}

// A traffic record (class 'I') is listed by its destination address and reaches the calculator
// by its line and that address, with no number and its kilobytes as measured.
TEST_F(ClientCalls, ATrafficRecordGoesInByItsLineAndDestinationAddress)
{
    auto db = bvxtest::connectTestDb();
    // The destination address sits in the phone column, while ext_out holds a different one. The
    // checks on WireOutEdit and PhoneEdit tell the two apart: for this class the phone column
    // fills the outgoing line and the number stays empty.
    bvxtest::exec(db.get(), "insert into billing_calls (call_dt, service_id, service_class, wire, call_type, phone, value, "
                            "ext_out) values ('2031-04-01 09:00:00', 50, 'I', 'inet-50', null, '93.184.216.34', "
                            "1536.25, '10.0.0.9')");
    TframeClientCalls *w = ShowClientCalls(nullptr, QStringLiteral("I"), {50});
    Period(w, QDate(2031, 4, 1), QDate(2031, 4, 1));
    ASSERT_EQ(w->Rows().size(), 1);
    EXPECT_EQ(w->Grid()->headerItem()->text(5), u"Адрес назначения"_qs);
    EXPECT_EQ(w->Grid()->topLevelItem(0)->text(5), u"93.184.216.34"_qs);
    w->Grid()->setCurrentItem(w->Grid()->topLevelItem(0));
    std::unique_ptr<TfrmTariffCalc> calc(w->OpenCalculator());
    ASSERT_TRUE(calc);
    EXPECT_EQ(calc->WireInEdit()->text(), u"inet-50"_qs);
    EXPECT_EQ(calc->WireOutEdit()->text(), u"93.184.216.34"_qs);
    EXPECT_EQ(calc->PhoneEdit()->text(), QString());
    EXPECT_EQ(calc->ValueEdit()->text(), u"1536.25"_qs);
}

// A cost the rating computed keeps the scale of its division; the grid shows it in kopecks
// without the trailing zeros, an exact fraction of a kopeck whole.
TEST_F(ClientCalls, TheCostColumnShowsKopecksNotTheScaleOfTheComputation)
{
    auto db = bvxtest::connectTestDb();
    bvxtest::exec(db.get(), "insert into billing_calls (call_dt, service_id, wire, call_type, phone, value, cost) values "
                            "('2030-06-01 08:00:00', 50, '74957001000', 'L', '74950000001', 10, 0 / 60.0), "
                            "('2030-06-01 09:00:00', 50, '74957001000', 'L', '74950000002', 20, 5 / 4.0), "
                            "('2030-06-01 10:00:00', 50, '74957001000', 'L', '74950000003', 30, 1 / 8.0)");
    // Confirms that the column stores the long scale. If it rounded on insert, the display check
    // below would pass without any zeros to trim.
    ASSERT_EQ(bvxtest::scalar(db.get(), "select min(cost)::text from billing_calls where call_dt = '2030-06-01 08:00'"),
              "0.00000000000000000000");
    TframeClientCalls *w = ShowClientCalls(nullptr, QStringLiteral("T"), {50});
    ASSERT_TRUE(w);
    Period(w, QDate(2030, 6, 1), QDate(2030, 6, 1));
    ASSERT_EQ(w->Grid()->topLevelItemCount(), 3);
    QStringList shown;
    for (int i = 0; i < 3; ++i)
        shown << w->Grid()->topLevelItem(i)->text(9);
    // At least two decimals are kept, and more where they are significant: 5 / 4.0 gives "1.25",
    // and 1 / 8.0 keeps its third digit as "0.125".
    EXPECT_EQ(shown, (QStringList{"0.00", "1.25", "0.125"}));
}
