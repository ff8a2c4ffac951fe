// The statistics window over the demo database, logged in as the demo operator: a client's calls
// of the demo file searched and totalled by zone, drawn as a chart and in the cube, the search
// kept as a template and two calls marked for re-rating; closing asks to start the job.
#include "data_module.h"
#include "main_window.h"
#include "settings_dialogs.h"

#include "statistics/calls_page.h"
#include "call_columns.h"
#include "statistics/grouped_page.h"
#include "zones/zpc_man.h"
#include "parameters/entity_selector_frame.h"
#include "statistics/stat_chart.h"
#include "statistics/stat_cube.h"
#include "statistics/stat_templates.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/job_start.h"
#include "billing/auto_rebill.h"
#include "session/session.h"
#include "statistics/data/search_templates.h"
#include "treegrid/virtual_string_tree.h"
#include "ui/message_dialog.h"
#include "ui/select_lines.h"

#include "message_boxes.h"
#include "tariffs/tariff_calc_window.h"
#include "statistics/stat_grid_tools.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include "statistics/stat_chart3d.h"
#include "ui/period_selector.h"
#include "ui/ui_texts.h"

#include <QChartView>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QSpinBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QSortFilterProxyModel>
#include <QTimeEdit>
#include <QTimer>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QMenuBar>
#include <QRadioButton>
#include <QPushButton>
#include <QStackedWidget>

namespace {

using bvxtest::scalar;

// Answers the job start dialog once it is shown.
void AnswerJobDialog(const std::function<void(TfrmJobStart &)> &AAnswer)
{
    // The job dialog runs its own event loop and does not return to the test until it is answered.
    // A timer started beforehand still fires inside that loop and can press the buttons. It has no
    // parent and deletes itself once it has found the dialog.
    auto *poll = new QTimer;
    // The answer is captured by value, because this function has returned long before the timer
    // fires.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, AAnswer] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TfrmJobStart *>(w); f && f->isVisible() && f->IsModal()) {
                // The timer is stopped before the answer is given: the click can run events again,
                // and a second tick would answer twice. After the answer the dialog may be gone,
                // so the function leaves at once.
                poll->stop();
                poll->deleteLater();
                AAnswer(*f);
                return;
            }
    });
    poll->start(10);
}

// The texts come with their ampersands and in menu order, separators left out, so a test can
// compare a whole menu with one list.
QStringList MenuTexts(QMenu *AMenu)
{
    QStringList r;
    for (QAction *a : AMenu->actions())
        if (!a->isSeparator())
            r << a->text();
    return r;
}

using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Each test starts from a fresh copy of the database, with the main window open on its first page.
// The client searched for is picked from the data and not written into the tests.
class TraforaMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test marks and queues the same demo traffic and templates: it begins from the template.
        bvxtest::renewTestDatabase();
        // The home folder comes before InitConfig below, so the settings that tests write and
        // check for absence start empty.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // The client with the most rated calls of the demo file, and the days of its calls.
        const std::string pick =
            "select cl.code || '|' || min(c.call_dt)::date || '|' || max(c.call_dt)::date || '|' || cl.name"
            " from billing_calls c join services s on s.service_id = c.service_id"
            " join service_groups g on g.service_group_id = s.service_group_id"
            " join client_contracts cc on cc.contract_id = g.contract_id join clients cl on cl.client_id = cc.client_id"
            " where c.file_id is not null group by cl.code, cl.name order by count(*) desc, cl.code limit 1";
        // One row comes back as code, first day, last day and name joined with a bar. Ties in the
        // number of calls go to the lower code, so the choice is the same on each run. Four parts
        // are required, which also catches an empty answer.
        const QStringList p = QString::fromStdString(scalar(c.get(), pick)).split(u'|');
        ASSERT_EQ(p.size(), 4);
        clientCode = p[0];
        from = QDate::fromString(p[1], Qt::ISODate);
        to = QDate::fromString(p[2], Qt::ISODate);
        clientName = p[3];
        // The number of records the page should find for this client in those days. Unlike the
        // choice of the client, it counts calls without a file too, because the page does not ask
        // for one. The last day is taken in whole by comparing with the day after it.
        expected = std::stoll(scalar(c.get(),
            "select count(*) from billing_calls c join services s on s.service_id = c.service_id"
            " join service_groups g on g.service_group_id = s.service_group_id"
            " join client_contracts cc on cc.contract_id = g.contract_id join clients cl on cl.client_id = cc.client_id"
            " where cl.code = '" + clientCode.toStdString() + "' and c.call_dt >= '" + p[1].toStdString()
            + "' and c.call_dt < date '" + p[2].toStdString() + "' + 1"));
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
        // Boxes are answered by the sink and recorded in Boxes::seen; tests set the answer for a
        // stretch of code with a SinkGuard.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        // The global pointer is set before the window is shown, as in the test that builds a
        // second window.
        frmMain = window.get();
        window->show();
        QApplication::processEvents();
        // The page the window opens with. It belongs to the window, so it is no longer valid once
        // the window is reset or its pages are closed.
        page = window->ActivePage();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        // The window is destroyed while the data module and its connection are still there.
        window.reset();
        // SetUp may have stopped before dm was made, and TearDown runs all the same.
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    // Finds the client's calls over the days read in SetUp and groups the totals by zone. It sets
    // dates and client and leaves the other fields alone, so a test can fill in a phone mask
    // before calling it. A failed search ends this helper, not the test.
    void SearchClient()
    {
        page->edFrom->setDate(from);
        page->edTo->setDate(to);
        page->edClient->setText(clientCode);
        ASSERT_TRUE(page->Search());
        page->SetTotalsGroup(QStringLiteral("zone"));
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
    TframeCalls *page = nullptr;
    QString clientCode, clientName;
    QDate from, to;
    // What SearchClient should find, counted in SQL before the window exists.
    qint64 expected = 0;
};

} // namespace

// One long pass through an operator's session. The steps build on each other: the template saved
// first is overwritten later, and the calls marked near the end are what closing asks about.
TEST_F(TraforaMainWindow, TheOperatorSearchesAClientsCallsTotalsThemByZoneAndMarksTwo)
{
    ASSERT_NE(page, nullptr);
    ASSERT_GE(expected, 2);
    SearchClient();
    ASSERT_EQ(qint64(page->Result().Rows.size()), expected);
    for (const QVariantList &r : page->Result().Rows)
        EXPECT_EQ(r[CallCol("client")].toString(), clientName);
    // Totals by zone: the groups add up to the records, the last row is the total.
    QTableWidget *t = page->vstTotals;
    // At least one group and the total below it.
    ASSERT_GE(t->rowCount(), 2);
    qint64 sum = 0;
    // Stops one short of the end, since the last row is the total and would double the sum.
    for (int i = 0; i + 1 < t->rowCount(); ++i)
        sum += t->item(i, 1)->text().toLongLong();
    EXPECT_EQ(sum, expected);
    EXPECT_EQ(t->item(t->rowCount() - 1, 0)->text(), QStringLiteral("Итого"));
    EXPECT_EQ(t->item(t->rowCount() - 1, 1)->text().toLongLong(), expected);
    // Selected only: one record selected, one counted.
    page->acSumSelOnly->setChecked(true);
    page->SelectRows({0});
    EXPECT_EQ(page->vstTotals->item(page->vstTotals->rowCount() - 1, 1)->text(), QStringLiteral("1"));
    page->acSumSelOnly->setChecked(false);

    // The chart and the cube of the same records.
    page->tcMain->setCurrentWidget(page->frameGraph);
    QApplication::processEvents();
    EXPECT_FALSE(page->frameGraph->Shown().isEmpty());
    page->tcMain->setCurrentWidget(page->frameCube);
    QApplication::processEvents();
    EXPECT_FALSE(page->frameCube->Pivot().Rows().empty());
    // The last cell of the cube's total row is the grand total, so its count has to equal the
    // number of records.
    EXPECT_EQ(page->frameCube->Pivot().Total().Cells.back().Count, expected);

    // The search kept as a template, overwritten under the same name with its id kept.
    const qint64 id = page->SaveTemplate(QStringLiteral("Звонки клиента"));
    ASSERT_GT(id, 0);
    {
        bvxtest::SinkGuard yes(IDYES);
        // The name is taken, so the page asks, and on Yes it replaces the record: the same id
        // comes back.
        EXPECT_EQ(page->SaveTemplate(QStringLiteral("Звонки клиента")), id);
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1) << "the overwrite is asked first";
    }
    // A template is stored for the logged-in user and for one page, so other pages do not list it.
    EXPECT_EQ(scalar(c.get(), "select owner || '|' || frame_id from search_templates where template_id = " + std::to_string(id)),
              "ivanov|Trafora.Calls");

    // F2 hides the search panel and shows it again; F3's hint says what it does.
    EXPECT_EQ(page->acLeftMenu->toolTip(), QStringLiteral("Показать/Скрыть панель поиска"));
    EXPECT_EQ(page->acLeftMenu->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(page->acSum->toolTip(), QStringLiteral("Показать/скрыть сумму по записям"));
    ASSERT_TRUE(page->edFrom->isVisible());
    // The action switches both ways; the date field stands for the panel it sits in.
    page->acLeftMenu->trigger();
    EXPECT_FALSE(page->edFrom->isVisible());
    page->acLeftMenu->trigger();
    EXPECT_TRUE(page->edFrom->isVisible());

    // Saved from the menu: the dialog asks the name (the page's templates listed) and the remark
    // (the description at first); OK with no name asks again, a taken name is overwritten after
    // the question, the remark kept trimmed with its inner line break.
    int asked = 0;
    // The hook takes the place of running the dialog. The page calls it again as long as the name
    // is blank, so asked goes to 2 in one save: first a name of spaces, then the taken one.
    StatTemplateNameHook() = [&](TdlgStatTemplateName &d) {
        EXPECT_EQ(d.lblPrompt->text(), QStringLiteral("Введите название и описание шаблона:"));
        if (++asked == 1) {
            EXPECT_GE(d.cbName->findText(QStringLiteral("Звонки клиента")), 0);
            EXPECT_FALSE(d.cbName->currentText().isEmpty());
            // The description separates its lines with \r\n, while the text box gives back \n
            // alone, so the line ends are made equal before comparing.
            EXPECT_EQ(d.mmRemark->toPlainText(), page->GetSearchDescription().trimmed().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            d.show();
            QApplication::processEvents();
            bvxtest::SaveShot(&d, QStringLiteral("trafora_template_name"));
            // A name of spaces counts as no name, so the page does not save and asks again.
            d.cbName->setEditText(QStringLiteral("  "));
        } else {
            d.cbName->setEditText(QStringLiteral("Звонки клиента"));
            d.mmRemark->setPlainText(QStringLiteral("  Мои звонки\nза месяц \n"));
        }
        return true;
    };
    {
        bvxtest::SinkGuard no(IDNO);
        page->acAddTemplate->trigger();
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
    }
    EXPECT_EQ(asked, 2);
    // No was the answer, so the remark typed in the dialog must not have reached the stored
    // template.
    EXPECT_NE(scalar(c.get(), "select remark from search_templates where template_id = " + std::to_string(id)),
              "Мои звонки\nза месяц");
    // Set back so that the second save goes through both rounds again.
    asked = 0;
    {
        bvxtest::SinkGuard yes(IDYES);
        page->acAddTemplate->trigger();
    }
    // The outer spaces and the last line break are cut, the break between the two lines is kept.
    EXPECT_EQ(scalar(c.get(), "select remark from search_templates where template_id = " + std::to_string(id)),
              "Мои звонки\nза месяц");
    // Cancelled, nothing is saved.
    StatTemplateNameHook() = [](TdlgStatTemplateName &) { return false; };
    // The templates are counted before and after, as a cancelled dialog gives no id to look for.
    const std::string count = scalar(c.get(), "select count(*) from search_templates where frame_id = 'Trafora.Calls'");
    page->acAddTemplate->trigger();
    EXPECT_EQ(scalar(c.get(), "select count(*) from search_templates where frame_id = 'Trafora.Calls'"), count);
    // The hook is global and would otherwise answer for later tests too.
    StatTemplateNameHook() = nullptr;

    // Two calls marked for re-rating; marked again, nothing more is written.
    page->SelectRows({0, 1});
    // Returns how many calls were newly marked. Two at first, then 0, because both are already in
    // the list.
    EXPECT_EQ(page->MarkSelectedForRebill(), 2);
    EXPECT_EQ(page->MarkSelectedForRebill(), 0);
    const QVariantList &r0 = page->Result().Rows[0];
    // Read over the other connection, so the mark must have been committed, and it must be there
    // once although it was made twice.
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_rebill_calls where call_id = " + r0[CallCol("call_id")].toString().toStdString()),
              "1");
    EXPECT_FALSE(dm->DBConnection()->InTransaction());

    // Closing asks to start the job; cancelled, nothing starts.
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        window->close();
        // One question is asked because there are marks. Cancel answers it, so the job dialog,
        // which nothing here would answer, does not open.
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Запустить повторную тарификацию по отмеченным записям?"));
    }
}

TEST_F(TraforaMainWindow, TheCallPeriodOffersReadyMadePeriodsButNotAll)
{
    // Finds a ready-made period by its caption. A hidden action counts as not offered, so a period
    // that is hidden instead of left out gives null as well.
    const auto choice = [&](const QString &AText) -> QAction * {
        for (QAction *a : page->swPeriod()->smiPeriods()->actions())
            if (a->text() == AText && a->isVisible())
                return a;
        return nullptr;
    };
    EXPECT_EQ(choice(PeriodNames[pdAll]), nullptr);
    QAction *yesterday = choice(PeriodNames[pdYesterday]);
    ASSERT_NE(yesterday, nullptr);
    yesterday->trigger();
    // Yesterday is a single day, so both ends of the period are the same date.
    const QDate day = QDate::currentDate().addDays(-1);
    EXPECT_EQ(page->edFrom->date(), day);
    EXPECT_EQ(page->edTo->date(), day);
    QAction *month = choice(PeriodNames[pdLastMonth]);
    ASSERT_NE(month, nullptr);
    month->trigger();
    EXPECT_EQ(page->edFrom->date().day(), 1);
    // The last day is found from the first: a month on and a day back. From 1 February that is the
    // 28th or the 29th, so the check holds in whatever month the test runs.
    EXPECT_EQ(page->edTo->date(), page->edFrom->date().addMonths(1).addDays(-1));
}

// The time of day offers the hours and their intervals; choosing one turns it on.
TEST_F(TraforaMainWindow, TheTimeOfDayOffersHoursAndIntervalsAndTurnsItselfOn)
{
    ASSERT_NE(page->swTimeOfDay(), nullptr);
    EXPECT_FALSE(page->chkTimeOfDay->isChecked());
    // The whole day to the second, which is what the fields show while the time of day is off.
    EXPECT_EQ(page->edTimeOfDayFrom->text() + u'-' + page->edTimeOfDayTo->text(), QStringLiteral("00:00:00-23:59:59"));
    // The arguments are the first hour and the number of hours. The end is the last second inside
    // the interval: 9 and 2 make 11:00:00, less one second 10:59:59.
    page->swTimeOfDay()->ChooseInterval(9, 2);
    EXPECT_TRUE(page->chkTimeOfDay->isChecked());
    EXPECT_EQ(page->edTimeOfDayFrom->time().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("09:00:00"));
    EXPECT_EQ(page->edTimeOfDayTo->time().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("10:59:59"));
    // A length of 0 stands for half an hour: 14:00:00 to 14:29:59.
    page->swTimeOfDay()->ChooseInterval(14, 0); // half an hour
    EXPECT_EQ(page->edTimeOfDayFrom->time().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("14:00:00"));
    EXPECT_EQ(page->edTimeOfDayTo->time().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("14:29:59"));
    EXPECT_EQ(page->edTimeOfDayFrom->displayFormat(), QStringLiteral("HH:mm:ss"));
}

// Follows the marks through the three ways a close can end: the job cancelled, the job queued, and
// nothing left to ask.
TEST_F(TraforaMainWindow, AQueuedJobIsWatchedAndKeepsTheWindowOpenACancelledOneKeepsTheMarks)
{
    SearchClient();
    page->SelectRows({0, 1});
    ASSERT_EQ(page->MarkSelectedForRebill(), 2);
    // The job dialog cancelled: the marks stay and the window closes.
    {
        bvxtest::SinkGuard sink(IDOK);
        // Two answers are needed here: the sink says OK to the question, and this one cancels the
        // job dialog that opens after it. It must be set up before the close event, which does not
        // return until the dialog is answered.
        AnswerJobDialog([](TfrmJobStart &f) { f.btnCancel->click(); });
        // The event is sent directly instead of calling close(), so the window is not hidden when
        // the event is accepted. The test can read the window's decision from the event and go on
        // with the same window.
        QCloseEvent e;
        QApplication::sendEvent(window.get(), &e);
        EXPECT_TRUE(e.isAccepted());
        // Closing was allowed, but nothing was queued, so the calls are still waiting to be
        // re-rated.
        EXPECT_TRUE(page->MarkedRebill());
    }
    // Queued: its monitor opens, the marks are cleared and the window stays.
    {
        bvxtest::SinkGuard sink(IDOK);
        AnswerJobDialog([](TfrmJobStart &f) {
            // The scheduled start is chosen, so the job is queued and does not run now.
            f.rbShedule->click();
            f.btnOk->click();
        });
        QCloseEvent e;
        QApplication::sendEvent(window.get(), &e);
        // The close is refused, because the monitor of the queued job has just opened and the
        // operator is to see it.
        EXPECT_FALSE(e.isAccepted());
        EXPECT_FALSE(page->MarkedRebill());
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1u);
        EXPECT_TRUE(window->isVisible());
    }
    // The monitor may be a child of the main window, a window of its own or inside one, so the
    // three places are searched in turn.
    TframeAutoRebillStat *monitor = window->findChild<TframeAutoRebillStat *>();
    if (!monitor)
        for (QWidget *w : QApplication::topLevelWidgets())
            if ((monitor = qobject_cast<TframeAutoRebillStat *>(w)) || (monitor = w->findChild<TframeAutoRebillStat *>()))
                break;
    ASSERT_NE(monitor, nullptr);
    // The state is read from the table over the other connection, so the job was stored and not
    // just shown in the monitor.
    EXPECT_EQ(scalar(c.get(), "select state from jt_status where jt_code = 'REBILL'"), "scheduled");
    // Nothing marked any more: closing asks nothing.
    bvxtest::SinkGuard sink(IDOK);
    // The marks went with the queued job. Without marks there is no question and the close goes
    // through, although the job is still waiting.
    QCloseEvent e;
    QApplication::sendEvent(window.get(), &e);
    EXPECT_TRUE(e.isAccepted());
    EXPECT_TRUE(bvxtest::Boxes::seen.empty());
}

// Checks the menus as the demo operator sees them, then changes the rights in the database and has
// the window apply them.
TEST_F(TraforaMainWindow, TheMenusAreThereAndTheNetFlowPagesFollowTheirRights)
{
    QStringList tops;
    for (QAction *a : window->menuBar()->actions())
        tops << a->text();
    EXPECT_EQ(tops, (QStringList{QStringLiteral("&Файл"), QStringLiteral("&Вид"), QStringLiteral("&Справочники"),
                                 QStringLiteral("Отчеты"), QStringLiteral("&?")}));
    // Gives null for a title that is not there, so the first use is checked before its actions are
    // read.
    const auto menu = [&](const QString &ATitle) -> QMenu * {
        for (QAction *a : window->menuBar()->actions())
            if (a->text() == ATitle)
                return a->menu();
        return nullptr;
    };
    ASSERT_NE(menu(QStringLiteral("&Файл")), nullptr);
    EXPECT_EQ(MenuTexts(menu(QStringLiteral("&Файл"))),
              (QStringList{QStringLiteral("&Переподключение..."), QStringLiteral("&Смена пароля..."), QStringLiteral("Запуск"),
                           QStringLiteral("&Выход")}));
    EXPECT_EQ(MenuTexts(menu(QStringLiteral("&Справочники"))),
              (QStringList{QStringLiteral("&Справочники..."), QStringLiteral("Коды направлений..."),
                           QStringLiteral("Тарифные зоны...")}));
    EXPECT_TRUE(MenuTexts(menu(QStringLiteral("&?"))).contains(QStringLiteral("&О программе")));
    EXPECT_TRUE(MenuTexts(menu(QStringLiteral("&Вид"))).contains(QStringLiteral("&Сворачивать в системный лоток")));
    EXPECT_TRUE(window->acPhoneCodes->isEnabled());
    EXPECT_TRUE(window->acTariffZones->isEnabled());
    EXPECT_TRUE(window->acRefreshAll->isEnabled());

    // The demo staff may see both NetFlow pages.
    EXPECT_TRUE(window->acNetFlowRecords->isVisible());
    EXPECT_TRUE(window->acNetFlow->isVisible());
    // The button has a short text and the hint the full name; both are compared in one string.
    EXPECT_EQ(window->acNetFlow->text() + u'|' + window->acNetFlow->toolTip(), QStringLiteral("Стат-ка NF|Статистика NetFlow"));
    // "netflow" refused; no rule on stat_nf at all: both hidden, and the calls page is shown.
    bvxtest::exec(c.get(),
                  "delete from app_sec s using app_sec_objects o where o.obj_id = s.obj_id and o.obj_code = 'stat_nf';"
                  "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)"
                  " select null, null, obj_id, 'B', 0 from app_sec_objects where obj_code = 'netflow' and application_id is null");
    // The rights were read at login and are kept, so they are dropped here for the change in the
    // tables to be seen.
    TbvxPermissions::Reset();
    // Another page is made current first. Otherwise the calls page would be in front already, and
    // its being shown after the rights are applied would prove nothing.
    window->ShowStatsPage();
    window->ApplyPageRights();
    EXPECT_FALSE(window->acNetFlowRecords->isVisible());
    // Hidden is not enough: a disabled action cannot be started by its shortcut either.
    EXPECT_FALSE(window->acNetFlowRecords->isEnabled());
    EXPECT_FALSE(window->acNetFlow->isVisible());
    EXPECT_EQ(window->pcMain->currentWidget(), window->Page(0));

    // The pages closed (as after a reconnect as another user) are made anew when shown again.
    window->CloseAllPages();
    // Page looks a page up and gives null when it is not open, while ShowPage makes it. The page
    // pointer from SetUp is no longer valid from here on.
    EXPECT_EQ(window->Page(0), nullptr);
    EXPECT_EQ(window->pcMain->count(), 0);
    TframeCalls *after = window->ShowPage(0);
    ASSERT_NE(after, nullptr);
    // Shown a second time, the page is the same one; a new one is made only when none is open.
    EXPECT_EQ(window->ShowPage(0), after);
}

TEST_F(TraforaMainWindow, DestinationCodesAndServicesNarrowTheSearchAndGoIntoTheTemplate)
{
    // Sets client and days on the panel; they stay in force for the searches below, each of which
    // adds one more condition.
    SearchClient();
    ASSERT_FALSE(page->Result().Rows.empty());
    // The common tail of the queries: the client's calls in the days searched, the last day
    // included. Each query puts its own columns before it and its extra condition after it.
    const std::string client = " from billing_calls c join services s on s.service_id = c.service_id"
                               " join service_groups g on g.service_group_id = s.service_group_id"
                               " join client_contracts cc on cc.contract_id = g.contract_id"
                               " join clients cl on cl.client_id = cc.client_id where cl.code = '"
                               + clientCode.toStdString() + "' and c.call_dt >= '" + from.toString(Qt::ISODate).toStdString()
                               + "' and c.call_dt < date '" + to.toString(Qt::ISODate).toStdString() + "' + 1";
    // The most frequent code and service are taken, so each narrowed search has something to find.
    const qint64 code = std::stoll(scalar(c.get(), "select c.phone_code_id" + client + " and c.phone_code_id is not null"
                                                   " group by 1 order by count(*) desc limit 1"));
    const qint64 service = std::stoll(scalar(c.get(), "select c.service_id" + client + " group by 1 order by count(*) desc limit 1"));
    const qint64 byCode = std::stoll(scalar(c.get(), "select count(*)" + client + " and c.phone_code_id = " + std::to_string(code)));
    const qint64 byService = std::stoll(scalar(c.get(), "select count(*)" + client + " and c.service_id = " + std::to_string(service)));
    const QString codeName = QString::fromStdString(
        scalar(c.get(), "select phone_code_name from phone_codes where phone_code_id = " + std::to_string(code)));

    // A code chosen in the selector: named on its button, and the search keeps to it.
    CallsCodePickHook() = [code](TfrmCodeSelector &d) {
        d.SetPhoneCodeIds({code});
        return true;
    };
    ASSERT_TRUE(page->PickPhoneCodes());
    CallsCodePickHook() = nullptr;
    EXPECT_EQ(page->btnPhoneCodes->text(), codeName);
    ASSERT_TRUE(page->Search());
    EXPECT_EQ(qint64(page->Result().Rows.size()), byCode);
    // The codes were chosen under the call types: another choice of types drops them.
    ASSERT_GT(page->lstCallTypes->count(), 0);
    // Changing a check in the list of types is what drops the codes, so the codes have to be set
    // again further down for the template.
    page->lstCallTypes->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(page->PhoneCodeIds().isEmpty());
    EXPECT_EQ(page->btnPhoneCodes->text(), QStringLiteral("( все )"));
    // The clear buttons of the two lists drop every check.
    page->lstSources->item(0)->setCheckState(Qt::Checked);
    ASSERT_FALSE(page->ControlsToParams().CallTypes.isEmpty());
    ASSERT_FALSE(page->ControlsToParams().SourceIds.isEmpty());
    page->btnClearCallTypes->click();
    page->btnClearSources->click();
    EXPECT_TRUE(page->ControlsToParams().CallTypes.isEmpty());
    EXPECT_TRUE(page->ControlsToParams().SourceIds.isEmpty());

    // Services: the selector offers the rated ones; two chosen are counted on the button.
    QString condition;
    // The page hands over its condition and a list to fill; returning true accepts the choice.
    StatsEntityPickHook() = [&](QWidget *, TSelectClientEntityCallBackExtraData &P) {
        condition = P.AndWhere;
        *P.CheckedIDs = {service};
        return true;
    };
    ASSERT_TRUE(page->PickServices());
    StatsEntityPickHook() = nullptr;
    EXPECT_EQ(condition, QStringLiteral("st.accounting_type = 'T'"));
    EXPECT_EQ(page->btnServices->text(), QStringLiteral("( 1 запись )"));
    ASSERT_TRUE(page->Search());
    // The codes were dropped when the types changed, so this number is the service's alone and not
    // that of service and code together.
    EXPECT_EQ(qint64(page->Result().Rows.size()), byService);
    for (const QVariantList &r : page->Result().Rows)
        EXPECT_EQ(r[CallCol("service_id")].toLongLong(), service);

    // Both go into the template and its description, and come back from it.
    page->SetPhoneCodeIds({code});
    EXPECT_TRUE(page->GetSearchDescription().contains(QStringLiteral("   1 код направлений")));
    EXPECT_TRUE(page->GetSearchDescription().contains(QStringLiteral("   1 услуга")));
    const QString params = page->GetSearchParams();
    // The parameters are text with one Name=value line per setting, and the ids are written as
    // plain numbers.
    EXPECT_EQ(TSearchTemplates::Value(params, QStringLiteral("PhoneCodes")), QString::number(code));
    EXPECT_EQ(TSearchTemplates::Value(params, QStringLiteral("Services")), QString::number(service));
    EXPECT_EQ(TSearchTemplates::Value(params, QStringLiteral("UseBillingCalls")), QStringLiteral("1"));
    EXPECT_EQ(TSearchTemplates::Value(params, QStringLiteral("Period.Type")), QStringLiteral("-13"));
    // Both choices are emptied, so finding them again shows that they came from the text.
    page->SetPhoneCodeIds({});
    page->SetServiceIds({});
    page->ApplySearchParams(params);
    EXPECT_EQ(page->PhoneCodeIds(), QList<qint64>{code});
    EXPECT_EQ(page->ServiceIds(), QList<qint64>{service});
    // A source the page does not offer is said so, and the template is not applied.
    const qint64 id = page->SaveTemplate(QStringLiteral("Коды и услуги"));
    ASSERT_GT(id, 0);
    // The stored template is replaced by one that names a source no list has. ToStored gives the
    // bytes in the form the table keeps, and they travel through SQL as hex because they need not
    // be printable text.
    const QByteArray stored = TSearchTemplates::ToStored(QStringLiteral("Sources=987654\r\n"));
    bvxtest::exec(c.get(), "update search_templates set rawdata = decode('" + stored.toHex().toStdString()
                               + "', 'hex') where template_id = " + std::to_string(id));
    {
        bvxtest::SinkGuard sink(IDOK);
        // The error is shown in a box and turned into false; the operator gets the message and no
        // exception leaves the page.
        EXPECT_FALSE(page->ApplyTemplate(id));
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1u);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Источник с кодом 987654 не найден."));
    }
}

TEST_F(TraforaMainWindow, TheLinesHardwareAddressAndFlagsNarrowTheSearchAndGoIntoTheTemplate)
{
    SearchClient();
    ASSERT_FALSE(page->Result().Rows.empty());
    const std::string client = " from billing_calls c join services s on s.service_id = c.service_id"
                               " join service_groups g on g.service_group_id = s.service_group_id"
                               " join client_contracts cc on cc.contract_id = g.contract_id"
                               " join clients cl on cl.client_id = cc.client_id where cl.code = '"
                               + clientCode.toStdString() + "' and c.call_dt >= '" + from.toString(Qt::ISODate).toStdString()
                               + "' and c.call_dt < date '" + to.toString(Qt::ISODate).toStdString() + "' + 1";
    // The demo file's calls came in on two trunks and left by two; the long ones are flagged.
    const std::string line = scalar(c.get(), "select c.ext_in" + client + " and c.ext_in is not null group by 1 order by count(*) desc limit 1");
    ASSERT_FALSE(line.empty());
    const qint64 byLine = std::stoll(scalar(c.get(), "select count(*)" + client + " and c.ext_in = '" + line + "'"));
    const qint64 byFlagAndOut = std::stoll(scalar(c.get(), "select count(*)" + client + " and c.flags like 'L%' and c.ext_out like 'TG-%'"));
    // The filter has to leave something out, or a page that ignored the field would pass as well.
    ASSERT_LT(byLine, qint64(page->Result().Rows.size()));

    page->edExtIn->setText(QString::fromStdString(line));
    ASSERT_TRUE(page->Search());
    EXPECT_EQ(qint64(page->Result().Rows.size()), byLine);
    for (const QVariantList &r : page->Result().Rows)
        EXPECT_EQ(r[CallCol("ext_in")].toString().toStdString(), line);
    // Cleared before the next search, since the fields narrow the result together.
    page->edExtIn->clear();
    // In these fields * stands for any characters, as % does in the query above: TG-* and L* match
    // what like 'TG-%' and like 'L%' match.
    page->edExtOut->setText(QStringLiteral("TG-*"));
    page->edFlags->setText(QStringLiteral("L*"));
    ASSERT_TRUE(page->Search());
    EXPECT_EQ(qint64(page->Result().Rows.size()), byFlagAndOut);
    // No call of the demo telephony has a hardware address.
    page->edHWA->setText(QStringLiteral("*"));
    ASSERT_TRUE(page->Search());
    EXPECT_TRUE(page->Result().Rows.empty());

    // The four texts go into the template and its description (long texts cut to 40 characters).
    page->edExtIn->setText(QStringLiteral("TG-IN-1"));
    page->edHWA->setText(QStringLiteral("00:1A:*"));
    // This text is exactly 40 characters long. With the 9 it has 41, so the description shows
    // these 40 and three dots.
    const QString longPhones = QStringLiteral("74951234567, 74959876543, 79161112233, 7");
    page->edPhones->setText(longPhones + QStringLiteral("9"));
    // The time of day and the durations, only the ends given; the search kinds by their captions.
    page->chkTimeOfDay->setChecked(true);
    page->edTimeOfDayFrom->setTime(QTime(8, 30));
    // Midnight as the end means that no end was given, so the description says from 08:30:00 and
    // stops there.
    page->edTimeOfDayTo->setTime(QTime(0, 0));
    // The bounds are in seconds: 0 means no lower one, and 3725 is 3600 + 120 + 5, shown as
    // 01:02:05.
    page->SetCallLength(0, 3725);
    page->chkSearchInTariff->setChecked(true);
    page->chkSearchInUnknowns->setChecked(true);
    page->chkSearchInTransit->setChecked(false);
    const QString d = page->GetSearchDescription();
    // Each text must be a line of its own in the description. Comparing whole lines also catches
    // extra words, such as the transit kind, which is switched off above and must not be listed.
    for (const QString &want : {QStringLiteral("Время звонка от 08:30:00"), QStringLiteral("длительностью до 01:02:05"),
                                QStringLiteral("Искать звонки: среди протарифицированных, в неизвестных"),
                                QStringLiteral("Вх. CDR: TG-IN-1"), QStringLiteral("Исх. CDR: TG-*"),
                                QStringLiteral("HWA: 00:1A:*"), QStringLiteral("Флаги: L*"),
                                QStringLiteral("Набранные номера: ") + longPhones + QStringLiteral("...")})
        EXPECT_TRUE(d.split(QStringLiteral("\r\n")).contains(want)) << want.toStdString() << "\n" << d.toStdString();
    const QString params = page->GetSearchParams();
    // The fields are emptied, so what they hold after ApplySearchParams was read from the text.
    for (QLineEdit *e : {page->edExtIn, page->edExtOut, page->edHWA, page->edFlags, page->edPhones})
        e->clear();
    page->ApplySearchParams(params);
    EXPECT_EQ(page->edExtIn->text(), QStringLiteral("TG-IN-1"));
    EXPECT_EQ(page->edExtOut->text(), QStringLiteral("TG-*"));
    EXPECT_EQ(page->edHWA->text(), QStringLiteral("00:1A:*"));
    EXPECT_EQ(page->edFlags->text(), QStringLiteral("L*"));
    EXPECT_EQ(TSearchTemplates::Value(params, QStringLiteral("HWA")), QStringLiteral("00:1A:*"));

    // Escape clears a field; Enter opens its list of lines, whose items come back joined.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(page->edHWA, &esc);
    EXPECT_TRUE(page->edHWA->text().isEmpty());
    QString prompt;
    // Enter opens a dialog that holds the test until it is closed. This timer, started before the
    // key is sent, fills it in and presses OK from inside its event loop.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &prompt] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TfrmSelectLines *>(w); f && f->isVisible()) {
                poll->stop();
                poll->deleteLater();
                prompt = f->lbCaption->text();
                // Three lines, the middle one blank. The blank one is dropped and the others are
                // joined with a comma: L,R*.
                f->mmLines->setPlainText(QStringLiteral("L\n  \nR*\n"));
                f->btnOK->click();
                return;
            }
    });
    poll->start(10);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(page->edFlags, &enter);
    EXPECT_EQ(prompt, QStringLiteral("Флаги:"));
    EXPECT_EQ(page->edFlags->text(), QStringLiteral("L,R*"));
    // These four fields are emptied for the screenshot. The line TG-IN-1, the time of day and the
    // longest duration stay set, so this search is still narrower than the first.
    page->edHWA->clear();
    page->edPhones->clear();
    page->edExtOut->clear();
    page->edFlags->clear();
    ASSERT_TRUE(page->Search());
    ASSERT_FALSE(page->Result().Rows.empty());
    page->vstData->scrollTo(page->vstData->model()->index(0, CallCol("flags")));
    QApplication::processEvents();
    bvxtest::SaveShot(page, QStringLiteral("trafora_call_list_lines"));
}

TEST_F(TraforaMainWindow, ARecordIsViewedFieldByFieldAndItsCodeFoundInTheManager)
{
    SearchClient();
    ASSERT_FALSE(page->Result().Rows.empty());
    // Both the record view and the code search below work on the grid's current row, here the
    // first.
    page->vstData->setCurrentIndex(page->vstData->model()->index(0, 0));
    // With false the view is returned open and the test goes on; it also has to delete it.
    QWidget *w = page->ViewRecord(false);
    ASSERT_NE(w, nullptr);
    auto *grid = w->findChild<QTableWidget *>(QStringLiteral("vstRecord"));
    ASSERT_NE(grid, nullptr);
    // The view has one row for each column of the list, in the same order, so CallCol gives the
    // row of a field.
    EXPECT_EQ(grid->rowCount(), page->vstData->model()->columnCount());
    // Shown as the grid shows it: the duration in the chosen format.
    EXPECT_EQ(grid->item(CallCol("value"), 1)->text(), page->vstData->model()->index(0, CallCol("value")).data().toString());
    EXPECT_EQ(grid->item(CallCol("phone"), 1)->text(), page->Result().Rows[0][CallCol("phone")].toString());
    // A column the list left unfilled is read for the record viewed.
    ASSERT_TRUE(page->Result().Unfilled.contains("client_code"));
    EXPECT_FALSE(page->Result().Rows[0][CallCol("client_code")].isValid());
    const std::string code = scalar(c.get(),
        "select cl.code from services s join service_groups g on g.service_group_id = s.service_group_id"
        " join client_contracts cc on cc.contract_id = g.contract_id join clients cl on cl.client_id = cc.client_id"
        " where s.service_id = " + page->Result().Rows[0][CallCol("service_id")].toString().toStdString());
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(grid->item(CallCol("client_code"), 1)->text().toStdString(), code);
    bvxtest::SaveShot(w, QStringLiteral("trafora_record_view"));
    delete w;
    auto *d = qobject_cast<TfrmCodeSelector *>(page->FindPhoneCode());
    ASSERT_NE(d, nullptr);
    QApplication::processEvents();
    // The code whose full digits begin the number.
    ASSERT_GT(d->CurrentCodeId(), 0);
    // position gives 1 when the code's digits stand at the very start of the number; 0 would mean
    // not found, and more than 1 somewhere inside it.
    EXPECT_EQ(scalar(c.get(), "select position(full_phone_code in '" + page->Result().Rows[0][CallCol("phone")].toString().toStdString()
                                  + "') from phone_codes where phone_code_id = " + std::to_string(d->CurrentCodeId())),
              "1");
    delete d;
}

// The settings dialog writes to the settings and the chart reads them when it draws, so the test
// has to tell what was written from what has been drawn.
TEST_F(TraforaMainWindow, TheChartSettingsBoundTheGroupsAndAutoRepaintOffWaitsForRefresh)
{
    SearchClient();
    TframeGraph *g = page->frameGraph;
    page->tcMain->setCurrentWidget(g);
    QApplication::processEvents();
    // By call id each call is a group of its own, which gives more groups than the limits set
    // below allow.
    g->cbField->setCurrentIndex(g->cbField->findData(QStringLiteral("call_id")));
    QApplication::processEvents();
    ASSERT_GE(g->Shown().size(), 2);
    TGlobalConfig *cfg = GlobalConfig();
    const QString section = TframeGraph::ConfigSection();
    {
        TfrmGraphSetup d(g);
        EXPECT_EQ(d.edMaxPoints->text(), QStringLiteral("20"));
        d.edMaxPoints->setText(QStringLiteral("1"));
        d.chkAutoRepaint->setChecked(false);
        // Cancel without Apply must leave no trace, not even a key with the built-in value.
        d.reject();
        EXPECT_FALSE(cfg->ValueExists(section, QStringLiteral("maxpointcount")));
    }
    {
        // "Применить" writes and redraws at once; Cancel afterwards keeps what was applied.
        TfrmGraphSetup d(g);
        d.edMaxPoints->setText(QStringLiteral("1"));
        d.btnApply->click();
        EXPECT_EQ(cfg->ReadInteger(section, QStringLiteral("maxpointcount"), 0), 1);
        // A limit of 1 gives two points: the largest group, and one more for the rest added
        // together.
        EXPECT_EQ(g->Shown().size(), 2);
        d.reject();
        EXPECT_EQ(cfg->ReadInteger(section, QStringLiteral("maxpointcount"), 0), 1);
    }
    {
        // Again 1, now with automatic repainting off and confirmed with OK.
        TfrmGraphSetup d(g);
        d.edMaxPoints->setText(QStringLiteral("1"));
        d.chkAutoRepaint->setChecked(false);
        d.accept();
    }
    g->Rebuild();
    // The largest group and the rest summed.
    ASSERT_EQ(g->Shown().size(), 2);
    EXPECT_EQ(g->Shown().back().Caption, QStringLiteral("Прочие"));
    // A copy, because the chart's own list is replaced when it is drawn again.
    const QList<TChartPoint> before = g->Shown();
    g->cbField->setCurrentIndex(g->cbField->findData(QStringLiteral("zone")));
    QApplication::processEvents();
    // The field has changed but nothing was redrawn, so the chart still shows the calls by id. The
    // captions tell the two apart, as the number of points could be 2 in both cases.
    EXPECT_EQ(g->Shown().size(), before.size());
    EXPECT_EQ(g->Shown().front().Caption, before.front().Caption);
    g->btnRefresh->click();
    EXPECT_NE(g->Shown().front().Caption, before.front().Caption);
    {
        TfrmGraphSetup d(g);
        d.edMaxPoints->setText(QStringLiteral("много"));
        d.accept();
        // Text that is no number falls back to the built-in 20. The fallback passed here is 0, so
        // the 20 was really written to the settings.
        EXPECT_EQ(cfg->ReadInteger(section, QStringLiteral("maxpointcount"), 0), 20);
    }
    // The three-dimensional view, on by default, draws the same points with depth; off, the
    // flat chart shows instead.
    g->Rebuild();
    EXPECT_TRUE(g->View3D()->isVisible());
    EXPECT_FALSE(g->View()->isVisible());
    // One body per point, so the three-dimensional view draws the same list as the flat one.
    EXPECT_EQ(g->View3D()->Layout().Faces.size(), g->Shown().size());
    {
        TfrmGraphSetup d(g);
        ASSERT_TRUE(d.chkView3D->isChecked());
        d.chkView3D->setChecked(false);
        d.accept();
    }
    g->Rebuild();
    EXPECT_FALSE(g->View3D()->isVisible());
    EXPECT_TRUE(g->View()->isVisible());
}

TEST_F(TraforaMainWindow, TheTemplatesWindowListsThePagesTemplatesByNameAppliesAndDeletes)
{
    // Б is saved before А, so the order in the window shows that the list is sorted by name and
    // not by the time of saving.
    page->edPhones->setText(QStringLiteral("7495*"));
    const qint64 b = page->SaveTemplate(QStringLiteral("Б: номера"));
    page->edPhones->setText(QStringLiteral("7916*"));
    const qint64 a = page->SaveTemplate(QStringLiteral("А: мобильные"));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Another page's template is not offered here.
    TframeCalls *traffic = window->ShowPage(1);
    // The third template belongs to page 1; the window opened from page 0 must show two rows and
    // not three.
    ASSERT_GT(traffic->SaveTemplate(QStringLiteral("Трафик")), 0);
    window->ShowPage(0);
    TfrmSearchTemplates *w = page->ShowTemplates();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->vstTemplates->rowCount(), 2);
    EXPECT_EQ(w->vstTemplates->item(0, 0)->text(), QStringLiteral("А: мобильные"));
    EXPECT_EQ(w->vstTemplates->item(1, 0)->text(), QStringLiteral("Б: номера"));
    // A second request gives the window already open instead of another one.
    EXPECT_EQ(page->ShowTemplates(), w);
    // Applied from the window, which stays open.
    page->edPhones->clear();
    // Row 1 is Б, whose mask is 7495*. The field was emptied just before, so the text found there
    // came from the template.
    w->vstTemplates->setCurrentCell(1, 0);
    w->btnApply->click();
    EXPECT_EQ(page->edPhones->text(), QStringLiteral("7495*"));
    EXPECT_TRUE(w->isVisible());
    bvxtest::SaveShot(w, QStringLiteral("trafora_search_templates"));
    // Deleted after the question; "No" keeps it.
    {
        bvxtest::SinkGuard sink(IDNO);
        // Acts on the current row, still Б from above, and returns whether it was deleted.
        EXPECT_FALSE(w->DeleteCurrent());
        EXPECT_EQ(w->vstTemplates->rowCount(), 2);
    }
    {
        bvxtest::SinkGuard sink(IDYES);
        EXPECT_TRUE(w->DeleteCurrent());
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1u);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Шаблон Б: номера будет удалён.\r\nПродолжить?"));
    }
    EXPECT_EQ(w->vstTemplates->rowCount(), 1);
    // Gone from the table too, not just from the window.
    EXPECT_EQ(scalar(c.get(), "select count(*) from search_templates where template_id = " + std::to_string(b)), "0");
    // The page's menu offers the window first.
    page->RefreshTemplatesMenu();
    // The list is checked first, because first() on an empty list is not allowed.
    ASSERT_FALSE(page->mnTemplates->actions().isEmpty());
    EXPECT_EQ(page->mnTemplates->actions().first(), page->acViewTemplates);
}

TEST_F(TraforaMainWindow, AGroupedResultCountsTheCallsAndThePlainListComesBackAsItWas)
{
    // Grouped by number too: the number column shows.
    page->edPhones->setText(QStringLiteral("*"));
    // The mask * set above stays in the panel, as SearchClient does not touch the phone field. It
    // matches any number and is there to have the calls grouped by number too.
    SearchClient();
    const qint64 plainRows = qint64(page->Result().Rows.size());
    ASSERT_GE(plainRows, 2);
    // The plain list's own layout: the resource column hidden by the user.
    page->vstData->setColumnHidden(CallCol("wire"), true);
    // Appending is checked first, so the test sees grouping both clear it and disable it: grouped
    // rows cannot be added to a plain list.
    page->chkAppendResult->setChecked(true);
    page->cbxGroupResult->setChecked(true);
    EXPECT_FALSE(page->chkAppendResult->isEnabled());
    EXPECT_FALSE(page->chkAppendResult->isChecked());
    ASSERT_TRUE(page->Search());
    ASSERT_TRUE(page->IsGrouped());
    qint64 calls = 0;
    for (const QVariantList &r : page->Result().Rows) {
        EXPECT_EQ(r[CallCol("client")].toString(), clientName);
        EXPECT_GE(r[CallCol("calls_count")].toLongLong(), 1);
        // Each row stands for one or more calls, and together they must make up the plain list.
        calls += r[CallCol("calls_count")].toLongLong();
    }
    EXPECT_EQ(calls, plainRows);
    EXPECT_EQ(page->vstTotals->item(page->vstTotals->rowCount() - 1, 1)->text().toLongLong(), plainRows);
    // A group has no single call time, so that column is hidden, while the number and the count of
    // calls are shown.
    EXPECT_TRUE(page->vstData->isColumnHidden(CallCol("call_dt")));
    EXPECT_FALSE(page->vstData->isColumnHidden(CallCol("phone")));
    EXPECT_FALSE(page->vstData->isColumnHidden(CallCol("calls_count")));
    QApplication::processEvents();
    bvxtest::SaveShot(page, QStringLiteral("trafora_call_list_grouped"));
    {
        // A group is no call: nothing is marked.
        bvxtest::SinkGuard sink(IDOK);
        page->SelectRows({0});
        // -1 means that marking was refused with a message; 0 would mean that the calls were
        // marked already.
        EXPECT_EQ(page->MarkSelectedForRebill(), -1);
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_FALSE(page->HasMarks());
    }
    // Kept in a template and brought back.
    const qint64 id = page->SaveTemplate(QStringLiteral("Сгруппированные звонки"));
    ASSERT_GT(id, 0);
    EXPECT_NE(page->GetSearchDescription().indexOf(QStringLiteral("Группировать")), -1);
    // Switched off before the template is applied, which also shows that appending becomes
    // available again.
    page->cbxGroupResult->setChecked(false);
    EXPECT_TRUE(page->chkAppendResult->isEnabled());
    ASSERT_TRUE(page->ApplyTemplate(id));
    EXPECT_TRUE(page->cbxGroupResult->isChecked());

    // The box alone changes nothing on the grid; the plain list comes back with the next search.
    page->cbxGroupResult->setChecked(false);
    ASSERT_TRUE(page->Search());
    EXPECT_FALSE(page->IsGrouped());
    EXPECT_EQ(qint64(page->Result().Rows.size()), plainRows);
    // The resource column is still hidden as the user left it, and the call time, hidden for the
    // groups, is back.
    EXPECT_TRUE(page->vstData->isColumnHidden(CallCol("wire")));
    EXPECT_FALSE(page->vstData->isColumnHidden(CallCol("call_dt")));
    bvxtest::exec(c.get(), "delete from search_templates where template_id = " + std::to_string(id));
}

TEST_F(TraforaMainWindow, ATemplateRestoresThePanelAndAGoneOneIsSaidSo)
{
    page->edFrom->setDate(QDate(2026, 10, 1));
    page->edTo->setDate(QDate(2026, 10, 31));
    page->edPhones->setText(QStringLiteral("7495*, 7916*"));
    page->chkNotPhones->setChecked(true);
    page->chkSearchInUnknowns->setChecked(true);
    // The parameters are stored as Name=value lines, so a value with an equals sign of its own
    // shows that a line is split at the first one.
    page->edClient->setText(QStringLiteral("a=b"));
    const qint64 id = page->SaveTemplate(QStringLiteral("Шаблон проверки"));
    ASSERT_GT(id, 0);
    // Each setting checked below is first changed to something else.
    page->edPhones->clear();
    page->chkNotPhones->setChecked(false);
    page->chkSearchInUnknowns->setChecked(false);
    page->edClient->clear();
    page->edFrom->setDate(QDate(2025, 1, 1));
    ASSERT_TRUE(page->ApplyTemplate(id));
    EXPECT_EQ(page->edPhones->text(), QStringLiteral("7495*, 7916*"));
    EXPECT_TRUE(page->chkNotPhones->isChecked());
    EXPECT_TRUE(page->chkSearchInUnknowns->isChecked());
    EXPECT_EQ(page->edClient->text(), QStringLiteral("a=b"));
    EXPECT_EQ(page->edFrom->date(), QDate(2026, 10, 1));
    // Deleted in the table behind the page's back, as another operator might do; the page still
    // has the id.
    bvxtest::exec(c.get(), "delete from search_templates where template_id = " + std::to_string(id));
    bvxtest::SinkGuard sink(IDOK);
    // A template that is gone gives one message and false, and does not raise an error.
    EXPECT_FALSE(page->ApplyTemplate(id));
    EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
}

TEST_F(TraforaMainWindow, TheCubeKeepsItsArrangementAndAnEmptyResultEmptiesIt)
{
    SearchClient();
    page->tcMain->setCurrentWidget(page->frameCube);
    QApplication::processEvents();
    TframeCube *cube = page->frameCube;
    // Two row fields, zone and then line, the call type across, and the duration as the measure.
    cube->SetLayout(TPivotLayout{{QStringLiteral("zone"), QStringLiteral("wire")}, QStringLiteral("call_type"),
                                 QStringLiteral("value")});
    cube->Rebuild();
    ASSERT_FALSE(cube->Pivot().Rows().empty());
    const TPivotLayout kept = cube->Layout();
    // The same search again replaces the records under the cube. The arrangement must be neither
    // reset nor lost, in the cube's controls or in the pivot computed from them.
    ASSERT_TRUE(page->Search());
    EXPECT_EQ(cube->Layout(), kept);
    EXPECT_EQ(cube->Pivot().Layout(), kept);
    // Nothing found: the cube shows nothing rather than the old records.
    page->edPhones->setText(QStringLiteral("000000*"));
    ASSERT_TRUE(page->Search());
    EXPECT_TRUE(page->Result().Rows.empty());
    EXPECT_TRUE(cube->Pivot().Rows().empty());
    // The tree on the screen is emptied too, and not just the pivot behind it.
    EXPECT_EQ(cube->Grid()->RootNodeCount(), 0u);
}

TEST_F(TraforaMainWindow, TraforaMainWindowShot)
{
    SearchClient();
    // The events are run before each shot, so the widgets are laid out and painted in their new
    // state.
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_main_window"));
    page->SelectRows({0, 1});
    QApplication::processEvents();
    bvxtest::SaveShot(page, QStringLiteral("trafora_call_list"));
    page->tcMain->setCurrentWidget(page->frameGraph);
    QApplication::processEvents();
    page->frameGraph->cbField->setCurrentIndex(page->frameGraph->cbField->findData(QStringLiteral("zone")));
    page->frameGraph->cbMeasure->setCurrentIndex(page->frameGraph->cbMeasure->findData(QStringLiteral("cost")));
    QApplication::processEvents();
    bvxtest::SaveShot(page, QStringLiteral("trafora_chart"));
    page->tcMain->setCurrentWidget(page->frameCube);
    QApplication::processEvents();
    bvxtest::SaveShot(page, QStringLiteral("trafora_cube"));
}

TEST_F(TraforaMainWindow, TheDurationFormatChosenShowsInTheGridAndTheTotalsAndIsKept)
{
    SearchClient();
    ASSERT_FALSE(page->Result().Rows.empty());
    const QString seconds = page->Result().Rows[0][CallCol("value")].toString();
    // Reads the text as the grid shows it. The result itself keeps the seconds, whatever the
    // format.
    const auto shown = [this] { return page->vstData->model()->index(0, CallCol("value")).data().toString(); };
    QAction *inSeconds = nullptr, *inHours = nullptr;
    for (QAction *a : window->tbxDurationOutputFormat->actions()) {
        // Entries that cannot be checked are no formats. They have to be skipped, because an
        // action without data also reads as 0 and would be taken for the seconds.
        if (!a->isCheckable())
            continue;
        if (a->data().toInt() == 0)
            inSeconds = a;
        if (a->data().toInt() == 2)
            inHours = a;
    }
    ASSERT_TRUE(inSeconds && inHours);
    // Minutes and seconds at first.
    EXPECT_EQ(shown(), FormatDuration(seconds, dofMinutes));
    inSeconds->trigger();
    // In seconds the text is the stored number as it is.
    EXPECT_EQ(shown(), seconds);
    inHours->trigger();
    EXPECT_EQ(shown(), FormatDuration(seconds, dofHours));
    QTableWidget *t = page->vstTotals;
    qint64 total = 0;
    for (const QVariantList &r : page->Result().Rows)
        total += r[CallCol("value")].toLongLong();
    // The total is added up in seconds and then formatted; column 2 of the totals holds the
    // durations.
    EXPECT_EQ(t->item(t->rowCount() - 1, 2)->text(), FormatDuration(QString::number(total), dofHours));
    // A new window reads the choice back; a value that matches no item changes nothing.
    window.reset();
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    EXPECT_EQ(window->DurationFormat(), 2);
    // 7 belongs to no entry of the menu, so the format stays at 2 and nothing becomes unchecked.
    window->SetDurationFormat(7);
    EXPECT_EQ(window->DurationFormat(), 2);
}

TEST_F(TraforaMainWindow, TheViewDialogsWriteOnlyOnOkAndABuiltInValueDeletesItsKey)
{
    TGlobalConfig *cfg = GlobalConfig();
    ASSERT_NE(cfg, nullptr);
    const QString setup = QStringLiteral("setup"), key = QStringLiteral("exp_excel_max_rec_on_sheet");
    {
        TfrmSetUp f(window.get());
        // The number of rows an Excel sheet can hold.
        EXPECT_EQ(f.edMaxRecordsOnSheet->maximum(), 1048576);
        f.edMaxRecordsOnSheet->setValue(5000);
        f.reject();
        EXPECT_FALSE(cfg->ValueExists(setup, key));
    }
    {
        TfrmSetUp f(window.get());
        f.edMaxRecordsOnSheet->setValue(1);
        // The box goes down to 2 and no lower, so 1 becomes 2, and this lowest value stands for
        // nothing set.
        EXPECT_EQ(f.edMaxRecordsOnSheet->value(), 2); // below 3 is the empty value
        f.edMaxRecordsOnSheet->setValue(5000);
        f.accept();
        EXPECT_EQ(cfg->ReadInteger(setup, key, 0), 5000);
    }
    {
        TfrmSetUp f(window.get());
        EXPECT_EQ(f.edMaxRecordsOnSheet->value(), 5000);
        // The empty value is not stored as a number: OK removes the key, so the built-in limit
        // applies again.
        f.edMaxRecordsOnSheet->setValue(f.edMaxRecordsOnSheet->minimum());
        f.accept();
        EXPECT_FALSE(cfg->ValueExists(setup, key));
    }

    // The minutes text of the user's own takes effect at once; reset to the built-in one, its key goes.
    SearchClient();
    // The raw seconds of the first call, to work out what the grid should show with the user's own
    // text.
    const QString seconds = page->Result().Rows[0][CallCol("value")].toString();
    const QString section = window->DurationFormatsSection();
    {
        TfrmTimeFormat f(section, window.get());
        EXPECT_EQ(f.edMin->text(), QStringLiteral("MM:SS"));
        f.edMin->setText(QStringLiteral("MM мин SS с"));
        f.accept();
    }
    // The dialog writes to the settings; the window takes the new texts over when it reads them
    // here.
    window->LoadDurationFormats();
    EXPECT_EQ(page->vstData->model()->index(0, CallCol("value")).data().toString(),
              FormatDuration(seconds, dofMinutes, QStringLiteral("MM мин SS с")));
    // The texts are kept under the number of their format, 1 for minutes and 2 for hours.
    EXPECT_TRUE(cfg->ValueExists(section, QStringLiteral("1")));
    {
        TfrmTimeFormat f(section, window.get());
        f.Reset(1);
        f.edHour->setText(QStringLiteral("HH ч"));
        f.reject();
    }
    // The hours text was changed but the dialog was cancelled, so no key may have appeared for it.
    EXPECT_FALSE(cfg->ValueExists(section, QStringLiteral("2")));
    {
        TfrmTimeFormat f(section, window.get());
        f.Reset(1);
        f.accept();
    }
    // After a reset and OK the key is gone; the built-in text is not stored as if it were the
    // user's.
    EXPECT_FALSE(cfg->ValueExists(section, QStringLiteral("1")));
}

// The calculator opens on a call with the call's own source; a call whose source the calculator
// does not know opens nothing and says so.
TEST_F(TraforaMainWindow, TheCalculatorTakesTheCallsSourceOrOpensNothing)
{
    SearchClient();
    ASSERT_FALSE(page->Result().Rows.empty());
    page->vstData->setCurrentIndex(page->vstData->model()->index(0, 1));
    // The grid can be sorted or filtered, so its row is translated through the proxy into the row
    // of the result before the record is read.
    const QModelIndex cur = page->GridTools->Proxy()->mapToSource(page->vstData->currentIndex());
    ASSERT_TRUE(cur.isValid());
    const QString source = page->Result().Rows[size_t(cur.row())][CallCol("source")].toString();
    QWidget *w = page->OpenInCalculator();
    ASSERT_NE(w, nullptr);
    // The combo box holds the source as its item's data, so the comparison does not depend on the
    // caption.
    EXPECT_EQ(static_cast<TfrmTariffCalc *>(w)->SourceCombo()->currentData().toString(), source);
    w->close();
    QApplication::processEvents();

    // The source is renamed in the table while the page still shows the records read before. The
    // call's source is then one that the calculator cannot find.
    bvxtest::exec(c.get(), "update sources set source = source || '-X' where source = '" + source.toStdString() + "'");
    bvxtest::SinkGuard sink(IDOK);
    EXPECT_EQ(page->OpenInCalculator(), nullptr);
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Источник не найден."));
}
