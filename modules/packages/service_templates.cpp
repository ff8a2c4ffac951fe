// Service-input templates (see the header).
#include "packages/service_templates.h"

#include "packages/data/charge_plan_routines.h"
#include "packages/discount_func_params.h"
#include "packages/plan_pickers.h"
#include "tariffs/data/plan_routines.h"

#include "ground/exceptions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/field_marks.h"
#include "ui/message_dialog.h"

#include "base/global_config.h"
#include "session/session.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// Edits service-input templates: a list frame opens a wizard, which shows one template as a tree
// of named groups with services below them. The wizard works on FContent in memory, and the tree
// is only a view of it, rebuilt by BuildTree whenever groups or services are added or removed. Two
// small dialogs edit a group name and a service's properties on their own copies, which the wizard
// takes over only after they are accepted. Nothing reaches the database until Save passes the
// content, with the ids of removed rows, to TSrvTemplateEditRoutines in one call. The list then
// reloads and selects the saved template by its id.
enum { kTagRole = Qt::UserRole, kKeyRole = Qt::UserRole + 1 };
// The kind decides how kKeyRole is read: for a group it is the group's id, for a service its index
// in FContent.Services. The two can be equal as numbers, so test the kind before using the key.
enum { kTagGroup = 1, kTagService = 2 };

QString ErrorText(const std::exception &E)
{
    // The program's own exceptions carry their text as a QString and are used directly; any other
    // exception has only what(), which is read in the local 8-bit encoding.
    const auto *own = dynamic_cast<const Exception *>(&E);
    return own ? own->Message() : QString::fromLocal8Bit(E.what());
}

QLabel *ErrorLabel(QWidget *Parent)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QStringLiteral("lblError"));
    l->setStyleSheet(QStringLiteral("color: red"));
    l->setWordWrap(true);
    l->hide();
    return l;
}

// Always shows the label, even for an empty text, so hiding it is left to the caller, as Save
// does.
void ShowError(QLabel *L, const QString &Text)
{
    L->setText(Text);
    L->show();
}

QDialogButtonBox *OkCancel(QDialog *D)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, D, &QDialog::reject);
    return buttons;
}

QAction *MakeAction(QWidget *Owner, const char *Name, const QString &Caption, std::function<void()> Run)
{
    auto *a = new QAction(Caption, Owner);
    a->setObjectName(QString::fromLatin1(Name));
    a->setToolTip(Caption);
    // The callback is copied into the connection, so it outlives this call. Owner is the context
    // object, which ends the connection when the widget is destroyed. Every run goes through
    // GuardedCall, so the callbacks need no wrapper of their own.
    QObject::connect(a, &QAction::triggered, Owner, [Run] { GuardedCall([&] { Run(); }); });
    return a;
}

const QString kDateFmt = QStringLiteral("dd.MM.yyyy");
// Stands for "no date" in the editors below: QDateEdit cannot be empty, so its minimum date plays
// that part.
const QDate kNoDate(1899, 12, 30);

QDateEdit *NullableDate(QWidget *Parent, const char *Name, const QVariant &Value)
{
    auto *d = new QDateEdit(Parent);
    d->setObjectName(QString::fromLatin1(Name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(kDateFmt);
    d->setMinimumDate(kNoDate);
    // Qt shows this text in place of the minimum date, so an unset date looks blank. It is a space
    // because an empty special text would turn the feature off.
    d->setSpecialValueText(QStringLiteral(" "));
    const QDate v = Value.isNull() ? QDate() : Value.toDate();
    d->setDate(v.isValid() ? v : kNoDate);
    return d;
}

QVariant DateOf(const QDateEdit *E)
{
    // The reverse of NullableDate: the minimum date goes back to a null variant, and any later
    // date becomes a date with the time 00:00.
    if (E->date() <= E->minimumDate())
        return QVariant();
    return QDateTime(E->date(), QTime(0, 0));
}

// A lookup combo: an empty first entry for none, then the rows, ACurrent chosen.
QComboBox *RefCombo(QWidget *Parent, const char *Name, const QList<TTmplRef> &Rows, qint64 ACurrent)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    c->addItem(QString(), qint64(0));
    for (const TTmplRef &r : Rows)
        c->addItem(r.Name, r.Id);
    // An id that is not in the rows gives -1 from findData, and qMax turns that into entry 0, the
    // empty one. The 0 must be stored as qint64, like the ids, so that the value read back means
    // "none".
    c->setCurrentIndex(qMax(0, c->findData(ACurrent)));
    return c;
}

// "Параметры" of a group name: its class, and its package with the period when it has one.
QString GroupParams(const TTmplGroupName &G)
{
    QStringList parts;
    if (!G.ServiceClassName.isEmpty())
        parts << G.ServiceClassName;
    // The package part is built only for a real package id, and each end of the period only if it
    // is set. A group with class "A" and package "B" without dates gives "A, пакет «B»"; a group
    // with neither gives an empty text.
    if (G.TariffPackageId > 0) {
        QString p = QStringLiteral("пакет «") + G.TariffPackageName + QStringLiteral("»");
        const QDate b = G.TpBeginDt.toDate(), e = G.TpEndDt.toDate();
        if (b.isValid())
            p += QStringLiteral(" с ") + b.toString(kDateFmt);
        if (e.isValid())
            p += QStringLiteral(" по ") + e.toString(kDateFmt);
        parts << p;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// ---------------------------------------------------------------- group name

TfrmTmplSgName::TfrmTmplSgName(QWidget *AOwner, const TTmplGroupName &ARecord) : QDialog(AOwner), FRecord(ARecord)
{
    setObjectName(QStringLiteral("frmTmplSgName"));
    setWindowTitle(QStringLiteral("Названия для групп услуг"));
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edServiceClass = new QComboBox(this);
    edServiceClass->setObjectName(QStringLiteral("edServiceClass"));
    edServiceClass->addItem(QString(), QString());
    FClasses = TSrvTemplateEditRoutines::ServiceClasses();
    for (const TTmplServiceClass &c : FClasses)
        edServiceClass->addItem(c.Name, c.ServiceClass);
    // An unknown or empty class falls back to the blank first entry.
    edServiceClass->setCurrentIndex(qMax(0, edServiceClass->findData(FRecord.ServiceClass)));
    form->addRow(QStringLiteral("Класс услуг:"), edServiceClass);
    edName = new QLineEdit(FRecord.Name, this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(128);
    edName->setMinimumWidth(260);
    form->addRow(QStringLiteral("Название:"), edName);
    edServiceGroupType =
        RefCombo(this, "edServiceGroupType", TSrvTemplateEditRoutines::ServiceGroupTypes(), FRecord.ServiceGroupTypeId);
    form->addRow(QStringLiteral("Тип группы услуг:"), edServiceGroupType);
    edTariffPackage =
        RefCombo(this, "edTariffPackage", TSrvTemplateEditRoutines::TariffPackages(), FRecord.TariffPackageId);
    form->addRow(QStringLiteral("Тарификационный пакет:"), edTariffPackage);
    edTpBeginDt = NullableDate(this, "edTpBeginDt", FRecord.TpBeginDt);
    form->addRow(QStringLiteral("Начало действия:"), edTpBeginDt);
    edTpEndDt = NullableDate(this, "edTpEndDt", FRecord.TpEndDt);
    form->addRow(QStringLiteral("Конец действия:"), edTpEndDt);
    edZoneGroup = RefCombo(this, "edZoneGroup", TSrvTemplateEditRoutines::ZoneGroups(), FRecord.ZoneGroupId);
    form->addRow(QStringLiteral("Схема зон:"), edZoneGroup);
    v->addLayout(form);
    lblError = ErrorLabel(this);
    v->addWidget(lblError);
    v->addWidget(OkCancel(this));
    // Connected only after the fields are filled; otherwise choosing the stored class would call
    // ClassChanged and could replace the stored name.
    connect(edServiceClass, &QComboBox::currentIndexChanged, this, [this] { ClassChanged(); });
    connect(edTariffPackage, &QComboBox::currentIndexChanged, this, [this] { PackageChanged(); });
    // Called once by hand because the signal was not yet connected when the stored package was
    // selected.
    PackageChanged();
}

void TfrmTmplSgName::PackageChanged()
{
    // A period means nothing without a package.
    const bool package = edTariffPackage->currentData().toLongLong() > 0;
    // Only locks the editors and leaves their dates in place, so going back to a package brings
    // the typed period back. accept drops the period when no package is chosen.
    edTpBeginDt->setReadOnly(!package);
    edTpEndDt->setReadOnly(!package);
}

void TfrmTmplSgName::ClassChanged()
{
    // The name follows the class until the user has typed a name of their own.
    const QString name = edName->text();
    bool isClassName = name.isEmpty();
    // A name equal to any class name counts as filled in automatically, not only that of the class
    // chosen before. So an empty name or one class's name is replaced by the newly chosen class,
    // while "My group" stays. Choosing the blank class clears such an automatic name.
    for (const TTmplServiceClass &c : FClasses)
        isClassName = isClassName || c.Name == name;
    if (isClassName)
        edName->setText(edServiceClass->currentText());
}

void TfrmTmplSgName::accept()
{
    if (edName->text().trimmed().isEmpty()) {
        ShowError(lblError, QStringLiteral("Укажите \"Название\""));
        return;
    }
    // FRecord began as a copy of the record passed in, so fields without an editor here, such as
    // Id and ParentId, come back unchanged. The wizard relies on this when it replaces the whole
    // group with the result.
    FRecord.Name = edName->text().trimmed();
    FRecord.ServiceClass = edServiceClass->currentData().toString();
    FRecord.ServiceClassName = FRecord.ServiceClass.isEmpty() ? QString() : edServiceClass->currentText();
    FRecord.ServiceGroupTypeId = edServiceGroupType->currentData().toLongLong();
    FRecord.TariffPackageId = edTariffPackage->currentData().toLongLong();
    FRecord.TariffPackageName = FRecord.TariffPackageId > 0 ? edTariffPackage->currentText() : QString();
    FRecord.ZoneGroupId = edZoneGroup->currentData().toLongLong();
    // The period goes with the package; without one it is dropped.
    FRecord.TpBeginDt = FRecord.TariffPackageId > 0 ? DateOf(edTpBeginDt) : QVariant();
    // Tests the package id just written to FRecord, so the package must be stored before the
    // dates.
    FRecord.TpEndDt = FRecord.TariffPackageId > 0 ? DateOf(edTpEndDt) : QVariant();
    QDialog::accept();
}

// ---------------------------------------------------------------- new service

TfrmTmplDetail::TfrmTmplDetail(QWidget *AOwner, QChar AServiceClass, const TTmplService *AService) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("frmTmplDetail"));
    setWindowTitle(AService ? QStringLiteral("Услуга шаблона") : QStringLiteral("Добавление услуги"));
    if (AService)
        FRecord = *AService;
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edServiceType = new QComboBox(this);
    edServiceType->setObjectName(QStringLiteral("edServiceType"));
    edServiceType->setMinimumWidth(280);
    FTypes = TSrvTemplateEditRoutines::ServiceTypes(AServiceClass);
    // There is no blank first entry here, so a combo index is also an index into FTypes.
    // TypeChanged and accept depend on that match.
    for (const TTmplServiceType &t : FTypes)
        edServiceType->addItem(t.Name, t.Id);
    // A combo selects its first entry when it is filled. Setting -1 for a new service makes the
    // user choose a type, which accept insists on.
    edServiceType->setCurrentIndex(AService ? edServiceType->findData(AService->ServiceTypeId) : -1);
    // The type decides the plan the service already has, so it is not changed here.
    edServiceType->setEnabled(!AService);
    form->addRow(QStringLiteral("Тип услуги:"), edServiceType);
    lblAccountingType = new QLabel(this);
    lblAccountingType->setObjectName(QStringLiteral("lblAccountingType"));
    form->addRow(QStringLiteral("Тип расчета услуги:"), lblAccountingType);
    edDiscountMethod = new QComboBox(this);
    edDiscountMethod->setObjectName(QStringLiteral("edDiscountMethod"));
    edDiscountMethod->addItem(QStringLiteral("(нет)"), qint64(0));
    for (const TTmplRef &m : TSrvTemplateEditRoutines::DiscountMethods(AServiceClass))
        edDiscountMethod->addItem(m.Name, m.Id);
    edDiscountMethod->setCurrentIndex(qMax(0, edDiscountMethod->findData(FRecord.DiscountMethodId)));
    form->addRow(QStringLiteral("Тип скидки:"), edDiscountMethod);
    edDiscountParams = new QLineEdit(FRecord.DiscountMethodParams, this);
    edDiscountParams->setObjectName(QStringLiteral("edDiscountParams"));
    edDiscountParams->setMaxLength(256);
    edDiscountParams->setToolTip(QStringLiteral("Параметры для скидки"));
    auto *paramsBox = new QVBoxLayout;
    paramsBox->setContentsMargins(0, 0, 0, 0);
    paramsBox->addWidget(edDiscountParams);
    frameFuncParams = new TframeDiscountFuncParams(this);
    frameFuncParams->setObjectName(QStringLiteral("frameFuncParams"));
    frameFuncParams->setMinimumHeight(90);
    paramsBox->addWidget(frameFuncParams);
    form->addRow(QStringLiteral("Параметры для скидки:"), paramsBox);
    edRoundLen = new QSpinBox(this);
    edRoundLen->setObjectName(QStringLiteral("edRoundLen"));
    // The lowest value stands for "not set": the method's own precision is used.
    edRoundLen->setRange(-11, 10);
    edRoundLen->setSpecialValueText(QStringLiteral("(не задана)"));
    // Null is shown as -11, the minimum, which appears as "(не задана)". accept turns it back: -11
    // gives null, while -10 is stored as a real precision.
    edRoundLen->setValue(FRecord.RoundLen.isNull() ? -11 : FRecord.RoundLen.toInt());
    form->addRow(QStringLiteral("Точность округления:"), edRoundLen);
    edQtySum = new QLineEdit(FRecord.QtySum, this);
    edQtySum->setObjectName(QStringLiteral("edQtySum"));
    edQtySum->setAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("Стоимость:"), edQtySum);
    chbDoCopy = new QCheckBox(QStringLiteral("Копировать?"), this);
    chbDoCopy->setObjectName(QStringLiteral("chbDoCopy"));
    chbDoCopy->setToolTip(QStringLiteral("Создавать услугу при применении шаблона"));
    chbDoCopy->setChecked(FRecord.DoCopy);
    form->addRow(QString(), chbDoCopy);
    v->addLayout(form);
    lblError = ErrorLabel(this);
    v->addWidget(lblError);
    v->addWidget(OkCancel(this));
    connect(edServiceType, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
    connect(edDiscountMethod, &QComboBox::currentIndexChanged, this, [this] { MethodChanged(); });
    // Both handlers are run by hand, as the selections above were made before the signals were
    // connected.
    TypeChanged();
    MethodChanged();
    // Must follow MethodChanged, which sets up the frame's parameters and decides whether it is
    // shown. isVisibleTo is used because isVisible would still be false before the dialog opens.
    if (frameFuncParams->isVisibleTo(this))
        frameFuncParams->SetStringParams(FRecord.DiscountMethodParams);
}

void TfrmTmplDetail::MethodChanged()
{
    const qint64 m = edDiscountMethod->currentData().toLongLong();
    TbuDBConnection *db = CurrentDBConnection();
    QList<TFuncParam> params;
    // Parameters are listed only for a method that has a function. With no method, no connection
    // or no function the list stays empty, and the plain text field is shown instead of the frame.
    // Each row supplies a number and a text in that order.
    if (m > 0 && db && !TChargePlanRoutines::MethodFunction(db, m).isEmpty())
        for (const QStringList &r : TChargePlanRoutines::MethodParams(db, m))
            params.append({r.at(0).toInt(), r.at(1)});
    frameFuncParams->InitParams(params);
    // A user function's parameters are typed one by one; other methods take a text of their own.
    frameFuncParams->setVisible(!params.isEmpty());
    edDiscountParams->setVisible(params.isEmpty());
    // Without a method there is nothing to give parameters to; accept also stores an empty text in
    // that case.
    edDiscountParams->setEnabled(m > 0);
}

void TfrmTmplDetail::TypeChanged()
{
    const int i = edServiceType->currentIndex();
    // With no type chosen the index is -1, and the label is cleared.
    lblAccountingType->setText(i >= 0 && i < FTypes.size() ? FTypes[i].AccountingTypeName : QString());
}

void TfrmTmplDetail::accept()
{
    // All checks come before the first write to FRecord, so a refusal leaves the record as it was
    // and the dialog open.
    const int i = edServiceType->currentIndex();
    if (i < 0 || i >= FTypes.size()) {
        ShowError(lblError, QStringLiteral("Укажите \"Тип услуги\""));
        return;
    }
    // The cost is kept exact: a decimal text with at most four places, a comma read as the point.
    QString cost = edQtySum->text().trimmed();
    cost.replace(u',', u'.');
    // The comma is replaced first, so "12,5" is checked and stored as "12.5". "-3.1234" passes,
    // while "1.23456" and "1 000" are refused. An empty text skips the check and means that no
    // cost is set.
    static const QRegularExpression number(QStringLiteral("^-?\\d{1,14}(\\.\\d{0,4})?$"));
    if (!cost.isEmpty() && !number.match(cost).hasMatch()) {
        ShowError(lblError, QStringLiteral("Стоимость должна быть числом, не более 4 знаков после запятой"));
        edQtySum->setFocus();
        return;
    }
    QString params = edDiscountParams->text().trimmed();
    // The visible input wins: with the frame shown, its checked values replace the text of the
    // hidden line, which may still hold an older text.
    if (frameFuncParams->isVisibleTo(this)) {
        const QString refusal = frameFuncParams->CheckCorrectParameters();
        if (!refusal.isEmpty()) {
            ShowError(lblError, refusal);
            return;
        }
        params = frameFuncParams->StringParams();
    }
    // The line edit has its own limit of 256, but a text put together by the frame does not pass
    // through it, so the length is checked here for both.
    if (params.size() > 256) {
        ShowError(lblError, QStringLiteral("Параметры для скидки длиннее 256 знаков"));
        return;
    }
    // The chosen type is kept apart from FRecord. For a new service AddService joins the two; for
    // an existing one SetServiceProps takes only the properties.
    FChosen = FTypes[i];
    FRecord.DiscountMethodId = edDiscountMethod->currentData().toLongLong();
    // The name is taken only for a real method, so that the "(нет)" caption is not stored as one.
    FRecord.DiscountMethodName = FRecord.DiscountMethodId > 0 ? edDiscountMethod->currentText() : QString();
    FRecord.DiscountMethodParams = FRecord.DiscountMethodId > 0 ? params : QString();
    FRecord.RoundLen = edRoundLen->value() < -10 ? QVariant() : QVariant(edRoundLen->value());
    FRecord.QtySum = cost;
    FRecord.DoCopy = chbDoCopy->isChecked();
    QDialog::accept();
}

// ---------------------------------------------------------------- editor

TfrmServiceWizard::TfrmServiceWizard(QWidget *AOwner, qint64 AHeaderId, qint64 ACopyOf)
    : QDialog(AOwner), FHeaderId(AHeaderId)
{
    setObjectName(QStringLiteral("frmServiceWizard"));
    setWindowTitle(QStringLiteral("Шаблон ввода услуг"));
    resize(620, 480);
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(128);
    form->addRow(QStringLiteral("Название шаблона:"), edName);
    edRemark = new QLineEdit(this);
    edRemark->setObjectName(QStringLiteral("edRemark"));
    edRemark->setMaxLength(256);
    form->addRow(QStringLiteral("Описание:"), edRemark);
    v->addLayout(form);

    tbTree = new QToolBar(this);
    tbTree->setObjectName(QStringLiteral("tbTree"));
    tbTree->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acAddGroup = MakeAction(this, "acAddGroup", QStringLiteral("Добавить группу"), [this] { acAddGroupExecute(false); });
    acAddSubGroup =
        MakeAction(this, "acAddSubGroup", QStringLiteral("Добавить подгруппу"), [this] { acAddGroupExecute(true); });
    acAddService = MakeAction(this, "acAddService", QStringLiteral("Добавить услугу"), [this] { acAddServiceExecute(); });
    acEdit = MakeAction(this, "acEdit", QStringLiteral("Редактировать"), [this] { acEditExecute(); });
    acServiceProps = MakeAction(this, "acServiceProps", QStringLiteral("Свойства услуги"), [this] { acServicePropsExecute(); });
    acDelete = MakeAction(this, "acDelete", QStringLiteral("Удалить"), [this] { acDeleteExecute(); });
    auto *addMenu = new QMenu(this);
    addMenu->addAction(acAddGroup);
    addMenu->addAction(acAddSubGroup);
    auto *add = new QToolButton(tbTree);
    add->setObjectName(QStringLiteral("tbAdd"));
    add->setText(QStringLiteral("Добавить"));
    add->setMenu(addMenu);
    add->setPopupMode(QToolButton::InstantPopup);
    tbTree->addWidget(add);
    for (QAction *a : {acAddService, acEdit, acServiceProps, acDelete})
        tbTree->addAction(a);
    v->addWidget(tbTree);

    vstTree = new QTreeWidget(this);
    vstTree->setObjectName(QStringLiteral("vstTree"));
    vstTree->setHeaderLabels({QStringLiteral("Название / Активность"), QStringLiteral("Параметры")});
    vstTree->setColumnWidth(0, 200);
    vstTree->setColumnWidth(1, 355);
    // Runs after the default widths are set, so a saved width replaces them and a missing one
    // leaves them alone.
    LoadTreeColumns();
    vstTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction *a : {acAddGroup, acAddSubGroup, acAddService, acEdit, acServiceProps, acDelete})
        vstTree->addAction(a);
    v->addWidget(vstTree, 1);
    lblError = ErrorLabel(this);
    v->addWidget(lblError);
    v->addWidget(OkCancel(this));

    connect(vstTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(vstTree, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { acEditExecute(); }); });
    // Writes a ticked or cleared box straight into FContent. Changes made while the tree is being
    // built are skipped, as are those in the second column, where SetPlan and SetServiceProps
    // write their text, and those on groups, which have no box.
    connect(vstTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *I, int Column) {
        if (FBuilding || Column != 0 || I->data(0, kTagRole).toInt() != kTagService)
            return;
        const int i = I->data(0, kKeyRole).toInt();
        if (i >= 0 && i < FContent.Services.size())
            FContent.Services[i].IsActive = I->checkState(0) == Qt::Checked;
    });

    // An existing template takes precedence over ACopyOf. When a copy is made FHeaderId stays
    // unset, so Save is called for it as for a new template.
    const qint64 source = FHeaderId > 0 ? FHeaderId : ACopyOf;
    if (source > 0) {
        for (const TTmplHeaderRow &h : TSrvTemplateEditRoutines::Headers())
            if (h.Id == source) {
                edName->setText(FHeaderId > 0 ? h.Name : MakeCopyName(h.Name));
                edRemark->setText(h.Note);
            }
        const TTmplContent loaded = TSrvTemplateEditRoutines::Load(source);
        if (FHeaderId > 0) {
            FContent = loaded;
        } else {
            // A copy: every group name takes a new id, parents before children, and its
            // services follow it as new rows.
            std::function<void(qint64, qint64)> walk = [&](qint64 OldParent, qint64 NewParent) {
                for (const TTmplGroupName &g : loaded.Groups) {
                    if (g.ParentId != OldParent)
                        continue;
                    TTmplGroupName c = g;
                    // With the counter at n, group 5 at the top and its sub-group 8 become n and
                    // n-1. The call walk(5, n) then gives the sub-group n as its parent. The walk
                    // reads "loaded" and appends to FContent, so the list it loops over does not
                    // change.
                    c.Id = FNextNewId--;
                    c.ParentId = NewParent;
                    FContent.Groups << c;
                    for (const TTmplService &s : loaded.Services)
                        if (s.GroupId == g.Id) {
                            TTmplService cs = s;
                            // An id of 0 marks a service that is not stored yet, so removing it
                            // later adds nothing to FRemovedServices.
                            cs.Id = 0;
                            cs.GroupId = c.Id;
                            FContent.Services << cs;
                        }
                    walk(g.Id, c.Id);
                }
            };
            // Starts from parent 0, the top level, so a group is copied only if its chain of
            // parents leads there.
            walk(0, 0);
        }
    } else {
        edName->setText(QStringLiteral("Новый шаблон"));
    }
    BuildTree();
}

TfrmServiceWizard::~TfrmServiceWizard()
{
    // Runs on OK and on Cancel alike, as the layout is not part of the template. The tree still
    // exists here, because Qt deletes the child widgets later, in the base destructor.
    SaveTreeColumns();
}

// The width and place of each column under "vstTree<n>Width" and "vstTree<n>Pos".
void TfrmServiceWizard::LoadTreeColumns()
{
    QHeaderView *h = vstTree->header();
    for (int c = 0; c < vstTree->columnCount(); ++c) {
        const QString key = QStringLiteral("vstTree%1").arg(c);
        // A default of 0 means that no width was saved, and the current one is kept.
        const int width = GlobalReadInteger(TreeSection(), key + QStringLiteral("Width"), 0);
        if (width > 0)
            vstTree->setColumnWidth(c, width);
    }
    // The places are restored in a second pass. moveSection takes visual positions, so the present
    // place of each logical column is asked for right before the move: with saved places 1 and 0,
    // column 0 moves to 1, and column 1 then already stands at 0.
    for (int c = 0; c < vstTree->columnCount(); ++c) {
        const int pos = GlobalReadInteger(TreeSection(), QStringLiteral("vstTree%1Pos").arg(c), -1);
        if (pos >= 0 && pos < vstTree->columnCount())
            h->moveSection(h->visualIndex(c), pos);
    }
}

void TfrmServiceWizard::SaveTreeColumns() const
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QHeaderView *h = vstTree->header();
    for (int c = 0; c < vstTree->columnCount(); ++c) {
        const QString key = QStringLiteral("vstTree%1").arg(c);
        cfg->WriteInteger(TreeSection(), key + QStringLiteral("Width"), vstTree->columnWidth(c));
        cfg->WriteInteger(TreeSection(), key + QStringLiteral("Pos"), h->visualIndex(c));
    }
}

// Returns -1 for an unknown id, and also for the 0 that FocusedGroup gives when nothing is
// focused. Callers that take the id from a tree node use the index unchecked, since the nodes are
// built from FContent.
int TfrmServiceWizard::GroupIndex(qint64 AId) const
{
    for (int i = 0; i < FContent.Groups.size(); ++i)
        if (FContent.Groups[i].Id == AId)
            return i;
    return -1;
}

QTreeWidgetItem *TfrmServiceWizard::GroupNode(qint64 AId) const
{
    // The kind is compared as well as the key, since a service's index may equal a group's id.
    for (QTreeWidgetItemIterator it(vstTree); *it; ++it)
        if ((*it)->data(0, kTagRole).toInt() == kTagGroup && (*it)->data(0, kKeyRole).toLongLong() == AId)
            return *it;
    return nullptr;
}

QTreeWidgetItem *TfrmServiceWizard::ServiceNode(int AIndex) const
{
    for (QTreeWidgetItemIterator it(vstTree); *it; ++it)
        if ((*it)->data(0, kTagRole).toInt() == kTagService && (*it)->data(0, kKeyRole).toInt() == AIndex)
            return *it;
    return nullptr;
}

void TfrmServiceWizard::SetCurrent(QTreeWidgetItem *AItem)
{
    vstTree->setCurrentItem(AItem);
    // Called directly because currentItemChanged is not sent when the item was already the current
    // one.
    UpdateActions();
}

QString TfrmServiceWizard::PlanText(const TTmplService &AService)
{
    // A plan group of 0 means that no plan has been chosen yet, so the lookups are skipped.
    if (AService.PlanGroupId == 0)
        return QStringLiteral("(выбрать план)");
    const TPlanType kind = TPlanRoutines::GetPlanTypeForAccType(AService.AccountingType);
    if (kind == ttNone)
        return QStringLiteral("(выбрать план)");
    // With SubtableId 0 the service refers to the plan group as a whole, and the group's name is
    // shown. Otherwise it refers to one plan within the group, and that plan's name is shown.
    if (AService.SubtableId == 0) {
        const QString name = TPlanRoutines::GetPlanGroupName(kind, AService.PlanGroupId);
        if (name.isEmpty())
            return QStringLiteral("! План не найден");
        return name + QStringLiteral(" (") + TPlanRoutines::GetPlanGroupCurr(kind, AService.PlanGroupId) + QStringLiteral(")");
    }
    return TPlanRoutines::GetPlanInfo(AService.AccountingType, AService.PlanGroupId, AService.SubtableId, false).Name;
}

// AKind and AKey name the row to make current after the rebuild, as the old items are gone by
// then. If no row matches, nothing is selected here.
void TfrmServiceWizard::BuildTree(int AKind, qint64 AKey)
{
    // Filling the items sends itemChanged as well. The flag keeps the handler from writing these
    // half-built states back into FContent.
    FBuilding = true;
    vstTree->setUpdatesEnabled(false);
    vstTree->clear();
    QTreeWidgetItem *current = nullptr;
    const QBrush band(QColor(239, 255, 239));
    // Adds the groups whose parent is ParentId, puts each one's services under it and then calls
    // itself for its sub-groups. So a group's services stand above its sub-groups, and siblings
    // keep their order in FContent.
    std::function<void(QTreeWidgetItem *, qint64)> fill = [&](QTreeWidgetItem *Parent, qint64 ParentId) {
        for (const TTmplGroupName &g : FContent.Groups) {
            if (g.ParentId != ParentId)
                continue;
            auto *node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(vstTree);
            node->setText(0, g.Name);
            node->setText(1, GroupParams(g));
            node->setData(0, kTagRole, kTagGroup);
            node->setData(0, kKeyRole, g.Id);
            node->setBackground(0, band);
            node->setBackground(1, band);
            if (AKind == kTagGroup && AKey == g.Id)
                current = node;
            for (int i = 0; i < FContent.Services.size(); ++i) {
                const TTmplService &s = FContent.Services[i];
                if (s.GroupId != g.Id)
                    continue;
                auto *sn = new QTreeWidgetItem(node);
                sn->setText(0, s.ServiceTypeName);
                sn->setText(1, ServiceText(s));
                sn->setData(0, kTagRole, kTagService);
                // The index is valid only until a service is removed from the list, which is why
                // RemoveCurrent rebuilds the tree.
                sn->setData(0, kKeyRole, i);
                sn->setFlags(sn->flags() | Qt::ItemIsUserCheckable);
                sn->setCheckState(0, s.IsActive ? Qt::Checked : Qt::Unchecked);
                if (AKind == kTagService && AKey == i)
                    current = sn;
            }
            fill(node, g.Id);
        }
    };
    fill(nullptr, 0);
    vstTree->expandAll();
    vstTree->setUpdatesEnabled(true);
    FBuilding = false;
    if (current)
        vstTree->setCurrentItem(current);
    // Needed when no row was made current, as no signal then follows to refresh the actions.
    UpdateActions();
}

void TfrmServiceWizard::UpdateActions()
{
    const bool focused = vstTree->currentItem() != nullptr;
    acAddSubGroup->setEnabled(focused);
    acAddService->setEnabled(focused);
    acEdit->setEnabled(focused);
    // The properties dialog needs a service; the other actions here accept a group too.
    acServiceProps->setEnabled(focused && vstTree->currentItem()->data(0, kTagRole).toInt() == kTagService);
    acDelete->setEnabled(focused);
}

qint64 TfrmServiceWizard::FocusedGroup() const
{
    QTreeWidgetItem *i = vstTree->currentItem();
    if (!i)
        return 0;
    // A focused service stands for the group it belongs to, so a sub-group or service added from
    // there lands in that group. 0 means that there is no group.
    if (i->data(0, kTagRole).toInt() == kTagService) {
        const int s = i->data(0, kKeyRole).toInt();
        return s >= 0 && s < FContent.Services.size() ? FContent.Services[s].GroupId : 0;
    }
    return i->data(0, kKeyRole).toLongLong();
}

qint64 TfrmServiceWizard::AddGroup(const TTmplGroupName &ARecord, bool ASubGroup)
{
    TTmplGroupName g = ARecord;
    // New groups take ids from a falling counter, so they differ from each other and can be found
    // and used as parents before the template is saved.
    g.Id = FNextNewId--;
    // The focus must be read before BuildTree, which clears the tree.
    g.ParentId = ASubGroup ? FocusedGroup() : 0;
    FContent.Groups << g;
    BuildTree(kTagGroup, g.Id);
    return g.Id;
}

void TfrmServiceWizard::AddService(const TTmplServiceType &AType, const TTmplService &AProps)
{
    const qint64 group = FocusedGroup();
    if (group == 0)
        return;
    // Only the properties come from the dialog's record. The type and its accounting come from
    // AType, the plan starts empty and the service starts active.
    TTmplService s = AProps;
    s.Id = 0;
    s.PlanGroupId = s.SubtableId = 0;
    s.IsActive = true;
    s.GroupId = group;
    s.ServiceTypeId = AType.Id;
    s.ServiceTypeName = AType.Name;
    s.ServiceClass = AType.ServiceClass;
    s.AccountingType = AType.AccountingType;
    FContent.Services << s;
    BuildTree(kTagService, FContent.Services.size() - 1);
}

void TfrmServiceWizard::SetPlan(int AServiceIndex, qint64 APlanGroupId, qint64 ASubtableId)
{
    // The index must be valid; it is not checked here. Only the text of this row changes, so the
    // tree is not rebuilt and keeps its selection and scroll position.
    TTmplService &s = FContent.Services[AServiceIndex];
    s.PlanGroupId = APlanGroupId;
    s.SubtableId = ASubtableId;
    if (QTreeWidgetItem *n = ServiceNode(AServiceIndex))
        n->setText(1, ServiceText(s));
}

void TfrmServiceWizard::SetServiceProps(int AServiceIndex, const TTmplService &AProps)
{
    TTmplService &s = FContent.Services[AServiceIndex];
    // Copies just the fields the properties dialog edits. The plan, group, type and active mark
    // stay as they are in the wizard.
    s.DiscountMethodId = AProps.DiscountMethodId;
    s.DiscountMethodName = AProps.DiscountMethodName;
    s.DiscountMethodParams = AProps.DiscountMethodParams;
    s.RoundLen = AProps.RoundLen;
    s.QtySum = AProps.QtySum;
    s.DoCopy = AProps.DoCopy;
    if (QTreeWidgetItem *n = ServiceNode(AServiceIndex))
        n->setText(1, ServiceText(s));
}

QString TfrmServiceWizard::ServiceText(const TTmplService &AService)
{
    // The plan always comes first, and the other parts appear only when they differ from the
    // defaults. A precision of 2, a cost of 12.5 and no copying add "; точность 2; стоимость 12.5;
    // не копировать".
    QStringList parts{PlanText(AService)};
    if (AService.DiscountMethodId > 0)
        parts << AService.DiscountMethodName + (AService.DiscountMethodParams.isEmpty() ? QString() : QStringLiteral(" (") + AService.DiscountMethodParams + u')');
    if (!AService.RoundLen.isNull())
        parts << QStringLiteral("точность %1").arg(AService.RoundLen.toInt());
    if (!AService.QtySum.isEmpty())
        parts << QStringLiteral("стоимость %1").arg(AService.QtySum);
    if (!AService.DoCopy)
        parts << QStringLiteral("не копировать");
    return parts.join(QStringLiteral("; "));
}

// Removes the focused row from FContent. False means that nothing was removed: either no row is
// focused, or the group has contents and AWithContents is false. Removing a service never needs
// that flag.
bool TfrmServiceWizard::RemoveCurrent(bool AWithContents)
{
    QTreeWidgetItem *i = vstTree->currentItem();
    if (!i)
        return false;
    if (i->data(0, kTagRole).toInt() == kTagService) {
        const int s = i->data(0, kKeyRole).toInt();
        // Only rows with a stored id are noted for Save; a service added in this session simply
        // disappears.
        if (FContent.Services[s].Id > 0)
            FRemovedServices << FContent.Services[s].Id;
        // Read before removeAt, after which index s refers to the next service or to none.
        const qint64 group = FContent.Services[s].GroupId;
        FContent.Services.removeAt(s);
        BuildTree(kTagGroup, group);
        return true;
    }
    const qint64 id = i->data(0, kKeyRole).toLongLong();
    // What hangs below the group: sub-groups at any depth and their services.
    QList<qint64> subtree{id};
    // The list grows while it is being walked, so each group found is searched in its turn. With 2
    // under 1 and 3 under 2 it goes {1}, {1, 2}, {1, 2, 3}.
    for (int k = 0; k < subtree.size(); ++k)
        for (const TTmplGroupName &g : FContent.Groups)
            if (g.ParentId == subtree[k])
                subtree << g.Id;
    // A size above 1 means sub-groups. Services are checked next, so a group that holds only
    // services counts as filled too.
    bool hasContents = subtree.size() > 1;
    for (const TTmplService &s : FContent.Services)
        hasContents = hasContents || subtree.contains(s.GroupId);
    if (hasContents && !AWithContents)
        return false;
    // The parent is read while the group is still in the list, to move the focus there afterwards.
    const qint64 parent = FContent.Groups[GroupIndex(id)].ParentId;
    // Goes from the end, so that a removal does not shift the entries still to be checked. The
    // loop over the groups does the same.
    for (qsizetype k = FContent.Services.size() - 1; k >= 0; --k)
        if (subtree.contains(FContent.Services[k].GroupId))
            FContent.Services.removeAt(k);
    for (qsizetype k = FContent.Groups.size() - 1; k >= 0; --k)
        if (subtree.contains(FContent.Groups[k].Id))
            FContent.Groups.removeAt(k);
    if (id > 0)
        FRemovedGroups << id;
    BuildTree(kTagGroup, parent);
    // A top-level group has parent 0, which matches no node, so the first remaining group takes
    // the focus. An emptied tree is left without one.
    if (!vstTree->currentItem() && vstTree->topLevelItemCount() > 0)
        SetCurrent(vstTree->topLevelItem(0));
    return true;
}

void TfrmServiceWizard::acAddGroupExecute(bool ASubGroup)
{
    if (ASubGroup && FocusedGroup() == 0)
        return;
    TTmplGroupName g;
    TfrmTmplSgName dlg(this, g);
    if (dlg.exec() == QDialog::Accepted)
        AddGroup(dlg.Record(), ASubGroup);
}

void TfrmServiceWizard::acAddServiceExecute()
{
    const int g = GroupIndex(FocusedGroup());
    if (g < 0)
        return;
    // The new service is offered types and discount methods of its group's class. A group without
    // a class passes a null letter.
    const QString cls = FContent.Groups[g].ServiceClass;
    TfrmTmplDetail dlg(this, cls.isEmpty() ? QChar() : cls.at(0));
    if (dlg.exec() == QDialog::Accepted)
        AddService(dlg.ServiceType(), dlg.Record());
}

void TfrmServiceWizard::acServicePropsExecute()
{
    QTreeWidgetItem *i = vstTree->currentItem();
    if (!i || i->data(0, kTagRole).toInt() != kTagService)
        return;
    const int s = i->data(0, kKeyRole).toInt();
    // Passing the service puts the dialog into its editing mode, with the type locked.
    TfrmTmplDetail dlg(this, FContent.Services[s].ServiceClass, &FContent.Services[s]);
    if (dlg.exec() == QDialog::Accepted)
        SetServiceProps(s, dlg.Record());
}

void TfrmServiceWizard::acEditExecute()
{
    QTreeWidgetItem *i = vstTree->currentItem();
    if (!i)
        return;
    if (i->data(0, kTagRole).toInt() == kTagGroup) {
        const int g = GroupIndex(i->data(0, kKeyRole).toLongLong());
        TfrmTmplSgName dlg(this, FContent.Groups[g]);
        if (dlg.exec() != QDialog::Accepted)
            return;
        // Replaces the whole group. Its id is the same as before, so the node's key and the links
        // from sub-groups and services still hold.
        FContent.Groups[g] = dlg.Record();
        i->setText(0, FContent.Groups[g].Name);
        i->setText(1, GroupParams(FContent.Groups[g]));
        return;
    }
    const int s = i->data(0, kKeyRole).toInt();
    const TTmplService &svc = FContent.Services[s];
    const TPlanType kind = TPlanRoutines::GetPlanTypeForAccType(svc.AccountingType);
    // An accounting type without a kind of plan has nothing to choose from, so editing does
    // nothing.
    if (kind == ttNone)
        return;
    // Local copies hold the choice, so a cancelled picker leaves the service's plan untouched. The
    // picker's dates are not used.
    qint64 group = svc.PlanGroupId, plan = svc.SubtableId;
    TDateTime b = 0, e = 0;
    if (TPlanKindChoice::SelectPlanGroup(this, kind, svc.ServiceClass, svc.AccountingType, 0, 0, QString(), 0, group, b,
                                         e, plan, 0))
        SetPlan(s, group, plan);
}

void TfrmServiceWizard::acDeleteExecute()
{
    // The first attempt removes a service or an empty group without a question. Only a refusal for
    // a group with contents leads to the prompt and the second, full removal.
    if (RemoveCurrent(false))
        return;
    // A group is not removed without what hangs below it, so nothing is left without its parent.
    if (ConfirmationDlg(this, QStringLiteral("Группа содержит подгруппы или услуги. Удалить её вместе с ними?"),
                        {bvx_mbOK, bvx_mbCancel})
        == mrOk)
        RemoveCurrent(true);
}

bool TfrmServiceWizard::Save()
{
    lblError->hide();
    if (edName->text().trimmed().isEmpty()) {
        ShowError(lblError, QStringLiteral("Укажите название"));
        return false;
    }
    try {
        // The returned id replaces FHeaderId, so a new template is known by its stored id from
        // here on.
        FHeaderId = TSrvTemplateEditRoutines::Save(FHeaderId, edName->text().trimmed(), edRemark->text(), FContent,
                                                   FRemovedGroups, FRemovedServices);
    } catch (const std::exception &e) {
        ShowError(lblError, ErrorText(e));
        return false;
    }
    // Cleared only after success: a failed save keeps both lists, and the next attempt still knows
    // what to remove.
    FRemovedGroups.clear();
    FRemovedServices.clear();
    return true;
}

void TfrmServiceWizard::accept()
{
    // A refused or failed save leaves the dialog open with the error shown and the edits kept.
    if (Save())
        QDialog::accept();
}

// ---------------------------------------------------------------- list

TframeServiceTemplates::TframeServiceTemplates(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameServiceTemplates"));
    setWindowTitle(QStringLiteral("Шаблоны ввода услуг"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    v->addWidget(tbData);
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setRootIsDecorated(false);
    vstData->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Описание"), QStringLiteral("Классы услуг")});
    vstData->setContextMenuPolicy(Qt::ActionsContextMenu);
    v->addWidget(vstData, 1);
    acNew = MakeAction(this, "acNew", QStringLiteral("Добавить..."), [this] { OpenEditor(0, 0); });
    acCopy = MakeAction(this, "acCopy", QStringLiteral("Добавить копию..."), [this] {
        if (CurrentRow() >= 0)
            OpenEditor(0, FRows[CurrentRow()].Id);
    });
    acEdit = MakeAction(this, "acEdit", QStringLiteral("Редактировать..."), [this] {
        if (CurrentRow() >= 0)
            OpenEditor(FRows[CurrentRow()].Id, 0);
    });
    acDelete = MakeAction(this, "acDelete", QStringLiteral("Удалить"), [this] {
        const int row = CurrentRow();
        if (row < 0
            || ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить запись?"), {bvx_mbOK, bvx_mbCancel})
                   != mrOk)
            return;
        TSrvTemplateEditRoutines::DeleteHeader(FRows[row].Id);
        Reload();
        // Keeps the focus near the deleted row. Deleting the last of five (row 4) leaves four and
        // selects min(4, 3) = 3; deleting the only row gives -1, which just clears the selection.
        SetCurrentRow(qMin(row, int(FRows.size()) - 1));
    });
    for (QAction *a : {acNew, acCopy, acEdit, acDelete}) {
        tbData->addAction(a);
        vstData->addAction(a);
    }
    connect(vstData, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // Goes through the action and not straight to the editor: a disabled action ignores trigger,
    // so a double click cannot open the editor in a read-only frame.
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, [this] { acEdit->trigger(); });
    UpdateActions();
}

void TframeServiceTemplates::DoLoadData()
{
    TswDataFrame::DoLoadData();
    Reload();
}

void TframeServiceTemplates::Reload()
{
    FRows = TSrvTemplateEditRoutines::Headers();
    vstData->clear();
    // Items are added in the order of FRows, so an item's place is its index there. CurrentRow and
    // SetCurrentRow rely on this, so sorting the tree would need another link between the two.
    for (const TTmplHeaderRow &r : FRows)
        new QTreeWidgetItem(vstData, {r.Name, r.Note, r.ServiceClasses});
    vstData->header()->resizeSections(QHeaderView::ResizeToContents);
    UpdateActions();
}

int TframeServiceTemplates::CurrentRow() const
{
    QTreeWidgetItem *i = vstData->currentItem();
    // The current item may remain current after its selection is cleared, so it counts as a row
    // only while it is selected.
    return i && i->isSelected() ? vstData->indexOfTopLevelItem(i) : -1;
}

void TframeServiceTemplates::SetCurrentRow(int Row)
{
    vstData->clearSelection();
    // topLevelItem returns null for a row out of range, so -1 is a valid way to select nothing.
    if (QTreeWidgetItem *i = vstData->topLevelItem(Row)) {
        vstData->setCurrentItem(i);
        i->setSelected(true);
    }
    UpdateActions();
}

int TframeServiceTemplates::RowOfId(qint64 AId) const
{
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].Id == AId)
            return i;
    return -1;
}

void TframeServiceTemplates::UpdateActions()
{
    const bool row = CurrentRow() >= 0;
    // The toolbar and the context menu share these actions, so disabling one here closes both ways
    // to it.
    acNew->setEnabled(!ReadOnly());
    acCopy->setEnabled(row && !ReadOnly());
    acEdit->setEnabled(row && !ReadOnly());
    acDelete->setEnabled(row && !ReadOnly());
}

void TframeServiceTemplates::OpenEditor(qint64 AHeaderId, qint64 ACopyOf)
{
    TfrmServiceWizard dlg(this, AHeaderId, ACopyOf);
    // A cancelled editor has written nothing, so the list and its selection stay as they are.
    if (dlg.exec() != QDialog::Accepted)
        return;
    Reload();
    // Reload has cleared the tree, so the template is looked up again by id. This also finds a new
    // template or a copy, wherever it stands in the list.
    SetCurrentRow(RowOfId(dlg.HeaderId()));
}

void ShowServiceTemplates(QWidget *AOwner)
{
    ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeServiceTemplates>());
}

void RegisterServiceTemplatesClasses()
{
    TbvxClassRegistry::Register<TframeServiceTemplates>(QStringLiteral("TframeServiceTemplates"));
}

#include "moc_service_templates.cpp"
