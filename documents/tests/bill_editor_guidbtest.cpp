// The document editor in bxBill over the demo database, logged in as the demo operator: a manual
// document made from a focused document with three entries, saved in one unit, registered and
// marked as sent with the date asked; a save that is refused leaves the editor open and the
// database as it was; the entries frame's rules; deleting a document that has a secondary
// document asks first; the creation protocol page; printing, the change protocol and the entries
// operations from the editor of a stored document. Each screen leaves its picture.
#include "data_module.h"
#include "main_window.h"

#include "bills/bill_dialogs.h"
#include "bills/bill_editor.h"
#include "bills/bills_list.h"
#include "bills/bills_search_params.h"

#include "base/global_config.h"
#include "containers/data_container.h"
#include "parameters/change_info.h"
#include "reports/multi_reports.h"
#include "ui/period_selector.h"
#include "ui/vst_wrapper.h"
#include "base/phisical_fields.h"
#include "base/message_sink.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
#include "shell/html_pages_viewer.h"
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
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Fixture that runs the real main window on a demo database and replaces its dialogs and questions
// with callbacks. It holds two connections: dm's, which the program works through, and c, which
// Sql uses to prepare data and check results. A check through c therefore sees what the program
// committed, not what it still holds in an open transaction.
class BillEditor : public ::testing::Test
{
protected:
    // The order matters: the private home is in place before the configuration is read, the
    // dictionary is loaded before connecting, and the window comes last, when the session is
    // ready. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // The demo data must hold a document under this contract: std::stoll throws when the query
        // gives no number.
        templateBill = std::stoll(scalar(c.get(), "select min(b.bill_id) from bills b join client_contracts cc using "
                                                  "(contract_id) where cc.export_code = 'CNT-2001'"));
        RegisterDocumentsClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // Parameters and features are static state shared by the tests in this process, so they
        // are reset for the new session.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        // Message boxes go to a sink instead of the screen, so a test does not wait for a click;
        // the tests read them back from Boxes::seen. The previous handler is kept for TearDown.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Takes things down in the reverse of SetUp: the handler, then the window, then the data
        // module whose connection the window works with, and the configuration last.
        SetMessageBoxHandler(oldHandler);
        window.reset();
        // dm is still null when SetUp stopped at its first check, so the clean-up of the session
        // depends on it.
        if (dm) {
            // A test that stopped in the middle of a save may leave a transaction open; it is
            // rolled back before the connection is freed.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    // Returns a single value as text. Statements that change data end in "returning" so that they
    // too give a value to read.
    QString Sql(const QString &ASql) { return QString::fromStdString(scalar(c.get(), ASql.toStdString())); }
    TframeBillsList *L() { return window->frameBills; }

    // Fills the entry dialog: entry type, a name, the sum and the VAT mode.
    static bool Fill(TfrmBillEntry &d, const QString &AName, const QString &ASum, bool AIncluded)
    {
        // The type is chosen before the name is set, because choosing a type puts its own name
        // into a field the user has not filled. Index 0 is the choice without a type, so 1 is the
        // first real one.
        d.cbEntryType->setCurrentIndex(1);
        d.edName->setText(AName);
        (AIncluded ? d.rbtWithNDS : d.rbtWithoutNDS)->setChecked(true);
        d.edSum->setText(ASum);
        QString error;
        // Callers get only success or failure; the error text is dropped here.
        return d.Apply(error);
    }

    // Members are destroyed in reverse order, so the temporary directory outlives the window and
    // the data module declared below it.
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    qint64 templateBill = 0;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
};

} // namespace

// Follows one document through the main window's own actions: creation, registration, the mark
// with a date and the state history. The later steps depend on the new document being the current
// one in the list.
TEST_F(BillEditor, AManualDocumentWithThreeEntriesIsSavedRegisteredAndMarkedShot)
{
    L()->AddBills({templateBill});
    ASSERT_NE(L()->CurrentBill(), nullptr);
    ASSERT_TRUE(window->acNewBill->isEnabled());
    qint64 made = 0;
    // This callback stands in for running the dialog: it receives the dialog already filled, acts
    // as the user and returns whether it was accepted. A dialog of another type counts as
    // cancelled.
    window->ExecDialog = [&](QDialog &ADialog) {
        auto *d = qobject_cast<TfrmBill *>(&ADialog);
        if (!d)
            return false;
        // The client, contract and service groups come from the focused document.
        EXPECT_FALSE(d->lbClient->text().isEmpty());
        EXPECT_FALSE(d->lbContract->text().isEmpty());
        EXPECT_FALSE(d->lbSrvGroup->text().isEmpty());
        EXPECT_TRUE(d->cbCurrency->isEnabled());
        d->cbCurrency->setCurrentIndex(d->cbCurrency->findData(QStringLiteral("RUB")));
        EXPECT_EQ(d->btnNds->text(), QStringLiteral("НДС (20%): Включенный"));
        // The VAT mode changes while the document has no entries.
        d->tbiNdsType2->trigger();
        EXPECT_EQ(d->btnNds->text(), QStringLiteral("НДС (20%): Добавленный"));
        // Counts the entries so that each call fills in different data. With 20% VAT, 100 with VAT
        // added gives 120.00 including 20.00, 120 with VAT included holds 20.00, and 15.5 with VAT
        // added gives 18.60 including 3.10.
        int shown = 0;
        d->frameEntries->ShowEntryDialog = [&](TfrmBillEntry &e) {
            const bool ok = shown == 0   ? Fill(e, QStringLiteral("Монтаж"), QStringLiteral("100"), false)
                            : shown == 1 ? Fill(e, QStringLiteral("Выезд"), QStringLiteral("120"), true)
                                         : Fill(e, QStringLiteral("Настройка"), QStringLiteral("15.5"), false);
            // One picture of the entry dialog is enough, so it is taken for the first entry only,
            // after the fields are filled.
            if (shown == 0) {
                e.show();
                QApplication::processEvents();
                bvxtest::SaveShot(&e, QStringLiteral("bxbill_entry_editor"));
            }
            ++shown;
            return ok;
        };
        EXPECT_TRUE(d->frameEntries->NewEntry(false));
        EXPECT_TRUE(d->frameEntries->NewEntry(false));
        EXPECT_TRUE(d->frameEntries->NewEntry(false));
        // Once the document has entries its currency is fixed.
        EXPECT_FALSE(d->cbCurrency->isEnabled());
        // 120.00 + 120.00 + 18.60 = 258.60. The text is put together with the locale's own decimal
        // point, so the check holds under different regional settings.
        EXPECT_EQ(d->frameEntries->lbTotalSum->text(), QLocale().toString(258) + QLocale().decimalPoint() + "60");
        d->edRemark->setText(QStringLiteral("T74 walk"));
        d->edDocNo->setText(QStringLiteral("2"));
        d->show();
        QApplication::processEvents();
        bvxtest::SaveShot(d, QStringLiteral("bxbill_document_editor"));
        bvxtest::SaveShot(d->frameEntries, QStringLiteral("bxbill_entries_list"));
        // No button is pressed, so the callback saves by itself. The id is read after Save, when
        // the document has one, and the result goes back to acNewBillExecute as the dialog's
        // answer.
        const bool saved = d->Save();
        made = d->BillID();
        return saved;
    };
    ASSERT_TRUE(window->acNewBillExecute());
    ASSERT_GT(made, 0);
    // The stored totals are the sums over the three entries, with VAT 20.00 + 20.00 + 3.10 =
    // 43.10. The last two parts are the manual flag and the number typed into edDocNo.
    EXPECT_EQ(Sql(QStringLiteral("select total_sum || '/' || nds_sum || '/' || is_manual || '/' || doc_no from bills "
                                 "where bill_id = %1").arg(made)),
              QStringLiteral("258.60/43.10/1/2"));
    // The names come back in the order the entries were added, which shows that sort_order was
    // stored along with them. The amounts include VAT whichever way the sum was entered.
    EXPECT_EQ(Sql(QStringLiteral("select string_agg(name || ':' || amount || ':' || nds_sum, ',' order by sort_order) "
                                 "from doc_entries where bill_id = %1").arg(made)),
              QStringLiteral("Монтаж:120.00:20.00,Выезд:120.00:20.00,Настройка:18.60:3.10"));
    // The save must have ended its transaction; otherwise the program's connection would carry it
    // into the next operation.
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
    // The new document is in the list, focused: it is registered, then marked as sent on a date.
    ASSERT_NE(L()->CurrentBill(), nullptr);
    EXPECT_EQ(L()->CurrentBill()->Id, made);
    window->ActionListUpdate();
    // Registration asks for a new registry.
    window->ExecDialog = [](QDialog &ADialog) { return ADialog.objectName() == QLatin1String("frmAddRegistry"); };
    // The callback accepts the registry dialog by its object name and refuses others, so an
    // unexpected dialog would make the registration fail.
    EXPECT_TRUE(window->acRegisterBillsExecute());
    EXPECT_TRUE(L()->CurrentBill()->StateCodes.contains(QStringLiteral("REGISTERED")));
    // A second registration of the same document is refused, as it already has the state.
    EXPECT_FALSE(window->acRegisterBillsExecute());
    window->ExecDialog = [&](QDialog &ADialog) {
        auto *d = qobject_cast<TfrmInputStateDate *>(&ADialog);
        if (!d)
            return false;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Поставить отметку \"Отправлен клиенту\""));
        // The chosen date must reach the database as the date of the mark, in create_dt, in place
        // of the current day.
        d->edDate->setDate(QDate(2026, 12, 15));
        d->show();
        QApplication::processEvents();
        bvxtest::SaveShot(d, QStringLiteral("bxbill_state_date"));
        return true;
    };
    // The states have changed since the last update, so the actions are brought up to date before
    // the next one is used.
    window->ActionListUpdate();
    EXPECT_TRUE(window->MarkBillsState(window->acSendToClient, 1, QStringLiteral("SENT"), QString(), true));
    EXPECT_EQ(Sql(QStringLiteral("select to_char(s.create_dt, 'YYYY-MM-DD') from bill_states s join bill_state_types t "
                                 "using (bill_state_type_id) where t.code = 'SENT' and s.bill_id = %1").arg(made)),
              QStringLiteral("2026-12-15"));
    EXPECT_TRUE(L()->CurrentBill()->States.contains(u'S'));
    // The editor's state history lists both marks with the operator who set them.
    TfrmBill d(window.get());
    // The editor is filled from the database again, so the history shows what was stored and not
    // what the first editor had in memory.
    d.Preload(TBillEdit::Load(CurrentDBConnection(), made), TBillEdit::Entries(CurrentDBConnection(), made));
    std::unique_ptr<QDialog> history = d.HistoryDialog();
    auto *grid = history->findChild<QTableWidget *>(QStringLiteral("vstStates"));
    ASSERT_NE(grid, nullptr);
    // The two rows are the registration and the sent mark. The row count is asserted first because
    // the cells read below would be null pointers in a shorter grid.
    ASSERT_EQ(grid->rowCount(), 2);
    // The user picks a date without a time, so the mark is shown at midnight.
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("15.12.2026 00:00:00"));
    EXPECT_FALSE(grid->item(1, 2)->text().isEmpty());
}

TEST_F(BillEditor, ARefusedSaveKeepsTheEditorOpenAndTheDatabaseAsItWas)
{
    const QString bills = Sql(QStringLiteral("select count(*) from bills"));
    // The list of seen boxes is static and outlives a test, so it is emptied before its last
    // element is examined.
    bvxtest::Boxes::seen.clear();
    TfrmBill d(window.get());
    // With no source document there is nothing to take a client from, which is the state the
    // refusals below rely on.
    TBillEdit::THeader h = TBillEdit::NewDocument(nullptr, QDate(2026, 12, 20));
    d.Preload(h, {});
    // No client yet: no VAT, and no entry without a currency.
    EXPECT_EQ(d.btnNds->text(), QStringLiteral("Без НДС"));
    EXPECT_FALSE(d.btnNds->isEnabled());
    // Without a currency NewEntry reports the refusal by an exception, unlike on a correction
    // document, where it returns false.
    EXPECT_THROW(d.frameEntries->NewEntry(false), std::exception);
    // The refusal comes as a message box plus a false result. Saved() stays false, and the
    // unchanged count, read through the other connection, shows that no row was written.
    EXPECT_FALSE(d.Save());
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("Укажите Клиента")));
    EXPECT_FALSE(d.Saved());
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from bills")), bills);
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
}

// Works on the frame alone, without the editor around it, so the rules are checked on entries
// built by hand.
TEST_F(BillEditor, TheEntriesFrameHidesZeroEntriesCountsThemAndMovesOnlyWhatMoved)
{
    TframeBillEntries f;
    TBillEdit::THeader h;
    h.Currency = QStringLiteral("RUB");
    f.Preinit(h, false);
    // Each entry starts with the same total in both currencies; the last one is then changed
    // before SetEntries, so that the two sets of totals differ.
    QList<TBillEdit::TEntry> e(4);
    const char *totals[] = {"10", "0", "30", "-5"};
    for (int i = 0; i < 4; ++i) {
        e[i].Name = QStringLiteral("E%1").arg(i + 1);
        e[i].SortOrder = i + 1;
        e[i].Total = e[i].TotalC = QString::fromLatin1(totals[i]);
        e[i].Nds = e[i].NdsC = QStringLiteral("0");
    }
    e[3].Total = QStringLiteral("-10"); // the services' currency differs
    f.SetEntries(e);
    // The second entry has a zero total and gets no row, yet it stays in the list and takes part
    // in the order.
    EXPECT_EQ(f.vstEntries->rowCount(), 3);
    // Sums are whole numbers in ten-thousandths: 10 + 0 + 30 - 5 = 35 gives 350000. In the
    // services' currency the last entry is -10, so 30 gives 300000.
    EXPECT_EQ(f.CalculateTotals(TframeBillEntries::smBillCurr).TotalSum, 350000);
    EXPECT_EQ(f.CalculateTotals(TframeBillEntries::smSrvCurr).TotalSum, 300000);
    f.SetShowEmpty(true);
    EXPECT_EQ(f.vstEntries->rowCount(), 4);
    // Up on the first is off; the third moved up swaps places with the second only.
    f.SetCurrentIndex(0);
    EXPECT_FALSE(f.acUp->isEnabled());
    // The index now counts the zero entry too, as hidden entries are shown, so 2 is the entry with
    // SortOrder 3.
    f.SetCurrentIndex(2);
    ASSERT_TRUE(f.MoveEntry(-1));
    QList<qint64> order;
    for (const TBillEdit::TEntry &x : f.Entries())
        order << x.SortOrder;
    // Entries() keeps its sequence and only the SortOrder values change: the third entry gets 2
    // and the second gets 3, while the first and the fourth keep theirs.
    EXPECT_EQ(order, (QList<qint64>{1, 3, 2, 4}));
    // The moved entry stays current, so moving it down undoes the first move and restores 1, 2, 3,
    // 4.
    ASSERT_TRUE(f.MoveEntry(1));
    order.clear();
    for (const TBillEdit::TEntry &x : f.Entries())
        order << x.SortOrder;
    EXPECT_EQ(order, (QList<qint64>{1, 2, 3, 4}));
    // With acSortOrder off, moving is not available even for an entry that has others above it.
    f.acSortOrder->setChecked(false);
    f.SetCurrentIndex(2);
    EXPECT_FALSE(f.acUp->isEnabled());
    // A correction document changes entries only by their value.
    TframeBillEntries corr;
    // The second argument makes the frame one of a correction document. The entries are the same
    // as above, so the differences below come from that flag alone.
    corr.Preinit(h, true);
    corr.SetEntries(e);
    corr.SetCurrentIndex(0);
    EXPECT_FALSE(corr.acNew->isEnabled());
    EXPECT_FALSE(corr.acEdit->isEnabled());
    EXPECT_FALSE(corr.acDelete->isEnabled());
    EXPECT_FALSE(corr.acUp->isVisible());
    EXPECT_TRUE(corr.acChangeValue->isEnabled());
    EXPECT_FALSE(corr.NewEntry(false));
}

// Uses one entry in a foreign currency and one in the document's own, so that a column filled from
// the wrong set of sums would show a different number.
TEST_F(BillEditor, TheEntriesGridShowsTheSumsInBothCurrenciesSideBySide)
{
    TframeBillEntries f;
    TBillEdit::THeader h;
    h.Currency = QStringLiteral("RUB");
    f.Preinit(h, false);
    // 10.00 USD with 1.67 VAT at 92.50: 925.00 and 154.17 in the document's roubles.
    TBillEdit::TEntry usd;
    usd.Name = QStringLiteral("Канал связи");
    usd.Currency = QStringLiteral("USD");
    usd.Total = QStringLiteral("10");
    usd.Nds = QStringLiteral("1.67");
    usd.TotalC = QStringLiteral("925");
    usd.NdsC = QStringLiteral("154.17");
    usd.Rate = QStringLiteral("92.5");
    usd.RateDt = QDate(2026, 12, 1);
    usd.EntryType = QStringLiteral("Услуги");
    usd.ValueSum = QStringLiteral("2");
    usd.ValueName = QStringLiteral("мес.");
    // The second entry copies the first, so the type, the quantity and the rate date are equal in
    // both rows; only the fields set below differ.
    TBillEdit::TEntry rub = usd;
    rub.Name = QStringLiteral("Скидка");
    rub.Currency = QStringLiteral("RUB");
    rub.Total = rub.TotalC = QStringLiteral("-100");
    rub.Nds = rub.NdsC = QStringLiteral("-16.67");
    rub.Rate = QStringLiteral("1");
    f.SetEntries({usd, rub});
    // Finds a column by its caption, starting at AFrom, so the test does not depend on column
    // positions. A missing caption gives -1, which cell turns into a readable text instead of
    // reading a null item.
    const auto column = [&](const QString &ACaption, int AFrom = 0) {
        for (int c = AFrom; c < f.vstEntries->columnCount(); ++c)
            if (f.vstEntries->horizontalHeaderItem(c)->text() == ACaption)
                return c;
        return -1;
    };
    // The expected sums are written with a point and converted to the locale's decimal separator,
    // as the frame shows them.
    const auto m = [](QString A) { return A.replace(u'.', QLocale().decimalPoint()); };
    const auto cell = [&](int ARow, int ACol) { return ACol < 0 ? QStringLiteral("<no column>") : f.vstEntries->item(ARow, ACol)->text(); };
    const int sum = column(QStringLiteral("Сумма б/НДС")), sumC = column(QStringLiteral("Сумма б/НДС (с)"));
    // The caption "Валюта" occurs twice, so the second search starts just behind the first hit:
    // first the services' currency, then the document's.
    const int cur = column(QStringLiteral("Валюта")), curC = column(QStringLiteral("Валюта"), cur + 1);
    // These must hold before the header items are used, since a column of -1 would give a null
    // pointer.
    ASSERT_GE(sum, 0);
    ASSERT_GE(sumC, 0);
    EXPECT_EQ(f.vstEntries->horizontalHeaderItem(sum)->toolTip(), QStringLiteral("в валюте операц. счета"));
    EXPECT_EQ(f.vstEntries->horizontalHeaderItem(sumC)->toolTip(), QStringLiteral("в валюте счета"));
    // The sums without VAT are derived: 10.00 - 1.67 = 8.33, 925.00 - 154.17 = 770.83 and -100.00
    // + 16.67 = -83.33. For the entry in roubles both sets are equal, as its rate is 1.
    const struct {
        const char *Caption;
        QString First, Second;
    } rows[] = {
        {"Сумма б/НДС", m("8.33"), m("-83.33")},      {"НДС", m("1.67"), m("-16.67")},
        {"Сумма", m("10.00"), m("-100.00")},          {"Сумма б/НДС (с)", m("770.83"), m("-83.33")},
        {"НДС (с)", m("154.17"), m("-16.67")},        {"Сумма (с)", m("925.00"), m("-100.00")},
        {"Курс", "92.5", "1"},                        {"Дата курса", "01.12.2026", "01.12.2026"},
        {"Тип статьи", "Услуги", "Услуги"},           {"Кол-во", "2", "2"},
    };
    // Inside this loop c is a column number and hides the fixture's connection of the same name.
    for (const auto &r : rows) {
        const int c = column(QString::fromUtf8(r.Caption));
        EXPECT_EQ(cell(0, c), r.First) << r.Caption;
        EXPECT_EQ(cell(1, c), r.Second) << r.Caption;
    }
    EXPECT_EQ(cell(0, cur), QStringLiteral("USD"));
    EXPECT_EQ(cell(0, curC), QStringLiteral("RUB"));
    // The totals are in the document's currency; switching the mode keeps both sets in the grid.
    EXPECT_EQ(f.lbTotalSum->text(), m("825.00"));
    // The totals add the two rows: 770.83 - 83.33 = 687.50 without VAT, 154.17 - 16.67 = 137.50 of
    // VAT, and 925.00 - 100.00 = 825.00 together.
    EXPECT_EQ(f.lbTotal->text(), m("687.50"));
    EXPECT_EQ(f.lbTotalNds->text(), m("137.50"));
    // The mode decides which set the totals use; the cells of both sets keep their values.
    f.SetCalcMode(TframeBillEntries::smSrvCurr);
    EXPECT_EQ(cell(0, sumC), m("770.83"));
    EXPECT_EQ(cell(0, sum), m("8.33"));
    // 10.00 USD and -100.00 RUB have no sum of their own: the services' totals stay empty.
    for (QLabel *l : {f.lbTotal, f.lbTotalNds, f.lbTotalSum}) {
        EXPECT_EQ(l->text(), QStringLiteral("—"));
        EXPECT_EQ(l->toolTip(), QStringLiteral("Статьи в разных валютах: итог не складывается"));
    }
    // Back in the document's currency the sums can be added again, so the total returns and its
    // explaining tooltip has to go.
    f.SetCalcMode(TframeBillEntries::smBillCurr);
    EXPECT_EQ(f.lbTotalSum->text(), m("825.00"));
    EXPECT_TRUE(f.lbTotalSum->toolTip().isEmpty());
    f.resize(1100, 260);
    bvxtest::SaveShot(&f, QStringLiteral("bxbill_entries_two_currencies"));
}

TEST_F(BillEditor, ABilledEntryChangesOnlyItsNameQuantityUnitAndServiceType)
{
    TBillEdit::THeader h;
    h.Currency = QStringLiteral("RUB");
    TBillEdit::TEntry e;
    // An id and IsManual = false make this an entry produced by billing and already stored, which
    // is what locks the type, the VAT mode and the sum.
    e.Id = 5;
    e.IsManual = false;
    e.Name = QStringLiteral("Абонентская плата");
    e.Total = e.TotalC = QStringLiteral("120");
    e.Nds = e.NdsC = QStringLiteral("20");
    TfrmBillEntry d;
    d.Preload(h, e, TBillEdit::EntryTypes(CurrentDBConnection()), {}, false, 200000);
    EXPECT_FALSE(d.cbEntryType->isEnabled());
    EXPECT_FALSE(d.rbtWithNDS->isEnabled());
    // The dialog is not shown here, so isVisible would be false for any child; isHidden tells that
    // the field itself was hidden.
    EXPECT_TRUE(d.edSum->isHidden());
    d.edName->setText(QStringLiteral("Абонентская плата за декабрь"));
    QString error;
    ASSERT_TRUE(d.Apply(error));
    EXPECT_TRUE(d.Entry().IsModified);
    // The total is still the text "120" as it was given, not "120.00": Apply has not recalculated
    // a sum the user cannot edit.
    EXPECT_EQ(d.Entry().Total, QStringLiteral("120"));
    // A document without VAT: the included mode is off and no VAT is computed.
    TBillEdit::TEntry n;
    TfrmBillEntry free;
    free.Preload(h, n, {}, {}, true, 200000);
    EXPECT_FALSE(free.rbtWithNDS->isEnabled());
    free.edName->setText(QStringLiteral("Без НДС"));
    free.edSum->setText(QStringLiteral("100"));
    ASSERT_TRUE(free.Apply(error));
    // The sum is entered as 100 and comes back with two decimals, and the VAT is an explicit 0.00
    // and not an empty text.
    EXPECT_EQ(free.Entry().Nds, QStringLiteral("0.00"));
    EXPECT_EQ(free.Entry().TotalC, QStringLiteral("100.00"));
    // A rate that is no number is refused.
    free.edRate->setText(QStringLiteral("x"));
    // The same dialog passed a moment ago, so the bad rate alone causes the refusal.
    EXPECT_FALSE(free.Apply(error));
    EXPECT_EQ(error, QStringLiteral("Неверный курс!"));
}

TEST_F(BillEditor, DeletingADocumentWithASecondaryDocumentAsksAndCancelKeepsBothShot)
{
    // Creates both documents in one statement and returns their ids as "parent,child". The limit
    // of 1 is needed because a contract with several service groups would otherwise give several
    // documents.
    const QString made = Sql(QStringLiteral(
        "with p as (select bvx_bill_edit.save_bill(null, cc.client_id, cc.contract_id, sg.service_group_id, null, 201, null, "
        "'RUB', null, null, 'T74 parent', null, null, timestamp '2026-12-01', null, null, 1, '[]') id "
        "from client_contracts cc join service_groups sg using (contract_id) where cc.export_code = 'CNT-2001' limit 1), "
        "k as (select bvx_bill_edit.save_bill(null, cc.client_id, cc.contract_id, sg.service_group_id, null, 201, null, "
        "'RUB', null, null, 'T74 child', null, null, timestamp '2026-12-01', null, null, 1, '[]') id "
        "from client_contracts cc join service_groups sg using (contract_id) where cc.export_code = 'CNT-2001' limit 1) "
        "select p.id || ',' || k.id from p, k"));
    const qint64 parent = made.section(u',', 0, 0).toLongLong(), child = made.section(u',', 1, 1).toLongLong();
    // The child is in bill_id and the document it depends on in ref_bill_id; swapped, the parent
    // would have no secondary document and no list would appear.
    Sql(QStringLiteral("insert into bill_refs (bill_id, ref_bill_id) values (%1, %2) returning 1").arg(child).arg(parent));
    L()->AddBills({parent});
    window->ActionListUpdate();
    QStringList asked;
    // The question is answered with yes, so whatever stops the deletion must come from the list
    // that follows.
    window->Confirm = [&](const QString &AText) {
        asked << AText;
        return true;
    };
    bool problemShown = false;
    window->ExecDialog = [&](QDialog &ADialog) {
        auto *d = qobject_cast<TfrmBillsTemp *>(&ADialog);
        if (!d)
            return false;
        problemShown = true;
        // The list holds the one document that cannot go by itself. Deleting together with
        // secondary documents is not available in this first list.
        EXPECT_EQ(d->vstBills->rowCount(), 1);
        EXPECT_TRUE(d->chbShowProblemAfter->isChecked());
        EXPECT_FALSE(d->chbProcessWithRefs->isEnabled());
        d->show();
        QApplication::processEvents();
        bvxtest::SaveShot(d, QStringLiteral("bxbill_bills_with_children"));
        return false;
    };
    // Cancelling the list makes the whole action report false.
    EXPECT_FALSE(window->acDelBillExecute());
    EXPECT_TRUE(problemShown);
    // One document is confirmed by a single question; the second, stronger one belongs to deleting
    // several.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Удалить документ # ")));
    // Both rows are still there, so the refusal came before anything was deleted.
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from bills where bill_id in (%1, %2)").arg(parent).arg(child)),
              QStringLiteral("2"));
}

// The plain list of changed documents offers none of the deletion's choices; the problem lists
// keep their title and their Cancel.
TEST_F(BillEditor, TheDocumentListsTitleEachModeAndOfferOnlyItsChoices)
{
    // One empty row is enough, as the test looks at the titles and controls and not at the
    // documents' data.
    const QList<TBillEdit::TProblem> rows{TBillEdit::TProblem{}};
    const struct {
        TfrmBillsTemp::TBTAction Action;
        const char *Title;
        bool Choices;
    } cases[] = {{TfrmBillsTemp::btaNone, "Измененные счета", false},
                 {TfrmBillsTemp::btaViewProblem, "Счета с дочерними документами", true},
                 {TfrmBillsTemp::btaProcessProblem, "Счета с дочерними документами", true}};
    for (const auto &c : cases) {
        TfrmBillsTemp d(c.Action, rows);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.Title));
        // The dialogs are not shown, so visibility is asked relative to the dialog: isVisibleTo
        // tells whether the control would appear with it.
        EXPECT_EQ(d.chbShowProblemAfter->isVisibleTo(&d), c.Choices) << c.Title;
        EXPECT_EQ(d.chbProcessWithRefs->isVisibleTo(&d), c.Choices) << c.Title;
        EXPECT_EQ(d.lbMsg->isVisibleTo(&d), c.Choices) << c.Title;
        auto *box = d.findChild<QDialogButtonBox *>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->button(QDialogButtonBox::Cancel) != nullptr, c.Choices) << c.Title;
        EXPECT_EQ(d.vstBills->rowCount(), 1);
    }
}

TEST_F(BillEditor, TheCreationProtocolOfADocumentShot)
{
    // The rows cover two jobs and two levels. The angle brackets and the line break in the texts
    // are there for the conversion to HTML.
    Sql(QStringLiteral("insert into event_log_bills (job_id, bill_id, event_level, description) values "
                       "(7401, %1, '0', 'Создан документ \"Счёт\" на сумму 1200.00'), "
                       "(7401, %1, '0', 'Статья <Абонентская плата>'), "
                       "(7402, %1, '1', 'Нет начислений\r\nза период') returning 1").arg(templateBill));
    const QList<TBillEdit::TLogRow> rows = TBillEdit::EventLog(CurrentDBConnection(), templateBill);
    // The count is exact, so it holds only if the document had no protocol rows before this
    // insert.
    ASSERT_EQ(rows.size(), 3);
    TfrmCreationProtocol d(TBillEdit::CreationProtocolHTML(rows, true, &TfrmCreationProtocol::LevelImage), window.get());
    // The viewer returns plain text, and the brackets survive only if they were escaped. Left as
    // they are, they would be taken for a tag and the name would disappear.
    EXPECT_TRUE(d.Viewer->toPlainText().contains(QStringLiteral("Статья <Абонентская плата>")));
    d.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&d, QStringLiteral("bxbill_creation_protocol"));
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
}

// Needs a stored document with a known total, so it saves one of 50 first and then changes it in
// the editor without saving.
TEST_F(BillEditor, CancellingChangedTotalsAsksAndNoLeavesTheDocumentAsStored)
{
    TbuDBConnection *db = CurrentDBConnection();
    const TBillEdit::THeader t = TBillEdit::Load(db, templateBill);
    // The template supplies what a valid document needs, such as the client, and the result is
    // saved as a new document, so the template itself stays untouched.
    TBillEdit::THeader h = TBillEdit::NewDocument(&t, QDate(2026, 12, 20));
    h.Currency = QStringLiteral("RUB");
    TBillEdit::TEntry e;
    e.Name = QStringLiteral("Первая");
    e.Total = e.TotalC = QStringLiteral("50");
    const qint64 id = TBillEdit::Save(db, h, {e});
    TfrmBill d(window.get());
    d.Preload(TBillEdit::Load(db, id), TBillEdit::Entries(db, id));
    d.show();
    // The second entry adds 10 and the VAT on top, if there is any, so the total in the editor
    // differs from the stored 50 and closing must ask.
    d.frameEntries->ShowEntryDialog = [](TfrmBillEntry &x) { return Fill(x, QStringLiteral("Вторая"), QStringLiteral("10"), false); };
    ASSERT_TRUE(d.frameEntries->NewEntry(false));
    QStringList asked;
    int answer = IDCANCEL;
    // The callback reads answer by reference, so the same one gives Cancel on the first attempt
    // and No on the second.
    d.Question = [&](const QString &AText) {
        asked << AText;
        return answer;
    };
    // The dialog was shown before, so isVisible tells whether reject closed it: after Cancel it is
    // still open.
    d.reject();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("Изменились итоговые суммы. Сохранить изменения?"));
    answer = IDNO;
    d.reject();
    EXPECT_FALSE(d.isVisible());
    // After No the stored document has its old total and its single entry; the added one existed
    // only in the editor.
    EXPECT_EQ(Sql(QStringLiteral("select total_sum || '/' || (select count(*) from doc_entries where bill_id = %1) "
                                 "from bills where bill_id = %1").arg(id)),
              QStringLiteral("50/1"));
}

TEST_F(BillEditor, SeveralDocumentsAskTwiceAndTheSecondListDeletesWithTheSecondaryDocuments)
{
    TbuDBConnection *db = CurrentDBConnection();
    const TBillEdit::THeader t = TBillEdit::Load(db, templateBill);
    TBillEdit::THeader h = TBillEdit::NewDocument(&t, QDate(2026, 12, 20));
    h.Currency = QStringLiteral("RUB");
    // The same header is saved three times and gives three separate documents. The parent has a
    // secondary document, the lone one has none, so one deletion meets both cases.
    const qint64 parent = TBillEdit::Save(db, h, {}), child = TBillEdit::Save(db, h, {}), lone = TBillEdit::Save(db, h, {});
    Sql(QStringLiteral("insert into bill_refs (bill_id, ref_bill_id) values (%1, %2) returning 1").arg(child).arg(parent));
    const auto count = [&] {
        return Sql(QStringLiteral("select count(*) from bills where bill_id in (%1, %2, %3)").arg(parent).arg(child).arg(lone));
    };
    // The child is not in the list, so the user selects two documents and it can be reached only
    // through its parent.
    L()->AddBills({parent, lone});
    window->ActionListUpdate();
    // No at "Вы АБСОЛЮТНО уверены?" deletes nothing.
    QStringList asked;
    // Answers yes to the first question and no to the second, because the text is added to the
    // list before its size is compared.
    window->Confirm = [&](const QString &AText) {
        asked << AText;
        return asked.size() == 1;
    };
    EXPECT_FALSE(window->acDelBillExecute());
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Удалить документы (2)?"), QStringLiteral("Вы АБСОЛЮТНО уверены?")}));
    EXPECT_EQ(count(), QStringLiteral("3"));

    // Yes twice: the lone document goes, the parent is offered again and goes with its child.
    window->Confirm = [](const QString &) { return true; };
    QList<TfrmBillsTemp::TBTAction> shown;
    window->ExecDialog = [&](QDialog &ADialog) {
        auto *d = qobject_cast<TfrmBillsTemp *>(&ADialog);
        if (!d)
            return false;
        // The two lists are told apart by the check box, which is enabled only in the one that can
        // process documents together with their secondary ones.
        shown << (d->chbProcessWithRefs->isEnabled() ? TfrmBillsTemp::btaProcessProblem : TfrmBillsTemp::btaViewProblem);
        // In the second list both steps are needed: the option is turned on and the documents to
        // delete are selected.
        if (d->chbProcessWithRefs->isEnabled()) {
            d->chbProcessWithRefs->setChecked(true);
            d->vstBills->selectAll();
        }
        return true;
    };
    EXPECT_TRUE(window->acDelBillExecute());
    // The order shows the flow: the first list warns about the parent, and the second, after the
    // others are deleted, offers it again.
    EXPECT_EQ(shown, (QList<TfrmBillsTemp::TBTAction>{TfrmBillsTemp::btaViewProblem, TfrmBillsTemp::btaProcessProblem}));
    // The count includes the child, so it was deleted with its parent although it was never in the
    // list.
    EXPECT_EQ(count(), QStringLiteral("0"));
    EXPECT_TRUE(L()->ShownIds().isEmpty() || !L()->ShownIds().contains(parent));
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
}

TEST_F(BillEditor, AnotherEntryTypeReplacesOnlyANameTheUserDidNotType)
{
    TBillEdit::THeader h;
    h.Currency = QStringLiteral("RUB");
    TfrmBillEntry d;
    d.Preload(h, TBillEdit::TEntry(), TBillEdit::EntryTypes(CurrentDBConnection()), {}, false, 200000);
    // Three items are the choice without a type and two real types, the least that allows
    // switching from one to the other.
    ASSERT_GE(d.cbEntryType->count(), 3);
    d.cbEntryType->setCurrentIndex(1);
    EXPECT_EQ(d.edName->text(), d.cbEntryType->itemText(1));
    // The name still equals the one put in by the previous type, so it may be replaced.
    d.cbEntryType->setCurrentIndex(2);
    EXPECT_EQ(d.edName->text(), d.cbEntryType->itemText(2));
    // setText does not emit textEdited, so the dialog has to recognise the user's name by other
    // means than that signal.
    d.edName->setText(QStringLiteral("Своё имя"));
    d.cbEntryType->setCurrentIndex(1);
    EXPECT_EQ(d.edName->text(), QStringLiteral("Своё имя"));
    // Without an entry type no service type is offered.
    d.cbEntryType->setCurrentIndex(0);
    EXPECT_FALSE(d.cbServiceType->isEnabled());
}

TEST_F(BillEditor, TheSumByServicesAndTheContractInformationOfTheFocusedDocumentShot)
{
    // The template document bills one charge of its own for this check.
    const QString service = Sql(QStringLiteral("select min(s.service_id) from services s join bills b on "
                                               "b.service_group_id = s.service_group_id where b.bill_id = %1")
                                    .arg(templateBill));
    ASSERT_FALSE(service.isEmpty());
    // The charge belongs to the document but to none of its entries, which is the condition the
    // expected sum below uses as well. Its id is kept for removing it.
    const QString charge = Sql(QStringLiteral("insert into soper (service_id, oper_dt, oper_kind, amount, bill_id) values "
                                              "(%1, '2026-11-05', 'M', 7.125, %2) returning soper_id")
                                   .arg(service)
                                   .arg(templateBill));
    L()->AddBills({templateBill});
    window->ActionListUpdate();
    ASSERT_TRUE(window->acByServices->isEnabled());
    ASSERT_TRUE(window->acContractInfo->isEnabled());
    QStringList sums, contracts;
    // One callback serves both dialogs and tells them apart by the object name of a widget inside.
    // It returns false, so neither dialog counts as accepted.
    window->ExecDialog = [&](QDialog &ADialog) {
        if (auto *t = ADialog.findChild<QTableWidget *>(QStringLiteral("vstBillServices"))) {
            for (int i = 0; i < t->rowCount(); ++i)
                sums << t->item(i, 2)->text();
            ADialog.show();
            QApplication::processEvents();
            bvxtest::SaveShot(&ADialog, QStringLiteral("bxbill_sum_by_services"));
        }
        if (auto *cb = ADialog.findChild<QComboBox *>(QStringLiteral("cbContract")))
            contracts << cb->currentData().toString();
        return false;
    };
    window->acByServicesExecute();
    window->acContractInfoExecute();
    // A row sums up the services of one type and currency, so the expected value joins the
    // charge's service to the others like it. It is read while the added charge still exists.
    const QString expected = Sql(QStringLiteral("select sum(o.amount)::text from soper o join services s using (service_id) "
                                                "join services x on x.service_type_id = s.service_type_id and x.currency = "
                                                "s.currency where x.service_id = %1 and o.bill_id = %2 and o.bill_entry_id is null")
                                     .arg(service)
                                     .arg(templateBill));
    // The charge is removed before the checks, so the document is back as it was whatever they
    // find.
    Sql(QStringLiteral("delete from soper where soper_id = %1 returning soper_id").arg(charge));
    // The grid is compared as text with the sum from the database, and an amount such as 7.125
    // must keep its third decimal.
    EXPECT_TRUE(sums.contains(expected)) << sums.join(u' ').toStdString() << " / " << expected.toStdString();
    EXPECT_EQ(contracts, QStringList{Sql(QStringLiteral("select contract_id from bills where bill_id = %1").arg(templateBill))});
}

TEST_F(BillEditor, AStoredDocumentPrintsFromItsEditorShowsItsChangesAndItsChargedEntriesOperationsShot)
{
    // A new document has nothing stored to print, protocol or look up yet.
    {
        // The inner block ends the life of this editor before the stored document is opened.
        TfrmBill fresh(window.get());
        window->SetupEditor(fresh);
        fresh.Preload(TBillEdit::NewDocument(nullptr, QDate(2024, 3, 1)), {});
        for (QAction *a : {fresh.acPrintPreview, fresh.acPrint, fresh.acProtocol, fresh.acHistory})
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
    TbuDBConnection *db = CurrentDBConnection();
    // The number of printed marks is taken beforehand, as the demo document may already have some;
    // the test compares and does not expect zero.
    const QString printed = Sql(QStringLiteral("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) "
                                               "where t.code = 'PRINTED' and s.bill_id = %1").arg(templateBill));
    TfrmBill d(window.get());
    // The window connects the editor to its printing here, which is why ShowPack below is called
    // when the editor's actions are triggered.
    window->SetupEditor(d);
    d.Preload(TBillEdit::Load(db, templateBill), TBillEdit::Entries(db, templateBill));
    ASSERT_TRUE(d.acPrint->isEnabled());

    // Preview and print hand the one document to its printed forms; neither marks it printed.
    QList<bool> shown;
    int pages = 0;
    // The answer depends on the kind: false for a preview and true for printing. Even after a
    // print reported as done, the number of printed marks must stay the same.
    window->ShowPack = [&](TMultiReports &APack, bool APreview) {
        shown << APreview;
        pages = APack.Pages().Count();
        return !APreview;
    };
    d.acPrintPreview->trigger();
    d.acPrint->trigger();
    EXPECT_EQ(shown, (QList<bool>{true, false}));
    // The forms must have pages; the two calls alone would also pass with an empty pack.
    EXPECT_GT(pages, 0);
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) "
                                 "where t.code = 'PRINTED' and s.bill_id = %1").arg(templateBill)),
              printed);

    // A changed remark is saved and shows in the document's change protocol with both values.
    const QString before = Sql(QStringLiteral("select coalesce(remark, '') from bills where bill_id = %1").arg(templateBill));
    d.edRemark->setText(QStringLiteral("Исправлено по звонку клиента"));
    ASSERT_TRUE(d.Save());
    // A second editor loads the saved state, so the protocol belongs to the document as it now
    // stands in the database.
    TfrmBill again(window.get());
    again.Preload(TBillEdit::Load(db, templateBill), TBillEdit::Entries(db, templateBill));
    ASSERT_TRUE(again.acProtocol->isEnabled());
    std::unique_ptr<QDialog> protocol = again.ProtocolDialog();
    ASSERT_NE(protocol, nullptr);
    auto *frame = protocol->findChild<TframeChangeInfo *>();
    ASSERT_NE(frame, nullptr);
    // The period is set before the frame is opened and refreshed, so that the query uses it.
    frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    frame->Open();
    frame->Refresh();
    QStringList changes;
    TbuDataContainer *h = frame->Container();
    // Turns each change into one line, "field: old -> new", so it can be compared as a whole and
    // printed when a check fails.
    for (TbuRecord r : *h->Records())
        changes << h->FieldByName(u"field_name_out")->AsString(r) + QStringLiteral(": ") + h->FieldByName(u"pre_value")->AsString(r)
                       + QStringLiteral(" -> ") + h->FieldByName(u"new_value")->AsString(r);
    EXPECT_TRUE(changes.contains(QStringLiteral("Примечание: %1 -> Исправлено по звонку клиента").arg(before)))
        << changes.join(u'\n').toStdString();
    // A document of the billing run keeps its total when only its remark changed.
    EXPECT_EQ(changes.size(), 1) << changes.join(u'\n').toStdString();
    protocol->show();
    QApplication::processEvents();
    bvxtest::SaveShot(protocol.get(), QStringLiteral("bxbill_document_change_protocol"));
    // The protocol is closed before the test goes on to another document.
    protocol.reset();

    // The operations of an entry: only charged entries have them, and the journal gets their ids.
    const qint64 chargedBill = std::stoll(scalar(c.get(), "select min(bill_id) from doc_entries where is_manual = 0"));
    TfrmBill withCharges(window.get());
    withCharges.Preload(TBillEdit::Load(db, chargedBill), TBillEdit::Entries(db, chargedBill));
    TframeBillEntries *f = withCharges.frameEntries;
    // Collects the entries that come from charges: not manual and already stored, so with an id
    // above 0.
    QList<qint64> charged;
    for (const TBillEdit::TEntry &e : f->Entries())
        if (!e.IsManual && e.Id > 0)
            charged << e.Id;
    // Without this the loop below could pass without having opened the operations even once.
    ASSERT_FALSE(charged.isEmpty());
    QList<qint64> asked;
    // Stands in for the journal and remembers the ids it would have been opened with.
    f->ShowSOper = [&](const QList<qint64> &AIds) { asked = AIds; };
    for (int i = 0; i < f->Entries().size(); ++i) {
        f->SetCurrentIndex(i);
        const TBillEdit::TEntry &e = f->Entries()[i];
        EXPECT_EQ(f->acSOper->isEnabled(), !e.IsManual && e.Id > 0) << e.Name.toStdString();
        if (f->acSOper->isEnabled()) {
            f->acSOper->trigger();
            // The action must pass the id of the current entry alone, not those of the other
            // charged entries.
            EXPECT_EQ(asked, QList<qint64>{e.Id});
        }
    }
}

// A new document made in January from a November bill: its basis names January, it takes the
// next number of its type on saving, and its printed form names the supplier with its bank and
// the VAT. A query that finds nothing says so.
TEST_F(BillEditor, ANewDocumentIsNumberedNamesItsMonthAndPrintsTheSupplierAndVat)
{
    // The source is picked by period and by the wording of its basis, because the test follows how
    // that month's name changes in the new document.
    const qint64 november = std::stoll(scalar(c.get(), "select min(bill_id) from bills where begin_date = '2026-11-01' "
                                                       "and bill_base = 'Услуги связи за ноябрь 2026 г.'"));
    // Moves the program's working date to January 2027, so the result does not depend on the day
    // the test is run.
    dm->SetCustomWorkDate(QDateTimeToDateTime(QDateTime(QDate(2027, 1, 12), QTime(10, 0))));
    L()->AddBills({november});
    ASSERT_EQ(L()->CurrentBill()->Id, november);
    QString base;
    qint64 made = 0;
    window->ExecDialog = [&](QDialog &ADialog) {
        auto *d = qobject_cast<TfrmBill *>(&ADialog);
        if (!d)
            return false;
        base = d->edBase->text();
        // The number is still empty in the open editor; it is assigned by saving, so a cancelled
        // document uses none.
        EXPECT_TRUE(d->edNumber->text().isEmpty());
        d->frameEntries->ShowEntryDialog = [&](TfrmBillEntry &e) { return Fill(e, QStringLiteral("Монтаж"), QStringLiteral("120"), true); };
        EXPECT_TRUE(d->frameEntries->NewEntry(false));
        const bool saved = d->Save();
        made = d->BillID();
        return saved;
    };
    // Boxes left by earlier steps are cleared, so the check below speaks for the creation alone.
    bvxtest::Boxes::seen.clear();
    ASSERT_TRUE(window->acNewBillExecute());
    ASSERT_GT(made, 0);
    EXPECT_TRUE(bvxtest::Boxes::seen.empty());
    // The month and the year both move: November 2026 in the source becomes January 2027, taken
    // from the working date.
    EXPECT_EQ(base.toStdString(), "Услуги связи за январь 2027 г.");
    const QString number = Sql(QStringLiteral("select coalesce(bill_number, '') from bills where bill_id = %1").arg(made));
    const QString prefix = Sql(QStringLiteral("select n.prefix from numerators n join bills b on b.doc_type_id = n.doc_type_id "
                                              "where n.obj_type = 2 and b.bill_id = %1").arg(made));
    // Each text starts with an empty prefix, so without this check the next one would prove
    // nothing.
    ASSERT_FALSE(prefix.isEmpty());
    EXPECT_TRUE(number.startsWith(prefix)) << number.toStdString();
    // The entry is 120 with 20% VAT included: 120 / 1.2 = 100, which leaves 20.00.
    EXPECT_EQ(Sql(QStringLiteral("select nds_sum from bills where bill_id = %1").arg(made)), QStringLiteral("20.00"));

    QStringList texts;
    // Gathers the texts of the pages instead of showing them, and answers false as a closed
    // preview would.
    window->ShowPack = [&](TMultiReports &APack, bool) {
        for (int i = 0; i < APack.Pages().Count(); ++i)
            texts << APack.Pages().Page(i).Texts();
        return false;
    };
    TfrmBill d(window.get());
    window->SetupEditor(d);
    d.Preload(TBillEdit::Load(CurrentDBConnection(), made), TBillEdit::Entries(CurrentDBConnection(), made));
    bvxtest::Boxes::seen.clear();
    d.acPrintPreview->trigger();
    // A message box during printing is a failure here, and its text goes into the report to show
    // the cause.
    for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
        ADD_FAILURE() << r.Text.toStdString();
    const std::string all = texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.join(u'|').contains(QStringLiteral("б/н"))) << all;
    // The number may be part of a longer line, so it is looked for in the joined text. The checks
    // below search the list itself and need a line that matches in full.
    EXPECT_TRUE(texts.join(u'|').contains(number)) << all;
    EXPECT_TRUE(texts.contains(QStringLiteral("В том числе НДС: 20,00 руб."))) << all;
    EXPECT_TRUE(texts.contains(QStringLiteral("Поставщик: Бровикс Телеком, ИНН 7701234567, КПП 770101001"))) << all;
    EXPECT_TRUE(texts.contains(QStringLiteral("Банк: ПАО «Демобанк», г. Москва, БИК 044525999"))) << all;
    EXPECT_TRUE(texts.contains(QStringLiteral("Р/с 40702810900000012345, к/с 30101810400000000999"))) << all;

    // A period without documents: the list says nothing was found.
    TframeBillsSearchParams *p = window->frameBillsSearchParams;
    // The dates are set through the search panel and the refresh button is clicked, so the query
    // runs the way a user starts it.
    p->cbDatesMode->setCurrentIndex(0);
    p->edDate1->setDate(QDate(2020, 3, 1));
    p->edDate2->setDate(QDate(2020, 3, 31));
    window->btnRefresh->click();
    EXPECT_EQ(L()->ShownIds().size(), 0);
    // The hint label is checked for null before its text is read.
    ASSERT_NE(L()->Wrapper()->DataHintLabel(), nullptr);
    EXPECT_EQ(L()->Wrapper()->DataHintLabel()->text().toStdString(), "Нет данных");
}
