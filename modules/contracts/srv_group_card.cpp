// The service group card (see the header).
#include "contracts/srv_group_card.h"
#include "contracts/address_card_fields.h"
#include "clientcard/client_templates.h"
#include "shell/notification_panes.h"
#include "tariffs/plan_group_stat.h"
#include "packages/srv_group_packages.h"
#include "packages/tariff_options.h"
#include "ui/card_save.h"

#include "clientcard/contact_person.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/data/client_lookups.h"
#include "contracts/outer_srv_groups.h"
#include "contracts/srv_group_create.h"
#include "contracts/srv_group_dialogs.h"
#include "contracts/data/srv_group_card_routines.h"
#include "clientcard/data/closed_resources.h"
#include "packages/srv_template_services.h"
#include "tariffs/tariff_methods.h"
#include "clientcard/web_users.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/container_database.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/entity_params.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/company_info_wrappers.h"
#include "ui/data_wrappers.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shows and saves the card of one service group. NewServiceGroupCard and EditServiceGroupCard put
// the container in insert or edit mode; the constructor takes the record from that edit, builds
// the controls and binds them, and the first showEvent loads values, rights and pages. On OK,
// DoClose runs SaveData, which checks first and then writes the record and its pages in one unit
// of work; on cancel the edit and the pending page writes are undone. FRecord holds the values
// being edited, FServiceGroupID keys the rows of the pages, and FOuterTransaction tells whether
// the commit belongs to the card.
TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

// A filtered lookup list asks its filter again, then the combo shows the new list.
void Refilter(TComboBoxWrapper *W)
{
    // A null wrapper is passed over. A list that isn't a filtered one is not asked again, only
    // shown anew.
    if (!W)
        return;
    if (auto *f = dynamic_cast<TbuCustomRecordsFilter *>(W->Records()))
        f->FullReindex();
    W->UpdateLookupRecords();
}

const QString kWillClosedChildsSG = QStringLiteral(
    "Будут закрыты все дочерние группы услуг и активные услуги\\ресурсы. \nПродолжить?");
const QString kUpdateSGConfirm = QStringLiteral(
    "Все услуги данной группы услуг (и дочерних) будут ссылаться на привязанные к ней тар. пакеты. \nПоэтому у "
    "всех услуг данной группы услуг (и дочерних) будут очищены ссылки на конкретный план.\nПродолжить?");

} // namespace

TfrmServiceGroup::TfrmServiceGroup(QWidget *AOwner, TbuDataContainer *AContainer, TbuDataContainer *AContractsContainer)
    : TswDataFormDialogPC(AOwner)
{
    TbuDatabase *db = CurrentDatabase();
    FContainer = AContainer ? AContainer : db->FindContainer(u"service_groups"_qs);
    FContractsContainer = AContractsContainer ? AContractsContainer : db->FindContainer(u"client_contracts"_qs);
    setObjectName(QStringLiteral("frmServiceGroup"));
    setWindowTitle(QStringLiteral("Группа услуг"));
    // A caller that has already begun an insert or edit keeps it; otherwise the card begins an
    // insert of its own.
    if (FContainer->UserEditMode() == uemNone)
        FContainer->UserInsert();
    FRecord = FContainer->UserNewRecord();
    FIsNew = FContainer->UserEditMode() == uemInsert;
    // The stored record an edit started from, null for a new group. SaveData compares the end date
    // with it, and the result falls back to it on cancel.
    FEditSource = FIsNew ? nullptr : FContainer->UserOrigRecord();
    FResultRecord = FEditSource;
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    // Noted before the card's own queries and writes: SaveData and RollbackPeopleWork end a
    // transaction only if none was open at this point.
    FOuterTransaction = Conn()->InTransaction() || Conn()->InWriteTransaction();

    // A missing contract is carried as 0. The call below fills both the client id and the list of
    // allowed classes, which the class filter uses later.
    TbuField *contract = FContainer->FieldByName(u"contract_id"_qs);
    FContractId = contract->IsNull(FRecord) ? 0 : contract->AsInt64(FRecord);
    const TSrvGroupCardRoutines routines(Conn());
    routines.ContractClient(FContractId, FClientId, FValidServiceClasses);
    FTypeClasses = routines.TypeClasses();
    FZoneClasses = routines.ZoneClasses();
    IsReadOnly = !TbvxPermissions::Allow(FContainer, avEdit, QString(), true);
    FZoneGroupsForPhons = TbvxGlobalParams::GetBoolean(u"use_zone_groups_for_ph_codes"_qs, false);

    BuildUi();
    // Without the right to see the period the begin date may stay empty while the card lives.
    TbuField *begin = FContainer->FieldByName(u"begin_dt"_qs);
    if (!TbvxPermissions::Allow(u"service_groups.$period"_qs, avView, QString(), false) && begin->Options().testFlag(ffuRequired)) {
        // The flag belongs to the container's field, not to this card, so every user of the
        // container sees it cleared until the destructor puts it back.
        begin->SetOptions(begin->Options() & ~TbuFieldOptions(ffuRequired));
        FPeriodRequiredCleared = true;
    }
    TbuField *id = FContainer->FieldByName(u"service_group_id"_qs);
    // The id is drawn now and not on saving, because the packages, parameters and other pages key
    // their rows by it while the group itself isn't stored yet. A null and a 0 both count as no
    // id.
    if (id->IsNull(FRecord) || id->AsInt64(FRecord) == 0)
        id->SetAsVariant(FRecord, Conn()->GetNextSequence(u"service_groups_seq"_qs));
    FServiceGroupID = id->AsInt64(FRecord);
    // Needs the controls of BuildUi and the record, so it comes last.
    CreateBindings();
}

// Puts the required flag back only if this card cleared it, so a field that wasn't required stays
// as it was. The container must outlive the card.
TfrmServiceGroup::~TfrmServiceGroup()
{
    if (FPeriodRequiredCleared) {
        TbuField *begin = FContainer->FieldByName(u"begin_dt"_qs);
        begin->SetOptions(begin->Options() | ffuRequired);
    }
}

void TfrmServiceGroup::BuildUi()
{
    auto *v = static_cast<QVBoxLayout *>(tsMain->layout());
    // Each group of fields has a panel of its own so that it can be hidden or disabled as a whole.
    // The shared minimum width of the first column lines the labels up across panels.
    auto panel = [&](const char *name) {
        auto *p = new QWidget(tsMain);
        p->setObjectName(QString::fromLatin1(name));
        auto *g = new QGridLayout(p);
        g->setContentsMargins(8, 2, 8, 2);
        g->setHorizontalSpacing(8);
        g->setColumnMinimumWidth(0, 150);
        g->setColumnStretch(1, 1);
        v->addWidget(p);
        return p;
    };
    auto label = [&](QWidget *p, const char *name) {
        auto *l = new QLabel(p);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto combo = [&](QWidget *p, const char *name) {
        auto *c = new QComboBox(p);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(280);
        return c;
    };
    // An empty QGridLayout already reports one row, so the first pair lands in row 1 and the next
    // in row 2; row 0 stays empty and takes no room. The label is left without text here and is
    // later found by its name.
    auto row = [&](QWidget *p, const char *lbl, QWidget *w) {
        auto *g = static_cast<QGridLayout *>(p->layout());
        const int r = g->rowCount();
        g->addWidget(label(p, lbl), r, 0);
        g->addWidget(w, r, 1);
    };
    auto tool = [&](QWidget *p, const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(p);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        return b;
    };
    QWidget *pnlMain = panel("pnlMain");
    edName = new QLineEdit(pnlMain);
    edName->setObjectName(u"edName"_qs);
    cbSrvClass = combo(pnlMain, "cbSrvClass");
    cbSrvGroupType = combo(pnlMain, "cbSrvGroupType");
    row(pnlMain, "lblServiceClass", cbSrvClass);
    row(pnlMain, "lblName", edName);
    row(pnlMain, "lblSrvGroupType", cbSrvGroupType);
    cmbKnownBuilding = combo(pnlMain, "cmbKnownBuilding");
    row(pnlMain, "lblKnownBuilding", cmbKnownBuilding);
    edAddress = new QLineEdit(pnlMain);
    edAddress->setObjectName(u"edAddress"_qs);
    row(pnlMain, "lblAddress", edAddress);
    pnlZoneGroup = panel("pnlZoneGroup");
    cbZoneGroup = combo(pnlZoneGroup, "cbZoneGroup");
    row(pnlZoneGroup, "lblZoneGroup", cbZoneGroup);
    pnlClientGroup = panel("pnlClientGroup");
    cbClientGroup = combo(pnlClientGroup, "cbClientGroup");
    row(pnlClientGroup, "lblClientGroup", cbClientGroup);
    pnlPeriod = panel("pnlPeriod");
    {
        auto *h = new QWidget(pnlPeriod);
        auto *hl = new QHBoxLayout(h);
        hl->setContentsMargins(0, 0, 0, 0);
        edBegin = new QDateEdit(h);
        edBegin->setObjectName(u"edBegin"_qs);
        edBegin->setCalendarPopup(true);
        edEnd = new QDateEdit(h);
        edEnd->setObjectName(u"edEnd"_qs);
        edEnd->setCalendarPopup(true);
        auto *lblEnd = new QLabel(h);
        lblEnd->setObjectName(u"lblEnd"_qs);
        hl->addWidget(edBegin);
        hl->addWidget(lblEnd);
        hl->addWidget(edEnd);
        hl->addStretch(1);
        row(pnlPeriod, "lblBegin", h);
    }
    pnlCompany = panel("pnlCompany");
    cbCompany = combo(pnlCompany, "cbCompany");
    cbCompanyInfo = combo(pnlCompany, "cbCompanyInfo");
    row(pnlCompany, "lblCompany", cbCompany);
    row(pnlCompany, "lblCompanyInfo", cbCompanyInfo);
    QWidget *pnlAccount = panel("pnlDocumentAccount");
    cbDocumentAccount = combo(pnlAccount, "cbDocumentAccount");
    row(pnlAccount, "lblDocumentAccount", cbDocumentAccount);
    findChild<QLabel *>(u"lblDocumentAccount"_qs)->setText(u"Счёт для документов:"_qs);
    // Hands the list and both buttons back through the references, so the members are set by the
    // call itself.
    auto parentPanel = [&](const char *name, const char *lbl, const QString &caption, QListWidget *&list,
                           QToolButton *&sel, QToolButton *&clr, const char *selName, const char *clrName) {
        QWidget *p = panel(name);
        auto *g = static_cast<QGridLayout *>(p->layout());
        QLabel *l = label(p, lbl);
        l->setText(caption);
        list = new QListWidget(p);
        // The list is named after its panel: pnlDepSrvGroup gives lbxDepSrvGroup.
        list->setObjectName(QString::fromLatin1(name).replace(u"pnl"_qs, u"lbx"_qs));
        list->setFixedHeight(58);
        sel = tool(p, selName, u"..."_qs, u"Выбрать"_qs);
        clr = tool(p, clrName, u"×"_qs, u"Очистить"_qs);
        auto *bl = new QVBoxLayout;
        bl->addWidget(sel);
        bl->addWidget(clr);
        bl->addStretch(1);
        g->addWidget(l, 0, 0, Qt::AlignTop);
        g->addWidget(list, 0, 1);
        g->addLayout(bl, 0, 2);
        return p;
    };
    pnlDepSrvGroup = parentPanel("pnlDepSrvGroup", "lblDepSrvGroup", u"Родительская группа агента:"_qs, lbxDepSrvGroup,
                                 btSelectDepSrvGroup, btClearDepSrvGroup, "btSelectDepSrvGroup", "btClearDepSrvGroup");
    lbxDepSrvGroup->setObjectName(u"lbxDepSrvGroup"_qs);
    parentPanel("pnlDepInnerSrvGroup", "lblDepInnerSrvGroup", u"Родительская группа:"_qs, lbxDepInnerSrvGroup,
                btSelectParentServiceGroup, btClearParentServiceGroup, "btSelectParentServiceGroup",
                "btClearParentServiceGroup");
    lbxDepInnerSrvGroup->setObjectName(u"lbxDepInnerSrvGroup"_qs);
    pnlRemark = panel("pnlRemark");
    memRemark = new QPlainTextEdit(pnlRemark);
    memRemark->setObjectName(u"memRemark"_qs);
    memRemark->setMinimumHeight(48);
    row(pnlRemark, "lblRemark", memRemark);
    if (auto *l = pnlRemark->findChild<QLabel *>(u"lblRemark"_qs))
        static_cast<QGridLayout *>(pnlRemark->layout())->setAlignment(l, Qt::AlignTop);
    // The panel already stands in the layout without a stretch; adding it again moves it and gives
    // it the stretch, so the remark takes the spare height.
    v->addWidget(pnlRemark, 1);
    pnlPaymentScheme = panel("pnlPaymentScheme");
    cbPaymentScheme = combo(pnlPaymentScheme, "cbPaymentScheme");
    // The number beside each text is what gets stored. SaveData writes it to payment_scheme and
    // showEvent finds the entry by it, so the order of entries may change but the numbers may not.
    cbPaymentScheme->addItem(u"Выставление счетов"_qs, 1);
    cbPaymentScheme->addItem(u"Авансовая"_qs, 2);
    row(pnlPaymentScheme, "lblPaymentScheme", cbPaymentScheme);
    findChild<QLabel *>(u"lblPaymentScheme"_qs)->setText(u"Схема платежей:"_qs);

    tsOuterSGroups = new QWidget(PageControl);
    tsOuterSGroups->setObjectName(u"tsOuterSGroups"_qs);
    new QVBoxLayout(tsOuterSGroups);
    PageControl->addTab(tsOuterSGroups, u"Родительские группы агента"_qs);

    // Both checks below are read only in SaveData, where they decide how far the packages are
    // carried over.
    tsTariffPackages = new QWidget(PageControl);
    tsTariffPackages->setObjectName(u"tsTariffPackages"_qs);
    {
        auto *pv = new QVBoxLayout(tsTariffPackages);
        auto *host = new QWidget(tsTariffPackages);
        pv->addWidget(host, 1);
        frameServiceGroupPackages = new TframeServiceGroupPackages(this);
        TswDataFrame::PlaceOn(frameServiceGroupPackages, host);
        frameServiceGroupPackages->SetAutoOptions({});
        chbUpdateTarPackInChildGroups = new QCheckBox(u"Перенести тар. пакеты на доч. группы"_qs, tsTariffPackages);
        chbUpdateTarPackInChildGroups->setObjectName(u"chbUpdateTarPackInChildGroups"_qs);
        chbUpdateTarPackInChildServices = new QCheckBox(u"Перенести тар. пакеты на услуги"_qs, tsTariffPackages);
        chbUpdateTarPackInChildServices->setObjectName(u"chbUpdateTarPackInChildServices"_qs);
        pv->addWidget(chbUpdateTarPackInChildGroups);
        pv->addWidget(chbUpdateTarPackInChildServices);
    }
    PageControl->addTab(tsTariffPackages, u"Тарификационные пакеты"_qs);
    BuildPages();

    connect(btSelectDepSrvGroup, &QToolButton::clicked, this, [this] { GuardedCall([this] { btSelectDepSrvGroupClick(); }); });
    connect(btClearDepSrvGroup, &QToolButton::clicked, this, [this] { GuardedCall([this] { ClearParent(false); }); });
    connect(btSelectParentServiceGroup, &QToolButton::clicked, this,
            [this] { GuardedCall([this] { btSelectParentServiceGroupClick(); }); });
    connect(btClearParentServiceGroup, &QToolButton::clicked, this, [this] { GuardedCall([this] { ClearParent(true); }); });
    // Qt sends activated only for a choice made by the user. Loading a value into the combo
    // therefore doesn't run the class handler and can't rename the group.
    connect(cbSrvClass, &QComboBox::activated, this, [this] { GuardedCall([this] { cbSrvClassChange(); }); });
    connect(cbSrvGroupType, &QComboBox::activated, this, [this] {
        GuardedCall([this] {
            // The type is written to the record at once, because the parameter filter below is
            // given the record and not the combo.
            if (TDataWrapper *w = FWrappers->WrapperByField(u"$service_group_type"_qs))
                w->SaveValue(FRecord);
            TEntityParamsEditor::RefreshFilter(FEntityParams, FRecord);
        });
    });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        GuardedCall([this] {
            // Loading is asked for whenever the page comes to the front, not when the card opens.
            if (PageControl->currentWidget() == tsOuterSGroups)
                TOuterSGGroupsEditor::Load(FOuterSGroups.get());
        });
    });
    resize(620, 540);
}

void TfrmServiceGroup::CreateBindings()
{
    const std::pair<const char *, const char *> captions[] = {
        {"name", "Название"}, {"$service_class", "Класс услуг"}, {"$service_group_type", "Тип группы"},
        {"$zone_group", "Схема зон"}, {"$client_group", "Группа клиентов"}, {"remark", "Примечание"},
        {"$known_building_name", "Объект"}, {"begin_dt", "Период действия с"}, {"end_dt", "по"},
        {"$company", "Компания"}, {"$company_info", "Филиал/реквизиты"}};
    // A caption is given only where the field has none or merely repeats its own name: remark
    // captioned "remark" becomes "Примечание", while a caption set elsewhere stays.
    for (const auto &[field, caption] : captions)
        if (TbuField *f = FContainer->FindField(QString::fromLatin1(field)))
            if (f->Caption().isEmpty() || f->Caption() == f->Name())
                f->SetCaption(QString::fromUtf8(caption));
    TbuField *zoneDefault = FContainer->FieldByName(u"$zone_group"_qs);
    Q_UNUSED(zoneDefault);
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    auto lbl = [this](const char *name) { return findChild<QLabel *>(QString::fromLatin1(name)); };
    TbuDatabase *db = CurrentDatabase();
    FWrappers->CreateWrapper(u"name"_qs, edName, lbl("lblName"));
    FwrSrvClass = FWrappers->CreateWrapperWithFilter(u"$service_class"_qs, cbSrvClass, lbl("lblServiceClass"),
                                                     [this, db](TbuRecord R, bool &Accept) {
                                                         TbuField *f = db->FindContainer(u"service_classes"_qs)->FieldByName(u"service_class"_qs);
                                                         // An empty list of allowed classes means no
                                                         // restriction, not that nothing is allowed.
                                                         Accept = FValidServiceClasses.isEmpty()
                                                                  || FValidServiceClasses.contains(f->AsChar(R));
                                                     });
    FwrServiceGroupType = FWrappers->CreateWrapperWithFilter(
        u"$service_group_type"_qs, cbSrvGroupType, lbl("lblSrvGroupType"), [this, db](TbuRecord R, bool &Accept) {
            const qint64 id = db->FindContainer(u"service_group_types"_qs)->FieldByName(u"service_group_type_id"_qs)->AsInt64(R);
            // An id missing from the map gives a null character, which reads as a type open to any
            // class. With class A chosen, types of A and types without a class stay in the list
            // and those of B drop out; with no class chosen everything stays. The zone filter
            // below follows the same rule.
            const QChar own = FTypeClasses.value(id), cls = CurrentClass();
            Accept = cls.isNull() || own.isNull() || own == cls;
        });
    FwrZoneGroup = FWrappers->CreateWrapperWithFilter(
        u"$zone_group"_qs, cbZoneGroup, lbl("lblZoneGroup"), [this, db](TbuRecord R, bool &Accept) {
            const qint64 id = db->FindContainer(u"zone_groups"_qs)->FieldByName(u"zone_group_id"_qs)->AsInt64(R);
            const QChar own = FZoneClasses.value(id), cls = CurrentClass();
            Accept = cls.isNull() || own.isNull() || own == cls;
        });
    FWrappers->CreateWrapper(u"$client_group"_qs, cbClientGroup, lbl("lblClientGroup"));
    FWrappers->CreateWrapper(u"remark"_qs, memRemark, lbl("lblRemark"));
    // A long list of buildings gets an edit in place of the combo. Both ways bind the same field,
    // so loading and saving don't differ.
    if (KnownBuildingsIsBig())
        edKnownBuilding = CreateKnownBuildingEdit(FWrappers.get(), cmbKnownBuilding, lbl("lblKnownBuilding"), u"$known_building_name"_qs);
    else
        FWrappers->CreateWrapper(u"$known_building_name"_qs, cmbKnownBuilding, lbl("lblKnownBuilding"));
    CreateShortAddressEdit(FWrappers.get(), edAddress, lbl("lblAddress"), u"address_id"_qs);
    FWrappers->CreateWrapper(u"begin_dt"_qs, edBegin, lbl("lblBegin"));
    FWrappers->CreateWrapper(u"end_dt"_qs, edEnd, lbl("lblEnd"));
    FWrappers->CreateWrapper(u"$company"_qs, cbCompany, lbl("lblCompany"));
    // Unlike activated, this signal also comes when code changes the index, so RefilterBranches
    // must put up with calls made during loading.
    connect(cbCompany, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { RefilterBranches(); }); });
    FwrCompanyInfo = FWrappers->CreateWrapperWithFilter(
        u"$company_info"_qs, cbCompanyInfo, lbl("lblCompanyInfo"), [this, db](TbuRecord R, bool &Accept) {
            TbuField *f = db->FindContainer(u"company_info"_qs)->FieldByName(u"company_id"_qs);
            // With company 5 the list keeps the entries of company 5 and those tied to no company;
            // 0 means no company is chosen and lets everything through.
            Accept = FCompanyId == 0 || f->IsNull(R) || f->AsInt64(R) == FCompanyId;
        });
}

// Reads the record, not the combo, so a new choice counts only once it is saved to the record. The
// null character stands for no class, and the filters take it as no restriction.
QChar TfrmServiceGroup::CurrentClass() const
{
    TbuField *f = FContainer->FieldByName(u"service_class"_qs);
    return f->IsNull(FRecord) ? QChar() : f->AsChar(FRecord);
}

// Null and 0 look the same to callers; both mean that nothing is chosen.
qint64 TfrmServiceGroup::IdOf(const char *Field) const
{
    TbuField *f = FContainer->FieldByName(QString::fromLatin1(Field));
    return f->IsNull(FRecord) ? 0 : f->AsInt64(FRecord);
}

void TfrmServiceGroup::RefilterBranches()
{
    TDataWrapper *w = FWrappers ? FWrappers->WrapperByField(u"$company"_qs) : nullptr;
    // A read-only company can't have been changed by the user, so there is nothing to save or
    // filter again.
    if (!w || w->IsReadOnly())
        return;
    // The filter needs the company's id, and that can be read only from the record, so the choice
    // is saved there ahead of OK. Cancel still drops it together with the record.
    w->SaveValue(FRecord);
    const qint64 id = IdOf("company_id");
    // An unchanged company ends here, which spares the branch list a rebuild on signals that came
    // from loading.
    if (id == FCompanyId)
        return;
    FCompanyId = id;
    Refilter(FwrCompanyInfo);
}

// Both filters ask CurrentClass, so the class has to be in the record before this is called. The
// values are loaded again afterwards because rebuilding the lists may lose what the combos showed.
void TfrmServiceGroup::RefilterLookups()
{
    Refilter(FwrServiceGroupType);
    Refilter(FwrZoneGroup);
    FwrServiceGroupType->LoadValue(FRecord);
    FwrZoneGroup->LoadValue(FRecord);
}

// Kind 0 looks for child groups among the records loaded in the container; any other kind asks the
// database whether the group has services.
bool TfrmServiceGroup::HasDependents(qint64 Id, int Kind)
{
    if (Kind == 0) {
        TbuField *inner = FContainer->FieldByName(u"inner_par_service_group_id"_qs);
        TbuRecordSet *rs = FContainer->Records();
        for (int i = 0; i < rs->Count(); ++i)
            if (!inner->IsNull(rs->At(i)) && inner->AsInt64(rs->At(i)) == Id)
                return true;
        return false;
    }
    return TSrvGroupCardRoutines(Conn()).HasServices(Id);
}

void TfrmServiceGroup::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    if (FShownOnce)
        return;
    // Set before the work starts, so an error on the way isn't met again each time the window is
    // shown.
    FShownOnce = true;
    GuardedCall([this] {
        if (FIsNew) {
            pnlDepSrvGroup->hide();
        }
        // Once a stored group has services its class is fixed; ApplyRights turns this into a
        // read-only combo.
        FClassLocked = !FIsNew && HasDependents(FServiceGroupID, 1);
        // Defaults: the zone scheme of the setting, the begin date.
        TbuField *zone = FContainer->FieldByName(u"zone_group_id"_qs);
        if (FIsNew && zone->IsNull(FRecord)) {
            bool ok = false;
            // A setting that isn't a number, or is 0, leaves the zone scheme empty.
            const qint64 z = TbvxGlobalParams::GetValue(u"zone_gr_id_def_for_srv_gr"_qs).toLongLong(&ok);
            if (ok && z != 0)
                zone->SetAsInt64(FRecord, z);
        }
        TbuField *begin = FContainer->FieldByName(u"begin_dt"_qs);
        if (begin->IsNull(FRecord)) {
            if (FIsNew) {
                // The whole part is the day and the fraction the time: 45000.75 becomes 45000, the
                // start of that day.
                begin->SetAsDateTime(FRecord, std::floor(WorkDate()));
            } else if (begin->Options().testFlag(ffuRequired)) {
                // A stored group without a begin date takes its contract's, but only while the
                // field is required. If the constructor has lifted the requirement because the
                // period can't be seen, the date is left empty.
                TDateTime contractBegin = 0;
                if (TSrvGroupCardRoutines(Conn()).ContractBegin(FContractId, contractBegin))
                    begin->SetAsDateTime(FRecord, contractBegin);
            }
        }
        // Has to come before LoadRecord: the branch filter compares with this id while the lists
        // are being filled.
        FCompanyId = IdOf("company_id");
        LoadRecord();
        FillDocumentAccounts();
        // Payment scheme: fixed once stored, or by the client's own scheme.
        pnlPaymentScheme->setVisible(ClientObjectsUsingPaymentScheme());
        if (ClientObjectsUsingPaymentScheme()) {
            const qint64 stored = IdOf("payment_scheme");
            if (!FIsNew) {
                // findData gives -1 for a number not in the list, and qMax turns that into the
                // first entry: a stored 2 selects index 1, a stored 0 ends at index 0.
                cbPaymentScheme->setCurrentIndex(qMax(0, cbPaymentScheme->findData(int(stored))));
                cbPaymentScheme->setEnabled(false);
            } else {
                // A new group of a client with a scheme of its own takes that scheme and can't
                // change it; only where the client has none may the user choose.
                const qint64 own = TSrvGroupCardRoutines(Conn()).ClientPaymentScheme(FClientId);
                if (own != 0) {
                    cbPaymentScheme->setCurrentIndex(qMax(0, cbPaymentScheme->findData(int(own))));
                    cbPaymentScheme->setEnabled(false);
                } else {
                    cbPaymentScheme->setCurrentIndex(0);
                }
            }
        }
        // Outer groups replace the agent parent panel where their table exists.
        FOuterSGroups = TOuterSGGroupsEditor::CreateOnTabSheet(this, tsOuterSGroups, FServiceGroupID);
        // The editor is null where outer groups aren't available; the tab is then hidden and the
        // agent's parent panel stays in use.
        PageControl->setTabVisible(PageControl->indexOf(tsOuterSGroups), FOuterSGroups != nullptr);
        TOuterSGGroupsEditor::SetServiceClass(FOuterSGroups.get(), CurrentClass());
        if (FOuterSGroups)
            pnlDepSrvGroup->hide();
        if (FOuterSGroups && FOuterSGroups->Frame())
            FOuterSGroups->Frame()->OnShowPage = [this] { PageControl->setCurrentWidget(tsOuterSGroups); };
        // The order of these three matters: LoadPackages finds out whether packages exist,
        // ApplyRights combines that with the user's right to show or hide their tab, and
        // CreatePages offers the options page only if that tab is shown.
        LoadPackages();
        ApplyRights();
        CreatePages();
        chbUpdateTarPackInChildGroups->setEnabled(HasDependents(FServiceGroupID, 0));
        // Carrying packages over to services is also offered when the group has only child groups,
        // since their services are reached too.
        chbUpdateTarPackInChildServices->setEnabled(HasDependents(FServiceGroupID, 1)
                                                    || chbUpdateTarPackInChildGroups->isEnabled());
        // A panel whose editors all stay hidden (an empty lookup list) takes no room.
        for (QWidget *p : {pnlZoneGroup, pnlClientGroup, pnlCompany}) {
            bool any = false;
            // isHidden tells whether the editor itself was hidden, whatever the state of its
            // parents, so the test holds even while the window is still being shown. Labels don't
            // count, as they would keep an empty panel open.
            for (QWidget *w : p->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                any = any || (!qobject_cast<QLabel *>(w) && !w->isHidden());
            if (!any)
                p->hide();
        }
        PageControl->setCurrentWidget(tsMain);
        if (FIsNew)
            cbSrvClass->setFocus();
        else
            edName->setFocus();
    });
}

// Makes the pages as hidden tabs; CreatePages later decides which of them are shown and fills
// them.
void TfrmServiceGroup::BuildPages()
{
    auto page = [this](QWidget *&P, const char *Name, const QString &Caption, int At = -1) {
        P = new QWidget(PageControl);
        P->setObjectName(QString::fromLatin1(Name));
        auto *l = new QVBoxLayout(P);
        l->setContentsMargins(0, 0, 0, 0);
        // Inserting in the middle shifts the tabs behind it, which is why the rest of the class
        // finds a page by indexOf and never by a fixed number.
        const int i = At < 0 ? PageControl->addTab(P, Caption) : PageControl->insertTab(At, P, Caption);
        PageControl->setTabVisible(i, false);
    };
    // Placed right behind the packages page. The two insertions at 1 and 2 that follow push both
    // along together, so they stay neighbours.
    page(tsTarPackOptions, "tsTarPackOptions", u"Тарифные опции"_qs, PageControl->indexOf(tsTariffPackages) + 1);
    page(tsClassifiers, "tsClassifiers", u"Классификатор"_qs, 1);
    page(tsEntityParams, "tsEntityParams", u"Доп. параметры"_qs, 2);
    page(tbTariffConditions, "tbTariffConditions", u"Условия тарификации"_qs);
    page(tsStats, "tsStats", u"Статистика"_qs);
    page(tsHistory, "tsHistory", u"Протокол"_qs);
    page(tsCustParamsHistory, "tsCustParamsHistory", u"Протокол доп. параметров"_qs);
    page(tsTemplates, "tsTemplates", u"Шаблоны"_qs);
    page(tsNotifications, "tsNotifications", u"Оповещения"_qs);
    page(tsClientActivity, "tsClientActivity", u"Анализ нетипичной активности"_qs);
    page(tsContactPersons, "tsContactPersons", u"Контактные лица"_qs);
    {
        auto *lbl = new QLabel(u"Контактные лица, привязанные к группе услуг договора клиента:"_qs, tsContactPersons);
        lbl->setObjectName(u"lblContactPersons"_qs);
        lbl->setContentsMargins(6, 4, 6, 2);
        tsContactPersons->layout()->addWidget(lbl);
        auto *host = new QWidget(tsContactPersons);
        static_cast<QVBoxLayout *>(tsContactPersons->layout())->addWidget(host, 1);
        frameClientPersons = new TframeClientPersons(this);
        TswDataFrame::PlaceOn(frameClientPersons, host);
        frameClientPersons->SetAutoOptions({});
        // The persons' rows are written while the card is open but not committed: SaveData commits
        // them, RollbackPeopleWork undoes them. The web users below work the same way.
        frameClientPersons->FInHostTransaction = true;
    }
    page(tsWWWUsers, "tsWWWUsers", u"Web-пользователи"_qs);
    {
        auto *host = new QWidget(tsWWWUsers);
        static_cast<QVBoxLayout *>(tsWWWUsers->layout())->addWidget(host, 1);
        frameWWWUsers = new TframeWWWUsers(this);
        TswDataFrame::PlaceOn(frameWWWUsers, host);
        frameWWWUsers->SetAutoOptions({});
        frameWWWUsers->FInHostTransaction = true;
    }
}

bool TfrmServiceGroup::IsPageShown(QWidget *Page) const
{
    return PageControl->isTabVisible(PageControl->indexOf(Page));
}

void TfrmServiceGroup::CreatePages()
{
    auto show = [this](QWidget *P, bool V) { PageControl->setTabVisible(PageControl->indexOf(P), V); };
    FClassifier = TClassifierLinksEditor::CreateFrameForServiceGroup(this, tsClassifiers, FServiceGroupID);
    // Init tells whether there is anything to classify, and the tab is shown by that answer.
    show(tsClassifiers, TClassifierLinksEditor::Init(FClassifier.get()));
    FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FContainer);
    // The filter follows the class at this moment; cbSrvClassChange sets it again on every later
    // change.
    TEntityParamsEditor::FilterByServiceClass(FEntityParams, CurrentClass());
    TEntityParamsEditor::Load(FEntityParams, FServiceGroupID);
    if (IsReadOnly)
        TEntityParamsEditor::ForceReadOnly(FEntityParams);
    // A group not stored yet has no changes to show, so both history pages stay hidden for it.
    if (!FIsNew) {
        FHistory = CreateChangeInfoFrame(this, tsHistory, FContainer, FRecord, {}, QString(), true);
        show(tsHistory, FHistory != nullptr);
        TbuDataContainer *params = CurrentDatabase()->FindContainer(u"service_group_params"_qs);
        FParamsHistory = CreateParamsChangeInfoFrame(this, tsCustParamsHistory, params, QString::number(FServiceGroupID), true);
        show(tsCustParamsHistory, FParamsHistory != nullptr);
    }
    // Contact persons of this group: editing, the table links persons to groups, the right to see them.
    TbuDataContainer *persons = CurrentDatabase()->FindContainer(u"contact_persons"_qs);
    TbuField *sgField = persons ? persons->FindField(u"service_group_id"_qs) : nullptr;
    const bool personsShown = !FIsNew && sgField && !sgField->IsIgnored()
                              && TbvxPermissions::Allow(persons, avView, QString(), true);
    show(tsContactPersons, personsShown);
    if (personsShown) {
        // The mode and ids are set before Init and Open, so the frame reads the persons of this
        // group from the start.
        frameClientPersons->FMode = cpmByServiceGroup;
        frameClientPersons->FClientID = FClientId;
        frameClientPersons->FContractId = FContractId;
        frameClientPersons->FServiceGroupId = FServiceGroupID;
        frameClientPersons->Init();
        frameClientPersons->Open();
        frameClientPersons->Refresh();
        if (IsReadOnly)
            frameClientPersons->SetReadOnly(true);
    }
    const bool webShown = !FIsNew && TframeWWWUsers::Enabled();
    show(tsWWWUsers, webShown);
    if (webShown) {
        // The group is handed over before Init for the same reason as with the persons above.
        frameWWWUsers->Preload(wuByServiceGroup, FServiceGroupID);
        frameWWWUsers->Init();
        frameWWWUsers->Open();
        if (IsReadOnly)
            frameWWWUsers->SetReadOnly(true);
    }
    // The options of the group's resources: an existing group, beside its packages page, where the
    // options are in use. The frame writes without committing, so that its deletes are the card's.
    TbuDataContainer *options = CurrentDatabase()->FindContainer(u"client_wire_opt_packages"_qs);
    // The page is withheld only when the container exists and is marked as ignored; a container
    // that isn't found doesn't hide it.
    show(tsTarPackOptions, !FIsNew && IsPageShown(tsTariffPackages) && (!options || !options->IsIgnored()));
    // The frame is made when the page is first opened, so a card whose user never goes there
    // doesn't pay for it. Until then the member doesn't point to a frame.
    OnFirstVisit(PageControl, tsTarPackOptions, [this] {
        frameSGPackOptions = new TframeSGPackOptions(this);
        TswDataFrame::PlaceOn(frameSGPackOptions, tsTarPackOptions);
        frameSGPackOptions->SetAutoCommit(false);
        frameSGPackOptions->SetServiceGroupID(FServiceGroupID);
        frameSGPackOptions->Init();
        frameSGPackOptions->Open();
        if (IsReadOnly)
            frameSGPackOptions->SetReadOnly(true);
        frameSGPackOptions->show();
    });
    // The group's notifications, made on the first visit of their page; their writes wait for
    // the card's commit.
    show(tsNotifications, !FIsNew && NotificationPaneEnabled(TNotificationPaneKind::SrvGroup));
    OnFirstVisit(PageControl, tsNotifications, [this] {
        // The pane gets the class as it is on the first visit. Changes after that reach it through
        // SetPaneServiceClass in cbSrvClassChange, and changes before it need no notice.
        FframeNotifications = CreateNotificationPane(TNotificationPaneKind::SrvGroup, {this, tsNotifications, FContainer, FRecord,
                                                                                       FServiceGroupID, QString(CurrentClass())});
    });
    // The group's atypical-activity alerts: where the schema has them, the installation uses them
    // and the user may see them. Their writes wait for the card's OK like the other pages'.
    show(tsClientActivity, !FIsNew && NotificationPaneEnabled(TNotificationPaneKind::ActivityAlerts, Conn()));
    OnFirstVisit(PageControl, tsClientActivity, [this] {
        FframeClientActivity = CreateNotificationPane(TNotificationPaneKind::ActivityAlerts,
                                                      {this, tsClientActivity, FContainer, FRecord, FServiceGroupID,
                                                       QString(CurrentClass())});
    });
    // The group's tariffing conditions, written with the group.
    show(tbTariffConditions, TbvxGlobalParams::GetBoolean(u"show_tariff_conditions_in_sg"_qs, false));
    OfferTariffMethodsPage(PageControl, tbTariffConditions, this, u"Условия тарификации по-умолчанию для всех услуг этой группы"_qs,
                           FServiceTariffMethods, [this](TframeServiceTariffMethods *F) {
                               F->Load(FServiceGroupID, 0, false);
                               F->setEnabled(!IsReadOnly);
                           });
    // The group's plan-group statistics, made on the first visit of their page.
    show(tsStats, !FIsNew);
    OnFirstVisit(PageControl, tsStats, [this] {
        FframeStats = new TframeTariffPlanGroupStat(this);
        TswDataFrame::PlaceOn(FframeStats, tsStats);
        FframeStats->PreInit(FServiceGroupID, 0);
        FframeStats->Init();
        FframeStats->Open();
        FframeStats->show();
        FframeStats->Refresh();
    });
    // The group's print templates, written in the card's transaction; a new group has no rules yet.
    show(tsTemplates, !FIsNew);
    if (!FIsNew) {
        // Opened together with the card and not on a first visit, so SaveData and DoClose find the
        // frame for every stored group; for a new one they have to test the pointer.
        frameClientTemplates = TframeClientTemplates::OpenOnPage(this, tsTemplates, tmServiceGroup, FServiceGroupID);
        if (IsReadOnly)
            frameClientTemplates->SetReadOnly(true);
    }
}

void TfrmServiceGroup::LoadRecord()
{
    FWrappers->LoadValues(FRecord);
    // The class list is filtered again once all values are loaded, and its value then loaded a
    // second time into the rebuilt list. The branches below get the same treatment.
    Refilter(FwrSrvClass);
    FwrSrvClass->LoadValue(FRecord);
    Refilter(FwrCompanyInfo);
    FwrCompanyInfo->LoadValue(FRecord);
    // The class handler once, without renaming: the filters and the zone rule follow the class.
    RefilterLookups();
    // Two ways make the zone scheme required: the setting for phone codes, unless empty zone
    // schemes are in use, or the flag held in the record. With the setting on and empty schemes in
    // use, the flag alone decides. cbSrvClassChange repeats this rule, so change both together.
    const bool zoneRequired = (FZoneGroupsForPhons && !TClientLookups::UsingNullZoneGroups())
                              || FContainer->FieldByName(u"$is_sg_zg_required"_qs)->AsBool(FRecord);
    FwrZoneGroup->SetIsRequired(zoneRequired);
    ShowGroupInfo(lbxDepSrvGroup, "par_service_group_id");
    ShowGroupInfo(lbxDepInnerSrvGroup, "inner_par_service_group_id");
}

// Needs FClassLocked and FPackagesExist, so it runs after both have been worked out in showEvent.
void TfrmServiceGroup::ApplyRights()
{
    for (int i = 0; i < FWrappers->Count(); ++i) {
        TDataWrapper *w = FWrappers->Items(i);
        bool ro = IsReadOnly;
        // The class is also locked by existing services, and the branch by a user who belongs to a
        // branch of his own.
        if (w == FwrSrvClass)
            ro = ro || FClassLocked;
        else if (w == FwrCompanyInfo)
            ro = ro || CurrentUserCompanyInfoId() >= 1;
        w->SetIsReadOnly(ro);
    }
    cbDocumentAccount->setEnabled(!IsReadOnly);
    for (QToolButton *b : {btSelectDepSrvGroup, btClearDepSrvGroup, btSelectParentServiceGroup, btClearParentServiceGroup})
        b->setEnabled(!IsReadOnly);
    // The flag beside each name is the last argument to Allow. For the period it is false, as in
    // the constructor's test, so that hiding the dates and lifting the requirement rest on the
    // same answer.
    const std::pair<QWidget *, std::pair<const char *, bool>> panels[] = {
        {pnlZoneGroup, {"$zone_group", true}},
        {pnlDepSrvGroup, {"par_service_group_id", true}},
        {pnlClientGroup, {"$client_group", true}},
        {pnlCompany, {"$company_info", true}},
        {pnlPeriod, {"$period", false}}};
    for (const auto &[panel, right] : panels) {
        const QString object = u"service_groups."_qs + QString::fromLatin1(right.first);
        // Without the right to view, the panel disappears; with viewing but no editing, it is
        // shown disabled. Enabling a panel doesn't wake a child that was disabled by itself, so
        // the read-only state set above survives.
        if (!TbvxPermissions::Allow(object, avView, QString(), right.second)) {
            panel->hide();
            continue;
        }
        panel->setEnabled(TbvxPermissions::Allow(object, avEdit, QString(), right.second));
    }
    const bool packages = TbvxPermissions::Allow(u"service_groups.tariff_packages"_qs, avView, QString(), true);
    // Settles the tab after LoadPackages has set it by existence alone.
    PageControl->setTabVisible(PageControl->indexOf(tsTariffPackages), packages && FPackagesExist);
}

void TfrmServiceGroup::FillDocumentAccounts()
{
    cbDocumentAccount->clear();
    // The first entry has no data and stands for no account; SaveData turns it into null.
    cbDocumentAccount->addItem(QString(), QVariant());
    for (const auto &[id, name] : TSrvGroupCardRoutines(Conn()).DocumentAccounts(FClientId))
        cbDocumentAccount->addItem(name, id);
    const qint64 acc = IdOf("account_id");
    // An id that isn't among the client's accounts gives -1, which qMax turns into the empty
    // entry.
    cbDocumentAccount->setCurrentIndex(acc > 0 ? qMax(0, cbDocumentAccount->findData(acc)) : 0);
}

void TfrmServiceGroup::LoadPackages()
{
    FPackagesExist = TSrvGroupCardRoutines(Conn()).PackagesExist();
    PageControl->setTabVisible(PageControl->indexOf(tsTariffPackages), FPackagesExist);
    // The group and its zone scheme are set before Init and Open, which load the frame.
    frameServiceGroupPackages->SetServiceGroupID(FServiceGroupID);
    frameServiceGroupPackages->SetZoneGroupId(IdOf("zone_group_id"));
    frameServiceGroupPackages->Init();
    frameServiceGroupPackages->Open();
    if (IsReadOnly)
        frameServiceGroupPackages->SetReadOnly(true);
}

void TfrmServiceGroup::cbSrvClassChange()
{
    TbuField *display = FContainer->FieldByName(u"$service_class"_qs);
    // The old class name is read before the new one is saved, as saving overwrites it.
    const QString before = display->AsString(FRecord);
    // The name follows the class only while it is empty or still equals the old class name. A
    // group named "Internet" after its class is renamed with it, whereas "Office line" typed by
    // the user is kept.
    const bool rename = edName->text().trimmed().isEmpty() || edName->text().trimmed() == before;
    // An emptied class mustn't raise the required error in the middle of a choice; it is raised on
    // OK, when SaveData saves all the values.
    FwrSrvClass->SetSkipErrorRequired(true);
    FwrSrvClass->SaveValue(FRecord);
    FwrSrvClass->SetSkipErrorRequired(false);
    if (rename)
        edName->setText(display->AsString(FRecord));
    // From here on the record holds the new class, and each part that depends on it is told. The
    // two panes exist only after their pages were visited, hence the tests.
    TOuterSGGroupsEditor::SetServiceClass(FOuterSGroups.get(), CurrentClass());
    TEntityParamsEditor::FilterByServiceClass(FEntityParams, CurrentClass());
    if (FframeNotifications)
        FframeNotifications->SetPaneServiceClass(QString(CurrentClass()));
    if (FframeClientActivity)
        FframeClientActivity->SetPaneServiceClass(QString(CurrentClass()));
    RefilterLookups();
    const bool zoneRequired = (FZoneGroupsForPhons && !TClientLookups::UsingNullZoneGroups())
                              || FContainer->FieldByName(u"$is_sg_zg_required"_qs)->AsBool(FRecord);
    FwrZoneGroup->SetIsRequired(zoneRequired);
}

// Shows the parent as client, contract and group on three lines, each set in further than the one
// before. An id that can't be found is shown by its number, so a broken link stays visible.
void TfrmServiceGroup::ShowGroupInfo(QListWidget *AList, const char *AParentField)
{
    AList->clear();
    const qint64 id = IdOf(AParentField);
    if (id <= 0) {
        AList->addItem(u"(нет)"_qs);
        return;
    }
    TSrvGroupCardRoutines::TGroupPath path;
    if (!TSrvGroupCardRoutines(Conn()).GroupPath(id, path)) {
        AList->addItem(QStringLiteral("! Группа #%1 не найдена").arg(id));
        return;
    }
    AList->addItem(u"• "_qs + path.ClientCode);
    AList->addItem(u"  • "_qs + path.ContractIdent);
    AList->addItem(u"    • "_qs + path.GroupName);
}

void TfrmServiceGroup::btSelectDepSrvGroupClick()
{
    // The selection is narrowed by the class, so a group without a class is turned back before the
    // dialog opens.
    if (CurrentClass().isNull())
        RaiseFieldRequiredByField(FContainer->FieldByName(u"$service_class"_qs), cbSrvClass);
    TEntitySelectRequest r;
    r.Target = sceServiceGroups;
    r.ServiceClass = CurrentClass();
    const qint64 cur = IdOf("par_service_group_id");
    if (cur > 0)
        r.Checked << cur;
    if (!SelectClientEntities(this, r) || r.Checked.isEmpty())
        return;
    // Only the first checked group counts. The test comes before the field is set, so a refused
    // choice leaves the former parent in place.
    if (r.Checked.first() == FServiceGroupID)
        throw EbvxException(QStringLiteral("Родительская группа не может ссылаться сама на себя"));
    // Goes into the edited record only; it is stored with the rest on OK.
    FContainer->FieldByName(u"par_service_group_id"_qs)->SetAsInt64(FRecord, r.Checked.first());
    ShowGroupInfo(lbxDepSrvGroup, "par_service_group_id");
}

void TfrmServiceGroup::btSelectParentServiceGroupClick()
{
    TEntitySelectRequest r;
    r.Target = sceServiceGroups;
    // An inner parent must belong to the same contract, unlike the agent's parent above, which is
    // narrowed by class.
    r.ExtraCondition = TSrvGroupCardRoutines::GroupsOfContract(FContractId);
    const qint64 cur = IdOf("inner_par_service_group_id");
    if (cur > 0)
        r.Checked << cur;
    if (!SelectClientEntities(this, r) || r.Checked.isEmpty())
        return;
    const qint64 chosen = r.Checked.first();
    if (chosen == FServiceGroupID)
        throw EbvxException(QStringLiteral("Родительская группа не может ссылаться сама на себя"));
    // Walks up from the chosen group through the loaded groups; a repeat ends the walk.
    TbuField *id = FContainer->FieldByName(u"service_group_id"_qs);
    TbuField *inner = FContainer->FieldByName(u"inner_par_service_group_id"_qs);
    // Maps each loaded group to its parent, with 0 for none. A parent that isn't loaded is missing
    // from the map, value() then gives 0 and the walk ends there.
    QHash<qint64, qint64> parentOf;
    TbuRecordSet *rs = FContainer->Records();
    for (int i = 0; i < rs->Count(); ++i)
        parentOf.insert(id->AsInt64(rs->At(i)), inner->IsNull(rs->At(i)) ? 0 : inner->AsInt64(rs->At(i)));
    QSet<qint64> seen;
    // Keeps the groups a tree. If 12 lies under 11 and 11 under 10, choosing 12 as the parent of
    // 10 walks to 11 and then to 10 and is refused. The set of visited ids stops the walk if the
    // stored data already contain a ring.
    for (qint64 up = parentOf.value(chosen); up > 0 && !seen.contains(up); up = parentOf.value(up)) {
        if (up == FServiceGroupID)
            throw EbvxException(QStringLiteral("Нельзя выбрать дочернюю ГУ в качестве родительской"));
        seen.insert(up);
    }
    inner->SetAsInt64(FRecord, chosen);
    ShowGroupInfo(lbxDepInnerSrvGroup, "inner_par_service_group_id");
}

// Empties the link in the record and redraws its list, which then shows that there is no parent.
void TfrmServiceGroup::ClearParent(bool AInner)
{
    FContainer->FieldByName(AInner ? u"inner_par_service_group_id"_qs : u"par_service_group_id"_qs)->SetNull(FRecord);
    if (AInner)
        ShowGroupInfo(lbxDepInnerSrvGroup, "inner_par_service_group_id");
    else
        ShowGroupInfo(lbxDepSrvGroup, "par_service_group_id");
}

void TfrmServiceGroup::SaveData()
{
    // Checks first: nothing is written before they pass.
    try {
        // Required fields are checked here, and the main page is brought to the front before the
        // error goes on, so the user sees the field it is about.
        FWrappers->SaveValues(FRecord, true);
    } catch (const EFieldRequired &) {
        PageControl->setCurrentWidget(tsMain);
        throw;
    }
    if (ClientObjectsUsingPaymentScheme())
        FContainer->FieldByName(u"payment_scheme"_qs)->SetAsInt64(FRecord, cbPaymentScheme->currentIndex() < 0 ? 0 : cbPaymentScheme->currentData().toLongLong());
    TbuField *acc = FContainer->FieldByName(u"account_id"_qs);
    if (cbDocumentAccount->currentData().isValid() && !cbDocumentAccount->currentData().isNull())
        acc->SetAsInt64(FRecord, cbDocumentAccount->currentData().toLongLong());
    else
        acc->SetNull(FRecord);
    TbuField *end = FContainer->FieldByName(u"end_dt"_qs);
    // 0 stands for no end date. A new group has no former record, so its old date is 0 and giving
    // it an end date counts as a change.
    const TDateTime newEnd = end->IsNull(FRecord) ? 0 : end->AsDatetime(FRecord);
    const TDateTime oldEnd = !FEditSource || end->IsNull(FEditSource) ? 0 : end->AsDatetime(FEditSource);
    const bool endChanged = newEnd != oldEnd;
    // Only setting or moving the date asks for consent, because only that closes what lies below;
    // clearing it passes without a question. A refusal aborts before anything is written.
    if (endChanged && newEnd != 0
        && WarningDlg(this, kWillClosedChildsSG, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        throw EAbort();
    if (endChanged)
        FSGResults |= sgrEndDt;
    try {
        // Each page's check is followed by a switch to that page, so that the message is shown
        // beside what has to be corrected.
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
    TOuterSGGroupsEditor::Check(FOuterSGroups.get());
    // -1 carries nothing over, 0 stands for child groups and 1 for services. With both checks set
    // the services win. Declining the question leaves -1, and the group is still saved, only
    // without carrying the packages over.
    int propagate = -1;
    if (chbUpdateTarPackInChildServices->isChecked()) {
        if (ConfirmationDlg(this, kUpdateSGConfirm, {bvx_mbOK, bvx_mbCancel}) == mrOk)
            propagate = 1;
    } else if (chbUpdateTarPackInChildGroups->isChecked() && HasDependents(FServiceGroupID, 0)) {
        propagate = 0;
    }

    // One transaction for the group and all that depends on it; a failure goes back to here.
    TbuDBConnection *c = Conn();
    // The mode and a copy of the values are kept because posting ends the edit; without them a
    // failed save couldn't give the card back what the user had entered.
    const TUserEditMode mode = FContainer->UserEditMode();
    TbuRecord typed = FContainer->CreateRecord(rimNone);
    FContainer->CopyRecordFrom(typed, FRecord, true);
    // Destroys the copy on every way out of SaveData. It holds a reference, so it acts on whatever
    // the variable refers to at that time.
    struct TFree
    {
        TbuDataContainer *C;
        TbuRecord &R;
        ~TFree() { C->DestroyRecord(R); }
    } freeTyped{FContainer, typed};
    TbuRecord posted = nullptr;
    try {
        InOwnUnitOfWork(c, [&] {
            // The group is posted first, since the rows of the pages refer to its id.
            posted = FContainer->UserPost({});
            frameServiceGroupPackages->SaveToDB();
            TOuterSGGroupsEditor::Save(FOuterSGroups.get(), FServiceGroupID, false);
            // The pages write in the group's unit of work; its one commit covers them.
            TClassifierLinksEditor::Save(FClassifier.get(), FServiceGroupID, false);
            TEntityParamsEditor::Save(FEntityParams, FServiceGroupID, false);
            TframeServiceTariffMethods::Save(FServiceTariffMethods, FServiceGroupID, 0, false);
            if (propagate >= 0) {
                TSrvGroupCardRoutines(c).PropagatePackages(FServiceGroupID, qint64(propagate));
            }
            // Asked after the writes but inside the unit of work, so the check can see the new
            // state and a refusal still undoes everything.
            if ((endChanged || propagate >= 0 || frameServiceGroupPackages->IsDataModified())
                && !CheckClosedResources(this, {.Services = true, .Wires = true, .SrvGroups = true}))
                throw EAbort();
        });
    } catch (...) {
        // The card goes on with the values the user gave, in its mode.
        RestartPendingEdit(FContainer, mode, posted, typed, FEditSource, FRecord);
        if (frameClientTemplates)
            frameClientTemplates->Refresh();
        throw;
    }
    // What the persons and web-users pages wrote waited for this commit.
    if (!FOuterTransaction && (c->InTransaction() || c->InWriteTransaction()))
        c->Commit();
    TframeServiceTariffMethods::Saved(FServiceTariffMethods);
    // Set last, so a failed save leaves the former result in place.
    FResultRecord = posted;
}

// The counterpart of the commit in SaveData: work inside someone else's transaction is left for
// its owner to undo.
void TfrmServiceGroup::RollbackPeopleWork()
{
    TbuDBConnection *c = Conn();
    if (!FOuterTransaction && c && (c->InTransaction() || c->InWriteTransaction()))
        c->Rollback();
}

void TfrmServiceGroup::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    // The base may refuse to close; then the edit and the pending rows have to stay as they are.
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        // Action is passed along so that a failed save can keep the card open. The templates are
        // finished only after a successful save.
        if (SaveOnClose([this] { SaveData(); }, Action) && frameClientTemplates)
            frameClientTemplates->Done();
        return;
    }
    FResultRecord = FEditSource;
    // The container's edit is cancelled before the rollback; a container left in edit mode would
    // look like a begun edit to the next card.
    if (FContainer->UserEditMode() != uemNone)
        FContainer->UserCancel();
    // Cancel: the rows the pages wrote go with the card.
    RollbackPeopleWork();
    if (frameClientTemplates)
        frameClientTemplates->Done();
}

// Gives the id of the stored group, or 0 if the user cancelled.
qint64 NewServiceGroupCard(QWidget *AOwner, TbuDataContainer *AContainer, TbuDataContainer *AContracts,
                           qint64 AContractId, qint64 AParentId)
{
    TbuRecord r = AContainer->UserInsert();
    qint64 result = 0;
    try {
        // The contract and parent are set before the card is made, because its constructor reads
        // the contract and from it the client and the allowed classes.
        AContainer->FieldByName(u"contract_id"_qs)->SetAsInt64(r, AContractId);
        if (AParentId > 0)
            AContainer->FieldByName(u"inner_par_service_group_id"_qs)->SetAsInt64(r, AParentId);
        TfrmServiceGroup card(AOwner, AContainer, AContracts);
        // The card is destroyed at the end of the try block, so its id is copied out first.
        if (card.ShowModal() == mrOk && card.ResultRecord())
            result = card.ServiceGroupID();
    } catch (...) {
        // An error may leave the insert open; it is ended here so that the container can be used
        // again, and the error goes on to the caller.
        if (AContainer->UserEditMode() != uemNone)
            AContainer->UserCancel();
        throw;
    }
    if (AContainer->UserEditMode() != uemNone)
        AContainer->UserCancel();
    return result;
}

// Starts the edit before making the card, which tells from the container's mode that it isn't a
// new group. The result is true only after OK, and an edit still open at the end is cancelled.
bool EditServiceGroupCard(QWidget *AOwner, TbuDataContainer *AContainer, TbuDataContainer *AContracts, TbuRecord ARecord)
{
    AContainer->UserEdit(ARecord);
    bool changed = false;
    try {
        TfrmServiceGroup card(AOwner, AContainer, AContracts);
        changed = card.ShowModal() == mrOk;
    } catch (...) {
        if (AContainer->UserEditMode() != uemNone)
            AContainer->UserCancel();
        throw;
    }
    if (AContainer->UserEditMode() != uemNone)
        AContainer->UserCancel();
    return changed;
}

void RegisterSrvGroupClasses()
{
    TbvxClassRegistry::Register<TfrmServiceGroup>(QStringLiteral("TfrmServiceGroup"));
    // Lets the service group routines open this card without knowing its class. No contracts
    // container is passed, so the constructor takes client_contracts from the current database.
    TServiceGroupRoutines::CardEditor = [](QWidget *Owner, TbuDataContainer *Container, TbuRecord Current) {
        return EditServiceGroupCard(Owner, Container, nullptr, Current);
    };
    RegisterSrvGroupDialogClasses();
    RegisterSrvGroupCreateClasses();
    RegisterSrvTemplateClasses();
}

#include "moc_srv_group_card.cpp"
