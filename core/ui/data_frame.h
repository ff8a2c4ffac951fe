#pragma once
// The data frame: the base of every data view. A frame either fills a data form (it is hosted:
// the form created it and is its Framer) or sits inside another form or frame. Its lifecycle
// runs each step once per phase: Init once until Done, Open once until Close; a refresh or a
// positioning asked for while the data is not loaded waits for the next Open.
//
// Owner and parent: the owner (who drives the frame's automatic lifecycle and frees it) is given
// at construction and kept apart from the Qt parent, which only says where the frame shows.
//
// A pending positioning keeps key values, never a record pointer: the rows may be reloaded
// before it is performed.

#include "containers/container_types.h"
#include "containers/data_container.h"
#include "session/permissions.h"
#include "ui/base_forms.h"
#include "ui/status_bar.h"

#include <QPushButton>

#include <QFlags>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QIcon;
class QPushButton;
class TbuDataContainer;
class TbuDatabase;
class TbuField;
class TbuRecordSet;
class TbvxImageList;
class TbvxStatusBar;
class TswDataForm;
class TswDataFrame;

enum TswFrameOption { foSelectMode = 0x1, foReadOnly = 0x2 };
Q_DECLARE_FLAGS(TswFrameOptions, TswFrameOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TswFrameOptions)

enum TAutoOption { aoInit = 0x1, aoOpen = 0x2, aoClose = 0x4, aoDone = 0x8 };
Q_DECLARE_FLAGS(TAutoOptions, TAutoOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAutoOptions)

enum TFrameViewMode { fvmDefault, fvmLinked, fvmSelectToLink, fvmGoToRecord };

// Scoped: lmNone is also a login mode of the connection.
enum class TLocateMode { lmNone, lmLocate, lmGoTo };
enum TLocateType { ltRecord, ltID, ltPK, ltCustom };

// The pending positioning. A record given to Locate is kept as the values of its key fields
// (of all its data fields when the container has no key), so that a reload in between leaves
// nothing dangling.
struct TLocateData
{
    TLocateMode Mode = TLocateMode::lmNone;
    TLocateType Typ = ltRecord;
    // The identifier field of ltID by name; derived when empty.
    QString PK;
    // ";"-separated field names of ltRecord, ltPK (derived when empty) and ltCustom.
    QString Fields;
    QVariantList Values;
    qint64 ID = 0;
};

using TswFrameNotifyEvent = std::function<void(TswDataFrame *Sender)>;
using TswUpdateReportAction = std::function<void(QObject *Sender, qint32 ReportID, QAction *Action)>;

// Runs the lifecycle step on every frame owned by Owner that asks for it in its AutoOptions:
// aoInit and aoOpen in ownership order, aoClose and aoDone in reverse.
void RunAutoLifecycle(QObject *Owner, TAutoOption Step);
// The frames owned by Owner, in ownership (creation) order.
std::vector<TswDataFrame *> OwnedFrames(const QObject *Owner);

class TswDataFrame : public TBaseFrame
{
    Q_OBJECT
public:
    // AOwner drives and frees the frame; the frame shows inside AOwner when it is a widget,
    // until it is placed elsewhere.
    explicit TswDataFrame(QObject *AOwner);
    // The frame inside AParent, aligned to its whole client area, with [aoClose, aoDone].
    static void PlaceOn(TswDataFrame *Frame, QWidget *AParent);
    ~TswDataFrame() override;

    QObject *Owner() const { return FOwner; }

    // ---- lifecycle ----
    void Init() { Init(FOwner); }
    void Init(QObject *ASender);
    void Open() { Open(FOwner); }
    void Open(QObject *ASender);
    void Check(int AModalResult) { Check(FOwner, AModalResult); }
    void Check(QObject *ASender, int AModalResult);
    void Close() { Close(FOwner); }
    void Close(QObject *ASender);
    void Done() { Done(FOwner); }
    void Done(QObject *ASender);
    void Refresh();
    void Reopen();
    void RefreshByAction();
    void BeginUpdate() { ++FUpdateCounter; }
    void EndUpdate();
    int UpdateCounter() const { return FUpdateCounter; }
    void Apply();
    void DataModified(bool AValue);

    bool Initialized() const { return FInitialized; }
    bool DataLoaded() const { return FDataLoaded; }
    bool RefreshAfterOpen() const { return FRefreshAfterOpen; }
    void SetRefreshAfterOpen(bool V) { FRefreshAfterOpen = V; }
    bool AllowForceRefresh() const { return FAllowForceRefresh; }
    void SetAllowForceRefresh(bool V) { FAllowForceRefresh = V; }
    bool IsDataModified() const { return FDataModified; }
    bool ApplyOnlyIfModified() const { return FApplyOnlyIfModified; }
    void SetApplyOnlyIfModified(bool V) { FApplyOnlyIfModified = V; }
    QObject *Sender() const { return FSender; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int V) { FModalResult = V; }
    TAutoOptions AutoOptions() const { return FAutoOptions; }
    void SetAutoOptions(TAutoOptions V) { FAutoOptions = V; }
    bool OpenOnShow() const { return FOpenOnShow; }
    void SetOpenOnShow(bool V) { FOpenOnShow = V; }

    virtual bool CanApply() { return false; }
    virtual bool CanRefresh();
    void SetCanRefresh(bool V) { FCanRefresh = V; }

    // ---- options and the hosting form ----
    TswFrameOptions Options() const { return FOptions; }
    void SetOptions(TswFrameOptions V);
    bool SelectMode() const { return FOptions.testFlag(foSelectMode); }
    void SetSelectMode(bool V) { SetOptions(V ? FOptions | foSelectMode : FOptions & ~TswFrameOptions(foSelectMode)); }
    bool ReadOnly() const { return FOptions.testFlag(foReadOnly); }
    void SetReadOnly(bool V) { SetOptions(V ? FOptions | foReadOnly : FOptions & ~TswFrameOptions(foReadOnly)); }
    TswDataForm *Framer() const;
    void SetFramer(TswDataForm *AForm);
    bool IsHosted() const { return !FFramer.isNull(); }
    QPushButton *OkButton() const { return FOkButton; }
    QPushButton *CancelButton() const { return FCancelButton; }
    QPushButton *ApplyButton() const { return FApplyButton; }
    void SetDialogButtonControls(QPushButton *Ok, QPushButton *Cancel, QPushButton *ApplyBtn);
    TbvxStatusBar *StatusBar() const { return FStatusBar; }
    void SetStatusBar(TbvxStatusBar *V) { FStatusBar = V; }

    const QString &FramerCaption() const { return FFramerCaption; }
    void SetFramerCaption(const QString &V);
    virtual QString GetCaption();
    virtual QIcon GetIcon();
    virtual void GetSimpleInfo(QString &ACaption, QString &AHint);
    virtual int GetFrameVersion() { return 0; }
    void RefreshFramerCaption();
    void RefreshFramerIcon();
    qint32 ImageIndex() const { return FImageIndex; }
    void SetImageIndex(qint32 V);
    TbvxImageList *Images() const { return FImages; }
    void SetImages(TbvxImageList *V);

    TFrameViewMode FrameViewMode() const { return FFrameViewMode; }
    virtual void SetFrameViewMode(TFrameViewMode V);

    // ---- naming and saved state ----
    QString RegName();
    void SetRegName(const QString &V);
    QString SectionName() const override;
    // Forgets the cached section name (after a rename or a move to another form).
    void ForgetSectionName() { FSectionName.clear(); }
    void GlobalSaveState(const QString &Section);
    void GlobalLoadState(const QString &Section);

    void Localize();
    // The program's localisable text (ui/res_strings.h); the default when none is stored. The
    // two-argument form looks in the frame's own section (its component name).
    QString ResGet(const QString &SectionName, const QString &StringID, const QString &DefaultValue) const;
    QString ResGet(const QString &StringID, const QString &DefaultValue) const;
    QString ResSectionName() const;

    // Objects freed at Done.
    template <class T>
    T *AutoFree(std::unique_ptr<T> AObject)
    {
        T *raw = AObject.get();
        FAutoFreeObjects.push_back(std::shared_ptr<void>(std::move(AObject)));
        return raw;
    }
    int AutoFreeCount() const { return int(FAutoFreeObjects.size()); }

    // ---- data side ----
    virtual TbuDataContainer *Container() const;
    virtual void SetContainer(TbuDataContainer *AContainer);
    virtual TbuRecordSet *Records() const;
    virtual void SetRecords(TbuRecordSet *ARecords);
    bool AutoFreeContainer() const { return FAutoFreeContainer; }
    void SetAutoFreeContainer(bool V) { FAutoFreeContainer = V; }
    bool AutoFreeRecords() const { return FAutoFreeRecords; }
    void SetAutoFreeRecords(bool V) { FAutoFreeRecords = V; }
    // Hands over a container the frame then owns.
    void SetOwnContainer(std::unique_ptr<TbuDataContainer> AContainer);
    void SetContainerAsClone(TbuDataContainer *ASourceContainer, const QString &Prefix = QString(),
                             const QString &Suffix = QString(), TbuContainerCloneOptions ACloneOptions = {},
                             const QString &ExcludeFieldNames = QString());
    void SetRecordsFilter(std::function<bool(TbuRecord)> OnAccept);
    void SetRecordsFilter(const QString &FilterFields, const QVariantList &Values,
                          std::function<bool(TbuRecord)> OnAccept = {});
    void SetRecordsFilter(TbuField *AField, const QVariant &AValue, std::function<bool(TbuRecord)> OnAccept = {});
    const QString &Context() const { return FContext; }
    void SetContext(const QString &V) { FContext = V; }

    TbuRecord CurrentRecord() { return DoGetCurrentRecord(); }
    void SetCurrentRecord(TbuRecord ARecord);
    const std::vector<TbuRecord> &SelectedRecords();
    void SetSelectedRecords(const std::vector<TbuRecord> &ARecords);

    void Locate(TbuRecord ARecord);
    void Locate(qint64 AID);
    void Locate(const QVariantList &PKValues);
    void Locate(const QString &AFields, const QVariantList &AValues);
    void Locate(TbuField *AField, const QVariant &AValue);
    void GoToID(qint64 AID);
    void GoToPK(const QVariantList &PKValues);
    const TLocateData &LocateData() const { return FLocateData; }

    // ---- rights ----
    virtual bool Allow(TAllowVerb Verb);
    virtual bool CanNew() { return Allow(avNew); }
    virtual bool CanView(TbuRecord) { return Allow(avView); }
    virtual bool CanEdit(TbuRecord ARecord);
    virtual bool CanDelete(TbuRecord ARecord);
    virtual bool CanChoice(TbuRecord) { return true; }

    // ---- report actions ----
    void RefreshReports() { DoRefreshReports(); }
    virtual void DoUpdateReportAction(QAction *Action);
    virtual void DoExecuteReportAction(QAction *Action);
    // The report data module's context report (plugged in by the reports layer).
    static std::function<void(TswDataFrame *Frame, qint32 ReportID)> &ShowContextReport();
    // Fills the report menu of a frame without a handler of its own (plugged in by the reports layer).
    static std::function<void(TswDataFrame *Frame)> &AutoBuildReportsMenu();

    // ---- events ----
    TswFrameNotifyEvent OnSetDialog, OnSetOptions, OnInit, OnDone, OnLoadData, OnCheckData, OnSaveData, OnLoadState,
        OnSaveState, OnChange, OnApply, OnCanRefresh, OnRefresh, OnRefreshReports, OnLocalize;
    TswUpdateReportAction OnUpdateReportAction, OnExecuteReportAction;
    std::function<void(TswDataFrame *Sender, QVariantMap &Params)> OnPrepareReportParams;

protected:
    virtual void DoSetDialog() { Fire(OnSetDialog); }
    virtual void DoSetOptions() { Fire(OnSetOptions); }
    virtual void DoLocalize() { Fire(OnLocalize); }
    virtual void DoInit() { Fire(OnInit); }
    virtual void DoDone() { Fire(OnDone); }
    virtual void DoLoadData() { Fire(OnLoadData); }
    virtual void DoCheckData() { Fire(OnCheckData); }
    virtual void DoSaveData() { Fire(OnSaveData); }
    virtual void DoLoadState() { Fire(OnLoadState); }
    virtual void DoSaveState() { Fire(OnSaveState); }
    virtual void DoApply() { Fire(OnApply); }
    virtual void DoRefresh() { Fire(OnRefresh); }
    virtual void DoRefreshReports()
    {
        if (OnRefreshReports)
            Fire(OnRefreshReports);
        else if (AutoBuildReportsMenu())
            AutoBuildReportsMenu()(this);
    }
    virtual TbuRecord DoGetCurrentRecord() { return nullptr; }
    virtual void DoSetCurrentRecord(TbuRecord) {}
    virtual void DoGetSelectedRecords(std::vector<TbuRecord> &) {}
    virtual void DoSetSelectedRecords(const std::vector<TbuRecord> &) {}
    virtual void FrameViewModeChanged() {}
    // Loads from the database the rows the pending request names.
    virtual void ReselectLocateRecords();

    void showEvent(QShowEvent *Event) override;

private:
    void Fire(const TswFrameNotifyEvent &E)
    {
        if (E)
            E(this);
    }
    void CheckFrameVersion();
    void PerformLocate();
    void RequestLocate(TLocateMode Mode, TLocateType Typ);
    TbuRecord FindLocated(TbuRecordSet *Set, TbuDataContainer *AContainer);
    void ResolveLocateKey();
    void ReleaseData();

    QPointer<QObject> FOwner;
    quint64 FOwnOrder;
    bool FInitialized = false;
    bool FDataLoaded = false;
    bool FRefreshAfterOpen = false;
    bool FAllowForceRefresh = false;
    int FUpdateCounter = 0;
    QPointer<QPushButton> FOkButton, FCancelButton, FApplyButton;
    QPointer<TbvxStatusBar> FStatusBar;
    bool FDataModified = false;
    bool FApplyOnlyIfModified = true;
    QString FRegName;
    mutable QString FSectionName;
    TAutoOptions FAutoOptions;
    bool FOpenOnShow = false;
    TFrameViewMode FFrameViewMode = fvmDefault;
    qint32 FImageIndex = -1;
    TbvxImageList *FImages = nullptr;
    bool FCanRefresh = false;
    QPointer<TswDataForm> FFramer;
    QPointer<QObject> FSender;
    int FModalResult = mrNone;
    TswFrameOptions FOptions;
    std::vector<std::shared_ptr<void>> FAutoFreeObjects;
    TbuDataContainer *FContainer = nullptr;
    TbuRecordSet *FRecords = nullptr;
    bool FAutoFreeContainer = false;
    bool FAutoFreeRecords = false;
    QString FContext;
    std::unique_ptr<std::vector<TbuRecord>> FSelectedRecords;
    TLocateData FLocateData;
    QString FFramerCaption;

    friend std::vector<TswDataFrame *> OwnedFrames(const QObject *Owner);
};

// Frames driven through the lifecycle together.
class TswDataFrameList
{
public:
    TswDataFrameList() = default;
    ~TswDataFrameList();
    TswDataFrameList(const TswDataFrameList &) = delete;
    TswDataFrameList &operator=(const TswDataFrameList &) = delete;

    int Add(TswDataFrame *Frame);
    int Count() const { return int(FItems.size()); }
    TswDataFrame *Items(int Index) const { return FItems.at(size_t(Index)); }
    bool ReadOnly(int Index) const { return Items(Index)->ReadOnly(); }
    void SetReadOnly(int Index, bool V) { Items(Index)->SetReadOnly(V); }
    bool AllReadOnly() const;
    void SetAllReadOnly(bool V);
    bool AutoFreeFrames() const { return FAutoFreeFrames; }
    void SetAutoFreeFrames(bool V) { FAutoFreeFrames = V; }
    TswDataFrame *FindFrameByClass(const QMetaObject &Class) const;
    void InitAll(QObject *Sender);
    void OpenAll(QObject *Sender);
    void RefreshAll();
    void CheckAll(QObject *Sender, int ModalResult);
    void CloseAll(QObject *Sender);
    void DoneAll(QObject *Sender);
    void FreeAll();
    bool IsModified() const;

private:
    std::vector<QPointer<TswDataFrame>> FLive;
    std::vector<TswDataFrame *> FItems;
    bool FAutoFreeFrames = false;
    void Prune();
};

enum TContainerType { ctCustom, ctReference, ctClone, ctQuery };

// Names a container for a form: the database's own (ctReference), a private clone (ctClone) or
// a new empty one (ctQuery).
class TswDataHelper : public QObject
{
    Q_OBJECT
public:
    explicit TswDataHelper(QObject *AOwner = nullptr);
    ~TswDataHelper() override;

    const QString &ContainerName() const { return FContainerName; }
    void SetContainerName(const QString &V) { FContainerName = V; }
    TContainerType ContainerType() const { return FContainerType; }
    void SetContainerType(TContainerType V);
    TbuDatabase *DataBase();
    void SetDataBase(TbuDatabase *V);
    // Created on first read unless ctCustom; an unknown name raises the database's error.
    TbuDataContainer *Container();
    void SetContainer(TbuDataContainer *V);
    void Assign(const TswDataHelper &Source) { FContainerName = Source.FContainerName; }

private:
    void Release();

    QString FContainerName;
    TContainerType FContainerType = ctCustom;
    TbuDatabase *FDataBase = nullptr;
    TbuDataContainer *FContainer = nullptr;
    std::unique_ptr<TbuDataContainer> FOwned;
};
