#pragma once
// Classifiers: one tree of labels attached to entities through a link table per entity kind.
// TClassifiersIterator walks the elements that apply to a kind (its link shortcut is not in the
// exclusion list of the element or of any ancestor); TframeClassifiers shows the tree as the
// classifier reference or as the check tree of one entity's links; TClassifierLinksEditor hosts
// that check tree on a card, checks required groups and saves the checks in the card's
// transaction.

#include "containers/data_container.h"
#include "ui/grid_frames.h"

#include <QPointer>

#include <functional>
#include <memory>

class QTabWidget;

class TClassifiersIterator
{
public:
    TClassifiersIterator() = delete;
    // Kind 0: an entity-kind row of _classifier_entities; 1: an element of classifiers.
    using TCallBack = std::function<void(int AKind, TbuRecord ARecord, bool &IterateChilds)>;

    static bool HasChilds(TbuRecord ARecord);
    // Whether the element (and all its ancestors) applies to the kind with that shortcut.
    static bool Applies(TbuRecord ARecord, const QString &LinkShortcut);
    static void IterateClassifiers(const QString &LinkShortcut, const TCallBack &CallBack);
    static void IterateEntities(const QString &EntityName, const TCallBack &CallBack, bool &IterateChilds);
};

class TClassifiersHelper
{
public:
    TClassifiersHelper() = delete;
    // Creates the choices (a clone of _classifiers_expanded, owned by the caller) on the first
    // call and rebuilds them whenever they are marked for refresh.
    static void ValidateChoices(TbuDataContainer *EntityContainer, std::unique_ptr<TbuDataContainer> &ChoicesContainer);
    // One row per classifier group that applies to a kind of the entity container's table.
    static void PrepareChoices(TbuDataContainer *EntityContainer, TbuDataContainer *ChoicesContainer);
};

enum TframeClassifiersMode { fmDefault, fmSelectParent, fmPreviewResult, fmEditLinks };

struct TEditLinksData
{
    TbuDataContainer *LinkContainer = nullptr;
    TbuField *LinkPK = nullptr;
    qint64 LinkID = 0;
    bool AutoCommit = false;
    QString EntityShortcut;
    bool SkipUseDisjoint = false;
};

class TframeClassifiers : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeClassifiers(QObject *AOwner = nullptr);
    ~TframeClassifiers() override;

    TframeClassifiersMode Mode() const { return FMode; }
    void PreInitForEditLinks(TEditLinksData *AData);
    qint64 CurrentId();
    // The rows of _classifier_entities that may link classifiers and whose link table is known.
    static std::unique_ptr<TbuRecordSet> GetAccessibleClassifiers();

    // Raises EFieldRequired 'Укажите "<group>"' for the first required group without a choice.
    void CheckRequired();
    void SaveChecks();
    void SaveChecksForIdList(const QList<qint64> &AIdList);
    // The ids of the checked elements that have a box.
    QList<qint64> CheckedClassifierIds();
    // Checks an element as the user does (the check rules run).
    void CheckClassifier(qint64 AId, bool AChecked = true);
    bool IsClassifierChecked(qint64 AId);
    // Whether the element shows in the tree (the binding of the kind applies).
    bool IsClassifierVisible(qint64 AId);
    int VisibleRootCount();

    TbvxAction *acNewAsChild = nullptr;
    TbvxAction *acClearChildChecks = nullptr;

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoRefresh() override;

private:
    PVirtualNode NodeOf(qint64 AId);
    qint64 IdOf(PVirtualNode N);
    TbuRecord RecordOf(PVirtualNode N);
    QString CurrentShortcuts() const;
    void ApplyVisibility();
    bool FilterChildren(PVirtualNode Parent, const QStringList &Shortcuts);
    void ApplyCheckTypes();
    void OnNodeChecked(PVirtualNode N, bool ApplyParents);
    void SetNodeChecked(PVirtualNode N, bool Checked);
    bool Satisfied(PVirtualNode N);
    void WalkRequired(PVirtualNode Parent);
    void acNewExecute(bool AsChild);
    void acEditExecute();
    void acDeleteExecute();

    TframeClassifiersMode FMode = fmDefault;
    TEditLinksData *FEditLinksData = nullptr;
    std::unique_ptr<TbuDataContainer> FLinkRows;
    bool FInRules = false;
};

class TClassifierLinksEditor
{
public:
    // The frame fills AParent; nil frame when classifiers are not available.
    TClassifierLinksEditor(QObject *AOwner, QWidget *AParent, const QString &ALinkTable, const QString &ALinkPK,
                           qint64 ALinkID, const QString &AEntityShortcut = QString(), bool ASkipUseDisjoint = false);
    ~TClassifierLinksEditor();

    static std::unique_ptr<TClassifierLinksEditor> CreateFrameForClient(QObject *AOwner, QWidget *AParent, qint64 ID);
    static std::unique_ptr<TClassifierLinksEditor> CreateFrameForContract(QObject *AOwner, QWidget *AParent, qint64 ID);
    static std::unique_ptr<TClassifierLinksEditor> CreateFrameForServiceGroup(QObject *AOwner, QWidget *AParent, qint64 ID);
    static std::unique_ptr<TClassifierLinksEditor> CreateFrameForClientWire(QObject *AOwner, QWidget *AParent, qint64 ID);
    static std::unique_ptr<TClassifierLinksEditor> CreateFrameForSource(QObject *AOwner, QWidget *AParent, qint64 ID);
    static std::unique_ptr<TClassifierLinksEditor> CreateFrameForTarPack(QObject *AOwner, QWidget *AParent, qint64 ID);
    static std::unique_ptr<TClassifierLinksEditor> CreateFrameForKnownBuilding(QObject *AOwner, QWidget *AParent, qint64 ID);
    static std::unique_ptr<TClassifierLinksEditor> CreateFrameForPaymentPlan(QObject *AOwner, QWidget *AParent, qint64 ID);
    static std::unique_ptr<TClassifierLinksEditor> CreateFrameForSignDoc(QObject *AOwner, QWidget *AParent, qint64 ID);
    static std::unique_ptr<TClassifierLinksEditor> CreateFrameForClassifierIncomp(QObject *AOwner, QWidget *AParent,
                                                                                  qint64 ID);
    // For the generated record editor: a tab "Классификатор" (tsClassifiers) on APageControl when
    // the container's entity kind links classifiers; nil otherwise.
    static std::unique_ptr<TClassifierLinksEditor> CreateForAutoEdit(QObject *AOwner, QTabWidget *APageControl,
                                                                     TbuDataContainer *AContainer, TbuRecord ARecord);

    // True when the tree shows a top-level node (callers show the tab then).
    bool Init();
    void Check();
    void Save(qint64 ALinkID, bool AAutoCommit);
    void SaveChecksForIdList(const QList<qint64> &AIdList, bool AAutoCommit);
    void Reload();
    TframeClassifiers *Frame() const { return FClassifierFrame; }
    TEditLinksData &EditLinksData() { return FEditLinksData; }
    QWidget *TabSheet() const { return FTab; }

    // The nil-safe forms cards call.
    static bool IsInitialized(TClassifierLinksEditor *E) { return E && E->FClassifierFrame; }
    static bool Init(TClassifierLinksEditor *E) { return E && E->Init(); }
    static void Check(TClassifierLinksEditor *E) { if (E) E->Check(); }
    static void Save(TClassifierLinksEditor *E, qint64 ALinkID, bool AAutoCommit) { if (E) E->Save(ALinkID, AAutoCommit); }
    static void SaveChecksForIdList(TClassifierLinksEditor *E, const QList<qint64> &L, bool AAutoCommit)
    {
        if (E)
            E->SaveChecksForIdList(L, AAutoCommit);
    }
    static void Reload(TClassifierLinksEditor *E) { if (E) E->Reload(); }

private:
    TClassifierLinksEditor() = default;
    void Setup(QObject *AOwner, QWidget *AParent);

    QPointer<TframeClassifiers> FClassifierFrame;
    TEditLinksData FEditLinksData;
    QPointer<QWidget> FTab;
};

// The link shortcut of a link table, from the kinds table; empty when none.
QString ClassifierShortcutOfLinkTable(const QString &ALinkTable);
