// The contract and service steps of the client creation wizard (see client_wizard.h): step 6
// makes the main contracts, their accounts and the sub-agreements with long-distance operators;
// step 7 makes, per main contract, a service group with its package period, its services from
// the package and its resources with their tariff options. Each step writes in one transaction
// and commits once; a failure rolls the step back and leaves the wizard on it.
#include "wizard/client_wizard.h"
#include "wizard/klmor_wizard.h"
#include "wizard/orvtl_wizard.h"

#include "clientcard/client_list_frame.h"
#include "contracts/contracts_child.h"
#include "wizard/data/client_wizard_routines.h"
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

// The new tab is hidden straight away, so the sheet can't be reached until its tab is made
// visible. SetupContractSteps casts the sheet's layout back to QVBoxLayout, so the layout type
// must not change here alone.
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

// Two things come back: the scroll area, to be placed in a layout, and through Box the group box,
// to be filled later. setWidget makes the area the owner of the box. The stretch put into the
// empty layout keeps the check boxes packed at the top, and AddBox counts on it being the last
// item.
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

// The boxes are deleted at once and not with deleteLater, so a search made right afterwards no
// longer finds them. findChildren has built its list before the loop starts, so the deletions
// don't disturb the walk. The layout drops a deleted widget by itself and keeps its stretch.
void ClearBoxes(QGroupBox *Box)
{
    for (QCheckBox *c : Box->findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly))
        delete c;
}

// Box must come from BoxArea, because its layout is cast without a check. The tag carries the
// database key of the choice, and the later steps read the key from there, not from the caption.
QCheckBox *AddBox(QGroupBox *Box, const QString &Caption, qint64 Tag)
{
    auto *c = new QCheckBox(Caption, Box);
    c->setObjectName(QStringLiteral("chb%1").arg(Tag));
    c->setProperty("tag", Tag);
    auto *v = static_cast<QVBoxLayout *>(Box->layout());
    // The last item is the stretch, so count() - 1 is the place just before it. With two boxes
    // already there the count is 3 and the new box goes in at index 2, below both.
    v->insertWidget(v->count() - 1, c);
    return c;
}

// A valid date becomes midnight of that day; an invalid one becomes a null value, so the statement
// gets a null and not a made-up date.
QVariant DateParam(const QDate &D)
{
    return D.isValid() ? QVariant(D.startOfDay()) : QVariant();
}

} // namespace

// ---- the parent object ----

static bool ParentIs(const TWizardParent &P, const char *Name)
{
    // A container without a record, or a record without a container, counts as no parent, so all
    // three tests below answer false.
    if (!P.Container || !P.Record)
        return false;
    const QString name = QString::fromLatin1(Name);
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *own = db ? db->FindContainer(name) : nullptr;
    // A container passes if it is compatible with the session's container of that name, or if it
    // simply bears the name in any letter case. Without a current database, or without such a
    // container in it, the name alone decides.
    return (own && P.Container->IsCompatibleWith(own, false)) || P.Container->Name().compare(name, Qt::CaseInsensitive) == 0;
}

bool TfrmClientCreateWizard::IsParentClient() const { return ParentIs(FParentData, "clients"); }
bool TfrmClientCreateWizard::IsParentContract() const { return ParentIs(FParentData, "client_contracts"); }
bool TfrmClientCreateWizard::IsParentServiceGroup() const { return ParentIs(FParentData, "service_groups"); }

// 0 means that there is no id: no container, no such field, or a null in it. The record itself
// isn't checked, so call this after one of the IsParent tests, as LoadParentData does.
qint64 TfrmClientCreateWizard::ParentId(const char *Field) const
{
    TbuField *f = FParentData.Container ? FParentData.Container->FindField(QString::fromLatin1(Field)) : nullptr;
    return f && !f->IsNull(FParentData.Record) ? f->AsInt64(FParentData.Record) : 0;
}

// Today stands in when no begin date is known. The time of day is lost here, which is why
// CreateSubContract reads FBeginDt itself.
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
        TWizardParentRow row;
        if (IsParentServiceGroup()) {
            FParentServiceGroupId = ParentId("service_group_id");
            row = TClientWizardRoutines::ParentOfServiceGroup(conn, FParentServiceGroupId);
            // Only a service group brings a zone group with it. For a contract FZoneGroupId keeps
            // the value it had, and BuildServicePages hands that value to the pages.
            FZoneGroupId = row.ZoneGroupId;
        } else {
            row = TClientWizardRoutines::ParentOfContract(conn, ParentId("contract_id"));
        }
        item.ContractId = row.ContractId;
        item.ActivityType = row.ActivityType;
        // For a group or contract parent the wizard's begin date is that object's own, not the
        // client's. Packages, new resources and the pages' dates all follow from it.
        FBeginDt = row.BeginDt;
        FClientId = row.ClientId;
        // The list gets exactly one entry, as if step 6 had just made this contract, so step 7
        // builds one tab for it and FindMainContract finds it by its activity type.
        FMainContracts = {item};
    } else if (IsParentClient()) {
        // A client parent sets only the client and its begin date; the contract list is left for
        // step 6 to fill.
        FClientId = ParentId("client_id");
        FBeginDt = TClientWizardRoutines::ClientBeginDt(conn, FClientId);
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
    // Sub-agreements need a main contract to hang under, so their box stays disabled until
    // chbMainContractClick sees a fitting main contract ticked.
    gbSubContractType->setEnabled(false);
    v->addWidget(sbSubContracts, 1);

    tsServices = AddSheet(PageControl, "tsServices", QStringLiteral("Шаг 7. Услуги"));
    pcTariffs = new QTabWidget(tsServices);
    pcTariffs->setObjectName(QStringLiteral("pcTariffs"));
    tsServices->layout()->addWidget(pcTariffs);
    // The signal also comes while tabs are being added or removed, so its handler has to cope with
    // there being no current tab.
    connect(pcTariffs, &QTabWidget::currentChanged, this, Guarded([this](int) { pcTariffsChange(); }));

    // The account currency is read once, when the steps are set up: the special parameter first,
    // then the home currency. If both are empty, the accounts are inserted with a null currency.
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
    FillWizardCombo(cbContractType, TClientWizardRoutines::ContractTypes(conn), true);
    // The old boxes go first, so that building the choices again doesn't double them. Earlier
    // ticks are lost with them.
    ClearBoxes(gbMainContractType);
    ClearBoxes(gbSubContractType);
    for (const TWizardChoice &t : TClientWizardRoutines::ContractActivityTypes(conn)) {
        QCheckBox *c = AddBox(gbMainContractType, QStringLiteral("Договор (%1)").arg(t.Name), t.Key.toLongLong());
        // Qt sends clicked for a user's click but not for setChecked, so a tick changed by code
        // doesn't run this handler.
        connect(c, &QCheckBox::clicked, this, Guarded([this, c](bool) { chbMainContractClick(c); }));
    }
    // Priorities may repeat: the box also keeps the operator it names.
    for (const TWizardOperator &o : TClientWizardRoutines::Operators(conn))
        AddBox(gbSubContractType, QStringLiteral("Договор мг/мн (%1)").arg(o.Name), o.Priority)
            ->setProperty("oper_code", o.OperCode);
    // The new main contract boxes all start unticked, so the sub-agreements go back to disabled
    // too.
    gbSubContractType->setEnabled(false);
}

void TfrmClientCreateWizard::chbMainContractClick(QCheckBox *Box)
{
    if (FLock)
        return;
    const TClientWizardProgram &program = ClientWizardProgram();
    // Only an activity type for which the program's hook says yes governs the sub-agreements.
    // Clicking any other type leaves their box as it is, and without the hook it is never enabled
    // here.
    if (program.HasOperatorsDistinct && program.HasOperatorsDistinct(qint32(Box->property("tag").toLongLong()))) {
        gbSubContractType->setEnabled(Box->isChecked());
        // Taking the tick off also clears the sub-agreements, so that none stays ticked in a
        // disabled box. While FLock is set, this handler returns at once if it is entered again.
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
    // 0 means that no contract type was chosen; the insert turns it into null.
    FContractTypeId = cbContractType->currentData().isValid() ? cbContractType->currentData().toLongLong() : 0;
    TbuDBConnection *conn = Db()->DBConnection();
    QString report;
    // The contracts take their numbers from the database's numerators; the switch is set back
    // whatever the step did.
    const auto numerate = [conn](bool On) { TClientWizardRoutines::SetNumerateContracts(conn, On); };
    conn->StartTransaction();
    try {
        // Numbering has to be on before the first insert, since the contracts are inserted without
        // a number of their own. It is switched off again once the last one is in, before the
        // commit.
        numerate(true);
        CreateContracts(conn, report);
        numerate(false);
        conn->Commit();
    } catch (...) {
        conn->Rollback();
        // The ids collected so far belong to rows that the rollback has removed. Emptying the
        // lists keeps step 7 from building tabs for contracts that don't exist, and rethrowing
        // lets the caller learn of the failure.
        FMainContracts.clear();
        FSubContracts.clear();
        FSubContractOperCodes.clear();
        throw;
    }
    // The result is marked only after the commit. ShowClientCreateWizard reads it to tell a
    // cancelled run that left contracts behind from one that left nothing.
    FResult.Include(otContract);
    // Told once the contracts are committed, so that the report never names what was rolled back.
    MsgInfo(this, report);
}

// Runs inside the transaction opened by ApplyContractStep and must not commit by itself. Main
// contracts come first, because a sub-agreement's insert needs the id of its parent.
void TfrmClientCreateWizard::CreateContracts(TbuDBConnection *Conn, QString &Report)
{
    FMainContracts.clear();
    FSubContracts.clear();
    const TClientWizardProgram &program = ClientWizardProgram();
    Report = QStringLiteral("Были выбраны следующие основные договора: ");
    qint64 subParent = 0, subType = 0;
    for (QCheckBox *c : MainContractBoxes()) {
        if (!c->isChecked())
            continue;
        const qint64 t = c->property("tag").toLongLong();
        const qint64 id = CreateMainContract(Conn, t);
        FMainContracts.append({t, id});
        // The contract whose type works with separate operators is remembered with its type: the
        // sub-agreements made below take it as parent and share its activity type.
        if (program.HasOperatorsDistinct && program.HasOperatorsDistinct(qint32(t))) {
            subParent = id;
            subType = t;
        }
        Report += u"\n"_qs + (program.ActivityTypeName ? program.ActivityTypeName(qint32(t)) : QString());
    }
    if (!gbSubContractType->isEnabled())
        return;
    Report += QStringLiteral("\nБыли выбраны следующие доп. соглашения: ");
    FSubContractOperCodes.clear();
    for (QCheckBox *c : SubContractBoxes()) {
        if (!c->isChecked())
            continue;
        TWizardOperator op;
        // The operator is read again by priority and code together, since the priority alone may
        // fit several. One that is no longer in the table is passed over: no contract is made for
        // it and the report doesn't name it.
        if (!TClientWizardRoutines::FindOperator(Conn, c->property("tag").toLongLong(), c->property("oper_code").toString(), op))
            continue;
        const QString code = op.OperCode, name = op.Name;
        FSubContractOperCodes << code;
        const qint64 id = CreateSubContract(Conn, subParent, code, subType);
        FSubContracts.append({code, subParent, id});
        Report += QStringLiteral("\nДоговор мг/мн (%1)").arg(name);
    }
}

qint64 TfrmClientCreateWizard::CreateMainContract(TbuDBConnection *Conn, qint64 ActivityType)
{
    const qint64 id = TClientWizardRoutines::CreateMainContract(Conn, FClientId, FContractTypeId, ActivityType);
    // The account is made in the same transaction as its contract, so a failure here takes the
    // contract back too. Step 7 later looks for this account when it links a service group.
    if (FCreateAccountsToContract)
        CreateContractAccount(Conn, id);
    return id;
}

qint64 TfrmClientCreateWizard::CreateSubContract(TbuDBConnection *Conn, qint64 Parent, const QString &OperCode,
                                                 qint64 ActivityType)
{
    // It begins with the client, time included: a day's start would lie before the client's.
    const QDateTime clientBegin = FBeginDt.toDateTime();
    const qint64 id = TClientWizardRoutines::CreateSubContract(
        Conn, FClientId, Parent, OperCode, clientBegin.isValid() ? QVariant(clientBegin) : DateParam(BeginDate()),
        ActivityType);
    if (FCreateAccountsToContract)
        CreateContractAccount(Conn, id);
    return id;
}

void TfrmClientCreateWizard::CreateContractAccount(TbuDBConnection *Conn, qint64 ContractId)
{
    TClientWizardRoutines::CreateContractAccount(Conn, ContractId, FClientId, FDefAccountCur);
}

// ---- step 7 ----

QList<TframeSimpleSrvGroupParams *> TfrmClientCreateWizard::ServicePages() const
{
    // The pages come in tab order, and a tab that holds no page is left out.
    QList<TframeSimpleSrvGroupParams *> pages;
    for (int i = 0; i < pcTariffs->count(); ++i)
        if (auto *p = pcTariffs->widget(i)->findChild<TframeSimpleSrvGroupParams *>())
            pages << p;
    return pages;
}

void TfrmClientCreateWizard::CloseServicePages()
{
    // The tab widget is made in SetupContractSteps, so a call before that has nothing to close.
    if (!pcTariffs)
        return;
    for (TframeSimpleSrvGroupParams *p : ServicePages()) {
        p->Close(this);
        p->Done(this);
    }
}

void TfrmClientCreateWizard::BuildServicePages()
{
    // Pages must be closed while they still exist, before the loop below deletes the tabs they sit
    // on.
    CloseServicePages();
    while (pcTariffs->count() > 0) {
        QWidget *w = pcTariffs->widget(0);
        pcTariffs->removeTab(0);
        // removeTab only takes the widget out of the tab bar and doesn't free it, so it is deleted
        // by hand. Index 0 is used each time because the remaining tabs move up.
        delete w;
    }
    const TClientWizardProgram &program = ClientWizardProgram();
    TbuDBConnection *conn = Db()->DBConnection();
    for (const TMainContract &m : FMainContracts) {
        auto *tab = new QWidget(pcTariffs);
        tab->setObjectName(QStringLiteral("tsContract%1").arg(m.ContractId));
        // The tag ties the tab to its contract: CreateServiceGroupsAndResources passes it to
        // FindMainContract to get the contract back.
        tab->setProperty("tag", m.ActivityType);
        pcTariffs->addTab(tab, u"Договор "_qs + (program.ActivityTypeName ? program.ActivityTypeName(qint32(m.ActivityType)) : QString()));
        auto *page = new TframeSimpleSrvGroupParams(this);
        TswDataFrame::PlaceOn(page, tab);
        const QVariant classes = TClientWizardRoutines::ActivityTypeServiceClasses(conn, m.ActivityType);
        // A null means that the activity type names no service classes, and then the page isn't
        // given a restriction.
        if (!classes.isNull())
            page->SetServiceClasses(classes.toString().trimmed());
        // The group id is passed on only when the wizard was started from a group; 0 tells the
        // page that there is none. All these values are set before Init and Open.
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
    // The minimum height grows to fit the tallest page but stops at 720. With a start height of
    // 500 and 120 for the frame parts, a page of 450 gives 570, while one of 700 would give 820
    // and is cut to 720.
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

// The result points into FMainContracts and is good only until that list changes. If two entries
// had the same activity type, the first would be returned; null means that none has it.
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
    // The list of taken resources is shared by all tabs of the run, so a free resource chosen on
    // two tabs is refused the second time.
    QList<qint64> groups, taken;
    // A tab left without a package makes nothing; the user is told which, not left to guess.
    QStringList skipped;
    conn->StartTransaction();
    try {
        for (int i = 0; i < pcTariffs->count(); ++i) {
            auto *page = pcTariffs->widget(i)->findChild<TframeSimpleSrvGroupParams *>();
            if (!page || !pcTariffs->isTabVisible(i))
                continue;
            // A new group can't be made without a package. A group the wizard was started from
            // already exists, so there the missing package doesn't matter and the page may just
            // add resources.
            if (page->TariffPackageId() <= 0 && !IsParentServiceGroup()) {
                skipped << pcTariffs->tabText(i);
                continue;
            }
            const TMainContract *item = FindMainContract(pcTariffs->widget(i)->property("tag").toLongLong());
            if (!item) {
                skipped << pcTariffs->tabText(i);
                continue;
            }
            const qint64 g = IsParentServiceGroup()
                                 ? FParentServiceGroupId
                                 : CreateServiceGroup(conn, page->SrvGroupName(), page->ServiceClass(), item->ContractId,
                                                      page->ZoneGroupId(), page->TariffPackageId());
            groups << g;
            // The page's first resource is handed over by wireData, the further ones by
            // NextWireData until it returns null. An entry with nothing filled in does no harm:
            // CreateOrAttachResource makes nothing of it.
            CreateOrAttachResource(conn, g, *page->wireData(), taken);
            while (PWireData d = page->NextWireData())
                CreateOrAttachResource(conn, g, *d, taken);
        }
        conn->Commit();
    } catch (...) {
        conn->Rollback();
        // The services the generation added to the session's container were rolled back too.
        if (TbuDatabase *db = CurrentDatabase())
            if (TbuDataContainer *services = db->FindContainer(u"services"_qs))
                services->Invalidate();
        throw;
    }
    // The ids are published only after the commit, so a failed run leaves the earlier list as it
    // was.
    FCreatedServiceGroups = groups;
    FResult.Include(otServiceGroup);
    if (!skipped.isEmpty())
        MsgInfo(this, QStringLiteral("Группы услуг не созданы (не выбран тарифный пакет):\n") + skipped.join(u'\n'));
}

qint64 TfrmClientCreateWizard::CreateServiceGroup(TbuDBConnection *Conn, const QString &Name, QChar ServiceClass,
                                                  qint64 ContractId, qint64 ZoneGroupId, qint64 TariffPackageId)
{
    // The name is checked before the first insert, so an empty one costs no sequence number.
    if (Name.isEmpty())
        throw EbvxException(QStringLiteral("Введите название группы услуг!"));
    const qint64 id = TClientWizardRoutines::CreateServiceGroup(Conn, Name, ServiceClass, ContractId, ZoneGroupId,
                                                                TariffPackageId, DateParam(BeginDate()));
    const TClientWizardProgram &program = ClientWizardProgram();
    // A missing hook and a generation that reports failure end the same way. The exception reaches
    // CreateServiceGroupsAndResources, which rolls back all groups of the step, not just this one.
    if (!program.GenerateServices
        || !program.GenerateServices(id, TariffPackageId, QDateTimeToDateTime(BeginDate().startOfDay())))
        throw EbvxException(QStringLiteral("Нет модуля данных для создания услуг"));
    // A group without its services is no group: the step stops with the card's message and the
    // whole step is rolled back.
    TClientWizardRoutines::CheckGroupServices(Conn, id);
    // Linking comes last because it collects the services of the group from the database; before
    // the generation it would find none.
    TClientWizardRoutines::LinkGroupToContractAccount(Conn, id);
    return id;
}

void TfrmClientCreateWizard::CreateOrAttachResource(TbuDBConnection *Conn, qint64 ServiceGroupId, const TWireData &Data,
                                                    QList<qint64> &Taken)
{
    const QVariant state = TClientWizardRoutines::AvailableWireState(Conn);
    qint64 wire = 0;
    // An id of 0 with a type and a name asks for a new resource, any other id for an existing free
    // one. With id 0 and the type or name missing, wire stays 0 and nothing is written.
    if (Data.wireId == 0 && !Data.wireType.isNull() && !Data.wireName.isEmpty()) {
        wire = TClientWizardRoutines::CreateWire(
            Conn, ServiceGroupId,
            TWizardWire{Data.sourceId, QString(Data.wireType), Data.wireName, Data.wireQty, DateParam(BeginDate())}, state);
    } else if (Data.wireId != 0) {
        // A free resource is taken once: by one page of this run, and only while it is still free
        // as the free list counts it (no group, or its period in its group ended before the work date).
        const int rows = Taken.contains(Data.wireId)
                             ? 0
                             : TClientWizardRoutines::AttachFreeWire(Conn, ServiceGroupId, Data.wireId, Data.wireQty, state,
                                                                     DateTimeToQDateTime(WorkDate()));
        if (rows == 0)
            throw EbvxException(QStringLiteral("Ресурс \"%1\" уже занят").arg(Data.wireName));
        Taken << Data.wireId;
        wire = Data.wireId;
    }
    // A tariff option needs a resource to belong to, so it is skipped if none was made or
    // attached, or if no option was chosen.
    if (wire == 0 || Data.tariffOptionId == 0)
        return;
    TClientWizardRoutines::AddTariffOption(Conn, wire, Data.tariffOptionId, DateParam(Data.tariffOptBeginDt),
                                           DateParam(Data.tariffOptEndDt));
}

// ---- showing ----

std::function<bool(QWidget *, TbuDataContainer *, TbuRecord)> &ClientCreateWizardShow()
{
    // The static lives inside the function, so it exists from the first call on, whatever the
    // start-up order of the modules. It is empty until someone assigns a replacement for showing
    // the wizard.
    static std::function<bool(QWidget *, TbuDataContainer *, TbuRecord)> f;
    return f;
}

bool ShowClientCreateWizard(QWidget *AOwner, TbuDataContainer *AParentContainer, TbuRecord AParentRecord)
{
    if (ClientCreateWizardShow())
        return ClientCreateWizardShow()(AOwner, AParentContainer, AParentRecord);
    TfrmClientCreateWizard wizard(AOwner);
    TWizardParent parent;
    parent.Container = AParentContainer;
    parent.Record = AParentRecord;
    wizard.SetParentData(parent);
    const int result = wizard.ShowModal();
    // True also after a cancel if some step had committed. If step 6 is saved and step 7
    // cancelled, the dialog's result isn't mrOk, but Result holds otContract and the caller still
    // gets true.
    return result == mrOk || !wizard.Result().IsEmpty();
}

void RegisterClientWizardClasses()
{
    TbvxClassRegistry::Register<TfrmClientCreateWizard>();
    RegisterOrvtlWizardClasses();
    RegisterKlmorWizardClasses();
    // The workspace's panes start the wizard for their current client, contract or group.
    ClientWizardOnParent = &ShowClientCreateWizard;
    // The client list starts it for a new client.
    NewClientWizard = [](QWidget *AOwner) -> qint64 {
        // No parent is set here, so the run starts from a new client. The returned id is 0 if
        // nothing was committed.
        TfrmClientCreateWizard wizard(AOwner);
        const int result = wizard.ShowModal();
        // A client committed before a later step was cancelled still counts.
        return result == mrOk || !wizard.Result().IsEmpty() ? wizard.ClientId() : 0;
    };
}
