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

namespace {

using E = TSelectClientEntity;

// Colours are stored blue, green, red from the high byte down.
constexpr TColor Rgb(int R, int G, int B) { return TColor(R | (G << 8) | (B << 16)); }

const char *const kGroupTypeCaptions[] = {"Все", "Основная", "Дополнительная"};

// Fields of the displayed rows, in the order of the display statements.
struct TEntityField
{
    const char *Name;
    TbuDataType Type;
    const char *Caption;
    bool Key, Hidden;
};
const TEntityField kEntityFields[] = {
    {"entity", ftuChar, "Вид", true, true},
    {"id", ftuInt64, "Код", true, true},
    {"type", ftuWideString, "Тип", false, true},
    {"is_active", ftuBoolean, "Активен", false, true},
    {"color", ftuInt64, "Цвет", false, true},
    {"tree_id", ftuString, "", false, true},
    {"tree_parent_id", ftuString, "", false, true},
    {"name", ftuWideString, "Наименование", false, false},
    {"code", ftuWideString, "Короткое имя", false, true},
    {"begin_dt", ftuDateTime, "Начало", false, false},
    {"end_dt", ftuDateTime, "Окончание", false, false},
    {"param", ftuWideString, "Доп. параметры", false, true},
    {"client_groups_names", ftuWideString, "Группы клиентов", false, false},
    {"contract_name", ftuWideString, "Договор", false, true},
};

QString TypeCaption(int Count)
{
    return FormatPlural(QStringLiteral("( %d запис%s )"), Count, QStringLiteral("ей"), QStringLiteral("ь"),
                        QStringLiteral("и"));
}

} // namespace

TframeSelectClientEntity::TframeSelectClientEntity(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("fraSelectClientEntity"));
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
    connect(rbShortName, &QRadioButton::toggled, this, [this](bool V) { SetShortNames(V); });
    // The two check actions name what they act on.
    connect(pmSelection, &QMenu::aboutToShow, this, [this] {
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
    const auto DateOf = [](QDateEdit *Ed) -> TDateTime {
        return Ed->date() <= Ed->minimumDate() ? TDateTime(0) : QDateTimeToDateTime(QDateTime(Ed->date(), QTime()));
    };
    connect(edDateFrom, &QDateEdit::dateChanged, this, [this, DateOf] {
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
    connect(cbxSavedFilters, &QComboBox::activated, this, [this] { cbxSavedFiltersChange(); });
    connect(cbxName->lineEdit(), &QLineEdit::returnPressed, this, [this] { Refresh(); });
    connect(chbActiveOnly, &QCheckBox::toggled, this, [this](bool V) {
        FQuery.ActiveOnly = V;
        edDateFrom->setEnabled(V);
        edDateTo->setEnabled(V);
        RefreshIfAutoRefresh();
    });
    OnInit = [this](TswDataFrame *) { swDataFrameInit(); };
    OnLoadData = [this](TswDataFrame *) { swDataFrameLoadData(); };
    OnLoadState = [this](TswDataFrame *) { swDataFrameLoadState(); };
    OnSaveState = [this](TswDataFrame *) { swDataFrameSaveState(); };
    OnSaveData = [this](TswDataFrame *) { swDataFrameSaveData(); };
    OnDone = [this](TswDataFrame *) { swDataFrameDone(); };
    OnRefresh = [this](TswDataFrame *) { RunSearch(chbAppend->isChecked()); };
    // Before the wrapper hooks the tree: the wrapper chains this handler.
    vstData->OnChecked = [this](PVirtualNode N) { OnNodeChecked(N); };
}

TframeSelectClientEntity::~TframeSelectClientEntity() = default;

QString TframeSelectClientEntity::Res(const char *Key, const QString &Default) const
{
    return ResGet(QString::fromLatin1(Key), Default);
}

void TframeSelectClientEntity::PreInit(TSelectClientEntity AClientEntity, QChar AServiceClass, QChar AAccountingType)
{
    FQuery.SetTarget(AClientEntity);
    FQuery.ServiceClass = AServiceClass;
    FQuery.AccountingType = AAccountingType;
    FQuery.DateFrom = WorkDate();
    FQuery.DateTo = 0;
    FPreInitialized = true;
}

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

void TframeSelectClientEntity::swDataFrameInit()
{
    FTexts.ObjectForSearchByNameNotFound = Res("ObjectForSearchByNameNotFound", FTexts.ObjectForSearchByNameNotFound);
    FTexts.ClientGroupsNotFound = Res("ClientGroupsNotFound", FTexts.ClientGroupsNotFound);
    FTexts.ClassifierElementsNotFound = Res("ClassifierElementsNotFound", FTexts.ClassifierElementsNotFound);
    FTexts.SrvClassesNotFound = Res("SrvClassesNotFound", FTexts.SrvClassesNotFound);
    FTexts.TypesNotFound = Res("TypesNotFound", FTexts.TypesNotFound);
    FTexts.FilialsNotFound = Res("FilialsNotFound", FTexts.FilialsNotFound);
    FQuery.MainGroupNotDefined = Res("MainGroupNotDefined", FQuery.MainGroupNotDefined);
    if (TbuDataContainer *Src = EnsureEntityContainer())
        SetContainerAsClone(Src);
    if (Container()) {
        if (TbuField *F = Container()->FindField(u"contract_name"))
            F->SetVisible(FQuery.ClientEntity == E::sceAccounts);
        if (TbuField *F = Container()->FindField(u"param"))
            F->SetVisible(!FQuery.CustomParams.isEmpty());
        TbuField *Code = Container()->FindField(u"code");
        if (TbuField *Name = Container()->FindField(u"name"); Name && Code)
            Name->SetOnGetDisplayText([this, Code](TbuField *Sender, TbuRecord R, QString &Text, const QString &) {
                const QString C = rbShortName->isChecked() ? Code->AsString(R) : QString();
                Text = C.isEmpty() ? Sender->AsString(R) : C;
            });
    }
    TbuDatabase *Db = ParamsDatabase();
    FGroups = Db ? Db->FindContainer(QStringLiteral("client_groups")) : nullptr;
    FClassifiers = Db ? Db->FindContainer(QStringLiteral("classifiers")) : nullptr;
    if (FGroups && FGroups->IsIgnored())
        FGroups = nullptr;
    if (FClassifiers && FClassifiers->IsIgnored())
        FClassifiers = nullptr;
    const bool Groups = FGroups && HasEntity(FQuery.VisibleEntities, E::sceClientGroups);
    lblClientGroup->setVisible(Groups);
    btnClientGroup->setVisible(Groups);
    btnClientGroupType->setVisible(Groups);
    lblClassifier->setVisible(FClassifiers != nullptr);
    btnClassifier->setVisible(FClassifiers != nullptr);
    TbuDBConnection *Conn = Db ? Db->DBConnection() : nullptr;
    FSavedFilters = std::make_unique<TSelectorSavedFilters>(Conn, SectionName());
    // Classes only where the target has services below or at it, and none is fixed by the caller.
    FServiceClasses = nullptr;
    if (FQuery.ServiceClass.isNull() && int(FQuery.ClientEntity) >= int(E::sceServiceGroups)
        && FQuery.ClientEntity != E::sceAccounts)
        FServiceClasses = EnsureLookup(QStringLiteral("service_classes"), QStringLiteral("service_classes"),
                                       "service_class", ftuChar, "name");
    if (!FServiceClasses)
        FHiddenFilters |= scefServiceClass;
    FCompanies = nullptr;
    // A session without the rules' data (a bare container database) has no feature switches.
    FQuery.CompanyFeature =
        FindRulesDatabase() && TbvxFeatures::IsFeatureEnabled(QStringLiteral("COMPANY_INFO_ID"));
    FQuery.UserCompanyId = CurrentUserCompanyInfoId ? CurrentUserCompanyInfoId() : 0;
    if (FQuery.CompanyFeature && FQuery.UserCompanyId <= 0)
        FCompanies = EnsureLookup(QStringLiteral("company_info"), QStringLiteral("company_info"), "company_info_id",
                                  ftuInt64, "code");
    const TSelectClientEntityInfo &T = EntityInfo(FQuery.ClientEntity);
    lblType->setText(QStringLiteral("%1 %2:").arg(Res("Type", QStringLiteral("Тип")),
                                                  Res((QByteArray(T.Name) + '2').constData(), QString::fromUtf8(T.Genitive))));
    UpdateTypeAndClassButtons();
}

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
    if (!C) {
        C = Db->CreateContainer(Own, Table);
        C->CreateField(QString::fromLatin1(IdField), fkData, IdType, TbuFieldOptions(ffuPrimaryKey),
                       QString::fromLatin1(IdField));
        C->CreateField(QString::fromLatin1(NameField), fkData, ftuWideString, TbuFieldOptions(),
                       QString::fromLatin1(NameField));
    }
    try {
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
    return FTypeRecords && *EntityInfo(FQuery.ClientEntity).TypeIdField && !FHiddenFilters.testFlag(scefType);
}

bool TframeSelectClientEntity::CompanyFilterShown() const
{
    return FCompanies && !FHiddenFilters.testFlag(scefCompanyInfo);
}

QString TframeSelectClientEntity::SelectedServiceClasses() const
{
    if (!FQuery.ServiceClass.isNull())
        return QString(FQuery.ServiceClass);
    return ServiceClassFilterShown() ? FQuery.CheckedServiceClasses : QString();
}

void TframeSelectClientEntity::SetTypeRecords(TbuRecordSet *V)
{
    FTypeRecords = V;
    FTypeList.reset();
    FOfferedTypes.reset();
    FQuery.CheckedTypes.clear();
    UpdateTypeAndClassButtons();
}

TbuRecordSet *TframeSelectClientEntity::OfferedTypes() const
{
    if (!FTypeRecords)
        return nullptr;
    auto *Self = const_cast<TframeSelectClientEntity *>(this);
    Self->FOfferedTypes = std::make_unique<TbuRecordSet>(FTypeRecords->Container(), false);
    const E K = FQuery.ClientEntity;
    TbuField *Cls = (K == E::sceServiceGroups || K == E::sceServices) ? FTypeRecords->FieldByName(QStringLiteral("service_class"))
                                                                      : nullptr;
    const QString Classes = !FQuery.ServiceClass.isNull() ? QString(FQuery.ServiceClass) : FQuery.CheckedServiceClasses;
    const int AllClasses = FServiceClasses ? FServiceClasses->Records()->Count() : 0;
    // Every class checked is the same as none.
    const bool Test = Cls && !Classes.isEmpty() && (FQuery.ServiceClass.isNull() ? Classes.size() < AllClasses : true);
    for (int I = 0; I < FTypeRecords->Count(); ++I) {
        TbuRecord R = FTypeRecords->At(I);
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
    if (Checked == 0 || Checked == All)
        T = QStringLiteral("( все )");
    else if (Checked == 1)
        T = OneName;
    else
        T = TypeCaption(Checked);
    B->setText(T);
    B->setToolTip(T);
}

void TframeSelectClientEntity::UpdateTypeAndClassButtons()
{
    const bool Cls = ServiceClassFilterShown();
    lblServiceClass->setVisible(Cls);
    btnServiceClass->setVisible(Cls);
    if (Cls) {
        QString One;
        if (FQuery.CheckedServiceClasses.size() == 1) {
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
            for (int I = 0; Id && N && I < FTypeRecords->Count(); ++I)
                if (Id->AsString(FTypeRecords->At(I)) == FQuery.CheckedTypes[0].toString())
                    One = N->AsString(FTypeRecords->At(I));
        }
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

void TframeSelectClientEntity::SetCheckedServiceClasses(const QString &Letters)
{
    const bool Changed = Letters != FQuery.CheckedServiceClasses;
    FQuery.CheckedServiceClasses = Letters;
    // The types offered follow the classes for groups and services; their checks start over.
    if (Changed && (FQuery.ClientEntity == E::sceServiceGroups || FQuery.ClientEntity == E::sceServices)) {
        FQuery.CheckedTypes.clear();
        FTypeList.reset();
    }
    UpdateTypeAndClassButtons();
    RefreshIfAutoRefresh();
}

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
    for (int I = 0; I < FServiceClasses->Records()->Count(); ++I)
        if (FQuery.CheckedServiceClasses.contains(Id->AsString(FServiceClasses->Records()->At(I))))
            Chk.push_back(FServiceClasses->Records()->At(I));
    FServiceClassList->SetCheckedList(Chk);
    FServiceClassList->Show(btnServiceClass);
    if (FServiceClassList->Accepted()) {
        QString L;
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
    FTypeList = std::make_unique<TfrmMultiselectWrapper>(pnlFilter, S, N, QString(), false);
    FTypeList->SetIdField(Id);
    std::vector<TbuRecord> Chk;
    for (int I = 0; I < S->Count(); ++I)
        for (const QVariant &V : FQuery.CheckedTypes)
            if (Id->AsString(S->At(I)) == V.toString())
                Chk.push_back(S->At(I));
    FTypeList->SetCheckedList(Chk);
    FTypeList->Show(btnType);
    if (FTypeList->Accepted()) {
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
    if (FCompanyList->Accepted()) {
        std::vector<qint64> L;
        for (TbuRecord R : FCompanyList->CheckedList())
            if (R)
                L.push_back(Id->AsInt64(R));
        SetCheckedCompanies(L);
    }
}

void TframeSelectClientEntity::SetShowPeriod(bool V)
{
    FShowPeriod = V;
    for (QWidget *W : std::initializer_list<QWidget *>{lblPeriodFrom, edDateFrom, lblPeriodTo, edDateTo})
        W->setVisible(V);
    FSuspendAuto = true;
    edDateFrom->setDate(FQuery.DateFrom != 0 ? DateTimeToQDateTime(FQuery.DateFrom).date() : edDateFrom->minimumDate());
    edDateTo->setDate(FQuery.DateTo != 0 ? DateTimeToQDateTime(FQuery.DateTo).date() : edDateTo->minimumDate());
    FSuspendAuto = false;
    edDateFrom->setEnabled(chbActiveOnly->isChecked());
    edDateTo->setEnabled(chbActiveOnly->isChecked());
    UpdatePeriodHint();
}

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

void TframeSelectClientEntity::acCheckExecute(bool Check)
{
    TVirtualStringTree *T = vstData;
    const bool Sel = T->SelectedCount() > 0;
    for (PVirtualNode N = T->GetFirst(); N; N = T->GetNext(N))
        if ((!Sel || T->Selected(N)) && T->CheckType(N) != ctNone)
            T->SetCheckState(N, Check ? csCheckedNormal : csUncheckedNormal);
}

void TframeSelectClientEntity::acInvertExecute()
{
    TVirtualStringTree *T = vstData;
    const bool Tracking = T->AutoTristateTracking();
    const bool Sel = T->SelectedCount() > 0;
    const QString L(QLatin1Char(EntityInfo(FQuery.ClientEntity).Letter));
    TbuDataContainer *C = Container();
    // An unchecked leaf at or under the node.
    const std::function<bool(PVirtualNode)> OpenLeaf = [&](PVirtualNode N) {
        if (T->ChildCount(N) == 0)
            return T->CheckState(N) == csUncheckedNormal;
        for (PVirtualNode Ch = T->GetFirstChild(N); Ch; Ch = T->GetNextSibling(Ch))
            if (OpenLeaf(Ch))
                return true;
        return false;
    };
    std::vector<std::pair<PVirtualNode, TCheckState>> Plan;
    for (PVirtualNode N = T->GetFirst(); N; N = T->GetNext(N)) {
        if ((Sel && !T->Selected(N)) || T->CheckType(N) == ctNone)
            continue;
        if (!Tracking) {
            TbuRecord R = Wrapper() ? Wrapper()->GetNodeRecord(N) : nullptr;
            if (!R || !C || C->FieldByName(u"entity")->AsString(R) != L)
                continue;
        }
        const TCheckState S = T->CheckState(N);
        if (S == csCheckedNormal)
            Plan.push_back({N, csUncheckedNormal});
        else if (S == csUncheckedNormal && (!Tracking || OpenLeaf(N)))
            Plan.push_back({N, csCheckedNormal});
    }
    T->SetAutoTristateTracking(false);
    for (const auto &[N, S] : Plan)
        T->SetCheckState(N, S);
    T->SetAutoTristateTracking(Tracking);
}

void TframeSelectClientEntity::swDataFrameLoadData()
{
    TswVSTWrapper *W = Wrapper();
    if (W && Records()) {
        W->SetUserCanGroup(false);
        W->SetSelfTreeFields(QStringLiteral("tree_id"), QStringLiteral("tree_parent_id"), false);
        W->SetCheckType(FCheckType == scectTriStateCheckBox ? ctTriStateCheckBox
                        : FCheckType == scectCheckBox       ? ctCheckBox
                                                            : ctNone);
        if (TbuField *C = Container()->FindField(u"color"))
            W->SetTextColorField(C);
        SetupRowColors();
        if (W->Records() != Records())
            W->SetRecords(Records());
    }
    pnlBottom->setVisible(FCheckType != scectNone && !Framer());
    btnSelection->setVisible(FCheckType != scectNone);
    chbAutoTriStateTracking->setVisible(FCheckType == scectTriStateCheckBox
                                        && !FHiddenFilters.testFlag(scefAutoTriStateTracking));
    vstData->SetAutoTristateTracking(FCheckType == scectTriStateCheckBox && chbAutoTriStateTracking->isChecked());
    if (FServiceClasses)
        FServiceClasses->SQLCheckUp(true, false, QString());
    if (FCompanies)
        FCompanies->SQLCheckUp(true, false, QString());
    UpdateTypeAndClassButtons();
    SetShowPeriod(FShowPeriod);
    BuildNameFilterMenu();
    UpdateCheckedCount();
    LoadCheckedEntities();
}

void TframeSelectClientEntity::swDataFrameLoadState()
{
    TGlobalConfig *Cfg = GlobalConfig();
    const QString S = SectionName();
    if (Cfg && !S.isEmpty()) {
        cbxName->clear();
        cbxName->addItems(Cfg->ReadString(S, QStringLiteral("NameFilter"), QString()).split(u'\n', Qt::SkipEmptyParts));
        cbxName->setEditText(QString());
        chbAutoRefresh->setChecked(Cfg->ReadBoolean(S, QStringLiteral("AutoRefresh"), false));
        chbAppend->setChecked(Cfg->ReadBoolean(S, QStringLiteral("Append"), false));
        FQuery.CustomParams = Cfg->ReadString(S, QStringLiteral("Params"), FQuery.CustomParams);
        const int T = Cfg->ReadInteger(S, QStringLiteral("ClientGroupType"), 0);
        const QList<QAction *> Items = pmClientGroupType->actions();
        Items.value(T >= 0 && T < Items.size() ? T : 0)->trigger();
        const int N = Cfg->ReadInteger(S, QStringLiteral("NameFilterNum"), 0);
        const QList<QAction *> Kinds = pmNameKind->actions();
        // Nothing stored: the kind chosen when the menu was built (the target's) stays.
        if (!Kinds.isEmpty() && Cfg->ValueExists(S, QStringLiteral("NameFilterNum")))
            Kinds.value(N >= 0 && N < Kinds.size() ? N : 0)->trigger();
        FSuspendAuto = true;
        chbActiveOnly->setChecked(Cfg->ReadBoolean(S, QStringLiteral("ActiveOnly"), false));
        FSuspendAuto = false;
    }
    RefreshSavedFiltersCombo();
    FitNameColumn();
}

TColor TframeSelectClientEntity::EntityRowColor(QChar Entity, const QString &TreeParentId)
{
    switch (Entity.unicode()) {
    case 'C':
    case 'g':
    case 'w': return clInfoBk;
    case 'c':
        return TreeParentId.startsWith(QLatin1String("cc"), Qt::CaseInsensitive) ? Rgb(255, 238, 255)
                                                                                 : Rgb(224, 252, 224);
    case 'A': return Rgb(227, 228, 240);
    default: return clNone;
    }
}

void TframeSelectClientEntity::SetupRowColors()
{
    TswVSTWrapper *W = Wrapper();
    TbuDataContainer *C = Container();
    TbuField *Kind = C ? C->FindField(u"entity") : nullptr;
    TbuField *Parent = C ? C->FindField(u"tree_parent_id") : nullptr;
    if (FRowColorsSet || !W || !Kind || !Parent)
        return;
    FRowColorsSet = true;
    // One private formatting per shade, each matching the rows its kind gives it.
    for (const TColor Shade : {clInfoBk, Rgb(255, 238, 255), Rgb(224, 252, 224), Rgb(227, 228, 240)}) {
        TFieldConditionalFormatting *F = W->Formattings()->AddPrivate();
        F->SetFieldName(QStringLiteral("entity"));
        F->OnCompare = [Kind, Parent, Shade](TFieldCondition *, TbuRecord R, bool &Result) {
            const QString K = Kind->AsString(R);
            Result = !K.isEmpty() && EntityRowColor(K[0], Parent->AsString(R)) == Shade;
        };
        F->SetBkColor(Shade);
    }
}

bool TframeSelectClientEntity::ShortNames() const
{
    return rbShortName->isChecked();
}

void TframeSelectClientEntity::SetShortNames(bool V)
{
    if (rbShortName->isChecked() != V)
        (V ? rbShortName : rbFullName)->setChecked(true);
    if (!Wrapper())
        return;
    PVirtualNode Focused = vstData->FocusedNode();
    vstData->Invalidate();
    if (Focused)
        vstData->ScrollIntoView(Focused, false);
}

std::function<bool(QWidget *, TSelectClientEntities, const QString &, QString &)>
    TframeSelectClientEntity::ChooseParamsHook;

void TframeSelectClientEntity::acCustomParamsExecute()
{
    QString Params = FQuery.CustomParams;
    bool Ok = false;
    if (ChooseParamsHook) {
        Ok = ChooseParamsHook(this, FQuery.VisibleEntities, SelectedServiceClasses(), Params);
    } else {
        TCustomParamsChoice D{FQuery.VisibleEntities, SelectedServiceClasses(), Params};
        Ok = ShowFramerModal(this, TswDataFrameClass::Of<TframeCustomParamsFilter>(), dtDialog, {}, {},
                             &TframeCustomParamsFilter::ChooseParamsCallBack, &D)
             == mrOk;
        Params = D.Params;
    }
    if (!Ok || Params.compare(FQuery.CustomParams, Qt::CaseInsensitive) == 0)
        return;
    FQuery.CustomParams = Params;
    if (ConfirmationDlg(this,
                        Res("RefreshNeeded", QStringLiteral("Изменения вступят в силу после обновления данных.\r\n"
                                                            "Обновить сейчас?")),
                        {bvx_mbYes, bvx_mbNo})
        == mrYes)
        Refresh();
}

void TframeSelectClientEntity::AdoptDialogButtons()
{
    // In a dialog the selection button stands at the left of the dialog's buttons.
    auto *Form = qobject_cast<TswDataFormDialog *>(Framer());
    QLayout *Bottom = Form && Form->pnlBottom ? Form->pnlBottom->layout() : nullptr;
    auto *Row = Bottom && Bottom->count() > 1 ? qobject_cast<QHBoxLayout *>(Bottom->itemAt(1)->layout()) : nullptr;
    if (!Row)
        return;
    btnSelection->setParent(Form->pnlBottom);
    Row->insertWidget(0, btnSelection);
    Row->insertSpacing(1, 6);
    pnlBottom->setVisible(false);
    Form->setMinimumWidth(820);
}

void TframeSelectClientEntity::FitNameColumn()
{
    // The tree column carries the names and their indent: never narrower than a readable name.
    if (TVirtualTreeColumn *N = Wrapper() ? Wrapper()->FindColumn(QStringLiteral("name")) : nullptr; N && N->Width() < 320)
        N->SetWidth(320);
}

void TframeSelectClientEntity::swDataFrameSaveState()
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!Cfg)
        return;
    const QString S = SectionName();
    QStringList History;
    for (int I = 0; I < cbxName->count(); ++I)
        History << cbxName->itemText(I);
    // Written with their defaults, so that a default removes the key.
    Cfg->WriteString(S, QStringLiteral("NameFilter"), History.join(u'\n'), QString());
    Cfg->WriteBoolean(S, QStringLiteral("AutoRefresh"), chbAutoRefresh->isChecked(), false);
    Cfg->WriteBoolean(S, QStringLiteral("Append"), chbAppend->isChecked(), false);
    Cfg->WriteString(S, QStringLiteral("Params"), FQuery.CustomParams, QString());
    Cfg->WriteInteger(S, QStringLiteral("ClientGroupType"), int(FQuery.ClientGroupType), 0);
    int N = 0;
    const QList<QAction *> Kinds = pmNameKind->actions();
    for (int I = 0; I < Kinds.size(); ++I)
        if (Kinds[I]->isChecked())
            N = I;
    Cfg->WriteInteger(S, QStringLiteral("NameFilterNum"), N, 0);
    Cfg->WriteBoolean(S, QStringLiteral("ActiveOnly"), chbActiveOnly->isChecked());
}

void TframeSelectClientEntity::swDataFrameSaveData()
{
    // A single choice returns the current record only.
    if (ModalResult() == mrOk && !MultiSelect()) {
        TbuRecord R = CurrentRecord();
        TbuDataContainer *C = Container();
        if (R && C && C->FieldByName(u"entity")->AsString(R) == QString(QLatin1Char(EntityInfo(FQuery.ClientEntity).Letter)))
            FQuery.CheckedIDs = {C->FieldByName(u"id")->AsInt64(R)};
    }
}

void TframeSelectClientEntity::swDataFrameDone()
{
    FGroupList.reset();
    FClassifierList.reset();
    FServiceClassList.reset();
    FTypeList.reset();
    FCompanyList.reset();
    FOfferedTypes.reset();
    FSavedFilters.reset();
    FPreInitialized = false;
}

void TframeSelectClientEntity::BuildNameFilterMenu()
{
    pmNameKind->clear();
    auto *Group = new QActionGroup(pmNameKind);
    QAction *Chosen = nullptr;
    for (int K = 0; K < kSelectClientEntityCount; ++K) {
        const auto Kind = E(K);
        const bool Offered = (HasEntity(FQuery.VisibleEntities, Kind) && FQuery.FilteredIDs[K].empty())
                             || (Kind == E::sceClientContracts && FQuery.ClientEntity == E::sceAccounts);
        if (!Offered)
            continue;
        const TSelectClientEntityInfo &I = EntityInfo(K);
        QAction *A = pmNameKind->addAction(Res(I.Name, QString::fromUtf8(I.Caption)));
        A->setCheckable(true);
        A->setData(K);
        Group->addAction(A);
        connect(A, &QAction::triggered, this, [this, A, K] {
            FQuery.NameFilterEntity = E(K);
            A->setChecked(true);
            btnNameKind->setText(A->text());
        });
        if (Kind == FQuery.NameFilterEntity || (!Chosen && Kind == FQuery.ClientEntity))
            Chosen = A;
    }
    if (Chosen)
        Chosen->trigger();
}

void TframeSelectClientEntity::UpdateNameHistory()
{
    const QString T = cbxName->currentText();
    FQuery.NameText = T;
    if (T.isEmpty())
        return;
    const int I = cbxName->findText(T);
    if (I >= 0)
        cbxName->removeItem(I);
    cbxName->insertItem(0, T);
    while (cbxName->count() > 100)
        cbxName->removeItem(cbxName->count() - 1);
    cbxName->setCurrentIndex(0);
}

void TframeSelectClientEntity::RefreshIfAutoRefresh()
{
    if (!FSuspendAuto && AutoRefresh() && DataLoaded())
        Refresh();
}

bool TframeSelectClientEntity::AutoRefresh() const
{
    return chbAutoRefresh->isChecked();
}

void TframeSelectClientEntity::SetAutoRefresh(bool V)
{
    if (V != chbAutoRefresh->isChecked())
        chbAutoRefresh->setChecked(V);
}

void TframeSelectClientEntity::SetCustomCaption(const QString &V)
{
    FCustomCaption = V;
    RefreshFramerCaption();
}

void TframeSelectClientEntity::SetCanNotSetParams(bool V)
{
    pnlFilter->setVisible(!V);
    tbData->setVisible(V);
}

void TframeSelectClientEntity::SetHiddenFilters(TsceFilterItems V)
{
    FHiddenFilters = V;
    ClearFilter();
    const auto Hide = [&](TsceFilterItem I, std::initializer_list<QWidget *> Ws) {
        for (QWidget *W : Ws)
            if (V.testFlag(I))
                W->setVisible(false);
    };
    Hide(scefName, {cbxName, btnNameKind});
    Hide(scefClientGroup, {lblClientGroup, btnClientGroup, btnClientGroupType});
    Hide(scefActiveOnly, {chbActiveOnly});
    Hide(scefAppend, {chbAppend});
    Hide(scefAutoRefresh, {chbAutoRefresh});
    Hide(scefSavedFilters, {gbSavedFilters});
    Hide(scefClearFilter, {btnClearFilter});
    Hide(scefRefresh, {btnFind});
    Hide(scefAutoTriStateTracking, {chbAutoTriStateTracking});
    UpdateTypeAndClassButtons();
}

QString TframeSelectClientEntity::GetCaption()
{
    if (!FCustomCaption.isEmpty())
        return FCustomCaption;
    const TSelectClientEntityInfo &I = EntityInfo(FQuery.ClientEntity);
    return QStringLiteral("Выбор: %1").arg(Res(I.Name, QString::fromUtf8(I.Caption)));
}

QString TframeSelectClientEntity::CheckedListAsWString(const QString &Delimiter)
{
    QStringList Names;
    TswVSTWrapper *W = Wrapper();
    TbuDataContainer *C = Container();
    if (!W || !C)
        return QString();
    const QString L(QLatin1Char(EntityInfo(FQuery.ClientEntity).Letter));
    TbuRecordArray Checked;
    W->CheckedRecords(Checked);
    for (TbuRecord R : Checked)
        if (C->FieldByName(u"entity")->AsString(R) == L)
            Names << C->FieldByName(u"name")->AsString(R);
    return Names.join(Delimiter);
}

QString TframeSelectClientEntity::SelectedEntityName()
{
    TbuRecord R = CurrentRecord();
    if (FQuery.CheckedIDs.size() != 1 || MultiSelect() || !R)
        return QString();
    return Container()->FieldByName(u"name")->AsString(R);
}

void TframeSelectClientEntity::RunSearch(bool Append)
{
    TbuDataContainer *C = Container();
    TbuDBConnection *Conn = DBConnection();
    if (!Conn)
        return;
    BeginWaitCursor();
    struct TEnd { ~TEnd() { EndWaitCursor(); } } End;
    UpdateNameHistory();
    const QString Sql = FQuery.PrepareSearch(Conn);
    C->SQLSelectRecords(Sql, Append ? TSQLQueryOptions(sqoAppend | sqoCheckPrimary) : TSQLQueryOptions());
    if (TbuField *F = C->FindField(u"param"))
        F->SetVisible(!FQuery.CustomParams.isEmpty());
    if (Wrapper() && Wrapper()->Records() != Records())
        Wrapper()->SetRecords(Records());
    FitNameColumn();
    ApplyCheckMarks();
}

void TframeSelectClientEntity::LoadCheckedEntities()
{
    TbuDataContainer *C = Container();
    TbuDBConnection *Conn = DBConnection();
    if (!Conn || FQuery.CheckedIDs.empty())
        return;
    const QString Sql = FQuery.PrepareChecked(Conn);
    C->SQLSelectRecords(Sql);
    ApplyCheckMarks();
}

void TframeSelectClientEntity::ApplyCheckMarks()
{
    TswVSTWrapper *W = Wrapper();
    TbuDataContainer *C = Container();
    if (!W || !C || !Records())
        return;
    const QString L(QLatin1Char(EntityInfo(FQuery.ClientEntity).Letter));
    TbuField *Ent = C->FieldByName(u"entity"), *Id = C->FieldByName(u"id");
    if (FCheckType == scectNone) {
        if (!FQuery.CheckedIDs.empty() && !MultiSelect())
            for (int I = 0; I < Records()->Count(); ++I) {
                TbuRecord R = Records()->At(I);
                if (Ent->AsString(R) == L && Id->AsInt64(R) == FQuery.CheckedIDs.front())
                    SetCurrentRecord(R);
            }
        return;
    }
    TbuRecordArray Check;
    std::vector<qint64> Ordered;
    for (int I = 0; I < Records()->Count(); ++I) {
        TbuRecord R = Records()->At(I);
        if (Ent->AsString(R) != L)
            continue;
        const qint64 V = Id->AsInt64(R);
        if (std::find(FQuery.CheckedIDs.begin(), FQuery.CheckedIDs.end(), V) != FQuery.CheckedIDs.end()
            && std::find(Ordered.begin(), Ordered.end(), V) == Ordered.end()) {
            Check.push_back(R);
            Ordered.push_back(V);
        }
    }
    // Plain boxes on the target's nodes only, whatever kind the target is (client groups too).
    if (FCheckType == scectCheckBox)
        for (PVirtualNode N = vstData->GetFirst(); N; N = vstData->GetNext(N))
            if (TbuRecord R = W->GetNodeRecord(N))
                vstData->SetCheckType(N, Ent->AsString(R) == L ? ctCheckBox : ctNone);
    // Checked ids not shown now stay checked.
    for (qint64 V : FQuery.CheckedIDs)
        if (std::find(Ordered.begin(), Ordered.end(), V) == Ordered.end())
            Ordered.push_back(V);
    FApplyingChecks = true;
    W->CheckRecords(Check);
    FApplyingChecks = false;
    FQuery.CheckedIDs = Ordered;
    UpdateCheckedCount();
}

void TframeSelectClientEntity::OnNodeChecked(PVirtualNode Node)
{
    if (FApplyingChecks || !Wrapper() || !Container())
        return;
    TbuRecord R = Wrapper()->GetNodeRecord(Node);
    if (!R)
        return;
    TbuDataContainer *C = Container();
    if (C->FieldByName(u"entity")->AsString(R) != QString(QLatin1Char(EntityInfo(FQuery.ClientEntity).Letter)))
        return;
    const qint64 V = C->FieldByName(u"id")->AsInt64(R);
    auto &L = FQuery.CheckedIDs;
    const auto It = std::find(L.begin(), L.end(), V);
    const bool Checked = vstData->CheckState(Node) == csCheckedNormal;
    if (Checked && It == L.end())
        L.push_back(V);
    else if (!Checked && It != L.end())
        L.erase(It);
    UpdateCheckedCount();
}

void TframeSelectClientEntity::UpdateCheckedCount()
{
    if (!MultiSelect() && FCheckType == scectNone)
        return;
    const QString T = QStringLiteral("Выделено  записи: %1").arg(FQuery.CheckedIDs.size());
    if (Framer())
        Framer()->SetSimpleInfo(T, QString());
    else
        lblCheckedCount->setText(T);
}

void TframeSelectClientEntity::ClearFilter()
{
    ClearEntityFilter(FQuery);
    cbxName->setEditText(QString());
    if (FGroupList)
        FGroupList->ClearChecks();
    if (FClassifierList)
        FClassifierList->ClearChecks();
    if (FServiceClassList)
        FServiceClassList->ClearChecks();
    if (FCompanyList)
        FCompanyList->ClearChecks();
    FTypeList.reset();
    UpdateTypeAndClassButtons();
    UpdateFilterButtonCaption();
}

void TframeSelectClientEntity::acClearFilterExecute()
{
    const bool Auto = AutoRefresh();
    FSuspendAuto = true;
    cbxSavedFilters->setCurrentIndex(0);
    ClearFilter();
    FSuspendAuto = false;
    if (Auto && DataLoaded())
        Refresh();
}

void TframeSelectClientEntity::SetCheckedGroups(const std::vector<qint64> &Checked, const std::vector<qint64> &Excluded)
{
    FQuery.CheckedGroups = Checked;
    FQuery.ExcludedGroups = Excluded;
    UpdateFilterButtonCaption();
    RefreshIfAutoRefresh();
}

void TframeSelectClientEntity::UpdateFilterButtonCaption()
{
    const auto Caption = [](QPushButton *B, TbuDataContainer *Src, const std::vector<qint64> &Chk,
                            const std::vector<qint64> &Exc) {
        const auto NameOf = [Src](qint64 Id) {
            if (Src)
                for (int I = 0; I < Src->Records()->Count(); ++I) {
                    TbuRecord R = Src->Records()->At(I);
                    if (Src->PKFields().Count() > 0 && Src->PKFields().Items(0)->AsInt64(R) == Id)
                        return Src->FieldByName(u"name")->AsString(R);
                }
            return QString::number(Id);
        };
        const int All = Src ? Src->Records()->Count() : -1;
        QString T;
        if ((Chk.empty() && Exc.empty()) || int(Chk.size()) == All)
            T = QStringLiteral("( все )");
        else if (int(Exc.size()) == All)
            T = QStringLiteral("[-] ( все )");
        else if (!Exc.empty() && !Chk.empty())
            T = QStringLiteral("%1 / %2").arg(Chk.size()).arg(Exc.size());
        else if (!Exc.empty())
            T = Exc.size() == 1 ? QStringLiteral("[-] ") + NameOf(Exc[0]) : TypeCaption(int(Exc.size()));
        else
            T = Chk.size() == 1 ? NameOf(Chk[0]) : TypeCaption(int(Chk.size()));
        B->setText(T);
        B->setToolTip(QStringLiteral("Выбрано: %1\nИсключено: %2").arg(Chk.size()).arg(Exc.size()));
    };
    Caption(btnClientGroup, FGroups, FQuery.CheckedGroups, FQuery.ExcludedGroups);
    Caption(btnClassifier, FClassifiers, FQuery.CheckedClassifiers, FQuery.ExcludedClassifiers);
}

void TframeSelectClientEntity::OpenGroupList()
{
    if (!FGroups)
        return;
    FGroups->SQLCheckUp(true, false, QString());
    if (!FGroupList)
        FGroupList = std::make_unique<TfrmMultiselectWrapper>(
            pnlFilter, FGroups->Records(), FGroups->FieldByName(u"name"), QString(), true);
    FGroupList->SetIdField(FGroups->FieldByName(u"client_group_id"));
    FGroupList->Show(btnClientGroup);
    if (FGroupList->Accepted()) {
        std::vector<qint64> Chk, Exc;
        for (TbuRecord R : FGroupList->CheckedList())
            if (R)
                Chk.push_back(FGroups->FieldByName(u"client_group_id")->AsInt64(R));
        for (TbuRecord R : FGroupList->UnCheckedList())
            if (R)
                Exc.push_back(FGroups->FieldByName(u"client_group_id")->AsInt64(R));
        SetCheckedGroups(Chk, Exc);
    }
}

void TframeSelectClientEntity::OpenClassifierList()
{
    if (!FClassifiers)
        return;
    FClassifiers->SQLCheckUp(true, false, QString());
    if (!FClassifierList)
        FClassifierList = std::make_unique<TfrmMultiselectWrapper>(
            pnlFilter, FClassifiers->Records(), FClassifiers->FieldByName(u"name"), QString(), true);
    FClassifierList->Show(btnClassifier);
    if (FClassifierList->Accepted()) {
        FQuery.CheckedClassifiers.clear();
        FQuery.ExcludedClassifiers.clear();
        for (TbuRecord R : FClassifierList->CheckedList())
            if (R)
                FQuery.CheckedClassifiers.push_back(FClassifiers->FieldByName(u"classifier_id")->AsInt64(R));
        for (TbuRecord R : FClassifierList->UnCheckedList())
            if (R)
                FQuery.ExcludedClassifiers.push_back(FClassifiers->FieldByName(u"classifier_id")->AsInt64(R));
        UpdateFilterButtonCaption();
        RefreshIfAutoRefresh();
    }
}

TSelectorFilterOffer TframeSelectClientEntity::FilterOffer() const
{
    TSelectorFilterOffer O;
    O.NameKindOffered = [this](int K) {
        for (QAction *A : pmNameKind->actions())
            if (A->data().toInt() == K)
                return true;
        return false;
    };
    const auto Has = [](TbuDataContainer *C, const char *Field) -> std::function<bool(qint64)> {
        if (!C)
            return {};
        return [C, Field](qint64 Id) {
            C->SQLCheckUp(true, false, QString());
            TbuField *F = C->FieldByName(QString::fromLatin1(Field));
            for (int I = 0; I < C->Records()->Count(); ++I)
                if (F->AsInt64(C->Records()->At(I)) == Id)
                    return true;
            return false;
        };
    };
    O.GroupOffered = Has(FGroups, "client_group_id");
    O.ClassifierExists = Has(FClassifiers, "classifier_id");
    O.TypeGenitive = QString::fromUtf8(EntityInfo(FQuery.ClientEntity).Genitive);
    if (ServiceClassFilterShown())
        O.ServiceClassExists = [this](QChar Ch) {
            TbuField *Id = FServiceClasses->FieldByName(QStringLiteral("service_class"));
            for (int I = 0; I < FServiceClasses->Records()->Count(); ++I)
                if (Id->AsString(FServiceClasses->Records()->At(I)) == QString(Ch))
                    return true;
            return false;
        };
    if (TypeFilterShown())
        O.FindType = [this](const QString &Token) -> QVariant {
            for (const QVariant &V : OfferedTypeIds())
                if (V.toString() == Token)
                    return V;
            return QVariant();
        };
    if (CompanyFilterShown())
        O.CompanyExists = Has(FCompanies, "company_info_id");
    return O;
}

QString TframeSelectClientEntity::FilterString()
{
    FQuery.NameText = cbxName->currentText();
    return EntityFilterToText(FQuery, ServiceClassFilterShown(), TypeFilterShown(), CompanyFilterShown());
}

void TframeSelectClientEntity::SetFilterString(const QString &AText)
{
    ClearFilter();
    const QString Msg = ApplyEntityFilterText(FQuery, AText, FilterOffer(), FTexts);
    cbxName->setEditText(FQuery.NameText);
    for (QAction *A : pmNameKind->actions())
        if (A->data().toInt() == int(FQuery.NameFilterEntity))
            A->trigger();
    UpdateFilterButtonCaption();
    UpdateTypeAndClassButtons();
    if (!Msg.isEmpty())
        throw EbvxException(Msg);
}

QString TframeSelectClientEntity::ApplySavedFilter()
{
    ClearFilter();
    const int I = cbxSavedFilters->currentIndex();
    if (I <= 0 || !FSavedFilters || I > int(FSavedFilters->Items().size()))
        return QString();
    const QString Msg = ApplyEntityFilterText(FQuery, FSavedFilters->Items()[I - 1].Filter, FilterOffer(), FTexts);
    cbxName->setEditText(FQuery.NameText);
    for (QAction *A : pmNameKind->actions())
        if (A->data().toInt() == int(FQuery.NameFilterEntity))
            A->trigger();
    UpdateFilterButtonCaption();
    UpdateTypeAndClassButtons();
    return Msg;
}

void TframeSelectClientEntity::RefreshSavedFiltersCombo(qint64 ChooseId)
{
    cbxSavedFilters->clear();
    cbxSavedFilters->addItem(QStringLiteral("( не указан )"));
    if (!FSavedFilters)
        return;
    try {
        FSavedFilters->Reload();
    } catch (const std::exception &) {
        gbSavedFilters->setVisible(false); // no saved_filters in this schema
        return;
    }
    for (const TSavedFilter &F : FSavedFilters->Items()) {
        cbxSavedFilters->addItem(F.Name, F.Id);
        if (F.Id == ChooseId)
            cbxSavedFilters->setCurrentIndex(cbxSavedFilters->count() - 1);
    }
}

void TframeSelectClientEntity::acSaveCurrentFilterExecute()
{
    if (!FSavedFilters)
        return;
    const int Cur = cbxSavedFilters->currentIndex();
    QString Name = Cur > 0 ? cbxSavedFilters->currentText() : FSavedFilters->ProposedName();
    for (;;) {
        if (!AskFilterName(Res("SaveFilter", QStringLiteral("Сохранить фильтр")),
                           Res("InputFilterName", QStringLiteral("Введите название для фильтра")), Name))
            return;
        Name = Name.trimmed();
        if (Name.isEmpty()) {
            ErrorDlg(this, Res("NameErrorEmpty", QStringLiteral("Название не должно быть пустым.")), {bvx_mbOK});
            continue;
        }
        if (FSavedFilters->Find(Name)) {
            const int A = ConfirmationDlg(
                this, Res("NameExists", QStringLiteral("Фильтр с таким названием уже существует, заменить?")),
                {bvx_mbYes, bvx_mbNo, bvx_mbCancel});
            if (A == mrNo)
                continue;
            if (A != mrYes)
                return;
        }
        break;
    }
    const qint64 Id = FSavedFilters->Save(Name, FilterString());
    RefreshSavedFiltersCombo(Id);
}

void TframeSelectClientEntity::acDeleteFilterExecute()
{
    const int I = cbxSavedFilters->currentIndex();
    if (I <= 0 || !FSavedFilters)
        return;
    const TSavedFilter F = FSavedFilters->Items()[I - 1];
    QString Q = Res("ConfirmDeleteFilter", QStringLiteral("Вы уверены, что хотите удалить фильтр \"%s\"?"));
    Q.replace(QStringLiteral("%s"), F.Name);
    if (ConfirmationDlg(this, Q, {bvx_mbYes, bvx_mbNo}) != mrYes)
        return;
    FSavedFilters->Delete(F.Id);
    RefreshSavedFiltersCombo();
    acClearFilterExecute();
}

void TframeSelectClientEntity::cbxSavedFiltersChange()
{
    const bool Auto = AutoRefresh();
    FSuspendAuto = true;
    const QString Msg = ApplySavedFilter();
    FSuspendAuto = false;
    // What the saved filter names and no longer exists is said: it then matches nothing.
    if (!Msg.isEmpty())
        WarningDlg(this, Msg, {bvx_mbOK});
    btnDeleteFilter->setEnabled(cbxSavedFilters->currentIndex() > 0);
    if (Auto && DataLoaded())
        Refresh();
}

void TframeSelectClientEntity::SelectClientEntityCallBack(TswDataFrame *Sender, void *ExtraData,
                                                          TswFrameCallBackOperation Operation, bool &)
{
    auto *F = qobject_cast<TframeSelectClientEntity *>(Sender);
    auto *D = static_cast<TSelectClientEntityCallBackExtraData *>(ExtraData);
    if (!F || !D)
        return;
    switch (Operation) {
    case fcboPreInit:
        F->PreInit(D->ClientEntity, D->ServiceClass, D->AccountingType);
        F->FCustomCaption = D->Caption;
        F->SetMultiSelect(!D->MultiSelectOff);
        break;
    case fcboPreLoad:
        D->Dummy = F->AutoRefresh();
        F->SetAutoRefresh(false);
        F->SetSelectMode(true);
        if (TswDataForm *Form = F->Framer())
            Form->SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QStringLiteral("Выбрать"), QStringLiteral("Отмена"),
                                   QString());
        F->SetAndWhere(D->AndWhere);
        F->SetAddTbl(D->AddTbl);
        F->SetCheckType(D->CheckType);
        if (D->CheckedIDs)
            F->SetCheckedIDs(*D->CheckedIDs);
        F->SetDateFrom(D->DateFrom);
        F->SetDateTo(D->DateTo);
        F->SetTypeRecords(D->TypeRecords);
        F->FShowPeriod = D->ShowPeriod;
        F->SetHiddenFilters(D->HiddenFilters);
        F->AdoptDialogButtons();
        for (int K = 0; K < kSelectClientEntityCount; ++K)
            if (D->FilteredIDs[K])
                F->GetFilteredIDs(E(K)) = *D->FilteredIDs[K];
        break;
    case fcboAfterOpen:
        F->SetAutoRefresh(D->Dummy);
        F->SetCanNotSetParams(D->CanNotSetParams);
        if (!D->Filter.isEmpty())
            F->SetFilterString(D->Filter);
        if (D->RefreshAfterOpen)
            F->Refresh();
        break;
    case fcboAfterClose:
        if (D->CheckedIDs)
            *D->CheckedIDs = F->CheckedIDs();
        D->CheckedListAsWString = F->CheckedListAsWString(QStringLiteral(","));
        D->Filter = F->FilterString();
        D->SelectedEntityName = F->SelectedEntityName();
        break;
    default: break;
    }
}
