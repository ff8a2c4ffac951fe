// The balance accounts tab over the demo database: the reporting period's balances come from the
// journal to the kopeck, the start balance, a manual charge and a join are booked by the server
// and the rows follow, and the journal deletes what the user may delete.
#include "client_objects_dm.h"

#include "accounts/client_accounts.h"
#include "accounts/oper_journal.h"
#include "accounts/data/account_ledger.h"

#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/permissions.h"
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

#include <algorithm>

namespace {

std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

class ClientAccountsTab : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
        const auto op = [](qint64 acc, const char *dt, const char *sum, const char *sub = "null") {
            Sql("insert into joper (account_id, oper_type, oper_subtype, oper_dt, qty_sum, remark) values ("
                + std::to_string(acc) + ", 'P', " + sub + ", timestamp '" + dt + "', " + sum + ", 'оплата')");
        };
        op(d1, "2026-02-28 23:59:59", "1000.00");
        op(d1, "2026-03-01 00:00:00", "250.55");
        op(d1, "2026-03-31 23:59:59", "-0.01", "'r'");
        op(d1, "2026-04-01 00:00:00", "-75.00");
        op(d2, "2026-03-10 12:00:00", "10.10");
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        objtest::StartDM();
    }
    void TearDown() override
    {
        frame.reset();
        host.reset();
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    TframeClientAccounts2 *Open()
    {
        host = std::make_unique<QWidget>();
        host->resize(1200, 360);
        frame.reset(new TframeClientAccounts2(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        frame->Init();
        frame->Open();
        frame->BalancePeriod()->SetPeriod(QVariant(QDateTime(QDate(2026, 3, 1), QTime(0, 0))),
                                          QVariant(QDateTime(QDate(2026, 3, 31), QTime(0, 0))));
        frame->UpdateClient(client);
        frame->Refresh();
        host->show();
        QApplication::processEvents();
        return frame.get();
    }
    TbuRecord Row(qint64 id)
    {
        TbuRecord r = nullptr;
        frame->Container()->Locate(frame->Container()->FieldByName(u"account_id"_qs), QVariant(id), r);
        return r;
    }
    // Ten-thousandths of a money cell; -1 for an empty one.
    qint64 Money(TbuRecord r, const char16_t *field)
    {
        TbuField *f = frame->Container()->FieldByName(QString::fromUtf16(field));
        return f->IsNull(r) ? -1 : f->AsCurrency(r).Value;
    }
    void Select(qint64 id)
    {
        TbuRecord r = Row(id);
        ASSERT_TRUE(r);
        frame->SetCurrentRecord(r);
    }

    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeClientAccounts2> frame;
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
    EXPECT_EQ(Money(r, u"acc_payment"), 2505500);
    EXPECT_EQ(Money(r, u"acc_charge"), -100);
    EXPECT_EQ(Money(r, u"acc_balance_end"), 12505400);
    EXPECT_EQ(Money(r, u"acc_balance") + Money(r, u"acc_payment") + Money(r, u"acc_charge"), Money(r, u"acc_balance_end"));
    EXPECT_EQ(Money(r, u"balance"), 11755400) << "the current balance takes every operation";
    // A group account shows no service balances; the accounts of other clients are not listed.
    EXPECT_EQ(Money(r, u"srv_balance"), -1);
    EXPECT_EQ(frame->Container()->Records()->Count(),
              std::stoi(Q("select count(*) from accounts where client_id = " + std::to_string(client))));
    // Without an end the period runs to the journal's end.
    frame->BalancePeriod()->SetPeriod(QVariant(QDateTime(QDate(2026, 3, 1), QTime(0, 0))), QVariant());
    frame->Refresh();
    EXPECT_EQ(Money(Row(d1), u"acc_balance_end"), 11755400);
    // With no client the tab is empty and offers nothing.
    frame->UpdateClient(0);
    EXPECT_EQ(frame->Container()->Records()->Count(), 0);
    EXPECT_FALSE(frame->Allow(avNew));
}

TEST_F(ClientAccountsTab, StartBalanceManualChargeAndJoinAreBookedAndTheRowsFollow)
{
    Open();
    Select(d2);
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
        f.edQty->setText(QStringLiteral("1 000,505"));
        f.edDate->setDate(QDate(2026, 3, 1));
        f.done(QDialog::Accepted);
        return f.result() == QDialog::Accepted;
    };
    frame->acSetBalanceExecute();
    EXPECT_EQ(Q("select qty_sum || '/' || oper_dt from joper where oper_type = 'B' and account_id = " + std::to_string(d2)),
              "1000.51/2026-03-01 00:00:00");
    // The start balance lies on the period's first day: a payment of the period.
    EXPECT_EQ(Money(Row(d2), u"acc_payment"), 10106100);

    frame->ShowCharge = [](qint64 id, const QString &currency) {
        TfrmSetCharge f;
        f.Preload(id, currency);
        EXPECT_EQ(f.lblCurrV->text(), QStringLiteral("RUB"));
        f.edSumm->setText(QStringLiteral("-100,254"));
        f.edDate->setDateTime(QDateTime(QDate(2026, 3, 20), QTime(10, 0)));
        {
            bvxtest::SinkGuard sink(IDOK);
            f.done(QDialog::Accepted);
            EXPECT_TRUE(!bvxtest::Boxes::seen.isEmpty()
                        && bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("Укажите примечание к начислению")));
        }
        f.edRemark->setPlainText(QStringLiteral("Штраф O'Brien"));
        f.done(QDialog::Accepted);
        return f.result() == QDialog::Accepted;
    };
    frame->acSetChargeExecute();
    EXPECT_EQ(Q("select qty_sum || '/' || oper_type || oper_subtype || '/' || remark from joper where remark like 'Штраф%' "
                "and account_id = " + std::to_string(d2)),
              "-100.25/Or/Штраф O'Brien");
    TbuRecord r = Row(d2);
    EXPECT_EQ(Money(r, u"acc_charge"), -1002500);
    EXPECT_EQ(Money(r, u"acc_balance_end"), 9103600);

    // Joining offers the other rouble group account of the client only.
    Select(d1);
    QList<qint64> offered;
    frame->ChooseJoinTarget = [&](TframeClientAccounts2 *chooser) {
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
    EXPECT_EQ(Q("select count(*) from accounts where account_id = " + std::to_string(d1)), "1");
    offered.clear();
    {
        bvxtest::SinkGuard sink(IDOK);
        frame->acJoinExecute();
    }
    QList<qint64> partners;
    for (const QString &id : QString::fromStdString(Q("select string_agg(account_id::text, ',' order by account_id) from "
                                                      "accounts where account_cat = 'D' and currency = 'RUB' and client_id = "
                                                      + std::to_string(client) + " and account_id <> " + std::to_string(d1)))
                                 .split(u','))
        partners << id.toLongLong();
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, partners);
    EXPECT_TRUE(partners.contains(d2) && !partners.contains(usd));
    EXPECT_EQ(Q("select count(*) from accounts where account_id = " + std::to_string(d1)), "0");
    EXPECT_FALSE(Row(d1));
    r = Row(d2);
    ASSERT_TRUE(r);
    EXPECT_EQ(Money(r, u"balance"), Money(r, u"acc_balance_end") - 750000);
    EXPECT_EQ(Money(r, u"acc_balance"), 10000000);
    EXPECT_EQ(Money(r, u"acc_balance") + Money(r, u"acc_payment") + Money(r, u"acc_charge"), Money(r, u"acc_balance_end"));

    // An account without a partner is told so and not joined.
    Select(usd);
    bool asked = false;
    frame->ChooseJoinTarget = [&](TframeClientAccounts2 *) {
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
    frame->ShowJournal = [&](const QList<qint64> &ids) {
        shown = true;
        EXPECT_EQ(ids, QList<qint64>{d1});
        QWidget h;
        h.resize(900, 360);
        auto *j = new TframeOperJournal(&h);
        TswDataFrame::PlaceOn(j, &h);
        j->PreInit(jmJoper, ids);
        j->Init();
        j->Open();
        j->Refresh();
        h.show();
        QApplication::processEvents();
        TbuDataContainer *c = j->Container();
        EXPECT_EQ(c->Records()->Count(), 4);
        EXPECT_TRUE(j->TotalsText().contains(u"1\u00A0175.5400</b></font> RUB"_qs)) << j->TotalsText().toStdString();
        // Only the hand-entered operation is taken; the others stay.
        j->vstData->SelectAll(false);
        EXPECT_EQ(j->SelectedRecords().size(), 4u);
        {
            bvxtest::SinkGuard sink(IDOK);
            j->acDeleteExecute();
        }
        EXPECT_EQ(c->Records()->Count(), 3);
        EXPECT_EQ(j->JoperResults(), int(jrDeleted));
        return j->JoperResults() != 0;
    };
    frame->acOpersExecute();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Q("select count(*) from joper where account_id = " + std::to_string(d1)), "3");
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
    TbuRecord r = c->UserEdit(Row(d1));
    TfrmClientAccount f;
    f.Preload(c, r);
    EXPECT_EQ(f.edName->text(), QStringLiteral("ГР-1"));
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("account_card"));
    c->UserCancel();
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
    EXPECT_EQ(j->Container()->Records()->Count(), 5);
    bvxtest::SaveShot(&h, QStringLiteral("oper_journal"));
}

TEST_F(ClientAccountsTab, JournalTotalsArePerCurrencyAndKindInCodeOrderAndComputedOncePerLoad)
{
    const auto op = [](qint64 acc, const char *type, const char *sum) {
        Sql("insert into joper (account_id, oper_type, oper_dt, qty_sum) values (" + std::to_string(acc) + ", '" + type
            + "', timestamp '2026-03-15 10:00:00', " + sum + ")");
    };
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
    const qsizetype usdAt = html.indexOf(u"USD"_qs);
    ASSERT_GT(usdAt, 0) << html.toStdString();
    // The currency of the first rows comes first; in it 'I' before 'O' before 'P', then the total.
    const QString rub = html.left(html.indexOf(u"</table>"_qs));
    const qsizetype i = rub.indexOf(u"<td>Пополнение</td><td>[1]</td>"_qs),
                    o = rub.indexOf(u"<td>Начисление</td><td>[2]</td>"_qs),
                    p = rub.indexOf(u"<td>Платёж</td><td>[5]</td>"_qs), t = rub.indexOf(u"Итого"_qs);
    EXPECT_TRUE(i >= 0 && i < o && o < p && p < t) << html.toStdString();
    EXPECT_TRUE(rub.contains(u"<b>-5.3500</b></font> RUB"_qs)) << "charges, to the ten-thousandth";
    EXPECT_TRUE(rub.contains(u"<td>[8]</td><td align=right width=150><font color=blue><b>1\u00A0183.2900</b></font> RUB"_qs))
        << html.toStdString();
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
    j->Refresh();
    EXPECT_FALSE(j->TotalsUpdated());
    j->acShowHideSplitter->trigger();
    EXPECT_TRUE(j->TotalsUpdated());
    EXPECT_NE(j->htInfo->text(), u"marker"_qs);

    // A journal that lists nothing shows an empty page.
    j->PreInit(jmJoper, {std::stoll(Q("insert into accounts (client_id, account_cat, name, currency) values ("
                                      + std::to_string(client) + ", 'D', 'ГР-пустой', 'RUB') returning account_id"))});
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
    const qint64 mark = TAccountLedger::RunPeriodicRecalc(CurrentDBConnection());
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // Another session sees the worked queue and the run's event.
    EXPECT_EQ(Q("select count(*) from jt_rperiodic_services"), "0");
    EXPECT_EQ(Q("select string_agg(description, '|') from event_log where event_code = 'RPERIODIC_SRV' and event_log_id > "
                + std::to_string(mark)),
              "Перерасчет абонентской платы выполнен, заданий: 1");

    // A staff member whose group is not granted the right is refused even when calling directly.
    Sql(queue);
    const bvxtest::StaffLogin clerk = bvxtest::createStaffLogin("rperiodic", "Pw-rperiodic-1", "Пересчётов");
    bvxtest::PGconnPtr staff = bvxtest::loginAs(clerk.role, "Pw-rperiodic-1");
    ASSERT_TRUE(staff);
    EXPECT_EQ(bvxtest::failure(staff.get(), "call j_process_rperiodic_services()").second,
              "Недостаточно прав: RPERIODIC_SERVICES (C)");
    EXPECT_EQ(Q("select count(*) from jt_rperiodic_services"), "1");
}

TEST_F(ClientAccountsTab, LinkingAServiceToASecondAccountPutsItAfterTheFirstPayer)
{
    const qint64 second = std::stoll(Q("insert into accounts (client_id, account_cat, name, currency) values ("
                                       + std::to_string(client) + ", 'S', 'СЧ-второй', 'RUB') returning account_id"));
    const std::string service = Q("select min(s.service_id) from services s join service_groups g on g.service_group_id = "
                                  "s.service_group_id join client_contracts c on c.contract_id = g.contract_id where "
                                  "c.client_id = " + std::to_string(client));
    const std::string before = Q("select coalesce(max(priority), 0) from accounts_services where service_id = " + service);
    Open();
    Select(second);
    frame->ShowLink = [&](qint64 id) {
        TfrmLinkAccountServices f;
        f.Preload(id);
        bool found = false;
        for (int i = 0; i < f.lstServices->count(); ++i) {
            QListWidgetItem *item = f.lstServices->item(i);
            EXPECT_EQ(item->checkState(), Qt::Unchecked) << "the new account pays for nothing yet";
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
    ASSERT_EQ(c->Records()->Count(), 3);
    TbuRecord paid = nullptr;
    ASSERT_TRUE(c->Locate(c->FieldByName(u"qty_sum"_qs), QVariant(QStringLiteral("5")), paid));
    j->SetCurrentRecord(paid);
    qint64 asked = 0;
    j->ChooseTarget = [&](qint64 from) {
        asked = from;
        return d1;
    };
    // Without the right to move nothing is offered; the administrator may.
    j->acMoveExecute();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(j->JoperResults(), 0);
    DM->Connection()->UserInfo()->ID = std::stoll(Q("select personal_id from personal where user_login = upper(session_user)"));
    TbvxPermissions::Reset();
    j->acMoveExecute();
    EXPECT_EQ(asked, d2);
    EXPECT_EQ(j->JoperResults(), int(jrMoved));
    EXPECT_EQ(Q("select count(*) from joper where payment_doc_id = 9301 and account_id = " + std::to_string(d1)), "2");
    EXPECT_EQ(c->Records()->Count(), 1);
}

TEST_F(ClientAccountsTab, AnAccountWithPaidOrBilledOperationsStaysWithItsClient)
{
    Sql("insert into joper (account_id, oper_type, oper_dt, qty_sum, bill_id) values (" + std::to_string(d2)
        + ", 'P', timestamp '2026-03-12 09:00:00', -3.00, 9401)");
    Open();
    int shown = 0;
    frame->ShowMove = [&](TbuDataContainer *c) {
        ++shown;
        EXPECT_NE(c->UserEditMode(), uemNone) << "the dialog moves the record in the user edit";
        return false;
    };
    EXPECT_FALSE(frame->CanMoveAccount(Row(d2)));
    Select(d2);
    frame->acMoveAccountExecute();
    EXPECT_EQ(shown, 0);
    // One whose operations are neither paid nor billed may go; a cancel leaves the tab as it was.
    EXPECT_TRUE(frame->CanMoveAccount(Row(d1)));
    Select(d1);
    frame->acMoveAccountExecute();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(frame->Container()->UserEditMode(), uemNone);
    EXPECT_TRUE(Row(d1));
}
