#pragma once
// The selector of client entities: a filter panel over a tree of the found entities with their
// ancestors, embedded by other screens or shown as a modal dialog through the exchange record
// TSelectClientEntityCallBackExtraData. The caller fixes the target kind; the user filters,
// searches and checks entities; the caller reads back the checked ids, their names, the chosen
// entity's name and the filter text.

#include "parameters/entity_selector_filter.h"
#include "session/entity_selector_query.h"

#include "ui/data_form.h"
#include "ui/grid_frames.h"

#include <QFlags>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class TfrmMultiselectWrapper;
class TbuDBConnection;

enum TsceCheckType { scectTriStateCheckBox, scectCheckBox, scectNone };

enum TsceFilterItem {
    scefName = 0x1,
    scefClientGroup = 0x2,
    scefServiceClass = 0x4,
    scefType = 0x8,
    scefCompanyInfo = 0x10,
    scefActiveOnly = 0x20,
    scefAppend = 0x40,
    scefAutoRefresh = 0x80,
    scefSavedFilters = 0x100,
    scefClearFilter = 0x200,
    scefRefresh = 0x400,
    scefAutoTriStateTracking = 0x800
};
Q_DECLARE_FLAGS(TsceFilterItems, TsceFilterItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TsceFilterItems)

// Zero-filled by the caller; CheckedIDs is the caller's list (in and out).
struct TSelectClientEntityCallBackExtraData
{
    TSelectClientEntity ClientEntity = TSelectClientEntity::sceClients;
    QChar ServiceClass, AccountingType;
    TbuRecordSet *TypeRecords = nullptr;
    QString AndWhere, AddTbl;
    TDateTime DateFrom = 0, DateTo = 0;
    QString Caption;
    bool CanNotSetParams = false;
    bool ShowPeriod = false;
    TsceCheckType CheckType = scectTriStateCheckBox;
    TsceFilterItems HiddenFilters;
    bool RefreshAfterOpen = false;
    std::array<const std::vector<qint64> *, kSelectClientEntityCount> FilteredIDs{};
    bool MultiSelectOff = false;
    QString SelectedEntityName;   // out
    QString CheckedListAsWString; // out
    std::vector<qint64> *CheckedIDs = nullptr;
    bool Dummy = false;           // the auto-refresh state between the stages
    QString Filter;               // in and out
};

class TframeSelectClientEntity : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeSelectClientEntity(QObject *AOwner = nullptr);
    ~TframeSelectClientEntity() override;

    // ---- design
    QWidget *pnlFilter = nullptr;
    QGroupBox *gbCriteria = nullptr, *gbSavedFilters = nullptr;
    QComboBox *cbxName = nullptr;
    QToolButton *btnNameKind = nullptr;
    QMenu *pmNameKind = nullptr;
    QLabel *lblClientGroup = nullptr, *lblClassifier = nullptr, *lblCheckedCount = nullptr;
    QPushButton *btnClientGroup = nullptr, *btnClientGroupType = nullptr, *btnClassifier = nullptr;
    QMenu *pmClientGroupType = nullptr;
    QCheckBox *chbActiveOnly = nullptr, *chbAppend = nullptr, *chbAutoRefresh = nullptr;
    QPushButton *btnFind = nullptr, *btnClearFilter = nullptr;
    QLabel *lblServiceClass = nullptr, *lblType = nullptr, *lblCompany = nullptr, *lblPeriodFrom = nullptr,
           *lblPeriodTo = nullptr;
    QPushButton *btnServiceClass = nullptr, *btnType = nullptr, *btnCompany = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateTo = nullptr;
    QCheckBox *chbAutoTriStateTracking = nullptr;
    QPushButton *btnSelection = nullptr;
    QMenu *pmSelection = nullptr;
    QAction *acCheck = nullptr, *acUncheck = nullptr, *acInvert = nullptr, *acClearSelection = nullptr;
    QAction *acSearch = nullptr, *acCustomParams = nullptr;
    QGroupBox *gbDisplay = nullptr;
    QRadioButton *rbShortName = nullptr, *rbFullName = nullptr;
    QComboBox *cbxSavedFilters = nullptr;
    QPushButton *btnSaveFilter = nullptr, *btnDeleteFilter = nullptr;
    QWidget *pnlBottom = nullptr;

    void PreInit(TSelectClientEntity AClientEntity, QChar AServiceClass = QChar(), QChar AAccountingType = QChar());
    TSelectClientEntity ClientEntity() const { return FQuery.ClientEntity; }
    // The state the searches are made from (filters, period, restriction lists).
    TEntitySelectorQuery &Query() { return FQuery; }
    const std::vector<qint64> &CheckedIDs() const { return FQuery.CheckedIDs; }
    void SetCheckedIDs(const std::vector<qint64> &V) { FQuery.CheckedIDs = V; }
    std::vector<qint64> &GetFilteredIDs(TSelectClientEntity AKind) { return FQuery.FilteredIDs[int(AKind)]; }
    TsceCheckType CheckType() const { return FCheckType; }
    void SetCheckType(TsceCheckType V) { FCheckType = V; }
    TsceFilterItems HiddenFilters() const { return FHiddenFilters; }
    void SetHiddenFilters(TsceFilterItems V);
    bool AutoRefresh() const;
    void SetAutoRefresh(bool V);
    void SetCustomCaption(const QString &V);
    void SetCanNotSetParams(bool V);
    void SetDateFrom(TDateTime V);
    void SetDateTo(TDateTime V) { FQuery.DateTo = V; }
    void SetAndWhere(const QString &V) { FQuery.AndWhere = V; }
    void SetAddTbl(const QString &V) { FQuery.AddTbl = V; }
    // The types offered by the type filter; the records of the target's type table.
    void SetTypeRecords(TbuRecordSet *V);
    TbuRecordSet *TypeRecords() const { return FTypeRecords; }
    // The two date editors of the activity period, which "Только активные" enables.
    void SetShowPeriod(bool V);
    bool ShowPeriod() const { return FShowPeriod; }

    // What the filter rows offer now (shown and not hidden by the caller).
    bool ServiceClassFilterShown() const;
    bool TypeFilterShown() const;
    bool CompanyFilterShown() const;
    // The fixed class, else the letters of the checked classes; empty when the filter is not shown.
    QString SelectedServiceClasses() const;
    // The choices of the lists, as the lists hand them over.
    void SetCheckedServiceClasses(const QString &Letters);
    void SetCheckedTypes(const QVariantList &Ids);
    void SetCheckedCompanies(const std::vector<qint64> &Ids);
    // The ids of the types the type list offers now (passing the service-class test).
    QVariantList OfferedTypeIds() const;

    // "Отметить" / "Снять отметку": the selected nodes, or all when none is selected.
    void acCheckExecute(bool Check);
    // Checked nodes become unchecked, unchecked ones checked; with tracking on a node is checked
    // only when an unchecked leaf is at or under it, and mixed nodes stay as they are.
    void acInvertExecute();

    // "Отображаемые доп. параметры": the parameters shown in the "param" column, chosen in the
    // parameter panel; a changed choice offers a new search.
    void acCustomParamsExecute();
    QString CustomParams() const { return FQuery.CustomParams; }
    // The chooser of the shown parameters: the panel in select mode as a modal dialog unless
    // replaced (tests). False on Cancel.
    static std::function<bool(QWidget *Owner, TSelectClientEntities Kinds, const QString &ServiceClasses,
                              QString &Params)>
        ChooseParamsHook;
    // "Короткое имя": the name column shows the short name where there is one.
    bool ShortNames() const;
    void SetShortNames(bool V);
    // The background of a row by its kind (contracts of a contract in their own shade).
    static TColor EntityRowColor(QChar Entity, const QString &TreeParentId);

    QString GetCaption() override;
    // The names of the checked entities of the target kind, in tree order.
    QString CheckedListAsWString(const QString &Delimiter);
    QString SelectedEntityName();

    // The search (the frame's refresh): Append keeps the shown rows.
    void RunSearch(bool Append);
    void LoadCheckedEntities();
    void ApplyCheckMarks();
    virtual void ClearFilter();
    virtual void UpdateCheckedCount();
    virtual QString FilterString();
    // Raises one error with the joined messages of what could not be applied.
    virtual void SetFilterString(const QString &AText);
    // Returns the joined messages instead of raising.
    virtual QString ApplySavedFilter();
    void acClearFilterExecute();
    // Asks the name through AskFilterName (the input dialog by default) and saves the filter.
    void acSaveCurrentFilterExecute();
    void acDeleteFilterExecute();
    void cbxSavedFiltersChange();
    TSelectorSavedFilters *SavedFilters() const { return FSavedFilters.get(); }
    // The name dialog: false on Cancel.
    std::function<bool(const QString &Caption, const QString &Prompt, QString &Name)> AskFilterName;

    void SetCheckedGroups(const std::vector<qint64> &Checked, const std::vector<qint64> &Excluded = {});
    void UpdateFilterButtonCaption();

    static void SelectClientEntityCallBack(TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation,
                                           bool &Accept);

protected:
    void swDataFrameInit();
    void swDataFrameLoadData();
    void swDataFrameLoadState();
    void swDataFrameSaveState();
    void swDataFrameSaveData();
    void swDataFrameDone();
    void BuildNameFilterMenu();
    void RefreshIfAutoRefresh();

private:
    void FitNameColumn();
    void SetupRowColors();
    void AdoptDialogButtons();
    void UpdateNameHistory();
    void OpenGroupList();
    void OpenClassifierList();
    void OpenServiceClassList();
    void OpenTypeList();
    void OpenCompanyList();
    void UpdateListButtonCaption(QPushButton *B, int Checked, int All, const QString &OneName);
    void UpdateTypeAndClassButtons();
    void UpdatePeriodHint();
    TbuDataContainer *EnsureLookup(const QString &Name, const QString &Table, const char *IdField, TbuDataType IdType,
                                   const char *NameField);
    TbuRecordSet *OfferedTypes() const;
    void RefreshSavedFiltersCombo(qint64 ChooseId = 0);
    void OnNodeChecked(PVirtualNode Node);
    TSelectorFilterOffer FilterOffer() const;
    TbuDataContainer *EnsureEntityContainer();
    TbuDBConnection *DBConnection() const;
    QString Res(const char *Key, const QString &Default) const;

    TEntitySelectorQuery FQuery;
    bool FPreInitialized = false;
    TsceCheckType FCheckType = scectTriStateCheckBox;
    TsceFilterItems FHiddenFilters;
    QString FCustomCaption;
    TbuDataContainer *FGroups = nullptr, *FClassifiers = nullptr, *FServiceClasses = nullptr, *FCompanies = nullptr;
    TbuRecordSet *FTypeRecords = nullptr;
    std::unique_ptr<TbuRecordSet> FOfferedTypes;
    bool FShowPeriod = false;
    std::unique_ptr<TfrmMultiselectWrapper> FGroupList, FClassifierList, FServiceClassList, FTypeList, FCompanyList;
    std::unique_ptr<TSelectorSavedFilters> FSavedFilters;
    TSelectorFilterTexts FTexts;
    bool FSuspendAuto = false;
    bool FApplyingChecks = false;
    bool FRowColorsSet = false;
};
