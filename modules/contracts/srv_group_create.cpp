// Group creation and change of service groups (see the header).
#include "contracts/srv_group_create.h"

#include "clientcard/contracts_list_routines.h"
#include "clientcard/data/client_lookups.h"
#include "packages/data/package_services.h"
#include "contracts/srv_group_dialogs.h"
#include "contracts/data/srv_group_card_routines.h"
#include "contracts/data/srv_group_create_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/grid_frames.h"
#include "session/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Runs one dialog with two jobs: making service groups for several contracts or parent groups at
// once, or changing the zone scheme and tariff packages of groups the caller passes in.
// SetParameters fills the lookups and takes the caller's ids and records, and the first show
// arranges the panels for the mode. Choosing a zone scheme or package group rebuilds the package
// list, and a change of package drops the services picked for the former one. Nothing is written
// until DoClose sees OK and runs CreateGroups or ChangeGroups, each of which does its database
// work inside one InOwnUnitOfWork call and only then updates the caller's container.
TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

// A flat push button styled as a link, so the choice of objects and of the parent group shows its
// current value as the text that opens the choice. Parent owns the button.
QPushButton *LinkButton(const QString &Text, QWidget *Parent, const char *Name)
{
    auto *b = new QPushButton(Text, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("text-align: left; color: #0645ad; text-decoration: underline;"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Builds the widgets but loads no lookups; SetParameters does that, or the first show if nobody
// called it. The zone setting is read here because SetParameters and the package filter both
// depend on it.
TfrmSrvGrOperParams::TfrmSrvGrOperParams(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(QStringLiteral("frmSrvGrOperParams"));
    setWindowTitle(QStringLiteral("Групповое создание групп услуг"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    FZoneGroupsForPhons = TbvxGlobalParams::GetInteger(u"use_zone_groups_for_ph_codes"_qs, 0) == 1;
    BuildUi();
    // Only the closing date gets a preset. The period dates are left alone, and an empty start is
    // caught later when a package is chosen.
    SetDateEditValue(edDateClose, WorkDate());
    UpdateCountCaption();
}

TfrmSrvGrOperParams::~TfrmSrvGrOperParams() = default;

void TfrmSrvGrOperParams::BuildUi()
{
    auto *body = new QWidget(FClient);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(8, 8, 8, 4);
    auto grid = [&](QWidget *p) {
        auto *g = new QGridLayout(p);
        g->setContentsMargins(0, 0, 0, 0);
        g->setColumnMinimumWidth(0, 140);
        g->setColumnStretch(1, 1);
        return g;
    };
    auto combo = [&](QWidget *p, const char *name) {
        auto *c = new QComboBox(p);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(260);
        return c;
    };
    auto check = [&](QWidget *p, const char *name, const QString &text) {
        auto *c = new QCheckBox(text, p);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    // These dates may be left empty. DateEditValue then gives 0, which is the value the checks in
    // CreateGroups and ChangeGroups compare with.
    auto date = [&](QWidget *p, const char *name) {
        auto *d = new QDateEdit(p);
        d->setObjectName(QString::fromLatin1(name));
        PrepareNullableDateEdit(d);
        return d;
    };

    pnlMain = new QWidget(body);
    pnlMain->setObjectName(u"pnlMain"_qs);
    {
        QGridLayout *g = grid(pnlMain);
        cbSrvClass = combo(pnlMain, "cbSrvClass");
        cbSrvGroupType = combo(pnlMain, "cbSrvGroupType");
        edName = new QLineEdit(pnlMain);
        edName->setObjectName(u"edName"_qs);
        lblName = new QLabel(u"Название: *"_qs, pnlMain);
        lblName->setObjectName(u"lblName"_qs);
        g->addWidget(new QLabel(u"Класс услуг:"_qs, pnlMain), 0, 0);
        g->addWidget(cbSrvClass, 0, 1);
        g->addWidget(new QLabel(u"Тип группы:"_qs, pnlMain), 1, 0);
        g->addWidget(cbSrvGroupType, 1, 1);
        g->addWidget(lblName, 2, 0);
        g->addWidget(edName, 2, 1);
    }
    v->addWidget(pnlMain);

    pnlClients = new QWidget(body);
    pnlClients->setObjectName(u"pnlClients"_qs);
    {
        QGridLayout *g = grid(pnlClients);
        lblSelectObject = new QLabel(pnlClients);
        lblSelectObject->setObjectName(u"lblSelectObject"_qs);
        lbServiceGroups = LinkButton(u"( нет )"_qs, pnlClients, "lbServiceGroups");
        chbSrvGr = check(pnlClients, "chbSrvGr", u"Группы услуг"_qs);
        chbServiceClassStrict = check(pnlClients, "chbServiceClassStrict", u"По классу услуг"_qs);
        chbServiceClassStrict->setChecked(true);
        auto *h = new QHBoxLayout;
        h->addWidget(lbServiceGroups, 1);
        h->addWidget(chbSrvGr);
        h->addWidget(chbServiceClassStrict);
        g->addWidget(lblSelectObject, 0, 0);
        g->addLayout(h, 0, 1);
        lblParServiceGroup = LinkButton(u"( нет )"_qs, pnlClients, "lblParServiceGroup");
        btnClearParentSG = new QToolButton(pnlClients);
        btnClearParentSG->setObjectName(u"btnClearParentSG"_qs);
        btnClearParentSG->setText(u"×"_qs);
        btnClearParentSG->setToolTip(u"Очистить"_qs);
        auto *h2 = new QHBoxLayout;
        h2->addWidget(lblParServiceGroup, 1);
        h2->addWidget(btnClearParentSG);
        g->addWidget(new QLabel(u"Род. группа агента:"_qs, pnlClients), 1, 0);
        g->addLayout(h2, 1, 1);
    }
    v->addWidget(pnlClients);

    auto *common = new QWidget(body);
    {
        QGridLayout *g = grid(common);
        cbZoneGroup = combo(common, "cbZoneGroup");
        chbChangeZoneGroup = check(common, "chbChangeZoneGroup", u"Изменить"_qs);
        auto *hz = new QHBoxLayout;
        hz->addWidget(cbZoneGroup, 1);
        hz->addWidget(chbChangeZoneGroup);
        auto *lz = new QLabel(u"Схема зон:"_qs, common);
        lz->setObjectName(u"lblZoneGroup"_qs);
        g->addWidget(lz, 0, 0);
        g->addLayout(hz, 0, 1);
        lblPeriod = new QLabel(common);
        lblPeriod->setObjectName(u"lblPeriod"_qs);
        edDateFrom = date(common, "edDateFrom");
        edDateOn = date(common, "edDateOn");
        lblDateFrom = new QLabel(u"с"_qs, common);
        lblDateFrom->setObjectName(u"lblDateFrom"_qs);
        auto *hp = new QHBoxLayout;
        hp->addWidget(lblDateFrom);
        hp->addWidget(edDateFrom);
        FReqLabel = new QLabel(u"*"_qs, common);
        FReqLabel->setStyleSheet(u"color: red; font-weight: bold;"_qs);
        FReqLabel->setToolTip(u"Поле является обязательным для заполнения"_qs);
        FReqLabel->hide();
        hp->addWidget(FReqLabel);
        hp->addWidget(new QLabel(u"по"_qs, common));
        hp->addWidget(edDateOn);
        hp->addStretch(1);
        g->addWidget(lblPeriod, 1, 0);
        g->addLayout(hp, 1, 1);
        cbTariffPackage = combo(common, "cbTariffPackage");
        cbxTPG = combo(common, "cbxTPG");
        cbxTPG->setToolTip(u"Группа тарификационных пакетов"_qs);
        btnClearTPG = new QToolButton(common);
        btnClearTPG->setObjectName(u"btnClearTPG"_qs);
        btnClearTPG->setText(u"X"_qs);
        btnClearTPG->setToolTip(u"Все группы пакетов"_qs);
        auto *hpk = new QHBoxLayout;
        hpk->addWidget(cbxTPG, 1);
        hpk->addWidget(btnClearTPG);
        hpk->addWidget(cbTariffPackage, 2);
        g->addWidget(new QLabel(u"Тарифный пакет:"_qs, common), 2, 0);
        g->addLayout(hpk, 2, 1);
        chbHideObsoletePackages = check(common, "chbHideObsoletePackages", u"Скрыть устаревшие пакеты"_qs);
        chbHideObsoletePackages->setChecked(true);
        chbOnlyActivePlans = check(common, "chbOnlyActivePlans", u"Только действующие планы"_qs);
        chbOnlyActivePlans->setChecked(true);
        btnSelectServices = new QPushButton(u"Выбрать услуги..."_qs, common);
        btnSelectServices->setObjectName(u"btnSelectServices"_qs);
        btnSelectServices->setToolTip(u"Выбрать услуги в тарифном пакете"_qs);
        auto *hc = new QHBoxLayout;
        hc->addWidget(chbHideObsoletePackages);
        hc->addWidget(chbOnlyActivePlans);
        hc->addStretch(1);
        hc->addWidget(btnSelectServices);
        g->addLayout(hc, 3, 1);
    }
    v->addWidget(common);

    pnlCloseCurTariffPackages = new QWidget(body);
    pnlCloseCurTariffPackages->setObjectName(u"pnlCloseCurTariffPackages"_qs);
    {
        QGridLayout *g = grid(pnlCloseCurTariffPackages);
        chbCloseCur = check(pnlCloseCurTariffPackages, "chbCloseCur", u"Закрыть действующие пакеты"_qs);
        edDateClose = date(pnlCloseCurTariffPackages, "edDateClose");
        auto *h = new QHBoxLayout;
        h->addWidget(chbCloseCur);
        h->addWidget(edDateClose);
        h->addStretch(1);
        g->addLayout(h, 0, 0, 1, 2);
    }
    v->addWidget(pnlCloseCurTariffPackages);
    v->addStretch(1);
    auto *cv = static_cast<QVBoxLayout *>(FClient->layout());
    // Takes the first item out of the client area's layout and puts the body in its place with the
    // stretch. The cast relies on that layout being a QVBoxLayout.
    delete cv->takeAt(0);
    cv->insertWidget(0, body, 1);
    resize(560, 380);

    connect(lbServiceGroups, &QPushButton::clicked, this, [this] { GuardedCall([this] { acServiceGroupsExecute(); }); });
    connect(lblParServiceGroup, &QPushButton::clicked, this, [this] { GuardedCall([this] { lblParServiceGroupClick(); }); });
    connect(btnClearParentSG, &QToolButton::clicked, this, [this] { SetAgentParent(0, QString()); });
    // Contract ids and group ids share one list, so switching the kind of object must empty it;
    // otherwise the ids of contracts would be read as ids of parent groups. It listens to clicked,
    // which setChecked does not emit, so AfterChange can set the box without clearing the list.
    connect(chbSrvGr, &QCheckBox::clicked, this, [this] {
        GuardedCall([this] {
            SetCreateMode(chbSrvGr->isChecked() ? csgmSrvGroups : csgmContracts);
            SetObjectList({});
            AfterChange(false);
        });
    });
    // activated comes only from a choice by the user, so filling the class and zone combos in
    // SetParameters does not run their handlers or reset the selection.
    connect(cbSrvClass, &QComboBox::activated, this, [this] { GuardedCall([this] { cbSrvClassChange(); }); });
    connect(cbZoneGroup, &QComboBox::activated, this, [this] { GuardedCall([this] { cbZoneGroupChange(); }); });
    // Unlike activated, currentIndexChanged also fires when code changes the index. That is why
    // RefilterPackages blocks the combo's signals while it rebuilds the list.
    connect(cbTariffPackage, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { cbTariffPackageChange(); }); });
    connect(chbHideObsoletePackages, &QCheckBox::clicked, this, [this] { GuardedCall([this] { RefilterPackages(); }); });
    connect(cbxTPG, &QComboBox::activated, this, [this] { GuardedCall([this] { RefilterPackages(); }); });
    connect(btnClearTPG, &QToolButton::clicked, this, [this] {
        cbxTPG->setCurrentIndex(-1);
        GuardedCall([this] { RefilterPackages(); });
    });
    connect(btnSelectServices, &QPushButton::clicked, this, [this] { GuardedCall([this] { acSelectServicesExecute(); }); });
    connect(chbChangeZoneGroup, &QCheckBox::toggled, this, [this](bool On) { cbZoneGroup->setEnabled(On); });
}

// Sets what the dialog works on and reloads the lookups. A null list leaves the ids or records
// already held as they are. A creation works from the ids, while ChangeGroups walks the records.
void TfrmSrvGrOperParams::SetParameters(qint64 ZoneGroupId, const QList<qint64> *IdList, const QList<TbuRecord> *RecordList,
                                        TbuDataContainer *tbServiceGroups)
{
    FContainer = tbServiceGroups ? tbServiceGroups : CurrentDatabase()->FindContainer(u"service_groups"_qs);
    if (IdList)
        FGroupObjIds = *IdList;
    if (RecordList)
        FGroupObjRecs = *RecordList;
    // Must be set before RefilterPackages at the end, which filters by it. Callers may pass -1 for
    // no zone scheme, so later code tests for values above 0 instead of comparing with 0.
    FZoneGroupId = ZoneGroupId;
    // The lookups of the dialog.
    cbSrvClass->clear();
    // The blank entry carries an empty code, which ServClass turns into a null character meaning
    // that no class is chosen.
    cbSrvClass->addItem(QString(), QString());
    const TSrvGroupCreateRoutines routines(Conn());
    for (const auto &[code, name] : routines.ServiceClasses())
        cbSrvClass->addItem(name, code);
    cbSrvGroupType->clear();
    cbSrvGroupType->addItem(QString(), QVariant());
    for (const auto &[id, name] : routines.GroupTypes())
        cbSrvGroupType->addItem(name, id);
    cbZoneGroup->clear();
    for (const auto &[id, name] : routines.ZoneGroups())
        cbZoneGroup->addItem(name, id);
    // With zone schemes in use for phone codes a scheme is mandatory on creation, so the entry for
    // any scheme is not offered. Otherwise it is added last, which lets the selection below find
    // it at count() - 1.
    if (!FZoneGroupsForPhons)
        cbZoneGroup->addItem(u"( любая )"_qs, QVariant());
    // An id above 0 selects its own entry. Without one, the combo stays unselected when a scheme
    // is mandatory, or else shows the last entry: with four schemes loaded, index 4 is the one for
    // any scheme.
    cbZoneGroup->setCurrentIndex(ZoneGroupId > 0 ? cbZoneGroup->findData(ZoneGroupId) : (FZoneGroupsForPhons ? -1 : cbZoneGroup->count() - 1));
    RefilterPackages();
}

// The class is the first character of the chosen code, or a null QChar for the blank entry or no
// selection. CreateGroups turns that null into an empty string.
QChar TfrmSrvGrOperParams::ServClass() const
{
    const QString c = cbSrvClass->currentData().toString();
    return c.isEmpty() ? QChar() : c.at(0);
}

// Gives 0 both for the blank entry and for no selection, so callers need only test for a value
// above 0.
qint64 TfrmSrvGrOperParams::TariffPackageId() const
{
    return cbTariffPackage->currentIndex() < 0 ? 0 : cbTariffPackage->currentData().toLongLong();
}

// Rebuilds the package combo from the zone scheme, the package group and the box that hides
// obsolete packages, keeping the current package if it still passes. It ends in
// cbTariffPackageChange, so the dialog's package state follows the list even if the choice was
// lost.
void TfrmSrvGrOperParams::RefilterPackages()
{
    // The package groups, once: "( нет )" stands for packages without a group.
    if (cbxTPG->count() == 0) {
        QSignalBlocker blockGroups(cbxTPG);
        cbxTPG->addItem(u"( нет )"_qs, qint64(-1));
        for (const auto &[id, name] : TSrvGroupCreateRoutines(Conn()).PackageGroups())
            cbxTPG->addItem(name, id);
        cbxTPG->setCurrentIndex(-1);
    }
    // No selected group means 0 and lets packages of every group through; the clear button relies
    // on this by setting the index to -1.
    const qint64 group = cbxTPG->currentIndex() < 0 ? 0 : cbxTPG->currentData().toLongLong();
    const qint64 keep = TariffPackageId();
    // Clearing and refilling would otherwise announce passing selections, and
    // cbTariffPackageChange would take them for a new package and drop the picked services. With
    // signals blocked, it runs once at the end and finds the id unchanged when the package was
    // kept.
    QSignalBlocker block(cbTariffPackage);
    cbTariffPackage->clear();
    cbTariffPackage->addItem(QString(), qint64(0));
    for (const TSrvGroupCreateRoutines::TPackage &p : TSrvGroupCreateRoutines(Conn()).Packages()) {
        // The zone scheme matters only when schemes are used for phone codes. With scheme 7
        // chosen, packages of zone 7 and zone 0 stay and one of zone 9 is left out; with no scheme
        // chosen, all zones pass. Option packages are left out in any case.
        const bool zoneOk = !FZoneGroupsForPhons || p.Zone == FZoneGroupId || p.Zone == 0 || FZoneGroupId <= 0;
        const bool groupOk = group == 0 || p.GroupId == group;
        if (!zoneOk || !groupOk || p.Option || (chbHideObsoletePackages->isChecked() && p.Obsolete))
            continue;
        cbTariffPackage->addItem(p.Name, p.Id);
    }
    // If the kept package was filtered out, findData gives -1 and qMax turns it into 0, the blank
    // entry. A package that no longer matches the filter is therefore not kept unseen.
    cbTariffPackage->setCurrentIndex(qMax(0, cbTariffPackage->findData(keep)));
    block.unblock();
    cbTariffPackageChange();
}

// Sets what the ids in the object list mean and relabels the choice to match. It neither empties
// the list nor touches the check box, so a caller switching modes must follow with SetObjectList
// and AfterChange.
void TfrmSrvGrOperParams::SetCreateMode(TCreateSrvGroupsMode AValue)
{
    FCreateMode = AValue;
    lblSelectObject->setText(AValue == csgmContracts ? u"Договоры:"_qs : u"Родительские группы услуг:"_qs);
    const QString hint = AValue == csgmContracts ? u"Выбор договоров для создаваемых\\изменяемых гр. услуг"_qs
                                                 : u"Выбор родительских гр. услуг для создаваемых\\изменяемых гр. услуг"_qs;
    pnlClients->setToolTip(hint);
    lbServiceGroups->setToolTip(hint);
    UpdateCountCaption();
}

// Shows the number of chosen objects, such as "Договоров: 3" for three contracts. When groups are
// being changed the ids are always named as service groups, whatever the create mode says.
void TfrmSrvGrOperParams::UpdateCountCaption()
{
    const bool contracts = FCreateMode == csgmContracts && FGroupOperationsMode == sgopmCreate;
    lbServiceGroups->setText(FGroupObjIds.isEmpty() ? u"( нет )"_qs
                                                    : QStringLiteral("%1: %2").arg(contracts ? u"Договоров"_qs : u"Групп услуг"_qs)
                                                          .arg(FGroupObjIds.size()));
}

void TfrmSrvGrOperParams::SetObjectList(const QList<qint64> &AList)
{
    FGroupObjIds = AList;
    UpdateCountCaption();
}

// An id of 0 clears the parent, and the name is then ignored in favour of the caption for none.
void TfrmSrvGrOperParams::SetAgentParent(qint64 AId, const QString &AName)
{
    FParentSGId = AId;
    lblParServiceGroup->setText(AId > 0 ? AName : u"( нет )"_qs);
}

// Brings the dependent controls in line with the state. The mark for a required start date moves
// only in edit mode and only after a package change. With a fixed contract the kind of object
// cannot be switched, and the strict class box is usable only while parent groups are being
// chosen.
void TfrmSrvGrOperParams::AfterChange(bool FromPackage)
{
    if (FGroupOperationsMode == sgopmEdit && FromPackage)
        FReqLabel->setVisible(TariffPackageId() > 0);
    chbSrvGr->setEnabled(FContractId == 0);
    chbSrvGr->setChecked(FCreateMode == csgmSrvGroups);
    chbServiceClassStrict->setEnabled(chbSrvGr->isChecked());
}

void TfrmSrvGrOperParams::showEvent(QShowEvent *Event)
{
    TswDataFormDialog::showEvent(Event);
    if (FShown)
        return;
    // Set before the work, so the setup runs once per dialog and a later show does not overwrite
    // what the user has entered.
    FShown = true;
    GuardedCall([this] {
        // Covers a caller that opened the dialog without SetParameters: the container falls back
        // to service_groups and the lookups get loaded.
        if (!FContainer)
            SetParameters(FZoneGroupId, nullptr, nullptr, nullptr);
        if (TGlobalConfig *c = GlobalConfig())
            for (QCheckBox *b : {chbServiceClassStrict, chbOnlyActivePlans, chbHideObsoletePackages})
                b->setChecked(c->ReadBoolean(SectionName(), b->objectName(), b->isChecked()));
        const bool edit = FGroupOperationsMode == sgopmEdit;
        if (edit) {
            setWindowTitle(u"Групповое изменение групп услуг"_qs);
            // Set here because AfterChange(false) below leaves the mark alone.
            FReqLabel->setVisible(TariffPackageId() > 0);
        }
        lblPeriod->setText(edit ? u"Период тар. пакета:"_qs : u"Период действия:"_qs);
        lblPeriod->setToolTip(edit ? u"Период действия тарифного пакета"_qs
                                   : u"Период действия группы услуг, и тарифного пакета (если выбран)"_qs);
        pnlMain->setVisible(!edit);
        pnlClients->setVisible(!edit);
        pnlCloseCurTariffPackages->setVisible(edit);
        chbChangeZoneGroup->setVisible(edit);
        // In edit mode the zone combo opens up only through its check box, so changing packages
        // alone cannot alter the zone scheme by accident.
        cbZoneGroup->setEnabled(!edit || chbChangeZoneGroup->isChecked());
        // Only CreateGroups uses the picked services; ChangeGroups adds the package without them.
        btnSelectServices->setEnabled(!edit);
        SetCreateMode(FCreateMode);
        AfterChange(false);
        adjustSize();
        resize(qMax(width(), 560), height());
    });
}

// Chooses the contracts or parent groups, starting from the current choice. The request carries
// the answer back in Checked, and the list changes only if the selection was confirmed.
void TfrmSrvGrOperParams::acServiceGroupsExecute()
{
    TEntitySelectRequest r;
    r.Target = FCreateMode == csgmSrvGroups ? sceServiceGroups : sceClientContracts;
    r.MultiSelect = true;
    r.Checked = FGroupObjIds;
    // Testing isEnabled as well keeps the class filter out of a choice of contracts, because
    // AfterChange disables the box in that mode while leaving it checked.
    if (chbServiceClassStrict->isEnabled() && chbServiceClassStrict->isChecked())
        r.ServiceClass = ServClass();
    if (FContractId > 0)
        r.ExtraCondition = TSrvGroupCardRoutines::OfContract(FContractId);
    if (SelectClientEntities(this, r))
        SetObjectList(r.Checked);
}

// Chooses the single agent parent group, limited to the chosen class and, when the client is
// known, by a condition that leaves out that client's own groups. Unless exactly one group comes
// back, the former parent stays.
void TfrmSrvGrOperParams::lblParServiceGroupClick()
{
    TEntitySelectRequest r;
    r.Target = sceServiceGroups;
    r.ServiceClass = ServClass();
    if (FParentSGId > 0)
        r.Checked << FParentSGId;
    if (FClientId > 0)
        r.ExtraCondition = TSrvGroupCardRoutines::NotOfClient(FClientId);
    if (SelectClientEntities(this, r) && r.Checked.size() == 1)
        SetAgentParent(r.Checked.first(), r.CheckedName);
}

// Both the chosen objects and the agent parent may have been picked under the former class, so
// they are dropped. The class name becomes the group name only while the name is empty, so a typed
// name survives.
void TfrmSrvGrOperParams::cbSrvClassChange()
{
    if (cbSrvClass->currentIndex() < 0)
        return;
    if (edName->text().trimmed().isEmpty())
        edName->setText(cbSrvClass->currentText());
    SetObjectList({});
    SetAgentParent(0, QString());
}

// Brings no selection, the entry for any scheme and ids not above 0 to a single 0, then refilters
// the packages, whose list depends on the scheme.
void TfrmSrvGrOperParams::cbZoneGroupChange()
{
    const QVariant z = cbZoneGroup->currentData();
    FZoneGroupId = cbZoneGroup->currentIndex() < 0 || z.isNull() || z.toLongLong() <= 0 ? 0 : z.toLongLong();
    RefilterPackages();
}

// Runs on a user choice and after each refilter, so it acts only if the id really changed. The
// picked services are details of the former package and must go; those of the new one are loaded
// for acSelectServicesExecute.
void TfrmSrvGrOperParams::cbTariffPackageChange()
{
    const qint64 p = TariffPackageId();
    if (p != FTariffPackageId) {
        FTariffPackageId = p;
        FTarPackDetsRecs.clear();
        if (p > 0) {
            TbuDataContainer *d = CurrentDatabase()->FindContainer(u"tariff_package_details"_qs);
            d->SQLCheckUpByFK(d->FieldByName(u"tariff_package_id"_qs), p);
        }
    }
    AfterChange(true);
}

void TfrmSrvGrOperParams::acSelectServicesExecute()
{
    if (FTariffPackageId <= 0)
        return;
    TbuDataContainer *d = CurrentDatabase()->FindContainer(u"tariff_package_details"_qs);
    std::unique_ptr<TbuRecordSet> own =
        d->CreateFilteredSet(u"tariff_package_id"_qs, std::initializer_list<QVariant>{FTariffPackageId});
    // The choice works on a copy, so leaving it without confirming keeps the services picked
    // before.
    std::vector<TbuRecord> picked = FTarPackDetsRecs;
    if (ChooseCheckedRecords(this, own.get(), picked))
        FTarPackDetsRecs = picked;
}

// Checks the input before any write, makes the groups together with their package services in one
// unit of work, then loads them into the caller's container. A failed check or write raises an
// exception, which DoClose handles through SaveOnClose.
void TfrmSrvGrOperParams::CreateGroups()
{
    if (edName->text().trimmed().isEmpty()) {
        edName->setFocus();
        throw EbvxException(QStringLiteral("Введите название группы услуг!"));
    }
    // A fixed contract is enough by itself; parent groups or contracts need to be picked only when
    // there is none.
    if (FGroupObjIds.isEmpty() && FContractId == 0)
        throw EbvxException(QStringLiteral("Выберите контракт(ы) (или род. группу(группы) услуг) для создания групп услуг!"));
    const qint64 package = TariffPackageId();
    const TDateTime from = DateEditValue(edDateFrom), to = DateEditValue(edDateOn);
    if (package > 0 && from == 0)
        throw EbvxException(QStringLiteral("Укажите дату начала периода действия тарификационного пакета!"));
    if (FZoneGroupsForPhons && FZoneGroupId <= 0)
        throw EbvxException(QStringLiteral("Укажите схему зон!"));
    // The database makes the groups in one statement: one per contract, or one under each
    // parent group in its contract.
    TSrvGroupCreateRoutines::TCreate values;
    // With contract 5 fixed and nothing picked, UnderParents is false and Ids is {5}, giving one
    // group directly in that contract. With parent groups 11 and 12 picked, it is true and Ids is
    // {11, 12}, giving a group under each.
    values.UnderParents = FCreateMode == csgmSrvGroups && !FGroupObjIds.isEmpty();
    values.Ids = FGroupObjIds.isEmpty() ? QList<qint64>{FContractId} : FGroupObjIds;
    values.Name = edName->text().trimmed();
    values.ServiceClass = ServClass().isNull() ? QString() : QString(ServClass());
    const QVariant type = cbSrvGroupType->currentData();
    values.TypeId = type.isValid() && !type.isNull() ? type.toLongLong() : 0;
    // The zone id may still be the -1 passed to SetParameters; it goes on as 0, meaning none.
    values.ZoneGroupId = qMax<qint64>(FZoneGroupId, 0);
    values.AgentParentId = FParentSGId;
    values.TariffPackageId = qMax<qint64>(package, 0);
    // The work date is used only without a package, since a package requires its own start. floor
    // drops the time of day: 45000.75 becomes 45000.
    values.From = from > 0 ? from : std::floor(WorkDate());
    values.To = to;
    FCreated.clear();
    TbuDBConnection *c = Conn();
    try {
        InOwnUnitOfWork(c, [&] {
            QStringList refused;
            // Each result either has a new group id above 0 or tells why its object was refused.
            // All refusals are gathered first, so the user sees them in one message and not one
            // per attempt.
            for (const TSrvGroupCreateRoutines::TCreated &r : TSrvGroupCreateRoutines(c).CreateGroups(values)) {
                if (r.ServiceGroupId > 0)
                    FCreated << r.ServiceGroupId;
                else
                    refused << QStringLiteral("%1: %2").arg(r.ObjectId).arg(r.Message);
            }
            // The groups are made together or not at all.
            if (!refused.isEmpty())
                throw EbvxException(QStringLiteral("Группы услуг не созданы:\n") + refused.join(u'\n'));
            // This leaves only the lambda: the groups just made are kept, and the code after the
            // unit of work still loads them.
            if (package <= 0)
                return;
            QList<TbuRecord> details(FTarPackDetsRecs.begin(), FTarPackDetsRecs.end());
            for (qint64 group : std::as_const(FCreated))
                TPackageServices::GenerateSrvGroupServicesByTariffPackage(group, package, from, to, nullptr,
                                                                     chbOnlyActivePlans->isChecked(), &details);
        });
    } catch (...) {
        // After a failure the ids collected so far name groups that were not kept, so none may
        // remain in FCreated.
        FCreated.clear();
        throw;
    }
    // The caller's list shows the new groups beside its other rows.
    QStringList ids;
    for (qint64 id : std::as_const(FCreated))
        ids << QString::number(id);
    // Loads the new rows by a condition such as "service_group_id in (12,15)". An empty list would
    // make that invalid SQL, hence the test.
    if (!ids.isEmpty())
        FContainer->SQLCheckUp(true, true,
                               QStringLiteral("%1 in (%2)").arg(FContainer->FieldByName(u"service_group_id"_qs)->SQLNameWithAlias(),
                                                               ids.join(u',')),
                               TSQLQueryOptions(sqoAppend) | sqoCheckPrimary);
}

// Applies up to three changes to the caller's records: the zone scheme, closing the current
// packages, and adding a new package. The success count is reset first and set only at the end, so
// it stays 0 if a check or write raises.
void TfrmSrvGrOperParams::ChangeGroups()
{
    FSuccessCount = 0;
    const qint64 package = TariffPackageId();
    const TDateTime from = DateEditValue(edDateFrom), to = DateEditValue(edDateOn);
    if (package > 0 && from == 0)
        throw EbvxException(QStringLiteral("Укажите дату начала периода действия тарификационного пакета!"));
    const bool changeZone = chbChangeZoneGroup->isChecked();
    if (changeZone && FZoneGroupsForPhons && FZoneGroupId <= 0)
        throw EbvxException(QStringLiteral("Укажите схему зон!"));
    const TDateTime closeDate = DateEditValue(edDateClose);
    // Closing needs its date: an empty one would close nothing and still count the groups.
    if (chbCloseCur->isChecked() && closeDate == 0) {
        edDateClose->setFocus();
        throw EbvxException(QStringLiteral("Укажите дату закрытия действующих пакетов!"));
    }
    const bool close = chbCloseCur->isChecked();
    TbuField *idF = FContainer->FieldByName(u"service_group_id"_qs);
    TbuField *zoneF = FContainer->FieldByName(u"zone_group_id"_qs);
    // A null value clears the zone scheme of the group; it results from the entry for any scheme.
    const QVariant newZone = FZoneGroupId > 0 ? QVariant(FZoneGroupId) : QVariant();
    // Remembers which rows got a new zone, so the caller's records are touched only after the
    // database work has succeeded and keep their old values if it fails.
    QList<TbuRecord> zoned;
    int count = 0;
    TbuDBConnection *c = Conn();
    InOwnUnitOfWork(c, [&] {
        for (TbuRecord r : FGroupObjRecs) {
            const qint64 group = idF->AsInt64(r);
            if (FZoneGroupsForPhons && FZoneGroupId > 0 && (zoneF->IsNull(r) || zoneF->AsInt64(r) != FZoneGroupId))
                continue;
            if (changeZone) {
                TSrvGroupCreateRoutines(c).SetZone(group, newZone);
                zoned << r;
            }
            // Closing comes before adding, so the package added below is not among those being
            // closed.
            if (close) {
                TSrvGroupCreateRoutines(c).ClosePackages(group, closeDate);
            }
            if (package > 0) {
                TSrvGroupCreateRoutines(c).AddPackage(group, package, from, to);
            }
            // A group counts once however many of the changes it received, and not at all when no
            // change was requested.
            if (package > 0 || chbCloseCur->isChecked() || changeZone)
                ++count;
        }
    });
    // The caller's rows show what the database now holds.
    for (TbuRecord r : zoned) {
        if (newZone.isNull())
            zoneF->SetNull(r);
        else
            zoneF->SetAsInt64(r, FZoneGroupId);
        FContainer->UpdateRecord(r);
    }
    FSuccessCount = count;
}

// Stores the boxes under their object names, the same keys that showEvent reads. Renaming one of
// these widgets, or changing only one of the two lists, loses the saved state.
void TfrmSrvGrOperParams::SaveChecks()
{
    if (TGlobalConfig *c = GlobalConfig())
        for (QCheckBox *b : {chbServiceClassStrict, chbOnlyActivePlans, chbHideObsoletePackages})
            c->WriteBoolean(SectionName(), b->objectName(), b->isChecked());
}

// The base class decides first, and a refused close does nothing more. On OK the save runs here,
// and if SaveOnClose reports failure the method ends before the boxes are stored. On Cancel no
// groups are written, but the state of the boxes is still saved.
void TfrmSrvGrOperParams::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk
        && !SaveOnClose([this] { FGroupOperationsMode == sgopmCreate ? CreateGroups() : ChangeGroups(); }, Action))
        return;
    SaveChecks();
}

// Opens the dialog to create groups under parent groups. With a contract id above 0 the mode
// cannot be switched, and picking no parents puts one group directly in the contract. True means
// the dialog ended with OK.
bool CreateSrvGroupsByTariffPackage(QWidget *AOwner, TbuDataContainer *AServiceGroups, qint64 AContractId,
                                    qint64 AClientId)
{
    TfrmSrvGrOperParams dlg(AOwner);
    dlg.SetCreateMode(csgmSrvGroups);
    dlg.SetContractId(AContractId);
    dlg.SetClientId(AClientId);
    dlg.SetParameters(-1, nullptr, nullptr, AServiceGroups);
    return dlg.ShowModal() == mrOk;
}

// Makes the dialog available by its class name through the registry; the string is the key, so it
// must stay equal to the name used for the lookup.
void RegisterSrvGroupCreateClasses()
{
    TbvxClassRegistry::Register<TfrmSrvGrOperParams>(QStringLiteral("TfrmSrvGrOperParams"));
}

#include "moc_srv_group_create.cpp"
