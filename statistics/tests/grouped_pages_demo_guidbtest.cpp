// bxTrafora's analysis pages over the demo database, logged in as the demo operator: a month's
// calls grouped by zone and day add up to the month's calls, compared with the month before, the
// calls behind one row opened, and a NetFlow summary read by days.
#include "data_module.h"
#include "main_window.h"

#include "statistics/grouped_page.h"
#include "statistics/stat_chart.h"
#include "statistics/stat_cube.h"
#include "tariffs/tariff_calc_window.h"
#include "zones/zpc_man.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Each test gets its own login, main window and open statistics page. Expected figures are read
// with plain SQL over c, a connection apart from the one dm holds, so they do not depend on the
// code under test.
class TraforaGroupedPages : public ::testing::Test
{
protected:
    // The private home is in place before InitConfig, and DM is set before the window is built.
    // The parameter and feature resets come after the login, so that the window starts without
    // values an earlier test in the same process left behind.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        RegisterStatisticsClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        // Message boxes go to the recording sink instead of the screen; a real modal box would
        // halt the run. The handler is global to the process, so the former one is kept and put
        // back in TearDown.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        window->resize(1400, 760);
        window->show();
        QApplication::processEvents();
        // The page belongs to the window. The pointer is good until window.reset() and must not be
        // used or deleted after that.
        stats = window->ShowStatsPage();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        // The window goes first, while the data module and its connection still exist for whatever
        // its pages do on closing.
        window.reset();
        // googletest runs TearDown even after a fatal assertion in SetUp, so dm can still be null
        // here.
        if (dm) {
            // A test that stopped halfway may have left a transaction open; it is rolled back
            // before the connection is freed, so its writes do not stay.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    // June 2028 grouped by zone and day.
    void GroupSeptember()
    {
        // The account type is set before the group fields because it decides which fields the page
        // offers: under atAll a request for zone_id is dropped without a word. The ASSERT macros
        // need this helper to return void, and a failed one leaves the helper, not the test that
        // called it.
        stats->SetAccountType(atTariffPlan);
        stats->SetServiceClass(QStringLiteral("T"));
        stats->edPeriodFrom->setDateTime(QDateTime(QDate(2028, 6, 1), QTime(0, 0)));
        // The end is given to the minute, 23:59 on the 30th, and is meant to take in the whole
        // last day. The SQL in the tests writes the same month as call_dt < '2028-07-01'.
        stats->edPeriodTo->setDateTime(QDateTime(QDate(2028, 6, 30), QTime(23, 59)));
        stats->SetGroupFields({QStringLiteral("zone_id"), QStringLiteral("call_dt_day")});
        ASSERT_TRUE(stats->btnRefresh->isEnabled());
        ASSERT_TRUE(stats->Refresh());
        QApplication::processEvents();
    }
    // Adds up one column over the rows of the last refresh. The column must be in the table, as
    // its index is used unchecked. A cell without a value converts to 0, so in a comparison a row
    // with no counterpart in the second period adds nothing.
    qint64 Sum(const QString &col)
    {
        const TStatTable &t = stats->Result().Table;
        const int i = t.ColumnIndex(col);
        qint64 n = 0;
        for (const QVariantList &r : t.Rows)
            n += r[i].toLongLong();
        return n;
    }

    // Declared first and therefore destroyed last, so the temporary folder outlasts the connection
    // and the window.
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
    TframeStats *stats = nullptr;
};

} // namespace

// Checks the grouping against the raw calls, then the rules by which group fields exclude each
// other, disable the refresh button or are not offered.
TEST_F(TraforaGroupedPages, AMonthByZoneAndDayAddsUpToItsCallsAndNeedsAGroupField)
{
    GroupSeptember();
    // The common tail of both queries, a half-open range, so a call in the last second of June
    // counts and one at midnight on 1 July does not.
    const std::string month = "from billing_calls where service_class = 'T' and call_dt >= '2028-06-01' and call_dt < '2028-07-01'";
    // Grouping may neither lose a call nor count it twice, so the row counts have to add up to the
    // plain count.
    EXPECT_EQ(Sum(QStringLiteral("all_count")), std::stoll(scalar(c.get(), "select count(*) " + month)));
    // A row stands for a zone, a day and a currency, though currency was not asked for: a zone
    // with calls in two currencies on one day gives two rows, since their costs cannot be added.
    // Calls without a zone are counted too, as a row value with an empty part is still not null to
    // count().
    EXPECT_EQ(qint64(stats->Result().Table.Rows.size()),
              std::stoll(scalar(c.get(), "select count(distinct (zone_id, date_trunc('day', call_dt), currency)) " + month)));
    // Zone names stand for the ids; the ids are hidden.
    const int zone = stats->Result().Table.ColumnIndex(QStringLiteral("zone_id"));
    EXPECT_TRUE(stats->frameTable->isColumnHidden(zone));
    EXPECT_FALSE(stats->frameTable->isColumnHidden(stats->Result().Table.ColumnIndex(QStringLiteral("zone_name"))));
    // Checking "Неделя" unchecks "День"; nothing checked, nothing to refresh.
    stats->SetGroupFields(TGroupedStats::Check(stats->CheckedGroupFields(), QStringLiteral("call_dt_week")));
    // Check works out the new list from the old one, here zone_id and call_dt_day into zone_id and
    // call_dt_week; the page itself changes through SetGroupFields. The week takes the day's place
    // at the end of the list.
    EXPECT_EQ(stats->CheckedGroupFields(), (QStringList{QStringLiteral("zone_id"), QStringLiteral("call_dt_week")}));
    stats->SetGroupFields({});
    EXPECT_FALSE(stats->btnRefresh->isEnabled());
    // Operations hide the fields of rated usage.
    stats->SetAccountType(atAll);
    // zone_id is a known field but not one for this account type, so asking for it leaves nothing
    // checked and raises no error.
    stats->SetGroupFields({QStringLiteral("zone_id")});
    EXPECT_TRUE(stats->CheckedGroupFields().isEmpty());
}

// Columns are remembered by name, not by number, because another choice of group fields shifts the
// numbers. The test therefore looks the indexes up again after each refresh.
TEST_F(TraforaGroupedPages, TheGridKeepsItsColumnsOverARefreshAndInTheSettings)
{
    GroupSeptember();
    const TStatTable &t = stats->Result().Table;
    // In the header a logical index is the column's number in the table and a visual index its
    // place on the screen. Moving a section changes the second and leaves the first.
    QHeaderView *h = stats->frameTable->horizontalHeader();
    const int cost = t.ColumnIndex(QStringLiteral("cost")), zone = t.ColumnIndex(QStringLiteral("zone_name"));
    ASSERT_GE(cost, 0);
    ASSERT_GE(zone, 0);
    // The user puts the cost first and widens the zone.
    h->moveSection(h->visualIndex(cost), 0);
    // An odd width that no default is likely to give, so finding 333 again means that it was
    // carried over.
    h->resizeSection(zone, 333);
    // A refresh by one more field: the known columns keep their place and width.
    stats->SetGroupFields({QStringLiteral("zone_id"), QStringLiteral("call_dt_day"), QStringLiteral("call_type")});
    ASSERT_TRUE(stats->Refresh());
    // The extra group field adds columns, so cost and zone, found before the refresh, may no
    // longer point at the same columns. The new table is asked again.
    const TStatTable &t2 = stats->Result().Table;
    ASSERT_GE(t2.ColumnIndex(QStringLiteral("call_type_name")), 0);
    EXPECT_EQ(h->logicalIndex(0), t2.ColumnIndex(QStringLiteral("cost")));
    EXPECT_EQ(h->sectionSize(t2.ColumnIndex(QStringLiteral("zone_name"))), 333);
    // And in the next session's page, a damaged width aside.
    stats->SaveState();
    // The layout is one string of name:width pairs joined by commas in screen order, so with the
    // cost moved to the front it begins with "cost:".
    const QString kept = GlobalReadString(stats->FrameId(), QStringLiteral("Columns"), QString());
    EXPECT_TRUE(kept.startsWith(QStringLiteral("cost:"))) << kept.toStdString();
    // A pair with an absurd width is appended past the page, as a damaged settings file would hold
    // it. The check below wants the column under 2000 wide, while the good pairs still have to
    // work.
    GlobalConfig()->WriteString(stats->FrameId(), QStringLiteral("Columns"), kept + QStringLiteral(",all_count:999999"));
    // The cost is moved to the far end first, so that its return to the front can only come from
    // the stored layout.
    h->moveSection(0, h->count() - 1);
    stats->LoadState();
    ASSERT_TRUE(stats->Refresh());
    EXPECT_EQ(h->logicalIndex(0), stats->Result().Table.ColumnIndex(QStringLiteral("cost")));
    EXPECT_LT(h->sectionSize(stats->Result().Table.ColumnIndex(QStringLiteral("all_count"))), 2000);
}

// A column that costs an extra lookup is left unfilled while hidden. Showing it has to fill the
// rows already on the screen, without another refresh.
TEST_F(TraforaGroupedPages, AColumnHiddenAtFirstIsAddedFromTheHeaderAndStaysOverARefresh)
{
    GroupSeptember();
    stats->SetGroupFields({QStringLiteral("contract_id")});
    ASSERT_TRUE(stats->Refresh());
    const TStatTable &t = stats->Result().Table;
    const int hier = t.ColumnIndex(QStringLiteral("hier_contract_name"));
    ASSERT_GE(hier, 0);
    EXPECT_TRUE(stats->frameTable->isColumnHidden(hier));
    // Hidden at first, it is not looked up.
    EXPECT_TRUE(t.Unfilled.contains(QStringLiteral("hier_contract_name")));
    // Counts the rows that have a hierarchical name. It reads the page's result anew on each call,
    // because the lookup fills the rows after they were first read; hier stays right as long as no
    // refresh comes between.
    const auto named = [&] {
        int n = 0;
        for (const QVariantList &r : stats->Result().Table.Rows)
            n += r[hier].isValid() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(named(), 0);
    QAbstractItemModel *m = stats->frameTable->model();
    EXPECT_EQ(m->headerData(hier, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Иерархия договора"));
    // A computed column explains its formula in the header's hint, where the plain column above
    // gives its name.
    EXPECT_EQ(m->headerData(t.ColumnIndex(QStringLiteral("cost_with_nds")), Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("Вычисляется: Стоимость*(1 + (тек. ставка ндс/100))"));

    // The header's menu offers the names, not the ids behind them.
    QMenu menu;
    // The menu is the test's own and is filled without being shown; its actions still work on the
    // page's grid.
    stats->FillColumnsMenu(&menu);
    QAction *add = nullptr;
    QStringList offered;
    for (QAction *a : menu.actions()) {
        offered << a->text();
        if (a->text() == QStringLiteral("Договор (иерарх.)"))
            add = a;
    }
    EXPECT_EQ(offered.count(QStringLiteral("Договор")), 1) << offered.join(u',').toStdString();
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isChecked());
    // setChecked emits toggled but not triggered, so the page has to react to the change of state
    // for this line to have an effect.
    add->setChecked(true);
    EXPECT_FALSE(stats->frameTable->isColumnHidden(hier));
    // Shown, it is looked up for every row.
    EXPECT_TRUE(stats->Result().Table.Unfilled.isEmpty());
    EXPECT_EQ(named(), int(stats->Result().Table.Rows.size()));
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_grouped_hier_contract"));
    // The refresh builds the table again. The column the user added has to stay, and the id column
    // has to stay hidden, so the user's choice must not turn into showing everything.
    ASSERT_TRUE(stats->Refresh());
    EXPECT_FALSE(stats->frameTable->isColumnHidden(stats->Result().Table.ColumnIndex(QStringLiteral("hier_contract_name"))));
    EXPECT_TRUE(stats->frameTable->isColumnHidden(stats->Result().Table.ColumnIndex(QStringLiteral("contract_id"))));
}

TEST_F(TraforaGroupedPages, TraforaGroupedStatsShot)
{
    GroupSeptember();
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_grouped_stats"));
}

TEST_F(TraforaGroupedPages, TraforaPeriodComparisonShot)
{
    // The comparison and its second period are set before GroupSeptember, because the refresh
    // inside it reads them.
    stats->chkDiffMode->setChecked(true);
    stats->edPeriod2From->setDateTime(QDateTime(QDate(2028, 5, 1), QTime(0, 0)));
    stats->edPeriod2To->setDateTime(QDateTime(QDate(2028, 5, 31), QTime(23, 59)));
    GroupSeptember();
    const TGroupedResult &r = stats->Result();
    ASSERT_TRUE(r.Compared);
    // June's 3rd lines up with May's 3rd.
    const int day = r.Table.ColumnIndex(QStringLiteral("call_dt_day")), day2 = r.Table.ColumnIndex(QStringLiteral("call_dt_day_2"));
    ASSERT_GE(day2, 0);
    bool seen = false;
    // Days are matched by their place in the period, so 3 June meets 3 May. A row whose zone had
    // no calls on the matching day has an empty twin and is passed over; seen makes sure that the
    // loop compared at least one pair.
    for (const QVariantList &row : r.Table.Rows)
        if (row[day].toString() == u"2028-06-03" && row[day2].isValid()) {
            EXPECT_EQ(row[day2].toString(), QStringLiteral("2028-05-03"));
            seen = true;
        }
    EXPECT_TRUE(seen);
    // Rows that exist in May alone must be in the result as well. Calls of 31 May, a day June does
    // not have, count here like the others, or the sum falls short.
    EXPECT_EQ(Sum(QStringLiteral("all_count_2")),
              std::stoll(scalar(c.get(), "select count(*) from billing_calls where service_class = 'T'"
                                         " and call_dt >= '2028-05-01' and call_dt < '2028-06-01'")));
    // No records stand behind a comparison.
    stats->SelectRows({0});
    // The same selection enables the action in an ordinary result, as the drill-down test shows,
    // so it is the comparison that disables it.
    EXPECT_FALSE(stats->acCalls->isEnabled());
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_period_comparison"));
}

TEST_F(TraforaGroupedPages, TraforaDrillDownShot)
{
    GroupSeptember();
    stats->SelectRows({0});
    ASSERT_TRUE(stats->acCalls->isEnabled());
    // With false the call returns the open dialog, so the test can go on and drive it.
    QDialog *d = stats->ShowCalls(false);
    ASSERT_NE(d, nullptr);
    auto *view = static_cast<TfrmStatRecords *>(d);
    const TStatTable &t = stats->Result().Table;
    // The records opened must be as many as the row counted, which ties the filter of the
    // drill-down to that of the grouping.
    EXPECT_EQ(qint64(view->Records().Rows.size()), t.Rows[0][t.ColumnIndex(QStringLiteral("all_count"))].toLongLong());
    const QString zone = t.Rows[0][t.ColumnIndex(QStringLiteral("zone_name"))].toString();
    const int zoneAt = view->Records().ColumnIndex(QStringLiteral("zone"));
    ASSERT_GE(zoneAt, 0);
    // The number alone could match by chance, so each record's zone is compared with the row's as
    // well.
    for (const QVariantList &r : view->Records().Rows)
        EXPECT_EQ(r[zoneAt].toString(), zone);
    // One record selected: the code search and the calculator are offered.
    EXPECT_FALSE(view->acTariffCalc->isEnabled());
    view->vstData->selectRow(0);
    EXPECT_TRUE(view->acTariffCalc->isEnabled());
    EXPECT_TRUE(view->acPhoneCodeSearch->isEnabled());
    QApplication::processEvents();
    bvxtest::SaveShot(d, QStringLiteral("trafora_drill_down"));
    // Works on the record selected above, row 0, whose number is looked up again below.
    QDialog *codes = view->PhoneCodeSearch(false);
    ASSERT_NE(codes, nullptr);
    // The code that serves the record's number is the current one, shown under its ancestors.
    auto *selector = qobject_cast<TfrmCodeSelector *>(codes);
    ASSERT_NE(selector, nullptr);
    // The expected code is found by the same lookup the page offers, from the number of record 0
    // and the service class of the panel. It is checked to be above 0, so that two failed lookups
    // do not pass as equal.
    const qint64 served = TGroupedStats::FindPhoneCode(CurrentDBConnection(), view->Records().Rows[0][view->Records().ColumnIndex(QStringLiteral("phone"))].toString(),
                                                       stats->ControlsToParams().ServiceClass);
    EXPECT_GT(served, 0);
    EXPECT_EQ(selector->CurrentCodeId(), served);
    // The selector was opened from the records dialog, so it is closed before it.
    codes->close();
    d->close();
}

// An Internet record without a line of its own goes to the calculator on its hardware address;
// a record with a line keeps the line. The traffic's captions head the viewer.
TEST_F(TraforaGroupedPages, InternetRecordsGoToTheCalculatorOnTheirLineOrHardwareAddress)
{
    // The table is built by hand and needs no NetFlow or Internet calls in the demo database; the
    // viewer takes it as it would take a query's result.
    TStatTable t;
    t.Columns = TGroupedStats::DrillDownColumns();
    // Two columns are added after the usual ones. The first has the long caption of the traffic
    // over the norm, the second the hardware address the calculator may need.
    t.Columns << TStatColumn{QStringLiteral("discard_value"), QStringLiteral("Объём трафика сверх нормы, Кб"), TStatKind::Decimal}
              << TStatColumn{QStringLiteral("hwa"), QStringLiteral("HWA"), TStatKind::Text};
    // The values go by position: the last two belong to the two columns added above, the others to
    // DrillDownColumns. A column added there needs a value at the same place here.
    const auto row = [](const QVariant &AWire, const QString &AHwa) {
        return QVariantList{QStringLiteral("2028-09-02 10:00:00"), 1, QString(), AWire, QStringLiteral("10.0.0.7"), QString(),
                            QStringLiteral("1500"), QStringLiteral("0"), QStringLiteral("RUB"), QString(), QString(), 1,
                            QStringLiteral("0"), AHwa};
    };
    // The first record has a null line and is known by its hardware address. The second has both,
    // and eth1 has to win over 00:aa.
    t.Rows = {row(QVariant(), QStringLiteral("00:11:22:33:44:55")), row(QStringLiteral("eth1"), QStringLiteral("00:aa"))};
    TfrmStatRecords view(t, QStringLiteral("I"));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("lblRecordsCaption"))->text(), QStringLiteral("Интернет-статистика"));
    for (const auto &[at, wire] : {std::pair{0, "00:11:22:33:44:55"}, std::pair{1, "eth1"}}) {
        view.vstData->selectRow(at);
        auto *calc = qobject_cast<TfrmTariffCalc *>(view.TariffCalc());
        ASSERT_NE(calc, nullptr);
        EXPECT_EQ(calc->WireInEdit()->text(), QString::fromLatin1(wire));
        EXPECT_EQ(calc->PhoneEdit()->text(), QStringLiteral("10.0.0.7"));
        calc->close();
    }
}

TEST_F(TraforaGroupedPages, TraforaNetFlowShot)
{
    TframeStatNetFlow *nf = window->ShowNetFlowPage();
    QApplication::processEvents();
    // The mode is found by its value and not by its place in the list, so reordering the combo box
    // does not break the test.
    nf->cbxStatNetFlowMode->setCurrentIndex(nf->cbxStatNetFlowMode->findData(int(snmDays)));
    nf->edPeriodFrom->setDateTime(QDateTime(QDate(2026, 9, 1), QTime(0, 0)));
    // By days the end counts as a whole day although its time is 00:00, so 1 to 3 September takes
    // in the 3rd; the query says the same with call_dt < '2026-09-04'.
    nf->edPeriodTo->setDateTime(QDateTime(QDate(2026, 9, 3), QTime(0, 0)));
    nf->rbByService->setChecked(true);
    ASSERT_TRUE(nf->Refresh());
    QApplication::processEvents();
    EXPECT_EQ(qint64(nf->Result().Rows.size()),
              std::stoll(scalar(c.get(), "select count(*) from stat_nf_srv_days where call_dt >= '2026-09-01' and call_dt < '2026-09-04'")));
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_netflow"));
    // A bound that is no address is left out: the same rows.
    const size_t all = nf->Result().Rows.size();
    // The text has quotes in it and cannot be read as an address. The same number of rows shows
    // that it neither narrowed the search nor changed the query.
    nf->edIpRangeFrom->setText(QStringLiteral("10.1.1.1' or '1'='1"));
    ASSERT_TRUE(nf->Refresh());
    EXPECT_EQ(nf->Result().Rows.size(), all);
}

TEST_F(TraforaGroupedPages, TemplatesAndStateBringThePanelBack)
{
    stats->SetGroupFields({QStringLiteral("client_id"), QStringLiteral("call_dt_mm")});
    // Days are numbered from Monday as 0, so 5 and 6 are Saturday and Sunday.
    stats->SetDays({5, 6});
    stats->chkDiffMode->setChecked(true);
    // Returns the template's id, or 0 when nothing was saved, as the refused overwrite below
    // shows.
    const qint64 id = stats->SaveTemplate(QStringLiteral("Клиенты по месяцам"));
    ASSERT_GT(id, 0);
    {
        // The same name again asks first: No keeps the stored template, Yes overwrites it.
        bvxtest::SinkGuard no(IDNO);
        // The panel is changed before the refused save. Had No been ignored, the template would
        // now hold day 0-based 1, and applying it would not give 5 and 6 back.
        stats->SetDays({1});
        EXPECT_EQ(stats->SaveTemplate(QStringLiteral("Клиенты по месяцам")), 0);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Шаблон с таким названием уже существует.\r\nПерезаписать?"));
        ASSERT_TRUE(stats->ApplyTemplate(id));
        EXPECT_EQ(stats->CheckedDays(), (QList<int>{5, 6}));
    }
    {
        bvxtest::SinkGuard yes(IDYES);
        // Applying the template has just put 5 and 6 back on the panel, so this overwrite stores
        // the same days again. The id has to stay the same: the record is replaced, not added.
        EXPECT_EQ(stats->SaveTemplate(QStringLiteral("Клиенты по месяцам")), id);
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
    }
    // Each setting is moved away from what was saved, so that the checks after ApplyTemplate
    // cannot pass on leftovers.
    stats->SetGroupFields({QStringLiteral("zone_id")});
    stats->SetDays({});
    stats->chkDiffMode->setChecked(false);
    ASSERT_TRUE(stats->ApplyTemplate(id));
    EXPECT_EQ(stats->CheckedGroupFields(), (QStringList{QStringLiteral("client_id"), QStringLiteral("call_dt_mm")}));
    EXPECT_EQ(stats->CheckedDays(), (QList<int>{5, 6}));
    EXPECT_TRUE(stats->chkDiffMode->isChecked());
    // The days-off button follows the checked days: exactly Saturday and Sunday make it appear
    // pressed.
    EXPECT_TRUE(stats->tbiDaysOff->isChecked());

    // A call-type letter the class lacks: said, the letters before it stay checked.
    TGroupedParams p = stats->ControlsToParams();
    ASSERT_GE(stats->lstCallTypes->count(), 1);
    const QString first = stats->lstCallTypes->item(0)->data(Qt::UserRole).toString();
    // The letters are applied in order. The first one exists and gets its check, then # is not
    // found and the call throws; nothing is taken back, which the check after the catch relies on.
    p.CallTypes = {first, QStringLiteral("#")};
    try {
        stats->ApplyParams(p);
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Тип направления с кодом # не найден.");
    }
    EXPECT_EQ(stats->lstCallTypes->item(0)->checkState(), Qt::Checked);

    // The state: Saturday and Sunday only; nothing kept means every day.
    stats->SaveState();
    // Monday alone is checked in between, so 5 and 6 can only come back from the settings.
    stats->SetDays({0});
    stats->LoadState();
    EXPECT_EQ(stats->CheckedDays(), (QList<int>{5, 6}));
    EXPECT_EQ(stats->CheckedGroupFields(), (QStringList{QStringLiteral("client_id"), QStringLiteral("call_dt_mm")}));
    // An empty list of days in the settings reads as no restriction, so LoadState checks seven
    // days and not none.
    GlobalConfig()->WriteString(stats->FrameId(), QStringLiteral("Days"), QString());
    stats->LoadState();
    EXPECT_EQ(stats->CheckedDays().size(), 7);
}

TEST_F(TraforaGroupedPages, TheServicesSelectorNarrowsToTheClassAndItsChoiceGroupsOnlyThose)
{
    TSelectClientEntityCallBackExtraData seen;
    std::vector<qint64> answer;
    // The hook stands in for the selector dialog. The page passes its conditions in Pick, the
    // answer goes back through CheckedIDs, and false means cancelled. seen copies that pointer as
    // well, so afterwards only its plain fields are read.
    StatsEntityPickHook() = [&](QWidget *, TSelectClientEntityCallBackExtraData &Pick) {
        seen = Pick;
        *Pick.CheckedIDs = answer;
        return !answer.empty();
    };
    // The hook is global and refers to locals of this test. The destructor clears it also when a
    // failed ASSERT leaves the test early.
    struct Reset
    {
        ~Reset() { StatsEntityPickHook() = nullptr; }
    } reset;
    stats->SetAccountType(atTariffPlan);
    stats->SetServiceClass(QStringLiteral("T"));
    stats->edPeriodFrom->setDateTime(QDateTime(QDate(2028, 6, 1), QTime(0, 0)));
    stats->edPeriodTo->setDateTime(QDateTime(QDate(2028, 6, 30), QTime(23, 59)));
    // The two services with the most calls in June.
    const std::string top = "select string_agg(service_id::text, ',' order by service_id) from (select service_id"
                            " from billing_calls where service_class = 'T' and call_dt >= '2028-06-01'"
                            " and call_dt < '2028-07-01' group by service_id order by count(*) desc, service_id limit 2) x";
    // The query breaks ties by service_id and joins the two ids in ascending order, so answer is
    // already sorted and can be compared directly with the sorted result below.
    for (const QString &id : QString::fromStdString(scalar(c.get(), top)).split(u','))
        answer.push_back(id.toLongLong());
    ASSERT_EQ(answer.size(), 2u);
    ASSERT_TRUE(stats->PickServices());
    EXPECT_EQ(seen.ClientEntity, TSelectClientEntity::sceServices);
    EXPECT_EQ(seen.ServiceClass, QChar(u'T'));
    // The selector is narrowed to services whose kind is rated, in keeping with the account type
    // chosen above.
    EXPECT_EQ(seen.AndWhere, QStringLiteral("st.accounting_type = 'T'"));
    EXPECT_EQ(stats->btnServices->text(), QStringLiteral("( 2 записи )"));
    stats->SetGroupFields({QStringLiteral("service_id")});
    ASSERT_TRUE(stats->Refresh());
    QList<qint64> got;
    const TStatTable &t = stats->Result().Table;
    for (const QVariantList &r : t.Rows)
        got << r[t.ColumnIndex(QStringLiteral("service_id"))].toLongLong();
    // The grid's order is the page's own affair, so the ids are sorted before comparing. The lists
    // are equal only if the two services give one row each and no other service appears.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QList<qint64>{answer[0], answer[1]}));
    // Cancelled, the choice stays; cleared, all services again.
    answer.clear();
    // The hook writes the empty answer into CheckedIDs before it returns false, so the page must
    // not take over that list on a cancel: it still has its two services.
    EXPECT_FALSE(stats->PickServices());
    EXPECT_EQ(stats->ServiceIds.size(), 2);
    stats->btnClearServices->click();
    EXPECT_TRUE(stats->ServiceIds.isEmpty());
    EXPECT_EQ(stats->btnServices->text(), QStringLiteral("( все )"));
    // Without a service class there is nothing to pick from.
    stats->cbxServiceClass->setCurrentIndex(-1);
    // This test has no SinkGuard, so what earlier steps recorded is cleared by hand before the
    // message is awaited.
    bvxtest::Boxes::seen.clear();
    // The hook would return false here as well, so the message about the missing class is what
    // shows that the page stopped by itself.
    EXPECT_FALSE(stats->PickServices());
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Укажите класс услуги"));
}

TEST_F(TraforaGroupedPages, DurationsFollowTheViewMenusFormat)
{
    GroupSeptember();
    const TStatTable &t = stats->Result().Table;
    const int col = t.ColumnIndex(QStringLiteral("total_value"));
    ASSERT_GE(col, 0);
    // The result keeps the duration as it came from the query; the chosen format touches only what
    // the grid's model displays.
    const QString raw = t.Rows[0][col].toString();
    const auto shown = [&] { return stats->frameTable->model()->index(0, col).data().toString(); };
    stats->SetOutputFormat(dofSeconds, vofKb, QString());
    EXPECT_EQ(shown(), FormatDuration(raw, dofSeconds));
    stats->SetOutputFormat(dofHours, vofKb, QString());
    EXPECT_EQ(shown(), FormatDuration(raw, dofHours));
    // If both formats gave the same text for this value, the two checks above would prove nothing.
    EXPECT_NE(FormatDuration(raw, dofHours), FormatDuration(raw, dofSeconds));
    // The cost is no duration: as it is.
    const int cost = t.ColumnIndex(QStringLiteral("cost"));
    EXPECT_EQ(stats->frameTable->model()->index(0, cost).data().toString(), t.Rows[0][cost].toString());
}

// A cost the rating computed keeps the scale of its division; the grid shows kopecks without the
// trailing zeros of that scale, an exact fraction of a kopeck whole.
TEST_F(TraforaGroupedPages, ComputedCostsShowInKopecksNotInTheScaleOfTheComputation)
{
    const std::string day = scalar(c.get(), "select min(call_dt)::date from billing_calls where service_class = 'T' "
                                            "and call_dt >= '2028-06-01' and call_dt < '2028-07-01'");
    ASSERT_NE(day, "");
    // Sets costs as a computation leaves them. In PostgreSQL 1 / 8.0 is 0.12500000000000000000 and
    // 0 / 60.0 is a zero with as many decimals. The earliest calls of the day get the first, the
    // rest of the day the second. The change is made over c before the page reads the month.
    bvxtest::exec(c.get(), "update billing_calls set cost = case when call_dt = (select min(call_dt) from billing_calls "
                           "where service_class = 'T' and call_dt::date = '" + day + "') then 1 / 8.0 else 0 / 60.0 end "
                           "where service_class = 'T' and call_dt::date = '" + day + "'");
    GroupSeptember();
    const TStatTable &t = stats->Result().Table;
    const int cost = t.ColumnIndex(QStringLiteral("cost"));
    ASSERT_GE(cost, 0);
    QStringList raw, shown;
    for (int r = 0; r < int(t.Rows.size()); ++r) {
        const QString v = t.Rows[size_t(r)][cost].toString();
        // Picks out the sums with the long scale by their length: 0.12500000000000000000 has 22
        // characters, an ordinary cost far fewer. The other days of the month are left out.
        if (v.size() > 20) {
            raw << v;
            shown << stats->frameTable->model()->index(r, cost).data().toString();
        }
    }
    ASSERT_FALSE(raw.isEmpty()) << "the day's sums keep the scale of the division";
    for (int i = 0; i < raw.size(); ++i) {
        SCOPED_TRACE(raw[i].toStdString());
        // The zeros go down to two decimals, so a zero shows as 0.00; 0.125 keeps its third
        // decimal, because cutting it would change the amount.
        EXPECT_TRUE(shown[i] == u"0.00" || shown[i] == u"0.125") << shown[i].toStdString();
    }
}

TEST_F(TraforaGroupedPages, TraforaGroupedChartAndCubeShot)
{
    GroupSeptember();
    ASSERT_EQ(stats->tcMain->count(), 3);
    EXPECT_EQ(stats->tcMain->tabText(1), QStringLiteral("График"));
    stats->tcMain->setCurrentWidget(stats->frameGraph);
    QApplication::processEvents();
    ASSERT_FALSE(stats->frameGraph->Shown().isEmpty());
    // By the zone's name, not by the id behind it.
    bool number = false;
    // toLongLong reports through number whether the caption reads as an integer. A bare id would,
    // a zone's name does not.
    stats->frameGraph->Shown().first().Caption.toLongLong(&number);
    EXPECT_FALSE(number) << stats->frameGraph->Shown().first().Caption.toStdString();
    stats->tcMain->setCurrentWidget(stats->frameCube);
    QApplication::processEvents();
    // The cube has to open with some arrangement of its own, before the user has set one.
    const TPivotLayout l = stats->frameCube->Layout();
    EXPECT_FALSE(l.RowFields.isEmpty());
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_grouped_cube"));
    stats->tcMain->setCurrentWidget(stats->frameGraph);
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_grouped_chart"));
}

TEST_F(TraforaGroupedPages, NetflowResourcesTemplatesAndStateComeBack)
{
    TframeStatNetFlow *nf = window->ShowNetFlowPage();
    QApplication::processEvents();
    ASSERT_GE(nf->lstSources->count(), 1);
    TSelectClientEntityCallBackExtraData seen;
    StatsEntityPickHook() = [&](QWidget *, TSelectClientEntityCallBackExtraData &Pick) {
        // The answer is fixed: whatever the page asks, the resources 31 and 34 come back. What it
        // asked is kept in seen.
        seen = Pick;
        *Pick.CheckedIDs = {31, 34};
        return true;
    };
    struct Reset
    {
        ~Reset() { StatsEntityPickHook() = nullptr; }
    } reset;
    // Some sources checked: the selector looks among theirs only.
    const qint64 source = nf->lstSources->item(0)->data(Qt::UserRole).toLongLong();
    // With more than one source, checking the first is a restriction and gives a condition such as
    // cw.source_id in (5). With a single source, checking it means all of them, and the condition
    // stays empty.
    const bool some = nf->lstSources->count() > 1;
    nf->lstSources->item(0)->setCheckState(Qt::Checked);
    ASSERT_TRUE(nf->PickWires());
    EXPECT_EQ(seen.ClientEntity, TSelectClientEntity::sceClientWires);
    EXPECT_EQ(seen.ServiceClass, QChar(u'I'));
    EXPECT_EQ(seen.AndWhere, some ? QStringLiteral("cw.source_id in (%1)").arg(source) : QString());
    EXPECT_EQ(nf->WireIds, (QList<qint64>{31, 34}));
    EXPECT_EQ(nf->btnWires->text(), QStringLiteral("( 2 записи )"));
    // Another choice of sources empties the resources.
    nf->btnClearSources->click();
    EXPECT_TRUE(nf->WireIds.isEmpty());
    EXPECT_EQ(nf->btnWires->text(), QStringLiteral("( все )"));

    // A template brings mode, kind, sources, resources and bounds back.
    ASSERT_TRUE(nf->PickWires());
    nf->cbxStatNetFlowMode->setCurrentIndex(nf->cbxStatNetFlowMode->findData(int(snmMonths)));
    nf->rbByService->setChecked(true);
    nf->edIpRangeFrom->setText(QStringLiteral("10.2.0.7"));
    EXPECT_TRUE(nf->TemplateDescription().contains(QStringLiteral("   2 ресурса")));
    const qint64 id = nf->SaveTemplate(QStringLiteral("Ресурсы по месяцам"));
    ASSERT_GT(id, 0);
    // Mode, kind, resources and bound are each changed, so that the values found after
    // ApplyTemplate must come from the template.
    nf->cbxStatNetFlowMode->setCurrentIndex(0);
    nf->rbByIp->setChecked(true);
    nf->btnClearWires->click();
    nf->edIpRangeFrom->clear();
    ASSERT_TRUE(nf->ApplyTemplate(id));
    EXPECT_EQ(nf->cbxStatNetFlowMode->currentData().toInt(), int(snmMonths));
    EXPECT_TRUE(nf->rbByService->isChecked());
    EXPECT_EQ(nf->WireIds, (QList<qint64>{31, 34}));
    EXPECT_EQ(nf->edIpRangeFrom->text(), QStringLiteral("10.2.0.7"));
    // A source that is gone is said, and applying stops.
    TNetflowParams gone = nf->ControlsToParams();
    // The parameters are those of the panel with one source id that no list item carries, as after
    // a source was deleted.
    gone.SourceIds = {-5};
    EXPECT_THROW(nf->ApplyParams(gone), std::runtime_error);

    // The mode and the kind are kept in the settings.
    nf->SaveState();
    // Moved away from the saved values first, so that LoadState has something to bring back.
    nf->cbxStatNetFlowMode->setCurrentIndex(0);
    nf->rbByIp->setChecked(true);
    nf->LoadState();
    EXPECT_EQ(nf->cbxStatNetFlowMode->currentData().toInt(), int(snmMonths));
    EXPECT_TRUE(nf->rbByService->isChecked());
}
