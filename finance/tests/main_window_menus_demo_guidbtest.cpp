// The cashier's window's menus over the demo database, as the demo operator: the storno from the
// menu, a tab the operator may not view, the additional menu by the switches, installation code and
// rights, and the menu bar with the shell's commands.

#include "main_window_fixture.h"

// Storno from the menu offers the client's invoices only, the withdrawal the storno-cancelled
// ones; without a document type "INVOICE" it stops with its error and offers nothing.
TEST_F(PosMainWindow, StornoFromTheMenuTakesTheClientsInvoicesOnly)
{
    // The upsert turns the switch on whether or not the demo data already has a row for it.
    bvxtest::exec(c.get(), "insert into client_side_features (name, value) values ('STORNO', '1') "
                           "on conflict (name) do update set value = excluded.value");
    // The switches are kept once read; without the reset the window could go on with the value
    // from before the insert.
    TbvxFeatures::Reset();
    // Puts a 300-rouble bill on the fixture's client and rouble account. The contract and its
    // lowest service group are borrowed from the demo contract CNT-2001; grouping by contract
    // gives one row, and so one bill, per contract found.
    const auto bill = [this](int AType, const char *ANumber) {
        return std::stoll(scalar(
            c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                     "bill_date, total_sum, currency, account_id, bill_number, bill_base) select "
                         + std::to_string(client) + ", cc.contract_id, min(sg.service_group_id), " + std::to_string(AType)
                         + ", '2026-11-01', '2026-11-30', '2026-12-01', 300, 'RUB', " + std::to_string(rub) + ", '"
                         + ANumber + "', 'Услуги связи' from client_contracts cc join service_groups sg "
                                     "on sg.contract_id = cc.contract_id where cc.export_code = 'CNT-2001' "
                                     "group by cc.contract_id returning bill_id"));
    };
    // The two bills differ only in type and number, so the type alone decides which is offered.
    // Type 203 is the one with the code INVOICE, as the update by id at the end of the test shows.
    const qint64 invoice = bill(203, "ТЕСТ-СФ"), plain = bill(201, "ТЕСТ-С");
    // Storno works on the current client's bills, so the search that makes this client current
    // comes first.
    ASSERT_EQ(window->Search(QStringLiteral("КАССА-1")), 1);
    QStringList captions;
    QList<qint64> offered;
    // The chooser's answer: 0 picks nothing, so a call only records what was offered; a bill's id
    // picks that bill.
    qint64 choose = 0;
    // Stands in for the chooser dialog. It notes the caption, replaces the list of offered ids and
    // answers with the present value of choose, which is captured by reference so that later steps
    // can change it.
    window->ChooseStornoBill = [&](const QString &ACaption, const QList<TPaymentLinks::TBill> &ABills) {
        captions << ACaption;
        offered.clear();
        for (const auto &b : ABills)
            offered << b.Id;
        return choose;
    };
    // The documents tab's frame asks the storno date; it is made on the tab's first show.
    window->ActivateTab(window->tsClientBills);
    ASSERT_NE(window->frameBills, nullptr);
    // Answers the date question with 15 December 2026, two weeks after the bills' date, and true
    // to go on.
    window->frameBills->AskStornoDate = [](QDate &D) {
        D = QDate(2026, 12, 15);
        return true;
    };
    // Asks the database itself rather than the window; the cast to int makes the answer "1" or
    // "0".
    const auto storned = [this](qint64 B) {
        return scalar(c.get(), "select bvx_bill_has_state(" + std::to_string(B) + ", 'STORNED')::int");
    };

    // The argument picks the direction: 1 makes a storno, 0 withdraws one.
    window->StornoExecute(0);
    EXPECT_TRUE(offered.isEmpty()) << "nothing storno-cancelled yet";
    // choose is still 0, so this call shows the list and leaves the invoice as it is, ready for
    // the real storno below.
    window->StornoExecute(1);
    EXPECT_EQ(offered, QList<qint64>{invoice}) << "the plain bill " << plain << " is no invoice";
    EXPECT_EQ(captions.last(), QStringLiteral("Выбор документа для сторнирования"));
    choose = invoice;
    {
        // IDOK confirms the question. The guard lives to the end of the block, and the boxes are
        // read inside it.
        bvxtest::SinkGuard sink(IDOK);
        window->StornoExecute(1);
        QStringList texts;
        for (const auto &b : bvxtest::Boxes::seen)
            texts << b.Text;
        // The texts are joined with "|", so a second, unexpected box would fail the comparison as
        // well as a wrong text.
        EXPECT_EQ(texts.join(u'|').toStdString(), "Документ будет сторнирован. Продолжить?");
    }
    EXPECT_EQ(storned(invoice), "1");
    // Back to picking nothing: the next two calls only look at the lists, which must have changed
    // places. The invoice leaves the storno list and appears in the withdrawal list.
    choose = 0;
    window->StornoExecute(1);
    EXPECT_TRUE(offered.isEmpty()) << "a storno-cancelled invoice is not offered again";
    window->StornoExecute(0);
    EXPECT_EQ(offered, QList<qint64>{invoice});
    EXPECT_EQ(captions.last(), QStringLiteral("Выбор документа для отмены сторнирования"));

    // Only the code is cleared; the bills keep their type id. The invoice is still there, so what
    // stops the command is the lookup of the type by its code.
    bvxtest::exec(c.get(), "update doc_types set code = null where code = 'INVOICE'");
    // Emptied so that the check below can tell that the chooser was not called again.
    captions.clear();
    {
        bvxtest::SinkGuard sink(IDOK);
        window->StornoExecute(1);
        QStringList texts;
        for (const auto &b : bvxtest::Boxes::seen)
            texts << b.Text;
        EXPECT_EQ(texts.join(u'|').toStdString(), "Не найден тип документа Счет-фактура");
    }
    EXPECT_TRUE(captions.isEmpty()) << "no chooser without the type";
    EXPECT_EQ(storned(invoice), "1");
    bvxtest::exec(c.get(), "update doc_types set code = 'INVOICE' where doc_type_id = 203");
}

// A client tab whose records the operator may not view is not offered, and going to one of its
// records only beeps; the other tabs stay.
TEST_F(PosMainWindow, ATabTheOperatorMayNotViewIsHiddenAndNotGoneTo)
{
    // The operator's group may no longer view payment documents.
    bvxtest::exec(c.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                           "select null, p.personal_group_id, o.obj_id, 'B', 0 from personal p, app_sec_objects o "
                           "where p.user_login = 'IVANOV' and o.application_id is null and o.obj_code = 'bills' "
                           "on conflict (coalesce(application_id, 0), coalesce(personal_group_id, 0), obj_id, verb) "
                           "do update set permission = 0");
    // The rules source is handed over as a pointer to a local variable. The destructor takes it
    // away on every way out of the test, a failed ASSERT included, and drops the rights read
    // through it, so that the next test does not meet them.
    struct ResetRules
    {
        ~ResetRules()
        {
            SetRulesSource(nullptr);
            TbvxPermissions::Reset();
        }
    } reset;
    // Tells the permissions whose rights to read and for which application: the operator IVANOV in
    // Brovix3.POS. Both ids are looked up by name, so the test does not depend on the numbers in
    // the demo data.
    TbvxRulesSource rules;
    rules.Database = RulesDatabase();
    rules.PersonalID = std::stoi(scalar(c.get(), "select personal_id from personal where user_login = 'IVANOV'"));
    rules.ApplicationID = std::stoi(scalar(c.get(), "select application_id from applications where name = 'Brovix3.POS'"));
    SetRulesSource(&rules);
    // Rights read before the source was set are dropped; PrepareTabs then decides on the tabs with
    // the denial in force. In the other order the bills tab would be judged by the old rights.
    TbvxPermissions::Reset();
    window->PrepareTabs();
    QTabWidget *tabs = window->tcFrames;
    // The tab is hidden, not removed: indexOf still finds its page, and the visibility is asked by
    // that index.
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(window->tsClientBills)));
    for (QWidget *w : {window->tsClientAccounts, window->tsClientPayments})
        EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(w)));
    ASSERT_EQ(window->Search(QStringLiteral("кассовый")), 1);
    // Starts from a tab that stays visible and is not the bills tab, so that an unwanted move
    // would show in the last check.
    tabs->setCurrentWidget(window->tsClientPayments);
    // max over no rows is null; coalesce makes it 0, so stoll has a number to read for a client
    // without bills.
    const qint64 bill = std::stoll(scalar(c.get(), "select coalesce(max(bill_id), 0) from bills where client_id = "
                                                       + std::to_string(client)));
    EXPECT_FALSE(window->GoToBill(bill));
    EXPECT_EQ(tabs->currentWidget(), window->tsClientPayments) << "the window stays where it was";
}

namespace {

// One row of the table below: the switches and denials to put into the database, whether a client
// is current, and how one action must then look.
struct TMenuCase
{
    // Goes into the trace, so a failure tells which row it belongs to.
    const char *Name;
    std::vector<std::pair<std::string, std::string>> Features; // CLIENT_NAME "" leaves no installation code
    std::vector<std::pair<const char *, char>> Denied;        // object, verb ('B' view, 'C' new)
    // True makes the fixture's client current, false leaves the window without one.
    bool WithClient;
    // The action's object name, by which it is looked up in the window.
    const char *Action;
    bool Visible;
    bool Enabled; // a hidden action is disabled as well
};

} // namespace

// Runs the table below against one window. For each row the database is put back to a common
// starting state, the row's switches and denials are written over it, the kept switches and rights
// are dropped, and the actions are updated and compared.
TEST_F(PosMainWindow, TheAdditionalMenuFollowsSwitchesInstallationCodeRightsAndTheClient)
{
    // Takes the pointer to the local rules away however the test ends, and the rights read through
    // it.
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

    // A row names only what differs from the starting state: the listed switches on, no
    // installation code, no denials. The row "storno wants the right to make a storno" denies 'C'
    // on storno_bill with a client current, so acStorno stays visible but is disabled; with the
    // switch at "0" it is hidden and disabled. The last row must leave CLIENT_DEBTS at "0",
    // because the check of the import menu after the loop relies on it.
    const TMenuCase cases[] = {
        {"storno hidden without its switch", {{"STORNO", "0"}}, {}, true, "acStorno", false, false},
        {"storno wants a current client", {{"STORNO", "1"}}, {}, false, "acStorno", true, false},
        {"storno", {{"STORNO", "1"}}, {}, true, "acStorno", true, true},
        {"storno wants the right to make a storno", {{"STORNO", "1"}}, {{"storno_bill", 'C'}}, true, "acStorno", true, false},
        {"the withdrawal follows storno", {{"STORNO", "1"}}, {{"storno_bill", 'C'}}, true, "acUnStorno", true, false},
        {"the withdrawal", {{"STORNO", "1"}}, {}, true, "acUnStorno", true, true},
        {"no bank registries without their switch", {{"REGISTER_SB", "0"}}, {}, true, "acReestrSB", false, false},
        {"no bank registries without their right", {{"REGISTER_SB", "1"}}, {{"reestr_sb", 'B'}}, true, "acReestrSB", false,
         false},
        {"bank registries carry their entries without a client", {{"REGISTER_SB", "1"}}, {}, false, "acReestrSB", true, true},
        {"4.1 only for its installations", {{"REGISTER_SB", "1"}, {"CLIENT_NAME", ""}}, {}, true, "acR4_1", false, false},
        {"4.1 for QUILMORA", {{"REGISTER_SB", "1"}, {"CLIENT_NAME", "QUILMORA"}}, {}, true, "acR4_1", true, true},
        {"4.3 for the maker's own installation", {{"REGISTER_SB", "1"}, {"CLIENT_NAME", "KORVALD"}}, {}, true, "acR4_3",
         true, true},
        {"4.3 not for another operator", {{"REGISTER_SB", "1"}, {"CLIENT_NAME", "BELVRAX"}}, {}, true, "acR4_3", false,
         false},
        {"the city's registries with their switch", {{"REGISTER_CITY", "1"}}, {}, true, "acRegisterCity", true, true},
        {"no city registries without it", {{"REGISTER_CITY", "0"}}, {}, true, "acRegisterCity", false, false},
        {"payment import without its switch", {{"IMPORT_PAYMENTS", "0"}}, {}, true, "acImportPayments", false, false},
        {"payment import wants the right to import", {{"IMPORT_PAYMENTS", "1"}}, {{"import_payments", 'C'}}, true,
         "acImportPayments", true, false},
        {"imported files follow the same switch", {{"IMPORT_PAYMENTS", "1"}}, {}, false, "acPaymentFiles", true, true},
        {"unidentified payments with their switch", {{"UNKNOWN_PAYMENTS", "1"}}, {}, true, "acUnknownPaymentDocs", true,
         true},
        {"no unidentified payments without it", {{"UNKNOWN_PAYMENTS", "0"}}, {}, true, "acUnknownPaymentDocs", false,
         false},
        {"bar codes want their view right", {{"BAR_CODES", "1"}}, {{"bar_code", 'B'}}, true, "acBarCode", true, false},
        {"distribution by periods for BELVRAX", {{"CLIENT_NAME", "BELVRAX"}}, {}, false, "acAllPaymentsByPeriods", true, true},
        {"distribution by periods not for others", {{"CLIENT_NAME", "KORVALD"}}, {}, false, "acAllPaymentsByPeriods", false,
         false},
        {"debts by periods for MYRTADEL", {{"CLIENT_NAME", "MYRTADEL"}}, {}, false, "acAllDebtsByPeriods", true, true},
        {"debts by periods not without a code", {{"CLIENT_NAME", ""}}, {}, false, "acAllDebtsByPeriods", false, false},
        {"a client's calls want a client", {}, {}, false, "acRepAllCalls", true, false},
        {"a client's traffic by zones", {}, {}, true, "acRepZonedInet", true, true},
        {"the reports over all clients need nothing", {}, {}, false, "acAllBalance", true, true},
        {"the journal wants its view right", {}, {{"joper", 'B'}}, false, "acJoper", true, false},
        {"the contract page wants a client", {}, {}, false, "acContractInfo", true, false},
        {"no claims without their switch", {{"CLIENT_CLAIMS", "0"}}, {}, true, "acCreateClaimsForClients", false, false},
        {"a claim wants a current client", {{"CLIENT_CLAIMS", "1"}}, {}, false, "acClientClaim", true, false},
        {"claims for many clients need no client", {{"CLIENT_CLAIMS", "1"}}, {}, false, "acCreateAddressesForClients", true,
         true},
        {"claims want the right to make them", {{"CLIENT_CLAIMS", "1"}}, {{"client_claims", 'C'}}, true,
         "acCreateClaimsForClients", true, false},
        {"all claims follow the switch alone", {{"CLIENT_CLAIMS", "1"}}, {{"client_claims", 'C'}}, false, "acAllClaims", true,
         true},
        {"notifications follow their own switch", {{"CLIENT_CLAIMS", "0"}, {"SEND_NOTIFICATIONS", "1"}}, {}, false,
         "acCreateNotificationsForClients", true, true},
        {"notifications want the right to make them", {{"SEND_NOTIFICATIONS", "1"}}, {{"notifications", 'C'}}, false,
         "acCreateNotificationsForClients", true, false},
        {"no notifications without their switch", {{"SEND_NOTIFICATIONS", "0"}}, {}, false, "acCreateNotificationsForClients",
         false, false},
        {"no debtors without their switch", {{"CLIENT_DEBTS", "0"}}, {}, true, "acJTClientDebts", false, false},
        {"the debtor list wants its view right", {{"CLIENT_DEBTS", "1"}}, {{"jt_client_debts", 'B'}}, false, "acJTClientDebts",
         true, false},
        {"the notification results follow the switch", {{"CLIENT_DEBTS", "1"}}, {}, false, "acAllClientDebtsNotifications",
         true, true},
        {"the debtor import wants its right", {{"CLIENT_DEBTS", "1"}}, {{"import_client_debts", 'C'}}, false,
         "acImportClientDebts", true, false},
        {"imported debtors", {{"CLIENT_DEBTS", "1"}}, {}, false, "acClientDebtsFiles", true, true},
        {"no imported debtors without the switch", {{"CLIENT_DEBTS", "0"}}, {}, false, "acClientDebtsFiles", false, false},
    };
    // Exactly one client must match, so that the rows start from a window with the fixture's
    // client found.
    ASSERT_EQ(window->Search(QStringLiteral("кассовый")), 1);
    for (const TMenuCase &k : cases) {
        SCOPED_TRACE(k.Name);
        // Undoes the row before: these switches go to 1, the installation code to null, the
        // denials without a group are deleted and the groups' zeros become ones. The updates reach
        // existing rows only. Without this step a denial from one row would disable actions in the
        // next ones.
        bvxtest::exec(c.get(), "update client_side_features set value = '1' where name in ('STORNO', 'REGISTER_SB', "
                               "'REGISTER_CITY', 'IMPORT_PAYMENTS', 'UNKNOWN_PAYMENTS', 'BAR_CODES', 'CLIENT_CLAIMS', "
                               "'SEND_NOTIFICATIONS', 'CLIENT_DEBTS'); "
                               "update client_side_features set value = null where name = 'CLIENT_NAME'; "
                               "delete from app_sec where personal_group_id is null and permission = 0; "
                               "update app_sec set permission = 1 where personal_group_id is not null and permission = 0");
        // nullif turns an empty value into null, so {"CLIENT_NAME", ""} writes a null code and not
        // an empty text.
        for (const auto &[name, value] : k.Features)
            bvxtest::exec(c.get(), "insert into client_side_features (name, value) values ('" + name + "', nullif('" + value
                                       + "', '')) on conflict (name) do update set value = excluded.value");
        // For {"bar_code", 'B'} this adds the object if it is unknown, inserts a zero for verb B
        // without a group and sets the groups' own rows for B to zero. The insert of the denial
        // has no conflict clause: it counts on the starting step having deleted the same denial
        // left by an earlier row.
        for (const auto &[object, verb] : k.Denied)
            bvxtest::exec(c.get(), std::string("insert into app_sec_objects (obj_code) values ('") + object
                                       + "') on conflict do nothing; "
                                         "insert into app_sec (obj_id, verb, permission) select obj_id, '" + verb
                                       + "', 0 from app_sec_objects where obj_code = '" + object
                                       + "' and application_id is null; "
                                         // The demo groups' own grants are taken away as well.
                                         "update app_sec set permission = 0 where personal_group_id is not null and verb = '"
                                       + verb + "' and obj_id in (select obj_id from app_sec_objects where obj_code = '"
                                       + object + "')");
        // 0 means no current client.
        window->SetClient(k.WithClient ? client : 0);
        // Both resets come after the writes and before UpdateActions; otherwise the actions would
        // be set by the row before.
        TbvxFeatures::Reset();
        TbvxPermissions::Reset();
        window->UpdateActions();
        auto *a = window->findChild<QAction *>(QString::fromLatin1(k.Action));
        // A misspelt action name in the table ends the whole test here, as the rows after it are
        // not run.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->isVisible(), k.Visible);
        EXPECT_EQ(a->isEnabled(), k.Enabled);
    }
    // The "Импорт" menu itself goes with the debtors' switch.
    EXPECT_FALSE(window->tbxImport->menuAction()->isVisible());
    // Opening the menu asks again: the switch turned off in the meantime hides storno.
    bvxtest::exec(c.get(), "update client_side_features set value = '0' where name = 'STORNO'");
    TbvxFeatures::Reset();
    // Sends the menu's signal without opening it. UpdateActions is not called after the switch is
    // turned off, so storno can only be hidden by what the signal sets going.
    QMetaObject::invokeMethod(window->smiAdditional, "aboutToShow");
    EXPECT_FALSE(window->acStorno->isVisible());
}

// The menu bar in its order; "&Вид" hides and brings back the client list; the support page is
// offered only when the installation names its site, and carries the program's name.
TEST_F(PosMainWindow, TheMenuBarHoldsItsMenusAndTheShellCommands)
{
    // The titles are taken in the order of the bar and with their "&" marks, so a moved menu or a
    // changed access key fails the comparison too.
    QStringList titles;
    for (QAction *a : window->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({QStringLiteral("&Файл"), QStringLiteral("&Вид"), QStringLiteral("Дополнительно"),
                                   QStringLiteral("&Справочники"), QStringLiteral("Импорт"), QStringLiteral("Отчеты"),
                                   QStringLiteral("&?")}));
    // Turns a menu into a list of names: "-" for a separator, the submenu's own object name for an
    // entry that opens one, and the action's object name for the rest. In the View menu smiThemes
    // is such a submenu.
    const auto names = [](QMenu *AMenu) {
        QStringList r;
        for (QAction *a : AMenu->actions())
            r << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
        return r;
    };
    EXPECT_EQ(names(window->smiView), QStringList({"acSetup", "acClientList", "-", "acRefresh", "acRefreshAll", "-",
                                                   "smiThemes", "acMinimizeToTray"}));
    EXPECT_EQ(names(window->smiHelp), QStringList({"TBXItem45", "-", "acHelp", "acAbout", "-", "acViewDataBase"}));
    EXPECT_EQ(names(window->smiReferences), QStringList({"acReferences"}));
    EXPECT_EQ(names(window->tbxImport), QStringList({"acImportClientDebts", "acClientDebtsFiles"}));
    // The reports come first, the claims and debtors last.
    const QStringList additional = names(window->smiAdditional);
    // Pins the first twelve entries, the closing separator counted as one of them.
    EXPECT_EQ(additional.mid(0, 12), QStringList({"acAllPaySums", "acAllPayBills", "acAllPayments", "acAllBills",
                                                  "acAllPaymentsByBills", "acAllPaymentsByPeriods", "acAllDebtsByPeriods",
                                                  "acAllCharges", "acAllBalance", "acAllAccountBalance", "acAllPrepayments",
                                                  "-"}));
    // Pins the last eight entries. Between the two ends only smiExportPayments is asked for,
    // wherever it stands, so the middle of the menu may change without touching this test.
    EXPECT_EQ(additional.mid(additional.size() - 8),
              QStringList({"-", "acClientClaim", "tbxsiCreateClaimsOrNotiications", "acAllClaims", "acNotifications", "-",
                           "acJTClientDebts", "acAllClientDebtsNotifications"}));
    EXPECT_TRUE(additional.contains(QStringLiteral("smiExportPayments")));
    EXPECT_EQ(names(window->tbxsiCreateClaimsOrNotiications),
              QStringList({"acCreateClaimsForClients", "acCreateAddressesForClients", "acCreateNotificationsForClients"}));

    // Lets the pending layout finish, so that the splitter's sizes are those on the screen.
    QApplication::processEvents();
    auto *split = window->findChild<QSplitter *>(QStringLiteral("swSplitter1"));
    ASSERT_TRUE(split);
    // value(0) gives 0 for an empty list; the assertion below then stops the test, since hiding
    // and showing a list of no width would prove nothing.
    const int width = split->sizes().value(0);
    ASSERT_GT(width, 0);
    // The same command works both ways: the first trigger takes the list to width 0, the second
    // must give back the very width measured above.
    window->acClientList->trigger();
    EXPECT_EQ(split->sizes().value(0), 0);
    window->acClientList->trigger();
    EXPECT_EQ(split->sizes().value(0), width);

    // No site has been written by the test yet, so the support entry must be hidden.
    window->UpdateActions();
    EXPECT_FALSE(window->TBXItem45->isVisible());
    // The setting lives in the global configuration, which TearDown frees, so it does not stay in
    // memory for the next test. The entry appears only after another UpdateActions.
    GlobalConfig()->WriteString(QStringLiteral("server"), QStringLiteral("bug_report_site"), QStringLiteral("https://support.example"));
    window->UpdateActions();
    EXPECT_TRUE(window->TBXItem45->isVisible());
    const QString url = TfrmMain::SupportPageURL();
    // Only the beginning is compared: the site, the page and the program's name. What follows
    // custom_field_5= is left open.
    EXPECT_TRUE(url.startsWith(QStringLiteral("https://support.example/bug_report_page.php?custom_field_4=bxPOS&custom_field_5=")))
        << url.toStdString();
}

// Checks the opened registry submenus and saves a picture of them over the window. The popups are
// windows of their own and a grab of the main window does not hold them, so the picture is put
// together from separate grabs.
TEST_F(PosMainWindow, TheAdditionalMenuShot)
{
    // The installation code decides which registries the menu offers; with this one the 4.1 and
    // 4.5 entries checked below are visible.
    bvxtest::exec(c.get(), "update client_side_features set value = 'KORVALD' where name = 'CLIENT_NAME'");
    TbvxFeatures::Reset();
    // The whole menu, reports to debtors, fits the picture.
    window->resize(1100, 720);
    // Storno is enabled only with a current client, and the picture is to show it enabled.
    ASSERT_EQ(window->Search(QStringLiteral("кассовый")), 1);
    QApplication::processEvents();
    EXPECT_EQ(window->acR4_5_import->text(), QStringLiteral("загрузить"));
    EXPECT_EQ(window->acR4_5_view->text(), QStringLiteral("просмотреть"));
    // The menu and its registry submenus open one inside the other, as the operator sees them.
    QMenu *menus[] = {window->smiAdditional, window->smiReestrSB, window->smiReestrSB_4_5};
    // The top left corner of each menu in the window's own coordinates, used twice: to open the
    // menus and to draw them.
    QPoint at[3];
    // The outer menu hangs from the bottom left corner of its title. The title's rectangle is in
    // the menu bar's coordinates, so it is mapped to the window's.
    at[0] = window->menuBar()->mapTo(window.get(), window->menuBar()->actionGeometry(menus[0]->menuAction()).bottomLeft());
    for (int i = 0; i < 3; ++i) {
        // A submenu begins at the top right corner of its entry in the menu before it. With that
        // menu at (200, 24) and the corner at (300, 150) inside it, the submenu goes to (500,
        // 174).
        if (i > 0)
            at[i] = at[i - 1] + menus[i - 1]->actionGeometry(menus[i]->menuAction()).topRight();
        // popup returns at once, where exec would wait for a choice. The events are handled before
        // the next turn, which needs the geometry of this menu's entries.
        menus[i]->popup(window->mapToGlobal(at[i]));
        QApplication::processEvents();
    }
    EXPECT_TRUE(window->acStorno->isVisible() && window->acStorno->isEnabled());
    EXPECT_TRUE(window->acR4_1->isVisible());
    EXPECT_TRUE(window->acR4_5_import->isVisible());
    // Drawn where they open over the window, whatever the screen made of the popups' places.
    QPixmap picture = window->grab();
    {
        // The block ends the painter before the pixmap is used further; a pixmap should not be
        // copied or shown while a painter is still active on it.
        QPainter p(&picture);
        // Drawn from the outer menu to the inner one, so a submenu lies over its parent where they
        // overlap.
        for (int i = 0; i < 3; ++i)
            p.drawPixmap(at[i], menus[i]->grab());
    }
    for (QMenu *m : menus)
        m->hide();
    // SaveShot takes a widget, so the finished picture is put on a label of exactly its size.
    QLabel label;
    label.setPixmap(picture);
    label.resize(picture.size());
    bvxtest::SaveShot(&label, QStringLiteral("pos_additional_menu"));
}
