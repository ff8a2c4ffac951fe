// The cashier's accounts tab over the demo database, as the demo operator: the commands by the
// account's kind, the list narrowed by kind and filter with its links and parameter columns, joining
// accounts, the chooser of accounts for a payment document and moving an account to another client.

#include "main_window_fixture.h"

TEST_F(PosMainWindow, TheAccountsTabOffersTheAccountCommandsByTheAccountsKind)
{
    const qint64 service = std::stoll(scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values ("
                                                          + std::to_string(client) + ", 'S', 'ЛС-1003', 'RUB') returning account_id"));
    ASSERT_EQ(window->Search(QStringLiteral("КАССА-1")), 1);
    TframeFinanceAccounts *tab = window->frameAccounts;
    ASSERT_EQ(tab->grid->rowCount(), 3);
    struct TCase
    {
        qint64 Account;
        bool Balance, Link, ServiceJournal;
    };
    for (const TCase k : {TCase{rub, true, false, false}, TCase{service, true, true, true}}) {
        SCOPED_TRACE(k.Account);
        ASSERT_TRUE(tab->SelectAccount(k.Account));
        EXPECT_TRUE(tab->acSetCharge->isEnabled());
        EXPECT_EQ(tab->acSetBalance->isEnabled(), k.Balance);
        EXPECT_EQ(tab->acLink->isEnabled(), k.Link);
        EXPECT_TRUE(tab->acOpersAccount->isVisible()) << "the list holds a service account";
        EXPECT_EQ(tab->acOpersAccount->isEnabled(), k.ServiceJournal);
        EXPECT_TRUE(tab->acOpers->isEnabled());
        EXPECT_TRUE(tab->acAOpers->isEnabled());
    }
    // A charge of 15.50 booked by the dialog: the row reads its new balance.
    ASSERT_TRUE(tab->SelectAccount(service));
    QString chargedCurrency;
    tab->ShowCharge = [&](qint64 Id, const QString &Currency) {
        chargedCurrency = Currency;
        bvxtest::exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, qty_sum, remark) values (" + std::to_string(Id)
                                   + ", 'O', localtimestamp(0) - interval '1 second', -15.50, 'Ручное начисление')");
        return true;
    };
    tab->acSetCharge->trigger();
    EXPECT_EQ(chargedCurrency, QStringLiteral("RUB"));
    EXPECT_EQ(tab->Cell(service, TframeFinanceAccounts::colBalance), QStringLiteral("-15,50"));
    EXPECT_EQ(tab->CurrentAccountId(), service);

    // The view reads the account as it is now.
    bvxtest::exec(c.get(), "update accounts set name = 'ЛС-1003/2' where account_id = " + std::to_string(service));
    QString viewed;
    qint64 viewedId = 0;
    const auto realView = tab->ShowView;
    tab->ShowView = [&](TbuDataContainer *C, TbuRecord R) {
        viewed = C->FieldByName(QStringLiteral("name"))->AsString(R);
        viewedId = C->FieldByName(QStringLiteral("account_id"))->AsInt64(R);
    };
    ASSERT_TRUE(tab->acView->isEnabled());
    tab->acView->trigger();
    EXPECT_EQ(viewedId, service);
    EXPECT_EQ(viewed, QStringLiteral("ЛС-1003/2"));
    // The program's own window opens over that record and closes.
    tab->ShowView = realView;
    QString opened;
    std::function<void()> closeIt = [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            opened = QString::fromLatin1(w->metaObject()->className());
            w->close();
        } else
            QTimer::singleShot(20, closeIt);
    };
    QTimer::singleShot(20, closeIt);
    tab->acView->trigger();
    EXPECT_FALSE(opened.isEmpty());

    QList<std::pair<int, QList<qint64>>> journals;
    tab->ShowJournal = [&](int Mode, const QList<qint64> &Ids) {
        journals << std::make_pair(Mode, Ids);
        return false;
    };
    tab->DoubleClick(Qt::NoModifier);
    EXPECT_TRUE(journals.isEmpty()) << "a plain double click opens no journal";
    tab->DoubleClick(Qt::ControlModifier);
    tab->acOpersAccount->trigger();
    tab->acAOpers->trigger();
    const QList<std::pair<int, QList<qint64>>> expected{{jmJoper, {service}}, {jmAcSoper, {service}}, {jmAOper, {service}}};
    EXPECT_EQ(journals, expected);
}

// The accounts tab narrows its list by the kind chosen in "Вид счёта" and, while the filter panel
// is shown, by the period of creation or change, the currency, the balance's bounds and a search
// in the remark or the number; the kind and the panels are kept for the next run. The links panel
// names what the current account pays for.
TEST_F(PosMainWindow, TheAccountsTabNarrowsItsListByKindAndFilterAndShowsTheLinks)
{
    const qint64 service = std::stoll(scalar(c.get(), "insert into accounts (client_id, account_cat, name, remark, currency, "
                                                      "create_dt, update_dt) values (" + std::to_string(client)
                                                          + ", 'S', 'ЛС-1003', 'Интернет дом', 'RUB', '2026-01-15 12:00', "
                                                            "'2026-03-02 09:00') returning account_id"));
    bvxtest::exec(c.get(), "update accounts set create_dt = '2025-06-01', update_dt = '2026-03-01 10:00' where account_id in ("
                               + std::to_string(rub) + ", " + std::to_string(usd) + ")");
    ASSERT_EQ(window->Search(QStringLiteral("КАССА-1")), 1);
    TframeFinanceAccounts *tab = window->frameAccounts;
    ASSERT_EQ(tab->grid->rowCount(), 3);
    const auto shown = [tab] {
        QSet<qint64> ids;
        for (int r = 0; r < tab->grid->rowCount(); ++r)
            ids.insert(tab->grid->item(r, TframeFinanceAccounts::colName)->data(Qt::UserRole).toLongLong());
        return ids;
    };
    const QSet<qint64> all{rub, usd, service};

    // The kind: its item's caption on the menu; "( все )" brings the menu's own caption back.
    QString serviceCaption;
    for (QAction *a : tab->smiAccTypes->actions())
        if (a->data().toString() == u"S")
            serviceCaption = a->text();
    ASSERT_FALSE(serviceCaption.isEmpty());
    EXPECT_EQ(tab->smiAccTypes->actions().constFirst()->text(), QStringLiteral("( все )"));
    tab->SetCurrentAccCat(QStringLiteral("S"));
    EXPECT_EQ(shown(), QSet<qint64>{service});
    EXPECT_EQ(tab->smiAccTypes->title(), serviceCaption);
    tab->smiAccTypes->actions().constFirst()->trigger();
    EXPECT_EQ(shown(), all);
    EXPECT_EQ(tab->smiAccTypes->title(), QStringLiteral("Вид счёта"));

    struct TCase
    {
        const char *Name, *Currency, *From, *To;
        int PeriodBy;
        QDate PeriodFrom, PeriodTo;
        QSet<qint64> Expected;
    };
    const QDate none;
    const TCase cases[] = {
        {"интернет", "", "", "", 0, none, none, {service}},          // the remark, any case
        {"1003", "", "", "", 0, none, none, {service}},              // the number
        {"лс-100*", "", "", "", 0, none, none, all},                 // begins with
        {"дом*", "", "", "", 0, none, none, {}},                     // the remark begins otherwise
        {"100%", "", "", "", 0, none, none, {}},                     // "%" is a character
        {"", "USD", "", "", 0, none, none, {usd}},
        {"", "", "-100", "", 0, none, none, {usd, service}},
        {"", "", "", "-1 000,00", 0, none, none, {rub}},
        {"", "", "0", "0", 0, none, none, {service}},
        {"", "", "много", "", 0, none, none, all},                  // not a number: no bound
        {"", "", "", "", 0, QDate(2026, 1, 1), QDate(2026, 1, 15), {service}}, // the whole end day
        {"", "", "", "", 0, QDate(2026, 1, 15), none, {service}},     // an open end
        {"", "", "", "", 0, none, QDate(2026, 1, 14), {rub, usd}},
        {"", "", "", "", 1, QDate(2026, 3, 1), QDate(2026, 3, 1), {rub, usd}}, // by the change
        {"", "RUB", "-2000", "", 0, QDate(2026, 1, 1), none, {service}},
    };
    for (const TCase &k : cases) {
        SCOPED_TRACE(std::string(k.Name) + "|" + k.Currency + "|" + k.From + "|" + k.To + "|"
                     + k.PeriodFrom.toString(Qt::ISODate).toStdString() + "|" + k.PeriodTo.toString(Qt::ISODate).toStdString());
        tab->edName->setText(QString::fromUtf8(k.Name));
        const int cur = tab->cmbCurrency->findText(QString::fromUtf8(k.Currency));
        tab->cmbCurrency->setCurrentIndex(*k.Currency ? cur : 0);
        ASSERT_GE(tab->cmbCurrency->currentIndex(), 0);
        tab->edQtyFrom->setText(QString::fromUtf8(k.From));
        tab->edQtyTo->setText(QString::fromUtf8(k.To));
        tab->cmbPeriodBy->setCurrentIndex(k.PeriodBy);
        tab->FCreatePeriod->SetPeriod(k.PeriodFrom.isValid() ? QVariant(k.PeriodFrom.startOfDay()) : QVariant(),
                                      k.PeriodTo.isValid() ? QVariant(k.PeriodTo.startOfDay()) : QVariant());
        tab->btnRefresh->click();
        EXPECT_EQ(shown(), k.Expected);
    }
    // A hidden panel restricts nothing.
    tab->tbxFilter->setChecked(false);
    tab->Refresh();
    EXPECT_EQ(shown(), all);

    // The links follow the current account.
    ASSERT_TRUE(tab->SelectAccount(service));
    EXPECT_EQ(tab->frameAccountLinks->AccountID(), service);
    EXPECT_EQ(tab->dckPnlLinks->title(), tab->frameAccountLinks->GetCaption());
    EXPECT_EQ(tab->dckPnlLinks->title(), QStringLiteral("Связанные услуги"));
    ASSERT_TRUE(tab->SelectAccount(rub));
    EXPECT_EQ(tab->frameAccountLinks->AccountID(), rub);
    EXPECT_EQ(tab->dckPnlLinks->title(), QStringLiteral("Связанные группы услуг"));
    tab->tbxLinks->setChecked(false);
    EXPECT_TRUE(tab->dckPnlLinks->isHidden());

    // The kind and the panels come back in the next run.
    tab->SetCurrentAccCat(QStringLiteral("S"));
    {
        TframeFinanceAccounts closing(nullptr, dm->DBConnection());
        closing.SetCurrentAccCat(QStringLiteral("S"));
        closing.tbxFilter->setChecked(false);
        closing.tbxLinks->setChecked(false);
        closing.cmbPeriodBy->setCurrentIndex(1);
        closing.SetPeriod(QDate(2025, 11, 3), QDate(2026, 2, 10));
    }
    TframeFinanceAccounts next(nullptr, dm->DBConnection());
    EXPECT_EQ(next.CurrentAccCat(), QStringLiteral("S"));
    EXPECT_EQ(next.smiAccTypes->title(), serviceCaption);
    EXPECT_FALSE(next.tbxFilter->isChecked());
    EXPECT_FALSE(next.tbxLinks->isChecked());
    EXPECT_EQ(next.cmbPeriodBy->currentIndex(), 1);
    QVariant from, to;
    next.FBalancePeriod->GetPeriod(from, to);
    EXPECT_EQ(from.toDateTime().date(), QDate(2025, 11, 3));
    EXPECT_EQ(to.toDateTime().date(), QDate(2026, 2, 10));
    next.UpdateClient(client);
    EXPECT_EQ(next.grid->rowCount(), 1);

    // Going to an account the kind left out reads it in; another client's account is not found.
    ASSERT_TRUE(next.GoToAccount(rub));
    EXPECT_EQ(next.CurrentAccountId(), rub);
    EXPECT_EQ(next.grid->rowCount(), 2);
    EXPECT_EQ(next.Cell(rub, TframeFinanceAccounts::colCurrency), QStringLiteral("RUB"));
    ASSERT_TRUE(next.GoToAccount(service));
    EXPECT_EQ(next.grid->rowCount(), 2);
    const qint64 foreign = std::stoll(scalar(c.get(), "select min(account_id) from accounts where client_id <> "
                                                          + std::to_string(client)));
    EXPECT_FALSE(next.GoToAccount(foreign));
    EXPECT_FALSE(next.GoToAccount(0));
    EXPECT_EQ(next.CurrentAccountId(), service);
    EXPECT_EQ(next.grid->rowCount(), 2);
}

// "Дополнительные столбцы..." puts an account parameter chosen by the user after the tab's own
// columns, each account with its own value; the parameter's code reaches the database as a value.
TEST_F(PosMainWindow, TheAccountsTabShowsTheChosenParameterColumns)
{
    bvxtest::exec(c.get(), "insert into category_types (category_type, name) values ('A', 'Параметры счетов') on conflict do nothing; "
                           "insert into category_type_tables (category_type, table_name) values ('A', 'account_params') "
                           "on conflict do nothing; "
                           "insert into parameter_categories (category_type, name, code) values ('A', 'Кассовые', 'POS_ACC'); "
                           "insert into parameter_types (param_code, param_category_id, name, value_type, position) "
                           "select $c$D'); delete from accounts; --$c$, param_category_id, 'Договор оферты', 'S', 1 "
                           "from parameter_categories where code = 'POS_ACC'; "
                           "insert into account_params (account_id, param_code, value) values (" + std::to_string(rub)
                               + ", $c$D'); delete from accounts; --$c$, 'Оферта 7/2026')");
    // The parameters are read when the program starts.
    window.reset();
    dm->FreeDictionary();
    dm->LoadDictionary();
    dm->AfterConnect();
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    window->show();
    ASSERT_EQ(window->Search(QStringLiteral("КАССА-1")), 1);
    TframeFinanceAccounts *tab = window->frameAccounts;
    ASSERT_NE(tab->ChildFields(), nullptr);
    EXPECT_TRUE(tab->acAddColumns->isVisible());
    QString column;
    TbuDataContainer *choices = tab->ChildFields()->CustomParamsChoices();
    for (TbuRecord r : *choices->Records())
        if (choices->FieldByName(QStringLiteral("param_code"))->AsString(r).startsWith(u"D')"))
            column = choices->FieldByName(QStringLiteral("child_field_name"))->AsString(r);
    ASSERT_FALSE(column.isEmpty());
    tab->ChildFields()->AskChoices = [&](TChildFieldsHelper *, QString &CP, QString &) {
        CP = column;
        return true;
    };
    tab->acAddColumns->trigger();
    EXPECT_EQ(tab->ExtraCaptions(), QStringList{QStringLiteral("Договор оферты")});
    ASSERT_EQ(tab->grid->columnCount(), TframeFinanceAccounts::colCount + 1);
    EXPECT_EQ(tab->Cell(rub, TframeFinanceAccounts::colCount), QStringLiteral("Оферта 7/2026"));
    EXPECT_EQ(tab->Cell(usd, TframeFinanceAccounts::colCount), QString());
    EXPECT_EQ(scalar(c.get(), "select count(*) from accounts where client_id = " + std::to_string(client)), "2");
    // None chosen: the tab's own columns alone.
    tab->ChildFields()->ApplyChoices({}, {}, true, false);
    EXPECT_EQ(tab->grid->columnCount(), TframeFinanceAccounts::colCount);
}

// "Объединить" offers the client's other accounts of the same currency and kind, asks naming
// both, and moves the source's operations onto the target, which the list then shows current.
TEST_F(PosMainWindow, JoiningAnAccountOffersItsPartnersAsksAndMovesItsOperations)
{
    const qint64 target = std::stoll(scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values ("
                                                         + std::to_string(client) + ", 'D', 'ЛС-1004', 'RUB') returning account_id"));
    ASSERT_EQ(window->Search(QStringLiteral("КАССА-1")), 1);
    TframeFinanceAccounts *tab = window->frameAccounts;
    QList<QList<qint64>> offered;
    qint64 choose = target;
    tab->ChooseJoinTarget = [&](TframeFinanceAccounts *AChooser) {
        EXPECT_EQ(AChooser->Mode(), amSelectToLink);
        EXPECT_TRUE(AChooser->tbActions->isHidden());
        offered << AChooser->ListedAccounts();
        return choose;
    };
    // The dollar account has no partner: the box, no choice.
    ASSERT_TRUE(tab->SelectAccount(usd));
    ASSERT_TRUE(tab->acJoin->isEnabled());
    {
        bvxtest::SinkGuard sink(IDOK);
        tab->acJoin->trigger();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Для выбранного счета нет подходящих балансовых счетов"));
    }
    EXPECT_TRUE(offered.isEmpty());
    // Declined: nothing moves.
    ASSERT_TRUE(tab->SelectAccount(rub));
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        tab->acJoin->trigger();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen.first().Text.contains(QStringLiteral("\"ЛС-1001\" со счетом \"ЛС-1004\"")));
    }
    ASSERT_EQ(offered, QList<QList<qint64>>{{target}}) << "only the rouble service-group account";
    EXPECT_EQ(scalar(c.get(), "select count(*) from accounts where account_id = " + std::to_string(rub)), "1");
    {
        bvxtest::SinkGuard sink(IDOK);
        tab->acJoin->trigger();
    }
    EXPECT_EQ(scalar(c.get(), "select count(*) from accounts where account_id = " + std::to_string(rub)), "0");
    EXPECT_EQ(scalar(c.get(), "select balance from accounts where account_id = " + std::to_string(target)), "-1234.56");
    EXPECT_EQ(tab->grid->rowCount(), 2);
    EXPECT_EQ(tab->CurrentAccountId(), target);
    EXPECT_EQ(BalanceCell(QStringLiteral("RUB"), 1), QStringLiteral("-1 234,56"));
}

// The tab as the chooser of the accounts that may take a payment document: its client's accounts
// of the kinds S, W and D in its currency, its own account left out on request (a payment without
// one leaves none out), every client's grouped by client; nothing without a parent or payment.
TEST_F(PosMainWindow, TheChooserListsTheAccountsThatMayTakeAPaymentDocument)
{
    bvxtest::exec(c.get(), "insert into account_cats (account_cat, name, is_hidden) values ('Q', 'Прочий', 0) on conflict do nothing");
    const qint64 other = std::stoll(scalar(c.get(), "insert into clients (code, name) values ('КАССА-2', 'Другой Кассовый') "
                                                    "returning client_id"));
    const auto account = [&](qint64 AClient, const char *ACat, const char *AName) {
        return std::stoll(scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values (" + std::to_string(AClient)
                                              + ", '" + ACat + "', '" + AName + "', 'USD') returning account_id"));
    };
    const qint64 s = account(client, "S", "ВЫБОР-S"), w = account(client, "W", "ВЫБОР-W"), q = account(client, "Q", "ВЫБОР-Q");
    const qint64 foreign = account(other, "D", "ВЫБОР-ЧУЖОЙ");
    struct TCase
    {
        const char *Name;
        qint64 PaymentClient, PaymentAccount;
        bool NotSame, AnyClient;
        QSet<qint64> Listed;
    };
    const TCase cases[] = {
        {"the client's S, W and D accounts", client, usd, false, false, {usd, s, w}},
        {"without its own account", client, usd, true, false, {s, w}},
        {"a payment without an account leaves none out", client, 0, true, false, {usd, s, w}},
        {"a payment of no client lists nothing", 0, 0, false, false, {}},
    };
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.Name);
        TframeFinanceAccounts chooser(nullptr, dm->DBConnection());
        chooser.PreInit(amSelectToLink);
        EXPECT_TRUE(chooser.ListedAccounts().isEmpty()) << "no parent, no payment: nothing";
        chooser.SetPaymentDocRecord({k.PaymentClient, k.PaymentAccount, QStringLiteral("USD")}, k.NotSame, k.AnyClient);
        const QList<qint64> listed = chooser.ListedAccounts();
        EXPECT_EQ(QSet<qint64>(listed.begin(), listed.end()), k.Listed);
        EXPECT_EQ(chooser.grid->rowCount(), listed.size()) << "one client, no headings";
    }
    // Every client: grouped under a heading per client that chooses nothing; the kind Q stays out.
    TframeFinanceAccounts chooser(nullptr, dm->DBConnection());
    chooser.PreInit(amSelectToLink);
    chooser.SetPaymentDocRecord({client, usd, QStringLiteral("USD")}, true, true);
    chooser.Search(QStringLiteral("ВЫБОР-"));
    const QList<qint64> listed = chooser.ListedAccounts();
    EXPECT_EQ(QSet<qint64>(listed.begin(), listed.end()), (QSet<qint64>{s, w, foreign}));
    EXPECT_FALSE(listed.contains(q));
    ASSERT_EQ(chooser.grid->rowCount(), 5) << "two headings and three accounts";
    QStringList headings;
    for (int r = 0; r < chooser.grid->rowCount(); ++r) {
        chooser.grid->setCurrentCell(r, TframeFinanceAccounts::colName);
        if (chooser.CurrentAccountId() == 0)
            headings << chooser.grid->item(r, TframeFinanceAccounts::colName)->text();
    }
    EXPECT_EQ(headings, (QStringList{QStringLiteral("Клиент: КАССА-1 — Кассовый Клиент"),
                                     QStringLiteral("Клиент: КАССА-2 — Другой Кассовый")}));
    chooser.resize(820, 300);
    chooser.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&chooser, QStringLiteral("pos_account_chooser"));
}

// "Перенести..." is offered for an account without operations of payments or bills; the account
// goes to the chosen client and leaves the list.
TEST_F(PosMainWindow, AnAccountWithoutPaidOperationsMovesToAnotherClient)
{
    const qint64 other = std::stoll(scalar(c.get(), "insert into clients (code, name) values ('КАССА-2', 'Другой Кассовый') "
                                                    "returning client_id"));
    TPaymentRoutines::TPayment p;
    p.AccountId = usd;
    p.PaymentDt = QDateTime::currentDateTime();
    p.Sum = QStringLiteral("5.00");
    p.Currency = QStringLiteral("USD");
    p.PaymentType = scalar(c.get(), "select min(payment_type) from payment_types").c_str();
    ASSERT_GT(TPaymentRoutines::RegPayment(dm->DBConnection(), p), 0);
    ASSERT_EQ(window->Search(QStringLiteral("КАССА-1")), 1);
    TframeFinanceAccounts *tab = window->frameAccounts;
    ASSERT_TRUE(tab->SelectAccount(usd));
    EXPECT_FALSE(tab->acMoveAccount->isEnabled()) << "a paid account stays";
    ASSERT_TRUE(tab->SelectAccount(rub));
    ASSERT_TRUE(tab->acMoveAccount->isEnabled());
    qint64 asked = 0;
    tab->ChooseMoveClient = [&](qint64 Id) {
        asked = Id;
        return other;
    };
    bvxtest::Boxes::seen.clear();
    tab->acMoveAccount->trigger();
    for (const TMessageBoxRequest &m : bvxtest::Boxes::seen)
        ADD_FAILURE() << m.Text.toStdString();
    EXPECT_EQ(asked, rub);
    EXPECT_EQ(scalar(c.get(), "select client_id from accounts where account_id = " + std::to_string(rub)), std::to_string(other));
    EXPECT_EQ(tab->grid->rowCount(), 1);
    EXPECT_TRUE(tab->Cell(rub, TframeFinanceAccounts::colName).isEmpty());
}
