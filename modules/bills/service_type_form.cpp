#include "bills/service_type_form.h"
#include "ui/card_save.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/data_frame.h"
#include "ui/data_module.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "base/obj_list.h"
#include "containers/record_sets.h"
#include "ui/pickers.h"
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char kSavepoint[] = "savepoint bvx_service_type";
const char kRollbackSavepoint[] = "rollback to savepoint bvx_service_type";

// The call types panel answers clicks.
class TClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *E) override
    {
        QLabel::mouseReleaseEvent(E);
        if (E->button() == Qt::LeftButton && OnClick)
            GuardedCall(OnClick);
    }
};

QWidget *Panel(QWidget *Parent, const char *Name, QFormLayout *&Form)
{
    auto *p = new QWidget(Parent);
    p->setObjectName(QString::fromLatin1(Name));
    Form = new QFormLayout(p);
    Form->setContentsMargins(4, 2, 4, 2);
    Form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return p;
}

template <class T>
T *Control(QWidget *Parent, const char *Name)
{
    auto *c = new T(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    return c;
}

QLabel *Caption(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *l = Control<QLabel>(Parent, Name);
    l->setText(Text);
    return l;
}

} // namespace

TfrmServiceType::TfrmServiceType(QWidget *AOwner) : TswDataFormDialogPC(AOwner)
{
    setObjectName(QStringLiteral("frmServiceType"));
    setWindowTitle(QStringLiteral("Типы услуг"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    setMinimumWidth(763);
    // The container: the owner frame's when it edits service types, else the data module's.
    if (auto *frame = qobject_cast<TswDataFrame *>(AOwner);
        frame && frame->Container() && frame->Container()->Name() == QLatin1String("service_types"))
        FContainer = frame->Container();
    else if (DM && DM->Database())
        FContainer = DM->Database()->GetContainer(QStringLiteral("service_types"));
    if (!FContainer)
        throw Exception(QStringLiteral("Нет набора данных service_types"));
    FCallTypes = FContainer->Database() ? FContainer->Database()->FindContainer(QStringLiteral("call_types")) : nullptr;
    SetupUi();
    CreateDocEntryContainers();
}

TfrmServiceType::~TfrmServiceType() = default;

void TfrmServiceType::SetupUi()
{
    auto *body = new QWidget(tsMain);
    if (tsMain->layout())
        tsMain->layout()->addWidget(body);
    else
        (new QVBoxLayout(tsMain))->addWidget(body);
    auto *split = new QHBoxLayout(body);
    split->setContentsMargins(2, 2, 2, 2);
    pnlLeft = Control<QWidget>(body, "pnlLeft");
    pnlRight = Control<QWidget>(body, "pnlRight");
    bvlMiddle = Control<QFrame>(body, "bvlMiddle");
    bvlMiddle->setFrameShape(QFrame::VLine);
    split->addWidget(pnlLeft, 1);
    split->addWidget(bvlMiddle);
    split->addWidget(pnlRight, 1);
    auto *left = new QVBoxLayout(pnlLeft);
    auto *right = new QVBoxLayout(pnlRight);
    left->setContentsMargins(0, 0, 0, 0);
    right->setContentsMargins(0, 0, 0, 0);
    QFormLayout *f = nullptr;

    pnlMain = Panel(pnlLeft, "pnlMain", f);
    cbServiceClass = Control<QComboBox>(pnlMain, "cbServiceClass");
    f->addRow(Caption(pnlMain, "lblServiceClass", QStringLiteral("Класс:")), cbServiceClass);
    cbAccountingType = Control<QComboBox>(pnlMain, "cbAccountingType");
    f->addRow(Caption(pnlMain, "lblAccountingType", QStringLiteral("Тип расчета:")), cbAccountingType);
    edName = Control<QLineEdit>(pnlMain, "edName");
    f->addRow(Caption(pnlMain, "lblName", QStringLiteral("Название:")), edName);
    edDescription = Control<QLineEdit>(pnlMain, "edDescription");
    f->addRow(Caption(pnlMain, "lblDescription", QStringLiteral("Полное наименование:")), edDescription);
    cbValueType = Control<QComboBox>(pnlMain, "cbValueType");
    f->addRow(Caption(pnlMain, "lblValueType", QStringLiteral("Тип значения:")), cbValueType);
    edCode = Control<QLineEdit>(pnlMain, "edCode");
    f->addRow(Caption(pnlMain, "lblCode", QStringLiteral("Код:")), edCode);
    left->addWidget(pnlMain);

    pnlTPFields = Panel(pnlLeft, "pnlTPFields", f);
    auto *calls = new TClickLabel(pnlTPFields);
    calls->setObjectName(QStringLiteral("pnlCallType"));
    calls->setToolTip(QStringLiteral("Дополнительные типы направлений:"));
    calls->setStyleSheet(QStringLiteral("color: blue"));
    calls->setCursor(Qt::PointingHandCursor);
    calls->OnClick = [this] { pnlCallTypeClick(); };
    pnlCallType = calls;
    f->addRow(Caption(pnlTPFields, "lblCallType", QStringLiteral("Типы направлений:")), pnlCallType);
    edCDRflag = Control<QLineEdit>(pnlTPFields, "edCDRflag");
    f->addRow(Caption(pnlTPFields, "lblCDRflag", QStringLiteral("CDR-флаг:")), edCDRflag);
    edPhonePrefix = Control<QLineEdit>(pnlTPFields, "edPhonePrefix");
    f->addRow(Caption(pnlTPFields, "lblPhonePrefix", QStringLiteral("Префикс направления:")), edPhonePrefix);
    edWireTypes = Control<QLineEdit>(pnlTPFields, "edWireTypes");
    f->addRow(Caption(pnlTPFields, "lblWireTypes", QStringLiteral("Типы ресурсов:")), edWireTypes);
    edTrunkList = Control<QLineEdit>(pnlTPFields, "edTrunkList");
    f->addRow(Caption(pnlTPFields, "lblTrunkList", QStringLiteral("Исходящие транки:")), edTrunkList);
    cbxSaveWire = Control<QCheckBox>(pnlTPFields, "cbxSaveWire");
    cbxSaveWire->setText(QStringLiteral("Сохранять ссылку"));
    f->addRow(QString(), cbxSaveWire);
    left->addWidget(pnlTPFields);
    left->addStretch(1);

    pnlLocked = Panel(pnlRight, "pnlLocked", f);
    chbAutoLocked = Control<QCheckBox>(pnlLocked, "chbAutoLocked");
    chbChargeLocked = Control<QCheckBox>(pnlLocked, "chbChargeLocked");
    chbNoChargeInDebt = Control<QCheckBox>(pnlLocked, "chbNoChargeInDebt");
    for (QCheckBox *b : {chbAutoLocked, chbChargeLocked, chbNoChargeInDebt})
        f->addRow(b);
    right->addWidget(pnlLocked);
    pnlPeriodic = Panel(pnlRight, "pnlPeriodic", f);
    chbWholePeriod = Control<QCheckBox>(pnlPeriodic, "chbWholePeriod");
    f->addRow(chbWholePeriod);
    right->addWidget(pnlPeriodic);

    pnlOther = Panel(pnlRight, "pnlOther", f);
    chbIsHidden = Control<QCheckBox>(pnlOther, "chbIsHidden");
    chbIsHidden->setText(QStringLiteral("Скрыт из списков"));
    f->addRow(chbIsHidden);
    edPaymentPriority = Control<QDoubleSpinBox>(pnlOther, "edPaymentPriority");
    edPaymentPriority->setDecimals(0);
    edPaymentPriority->setRange(-1e9, 1e9);
    f->addRow(Caption(pnlOther, "lblPaymentPriority", QStringLiteral("Приоритет оплаты:")), edPaymentPriority);
    edServiceTypeNo = Control<QDoubleSpinBox>(pnlOther, "edServiceTypeNo");
    edServiceTypeNo->setDecimals(0);
    edServiceTypeNo->setRange(-1e9, 1e9);
    f->addRow(Caption(pnlOther, "lblServiceTypeNo", QStringLiteral("Приоритет начисления:")), edServiceTypeNo);
    cbOperator = Control<QComboBox>(pnlOther, "cbOperator");
    f->addRow(Caption(pnlOther, "lblOperator", QStringLiteral("Оператор:")), cbOperator);
    cbPlanCategory = Control<QComboBox>(pnlOther, "cbPlanCategory");
    lblPlanCategory = Caption(pnlOther, "lblPlanCategory", QStringLiteral("Категория планов:"));
    f->addRow(lblPlanCategory, cbPlanCategory);
    chkUseCostIn = Control<QCheckBox>(pnlOther, "chkUseCostIn");
    f->addRow(chkUseCostIn);
    right->addWidget(pnlOther);

    pnlPeriod = Panel(pnlRight, "pnlPeriod", f);
    edTimeStart = Control<QLineEdit>(pnlPeriod, "edTimeStart");
    edTimeEnd = Control<QLineEdit>(pnlPeriod, "edTimeEnd");
    lblTimeStart = Caption(pnlPeriod, "lblTimeStart", QStringLiteral("Время начала действия:"));
    lblTimeEnd = Caption(pnlPeriod, "lblTimeEnd", QStringLiteral("Время окончания действия:"));
    // Only digits can be typed; control keys pass.
    for (QLineEdit *e : {edTimeStart, edTimeEnd}) {
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        e->setMaxLength(4);
    }
    f->addRow(lblTimeStart, edTimeStart);
    f->addRow(lblTimeEnd, edTimeEnd);
    right->addWidget(pnlPeriod);

    pnlServiceLockPlan = Panel(pnlRight, "pnlServiceLockPlan", f);
    cbChkServiceTypeName = Control<QComboBox>(pnlServiceLockPlan, "cbChkServiceTypeName");
    f->addRow(Caption(pnlServiceLockPlan, "lblChkServiceTypeName", QStringLiteral("Тип услуги блокировки:")),
              cbChkServiceTypeName);
    right->addWidget(pnlServiceLockPlan);
    right->addStretch(1);

    // Bindings: a field the container lacks leaves its control hidden.
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    const std::pair<const char *, QWidget *> binds[] = {
        {"$service_class_name", cbServiceClass}, {"$accounting_type_name", cbAccountingType}, {"name", edName},
        {"description", edDescription}, {"$value_type_name", cbValueType}, {"code", edCode},
        {"payment_priority", edPaymentPriority}, {"service_type_no", edServiceTypeNo}, {"trunk_list", edTrunkList},
        {"auto_locked", chbAutoLocked}, {"charge_locked", chbChargeLocked}, {"no_charge_in_debt", chbNoChargeInDebt},
        {"whole_period", chbWholePeriod}, {"is_hidden", chbIsHidden}, {"save_wire", cbxSaveWire},
        {"use_cost_in", chkUseCostIn}, {"$chk_service_type_name", cbChkServiceTypeName}, {"cdr_flag", edCDRflag},
        {"phone_prefix", edPhonePrefix}, {"wire_types", edWireTypes}, {"$oper_name", cbOperator},
        {"$plan_category", cbPlanCategory}, {"time_start", edTimeStart}, {"time_end", edTimeEnd}};
    for (const auto &[field, control] : binds) {
        QWidget *label = nullptr;
        if (auto *form = qobject_cast<QFormLayout *>(control->parentWidget()->layout()))
            label = form->labelForField(control);
        if (!FContainer->FindField(QString::fromLatin1(field))) {
            control->hide();
            if (label)
                label->hide();
            continue;
        }
        FWrappers->CreateWrapper(QString::fromLatin1(field), control, qobject_cast<QLabel *>(label));
    }
    for (QWidget *w : {static_cast<QWidget *>(lblTimeStart), static_cast<QWidget *>(lblTimeEnd),
                       static_cast<QWidget *>(edTimeStart), static_cast<QWidget *>(edTimeEnd)})
        w->setToolTip(w->toolTip() + QStringLiteral(" [ЧЧММ]"));
    connect(cbAccountingType, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cbAccountingTypeChange(); }));
    connect(cbServiceClass, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cbServiceClassChange(); }));
}

void TfrmServiceType::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    FRecord = FContainer->UserNewRecord();
    SetEditFormCaption(this, FContainer);
    if (DM && DM->DebugEnabled())
        SetSimpleInfo(FContainer, FRecord);
    FWrappers->LoadValues(FRecord);
    cbAccountingTypeChange();
    cbServiceClassChange();
    LoadCallTypeList();
    ShowCallTypeChoice();
}

void TfrmServiceType::resizeEvent(QResizeEvent *Event)
{
    TswDataFormDialogPC::resizeEvent(Event);
    if (pnlRight)
        pnlRight->setFixedWidth(qMax(0, (tsMain->width() - bvlMiddle->width()) / 2));
}

namespace {

// The chosen record's key of a lookup combo, empty when none is chosen.
QString ChosenCode(TWrapperList *W, QWidget *Combo, const char *KeyField)
{
    auto *cw = dynamic_cast<TComboBoxWrapper *>(W->FindWrapperByControl(Combo));
    TbuRecord r = cw ? cw->CurrentRec() : nullptr;
    if (!r || !cw->Records())
        return QString();
    TbuField *key = cw->Records()->Container()->FindField(QString::fromLatin1(KeyField));
    return key ? key->GetAsString(r) : QString();
}

} // namespace

void TfrmServiceType::cbAccountingTypeChange()
{
    const QString code = ChosenCode(FWrappers.get(), cbAccountingType, "accounting_type");
    FCurAccType = code.isEmpty() ? QChar() : code.at(0);
    UpdateAccountingPanels();
}

void TfrmServiceType::UpdateAccountingPanels()
{
    pnlTPFields->setVisible(FCurAccType == u'T');
    pnlLocked->setVisible(FContainer->FindField(u"auto_locked") && !FContainer->FieldByName(u"auto_locked")->IsIgnored());
    pnlPeriodic->setVisible(FCurAccType == u'P');
    pnlPeriod->setVisible(FCurAccType == u'T');
    pnlServiceLockPlan->setVisible(FCurAccType == u'B');
    // The dialog takes the height its shown panels need.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    const int need = sizeHint().height();
    resize(width(), need);
    setMinimumHeight(need);
}

void TfrmServiceType::cbServiceClassChange()
{
    FCurServiceClass = ChosenCode(FWrappers.get(), cbServiceClass, "service_class");
}

QList<TbuRecord> TfrmServiceType::OfferedCallTypes() const
{
    QList<TbuRecord> list;
    if (!FCallTypes)
        return list;
    TbuField *cls = FCallTypes->FieldByName(u"service_class");
    for (int i = 0; i < FCallTypes->Records()->RecordCount(); ++i)
        if (cls->GetAsString(FCallTypes->Records()->At(i)) == FCurServiceClass)
            list << FCallTypes->Records()->At(i);
    return list;
}

void TfrmServiceType::LoadCallTypeList()
{
    FlCallTypes.clear();
    TbuField *field = FContainer->FindField(u"call_types");
    if (!field || !FCallTypes || !FRecord)
        return;
    FCallTypes->SQLCheckUp(true, false);
    TbuField *code = FCallTypes->FieldByName(u"call_type"), *cls = FCallTypes->FieldByName(u"service_class");
    const QString codes = field->GetAsString(FRecord);
    for (QChar ch : codes)
        for (int i = 0; i < FCallTypes->Records()->RecordCount(); ++i) {
            TbuRecord r = FCallTypes->Records()->At(i);
            if (code->GetAsString(r) == QString(ch) && cls->GetAsString(r) == FCurServiceClass) {
                FlCallTypes << r;
                break;
            }
        }
}

void TfrmServiceType::StoreCallTypeList()
{
    TbuField *field = FContainer->FindField(u"call_types");
    if (!field || !FRecord)
        return;
    if (FCurAccType != u'T') {
        field->SetAsVariant(FRecord, QVariant());
        return;
    }
    QString codes;
    TbuField *code = FCallTypes ? FCallTypes->FieldByName(u"call_type") : nullptr;
    for (TbuRecord r : FlCallTypes)
        codes += code->GetAsString(r);
    if (codes.isEmpty())
        field->SetAsVariant(FRecord, QVariant());
    else
        field->SetAsString(FRecord, codes);
}

void TfrmServiceType::ShowCallTypeChoice()
{
    StoreCallTypeList();
    QStringList names;
    if (FCallTypes)
        for (TbuRecord r : FlCallTypes)
            names << FCallTypes->FieldByName(u"name")->GetAsString(r);
    pnlCallType->setToolTip(names.join(QStringLiteral(", ")));
    pnlCallType->setText(FlCallTypes.isEmpty() ? QStringLiteral("< не выбрано >")
                                               : QStringLiteral("< выбрано: %1 >").arg(FlCallTypes.size()));
}

void TfrmServiceType::pnlCallTypeClick()
{
    if (!FCallTypes)
        return;
    FCallTypes->SQLCheckUp(true, false);
    const QList<TbuRecord> offered = OfferedCallTypes();
    QList<TbuRecord> chosen = FlCallTypes;
    bool ok;
    if (OnChooseCallTypes) {
        ok = OnChooseCallTypes(offered, chosen);
    } else {
        // The suite's multi-select picker over the call types of the class.
        TbuRecordSet offeredSet(FCallTypes, false);
        TRefObjList sel;
        for (TbuRecord r : offered) {
            offeredSet.Add(r);
            if (chosen.contains(r))
                sel.Add(r);
        }
        TfrmSelectMulti dlg(this);
        dlg._Records = &offeredSet;
        dlg._SelRecords = &sel;
        dlg._DisplayField = FCallTypes->FieldByName(u"name");
        dlg.lbCaption->setText(QStringLiteral("Типы направлений"));
        ok = dlg.ShowModal() == mrOk;
        if (ok) {
            chosen.clear();
            for (int i = 0; i < sel.Count(); ++i)
                chosen << static_cast<TbuRecord>(sel.Get(i));
        }
    }
    if (!ok)
        return;
    // Kept in code order, as the field stores them.
    TbuField *code = FCallTypes->FieldByName(u"call_type");
    std::sort(chosen.begin(), chosen.end(),
              [code](TbuRecord a, TbuRecord b) { return code->GetAsString(a) < code->GetAsString(b); });
    FlCallTypes = chosen;
    ShowCallTypeChoice();
}

void TfrmServiceType::CheckTimeField(QLineEdit *AEdit, const QString &AFieldCaption)
{
    const QString text = AEdit->text();
    if (text.isEmpty())
        return;
    bool bad = text.size() != 4;
    if (!bad) {
        bool okH = false, okM = false;
        const int h = text.left(2).toInt(&okH), m = text.right(2).toInt(&okM);
        bad = !okH || !okM || h > 24 || m >= 60 || (h == 24 && m > 0);
    }
    if (!bad)
        return;
    AEdit->selectAll();
    if (AEdit->isVisible() && AEdit->isEnabled())
        AEdit->setFocus();
    throw Exception(QStringLiteral("Ошибочный ввод в поле '%1'").arg(AFieldCaption));
}

void TfrmServiceType::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() != mrOk) {
        if (FContainer->UserEditMode() != uemNone)
            FContainer->UserCancel();
        FRecord = nullptr;
        return;
    }
    bool failed = false;
    GuardedCall([&] {
        try {
            Save();
        } catch (...) {
            failed = true;
            throw;
        }
    });
    if (failed) {
        // The message was shown; the form stays open with what was typed.
        SetModalResultRaw(mrNone);
        Action = caNone;
    }
}

void TfrmServiceType::Save()
{
    auto caption = [this](const char *field) {
        TbuField *f = FContainer->FindField(QString::fromLatin1(field));
        return f ? f->Caption() : QString::fromLatin1(field);
    };
    CheckTimeField(edTimeStart, caption("time_start"));
    CheckTimeField(edTimeEnd, caption("time_end"));
    if (FContainer->UserEditMode() == uemNone || !FRecord)
        throw Exception(QStringLiteral("Запись не редактируется"));
    IsGoToDocs = false;

    const TUserEditMode mode = FContainer->UserEditMode();
    TbuRecord orig = FContainer->UserOrigRecord();
    TbuDBConnection *conn = FContainer->Database() ? FContainer->Database()->DBConnection() : nullptr;
    const bool nested = conn && (conn->InTransaction() || conn->InWriteTransaction());
    // What the user typed and the row as it was: a failed save restores the pending edit from them.
    TbuRecord typed = FContainer->CreateRecord(rimNone);
    TbuRecord origWas = nullptr;
    if (mode == uemEdit && orig) {
        origWas = FContainer->CreateRecord(rimNone);
        FContainer->CopyRecordFrom(origWas, orig, true);
    }
    struct TFree
    {
        TbuDataContainer *C;
        TbuRecord &A, &B;
        ~TFree()
        {
            if (A)
                C->DestroyRecord(A);
            if (B)
                C->DestroyRecord(B);
        }
    } freeCopies{FContainer, typed, origWas};

    TbuRecord posted = nullptr;
    BeginWait();
    struct TEnd
    {
        ~TEnd() { EndWait(); }
    } endWait;
    try {
        FWrappers->SaveValues(FRecord, true);
        StoreCallTypeList();
        FContainer->CopyRecordFrom(typed, FRecord, true);
        if (conn) {
            if (nested)
                conn->Execute(QString::fromLatin1(kSavepoint), {}, static_cast<TbuBindVariables *>(nullptr));
            else
                conn->StartTransaction();
        }
        posted = FContainer->UserPost(sqoReselect);
        if (mode == uemInsert && conn)
            RunDocEntryDialogue(posted);
        if (conn && !nested)
            conn->Commit();
    } catch (const std::exception &E) {
        const QString message = QString::fromUtf8(E.what());
        UndoCardSave(conn, nested, QString::fromLatin1(kRollbackSavepoint));
        // Memory follows the database: the rolled-back row leaves the container, and the
        // pending edit is made again from what was typed (a new row without the key it was given).
        if (posted || FContainer->UserEditMode() == uemNone) {
            if (mode == uemInsert) {
                if (posted && ContainerHolds(FContainer, posted))
                    FContainer->DeleteRecord(posted);
                FRecord = FContainer->UserInsert();
                FContainer->CopyRecordFrom(FRecord, typed, false);
            } else {
                if (orig && origWas) {
                    FContainer->CopyRecordFrom(orig, origWas, true);
                    FContainer->UpdateRecord(orig);
                }
                FRecord = FContainer->UserEdit(orig);
                FContainer->CopyRecordFrom(FRecord, typed, true);
            }
        }
        throw Exception(QStringLiteral("Ошибка при создании Типа услуги: %1").arg(message));
    }
    FRecord = posted;
}

