// The documents window over the demo database, logged in as the demo operator: the documents of
// a client group for a month, a second month appended without doubling any, the sums of two
// selected documents, the entries, the contract and the related documents of the current one;
// the information panel's tabs open and close it; a deleted operator falls back to "all".
#include "data_module.h"
#include "main_window.h"
#include "setup_dialog.h"

#include "billing/prints_frame.h"
#include "bills/bills_list.h"
#include "bills/bills_search_params.h"
#include "bills/numerators.h"
#include "reports/report_module.h"
#include "reportui/report_preview.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
#include "ui/message_dialog.h"
#include "ui/sort_group_lists.h"
#include "ui/status_bar.h"
#include "ui/vst_wrapper.h"
#include "base/phisical_fields.h"
#include "parameters/extra_columns.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "treegrid/virtual_string_tree.h"
#include "ground/exceptions.h"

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
#include <QTreeWidget>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>

namespace {

using bvxtest::scalar;

// The document program's data module, connected as the demo operator "ivanov".
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Each test gets a fresh private home, a data module logged in as the operator, and a real window
// on top of them. Two database connections are in play: the tests query and change rows through c,
// while the window reads through the data module. A change made through c is therefore seen only
// after the window has been told to read again.
class BillMainWindow : public ::testing::Test
{
protected:
    // The order matters. The private home must be in place before InitConfig, so that settings are
    // read from and written to it. The connection, the dictionary and the login must be ready
    // before the window is made, since its frames fill their choices from the database as they
    // open. DM and frmMain are globals set by hand here, and both must point at the objects of the
    // current test.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // This separate connection supplies the expected values. The counts the tests compare with
        // come from plain SQL and not from the search they check.
        c = bvxtest::connectTestDb();
        // The client group with the most demo documents in October.
        group = std::stoll(scalar(c.get(),
                                  "select g.client_group_id from client_groups g cross join lateral (select count(*) n "
                                  "from bills b join client_contracts cc on cc.contract_id = b.contract_id "
                                  "where b.begin_date = '2026-10-01' and is_client_in_group(cc.client_id, g.client_group_id) = 1) x "
                                  "where x.n > 0 order by x.n desc, g.client_group_id limit 1"));
        // Documents dated 1 October are counted per client group, groups with none are dropped,
        // and the largest comes first. The lowest id wins a tie, so the choice does not change
        // between runs on the same data.
        RegisterDocumentsClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // Parameters and features are held outside the data module, so both are reset after the
        // login. Otherwise values read by an earlier test could still be in force when this window
        // is built.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        // Message boxes go to a test sink instead of opening, because a modal box would stop the
        // run waiting for a click. The previous handler is kept for TearDown.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->show();
        QApplication::processEvents();
    }
    // Taking down runs in the reverse order of SetUp. The window goes first, because it uses the
    // connection and writes its state to the settings as it is destroyed. Then an open transaction
    // is rolled back, the dictionary and the connection are freed, and the global configuration
    // goes last. The check of dm covers a SetUp that stopped before making it.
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
    // P and L go through window at each call, so they stay right after a test destroys the window
    // and makes another. Pointers taken from an earlier window, such as its tree or wrapper, do
    // not.
    TframeBillsSearchParams *P() { return window->frameBillsSearchParams; }
    TframeBillsList *L() { return window->frameBills; }
    // A widget of the list, found as the user would (by its name).
    template <class W> W *Part(const char *AName)
    {
        // The search goes through nested children and matches both the name and the type, so a
        // widget whose class has changed counts as missing. The check only records the failure,
        // because a function that returns a value cannot use ASSERT.
        W *w = L()->findChild<W *>(QString::fromLatin1(AName));
        EXPECT_NE(w, nullptr) << AName;
        return w;
    }
    // Sets a whole calendar month. The end is the first day plus one month minus one day, so
    // Month(9) gives 1 to 30 September and Month(10) ends on the 31st. The dates mode goes back to
    // its first entry as well, because a window restores the mode stored by the one before it.
    void Month(int AMonth)
    {
        P()->cbDatesMode->setCurrentIndex(0);
        P()->edDate1->setDate(QDate(2026, AMonth, 1));
        P()->edDate2->setDate(QDate(2026, AMonth, 1).addMonths(1).addDays(-1));
    }
    QString Sql(const std::string &ASql) { return QString::fromStdString(scalar(c.get(), ASql)); }
    // Joins the ids with commas and no brackets: 5 and 7 give "5,7", and an empty list gives an
    // empty string. The caller puts the result between the braces of an array literal, where an
    // empty one matches no row.
    static std::string IdList(const QList<qint64> &AIds)
    {
        std::string s;
        for (qint64 id : AIds)
            s += (s.empty() ? "" : ",") + std::to_string(id);
        return s;
    }

    // Declared first, so it is destroyed last: the directory is removed only after everything that
    // may write to it has gone.
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    qint64 group = 0;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
};

} // namespace

// One long scenario in which each step works on the list the previous one left. SetInfoPanel is a
// toggle, so the steps call it only to change to another page. Asking for the page already shown
// would close the panel.
TEST_F(BillMainWindow, AClientGroupsMonthThenASecondMonthAppendedWithEntriesAndRelatedDocumentsShot)
{
    // findData gives -1 for a group the combo does not offer. Stopping here keeps the test from
    // searching without a group and comparing against the wrong count.
    const int inGroup = P()->cbClientGroup->findData(group);
    ASSERT_GE(inGroup, 0);
    P()->cbClientGroup->setCurrentIndex(inGroup);
    Month(10);
    // Documents with a zero total are left out of the expected count, because the setting that
    // shows empty documents is off in a fresh home. The same condition is used for September
    // below.
    const QString october = Sql("select count(*) from bills b join client_contracts cc on cc.contract_id = b.contract_id "
                                "where b.begin_date = '2026-10-01' and b.total_sum <> 0 and is_client_in_group(cc.client_id, "
                                + std::to_string(group) + ") = 1");
    window->btnRefresh->click();
    EXPECT_EQ(QString::number(L()->ShownIds().size()), october);
    for (const TBillSearch::TBill &b : L()->Bills())
        EXPECT_EQ(b.BeginDate, QDate(2026, 10, 1));
    // A search has to end the transaction it reads in. One left open would hold its snapshot and
    // locks for as long as the window stays idle, so several tests repeat this check after their
    // own commands.
    EXPECT_FALSE(dm->DBConnection()->InTransaction());

    // September appended: both months, no document twice; September's are paid and registered.
    Month(9);
    window->chkAppendResult->setChecked(true);
    window->btnRefresh->click();
    const QList<qint64> shown = L()->ShownIds();
    // A set drops repeated ids, so equal sizes mean that no document is listed twice. The sum of
    // the two counts below then shows that neither month lost any.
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
    // Append is still switched on here, so the second search finds September's documents already
    // listed. They must be merged by id and not added again.
    EXPECT_EQ(L()->ShownIds().size(), shown.size());

    // Two documents selected: their sums per currency.
    L()->SelectIds(L()->ShownIds().mid(0, 2));
    L()->SetInfoPanel(TframeBillsList::ipSums);
    EXPECT_TRUE(Part<QTextBrowser>("htSumms")->toHtml().contains(QStringLiteral("[2]")));
    // The saved text is tab separated and starts with the currency and the number of documents:
    // RUB, then 2 for the two selected, then the sums.
    EXPECT_TRUE(L()->SavedCsv().startsWith(QStringLiteral("RUB\t2\t")));
    // Ctrl+C in the page copies the same text.
    QApplication::clipboard()->clear();
    // The key event is sent straight to the page, so the check does not depend on the window being
    // active. The clipboard was emptied just before, so text left from elsewhere cannot make the
    // comparison pass.
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    Part<QTextBrowser>("htSumms")->setFocus();
    QApplication::sendEvent(Part<QTextBrowser>("htSumms"), &copy);
    EXPECT_EQ(QApplication::clipboard()->text(), L()->SavedCsv());
    window->resize(1280, 760);
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("bxbill_main_window"));
    bvxtest::SaveShot(P(), QStringLiteral("bxbill_search_params"));

    // The current document's entries (one of the demo's documents with two).
    qint64 withEntries = 0;
    // Keeps the first listed document with exactly two entries. Zero means none found yet, and
    // because it is tested first, no further queries run once an id has been taken.
    for (qint64 id : L()->ShownIds())
        if (!withEntries && Sql("select count(*) from doc_entries where bill_id = " + std::to_string(id)) == QStringLiteral("2"))
            withEntries = id;
    ASSERT_GT(withEntries, 0);
    L()->SelectIds({withEntries});
    L()->SetInfoPanel(TframeBillsList::ipEntries);
    EXPECT_EQ(L()->EntriesCount(), 2);
    EXPECT_EQ(L()->EntryText(0, QStringLiteral("name")), QStringLiteral("Абонентская плата"));
    // An entry without any mark has no image, which is reported as -1. This is the starting point
    // for the marks set below.
    EXPECT_EQ(L()->EntryImage(0), -1);
    bvxtest::SaveShot(Part<QTabWidget>("SpTBXTabControl1"), QStringLiteral("bxbill_info_panel"));
    // The marks of the entries: incorrect before written by hand before negative.
    const std::string entries = "from doc_entries where bill_id = " + std::to_string(withEntries);
    // The lower entry id is expected in row 0 and the higher one in row 1. The pairs of image
    // numbers below rely on that order.
    const std::string first = scalar(c.get(), "select min(doc_entry_id) " + entries);
    const std::string second = scalar(c.get(), "select max(doc_entry_id) " + entries);
    // The cases build on each other. In the first, entry one is both incorrect and manual and
    // shows 6, while entry two is only manual and shows 10, so incorrect wins over manual. The
    // second case touches entry two alone: its manual flag is cleared before its sums turn
    // negative, so that the negative mark, 9, can show. Entry one must still show 6.
    for (const auto &[sql, marks] : {std::pair{std::string("update doc_entries set is_incorrect = 1, is_manual = 1 where doc_entry_id = ") + first
                                                   + "; update doc_entries set is_manual = 1 where doc_entry_id = " + second,
                                               std::pair{6, 10}},
                                     std::pair{std::string("update doc_entries set is_manual = 0, amount = -abs(amount), nds_sum = "
                                                           "-abs(nds_sum) where doc_entry_id = ") + second,
                                               std::pair{6, 9}}}) {
        bvxtest::exec(c.get(), sql);
        // The panel is refreshed and not asked for again, since a second SetInfoPanel for the same
        // page would close it.
        L()->RefreshInfoPanel();
        EXPECT_EQ(L()->EntryImage(0), marks.first) << sql;
        EXPECT_EQ(L()->EntryImage(1), marks.second) << sql;
    }

    // Its related documents: a document made from it, not in the list, is added by a double click.
    const qint64 current = L()->CurrentBill()->Id;
    // Only September and October have been searched, so a November document is certain not to be
    // in the list yet. Its appearance later can come only from the double click.
    const std::string other = scalar(c.get(), "select min(bill_id) from bills where begin_date = '2026-11-01'");
    bvxtest::exec(c.get(), "insert into bill_refs (bill_id, ref_bill_id) values (" + other + ", " + std::to_string(current) + ")");
    L()->SetInfoPanel(TframeBillsList::ipRefBills);
    ASSERT_EQ(Part<QTableWidget>("vstRefBills")->rowCount(), 1);
    EXPECT_EQ(Part<QTableWidget>("vstRefBills")->item(0, 0)->text(), QStringLiteral("Создан из документа"));
    // The signal is emitted directly with the row and column, which runs the same handler as a
    // real double click without needing the cell's position on the screen.
    emit Part<QTableWidget>("vstRefBills")->cellDoubleClicked(0, 0);
    EXPECT_TRUE(L()->ShownIds().contains(std::stoll(other)));
    EXPECT_EQ(L()->CurrentBill()->Id, std::stoll(other));

    // The contract page of the current document, its texts escaped.
    L()->SetInfoPanel(TframeBillsList::ipContract);
    EXPECT_TRUE(Part<QTextBrowser>("htContrInfo")->toPlainText().contains(L()->CurrentBill()->Contract));
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
}

// Covers the panel's opening and closing without any search, then how the search parameters react
// when the reference they show changes under them. The list stays empty throughout, which is why
// the sums page has no documents to add up.
TEST_F(BillMainWindow, TabsOpenAndCloseThePanelAndADeletedOperatorFallsBackToAll)
{
    EXPECT_EQ(L()->InfoPanelIndex(), TframeBillsList::ipNone);
    EXPECT_FALSE(Part<QTabWidget>("SpTBXTabControl1")->isVisible());
    Part<QAction>("acEntries")->trigger();
    EXPECT_EQ(L()->InfoPanelIndex(), TframeBillsList::ipEntries);
    EXPECT_TRUE(Part<QTabWidget>("SpTBXTabControl1")->isVisible());
    // The page shown, asked again, closes the panel; asked once more it opens again.
    L()->SetInfoPanel(TframeBillsList::ipEntries);
    EXPECT_EQ(L()->InfoPanelIndex(), TframeBillsList::ipNone);
    EXPECT_FALSE(Part<QTabWidget>("SpTBXTabControl1")->isVisible());
    L()->SetInfoPanel(TframeBillsList::ipEntries);
    EXPECT_TRUE(Part<QTabWidget>("SpTBXTabControl1")->isVisible());
    // Nothing selected: the sums say so.
    L()->SetInfoPanel(TframeBillsList::ipSums);
    EXPECT_TRUE(Part<QTextBrowser>("htSumms")->toPlainText().contains(QStringLiteral("Нет выбранных документов")));

    bvxtest::exec(c.get(), "insert into operators (oper_code, name) values ('T73-OP', 'Оператор связи Т')");
    // The combo was filled when the window opened, so the new operator is offered only after
    // Refresh reads the reference again.
    P()->Refresh();
    const int at = P()->cbOperator->findData(QStringLiteral("T73-OP"));
    // The index must be above 1 because the entries at the head of the combo are not operators.
    // Index 0 stands for any operator, as the end of this step shows.
    ASSERT_GT(at, 1);
    P()->cbOperator->setCurrentIndex(at);
    EXPECT_EQ(P()->Params().Operator, TBillSearch::ocCode);
    bvxtest::exec(c.get(), "delete from operators where oper_code = 'T73-OP'");
    // The chosen code is no longer in the reread list, so the choice must go back to entry 0. The
    // parameters must follow it to ocAny, or the search would go on filtering by an operator the
    // user can no longer see.
    P()->Refresh();
    EXPECT_EQ(P()->cbOperator->currentIndex(), 0);
    EXPECT_EQ(P()->Params().Operator, TBillSearch::ocAny);

    // Reset keeps the period when asked to.
    P()->edDate1->setDate(QDate(2026, 9, 1));
    P()->edBillNum->setText(QStringLiteral("Б-*"));
    // With false the period stays and the other conditions are cleared. The check box for negative
    // entries has three states, and its reset state is the partly checked one, neither on nor off.
    P()->ResetFilter(false);
    EXPECT_EQ(P()->edDate1->date(), QDate(2026, 9, 1));
    EXPECT_TRUE(P()->edBillNum->text().isEmpty());
    EXPECT_EQ(P()->chkWithNegEntries->checkState(), Qt::PartiallyChecked);
}

// The export options form a chain. Showing empty documents enables exporting them, and exporting
// them enables exporting empty entries. The test walks this chain, then saves twice to see keys
// written and then removed.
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
    // The defaults given to these reads differ from the expected values, so a key that was never
    // written fails the check instead of passing by its default.
    EXPECT_EQ(cfg->ReadInteger(QStringLiteral("setup"), QStringLiteral("show_empty_bills"), 0), 1);
    EXPECT_TRUE(cfg->ReadBoolean(QStringLiteral("setup"), QStringLiteral("export_empty_bills"), false));
    EXPECT_EQ(cfg->ReadInteger(QStringLiteral("setup"), QStringLiteral("exp_excel_max_rec_on_sheet"), 0), 1000);
    // False and empty remove their keys.
    d.chbExportEmptyBills->setChecked(false);
    d.edMaxRecordsOnSheet->clear();
    ASSERT_TRUE(d.Save());
    // Existence is checked here, since reading the value would return the default and could not
    // tell a removed key from one stored as false or empty.
    EXPECT_FALSE(cfg->ValueExists(QStringLiteral("setup"), QStringLiteral("export_empty_bills")));
    EXPECT_FALSE(cfg->ValueExists(QStringLiteral("setup"), QStringLiteral("exp_excel_max_rec_on_sheet")));
    // A second dialog reads the settings afresh, so it shows what was really stored and not what
    // the first one still had in its controls. The first check box stays on because nothing
    // cleared it between the saves.
    TfrmSetup again(window.get());
    EXPECT_TRUE(again.edMaxRecordsOnSheet->text().isEmpty());
    EXPECT_TRUE(again.TntCheckBox1->isChecked());
}

// Starts from empty settings, changes them step by step, then replaces the window to see which
// changes were stored. The whole test depends on the private home: settings left by another run
// would alter the very first sizes.
TEST_F(BillMainWindow, AFreshInstallationOpensWithTheDesignedSizesAndTheDebugToolsHidden)
{
    // The fixture's window opened on empty settings.
    EXPECT_EQ(window->swSplitter->sizes().value(0), 323);
    EXPECT_EQ(L()->InfoPanelIndex(), TframeBillsList::ipNone);
    EXPECT_FALSE(window->acMinimizeToTray->isChecked());
    EXPECT_TRUE(L()->ShownIds().isEmpty());
    EXPECT_FALSE(window->miShowDatabase->isVisible());
    EXPECT_FALSE(window->acReferences->isVisible());
    GlobalConfig()->WriteInteger(QStringLiteral("debug"), QStringLiteral("debug"), 1);
    // Writing the key changes nothing on screen by itself. ApplySettings reads the settings again
    // and shows the debug items.
    window->ApplySettings();
    EXPECT_TRUE(window->miShowDatabase->isVisible());
    EXPECT_TRUE(window->acReferences->isVisible());
    // The problem-report page shows once the installation names its site.
    EXPECT_FALSE(window->TBXItem12->isVisible());
    GlobalConfig()->WriteString(QStringLiteral("server"), QStringLiteral("bug_report_site"), QStringLiteral("https://support.example"));
    QMenu *help = window->findChild<QMenu *>(QStringLiteral("smiHelp"));
    ASSERT_NE(help, nullptr);
    // Whether the item is shown is decided each time the menu is about to open. Emitting the
    // signal runs that decision without opening a popup, which would need closing again.
    emit help->aboutToShow();
    EXPECT_TRUE(window->TBXItem12->isVisible());
    GlobalConfig()->WriteString(QStringLiteral("server"), QStringLiteral("bug_report_site"), QString());

    // What the user changed comes back with the next window.
    window->acMinimizeToTray->setChecked(true);
    window->swSplitter->setSizes({400, 800});
    // The panel is opened before its splitter is sized, because a splitter gives a hidden part no
    // space and the height set would not be seen.
    L()->SetInfoPanel(TframeBillsList::ipSums);
    QApplication::processEvents();
    Part<QSplitter>("TabPanelsSplitter")->setSizes({400, 220});
    // The height is read back instead of taking 220 as given. The splitter scales the requested
    // sizes to the space it has, so the two numbers act as a ratio.
    const int info = Part<QSplitter>("TabPanelsSplitter")->sizes().value(1);
    L()->Wrapper()->FindColumn(QStringLiteral("client"))->SetWidth(333);
    L()->Wrapper()->FindColumn(QStringLiteral("nds_sum"))->SetVisible(false);
    P()->edDate1->setDate(QDate(2026, 9, 1));
    P()->edDate2->setDate(QDate(2026, 9, 30));
    P()->cbDatesMode->setCurrentIndex(3);
    // The old window must be gone before the new one is made, because it stores its state as it is
    // destroyed. Assigning the new window directly would build it first, and it would read the
    // settings before the changes were written.
    window.reset();
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->acMinimizeToTray->isChecked());
    EXPECT_EQ(window->swSplitter->sizes().value(0), 400);
    // The panel itself is not reopened with the window; only its size is remembered. This call
    // therefore opens it, whereas on an open sums page it would close it.
    L()->SetInfoPanel(TframeBillsList::ipSums);
    QApplication::processEvents();
    // The splitter shares out its space again: a pixel of rounding.
    EXPECT_NEAR(Part<QSplitter>("TabPanelsSplitter")->sizes().value(1), info, 2);
    EXPECT_EQ(L()->Wrapper()->FindColumn(QStringLiteral("client"))->Width(), 333);
    EXPECT_FALSE(L()->Wrapper()->FindColumn(QStringLiteral("nds_sum"))->Visible());
    EXPECT_EQ(P()->edDate1->date(), QDate(2026, 9, 1));
    EXPECT_EQ(P()->edDate2->date(), QDate(2026, 9, 30));
    EXPECT_EQ(P()->cbDatesMode->currentIndex(), 3);
    // A stored mode beyond the list is taken modulo its four modes.
    GlobalConfig()->WriteInteger(QStringLiteral("frmMain\\frameBillsSearchParams"), QStringLiteral("datemode"), 6);
    P()->LoadState();
    EXPECT_EQ(P()->cbDatesMode->currentIndex(), 2);
}

// Ends one service of the current contract, compares the page with and without the switch for
// active services, then writes the service's old values back.
TEST_F(BillMainWindow, TheContractPageIsTheFinancePageOfTheContractWithItsActiveOnlySwitch)
{
    Month(10);
    window->btnRefresh->click();
    ASSERT_FALSE(L()->ShownIds().isEmpty());
    const TBillSearch::TBill *b = L()->CurrentBill();
    ASSERT_NE(b, nullptr);
    // A service of the contract that has ended, with a remark that must stay text: shown among all
    // services, gone when only active ones are.
    const std::string contract = std::to_string(b->ContractId);
    const std::string service = scalar(c.get(), "select s.service_id from services s join service_groups sg on "
                                                "sg.service_group_id = s.service_group_id where sg.contract_id = " +
                                                    contract + " order by s.service_id limit 1");
    // Both old values travel in one string as end date, bar, remark, with a missing date written
    // as the word null. A date holds no bar, so cutting at the first one below is right even if
    // the remark contains more.
    const std::string saved = scalar(c.get(), "select coalesce(end_dt::text, 'null') || '|' || coalesce(remark, '') "
                                              "from services where service_id = " + service);
    // An end equal to the beginning makes the service a finished one. The angle brackets test the
    // escaping: put into the page as they are, they would be read as a tag and the word would
    // vanish from the plain text.
    bvxtest::exec(c.get(), "update services set end_dt = begin_dt, remark = 'Т73 <закрыта>' where service_id = " + service);
    L()->SetInfoPanel(TframeBillsList::ipContract);
    const QString ident = Sql("select ident from client_contracts where contract_id = " + contract);
    const QString page = Part<QTextBrowser>("htContrInfo")->toPlainText();
    EXPECT_TRUE(page.contains(QStringLiteral("Договор \"%1\"").arg(ident)));
    EXPECT_TRUE(page.contains(QStringLiteral("Т73 <закрыта>")));
    EXPECT_FALSE(Part<QCheckBox>("tbxActiveOnly")->isChecked());
    Part<QCheckBox>("tbxActiveOnly")->setChecked(true);
    // The contract's heading must still be there, which shows that the switch removed the service
    // and did not just blank the page.
    EXPECT_TRUE(Part<QTextBrowser>("htContrInfo")->toPlainText().contains(QStringLiteral("Договор \"%1\"").arg(ident)));
    EXPECT_FALSE(Part<QTextBrowser>("htContrInfo")->toPlainText().contains(QStringLiteral("Т73 <закрыта>")));
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
    Part<QCheckBox>("tbxActiveOnly")->setChecked(false);
    window->resize(1280, 760);
    Part<QSplitter>("TabPanelsSplitter")->setSizes({420, 300});
    QApplication::processEvents();
    bvxtest::SaveShot(Part<QTabWidget>("SpTBXTabControl1"), QStringLiteral("bxbill_info_panel_contract"));
    const std::string end = saved.substr(0, saved.find('|'));
    // The date goes back in quotes, but null must stay bare or it would be taken for a text that
    // is no date. nullif undoes the coalesce used when saving, turning an empty remark back into a
    // null one.
    bvxtest::exec(c.get(), "update services set end_dt = " + (end == "null" ? end : "'" + end + "'") + ", remark = nullif('" +
                               saved.substr(saved.find('|') + 1) + "', '') where service_id = " + service);
}

// The report module is a local of this test, and the window offers the reports it finds when it
// opens. The fixture's window was made without one, so it is replaced after the module exists.
TEST_F(BillMainWindow, TheListsReportsGetTheShownAndTheChosenDocumentsAndTheExportOnesTheSearchsTypes)
{
    // A window of a program with its report module.
    TDR dr;
    QStringList errors;
    dr.ShowError = [&](const QString &AText) { errors << AText; };
    window.reset();
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    window->show();
    QApplication::processEvents();
    // Finds a menu entry by its exact text and gives null when there is none, so the same helper
    // proves both that a report is offered and that it is missing from the other menu.
    const auto item = [](QMenu *AMenu, const QString &AText) -> QAction * {
        for (QAction *a : AMenu->actions())
            if (a->text() == AText)
                return a;
        return nullptr;
    };
    QAction *list = item(window->smiBillsReports, QStringLiteral("Список документов"));
    QAction *reg = item(window->tbxsExportDocsReports, QStringLiteral("Реестр выгружаемых документов"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(item(window->tbxsExportDocsReports, QStringLiteral("Список документов")), nullptr);

    // The commonest document type of October is taken so that enough documents remain once the
    // search is limited to it. The lowest type id decides a tie.
    const qint64 bill = Sql("select doc_type_id from bills where begin_date = '2026-10-01' group by doc_type_id "
                           "order by count(*) desc, doc_type_id limit 1").toLongLong();
    for (int i = 0; i < P()->lstDocTypes->count(); ++i)
        if (P()->lstDocTypes->item(i)->data(Qt::UserRole).toLongLong() == bill)
            P()->lstDocTypes->item(i)->setCheckState(Qt::Checked);
    // The parameters must hold this one type and no other, because the register prints the list of
    // types and is compared with exactly this id.
    ASSERT_EQ(P()->Params().DocTypes, QList<qint64>{bill});
    Month(10);
    window->btnRefresh->click();
    ASSERT_GE(L()->ShownIds().size(), 3);
    // The first and third documents are chosen and the second is skipped. A report that took a
    // continuous range, or every row shown, would print a different set.
    L()->SelectIds({L()->ShownIds()[0], L()->ShownIds()[2]});
    QStringList chosen;
    for (const TBillSearch::TBill &b : L()->SelectedBills())
        chosen << b.Number;
    ASSERT_EQ(chosen.size(), 2);

    QStringList texts;
    // The preview window is handed to this hook, which collects the texts of all its pages.
    // Clearing first keeps the second report from being checked against the texts of the first.
    // The hook is static and refers to locals of this test, so it has to be removed before they
    // go.
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        texts.clear();
        for (int i = 0; i < w->Preview()->Pages().Count(); ++i)
            texts << w->Preview()->Pages().Page(i).Texts();
    };
    // The register reads bills_tmp: exactly the two chosen documents, and the search's type.
    reg->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Типы документов поиска: %1").arg(bill))) << texts.join(u'|').toStdString();
    int numbers = 0;
    for (const QString &n : chosen)
        numbers += texts.count(n);
    // Each chosen number is counted over all the printed texts, and together they must come to
    // two: one line for each of the two documents.
    EXPECT_EQ(numbers, 2);
    EXPECT_FALSE(dm->DBConnection()->InTransaction());

    // The list report: every document shown, with their total.
    list->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Итого по документам")));
    // Documents without a number are passed over, as there is no text of theirs to look for.
    for (qint64 id : L()->ShownIds())
        for (const TBillSearch::TBill &b : L()->Bills())
            if (b.Id == id && !b.Number.isEmpty()) {
                EXPECT_TRUE(texts.contains(b.Number)) << b.Number.toStdString();
            }
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
    TDR::OnShowPreview() = nullptr;
    // The window is destroyed here and not left to TearDown, because the report module is a local
    // and would otherwise be gone while the window still had its reports in the menus.
    window.reset();
}

// Three formats are set up: one the program knows with an operator, one it does not know with an
// operator, and one without operators. The export itself is replaced by a recorder, so the test
// sees what would be exported without writing a file.
TEST_F(BillMainWindow, OnlyFormatsTheProgramExportsOfferTheirOperatorsAndAnItemAsksFirst)
{
    bvxtest::exec(c.get(), "insert into oper_formats (oper_format, name) values ('Komstar', 'Комстар Т'), "
                           "('T73-FMT', 'Формат Т'), ('T73-NONE', 'Пустой Т') on conflict do nothing");
    bvxtest::exec(c.get(), "insert into operators (oper_code, name, oper_format) values "
                           "('T73-K', 'Оператор К', 'Komstar'), ('T73-F', 'Оператор Ф', 'T73-FMT') on conflict do nothing");
    QList<std::tuple<int, QList<qint64>, QString, QString>> calls;
    window->ExportForFormat = [&](int ANum, const QList<qint64> &AIds, const QString &ACode, const QString &AFormat) {
        calls << std::make_tuple(ANum, AIds, ACode, AFormat);
        return true;
    };
    // The menu was built when the window opened, before these rows existed, so it has to be built
    // again.
    window->RebuildOperFormatsMenu();
    const auto sub = [&](const QString &AName) -> QMenu * {
        for (QAction *a : window->tbxExportOperFormats->actions())
            if (a->text() == AName)
                return a->menu();
        return nullptr;
    };
    // A known format lists its operators, with their codes as hints; an unknown one and one
    // without operators stay empty.
    struct Case { const char *format; QStringList items; };
    for (const Case &k : {Case{"Комстар Т", {QStringLiteral("Оператор К")}}, Case{"Формат Т", {}}, Case{"Пустой Т", {}}}) {
        QMenu *m = sub(QString::fromUtf8(k.format));
        ASSERT_NE(m, nullptr) << k.format;
        QStringList items;
        for (QAction *a : m->actions())
            items << a->text();
        EXPECT_EQ(items, k.items) << k.format;
    }
    QAction *komstar = sub(QStringLiteral("Комстар Т"))->actions().value(0);
    EXPECT_EQ(komstar->toolTip(), QStringLiteral("T73-K"));
    EXPECT_TRUE(komstar->isEnabled());

    // Nothing chosen: refused; declined: nothing exported; confirmed: the chosen documents.
    EXPECT_THROW(window->ExportForOperator(4, QStringLiteral("T73-K"), QStringLiteral("Komstar"), QStringLiteral("Комстар Т")),
                 EbvxException);
    Month(10);
    window->btnRefresh->click();
    ASSERT_FALSE(L()->ShownIds().isEmpty());
    QStringList asked;
    // Answers no to the first question and yes to the later ones: the size is 1 after the first
    // text is added and 2 after the second. One function thus serves both the declined and the
    // confirmed export.
    window->AskYesNo = [&](const QString &AText) {
        asked << AText;
        return asked.size() > 1;
    };
    komstar->trigger();
    EXPECT_TRUE(calls.isEmpty());
    komstar->trigger();
    EXPECT_EQ(asked.value(0), QStringLiteral("Хотите экспортировать в формате: Комстар Т выделенные счета?"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(std::get<0>(calls[0]), 4);
    // Nothing was selected by hand after the search, so the document exported is the current one.
    EXPECT_EQ(std::get<1>(calls[0]), QList<qint64>{L()->CurrentBill()->Id});
    EXPECT_EQ(std::get<2>(calls[0]), QStringLiteral("T73-K"));
    // Without the partner exports the items are there but cannot run.
    window->ExportForFormat = nullptr;
    window->RebuildOperFormatsMenu();
    // The entry is looked up again, because the menu has just been rebuilt and the earlier pointer
    // belongs to the former entries.
    EXPECT_FALSE(sub(QStringLiteral("Комстар Т"))->actions().value(0)->isEnabled());
    // The operators are deleted first, since they refer to the formats. A format goes only if no
    // operator still uses it, which spares one that the demo data needs.
    bvxtest::exec(c.get(), "delete from operators where oper_code in ('T73-K', 'T73-F')");
    bvxtest::exec(c.get(), "delete from oper_formats where oper_format in ('Komstar', 'T73-FMT', 'T73-NONE') "
                           "and not exists (select 1 from operators o where o.oper_format = oper_formats.oper_format)");
}

// The list and the panel are filled first and emptied by a second search, so the test sees old
// rows being cleared and not just a list that was never filled.
TEST_F(BillMainWindow, ASearchFindingNothingEmptiesTheListAndItsPanel)
{
    Month(10);
    window->btnRefresh->click();
    ASSERT_FALSE(L()->ShownIds().isEmpty());
    // Picks the first document with an entry of a non-zero amount, so that the entries page surely
    // has rows to lose.
    for (qint64 id : L()->ShownIds())
        if (Sql("select count(*) from doc_entries where amount <> 0 and bill_id = " + std::to_string(id)) != QStringLiteral("0")) {
            L()->SelectIds({id});
            break;
        }
    L()->SetInfoPanel(TframeBillsList::ipEntries);
    ASSERT_GT(L()->EntriesCount(), 0);
    P()->edBillNum->setText(QStringLiteral("нет-такого-*"));
    window->btnRefresh->click();
    EXPECT_TRUE(L()->ShownIds().isEmpty());
    EXPECT_TRUE(L()->Bills().isEmpty());
    // The panel was not asked to refresh. Its entries must go together with the list, or it would
    // go on showing those of a document no longer there.
    EXPECT_EQ(L()->EntriesCount(), 0);
    L()->SetInfoPanel(TframeBillsList::ipSums);
    EXPECT_TRUE(Part<QTextBrowser>("htSumms")->toPlainText().contains(QStringLiteral("Нет выбранных документов")));
    EXPECT_TRUE(L()->SavedCsv().isEmpty());
}

// Follows the state icons through the ungrouped, filtered and grouped list, then checks what a
// selected group row stands for. The expected documents of a group are worked out from their state
// letters and not read from the tree.
TEST_F(BillMainWindow, GroupedByTheStatesTheGroupRowsShowTheIconsAndACollapsedGroupStandsForItsDocuments)
{
    Month(10);
    window->btnRefresh->click();
    ASSERT_GE(L()->ShownIds().size(), 3);
    TVirtualStringTree *tree = Part<TVirtualStringTree>("vstBills");
    TswVSTWrapper *w = L()->Wrapper();
    TbuField *statesField = L()->Container()->FieldByName(QStringLiteral("_states_"));
    const TColumnIndex states = w->GetColumn(statesField);
    ASSERT_GE(states, 0);
    // Ungrouped: the icons sit in the state column of the document rows only.
    PVirtualNode row = tree->GetFirst();
    ASSERT_EQ(w->GetNodeType(row), ntRecord);
    EXPECT_NE(L()->StatesCellRecord(row, states), nullptr);
    // The cell's text is a single blank and not the state letters, because the icons are drawn in
    // their place and the letters would show beside them.
    EXPECT_EQ(tree->Text(row, states), QStringLiteral(" "));
    EXPECT_EQ(L()->StatesCellRecord(row, w->GetColumn(L()->Container()->FieldByName(QStringLiteral("client")))), nullptr);

    // A filter in place narrows the rows; "select all" then takes only those.
    const TBillSearch::TBill *first = L()->CurrentBill();
    ASSERT_NE(first, nullptr);
    const QString number = first->Number;
    w->QuickFilter()->SetParams(number, w->GetColumn(L()->Container()->FieldByName(QStringLiteral("bill_number"))),
                                qfoStrict);
    QApplication::processEvents();
    const QList<qint64> filtered = L()->ShownIds();
    ASSERT_GE(filtered.size(), 1);
    // Bills still holds the documents that the filter hides, so only those whose rows are shown
    // are compared with the number.
    for (const TBillSearch::TBill &b : L()->Bills())
        if (filtered.contains(b.Id)) {
            EXPECT_EQ(b.Number, number);
        }
    window->acSelectAll->trigger();
    EXPECT_EQ(L()->SelectedBills().size(), filtered.size());
    w->ResetQuickFilter();
    QApplication::processEvents();
    // The hidden rows come back without a new search, which shows that the filter only hid them.
    EXPECT_GT(L()->ShownIds().size(), filtered.size());

    w->GroupByField(QStringLiteral("_states_"), false);
    QApplication::processEvents();
    // The group with the most documents.
    PVirtualNode group = tree->GetFirst();
    ASSERT_EQ(w->GetNodeType(group), ntGroup);
    // Walks the top level and keeps the group with the most rows; the first one wins a tie. A
    // group of at least two is needed, since with one document a collapsed row and its only child
    // could not be told apart.
    for (PVirtualNode g = group; g; g = tree->GetNextSibling(g))
        if (tree->ChildCount(g) > tree->ChildCount(group))
            group = g;
    ASSERT_GE(tree->ChildCount(group), 2u);
    const TColumnIndex main = tree->Header().MainColumn();
    ASSERT_NE(L()->StatesCellRecord(group, main), nullptr);
    EXPECT_EQ(tree->Text(group, main), QStringLiteral(" "));
    // The group's documents: those with the same letters.
    const QString letters = statesField->AsString(L()->StatesCellRecord(group, main));
    QSet<qint64> expected;
    const QList<qint64> shown = L()->ShownIds();
    for (const TBillSearch::TBill &b : L()->Bills())
        if (b.States == letters && shown.contains(b.Id))
            expected.insert(b.Id);
    ASSERT_FALSE(expected.isEmpty());

    // A collapsed group row chosen: the commands act on every document under it.
    tree->SetExpanded(group, false);
    // The earlier "select all" may still have rows selected. Without clearing them the chosen
    // documents would be a mix of those and the group's.
    tree->ClearSelection();
    tree->SetFocusedNode(group);
    tree->SetSelected(group, true);
    QSet<qint64> chosen;
    for (const TBillSearch::TBill &b : L()->SelectedBills())
        chosen.insert(b.Id);
    EXPECT_EQ(chosen, expected);
    L()->SetInfoPanel(TframeBillsList::ipSums);
    EXPECT_TRUE(Part<QTextBrowser>("htSumms")->toHtml().contains(QStringLiteral("[%1]").arg(expected.size())));
    // Expanded, the group row stands for nothing but its own line.
    tree->SetExpanded(group, true);
    // The group row is still selected, but with its documents visible the user can choose them
    // directly, so the row no longer counts for them.
    EXPECT_TRUE(L()->SelectedBills().isEmpty());
    tree->SetExpanded(group, false);
    window->resize(1280, 760);
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("bxbill_main_window_grouped"));

    // The grouping comes back with the next window.
    window.reset();
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    window->show();
    QApplication::processEvents();
    ASSERT_EQ(L()->Wrapper()->GroupList()->ActiveCount(), 1);
    EXPECT_EQ(L()->Wrapper()->GroupList()->Active(0)->Field(), L()->Container()->FieldByName(QStringLiteral("_states_")));
    Month(10);
    window->btnRefresh->click();
    EXPECT_EQ(L()->Wrapper()->GetNodeType(Part<TVirtualStringTree>("vstBills")->GetFirst()), ntGroup);
}

// Gives one service group a parameter and a classifier, adds both as columns, and follows them
// through the delayed requery, a reload of one document and a new window. A document of another
// service group serves as the counter-check.
TEST_F(BillMainWindow, ExtraColumnsOfTheServiceGroupAreReadWithTheListAndAChangeRequeriesItOnce)
{
    Month(10);
    window->btnRefresh->click();
    ASSERT_GE(L()->ShownIds().size(), 2);
    const qint64 bill = L()->ShownIds()[0];
    const std::string sg = scalar(c.get(), "select service_group_id from bills where bill_id = " + std::to_string(bill));
    // This document is shown in the same list but belongs to another service group, so its extra
    // columns must be empty. It catches values spread over all rows instead of joined by group.
    const qint64 other = std::stoll(scalar(c.get(), "select min(bill_id) from bills where begin_date = '2026-10-01' "
                                                    "and service_group_id <> " + sg + " and bill_id = any ('{"
                                                    + IdList(L()->ShownIds()) + "}')"));
    // The parameter is offered because its category type is tied to the table
    // service_group_params. For the classifier, the parent 9201 becomes the column and its child
    // 9202, linked to the group, gives the value shown. The doubled quotes in the parameter's
    // value are SQL escapes and are stored as single ones.
    bvxtest::exec(c.get(),
                  "insert into category_types (category_type, name) values ('X', 'Проверочные');"
                  "insert into category_type_tables (category_type, table_name) values ('X', 'service_group_params');"
                  "insert into parameter_categories (category_type, name, code) values ('X', 'Доставка', 'XDLV');"
                  "insert into parameter_types (param_code, param_category_id, name, value_type, position)"
                  " select 'X_DLV', param_category_id, 'Способ доставки', 'C', 1 from parameter_categories where code = 'XDLV';"
                  "insert into service_group_params (service_group_id, param_code, value) values (" + sg +
                  ", 'X_DLV', 'курьер ''до двери''');"
                  "insert into classifiers (classifier_id, parent_classifier_id, name, position) values"
                  " (9201, null, 'Канал', 1), (9202, 9201, 'Почта России', 1);"
                  "insert into service_group_classifiers (service_group_id, classifier_id) values (" + sg + ", 9202)");
    // The window reads the choices it offers when it opens, from the references read again.
    dm->Database()->InvalidateContainers();
    window.reset();
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    window->show();
    QApplication::processEvents();
    Month(10);
    window->btnRefresh->click();
    TChildFieldsHelper *h = window->ChildFields();
    ASSERT_NE(h, nullptr);
    const auto choice = [](TbuDataContainer *C, const char *AField, const QString &AValue, const char *ATableField,
                           const char *ATable) {
        // A choice is matched by its code and by the table it is tied to, since the code alone
        // does not say which table the column would read. The result is the generated field name,
        // which is also the name of the new column.
        for (TbuRecord r : *C->Records())
            if (C->FieldByName(QString::fromLatin1(AField))->AsString(r) == AValue
                && C->FieldByName(QString::fromLatin1(ATableField))->AsString(r) == QLatin1String(ATable))
                return C->FieldByName(QStringLiteral("child_field_name"))->AsString(r);
        return QString();
    };
    int refreshes = 0;
    // The count hangs on the window as its context object, so the connection ends with the window
    // and cannot fire for the next one.
    QObject::connect(window->acRefresh, &QAction::triggered, window.get(), [&] { ++refreshes; });
    // The dialog's step: the service group's parameter and classifier group chosen.
    QString cp, clf;
    // Stands in for the dialog: it fills in the two field names and returns true, as if the user
    // had confirmed. The names are kept outside so that the columns can be found by them later.
    h->AskChoices = [&](TChildFieldsHelper *ASender, QString &ACustomParams, QString &AClassifiers) {
        cp = choice(ASender->CustomParamsChoices(), "param_code", QStringLiteral("X_DLV"), "params_table_name",
                    "service_group_params");
        clf = choice(ASender->ClassifiersChoices(), "classifier_id", QStringLiteral("9201"), "link_table_name",
                     "service_group_classifiers");
        ACustomParams = cp;
        AClassifiers = clf;
        return true;
    };
    window->acAddColumns->trigger();
    ASSERT_TRUE(cp.startsWith(QLatin1String("__cp"))) << "the service group's parameter is offered";
    ASSERT_TRUE(clf.startsWith(QLatin1String("__cf")));
    // The requery waits for the message loop, and comes once.
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(L()->ShownIds().size(), L()->Bills().size()) << "the rows stay while the requery waits";
    QApplication::processEvents();
    // The first pass delivers the waiting requery. The second gives a wrongly queued repeat the
    // chance to run, so that the count of one below means something.
    QApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    ASSERT_NE(L()->Wrapper()->FindColumn(cp), nullptr);
    EXPECT_EQ(L()->Wrapper()->FindColumn(cp)->Text, QStringLiteral("Способ доставки"));
    ASSERT_NE(L()->Wrapper()->FindColumn(clf), nullptr);
    const auto value = [&](qint64 AId, const QString &AField) {
        TbuDataContainer *box = L()->Container();
        for (TbuRecord r : *box->Records())
            if (box->FieldByName(QStringLiteral("bill_id"))->AsInt64(r) == AId)
                return box->FieldByName(AField)->AsString(r);
        // A document that is not in the list gives this marker and not an empty text. The empty
        // values expected for the other document therefore also prove that it is still listed.
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(value(bill, cp), QStringLiteral("курьер 'до двери'"));
    EXPECT_EQ(value(bill, clf), QStringLiteral("Почта России"));
    EXPECT_EQ(value(other, cp), QString());
    EXPECT_EQ(value(other, clf), QString());
    // A document a command loads again comes with the columns and is the one chosen.
    L()->AddBills({bill});
    EXPECT_EQ(value(bill, cp), QStringLiteral("курьер 'до двери'"));
    ASSERT_EQ(L()->SelectedBills().size(), 1);
    EXPECT_EQ(L()->SelectedBills()[0].Id, bill);
    QApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
    // The picture shows the two columns beside the numbers.
    window->resize(1280, 760);
    L()->Wrapper()->FindColumn(clf)->SetPosition(3);
    L()->Wrapper()->FindColumn(cp)->SetPosition(3);
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("bxbill_main_window_extra_columns"));

    // The next window opens with the columns chosen and reads them with its first search.
    window.reset();
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    window->show();
    QApplication::processEvents();
    // The field name chosen in the previous window must still be valid in this one, because the
    // choice is stored by that name.
    EXPECT_EQ(window->ChildFields()->SelectedCustomParams(), cp);
    ASSERT_NE(L()->Wrapper()->FindColumn(cp), nullptr);
    Month(10);
    window->btnRefresh->click();
    EXPECT_EQ(value(bill, clf), QStringLiteral("Почта России"));
}

// Uses a data module of its own without the fixture, because only the loading of the dictionary is
// tested and neither a login nor a window is needed.
TEST(BillDataModule, AMetadataFileBesideTheProgramIsReadOnlyInDebugMode)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // The file has the program's own name with another extension and lies in the same directory,
    // so it is written there and not in the private home.
    QFile xmb(exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + QStringLiteral(".xmb"));
    ASSERT_TRUE(xmb.open(QIODevice::WriteOnly));
    xmb.write("no metadata");
    // The data must reach the file before its time is set. Bytes written only on closing would put
    // the modification time back to now.
    xmb.flush();
    // An hour newer than the program, so the file cannot be passed over as older than it. Its
    // content is no valid metadata, so a load that reads it must fail, and that failure shows
    // whether it was read.
    xmb.setFileTime(exe.lastModified().addSecs(3600), QFileDevice::FileModificationTime);
    xmb.close();
    TDM dm;
    dm.InitConfig();
    dm.CreateConnection();
    EXPECT_NO_THROW(dm.LoadDictionary());
    dm.FreeDictionary();
    GlobalConfig()->WriteInteger(QStringLiteral("debug"), QStringLiteral("debug"), 1);
    // The same file and the same call now throw, and only the debug key has changed in between.
    // The dictionary is freed after the failed load as well, before the connection it was loaded
    // over.
    EXPECT_ANY_THROW(dm.LoadDictionary());
    dm.FreeDictionary();
    dm.FreeConnection();
    // The file lies beside the test program and not in the temporary home, so it would outlive
    // this test and break later ones that run in debug mode.
    xmb.remove();
    FreeGlobalConfig();
}

// "Дополнительно" ▸ "Распечатки": the print frame over every client's groups in a window of its
// own; asked again, the same window comes to the front.
TEST_F(BillMainWindow, ThePrintFrameOpensInAWindowOfItsOwnOverEveryClientShot)
{
    QMenu *extra = window->menuBar()->findChild<QMenu *>(QStringLiteral("smiExtra"));
    ASSERT_NE(extra, nullptr);
    QStringList items;
    for (QAction *a : extra->actions())
        items << (a->isSeparator() ? QStringLiteral("—") : a->text());
    // Separators are listed as a dash, so the comparison covers the grouping and the order of the
    // entries as well as their texts.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Импорт документов..."), QStringLiteral("—"), QStringLiteral("Распечатки")}));
    auto *prints = window->findChild<QAction *>(QStringLiteral("acPrints"));
    ASSERT_NE(prints, nullptr);
    prints->trigger();
    QApplication::processEvents();
    const auto frames = [] {
        // Looks through the visible top-level windows only. The frame lives outside the main
        // window, and one that was closed but not yet destroyed must not be counted.
        QList<TframePrints *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                out += w->findChildren<TframePrints *>();
        return out;
    };
    ASSERT_EQ(frames().size(), 1);
    TframePrints *f = frames().first();
    EXPECT_TRUE(f->AnyClient());
    EXPECT_GT(f->GroupTree()->topLevelItemCount(), 1) << "the groups of every client, under their clients";
    QWidget *host = f->window();
    host->resize(1000, 480);
    bvxtest::SaveShot(host, QStringLiteral("BillPrintsWindowShot"));
    prints->trigger();
    QApplication::processEvents();
    EXPECT_EQ(frames().size(), 1);
    // The print window stands on its own, so it is closed here and not left on the screen for the
    // tests that follow.
    host->close();
    QApplication::processEvents();
}

// "Справочники" holds the numerators of payment documents, in one window however often asked,
// and the report parameters, which the operator may add to.
TEST_F(BillMainWindow, TheReferencesMenuOpensTheNumeratorsOfPaymentDocuments)
{
    QMenu *refs = window->menuBar()->findChild<QMenu *>(QStringLiteral("N5"));
    ASSERT_NE(refs, nullptr);
    auto *numerators = window->findChild<QAction *>(QStringLiteral("acNumerators"));
    ASSERT_NE(numerators, nullptr);
    EXPECT_TRUE(refs->actions().contains(numerators));
    EXPECT_EQ(numerators->text(), QStringLiteral("&Нумераторы..."));
    // Collects the visible numerator windows, so asking twice can be checked by their number. A
    // second window opened on top of the first would make it two.
    const auto shown = [] {
        QList<TfrmNumerators *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *n = qobject_cast<TfrmNumerators *>(w); n && n->isVisible())
                out << n;
        return out;
    };
    numerators->trigger();
    numerators->trigger();
    QApplication::processEvents();
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown().first()->Kind(), TNumObjectType::numBill);
    EXPECT_EQ(shown().first()->windowTitle(), QStringLiteral("Нумераторы документов"));
    shown().first()->close();
    QApplication::processEvents();

    // "Параметры отчетов..." shows their reference; the operator adds one there.
    bvxtest::exec(c.get(), "delete from report_params where var_name = 'pay_till_t'");
    auto *reportParams = window->findChild<QAction *>(QStringLiteral("acReportParams"));
    ASSERT_NE(reportParams, nullptr);
    EXPECT_TRUE(refs->actions().contains(reportParams));
    reportParams->trigger();
    QApplication::processEvents();
    TbuDataContainer *params = nullptr;
    QWidget *host = nullptr;
    // The reference window has no name to look for, so it is recognised by what it holds: a
    // visible data form whose container is called report_params. Within the loop the name c means
    // that container and not the test connection.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TswDataForm *>(w); f && f->isVisible() && f->Frame())
            if (TbuDataContainer *c = f->Frame()->Container(); c && c->Name() == u"report_params") {
                params = c;
                host = f;
            }
    ASSERT_NE(params, nullptr) << "the reference window";
    TbuRecord r = params->UserInsert();
    params->FieldByName(QStringLiteral("var_name"))->SetAsString(r, QStringLiteral("pay_till_t"));
    params->FieldByName(QStringLiteral("var_type"))->SetAsString(r, QStringLiteral("D"));
    params->FieldByName(QStringLiteral("description"))->SetAsString(r, QStringLiteral("Оплатить до"));
    // The post commits, which is what lets the separate test connection see the new row in the
    // next check.
    params->UserPost(sqoCommit);
    EXPECT_EQ(bvxtest::scalar(c.get(), "select var_type || ':' || description from report_params where var_name = 'pay_till_t'"),
              "D:Оплатить до");
    host->close();
    QApplication::processEvents();
    bvxtest::exec(c.get(), "delete from report_params where var_name = 'pay_till_t'");
}

// The list's "Основание" and "Бал. счет" columns show each document's base and its account's
// name as the database holds them.
TEST_F(BillMainWindow, TheListShowsTheBaseAndTheAccountOfEachDocument)
{
    Month(10);
    window->btnRefresh->click();
    ASSERT_GE(L()->ShownIds().size(), 1);
    TVirtualStringTree *tree = Part<TVirtualStringTree>("vstBills");
    TswVSTWrapper *w = L()->Wrapper();
    const TColumnIndex base = w->GetColumn(L()->Container()->FieldByName(QStringLiteral("bill_base")));
    const TColumnIndex account = w->GetColumn(L()->Container()->FieldByName(QStringLiteral("account")));
    ASSERT_GE(base, 0);
    ASSERT_GE(account, 0);
    EXPECT_EQ(L()->Container()->FieldByName(QStringLiteral("account"))->Caption(), QStringLiteral("Бал. счет"));
    // The account's id is only the link to its name, so it stays hidden while the name has a
    // column of its own.
    EXPECT_FALSE(L()->Container()->FieldByName(QStringLiteral("account_id"))->Visible());
    int rows = 0;
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
        if (w->GetNodeType(n) != ntRecord)
            continue;
        const qint64 id = L()->Container()->FieldByName(QStringLiteral("bill_id"))->AsInt64(w->GetNodeRecord(n));
        // Both values are joined with a bar into one text, with null turned into an empty string
        // as the list shows it. A document with base A and account B gives "A|B", and one without
        // an account gives "A|".
        const QString expected = Sql("select coalesce(b.bill_base, '') || '|' || coalesce(a.name, '') from bills b "
                                     "left join accounts a on a.account_id = b.account_id where b.bill_id = "
                                     + std::to_string(id));
        EXPECT_EQ(tree->Text(n, base) + u'|' + tree->Text(n, account), expected) << id;
        // Counts the rows where neither side is empty: "A|B" counts, "|B" and "A|" do not. Without
        // such rows the comparison above could pass on blank columns alone.
        if (!expected.startsWith(u'|') && !expected.endsWith(u'|'))
            ++rows;
    }
    // Documents with both are among them.
    EXPECT_GT(rows, 0);
}

// The status bar names the server and shows the work date, red with its time when it was set
// by hand.
TEST_F(BillMainWindow, TheStatusBarShowsTheServerAndTheWorkDate)
{
    TbvxStatusBar *bar = window->tbxStatusBar;
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->PanelCount(), 5);
    // As the start-up does once the window is made.
    dm->RefreshMainFormCaption();
    EXPECT_EQ(bar->Panel(1)->Caption(), dm->DBConnection()->Database());
    TbvxStatusPanel *date = bar->Panel(3);
    EXPECT_EQ(date->Hint(), QStringLiteral("Рабочая дата"));
    // The usual colour is taken from the window's palette and not written down, so the check holds
    // under any colour scheme.
    const QColor normal = window->palette().color(QPalette::WindowText);
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const struct {
        const char *Name;
        QDateTime Set; // invalid: none set by hand
        QString Text;
        bool Red;
    } cases[] = {
        {"a date by hand", QDateTime(QDate(2026, 3, 2), QTime(0, 0)), QStringLiteral("02.03.2026 (понедельник)"), true},
        {"with its time", QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9)), QStringLiteral("02.03.2026 14:05:09 (понедельник)"), true},
        {"cleared", QDateTime(), ru.toString(QDate::currentDate(), QStringLiteral("dd.MM.yyyy (dddd)")), false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.Name);
        // An invalid date in the table stands for "none set" and is passed on as zero, which
        // clears the date set by the case before. The panel does not change until UpdateWorkDate
        // is called.
        dm->SetCustomWorkDate(k.Set.isValid() ? QDateTimeToDateTime(k.Set) : TDateTime(0));
        window->UpdateWorkDate();
        EXPECT_EQ(date->Caption(), k.Text);
        EXPECT_EQ(date->palette().color(QPalette::WindowText), k.Red ? QColor(Qt::red) : normal);
    }
    dm->SetCustomWorkDate(TDateTime(0));
    window->resize(1200, 300);
    QApplication::processEvents();
    bvxtest::SaveShot(bar, QStringLiteral("bxbill_status_bar"));
}
