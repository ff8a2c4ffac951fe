// The cashier's window over the demo database, logged in as the demo operator: a client found by
// its name, its balance per currency and its accounts with the period's balances; 1,234.56 paid
// onto an account, a second identical payment asked about first, and the account's row and the
// client's balance following to the kopeck; the payment's receipt made by the report engine.

#include "main_window_fixture.h"

TEST_F(PosMainWindow, TheOperatorFindsAClientPaysAndSeesTheBalanceFollow)
{
    ASSERT_EQ(window->Search(QStringLiteral("кассовый")), 1);
    EXPECT_EQ(window->ClientID(), client);
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("[Кассовый Клиент (КАССА-1)]")))
        << window->windowTitle().toStdString();
    TframeFinanceAccounts *tab = window->frameAccounts;
    ASSERT_EQ(tab->grid->rowCount(), 2);
    // This month: the debt carried in, the calls charged, nothing paid yet.
    EXPECT_EQ(tab->Cell(rub, TframeFinanceAccounts::colBalance), QStringLiteral("-1 234,56"));
    EXPECT_EQ(tab->Cell(rub, TframeFinanceAccounts::colStart), QStringLiteral("-1 000,00"));
    EXPECT_EQ(tab->Cell(rub, TframeFinanceAccounts::colPayments), QStringLiteral("0,00"));
    EXPECT_EQ(tab->Cell(rub, TframeFinanceAccounts::colCharges), QStringLiteral("-234,56"));
    EXPECT_EQ(tab->Cell(rub, TframeFinanceAccounts::colEnd), QStringLiteral("-1 234,56"));
    EXPECT_EQ(BalanceCell(QStringLiteral("RUB"), 1), QStringLiteral("-1 234,56"));
    EXPECT_EQ(BalanceCell(QStringLiteral("USD"), 1), QStringLiteral("10,01"));

    ASSERT_TRUE(tab->SelectAccount(rub));
    PayCurrent(QStringLiteral("1 234,56"), IDOK);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(tab->CurrentAccountId(), rub);
    EXPECT_EQ(tab->Cell(rub, TframeFinanceAccounts::colBalance), QStringLiteral("0,00"));
    EXPECT_EQ(tab->Cell(rub, TframeFinanceAccounts::colPayments), QStringLiteral("1 234,56"));
    EXPECT_EQ(BalanceCell(QStringLiteral("RUB"), 1), QStringLiteral("0,00"));
    EXPECT_EQ(scalar(c.get(), "select balance || '/' || (select p.user_login from payment_docs d join personal p on "
                              "p.personal_id = d.owner where d.account_id = a.account_id) from accounts a where account_id = "
                                  + std::to_string(rub)),
              "0.00/IVANOV");

    // The same payment again: asked first; Cancel books nothing and the row stays.
    PayCurrent(QStringLiteral("1234.56"), IDCANCEL);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(scalar(c.get(), "select count(*) from payment_docs where account_id = " + std::to_string(rub)), "1");
    EXPECT_EQ(tab->Cell(rub, TframeFinanceAccounts::colBalance), QStringLiteral("0,00"));
    // OK books it: the row and the balance follow to the kopeck.
    PayCurrent(QStringLiteral("1234.56"), IDOK);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(tab->Cell(rub, TframeFinanceAccounts::colBalance), QStringLiteral("1 234,56"));
    EXPECT_EQ(BalanceCell(QStringLiteral("RUB"), 1), QStringLiteral("1 234,56"));
    EXPECT_EQ(scalar(c.get(), "select balance from accounts where account_id = " + std::to_string(rub)), "1234.56");
}

TEST_F(PosMainWindow, ASearchWithoutMatchLeavesNoClientAndTextIsAValue)
{
    for (const char *text : {"нет такого клиента", "' or 1=1 --", "Скидка_50"}) {
        EXPECT_EQ(window->Search(QString::fromUtf8(text)), 0) << text;
        EXPECT_EQ(window->ClientID(), 0) << text;
        EXPECT_EQ(window->frameAccounts->grid->rowCount(), 0) << text;
        EXPECT_EQ(window->frameClientBalance->grid->rowCount(), 0) << text;
    }
    // A wildcard typed is a character: only the demo client with "%" in its name.
    ASSERT_EQ(window->Search(QStringLiteral("%")), 1);
    EXPECT_TRUE(window->lstClients->item(0)->text().contains(u'%'));
    // By the account's number too.
    EXPECT_EQ(window->Search(QStringLiteral("лс-100")), 1);
    EXPECT_EQ(window->ClientID(), client);
}

TEST_F(PosMainWindow, PosMainWindowShot)
{
    window->resize(1100, 520);
    window->Search(QStringLiteral("кассовый"));
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("pos_main_window"));
    // A service account shows the services it pays for under the list.
    bvxtest::exec(c.get(), "insert into accounts (client_id, account_cat, name, remark, currency) values ("
                               + std::to_string(client) + ", 'S', 'ЛС-1003', 'Интернет дом', 'RUB')");
    window->resize(1400, 700);
    window->tcFrames->setCurrentWidget(window->tsClientAccounts);
    window->frameAccounts->UpdateClient(0);
    window->frameAccounts->UpdateClient(client);
    QApplication::processEvents();
    bvxtest::SaveShot(window->frameAccounts, QStringLiteral("pos_accounts_tab"));
}

// The cashier pays 1,234.56 with the demo receipt chosen and the preview pressed: the receipt of
// that very document comes up, and printed to a PDF it reads the number, the client, the account,
// the sum to the kopeck with its words, the payment type and the cashier. The choice is kept for
// the next payment; a receipt that cannot be made leaves the payment booked and the dialog closed.
TEST_F(PosMainWindow, APaymentPrintsItsReceiptThroughTheReportEngineShot)
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
    TDR dr;
    QStringList errors;
    dr.ShowError = [&](const QString &m) { errors << m; };
    ASSERT_EQ(window->Search(QStringLiteral("кассовый")), 1);
    ASSERT_TRUE(window->frameAccounts->SelectAccount(rub));
    auto account = [this] {
        TfrmRegPayment::TAccount a;
        a.AccountId = rub;
        a.Category = QStringLiteral("D");
        a.Name = QStringLiteral("ЛС-1001");
        a.Currency = QStringLiteral("RUB");
        a.Balance = QStringLiteral("-1234.56");
        return a;
    };
    auto pay = [&](TfrmRegPayment &f, const QString &sum) {
        f.rbCustom->setChecked(true);
        f.edSumm->setText(sum);
        bvxtest::SinkGuard sink(IDOK);
        f.done(QDialog::Accepted);
        return f.result() == QDialog::Accepted;
    };

    QTemporaryDir out;
    const QString pdf = out.filePath("receipt.pdf");
    QStringList shownTexts;
    int shown = 0;
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        ++shown;
        TrPreviewWidget *p = w->Preview();
        ASSERT_EQ(p->Pages().Count(), 1);
        shownTexts = p->Pages().Page(0).Texts();
        w->AskPrinter = [&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        p->ToolBar()->findChild<QAction *>("acPrint")->trigger();
        w->resize(760, 620);
        w->show();
        QApplication::processEvents();
        bvxtest::SaveShot(w, QStringLiteral("pos_payment_receipt"));
        w->close();
    };
    struct ResetSeam
    {
        ~ResetSeam() { TDR::OnShowPreview() = nullptr; }
    } resetSeam;

    qint64 doc = 0;
    {
        TfrmRegPayment f(window.get(), dm->DBConnection());
        f.Preload(account());
        ASSERT_TRUE(f.pnlPrintDoc->isVisibleTo(&f));
        QStringList items;
        for (int i = 0; i < f.cmbReports->count(); ++i)
            items << f.cmbReports->itemText(i);
        EXPECT_EQ(items, QStringList({QStringLiteral("(не печатать)"), QStringLiteral("Квитанция об оплате")}));
        EXPECT_EQ(f.cmbReports->currentIndex(), 0);
        EXPECT_FALSE(f.btnIsPreview->isChecked());
        f.cmbReports->setCurrentIndex(1);
        f.btnIsPreview->setChecked(true);
        f.rbCustom->setChecked(true);
        f.edSumm->setText(QStringLiteral("1 234,56"));
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("pos_payment_dialog_receipt"));
        ASSERT_TRUE(pay(f, QStringLiteral("1 234,56")));
        doc = f.PaymentDocId();
    }
    ASSERT_GT(doc, 0);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const QString number = QStringLiteral("Квитанция № %1").arg(doc);
    EXPECT_TRUE(shownTexts.contains(number)) << shownTexts.join('|').toStdString();

    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished());
    const QString printed = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    const QString cashier = QString::fromStdString(
        scalar(c.get(), "select concat_ws(' ', last_name, first_name, sec_name) from personal where user_login = 'IVANOV'"));
    for (const QString &want : {number, QStringLiteral("Кассовый Клиент (КАССА-1)"), QStringLiteral("Балансовый счёт: ЛС-1001"),
                                QStringLiteral("1 234,56 RUB"),
                                QStringLiteral("Сумма прописью: Одна тысяча двести тридцать четыре рубля 56 копеек"),
                                QStringLiteral("Вид оплаты: Наличные"), QStringLiteral("Кассир: ") + cashier})
        EXPECT_TRUE(printed.contains(want)) << want.toStdString() << " in: " << printed.toStdString();

    // The next payment offers the same receipt, in the preview; a template that cannot be read
    // is reported, and the payment stays booked with the dialog closed.
    bvxtest::exec(c.get(), "update reports set rawdata = convert_to('<нет/>', 'UTF8'), "
                           "rawhash = encode(sha256(convert_to('<нет/>', 'UTF8')), 'hex') where report_id = 9571");
    {
        TfrmRegPayment f(window.get(), dm->DBConnection());
        f.Preload(account());
        EXPECT_EQ(f.cmbReports->currentText(), QStringLiteral("Квитанция об оплате"));
        EXPECT_TRUE(f.btnIsPreview->isChecked());
        EXPECT_TRUE(pay(f, QStringLiteral("10")));
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(scalar(c.get(), "select count(*) || '/' || sum(payment_sum + nds_sum) from payment_docs where account_id = "
                                  + std::to_string(rub)),
              "2/1244.56");
    // "(не печатать)" books without a receipt.
    {
        TfrmRegPayment f(window.get(), dm->DBConnection());
        f.Preload(account());
        f.cmbReports->setCurrentIndex(0);
        EXPECT_TRUE(pay(f, QStringLiteral("5")));
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(PosMainWindow, TheFiscalRegisterLineNeedsItsRightAndShowsItsTemplateOnThePayment)
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
    TDR dr;
    QStringList errors;
    dr.ShowError = [&](const QString &m) { errors << m; };
    // The demo receipt stands in for a register template in the context "ecr".
    bvxtest::exec(c.get(), "insert into rep_app_sec (report_id, obj_id) select 9571, o.obj_id from app_sec_objects o"
                           " join applications a on a.application_id = o.application_id and a.name = 'Brovix3.POS'"
                           " where o.obj_code = 'payment_docs:ecr' on conflict do nothing");
    TfrmRegPayment::TAccount account;
    account.AccountId = rub;
    account.Category = QStringLiteral("D");
    account.Name = QStringLiteral("ЛС-1001");
    account.Currency = QStringLiteral("RUB");
    account.Balance = QStringLiteral("-1234.56");
    QStringList shownTexts;
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        shownTexts << w->Preview()->Pages().Page(0).Texts();
        w->close();
    };
    struct ResetSeams
    {
        ~ResetSeams()
        {
            TDR::OnShowPreview() = nullptr;
            SetRulesSource(nullptr);
            TbvxPermissions::Reset();
        }
    } reset;
    TbvxRulesSource rules;
    rules.Database = RulesDatabase();
    rules.ApplicationID = std::stoi(scalar(c.get(), "select application_id from applications where name = 'Brovix3.POS'"));
    {
        // Without the right to create in the context the line stays hidden: a staff member of no
        // group, whom the demo's grant to its groups does not reach.
        rules.PersonalID = bvxtest::addPerson(c.get(), "pos_no_ecr", "Безгруппов");
        SetRulesSource(&rules);
        TbvxPermissions::Reset();
        TfrmRegPayment f(window.get(), dm->DBConnection());
        f.Preload(account);
        EXPECT_FALSE(f.pnlECR->isVisibleTo(&f));
    }
    rules.PersonalID = std::stoi(scalar(c.get(), "select personal_id from personal where user_login = 'IVANOV'"));
    TbvxPermissions::Reset();
    qint64 doc = 0;
    {
        TfrmRegPayment f(window.get(), dm->DBConnection());
        f.Preload(account);
        ASSERT_TRUE(f.pnlECR->isVisibleTo(&f));
        ASSERT_EQ(f.cmbECRReports->count(), 2);
        EXPECT_EQ(f.cmbECRReports->itemText(0), QStringLiteral("(не регистрировать)"));
        EXPECT_EQ(f.cmbECRReports->currentIndex(), 0);
        f.cmbReports->setCurrentIndex(0);
        f.cmbECRReports->setCurrentIndex(1);
        f.rbCustom->setChecked(true);
        f.edSumm->setText(QStringLiteral("100"));
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("pos_payment_dialog_ecr"));
        bvxtest::SinkGuard sink(IDOK);
        f.done(QDialog::Accepted);
        ASSERT_EQ(f.result(), QDialog::Accepted);
        doc = f.PaymentDocId();
    }
    // Only the register's template ran, on the payment just booked; the choice is kept.
    EXPECT_TRUE(shownTexts.contains(QStringLiteral("Квитанция № %1").arg(doc))) << shownTexts.join('|').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(dr.LastRunResult(), TDR::TRunResult::Done);
    EXPECT_EQ(scalar(c.get(), "select count(*) from fiscal_docs where payment_doc_id = " + std::to_string(doc)), "0")
        << "a register run that went through marks nothing";
    TfrmRegPayment again(window.get(), dm->DBConnection());
    again.Preload(account);
    EXPECT_EQ(again.cmbECRReports->currentText(), QStringLiteral("Квитанция об оплате"));
}

// A register template that fails leaves the payment booked and marks it as not fiscalised, with
// the register's message in one box; the mark may be repeated after a failure, never over a
// receipt that is queued or made.
TEST_F(PosMainWindow, APaymentTheRegisterDidNotTakeIsMarkedNotFiscalised)
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
    TDR dr;
    QStringList engineErrors;
    dr.ShowError = [&](const QString &m) { engineErrors << m; };
    // The demo receipt with a script that fails as a register without a link would.
    TrTemplate broken = dr.LoadReportForm(9571);
    broken.Script = QStringLiteral("throw new Error('Касса недоступна');");
    const std::string hex = broken.ToXml().toHex().toStdString();
    const std::string report = scalar(
        c.get(), "insert into reports (application_id, report_group_id, name, state_ch, version, rawdata, rawsize, rawhash) "
                 "select application_id, 9571, 'ККМ без связи', 'A', '1.0', decode('" + hex + "', 'hex'), "
                 "length(decode('" + hex + "', 'hex')), encode(sha256(decode('" + hex + "', 'hex')), 'hex') "
                 "from applications where name = 'Brovix3.POS' returning report_id");
    bvxtest::exec(c.get(), "insert into rep_app_sec (report_id, obj_id) select " + report + ", o.obj_id from app_sec_objects o"
                           " join applications a on a.application_id = o.application_id and a.name = 'Brovix3.POS'"
                           " where o.obj_code = 'payment_docs:ecr'");
    TDR::OnShowPreview() = [](TrPreviewWindow *w) { w->close(); };
    struct ResetSeams
    {
        ~ResetSeams()
        {
            TDR::OnShowPreview() = nullptr;
            SetRulesSource(nullptr);
            TbvxPermissions::Reset();
        }
    } reset;
    TbvxRulesSource rules;
    rules.Database = RulesDatabase();
    rules.PersonalID = std::stoi(scalar(c.get(), "select personal_id from personal where user_login = 'IVANOV'"));
    rules.ApplicationID = std::stoi(scalar(c.get(), "select application_id from applications where name = 'Brovix3.POS'"));
    SetRulesSource(&rules);
    TbvxPermissions::Reset();

    TfrmRegPayment::TAccount account;
    account.AccountId = rub;
    account.Category = QStringLiteral("D");
    account.Name = QStringLiteral("ЛС-1001");
    account.Currency = QStringLiteral("RUB");
    account.Balance = QStringLiteral("-1234.56");
    qint64 doc = 0;
    {
        TfrmRegPayment f(window.get(), dm->DBConnection());
        f.Preload(account);
        ASSERT_TRUE(f.pnlECR->isVisibleTo(&f));
        const int broken = f.cmbECRReports->findText(QStringLiteral("ККМ без связи"));
        ASSERT_GT(broken, 0);
        f.cmbReports->setCurrentIndex(0);
        f.cmbECRReports->setCurrentIndex(broken);
        f.rbCustom->setChecked(true);
        f.edSumm->setText(QStringLiteral("100"));
        bvxtest::SinkGuard sink(IDOK);
        f.done(QDialog::Accepted);
        ASSERT_EQ(f.result(), QDialog::Accepted) << "the booked payment closes the dialog";
        doc = f.PaymentDocId();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1) << "one box, the engine's message folded in";
        const QString text = bvxtest::Boxes::seen.first().Text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Платёж не зарегистрирован в ККМ: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Касса недоступна"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("отмечен как не фискализированный"))) << text.toStdString();
    }
    EXPECT_TRUE(engineErrors.isEmpty());
    ASSERT_GT(doc, 0);
    const std::string id = std::to_string(doc);
    const auto latest = [&] {
        return scalar(c.get(), "select status || ':' || coalesce(error, '') from fiscal_docs where payment_doc_id = " + id
                                   + " order by create_dt desc, fiscal_doc_id desc limit 1");
    };
    EXPECT_EQ(scalar(c.get(), "select payment_sum + nds_sum from payment_docs where payment_doc_id = " + id), "100.00");
    const std::string mark = latest();
    EXPECT_EQ(mark.substr(0, 5), "fail:");
    EXPECT_NE(mark.find("Касса недоступна"), std::string::npos) << mark;
    // The payments tab now offers its fiscal state.
    TPaymentLinks::TPayment p;
    ASSERT_TRUE(TPaymentLinks::Payment(dm->DBConnection(), doc, p));
    EXPECT_TRUE(p.HasFiscalDocs);

    // After a failure the mark may come again; once a retry is queued it is refused.
    EXPECT_NO_THROW(TPaymentRoutines::MarkNotFiscalised(dm->DBConnection(), doc, QStringLiteral("Нет бумаги")));
    EXPECT_EQ(latest(), "fail:Нет бумаги");
    bvxtest::exec(c.get(), "call payment_doc_reg_fiscal(" + id + ", null, 0)");
    QString refusal;
    try {
        TPaymentRoutines::MarkNotFiscalised(dm->DBConnection(), doc, QStringLiteral("Нет бумаги"));
    } catch (const std::exception &e) {
        refusal = poslists::ErrorText(e);
    }
    EXPECT_TRUE(refusal.contains(QStringLiteral("уже передан на фискализацию"))) << refusal.toStdString();
    EXPECT_EQ(latest(), "new:");
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
}

// The client's notifications on their tab, the list of all clients' notifications and its go-to:
// the other client becomes current and its notification is the tab's current row; with the
// sending switched off the tab is hidden and a go-to leaves the client as it was.
TEST_F(PosMainWindow, NotificationsOfTheClientAndOfAllClientsGoToTheirTabShot)
{
    const qint64 other = std::stoll(scalar(c.get(), "insert into clients (code, name) values ('КАССА-2', "
                                                    "'Другой Кассовый') returning client_id"));
    const auto notify = [this](qint64 AClient, const char *AAddress) {
        return std::stoll(scalar(c.get(), "insert into notifications (notification_type, notification_object, "
                                          "notification_call_type, severity, client_id, addresses, msg_template) values "
                                          "('CLIENT', 2, 'Mail', 'INFO', " + std::to_string(AClient) + ", '" + AAddress
                                              + "', 'Уважаемый %CLIENT_NAME%!') returning notification_id"));
    };
    const qint64 own1 = notify(client, "kassa1@example.ru"), own2 = notify(client, "kassa1-info@example.ru");
    const qint64 theirs = notify(other, "kassa2@example.ru");
    QTabWidget *tabs = window->tcFrames;
    window->PrepareTabs();
    ASSERT_TRUE(tabs->isTabVisible(tabs->indexOf(window->tsNotifications)));
    EXPECT_EQ(tabs->tabText(tabs->count() - 1), QStringLiteral("Оповещения"));
    EXPECT_EQ(tabs->currentWidget(), window->tsClientAccounts) << "the cashier starts on the accounts";
    EXPECT_EQ(window->frameNotifications, nullptr) << "made on its first show";

    ASSERT_EQ(window->Search(QStringLiteral("КАССА-1")), 1);
    tabs->setCurrentWidget(window->tsNotifications);
    QApplication::processEvents();
    TframeNotifications *tab = window->frameNotifications;
    ASSERT_NE(tab, nullptr);
    const auto ids = [](TframeNotifications *F) {
        QList<qint64> out;
        TbuDataContainer *n = F->Container();
        for (TbuRecord r : *n->Records())
            out << n->FieldByName(QStringLiteral("notification_id"))->AsInt64(r);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(ids(tab), (QList<qint64>{own1, own2})) << "only the current client's";
    EXPECT_FALSE(tab->cbNotificationObject->isEnabled()) << "the tab keeps to the client";
    window->resize(1100, 520);
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("pos_notifications_tab"));

    // The list of all clients: its default action goes to the notification in the main window.
    window->UpdateActions();
    QMetaObject::invokeMethod(window->smiAdditional, "aboutToShow");
    ASSERT_TRUE(window->acNotifications->isVisible() && window->acNotifications->isEnabled());
    TframeNotifications *all = window->ShowNotifications();
    ASSERT_NE(all, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(all->ParentId, 0);
    EXPECT_TRUE(ids(all).contains(theirs) && ids(all).contains(own1));
    EXPECT_EQ(all->DefaultAction(), all->acGoToNotification);
    EXPECT_EQ(window->ShowNotifications(), all) << "an open list is reused";
    all->GoToNotification(theirs);
    all->acGoToNotification->Update();
    ASSERT_TRUE(all->acGoToNotification->isVisible() && all->acGoToNotification->isEnabled());
    if (QWidget *w = all->window()) {
        w->resize(1000, 420);
        QApplication::processEvents();
        bvxtest::SaveShot(w, QStringLiteral("pos_notifications_all"));
    }
    all->acGoToNotification->Execute();
    QApplication::processEvents();
    EXPECT_EQ(window->ClientID(), other);
    EXPECT_EQ(tabs->currentWidget(), window->tsNotifications);
    TbuRecord r = tab->CurrentRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(tab->Container()->FieldByName(QStringLiteral("notification_id"))->AsInt64(r), theirs);
    EXPECT_EQ(ids(tab), (QList<qint64>{theirs}));

    // Back to the first client by the one-argument go-to after choosing it; a notification of
    // another client is not found there.
    ASSERT_TRUE(window->GoToNotification(client, own2));
    EXPECT_EQ(window->ClientID(), client);
    EXPECT_FALSE(window->GoToNotification(theirs));
    EXPECT_EQ(window->ClientID(), client);
    if (QWidget *w = all->window())
        w->close();

    // The sending switched off: no tab, no command, and a go-to leaves the client where it was.
    bvxtest::exec(c.get(), "update client_side_features set value = '0' where name = 'SEND_NOTIFICATIONS'");
    TbvxFeatures::Reset();
    window->PrepareTabs();
    QMetaObject::invokeMethod(window->smiAdditional, "aboutToShow");
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(window->tsNotifications)));
    EXPECT_FALSE(window->acNotifications->isVisible());
    EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(window->tsClientClaims)));
    EXPECT_FALSE(window->GoToNotification(other, theirs));
    EXPECT_EQ(window->ClientID(), client);
}

// "Инфо" is offered once a template is linked to the client report, and shows the current
// client's report.
TEST_F(PosMainWindow, TheInfoTabFollowsTheLinkedClientReportShot)
{
    TDR dr;
    bvxtest::exec(c.get(), "delete from rep_app_sec where obj_id in (select obj_id from app_sec_objects "
                           "where obj_code = 'client_info_report')");
    TDR::Instance()->Refresh();
    window->PrepareTabs();
    QTabWidget *tabs = window->tcFrames;
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(window->tsClientInfoReport)));

    const QString xml = QStringLiteral(
        "<report name=\"Анкета\"><page width=\"100\" height=\"40\" left=\"5\" top=\"5\" right=\"5\" bottom=\"5\"/>"
        "<variable name=\"ClientID\" type=\"string\"></variable><band kind=\"title\" name=\"T\" height=\"6\">"
        "<text name=\"t\" x=\"0\" y=\"0\" w=\"90\" h=\"5\">Клиент [ClientID]</text></band></report>");
    const std::string report = scalar(c.get(), "insert into reports (name, rawdata) values ('Анкета кассы', convert_to('"
                                                   + xml.toStdString() + "', 'UTF8')) returning report_id");
    bvxtest::exec(c.get(), "insert into rep_app_sec (report_id, obj_id) select " + report
                               + ", obj_id from app_sec_objects where obj_code = 'client_info_report'");
    TDR::Instance()->Refresh();
    ASSERT_TRUE(tabs->isTabVisible(tabs->indexOf(window->tsClientInfoReport))) << "the reload of the reports shows it";
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Инфо"));
    ASSERT_EQ(window->Search(QStringLiteral("КАССА-1")), 1);
    tabs->setCurrentWidget(window->tsClientInfoReport);
    QApplication::processEvents();
    ASSERT_NE(window->frameClientInfoReport, nullptr);
    EXPECT_EQ(window->frameClientInfoReport->cmbReports->count(), 1);
    ASSERT_NE(window->frameClientInfoReport->Preview(), nullptr);
    ASSERT_GT(window->frameClientInfoReport->Preview()->Pages().Count(), 0);
    EXPECT_EQ(window->frameClientInfoReport->Preview()->Pages().Page(0).Texts().value(0),
              QStringLiteral("Клиент %1").arg(client));
    window->resize(1100, 520);
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("pos_info_tab"));
}

// The status bar: the clients found after a search, and the work date in red once it is set by
// hand, with its time when it has one; cleared again it is today's in the usual colour.
TEST_F(PosMainWindow, TheStatusBarCountsTheFoundClientsAndShowsTheWorkDate)
{
    ASSERT_GE(window->tbxStatusBar->PanelCount(), 5);
    window->Search(QStringLiteral("кассовый"));
    EXPECT_EQ(window->tbxStatusBar->Panel(0)->Caption(), QStringLiteral("Найдено клиентов: 1"));
    TbvxStatusPanel *date = window->tbxStatusBar->Panel(3);
    const QColor normal = window->palette().color(QPalette::WindowText);
    struct TCase
    {
        const char *Name;
        QDateTime Set; // invalid: none set by hand
        QString Text;
        bool Red;
    };
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const TCase cases[] = {
        {"a date by hand", QDateTime(QDate(2026, 3, 2), QTime(0, 0)), ru.toString(QDate(2026, 3, 2), u"dd.MM.yyyy (dddd)"_qs), true},
        {"with its time", QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9)),
         ru.toString(QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9)), u"dd.MM.yyyy hh:mm:ss (dddd)"_qs), true},
        {"cleared", QDateTime(), ru.toString(QDate::currentDate(), u"dd.MM.yyyy (dddd)"_qs), false},
    };
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.Name);
        dm->SetCustomWorkDate(k.Set.isValid() ? QDateTimeToDateTime(k.Set) : TDateTime(0));
        window->acIdleEventerUpdate();
        EXPECT_EQ(date->Caption(), k.Text);
        EXPECT_EQ(date->palette().color(QPalette::WindowText), k.Red ? QColor(Qt::red) : normal);
    }
    // The file menu carries the connection commands first.
    ASSERT_NE(window->acReconnect, nullptr);
    QMenu *file = window->menuBar()->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->actions().value(0), window->acReconnect);
    EXPECT_EQ(file->actions().value(1), window->acChangePassword);
}

// The tabs' frames are made when their tab is first shown, and a hidden tab keeps the client it
// last had: it takes the current one when shown again; a refresh drops it from the hidden ones.
TEST_F(PosMainWindow, AClientTabIsMadeOnItsFirstShowAndTakesTheClientOnlyWhileShown)
{
    QTabWidget *tabs = window->tcFrames;
    ASSERT_EQ(tabs->currentWidget(), window->tsClientAccounts);
    ASSERT_NE(window->frameAccounts, nullptr) << "the shown tab's frame is made at the start";
    EXPECT_EQ(window->framePayments, nullptr);
    EXPECT_EQ(window->frameBills, nullptr);
    EXPECT_EQ(window->frameClaims, nullptr);

    const qint64 other = std::stoll(scalar(c.get(), "insert into clients (code, name) values ('КАССА-2', "
                                                    "'Другой Кассовый') returning client_id"));
    bvxtest::exec(c.get(), "insert into accounts (client_id, account_cat, name, currency) values (" + std::to_string(other)
                               + ", 'D', 'ЛС-2001', 'RUB')");
    ASSERT_EQ(window->Search(QStringLiteral("КАССА-1")), 1);
    EXPECT_EQ(window->frameAccounts->ClientId(), client);
    EXPECT_EQ(window->frameAccounts->grid->rowCount(), 2);

    tabs->setCurrentWidget(window->tsClientPayments);
    ASSERT_NE(window->framePayments, nullptr);
    EXPECT_EQ(window->frameBills, nullptr) << "a tab never shown has no frame";
    ASSERT_TRUE(window->GoToClient(other));
    EXPECT_EQ(window->ClientID(), other);
    EXPECT_EQ(window->frameAccounts->ClientId(), client) << "the hidden tab keeps its client";

    tabs->setCurrentWidget(window->tsClientAccounts);
    EXPECT_EQ(window->frameAccounts->ClientId(), other);
    ASSERT_EQ(window->frameAccounts->grid->rowCount(), 1);
    EXPECT_EQ(window->frameAccounts->grid->item(0, TframeFinanceAccounts::colName)->text(), QStringLiteral("ЛС-2001"));

    // "&Обновить" on the payments tab: the accounts reload when they are shown next.
    tabs->setCurrentWidget(window->tsClientPayments);
    window->acRefresh->trigger();
    EXPECT_EQ(window->frameAccounts->ClientId(), 0);
    tabs->setCurrentWidget(window->tsClientAccounts);
    EXPECT_EQ(window->frameAccounts->ClientId(), other);
}

// The caption names the client and, with "show_wire_names_in_title" on, its wire names, unless
// the client has none ("-").
TEST_F(PosMainWindow, TheCaptionNamesTheClientAndItsWiresWhenAsked)
{
    const std::string wired = scalar(c.get(), "select min(client_id) from clients c where "
                                              "get_wire_names_by_contract_id(get_contract_by_client(c.client_id)) is not null");
    ASSERT_FALSE(wired.empty());
    const QString wires = QString::fromStdString(
        scalar(c.get(), "select get_wire_names_by_contract_id(get_contract_by_client(" + wired + "))"));
    struct TCase
    {
        const char *Name;
        bool On;
        bool Wired;
    };
    const TCase cases[] = {{"off", false, true}, {"on, a wired client", true, true}, {"on, no wires", true, false}};
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.Name);
        bvxtest::exec(c.get(), "delete from global_params where param_code = 'show_wire_names_in_title'");
        if (k.On)
            bvxtest::exec(c.get(), "insert into global_params (param_code, value) values ('show_wire_names_in_title', '1')");
        TbvxGlobalParams::Reset();
        const qint64 id = k.Wired ? std::stoll(wired) : client;
        ASSERT_TRUE(window->GoToClient(id));
        window->RefreshCaption();
        const QString title = window->windowTitle();
        const QString name = window->ClientName();
        ASSERT_FALSE(name.isEmpty());
        if (k.On && k.Wired)
            EXPECT_TRUE(title.endsWith(QStringLiteral(" [%1] [%2]").arg(name, wires)))
                << title.toStdString();
        else
            EXPECT_TRUE(title.endsWith(QStringLiteral(" [%1]").arg(name))) << title.toStdString();
        EXPECT_FALSE(title.contains(QStringLiteral("[-]"))) << title.toStdString();
    }
}

// A report linked to an object code is offered only to those who may view that code; one
// without a link to everybody.
TEST_F(PosMainWindow, AReportLinkedToACodeIsOfferedByTheViewRightOnIt)
{
    TDR dr;
    const qint64 linked = std::stoll(scalar(c.get(), "insert into reports (name, application_id) select 'Анкета по праву', application_id "
                                                            "from applications where name = 'Brovix3.POS' returning report_id"));
    const qint64 free = std::stoll(scalar(c.get(), "insert into reports (name, application_id) select 'Для всех', application_id "
                                                          "from applications where name = 'Brovix3.POS' returning report_id"));
    bvxtest::exec(c.get(), "insert into rep_app_sec (report_id, obj_id) select " + std::to_string(linked)
                               + ", obj_id from app_sec_objects where obj_code = 'bills' and application_id is null");
    TDR::Instance()->Refresh();
    EXPECT_TRUE(TfrmMain::AllowReport(free));
    EXPECT_TRUE(TfrmMain::AllowReport(linked)) << "the right defaults to allowed";

    bvxtest::exec(c.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                           "select null, p.personal_group_id, o.obj_id, 'B', 0 from personal p, app_sec_objects o "
                           "where p.user_login = 'IVANOV' and o.application_id is null and o.obj_code = 'bills' "
                           "on conflict (coalesce(application_id, 0), coalesce(personal_group_id, 0), obj_id, verb) "
                           "do update set permission = 0");
    struct ResetRules
    {
        ~ResetRules()
        {
            SetRulesSource(nullptr);
            TbvxPermissions::Reset();
        }
    } reset;
    TbvxRulesSource rules;
    rules.Database = RulesDatabase();
    rules.PersonalID = std::stoi(scalar(c.get(), "select personal_id from personal where user_login = 'IVANOV'"));
    rules.ApplicationID = std::stoi(scalar(c.get(), "select application_id from applications where name = 'Brovix3.POS'"));
    SetRulesSource(&rules);
    TbvxPermissions::Reset();
    EXPECT_FALSE(TfrmMain::AllowReport(linked));
    EXPECT_TRUE(TfrmMain::AllowReport(free));
}

// "&Переподключение...": a login as another staff member, and then one to another database,
// close every client tab's frame and leave no client (a change of login is a new connection
// like a change of database); the shown tab gets a new frame, the client is found again.
TEST_F(PosMainWindow, AReconnectionAsAnotherLoginOrToAnotherDatabaseClosesTheTabsAndLeavesNoClient)
{
    const std::string password = "Pos-Second-2026";
    // A second cashier of the demo operator's group, which may run the program.
    const std::string role = bvxtest::roleName("pos2");
    bvxtest::createRole(c.get(), role, password);
    bvxtest::addPerson(c.get(), role, "Петрова",
                       std::stoi(scalar(c.get(), "select personal_group_id from personal where user_login = 'IVANOV'")));
    const std::string otherDb = bvxtest::roleName("pos_other");
    bvxtest::exec(c.get(), "drop database if exists \"" + otherDb + "\"");
    bvxtest::exec(c.get(), "create database \"" + otherDb + "\" template brovix_demo strategy file_copy");
    struct TDropDb
    {
        PGconn *Admin;
        std::string Name;
        ~TDropDb() { bvxtest::exec(Admin, "drop database if exists \"" + Name + "\" with (force)"); }
    } dropDb{c.get(), otherDb};

    // The session's logins go to the test server's port.
    dm->Connection()->SetParamValue(QStringLiteral("port"), QString::fromLatin1(PQport(c.get())));
    QTabWidget *tabs = window->tcFrames;
    // A demo client, found in both databases.
    const auto prepare = [&] {
        ASSERT_GE(window->Search(QStringLiteral("Кузнецова")), 1);
        tabs->setCurrentWidget(window->tsClientAccounts);
        tabs->setCurrentWidget(window->tsClientPayments);
        ASSERT_NE(window->frameAccounts, nullptr);
        ASSERT_NE(window->framePayments, nullptr);
    };
    struct TCase
    {
        const char *Name;
        QString Login;
        QString User;
        bool SameDatabase;
    };
    const QString host = QString::fromStdString(bvxtest::testHost());
    const TCase cases[] = {
        {"another login", QStringLiteral("oci://%1:%2@%3").arg(QString::fromStdString(role), QString::fromStdString(password),
                                                              bvxtest::testDatabaseText()),
         QString::fromStdString(role), true},
        {"another database", QStringLiteral("oci://ivanov:Ivanov2026@%1/%2").arg(host, QString::fromStdString(otherDb)),
         QStringLiteral("ivanov"), false},
        {"back again", QStringLiteral("oci://ivanov:Ivanov2026@%1").arg(bvxtest::testDatabaseText()), QStringLiteral("ivanov"), true},
    };
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.Name);
        prepare();
        const QPointer<QWidget> accounts = window->frameAccounts;
        const QPointer<QWidget> payments = window->framePayments;
        dm->NextLogin = k.Login;
        bvxtest::Boxes::seen.clear();
        window->acReconnect->trigger();
        QApplication::processEvents();
        for (const TMessageBoxRequest &m : bvxtest::Boxes::seen)
            ADD_FAILURE() << m.Text.toStdString();
        ASSERT_TRUE(dm->Connection()->Connected());
        EXPECT_EQ(dm->Connection()->ConnectResult(), crDataBaseChanged);
        EXPECT_EQ(dm->DBConnection()->User().toLower(), k.User.toLower());
        EXPECT_EQ(window->ClientID(), 0);
        EXPECT_EQ(window->lstClients->count(), 0);
        EXPECT_TRUE(accounts.isNull()) << "the hidden tab's frame is closed";
        EXPECT_EQ(window->frameAccounts, nullptr);
        EXPECT_TRUE(payments.isNull());
        EXPECT_NE(window->framePayments, nullptr) << "the shown tab gets a new frame";
        EXPECT_EQ(tabs->currentWidget(), window->tsClientPayments);
        EXPECT_EQ(window->Search(QStringLiteral("КАССА-1")), k.SameDatabase ? 1 : 0) << "the client lives in the test database";
    }
}

// The balance under the client list keeps the height it was given for the next run.
TEST_F(PosMainWindow, TheBalanceKeepsItsHeightForTheNextRun)
{
    auto *split = window->findChild<QSplitter *>(QStringLiteral("swSplitter2"));
    ASSERT_NE(split, nullptr);
    const int total = split->sizes().value(0) + split->sizes().value(1);
    split->setSizes({total - 222, 222});
    QApplication::processEvents();
    const int given = split->sizes().value(1);
    window.reset();
    EXPECT_EQ(GlobalReadInteger(QStringLiteral("frmMain"), QStringLiteral("swSplitter2"), 0), given);
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    window->show();
    QApplication::processEvents();
    split = window->findChild<QSplitter *>(QStringLiteral("swSplitter2"));
    EXPECT_NEAR(split->sizes().value(1), given, 30);
}

// A tab that fails on a dropped connection offers to reconnect: declined, the step ends without
// a message and the balance shows no former client; accepted, the tab is read again for the
// client and the balance follows.
TEST_F(PosMainWindow, ATabThatLosesItsConnectionOffersToReconnectAndIsShownAgain)
{
    const qint64 other = std::stoll(scalar(c.get(), "insert into clients (code, name) values ('КАССА-2', "
                                                    "'Другой Кассовый') returning client_id"));
    bvxtest::exec(c.get(), "insert into accounts (client_id, account_cat, name, currency) values (" + std::to_string(other)
                               + ", 'D', 'ЛС-2001', 'RUB')");
    ASSERT_GE(window->Search(QStringLiteral("КАССА")), 2);
    ASSERT_TRUE(window->GoToClient(client));
    ASSERT_EQ(window->frameAccounts->grid->rowCount(), 2);
    const auto dropConnection = [&] {
        const QString pid = dm->DBConnection()->Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toString();
        bvxtest::exec(c.get(), "select pg_terminate_backend(" + pid.toStdString() + ", 5000)");
    };
    const QString question = QStringLiteral("Нет соединения с сервером, переподключиться?");

    dropConnection();
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        bvxtest::Boxes::seen.clear();
        ASSERT_TRUE(window->GoToClient(other));
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1) << "only the question, no error after it";
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, question);
    }
    EXPECT_FALSE(dm->Connection()->Connected());
    EXPECT_EQ(window->ClientID(), other);
    EXPECT_EQ(window->frameClientBalance->grid->rowCount(), 0) << "no balance of the former client";

    {
        bvxtest::SinkGuard sink(IDOK);
        bvxtest::Boxes::seen.clear();
        ASSERT_TRUE(window->GoToClient(client));
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, question);
    }
    ASSERT_TRUE(dm->Connection()->Connected());
    EXPECT_EQ(window->frameAccounts->ClientId(), client);
    EXPECT_EQ(window->frameAccounts->grid->rowCount(), 2) << "the tab is read again after the reconnect";
    EXPECT_EQ(BalanceCell(QStringLiteral("RUB"), 1), QStringLiteral("-1 234,56"));

    // The frames that show their own errors (payments, bills, claims), made on their first show
    // after a drop: the question alone, not their message before it; the tab is read again.
    struct TTab
    {
        const char *Name;
        QWidget *Sheet;
        std::function<qint64()> Client;
    };
    const TTab tabs[] = {
        {"payments", window->tsClientPayments, [&] { return window->framePayments ? window->framePayments->ClientId() : -1; }},
        {"bills", window->tsClientBills, [&] { return window->frameBills ? window->frameBills->ClientId() : -1; }},
        {"claims", window->tsClientClaims, [&] { return window->frameClaims ? window->frameClaims->ClientId() : -1; }},
    };
    QStringList checked;
    for (const TTab &t : tabs) {
        SCOPED_TRACE(t.Name);
        if (!t.Sheet || window->tcFrames->indexOf(t.Sheet) < 0 || !window->tcFrames->isTabVisible(window->tcFrames->indexOf(t.Sheet)))
            continue;
        checked << QString::fromLatin1(t.Name);
        window->tcFrames->setCurrentWidget(window->tsClientAccounts);
        dropConnection();
        {
            bvxtest::SinkGuard sink(IDOK);
            bvxtest::Boxes::seen.clear();
            window->tcFrames->setCurrentWidget(t.Sheet);
            ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
            EXPECT_EQ(bvxtest::Boxes::seen.first().Text, question);
        }
        EXPECT_TRUE(dm->Connection()->Connected());
        EXPECT_EQ(t.Client(), client);
    }
    EXPECT_EQ(checked, (QStringList{QStringLiteral("payments"), QStringLiteral("bills"), QStringLiteral("claims")}));
}

// The reporting period of the balances: "( все )" counts the whole journal (no start, no end), a
// period ends with its whole last day; the choice of the former check box is read as it was.
TEST_F(PosMainWindow, TheBalancePeriodCountsItsWholeLastDayAndAllTheWholeJournal)
{
    // The account's two charges: -1000.00 on the last day of the former month, -234.56 today.
    const auto day = [&](const char *AWhich) {
        return QDate::fromString(QString::fromStdString(scalar(c.get(), std::string("select to_char(") + AWhich
                                                                            + "(oper_dt), 'YYYY-MM-DD') from joper where account_id = "
                                                                            + std::to_string(rub))),
                                 QStringLiteral("yyyy-MM-dd"));
    };
    const QDate first = day("min"), today = day("max");
    ASSERT_TRUE(first.isValid() && today.isValid() && first < today);
    ASSERT_EQ(window->Search(QStringLiteral("КАССА-1")), 1);
    TframeFinanceAccounts *tab = window->frameAccounts;
    struct TCase
    {
        const char *Name;
        QDate From, To;
        const char *Start, *End;
    };
    const TCase cases[] = {
        {"all", {}, {}, "0,00", "-1 234,56"},
        {"ending on the day of the first charge", first.addDays(-3), first, "0,00", "-1 000,00"},
        {"ending the day before it", first.addDays(-3), first.addDays(-1), "0,00", "0,00"},
        {"today alone", today, today, "-1 000,00", "-1 234,56"},
    };
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.Name);
        if (k.From.isValid())
            tab->SetPeriod(k.From, k.To);
        else
            tab->FBalancePeriod->SetPeriod(pdAll);
        EXPECT_EQ(tab->Cell(rub, TframeFinanceAccounts::colStart), QString::fromUtf8(k.Start));
        EXPECT_EQ(tab->Cell(rub, TframeFinanceAccounts::colEnd), QString::fromUtf8(k.End));
    }
    // Kept as the period selector keeps it; the former "off" reads as all, "on" as its two days.
    const QString section = QStringLiteral("TframeClientAccounts2");
    TGlobalConfig *g = GlobalConfig();
    ASSERT_NE(g, nullptr);
    g->DeleteKey(section, QStringLiteral("balance_period."));
    g->WriteBoolean(section, QStringLiteral("balance_period.on"), false);
    {
        TframeFinanceAccounts former(nullptr, dm->DBConnection());
        EXPECT_EQ(former.FBalancePeriod->ChoiceCode(), int(pdAll));
    }
    TframeFinanceAccounts again(nullptr, dm->DBConnection());
    EXPECT_EQ(again.FBalancePeriod->ChoiceCode(), int(pdAll)) << "written back under the selector's key";
    g->DeleteKey(section, QStringLiteral("balance_period."));
    g->WriteBoolean(section, QStringLiteral("balance_period.on"), true);
    g->WriteDateTimeV(section, QStringLiteral("balance_period.from"), QVariant(QDate(2026, 3, 2).startOfDay()));
    g->WriteDateTimeV(section, QStringLiteral("balance_period.to"), QVariant(QDate(2026, 4, 9).startOfDay()));
    TframeFinanceAccounts on(nullptr, dm->DBConnection());
    QVariant from, to;
    on.FBalancePeriod->GetPeriod(from, to);
    EXPECT_EQ(from.toDateTime().date(), QDate(2026, 3, 2));
    EXPECT_EQ(to.toDateTime().date(), QDate(2026, 4, 9));
}

// A search lists under each client the objects the text matched; a double click on a payment
// document or an account row makes its client current and opens its tab on it (shown once), a
// contract row only beeps, and a client row goes nowhere.
TEST_F(PosMainWindow, AFoundObjectRowGoesToItsTabOnItAndOtherKindsOnlyBeep)
{
    const std::string other = scalar(c.get(), "insert into clients (code, name) values ('КАССА-2', 'Другой Кассовый') "
                                              "returning client_id");
    const qint64 account = std::stoll(scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values ("
                                                          + other + ", 'D', 'ПОИСК-7-ЛС', 'RUB') returning account_id"));
    bvxtest::exec(c.get(), "insert into client_contracts (client_id, ident) values (" + other + ", 'ПОИСК-7-Д')");
    const qint64 bill = std::stoll(scalar(
        c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, "
                 "total_sum, currency, account_id, bill_number, bill_base) select " + other + ", cc.contract_id, "
                 "min(sg.service_group_id), 201, '2026-11-01', '2026-11-30', '2026-12-01', 300, 'RUB', " + std::to_string(account)
                 + ", 'ПОИСК-7-СЧ', 'Услуги связи' from client_contracts cc join service_groups sg on sg.contract_id = cc.contract_id "
                   "where cc.export_code = 'CNT-2001' group by cc.contract_id returning bill_id"));
    ASSERT_EQ(window->Search(QStringLiteral("КАССА-1")), 1);
    ASSERT_EQ(window->Search(QStringLiteral("поиск-7")), 1) << "one client found through its objects";
    EXPECT_EQ(window->tbxStatusBar->Panel(0)->Caption(), QStringLiteral("Найдено клиентов: 1"));
    EXPECT_EQ(window->ClientID(), std::stoll(other));
    QHash<QString, QListWidgetItem *> rows;
    for (int i = 0; i < window->lstClients->count(); ++i)
        rows[window->lstClients->item(i)->data(TfrmMain::RoleTbl).toString()] = window->lstClients->item(i);
    ASSERT_EQ(rows.size(), 4) << "the client, its account, document and contract";
    EXPECT_EQ(window->lstClients->item(0), rows.value(QString())) << "the client row comes first";
    EXPECT_EQ(rows.value(QStringLiteral("B"))->data(TfrmMain::RoleObjectId).toString(), QString::number(bill));

    int shown = 0;
    QObject::connect(window->tcFrames, &QTabWidget::currentChanged, window.get(), [&] { ++shown; });
    window->ClientListDblClick(rows.value(QString()));
    EXPECT_EQ(window->tcFrames->currentWidget(), window->tsClientAccounts) << "a client row goes nowhere";
    EXPECT_EQ(shown, 0);

    window->ClientListDblClick(rows.value(QStringLiteral("B")));
    EXPECT_EQ(window->tcFrames->currentWidget(), window->tsClientBills);
    EXPECT_EQ(shown, 1);
    ASSERT_NE(window->frameBills, nullptr);
    EXPECT_EQ(window->frameBills->CurrentBillId(), bill);
    EXPECT_EQ(window->ClientID(), std::stoll(other));
    EXPECT_TRUE(window->tcFrames->updatesEnabled());

    window->ClientListDblClick(rows.value(QStringLiteral("a")));
    EXPECT_EQ(window->tcFrames->currentWidget(), window->tsClientAccounts);
    EXPECT_EQ(window->frameAccounts->CurrentAccountId(), account);

    window->lstClients->setCurrentItem(rows.value(QStringLiteral("a")));
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("pos_search_objects"));

    // A contract beeps and stays where it is, its client current.
    window->ClientListDblClick(rows.value(QStringLiteral("T")));
    EXPECT_FALSE(window->GoToSearchRow(u'T', rows.value(QStringLiteral("T"))->data(TfrmMain::RoleObjectId).toString()));
    EXPECT_EQ(window->ClientID(), std::stoll(other));
    EXPECT_EQ(window->lstClients->currentItem(), rows.value(QStringLiteral("T")));
    EXPECT_EQ(window->tcFrames->currentWidget(), window->tsClientAccounts);
    // An id that is no number is document 0: its tab opens and beeps, nothing is chosen.
    EXPECT_FALSE(window->GoToSearchRow(u'B', QStringLiteral("x")));
    EXPECT_EQ(window->tcFrames->currentWidget(), window->tsClientBills);
}

// The settings the window applies at the start and after the settings dialog: the tab strip's
// pictures and the accounts tab's payment keys.
TEST_F(PosMainWindow, TheSettingsGiveTheTabPicturesAndSwapThePaymentKeys)
{
    const QKeySequence f4(Qt::Key_F4), shiftF4(Qt::SHIFT | Qt::Key_F4);
    ASSERT_NE(window->frameAccounts, nullptr);
    struct TCase
    {
        bool Icons, Swap;
    };
    for (const TCase k : {TCase{true, false}, TCase{false, true}, TCase{true, true}}) {
        SCOPED_TRACE(testing::Message() << "icons " << k.Icons << ", swap " << k.Swap);
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("main_show_icons"), k.Icons);
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("use_reg_acc_payments"), k.Swap);
        window->ApplySettings();
        for (QWidget *sheet : {window->tsClientAccounts, window->tsClientPayments, window->tsClientBills})
            EXPECT_EQ(window->tcFrames->tabIcon(window->tcFrames->indexOf(sheet)).isNull(), !k.Icons);
        EXPECT_EQ(window->frameAccounts->acRegPayment->shortcut(), k.Swap ? shiftF4 : f4);
        EXPECT_EQ(window->frameAccounts->acRegAccPayments->shortcut(), k.Swap ? f4 : shiftF4);
    }
}

// The account commands of the accounts tab follow the account's kind: the start balance for
// service and service-group accounts, the links and the service journal for service accounts;
// a charge re-reads the account's row, Ctrl+double-click opens its journal.
