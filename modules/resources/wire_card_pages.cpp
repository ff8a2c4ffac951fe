// The resource card's pages, choice lists, account and payment, and dependent resources (see wire_card.h).
#include "resources/wire_card.h"

#include "resources/hardware_scripts_form.h"
#include "contracts/lock_history.h"
#include "contracts/serv_wire_links.h"
#include "packages/tariff_options.h"
#include "clientcard/web_users.h"
#include "accounts/wire_payments.h"

#include "accounts/select_account.h"
#include "resources/wire_picker.h"
#include "resources/wire_search.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/custom_params.h"
#include "parameters/entity_params.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "ui/data_module.h"
#include "ui/field_editors.h"
#include "ui/input_checks.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

#include "resources/wire_card_parts.h"

using namespace wirecard;

// Every page starts as a hidden tab. SetupPages later shows those that suit the record and the
// connection, so a page added here stays invisible until SetupPages turns it on.
void TfrmClientWire::BuildPages()
{
    // P is a reference to the member pointer, so the call fills the member itself. A null Before
    // appends the tab at the end. Several calls with the same Before keep their call order,
    // because each new tab goes directly in front of it: classifiers, parameters, PIN and locks
    // end up in that order before tsDependedWires.
    auto page = [this](QWidget *&P, const char *Name, const QString &Caption, QWidget *Before) {
        P = new QWidget;
        P->setObjectName(QString::fromLatin1(Name));
        auto *l = new QVBoxLayout(P);
        l->setContentsMargins(0, 0, 0, 0);
        const int i = Before ? PageControl->insertTab(PageControl->indexOf(Before), P, Caption)
                             : PageControl->addTab(P, Caption);
        PageControl->setTabVisible(i, false);
    };
    page(tsClassifiers, "tsClassifiers", QStringLiteral("Классификатор"), tsDependedWires);
    page(tsEntityParams, "tsEntityParams", QStringLiteral("Доп. параметры"), tsDependedWires);
    {
        // The editor fills the page; the option of a new batch sits below it.
        auto *host = new QWidget(tsEntityParams);
        host->setObjectName(QStringLiteral("pnlEntityParams"));
        tsEntityParams->layout()->addWidget(host);
        // The cast relies on the page lambda having given the page a QVBoxLayout. Stretch 1 gives
        // the host the spare height, so the check box added next stays at its own height below it.
        static_cast<QVBoxLayout *>(tsEntityParams->layout())->setStretchFactor(host, 1);
        chbParamsToAll = new QCheckBox(QStringLiteral("Применить ко всем создаваемым ресурсам"), tsEntityParams);
        chbParamsToAll->setObjectName(QStringLiteral("chbParamsToAll"));
        chbParamsToAll->setStyleSheet(QStringLiteral("color: blue; font-weight: bold"));
        tsEntityParams->layout()->addWidget(chbParamsToAll);
    }
    page(tsPinCardInfo, "tsPinCardInfo", QStringLiteral("Параметры pin-карты"), tsDependedWires);
    {
        auto *f = new QFormLayout;
        lbExpiredPeriod = Bold(QStringLiteral("--"));
        lbExpiredPeriod->setObjectName(QStringLiteral("lbExpiredPeriod"));
        lbExpiredQty = Bold(QStringLiteral("--"));
        lbExpiredQty->setObjectName(QStringLiteral("lbExpiredQty"));
        f->addRow(QStringLiteral("Период действия:"), lbExpiredPeriod);
        f->addRow(QStringLiteral("Количество периодов:"), lbExpiredQty);
        f->setContentsMargins(8, 8, 8, 8);
        static_cast<QVBoxLayout *>(tsPinCardInfo->layout())->addLayout(f);
        static_cast<QVBoxLayout *>(tsPinCardInfo->layout())->addStretch(1);
    }
    page(tsLocks, "tsLocks", QStringLiteral("Блокировки"), tsDependedWires);
    frameSrvWireLockHistory1 = new TframeSrvWireLockHistory(tsLocks);
    tsLocks->layout()->addWidget(frameSrvWireLockHistory1);
    page(tsServiceClientWires, "tsServiceClientWires", QStringLiteral("Связь с услугами"), tsAccount);
    frameServiceClientWires1 = new TframeServiceClientWires(this);
    tsServiceClientWires->layout()->addWidget(frameServiceClientWires1);
    page(tsTarPackOptions, "tsTarPackOptions", QStringLiteral("Тарифные опции"), tsAccount);
    frameClientWirePackOptions1 = new TframeClientWirePackOptions(this);
    tsTarPackOptions->layout()->addWidget(frameClientWirePackOptions1);
    page(tsWwwUsers, "tsWwwUsers", QStringLiteral("Web-пользователи"), nullptr);
    {
        auto *host = new QWidget(tsWwwUsers);
        tsWwwUsers->layout()->addWidget(host);
        frameWWWUsers = new TframeWWWUsers(this);
        TswDataFrame::PlaceOn(frameWWWUsers, host);
        frameWWWUsers->SetAutoOptions({});
        frameWWWUsers->FInHostTransaction = true;
    }
    page(tsHistory, "tsHistory", QStringLiteral("Протокол"), nullptr);
    page(tsParamsHistory, "tsParamsHistory", QStringLiteral("Протокол доп. параметров"), nullptr);
}

// Decides which pages this record gets and loads some of them. The PIN and lock pages are settled
// before the connection test, so they work without the data module. The others come after it and
// stay hidden when the test fails.
void TfrmClientWire::SetupPages()
{
    auto show = [this](QWidget *P, bool V) { PageControl->setTabVisible(PageControl->indexOf(P), V); };
    // The pages write through the data module; in one unit of work with the card only on its connection.
    TbuDatabase *db = ParamsDatabase();
    // A missing data module and one on another connection both give false. The method then returns
    // early, before the classifier and parameter editors are created.
    FPagesHere = db && db->DBConnection() == FDB;
    // Id 0 means that the resource does not exist yet. The classifier and parameter editors are
    // both started with it for a new batch.
    const qint64 id = FInserting ? 0 : FRecord.WireId;
    // The PIN page reads the creation log of the resource.
    const bool pin = !FInserting && FCanGenPincode == 1;
    show(tsPinCardInfo, pin);
    // The labels keep the "--" from BuildPages when there is no log id, when the log has no entry,
    // or when a single value in the entry is null.
    if (pin && FRecord.GenLogId > 0) {
        if (const std::optional<TWireGenExpiry> e = Db().GenExpiry(FRecord.GenLogId)) {
            lbExpiredPeriod->setText(e->Period.value_or(QStringLiteral("--")));
            lbExpiredQty->setText(e->Qty.value_or(QStringLiteral("--")));
        }
    }
    show(tsLocks, !FInserting);
    if (!FPagesHere)
        return;
    TbuDataContainer *wires = db->FindContainer(_WireTableName);
    FClassifier = TClassifierLinksEditor::CreateFrameForClientWire(this, tsClassifiers, id);
    show(tsClassifiers, TClassifierLinksEditor::Init(FClassifier.get()));
    FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams->findChild<QWidget *>(u"pnlEntityParams"_qs),
                                                          wires);
    show(tsEntityParams, FEntityParams != nullptr);
    // Only the first character of the class is used as the filter, and at(0) needs a string that
    // is not empty.
    if (!_ServiceClass.isEmpty())
        TEntityParamsEditor::FilterByServiceClass(FEntityParams, _ServiceClass.at(0));
    TEntityParamsEditor::Load(FEntityParams, id);
    chbParamsToAll->setVisible(FInserting);
    // In use: the program's container where it has one, else the table in the schema.
    auto inUse = [this, db](const QString &Name) {
        if (TbuDataContainer *c = db->FindContainer(Name))
            return !c->IsIgnored();
        return Db().TableExists(Name);
    };
    // A free resource has group 0 and so gets no page of service links. A new resource in a group
    // does get one, unlike the options page below, which needs an existing resource.
    show(tsServiceClientWires, inUse(u"service_client_wires"_qs) && FRecord.ServiceGroupId > 0);
    show(tsTarPackOptions, !FInserting && inUse(u"client_wire_opt_packages"_qs));
    const bool web = !FInserting && TframeWWWUsers::Enabled();
    show(tsWwwUsers, web);
    if (web) {
        frameWWWUsers->Preload(wuByWire, FRecord.WireId);
        frameWWWUsers->Init();
        frameWWWUsers->Open();
    }
    // Both change logs are looked up by the resource id, so they exist only while editing. A frame
    // that could not be created leaves its tab hidden.
    if (!FInserting && wires) {
        FHistory = CreateChangeInfoFrame(this, tsHistory, wires, nullptr, {}, QString::number(FRecord.WireId), true);
        show(tsHistory, FHistory != nullptr);
        FParamsHistory = CreateParamsChangeInfoFrame(this, tsParamsHistory, db->FindContainer(u"client_wire_params"_qs),
                                                     QString::number(FRecord.WireId), true);
        show(tsParamsHistory, FParamsHistory != nullptr);
    }
}

// Loads the locks, links and options when their page is first shown, not when the card opens.
// Locks and options load once, guarded by their flags, while the links are closed and loaded again
// on each visit.
void TfrmClientWire::PageControlChange()
{
    QWidget *p = PageControl->currentWidget();
    if (p == tsLocks && !FLocksOpened && !FInserting) {
        // Once; the lock rows it edits wait for the card's commit.
        FLocksOpened = true;
        frameSrvWireLockHistory1->PreInit(FDB, 'w', {TLockObject{FRecord.WireId, FRecord.Name}}, false);
        frameSrvWireLockHistory1->Refresh();
    } else if (p == tsServiceClientWires) {
        TframeServiceClientWires *f = frameServiceClientWires1;
        if (f->DataLoaded())
            f->Close();
        if (!f->Initialized())
            f->Init();
        // The frame gets 0 as the resource while inserting. SavePages later hands it the ids that
        // were created.
        f->Preload(FRecord.ServiceGroupId, scwmByWire, FInserting ? 0 : FRecord.WireId);
        f->Open();
    } else if (p == tsTarPackOptions && !FOptionsOpened) {
        FOptionsOpened = true;
        // With auto commit off, the option rows do not get committed on their own while the card
        // is still open.
        frameClientWirePackOptions1->SetAutoCommit(false);
        frameClientWirePackOptions1->Init();
        frameClientWirePackOptions1->SetWireID(FRecord.WireId);
        frameClientWirePackOptions1->Open();
    }
}

// Classifiers are checked before parameters, and the first failure ends the check. The page at
// fault is brought to the front, then the same exception is thrown on, so the caller still has the
// original message and can stop the save.
void TfrmClientWire::CheckPages()
{
    try {
        TClassifierLinksEditor::Check(FClassifier.get());
    } catch (...) {
        PageControl->setCurrentWidget(tsClassifiers);
        throw;
    }
    try {
        TEntityParamsEditor::Check(FEntityParams);
    } catch (...) {
        PageControl->setCurrentWidget(tsEntityParams);
        throw;
    }
}

// Writes the classifiers, custom parameters and service links. For a new batch NewWireIds and
// FirstRecord must already be filled, since the rows are attached to those ids.
void TfrmClientWire::SavePages()
{
    // Inside the card's unit of work: its one commit covers these rows.
    const bool links = PageControl->isTabVisible(PageControl->indexOf(tsServiceClientWires))
                       && frameServiceClientWires1->DataLoaded();
    // Example: NewWireIds is 11, 12, 13, FirstRecord is 11 and the box is not ticked. Links and
    // classifiers go to all three resources, and custom parameters to 11 only. With the box
    // ticked, the parameters go to all three as well.
    if (FInserting) {
        if (links)
            frameServiceClientWires1->SaveForIdList(NewWireIds, false);
        TClassifierLinksEditor::SaveChecksForIdList(FClassifier.get(), NewWireIds, false);
        // Unique parameters would clash on every resource: only the first gets them unless asked.
        if (chbParamsToAll->isChecked())
            TEntityParamsEditor::SaveForIdList(FEntityParams, NewWireIds, false);
        else if (FirstRecord > 0)
            TEntityParamsEditor::Save(FEntityParams, FirstRecord, false);
        return;
    }
    TClassifierLinksEditor::Save(FClassifier.get(), FRecord.WireId, false);
    TEntityParamsEditor::Save(FEntityParams, FRecord.WireId, false);
    if (links)
        frameServiceClientWires1->SaveValues(false, FRecord.WireId);
}

// Rebuilds the list for the record's company and tries to keep the previous choice.
void TfrmClientWire::FillCompanyInfo()
{
    const qint64 keep = FRecord.CompanyInfoId;
    // Clearing and filling a combo box emits change signals. They are blocked so that handlers do
    // not run on a half-filled list.
    const QSignalBlocker block(cbCompanyInfo);
    cbCompanyInfo->clear();
    cbCompanyInfo->addItem(QString(), QVariant());
    FillCombo(cbCompanyInfo, Db().CompanyInfos(FRecord.CompanyId));
    SetCombo(cbCompanyInfo, IntOrNull(keep));
    // The record takes back what the combo box really holds after the refill. The blank first item
    // carries a null value, which toLongLong turns into 0.
    FRecord.CompanyInfoId = cbCompanyInfo->currentData().toLongLong();
}

// Signals are blocked during the refill, so handlers on the combo box do not run from here. The
// lists that depend on the source are refreshed by cbSourceChange.
void TfrmClientWire::FillSources()
{
    const QSignalBlocker block(cbSource);
    cbSource->clear();
    FillCombo(cbSource, Db().Sources(_ServiceClass, FHideUnactiveSource, FRecord.SourceId));
    cbSource->setEnabled(cbSource->count() > 0);
}

// Start of the chain of dependent choices: the source gives the accepted types, these fill the
// type list, and cbWireTypeChange then refreshes states, subtypes, templates and the poll button.
// The cached type strings are cleared first, so nothing of the former source remains when none is
// chosen.
void TfrmClientWire::cbSourceChange()
{
    FValidWireTypes.clear();
    FProtocolWireTypes.clear();
    FProtocol.clear();
    const QVariant source = cbSource->currentData();
    if (!source.isNull()) {
        const TWireSourceTypes v = Db().SourceTypes(source);
        const QString classTypes = v.ClassTypes, protTypes = v.ProtocolTypes;
        FProtocol = v.Protocol;
        FProtocolWireTypes = protTypes;
        // Each character is one type code. The result is what the class and the protocol have in
        // common: "abc" with protocol "bcd" gives "bc". An empty protocol list sets no limit, so
        // "abc" stays whole.
        for (const QChar c : classTypes)
            if (protTypes.isEmpty() || protTypes.contains(c))
                FValidWireTypes += c;
    }
    FRecord.SourceId = source.isNull() ? 0 : source.toLongLong();
    // The accepted types.
    const QString current = cbWireType->currentData().toString();
    {
        // The handler must not run for each item added. It is called once at the end, when the
        // list is complete and the old choice has been restored.
        const QSignalBlocker block(cbWireType);
        cbWireType->clear();
        for (const TWireTypeChoice &t : Db().WireTypes()) {
            const QString code = t.Code;
            const bool noSource = t.CanNoSource;
            // Three cases, the first that fits wins: the types worked out from the source; for a
            // known service class, the group's types that can do without a source; otherwise any
            // type that can do without one. FValidWireTypes is also empty when a source is chosen
            // but its class and protocol share no type.
            bool ok;
            if (!FValidWireTypes.isEmpty())
                ok = FValidWireTypes.contains(code);
            else if (!_ServiceClass.isEmpty())
                ok = noSource && FServiceGroupWireTypes.contains(code);
            else
                ok = noSource;
            // This has an effect only when FValidWireTypes is empty, because its codes have
            // already passed the protocol's list.
            if (ok && !FProtocolWireTypes.isEmpty() && !FProtocolWireTypes.contains(code))
                ok = false;
            if (ok)
                cbWireType->addItem(t.Name, code);
        }
        SetCombo(cbWireType, current.isEmpty() ? QVariant() : QVariant(current));
        cbWireType->setEnabled(cbWireType->count() > 0);
    }
    // The dependent candidates are filtered by the source and its types, so a tree built earlier
    // no longer fits and has to be built again before use.
    FDepsBuilt = false;
    cbWireTypeChange();
}

void TfrmClientWire::cbWireTypeChange()
{
    // Set before the refills below, since FillStates and FillSubTypesAndTemplates both query by
    // FCurWireType.
    FCurWireType = cbWireType->currentData().toString().left(1);
    FillStates();
    FillSubTypesAndTemplates();
    // With no type chosen, the record keeps its last type and FCanGenPincode its last value.
    if (!FCurWireType.isEmpty()) {
        FCanGenPincode = Db().CanGenPincode(FCurWireType);
        FRecord.WireType = FCurWireType;
    }
    UpdateHardwAction();
}

void TfrmClientWire::FillStates()
{
    // Read before the list is cleared, so that the same state can be selected again if the new
    // type has it too.
    const QString current = cbState->currentData().toString();
    const QSignalBlocker block(cbState);
    cbState->clear();
    // A new resource starts only in an initial state.
    FillCombo(cbState, Db().States(FInserting, FCurWireType.isEmpty() ? u" "_qs : FCurWireType));
    SetCombo(cbState, current.isEmpty() ? QVariant() : QVariant(current));
    cbState->setEnabled(cbState->count() > 0);
    // The active mark follows the state that is selected after the refill. It is set here directly
    // because the combo box's signals are blocked.
    chbIsActive->setChecked(Db().StateIsActive(cbState->currentData()));
}

// Refills both optional lists for the current type and hides the row of a list that has nothing to
// offer.
void TfrmClientWire::FillSubTypesAndTemplates()
{
    {
        const QVariant current = cbWireSubType->currentData();
        const QSignalBlocker block(cbWireSubType);
        cbWireSubType->clear();
        // The blank item means "no subtype" and is there even when the query returns nothing. That
        // is why the visibility tests ask for a count above 1, not above 0.
        cbWireSubType->addItem(QString(), QVariant());
        FillCombo(cbWireSubType, Db().SubTypes(FCurWireType));
        // A choice already made in the combo box wins. The record's subtype is used only when
        // nothing is selected, as on the first fill of an existing resource.
        SetCombo(cbWireSubType, current.isNull() && FRecord.WireSubTypeId > 0 ? QVariant(FRecord.WireSubTypeId) : current);
        pnlWireSubType->setVisible(cbWireSubType->count() > 1);
    }
    {
        const QVariant current = cmbACLTemplate->currentData();
        const QSignalBlocker block(cmbACLTemplate);
        cmbACLTemplate->clear();
        cmbACLTemplate->addItem(QString(), QVariant());
        if (Db().UsesAclTemplates(FCurWireType))
            FillCombo(cmbACLTemplate, Db().AclTemplates(FRecord.SourceId));
        SetCombo(cmbACLTemplate, current);
        pnlACLTemplate->setVisible(cmbACLTemplate->count() > 1);
        // When only the blank item is left, the record must not keep a template id that the user
        // can no longer see or clear.
        if (cmbACLTemplate->count() <= 1)
            FRecord.AclTemplateId = 0;
    }
    // Hiding the panel alone would leave its form row in place, so the whole row is switched along
    // with it.
    FMainForm->setRowVisible(pnlWireSubType, cbWireSubType->count() > 1);
    FMainForm->setRowVisible(pnlACLTemplate, cmbACLTemplate->count() > 1);
}

// The hide-until date applies only to an existing resource that has an end date. The field and its
// clear button also need the box to be ticked.
void TfrmClientWire::UpdateHiddenUntil()
{
    const QDateTime end = EditValue(edEnd);
    const bool enabled = !FInserting && end.isValid();
    cbxHiddenUntil->setEnabled(enabled);
    if (!enabled) {
        // The box is cleared without a signal, so its handler does not run in the middle of this
        // update.
        const QSignalBlocker block(cbxHiddenUntil);
        cbxHiddenUntil->setChecked(false);
    }
    // Without an end date the value itself is removed. Unticking the box only disables the field
    // and leaves the date in it.
    if (!end.isValid())
        edHiddenUntil->SetValue(QVariant());
    edHiddenUntil->setEnabled(enabled && cbxHiddenUntil->isChecked());
    btnClearHiddenUntil->setEnabled(enabled && cbxHiddenUntil->isChecked());
}

void TfrmClientWire::ShowPrevWire()
{
    // The picker is given FValidWireTypes as its filter, so choosing makes sense only when that
    // list has something in it.
    btnSelPrevWire->setEnabled(!FValidWireTypes.isEmpty());
    btnDelPrevWire->setEnabled(FRecord.PrevWireId > 0);
    if (FRecord.PrevWireId <= 0) {
        lbPrevWire->setText(QStringLiteral("-"));
        lbPrevWire->setToolTip(QString());
        return;
    }
    const QList<TClientWireRow> rows =
        LoadClientWireRows(FDB, QStringLiteral("cw.wire_id = :1"), QVariantList{FRecord.PrevWireId});
    // The id points to a resource that was not loaded. The record keeps the id, and the delete
    // button stays enabled so that the user can drop it.
    if (rows.isEmpty()) {
        lbPrevWire->setText(QStringLiteral("( Ресурс не найден )"));
        return;
    }
    const TClientWireRow &w = rows.first();
    lbPrevWire->setText(w.Name + (w.SourceName.isEmpty() ? QString() : u" ["_qs + w.SourceName + u']'));
    QString hint = QStringLiteral("Ресурс: ") + w.Name;
    if (!w.SourceName.isEmpty())
        hint += QStringLiteral("\nИсточник: ") + w.SourceName;
    // A period with an end reads "01.02.2024 - 31.03.2024". An open one shows the start date
    // alone.
    hint += QStringLiteral("\nПериод: ") + w.BeginDt.toString(u"dd.MM.yyyy"_qs);
    if (w.EndDt.isValid())
        hint += u" - "_qs + w.EndDt.toString(u"dd.MM.yyyy"_qs);
    lbPrevWire->setToolTip(hint);
}

void TfrmClientWire::SelectAccount(int Tag)
{
    const qint64 client = FRecord.ClientId > 0 ? FRecord.ClientId : _ClientID;
    // The chooser works on a local copy. The record changes only when the choice was confirmed and
    // the account is a different one, so a cancel leaves everything as it was.
    qint64 account = FRecord.AccountId;
    const bool chosen = OnSelectAccount ? OnSelectAccount(this, client, account, Tag)
                                        : SelectWireAccount(this, client, account,
                                                            Tag == 1 ? samFilterByClient : samSelectClient);
    if (chosen && account != FRecord.AccountId) {
        FRecord.AccountId = account;
        ShowAccount();
    }
}

void TfrmClientWire::ShowAccount()
{
    btnClearAccount->setEnabled(FRecord.AccountId > 0);
    // The current client's accounts need a client.
    btnSelectAccountCur->setEnabled((FRecord.ClientId > 0 ? FRecord.ClientId : _ClientID) > 0);
    // All labels go back to a dash and plain bold first. The early returns below then leave no
    // data of the previous account, nor its red balance.
    for (QLabel *l : {lbAccClient, lbAccName, lbAccBalance, lbAccWires}) {
        l->setText(QStringLiteral("-"));
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    }
    const bool canPay = FRecord.AccountId > 0 && CanAddWirePayment();
    if (auto *f = qobject_cast<QFormLayout *>(tsAccount->layout()))
        f->setRowVisible(tsAccount->findChild<QHBoxLayout *>(QStringLiteral("layPayment")), canPay);
    edPayment->setVisible(canPay);
    btnAddPayment->setVisible(canPay);
    // acMakePaymentExecute reads the account from this property, so a payment goes to the account
    // shown here. When paying is not possible the value is null, which is read back as 0 and
    // refused.
    edPayment->setProperty("account_id", canPay ? QVariant(FRecord.AccountId) : QVariant());
    if (!canPay)
        FPayments->hide();
    if (FRecord.AccountId <= 0)
        return;
    const std::optional<TWireAccountInfo> a = Db().AccountInfo(FRecord.AccountId);
    if (!a) {
        lbAccClient->setText(QStringLiteral("(счет %1 не найден)").arg(FRecord.AccountId));
        return;
    }
    lbAccClient->setText(a->Client);
    lbAccName->setText(a->Name);
    const QString balance = a->Balance;
    lbAccBalance->setText(balance + u' ' + a->Currency);
    // The balance arrives as text, so a debt is recognised by its leading minus: "-150.00" turns
    // red, "0.00" keeps the normal colour.
    if (balance.startsWith(u'-'))
        lbAccBalance->setStyleSheet(QStringLiteral("font-weight: bold; color: red;"));
    lbAccWires->setText(a->Wires);
}

void TfrmClientWire::BAddPaymentClick()
{
    FPayments->show();
    FPayments->raise();
    FPayments->FocusAmount();
}

// Posts the amount to the account that ShowAccount stored on the edit field. The question comes
// only after the account and the amount have passed the check.
bool TfrmClientWire::acMakePaymentExecute()
{
    const qint64 account = edPayment->property("account_id").toLongLong();
    const QString amount = ReadPaymentAmount(edPayment->text());
    if (account <= 0 || amount.isEmpty())
        return false;
    if (ConfirmationDlg(this, QStringLiteral("Внести платеж на счет?"), {bvx_mbYes, bvx_mbNo}) != mrYes)
        return false;
    try {
        PostWirePayment(FDB, account, amount, FPayments->PayDate(), FPayments->Basis());
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        // The amount and the basis stay in their fields, so the user can try again without typing
        // them anew.
        return false;
    }
    // Emptied only after the posting succeeded. Another click on the button then finds no amount
    // and returns without posting the same payment twice.
    edPayment->clear();
    FPayments->SetBasis(QString());
    // The payment is already posted at this point. A failure to refresh the display is shown on
    // its own and does not change the result, which must still be true.
    try {
        ShowAccount();
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    return true;
}

void TfrmClientWire::acByTemplateExecute()
{
    TfrmTemplateInput dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QString text = memNames->toPlainText();
    // The missing line break is added so that the first new name does not run into the last old
    // one: "101" plus "102" must give two lines, not "101102".
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    memNames->setPlainText(text + dlg.Strings.join(u'\n'));
}

void TfrmClientWire::acClearExecute() { memNames->clear(); }

void TfrmClientWire::UpdateHardwAction()
{
    // The poll is started with a source and a type, so both must be chosen.
    btnHardw->setEnabled(!cbSource->currentData().isNull() && !cbWireType->currentData().toString().isEmpty());
}

void TfrmClientWire::acHardwExecute()
{
    // The method is public and can be called without the button, so the condition is worked out
    // afresh here before it is tested.
    UpdateHardwAction();
    if (!btnHardw->isEnabled())
        return;
    const QStringList names = PickPolledPorts(this, FDB, cbSource->currentData().toLongLong(),
                                              cbWireType->currentData().toString());
    if (names.isEmpty())
        return;
    QString text = memNames->toPlainText();
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    memNames->setPlainText(text + names.join(u'\n'));
}

void TfrmClientWire::acSelPrevWireExecute()
{
    TfrmSelectWire dlg(this);
    dlg._WireTypes = FValidWireTypes;
    dlg._WireID = FRecord.PrevWireId;
    dlg._ServiceGroupID = FRecord.ServiceGroupId;
    // For a resource in a group the picker gets the rows of that group. A free resource passes an
    // empty list.
    dlg._Container = FRecord.ServiceGroupId > 0
                         ? LoadClientWireRows(FDB, QStringLiteral("cw.service_group_id = :1"),
                                              QVariantList{FRecord.ServiceGroupId})
                         : QList<TClientWireRow>();
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Tested only while editing, as a new resource has no id to compare with. The exception leaves
    // before the record is touched, so the former choice stays.
    if (!FInserting && dlg._WireID == FRecord.WireId)
        throw EbvxException(QStringLiteral("Нельзя наследовать этот же ресурс"));
    FRecord.PrevWireId = dlg._WireID;
    ShowPrevWire();
}

void TfrmClientWire::btnClearParentClick()
{
    if (FInserting || FParWireId <= 0)
        return;
    // The link is removed by a database call at the click, not when the card is saved. It comes
    // first, so if it throws, the parent id and the field still show the link.
    Db().UnlinkFromParent(FRecord.WireId);
    FParWireId = 0;
    edWireParent->clear();
    DepsModified = true;
}

// Returns the ids of all rows in the tree, whether ticked or not, and includes rows hidden by the
// filter. It does not build the tree itself.
QList<qint64> TfrmClientWire::DependentCandidates() const
{
    QList<qint64> ids;
    for (int i = 0; i < vstDeps->topLevelItemCount(); ++i)
        ids << vstDeps->topLevelItem(i)->data(0, Qt::UserRole).toLongLong();
    return ids;
}

// Fills the tree with resources that may hang on this one and ticks those that already do. The
// flag is set at once, so with dependents disabled the empty tree also counts as built.
void TfrmClientWire::BuildDependents()
{
    FDepsBuilt = true;
    vstDeps->clear();
    FDepsRows.clear();
    if (_DisableDeps)
        return;
    if (!FInserting) {
        FDepsRows = Db().DependentsOf(FRecord.WireId);
    }
    QList<TClientWireRow> candidates;
    // For a free resource, or in the mode of all resources, only the present dependents are
    // listed, and a new one gets none. Otherwise the whole service group is offered.
    if (FIsFreeWire || ShowMode == cwAllWires) {
        if (!FDepsRows.isEmpty())
            candidates = LoadClientWireRows(FDB, u"cw.wire_id in ("_qs + WireIdListText(FDepsRows.values()) + u')');
    } else {
        candidates = LoadClientWireRows(FDB, QStringLiteral("cw.service_group_id = :1"),
                                        QVariantList{FRecord.ServiceGroupId});
    }
    // Links of the candidates: their parents, and whether they are parents themselves.
    QHash<qint64, QList<qint64>> parentsOf;
    QSet<qint64> parents;
    if (!candidates.isEmpty()) {
        QList<qint64> ids;
        for (const TClientWireRow &c : candidates)
            ids << c.WireId;
        for (const QPair<qint64, qint64> &l : Db().LinksOf(ids)) {
            // In each pair the first id is the dependent and the second its parent: (7, 3) means
            // that 7 hangs on 3.
            parentsOf[l.first] << l.second;
            parents.insert(l.second);
        }
    }
    const bool bySource = WireGlobalParam(FDB, QStringLiteral("filter_dep_wires_by_src_par_wire")).trimmed() == u"1"_qs;
    QSet<qint64> seen;
    const QSignalBlocker block(vstDeps);
    vstDeps->setSortingEnabled(false);
    for (const TClientWireRow &c : candidates) {
        // Leaves out the resource itself, repeated rows and those of the same type as this one.
        if ((!FInserting && c.WireId == FRecord.WireId) || seen.contains(c.WireId) || c.WireType == FCurWireType)
            continue;
        seen.insert(c.WireId);
        if (FIsFreeWire) {
            if (!FValidWireTypes.isEmpty() ? !FValidWireTypes.contains(c.WireType)
                                           : (!_ServiceClass.isEmpty() && !FServiceGroupWireTypes.contains(c.WireType)))
                continue;
        }
        // A candidate that hangs on another resource is not offered. If 7 has the parent 3, the
        // card of 3 lists it and the card of 5 does not. A new resource has no links yet, so any
        // parent rules a candidate out.
        if (parentsOf.contains(c.WireId) && (FInserting || !parentsOf.value(c.WireId).contains(FRecord.WireId)))
            continue;
        // A resource that has dependents of its own cannot become one, which keeps the links to a
        // single level.
        if (parents.contains(c.WireId))
            continue;
        if (bySource && FRecord.SourceId > 0 && c.SourceId != FRecord.SourceId)
            continue;
        auto *item = new QTreeWidgetItem(vstDeps, {c.Name, c.WireTypeName});
        // The id in column 0 is how the other methods recognise a row. Row positions change with
        // sorting and cannot serve for that.
        item->setData(0, Qt::UserRole, c.WireId);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, FDepsRows.contains(c.WireId) ? Qt::Checked : Qt::Unchecked);
    }
    vstDeps->setSortingEnabled(true);
    vstDeps->resizeColumnToContents(0);
    // New rows start visible, so the text already in the filter field has to be applied to them
    // again.
    ApplyDepsFilter();
}

void TfrmClientWire::ApplyDepsFilter()
{
    const QString text = edDepsFilter->text().trimmed();
    const bool filter = cbDepsMode->currentIndex() == 0;
    for (int i = 0; i < vstDeps->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vstDeps->topLevelItem(i);
        // Outside filter mode the condition is false for every row, so switching to search mode
        // brings the hidden rows back.
        item->setHidden(filter && !text.isEmpty() && !item->text(0).contains(text, Qt::CaseInsensitive));
    }
    if (!filter && !text.isEmpty()) {
        // With no current row the search starts from the top and finds the first match, not the
        // next one after the old focus.
        vstDeps->setCurrentItem(nullptr);
        FindDependent(true);
    }
}

bool TfrmClientWire::FindDependent(bool Forward)
{
    const QString text = edDepsFilter->text().trimmed();
    const int n = vstDeps->topLevelItemCount();
    QTreeWidgetItem *current = vstDeps->currentItem();
    // The start lies one step outside the list when no row is current. With 5 rows, forward starts
    // at -1 and tests row 0 first, backward starts at 5 and tests row 4 first.
    int at = current ? vstDeps->indexOfTopLevelItem(current) : (Forward ? -1 : n);
    // The step comes before the test, so the current row is never found again. From row 2 of 5,
    // forward tests 3 and 4 and then stops, without wrapping round. An empty text matches the next
    // visible row.
    for (at += Forward ? 1 : -1; at >= 0 && at < n; at += Forward ? 1 : -1) {
        QTreeWidgetItem *item = vstDeps->topLevelItem(at);
        if (!item->isHidden() && (text.isEmpty() || item->text(0).contains(text, Qt::CaseInsensitive))) {
            vstDeps->setCurrentItem(item);
            vstDeps->scrollToItem(item);
            return true;
        }
    }
    QApplication::beep();
    return false;
}

bool TfrmClientWire::CheckDependent(qint64 WireId, bool Checked)
{
    // The tree may not have been built yet, or a change of source may have made it outdated, so it
    // is built here when needed. Only the tick is changed.
    if (!FDepsBuilt)
        BuildDependents();
    for (int i = 0; i < vstDeps->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vstDeps->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toLongLong() == WireId) {
            item->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return false;
}
