// The service card (see the header).
#include "contracts/service_card.h"
#include "contracts/service_card_fields.h"
#include "packages/plan_pickers.h"
#include "packages/plan_info_html.h"
#include "tariffs/plan_group_dialog.h"
#include "contracts/address_card_fields.h"
#include "ui/data_module.h"
#include "ui/card_save.h"

#include "clientcard/contracts_list_routines.h"
#include "contracts/lock_history.h"
#include "clientcard/marked_contracts.h"
#include "contracts/serv_wire_links.h"
#include "contracts/data/service_checks.h"
#include "contracts/data/service_card_routines.h"
#include "clientcard/data/closed_resources.h"
#include "accounts/service_accounts.h"
#include "tariffs/tariff_methods.h"
#include "packages/tariff_options.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"
#include "parameters/change_info.h"
#include "parameters/entity_params.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"
#include "session/session.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QTextCursor>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace service_card_fields;

namespace {

// Used by SaveData when a transaction is already open on the connection. The rollback statement
// finds its savepoint by name, so the name in both strings has to stay the same.
const char kSavepoint[] = "savepoint bvx_service_card";
const char kRollbackSavepoint[] = "rollback to savepoint bvx_service_card";

// Executes a statement that has no bind variables. The cast gives the null pointer a type, so the
// call names the overload that takes a TbuBindVariables pointer.
void Run(const QString &Sql)
{
    Conn()->Execute(Sql, {}, static_cast<TbuBindVariables *>(nullptr));
}

} // namespace

// The container must already have a pending edit: UserInsert or UserEdit comes first, as
// NewServiceCard and EditServiceCard do, otherwise there is no record and the constructor throws.
// Only the widgets are built here. The data waits for the first show, because the callers fill in
// _ClientID and _ContractID between construction and ShowModal.
TfrmService::TfrmService(QWidget *AOwner, TbuDataContainer *AContainer, TbuDataContainer *SrvGrContainer)
    : TswDataFormDialogPC(AOwner), FContainer(AContainer), FServiceGroupsContainer(SrvGrContainer)
{
    setObjectName(QStringLiteral("frmService"));
    setWindowTitle(QStringLiteral("Услуга"));
    if (!FContainer)
        FContainer = DMContainer("services");
    if (!FServiceGroupsContainer)
        FServiceGroupsContainer = DMContainer("service_groups");
    FRecord = FContainer->UserNewRecord();
    if (!FRecord)
        throw Exception(QStringLiteral("Нет редактируемой услуги"));
    FIsNew = FContainer->UserEditMode() == uemInsert;
    // The record as it was before editing, which SaveData compares with FRecord to find the
    // changed fields. It is null for a new service, where a field that holds a value counts as
    // changed.
    FEditSource = FIsNew ? nullptr : FContainer->UserOrigRecord();
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    BuildUi();
}

// The active page is stored only if the card was shown, since before that no page had been chosen.
// The filter members are destroyed after this body ends, so the resets here make sure that no
// wrapper or combo proxy outlives the filter it reads from.
TfrmService::~TfrmService()
{
    if (FShownOnce)
        SaveActivePage(PageControl, 0);
    // The wrappers go before the filters they list.
    FWrappers.reset();
    FprPlanCategory.reset();
    FprSrvActivityType.reset();
}

// Returns null when the container has no such field. Optional fields such as aux_contract_id,
// qty_sum or ref_service_id are tested for that before use, and a new optional field needs the
// same test.
TbuField *TfrmService::F(const char *Field) const
{
    return FContainer->FindField(QString::fromLatin1(Field));
}

// A missing field and a null value both give an empty string, so the result cannot tell the two
// apart.
QString TfrmService::FieldText(const char *Field) const
{
    TbuField *f = F(Field);
    return f && !f->IsNull(FRecord) ? f->AsString(FRecord) : QString();
}

// A missing field and a null value both give 0, which the card treats as "no id", for example in
// FPlanGroupID != 0. The value is read from FRecord at the moment of the call, so a type just
// written by cbServiceTypeChange is seen at once.
qint64 TfrmService::FieldId(const char *Field) const
{
    TbuField *f = F(Field);
    return f && !f->IsNull(FRecord) ? f->AsInt64(FRecord) : 0;
}

// Creates the widgets and connects their signals without reading any data. The grid is filled top
// down with one row counter: a label is placed at the current row and the control beside it moves
// the counter on, so a new line has to keep that pairing or the lines below will overlap.
void TfrmService::BuildUi()
{
    auto *v = static_cast<QVBoxLayout *>(tsMain->layout());
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    v->addLayout(grid, 1);
    int row = 0;
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, tsMain);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(tsMain);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(280);
        return c;
    };
    auto number = [this](const char *name, int decimals) {
        auto *n = new QDoubleSpinBox(tsMain);
        n->setObjectName(QString::fromLatin1(name));
        n->setDecimals(decimals);
        // A QDoubleSpinBox accepts 0 to 99.99 by default and clamps the rest, so without a wide
        // range a stored 250 would show, and be saved, as 99.99. Negative numbers are allowed as
        // well.
        n->setRange(-1e12, 1e12);
        n->setMinimumWidth(90);
        return n;
    };
    auto date = [this](const char *name) {
        auto *d = new QDateEdit(tsMain);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setMinimumWidth(110);
        return d;
    };

    cbServiceType = combo("cbServiceType");
    grid->addWidget(label("lblServiceType", QStringLiteral("Тип услуги:")), row, 0);
    grid->addWidget(cbServiceType, row++, 1);
    pnlActivityType = new QWidget(tsMain);
    pnlActivityType->setObjectName(QStringLiteral("pnlActivityType"));
    {
        auto *h = new QHBoxLayout(pnlActivityType);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(QStringLiteral("Вид деятельности:"), pnlActivityType));
        cbServiceActivityType = new QComboBox(pnlActivityType);
        cbServiceActivityType->setObjectName(QStringLiteral("cbServiceActivityType"));
        h->addWidget(cbServiceActivityType, 1);
    }
    grid->addWidget(pnlActivityType, row++, 0, 1, 2);
    cbPlanCategory = combo("cbPlanCategory");
    grid->addWidget(label("lblPlanCategory", QStringLiteral("Категория планов:")), row, 0);
    grid->addWidget(cbPlanCategory, row++, 1);
    lblKnownBuilding = label("lblKnownBuilding", QStringLiteral("Объект:"));
    cmbKnownBuilding = combo("cmbKnownBuilding");
    grid->addWidget(lblKnownBuilding, row, 0);
    grid->addWidget(cmbKnownBuilding, row++, 1);

    auto *plans = new QGroupBox(QStringLiteral("Тарифный план:"), tsMain);
    plans->setObjectName(QStringLiteral("gbPlans"));
    {
        auto *pv = new QVBoxLayout(plans);
        pnlTPKind = new QWidget(plans);
        pnlTPKind->setObjectName(QStringLiteral("pnlTPKind"));
        auto *h = new QVBoxLayout(pnlTPKind);
        h->setContentsMargins(0, 0, 0, 0);
        rbTPIsAuto = new QRadioButton(QStringLiteral("Определяется автоматически пакетом из группы услуг"), pnlTPKind);
        rbTPIsAuto->setObjectName(QStringLiteral("rbTPIsAuto"));
        rbTPIsManual = new QRadioButton(QStringLiteral("Указывается вручную"), pnlTPKind);
        rbTPIsManual->setObjectName(QStringLiteral("rbTPIsManual"));
        auto *group = new QButtonGroup(pnlTPKind);
        group->addButton(rbTPIsAuto);
        group->addButton(rbTPIsManual);
        // Set before the toggled signals are connected below, so no redraw runs during
        // construction. FormShow changes the choice to manual where the automatic one does not
        // apply.
        rbTPIsAuto->setChecked(true);
        h->addWidget(rbTPIsAuto);
        h->addWidget(rbTPIsManual);
        pv->addWidget(pnlTPKind);
        htPlans = new QTextBrowser(plans);
        htPlans->setObjectName(QStringLiteral("htPlans"));
        // With this off, a click on a link in the plan text only emits anchorClicked and the
        // browser does not try to load the address as a document. htPlansHotSpotClick then decides
        // what the link does.
        htPlans->setOpenLinks(false);
        htPlans->setMinimumHeight(170);
        htPlans->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto *copy = new QAction(QStringLiteral("Копировать"), htPlans);
        copy->setObjectName(QStringLiteral("pmiCopy"));
        copy->setShortcut(QKeySequence::Copy);
        // Limits the shortcut to the plan text having the focus, so that the standard copy key
        // still copies from the card's edit fields when one of those is active.
        copy->setShortcutContext(Qt::WidgetShortcut);
        htPlans->addAction(copy);
        connect(copy, &QAction::triggered, this, [this] { GuardedCall([this] { pmiCopyClick(); }); });
        pv->addWidget(htPlans, 1);
        connect(htPlans, &QTextBrowser::anchorClicked, this,
                [this](const QUrl &u) { GuardedCall([&] { htPlansHotSpotClick(u); }); });
        for (QRadioButton *rb : {rbTPIsAuto, rbTPIsManual})
            connect(rb, &QRadioButton::toggled, this, [this](bool on) {
                // Switching the choice toggles both buttons, one off and one on. Reacting only to
                // the one that goes on gives a single redraw for each switch.
                if (on)
                    GuardedCall([this] { rbTPIsAutoClick(); });
            });
    }
    grid->addWidget(plans, row++, 0, 1, 2);
    // The counter has already moved past the plan box, so row - 1 is the box's own row. It takes
    // the spare height when the card is enlarged.
    grid->setRowStretch(row - 1, 1);

    pnlInform = new QWidget(tsMain);
    pnlInform->setObjectName(QStringLiteral("pnlInform"));
    {
        auto *h = new QHBoxLayout(pnlInform);
        h->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel(pnlInform);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
        h->addWidget(icon);
        auto *t = new QLabel(QStringLiteral("Укажите новый \"период действия с\" для переключения услуги на новую версию"),
                             pnlInform);
        t->setWordWrap(true);
        h->addWidget(t, 1);
    }
    grid->addWidget(pnlInform, row++, 0, 1, 2);

    lblBillEntryName = label("lblBillEntryName", QStringLiteral("Название в счете:"));
    edBillEntryName = new QLineEdit(tsMain);
    edBillEntryName->setObjectName(QStringLiteral("edBillEntryName"));
    grid->addWidget(lblBillEntryName, row, 0);
    grid->addWidget(edBillEntryName, row++, 1);
    mmRemark = new QPlainTextEdit(tsMain);
    mmRemark->setObjectName(QStringLiteral("mmRemark"));
    mmRemark->setMaximumHeight(54);
    grid->addWidget(label("lblRemark", QStringLiteral("Примечание:")), row, 0, Qt::AlignTop);
    grid->addWidget(mmRemark, row++, 1);
    pnlRefService = new QWidget(tsMain);
    pnlRefService->setObjectName(QStringLiteral("pnlRefService"));
    {
        auto *h = new QHBoxLayout(pnlRefService);
        h->setContentsMargins(0, 0, 0, 0);
        lblRefServiceName = new QLabel(QStringLiteral("Связанная услуга:"), pnlRefService);
        lblRefServiceName->setObjectName(QStringLiteral("lblRefServiceName"));
        cbRefServiceName = new QComboBox(pnlRefService);
        cbRefServiceName->setObjectName(QStringLiteral("cbRefServiceName"));
        h->addWidget(lblRefServiceName);
        h->addWidget(cbRefServiceName, 1);
    }
    grid->addWidget(pnlRefService, row++, 0, 1, 2);
    pnlAuxContractName = new QWidget(tsMain);
    pnlAuxContractName->setObjectName(QStringLiteral("pnlAuxContractName"));
    {
        auto *h = new QHBoxLayout(pnlAuxContractName);
        h->setContentsMargins(0, 0, 0, 0);
        lblAuxContractName = new QLabel(QStringLiteral("Доп. соглашение:"), pnlAuxContractName);
        lblAuxContractName->setObjectName(QStringLiteral("lblAuxContractName"));
        cbAuxContractName = new QComboBox(pnlAuxContractName);
        cbAuxContractName->setObjectName(QStringLiteral("cbAuxContractName"));
        h->addWidget(lblAuxContractName);
        h->addWidget(cbAuxContractName, 1);
    }
    grid->addWidget(pnlAuxContractName, row++, 0, 1, 2);
    {
        auto *h = new QHBoxLayout;
        h->addWidget(label("lblBegin", QStringLiteral("Период действия с ")));
        edBegin = date("edBegin");
        h->addWidget(edBegin);
        h->addWidget(label("lblEnd", QStringLiteral("по")));
        edEnd = date("edEnd");
        h->addWidget(edEnd);
        h->addSpacing(12);
        cbActive = new QCheckBox(QStringLiteral("Услуга активна"), tsMain);
        cbActive->setObjectName(QStringLiteral("cbActive"));
        h->addWidget(cbActive);
        h->addStretch(1);
        grid->addLayout(h, row++, 0, 1, 2);
    }
    auto *bottom = new QWidget(tsMain);
    bottom->setObjectName(QStringLiteral("pnlBottom2"));
    {
        auto *g = new QGridLayout(bottom);
        g->setContentsMargins(0, 4, 0, 0);
        edNo = new QLineEdit(bottom);
        edNo->setObjectName(QStringLiteral("edNo"));
        edNo->setMaximumWidth(90);
        edQty = number("edQty", 4);
        edAddQty = number("edAddQty", 2);
        edPriceCft = number("edPriceCft", 4);
        cmbCurrency = combo("cmbCurrency");
        cmbCurrency->setMinimumWidth(90);
        lblAddQty = label("lblAddQty", QStringLiteral("Доп. стоимость услуги"));
        lblCurrency = label("lblCurrency", QStringLiteral("Валюта:"));
        lblPriceCft = label("lblPriceCft", QStringLiteral("Коэф. цены:"));
        g->addWidget(label("lblNo", QStringLiteral("Порядок использования:")), 0, 0);
        g->addWidget(edNo, 0, 1);
        g->addWidget(label("lblQty", QStringLiteral("Множитель:")), 0, 2);
        g->addWidget(edQty, 0, 3);
        g->addWidget(lblPriceCft, 0, 4);
        g->addWidget(edPriceCft, 0, 5);
        g->addWidget(lblAddQty, 1, 0);
        g->addWidget(edAddQty, 1, 1);
        g->addWidget(lblCurrency, 1, 2);
        g->addWidget(cmbCurrency, 1, 3);
        g->setColumnStretch(6, 1);
    }
    grid->addWidget(bottom, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    // This page is added before the others. The pages inserted afterwards at positions 1 and 2
    // push it to the right, and those given -1 are appended behind it, so changing the order of
    // these calls changes the order of the tabs.
    tsServiceClientWires = new QWidget(PageControl);
    tsServiceClientWires->setObjectName(QStringLiteral("tsServiceClientWires"));
    {
        auto *l = new QVBoxLayout(tsServiceClientWires);
        l->setContentsMargins(0, 0, 0, 0);
        frameServiceClientWires1 = new TframeServiceClientWires(this);
        l->addWidget(frameServiceClientWires1);
    }
    PageControl->addTab(tsServiceClientWires, QStringLiteral("Связь с ресурсами"));
    // P is a reference to the member pointer, so the new page is stored directly in the member
    // passed in. addTab and insertTab return the index of the new tab, which is hidden straight
    // away; a page stays out of sight until its content is known to apply, as decided in
    // CreatePages.
    auto page = [this](QWidget *&P, const char *Name, const QString &Caption, int At) {
        P = new QWidget(PageControl);
        P->setObjectName(QString::fromLatin1(Name));
        auto *l = new QVBoxLayout(P);
        l->setContentsMargins(0, 0, 0, 0);
        PageControl->setTabVisible(At < 0 ? PageControl->addTab(P, Caption) : PageControl->insertTab(At, P, Caption), false);
    };
    page(tsEntityParams, "tsEntityParams", QStringLiteral("Доп. параметры"), 1);
    page(tsLocks, "tsLocks", QStringLiteral("Блокировки"), 2);
    frameSrvWireLockHistory1 = new TframeSrvWireLockHistory(tsLocks);
    tsLocks->layout()->addWidget(frameSrvWireLockHistory1);
    frameServiceAccounts1 = CreateServiceAccountsPage(PageControl, 3);
    page(tsServiceTariffMethods, "tsServiceTariffMethods", QStringLiteral("Условия тарификации"), -1);
    page(tsConnPnts, "tsConnPnts", QStringLiteral("Точки подключения"), -1);
    page(tsHistory, "tsHistory", QStringLiteral("Протокол"), -1);
    page(tsParamsHistory, "tsParamsHistory", QStringLiteral("Протокол доп. параметров"), -1);
    // Connected after the tabs have been put together, so adding or inserting them cannot start
    // PageControlChange while the card has no service id yet.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { PageControlChange(); }); });
    resize(660, 720);
    setMinimumWidth(500);
}

// Qt sends a show event again whenever the dialog is hidden and shown. A second FormShow would
// overwrite what the user typed and connect the combo signals twice, so the flag is set before the
// first load and blocks later ones.
void TfrmService::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    FormShow();
}

// The steps depend on each other. The group gives the service class the filters test, the filters
// must exist before the wrappers that list them, the service id must be known before the pages
// load by it, and the type choices must be selected before Refilter builds the type list. The
// values are loaded into the controls only then, when the lists contain the entries to select.
void TfrmService::FormShow()
{
    FLoading = true;
    // Clears FLoading on each way out, including the exceptions thrown below. While the flag is
    // set, the type, currency and plan kind handlers do nothing, so filling the controls is not
    // taken for input by the user.
    struct TDone
    {
        bool &B;
        ~TDone() { B = false; }
    } done{FLoading};
    htPlans->setFont(font());
    FGroupID = FieldId("service_group_id");
    TbuField *gid = FServiceGroupsContainer->FieldByName(QStringLiteral("service_group_id"));
    // The second lookup runs only when the first finds nothing. If both fail the pointer is set
    // back to null, which ends the load with an error, since the group's class is needed for the
    // filters.
    if (!FServiceGroupsContainer->Locate(gid, QVariant(FGroupID), FrServiceGroup)
        && !FServiceGroupsContainer->SQLFindRecord(gid, QVariant(FGroupID), FrServiceGroup))
        FrServiceGroup = nullptr;
    if (!FrServiceGroup)
        throw Exception(QStringLiteral("Не найдена группа услуг"));
    TbuDataContainer *lv = DMContainer("services_lv");
    // Two containers with the same RefName are taken as the same source. The hint about starting a
    // new version is therefore shown only for an existing service opened through services_lv.
    const bool fromView = lv && lv->RefName() == FContainer->RefName();
    pnlInform->setVisible(!FIsNew && fromView);
    // Read through the view of current versions, the card still edits services: their rights hold.
    TbuDataContainer *plain = fromView ? DMContainer("services") : nullptr;
    IsReadonly = !TbvxPermissions::Allow(plain ? plain : FContainer, avEdit, QString(), true);

    TbuField *grClass = FServiceGroupsContainer->FieldByName(QStringLiteral("service_class"));
    // A null character means the group has no class, and AcceptServiceType then lets types of
    // different classes through.
    FGroupServiceClass = grClass->IsNull(FrServiceGroup) ? QChar() : grClass->AsChar(FrServiceGroup);
    FPlanGroupID = FieldId("table_id");
    FSubTableID = FieldId("subtable_id");
    FOldCurrency = FieldText("currency");
    for (const char *name : {"service_types", "plan_categories", "currencies", "accounting_types", "service_classes"})
        if (TbuDataContainer *c = DMContainer(name))
            c->SQLCheckUp(true, false);
    CreateFilters();
    FillAuxContracts();
    LoadGroupPackages();
    if (FIsNew) {
        // A new row takes the table's defaults where the card shows no editor for the field.
        if (TbuField *f = F("is_active"); f && f->IsNull(FRecord))
            f->SetAsBool(FRecord, true);
        if (TbuField *f = F("price_cft"); f && f->IsNull(FRecord))
            f->SetAsFloat(FRecord, 1);
        // The id is taken from the sequence now and not at posting, because the parameters,
        // accounts, links and connection points of the card are loaded and saved by it. An id
        // already in the record is kept. A cancelled card just leaves a gap in the sequence.
        TbuField *idF = F("service_id");
        if (idF->IsNull(FRecord) || idF->AsInt64(FRecord) == 0)
            idF->SetAsVariant(FRecord, Conn()->GetNextSequence(QStringLiteral("services_seq")));
    }
    FServiceID = FieldId("service_id");
    CreateWrappers();
    for (QRadioButton *rb : {rbTPIsAuto, rbTPIsManual})
        rb->setEnabled(!IsReadonly);
    // Both calls follow CreateWrappers on purpose: the price coefficient needs its wrapper, and
    // CreateWrappers sets the read-only state of nearly all wrappers, which would overwrite a
    // restriction made earlier. The same holds for the currency below.
    ApplyPriceCftAccess(true);
    ApplyLinksPage();

    // The currency is fixed while the service has a balance.
    TbuField *qtySum = F("qty_sum");
    // A missing or null qty_sum counts as no balance. Null and 0 leave the currency open, while
    // 12.5 or -3 fixes it.
    if (FwrCurrency && (IsReadonly || (qtySum && !qtySum->IsNull(FRecord) && qtySum->AsFloat(FRecord) != 0)))
        FwrCurrency->SetIsReadOnly(true);
    // Plan kind: offered only when the group has tariff packages.
    pnlTPKind->setVisible(!FSrvGrPack.isEmpty());
    // A stored plan means it was chosen by hand, and without packages there is nothing to
    // determine a plan from. In the remaining case, no plan in a group with packages, the
    // automatic choice made in BuildUi stays.
    if (FPlanGroupID != 0 || FSrvGrPack.isEmpty())
        rbTPIsManual->setChecked(true);
    SelectTypeChoices();
    Refilter();
    // The default is written to the record before LoadValues, so the combo shows it like a stored
    // value. It is skipped when the setting is empty, when the record already has a currency, or
    // when the currency may not be edited.
    if (FIsNew) {
        const QString def = TbvxGlobalParams::GetString(QStringLiteral("currency_def_for_srv"), QString());
        if (!def.isEmpty() && FieldText("currency").isEmpty() && FwrCurrency && !FwrCurrency->IsReadOnly())
            F("currency")->SetAsString(FRecord, def);
    }
    FWrappers->LoadValues(FRecord);
    const qint64 aux = FieldId("aux_contract_id");
    // findData returns -1 for an id that is not in the list, and qMax turns that into index 0, the
    // empty entry. The id 0 of a service without an agreement finds the same entry.
    cbAuxContractName->setCurrentIndex(qMax(0, cbAuxContractName->findData(aux)));
    RedrawPlans();
    CreatePages();
    edSimpleInfo->setText(QString::number(FServiceID));
    // A new service opens on its first page, an existing one where the user left the card
    // (when the setting asks); the page's own loading runs for it either way.
    const bool was = FLoading;
    FLoading = false;
    LoadActivePage(PageControl, FContainer, 0);
    FLoading = was;
}

// Builds a cascade in which each list is narrowed by the one before: activity, then category, then
// service type. The first two combos offer only values that occur among the acceptable types. With
// type A (activity 1, category 5) and type B (activity 2, category 6), choosing activity 1 leaves
// category 5 and then type A. Signals are connected here too, so this runs once per card.
void TfrmService::CreateFilters()
{
    TbuDataContainer *types = DMContainer("service_types");
    if (TbuDataContainer *acts = DMContainer("service_activity_types")) {
        acts->SQLCheckUp(true, false);
        FrsSTforActTps = std::make_unique<TbuCustomRecordsFilter>(types, false);
        // Neither choice is tested, because a test of the activity here would shrink the activity
        // list to the entry just selected and leave no way to pick another.
        FrsSTforActTps->SetOnAccept([this](TbuRecord R, bool &Accept) { Accept = AcceptServiceType(R, false, false); });
        FrsActivityTypes = std::make_unique<TbuCustomRecordsFilter>(acts, false);
        // An activity is accepted as soon as one of the filtered types refers to it. The lambda
        // reads the result of FrsSTforActTps, so that filter has to be reindexed first, and types
        // without an activity match nothing.
        FrsActivityTypes->SetOnAccept([this, types, acts](TbuRecord R, bool &Accept) {
            const qint64 id = acts->FieldByName(QStringLiteral("service_activity_type_id"))->AsInt64(R);
            TbuField *act = types->FieldByName(QStringLiteral("service_activity_type_id"));
            Accept = false;
            for (int i = 0; i < FrsSTforActTps->RecordCount() && !Accept; ++i)
                Accept = !act->IsNull(FrsSTforActTps->At(i)) && act->AsInt64(FrsSTforActTps->At(i)) == id;
        });
        FrsSTforActTps->FullReindex();
        FrsActivityTypes->FullReindex();
        FprSrvActivityType = std::make_unique<TComboBoxProxy>(
            cbServiceActivityType, FrsActivityTypes.get(), acts->FieldByName(QStringLiteral("name")),
            acts->FieldByName(QStringLiteral("service_activity_type_id")), QStringLiteral("( все )"),
            QStringLiteral("< не указан >"));
        FprSrvActivityType->SetEnabled(!IsReadonly);
        connect(cbServiceActivityType, &QComboBox::activated, this, [this] {
            GuardedCall([this] { cbServiceActivityTypeChange(); });
        });
    } else {
        pnlActivityType->hide();
    }
    FrsSTforCatPlns = std::make_unique<TbuCustomRecordsFilter>(types, false);
    // The chosen activity narrows the categories, but the category itself is not tested, so its
    // own list keeps the other entries.
    FrsSTforCatPlns->SetOnAccept([this](TbuRecord R, bool &Accept) { Accept = AcceptServiceType(R, true, false); });
    TbuDataContainer *cats = DMContainer("plan_categories");
    FrsCategoryPlans = std::make_unique<TbuCustomRecordsFilter>(cats, false);
    FrsCategoryPlans->SetOnAccept([this, types, cats](TbuRecord R, bool &Accept) {
        const qint64 id = cats->FieldByName(QStringLiteral("plan_category_id"))->AsInt64(R);
        TbuField *cat = types->FieldByName(QStringLiteral("plan_category_id"));
        Accept = false;
        for (int i = 0; i < FrsSTforCatPlns->RecordCount() && !Accept; ++i)
            Accept = !cat->IsNull(FrsSTforCatPlns->At(i)) && cat->AsInt64(FrsSTforCatPlns->At(i)) == id;
    });
    FrsSTforCatPlns->FullReindex();
    FrsCategoryPlans->FullReindex();
    FprPlanCategory = std::make_unique<TComboBoxProxy>(cbPlanCategory, FrsCategoryPlans.get(),
                                                       cats->FieldByName(QStringLiteral("name")),
                                                       cats->FieldByName(QStringLiteral("plan_category_id")),
                                                       QStringLiteral("( все )"), QStringLiteral("< не указана >"));
    FprPlanCategory->SetEnabled(!IsReadonly);
    // Both combos use one handler, since Refilter rebuilds the whole cascade whichever of them
    // changed.
    connect(cbPlanCategory, &QComboBox::activated, this, [this] { GuardedCall([this] { cbServiceActivityTypeChange(); }); });
    FrsServiceTypes = std::make_unique<TbuCustomRecordsFilter>(types, false);
    FrsServiceTypes->SetOnAccept([this, types](TbuRecord R, bool &Accept) {
        TbuField *hidden = types->FindField(QStringLiteral("is_hidden"));
        const bool isHidden = hidden && !hidden->IsNull(R) && hidden->AsBool(R);
        // The type the service has stays listed, so that a hidden one still shows.
        const bool own = types->FieldByName(QStringLiteral("service_type_id"))->AsInt64(R) == FieldId("service_type_id");
        Accept = own || (!isHidden && AcceptServiceType(R, true, true));
    });
    if (TbuField *ref = F("ref_service_id")) {
        Q_UNUSED(ref);
        // Created only when the container has the field. CreateWrappers takes a null filter as the
        // sign to hide the panel for the linked service.
        FrsRefServices = std::make_unique<TbuCustomRecordsFilter>(FContainer, false);
        // Offers the services of the same group except the edited one, so a service cannot be
        // linked to itself. The test needs FServiceID, which is still unset at this point in
        // FormShow, so the filter is first reindexed later, in Refilter.
        FrsRefServices->SetOnAccept([this](TbuRecord R, bool &Accept) {
            Accept = F("service_group_id")->AsInt64(R) == FGroupID && F("service_id")->AsInt64(R) != FServiceID;
        });
    }
}

void TfrmService::SelectTypeChoices()
{
    // A new service offers all; an existing one starts on its type's activity and category.
    TbuDataContainer *types = DMContainer("service_types");
    TbuRecord t = nullptr;
    const bool typed = !FIsNew && FieldId("service_type_id") > 0
                       && types->Locate(types->FieldByName(QStringLiteral("service_type_id")),
                                        QVariant(FieldId("service_type_id")), t);
    // Maps the type's field to a combo entry: no type at all selects "( все )", a type whose field
    // is null or 0 selects the "not set" entry, and otherwise the id itself is selected. The proxy
    // is null when there is no activity container.
    auto select = [&](TComboBoxProxy *P, const char *Field) {
        if (!P)
            return;
        TbuField *f = types->FieldByName(QString::fromLatin1(Field));
        if (!typed)
            P->SetCustomValue(ComboNullEntry);
        else if (f->IsNull(t) || f->AsInt64(t) == 0)
            P->SetCustomValue(ComboNotSetEntry);
        else
            P->SetValue(f->AsInt64(t));
    };
    if (FrsSTforActTps) {
        FrsSTforActTps->FullReindex();
        FrsActivityTypes->FullReindex();
        FprSrvActivityType->Refill();
    }
    // The activity has to be selected before the category filters are reindexed, because
    // FrsSTforCatPlns tests it. In the other order the categories would be built for the previous
    // choice.
    select(FprSrvActivityType.get(), "service_activity_type_id");
    FrsSTforCatPlns->FullReindex();
    FrsCategoryPlans->FullReindex();
    FprPlanCategory->Refill();
    select(FprPlanCategory.get(), "plan_category_id");
}

// The two flags say which combo choices count, while the class of the group and the accounting
// type of the plan are tested on each call. A type with no class is refused as soon as the group
// has one.
bool TfrmService::AcceptServiceType(TbuRecord R, bool ActivityTest, bool CategoryTest)
{
    TbuDataContainer *types = DMContainer("service_types");
    TbuField *cls = types->FieldByName(QStringLiteral("service_class"));
    if (!FGroupServiceClass.isNull() && (cls->IsNull(R) || cls->AsChar(R) != FGroupServiceClass))
        return false;
    TbuField *acc = types->FieldByName(QStringLiteral("accounting_type"));
    // Once a plan is chosen, only types with the plan's accounting type fit it, so with a plan of
    // accounting type X a type with Y or with none is refused. Without a plan, or while the
    // accounting type is unknown, this test is skipped.
    if (FPlanGroupID != 0 && !FServiceTypeInfo.AccountingType.isNull()
        && (acc->IsNull(R) || acc->AsChar(R) != FServiceTypeInfo.AccountingType))
        return false;
    // "( все )" passes everything, "< не указан >" the types without one, a record its own types.
    auto choiceTest = [&](TComboBoxProxy *P, const char *Field) {
        // The choice arrives as one of three kinds of QVariant: invalid for all, valid but null
        // for "not set", and valid with a value for a record. Validity must be looked at together
        // with null, because an invalid QVariant also reports isNull.
        const QVariant v = P->AsVariant();
        TbuField *f = types->FieldByName(QString::fromLatin1(Field));
        if (v.isValid() && v.isNull())
            return f->IsNull(R) || f->AsInt64(R) == 0;
        if (v.isValid())
            return !f->IsNull(R) && f->AsInt64(R) == v.toLongLong();
        return true; // "( все )", or nothing chosen yet
    };
    if (ActivityTest && FprSrvActivityType && !choiceTest(FprSrvActivityType.get(), "service_activity_type_id"))
        return false;
    if (CategoryTest && FprPlanCategory && !choiceTest(FprPlanCategory.get(), "plan_category_id"))
        return false;
    return true;
}

// Rebuilds the lists from the top of the cascade down. Each filter reads the result or the choice
// of the one above it, and a combo is refilled only after its filter is reindexed.
void TfrmService::Refilter()
{
    if (FrsSTforActTps) {
        FrsSTforActTps->FullReindex();
        FrsActivityTypes->FullReindex();
        FprSrvActivityType->Refill();
    }
    FrsSTforCatPlns->FullReindex();
    FrsCategoryPlans->FullReindex();
    if (FprPlanCategory)
        FprPlanCategory->Refill();
    FrsServiceTypes->FullReindex();
    if (FwrSrvType) {
        // Refilling the type combo can change its index, which would run cbServiceTypeChange and
        // write a type the user did not pick into the record. The old value is put back instead of
        // false, because FormShow also calls this while it is still loading.
        const bool was = FLoading;
        FLoading = true;
        FwrSrvType->UpdateLookupRecords();
        FLoading = was;
    }
    if (FrsRefServices)
        FrsRefServices->FullReindex();
}

// The first entry is blank and carries 0, which SaveData stores as null. A count above 1 therefore
// means that at least one agreement exists, and otherwise the panel is hidden. _ContractID must be
// set before the card is shown, and the connect makes this a one-time call.
void TfrmService::FillAuxContracts()
{
    cbAuxContractName->clear();
    cbAuxContractName->addItem(QString(), qint64(0));
    for (const auto &[id, ident] : TServiceCardRoutines(Conn()).AuxContracts(_ContractID))
        cbAuxContractName->addItem(ident, id);
    cbAuxContractName->setEnabled(!IsReadonly);
    pnlAuxContractName->setVisible(cbAuxContractName->count() > 1 && F("aux_contract_id"));
    connect(cbAuxContractName, &QComboBox::activated, this, [this] { GuardedCall([this] { cmbCurrencyChange(); }); });
}

// The list decides more than what is displayed: when it is empty, FormShow hides the plan kind
// panel and switches to a plan chosen by hand.
void TfrmService::LoadGroupPackages()
{
    FSrvGrPack.clear();
    for (const TServiceCardRoutines::TGroupPackage &p : TServiceCardRoutines(Conn()).GroupPackages(FGroupID))
        FSrvGrPack.append({p.TariffPackageId, p.Name, Range(p.BeginDt, p.EndDt)});
}

void TfrmService::CreateWrappers()
{
    // The card's captions where the metadata gives none.
    const std::pair<const char *, const char *> captions[] = {
        {"qty", "Множитель"}, {"add_qty", "Доп. стоимость услуги"}, {"currency", "Валюта"},
        {"bill_entry_name", "Название в счете"}, {"price_cft", "Коэф. цены"}, {"is_active", "Услуга активна"},
        {"service_no", "Порядок использования"}, {"remark", "Примечание"}, {"begin_dt", "Период действия с"},
        {"end_dt", "по"}, {"ref_service_id", "Связанная услуга"}, {"aux_contract_id", "Доп. соглашение"},
        {"$known_building_name", "Объект"}};
    // A caption equal to the field's name counts as missing. Fields the container does not have
    // are skipped, so the table may list optional ones.
    for (const auto &[field, caption] : captions)
        if (TbuField *f = FContainer->FindField(QString::fromLatin1(field)))
            if (f->Caption().isEmpty() || f->Caption() == f->Name())
                f->SetCaption(QString::fromUtf8(caption));
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    FwrSrvType = FWrappers->CreateWrapper(QStringLiteral("service_type_id"), cbServiceType, FrsServiceTypes.get(),
                                          QStringLiteral("name"), QStringLiteral("service_type_id"), nullptr);
    // currentIndexChanged also fires when the code changes the combo, which is why FLoading is
    // checked here. The combos connected through activated react only to the user.
    connect(cbServiceType, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            GuardedCall([this] { cbServiceTypeChange(); });
    });
    // Three cases: a short list of buildings uses the combo, a big one gets an edit created in
    // connection with the combo and its label, and without the field both the label and the combo
    // are hidden.
    if (F("$known_building_name") && !KnownBuildingsIsBig()) {
        FWrappers->CreateWrapper(QStringLiteral("$known_building_name"), cmbKnownBuilding, lblKnownBuilding);
    } else if (F("$known_building_name")) {
        edKnownBuilding = CreateKnownBuildingEdit(FWrappers.get(), cmbKnownBuilding, lblKnownBuilding, QStringLiteral("$known_building_name"));
    } else {
        lblKnownBuilding->hide();
        cmbKnownBuilding->hide();
    }
    FWrappers->CreateWrapper(QStringLiteral("remark"), mmRemark);
    FWrappers->CreateWrapper(QStringLiteral("begin_dt"), edBegin);
    FWrappers->CreateWrapper(QStringLiteral("end_dt"), edEnd);
    FWrappers->CreateWrapper(QStringLiteral("is_active"), cbActive);
    FWrappers->CreateWrapper(QStringLiteral("qty"), edQty);
    FWrappers->CreateWrapper(QStringLiteral("add_qty"), edAddQty, lblAddQty);
    FWrappers->CreateWrapper(QStringLiteral("service_no"), edNo);
    TbuDataContainer *currencies = DMContainer("currencies");
    // The currency field is both the text shown and the key stored, so the record holds the same
    // code the user sees.
    FwrCurrency = FWrappers->CreateWrapper(QStringLiteral("currency"), cmbCurrency, currencies->Records(),
                                           QStringLiteral("currency"), QStringLiteral("currency"), lblCurrency);
    connect(cmbCurrency, &QComboBox::activated, this, [this] { GuardedCall([this] { cmbCurrencyChange(); }); });
    FWrappers->CreateWrapper(QStringLiteral("bill_entry_name"), edBillEntryName, lblBillEntryName);
    if (FrsRefServices) {
        FWrappers->CreateWrapper(QStringLiteral("ref_service_id"), cbRefServiceName, FrsRefServices.get(),
                                 QStringLiteral("$service_type_name"), QStringLiteral("service_id"), lblRefServiceName);
        connect(cbRefServiceName, &QComboBox::activated, this, [this] { GuardedCall([this] { cmbCurrencyChange(); }); });
    } else {
        pnlRefService->hide();
    }
    FWrappers->CreateWrapper(QStringLiteral("price_cft"), edPriceCft, lblPriceCft);
    // This also writes false when the card is editable, replacing the state a wrapper had before.
    // Restrictions on single fields must come later, and the building controls are left out so
    // that they keep the state they were created with.
    for (int i = 0; i < FWrappers->Count(); ++i)
        if (FWrappers->Items(i)->Control() != cmbKnownBuilding && FWrappers->Items(i)->Control() != edKnownBuilding)
            FWrappers->Items(i)->SetIsReadOnly(IsReadonly);
}

// Follows the service type to its accounting type and from there to the table that holds the
// plans; if a step finds nothing the table name stays empty and the field is read-only. Opening
// keeps a wrapper that is already read-only as it is. A later change of type passes false, so that
// a field locked for one type can be opened again for the next.
void TfrmService::ApplyPriceCftAccess(bool Opening)
{
    TDataWrapper *w = FWrappers->WrapperByField(QStringLiteral("price_cft"));
    if (!w || (Opening && w->IsReadOnly()))
        return;
    // Only services charged by charge plans take a price coefficient.
    TbuDataContainer *types = DMContainer("service_types");
    QChar acc;
    TbuRecord t = nullptr;
    if (types->Locate(types->FieldByName(QStringLiteral("service_type_id")), QVariant(FieldId("service_type_id")), t))
        acc = types->FieldByName(QStringLiteral("accounting_type"))->AsChar(t);
    QString table;
    TbuDataContainer *accTypes = DMContainer("accounting_types");
    TbuRecord a = nullptr;
    if (!acc.isNull() && accTypes->Locate(accTypes->FieldByName(QStringLiteral("accounting_type")), QVariant(QString(acc)), a))
        table = accTypes->FieldByName(QStringLiteral("table_name"))->AsString(a).trimmed().toUpper();
    const bool editable = table == QLatin1String("CHARGE_PLANS") && !IsReadonly;
    w->SetIsReadOnly(!editable);
    lblPriceCft->setEnabled(editable);
}

// The accounting type known from FServiceTypeInfo goes before the one in the record, but the
// record's field must be filled too. The visibility matters beyond the display, because SaveData
// writes the links only while this tab is visible.
void TfrmService::ApplyLinksPage()
{
    const QChar acc = FServiceTypeInfo.AccountingType.isNull() ? F("$accounting_type")->AsChar(FRecord)
                                                               : FServiceTypeInfo.AccountingType;
    const bool visible = !acc.isNull() && acc != u'T' && !F("$accounting_type")->IsNull(FRecord);
    PageControl->setTabVisible(PageControl->indexOf(tsServiceClientWires), visible);
}

bool TfrmService::IsAutomatic() const
{
    return pnlTPKind->isVisibleTo(this) && rbTPIsAuto->isChecked();
}

// Changes only the members; SaveData puts them into table_id and subtable_id of the record.
// Refilter is needed because a plan limits the service types by accounting type, and an id of 0
// lifts that limit.
void TfrmService::SetPlan(qint64 PlanGroupID, qint64 SubTableID)
{
    FPlanGroupID = PlanGroupID;
    FSubTableID = SubTableID;
    RedrawPlans();
    Refilter();
}

// Runs after FServiceID and the record are ready, as the pages load by them. Pages about the past
// of a service, its locks and change history, are offered only when it already exists in the
// database.
void TfrmService::CreatePages()
{
    auto show = [this](QWidget *P, bool V) { PageControl->setTabVisible(PageControl->indexOf(P), V); };
    FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FContainer);
    // Uses the class of the service itself and falls back to the group's class, for instance for a
    // new service whose type has not been chosen yet.
    TEntityParamsEditor::FilterByServiceClass(FEntityParams,
                                              F("$service_class") && !F("$service_class")->IsNull(FRecord)
                                                  ? F("$service_class")->AsChar(FRecord)
                                                  : FGroupServiceClass);
    TEntityParamsEditor::Load(FEntityParams, FServiceID);
    if (IsReadonly)
        TEntityParamsEditor::ForceReadOnly(FEntityParams);
    show(tsLocks, !FIsNew);
    frameServiceAccounts1->ActivateFor(_ClientID, _ContractID, FServiceID, IsReadonly);
    show(tsServiceTariffMethods, true);
    OfferTariffMethodsPage(PageControl, tsServiceTariffMethods, this, QString(), FServiceTariffMethods,
                           [this](TframeServiceTariffMethods *Frame) {
                               const bool callTypes = FieldText("$accounting_type") == QLatin1String("T")
                                                      && FieldText("$service_class") == QLatin1String("T");
                               Frame->Load(FGroupID, FServiceID, callTypes);
                               Frame->setEnabled(!IsReadonly);
                           });
    frameSrvWireLockHistory1->ReadOnly = IsReadonly;
    FConnPnts = TframeEntityConnPnts::CreateOnTabSheet(this, tsConnPnts, QStringLiteral("srv_conn_pnts"),
                                                       QStringLiteral("service_id"));
    // The frame may be null, and then the tab stays hidden. Loading here and saving in SaveData
    // both check the pointer.
    show(tsConnPnts, FConnPnts != nullptr);
    if (FConnPnts)
        FConnPnts->LoadValues(FServiceID);
    if (!FIsNew) {
        FHistory = CreateChangeInfoFrame(this, tsHistory, FContainer, FRecord, {}, QString(), true);
        show(tsHistory, FHistory != nullptr);
        FParamsHistory = CreateParamsChangeInfoFrame(this, tsParamsHistory, DMContainer("service_params"),
                                                     QString::number(FServiceID), true);
        show(tsParamsHistory, FParamsHistory != nullptr);
    }
}

// Writes the type to the record at once instead of leaving it to SaveData, because the steps after
// it read the record. Without a current entry -1 is stored, which SaveData refuses just like a
// null type.
void TfrmService::cbServiceTypeChange()
{
    TbuField *type = F("service_type_id");
    const qint64 id = FwrSrvType->CurrentRec() ? FwrSrvType->CurrentValue() : -1;
    type->SetAsVariant(FRecord, id);
    RedrawPlans();
    ApplyLinksPage();
    ApplyPriceCftAccess(false);
    TEntityParamsEditor::RefreshFilter(FEntityParams, FRecord);
}

// Forgetting the accounting type switches off the plan's limit in AcceptServiceType. Otherwise,
// with a plan already chosen, the new activity or category could show only types that fit the old
// plan.
void TfrmService::cbServiceActivityTypeChange()
{
    FServiceTypeInfo.AccountingType = QChar();
    Refilter();
}

// During loading the redraw is left to FormShow, which does it once after the values are in place.
void TfrmService::rbTPIsAutoClick()
{
    if (!FLoading)
        RedrawPlans();
}

// Serves the currency, the linked service and the additional agreement alike. The currency is
// saved to the record first, so that the redraw finds the new one there; a read-only currency is
// left as stored.
void TfrmService::cmbCurrencyChange()
{
    if (FLoading)
        return;
    if (TDataWrapper *w = FWrappers->WrapperByField(QStringLiteral("currency")); w && !w->IsReadOnly())
        w->SaveValue(FRecord);
    RedrawPlans();
}

void TfrmService::PageControlChange()
{
    if (PageControl->currentWidget() == tsLocks && !FLocksOpened && !FIsNew) {
        // Once: the lock rows the page edits wait for the card's commit.
        FLocksOpened = true;
        frameSrvWireLockHistory1->PreInit(Conn(), 's', {TLockObject{FServiceID, FieldText("$service_type_name")}}, false);
        frameSrvWireLockHistory1->Refresh();
        return;
    }
    // The links are read when their page is opened and not with the card. If the user never goes
    // there, the frame has loaded nothing and its SaveValues leaves the links in the database
    // alone.
    if (PageControl->currentWidget() != tsServiceClientWires)
        return;
    TframeServiceClientWires *f = frameServiceClientWires1;
    if (f->DataLoaded())
        f->Close();
    if (!f->Initialized())
        f->Init();
    f->Preload(FGroupID, scwmByService, FServiceID);
    f->Open();
    const QChar acc = F("$accounting_type")->IsNull(FRecord) ? QChar() : F("$accounting_type")->AsChar(FRecord);
    f->setEnabled(!IsReadonly && !acc.isNull() && acc != u'T');
}

// Returns true after the commit and false when the save was refused at a question or check, and
// throws on an error. It tests the input, moves it from the controls to the record, works out what
// changed, and then writes the service and its pages in one transaction. The type can be tested
// before the controls are saved because cbServiceTypeChange keeps it current in the record.
bool TfrmService::SaveData()
{
    // Checks first: nothing is written before they pass.
    if (F("service_type_id")->IsNull(FRecord) || FieldId("service_type_id") <= 0)
        throw Exception(QStringLiteral("Укажите тип услуги"));
    const bool automatic = IsAutomatic();
    if (!automatic && FPlanGroupID < 1)
        throw Exception(QStringLiteral("Выберите план"));
    // From here on the record holds what the controls show. The later tests read the dates,
    // currency and bill name from the record, so they must stay below this line.
    FWrappers->SaveValues(FRecord, true);
    if (TbuField *aux = F("aux_contract_id")) {
        const qint64 v = cbAuxContractName->currentData().toLongLong();
        if (v > 0)
            aux->SetAsVariant(FRecord, v);
        else
            aux->SetNull(FRecord);
    }
    // The flag is derived from the name and not entered: a bill name switches it on, and a null or
    // empty one switches it off.
    if (TbuField *use = F("use_bill_entry_name"))
        use->SetAsBool(FRecord, !F("bill_entry_name")->IsNull(FRecord) && !FieldText("bill_entry_name").isEmpty());
    // A disabled edit may still show an old amount, so 0 is stored instead of what it displays.
    if (!edAddQty->isEnabled())
        F("add_qty")->SetAsFloat(FRecord, 0);
    // Brings the parameters page to the front before the error goes on, so the user sees the
    // fields it is about.
    try {
        TEntityParamsEditor::Check(FEntityParams);
    } catch (...) {
        PageControl->setCurrentWidget(tsEntityParams);
        throw;
    }
    const QChar acc = F("$accounting_type")->IsNull(FRecord) ? FServiceTypeInfo.AccountingType
                                                             : F("$accounting_type")->AsChar(FRecord);
    // With the automatic choice both plan ids are stored as null, and FormShow later recognises
    // such a service by the empty table_id. Since no plan is named, it is first checked that a
    // package of the group has one for this type and period.
    if (automatic) {
        if (!TServiceCardRoutines(Conn()).PackageHasPlan(F("begin_dt")->AsVariant(FRecord), F("end_dt")->AsVariant(FRecord),
                                                     FGroupID, acc, FieldId("service_type_id")))
            throw Exception(QStringLiteral("Для выбранного типа услуги не найден план."));
        F("table_id")->SetNull(FRecord);
        F("subtable_id")->SetNull(FRecord);
    } else {
        F("table_id")->SetAsVariant(FRecord, FPlanGroupID);
        if (FSubTableID > 0)
            F("subtable_id")->SetAsVariant(FRecord, FSubTableID);
        else
            F("subtable_id")->SetNull(FRecord);
        // The plan of a service with a balance may change only within the same currency. Case is
        // ignored, so "usd" and "USD" count as equal; with a balance of 0 or null there is no such
        // limit.
        TbuField *qtySum = F("qty_sum");
        if (qtySum && !qtySum->IsNull(FRecord) && qtySum->AsFloat(FRecord) != 0
            && FieldText("currency").compare(FOldCurrency, Qt::CaseInsensitive) != 0)
            throw Exception(QStringLiteral("Невозможно изменить план. При ненулевом остатке на счете не совпадают валюты"));
    }
    FSResults.clear();
    // Missing and ignored fields never count as changed. For an existing service a move between
    // null and a value is enough, so an end date entered where there was none gives srEndDt. This
    // has to run before UserPost, while the pending record and its source can still be compared.
    auto changed = [this](const char *f) {
        TbuField *fl = F(f);
        if (!fl || fl->IsIgnored())
            return false;
        if (!FEditSource)
            return !fl->IsNull(FRecord);
        return fl->IsNull(FEditSource) != fl->IsNull(FRecord) || fl->AsVariant(FEditSource) != fl->AsVariant(FRecord);
    };
    if (changed("end_dt"))
        FSResults.insert(srEndDt);
    if (changed("begin_dt"))
        FSResults.insert(srBeginDt);
    if (changed("table_id"))
        FSResults.insert(srTableId);
    if (changed("subtable_id"))
        FSResults.insert(srSubTableId);
    if (changed("service_type_id"))
        FSResults.insert(srSrvTypeId);

    TbuDBConnection *c = Conn();
    // Done only for a new service and before anything is written. On refusal the pending insert is
    // dropped here, and the false result makes DoClose report a cancelled card.
    if (FIsNew && !TServiceChecks(Conn(), CurrentDatabase())
                       .CheckDuplicateServices(this, FRecord, FContainer, FServiceGroupsContainer,
                                               [](QChar Acc, qint32 Group, qint32 Plan) {
                                                   return TPlanRoutines::GetPlanInfo(Acc, Group, Plan, false).Name;
                                               })) {
        FContainer->UserCancel();
        if (c->InTransaction() || c->InWriteTransaction())
            c->Rollback();
        return false;
    }

    // One transaction for the service and its links; a failure goes back to here.
    const bool nested = c->InTransaction() || c->InWriteTransaction();
    // UserPost ends the pending edit, so the mode and a copy of the entered values are kept
    // beforehand. The catch block passes both to RestartPendingEdit. TFree destroys the copy on
    // each way out of the method.
    const TUserEditMode mode = FContainer->UserEditMode();
    TbuRecord typed = FContainer->CreateRecord(rimNone);
    FContainer->CopyRecordFrom(typed, FRecord, true);
    struct TFree
    {
        TbuDataContainer *C;
        TbuRecord &R;
        ~TFree() { C->DestroyRecord(R); }
    } freeTyped{FContainer, typed};
    // Inside an open transaction a savepoint marks where the card's own writes begin, so an error
    // can undo those and keep earlier pending work, such as lock rows edited on the locks page.
    // Without one the card starts its own transaction.
    if (nested)
        Run(QString::fromLatin1(kSavepoint));
    else
        c->StartTransaction();
    TbuRecord posted = nullptr;
    bool refused = false;
    try {
        // The service row is posted first, because the links, parameters and connection points
        // written below belong to its id, which for a new service is not in the database before
        // this.
        posted = FContainer->UserPost({});
        TbuField *end = F("end_dt");
        // A stored date of 0 counts as no end date, just like null.
        if (!end->IsNull(posted) && end->AsDatetime(posted) != 0) {
            TServiceCardRoutines(c).SetEndDate(FServiceID, end->AsVariant(posted));
        }
        // Passing false leaves the commit to this method. A commit inside one of the pages would
        // end the transaction early, and an error in a later step could no longer undo the
        // service.
        if (PageControl->isTabVisible(PageControl->indexOf(tsServiceClientWires)))
            frameServiceClientWires1->SaveValues(false, FServiceID);
        frameServiceAccounts1->SaveAccounts();
        // The pages write in the service's transaction; the one commit covers them.
        TEntityParamsEditor::Save(FEntityParams, FServiceID, false);
        if (FConnPnts)
            FConnPnts->SaveValues(FServiceID, false);
        TframeServiceTariffMethods::Save(FServiceTariffMethods, false);
        // Asked after the writes, when the transaction already contains the new state, and only if
        // one of the dates, the plan or the type changed. Answering no therefore has to roll back.
        if (!FSResults.isEmpty() && !CheckClosedResources(this, {.Services = true, .Wires = true}))
            refused = true;
        if (refused) {
            // After the rollback the container still holds the posted values. An existing service
            // is read again from the database, and a new one, which no longer exists there, is
            // removed from the container if the container still owns it.
            c->Rollback();
            TbuRecord fresh = nullptr;
            if (!FIsNew)
                FContainer->SQLFindRecord(QVariant(FServiceID), fresh, true);
            else if (RecordOwner(posted))
                FContainer->DeleteRecord(posted);
            return false;
        }
        // Commits whatever is pending on the connection, so lock rows edited before the save
        // become permanent together with the service.
        c->Commit();
    } catch (...) {
        // Takes back the database changes first and only then sets up the edit again from the kept
        // copy. The exception goes on to the caller, so the card is not treated as saved.
        UndoCardSave(c, nested, QString::fromLatin1(kRollbackSavepoint));
        RestartPendingEdit(FContainer, mode, posted, typed, FEditSource, FRecord);
        throw;
    }
    // Called only once the commit has succeeded, so the page is not told its changes are stored
    // while they could still be rolled back.
    TframeServiceTariffMethods::Saved(FServiceTariffMethods);
    // A non-null result record is what NewServiceCard and EditServiceCard require, besides mrOk,
    // to treat the card as saved.
    FResultRecord = posted;
    FRecord = posted;
    return true;
}

// The base class may have stopped the closing already, and then nothing is saved or cancelled.
void TfrmService::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        // Tells a refusal apart from an error. SaveData returning false gives no exception, so the
        // result is changed to mrCancel here and the callers do not take the card for saved.
        bool saved = true;
        if (SaveOnClose([&] { saved = SaveData(); }, Action) && !saved)
            SetModalResultRaw(mrCancel);
        return;
    }
    // Closing without OK drops the pending edit and also rolls back an open transaction, which
    // discards lock rows edited on the locks page.
    if (FContainer->UserEditMode() != uemNone)
        FContainer->UserCancel();
    TbuDBConnection *c = Conn();
    if (c->InTransaction() || c->InWriteTransaction())
        c->Rollback();
}

// The insert comes first because the card's constructor needs a pending record, and the group id
// is set before the card is shown because FormShow looks the group up by it. After a successful
// save the service is read again by its id, so the caller gets the record found in the container
// and not the card's own pointer. Null means cancelled, refused or not found.
TbuRecord NewServiceCard(QWidget *AOwner, TbuDataContainer *AContainer, qint64 AServiceGroupId, TbuDataContainer *ASrvGroups)
{
    TbuRecord r = AContainer->UserInsert();
    try {
        AContainer->FieldByName(QStringLiteral("service_group_id"))->SetAsVariant(r, AServiceGroupId);
        TfrmService card(AOwner, AContainer, ASrvGroups);
        TServiceCardRoutines(CurrentDBConnection()).GroupContract(AServiceGroupId, card._ClientID, card._ContractID);
        const bool ok = card.ShowModal() == mrOk && card.ResultRecord();
        const qint64 id = card.ServiceID();
        if (AContainer->UserEditMode() != uemNone)
            AContainer->UserCancel();
        if (!ok)
            return nullptr;
        TbuRecord fresh = nullptr;
        AContainer->SQLFindRecord(QVariant(id), fresh, true);
        return fresh;
    } catch (...) {
        // The edit may have ended before the error, so it is cancelled only if still pending.
        // Leaving it open would keep the container in edit mode after the card is gone.
        if (AContainer->UserEditMode() != uemNone)
            AContainer->UserCancel();
        throw;
    }
}

// Works like NewServiceCard but on a record that already exists in AContainer, taking the group
// from that record. The result is true only when the card was confirmed and the save left a result
// record.
bool EditServiceCard(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord, TbuDataContainer *ASrvGroups)
{
    const qint64 group = AContainer->FieldByName(QStringLiteral("service_group_id"))->AsInt64(ARecord);
    TbuDataContainer *groups = ASrvGroups ? ASrvGroups : DMContainer("service_groups");
    TbuRecord g = nullptr;
    groups->SQLFindRecord(groups->FieldByName(QStringLiteral("service_group_id")), QVariant(group), g);
    AContainer->UserEdit(ARecord);
    try {
        TfrmService card(AOwner, AContainer, groups);
        TServiceCardRoutines(CurrentDBConnection()).GroupContract(group, card._ClientID, card._ContractID);
        const bool ok = card.ShowModal() == mrOk && card.ResultRecord();
        if (AContainer->UserEditMode() != uemNone)
            AContainer->UserCancel();
        return ok;
    } catch (...) {
        if (AContainer->UserEditMode() != uemNone)
            AContainer->UserCancel();
        throw;
    }
}

// Makes the card and the links frame available by class name and sets CardEditor, through which
// other code can open the card without including its header. The card's factory passes no
// containers, so the constructor uses the default ones, and it still needs a pending insert or
// edit in the services container.
void RegisterServiceCardClasses()
{
    TbvxClassRegistry::RegisterClass(QStringLiteral("TfrmService"), &TfrmService::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TfrmService>(Parent, nullptr, nullptr);
                                     });
    TbvxClassRegistry::Register<TframeServiceClientWires>(QStringLiteral("TframeServiceClientWires"));
    TServiceRoutines::CardEditor = [](QWidget *Owner, TbuDataContainer *Container, TbuRecord Current) {
        return EditServiceCard(Owner, Container, Current, nullptr);
    };
    RegisterTariffOptionsClasses();
}

#include "moc_service_card.cpp"
