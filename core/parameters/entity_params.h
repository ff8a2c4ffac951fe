#pragma once
// The custom parameters of one entity: TEntityParamsEditor collects the parameter types its kind
// offers and the user may see, loads the stored values from the parameters tables into one edit
// buffer per table, shows them in TframeEntityParams, checks required ones and writes deletes,
// changes and new values back. Inside a card it never commits: the card's transaction does.
//
// CreateOnTabSheet gives nil for an entity kind without parameters: the static forms of the
// members that cards call take the editor as their first argument and do nothing on nil
// (answering false, nil, 0 or an empty text).

#include "containers/container_buffer.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "ui/field_editors.h"
#include "ui/grid_frames.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QWidget;
class QLabel;
class TbuCustomRecordsFilter;
class TframeEntityParams;
class TswTBPeriod;
class TGridVSTEditWrapper;
class TswVSTEditLink;

class EParamRequired : public EbvxException
{
public:
    using EbvxException::EbvxException;
    [[noreturn]] static void Error(const QString &ParamName);
};

// Two dated values of a parameter that holds one value at a time cover a common day (or second).
class EParamPeriodsOverlap : public EbvxException
{
public:
    using EbvxException::EbvxException;
};

class TEntityParamsEditor : public QObject
{
    Q_OBJECT
public:
    using TOnChangeParam = std::function<void(const QString &AParamCode, const QString &AParamValue)>;

    TEntityParamsEditor(QObject *AOwner, TbuDataContainer *AEntityContainer, const QString &AParamsTableName = QString());
    ~TEntityParamsEditor() override;

    static bool UsingParams(TbuDataContainer *AEntityContainer);
    // The tab (a page of a QTabWidget, or a plain widget) shows the frame; nil and the tab
    // hidden when the entity kind offers no parameter.
    static TEntityParamsEditor *CreateOnTabSheet(QObject *AOwner, QWidget *ATabSheet, TbuDataContainer *AEntityContainer);
    static TEntityParamsEditor *CreateOnPanel(QObject *AOwner, QWidget *APanel, TbuDataContainer *AEntityContainer,
                                              const QString &AParamsTableName);

    // ---- loading and filtering (nil-safe static forms follow the members)
    void Load();
    void Load(TbuRecord AEntityRecord);
    void Load(qint64 AEntityID);
    void Load(const QVariant &AEntityID);
    void LoadAll();
    void Reload();
    void RefreshFilter();
    void RefreshFilter(TbuRecord AEntityRecord);
    void FilterByCategoryCode(const QString &ACategoryCode);
    void FilterByServiceClass(QChar AServiceClass);
    void ForceReadOnly();
    void ForceSetParamsTableName(const QString &ANewRefName);

    // ---- access
    TswContainerBuffer *DefaultParamsContainer() const;
    TbuRecord CurrentRecord() const;
    void LocateParam(const QString &AParamCode);
    void LocateParam(const QString &AParamsTableName, const QString &AParamCode);
    bool GetParamValue(const QString &AParamCode, QString &AOldValue, QString &ANewValue);
    bool GetParamValue(const QString &AParamsTableName, const QString &AParamCode, QString &AOldValue,
                       QString &ANewValue);
    bool SetParamValue(const QString &AParamCode, const QString &ANewValue);
    bool SetParamValue(const QString &AParamsTableName, const QString &AParamCode, const QString &ANewValue);
    void Check();

    // ---- saving
    void Save(TbuRecord AEntityRecord, bool AAutoCommit);
    void Save(qint64 AEntityID, bool AAutoCommit);
    void Save(const QVariant &AEntityID, bool AAutoCommit);
    void SaveForIdList(const QList<qint64> &AEntityIDsList, bool AAutoCommit);
    void SaveAll();
    // Refuses dated values of a one-value parameter whose periods meet, and a period that ends
    // before it begins: the row is made current and EParamPeriodsOverlap raised. Check and Save
    // run it before anything is written.
    void CheckPeriods();

    // ---- the nil-safe forms
    static void Load(TEntityParamsEditor *E) { if (E) E->Load(); }
    static void Load(TEntityParamsEditor *E, TbuRecord R) { if (E) E->Load(R); }
    static void Load(TEntityParamsEditor *E, qint64 ID) { if (E) E->Load(ID); }
    static void Reload(TEntityParamsEditor *E) { if (E) E->Reload(); }
    static void RefreshFilter(TEntityParamsEditor *E) { if (E) E->RefreshFilter(); }
    static void RefreshFilter(TEntityParamsEditor *E, TbuRecord R) { if (E) E->RefreshFilter(R); }
    static void FilterByCategoryCode(TEntityParamsEditor *E, const QString &C) { if (E) E->FilterByCategoryCode(C); }
    static void FilterByServiceClass(TEntityParamsEditor *E, QChar C) { if (E) E->FilterByServiceClass(C); }
    static void ForceReadOnly(TEntityParamsEditor *E) { if (E) E->ForceReadOnly(); }
    static void LocateParam(TEntityParamsEditor *E, const QString &C) { if (E) E->LocateParam(C); }
    static void Check(TEntityParamsEditor *E) { if (E) E->Check(); }
    static void Save(TEntityParamsEditor *E, TbuRecord R, bool AAutoCommit) { if (E) E->Save(R, AAutoCommit); }
    static void Save(TEntityParamsEditor *E, qint64 ID, bool AAutoCommit) { if (E) E->Save(ID, AAutoCommit); }
    static void SaveForIdList(TEntityParamsEditor *E, const QList<qint64> &L, bool AAutoCommit)
    {
        if (E)
            E->SaveForIdList(L, AAutoCommit);
    }
    static bool GetParamValue(TEntityParamsEditor *E, const QString &C, QString &AOld, QString &ANew)
    {
        AOld.clear();
        ANew.clear();
        return E && E->GetParamValue(C, AOld, ANew);
    }
    static bool GetParamValue(TEntityParamsEditor *E, const QString &T, const QString &C, QString &AOld, QString &ANew)
    {
        AOld.clear();
        ANew.clear();
        return E && E->GetParamValue(T, C, AOld, ANew);
    }
    static bool SetParamValue(TEntityParamsEditor *E, const QString &C, const QString &V)
    {
        return E && E->SetParamValue(C, V);
    }
    static int RecordsCount(TEntityParamsEditor *E) { return E ? E->RecordsCount() : 0; }
    static QVariant EntityID(TEntityParamsEditor *E) { return E ? E->EntityID() : QVariant(); }
    static TbuRecord CurrentRecord(TEntityParamsEditor *E) { return E ? E->CurrentRecord() : nullptr; }

    // ---- properties
    const QVariant &EntityID() const { return FEntityID; }
    const QString &FilterFieldsNames() const { return FFilterFieldsNames; }
    bool NotNullFilter() const { return FNotNullFilter; }
    void SetNotNullFilter(bool V) { FNotNullFilter = V; }
    int RecordsCount() const;
    bool CanEdit() const { return FCanEdit; }
    bool HaveRequired() const { return FHaveRequired; }
    bool HaveDatesFields() const { return FHaveDatesFields; }
    bool UseTime() const { return FUseTime; }
    int ParamsTablesCount() const { return int(FParamsContainers.size()); }
    TbuDataContainer *EntityContainer() const { return FEntityContainer; }
    TbuDataContainer *EditorContainer() const { return FEditorContainer.get(); }
    TswContainerBuffer *EditorBuffer() const { return FEditorBuffer.get(); }
    TbuRecordSet *EditorRecords() const;
    TframeEntityParams *Frame() const { return FFrame; }
    TswContainerBuffer *ParamsBuffer(const QString &ATableName) const;

    TOnRecordAccept OnLookupFilter;
    std::function<void(TEntityParamsEditor *Sender)> OnChange;
    TOnChangeParam OnChangeParam;

    // Field helpers over the editor rows.
    QVariant Value(TbuRecord ARow, const char *AField) const;
    QString Text(TbuRecord ARow, const char *AField) const;
    void SetValue(TbuRecord ARow, const char *AField, const QVariant &V) const;
    bool IsVisibleRow(TbuRecord ARow) const;
    // A new editor row for the parameter of ARow, without value (also the frame's "Добавить").
    TbuRecord AddRowFor(TbuRecord ARow);
    // The display text of a stored value, as the server writes it.
    QString ServerDisplayText(const QString &AParamCode, const QString &AValue) const;

private:
    void MakeFilterFieldsNames();
    void MakeEditorContainer();
    void LoadValues();
    void EvaluateFilters();
    bool Offered(const QString &AParamsTable, const QString &AParamCode);
    void EnsureFrame();
    TbuRecord FindVisibleRow(const QString &ATable, const QString &ACode) const;
    void CopyValueInto(TswContainerBuffer *ABuffer, TbuRecord ATarget, TbuRecord ARow);
    void ApplyBuffers();
    QString KeyRefName() const;
    bool UsesContactFields() const;

    TbuDataContainer *FEntityContainer = nullptr;
    TbuRecord FEntityRecord = nullptr;
    std::unique_ptr<TbuDataContainer> FEditorContainer;
    std::unique_ptr<TswContainerBuffer> FEditorBuffer;
    std::unique_ptr<TbuCustomRecordsFilter> FEditorRecords;
    std::map<QString, std::unique_ptr<TswContainerBuffer>> FParamsContainers;
    QPointer<TframeEntityParams> FFrame;
    QString FParamsTableName;
    QString FCategoryCode;
    QChar FServiceClass;
    QString FFilterFieldsNames;
    bool FNotNullFilter = false;
    bool FCanEdit = false;
    bool FHaveRequired = false;
    bool FHaveDatesFields = false;
    bool FUseTime = false;
    QVariant FEntityID;
    QVariant FNewAsCopyEntityID;
    bool FAutoCommit = false;
    std::map<QString, QString> FRenamedTables;
};

// The grid of an entity's parameters: one row per value, grouped by table and category, values
// edited in place by their type.
class TframeEntityParams : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeEntityParams(QObject *AOwner = nullptr);
    ~TframeEntityParams() override;

    void Attach(TEntityParamsEditor *AEditor);
    TEntityParamsEditor *Editor() const { return FEditor; }
    bool Allow(TAllowVerb Verb) override;
    void CheckRequired();
    TGridVSTEditWrapper *EditWrapper() const;
    // The text of the value cell (the display rule).
    QString ValueDisplayText(TbuRecord ARow) const;
    // Whether a row shows under the hide-empty and period rules.
    bool RowVisible(TbuRecord ARow) const;

    TbvxAction *acHideEmpty = nullptr;
    TbvxAction *acActiveOnly = nullptr;
    QToolBar *tbPeriod = nullptr;
    QToolBar *tbRemark = nullptr;
    QLabel *tbliRemark = nullptr;
    TswTBPeriod *Period() const { return FPeriod; }

    void acNewAsCopyExecute();
    void acEditExecute();
    void acDeleteExecute();
    // The cell editor of the value: chosen by the row's value type (also for tests).
    void SetupValueEditor(TswVSTEditLink *Link, QWidget *&AEditor, TswCEPropertyKind &AKind);
    // The rows a list (U) or reference (L) parameter offers, with their key field; raises
    // "Ошибка инициализации списочного типа" for an unknown list type.
    std::unique_ptr<TbuDataContainer> ListChoices(TbuRecord ARow, TbuField *&AKeyField, bool &AMultiSelect);
    // The keys of the chosen rows joined by ";".
    static QString KeysText(TbuField *AKeyField, const std::vector<TbuRecord> &ARows);
    // The list picker: true and the new raw value when confirmed.
    bool PickListValue(TbuRecord ARow, QString &ARaw);
    // What the grid runs after a changed value: trims, asks the server for the display text and
    // fires the editor's events.
    void AfterValueEdit(TbuField *AField, TbuRecord ARow);

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoRefresh() override;

private:
    bool EditorBufferHasContacts() const;
    // The marks, colours and fonts of the rows (required star, validity, periods, links).
    void InstallPainting();

    TEntityParamsEditor *FEditor = nullptr;
    TswTBPeriod *FPeriod = nullptr;
    bool FCanSaveChecks = false;
};
