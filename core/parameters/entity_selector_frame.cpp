/*
 * Builds the selector's filter panel and bottom bar, prepares the containers behind the filters
 * and keeps the filter buttons in step with FQuery, the state that the search works from. PreInit
 * sets the target first; the init handler then finds or creates the containers and decides which
 * filters appear. The list dialogs hand their accepted choice to the SetChecked methods, which
 * store it in FQuery, renew the captions and call RefreshIfAutoRefresh. The Find button, Enter in
 * the name box and the search menu item go through Refresh, whose handler runs RunSearch.
 */
#include "parameters/entity_selector_frame.h"

#include "parameters/custom_params.h"
#include "parameters/custom_params_filter.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/in_words.h"
#include "base/wait_cursor.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/features.h"
#include "session/rules_source.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/colors.h"
#include "ui/company_info_wrappers.h"
#include "ui/data_form_dialog.h"
#include "ui/field_conditions.h"
#include "ui/input_value.h"
#include "ui/message_dialog.h"
#include "ui/multi_select_list.h"
#include "ui/vst_wrapper.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include "parameters/entity_selector_parts.h"

using namespace entityselector;

// Widgets are created and connected here, but most of the data-dependent state waits for
// swDataFrameInit, because the target kind and the containers are not known yet. The filter panel
// goes above what the wrapper has already put in the layout, and the bottom bar below it.
TframeSelectClientEntity::TframeSelectClientEntity(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("fraSelectClientEntity"));
    // The cast is unchecked: the base constructor must already have installed a QVBoxLayout.
    auto *L = static_cast<QVBoxLayout *>(layout());
    pnlFilter = new QWidget(this);
    pnlFilter->setObjectName(QStringLiteral("pnlFilter"));
    auto *Row = new QHBoxLayout(pnlFilter);
    Row->setContentsMargins(4, 4, 4, 4);

    gbCriteria = new QGroupBox(QStringLiteral("Критерии поиска:"), pnlFilter);
    auto *G = new QGridLayout(gbCriteria);
    G->addWidget(new QLabel(QStringLiteral("Строка поиска:"), gbCriteria), 0, 0);
    cbxName = new QComboBox(gbCriteria);
    cbxName->setObjectName(QStringLiteral("cbxName"));
    cbxName->setEditable(true);
    // Without NoInsert, Enter would add the typed text to the drop-down list; here Enter only
    // starts a search, through the line edit's returnPressed below.
    cbxName->setInsertPolicy(QComboBox::NoInsert);
    cbxName->setMinimumWidth(220);
    cbxName->setToolTip(QStringLiteral("? заменяет один символ, * любое число символов, \\ в конце ищет точное "
                                       "совпадение; регистр не учитывается"));
    G->addWidget(cbxName, 0, 1);
    btnNameKind = new QToolButton(gbCriteria);
    btnNameKind->setObjectName(QStringLiteral("btnNameKind"));
    btnNameKind->setPopupMode(QToolButton::InstantPopup);
    btnNameKind->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnNameKind->setMinimumWidth(130);
    pmNameKind = new QMenu(btnNameKind);
    btnNameKind->setMenu(pmNameKind);
    G->addWidget(btnNameKind, 0, 2);
    lblClientGroup = new QLabel(QStringLiteral("Группа клиентов:"), gbCriteria);
    G->addWidget(lblClientGroup, 1, 0);
    btnClientGroup = new QPushButton(QStringLiteral("( все )"), gbCriteria);
    btnClientGroup->setObjectName(QStringLiteral("btnClientGroup"));
    G->addWidget(btnClientGroup, 1, 1);
    btnClientGroupType = new QPushButton(QStringLiteral("( все )"), gbCriteria);
    btnClientGroupType->setObjectName(QStringLiteral("btnClientGroupType"));
    pmClientGroupType = new QMenu(btnClientGroupType);
    // The index serves both as the place in the caption array and as the TClientGroupType value,
    // so the array and the enumeration must keep the same order.
    for (int I = 0; I < 3; ++I) {
        QAction *A = pmClientGroupType->addAction(QString::fromUtf8(kGroupTypeCaptions[I]));
        A->setData(I);
        connect(A, &QAction::triggered, this, [this, I] {
            FQuery.ClientGroupType = TClientGroupType(I);
            btnClientGroupType->setText(QString::fromUtf8(kGroupTypeCaptions[I]));
            RefreshIfAutoRefresh();
        });
    }
    btnClientGroupType->setMenu(pmClientGroupType);
    G->addWidget(btnClientGroupType, 1, 2);
    lblServiceClass = new QLabel(QStringLiteral("Класс услуг:"), gbCriteria);
    G->addWidget(lblServiceClass, 2, 0);
    btnServiceClass = new QPushButton(QStringLiteral("( все )"), gbCriteria);
    btnServiceClass->setObjectName(QStringLiteral("btnServiceClass"));
    G->addWidget(btnServiceClass, 2, 1);
    lblType = new QLabel(QStringLiteral("Тип:"), gbCriteria);
    G->addWidget(lblType, 3, 0);
    btnType = new QPushButton(QStringLiteral("( все )"), gbCriteria);
    btnType->setObjectName(QStringLiteral("btnType"));
    G->addWidget(btnType, 3, 1);
    lblPeriodFrom = new QLabel(QStringLiteral("Период активности с"), gbCriteria);
    G->addWidget(lblPeriodFrom, 4, 0);
    auto *P = new QHBoxLayout;
    edDateFrom = new QDateEdit(gbCriteria);
    edDateFrom->setObjectName(QStringLiteral("edDateFrom"));
    edDateFrom->setCalendarPopup(true);
    lblPeriodTo = new QLabel(QStringLiteral("по"), gbCriteria);
    edDateTo = new QDateEdit(gbCriteria);
    edDateTo->setObjectName(QStringLiteral("edDateTo"));
    edDateTo->setCalendarPopup(true);
    // The earliest date stands for an open end.
    edDateTo->setSpecialValueText(QStringLiteral(" "));
    // The first day of 1900 doubles as the "no date" value. In edDateTo it is shown as a blank,
    // since Qt displays the special text at the minimum; edDateFrom has no such text and shows the
    // date itself.
    edDateFrom->setMinimumDate(QDate(1900, 1, 1));
    edDateTo->setMinimumDate(QDate(1900, 1, 1));
    P->addWidget(edDateFrom);
    P->addWidget(lblPeriodTo);
    P->addWidget(edDateTo);
    P->addStretch(1);
    G->addLayout(P, 4, 1, 1, 2);
    lblCompany = new QLabel(QStringLiteral("Филиал:"), gbCriteria);
    G->addWidget(lblCompany, 5, 0);
    btnCompany = new QPushButton(QStringLiteral("( все )"), gbCriteria);
    btnCompany->setObjectName(QStringLiteral("btnCompany"));
    G->addWidget(btnCompany, 5, 1);
    lblClassifier = new QLabel(QStringLiteral("Классификатор:"), gbCriteria);
    G->addWidget(lblClassifier, 6, 0);
    btnClassifier = new QPushButton(QStringLiteral("( все )"), gbCriteria);
    btnClassifier->setObjectName(QStringLiteral("btnClassifier"));
    G->addWidget(btnClassifier, 6, 1);
    // These rows start hidden because their use depends on the target and the caller.
    // UpdateTypeAndClassButtons shows the class, type and company rows, and SetShowPeriod the
    // period. The group and classifier rows are decided in swDataFrameInit.
    for (QWidget *W : std::initializer_list<QWidget *>{lblServiceClass, btnServiceClass, lblType, btnType, lblPeriodFrom,
                                                       edDateFrom, lblPeriodTo, edDateTo, lblCompany, btnCompany})
        W->setVisible(false);
    G->setColumnStretch(1, 1);
    Row->addWidget(gbCriteria, 1);

    auto *Right = new QVBoxLayout;
    chbActiveOnly = new QCheckBox(QStringLiteral("Только активные"), pnlFilter);
    chbActiveOnly->setObjectName(QStringLiteral("chbActiveOnly"));
    chbAppend = new QCheckBox(QStringLiteral("Не очищать результат"), pnlFilter);
    chbAppend->setObjectName(QStringLiteral("chbAppend"));
    chbAutoRefresh = new QCheckBox(QStringLiteral("Обновлять автоматически"), pnlFilter);
    chbAutoRefresh->setObjectName(QStringLiteral("chbAutoRefresh"));
    chbAutoRefresh->setToolTip(QStringLiteral("Обновлять автоматически при смене фильтра"));
    btnFind = new QPushButton(QStringLiteral("Найти"), pnlFilter);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnClearFilter = new QPushButton(QStringLiteral("Сбросить фильтр"), pnlFilter);
    btnClearFilter->setObjectName(QStringLiteral("btnClearFilter"));
    chbAutoTriStateTracking = new QCheckBox(QStringLiteral("Автоотметка дочерних"), pnlFilter);
    chbAutoTriStateTracking->setObjectName(QStringLiteral("chbAutoTriStateTracking"));
    chbAutoTriStateTracking->setToolTip(
        QStringLiteral("Включение автоматической отметки дочерних узлов при отметке родительского"));
    chbAutoTriStateTracking->setChecked(true);
    for (QWidget *W : std::initializer_list<QWidget *>{chbActiveOnly, chbAppend, chbAutoRefresh, btnFind, btnClearFilter,
                                                       chbAutoTriStateTracking})
        Right->addWidget(W);
    Right->addStretch(1);
    Row->addLayout(Right);

    gbSavedFilters = new QGroupBox(QStringLiteral("Сохраненные фильтры:"), pnlFilter);
    auto *S = new QVBoxLayout(gbSavedFilters);
    cbxSavedFilters = new QComboBox(gbSavedFilters);
    cbxSavedFilters->setObjectName(QStringLiteral("cbxSavedFilters"));
    cbxSavedFilters->setMinimumWidth(150);
    S->addWidget(cbxSavedFilters);
    auto *SB = new QHBoxLayout;
    btnSaveFilter = new QPushButton(QStringLiteral("Сохранить"), gbSavedFilters);
    btnSaveFilter->setToolTip(QStringLiteral("Сохранить текущий фильтр"));
    btnDeleteFilter = new QPushButton(QStringLiteral("Удалить"), gbSavedFilters);
    SB->addWidget(btnSaveFilter);
    SB->addWidget(btnDeleteFilter);
    S->addLayout(SB);
    S->addStretch(1);
    gbDisplay = new QGroupBox(QStringLiteral("Параметры отображения:"), pnlFilter);
    gbDisplay->setObjectName(QStringLiteral("gbDisplay"));
    auto *DV = new QVBoxLayout(gbDisplay);
    rbShortName = new QRadioButton(QStringLiteral("Короткое имя"), gbDisplay);
    rbShortName->setObjectName(QStringLiteral("rbShortName"));
    rbShortName->setToolTip(QStringLiteral("Показывать короткое имя клиента"));
    rbFullName = new QRadioButton(QStringLiteral("Полное имя"), gbDisplay);
    rbFullName->setObjectName(QStringLiteral("rbFullName"));
    rbFullName->setToolTip(QStringLiteral("Показывать полное имя клиента"));
    rbFullName->setChecked(true);
    DV->addStretch(1);
    DV->addWidget(rbShortName);
    DV->addStretch(1);
    DV->addWidget(rbFullName);
    DV->addStretch(1);
    auto *SavedAndDisplay = new QVBoxLayout;
    SavedAndDisplay->addWidget(gbSavedFilters, 1);
    SavedAndDisplay->addWidget(gbDisplay);
    Row->addLayout(SavedAndDisplay);
    L->insertWidget(0, pnlFilter);

    pnlBottom = new QWidget(this);
    auto *B = new QHBoxLayout(pnlBottom);
    B->setContentsMargins(4, 2, 4, 2);
    lblCheckedCount = new QLabel(pnlBottom);
    lblCheckedCount->setObjectName(QStringLiteral("lblCheckedCount"));
    B->addWidget(lblCheckedCount, 1);
    btnSelection = new QPushButton(QStringLiteral("Выделение"), pnlBottom);
    btnSelection->setObjectName(QStringLiteral("btnSelection"));
    pmSelection = new QMenu(btnSelection);
    acCheck = pmSelection->addAction(QStringLiteral("Отметить все"));
    acUncheck = pmSelection->addAction(QStringLiteral("Снять отметку со всех"));
    acInvert = pmSelection->addAction(QStringLiteral("Инвертировать"));
    acClearSelection = pmSelection->addAction(QStringLiteral("Снять выделение"));
    pmSelection->addSeparator();
    acSearch = pmSelection->addAction(QStringLiteral("Поиск"));
    acCustomParams = pmSelection->addAction(QStringLiteral("Отображаемые доп. параметры"));
    acCustomParams->setObjectName(QStringLiteral("acCustomParams"));
    btnSelection->setMenu(pmSelection);
    B->addWidget(btnSelection);
    connect(acCheck, &QAction::triggered, this, [this] { acCheckExecute(true); });
    connect(acUncheck, &QAction::triggered, this, [this] { acCheckExecute(false); });
    connect(acInvert, &QAction::triggered, this, [this] { acInvertExecute(); });
    connect(acClearSelection, &QAction::triggered, this, [this] { vstData->ClearSelection(); });
    connect(acSearch, &QAction::triggered, this, [this] { Refresh(); });
    connect(acCustomParams, &QAction::triggered, this, [this] { GuardedCall([this] { acCustomParamsExecute(); }); });
    // Both radio buttons share one parent and exclude each other, so this one signal reports a
    // change in either direction.
    connect(rbShortName, &QRadioButton::toggled, this, [this](bool V) { SetShortNames(V); });
    // The two check actions name what they act on.
    connect(pmSelection, &QMenu::aboutToShow, this, [this] {
        // Read at each opening, because the selection may have changed since the menu was last
        // shown.
        const bool Sel = vstData->SelectedCount() > 0;
        acCheck->setText(Res(Sel ? "CheckSelected" : "CheckAll",
                             Sel ? QStringLiteral("Отметить выделенные") : QStringLiteral("Отметить все")));
        acUncheck->setText(Res(Sel ? "UncheckSelected" : "UncheckAll",
                               Sel ? QStringLiteral("Снять отметку с выделенных") : QStringLiteral("Снять отметку со всех")));
    });
    L->addWidget(pnlBottom);

    AskFilterName = [](const QString &Caption, const QString &Prompt, QString &Name) {
        return InputStringDialog(Caption, Prompt, Name, 256);
    };
    connect(btnFind, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(btnClearFilter, &QPushButton::clicked, this, [this] { acClearFilterExecute(); });
    connect(btnClientGroup, &QPushButton::clicked, this, [this] { OpenGroupList(); });
    connect(btnClassifier, &QPushButton::clicked, this, [this] { OpenClassifierList(); });
    connect(btnServiceClass, &QPushButton::clicked, this, [this] { OpenServiceClassList(); });
    connect(btnType, &QPushButton::clicked, this, [this] { OpenTypeList(); });
    connect(btnCompany, &QPushButton::clicked, this, [this] { OpenCompanyList(); });
    connect(chbAutoTriStateTracking, &QCheckBox::toggled, this, [this](bool V) { vstData->SetAutoTristateTracking(V); });
    // The minimum date becomes 0, which stands for no bound; a later date becomes midnight of that
    // day, since QDateTime replaces a null time with midnight. So the first day of 1900 gives 0,
    // while the second gives its own value.
    const auto DateOf = [](QDateEdit *Ed) -> TDateTime {
        return Ed->date() <= Ed->minimumDate() ? TDateTime(0) : QDateTimeToDateTime(QDateTime(Ed->date(), QTime()));
    };
    connect(edDateFrom, &QDateEdit::dateChanged, this, [this, DateOf] {
        // SetShowPeriod fills the editors from FQuery with this flag set. Without the test, its
        // setDate calls would write the dates back into the query, losing a time of day, and could
        // start a search.
        if (FSuspendAuto)
            return;
        FQuery.DateFrom = DateOf(edDateFrom);
        RefreshIfAutoRefresh();
    });
    connect(edDateTo, &QDateEdit::dateChanged, this, [this, DateOf] {
        if (FSuspendAuto)
            return;
        FQuery.DateTo = DateOf(edDateTo);
        RefreshIfAutoRefresh();
    });
    connect(btnSaveFilter, &QPushButton::clicked, this, [this] { acSaveCurrentFilterExecute(); });
    connect(btnDeleteFilter, &QPushButton::clicked, this, [this] { acDeleteFilterExecute(); });
    // The activated signal comes only from a choice by the user, also when the same entry is
    // picked again, so filling the box from code does not apply a filter.
    connect(cbxSavedFilters, &QComboBox::activated, this, [this] { cbxSavedFiltersChange(); });
    connect(cbxName->lineEdit(), &QLineEdit::returnPressed, this, [this] { Refresh(); });
    // The period belongs to the search for active entities, so its editors can be changed only
    // while this box is checked. SetShowPeriod applies the same rule when it sets up the editors.
    connect(chbActiveOnly, &QCheckBox::toggled, this, [this](bool V) {
        FQuery.ActiveOnly = V;
        edDateFrom->setEnabled(V);
        edDateTo->setEnabled(V);
        RefreshIfAutoRefresh();
    });
    // The wrapper calls these handlers at the stages of the frame's life, so a derived frame that
    // assigns one of them replaces the step here unless it calls the earlier handler itself.
    OnInit = [this](TswDataFrame *) { swDataFrameInit(); };
    OnLoadData = [this](TswDataFrame *) { swDataFrameLoadData(); };
    OnLoadState = [this](TswDataFrame *) { swDataFrameLoadState(); };
    OnSaveState = [this](TswDataFrame *) { swDataFrameSaveState(); };
    OnSaveData = [this](TswDataFrame *) { swDataFrameSaveData(); };
    OnDone = [this](TswDataFrame *) { swDataFrameDone(); };
    // The append box is read when the search runs, so changing it affects the next search without
    // starting one.
    OnRefresh = [this](TswDataFrame *) { RunSearch(chbAppend->isChecked()); };
    // Before the wrapper hooks the tree: the wrapper chains this handler.
    vstData->OnChecked = [this](PVirtualNode N) { OnNodeChecked(N); };
}

TframeSelectClientEntity::~TframeSelectClientEntity() = default;

QString TframeSelectClientEntity::Res(const char *Key, const QString &Default) const
{
    return ResGet(QString::fromLatin1(Key), Default);
}

// Must run before the frame is initialised: swDataFrameInit reads the target and the service class
// to choose the lookups and visible filters. A null AServiceClass leaves the class to the user.
// The period starts at the working date and has an open end, as DateTo of 0 means no bound.
void TframeSelectClientEntity::PreInit(TSelectClientEntity AClientEntity, QChar AServiceClass, QChar AAccountingType)
{
    FQuery.SetTarget(AClientEntity);
    FQuery.ServiceClass = AServiceClass;
    FQuery.AccountingType = AAccountingType;
    FQuery.DateFrom = WorkDate();
    FQuery.DateTo = 0;
    FPreInitialized = true;
}

// Zero is ignored, so a caller without a date keeps the working date set by PreInit. The call has
// to follow PreInit, which overwrites DateFrom.
void TframeSelectClientEntity::SetDateFrom(TDateTime V)
{
    if (V != 0)
        FQuery.DateFrom = V;
}

TbuDBConnection *TframeSelectClientEntity::DBConnection() const
{
    TbuDatabase *Db = ParamsDatabase();
    return Db ? Db->DBConnection() : nullptr;
}

// Looks for a usable source of rows under two names. A container that has tree_id is returned as
// it is. One without that field is passed over and left unchanged, and the second name is tried; a
// name not yet taken gets a new container built from kEntityFields. The result is null without a
// database, or when both names are taken by containers lacking tree_id.
TbuDataContainer *TframeSelectClientEntity::EnsureEntityContainer()
{
    TbuDatabase *Db = ParamsDatabase();
    if (!Db)
        return nullptr;
    // The rows live in a clone; the source is made once per container database when its
    // metadata has none.
    for (const QString &Name : {QStringLiteral("client_entity"), QStringLiteral("_client_entity_selector")}) {
        TbuDataContainer *C = Db->FindContainer(Name);
        if (C && C->FindField(u"tree_id"))
            return C;
        if (C)
            continue;
        // The container name varies but the table is client_entity either way, so the fallback
        // name changes only how the container is found later.
        C = Db->CreateContainer(Name, QStringLiteral("client_entity"));
        C->SetCaption(QStringLiteral("Объекты клиентов|Объект клиента"));
        for (const TEntityField &F : kEntityFields) {
            TbuFieldOptions O;
            if (F.Key)
                O |= ffuPrimaryKey;
            if (F.Hidden)
                O |= ffuNotVisible;
            TbuField *Fld = C->CreateField(QString::fromLatin1(F.Name), fkData, F.Type, O, QString::fromLatin1(F.Name));
            Fld->SetCaption(QString::fromUtf8(F.Caption));
        }
        C->CreateIndex(QStringLiteral("entity;id"));
        return C;
    }
    return nullptr;
}

// The order matters. The clone must exist before its fields are adjusted, and the class and
// company lookups must be settled before the last call, which shows the filter rows and reads
// record counts from those lookups.
void TframeSelectClientEntity::swDataFrameInit()
{
    FTexts.ObjectForSearchByNameNotFound = Res("ObjectForSearchByNameNotFound", FTexts.ObjectForSearchByNameNotFound);
    FTexts.ClientGroupsNotFound = Res("ClientGroupsNotFound", FTexts.ClientGroupsNotFound);
    FTexts.ClassifierElementsNotFound = Res("ClassifierElementsNotFound", FTexts.ClassifierElementsNotFound);
    FTexts.SrvClassesNotFound = Res("SrvClassesNotFound", FTexts.SrvClassesNotFound);
    FTexts.TypesNotFound = Res("TypesNotFound", FTexts.TypesNotFound);
    FTexts.FilialsNotFound = Res("FilialsNotFound", FTexts.FilialsNotFound);
    FQuery.MainGroupNotDefined = Res("MainGroupNotDefined", FQuery.MainGroupNotDefined);
    // The frame works on its own clone, so the field visibility and display handler set below are
    // applied to this frame's container and not to the shared source.
    if (TbuDataContainer *Src = EnsureEntityContainer())
        SetContainerAsClone(Src);
    if (Container()) {
        // The contract column is of use only when accounts are chosen, and the parameter column
        // only when custom parameters are to be displayed.
        if (TbuField *F = Container()->FindField(u"contract_name"))
            F->SetVisible(FQuery.ClientEntity == E::sceAccounts);
        if (TbuField *F = Container()->FindField(u"param"))
            F->SetVisible(!FQuery.CustomParams.isEmpty());
        TbuField *Code = Container()->FindField(u"code");
        if (TbuField *Name = Container()->FindField(u"name"); Name && Code)
            Name->SetOnGetDisplayText([this, Code](TbuField *Sender, TbuRecord R, QString &Text, const QString &) {
                // Only the displayed text changes; the stored name does not. With short names on,
                // a row with code "K1" and name "Kappa" shows K1, and a row with an empty code
                // still shows its name, so no cell turns blank for want of a code.
                const QString C = rbShortName->isChecked() ? Code->AsString(R) : QString();
                Text = C.isEmpty() ? Sender->AsString(R) : C;
            });
    }
    TbuDatabase *Db = ParamsDatabase();
    FGroups = Db ? Db->FindContainer(QStringLiteral("client_groups")) : nullptr;
    FClassifiers = Db ? Db->FindContainer(QStringLiteral("classifiers")) : nullptr;
    // An ignored container counts as absent, so the null pointer alone is enough to hide the
    // filter and the later code has one case to test.
    if (FGroups && FGroups->IsIgnored())
        FGroups = nullptr;
    if (FClassifiers && FClassifiers->IsIgnored())
        FClassifiers = nullptr;
    // The group filter also needs client groups among the visible kinds; the classifier filter
    // depends on its container alone.
    const bool Groups = FGroups && HasEntity(FQuery.VisibleEntities, E::sceClientGroups);
    lblClientGroup->setVisible(Groups);
    btnClientGroup->setVisible(Groups);
    btnClientGroupType->setVisible(Groups);
    lblClassifier->setVisible(FClassifiers != nullptr);
    btnClassifier->setVisible(FClassifiers != nullptr);
    TbuDBConnection *Conn = Db ? Db->DBConnection() : nullptr;
    // The section name keys the saved filters, which gives each selector place a list of its own.
    // The connection may be null here, and Reload then leaves the list empty.
    FSavedFilters = std::make_unique<TSelectorSavedFilters>(Conn, SectionName());
    // Classes only where the target has services below or at it, and none is fixed by the caller.
    FServiceClasses = nullptr;
    // The comparison relies on the order of the enumeration: the kinds from service groups onward
    // qualify, and accounts, which also lie in that range, are taken out by name.
    if (FQuery.ServiceClass.isNull() && int(FQuery.ClientEntity) >= int(E::sceServiceGroups)
        && FQuery.ClientEntity != E::sceAccounts)
        FServiceClasses = EnsureLookup(QStringLiteral("service_classes"), QStringLiteral("service_classes"),
                                       "service_class", ftuChar, "name");
    // Reached when the class is fixed, the kind has no use for classes or the lookup could not be
    // had; the hidden flag records all three cases in one place.
    if (!FServiceClasses)
        FHiddenFilters |= scefServiceClass;
    FCompanies = nullptr;
    // A session without the rules' data (a bare container database) has no feature switches.
    FQuery.CompanyFeature =
        FindRulesDatabase() && TbvxFeatures::IsFeatureEnabled(QStringLiteral("COMPANY_INFO_ID"));
    // The callback may be unset, in which case the user counts as having no company, the same as
    // an id of 0 or below.
    FQuery.UserCompanyId = CurrentUserCompanyInfoId ? CurrentUserCompanyInfoId() : 0;
    // The choice of companies is offered only to a user without a company of their own. With the
    // feature off, or for a user who has a company, FCompanies stays null and the filter row is
    // hidden.
    if (FQuery.CompanyFeature && FQuery.UserCompanyId <= 0)
        FCompanies = EnsureLookup(QStringLiteral("company_info"), QStringLiteral("company_info"), "company_info_id",
                                  ftuInt64, "code");
    const TSelectClientEntityInfo &T = EntityInfo(FQuery.ClientEntity);
    // The genitive is looked up under the kind's name with 2 appended, so a kind named X uses the
    // key X2. The temporary QByteArray lives until the end of the whole expression, which keeps
    // constData valid during the call.
    lblType->setText(QStringLiteral("%1 %2:").arg(Res("Type", QStringLiteral("Тип")),
                                                  Res((QByteArray(T.Name) + '2').constData(), QString::fromUtf8(T.Genitive))));
    UpdateTypeAndClassButtons();
}

// Finds a two-column lookup of id and name. A metadata container is used when it has both fields;
// one marked as ignored ends the search with null, so the filter is not offered against the
// metadata's wish. Otherwise a private container is used, such as _selector_company_info for
// company_info. Callers take null to mean that the filter does not exist.
TbuDataContainer *TframeSelectClientEntity::EnsureLookup(const QString &Name, const QString &Table, const char *IdField,
                                                         TbuDataType IdType, const char *NameField)
{
    TbuDatabase *Db = ParamsDatabase();
    if (!Db)
        return nullptr;
    TbuDataContainer *C = Db->FindContainer(Name);
    if (C && C->IsIgnored())
        return nullptr;
    if (C && C->FindField(QString::fromLatin1(IdField)) && C->FindField(QString::fromLatin1(NameField)))
        return C;
    // The metadata in use has no such list: the selector keeps its own over the table.
    const QString Own = QStringLiteral("_selector_") + Name;
    C = Db->FindContainer(Own);
    // Created on first use and found again by name later, so several selectors over one container
    // database share it.
    if (!C) {
        C = Db->CreateContainer(Own, Table);
        C->CreateField(QString::fromLatin1(IdField), fkData, IdType, TbuFieldOptions(ffuPrimaryKey),
                       QString::fromLatin1(IdField));
        C->CreateField(QString::fromLatin1(NameField), fkData, ftuWideString, TbuFieldOptions(),
                       QString::fromLatin1(NameField));
    }
    try {
        // The first access to the table happens here, inside the try, so that a schema without it
        // costs the user one filter and not the whole selector.
        C->SQLCheckUp(true, false, QString());
    } catch (const std::exception &) {
        return nullptr; // the table is not in this schema
    }
    return C;
}

bool TframeSelectClientEntity::ServiceClassFilterShown() const
{
    return FServiceClasses && !FHiddenFilters.testFlag(scefServiceClass);
}

bool TframeSelectClientEntity::TypeFilterShown() const
{
    // TypeIdField is a C string, and its first character is tested: an empty string marks a kind
    // that has no type, so it gets no type filter even when type records were supplied.
    return FTypeRecords && *EntityInfo(FQuery.ClientEntity).TypeIdField && !FHiddenFilters.testFlag(scefType);
}

bool TframeSelectClientEntity::CompanyFilterShown() const
{
    return FCompanies && !FHiddenFilters.testFlag(scefCompanyInfo);
}

// A class fixed by the caller wins over the user's checks. Letters left in the query while the
// filter is hidden are not returned, so a filter that the user cannot see does not narrow the
// choice.
QString TframeSelectClientEntity::SelectedServiceClasses() const
{
    if (!FQuery.ServiceClass.isNull())
        return QString(FQuery.ServiceClass);
    return ServiceClassFilterShown() ? FQuery.CheckedServiceClasses : QString();
}

// The checked ids and the cached sets belong to the previous records, so they are dropped with
// them. The list window goes before FOfferedTypes because it was built over that set.
void TframeSelectClientEntity::SetTypeRecords(TbuRecordSet *V)
{
    FTypeRecords = V;
    FTypeList.reset();
    FOfferedTypes.reset();
    FQuery.CheckedTypes.clear();
    UpdateTypeAndClassButtons();
}

// Builds a new sorted set on each call and destroys the former one, so a returned pointer is valid
// only until the next call, including the calls made through OfferedTypeIds and
// UpdateTypeAndClassButtons. The const_cast is needed because the set is kept in a member while
// the method is const.
TbuRecordSet *TframeSelectClientEntity::OfferedTypes() const
{
    if (!FTypeRecords)
        return nullptr;
    auto *Self = const_cast<TframeSelectClientEntity *>(this);
    Self->FOfferedTypes = std::make_unique<TbuRecordSet>(FTypeRecords->Container(), false);
    const E K = FQuery.ClientEntity;
    // Only group and service types are narrowed by class. For another kind Cls is null, the test
    // is off and every type is offered.
    TbuField *Cls = (K == E::sceServiceGroups || K == E::sceServices) ? FTypeRecords->FieldByName(QStringLiteral("service_class"))
                                                                      : nullptr;
    const QString Classes = !FQuery.ServiceClass.isNull() ? QString(FQuery.ServiceClass) : FQuery.CheckedServiceClasses;
    // With five classes in the lookup, two checked letters turn the test on, while five turn it
    // off. Without a lookup the count is 0 and checked letters alone do not narrow the types. A
    // class fixed by the caller is always tested if the types have a class field.
    const int AllClasses = FServiceClasses ? FServiceClasses->Records()->Count() : 0;
    // Every class checked is the same as none.
    const bool Test = Cls && !Classes.isEmpty() && (FQuery.ServiceClass.isNull() ? Classes.size() < AllClasses : true);
    for (int I = 0; I < FTypeRecords->Count(); ++I) {
        TbuRecord R = FTypeRecords->At(I);
        // With classes AB, a type of class A stays and one of class C is skipped. A type with an
        // empty class stays when groups are chosen and is skipped for services.
        if (Test) {
            const QString C = Cls->AsString(R);
            // A group type of no class serves every class; a service type always has one.
            const bool NullOk = K == E::sceServiceGroups && C.isEmpty();
            if (!NullOk && (C.isEmpty() || !Classes.contains(C[0])))
                continue;
        }
        FOfferedTypes->Add(R);
    }
    if (TbuField *N = FTypeRecords->FieldByName(QStringLiteral("name")))
        FOfferedTypes->Sort(N->Name(), TbuAutoSortMode::asAscending);
    return FOfferedTypes.get();
}

// The ids come in the order of the offered set, sorted by name. The list is empty when there are
// no type records or the kind's id field is not among them.
QVariantList TframeSelectClientEntity::OfferedTypeIds() const
{
    QVariantList L;
    TbuRecordSet *S = OfferedTypes();
    TbuField *Id = S ? S->FieldByName(QString::fromLatin1(EntityInfo(FQuery.ClientEntity).TypeIdField)) : nullptr;
    if (Id)
        for (int I = 0; I < S->Count(); ++I)
            L << Id->AsVariant(S->At(I));
    return L;
}

void TframeSelectClientEntity::UpdateListButtonCaption(QPushButton *B, int Checked, int All, const QString &OneName)
{
    QString T;
    // None and all look alike, since neither narrows the search. This test comes before the one
    // for a single choice, so 1 of 1 reads as all; of five, 1 shows the name and 3 shows what
    // TypeCaption gives for 3.
    if (Checked == 0 || Checked == All)
        T = QStringLiteral("( все )");
    else if (Checked == 1)
        T = OneName;
    else
        T = TypeCaption(Checked);
    B->setText(T);
    // The tooltip repeats the caption for names too long for the button.
    B->setToolTip(T);
}

// Shows or hides the class, type and company rows and rewrites their captions from FQuery. It does
// not start a search, so it can be called during initialisation; the SetChecked methods call it
// after storing a new choice.
void TframeSelectClientEntity::UpdateTypeAndClassButtons()
{
    const bool Cls = ServiceClassFilterShown();
    lblServiceClass->setVisible(Cls);
    btnServiceClass->setVisible(Cls);
    if (Cls) {
        QString One;
        // Each class is one letter, so the length of the string is the number of checked classes.
        if (FQuery.CheckedServiceClasses.size() == 1) {
            // The bare id is the starting value and is replaced when a record matches, so a
            // checked id with no record still gives a caption. The type and company captions below
            // work the same way.
            One = FQuery.CheckedServiceClasses;
            TbuField *Id = FServiceClasses->FieldByName(QStringLiteral("service_class"));
            for (int I = 0; I < FServiceClasses->Records()->Count(); ++I)
                if (Id->AsString(FServiceClasses->Records()->At(I)) == One)
                    One = FServiceClasses->FieldByName(QStringLiteral("name"))->AsString(FServiceClasses->Records()->At(I));
        }
        UpdateListButtonCaption(btnServiceClass, int(FQuery.CheckedServiceClasses.size()),
                                FServiceClasses->Records()->Count(), One);
    }
    const bool Typ = TypeFilterShown();
    lblType->setVisible(Typ);
    btnType->setVisible(Typ);
    if (Typ) {
        QString One;
        if (FQuery.CheckedTypes.size() == 1) {
            TbuField *Id = FTypeRecords->FieldByName(QString::fromLatin1(EntityInfo(FQuery.ClientEntity).TypeIdField));
            TbuField *N = FTypeRecords->FieldByName(QStringLiteral("name"));
            One = FQuery.CheckedTypes[0].toString();
            // The ids are compared as text, because a checked id and the field may hold the value
            // in different types. The field tests stand in the loop condition, so a missing field
            // skips the search and leaves the id as the caption.
            for (int I = 0; Id && N && I < FTypeRecords->Count(); ++I)
                if (Id->AsString(FTypeRecords->At(I)) == FQuery.CheckedTypes[0].toString())
                    One = N->AsString(FTypeRecords->At(I));
        }
        // The total is the number of types offered, not of all types: if the chosen classes leave
        // three types and all three are checked, the button reads as all. Counting them rebuilds
        // FOfferedTypes.
        UpdateListButtonCaption(btnType, int(FQuery.CheckedTypes.size()), int(OfferedTypeIds().size()), One);
    }
    const bool Com = CompanyFilterShown();
    lblCompany->setVisible(Com);
    btnCompany->setVisible(Com);
    if (Com) {
        QString One;
        if (FQuery.CheckedCompanies.size() == 1) {
            One = QString::number(FQuery.CheckedCompanies[0]);
            for (int I = 0; I < FCompanies->Records()->Count(); ++I)
                if (FCompanies->FieldByName(QStringLiteral("company_info_id"))->AsInt64(FCompanies->Records()->At(I))
                    == FQuery.CheckedCompanies[0])
                    One = FCompanies->FieldByName(QStringLiteral("code"))->AsString(FCompanies->Records()->At(I));
        }
        UpdateListButtonCaption(btnCompany, int(FQuery.CheckedCompanies.size()), FCompanies->Records()->Count(), One);
    }
}

// The letters are compared as a string, so AB and BA count as different even though they name the
// same classes.
void TframeSelectClientEntity::SetCheckedServiceClasses(const QString &Letters)
{
    const bool Changed = Letters != FQuery.CheckedServiceClasses;
    FQuery.CheckedServiceClasses = Letters;
    // The types offered follow the classes for groups and services; their checks start over.
    if (Changed && (FQuery.ClientEntity == E::sceServiceGroups || FQuery.ClientEntity == E::sceServices)) {
        // The types are cleared before the captions are renewed, since the old checks could name
        // types that the new classes no longer offer. Dropping the list window first also keeps it
        // from outliving the set that the caption update rebuilds.
        FQuery.CheckedTypes.clear();
        FTypeList.reset();
    }
    UpdateTypeAndClassButtons();
    RefreshIfAutoRefresh();
}

// The ids are stored as given, without a check against the offered types; the caption then falls
// back to the bare id if a single one has no record.
void TframeSelectClientEntity::SetCheckedTypes(const QVariantList &Ids)
{
    FQuery.CheckedTypes = Ids;
    UpdateTypeAndClassButtons();
    RefreshIfAutoRefresh();
}

void TframeSelectClientEntity::SetCheckedCompanies(const std::vector<qint64> &Ids)
{
    FQuery.CheckedCompanies = Ids;
    UpdateTypeAndClassButtons();
    RefreshIfAutoRefresh();
}

// The window is created once and reused, but its check marks are set from FQuery at each opening,
// so a choice made by other means, such as SetCheckedServiceClasses, is shown correctly.
void TframeSelectClientEntity::OpenServiceClassList()
{
    if (!FServiceClasses)
        return;
    FServiceClasses->SQLCheckUp(true, false, QString());
    TbuField *Id = FServiceClasses->FieldByName(QStringLiteral("service_class"));
    if (!FServiceClassList) {
        FServiceClassList = std::make_unique<TfrmMultiselectWrapper>(
            pnlFilter, FServiceClasses->Records(), FServiceClasses->FieldByName(QStringLiteral("name")), QString(), false);
        FServiceClassList->SetIdField(Id);
    }
    std::vector<TbuRecord> Chk;
    // A letter is looked up in the string of checked classes, so with AC the records of A and C
    // are marked.
    for (int I = 0; I < FServiceClasses->Records()->Count(); ++I)
        if (FQuery.CheckedServiceClasses.contains(Id->AsString(FServiceClasses->Records()->At(I))))
            Chk.push_back(FServiceClasses->Records()->At(I));
    FServiceClassList->SetCheckedList(Chk);
    FServiceClassList->Show(btnServiceClass);
    // The answer is read right after Show, so this relies on Show returning once the list is
    // closed. When it was not accepted, FQuery, the captions and the search result stay as they
    // were.
    if (FServiceClassList->Accepted()) {
        QString L;
        // The letters are joined without a separator, the form that CheckedServiceClasses and the
        // saved filter text use: records A and C give AC.
        for (TbuRecord R : FServiceClassList->CheckedList())
            if (R)
                L += Id->AsString(R);
        SetCheckedServiceClasses(L);
    }
}

void TframeSelectClientEntity::OpenTypeList()
{
    TbuRecordSet *S = OfferedTypes();
    if (!S)
        return;
    TbuField *Id = S->FieldByName(QString::fromLatin1(EntityInfo(FQuery.ClientEntity).TypeIdField));
    TbuField *N = S->FieldByName(QStringLiteral("name"));
    if (!Id || !N)
        return;
    // Built anew at each opening, unlike the class and company lists, because the offered types
    // change with the checked classes.
    FTypeList = std::make_unique<TfrmMultiselectWrapper>(pnlFilter, S, N, QString(), false);
    FTypeList->SetIdField(Id);
    std::vector<TbuRecord> Chk;
    // The checks are matched by text over the offered set only, so an id that is not offered now
    // gets no mark and is gone from the query once the list is accepted.
    for (int I = 0; I < S->Count(); ++I)
        for (const QVariant &V : FQuery.CheckedTypes)
            if (Id->AsString(S->At(I)) == V.toString())
                Chk.push_back(S->At(I));
    FTypeList->SetCheckedList(Chk);
    FTypeList->Show(btnType);
    if (FTypeList->Accepted()) {
        // The ids are copied out before SetCheckedTypes is called, because its caption update
        // replaces the record set that these records were listed from.
        QVariantList L;
        for (TbuRecord R : FTypeList->CheckedList())
            if (R)
                L << Id->AsVariant(R);
        SetCheckedTypes(L);
    }
}

void TframeSelectClientEntity::OpenCompanyList()
{
    if (!FCompanies)
        return;
    FCompanies->SQLCheckUp(true, false, QString());
    TbuField *Id = FCompanies->FieldByName(QStringLiteral("company_info_id"));
    if (!FCompanyList) {
        FCompanyList = std::make_unique<TfrmMultiselectWrapper>(
            pnlFilter, FCompanies->Records(), FCompanies->FieldByName(QStringLiteral("code")), QString(), false);
        FCompanyList->SetIdField(Id);
    }
    FCompanyList->Show(btnCompany);
    // The records are turned into ids here, and SetCheckedCompanies does the rest; a list closed
    // without acceptance leaves the filter alone.
    if (FCompanyList->Accepted()) {
        std::vector<qint64> L;
        for (TbuRecord R : FCompanyList->CheckedList())
            if (R)
                L.push_back(Id->AsInt64(R));
        SetCheckedCompanies(L);
    }
}

// Besides showing the editors, this copies the period from FQuery into them, so it should run
// after the dates are set. A date of 0 is shown as the minimum date, which the change handlers
// turn back into 0 when the user returns to it.
void TframeSelectClientEntity::SetShowPeriod(bool V)
{
    FShowPeriod = V;
    for (QWidget *W : std::initializer_list<QWidget *>{lblPeriodFrom, edDateFrom, lblPeriodTo, edDateTo})
        W->setVisible(V);
    // Held over both setDate calls, since each may emit dateChanged; the handlers then return
    // without touching FQuery or searching.
    FSuspendAuto = true;
    edDateFrom->setDate(FQuery.DateFrom != 0 ? DateTimeToQDateTime(FQuery.DateFrom).date() : edDateFrom->minimumDate());
    edDateTo->setDate(FQuery.DateTo != 0 ? DateTimeToQDateTime(FQuery.DateTo).date() : edDateTo->minimumDate());
    FSuspendAuto = false;
    // Set explicitly because the toggled handler runs only when the box changes, which may not
    // have happened yet.
    edDateFrom->setEnabled(chbActiveOnly->isChecked());
    edDateTo->setEnabled(chbActiveOnly->isChecked());
    UpdatePeriodHint();
}

// While the editors are hidden, the tooltip is where the user can see the period in force, so the
// dates are added only then. A bound of 0 is left out: with a start and no end, the text has the
// "с" line and no "по" line.
void TframeSelectClientEntity::UpdatePeriodHint()
{
    QString H = chbActiveOnly->text();
    if (!FShowPeriod) {
        H += Res("ByPeriod", QStringLiteral(" за период:"));
        if (FQuery.DateFrom != 0)
            H += QStringLiteral("\nс ") + DateTimeToQDateTime(FQuery.DateFrom).date().toString(QStringLiteral("dd.MM.yyyy"));
        if (FQuery.DateTo != 0)
            H += QStringLiteral("\nпо ") + DateTimeToQDateTime(FQuery.DateTo).date().toString(QStringLiteral("dd.MM.yyyy"));
    }
    chbActiveOnly->setToolTip(H);
}
