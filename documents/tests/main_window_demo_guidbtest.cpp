// The documents window over the demo database, logged in as the demo operator: the documents of
// a client group for a month, a second month appended without doubling any, the sums of two
// selected documents, the entries, the contract and the related documents of the current one;
// the information panel's tabs open and close it; a deleted operator falls back to "all".
#include "data_module.h"
#include "main_window.h"
#include "setup_dialog.h"

#include "bills/bills_list.h"
#include "bills/bills_search_params.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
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
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>

namespace {

using bvxtest::scalar;

// The document program's data module, connected as the demo operator "ivanov".
using OperatorDM = bvxtest::TOperatorDM<TDM>;

class BillMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // The client group with the most demo documents in October.
        group = std::stoll(scalar(c.get(),
                                  "select g.client_group_id from client_groups g cross join lateral (select count(*) n "
                                  "from bills b join client_contracts cc on cc.contract_id = b.contract_id "
                                  "where b.begin_date = '2026-10-01' and is_client_in_group(cc.client_id, g.client_group_id) = 1) x "
                                  "where x.n > 0 order by x.n desc, g.client_group_id limit 1"));
        RegisterDocumentsClasses();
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
    TframeBillsSearchParams *P() { return window->frameBillsSearchParams; }
    TframeBillsList *L() { return window->frameBills; }
    void Month(int AMonth)
    {
        P()->cbDatesMode->setCurrentIndex(0);
        P()->edDate1->setDate(QDate(2026, AMonth, 1));
        P()->edDate2->setDate(QDate(2026, AMonth, 1).addMonths(1).addDays(-1));
    }
    QString Sql(const std::string &ASql) { return QString::fromStdString(scalar(c.get(), ASql)); }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    qint64 group = 0;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
};

} // namespace

TEST_F(BillMainWindow, AClientGroupsMonthThenASecondMonthAppendedWithEntriesAndRelatedDocumentsShot)
{
    const int inGroup = P()->cbClientGroup->findData(group);
    ASSERT_GE(inGroup, 0);
    P()->cbClientGroup->setCurrentIndex(inGroup);
    Month(10);
    const QString october = Sql("select count(*) from bills b join client_contracts cc on cc.contract_id = b.contract_id "
                                "where b.begin_date = '2026-10-01' and b.total_sum <> 0 and is_client_in_group(cc.client_id, "
                                + std::to_string(group) + ") = 1");
    window->btnRefresh->click();
    EXPECT_EQ(QString::number(L()->ShownIds().size()), october);
    for (const TBillSearch::TBill &b : L()->Bills())
        EXPECT_EQ(b.BeginDate, QDate(2026, 10, 1));
    EXPECT_FALSE(dm->DBConnection()->InTransaction());

    // September appended: both months, no document twice; September's are paid and registered.
    Month(9);
    window->chkAppendResult->setChecked(true);
    window->btnRefresh->click();
    const QList<qint64> shown = L()->ShownIds();
    EXPECT_EQ(QSet<qint64>(shown.begin(), shown.end()).size(), shown.size());
    const QString september = Sql("select count(*) from bills b join client_contracts cc on cc.contract_id = b.contract_id "
                                  "where b.begin_date = '2026-09-01' and b.total_sum <> 0 and is_client_in_group(cc.client_id, "
                                  + std::to_string(group) + ") = 1");
    EXPECT_EQ(shown.size(), october.toInt() + september.toInt());
    int paid = 0;
    for (const TBillSearch::TBill &b : L()->Bills())
        if (b.BeginDate == QDate(2026, 9, 1) && b.States.contains(u'Y') && b.States.contains(u'R'))
            ++paid;
    EXPECT_GT(paid, 0);
    // The same month again changes nothing.
    window->btnRefresh->click();
    EXPECT_EQ(L()->ShownIds().size(), shown.size());

    // Two documents selected: their sums per currency.
    L()->vstBills->selectRow(0);
    L()->vstBills->selectionModel()->select(L()->vstBills->model()->index(1, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    L()->SetInfoPanel(TframeBillsList::ipSums);
    EXPECT_TRUE(L()->htSumms->toHtml().contains(QStringLiteral("[2]")));
    EXPECT_TRUE(L()->SavedCsv().startsWith(QStringLiteral("RUB\t2\t")));
    window->resize(1280, 760);
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("bxbill_main_window"));
    bvxtest::SaveShot(P(), QStringLiteral("bxbill_search_params"));

    // The current document's entries (one of the demo's documents with two).
    qint64 withEntries = 0;
    for (qint64 id : L()->ShownIds())
        if (!withEntries && Sql("select count(*) from doc_entries where bill_id = " + std::to_string(id)) == QStringLiteral("2"))
            withEntries = id;
    ASSERT_GT(withEntries, 0);
    L()->SelectIds({withEntries});
    L()->SetInfoPanel(TframeBillsList::ipEntries);
    EXPECT_EQ(L()->vstEntries->rowCount(), 2);
    EXPECT_EQ(L()->vstEntries->item(0, 0)->text(), QStringLiteral("Абонентская плата"));
    bvxtest::SaveShot(L()->SpTBXTabControl1, QStringLiteral("bxbill_info_panel"));

    // Its related documents: a document made from it, not in the list, is added by a double click.
    const qint64 current = L()->CurrentBill()->Id;
    const std::string other = scalar(c.get(), "select min(bill_id) from bills where begin_date = '2026-11-01'");
    bvxtest::exec(c.get(), "insert into bill_refs (bill_id, ref_bill_id) values (" + other + ", " + std::to_string(current) + ")");
    L()->SetInfoPanel(TframeBillsList::ipRefBills);
    ASSERT_EQ(L()->vstRefBills->rowCount(), 1);
    EXPECT_EQ(L()->vstRefBills->item(0, 0)->text(), QStringLiteral("Создан из документа"));
    emit L()->vstRefBills->cellDoubleClicked(0, 0);
    EXPECT_TRUE(L()->ShownIds().contains(std::stoll(other)));
    EXPECT_EQ(L()->CurrentBill()->Id, std::stoll(other));

    // The contract page of the current document, its texts escaped.
    L()->SetInfoPanel(TframeBillsList::ipContract);
    EXPECT_TRUE(L()->htContrInfo->toPlainText().contains(L()->CurrentBill()->Contract));
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
}

TEST_F(BillMainWindow, TabsOpenAndCloseThePanelAndADeletedOperatorFallsBackToAll)
{
    EXPECT_EQ(L()->InfoPanelIndex(), TframeBillsList::ipNone);
    EXPECT_FALSE(L()->SpTBXTabControl1->isVisible());
    L()->acEntries->trigger();
    EXPECT_EQ(L()->InfoPanelIndex(), TframeBillsList::ipEntries);
    EXPECT_TRUE(L()->SpTBXTabControl1->isVisible());
    // The page shown, asked again, closes the panel; asked once more it opens again.
    L()->SetInfoPanel(TframeBillsList::ipEntries);
    EXPECT_EQ(L()->InfoPanelIndex(), TframeBillsList::ipNone);
    EXPECT_FALSE(L()->SpTBXTabControl1->isVisible());
    L()->SetInfoPanel(TframeBillsList::ipEntries);
    EXPECT_TRUE(L()->SpTBXTabControl1->isVisible());
    // Nothing selected: the sums say so.
    L()->SetInfoPanel(TframeBillsList::ipSums);
    EXPECT_TRUE(L()->htSumms->toPlainText().contains(QStringLiteral("Нет выбранных документов")));

    bvxtest::exec(c.get(), "insert into operators (oper_code, name) values ('T73-OP', 'Оператор связи Т')");
    P()->Refresh();
    const int at = P()->cbOperator->findData(QStringLiteral("T73-OP"));
    ASSERT_GT(at, 1);
    P()->cbOperator->setCurrentIndex(at);
    EXPECT_EQ(P()->Params().Operator, TBillSearch::ocCode);
    bvxtest::exec(c.get(), "delete from operators where oper_code = 'T73-OP'");
    P()->Refresh();
    EXPECT_EQ(P()->cbOperator->currentIndex(), 0);
    EXPECT_EQ(P()->Params().Operator, TBillSearch::ocAny);

    // Reset keeps the period when asked to.
    P()->edDate1->setDate(QDate(2026, 9, 1));
    P()->edBillNum->setText(QStringLiteral("Б-*"));
    P()->ResetFilter(false);
    EXPECT_EQ(P()->edDate1->date(), QDate(2026, 9, 1));
    EXPECT_TRUE(P()->edBillNum->text().isEmpty());
    EXPECT_EQ(P()->chkWithNegEntries->checkState(), Qt::PartiallyChecked);
}

TEST_F(BillMainWindow, SettingsWriteTheirKeysAndTheListFollows)
{
    TfrmSetup d(window.get());
    EXPECT_FALSE(d.TntCheckBox1->isChecked());
    EXPECT_FALSE(d.chbExportEmptyBills->isEnabled());
    EXPECT_FALSE(d.TntCheckBox2->isEnabled());
    EXPECT_TRUE(d.rgMarkExported[2]->isChecked());
    d.TntCheckBox1->setChecked(true);
    EXPECT_TRUE(d.chbExportEmptyBills->isEnabled());
    EXPECT_FALSE(d.chbExportEmptyEntries->isEnabled());
    d.chbExportEmptyBills->setChecked(true);
    EXPECT_TRUE(d.chbExportEmptyEntries->isEnabled());
    d.edMaxRecordsOnSheet->setText(QStringLiteral("1000"));
    ASSERT_TRUE(d.Save());
    TGlobalConfig *cfg = GlobalConfig();
    EXPECT_EQ(cfg->ReadInteger(QStringLiteral("setup"), QStringLiteral("show_empty_bills"), 0), 1);
    EXPECT_TRUE(cfg->ReadBoolean(QStringLiteral("setup"), QStringLiteral("export_empty_bills"), false));
    EXPECT_EQ(cfg->ReadInteger(QStringLiteral("setup"), QStringLiteral("exp_excel_max_rec_on_sheet"), 0), 1000);
    // False and empty remove their keys.
    d.chbExportEmptyBills->setChecked(false);
    d.edMaxRecordsOnSheet->clear();
    ASSERT_TRUE(d.Save());
    EXPECT_FALSE(cfg->ValueExists(QStringLiteral("setup"), QStringLiteral("export_empty_bills")));
    EXPECT_FALSE(cfg->ValueExists(QStringLiteral("setup"), QStringLiteral("exp_excel_max_rec_on_sheet")));
    TfrmSetup again(window.get());
    EXPECT_TRUE(again.edMaxRecordsOnSheet->text().isEmpty());
    EXPECT_TRUE(again.TntCheckBox1->isChecked());
}
