// The main window of bxBill (see the header).
#include "main_window.h"

#include "billing/prints_frame.h"

#include "setup_dialog.h"

#include "bills/bill_dialogs.h"
#include "bills/bill_operations_dialogs.h"
#include "bills/data/bill_documents.h"
#include "bills/data/bill_registries.h"
#include "bills/bill_editor.h"
#include "bills/bills_list.h"
#include "bills/bills_search_params.h"
#include "bills/numerators.h"
#include "docoutput/bill_imports_screens.h"
#include "docoutput/c1_export_dialog.h"
#include "docoutput/rostele_export_dialog.h"
#include "bills/data/bill_edit.h"
#include "payments/contract_info_window.h"
#include "references/reference_browser.h"
#include "references/reference_frame.h"
#include "reports/report_module.h"
#include "report/report_decimal.h"
#include "report/report_engine.h"
#include "shell/about.h"
#include "shell/container_viewer.h"

#include "containers/container_database.h"
#include "parameters/custom_params.h"
#include "parameters/extra_columns.h"
#include "treegrid/virtual_string_tree.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "ui/application.h"
#include "ui/data_module.h"
#include "ui/export_dialog.h"
#include "session/export_templates.h"
#include "containers/record_sets.h"
#include "ui/vst_wrapper.h"
#include "ui/message_dialog.h"
#include "ui/program_launcher.h"
#include "ui/progress_form.h"
#include "ui/status_bar.h"
#include "base/phisical_fields.h"
#include "session/app_info.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/form_layout.h"
#include "ui/tray_window.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Builds a window with a search panel beside a document list and turns menu, toolbar and shortcut
// commands into work on documents. A search runs from the panel's parameters through ReselectBills
// into the list, and a changed selection runs ActionListUpdate, which sets the document commands'
// state again. Commands bound through guard do the same after their work. Reports get their rows
// and a filled table from PrepareBillsReport, and EndBillsReport ends the transaction opened for
// that. The constructor restores the last layout once the widgets and extra columns exist, and the
// destructor writes it back.
const QString kSection = QStringLiteral("frmMain");
// The same text is the object name of the action and its key in the settings, so changing it would
// lose the choice stored by earlier runs.
const QString kMinimizeToTray = QStringLiteral("acMinimizeToTray");
// The designed sizes: the search panel's width and the information panel's height.
const int kSearchWidth = 323;
const int kInfoHeight = 150;

// The finance contract page of a document's contract; a read that leaves no transaction behind.
QString ContractPageOf(const TBillSearch::TBill &ABill, bool AActiveOnly)
{
    TbuDBConnection *db = CurrentDBConnection();
    // Notes whether a transaction was open before the reads. If so, done leaves it alone, since a
    // rollback here would throw away the caller's work. Otherwise the reads' own transaction is
    // ended on both ways out, the return and the exception.
    const bool had = db->InTransaction();
    const auto done = [&] {
        if (!had && db->Connected() && db->InTransaction())
            db->Rollback();
    };
    try {
        // The contracts of the client are read and the document's one is picked by comparing ids.
        // row points into contracts, so that list has to live until the page is made. If nothing
        // matches, row stays null and the page is built from empty lists.
        const QList<TContractInfoRow> contracts = TContractInfo::Contracts(db, ABill.ClientId);
        const TContractInfoRow *row = nullptr;
        for (const TContractInfoRow &c : contracts)
            if (c.ContractId == ABill.ContractId)
                row = &c;
        const QString page =
            row ? ContractInfoHtml(row, TContractInfo::Groups(db, row->ContractId), TContractInfo::Services(db, row->ContractId),
                                   TContractInfo::Wires(db, row->ContractId), AActiveOnly)
                : ContractInfoHtml(nullptr, {}, {}, {}, AActiveOnly);
        done();
        return page;
    } catch (...) {
        done();
        throw;
    }
}
}

// The order of the steps matters. ExportForFormat is set before RebuildOperFormatsMenu, which
// takes the items' enabled state from it; the extra columns come before LoadLayout; and the
// constructor's own call of ActionListUpdate comes last, because it touches actions from several
// menus.
TfrmMain::TfrmMain(QWidget *AOwner) : TswDataFormStatus(AOwner)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Bill - BROVIX"));
    resize(1200, 720);
    SetCloseByEscape(false);

    swSplitter = new QSplitter(Qt::Horizontal, this);
    swSplitter->setObjectName(QStringLiteral("swSplitter"));
    pnlSearchParams = new QWidget(swSplitter);
    pnlSearchParams->setObjectName(QStringLiteral("pnlSearchParams"));
    pnlSearchParams->setMinimumWidth(321);
    auto *lv = new QVBoxLayout(pnlSearchParams);
    lv->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(pnlSearchParams);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frameBillsSearchParams = new TframeBillsSearchParams(scroll);
    // The panel keeps the width the user gave it: the fields narrow rather than run off its edge.
    frameBillsSearchParams->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    scroll->setWidget(frameBillsSearchParams);
    lv->addWidget(scroll, 1);
    auto *bottom = new QWidget(pnlSearchParams);
    bottom->setObjectName(QStringLiteral("pnlLeftBottom"));
    auto *bl = new QVBoxLayout(bottom);
    chkAppendResult = new QCheckBox(QStringLiteral("Не очищать результат"), bottom);
    chkAppendResult->setObjectName(QStringLiteral("chkAppendResult"));
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), bottom);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    bl->addWidget(chkAppendResult);
    bl->addWidget(btnRefresh);
    lv->addWidget(bottom);
    frameBills = new TframeBillsList(swSplitter);
    swSplitter->addWidget(pnlSearchParams);
    swSplitter->addWidget(frameBills);
    // Index 1 is the document list. It alone gets a stretch factor, so a wider window gives its
    // extra width to the list and the search panel keeps the width it has.
    swSplitter->setStretchFactor(1, 1);
    setCentralWidget(swSplitter);

    acRefresh = new QAction(QStringLiteral("&Обновить"), this);
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    acRefresh->setToolTip(QStringLiteral("Обновить список документов"));
    acAppendResult = new QAction(QStringLiteral("Не очищать результат"), this);
    acAppendResult->setCheckable(true);
    acShowQuery = new QAction(QStringLiteral("Поиск"), this);
    acShowQuery->setShortcut(QKeySequence(Qt::Key_F2));
    acShowQuery->setToolTip(QStringLiteral("Показать/скрыть панель запроса"));
    acShowQuery->setCheckable(true);
    acShowQuery->setChecked(true);
    acResetFilter = new QAction(QStringLiteral("&Сбросить фильтр"), this);
    acResetFilter->setToolTip(QStringLiteral("Сбросить параметры фильтр"));
    acSetup = new QAction(QStringLiteral("&Настройки..."), this);
    acSetup->setToolTip(QStringLiteral("Настройки приложения"));
    acMinimizeToTray = new QAction(QStringLiteral("Сворачивать в системный лоток"), this);
    acMinimizeToTray->setObjectName(kMinimizeToTray);
    acMinimizeToTray->setCheckable(true);
    acReferences = new QAction(QStringLiteral("&Справочники..."), this);
    acReferences->setObjectName(QStringLiteral("acReferences"));
    acReferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
    addAction(acReferences);
    connect(acReferences, &QAction::triggered, this, [this] {
        DeliverCatchingExceptions([this] {
            ShowReferences(this, [](TbuDataContainer *, bool &) {});
            return true;
        });
    });

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    tbiRun = file->addMenu(QStringLiteral("Запуск"));
    tbiRun->setObjectName(QStringLiteral("tbiRun"));
    BuildProgramsMenu(tbiRun);
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("Выход"));
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu *view = menuBar()->addMenu(QStringLiteral("&Вид"));
    view->addAction(acShowQuery);
    view->addAction(acResetFilter);
    view->addSeparator();
    view->addAction(acSetup);
    acAddColumns = new QAction(QStringLiteral("Дополнительные столбцы..."), this);
    acAddColumns->setObjectName(QStringLiteral("acAddColumns"));
    acAddColumns->setVisible(false);
    view->addAction(acAddColumns);
    view->addSeparator();
    view->addAction(acRefresh);
    view->addSeparator();
    view->addAction(acMinimizeToTray);
    N5 = menuBar()->addMenu(QStringLiteral("Справочники"));
    N5->setObjectName(QStringLiteral("N5"));
    N5->addAction(acReferences);
    N5->addSeparator();
    // The numerators of payment documents (the clients program keeps those of contracts too).
    acNumerators = N5->addAction(QStringLiteral("&Нумераторы..."));
    acNumerators->setObjectName(QStringLiteral("acNumerators"));
    acNumerators->setEnabled(TbvxPermissions::Allow(QStringLiteral("numerators"), avView, QString(), true));
    connect(acNumerators, &QAction::triggered, this, [] {
        DeliverCatchingExceptions([] {
            ShowNumerators(CurrentDBConnection(), TNumObjectType::numBill);
            return true;
        });
    });
    N5->addSeparator();
    acReportParams = N5->addAction(QStringLiteral("&Параметры отчетов..."));
    acReportParams->setObjectName(QStringLiteral("acReportParams"));
    connect(acReportParams, &QAction::triggered, this, [this] {
        DeliverCatchingExceptions([this] {
            // The container is looked up when the command runs, not when the menu is built. A
            // missing data module, a missing database and a container absent from the metadata all
            // end as null and so in the same message.
            TbuDataContainer *params = DM && DM->Database() ? DM->Database()->FindContainer(QStringLiteral("report_params"))
                                                            : nullptr;
            if (!params)
                throw EbvxException(QStringLiteral("Справочник \"Параметры отчетов\" не описан в метаданных"));
            params->SQLCheckUp(true, true);
            ShowReference(this, params);
            return true;
        });
    });
    QMenu *docs = menuBar()->addMenu(QStringLiteral("&Документы"));
    QToolBar *tools = addToolBar(QStringLiteral("Документы"));
    tools->setObjectName(QStringLiteral("tbMain"));
    tools->addAction(acShowQuery);
    tools->addAction(acRefresh);
    tools->addSeparator();
    // AAction is a reference to the member pointer, so each call fills the member itself. The
    // object name matters beyond looks: ActionListUpdate finds an action's state by it, and a name
    // that Apply does not return leaves the action as it was, without an error. An empty icon name
    // gives an action without a picture.
    const auto action = [this](QAction *&AAction, const char *AName, const QString &ACaption, const QString &AHint,
                               const char *AIcon) {
        AAction = new QAction(QIcon::fromTheme(QString::fromLatin1(AIcon)), ACaption, this);
        AAction->setObjectName(QString::fromLatin1(AName));
        AAction->setToolTip(AHint);
    };
    action(acNewBill, "acNewBill", QStringLiteral("&Создать документ..."), QStringLiteral("Создать новый документ"),
           "document-new");
    action(acEditBill, "acEditBill", QStringLiteral("&Изменить документ..."), QStringLiteral("Изменить документ"),
           "document-edit");
    action(acViewBill, "acViewBill", QStringLiteral("&Просмотреть документ..."), QStringLiteral("Просмотреть документ"),
           "document-preview");
    action(acDelBill, "acDelBill", QStringLiteral("&Удалить документ"), QStringLiteral("Удалить документ"), "edit-delete");
    action(acSelectAll, "acSelectAll", QStringLiteral("&Выделить все"), QStringLiteral("Выделить все документы"),
           "edit-select-all");
    acSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    action(acRegisterBills, "acRegisterBills", QStringLiteral("&Регистрировать счета"),
           QStringLiteral("Регистрировать счета"), "document-save");
    action(acUnregisterBills, "acUnregisterBills", QStringLiteral("Отменить размещение в реестр"),
           QStringLiteral("Отменить размещение в реестр"), "document-revert");
    action(acSendToClient, "acSendToClient", QStringLiteral("Поставить отметку \"Отправлен клиенту\""),
           QStringLiteral("Отправлен клиенту"), "mail-send");
    action(acClearSendToClient, "acClearSendToClient", QStringLiteral("Снять отметку \"Отправлен клиенту\""),
           QStringLiteral("Не отправлен клиенту"), "");
    action(acClientReceived, "acClientReceived", QStringLiteral("Поставить отметку \"Получено клиентом\""),
           QStringLiteral("Получено клиентом"), "mail-mark-read");
    action(acClearClientReceived, "acClearClientReceived", QStringLiteral("Снять отметку \"Получено клиентом\""),
           QStringLiteral("Не получено клиентом"), "");
    action(acViewLog, "acViewLog", QStringLiteral("Протоко&л выставления документа..."),
           QStringLiteral("Протокол выставления документа"), "text-x-log");
    action(acContractInfo, "acContractInfo", QStringLiteral("Информация о договоре..."),
           QStringLiteral("Информация о договоре документа"), "");
    action(acByServices, "acByServices", QStringLiteral("Сумма по услугам..."),
           QStringLiteral("Сумма документа по услугам"), "");
    // Toolbar, menu and the list's popup share the same QAction objects, so one setEnabled or
    // setVisible in ActionListUpdate shows in all of them. acSelectAll gets a place in the menus
    // but no toolbar button.
    for (QAction *a : {acNewBill, acEditBill, acViewBill, acDelBill})
        tools->addAction(a);
    tools->addSeparator();
    for (QAction *a : {acNewBill, acEditBill, acViewBill, acDelBill, acSelectAll})
        docs->addAction(a);
    frameBills->AddPopupActions({acNewBill, acEditBill, acViewBill, acDelBill, acSelectAll, nullptr, acContractInfo,
                                 acByServices});
    docs->addSeparator();
    QMenu *states = docs->addMenu(QStringLiteral("Состояние"));
    for (QAction *a : {acRegisterBills, acUnregisterBills, acSendToClient, acClearSendToClient, acClientReceived,
                       acClearClientReceived})
        states->addAction(a);
    docs->addAction(acViewLog);
    docs->addSeparator();
    for (QAction *a : frameBills->InfoPageActions()) {
        docs->addAction(a);
        tools->addAction(a);
    }
    CreateOperationActions(docs, tools);
    QMenu *exports = menuBar()->addMenu(QStringLiteral("&Экспорт"));
    acExport = exports->addAction(QStringLiteral("&Экспорт документов..."));
    acExport->setObjectName(QStringLiteral("acExport"));
    connect(acExport, &QAction::triggered, this, [this] { DeliverCatchingExceptions([this] { return acExportExecute(); }); });
    exports->addSeparator();
    acExportTo1C = exports->addAction(QStringLiteral("Экспорт документов в &1C..."));
    acExportTo1C->setObjectName(QStringLiteral("acExportTo1C"));
    acExportTo1CDos = exports->addAction(QStringLiteral("Экспорт документов в &1C (в DOS-кодировке)..."));
    acExportTo1CDos->setObjectName(QStringLiteral("acExportTo1CDos"));
    connect(acExportTo1C, &QAction::triggered, this,
            [this] { DeliverCatchingExceptions([this] { return ExportTo1C(TTableCodePage::Windows); }); });
    connect(acExportTo1CDos, &QAction::triggered, this,
            [this] { DeliverCatchingExceptions([this] { return ExportTo1C(TTableCodePage::Dos); }); });
    acExportXML = exports->addAction(QStringLiteral("Экспорт документов в &CommerceML..."));
    acExportXML->setObjectName(QStringLiteral("acExportXML"));
    connect(acExportXML, &QAction::triggered, this, [this] { DeliverCatchingExceptions([this] { return ExportToCommerceML(); }); });
    QMenu *byOperators = exports->addMenu(QStringLiteral("Экспорт по операторам"));
    acExportSov = byOperators->addAction(QStringLiteral("Экспорт документов в Совинтел..."));
    acExportSov->setObjectName(QStringLiteral("acExportSov"));
    acExportArc = byOperators->addAction(QStringLiteral("Экспорт документов в Арктел..."));
    acExportArc->setObjectName(QStringLiteral("acExportArc"));
    acExportSovSummary = byOperators->addAction(QStringLiteral("Экспорт документов в Совинтел (суммирующий в 1 строку)..."));
    acExportSovSummary->setObjectName(QStringLiteral("acExportSovSummary"));
    connect(acExportSov, &QAction::triggered, this,
            [this] { DeliverCatchingExceptions([this] { return acExportOperExecute(0); }); });
    connect(acExportArc, &QAction::triggered, this,
            [this] { DeliverCatchingExceptions([this] { return acExportOperExecute(1); }); });
    connect(acExportSovSummary, &QAction::triggered, this,
            [this] { DeliverCatchingExceptions([this] { return acExportSovSummaryExecute(); }); });
    AskMarkExported = [this](bool &ARemember) {
        return ShowMessageDlgCheck(this, QStringLiteral("Подтверждение"),
                                   QStringLiteral("Отметить экспортированные документы состоянием \"Выгружен в бухгалтерию\"?"),
                                   {bvx_mbYes, bvx_mbNo, bvx_mbCancel}, ptQuestion,
                                   QStringLiteral("Запомнить выбор и не спрашивать больше"), ARemember);
    };
    // Has to be in place before RebuildOperFormatsMenu runs: the operators' items are enabled only
    // if this callback is set, and ExportForOperator gives up without it. The chosen format then
    // ends in ExportPartner.
    ExportForFormat = [this](int ANum, const QList<qint64> &AIds, const QString &AOperCode, const QString &AFormatCode) {
        return ExportPartner(ANum, AIds, AOperCode, AFormatCode);
    };
    acRosteleExport = exports->addAction(QStringLiteral("Экспорт документов в Ростелеком..."));
    acRosteleExport->setObjectName(QStringLiteral("acRosteleExport"));
    connect(acRosteleExport, &QAction::triggered, this,
            [this] { DeliverCatchingExceptions([this] { ShowRosteleExport(this); return true; }); });
    exports->addSeparator();
    QMenu *extra = menuBar()->addMenu(QStringLiteral("Дополнительно"));
    extra->setObjectName(QStringLiteral("smiExtra"));
    acImportBills = extra->addAction(QStringLiteral("Импорт документов..."));
    acImportBills->setObjectName(QStringLiteral("acImportBills"));
    acImportBills->setVisible(ImportBillFilesAllowed());
    connect(acImportBills, &QAction::triggered, this,
            [this] { DeliverCatchingExceptions([this] { ShowImportBillFiles(this, -1); return true; }); });
    extra->addSeparator();
    acPrints = extra->addAction(QStringLiteral("Распечатки"));
    acPrints->setObjectName(QStringLiteral("acPrints"));
    acPrints->setEnabled(TbvxPermissions::Allow(QStringLiteral("$prints"), avView, QString(), true));
    connect(acPrints, &QAction::triggered, this, [this] { DeliverCatchingExceptions([this] { ShowPrintsWindow(this); return true; }); });
    // The reports: the program's menu, the list's menu and the export menu's.
    auto *exportDocs = new QMenu(QStringLiteral("Экспорт документов"), exports);
    exports->insertMenu(exports->actions().value(0), exportDocs);
    tbxsExportDocsReports = exportDocs->addMenu(QStringLiteral("&Экспорт документов (отчеты)"));
    tbxExportOperFormats = new QMenu(QStringLiteral("Экспорт по форматам выгрузки"), exports);
    tbxExportOperFormats->setObjectName(QStringLiteral("tbxExportOperFormats"));
    tbxExportOperFormats->setToolTipsVisible(true);
    exports->insertMenu(acExportTo1C, tbxExportOperFormats);
    tbxsExportDocsReports->setObjectName(QStringLiteral("tbxsExportDocsReports"));
    smiReports = menuBar()->addMenu(QStringLiteral("Отчеты"));
    smiReports->setObjectName(QStringLiteral("smiReports"));
    smiBillsReports = new QMenu(QStringLiteral("Отчеты"), this);
    smiBillsReports->setObjectName(QStringLiteral("smiBillsReports"));
    frameBills->AddPopupActions({nullptr});
    frameBills->AddPopupSubmenu(smiBillsReports);
    if (TDR *dr = TDR::Instance()) {
        dr->SetReportsMainMenu(smiReports);
        dr->LinkMenuWith(smiBillsReports, QStringLiteral("bills"), QString(),
                         [this](TrEngine &AEngine) { PrepareBillsReport(AEngine, false); });
        dr->LinkMenuWith(tbxsExportDocsReports, QStringLiteral("$export"), QString(),
                         [this](TrEngine &AEngine) { PrepareBillsReport(AEngine, true); });
        // After the module's own handler: the report has run.
        for (QMenu *m : {smiBillsReports, tbxsExportDocsReports})
            connect(m, &QMenu::triggered, this, [this] { EndBillsReport(); });
    }
    // Its only item so far is the reports' submenu, hidden while no report is linked.
    connect(exports, &QMenu::aboutToShow, this, [this, exportDocs] {
        exportDocs->menuAction()->setVisible(tbxsExportDocsReports->menuAction()->isVisible());
    });
    exportDocs->menuAction()->setVisible(tbxsExportDocsReports->menuAction()->isVisible());
    // The exports come second, after "&Файл".
    menuBar()->removeAction(exports->menuAction());
    menuBar()->insertMenu(view->menuAction(), exports);

    QMenu *help = menuBar()->addMenu(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("smiHelp"));
    // The maker's problem-report page, when the installation names its site.
    TBXItem12 = help->addAction(QStringLiteral("Задать вопрос службе ТП..."));
    TBXItem12->setObjectName(QStringLiteral("TBXItem12"));
    // The setting is asked for when the window is built, each time the help menu opens and again
    // on the click, instead of being kept in a variable. A site set or removed while the program
    // runs can so be taken into account without a restart.
    const auto supportSite = [] { return GlobalReadString(QStringLiteral("server"), QStringLiteral("bug_report_site"), QString()); };
    TBXItem12->setVisible(!supportSite().isEmpty());
    connect(help, &QMenu::aboutToShow, this, [this, supportSite] { TBXItem12->setVisible(!supportSite().isEmpty()); });
    connect(TBXItem12, &QAction::triggered, this, [supportSite] {
        const QString site = supportSite();
        if (site.isEmpty())
            return;
        QDesktopServices::openUrl(QUrl(ProblemReportURL(site, QStringLiteral("bxBill"), ApplicationInfo().FormatVersionM(),
                                                        ApplicationInfo().GetOptimalDBVersion(DM ? DM->Connection() : nullptr))));
    });
    help->addSeparator();
    miAbout = help->addAction(QStringLiteral("&О программе"));
    miAbout->setObjectName(QStringLiteral("miAbout"));
    connect(miAbout, &QAction::triggered, this, [this] { DeliverCatchingExceptions([this] { miAboutClick(); return true; }); });
    help->addSeparator();
    miShowDatabase = help->addAction(QStringLiteral("Datasets..."));
    miShowDatabase->setObjectName(QStringLiteral("miShowDatabase"));
    miShowDatabase->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    addAction(miShowDatabase);
    connect(miShowDatabase, &QAction::triggered, this, [this] { ShowViewDatabase(this); });

    // The tray exists where the desktop has one; the switch follows the last run.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon = new QSystemTrayIcon(QApplication::windowIcon(), this);
        TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
        connect(TrayIcon, &QSystemTrayIcon::activated, this, [this] { bvxwin::RestoreFromTray(this, TrayIcon); });
    }
    acMinimizeToTray->setChecked(GlobalReadBoolean(kSection, kMinimizeToTray, false));

    frameBills->ContractPage = &ContractPageOf;
    RebuildOperFormatsMenu();

    tbxedSearch = new QLineEdit(this);
    tbxedSearch->setObjectName(QStringLiteral("tbxedSearch"));
    tbxedSearch->setToolTip(QStringLiteral("Поиск по номеру документа"));
    tbxedSearch->setMaxLength(64);
    tbxedSearch->setFixedWidth(80);
    tools->addSeparator();
    tools->addWidget(tbxedSearch);
    tools->addSeparator();
    tools->addAction(acAddColumns);

    // AWork is copied into the handler, so it outlives the constructor. ActionListUpdate follows
    // because a command can change a document's state without changing the selection: once a
    // document is registered, other commands may fit it. If AWork throws, the update is skipped
    // and the exception goes to DeliverCatchingExceptions.
    const auto guard = [this](auto AWork) {
        return [this, AWork] { DeliverCatchingExceptions([this, AWork] { AWork(); ActionListUpdate(); return true; }); };
    };
    connect(acNewBill, &QAction::triggered, this, guard([this] { acNewBillExecute(); }));
    connect(acEditBill, &QAction::triggered, this, guard([this] { acEditBillExecute(); }));
    connect(acViewBill, &QAction::triggered, this, guard([this] { acViewBillExecute(); }));
    connect(acDelBill, &QAction::triggered, this, guard([this] { acDelBillExecute(); }));
    connect(acSelectAll, &QAction::triggered, this, guard([this] { acSelectAllExecute(); }));
    connect(acRegisterBills, &QAction::triggered, this, guard([this] { acRegisterBillsExecute(); }));
    connect(acUnregisterBills, &QAction::triggered, this, guard([this] { acUnregisterBillsExecute(); }));
    connect(acSendToClient, &QAction::triggered, this,
            guard([this] { MarkBillsState(acSendToClient, 1, QStringLiteral("SENT"), QString(), true); }));
    connect(acClearSendToClient, &QAction::triggered, this,
            guard([this] { MarkBillsState(acClearSendToClient, -1, QStringLiteral("SENT"), QString(), false); }));
    connect(acClientReceived, &QAction::triggered, this,
            guard([this] { MarkBillsState(acClientReceived, 1, QStringLiteral("RECEIVED"), QString(), true); }));
    connect(acClearClientReceived, &QAction::triggered, this,
            guard([this] { MarkBillsState(acClearClientReceived, -1, QStringLiteral("RECEIVED"), QString(), false); }));
    connect(acViewLog, &QAction::triggered, this, guard([this] { acViewLogExecute(); }));
    connect(acContractInfo, &QAction::triggered, this, guard([this] { acContractInfoExecute(); }));
    connect(acByServices, &QAction::triggered, this, guard([this] { acByServicesExecute(); }));
    connect(tbxedSearch, &QLineEdit::returnPressed, this, [this] { tbxedSearchAcceptText(tbxedSearch->text()); });
    // A double click goes by the state ActionListUpdate has already worked out: it edits if
    // editing is enabled, otherwise views if that is, otherwise does nothing. trigger() takes the
    // same path as the menu item, error handling included.
    connect(frameBills, &TframeBillsList::DoubleClicked, this, [this] {
        if (acEditBill->isEnabled())
            acEditBill->trigger();
        else if (acViewBill->isEnabled())
            acViewBill->trigger();
    });
    ExecDialog = [](QDialog &ADialog) { return ADialog.exec() == QDialog::Accepted; };
    Confirm = [](const QString &AText) { return ConfirmDeleteFmt(AText, {}); };
    AskYesNo = [this](const QString &AText) {
        return MsgBox(this, AText, QStringLiteral("Вопрос"), MB_YESNO | MB_ICONQUESTION) == IDYES;
    };

    connect(acShowQuery, &QAction::toggled, pnlSearchParams, &QWidget::setVisible);
    // The box and the action mirror each other. This does not loop, because Qt emits toggled only
    // when the state really changes. ReselectBills reads the box, so without the second connection
    // the action would have no effect on the search.
    connect(chkAppendResult, &QCheckBox::toggled, acAppendResult, &QAction::setChecked);
    connect(acAppendResult, &QAction::toggled, chkAppendResult, &QCheckBox::setChecked);
    // ReselectBills returns the number found, so an empty result, 0, still counts as done; a
    // negative number does not. F5, the toolbar and the button under the panel share this one
    // path.
    const auto refresh = [this] { DeliverCatchingExceptions([this] { return ReselectBills() >= 0; }); };
    connect(acRefresh, &QAction::triggered, this, refresh);
    connect(btnRefresh, &QPushButton::clicked, this, refresh);
    connect(acResetFilter, &QAction::triggered, this, [this] { frameBillsSearchParams->ResetFilter(true); });
    connect(acSetup, &QAction::triggered, this, &TfrmMain::Setup);
    connect(frameBills, &TframeBillsList::SelectionChanged, this, [this] {
        ActionListUpdate();
        if (tbxStatusBar && tbxStatusBar->Panel(4))
            tbxStatusBar->Panel(4)->SetCaption(QStringLiteral("Выделено: %1").arg(frameBills->SelectedBills().size()));
    });

    for (int i = 0; i < 4; ++i)
        if (tbxStatusBar && tbxStatusBar->Panel(i))
            tbxStatusBar->Panel(i)->SetCaption(QString());
    BuildStatusBar();

    // Layout of the last run; a first run opens with the designed sizes.
    const int searchWidth = GlobalReadInteger(kSection, QStringLiteral("swSplitter"), kSearchWidth);
    // Example: a first run takes 323 for the panel and 1200 - 323 = 877 for the list; a stored
    // width of 400 gives 400 and 800. The max keeps the second figure from falling below 1200 less
    // the panel's width in a narrower window. QSplitter fits the figures to the room it has, by
    // proportion.
    swSplitter->setSizes({searchWidth, std::max(width(), 1200) - searchWidth});
    // The extra columns first: the layout of the last run may hold them.
    if (TbuDatabase *base = ParamsDatabase(); base && base->FindContainer(QStringLiteral("bills"))) {
        // Built only when the bills container exists, so FChildFields can be null, and the
        // destructor checks for it. RowCount and OnRefresh are set before LoadState, so that a
        // refresh raised while the state loads already finds them.
        FChildFields = std::make_unique<TChildFieldsHelper>(this, frameBills->Container(), acAddColumns);
        FChildFields->RowCount = [this] { return int(frameBills->Bills().size()); };
        FChildFields->OnRefresh = [this](TChildFieldsHelper *) {
            // The new fields emptied the container: the rows come back at once, their values
            // with the requery.
            frameBills->Refill();
            // One requery serves several refreshes: the flag stays set until event() takes the
            // message, so three refreshes in a row post one event, not three.
            if (!FRequeryPosted) {
                FRequeryPosted = true;
                QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_REQUERY)));
            }
        };
        FChildFields->LoadState(kSection);
        frameBills->SetChildFields(FChildFields.get());
    }
    // The grids' layouts of the last run: the list's columns, sort, groups, filters, formats
    // and totals; the entries' columns.
    frameBills->LoadLayout(kSection + QStringLiteral("\\Bills"));
    frameBills->LoadEntriesLayout(kSection + QStringLiteral("\\Entries"));
    frameBills->SetInfoHeight(GlobalReadInteger(kSection, QStringLiteral("TabPanelsSplitter"), kInfoHeight));
    frameBillsSearchParams->LoadState();
    ApplySettings();
    // The selection signal may not have come yet, and without this call the actions could keep the
    // state they were made with until it does.
    ActionListUpdate();
}

TfrmMain::~TfrmMain()
{
    // The report module was given smiReports as its main menu, and that menu is destroyed with
    // this window. Taking it back first keeps the module from using a dead menu.
    if (TDR *dr = TDR::Instance())
        dr->SetReportsMainMenu(nullptr);
    // The child widgets are still alive at this point: Qt deletes them in the base class
    // destructor, after this body, so their sizes and layouts can be read. The keys must stay the
    // same as those the constructor reads. Without a settings object nothing is saved.
    if (TGlobalConfig *c = GlobalConfig()) {
        c->WriteBoolean(kSection, kMinimizeToTray, acMinimizeToTray->isChecked());
        c->WriteInteger(kSection, QStringLiteral("swSplitter"), swSplitter->sizes().value(0));
        if (FChildFields)
            FChildFields->SaveState(kSection);
        frameBills->SaveLayout(kSection + QStringLiteral("\\Bills"));
        frameBills->SaveEntriesLayout(kSection + QStringLiteral("\\Entries"));
        c->WriteInteger(kSection, QStringLiteral("TabPanelsSplitter"), frameBills->InfoHeight());
        frameBillsSearchParams->SaveState();
    }
}

// Returns the count the list reports for this search, which can differ from the number of rows
// shown. With chkAppendResult on, 3 documents found on top of 10 kept ones read as 3 found and up
// to 13 in the list. The caption therefore gives both.
int TfrmMain::ReselectBills()
{
    const int found =
        frameBills->Search(frameBillsSearchParams->Params(), chkAppendResult->isChecked(),
                           frameBillsSearchParams->UncheckedStateCodes());
    if (tbxStatusBar && tbxStatusBar->Panel(0)) {
        // The panel is narrow; its hint keeps the whole line.
        const QString text = QStringLiteral("Найдено документов: %1, в списке: %2").arg(found).arg(frameBills->ShownIds().size());
        tbxStatusBar->Panel(0)->SetCaption(text);
        tbxStatusBar->Panel(0)->SetHint(text);
    }
    return found;
}

bool TfrmMain::event(QEvent *Event)
{
    if (Event->type() == QEvent::Type(WM_REQUERY)) {
        // Cleared before the refresh, not after: if the search makes the extra columns ask for
        // another requery, that request can post its own event. Cleared afterwards, the flag would
        // swallow it.
        FRequeryPosted = false;
        acRefresh->trigger();
        return true;
    }
    return TswDataFormStatus::event(Event);
}

void TfrmMain::changeEvent(QEvent *Event)
{
    TswDataFormStatus::changeEvent(Event);
    bvxwin::HideToTrayWhenMinimized(this, Event, TrayIcon, acMinimizeToTray);
}

void TfrmMain::BuildStatusBar()
{
    if (!tbxStatusBar)
        return;
    // The query's state, the server, the staff member, the work date and the selection.
    const struct {
        int Width;
        Qt::Alignment Align;
        // The plain QColor() in the table is an invalid colour and means the palette's own text
        // colour stays.
        QColor Color;
    } panels[] = {{200, Qt::AlignLeft, QColor()},
                  {100, Qt::AlignHCenter, QColor(0x80, 0, 0)},
                  {200, Qt::AlignLeft, QColor(0, 0, 0x80)},
                  {200, Qt::AlignHCenter, QColor()},
                  {300, Qt::AlignLeft, QColor()}};
    // Starts at the number of panels already there, so that index i means the same panel in the
    // table and in the bar. With 2 present, panels 2, 3 and 4 are added; the two old ones keep
    // their width and colour. With 5 or more nothing is added.
    for (int i = tbxStatusBar->PanelCount(); i < 5; ++i) {
        TbvxStatusPanel *panel = tbxStatusBar->AddPanel(panels[i].Width);
        panel->setAlignment(panels[i].Align | Qt::AlignVCenter);
        if (panels[i].Color.isValid()) {
            QPalette pal = panel->palette();
            pal.setColor(QPalette::WindowText, panels[i].Color);
            panel->setPalette(pal);
        }
    }
    tbxStatusBar->Panel(3)->SetHint(QStringLiteral("Рабочая дата"));
    // Mouse events of the panel come to this window's eventFilter first, which opens the input of
    // the work date on a click.
    tbxStatusBar->Panel(3)->installEventFilter(this);
    // The date moves on at midnight and when another program of the session sets it.
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TfrmMain::UpdateWorkDate);
    timer->start(1000);
    UpdateWorkDate();
}

void TfrmMain::UpdateWorkDate()
{
    // Runs once a second and also right after an input, so it must stay cheap and must accept a
    // missing data module, in which case the caption is left as it is.
    if (DM && tbxStatusBar)
        ShowWorkDate(tbxStatusBar->Panel(3), DateTimeToQDateTime(DM->WorkDateTime()), DM->IsCustomWorkDate(),
                     palette().color(QPalette::WindowText));
}

bool TfrmMain::eventFilter(QObject *Watched, QEvent *Event)
{
    // Takes only a mouse release on panel 3, and only with a data module; the rest goes to the
    // base class. Returning true ends the event here, whether or not the date was changed.
    if (Event->type() == QEvent::MouseButtonRelease && tbxStatusBar && Watched == tbxStatusBar->Panel(3) && DM) {
        DeliverCatchingExceptions([this] {
            const bool changed = DM->InputWorkDate();
            UpdateWorkDate();
            return changed;
        });
        return true;
    }
    return TswDataFormStatus::eventFilter(Watched, Event);
}

void TfrmMain::miAboutClick()
{
    // Each step allows for a missing link, so the window also opens without a data module, a
    // session or a connection and then shows an empty user, server and version. The database
    // version is asked for only on an open connection.
    TBrovixConnection *session = DM ? DM->Connection() : nullptr;
    TbuDBConnection *db = session ? session->DB() : nullptr;
    ShowAbout(this, QStringLiteral("Пользователь: %1").arg(db ? db->User() : QString()),
              QStringLiteral("Сервер: %1").arg(db ? db->Database() : QString()),
              QStringLiteral("Версия БД: %1").arg(session && session->Connected() ? session->GetDBVersion() : QString()),
              QStringLiteral("Ревизии (App / DB): %1").arg(ApplicationInfo().GetOptimalDBVersion(session)));
}

// Hands the engine two data sets with the same columns, Bills for the rows in the grid and
// SelectedBills for the selection, and fills bills_tmp for the selected ids. The fill may leave a
// transaction open, which EndBillsReport ends after the report, so the two methods belong
// together.
void TfrmMain::PrepareBillsReport(TrEngine &AEngine, bool AExport)
{
    // Only export reports get docTypesFilter, the document types set in the search panel joined by
    // commas: types 1 and 3 give 1,3 and no types give an empty string.
    if (AExport) {
        QStringList types;
        for (qint64 id : frameBillsSearchParams->Params().DocTypes)
            types << QString::number(id);
        AEngine.SetVariable(QStringLiteral("docTypesFilter"), types.join(u','));
    }
    // AddRow below fills the columns by position, so these twelve names and its twelve values have
    // to keep the same order. Reports see the columns under these names.
    const QStringList fields{QStringLiteral("bill_id"),   QStringLiteral("bill_number"), QStringLiteral("doc_type"),
                             QStringLiteral("bill_date"), QStringLiteral("begin_date"),  QStringLiteral("end_date"),
                             QStringLiteral("client"),    QStringLiteral("contract"),    QStringLiteral("currency"),
                             QStringLiteral("total_sum"), QStringLiteral("nds_sum"),     QStringLiteral("payed_sum")};
    const auto money = [](const QString &AText) {
        return QVariant::fromValue(AText.isEmpty() ? TrDecimal() : TrDecimal::Parse(AText));
    };
    const auto dataSet = [&](const QString &AName, const QList<const TBillSearch::TBill *> &ABills) {
        auto set = std::make_shared<TrMemoryDataSet>(AName, fields);
        for (const TBillSearch::TBill *b : ABills)
            set->AddRow({b->Id, b->Number, b->DocType, b->BillDate, b->BeginDate, b->EndDate, b->Client, b->Contract,
                         b->Currency, money(b->Total), money(b->Nds), money(b->Payed)});
        AEngine.AddDataSet(set);
    };
    // The documents in the grid's order, as the user sees them.
    QHash<qint64, const TBillSearch::TBill *> byId;
    // Bills() has the records and ShownIds() the grid's order, so the ids are looked up in a hash.
    // Pointers are collected instead of copies; they hold only as long as the list's records stay
    // in place, so no search may run in between.
    for (const TBillSearch::TBill &b : frameBills->Bills())
        byId.insert(b.Id, &b);
    QList<const TBillSearch::TBill *> shown;
    for (qint64 id : frameBills->ShownIds())
        shown << byId.value(id);
    dataSet(QStringLiteral("Bills"), shown);
    const QList<const TBillSearch::TBill *> selected = SelectedRecords();
    dataSet(QStringLiteral("SelectedBills"), selected);
    if (!selected.isEmpty()) {
        QList<qint64> ids;
        for (const TBillSearch::TBill *b : selected)
            ids << b->Id;
        // The call stands to the left of || so that it runs whatever the flag holds. The other way
        // round, a flag still true would skip the fill and leave the table without this selection.
        // The flag also keeps an earlier true if this call returns false.
        FReportTx = TBillDocuments::FillTmpForReport(CurrentDBConnection(), ids) || FReportTx;
    }
}

void TfrmMain::RebuildOperFormatsMenu()
{
    // Qt keeps override cursors on a stack, so this one has to be taken off again on the way out;
    // that is why the failed read restores it before passing the error on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Emptied before the read, so after a failed read the menu is empty rather than showing
    // outdated formats.
    tbxExportOperFormats->clear();
    QList<TBillSearch::TOperFormat> formats;
    try {
        formats = TBillSearch::OperFormats(CurrentDBConnection());
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    for (const TBillSearch::TOperFormat &f : formats) {
        QMenu *sub = tbxExportOperFormats->addMenu(f.Name);
        sub->setToolTipsVisible(true);
        // A format the program has no export for gets no items: they could only ask and do nothing.
        if (f.Num < 0)
            continue;
        for (const TBillSearch::TChoice &o : f.Operators) {
            QAction *a = sub->addAction(o.Name);
            a->setToolTip(o.Code);
            a->setData(f.Num);
            a->setEnabled(bool(ExportForFormat));
            // The values are copied into the handler because formats is local and gone by the time
            // of a click; a reference to f would dangle. The format's code goes along with the
            // number so that ExportForOperator can compare the two.
            connect(a, &QAction::triggered, this, [this, num = f.Num, code = o.Code, format = f.Code, name = f.Name] {
                DeliverCatchingExceptions([&] { return ExportForOperator(num, code, format, name); });
            });
        }
    }
    QApplication::restoreOverrideCursor();
}

bool TfrmMain::ExportForOperator(int ANum, const QString &AOperCode, const QString &AFormatCode, const QString &AFormatName)
{
    const QList<TBillSearch::TBill> docs = frameBills->SelectedBills();
    if (docs.isEmpty())
        throw EbvxException(QStringLiteral("Нет выбранных документов"));
    // Works out the number from the code again and compares it with the one the menu item holds: a
    // code that gives 2 passes with 2 and stops with 3. This comes before the question, so the
    // user is not asked to confirm an export that cannot run.
    if (TBillSearch::OperFormatNum(AFormatCode) != ANum || ANum < 0 || !ExportForFormat)
        return false;
    if (!AskYesNo(QStringLiteral("Хотите экспортировать в формате: %1 выделенные счета?").arg(AFormatName)))
        return false;
    QList<qint64> ids;
    for (const TBillSearch::TBill &b : docs)
        ids << b.Id;
    return ExportForFormat(ANum, ids, AOperCode, AFormatCode);
}

void TfrmMain::EndBillsReport()
{
    // A report reads: what was put into bills_tmp for it goes with its transaction.
    TbuDBConnection *db = CurrentDBConnection();
    // Rolls back only after PrepareBillsReport has set the flag; a transaction opened elsewhere
    // stays when no report filled the table. The connection is checked too, since it may have been
    // lost during the report.
    if (FReportTx && db && db->Connected() && db->InTransaction())
        db->Rollback();
    // Reset even when there was nothing to roll back. Left set, it would make the next report
    // without a selection end a transaction that is not its own.
    FReportTx = false;
}

void TfrmMain::ApplySettings()
{
    // The container viewer and the references are tools of the debug level.
    const bool debug = DM && DM->DebugEnabled();
    // In Qt a hidden action is disabled as well, so Ctrl+F12 here and Ctrl+F10 on the next line
    // stop working outside debug mode, though both actions are also added to the window itself.
    miShowDatabase->setVisible(debug);
    acReferences->setVisible(debug);
    // N5 also holds the numerators and the report parameters, so these go out of sight together
    // with the references, whatever the user's rights.
    N5->menuAction()->setVisible(debug);
    // Both are stored as integers: 0 or no entry means off, another number means on.
    frameBills->ApplySettings(GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("show_empty_bills"), 0) != 0,
                              GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("show_empty_entries"), 0) != 0);
}

bool TfrmMain::Setup()
{
    TfrmSetup d(this);
    if (d.exec() != QDialog::Accepted)
        return false;
    // ApplySettings reads the stored settings again, so the dialog has to have written them by the
    // time exec returns. A cancelled dialog leaves the window as it was.
    ApplySettings();
    return true;
}

// Turns the selection into pointers to the list's records by matching ids. The result follows the
// order of Bills(), not that of the selection: with 5, 7, 9 in the list and 9, 5 selected it gives
// 5, 9. A selected id that Bills() does not hold is dropped. The pointers are good until the
// list's records change, so they must not be kept across a search.
QList<const TBillSearch::TBill *> TfrmMain::SelectedRecords() const
{
    QList<const TBillSearch::TBill *> out;
    QSet<qint64> ids;
    for (const TBillSearch::TBill &b : frameBills->SelectedBills())
        ids.insert(b.Id);
    for (const TBillSearch::TBill &b : frameBills->Bills())
        if (ids.contains(b.Id))
            out << &b;
    return out;
}

// Collects the focused row, the selection and the rights, lets TBillActions::Apply decide and puts
// the answer onto the actions. The rules stay in Apply; only the simple dependence on a focused or
// selected row is added here. It runs at the end of the constructor, on a change of selection and
// after guarded commands.
void TfrmMain::ActionListUpdate()
{
    TBillActions::TInput in;
    in.Rec = frameBills->CurrentBill();
    in.HasSelectedRows = frameBills->HasSelectedRows();
    in.HasRows = frameBills->RowCount() > 0;
    in.Selected = SelectedRecords();
    // Rights come from the session's cache: no query on an idle pass.
    in.Rights.New = TbvxPermissions::Allow(QStringLiteral("bills"), avNew, QString(), true);
    in.Rights.View = TbvxPermissions::Allow(QStringLiteral("bills"), avView, QString(), true);
    in.Rights.Edit = TbvxPermissions::Allow(QStringLiteral("bills"), avEdit, QString(), true);
    in.Rights.Delete = TbvxPermissions::Allow(QStringLiteral("bills"), avDelete, QString(), true);
    in.Rights.Unreg = TbvxPermissions::Allow(QStringLiteral("Bills.unreg"), avNew, QString(), false);
    in.InvoiceTypeId = FInvoiceTypeId;
    in.CorrTypeId = FCorrTypeId;
    const QHash<QString, TBillActions::TState> s = TBillActions::Apply(in);
    // The actions are used without a null check, so each one listed has to exist before the first
    // call, which the selection signal or the end of the constructor makes.
    for (QAction *a : {acNewBill, acEditBill, acViewBill, acDelBill, acSelectAll, acRegisterBills, acUnregisterBills,
                       acSendToClient, acClearSendToClient, acClientReceived, acClearClientReceived, acViewLog, acNumerateBills,
                       acNumerateRefBills, acClearBillNumbers, acDuplicate, acRebill, acReplaceStornedBills, acMakeDuplicate,
                       acCorrBill, acDoBillCorrection, acMarkReturned, acUnmarkReturned, acClearExported, acDeliveryReport,
                       acDeliveryReport2, acPrintBill, acPreviewBill, acSendBills}) {
        const auto it = s.constFind(a->objectName());
        if (it != s.constEnd()) {
            a->setEnabled(it->Enabled);
            a->setVisible(it->Visible);
        }
    }
    const bool focused = frameBills->CurrentBill() != nullptr;
    for (QAction *a : {acContractInfo, acByServices, acBillInfo, miPrintPreviewList, miPrintList})
        a->setEnabled(focused);
    // They take the selected documents, or the focused one.
    for (QAction *a : {acExportTo1C, acExportTo1CDos, acSendBillsJT, acMakeBillFiles})
        a->setEnabled(focused || in.HasSelectedRows);
}

bool TfrmMain::acExportExecute()
{
    // The rows the grid shows after its local filters, in its order.
    std::unique_ptr<TbuRecordSet> rows = frameBills->Wrapper()->GetFilteredRecords();
    if (!rows)
        return false;
    TbuDataContainer *c = frameBills->Container();
    TbuDBConnection *db = CurrentDBConnection();
    // Declared out here so that the store outlives the dialog, which gets only a bare pointer.
    // Without a live connection it stays null and the dialog opens without a template store.
    std::unique_ptr<TExportTemplateStore> store;
    if (db && db->Connected())
        store = std::make_unique<TExportTemplateStore>(db);
    // If ShowDataExport is set, it takes the place of the export dialog; it gets the same rows,
    // caption and settings key but no template store.
    if (ShowDataExport)
        ShowDataExport(rows.get(), c ? c->Caption() : QString(), kSection + QStringLiteral("\\SaveExport"));
    else
        ShowExportContainer(this, rows.get(), c ? c->Caption() : QString(), kSection + QStringLiteral("\\SaveExport"),
                            store.get());
    return true;
}
