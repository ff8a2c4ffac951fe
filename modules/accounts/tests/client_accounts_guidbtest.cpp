// The balance accounts tab over the demo database: the reporting period's balances come from the
// journal to the kopeck, the start balance, a manual charge and a join are booked by the server
// and the rows follow, and the journal deletes what the user may delete.
#include "client_objects_dm.h"

#include "accounts/client_accounts.h"
#include "accounts/oper_journal.h"
#include "accounts/data/account_ledger.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/extra_columns.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/company_info_wrappers.h"
#include "session/session.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "treegrid/virtual_string_tree.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "staff_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QCheckBox>
#include <QComboBox>

#include <algorithm>
#include <set>

namespace {

// Reads over a connection of its own, so the value returned is what other sessions see: work the
// program has not committed yet does not show up here.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Both conversions go through UTF-8, so Cyrillic text in the query and in the result survives the
// round trip.
QString Q_(const QString &sql)
{
    return QString::fromStdString(Q(sql.toStdString()));
}

void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// Keeps three accounts of one demo client: d1 and d2 in roubles and usd in dollars. Operations are
// booked around the edges of March 2026, the period that Open selects, so each test can work out
// its balances from the same few rows.
class ClientAccountsTab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test books on the same demo client's accounts: it begins from the template.
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The server checks the rights of the program's login: it is an administrator here.
        Sql("insert into personal (last_name, user_login, user_active, personal_group_id) "
            "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
            "where name = 'Администраторы' and not exists (select 1 from personal where user_login = upper(session_user))");
        client = std::stoll(Q("select client_id from clients where export_code = 'EX-2003'"));
        const auto account = [this](const char *cat, const char *name, const char *currency) {
            return std::stoll(Q("insert into accounts (client_id, account_cat, name, remark, currency) values ("
                                + std::to_string(client) + ", '" + cat + "', '" + name + "', 'Тест', '" + currency
                                + "') returning account_id"));
        };
        d1 = account("D", "ГР-1", "RUB");
        d2 = account("D", "ГР-2", "RUB");
        usd = account("D", "ГР-USD", "USD");
        // The subtype is pasted in as an SQL expression, so a caller passes either null or a
        // literal with its own quotes. The sum goes in as text too and reaches the server without
        // passing through a floating-point number.
        const auto op = [](qint64 acc, const char *dt, const char *sum, const char *sub = "null") {
            Sql("insert into joper (account_id, oper_type, oper_subtype, oper_dt, qty_sum, remark) values ("
                + std::to_string(acc) + ", 'P', " + sub + ", timestamp '" + dt + "', " + sum + ", 'оплата')");
        };
        // These four rows lie on the edges of March: the last second before it, its first moment,
        // its last second and the first moment after it. A boundary that is off by one moment
        // changes a balance the tests compare.
        op(d1, "2026-02-28 23:59:59", "1000.00");
        op(d1, "2026-03-01 00:00:00", "250.55");
        op(d1, "2026-03-31 23:59:59", "-0.01", "'r'");
        op(d1, "2026-04-01 00:00:00", "-75.00");
        op(d2, "2026-03-10 12:00:00", "10.10");
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        objtest::StartDM();
    }
    // The frame goes first because it is a child of host: deleting host would delete the frame
    // too, and the unique_ptr would then free it a second time. Both go before the data module
    // they read from is stopped.
    void TearDown() override
    {
        frame.reset();
        host.reset();
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    // Builds the tab as the program does and loads the client's accounts for March 2026. The hooks
    // such as ShowJournal are set by the tests afterwards, on the frame that is already open.
    TframeClientAccounts *Open()
    {
        host = std::make_unique<QWidget>();
        host->resize(1200, 360);
        frame.reset(new TframeClientAccounts(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        frame->Init();
        frame->Open();
        // The end is given as the midnight that begins 31 March, yet the whole of that day belongs
        // to the period: the operation at 23:59:59 is counted in it.
        frame->BalancePeriod()->SetPeriod(QVariant(QDateTime(QDate(2026, 3, 1), QTime(0, 0))),
                                          QVariant(QDateTime(QDate(2026, 3, 31), QTime(0, 0))));
        frame->UpdateClient(client);
        frame->Refresh();
        host->show();
        QApplication::processEvents();
        return frame.get();
    }
    // Returns null when the account is not listed, which the tests also use to prove that a row
    // has gone. After a reload they look the row up again instead of keeping the earlier record.
    TbuRecord Row(qint64 id)
    {
        TbuRecord r = nullptr;
        frame->Container()->Locate(frame->Container()->FieldByName(u"account_id"_qs), QVariant(id), r);
        return r;
    }
    // Ten-thousandths of a money cell; -1 for an empty one.
    qint64 Money(TbuRecord r, const char16_t *field)
    {
        // Working in whole ten-thousandths keeps the comparisons exact: 250.55 reads as 2505500
        // and -0.01 as -100.
        TbuField *f = frame->Container()->FieldByName(QString::fromUtf16(field));
        return f->IsNull(r) ? -1 : f->AsCurrency(r).Value;
    }
    void Select(qint64 id)
    {
        TbuRecord r = Row(id);
        // The assertion leaves only this helper, so with an unlisted account the current record
        // stays what it was.
        ASSERT_TRUE(r);
        frame->SetCurrentRecord(r);
    }

    QTemporaryDir home;
    // Declared before frame, so that even without TearDown the frame is destroyed first and its
    // parent after it.
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeClientAccounts> frame;
    TMessageBoxHandler oldHandler;
    qint64 client = 0, d1 = 0, d2 = 0, usd = 0;
};

} // namespace

TEST_F(ClientAccountsTab, APeriodsStartPaymentsAndChargesMakeItsEndToTheKopeck)
{
    Open();
    TbuRecord r = Row(d1);
    ASSERT_TRUE(r);
    // The operation at the period's first moment is in it, the one at the next day's midnight not.
    EXPECT_EQ(Money(r, u"acc_balance"), 10000000);
    // The payment of 250.55 from the first moment of March is the only one here. The -0.01 also
    // has type P, but its subtype r puts it among the charges.
    EXPECT_EQ(Money(r, u"acc_payment"), 2505500);
    EXPECT_EQ(Money(r, u"acc_charge"), -100);
    // 1000.00 + 250.55 - 0.01 = 1250.54; the -75.00 of 1 April is left out.
    EXPECT_EQ(Money(r, u"acc_balance_end"), 12505400);
    EXPECT_EQ(Money(r, u"acc_balance") + Money(r, u"acc_payment") + Money(r, u"acc_charge"), Money(r, u"acc_balance_end"));
    // 1250.54 - 75.00 = 1175.54, whatever period is chosen.
    EXPECT_EQ(Money(r, u"balance"), 11755400) << "the current balance takes every operation";
    // A group account shows no service balances; the accounts of other clients are not listed.
    EXPECT_EQ(Money(r, u"srv_balance"), -1);
    // The demo client may own accounts besides the three made here, so the expected number is
    // asked from the database.
    EXPECT_EQ(frame->Container()->Records()->Count(),
              std::stoi(Q("select count(*) from accounts where client_id = " + std::to_string(client))));
    // Without an end the period runs to the journal's end.
    frame->BalancePeriod()->SetPeriod(QVariant(QDateTime(QDate(2026, 3, 1), QTime(0, 0))), QVariant());
    frame->Refresh();
    // The April operation now lies inside the period, so its end equals the current balance.
    EXPECT_EQ(Money(Row(d1), u"acc_balance_end"), 11755400);
    // With no client the tab is empty and offers nothing.
    frame->UpdateClient(0);
    // No Refresh is called in between: clearing the client has to empty the list by itself.
    EXPECT_EQ(frame->Container()->Records()->Count(), 0);
    EXPECT_FALSE(frame->Allow(avNew));
}

TEST_F(ClientAccountsTab, StartBalanceManualChargeAndJoinAreBookedAndTheRowsFollow)
{
    Open();
    Select(d2);
    // The hook stands in for the modal dialog. It runs inside acSetBalanceExecute, and its result
    // tells the tab whether something was booked and the rows need to follow.
    frame->ShowStartBalance = [](qint64 id) {
        TfrmSetStartAccountBalance f;
        f.Preload(id);
        EXPECT_EQ(f.edQty->text(), QStringLiteral("0"));
        f.edQty->setText(QStringLiteral("abc"));
        {
            bvxtest::SinkGuard sink(IDOK);
            f.done(QDialog::Accepted);
            EXPECT_FALSE(bvxtest::Boxes::seen.isEmpty());
            EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("Укажите начальную сумму")));
        }
        EXPECT_NE(f.result(), int(QDialog::Accepted)) << "a refused amount keeps the dialog open";
        // A space between thousands and a decimal comma are accepted as typed, and 1000,505 is
        // rounded to the kopeck as 1000.51.
        f.edQty->setText(QStringLiteral("1 000,505"));
        f.edDate->setDate(QDate(2026, 3, 1));
        f.done(QDialog::Accepted);
        return f.result() == QDialog::Accepted;
    };
    frame->acSetBalanceExecute();
    // Type B marks the start balance, and the chosen day is booked at its midnight.
    EXPECT_EQ(Q("select qty_sum || '/' || oper_dt from joper where oper_type = 'B' and account_id = " + std::to_string(d2)),
              "1000.51/2026-03-01 00:00:00");
    // The start balance lies on the period's first day: a payment of the period.
    EXPECT_EQ(Money(Row(d2), u"acc_payment"), 10106100);

    // Works like the hook above, with the account's currency passed along for the label. The
    // dialog is first accepted without a remark, which it refuses, and then again with one.
    frame->ShowCharge = [](qint64 id, const QString &currency) {
        TfrmSetCharge f;
        f.Preload(id, currency);
        EXPECT_EQ(f.lblCurrV->text(), QStringLiteral("RUB"));
        // The third decimal is rounded away: -100,254 is booked as -100.25.
        f.edSumm->setText(QStringLiteral("-100,254"));
        f.edDate->setDateTime(QDateTime(QDate(2026, 3, 20), QTime(10, 0)));
        {
            bvxtest::SinkGuard sink(IDOK);
            f.done(QDialog::Accepted);
            EXPECT_TRUE(!bvxtest::Boxes::seen.isEmpty()
                        && bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("Укажите примечание к начислению")));
        }
        // The apostrophe has to arrive in the journal as typed; it would end the string early if
        // the remark were pasted into the SQL unescaped.
        f.edRemark->setPlainText(QStringLiteral("Штраф O'Brien"));
        f.done(QDialog::Accepted);
        return f.result() == QDialog::Accepted;
    };
    frame->acSetChargeExecute();
    // A manual charge is stored with type O and subtype r, which the query joins to Or.
    EXPECT_EQ(Q("select qty_sum || '/' || oper_type || oper_subtype || '/' || remark from joper where remark like 'Штраф%' "
                "and account_id = " + std::to_string(d2)),
              "-100.25/Or/Штраф O'Brien");
    TbuRecord r = Row(d2);
    EXPECT_EQ(Money(r, u"acc_charge"), -1002500);
    // The payments are 1000.51 + 10.10 = 1010.61, and the charge takes 100.25 of them, which
    // leaves 910.36.
    EXPECT_EQ(Money(r, u"acc_balance_end"), 9103600);

    // Joining offers the other rouble group account of the client only.
    Select(d1);
    QList<qint64> offered;
    // The hook gets a chooser that is already filled. It notes every account on offer and picks
    // d2; it runs before the confirmation, because the question has to name the chosen account.
    frame->ChooseJoinTarget = [&](TframeClientAccounts *chooser) {
        TbuDataContainer *c = chooser->Container();
        for (int i = 0; i < c->Records()->Count(); ++i)
            offered << chooser->AccountIdOf(c->Records()->At(i));
        return d2;
    };
    // The question names both; Cancel joins nothing, OK joins.
    const QString d1Name = frame->Container()->FieldByName(u"name"_qs)->AsString(Row(d1));
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        frame->acJoinExecute();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen.first().Text.startsWith(
            QStringLiteral("Объединить счет \"%1\" со счетом \"ГР-2\"?").arg(d1Name)))
            << bvxtest::Boxes::seen.first().Text.toStdString();
    }
    // Cancel came after the target had been chosen, and still d1 must exist.
    EXPECT_EQ(Q("select count(*) from accounts where account_id = " + std::to_string(d1)), "1");
    // The cancelled run has already filled the list; without clearing it each account would appear
    // twice in the comparison below.
    offered.clear();
    {
        bvxtest::SinkGuard sink(IDOK);
        frame->acJoinExecute();
    }
    // The expected partners are computed from the database, because the demo client may have
    // rouble accounts of category D of its own besides d2.
    QList<qint64> partners;
    for (const QString &id : QString::fromStdString(Q("select string_agg(account_id::text, ',' order by account_id) from "
                                                      "accounts where account_cat = 'D' and currency = 'RUB' and client_id = "
                                                      + std::to_string(client) + " and account_id <> " + std::to_string(d1)))
                                 .split(u','))
        partners << id.toLongLong();
    // Sorted because only the set of offered accounts matters here, while the query returns them
    // by id.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, partners);
    EXPECT_TRUE(partners.contains(d2) && !partners.contains(usd));
    EXPECT_EQ(Q("select count(*) from accounts where account_id = " + std::to_string(d1)), "0");
    EXPECT_FALSE(Row(d1));
    r = Row(d2);
    ASSERT_TRUE(r);
    // d2 has taken over d1's operations, among them the -75.00 of 1 April. It lies after the
    // period, so the current balance is 75.00 below the period's end.
    EXPECT_EQ(Money(r, u"balance"), Money(r, u"acc_balance_end") - 750000);
    // The 1000.00 from February came from d1; before the join d2 had nothing booked ahead of the
    // period.
    EXPECT_EQ(Money(r, u"acc_balance"), 10000000);
    EXPECT_EQ(Money(r, u"acc_balance") + Money(r, u"acc_payment") + Money(r, u"acc_charge"), Money(r, u"acc_balance_end"));

    // An account without a partner is told so and not joined.
    Select(usd);
    bool asked = false;
    // Must not be called at all: with no account to offer, the message has to come before any
    // chooser opens.
    frame->ChooseJoinTarget = [&](TframeClientAccounts *) {
        asked = true;
        return qint64(0);
    };
    {
        bvxtest::SinkGuard sink(IDOK);
        frame->acJoinExecute();
        ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Для выбранного счета нет подходящих балансовых счетов"));
    }
    EXPECT_FALSE(asked);
}

TEST_F(ClientAccountsTab, TheJournalListsTheAccountsOperationsAndDeletesTheHandEnteredOnes)
{
    Open();
    Select(d1);
    bool shown = false;
    // Stands in for the journal window: it builds a real journal frame, works with it and returns
    // whether the tab has to refresh.
    frame->ShowJournal = [&](const QList<qint64> &ids) {
        shown = true;
        EXPECT_EQ(ids, QList<qint64>{d1});
        QWidget h;
        h.resize(900, 360);
        // The journal belongs to the local widget h and is deleted with it when the hook returns.
        auto *j = new TframeOperJournal(&h);
        TswDataFrame::PlaceOn(j, &h);
        // The mode and the accounts are handed over before Init, so that the frame is set up and
        // loaded for them from the start.
        j->PreInit(jmJoper, ids);
        j->Init();
        j->Open();
        j->Refresh();
        h.show();
        QApplication::processEvents();
        TbuDataContainer *c = j->Container();
        // The journal lists all four operations of the account; the March period chosen in the tab
        // does not narrow it.
        EXPECT_EQ(c->Records()->Count(), 4);
        // The record view's key: account, type, reference, date, payment document, bill.
        QStringList keys;
        for (int i = 0; i < c->Records()->Count(); ++i)
            keys << j->ViewKeyText(c->Records()->At(i));
        // The reference, the payment document and the bill are empty for this row, but their
        // separators remain, so the parts keep their places in the key.
        EXPECT_TRUE(keys.contains(QString::number(d1) + u"|P||20260301000000||"_qs)) << keys.join(u' ').toStdString();
        // 1000.00 + 250.55 - 0.01 - 75.00 = 1175.54, shown with four decimals and a no-break space
        // between the thousands.
        EXPECT_TRUE(j->TotalsText().contains(u"1\u00A0175.5400</b></font> RUB"_qs)) << j->TotalsText().toStdString();
        // Only the hand-entered operation is taken; the others stay.
        j->vstData->SelectAll(false);
        EXPECT_EQ(j->SelectedRecords().size(), 4u);
        {
            bvxtest::SinkGuard sink(IDOK);
            j->acDeleteExecute();
        }
        // The one row that goes is the -0.01 with subtype r; the three without a subtype stay
        // although they were selected too.
        EXPECT_EQ(c->Records()->Count(), 3);
        EXPECT_EQ(j->JoperResults(), int(jrDeleted));
        // A result other than 0 tells the tab that the journal changed something.
        return j->JoperResults() != 0;
    };
    frame->acOpersExecute();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Q("select count(*) from joper where account_id = " + std::to_string(d1)), "3");
    // The deleted row was the period's only charge, so the sum falls to 0 from -0.01.
    EXPECT_EQ(Money(Row(d1), u"acc_charge"), 0) << "the tab refreshed after the journal deleted";
}

TEST_F(ClientAccountsTab, ClientAccountsShot)
{
    Open();
    Select(d1);
    bvxtest::SaveShot(host.get(), QStringLiteral("client_accounts"));
}

TEST_F(ClientAccountsTab, AccountCardShot)
{
    Open();
    TbuDataContainer *c = frame->Container();
    // The card works on a record in user edit mode, so the edit is opened before Preload. The
    // dialog is only shown here and not accepted, which is why the edit is cancelled by hand at
    // the end.
    TbuRecord r = c->UserEdit(Row(d1));
    TfrmClientAccount f;
    f.Preload(c, r);
    EXPECT_EQ(f.edName->text(), QStringLiteral("ГР-1"));
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("account_card"));
    c->UserCancel();
}

// The card's default contract: the client's earliest begun running contract that no account
// names; with the switch on a new debit account gets it at once, the button finds none when all
// are taken and puts back what was chosen, and saving without one is refused.
TEST_F(ClientAccountsTab, TheCardProposesTheClientsFreeContract)
{
    const std::string cl = std::to_string(client);
    // The end is passed as an SQL expression, null or a quoted date, whereas the name and the
    // beginning are quoted here.
    const auto contract = [&cl](const char *ident, const char *begin, const char *end) {
        return std::stoll(Q("insert into client_contracts (client_id, ident, begin_dt, end_dt) values (" + cl + ", '" + ident
                            + "', date '" + begin + "', " + end + ") returning contract_id"));
    };
    contract("ТК-закрыт", "2020-01-01", "date '2020-12-31'");
    // The contract that begins later is created first, so choosing by order of creation would give
    // a different answer from choosing by date.
    const qint64 later = contract("ТК-1", "2025-06-01", "null");
    const qint64 earlier = contract("ТК-2", "2025-01-01", "null");
    EXPECT_EQ(Q("select get_free_contract_for_client(" + cl + ")"), std::to_string(earlier));
    Sql("insert into global_params (param_code, value) values ('bal_account_needs_contract', '1')");
    // The setting was written behind the program's back over another connection; the reset makes
    // the program read it anew.
    TbvxGlobalParams::Reset();
    Open();
    TbuDataContainer *c = frame->Container();
    // Opens the card on a new debit account of the client, hands it to Check and cleans up after
    // it. Client and category are set before Preload, because the card decides from them what to
    // propose.
    const auto insertCard = [&](const std::function<void(TfrmClientAccount &)> &Check) {
        TbuRecord r = c->UserInsert();
        c->FieldByName(u"client_id"_qs)->SetAsVariant(r, client);
        c->FieldByName(u"account_cat"_qs)->SetAsVariant(r, u"D"_qs);
        {
            TfrmClientAccount f;
            f.Preload(c, r);
            Check(f);
        }
        // A saved card has already ended the edit; a refused or untouched one has not, and the
        // next insert needs the container free.
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
    };
    insertCard([&](TfrmClientAccount &f) {
        EXPECT_EQ(f.cmbContract->currentData().toLongLong(), earlier);
        EXPECT_TRUE(f.sbDefault->isEnabled());
        f.edName->setText(u"ТК-счёт"_qs);
        f.done(QDialog::Accepted);
        EXPECT_EQ(f.result(), int(QDialog::Accepted));
    });
    // The contract was not picked by anyone: the one proposed when the card opened must be the one
    // saved.
    EXPECT_EQ(Q("select contract_id from accounts where name = 'ТК-счёт'"), std::to_string(earlier));
    // The earlier contract is taken by the account saved above and the later one now by d2, which
    // leaves no running contract free.
    Sql("update accounts set contract_id = " + std::to_string(later) + " where account_id = " + std::to_string(d2));
    insertCard([&](TfrmClientAccount &f) {
        EXPECT_EQ(f.cmbContract->currentData(), QVariant()) << "every running contract has its account";
        f.cmbContract->setCurrentIndex(f.cmbContract->findData(later));
        bvxtest::Boxes::seen.clear();
        f.sbDefault->setChecked(true);
        // In Qt setChecked does not emit clicked, so the handler is called directly, just as a
        // click would reach it.
        f.sbDefaultClick(true);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, u"Не найдено свободных договоров"_qs);
        EXPECT_FALSE(f.sbDefault->isChecked()) << "the button is released";
        f.sbDefaultClick(false);
        EXPECT_EQ(f.cmbContract->currentData().toLongLong(), later) << "the chosen contract comes back";
        // Puts the choice back to the entry without a contract; otherwise the restored contract
        // would let the save through.
        f.cmbContract->setCurrentIndex(0);
        f.done(QDialog::Accepted);
        EXPECT_NE(f.result(), int(QDialog::Accepted)) << "a debit account needs its contract";
    });
    // Removing the row is not enough; the values already read have to be dropped as well before
    // the last card is opened.
    Sql("delete from global_params where param_code = 'bal_account_needs_contract'");
    TbvxGlobalParams::Reset();
    insertCard([&](TfrmClientAccount &f) { EXPECT_EQ(f.cmbContract->currentData(), QVariant()) << "nothing proposed unasked"; });
}

// Traffic and duration limits are stored in bytes and seconds and shown in the unit kept from the
// last time; an empty edit is no limit; accounts that pay for nothing show no limits.
TEST_F(ClientAccountsTab, TheCardsLimitsAreStoredInBaseUnits)
{
    Open();
    TbuDataContainer *c = frame->Container();
    const std::string id = std::to_string(d1);
    {
        TbuRecord r = c->UserEdit(Row(d1));
        TfrmClientAccount f;
        f.Preload(c, r);
        // isHidden tells whether the panel itself was hidden. isVisible would be false for every
        // child here, since the dialog is never shown.
        EXPECT_FALSE(f.pnlWireQty->isHidden());
        EXPECT_FALSE(f.cmbCurrency->isEnabled()) << "an existing account keeps its currency";
        // With entry 2 the limit is entered in megabytes: 2 x 1024 x 1024 = 2097152 bytes. Entry 1
        // of the durations is minutes, so 1,5 becomes 90 seconds.
        f.cbValUnits->setCurrentIndex(2);
        f.edLimVal->setText(u"2"_qs);
        f.cbDurUnits->setCurrentIndex(1);
        f.edLimDur->setText(u"1,5"_qs);
        f.done(QDialog::Accepted);
        ASSERT_EQ(f.result(), int(QDialog::Accepted));
    }
    // trim_scale drops trailing zeros, so the text compared does not depend on how many decimals
    // the columns keep.
    EXPECT_EQ(Q("select trim_scale(val_limit)::text || '/' || trim_scale(dur_limit)::text from accounts where account_id = " + id),
              "2097152/90");
    frame->Refresh();
    {
        TbuRecord r = c->UserEdit(Row(d1));
        TfrmClientAccount f;
        f.Preload(c, r);
        EXPECT_EQ(f.cbValUnits->currentIndex(), 2);
        EXPECT_EQ(f.edLimVal->text(), u"2"_qs);
        // The edit took a decimal comma, while the stored value comes back with a point.
        EXPECT_EQ(f.edLimDur->text(), u"1.5"_qs);
        f.cbValUnits->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt reserves for a user's choice, so the
        // signal is raised by hand to make the card convert the value: 2097152 / 1024 = 2048.
        f.cbValUnits->activated(1);
        EXPECT_EQ(f.edLimVal->text(), u"2048"_qs) << "the same limit in kilobytes";
        f.edLimVal->clear();
        f.done(QDialog::Accepted);
        ASSERT_EQ(f.result(), int(QDialog::Accepted));
    }
    // The cleared traffic limit is stored as null and not as zero, and the untouched duration
    // keeps its 90 seconds.
    EXPECT_EQ(Q("select coalesce(val_limit::text, 'null') || '/' || trim_scale(dur_limit)::text from accounts where account_id = " + id),
              "null/90");
    // An account of category N is the kind that pays for no services, so its card hides both limit
    // panels and disables the default contract button.
    const qint64 netting = std::stoll(Q("insert into accounts (client_id, account_cat, name, currency) values ("
                                        + std::to_string(client) + ", 'N', 'ВЗ-1', 'RUB') returning account_id"));
    frame->Refresh();
    TbuRecord r = c->UserEdit(Row(netting));
    {
        TfrmClientAccount f;
        f.Preload(c, r);
        EXPECT_TRUE(f.pnlWireQty->isHidden());
        EXPECT_TRUE(f.pnlWireValDur->isHidden());
        EXPECT_FALSE(f.sbDefault->isEnabled());
    }
    // The dialog is already gone by now, so nothing still refers to the record when its edit is
    // cancelled.
    c->UserCancel();
}

// A changed contract asks whether the old service links go; they go with the account's update or
// not at all, and a "no" still saves the account.
TEST_F(ClientAccountsTab, AChangedContractDropsTheLinksInTheAccountsTransaction)
{
    const std::string cl = std::to_string(client), id = std::to_string(d1);
    const qint64 service = std::stoll(Q("select min(s.service_id) from services s join service_groups g on g.service_group_id = "
                                        "s.service_group_id join client_contracts cc on cc.contract_id = g.contract_id "
                                        "where cc.client_id = " + cl));
    const std::string contracts = Q("select string_agg(contract_id::text, ',' order by contract_id) from client_contracts "
                                    "where client_id = " + cl);
    // Takes the lowest contract id from the list. With a single contract there is no comma, find
    // returns npos and substr yields the whole text.
    const qint64 first = std::stoll(contracts.substr(0, contracts.find(',')));
    const qint64 other = std::stoll(Q("insert into client_contracts (client_id, ident) values (" + cl + ", 'ТК-смена') returning contract_id"));
    // Gives d1 one linked service, so that there is something to drop when its contract changes.
    TAccountLedger::LinkServices(CurrentDBConnection(), d1, {service});
    Sql("insert into global_params (param_code, value) values ('ask_dlt_srv_lnk_aft_chg_ac_cntr', '1')");
    TbvxGlobalParams::Reset();
    Open();
    TbuDataContainer *c = frame->Container();
    const auto links = [&id] { return Q("select count(*) from accounts_services where account_id = " + id); };
    // Changes d1's contract through the card, with Answer as the reply to the question, and
    // returns whether the card was saved. Before can alter the card further ahead of the save. The
    // rows are reloaded first, so each call starts from what the database holds.
    const auto change = [&](qint64 To, int Answer, const std::function<void(TfrmClientAccount &)> &Before = {}) {
        frame->Refresh();
        TbuRecord r = c->UserEdit(Row(d1));
        TfrmClientAccount f;
        f.Preload(c, r);
        f.cmbContract->setCurrentIndex(f.cmbContract->findData(To));
        if (Before)
            Before(f);
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = Answer;
        f.done(QDialog::Accepted);
        // The reply is shared by later message boxes, so it is put back as soon as the save is
        // over.
        bvxtest::Boxes::answer = IDNO;
        const bool saved = f.result() == QDialog::Accepted;
        // A refused save leaves the record in edit; it is cancelled so that the next change can
        // open it again.
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        return saved;
    };
    ASSERT_EQ(links(), "1");
    EXPECT_TRUE(change(first, IDCANCEL));
    EXPECT_EQ(Q("select contract_id from accounts where account_id = " + id), std::to_string(first));
    EXPECT_EQ(links(), "1") << "a no keeps the links";
    // value(0) yields an empty request when no box was shown, so a missing question fails the
    // comparison instead of crashing.
    EXPECT_EQ(bvxtest::Boxes::seen.value(0).Text, u"Удалить старые привязки услуг к балансовому счету (при смене договора)?"_qs);
    // The server refuses the account's update (a currency change under operations): the links stay.
    EXPECT_FALSE(change(other, IDOK, [](TfrmClientAccount &f) {
        // The currency list is disabled for an existing account, but that only stops the user;
        // setting the index in code still works and provokes the server's refusal.
        f.cmbCurrency->setCurrentIndex(f.cmbCurrency->findData(u"USD"_qs));
    }));
    // The question was answered with OK here, so the links were already being dropped when the
    // update failed.
    EXPECT_EQ(links(), "1") << "the drop went back with the refused update";
    EXPECT_EQ(Q("select contract_id from accounts where account_id = " + id), std::to_string(first));
    EXPECT_TRUE(change(other, IDOK));
    EXPECT_EQ(links(), "0");
    EXPECT_EQ(Q("select contract_id from accounts where account_id = " + id), std::to_string(other));
    Sql("delete from global_params where param_code = 'ask_dlt_srv_lnk_aft_chg_ac_cntr'");
    TbvxGlobalParams::Reset();
}

// The branch list follows the company; a user bound to a branch cannot change it.
TEST_F(ClientAccountsTab, TheCardsBranchFollowsTheCompanyAndTheUsersBinding)
{
    // The new id is the highest one plus one, so it cannot meet a company from the demo data.
    const QString company = Q_("insert into companies (company_id, name) select max(company_id) + 1, 'Вторая компания' from companies "
                               "returning company_id");
    const QString branch = Q_("insert into company_info (company_id, code) values (" + company
                              + ", 'Второй филиал') returning company_info_id");
    Open();
    // The company and its branch were written over another connection while the data module was
    // already running, so both lists are brought up to date before a card reads them.
    for (const char16_t *name : {u"companies", u"company_info"})
        CurrentDatabase()->FindContainer(QString::fromUtf16(name))->SQLCheckUp(true, true);
    TbuDataContainer *c = frame->Container();
    TbuRecord r = c->UserEdit(Row(d1));
    // The function is global and shared with the tests that follow, so it is kept here and put
    // back at the end.
    const auto saved = CurrentUserCompanyInfoId;
    // Joins the branch names on offer, leaving out entry 0, which is not a branch.
    const auto branches = [](TfrmClientAccount &f) {
        QStringList out;
        for (int i = 1; i < f.cbCompanyInfo->count(); ++i)
            out << f.cbCompanyInfo->itemText(i);
        return out.join(u'|');
    };
    {
        TfrmClientAccount f;
        f.Preload(c, r);
        EXPECT_TRUE(f.cbCompanyInfo->isEnabled());
        EXPECT_TRUE(branches(f).contains(u"Второй филиал"_qs)) << "no company chosen: every branch";
        f.cbCompany->setCurrentIndex(f.cbCompany->findData(201));
        // Setting the index in code is followed by a direct call of the handler, so the branch
        // list is rebuilt for the new company.
        f.cbCompanyChange();
        EXPECT_EQ(branches(f), u"Бровикс Телеком"_qs);
        f.cbCompany->setCurrentIndex(f.cbCompany->findData(company.toLongLong()));
        f.cbCompanyChange();
        EXPECT_EQ(branches(f), u"Второй филиал"_qs);
        // Entry 1 is the first real branch; for the second company it is the only one.
        f.cbCompanyInfo->setCurrentIndex(1);
        f.done(QDialog::Accepted);
        ASSERT_EQ(f.result(), int(QDialog::Accepted));
    }
    EXPECT_EQ(Q_("select company_id || '/' || company_info_id from accounts where account_id = " + QString::number(d1)),
              company + u'/' + branch);
    frame->Refresh();
    r = c->UserEdit(Row(d1));
    // The user is now bound to branch 201, while the account already belongs to the other one. The
    // card must lock the list and still show the account's own branch, not replace it with the
    // user's.
    CurrentUserCompanyInfoId = [] { return 201; };
    {
        TfrmClientAccount f;
        f.Preload(c, r);
        EXPECT_FALSE(f.cbCompanyInfo->isEnabled());
        EXPECT_EQ(f.cbCompanyInfo->currentText(), u"Второй филиал"_qs);
    }
    CurrentUserCompanyInfoId = saved;
    c->UserCancel();
}

// Extra columns: a custom parameter of the accounts chosen as a column comes with the rows.
TEST_F(ClientAccountsTab, AnAddedColumnShowsTheAccountsParameter)
{
    const std::string id = std::to_string(d1);
    // Builds the chain that a custom parameter needs: category type, its table, category,
    // parameter type and at last a value for d1. The doubled quote in the literal is one
    // apostrophe in the stored value.
    Sql("insert into category_types (category_type, name) values ('Z', 'Счета (тест)') on conflict do nothing;"
        "insert into category_type_tables (category_type, table_name) values ('Z', 'account_params') on conflict do nothing;"
        "insert into parameter_categories (category_type, name, code) select 'Z', 'Счета', 'ACCZ' "
        " where not exists (select 1 from parameter_categories where code = 'ACCZ');"
        "insert into parameter_types (param_code, param_category_id, name, value_type, position) "
        " select 'ACCZ_MANAGER', param_category_id, 'Менеджер счёта', 'C', 1 from parameter_categories where code = 'ACCZ' "
        "on conflict do nothing;"
        "insert into account_params (account_id, param_code, value) values (" + id + ", 'ACCZ_MANAGER', 'Иванов O''Brien')");
    Open();
    ASSERT_TRUE(frame->acAddColumns->isVisible());
    TChildFieldsHelper *h = frame->ChildFields();
    ASSERT_TRUE(h);
    TbuDataContainer *choices = h->CustomParamsChoices();
    // The column's field name is made up by the program, so it is looked up through the
    // parameter's code.
    QString name;
    for (int i = 0; i < choices->Records()->Count(); ++i) {
        TbuRecord r = choices->Records()->At(i);
        if (choices->FieldByName(u"param_code"_qs)->AsString(r) == u"ACCZ_MANAGER"_qs)
            name = choices->FieldByName(u"child_field_name"_qs)->AsString(r);
    }
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(h->ApplyChoices(name, QString(), true, false));
    TbuField *f = frame->Container()->FindField(name);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->AsString(Row(d1)), u"Иванов O'Brien"_qs);
    // d2 has no value for the parameter, and its row must still be listed, with an empty cell.
    EXPECT_TRUE(f->AsString(Row(d2)).isEmpty());
    EXPECT_EQ(f->Caption(), u"Менеджер счёта"_qs);
    // Deletes in the reverse order of the inserts, so that no row is removed while another one
    // still refers to it.
    Sql("delete from account_params where param_code = 'ACCZ_MANAGER'; delete from parameter_types where param_code = 'ACCZ_MANAGER';"
        "delete from parameter_categories where code = 'ACCZ'; delete from category_type_tables where category_type = 'Z';"
        "delete from category_types where category_type = 'Z'");
}

TEST_F(ClientAccountsTab, OperJournalShot)
{
    QWidget h;
    h.resize(900, 360);
    auto *j = new TframeOperJournal(&h);
    TswDataFrame::PlaceOn(j, &h);
    j->PreInit(jmJoper, {d1, d2});
    j->Init();
    j->Open();
    j->Refresh();
    h.show();
    QApplication::processEvents();
    // Four operations of d1 and one of d2 are listed together, as the journal takes several
    // accounts at once.
    EXPECT_EQ(j->Container()->Records()->Count(), 5);
    bvxtest::SaveShot(&h, QStringLiteral("oper_journal"));
}

TEST_F(ClientAccountsTab, JournalTotalsArePerCurrencyAndKindInCodeOrderAndComputedOncePerLoad)
{
    // Books operations of a chosen type with no subtype, all at the same moment; the rows differ
    // in account, type and sum only.
    const auto op = [](qint64 acc, const char *type, const char *sum) {
        Sql("insert into joper (account_id, oper_type, oper_dt, qty_sum) values (" + std::to_string(acc) + ", '" + type
            + "', timestamp '2026-03-15 10:00:00', " + sum + ")");
    };
    // The types are booked in the order O, I, O, so totals kept in order of arrival would not pass
    // for totals in order of code.
    op(d2, "O", "-5.25");
    op(d2, "I", "3.00");
    op(d2, "O", "-0.10");
    op(usd, "O", "-1234.50");
    QWidget h;
    auto *j = new TframeOperJournal(&h);
    TswDataFrame::PlaceOn(j, &h);
    j->PreInit(jmJoper, {d1, d2, usd});
    j->Init();
    j->Open();
    j->Refresh();
    ASSERT_TRUE(j->TotalsUpdated());
    const QString html = j->htInfo->text();
    // The totals form one table per currency, and the position of USD shows where the second one
    // lies.
    const qsizetype usdAt = html.indexOf(u"USD"_qs);
    ASSERT_GT(usdAt, 0) << html.toStdString();
    // The currency of the first rows comes first; in it 'I' before 'O' before 'P', then the total.
    const QString rub = html.left(html.indexOf(u"</table>"_qs));
    const qsizetype i = rub.indexOf(u"<td>Пополнение</td><td>[1]</td>"_qs),
                    o = rub.indexOf(u"<td>Начисление</td><td>[2]</td>"_qs),
                    p = rub.indexOf(u"<td>Платёж</td><td>[5]</td>"_qs), t = rub.indexOf(u"Итого"_qs);
    EXPECT_TRUE(i >= 0 && i < o && o < p && p < t) << html.toStdString();
    // -5.25 - 0.10 = -5.35 for the two rouble charges.
    EXPECT_TRUE(rub.contains(u"<b>-5.3500</b></font> RUB"_qs)) << "charges, to the ten-thousandth";
    // The five payments make 1000.00 + 250.55 - 0.01 - 75.00 + 10.10 = 1185.64; with the 3.00 and
    // the -5.35 the eight rouble rows come to 1183.29.
    EXPECT_TRUE(rub.contains(u"<td>[8]</td><td align=right width=150><font color=blue><b>1\u00A0183.2900</b></font> RUB"_qs))
        << html.toStdString();
    // The amount stands before its currency, so the search starts a little ahead of the mark.
    EXPECT_TRUE(html.mid(usdAt - 200).contains(u"<b>-1\u00A0234.5000</b></font> USD"_qs)) << html.toStdString();
    EXPECT_TRUE(html.startsWith(u"<html><body><table>"_qs) && html.endsWith(u"</table></body></html>"_qs));

    // Ticking "Итоги" again without a reload does not compute them again.
    j->htInfo->setText(u"marker"_qs);
    j->acShowHideSplitter->trigger();
    EXPECT_FALSE(j->acShowHideSplitter->isChecked());
    j->acShowHideSplitter->trigger();
    EXPECT_EQ(j->htInfo->text(), u"marker"_qs);
    // A reload marks them out of date; while unticked they wait for the tick.
    j->acShowHideSplitter->trigger();
    // The totals are unticked at this point, so the reload may only mark them as out of date; the
    // next tick computes them.
    j->Refresh();
    EXPECT_FALSE(j->TotalsUpdated());
    j->acShowHideSplitter->trigger();
    EXPECT_TRUE(j->TotalsUpdated());
    EXPECT_NE(j->htInfo->text(), u"marker"_qs);

    // A journal that lists nothing shows an empty page.
    j->PreInit(jmJoper, {std::stoll(Q("insert into accounts (client_id, account_cat, name, currency) values ("
                                      + std::to_string(client) + ", 'D', 'ГР-пустой', 'RUB') returning account_id"))});
    // The same frame is pointed at a new account without operations and loaded again; the totals
    // of the earlier accounts must not remain.
    j->Refresh();
    EXPECT_EQ(j->htInfo->text(), u"<html><body></body></html>"_qs);
}

// The recalculation started from the journal is committed as one piece of work, so that its
// charges and events are there for everyone; a refused run leaves the queue as it was.
TEST_F(ClientAccountsTab, PeriodicRecalcIsCommittedAndARefusedOneLeavesTheQueue)
{
    const std::string queue = "insert into jt_rperiodic_services (date_from, date_to, service_id, oper_type) "
                              "values ('2026-11-01', '2026-11-30', -1, 'C')";
    Sql(queue);
    // The returned value marks a place in the event log: events with a higher id belong to this
    // run, and the query below reads only those.
    const qint64 mark = TAccountLedger::RunPeriodicRecalc(CurrentDBConnection());
    // The connection must be left without an open transaction, otherwise the queries below, made
    // from other sessions, would not see the work.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // Another session sees the worked queue and the run's event.
    EXPECT_EQ(Q("select count(*) from jt_rperiodic_services"), "0");
    // string_agg joins every event of the run, so a second event would show up in the text and
    // fail the comparison.
    EXPECT_EQ(Q("select string_agg(description, '|') from event_log where event_code = 'RPERIODIC_SRV' and event_log_id > "
                + std::to_string(mark)),
              "Перерасчет абонентской платы выполнен, заданий: 1");

    // A staff member whose group is not granted the right is refused even when calling directly.
    Sql(queue);
    const bvxtest::StaffLogin clerk = bvxtest::createStaffLogin("rperiodic", "Pw-rperiodic-1", "Пересчётов");
    bvxtest::PGconnPtr staff = bvxtest::loginAs(clerk.role, "Pw-rperiodic-1");
    ASSERT_TRUE(staff);
    // The procedure is called over the clerk's own connection, past the program, so the refusal
    // has to come from the server.
    EXPECT_EQ(bvxtest::failure(staff.get(), "call j_process_rperiodic_services()").second,
              "Недостаточно прав: RPERIODIC_SERVICES (C)");
    // The queued row is still there for a run by someone who has the right.
    EXPECT_EQ(Q("select count(*) from jt_rperiodic_services"), "1");
}

TEST_F(ClientAccountsTab, LinkingAServiceToASecondAccountPutsItAfterTheFirstPayer)
{
    // The new account is a service account, category S, and nothing is linked to it yet.
    const qint64 second = std::stoll(Q("insert into accounts (client_id, account_cat, name, currency) values ("
                                       + std::to_string(client) + ", 'S', 'СЧ-второй', 'RUB') returning account_id"));
    const std::string service = Q("select min(s.service_id) from services s join service_groups g on g.service_group_id = "
                                  "s.service_group_id join client_contracts c on c.contract_id = g.contract_id where "
                                  "c.client_id = " + std::to_string(client));
    // The highest priority among the accounts that already pay for the service, or 0 when there is
    // none; the new link is expected one above it.
    const std::string before = Q("select coalesce(max(priority), 0) from accounts_services where service_id = " + service);
    Open();
    Select(second);
    // Ticks the one service in the real dialog and saves it. For the picture the dialog is loaded
    // again, so it shows the link as stored and not merely as ticked.
    frame->ShowLink = [&](qint64 id) {
        TfrmLinkAccountServices f;
        f.Preload(id);
        bool found = false;
        for (int i = 0; i < f.lstServices->count(); ++i) {
            QListWidgetItem *item = f.lstServices->item(i);
            EXPECT_EQ(item->checkState(), Qt::Unchecked) << "the new account pays for nothing yet";
            // Each list entry carries its service id as user data, so the service is found by id
            // and not by its caption.
            if (item->data(Qt::UserRole).toLongLong() == std::stoll(service)) {
                item->setCheckState(Qt::Checked);
                found = true;
            }
        }
        EXPECT_TRUE(found);
        f.done(QDialog::Accepted);
        if (f.result() == QDialog::Accepted) {
            f.Preload(id);
            f.show();
            QApplication::processEvents();
            bvxtest::SaveShot(&f, QStringLiteral("link_account_services"));
        }
        return f.result() == QDialog::Accepted;
    };
    frame->acLinkExecute();
    EXPECT_EQ(Q("select priority from accounts_services where service_id = " + service + " and account_id = "
                + std::to_string(second)),
              std::to_string(std::stoi(before) + 1));
}

TEST_F(ClientAccountsTab, TheJournalMovesAnOperationWithItsPaymentDocumentToTheChosenAccount)
{
    // Two operations share payment document 9301, a payment and its partial withdrawal; moving one
    // has to take the other along.
    Sql("insert into joper (account_id, oper_type, oper_dt, qty_sum, payment_doc_id) values (" + std::to_string(d2)
        + ", 'P', timestamp '2026-03-11 09:00:00', 5.00, 9301), (" + std::to_string(d2)
        + ", 'P', timestamp '2026-03-11 09:00:01', -1.00, 9301)");
    QWidget h;
    auto *j = new TframeOperJournal(&h);
    TswDataFrame::PlaceOn(j, &h);
    j->PreInit(jmJoper, {d2});
    j->Init();
    j->Open();
    j->Refresh();
    TbuDataContainer *c = j->Container();
    // The two rows above and the 10.10 that the set-up booked on d2.
    ASSERT_EQ(c->Records()->Count(), 3);
    TbuRecord paid = nullptr;
    ASSERT_TRUE(c->Locate(c->FieldByName(u"qty_sum"_qs), QVariant(QStringLiteral("5")), paid));
    // Only the 5.00 is selected, so the second operation can move only through the shared
    // document.
    j->SetCurrentRecord(paid);
    qint64 asked = 0;
    // Stands in for the account chooser and records the account the operation comes from; asked
    // stays 0 as long as the hook is not reached.
    j->ChooseTarget = [&](qint64 from) {
        asked = from;
        return d1;
    };
    // Without the right to move nothing is offered; the administrator may.
    j->acMoveExecute();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(j->JoperResults(), 0);
    // From here the program acts as the administrator whose row the set-up made sure of; the
    // permissions read so far are dropped so that the new user's are used.
    DM->Connection()->UserInfo()->ID = std::stoll(Q("select personal_id from personal where user_login = upper(session_user)"));
    TbvxPermissions::Reset();
    j->acMoveExecute();
    EXPECT_EQ(asked, d2);
    EXPECT_EQ(j->JoperResults(), int(jrMoved));
    // 5.00 and -1.00 have both arrived at d1, although one was selected.
    EXPECT_EQ(Q("select count(*) from joper where payment_doc_id = 9301 and account_id = " + std::to_string(d1)), "2");
    EXPECT_EQ(c->Records()->Count(), 1);
}

TEST_F(ClientAccountsTab, AnAccountWithPaidOrBilledOperationsStaysWithItsClient)
{
    // The bill number is what ties this operation, and with it d2, to the client.
    Sql("insert into joper (account_id, oper_type, oper_dt, qty_sum, bill_id) values (" + std::to_string(d2)
        + ", 'P', timestamp '2026-03-12 09:00:00', -3.00, 9401)");
    Open();
    int shown = 0;
    // Stands in for the move dialog and returns false, as Cancel would. It also counts its calls,
    // which shows whether the tab got as far as opening it.
    frame->ShowMove = [&](TbuDataContainer *c) {
        ++shown;
        EXPECT_NE(c->UserEditMode(), uemNone) << "the dialog moves the record in the user edit";
        return false;
    };
    EXPECT_FALSE(frame->CanMoveAccount(Row(d2)));
    Select(d2);
    frame->acMoveAccountExecute();
    // The action checks the account itself, so it stops before the dialog even when it is called
    // directly.
    EXPECT_EQ(shown, 0);
    // One whose operations are neither paid nor billed may go; a cancel leaves the tab as it was.
    EXPECT_TRUE(frame->CanMoveAccount(Row(d1)));
    Select(d1);
    frame->acMoveAccountExecute();
    EXPECT_EQ(shown, 1);
    // The tab opened the user edit for the dialog, so after a cancel it has to close it as well.
    EXPECT_EQ(frame->Container()->UserEditMode(), uemNone);
    EXPECT_TRUE(Row(d1));
}

TEST_F(ClientAccountsTab, ThePaymentDocumentsChooserListsTheAccountsThatMayTakeIt)
{
    const qint64 other = std::stoll(Q("select client_id from clients where client_id <> " + std::to_string(client)
                                      + " order by client_id limit 1"));
    // An account of another client with the same category and currency as d1 and d2, so the client
    // alone decides whether it is offered.
    const qint64 foreign = std::stoll(Q("insert into accounts (client_id, account_cat, name, currency) values ("
                                        + std::to_string(other) + ", 'D', 'ЧУЖОЙ', 'RUB') returning account_id"));
    host = std::make_unique<QWidget>();
    auto *chooser = new TframeClientAccounts(host.get());
    TswDataFrame::PlaceOn(chooser, host.get());
    // The mode comes before Init, which makes the frame a chooser from the start. This test builds
    // its own frame and does not use Open.
    chooser->PreInit(amSelectToLink);
    chooser->Init();
    chooser->Open();
    // Collects the ids as a set, because the order of the list is of no interest and the demo data
    // may add accounts of its own.
    const auto listed = [chooser] {
        std::set<qint64> ids;
        for (int i = 0; i < chooser->Container()->Records()->Count(); ++i)
            ids.insert(chooser->AccountIdOf(chooser->Container()->Records()->At(i)));
        return ids;
    };
    struct Case
    {
        bool NotSame, AnyClient;
        bool HasD1, HasD2, HasForeign;
    };
    for (const Case &k : {Case{false, false, true, true, false}, Case{true, false, false, true, false},
                          Case{true, true, false, true, true}}) {
        // The document belongs to the client and to d1, in roubles. NotSame takes d1 off the list,
        // and AnyClient lets in the other client's account; the cases switch them on one after the
        // other.
        chooser->SetPaymentDocRecord({client, d1, u"RUB"_qs}, k.NotSame, k.AnyClient);
        const std::set<qint64> ids = listed();
        // Names the two switches in a failure message, since the same checks run for each case.
        SCOPED_TRACE(::testing::Message() << "not same " << k.NotSame << ", any client " << k.AnyClient);
        EXPECT_TRUE(chooser->SelectMode());
        EXPECT_EQ(ids.count(d1) == 1, k.HasD1);
        EXPECT_EQ(ids.count(d2) == 1, k.HasD2);
        EXPECT_EQ(ids.count(foreign) == 1, k.HasForeign);
        EXPECT_EQ(ids.count(usd), 0u) << "another currency never takes the payment";
    }
    // The chooser has no client: it neither creates nor edits.
    EXPECT_FALSE(chooser->Allow(avNew));
    EXPECT_FALSE(chooser->Allow(avEdit));
    // Deleted while its parent still exists, so it leaves the parent's list of children; host is
    // freed later in TearDown.
    delete chooser;
}

TEST_F(ClientAccountsTab, ThePaymentKeysSwapWithTheSettingAndCtrlDoubleClickOpensTheJournal)
{
    Open();
    // Hidden and off the allowed list: they do nothing in this program.
    for (TbvxAction *a : {frame->acRegPayment, frame->acRegPayments, frame->acCreateClaim, frame->acRegDebit})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    EXPECT_FALSE(frame->smiRegPayments->menuAction()->isVisible());
    frame->EnableShortCuts(true);
    // With the setting off, F4 belongs to the single payment and Shift+F4 to the list of payments.
    EXPECT_EQ(frame->acRegPayment->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(frame->acRegPayments->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F4));
    GlobalConfig()->WriteBoolean(u"setup"_qs, u"use_reg_acc_payments"_qs, true);
    // While the grid has no focus the keys are put away; the change still lands in the saved set.
    frame->EnableShortCuts(false);
    frame->ConfigChanged();
    // The exchange must not switch the keys on by itself; they come back, already swapped, with
    // the next EnableShortCuts(true).
    EXPECT_TRUE(frame->ShortCutsDisabled());
    frame->EnableShortCuts(true);
    EXPECT_EQ(frame->acRegPayment->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F4));
    EXPECT_EQ(frame->acRegPayments->shortcut(), QKeySequence(Qt::Key_F4));
    GlobalConfig()->WriteBoolean(u"setup"_qs, u"use_reg_acc_payments"_qs, false);
    // The setting is off again, and here AfterInit has to pick it up without ConfigChanged being
    // called.
    frame->AfterInit();
    EXPECT_EQ(frame->acRegPayment->shortcut(), QKeySequence(Qt::Key_F4));

    QList<qint64> opened;
    // Only notes which accounts the journal was opened for and returns false, as if nothing had
    // been changed in it.
    frame->ShowJournal = [&](const QList<qint64> &ids) {
        opened = ids;
        return false;
    };
    Select(d2);
    frame->DoubleClick(Qt::ControlModifier);
    // The journal opens for the current account alone, not for the client's whole list.
    EXPECT_EQ(opened, QList<qint64>{d2});
    // With no current account the journal cannot open and the double click does what the list does.
    opened.clear();
    frame->SetCurrentRecord(nullptr);
    frame->DoubleClick(Qt::ControlModifier);
    EXPECT_TRUE(opened.isEmpty());
}
