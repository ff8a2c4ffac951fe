// The contract and service steps of the client creation wizard (see client_wizard.h): step 6
// makes the main contracts, their accounts and the sub-agreements with long-distance operators;
// step 7 makes, per main contract, a service group with its package period, its services from
// the package and its resources with their tariff options. Each step writes in one transaction
// and commits once; a failure rolls the step back and leaves the wizard on it.
#include "wizard/client_wizard.h"
#include "contracts/contracts_child.h"

#include "clientcard/client_list_frame.h"
#include "clientcard/contracts_list_routines.h"
#include "data_module.h"
#include "wizard/wizard_pages.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "session/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QWidget *AddSheet(QTabWidget *Pages, const char *Name, const QString &Caption)
{
    auto *sheet = new QWidget(Pages);
    sheet->setObjectName(QString::fromLatin1(Name));
    auto *v = new QVBoxLayout(sheet);
    v->setContentsMargins(12, 8, 12, 8);
    Pages->addTab(sheet, Caption);
    Pages->setTabVisible(Pages->indexOf(sheet), false);
    return sheet;
}

QScrollArea *BoxArea(QWidget *Parent, const char *AreaName, QGroupBox *&Box, const char *BoxName, const QString &Title)
{
    auto *area = new QScrollArea(Parent);
    area->setObjectName(QString::fromLatin1(AreaName));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    Box = new QGroupBox(Title);
    Box->setObjectName(QString::fromLatin1(BoxName));
    auto *v = new QVBoxLayout(Box);
    v->setSpacing(4);
    v->addStretch(1);
    area->setWidget(Box);
    return area;
}

void ClearBoxes(QGroupBox *Box)
{
    for (QCheckBox *c : Box->findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly))
        delete c;
}

QCheckBox *AddBox(QGroupBox *Box, const QString &Caption, qint64 Tag)
{
    auto *c = new QCheckBox(Caption, Box);
    c->setObjectName(QStringLiteral("chb%1").arg(Tag));
    c->setProperty("tag", Tag);
    auto *v = static_cast<QVBoxLayout *>(Box->layout());
    v->insertWidget(v->count() - 1, c);
    return c;
}

QVariant DateParam(const QDate &D)
{
    return D.isValid() ? QVariant(D.startOfDay()) : QVariant();
}

} // namespace

// ---- the parent object ----

static bool ParentIs(const TParentData &P, const char *Name)
{
    if (!P.Container || !P.Record)
        return false;
    const QString name = QString::fromLatin1(Name);
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *own = db ? db->FindContainer(name) : nullptr;
    return (own && P.Container->IsCompatibleWith(own, false)) || P.Container->Name().compare(name, Qt::CaseInsensitive) == 0;
}

bool TfrmClientCreateWizard::IsParentClient() const { return ParentIs(FParentData, "clients"); }
bool TfrmClientCreateWizard::IsParentContract() const { return ParentIs(FParentData, "client_contracts"); }
bool TfrmClientCreateWizard::IsParentServiceGroup() const { return ParentIs(FParentData, "service_groups"); }

qint64 TfrmClientCreateWizard::ParentId(const char *Field) const
{
    TbuField *f = FParentData.Container ? FParentData.Container->FindField(QString::fromLatin1(Field)) : nullptr;
    return f && !f->IsNull(FParentData.Record) ? f->AsInt64(FParentData.Record) : 0;
}

QDate TfrmClientCreateWizard::BeginDate() const
{
    const QDate d = FBeginDt.toDate();
    return d.isValid() ? d : QDate::currentDate();
}

// The parent's rows are read from the database by the parent's id: what the caller's container
// holds of them may be out of date.
void TfrmClientCreateWizard::LoadParentData()
{
    TbuDBConnection *conn = Db()->DBConnection();
    if (IsParentServiceGroup() || IsParentContract()) {
        TMainContract item;
        QVariantList row;
        if (IsParentServiceGroup()) {
            FParentServiceGroupId = ParentId("service_group_id");
            row = conn->Select(u"select sg.contract_id, cc.contract_activity_type_id, sg.begin_dt, sg.zone_group_id, cc.client_id"
                               u" from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id"
                               u" where sg.service_group_id = :1"_qs,
                               QVariantList{FParentServiceGroupId})
                      .toList();
            FZoneGroupId = row.value(3).isNull() ? 0 : row.value(3).toLongLong();
        } else {
            row = conn->Select(u"select contract_id, contract_activity_type_id, begin_dt, null, client_id"
                               u" from client_contracts where contract_id = :1"_qs,
                               QVariantList{ParentId("contract_id")})
                      .toList();
        }
        item.ContractId = row.value(0).toLongLong();
        item.ActivityType = row.value(1).isNull() ? 0 : row.value(1).toLongLong();
        FBeginDt = row.value(2);
        FClientId = row.value(4).toLongLong();
        FMainContracts = {item};
    } else if (IsParentClient()) {
        FClientId = ParentId("client_id");
        FBeginDt = conn->Select(u"select begin_dt from clients where client_id = :1"_qs, QVariantList{FClientId});
    }
}

// ---- step 6 ----

void TfrmClientCreateWizard::SetupContractSteps()
{
    tsContract = AddSheet(PageControl, "tsContract", QStringLiteral("Шаг 6. Договор"));
    auto *v = static_cast<QVBoxLayout *>(tsContract->layout());
    auto *f = new QFormLayout;
    cbContractType = new QComboBox(tsContract);
    cbContractType->setObjectName(QStringLiteral("cbContractType"));
    f->addRow(new QLabel(QStringLiteral("Выберите тип  договора ->"), tsContract), cbContractType);
    v->addLayout(f);
    sbMainContracts = BoxArea(tsContract, "sbMainContracts", gbMainContractType, "gbMainContractType",
                              QStringLiteral("Выберите основной договор ->"));
    v->addWidget(sbMainContracts, 1);
    sbSubContracts = BoxArea(tsContract, "sbSubContracts", gbSubContractType, "gbSubContractType",
                             QStringLiteral("Выберите доп. соглашение ->"));
    gbSubContractType->setEnabled(false);
    v->addWidget(sbSubContracts, 1);

    tsServices = AddSheet(PageControl, "tsServices", QStringLiteral("Шаг 7. Услуги"));
    pcTariffs = new QTabWidget(tsServices);
    pcTariffs->setObjectName(QStringLiteral("pcTariffs"));
    tsServices->layout()->addWidget(pcTariffs);
    connect(pcTariffs, &QTabWidget::currentChanged, this, Guarded([this](int) { pcTariffsChange(); }));

    FDefAccountCur = TbvxGlobalParams::GetValue(u"def.accounts.currency"_qs);
    if (FDefAccountCur.isEmpty())
        FDefAccountCur = TbvxGlobalParams::GetValue(u"home_currency"_qs);
}

QList<QCheckBox *> TfrmClientCreateWizard::MainContractBoxes() const
{
    return gbMainContractType->findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly);
}

QList<QCheckBox *> TfrmClientCreateWizard::SubContractBoxes() const
{
    return gbSubContractType->findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly);
}

void TfrmClientCreateWizard::BuildContractChoices()
{
    TbuDBConnection *conn = Db()->DBConnection();
    FillWizardCombo(cbContractType, conn, u"select contract_type_id, name from contract_types order by name"_qs, {}, true);
    ClearBoxes(gbMainContractType);
    ClearBoxes(gbSubContractType);
    std::unique_ptr<TbuDBRecords> r = conn->Select(
        u"select contract_activity_type_id, name from contract_activity_types order by contract_activity_type_id"_qs,
        TbuDBQueryOptions(), QVariantList());
    for (; !r->Eof(); r->Next()) {
        QCheckBox *c = AddBox(gbMainContractType, QStringLiteral("Договор (%1)").arg(r->GetAsString(1)), r->GetAsInteger(0));
        connect(c, &QCheckBox::clicked, this, Guarded([this, c](bool) { chbMainContractClick(c); }));
    }
    r = conn->Select(u"select priority, name, oper_code from operators o where o.priority is not null"
                     u" order by o.priority, o.oper_code"_qs,
                     TbuDBQueryOptions(), QVariantList());
    // Priorities may repeat: the box also keeps the operator it names.
    for (; !r->Eof(); r->Next())
        AddBox(gbSubContractType, QStringLiteral("Договор мг/мн (%1)").arg(r->GetAsString(1)), r->GetAsInteger(0))
            ->setProperty("oper_code", r->GetAsString(2));
    gbSubContractType->setEnabled(false);
}

void TfrmClientCreateWizard::chbMainContractClick(QCheckBox *Box)
{
    if (FLock)
        return;
    TDM *dm = ClientsDM();
    if (dm && dm->HasOperatorsDistinct(qint32(Box->property("tag").toLongLong()))) {
        gbSubContractType->setEnabled(Box->isChecked());
        if (!Box->isChecked()) {
            FLock = true;
            for (QCheckBox *c : SubContractBoxes())
                c->setChecked(false);
            FLock = false;
        }
    }
    UpdateStepLayout(3);
}

void TfrmClientCreateWizard::ApplyContractStep()
{
    FContractTypeId = cbContractType->currentData().isValid() ? cbContractType->currentData().toLongLong() : 0;
    TbuDBConnection *conn = Db()->DBConnection();
    QString report;
    // The contracts take their numbers from the database's numerators; the switch is set back
    // whatever the step did.
    const auto numerate = [conn](bool On) {
        conn->Execute(On ? u"BEGIN bvx_params.g_numerate_contracts := true; END;"_qs
                         : u"BEGIN bvx_params.g_numerate_contracts := false; END;"_qs,
                      TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
    };
    conn->StartTransaction();
    try {
        numerate(true);
        CreateContracts(conn, report);
        numerate(false);
        conn->Commit();
    } catch (...) {
        conn->Rollback();
        FMainContracts.clear();
        FSubContracts.clear();
        FSubContractOperCodes.clear();
        throw;
    }
    FResult.Include(otContract);
    // Told once the contracts are committed, so that the report never names what was rolled back.
    MsgInfo(this, report);
}

void TfrmClientCreateWizard::CreateContracts(TbuDBConnection *Conn, QString &Report)
{
    FMainContracts.clear();
    FSubContracts.clear();
    TDM *dm = ClientsDM();
    Report = QStringLiteral("Были выбраны следующие основные договора: ");
    qint64 subParent = 0, subType = 0;
    for (QCheckBox *c : MainContractBoxes()) {
        if (!c->isChecked())
            continue;
        const qint64 t = c->property("tag").toLongLong();
        const qint64 id = CreateMainContract(Conn, t);
        FMainContracts.append({t, id});
        if (dm && dm->HasOperatorsDistinct(qint32(t))) {
            subParent = id;
            subType = t;
        }
        Report += u"\n"_qs + (dm ? dm->GetContractActivityTypeName(qint32(t)) : QString());
    }
    if (!gbSubContractType->isEnabled())
        return;
    Report += QStringLiteral("\nБыли выбраны следующие доп. соглашения: ");
    FSubContractOperCodes.clear();
    for (QCheckBox *c : SubContractBoxes()) {
        if (!c->isChecked())
            continue;
        std::unique_ptr<TbuDBRecords> op =
            Conn->Select(u"select oper_code, name from operators where priority = :1 and oper_code = :2"_qs,
                         TbuDBQueryOptions(), QVariantList{c->property("tag").toLongLong(), c->property("oper_code").toString()});
        if (op->Eof())
            continue;
        const QString code = op->GetAsString(0), name = op->GetAsString(1);
        FSubContractOperCodes << code;
        const qint64 id = CreateSubContract(Conn, subParent, code, subType);
        FSubContracts.append({code, subParent, id});
        Report += QStringLiteral("\nДоговор мг/мн (%1)").arg(name);
    }
}

qint64 TfrmClientCreateWizard::CreateMainContract(TbuDBConnection *Conn, qint64 ActivityType)
{
    const qint64 id = Conn->GetNextSequence(u"client_contracts_seq"_qs);
    // The number comes from the database's numbering; the contract begins when it is made.
    Conn->Execute(u"insert into client_contracts (contract_id, client_id, contract_type_id, contract_activity_type_id, begin_dt)"
                  u" values (:1, :2, :3, :4, localtimestamp(0))"_qs,
                  QVariantList{id, FClientId, FContractTypeId > 0 ? QVariant(FContractTypeId) : QVariant(), ActivityType},
                  {});
    if (FCreateAccountsToContract)
        CreateContractAccount(Conn, id);
    return id;
}

qint64 TfrmClientCreateWizard::CreateSubContract(TbuDBConnection *Conn, qint64 Parent, const QString &OperCode,
                                                 qint64 ActivityType)
{
    const qint64 id = Conn->GetNextSequence(u"client_contracts_seq"_qs);
    // It begins with the client, time included: a day's start would lie before the client's.
    const QDateTime clientBegin = FBeginDt.toDateTime();
    Conn->Execute(u"insert into client_contracts (contract_id, client_id, par_contract_id, oper_code, begin_dt,"
                  u" contract_activity_type_id) values (:1, :2, :3, :4, :5, :6)"_qs,
                  QVariantList{id, FClientId, Parent, OperCode,
                               clientBegin.isValid() ? QVariant(clientBegin) : DateParam(BeginDate()), ActivityType},
                  {});
    if (FCreateAccountsToContract)
        CreateContractAccount(Conn, id);
    return id;
}

void TfrmClientCreateWizard::CreateContractAccount(TbuDBConnection *Conn, qint64 ContractId)
{
    const qint64 id = Conn->GetNextSequence(u"accounts_seq"_qs);
    Conn->Execute(u"insert into accounts (account_id, contract_id, client_id, account_cat, currency)"
                  u" values (:1, :2, :3, 'D', :4)"_qs,
                  QVariantList{id, ContractId, FClientId, FDefAccountCur.isEmpty() ? QVariant() : QVariant(FDefAccountCur)},
                  {});
}

// ---- step 7 ----

QList<TframeSimpleSrvGroupParams *> TfrmClientCreateWizard::ServicePages() const
{
    QList<TframeSimpleSrvGroupParams *> pages;
    for (int i = 0; i < pcTariffs->count(); ++i)
        if (auto *p = pcTariffs->widget(i)->findChild<TframeSimpleSrvGroupParams *>())
            pages << p;
    return pages;
}

void TfrmClientCreateWizard::CloseServicePages()
{
    if (!pcTariffs)
        return;
    for (TframeSimpleSrvGroupParams *p : ServicePages()) {
        p->Close(this);
        p->Done(this);
    }
}

void TfrmClientCreateWizard::BuildServicePages()
{
    CloseServicePages();
    while (pcTariffs->count() > 0) {
        QWidget *w = pcTariffs->widget(0);
        pcTariffs->removeTab(0);
        delete w;
    }
    TDM *dm = ClientsDM();
    TbuDBConnection *conn = Db()->DBConnection();
    for (const TMainContract &m : FMainContracts) {
        auto *tab = new QWidget(pcTariffs);
        tab->setObjectName(QStringLiteral("tsContract%1").arg(m.ContractId));
        tab->setProperty("tag", m.ActivityType);
        pcTariffs->addTab(tab, u"Договор "_qs + (dm ? dm->GetContractActivityTypeName(qint32(m.ActivityType)) : QString()));
        auto *page = new TframeSimpleSrvGroupParams(this);
        TswDataFrame::PlaceOn(page, tab);
        std::unique_ptr<TbuDBRecords> t =
            conn->Select(u"select service_classes from contract_activity_types where contract_activity_type_id = :1"_qs,
                         TbuDBQueryOptions(), QVariantList{m.ActivityType});
        if (!t->Eof() && !t->IsNull(0))
            page->SetServiceClasses(t->GetAsString(0).trimmed());
        page->SetParentData(FParentData.Container, IsParentServiceGroup() ? FParentServiceGroupId : 0);
        page->SetBeginDt(BeginDate());
        page->SetContractActivityType(m.ActivityType);
        page->SetZoneGroupId(FZoneGroupId);
        page->Init(this);
        page->Open(this);
    }
}

void TfrmClientCreateWizard::FitServicesPage()
{
    int need = FInitHeight;
    const int chrome = pnlBottom->height() + PageControl->tabBar()->height() + pcTariffs->tabBar()->height()
                       + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 48;
    for (TframeSimpleSrvGroupParams *p : ServicePages())
        need = qMax(need, chrome + p->sizeHint().height());
    setMinimumHeight(qMin(need, 720));
}

void TfrmClientCreateWizard::pcTariffsChange()
{
    if (QWidget *w = pcTariffs->currentWidget())
        w->update();
}

const TfrmClientCreateWizard::TMainContract *TfrmClientCreateWizard::FindMainContract(qint64 ActivityType) const
{
    for (const TMainContract &m : FMainContracts)
        if (m.ActivityType == ActivityType)
            return &m;
    return nullptr;
}

void TfrmClientCreateWizard::CreateServiceGroupsAndResources()
{
    TbuDBConnection *conn = Db()->DBConnection();
    QList<qint64> groups, taken;
    conn->StartTransaction();
    try {
        for (int i = 0; i < pcTariffs->count(); ++i) {
            auto *page = pcTariffs->widget(i)->findChild<TframeSimpleSrvGroupParams *>();
            if (!page || !pcTariffs->isTabVisible(i))
                continue;
            if (page->TariffPackageId() <= 0 && !IsParentServiceGroup())
                continue;
            const TMainContract *item = FindMainContract(pcTariffs->widget(i)->property("tag").toLongLong());
            if (!item)
                continue;
            const qint64 g = IsParentServiceGroup()
                                 ? FParentServiceGroupId
                                 : CreateServiceGroup(conn, page->SrvGroupName(), page->ServiceClass(), item->ContractId,
                                                      page->ZoneGroupId(), page->TariffPackageId());
            groups << g;
            CreateOrAttachResource(conn, g, *page->wireData(), taken);
            while (PWireData d = page->NextWireData())
                CreateOrAttachResource(conn, g, *d, taken);
        }
        conn->Commit();
    } catch (...) {
        conn->Rollback();
        // The services the generation added to the data module's container were rolled back too.
        if (TDM *dm = ClientsDM())
            if (TbuDataContainer *services = dm->Database()->FindContainer(u"services"_qs))
                services->Invalidate();
        throw;
    }
    FCreatedServiceGroups = groups;
    FResult.Include(otServiceGroup);
}

qint64 TfrmClientCreateWizard::CreateServiceGroup(TbuDBConnection *Conn, const QString &Name, QChar ServiceClass,
                                                  qint64 ContractId, qint64 ZoneGroupId, qint64 TariffPackageId)
{
    if (Name.isEmpty())
        throw EbvxException(QStringLiteral("Введите название группы услуг!"));
    const qint64 id = Conn->GetNextSequence(u"service_groups_seq"_qs);
    Conn->Execute(u"insert into service_groups (service_group_id, service_class, contract_id, zone_group_id, name)"
                  u" values (:1, :2, :3, :4, :5)"_qs,
                  QVariantList{id, ServiceClass.isNull() ? QVariant() : QVariant(QString(ServiceClass)), ContractId,
                               ZoneGroupId > 0 ? QVariant(ZoneGroupId) : QVariant(), Name},
                  {});
    Conn->Execute(u"insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt)"
                  u" values (:1, :2, :3, null)"_qs,
                  QVariantList{id, TariffPackageId, DateParam(BeginDate())}, {});
    TDM *dm = ClientsDM();
    if (!dm)
        throw EbvxException(QStringLiteral("Нет модуля данных для создания услуг"));
    dm->GenerateSrvGroupServicesByTariffPackage(qint32(id), qint32(TariffPackageId),
                                                QDateTimeToDateTime(BeginDate().startOfDay()), 0, nullptr, false, nullptr);
    return id;
}

void TfrmClientCreateWizard::CreateOrAttachResource(TbuDBConnection *Conn, qint64 ServiceGroupId, const TWireData &Data,
                                                    QList<qint64> &Taken)
{
    const QVariant state = Conn->Select(u"select max(state_id) from wire_type_states where code = 'AVAILABLE'"_qs, QVariantList());
    qint64 wire = 0;
    if (Data.wireId == 0 && !Data.wireType.isNull() && !Data.wireName.isEmpty()) {
        wire = Conn->GetNextSequence(u"client_wires_seq"_qs);
        Conn->Execute(u"insert into client_wires (wire_id, service_group_id, source_id, wire_type, name, wire_qty, begin_dt,"
                      u" state_id) values (:1, :2, :3, :4, :5, :6, :7, :8)"_qs,
                      QVariantList{wire, ServiceGroupId, Data.sourceId > 0 ? QVariant(Data.sourceId) : QVariant(),
                                   QString(Data.wireType), Data.wireName, Data.wireQty, DateParam(BeginDate()), state},
                      {});
    } else if (Data.wireId != 0) {
        // A free resource is taken once: by one page of this run, and only while it is still free
        // as the free list counts it (no group, or its period in its group ended before the work date).
        TbuBindVariables b;
        b.Add(ftuInt64, u"g"_qs, btIn)->SetAsVariant(ServiceGroupId);
        b.Add(ftuInteger, u"q"_qs, btIn)->SetAsVariant(Data.wireQty);
        b.Add(ftuString, u"s"_qs, btIn)->SetAsVariant(state);
        b.Add(ftuInt64, u"w"_qs, btIn)->SetAsVariant(Data.wireId);
        b.Add(ftuDateTime, u"d"_qs, btIn)->SetAsVariant(DateTimeToQDateTime(WorkDate()));
        const int rows = Taken.contains(Data.wireId)
                             ? 0
                             : Conn->Execute(u"update client_wires set service_group_id = :g, wire_qty = :q, end_dt = null,"
                                             u" state_id = coalesce(:s, state_id) where wire_id = :w"
                                             u" and (service_group_id is null or end_dt < :d)"_qs,
                                             TbuDBQueryOptions(), &b);
        if (rows == 0)
            throw EbvxException(QStringLiteral("Ресурс \"%1\" уже занят").arg(Data.wireName));
        Taken << Data.wireId;
        wire = Data.wireId;
    }
    if (wire == 0 || Data.tariffOptionId == 0)
        return;
    Conn->Execute(u"call bvx_tariff_opt.add_tariff_opt(:1, :2, cast(:3 as timestamp), cast(:4 as timestamp))"_qs,
                  QVariantList{wire, Data.tariffOptionId, DateParam(Data.tariffOptBeginDt), DateParam(Data.tariffOptEndDt)},
                  {});
}

// ---- showing ----

std::function<bool(QWidget *, TbuDataContainer *, TbuRecord)> &ClientCreateWizardShow()
{
    static std::function<bool(QWidget *, TbuDataContainer *, TbuRecord)> f;
    return f;
}

bool ShowClientCreateWizard(QWidget *AOwner, TbuDataContainer *AParentContainer, TbuRecord AParentRecord)
{
    if (ClientCreateWizardShow())
        return ClientCreateWizardShow()(AOwner, AParentContainer, AParentRecord);
    TfrmClientCreateWizard wizard(AOwner);
    TParentData parent;
    parent.Container = AParentContainer;
    parent.Record = AParentRecord;
    wizard.SetParentData(parent);
    const int result = wizard.ShowModal();
    return result == mrOk || !wizard.Result().IsEmpty();
}

void RegisterClientWizardClasses()
{
    TbvxClassRegistry::Register<TfrmClientCreateWizard>();
    // The workspace's panes start the wizard for their current client, contract or group.
    ClientWizardOnParent = &ShowClientCreateWizard;
    // The client list starts it for a new client.
    NewClientWizard = [](QWidget *AOwner) -> qint64 {
        TfrmClientCreateWizard wizard(AOwner);
        const int result = wizard.ShowModal();
        // A client committed before a later step was cancelled still counts.
        return result == mrOk || !wizard.Result().IsEmpty() ? wizard.ClientId() : 0;
    };
}
