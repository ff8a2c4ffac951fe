// The choice of a service template (see the header).
#include "packages/srv_template_services.h"

#include "clientcard/contracts_list_routines.h"
#include "data_module.h"
#include "contracts/srv_group_dialogs.h"
#include "session/session.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

TDateTime DateOf(const QVariant &V)
{
    return V.isNull() || !V.isValid() ? 0 : QDateTimeToDateTime(V.toDateTime());
}

qint64 CountOf(const QString &Sql, qint64 Id)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    auto rows = Conn()->Select(Sql, {}, &b);
    return rows->Eof() ? 0 : rows->GetAsInteger(0);
}

} // namespace

TfrmSelectSrvTemplate::TfrmSelectSrvTemplate(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(QStringLiteral("frmSelectSrvTemplate"));
    setWindowTitle(QStringLiteral("Выбор шаблона услуги"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    auto *body = new QWidget(FClient);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(6, 4, 6, 4);
    auto *tb = new QToolBar(body);
    tb->setObjectName(u"tbMain"_qs);
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acSetServiceGroupName = new QAction(u"Изменить названия для групп услуг"_qs, this);
    acSetServiceGroupName->setObjectName(u"acSetServiceGroupName"_qs);
    tb->addAction(acSetServiceGroupName);
    v->addWidget(tb);
    vstTree = new QTreeWidget(body);
    vstTree->setObjectName(u"vstTree"_qs);
    vstTree->setRootIsDecorated(false);
    vstTree->setHeaderLabels({u"Название"_qs, u"Описание"_qs, u"Классы услуг"_qs});
    vstTree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    vstTree->header()->setStretchLastSection(false);
    v->addWidget(vstTree, 1);
    auto *pnlParams = new QWidget(body);
    pnlParams->setObjectName(u"pnlParams"_qs);
    auto *g = new QGridLayout(pnlParams);
    g->setContentsMargins(0, 4, 0, 0);
    edDate1 = new QDateEdit(pnlParams);
    edDate1->setObjectName(u"edDate1"_qs);
    edDate2 = new QDateEdit(pnlParams);
    edDate2->setObjectName(u"edDate2"_qs);
    PrepareNullableDateEdit(edDate1);
    PrepareNullableDateEdit(edDate2);
    chbPeriodByTemplate = new QCheckBox(u"Период по шаблону"_qs, pnlParams);
    chbPeriodByTemplate->setObjectName(u"chbPeriodByTemplate"_qs);
    chbPeriodByTemplate->setToolTip(u"Установить период действия группы услуг по периоду действия шаблона "
                                    "(изначально берется из периода действия договора)"_qs);
    auto *hd = new QHBoxLayout;
    hd->addWidget(edDate1);
    hd->addWidget(new QLabel(u"Конец действия:"_qs, pnlParams));
    hd->addWidget(edDate2);
    hd->addWidget(chbPeriodByTemplate);
    hd->addStretch(1);
    g->addWidget(new QLabel(u"Начало действия:"_qs, pnlParams), 0, 0);
    g->addLayout(hd, 0, 1);
    TntLabel3 = new QLabel(u"Родительская группа:"_qs, pnlParams);
    TntLabel3->setObjectName(u"TntLabel3"_qs);
    cbParentGroup = new QComboBox(pnlParams);
    cbParentGroup->setObjectName(u"cbParentGroup"_qs);
    btnClearServiceGroup = new QToolButton(pnlParams);
    btnClearServiceGroup->setObjectName(u"btnClearServiceGroup"_qs);
    btnClearServiceGroup->setText(u"×"_qs);
    btnClearServiceGroup->setToolTip(u"Очистить"_qs);
    auto *hg = new QHBoxLayout;
    hg->addWidget(cbParentGroup, 1);
    hg->addWidget(btnClearServiceGroup);
    g->addWidget(TntLabel3, 1, 0);
    g->addLayout(hg, 1, 1);
    g->setColumnStretch(1, 1);
    v->addWidget(pnlParams);
    auto *cv = static_cast<QVBoxLayout *>(FClient->layout());
    delete cv->takeAt(0);
    cv->insertWidget(0, body, 1);
    resize(640, 420);
    SetDateEditValue(edDate1, WorkDate());

    connect(vstTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        GuardedCall([this] {
            if (ConfirmationDlg(this, u"Создать услуги по шаблону?"_qs, {bvx_mbOK, bvx_mbCancel}) == mrOk)
                btnOk->click();
        });
    });
    connect(vstTree, &QTreeWidget::currentItemChanged, this, [this] {
        GuardedCall([this] {
            if (chbPeriodByTemplate->isChecked())
                ApplyTemplatePeriod();
            const QTreeWidgetItem *it = vstTree->currentItem();
            acSetServiceGroupName->setEnabled(it && !it->text(2).trimmed().isEmpty());
        });
    });
    connect(chbPeriodByTemplate, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chbPeriodByTemplateClick(); }); });
    connect(acSetServiceGroupName, &QAction::triggered, this, [this] { GuardedCall([this] { acSetServiceGroupNameExecute(); }); });
    connect(btnClearServiceGroup, &QToolButton::clicked, this, [this] { btnClearServiceGroupClick(); });
    acSetServiceGroupName->setEnabled(false);
}

TfrmSelectSrvTemplate::~TfrmSelectSrvTemplate()
{
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteString(SectionName(), u"columns"_qs, QString::fromLatin1(vstTree->header()->saveState().toBase64()));
}

void TfrmSelectSrvTemplate::SetCreateOnlyServices(qint64 AServiceGroupId)
{
    FServiceGroupId = AServiceGroupId;
    FOnlyServices = true;
}

void TfrmSelectSrvTemplate::showEvent(QShowEvent *Event)
{
    TswDataFormDialog::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] {
        if (Date1 > 0)
            SetDateEditValue(edDate1, Date1);
        if (Date2 > 0)
            SetDateEditValue(edDate2, Date2);
        // The templates are read again on every showing.
        vstTree->clear();
        auto rows = Conn()->Select(
            u"select th.tmpl_header_id, th.name, th.note, "
            "(select string_agg(distinct st.service_class, '' order by st.service_class) from tmpl_details d "
            "join tmpl_sg_names n on n.tmpl_sg_name_id = d.tmpl_sg_name_id "
            "join service_types st on st.service_type_id = d.service_type_id where n.tmpl_header_id = th.tmpl_header_id) "
            "from tmpl_headers th order by th.name, th.tmpl_header_id"_qs,
            {}, static_cast<TbuBindVariables *>(nullptr));
        for (; !rows->Eof(); rows->Next()) {
            auto *it = new QTreeWidgetItem(vstTree, {rows->GetAsString(1), rows->GetAsString(2), rows->GetAsString(3)});
            it->setData(0, Qt::UserRole, rows->GetAsInteger(0));
        }
        if (TGlobalConfig *c = GlobalConfig()) {
            const QString state = c->ReadString(SectionName(), u"columns"_qs, QString());
            if (!state.isEmpty())
                vstTree->header()->restoreState(QByteArray::fromBase64(state.toLatin1()));
            else
                vstTree->resizeColumnToContents(0);
        }
        cbParentGroup->clear();
        if (!FOnlyServices)
            cbParentGroup->addItem(QString(), qint64(0));
        if (FtbServiceGroups) {
            TbuField *id = FtbServiceGroups->FieldByName(u"service_group_id"_qs);
            TbuField *contract = FtbServiceGroups->FieldByName(u"contract_id"_qs);
            TbuField *name = FtbServiceGroups->FieldByName(u"name"_qs);
            TbuRecordSet *rs = FtbServiceGroups->Records();
            for (int i = 0; i < rs->Count(); ++i) {
                TbuRecord r = rs->At(i);
                if (FContractId != 0 && contract->AsInt64(r) != FContractId)
                    continue;
                cbParentGroup->addItem(name->AsString(r), id->AsInt64(r));
            }
        }
        if (FOnlyServices) {
            TntLabel3->setText(u"Группа услуг:"_qs);
            cbParentGroup->setCurrentIndex(cbParentGroup->findData(FServiceGroupId));
        } else {
            cbParentGroup->setCurrentIndex(0);
        }
        if (vstTree->topLevelItemCount() > 0 && !vstTree->currentItem())
            vstTree->setCurrentItem(vstTree->topLevelItem(0));
    });
}

qint64 TfrmSelectSrvTemplate::CurrentTemplate() const
{
    const QTreeWidgetItem *it = vstTree->currentItem();
    return it ? it->data(0, Qt::UserRole).toLongLong() : 0;
}

bool TfrmSelectSrvTemplate::SelectTemplate(qint64 ATemplateId)
{
    for (int i = 0; i < vstTree->topLevelItemCount(); ++i)
        if (vstTree->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == ATemplateId) {
            vstTree->setCurrentItem(vstTree->topLevelItem(i));
            return true;
        }
    return false;
}

void TfrmSelectSrvTemplate::ApplyTemplatePeriod()
{
    const qint64 t = CurrentTemplate();
    if (t == 0)
        return;
    TbuBindVariables b;
    b.Add(ftuInt64, u"t"_qs, btIn)->SetAsVariant(t);
    auto rows = Conn()->Select(u"select tp_begin_dt, tp_end_dt from tmpl_sg_names where tmpl_header_id = :t "
                               "order by tmpl_sg_name_id limit 1"_qs,
                               {}, &b);
    if (rows->Eof())
        return;
    SetDateEditValue(edDate1, DateOf(rows->GetAsVariant(0)));
    SetDateEditValue(edDate2, DateOf(rows->GetAsVariant(1)));
}

void TfrmSelectSrvTemplate::chbPeriodByTemplateClick()
{
    if (CurrentTemplate() == 0)
        return;
    if (chbPeriodByTemplate->isChecked()) {
        savedDate1 = DateEditValue(edDate1);
        savedDate2 = DateEditValue(edDate2);
        ApplyTemplatePeriod();
    } else {
        SetDateEditValue(edDate1, savedDate1.toDouble());
        SetDateEditValue(edDate2, savedDate2.toDouble());
    }
}

void TfrmSelectSrvTemplate::acSetServiceGroupNameExecute()
{
    const qint64 t = CurrentTemplate();
    if (t == 0)
        return;
    TfrmSetServiceGroupName dlg(this);
    dlg.SrvGroupNameStringList() = FServGroupName;
    dlg.SetTemplHeaderID(t);
    if (dlg.ShowModal() == mrOk)
        FServGroupName = dlg.SrvGroupNameStringList();
}

void TfrmSelectSrvTemplate::btnClearServiceGroupClick()
{
    cbParentGroup->setCurrentIndex(FOnlyServices ? -1 : 0);
}

void TfrmSelectSrvTemplate::Accept()
{
    FServiceGroupId = cbParentGroup->currentIndex() < 0 ? 0 : cbParentGroup->currentData().toLongLong();
    if (CurrentTemplate() == 0)
        throw EbvxException(QStringLiteral("Выберите шаблон"));
    Date1 = DateEditValue(edDate1);
    Date2 = DateEditValue(edDate2);
    if (Date1 != 0 && Date2 != 0 && Date2 < Date1)
        throw EbvxException(QStringLiteral("Неверный диапазон дат"));
    TemplID = CurrentTemplate();
    // A template must make something: service lines, a package, or a nested group.
    TbuBindVariables b;
    b.Add(ftuInt64, u"t"_qs, btIn)->SetAsVariant(TemplID);
    auto rows = Conn()->Select(
        u"with first as (select tmpl_sg_name_id, tariff_package_id from tmpl_sg_names where tmpl_header_id = :t "
        "order by tmpl_sg_name_id limit 1) "
        "select coalesce((select tariff_package_id from first), 0), "
        "(select count(1) from tmpl_sg_names n join first f on n.par_tmpl_sg_name_id = f.tmpl_sg_name_id), "
        "(select count(1) from tmpl_details d join tmpl_sg_names n on n.tmpl_sg_name_id = d.tmpl_sg_name_id "
        "where n.tmpl_header_id = :t)"_qs,
        {}, &b);
    const bool package = rows->GetAsInteger(0) > 0, nested = rows->GetAsInteger(1) > 0, lines = rows->GetAsInteger(2) > 0;
    if (!lines && !package && !nested)
        throw EbvxException(QStringLiteral("В шаблоне отсутствуют услуги!"));
}

void TfrmSelectSrvTemplate::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    if (Action != caNone && ModalResult() == mrOk)
        SaveOnClose([this] { Accept(); }, Action);
}

bool SelectServiceTemplate(QWidget *AOwner, TSelectSrvTemplateParams &AParams)
{
    TfrmSelectSrvTemplate dlg(AOwner);
    dlg.SetContractId(AParams.ContractId);
    dlg.Date1 = AParams.Date1;
    dlg.Date2 = AParams.Date2;
    dlg.preLoad(AParams.SrvGroups);
    if (AParams.ServiceGroupId > 0)
        dlg.SetCreateOnlyServices(AParams.ServiceGroupId);
    if (dlg.ShowModal() != mrOk)
        return false;
    AParams.TemplID = dlg.TemplID;
    AParams.ResultServiceGroupId = dlg.ServiceGroupId();
    AParams.Date1 = dlg.Date1;
    AParams.Date2 = dlg.Date2;
    return true;
}

bool NewSrvGroupsByTemplate(QWidget *AOwner, TbuDataContainer *AServiceGroups, qint64 AContractId)
{
    TSelectSrvTemplateParams p;
    p.ContractId = AContractId;
    p.SrvGroups = AServiceGroups;
    TbuBindVariables b;
    b.Add(ftuInt64, u"c"_qs, btIn)->SetAsVariant(AContractId);
    auto rows = Conn()->Select(u"select begin_dt, end_dt from client_contracts where contract_id = :c"_qs, {}, &b);
    if (!rows->Eof()) {
        p.Date1 = DateOf(rows->GetAsVariant(0));
        p.Date2 = DateOf(rows->GetAsVariant(1));
    }
    if (!SelectServiceTemplate(AOwner, p))
        return false;
    return ClientsDM()->SrvGrByTemplGenerate(qint32(AContractId), qint32(p.TemplID), qint32(p.ResultServiceGroupId),
                                             p.Date1, p.Date2, AServiceGroups)
           != nullptr;
}

bool NewServicesByTemplate(QWidget *AOwner, TbuDataContainer *AServiceGroups, qint64 AContractId, qint64 AServiceGroupId)
{
    TSelectSrvTemplateParams p;
    p.ServiceGroupId = AServiceGroupId;
    p.SrvGroups = AServiceGroups;
    p.Date1 = WorkDate();
    if (!SelectServiceTemplate(AOwner, p))
        return false;
    const qint64 group = p.ResultServiceGroupId > 0 ? p.ResultServiceGroupId : AServiceGroupId;
    const QString count = u"select count(1) from services where service_group_id = :id"_qs;
    const qint64 before = CountOf(count, group);
    ClientsDM()->AddServicesByTmpl(qint32(AContractId), qint32(group), qint32(p.TemplID), p.Date1, p.Date2, AServiceGroups);
    return CountOf(count, group) != before;
}

void RegisterSrvTemplateClasses()
{
    TbvxClassRegistry::Register<TfrmSelectSrvTemplate>(QStringLiteral("TfrmSelectSrvTemplate"));
}

#include "moc_srv_template_services.cpp"
