// The main window's additional menu with its storno of a payment's bill, and the states of its
// actions by the rights, features and installation (see main_window.h).
#include "main_window.h"
#include "setup_dialog.h"
#include "references/reference_browser.h"
#include "reports/report_module.h"
#include "shell/about.h"
#include "shell/container_viewer.h"
#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/app_info.h"
#include "ui/tray_window.h"
#include "session/permissions.h"
#include "pos_report_frame.h"

#include "accounts_tab.h"
#include "claim_commands.h"
#include "data/finance_queries.h"
#include "payment_files_window.h"
#include "debtor_windows.h"
#include "pos_reports_menu.h"
#include "payments/claim_tab.h"
#include "payments/payment_dialogs.h"
#include "payments/payment_tabs.h"
#include "cashdesk/bar_code_payment.h"
#include "notifications/notifications_frame.h"
#include "reports/client_info_report.h"
#include "cashdesk/fiscal_docs.h"
#include "payments/reg_payment.h"
#include "billing/data/bank_registries.h"
#include "payments/data/payment_registries.h"
#include "list_helpers.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/features.h"
#include "session/global_params.h"
#include "reports/data/report_store.h"
#include "session/work_date.h"
#include "base/phisical_fields.h"

#include "session/session.h"
#include "ui/data_module.h"
#include "ui/image_list.h"
#include "ui/image_module.h"
#include "ui/program_launcher.h"
#include "ui/status_bar.h"

#include <QAction>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QMenu>
#include <QMenuBar>

namespace {

// Feature names are plain ASCII literals, so Latin-1 conversion is enough; the answer is asked
// anew on each call and nothing is cached here, which lets UpdateActions pick up a changed switch
// on its next run.
bool Feature(const char *AName)
{
    return TbvxFeatures::IsFeatureEnabled(QString::fromLatin1(AName));
}

// Shorthand for a right on a whole object: the third argument of Allow stays empty and the last is
// always true. A caller that needs another last argument, as the export submenu in UpdateActions
// does, calls Allow itself.
bool Right(const char *AObject, TAllowVerb AVerb)
{
    return TbvxPermissions::Allow(QString::fromLatin1(AObject), AVerb, QString(), true);
}

// A container of the program's metadata that is not ignored; an object bxPos keeps no container
// for counts as present while its feature (if any) is on.
bool ContainerUsed(const char *AName)
{
    const QString name = QString::fromLatin1(AName);
    // A container found in the metadata decides alone by its ignored flag. The feature check below
    // is reached only without a data module, without its database or when the name is not found.
    if (DM && DM->Database())
        if (TbuDataContainer *c = DM->Database()->FindContainer(name))
            return !c->IsIgnored();
    return TbvxObjectsFeatures::CheckObjectFeature(name);
}

// True when the installation code equals one of the given codes. The comparison is exact and
// case-sensitive, so the codes must be written just as GetClientName returns them; an empty list
// gives false.
bool InstallationIs(std::initializer_list<const char *> ACodes)
{
    const QString code = TbvxFeatures::GetClientName();
    for (const char *c : ACodes)
        if (code == QLatin1String(c))
            return true;
    return false;
}

// Visibility and enabling are separate answers: callers pass the feature as the first and the
// feature together with the right as the second, so a user without the right sees the command
// greyed, while a switched-off feature removes it.
void Show(QAction *AAction, bool AVisible, bool AEnabled)
{
    AAction->setVisible(AVisible);
    AAction->setEnabled(AEnabled);
}

} // namespace

using namespace poslists;

// The dialog keeps its own list of the documents and fills the grid from it in the same order.
// Grid row i therefore stands for FBills[i], and BillId and SelectBill both rely on that: sorting
// or filtering the grid alone would make them name the wrong document.
TfrmStornoChoice::TfrmStornoChoice(QWidget *AParent, const QString &ACaption, const QList<TPaymentLinks::TBill> &ABills)
    : QDialog(AParent), FBills(ABills)
{
    setObjectName(QStringLiteral("TfrmStornoChoice"));
    setWindowTitle(ACaption);
    auto *root = new QVBoxLayout(this);
    grid = NewGrid(this, {QStringLiteral("Номер"), QStringLiteral("Дата"), QStringLiteral("Вид"), QStringLiteral("Основание"),
                          QStringLiteral("Сумма с НДС"), QStringLiteral("Оплачено"), QStringLiteral("Валюта"),
                          QStringLiteral("Бал. счёт")},
                   "grid");
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The rows must exist before their cells are filled, since a table widget does not take items
    // outside its row count.
    grid->setRowCount(int(FBills.size()));
    for (int i = 0; i < FBills.size(); ++i) {
        const auto &b = FBills[i];
        SetCell(grid, i, 0, b.Number);
        SetCell(grid, i, 1, b.BillDate.toString(QStringLiteral("dd.MM.yyyy")));
        SetCell(grid, i, 2, b.DocType);
        SetCell(grid, i, 3, b.Base);
        SetCell(grid, i, 4, Money(b.Total), true);
        SetCell(grid, i, 5, Money(b.Payed), true);
        SetCell(grid, i, 6, b.Currency);
        SetCell(grid, i, 7, b.AccountName);
    }
    grid->resizeColumnsToContents();
    root->addWidget(grid, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Выбрать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    // Nothing is selected at the start and the signal below comes only with a change, so the
    // button has to be disabled by hand first.
    ok->setEnabled(false);
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this, ok] { ok->setEnabled(BillId() != 0); });
    // A double click accepts under the same condition that enables the OK button, so the dialog
    // cannot be accepted this way with BillId giving 0.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (BillId())
            accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
    resize(820, 360);
}

// Translates the selected grid row into a document id through FBills. No selection, more than one
// selected row or a row past the end of the list gives 0, which callers take as "nothing chosen".
qint64 TfrmStornoChoice::BillId() const
{
    const auto rows = grid->selectionModel()->selectedRows();
    if (rows.size() != 1 || rows[0].row() >= FBills.size())
        return 0;
    return FBills[rows[0].row()].Id;
}

bool TfrmStornoChoice::SelectBill(qint64 ABillId)
{
    for (int i = 0; i < FBills.size(); ++i)
        if (FBills[i].Id == ABillId) {
            // Selecting the row also raises the selection signal, so the OK button becomes enabled
            // just as after a click. An id that is not in the list leaves the selection as it was
            // and returns false.
            grid->selectRow(i);
            return true;
        }
    return false;
}

// Builds the menu once, entry by entry; the order of the calls is the order the user sees. Nothing
// is decided here about rights or features: the actions are stored in members and in
// FReportActions, and UpdateActions later shows and enables them through those pointers.
void TfrmMain::BuildAdditionalMenu()
{
    smiAdditional = menuBar()->addMenu(QStringLiteral("Дополнительно"));
    smiAdditional->setObjectName(QStringLiteral("smiAdditional"));
    // Refreshes the states each time the menu is about to open, so rights, features or a client
    // changed since the last opening are taken into account.
    connect(smiAdditional, &QMenu::aboutToShow, this, &TfrmMain::UpdateActions);
    const auto add = [this](QMenu *AIn, const QString &ACaption, const char *AName) {
        QAction *a = AIn->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        return a;
    };
    // Turns a frame made without a parent into a window over the main one. Changing the parent
    // hides a widget, so show must come after it; with the delete-on-close attribute the window
    // frees itself when closed, and callers must not keep the pointer.
    const auto showWindow = [this](QWidget *w) {
        w->setParent(this, Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        w->raise();
    };

    // Makes the command of a report kind and registers it under that kind. UpdateActions passes
    // ReportAction(kind) straight to Show, which uses the pointer unchecked, so a kind named there
    // must be registered in this method.
    const auto report = [this](TPosReport AKind) { FReportActions.insert(AKind, AddPosReportAction(smiAdditional, this, AKind)); };
    for (TPosReport k : {prAllPaySums, prAllBillSums, prAllPayments, prAllBills, prAllPaymentsByBills, prAllPaymentsByPeriods,
                         prAllDebtsByPeriods})
        report(k);
    report(prAllCharges);
    // A second name for the action just registered, not another command; a change to one is seen
    // through the other.
    acAllCharges = ReportAction(prAllCharges);
    for (TPosReport k : {prAllBalance, prAllAccountBalance, prAllPrepayments})
        report(k);
    smiAdditional->addSeparator();
    acJoper = AddJournalAction(smiAdditional, this);
    smiAdditional->addSeparator();
    for (TPosReport k : {prCalls, prZonedCalls, prZonedInet})
        report(k);
    smiAdditional->addSeparator();
    acContractInfo = AddContractInfoAction(smiAdditional, this);
    smiAdditional->addSeparator();
    acBarCode = add(smiAdditional, QStringLiteral("Оплата по штрих-кодам..."), "acBarCode");
    // The shortcut works with the menu closed, so aboutToShow has not run before it; the command
    // then has the state left by the last UpdateActions.
    acBarCode->setShortcut(QKeySequence(Qt::Key_F11));
    connect(acBarCode, &QAction::triggered, this, [this] {
        TfrmBarCode f(CurrentDBConnection(), this);
        f.exec();
        // Runs after the modal dialog closes, whatever its result, because exec's return value is
        // not looked at.
        BalancesFollow();
    });
    smiAdditional->addSeparator();

    acStorno = add(smiAdditional, QStringLiteral("Сторнировать..."), "acStorno");
    acStorno->setToolTip(QStringLiteral("Сторнировать выбранный счет"));
    // The tag tells the two commands apart throughout StornoExecute: 1 is storno, 0 its
    // withdrawal.
    connect(acStorno, &QAction::triggered, this, [this] { StornoExecute(1); });
    acUnStorno = add(smiAdditional, QStringLiteral("Отменить сторнирование..."), "acUnStorno");
    acUnStorno->setToolTip(QStringLiteral("Отмена сторнирования выбранного счета"));
    connect(acUnStorno, &QAction::triggered, this, [this] { StornoExecute(0); });
    smiAdditional->addSeparator();

    smiReestrSB = smiAdditional->addMenu(QStringLiteral("Реестры Сбербанка"));
    smiReestrSB->setObjectName(QStringLiteral("smiReestrSB"));
    // The submenu and the entry that opens it are two objects with names of their own.
    // UpdateActions works on the entry, since hiding a submenu means hiding its menuAction.
    smiReestrSB->menuAction()->setObjectName(QStringLiteral("acReestrSB"));
    acR4_1 = add(smiReestrSB, QStringLiteral("4.1 Реестр начисления задолжености"), "acR4_1");
    connect(acR4_1, &QAction::triggered, this, [this] {
        TfrmExportReestr dlg(this, nullptr, TBankRegistries::TKind::Reestr41);
        dlg.exec();
    });
    acR4_3 = add(smiReestrSB, QStringLiteral("4.3 Реестр сальдо"), "acR4_3");
    connect(acR4_3, &QAction::triggered, this, [this] {
        TfrmExportReestr dlg(this, nullptr, TBankRegistries::TKind::Reestr43);
        dlg.exec();
    });
    smiReestrSB_4_5 = smiReestrSB->addMenu(QStringLiteral("4.5 Реестр принятых платежей"));
    smiReestrSB_4_5->setObjectName(QStringLiteral("smiReestrSB_4_5"));
    acR4_5_import = add(smiReestrSB_4_5, QStringLiteral("загрузить"), "acR4_5_import");
    connect(acR4_5_import, &QAction::triggered, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Реестр 4.5"), QString(),
                                                       QStringLiteral("Text (*.txt);;All files (*.*)"));
        // An empty name means the file dialog was cancelled.
        if (f.isEmpty())
            return;
        // The import and the window of its lines share one guard: if the import throws, the dialog
        // is never made, and the number it returned is what the dialog is opened with.
        Guarded(this, [&] {
            const qint64 num = TPaymentRegistries::ImportReestr45(CurrentDBConnection(), f);
            TfrmReestr45Lines dlg(this, nullptr, num);
            dlg.exec();
        });
    });
    acR4_5_view = add(smiReestrSB_4_5, QStringLiteral("просмотреть"), "acR4_5_view");
    connect(acR4_5_view, &QAction::triggered, this, [this] {
        TfrmReestr45List dlg(this, nullptr);
        // The list is refreshed before exec, which blocks until the dialog is closed.
        dlg.Refresh();
        dlg.exec();
    });
    // Adds an entry that opens the export dialog for one period kind. The inner handler runs long
    // after this helper has returned, so it holds AKind by value; a reference would dangle. A
    // dialog that is not Ready after its construction is dropped without being shown.
    const auto period = [this, add](QMenu *AIn, const QString &ACaption, const char *AName,
                                    TBankRegistries::TPeriodKind AKind) {
        QAction *a = add(AIn, ACaption, AName);
        connect(a, &QAction::triggered, this, [this, AKind] {
            TfrmExportPeriodReestr dlg(this, nullptr, AKind);
            if (dlg.Ready())
                dlg.exec();
        });
        return a;
    };
    acSberbankReestr7 = period(smiReestrSB, QStringLiteral("Реестр 7-сальдо"), "acSberbankReestr7",
                               TBankRegistries::TPeriodKind::Sberbank7);
    smiRegisterCity = smiAdditional->addMenu(QStringLiteral("Реестры \"Город\""));
    smiRegisterCity->setObjectName(QStringLiteral("smiRegisterCity"));
    smiRegisterCity->menuAction()->setObjectName(QStringLiteral("acRegisterCity"));
    acGorodReestr7 = period(smiRegisterCity, QStringLiteral("Реестр 7-сальдо"), "acGorodReestr7",
                            TBankRegistries::TPeriodKind::Gorod7);
    acGorodReestr9 = period(smiRegisterCity, QStringLiteral("Реестр 9-счета на закрытие"), "acGorodReestr9",
                            TBankRegistries::TPeriodKind::Gorod9);

    acImportPayments = add(smiAdditional, QStringLiteral("Импорт платежей..."), "acImportPayments");
    connect(acImportPayments, &QAction::triggered, this, [this] { ShowImportPayments(this); });
    acPaymentFiles = add(smiAdditional, QStringLiteral("Управление импортированными платежами..."), "acPaymentFiles");
    connect(acPaymentFiles, &QAction::triggered, this, [this] { ShowPaymentFiles(this); });
    smiAdditional->addSeparator();
    // The payment exports are reports linked to the object code "export_payments".
    smiExportPayments = smiAdditional->addMenu(QStringLiteral("Экспорт платежей"));
    smiExportPayments->setObjectName(QStringLiteral("smiExportPayments"));
    // Without a report module the submenu simply stays empty, and UpdateActions hides an empty
    // one.
    if (TDR *dr = TDR::Instance())
        dr->LinkMenuWith(smiExportPayments, QStringLiteral("export_payments"), QString());
    smiAdditional->addSeparator();
    acUnknownPaymentDocs = add(smiAdditional, QStringLiteral("Ошибочные платежи от платёжных агентов..."),
                               "acUnknownPaymentDocs");
    connect(acUnknownPaymentDocs, &QAction::triggered, this, [showWindow] {
        auto *f = new TframeUnknownPaymentDocs;
        showWindow(f);
        f->Refresh();
    });
    acFiscalDocs = add(smiAdditional, QStringLiteral("Статус фискализации..."), "acFiscalDocs");
    connect(acFiscalDocs, &QAction::triggered, this, [this] {
        TframeFiscalDocs *w = ShowFiscalDocs(CurrentDBConnection(), this, 0);
        // The window's go-to leads back to this main window: GoToPayment makes the client current
        // and then shows the document. It runs inside Guarded because the call starts from another
        // window's event.
        w->OnGoToPayment = [this](qint64 AClientId, qint64 APaymentDocId) {
                poslists::Guarded(this, [&] { GoToPayment(AClientId, APaymentDocId); });
            };
    });

    smiAdditional->addSeparator();
    // Must run before the lookups below, which find its commands by object name. findChild also
    // searches nested submenus; a name changed in only one of the two places would give a null
    // pointer here, and UpdateActions uses these pointers unchecked.
    BuildClaimsMenu(smiAdditional, this);
    const auto named = [this](const char *AName) { return smiAdditional->findChild<QAction *>(QString::fromLatin1(AName)); };
    acClientClaim = named("acClientClaim");
    acAllClaims = named("acAllClaims");
    // This action was made by the claims menu and not by the report helper, so it is entered under
    // its kind by hand to let ReportAction find it.
    FReportActions.insert(prAllClaims, acAllClaims);
    tbxsiCreateClaimsOrNotiications = smiAdditional->findChild<QMenu *>(QStringLiteral("tbxsiCreateClaimsOrNotiications"));
    acCreateClaimsForClients = named("acCreateClaimsForClients");
    acCreateAddressesForClients = named("acCreateAddressesForClients");
    acCreateNotificationsForClients = named("acCreateNotificationsForClients");
    BuildNotificationCommands();
    smiAdditional->addSeparator();
    acJTClientDebts = AddDebtorListAction(smiAdditional, this);
    report(prAllClientDebtsNotifications);

    // The default chooser is a modal dialog; cancelling it gives 0. Being a replaceable function,
    // it lets StornoExecute run without a window when another one is assigned after this method.
    ChooseStornoBill = [this](const QString &ACaption, const QList<TPaymentLinks::TBill> &ABills) -> qint64 {
        TfrmStornoChoice dlg(this, ACaption, ABills);
        return dlg.exec() == QDialog::Accepted ? dlg.BillId() : 0;
    };
}

// Recomputes the state of each command from scratch, with no memory of the previous one, so it may
// be called at any time and repeatedly. The import, help and view actions used near the end are
// made outside the additional menu and must exist too once acStorno does.
void TfrmMain::UpdateActions()
{
    // acStorno is null until the additional menu is built; a client change or another early call
    // before that has nothing to update.
    if (!acStorno)
        return;
    const bool client = FClientID != 0;
    const bool barCodes = Feature("BAR_CODES");
    Show(acBarCode, barCodes, barCodes && Right("bar_code", avView));
    const bool storno = Feature("STORNO");
    // Three conditions must hold together. With the feature on and the right given but no client,
    // both commands are visible and grey; StornoExecute reads this same enabled state before it
    // acts.
    const bool mayStorno = storno && client && Right("storno_bill", avNew);
    Show(acStorno, storno, mayStorno);
    Show(acUnStorno, storno, mayStorno);

    // The registry submenus only carry entries and stay enabled.
    const bool sb = Feature("REGISTER_SB") && Right("reestr_sb", avView);
    // Here a missing right hides the whole submenu and does not grey it, unlike the single
    // commands above. Its entries are still set one by one below, each by its own condition.
    Show(smiReestrSB->menuAction(), sb, true);
    const bool sbExports = InstallationIs({"QUILMORA", "KORVALD"});
    Show(acR4_1, sbExports, true);
    Show(acR4_3, sbExports, true);
    // The 4.5 entries depend on the container that holds the imported headers, not on the
    // installation code, so this submenu may be present where 4.1 and 4.3 are not.
    Show(smiReestrSB_4_5->menuAction(), ContainerUsed("_imp_r4_5_header"), true);
    Show(smiRegisterCity->menuAction(), Feature("REGISTER_CITY"), true);

    const bool imports = Feature("IMPORT_PAYMENTS");
    Show(acImportPayments, imports, imports && Right("import_payments", avNew));
    Show(acPaymentFiles, imports, imports && Right("payment_files", avView));
    const bool unknown = Feature("UNKNOWN_PAYMENTS");
    Show(acUnknownPaymentDocs, unknown, unknown && Right("unknown_payment_docs", avView));
    const bool fiscal = ContainerUsed("fiscal_docs");
    Show(acFiscalDocs, fiscal, fiscal && Right("fiscal_docs", avView));

    // The report kinds: two only for their installations, the client kinds with a client.
    const bool belvrax = InstallationIs({"BELVRAX"});
    const bool debtsByPeriods = InstallationIs({"MYRTADEL", "KORVALD"});
    Show(ReportAction(prAllPaymentsByPeriods), belvrax, belvrax);
    Show(ReportAction(prAllDebtsByPeriods), debtsByPeriods, debtsByPeriods);
    // These kinds are always shown and only turn grey without a client, so the menu keeps its
    // layout when the client changes.
    for (TPosReport k : {prCalls, prZonedCalls, prZonedInet})
        Show(ReportAction(k), true, FClientID > 0);
    Show(acJoper, true, Right("joper", avView));
    Show(acContractInfo, true, FClientID > 0);
    // Shown to those who may export, when reports are linked to it.
    smiExportPayments->menuAction()->setVisible(
        TbvxPermissions::Allow(QStringLiteral("export_payments"), avNew, QString(), false) && !smiExportPayments->isEmpty());

    const bool claims = Feature("CLIENT_CLAIMS");
    const bool notices = Feature("SEND_NOTIFICATIONS");
    const bool mayClaim = claims && Right("client_claims", avNew);
    Show(acClientClaim, claims, mayClaim && client);
    // Either feature is enough for the shared submenu. With only SEND_NOTIFICATIONS on, it stays
    // visible while the claim and address commands are hidden and the notification command
    // remains.
    tbxsiCreateClaimsOrNotiications->menuAction()->setVisible(claims || notices);
    Show(acCreateClaimsForClients, claims, mayClaim);
    Show(acCreateAddressesForClients, claims, mayClaim);
    Show(acCreateNotificationsForClients, notices, notices && Right("notifications", avNew));
    Show(acAllClaims, claims, claims);

    const bool debts = Feature("CLIENT_DEBTS");
    Show(acJTClientDebts, debts, debts && Right("jt_client_debts", avView));
    Show(ReportAction(prAllClientDebtsNotifications), debts, debts);
    // The whole import menu follows the debts feature; the rights below only grey its commands.
    tbxImport->menuAction()->setVisible(debts);
    Show(acImportClientDebts, debts, debts && Right("import_client_debts", avNew));
    Show(acClientDebtsFiles, debts, debts && Right("client_debts_files", avView));

    // The container viewer and the references are tools of the debug level.
    const bool debug = DM && DM->DebugEnabled();
    acViewDataBase->setVisible(debug);
    // Help is offered only when a file is named and is really on disk; without a data module
    // neither is asked.
    acHelp->setVisible(DM && !DM->HelpFile().isEmpty() && QFileInfo::exists(DM->HelpFile()));
    TBXItem45->setVisible(!SupportPageURL().isEmpty());
}

// Keeps the documents of one type that the operation fits, in their given order. It is static and
// reads no window state, so it can be run on any list.
QList<TPaymentLinks::TBill> TfrmMain::StornoCandidates(const QList<TPaymentLinks::TBill> &ABills, qint64 ADocTypeId,
                                                       int ATag)
{
    // Storno takes an invoice that is neither a storno document nor storno-cancelled; the
    // withdrawal a storno-cancelled one whose storno is not fixed.
    QList<TPaymentLinks::TBill> out;
    for (const auto &b : ABills) {
        // The tag is tested inside the type check, and any value but 1 means withdrawal. An
        // invoice with StornoBillId 0 that is not storned passes only for 1; once storned and not
        // yet fixed it passes only for 0; storned and fixed it passes for neither.
        const bool ok = b.DocTypeId == ADocTypeId
                        && (ATag == 1 ? b.StornoBillId == 0 && !b.Storned() : b.Storned() && !b.StornoFixed());
        if (ok)
            out << b;
    }
    return out;
}

// Goes from the check of the command through the choice of a document, the confirmation and, for
// storno only, the date question to the database call. Each step that is refused or fails returns
// at once, so the database is changed only after all of them have passed.
void TfrmMain::StornoExecute(int ATag)
{
    // The states are recomputed first because the method may be called without the menu having
    // been opened; the check below then judges the present client and rights.
    UpdateActions();
    if (!(ATag == 1 ? acStorno : acUnStorno)->isEnabled())
        return;
    TbuDBConnection *db = CurrentDBConnection();
    QList<TPaymentLinks::TBill> bills;
    if (!Guarded(this, [&] {
            const qint64 invoice = TPaymentLinks::DocTypeByCode(db, QStringLiteral("INVOICE"));
            // A type id of 0 means the lookup found no such type. Throwing ends the guarded block
            // with a message; going on would compare the documents with 0 and offer a meaningless
            // list.
            if (invoice == 0)
                throw EbvxException(QStringLiteral("Не найден тип документа %1").arg(QStringLiteral("Счет-фактура")));
            bills = StornoCandidates(TPaymentLinks::Bills(db, FClientID, QDate(), QDate()), invoice, ATag);
        }))
        return;
    const QString caption = ATag == 1 ? QStringLiteral("Выбор документа для сторнирования")
                                      : QStringLiteral("Выбор документа для отмены сторнирования");
    // The chooser is opened even when no document fits: its grid is then empty, the OK button
    // stays disabled and the result is 0, which ends the method below.
    const qint64 bill = ChooseStornoBill(caption, bills);
    if (bill == 0)
        return;
    const QString question = ATag == 1 ? QStringLiteral("Документ будет сторнирован. Продолжить?")
                                       : QStringLiteral("Будет произведена отмена сторнирования документа. Продолжить?");
    if (ConfirmationDlg(this, question, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    if (ATag == 1) {
        // The work date, not the computer's clock, is the day the date question starts from.
        QDate day = DateTimeToQDateTime(WorkDate()).date();
        // A cancelled date question is no storno, and says nothing was done.
        // The date question is the documents tab's; its frame is made for it when not shown yet.
        if (!frameBills)
            MakeFinanceFrame(tsClientBills);
        // A missing question handler counts as a refusal, the same as a cancelled question: storno
        // is not done without a date having been agreed.
        if (!frameBills->AskStornoDate || !frameBills->AskStornoDate(day))
            return;
        if (!Guarded(this, [&] { TPaymentLinks::Storno(db, bill, day); }))
            return;
    } else if (!Guarded(this, [&] { TPaymentLinks::UnStorno(db, bill); })) {
        return;
    }
    // Reached only after the storno or its withdrawal went through; every earlier return skips it,
    // so the balances are not refreshed for a cancelled or failed operation.
    BalancesFollow();
}
