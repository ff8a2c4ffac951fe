// The statistics window over the demo database, logged in as the demo operator: a client's calls
// of the demo file searched and totalled by zone, drawn as a chart and in the cube, the search
// kept as a template and two calls marked for re-rating; closing asks to start the job.
#include "data_module.h"
#include "main_window.h"
#include "settings_dialogs.h"

#include "statistics/calls_page.h"
#include "statistics/stat_chart.h"
#include "statistics/stat_cube.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
#include "treegrid/virtual_string_tree.h"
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
#include <QDateEdit>
#include <QSpinBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

using bvxtest::scalar;

using OperatorDM = bvxtest::TOperatorDM<TDM>;

class TraforaMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
        const QStringList p = QString::fromStdString(scalar(c.get(), pick)).split(u'|');
        ASSERT_EQ(p.size(), 4);
        clientCode = p[0];
        from = QDate::fromString(p[1], Qt::ISODate);
        to = QDate::fromString(p[2], Qt::ISODate);
        clientName = p[3];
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
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->show();
        QApplication::processEvents();
        page = window->ActivePage();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        window.reset();
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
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
    qint64 expected = 0;
};

} // namespace

TEST_F(TraforaMainWindow, TheOperatorSearchesAClientsCallsTotalsThemByZoneAndMarksTwo)
{
    ASSERT_NE(page, nullptr);
    ASSERT_GE(expected, 2);
    SearchClient();
    ASSERT_EQ(qint64(page->Result().Rows.size()), expected);
    for (const QVariantList &r : page->Result().Rows)
        EXPECT_EQ(r[ccClient].toString(), clientName);
    // Totals by zone: the groups add up to the records, the last row is the total.
    QTableWidget *t = page->vstTotals;
    ASSERT_GE(t->rowCount(), 2);
    qint64 sum = 0;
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
    EXPECT_EQ(page->frameCube->Pivot().Total().Cells.back().Count, expected);

    // The search kept as a template, overwritten under the same name with its id kept.
    const qint64 id = page->SaveTemplate(QStringLiteral("Звонки клиента"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(page->SaveTemplate(QStringLiteral("Звонки клиента")), id);
    EXPECT_EQ(scalar(c.get(), "select owner || '|' || frame_id from search_templates where template_id = " + std::to_string(id)),
              "ivanov|TframeCalls1");

    // Two calls marked for re-rating; marked again, nothing more is written.
    page->SelectRows({0, 1});
    EXPECT_EQ(page->MarkSelectedForRebill(), 2);
    EXPECT_EQ(page->MarkSelectedForRebill(), 0);
    const QVariantList &r0 = page->Result().Rows[0];
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_rebill_calls where call_id = " + r0[ccCallId].toString().toStdString()),
              "1");
    EXPECT_FALSE(dm->DBConnection()->InTransaction());

    // Closing asks to start the job; cancelled, nothing starts.
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        window->close();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Запустить повторную тарификацию по отмеченным записям?"));
    }
}

TEST_F(TraforaMainWindow, ATemplateRestoresThePanelAndAGoneOneIsSaidSo)
{
    page->edFrom->setDate(QDate(2026, 10, 1));
    page->edTo->setDate(QDate(2026, 10, 31));
    page->edPhones->setText(QStringLiteral("7495*, 7916*"));
    page->chkNotPhones->setChecked(true);
    page->chkSearchInUnknowns->setChecked(true);
    page->edClient->setText(QStringLiteral("a=b"));
    const qint64 id = page->SaveTemplate(QStringLiteral("Шаблон проверки"));
    ASSERT_GT(id, 0);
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
    bvxtest::exec(c.get(), "delete from search_templates where template_id = " + std::to_string(id));
    bvxtest::SinkGuard sink(IDOK);
    EXPECT_FALSE(page->ApplyTemplate(id));
    EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
}

TEST_F(TraforaMainWindow, TheCubeKeepsItsArrangementAndAnEmptyResultEmptiesIt)
{
    SearchClient();
    page->tcMain->setCurrentWidget(page->frameCube);
    QApplication::processEvents();
    TframeCube *cube = page->frameCube;
    cube->SetLayout(TPivotLayout{{QStringLiteral("zone"), QStringLiteral("wire")}, QStringLiteral("call_type"),
                                 QStringLiteral("value")});
    cube->Rebuild();
    ASSERT_FALSE(cube->Pivot().Rows().empty());
    const TPivotLayout kept = cube->Layout();
    ASSERT_TRUE(page->Search());
    EXPECT_EQ(cube->Layout(), kept);
    EXPECT_EQ(cube->Pivot().Layout(), kept);
    // Nothing found: the cube shows nothing rather than the old records.
    page->edPhones->setText(QStringLiteral("000000*"));
    ASSERT_TRUE(page->Search());
    EXPECT_TRUE(page->Result().Rows.empty());
    EXPECT_TRUE(cube->Pivot().Rows().empty());
    EXPECT_EQ(cube->Grid()->RootNodeCount(), 0u);
}

TEST_F(TraforaMainWindow, TraforaMainWindowShot)
{
    SearchClient();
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
    const QString seconds = page->Result().Rows[0][ccValue].toString();
    const auto shown = [this] { return page->vstData->model()->index(0, ccValue).data().toString(); };
    QAction *inSeconds = nullptr, *inHours = nullptr;
    for (QAction *a : window->tbxDurationOutputFormat->actions()) {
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
    EXPECT_EQ(shown(), seconds);
    inHours->trigger();
    EXPECT_EQ(shown(), FormatDuration(seconds, dofHours));
    QTableWidget *t = page->vstTotals;
    qint64 total = 0;
    for (const QVariantList &r : page->Result().Rows)
        total += r[ccValue].toLongLong();
    EXPECT_EQ(t->item(t->rowCount() - 1, 2)->text(), FormatDuration(QString::number(total), dofHours));
    // A new window reads the choice back; a value that matches no item changes nothing.
    window.reset();
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    EXPECT_EQ(window->DurationFormat(), 2);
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
        EXPECT_EQ(f.edMaxRecordsOnSheet->maximum(), 1048576);
        f.edMaxRecordsOnSheet->setValue(5000);
        f.reject();
        EXPECT_FALSE(cfg->ValueExists(setup, key));
    }
    {
        TfrmSetUp f(window.get());
        f.edMaxRecordsOnSheet->setValue(1);
        EXPECT_EQ(f.edMaxRecordsOnSheet->value(), 2); // below 3 is the empty value
        f.edMaxRecordsOnSheet->setValue(5000);
        f.accept();
        EXPECT_EQ(cfg->ReadInteger(setup, key, 0), 5000);
    }
    {
        TfrmSetUp f(window.get());
        EXPECT_EQ(f.edMaxRecordsOnSheet->value(), 5000);
        f.edMaxRecordsOnSheet->setValue(f.edMaxRecordsOnSheet->minimum());
        f.accept();
        EXPECT_FALSE(cfg->ValueExists(setup, key));
    }

    // The minutes text of the user's own takes effect at once; reset to the built-in one, its key goes.
    SearchClient();
    const QString seconds = page->Result().Rows[0][ccValue].toString();
    const QString section = window->DurationFormatsSection();
    {
        TfrmTimeFormat f(section, window.get());
        EXPECT_EQ(f.edMin->text(), QStringLiteral("MM:SS"));
        f.edMin->setText(QStringLiteral("MM мин SS с"));
        f.accept();
    }
    window->LoadDurationFormats();
    EXPECT_EQ(page->vstData->model()->index(0, ccValue).data().toString(),
              FormatDuration(seconds, dofMinutes, QStringLiteral("MM мин SS с")));
    EXPECT_TRUE(cfg->ValueExists(section, QStringLiteral("1")));
    {
        TfrmTimeFormat f(section, window.get());
        f.Reset(1);
        f.edHour->setText(QStringLiteral("HH ч"));
        f.reject();
    }
    EXPECT_FALSE(cfg->ValueExists(section, QStringLiteral("2")));
    {
        TfrmTimeFormat f(section, window.get());
        f.Reset(1);
        f.accept();
    }
    EXPECT_FALSE(cfg->ValueExists(section, QStringLiteral("1")));
}
