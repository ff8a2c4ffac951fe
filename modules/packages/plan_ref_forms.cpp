#include "packages/plan_ref_forms.h"

#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "ui/application.h"
#include "ui/auto_edit.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/data_form.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"
#include "ui/message_dialog.h"
#include "ui/wrapper_edit_frame.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QDoubleSpinBox *NumberEdit(QWidget *Parent, const char *Name)
{
    auto *e = new QDoubleSpinBox(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setRange(-1e12, 1e12);
    e->setDecimals(0);
    return e;
}

TbuDataContainer *Given(QWidget *AOwner, TbuDataContainer *AContainer, const char *Name)
{
    return AContainer ? AContainer : DataModuleContainer(AOwner, QString::fromLatin1(Name));
}

} // namespace

// ---- tariff package group ----

TfrmTariffPackageGroup::TfrmTariffPackageGroup(QWidget *AOwner, TbuDataContainer *AContainer)
    : TRefEditorForm(AOwner, Given(AOwner, AContainer, "tariff_package_groups"), sqoCommit)
{
    setObjectName(QStringLiteral("frmTariffPackageGroup"));
    setMinimumWidth(420);
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    edName = Make<QLineEdit>(body, "edName");
    edParentGroup = Make<QComboBox>(body, "edParentGroup");
    edPeriod = NumberEdit(body, "edPeriod");
    cmbCompany = Make<QComboBox>(body, "cmbCompany");
    cmbCompany->setMaxVisibleItems(16);
    PageControl->tabBar()->hide();
}

void TfrmTariffPackageGroup::BindFields()
{
    // The caption stays the designed one.
    setWindowTitle(QStringLiteral("Группа тарификационных пакетов"));
    QFormLayout *rows = MainRows();
    BindRow(rows, QStringLiteral("name"), edName);
    TbuField *parent = FContainer->FindField(u"parent_tpg_id");
    const bool showParent = parent && !parent->IsIgnored();
    TDataWrapper *pw = nullptr;
    if (showParent) {
        // A group is never its own parent, nor a parent of one of its parents.
        TbuField *id = FContainer->FieldByName(u"tariff_package_group_id");
        const qint64 self = id->IsNull(FRecord) ? 0 : id->GetAsInt64(FRecord);
        auto *label = new QLabel(edParentGroup->parentWidget());
        label->setObjectName(QStringLiteral("lblParentGroup"));
        rows->addRow(label, edParentGroup);
        TbuDataContainer *c = FContainer;
        pw = FWrappers->CreateWrapperWithFilter(
            QStringLiteral("$parent_tpg_name"), edParentGroup, label, [c, self](TbuRecord R, bool &Accept) {
                if (self <= 0)
                    return;
                TbuField *k = c->FieldByName(u"tariff_package_group_id"), *p = c->FieldByName(u"parent_tpg_id");
                QSet<qint64> seen;
                for (TbuRecord r = R; r && !seen.contains(k->GetAsInt64(r));) {
                    if (k->GetAsInt64(r) == self) {
                        Accept = false;
                        return;
                    }
                    seen.insert(k->GetAsInt64(r));
                    TbuRecord up = nullptr;
                    if (!p->IsNull(r))
                        for (TbuRecord x : *c->Records())
                            if (k->GetAsInt64(x) == p->GetAsInt64(r)) {
                                up = x;
                                break;
                            }
                    r = up;
                }
            });
        label->setText(QStringLiteral("Родительская группа:"));
    }
    pnlParentGroup = edParentGroup;
    if (!pw)
        edParentGroup->hide();
    BindRow(rows, QStringLiteral("period"), edPeriod);
    BindRow(rows, QStringLiteral("$company"), cmbCompany);
}

// ---- route between groups ----

TfrmTariffPackageGroupRoute::TfrmTariffPackageGroupRoute(QWidget *AOwner, TbuDataContainer *AContainer)
    : TRefEditorForm(AOwner, Given(AOwner, AContainer, "tariff_package_groups_route"), sqoCommit)
{
    setObjectName(QStringLiteral("frmTariffPackageGroupRoute"));
    setMinimumWidth(293);
    QFormLayout *rows = MainRows();
    edFrom = Make<QComboBox>(rows->parentWidget(), "edFrom");
    edTo = Make<QComboBox>(rows->parentWidget(), "edTo");
    PageControl->tabBar()->hide();
}

void TfrmTariffPackageGroupRoute::BindFields()
{
    QFormLayout *rows = MainRows();
    if (TDataWrapper *w = BindRow(rows, QStringLiteral("$tpg_from"), edFrom))
        w->FieldCaptionLabel()->setObjectName(QStringLiteral("lblFrom"));
    if (TDataWrapper *w = BindRow(rows, QStringLiteral("$tpg_to"), edTo))
        w->FieldCaptionLabel()->setObjectName(QStringLiteral("lblTo"));
}

void TfrmTariffPackageGroupRoute::CheckBeforePost()
{
    if (edFrom->currentIndex() >= 0 && edFrom->currentIndex() == edTo->currentIndex() && !edFrom->currentText().isEmpty())
        throw Exception(QStringLiteral("Группы перехода должны различаться"));
}

// ---- subscription type ----

TfrmAbonementType::TfrmAbonementType(QWidget *AOwner) : TRefEditorForm(AOwner, OwnerFrameContainer(AOwner), sqoCommit)
{
    setObjectName(QStringLiteral("frmAbonementType"));
    setMinimumSize(361, 373);
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    edName = Make<QLineEdit>(body, "edName");
    cmbServiceClassName = Make<QComboBox>(body, "cmbServiceClassName");
    cmbServiceClassName->setMaxVisibleItems(24);
    edServiceTypeName = Make<QComboBox>(body, "edServiceTypeName");
    edCoeff = NumberEdit(body, "edCoeff");
    edCoeff->setDecimals(4);
    edPeriods = NumberEdit(body, "edPeriods");
    cmbDurationPeriodName = Make<QComboBox>(body, "cmbDurationPeriodName");
    cmbDurationPeriodName->setMaxVisibleItems(24);
    memRemark = Make<QPlainTextEdit>(body, "memRemark");
    memRemark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FServiceClasses = FContainer->Database() ? FContainer->Database()->FindContainer(QStringLiteral("service_classes"))
                                             : nullptr;
}

TfrmAbonementType::~TfrmAbonementType() = default;

void TfrmAbonementType::BindFields()
{
    QFormLayout *rows = MainRows();
    BindRow(rows, QStringLiteral("name"), edName);
    auto *classLabel = new QLabel(cmbServiceClassName->parentWidget());
    classLabel->setObjectName(QStringLiteral("lblServiceClassName"));
    rows->addRow(classLabel, cmbServiceClassName);
    if (TbuField *f = FContainer->FindField(u"service_class_name"))
        BindFieldControls(f, cmbServiceClassName, classLabel, true);
    else
        classLabel->setText(QStringLiteral("Класс услуг:"));
    if (FServiceClasses) {
        FServiceClasses->SQLCheckUp(true, false);
        FprServiceClass = new TComboBoxProxy(cmbServiceClassName, FServiceClasses->Records(), QStringLiteral("name"),
                                             QStringLiteral("service_class"), false);
        FprServiceClass->setParent(this);
        FprServiceClass->SetCanClear(false);
    }
    auto *label = new QLabel(edServiceTypeName->parentWidget());
    label->setObjectName(QStringLiteral("lblServiceTypeName"));
    rows->addRow(label, edServiceTypeName);
    if (FContainer->FindField(u"service_type_name")) {
        TbuDataContainer *types =
            FContainer->Database() ? FContainer->Database()->FindContainer(QStringLiteral("service_types")) : nullptr;
        TbuField *cls = types ? types->FindField(u"service_class") : nullptr;
        // With no class chosen every service type is offered.
        FWrappers->CreateWrapperWithFilter(QStringLiteral("service_type_name"), edServiceTypeName, label,
                                           [this, cls](TbuRecord R, bool &Accept) {
                                               Accept = FChosenClass.isEmpty() || !cls || cls->GetAsString(R) == FChosenClass;
                                           });
    }
    BindRow(rows, QStringLiteral("coeff"), edCoeff);
    BindRow(rows, QStringLiteral("periods"), edPeriods);
    BindRow(rows, QStringLiteral("duration_period_name"), cmbDurationPeriodName);
    BindRow(rows, QStringLiteral("remark"), memRemark);
    connect(cmbServiceClassName, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cmbServiceClassNameChange(); }));
}

void TfrmAbonementType::AfterLoad()
{
    // The record's class is selected; the service types offered follow it.
    if (TbuField *cls = FContainer->FindField(u"service_class"); cls && FprServiceClass && !cls->IsNull(FRecord))
        FprServiceClass->SetValue(cls->GetAsString(FRecord));
    cmbServiceClassNameChange();
    edName->setFocus();
}

void TfrmAbonementType::cmbServiceClassNameChange()
{
    FChosenClass = FprServiceClass && FprServiceClass->SelRecord() ? FprServiceClass->Value().toString() : QString();
    if (auto *w = dynamic_cast<TComboBoxWrapper *>(FWrappers->FindWrapperByControl(edServiceTypeName))) {
        // The filter answers anew for the class chosen now.
        if (auto *filter = dynamic_cast<TbuCustomRecordsFilter *>(w->Records()))
            filter->FullReindex();
        w->UpdateLookupRecords();
    }
}

// ---- TV package ----

TfrmTVPack::TfrmTVPack(QWidget *AOwner) : TRefEditorForm(AOwner, DataModuleContainer(AOwner, QStringLiteral("tv_packs")), sqoCommit)
{
    setObjectName(QStringLiteral("frmTVPack"));
    setMinimumSize(320, 187);
    resize(460, 320);
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    edName = Make<QLineEdit>(body, "edName");
    edCode = Make<QLineEdit>(body, "edCode");
    edServiceType = Make<QComboBox>(body, "edServiceType");
    tsPackChannels = Make<QWidget>(PageControl, "tsPackChannels");
    new QVBoxLayout(tsPackChannels);
    tsPackChannels->layout()->setContentsMargins(0, 0, 0, 0);
    PageControl->addTab(tsPackChannels, QStringLiteral("Состав ТВ пакета"));
}

TfrmTVPack::~TfrmTVPack()
{
    // The grid goes before the buffer it shows.
    if (FPackChannelsFrame) {
        FPackChannelsFrame->Done();
        delete FPackChannelsFrame;
    }
}

void TfrmTVPack::BindFields()
{
    QFormLayout *rows = MainRows();
    TbuDataContainer *chnls = FContainer->Database()->GetContainer(QStringLiteral("tv_pack_chnls"));
    PageControl->setTabText(PageControl->indexOf(tsPackChannels), ContainerGridCaption(chnls));
    if (FContainer->UserEditModeEx() == umeNewAsCopy)
        if (TbuField *name = FContainer->FindField(u"name"))
            name->SetAsString(FRecord, MakeCopyName(name->GetAsString(FRecord)));
    BindRow(rows, QStringLiteral("name"), edName);
    BindRow(rows, QStringLiteral("code"), edCode);
    BindRow(rows, QStringLiteral("service_type_name"), edServiceType);

    // The channel rows: a buffer over a clone, filled from the package edited or copied.
    FPackChannelsBuffer = TswContainerBuffer::CreateWithClone(chnls, true);
    TbuDataContainer *clone = FPackChannelsBuffer->Source();
    TbuField *fk = clone->FieldByName(u"tv_pack_id");
    TbuField *id = FContainer->FieldByName(u"tv_pack_id");
    const TUserEditModeEx mode = FContainer->UserEditModeEx();
    if (mode == umeNewAsCopy && FContainer->UserOrigRecord() && !id->IsNull(FContainer->UserOrigRecord())) {
        clone->SQLCheckUpByFK(fk, id->GetAsVariant(FContainer->UserOrigRecord()));
        FPackChannelsBuffer->InsertRecords(clone->Records(), false);
    } else if (mode == umeEdit && !id->IsNull(FRecord)) {
        clone->SQLCheckUpByFK(fk, id->GetAsVariant(FRecord));
        FPackChannelsBuffer->AddRecordsFromRecordSet(clone->Records());
    }
    FPackChannelsFrame = new TframeWrapperEdit(this);
    FPackChannelsFrame->setObjectName(QStringLiteral("frPackChannels"));
    TswDataFrame::PlaceOn(FPackChannelsFrame, tsPackChannels);
    FPackChannelsFrame->Init();
    FPackChannelsFrame->SetContainer(FPackChannelsBuffer.get());
    FPackChannelsFrame->AllowAction(FPackChannelsFrame->acRefresh, false);
    FPackChannelsFrame->SetCanRefresh(false);
    FPackChannelsFrame->Open();
}

void TfrmTVPack::AfterLoad()
{
    AddHistoryPage();
    edName->setFocus();
}

qint64 TfrmTVPack::CreateServiceTypeForPack(const QString &AName, const QString &ACode)
{
    TbuDataContainer *st = FContainer->Database()->GetContainer(QStringLiteral("service_types"));
    SuspendWait();
    struct TEnd
    {
        TbuDataContainer *C;
        ~TEnd()
        {
            ResumeWait();
            if (C->UserEditMode() != uemNone)
                C->UserCancel();
        }
    } end{st};
    TbuRecord r = st->UserInsert();
    auto set = [&](const char *field, const QString &value) {
        if (TbuField *f = st->FindField(QString::fromLatin1(field)))
            f->SetAsString(r, value);
    };
    set("service_class", QStringLiteral("K"));
    set("accounting_type", QStringLiteral("P"));
    set("name", AName);
    set("code", ACode);
    set("value_type", QStringLiteral("Q"));
    if (!ShowRecordEditor(this, st, {}))
        throw EAbort();
    TbuRecord posted = nullptr;
    TbuField *key = st->FieldByName(u"service_type_id");
    // The form keeps the posted record; the container's last posted row is the new one.
    for (TbuRecord x : *st->Records())
        if (st->FieldByName(u"name")->GetAsString(x) == AName && (!posted || key->GetAsInt64(x) > key->GetAsInt64(posted)))
            posted = x;
    if (!posted)
        throw EAbort();
    return key->GetAsInt64(posted);
}

void TfrmTVPack::BeforePost()
{
    TbuField *st = FContainer->FieldByName(u"service_type_id");
    if (!st->IsNull(FRecord) && st->GetAsInt64(FRecord) != 0)
        return;
    if (ConfirmationDlg(this,
                        QStringLiteral("Хотите создать услугу для пакета сейчас?\nНажмите [Отмена], чтобы отложить этот вопрос"),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    st->SetAsInt64(FRecord, CreateServiceTypeForPack(FContainer->FieldByName(u"name")->GetAsString(FRecord),
                                                     FContainer->FieldByName(u"code")->GetAsString(FRecord)));
}

void TfrmTVPack::WriteDependents(TbuRecord APosted)
{
    // The channels go with the package: the same transaction, one commit.
    const QVariant id = FContainer->FieldByName(u"tv_pack_id")->GetAsVariant(APosted);
    FPackChannelsBuffer->SetFieldValueForAllRecs(QStringLiteral("tv_pack_id"), id);
    FPackChannelsBuffer->ApplyBatchOnDBSide(false, rmNone, false, AllBatchOperations);
}

void TfrmTVPack::DoClose(TCloseAction &Action)
{
    TRefEditorForm::DoClose(Action);
    if (Action != caNone && FPackChannelsFrame)
        FPackChannelsFrame->Close();
}

void RegisterPlanRefForms()
{
    TbvxClassRegistry::Register<TfrmTariffPackageGroup>();
    TbvxClassRegistry::Register<TfrmTariffPackageGroupRoute>();
    TbvxClassRegistry::Register<TfrmAbonementType>();
    TbvxClassRegistry::Register<TfrmTVPack>();
}
