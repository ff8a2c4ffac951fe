// The account card, the start balance, the manual charge and the links with services (see
// client_accounts.h).
#include "accounts/client_accounts.h"

#include "accounts/account_links.h"
#include "accounts/account_promises.h"

#include "accounts/data/account_ledger.h"
#include "accounts/oper_journal.h"
#include "accounts/system_alarms.h"
#include "accounts/contract_move.h"
#include "clientcard/data/client_lookups.h"
#include "shell/notification_panes.h"
#include "tariffs/data/units_updater.h"

#include "base/decimal_text.h"
#include "base/global_config.h"
#include "containers/search_masks.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "parameters/change_info.h"
#include "parameters/entity_params.h"
#include "parameters/extra_columns.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/card_save.h"
#include "ui/company_info_wrappers.h"
#include "ui/class_registry.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "accounts/client_accounts_parts.h"

using namespace clientaccounts;

// ================================================================ the card

namespace {

// Section of the configuration where Save keeps the last chosen units of the traffic and duration
// limits and from which Preload restores them.
const QString kCardSection = QStringLiteral("frmClientAccount");

// The rows of a reference container as (key, text) items of a combo, an empty item first when asked.
void FillFrom(QComboBox *Box, const char *Container, const char *Key, const char *Name, bool AEmpty)
{
    Box->clear();
    // The empty item carries an invalid QVariant as its data. SelectData looks for exactly that,
    // and Save writes it to the record as null.
    if (AEmpty)
        Box->addItem(QString(), QVariant());
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(QString::fromLatin1(Container)) : nullptr;
    // With no database or no such container the box keeps at most the empty item. A missing key or
    // name field ends the same way, so callers needn't check first.
    if (!c)
        return;
    c->SQLCheckUp(false, false);
    TbuField *key = c->FindField(QString::fromLatin1(Key)), *name = c->FindField(QString::fromLatin1(Name));
    if (!key || !name)
        return;
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        // The name is only shown; the key goes into the item data, so currentData() of the box is
        // the value that Save puts into the record.
        Box->addItem(name->AsString(r), key->AsVariant(r));
    }
}

// Selects the item whose key equals V, comparing both as text. That lets a numeric field value 1
// match the item "1" of cbAccountBalanceType, whose keys are strings.
void SelectData(QComboBox *Box, const QVariant &V)
{
    if (V.isNull() || !V.isValid()) {
        // A null value selects the empty item. A box filled without one gets index -1, which is no
        // selection.
        Box->setCurrentIndex(Box->findData(QVariant()) >= 0 ? Box->findData(QVariant()) : -1);
        return;
    }
    // Items with null data are skipped because their text is "", which would otherwise match a
    // value that is an empty string.
    for (int i = 0; i < Box->count(); ++i)
        if (!Box->itemData(i).isNull() && Box->itemData(i).toString() == V.toString()) {
            Box->setCurrentIndex(i);
            return;
        }
    // A value without an item clears the selection instead of keeping the previous one;
    // currentData() is then an invalid QVariant.
    Box->setCurrentIndex(-1);
}

// Trims the text and turns an empty or blank one into null, so a cleared edit is stored as no
// value: " A1 " gives "A1", "   " gives null.
QVariant NullIfEmpty(const QString &Text)
{
    const QString t = Text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// A null gives empty text, so that "no limit" doesn't look like a limit of 0. Fifteen significant
// digits hide the rounding noise of a double: 0.1 + 0.2 shows as 0.3. The separator is always a
// point.
QString NumberText(const QVariant &V)
{
    if (V.isNull() || !V.isValid())
        return QString();
    return QString::number(V.toDouble(), 'g', 15);
}

} // namespace

// Builds the widgets and connects them, but reads no record. Preload must run before the card is
// used, because the handlers connected here work on FContainer and FRecord.
TfrmClientAccount::TfrmClientAccount(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(u"frmClientAccount"_qs);
    setWindowTitle(u"Балансовый счёт"_qs);
    auto *v = new QVBoxLayout(this);
    pcPages = new QTabWidget(this);
    pcPages->setObjectName(u"pcPages"_qs);
    auto *main = new QWidget(pcPages);
    main->setObjectName(u"tsMain"_qs);
    auto *mv = new QVBoxLayout(main);
    // Takes the member pointer by reference to assign it. The object name is given separately
    // since it can differ from the member: cmbCategory is named "cmbType" and edQtyLimit
    // "edLimQty". Code that looks a control up by name needs the string, not the member.
    const auto combo = [main](QComboBox *&Box, const char *Name) {
        Box = new QComboBox(main);
        Box->setObjectName(QString::fromLatin1(Name));
    };
    const auto edit = [main](QLineEdit *&Edit, const char *Name) {
        Edit = new QLineEdit(main);
        Edit->setObjectName(QString::fromLatin1(Name));
    };
    edit(edName, "edName");
    edName->setToolTip(u"Оставьте пустым, чтобы сгенерировать номер автоматически"_qs);
    edit(edRemark, "edRemark");
    combo(cmbCategory, "cmbType");
    combo(cmbCurrency, "cmbCurrency");
    combo(cmbContract, "cmbContract");
    combo(cmbOperator, "cmbOperator");
    combo(cbAccountBalanceType, "cbAccountBalanceType");
    combo(cbAccountType, "cbAccountType");
    combo(cbCompany, "cbCompany");
    cbCompany->setMaxVisibleItems(20);
    combo(cbCompanyInfo, "cbCompanyInfo");
    lblBalance = new QLabel(main);
    lblBalance->setObjectName(u"edCurBalance"_qs);
    sbDefault = new QToolButton(main);
    sbDefault->setObjectName(u"sbDefault"_qs);
    sbDefault->setText(u"…"_qs);
    sbDefault->setCheckable(true);
    sbDefault->setToolTip(u"По умолчанию (первый не привязанный к счетам договор)"_qs);
    auto *contractRow = new QWidget(main);
    auto *ch = new QHBoxLayout(contractRow);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(cmbContract, 1);
    ch->addWidget(sbDefault);
    chkChkBalance = new QCheckBox(u"Отслеживать изменения баланса"_qs, main);
    chkChkBalance->setObjectName(u"chkChkBalance"_qs);
    chbLockAllAccounts = new QCheckBox(u"Блокировка всех бал. счетов клиента при блокировке одного"_qs, main);
    chbLockAllAccounts->setObjectName(u"chbLockAllAccounts"_qs);

    auto *pnlMain = new QWidget(main);
    auto *f = new QFormLayout(pnlMain);
    f->setContentsMargins(0, 0, 0, 0);
    f->addRow(u"Вид счёта:"_qs, cmbCategory);
    f->addRow(u"Номер счёта:"_qs, edName);
    f->addRow(u"Сумма на счету:"_qs, lblBalance);
    f->addRow(u"Валюта:"_qs, cmbCurrency);
    f->addRow(u"Договор:"_qs, contractRow);
    f->addRow(u"Оператор:"_qs, cmbOperator);
    f->addRow(u"Тип учёта:"_qs, cbAccountBalanceType);
    f->addRow(u"Тип счёта:"_qs, cbAccountType);
    auto *pnlCompany = new QWidget(main);
    auto *fc = new QFormLayout(pnlCompany);
    fc->setContentsMargins(0, 0, 0, 0);
    fc->addRow(u"Компания:"_qs, cbCompany);
    fc->addRow(u"Филиал/реквизиты:"_qs, cbCompanyInfo);
    fc->addRow(chkChkBalance);
    fc->addRow(chbLockAllAccounts);
    // The cost limit and the traffic and duration limits sit on panels of their own, so
    // UpdateCategoryControls can hide them together with their labels.
    pnlWireQty = new QWidget(main);
    pnlWireQty->setObjectName(u"pnlWireQty"_qs);
    auto *fq = new QFormLayout(pnlWireQty);
    fq->setContentsMargins(0, 0, 0, 0);
    edit(edQtyLimit, "edLimQty");
    fq->addRow(u"Огр. по стоим. (кредит):"_qs, edQtyLimit);
    pnlWireValDur = new QWidget(main);
    pnlWireValDur->setObjectName(u"pnlWireValDur"_qs);
    auto *fv = new QFormLayout(pnlWireValDur);
    fv->setContentsMargins(0, 0, 0, 0);
    edit(edLimVal, "edLimVal");
    edit(edLimDur, "edLimDur");
    combo(cbValUnits, "cbValUnits");
    // The position in the list is the unit: the index goes to TBvxUnitsUpdater and into the
    // configuration. Inserting or reordering items would change the meaning of indexes saved
    // earlier. The same holds for cbDurUnits below.
    cbValUnits->addItems({u"байт"_qs, u"кбайт"_qs, u"мбайт"_qs, u"гбайт"_qs});
    combo(cbDurUnits, "cbDurUnits");
    cbDurUnits->addItems({u"сек"_qs, u"мин"_qs, u"час"_qs});
    const auto pair = [pnl = pnlWireValDur](QLineEdit *E, QComboBox *U) {
        auto *w = new QWidget(pnl);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(E, 1);
        h->addWidget(U);
        return w;
    };
    fv->addRow(u"Огр. по трафику:"_qs, pair(edLimVal, cbValUnits));
    fv->addRow(u"Огр. по длительности:"_qs, pair(edLimDur, cbDurUnits));
    auto *pnlRemark = new QWidget(main);
    auto *fr = new QFormLayout(pnlRemark);
    fr->setContentsMargins(0, 0, 0, 0);
    fr->addRow(u"Примечание:"_qs, edRemark);
    mv->addWidget(pnlMain);
    mv->addWidget(pnlCompany);
    mv->addWidget(pnlWireQty);
    mv->addWidget(pnlWireValDur);
    mv->addWidget(pnlRemark);
    mv->addStretch(1);
    pcPages->addTab(main, u"Счёт"_qs);
    v->addWidget(pcPages);
    OkCancel(this, v);

    // activated fires only on a choice by the user, not on setCurrentIndex(). Preload can
    // therefore fill and select freely without starting these handlers, and calls
    // UpdateCategoryControls itself at the end.
    connect(cmbCategory, &QComboBox::activated, this, [this] { GuardedCall([this] { UpdateCategoryControls(); }); });
    connect(sbDefault, &QToolButton::clicked, this, [this](bool Down) { GuardedCall([this, Down] { sbDefaultClick(Down); }); });
    connect(cbCompany, &QComboBox::activated, this, [this] { GuardedCall([this] { cbCompanyChange(); }); });
    // A unit change shows the record's limit again in the new unit; leaving an edit takes its value in.
    connect(cbValUnits, &QComboBox::activated, this, [this] { ShowLimit(false); });
    connect(cbDurUnits, &QComboBox::activated, this, [this] { ShowLimit(true); });
    // Converts the shown number from the selected unit to the stored one and puts it into the
    // record at once. ShowLimit reads the record, so without this step a change of unit would
    // bring back the old limit and lose what was just typed. An empty edit becomes null, and a
    // decimal comma becomes a point.
    const auto take = [this](bool ADuration) {
        QLineEdit *e = ADuration ? edLimDur : edLimVal;
        const TUpdUnitsType t = ADuration ? uutDuration : uutValue;
        const QVariant shown = e->text().trimmed().isEmpty() ? QVariant() : QVariant(e->text().trimmed().replace(u',', u'.'));
        const QVariant v = TBvxUnitsUpdater::Stored(shown, (ADuration ? cbDurUnits : cbValUnits)->currentIndex(), t);
        if (TbuField *f = FContainer ? FContainer->FindField(ADuration ? u"dur_limit" : u"val_limit") : nullptr) {
            if (v.isNull())
                f->SetAsVariant(FRecord, QVariant());
            else
                f->SetAsFloat(FRecord, v.toDouble());
        }
    };
    connect(edLimVal, &QLineEdit::editingFinished, this, [take] { take(false); });
    connect(edLimDur, &QLineEdit::editingFinished, this, [take] { take(true); });
    resize(460, 420);
}

// A missing field and a null one both give a null QVariant, so callers treat them alike;
// toLongLong() on the result is then 0, which the card reads as "none". FContainer must be set
// already.
QVariant TfrmClientAccount::Value(const char *Field) const
{
    TbuField *f = FContainer->FindField(QString::fromLatin1(Field));
    return f && !f->IsNull(FRecord) ? f->AsVariant(FRecord) : QVariant();
}

// A field that the container doesn't have is passed over silently, so the card can also work with
// a container that lacks some of the columns.
void TfrmClientAccount::SetValue(const char *Field, const QVariant &V)
{
    if (TbuField *f = FContainer->FindField(QString::fromLatin1(Field)))
        f->SetAsVariant(FRecord, V);
}

// Fills the edit from the record, not from its present text, converting to the unit now selected
// in the box. setText() doesn't emit editingFinished, so showing a value never writes it back.
void TfrmClientAccount::ShowLimit(bool ADuration)
{
    TbuField *f = FContainer->FindField(ADuration ? u"dur_limit" : u"val_limit");
    const QVariant stored = f && !f->IsNull(FRecord) ? QVariant(f->AsFloat(FRecord)) : QVariant();
    const QVariant shown = TBvxUnitsUpdater::Shown(stored, QVariant(),
                                                   (ADuration ? cbDurUnits : cbValUnits)->currentIndex(),
                                                   ADuration ? uutDuration : uutValue);
    (ADuration ? edLimDur : edLimVal)->setText(NumberText(shown));
}

// Lists the branches that fit FCompanyId. A branch with company 0 fits every company, and with no
// company chosen all branches are listed. With company 3, for example, branches of companies 0 and
// 3 appear and one of company 5 doesn't.
void TfrmClientAccount::FillBranches()
{
    // Read before clear(), which drops the selection. A branch that is no longer listed after the
    // change of company ends up unselected.
    const QVariant keep = cbCompanyInfo->currentData();
    cbCompanyInfo->clear();
    cbCompanyInfo->addItem(QString(), QVariant());
    for (const TBranch &b : FBranches)
        if (b.CompanyId == 0 || FCompanyId == 0 || b.CompanyId == FCompanyId)
            cbCompanyInfo->addItem(b.Code, b.Id);
    SelectData(cbCompanyInfo, keep);
}

// The empty company item has null data, which becomes 0 here and so lifts the filter in
// FillBranches.
void TfrmClientAccount::cbCompanyChange()
{
    FCompanyId = cbCompany->currentData().toLongLong();
    FillBranches();
}

// Binds the card to a record and fills it. The order matters: lists come before the selections in
// them, the company before its branches, and the units before the limits. The extra pages are
// created only once, guarded by their pointers, while the lists are cleared and filled again on
// each call.
void TfrmClientAccount::Preload(TbuDataContainer *AContainer, TbuRecord ARecord)
{
    FContainer = AContainer;
    FRecord = ARecord;
    FInserting = AContainer->UserEditMode() == uemInsert;
    // Category and currency get no empty item, so the user can't pick "none" for them; the lists
    // filled with true below allow it.
    FillFrom(cmbCategory, "account_cats", "account_cat", "name", false);
    FillFrom(cmbCurrency, "currencies", "currency", "currency", false);
    FillFrom(cmbOperator, "operators", "oper_code", "name", true);
    FillFrom(cbAccountType, "account_types", "account_type", "name", true);
    FillFrom(cbCompany, "companies", "company_id", "name", true);
    cbAccountBalanceType->clear();
    cbAccountBalanceType->addItem(QString(), QVariant());
    cbAccountBalanceType->addItem(u"текущий месяц"_qs, u"0"_qs);
    cbAccountBalanceType->addItem(u"предыдущий месяц"_qs, u"1"_qs);
    // All branches are read once into memory, so that changing the company only filters FBranches
    // and needs no further access to the container.
    FBranches.clear();
    if (TbuDataContainer *c = CurrentDatabase() ? CurrentDatabase()->FindContainer(u"company_info"_qs) : nullptr) {
        c->SQLCheckUp(false, false);
        for (int i = 0; i < c->Records()->Count(); ++i) {
            TbuRecord r = c->Records()->At(i);
            FBranches << TBranch{c->FieldByName(u"company_info_id"_qs)->AsInt64(r), c->FieldByName(u"company_id"_qs)->AsInt64(r),
                                 c->FieldByName(u"code"_qs)->AsString(r)};
        }
    }
    cmbContract->clear();
    cmbContract->addItem(QString(), QVariant());
    // The pair holds the contract's key first and its text second. The client comes from the
    // record, so client_id must be set there before Preload, for a new account too.
    for (const auto &k : TAccountLedger::ClientContracts(DB(), Value("client_id").toLongLong()))
        cmbContract->addItem(k.second, k.first);

    const auto text = [this](const char *Field) {
        TbuField *f = FContainer->FindField(QString::fromLatin1(Field));
        return f ? f->AsString(FRecord) : QString();
    };
    edName->setText(text("name"));
    edRemark->setText(text("remark"));
    edQtyLimit->setText(text("qty_limit"));
    // findData() returns -1 for an unknown or empty category; qMax turns that into the first item,
    // so a new account starts with a category chosen.
    cmbCategory->setCurrentIndex(qMax(0, cmbCategory->findData(text("account_cat"))));
    // The record's currency wins, then RUB, then the first item of the list. The last two steps
    // matter mainly for a new account, whose currency may still be empty.
    const int cur = cmbCurrency->findData(text("currency"));
    cmbCurrency->setCurrentIndex(cur >= 0 ? cur : qMax(0, cmbCurrency->findData(u"RUB"_qs)));
    // The balance is for display only; Save doesn't write it back.
    lblBalance->setText(text("balance"));
    // The contract as it was on opening, 0 when there was none. Save compares it with the final
    // choice to see whether the contract has changed.
    FOrigContractId = Value("contract_id").toLongLong();
    SelectData(cmbContract, Value("contract_id"));
    SelectData(cmbOperator, Value("oper_code"));
    SelectData(cbAccountBalanceType, Value("skip_ra_this_month"));
    SelectData(cbAccountType, Value("account_type"));
    // Must be set before FillBranches, which filters by it; the branch itself can be selected only
    // once the list holds it.
    FCompanyId = Value("company_id").toLongLong();
    SelectData(cbCompany, Value("company_id"));
    FillBranches();
    SelectData(cbCompanyInfo, Value("company_info_id"));
    // A user bound to a branch keeps it (and so its company).
    const bool boundToBranch = CurrentUserCompanyInfoId && CurrentUserCompanyInfoId() >= 1;
    // A disabled box still has its current data, so Save goes on writing the branch that is shown.
    cbCompanyInfo->setEnabled(!boundToBranch);
    chkChkBalance->setChecked(Value("chk_balance").toBool());
    chbLockAllAccounts->setChecked(Value("lock_all_accounts").toBool());
    // Without the feature the box still shows the stored state and Save writes it back as it is;
    // the user just can't change it.
    chbLockAllAccounts->setEnabled(TbvxFeatures::IsFeatureEnabled(u"LOCK_ALL_ACCOUNTS"_qs));
    // The category and currency of an existing account cannot change.
    cmbCategory->setEnabled(FInserting);
    cmbCurrency->setEnabled(FInserting);

    // The limits in the units kept from the last time.
    TGlobalConfig *cfg = GlobalConfig();
    // The bounds keep a saved index within the list: 7 becomes 3 and -1 becomes 0. With no
    // configuration the first unit is used. This has to precede ShowLimit, which converts by the
    // selected index.
    cbValUnits->setCurrentIndex(qBound(0, cfg ? cfg->ReadInteger(kCardSection, u"val_units"_qs, 0) : 0, 3));
    cbDurUnits->setCurrentIndex(qBound(0, cfg ? cfg->ReadInteger(kCardSection, u"dur_units"_qs, 0) : 0, 2));
    ShowLimit(false);
    ShowLimit(true);
    // Runs after the values above are in place, because it reads the selected category and, for a
    // new account, may choose a contract when none is selected.
    UpdateCategoryControls();

    // The account's custom parameters, when any are defined for accounts.
    const qint64 id = Value("account_id").toLongLong();
    if (!tsEntityParams) {
        tsEntityParams = new QWidget(pcPages);
        tsEntityParams->setObjectName(u"tsEntityParams"_qs);
        pcPages->addTab(tsEntityParams, u"Доп. параметры"_qs);
        FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FContainer);
        if (FEntityParams) {
            // An existing account loads its own parameter values by id; a new one has no id yet,
            // so the editor is loaded without one.
            if (id > 0)
                TEntityParamsEditor::Load(FEntityParams, id);
            else
                TEntityParamsEditor::Load(FEntityParams);
        }
        // The tab is needed as the parent for creating the editor, so it is added first and then
        // hidden if no editor came back.
        pcPages->setTabVisible(pcPages->indexOf(tsEntityParams), FEntityParams != nullptr);
    }
    // The pages of an account that exists already.
    if (id > 0 && !FInserting && !framePromises) {
        // The credit limit page depends on its container being in the database, so
        // frameCreditLimits can stay null and must be tested before use.
        if (CurrentDatabase()->FindContainer(u"zntrs_acc_qty_lmt"_qs)) {
            frameCreditLimits = new TframeZntrsAccQtyLmt(pcPages);
            pcPages->addTab(frameCreditLimits, u"Кредитный лимит"_qs);
        }
        framePromises = new TframeAccountPromises(pcPages);
        pcPages->addTab(framePromises, u"Обещанные платежи"_qs);
        if (NotificationPaneEnabled(TNotificationPaneKind::Account)) {
            tsNotifications = new QWidget(pcPages);
            tsNotifications->setObjectName(u"tsNotifications"_qs);
            pcPages->addTab(tsNotifications, u"Оповещения"_qs);
            // Made on the first visit; its writes wait for the card's commit.
            OnFirstVisit(pcPages, tsNotifications, [this, id] {
                frameNotifications = CreateNotificationPane(TNotificationPaneKind::Account,
                                                            {this, tsNotifications, FContainer, FRecord, id, QString()});
            });
        }
        // Both conditions are needed: the container has to exist and the user has to have the
        // right to view it.
        if (CurrentDatabase()->FindContainer(u"accounts_services_log"_qs)
            && TbvxPermissions::Allow(u"accounts_services_log"_qs, avView, QString(), true)) {
            auto *page = new QWidget(pcPages);
            page->setObjectName(u"tsAccountsServicesLog"_qs);
            frameAccountsServicesLog = new TframeAccountsServicesLog(page);
            TswDataFrame::PlaceOn(frameAccountsServicesLog, page);
            frameAccountsServicesLog->SetParentId(id);
            pcPages->addTab(page, u"Лог удаления привязок услуг к счету"_qs);
            GuardedCall([this] {
                frameAccountsServicesLog->Init();
                frameAccountsServicesLog->Open();
                frameAccountsServicesLog->Refresh();
            });
        }
        tsHistory = new QWidget(pcPages);
        tsHistory->setObjectName(u"tsHistory"_qs);
        auto *hv = new QVBoxLayout(tsHistory);
        hv->setContentsMargins(0, 0, 0, 0);
        // The page gets a tab only if the history frame could be made. Otherwise it is deleted
        // explicitly, since as a child of pcPages it would live on without a tab, and the pointer
        // is reset.
        if (CreateChangeInfoFrame(this, tsHistory, FContainer, FRecord, {}, QString(), true))
            pcPages->addTab(tsHistory, u"Протокол"_qs);
        else {
            delete tsHistory;
            tsHistory = nullptr;
        }
        // Setting the account id also reloads these pages, so it is done last, when the frames are
        // in their tabs.
        GuardedCall([this, id] {
            framePromises->SetParentId(id);
            if (frameCreditLimits)
                frameCreditLimits->SetAccountId(id);
        });
        // The pages with tables need more room; a card for a new account keeps the smaller size
        // from the constructor.
        resize(760, 460);
    }
    pcPages->setCurrentIndex(0);
}

// Brings the record and the controls in line with the chosen category. Preload calls it once and
// each choice by the user calls it again. The category goes into the record right away, not only
// in Save.
void TfrmClientAccount::UpdateCategoryControls()
{
    const QString cat = cmbCategory->currentData().toString();
    if (!cat.isEmpty())
        SetValue("account_cat", cat);
    sbDefault->setVisible(cat == u"D");
    sbDefault->setEnabled(cat == u"D");
    SuggestFreeContract(cat, false);
    // Limits belong to the accounts that pay for services.
    const bool limits = cat == u"D" || cat == u"S" || cat == u"W";
    pnlWireQty->setVisible(limits);
    // The panel holds both limits, so one of the two fields in the container is enough to show it.
    pnlWireValDur->setVisible(limits && (FContainer->FindField(u"val_limit"_qs) || FContainer->FindField(u"dur_limit"_qs)));
}

// Works in two modes. Automatically it acts only when a category "D" account is being inserted,
// contracts are required and none is selected; then it sets both the record and the box and stays
// silent if nothing is free. By the button it skips those conditions, changes just the box, which
// Save reads later, and tells the user when no contract is free.
bool TfrmClientAccount::SuggestFreeContract(const QString &ACategory, bool AByButton)
{
    const bool required = TClientLookups::UsingBalAccountNeedsContract() && ACategory == u"D";
    if (!((required && FInserting && cmbContract->currentData().isNull()) || AByButton))
        return false;
    const qint64 free = TAccountLedger::FreeContract(DB(), Value("client_id").toLongLong());
    if (!AByButton) {
        SetValue("contract_id", free > 0 ? QVariant(free) : QVariant());
        SelectData(cmbContract, free > 0 ? QVariant(free) : QVariant());
        return true;
    }
    if (free > 0) {
        SelectData(cmbContract, free);
        return true;
    }
    InformationDlg(this, u"Не найдено свободных договоров"_qs, {bvx_mbOK});
    return false;
}

// The button works as a toggle: pressing it puts a free contract into the box, releasing it brings
// back the earlier choice. With contract 12 selected and 15 free, the first click shows 15 and the
// second shows 12 again.
void TfrmClientAccount::sbDefaultClick(bool ADown)
{
    if (ADown) {
        // -1 stands for "no contract was selected", so that releasing the button can restore the
        // empty item.
        FContractBeforeDefault = cmbContract->currentData().isNull() ? -1 : cmbContract->currentData().toLongLong();
        // When no contract is free the button springs back. setChecked() doesn't emit clicked, so
        // this handler isn't entered again and the selection stays as it was.
        if (!SuggestFreeContract(cmbCategory->currentData().toString(), true))
            sbDefault->setChecked(false);
        return;
    }
    SelectData(cmbContract, FContractBeforeDefault < 0 ? QVariant() : QVariant(FContractBeforeDefault));
}

// Checks the limits and the contract first, then copies the controls into the record, and only
// then posts in a transaction. A failed check throws before the copying starts. The exception
// passes to SaveGuarded in done(), which keeps the card open.
void TfrmClientAccount::Save()
{
    const QString limit = edQtyLimit->text().trimmed();
    QVariant limitValue;
    // An empty edit leaves limitValue null, meaning no credit limit; only text that was entered
    // has to be a valid amount.
    if (!limit.isEmpty())
        limitValue = AmountOrThrow(limit, u"Ограничение по стоимости должно быть числом"_qs);
    const QString cat = cmbCategory->currentData().toString();
    // The same condition as in SuggestFreeContract, but applied to existing accounts too: a
    // category "D" account can't be saved without a contract while contracts are required. The
    // focus moves first, so the user lands on the empty box.
    if (TClientLookups::UsingBalAccountNeedsContract() && cat == u"D" && cmbContract->currentData().isNull()) {
        cmbContract->setFocus();
        throw EbvxException(u"Поле \"Договор\" должно быть заполнено"_qs);
    }
    // The traffic and duration limits in their units; an empty edit is no limit, not 0.
    const auto limitOf = [](QLineEdit *E, QComboBox *U, TUpdUnitsType T, const QString &Error) {
        const QString t = E->text().trimmed().replace(u',', u'.');
        if (t.isEmpty())
            return QVariant();
        bool ok = false;
        const double x = t.toDouble(&ok);
        // A negative number is refused with the same message as text that isn't a number; 0 is
        // accepted and is a real limit, unlike an empty edit.
        if (!ok || x < 0)
            throw EbvxException(Error);
        return TBvxUnitsUpdater::Stored(x, U->currentIndex(), T);
    };
    // The edits are read again here, so the result doesn't depend on editingFinished having fired.
    // Both are converted before the first SetValue, so an error in the second leaves nothing half
    // copied.
    const QVariant valLimit = limitOf(edLimVal, cbValUnits, uutValue, u"Ограничение по трафику должно быть числом"_qs);
    const QVariant durLimit = limitOf(edLimDur, cbDurUnits, uutDuration, u"Ограничение по длительности должно быть числом"_qs);
    SetValue("name", NullIfEmpty(edName->text()));
    SetValue("remark", NullIfEmpty(edRemark->text()));
    SetValue("account_cat", cmbCategory->currentData());
    SetValue("currency", cmbCurrency->currentData());
    SetValue("qty_limit", limitValue);
    for (const auto &[field, v] : {std::pair{u"val_limit", valLimit}, std::pair{u"dur_limit", durLimit}})
        if (TbuField *f = FContainer->FindField(field)) {
            if (v.isNull())
                f->SetAsVariant(FRecord, QVariant());
            else
                f->SetAsFloat(FRecord, v.toDouble());
        }
    SetValue("contract_id", cmbContract->currentData());
    SetValue("oper_code", cmbOperator->currentData());
    SetValue("skip_ra_this_month", cbAccountBalanceType->currentData());
    SetValue("account_type", cbAccountType->currentData());
    SetValue("company_id", cbCompany->currentData());
    SetValue("company_info_id", cbCompanyInfo->currentData());
    // Check boxes are stored as the numbers 1 and 0, so an unchecked box is written as 0 and not
    // as null.
    SetValue("chk_balance", chkChkBalance->isChecked() ? 1 : 0);
    SetValue("lock_all_accounts", chbLockAllAccounts->isChecked() ? 1 : 0);
    // The units are a habit of the user and not part of the account: they are saved ahead of the
    // transaction and stay saved even if posting fails.
    if (TGlobalConfig *cfg = GlobalConfig()) {
        cfg->WriteInteger(kCardSection, u"val_units"_qs, cbValUnits->currentIndex());
        cfg->WriteInteger(kCardSection, u"dur_units"_qs, cbDurUnits->currentIndex());
    }
    // Comes before the question and the transaction, so an exception from this check leaves no
    // question asked and no database change to undo.
    TEntityParamsEditor::Check(FEntityParams);
    const qint64 id = Value("account_id").toLongLong();
    bool dropLinks = false;
    // Asked only for an existing account, when the global parameter is 1 and the contract differs
    // from the one on opening. Clearing contract 12 counts as a change, since 12 is compared with
    // 0. Cancel here only keeps the links; the account is saved all the same.
    if (!FInserting && id > 0 && TbvxGlobalParams::GetInteger(u"ask_dlt_srv_lnk_aft_chg_ac_cntr"_qs, 0) == 1
        && FOrigContractId != cmbContract->currentData().toLongLong())
        dropLinks = ConfirmationDlg(this, u"Удалить старые привязки услуг к балансовому счету (при смене договора)?"_qs,
                                    {bvx_mbOK, bvx_mbCancel})
                    == mrOk;
    // The links and the account in one transaction, or neither.
    TbuDBConnection *db = DB();
    try {
        if (dropLinks)
            TAccountLedger::DropServiceLinks(db, id);
        // The posted record replaces the old one, because the account id needed for the parameters
        // just below is read from it; a new account had none before posting.
        FRecord = FContainer->UserPost();
        // The parameters of the posted row, under the same commit.
        if (FEntityParams)
            TEntityParamsEditor::Save(FEntityParams, Value("account_id").toLongLong(), false);
        db->Commit();
    } catch (...) {
        // The exception may arrive when no transaction is open, so the rollback is conditional.
        // Throwing again is essential: otherwise done() would take the save as successful and
        // close the card.
        if (db->InTransaction())
            db->Rollback();
        throw;
    }
}

// All ways of closing the dialog pass through here. OK saves first and returns without closing if
// that fails, so the input isn't lost; Cancel skips Save.
void TfrmClientAccount::done(int R)
{
    if (R == QDialog::Accepted && !SaveGuarded([this] { Save(); }))
        return;
    QDialog::done(R);
}

// ================================================================ start balance

TfrmSetStartAccountBalance::TfrmSetStartAccountBalance(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(u"frmSetStartAccountBalance"_qs);
    setWindowTitle(u"Установка начального баланса"_qs);
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    edQty = new QLineEdit(this);
    edQty->setObjectName(u"edQty"_qs);
    edDate = new QDateEdit(this);
    edDate->setObjectName(u"edDate"_qs);
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(u"dd.MM.yyyy"_qs);
    // The work day is only the starting value; Preload replaces it when the account already has a
    // start balance with a date.
    edDate->setDate(WorkDay());
    f->addRow(u"Начальная сумма:"_qs, edQty);
    f->addRow(u"Дата:"_qs, edDate);
    v->addLayout(f);
    OkCancel(this, v);
}

// Has to be called before the dialog is accepted, because Save writes to the account remembered
// here.
void TfrmSetStartAccountBalance::Preload(qint64 AAccountId)
{
    FAccountID = AAccountId;
    const TAccountLedger::TStartBalance b = TAccountLedger::StartBalance(DB(), AAccountId);
    edQty->setText(b.Amount);
    // An account without a start balance date gives an invalid QDate; the work day set by the
    // constructor then stays.
    if (b.Date.isValid())
        edDate->setDate(b.Date);
}

void TfrmSetStartAccountBalance::Save()
{
    // The amount stays text from the edit to the ledger and isn't turned into a double here, so no
    // binary rounding gets in. Bad input throws, and done() leaves the dialog open.
    const QString amount = AmountOrThrow(edQty->text(), u"Укажите начальную сумму"_qs);
    TAccountLedger::SetStartBalance(DB(), FAccountID, amount, edDate->date());
}

void TfrmSetStartAccountBalance::done(int R)
{
    if (R == QDialog::Accepted && !SaveGuarded([this] { Save(); }))
        return;
    QDialog::done(R);
}

// ================================================================ manual charge

TfrmSetCharge::TfrmSetCharge(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(u"frmSetCharge"_qs);
    setWindowTitle(u"Начисление"_qs);
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    edSumm = new QLineEdit(this);
    edSumm->setObjectName(u"edSumm"_qs);
    // Placeholder until Preload puts the account's currency next to the sum.
    lblCurrV = new QLabel(u"<>"_qs, this);
    lblCurrV->setObjectName(u"lblCurrV"_qs);
    auto *sum = new QHBoxLayout;
    sum->addWidget(edSumm, 1);
    sum->addWidget(lblCurrV);
    lblPrompt = new QLabel(u"(С плюсом - пополнение, с минусом - снятие)"_qs, this);
    lblPrompt->setObjectName(u"lblPrompt"_qs);
    QPalette pal = lblPrompt->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    lblPrompt->setPalette(pal);
    edDate = new QDateTimeEdit(this);
    edDate->setObjectName(u"edDate"_qs);
    edDate->setDisplayFormat(u"dd/MM/yyyy hh:mm:ss"_qs);
    // The edit also has a time of day, so the work day is combined with the current time instead
    // of midnight.
    edDate->setDateTime(QDateTime(WorkDay(), QTime::currentTime()));
    edRemark = new QPlainTextEdit(this);
    edRemark->setObjectName(u"edRemark"_qs);
    edRemark->setFixedHeight(60);
    f->addRow(u"Сумма:"_qs, sum);
    f->addRow(QString(), lblPrompt);
    f->addRow(u"Дата:"_qs, edDate);
    f->addRow(u"Примечание:"_qs, edRemark);
    v->addLayout(f);
    OkCancel(this, v);
}

void TfrmSetCharge::Preload(qint64 AAccountId, const QString &ACurrency)
{
    FAccountID = AAccountId;
    FCurrency = ACurrency;
    lblCurrV->setText(ACurrency);
}

// A charge needs both a valid sum and a remark that isn't blank; either one missing throws before
// the ledger is called. As the prompt says, the sign gives the direction: 50 adds to the account
// and -50 takes from it.
void TfrmSetCharge::Save()
{
    const QString amount = AmountOrThrow(edSumm->text(), u"Укажите сумму начисления"_qs);
    if (edRemark->toPlainText().trimmed().isEmpty())
        throw EbvxException(u"Укажите примечание к начислению"_qs);
    TAccountLedger::SetCharge(DB(), FAccountID, amount, edDate->dateTime(), edRemark->toPlainText().trimmed());
}

void TfrmSetCharge::done(int R)
{
    if (R == QDialog::Accepted && !SaveGuarded([this] { Save(); }))
        return;
    QDialog::done(R);
}

// ================================================================ links with services

TfrmLinkAccountServices::TfrmLinkAccountServices(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(u"frmLinkAccountServices"_qs);
    setWindowTitle(u"Связать счёт с услугами"_qs);
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(u"Услуги клиента, оплачиваемые со счёта:"_qs, this));
    lstServices = new QListWidget(this);
    lstServices->setObjectName(u"lstServices"_qs);
    v->addWidget(lstServices, 1);
    OkCancel(this, v);
    resize(480, 320);
}

// Shows the client's services with the linked ones checked and their priority added to the text.
// The list is cleared first, so a second call doesn't double the rows.
void TfrmLinkAccountServices::Preload(qint64 AAccountId)
{
    FAccountID = AAccountId;
    lstServices->clear();
    for (const TAccountLedger::TServiceLink &l : TAccountLedger::ClientServices(DB(), AAccountId)) {
        // Passing lstServices to the constructor appends the item and gives the list ownership of
        // it, so nothing has to be deleted here.
        auto *item = new QListWidgetItem(l.Linked ? u"%1   (приоритет %2)"_qs.arg(l.Name).arg(l.Priority) : l.Name, lstServices);
        // The id travels with the item, because the visible text may contain the priority and
        // can't serve to identify the service.
        item->setData(Qt::UserRole, l.ServiceId);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(l.Linked ? Qt::Checked : Qt::Unchecked);
    }
}

// Hands over the complete set of checked services, not the changes. If services 4 and 7 were
// linked and the user unchecks 4 and checks 9, the ids are 7 and 9, and 4 is known only by its
// absence. With nothing checked the list is empty and the call is still made.
void TfrmLinkAccountServices::Save()
{
    QList<qint64> ids;
    for (int i = 0; i < lstServices->count(); ++i)
        if (lstServices->item(i)->checkState() == Qt::Checked)
            ids << lstServices->item(i)->data(Qt::UserRole).toLongLong();
    TAccountLedger::LinkServices(DB(), FAccountID, ids);
}

void TfrmLinkAccountServices::done(int R)
{
    if (R == QDialog::Accepted && !SaveGuarded([this] { Save(); }))
        return;
    QDialog::done(R);
}
