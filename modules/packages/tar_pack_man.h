#pragma once
// The tariff package manager: packages found by class, zone scheme, package group (with its
// subgroups), type, kind, name and service, listed under the tree of their package groups; on
// the right the contents of the current package or its users, each user a jump to the client.
// The same frame is the modal package chooser (what it lets through follows the chooser's
// mode). TfrmTarPack: the card of one package, new, a copy (its contents go along in the same
// piece of work), edited or viewed.

#include "packages/data/tar_pack_routines.h"
#include "packages/srv_group_packages.h"
#include "packages/tar_pack_contents.h"

#include "ui/data_frame.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
struct TGoToRec;
class TClassifierLinksEditor;
class TEntityParamsEditor;

class TframeTarPackMan : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeTarPackMan(QObject *AOwner = nullptr);

    QString GetCaption() override { return QStringLiteral("Тарификационные пакеты"); }

    // The filter controls and lists (tests drive them).
    QComboBox *ServiceClassCombo() const { return FClass; }
    QComboBox *ZoneGroupCombo() const { return FZone; }
    QComboBox *GroupCombo() const { return FGroup; }
    QComboBox *TypeCombo() const { return FType; }
    QComboBox *NameCombo() const { return FName; }
    QComboBox *ServiceCombo() const { return FService; }
    QAction *AutoRefreshAction() const { return acAutoRefresh; }
    QAction *UnionsAction() const { return acUnions; }
    QAction *PackagesAction() const { return acPackages; }
    QAction *OptionsAction() const { return acOptions; }
    QAction *HideObsoleteAction() const { return acHideObsolete; }
    // "Не очищать результат": kept for the toolbar's layout but hidden, since every search
    // replaces the list.
    QAction *NotClearResultAction() const { return acNotClearResult; }
    QSplitter *Splitter() const { return FSplitter; }
    QTreeWidget *List() const { return FList; }
    QTreeWidget *Users() const { return FUsers; }
    QTreeWidget *Details() const { return FDetails; }
    QLabel *StatusLabel() const { return FStatus; }

    // The filter of the controls, and the list reloaded with it ("Найти").
    TTarPackFilter Filter() const;
    void Find();
    // The package of the current row when exactly one is selected, else 0.
    qint64 TarPackId() const;
    bool TarPackIsUnion() const;
    bool TarPackIsOption() const;
    // Positions the list on the package (shown again when it is filtered out); false when gone.
    bool GoToTarPackId(qint64 ATarPackId, qint64 ATarPackDetId = 0);
    // 0 the plans ("Состав"), 1 the users ("Пользователи"), 2 the members of combined packages,
    // 3 the allowed options, 4 the subscriptions.
    void ShowDetail(int ADetail);
    TframeTarPackDets *DetailsFrame() const { return FDets; }
    TframeTarPackLinks *ContentsFrame() const { return FConts; }
    TframeTarPackLinks *OptionsFrame() const { return FOpts; }
    TframeTarPackAbons *AbonsFrame() const { return FAbons; }
    // The hooks the contents pages ask through (tests replace them).
    TTarPackContentHooks ContentHooks;
    int CurrentDetail() const;

    // As a chooser: what it is opened for; the locks of the mode are applied at once.
    void SetChooser(TSelTarPackRec *ARec);
    bool IsChooser() const { return FSel != nullptr; }
    bool CanChoice() const;

    // Record actions; each card passes AOnCard before it shows (tests drive them).
    using TCardHook = std::function<void(QDialog *)>;
    void NewPack(const TCardHook &AOnCard = {});
    void NewAsCopy(const TCardHook &AOnCard = {});
    void EditPack(const TCardHook &AOnCard = {});
    void ViewPack(const TCardHook &AOnCard = {});
    void DeletePack();
    // The users' jump: the client, then its service group or resource.
    void GoToUser();

    // The question (true = OK) and the error box of these actions; replaceable (tests).
    std::function<bool(const QString &)> Confirm;
    std::function<void(const QString &)> ErrorBox;
    std::function<void(const TGoToRec &)> OnGoTo;
    QString LastMessage() const { return FLastMessage; }
    // Emitted when the choice may have changed (the dialog's OK follows it).
    Q_SIGNAL void ChoiceChanged();

protected:
    void DoInit() override;
    void DoLoadData() override;
    // The filters, the text histories, the two checks and the splitter come back from the
    // frame's settings; a chooser's locks are applied over them.
    void DoLoadState() override;
    void DoSaveState() override;
    void showEvent(QShowEvent *Event) override;
    void DoRefresh() override { Find(); }

private:
    TSelTarPackRec *FSel = nullptr;
    QComboBox *FClass = nullptr, *FZone = nullptr, *FGroup = nullptr, *FType = nullptr, *FName = nullptr,
              *FService = nullptr;
    QList<QWidget *> FZoneControls, FGroupControls, FTypeControls;
    QAction *acAutoRefresh = nullptr, *acUnions = nullptr, *acPackages = nullptr, *acOptions = nullptr,
            *acHideObsolete = nullptr, *acFind = nullptr, *acNotClearResult = nullptr;
    QAction *acNew = nullptr, *acCopy = nullptr, *acEdit = nullptr, *acView = nullptr, *acDelete = nullptr,
            *acRefresh = nullptr, *acGoToUser = nullptr;
    QAction *acDetails = nullptr, *acUsers = nullptr, *acConts = nullptr, *acOpts = nullptr, *acAbons = nullptr;
    TframeTarPackDets *FDets = nullptr;
    TframeTarPackLinks *FConts = nullptr, *FOpts = nullptr;
    TframeTarPackAbons *FAbons = nullptr;
    QTreeWidget *FList = nullptr, *FUsers = nullptr, *FDetails = nullptr;
    QStackedWidget *FDetailStack = nullptr;
    QSplitter *FSplitter = nullptr;
    int FSplitterLeft = 0; // the stored width of the list, set once the splitter has its own
    bool FShown = false;   // before the first show the splitter's sizes mean nothing
    QLabel *FStatus = nullptr, *FDetailStatus = nullptr;
    QList<TTarPack> FPacks;
    bool FLoaded = false, FZonesShown = false;
    QString FLastMessage;
    qint64 FExtraPackId = 0; // shown by a go-to although the filter leaves it out

    void FillCombos();
    void ApplyLocks();
    void ApplySplitter();
    void RebuildList(qint64 AFocus);
    void RefreshDetail();
    void UpdateActions();
    void FilterChanged();
    const TTarPack *Current() const;
    void Report(const QString &AText);
    void OpenCard(int AMode, const TCardHook &AOnCard);
};

class TfrmTarPack : public QDialog
{
    Q_OBJECT
public:
    enum TMode { cmNew, cmCopy, cmEdit, cmView };
    // APack: the package (for a copy, the source).
    TfrmTarPack(QWidget *AParent, TMode AMode, const TTarPack &APack);
    ~TfrmTarPack() override;

    qint64 SavedId() const { return FSavedId; }
    QLineEdit *NameEdit() const { return FName; }
    QCheckBox *OptionBox() const { return FOption; }
    QCheckBox *UnionBox() const { return FUnion; }
    QComboBox *TypeCombo() const { return FType; }
    QComboBox *ZoneCombo() const { return FZone; }
    QComboBox *GroupCombo() const { return FGroup; }
    QLineEdit *DurationEdit() const { return FDuration; }
    QComboBox *DurationUnitCombo() const { return FDurationUnit; }
    QComboBox *StartRoundCombo() const { return FStartRound; }
    QPlainTextEdit *RemarkEdit() const { return FRemark; }
    QLabel *ErrorLabel() const { return FError; }
    QTabWidget *Pages() const { return FPages; }
    QWidget *ClassifierPage() const { return FClassifierPage; }
    QWidget *ParamsPage() const { return FParamsPage; }
    TClassifierLinksEditor *Classifier() const { return FClassifier.get(); }
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }
    // The next package (0: none), as the chooser's button sets it.
    void SetNextPackage(qint64 AId);
    qint64 NextPackage() const { return FNextId; }
    // What the card would save.
    TTarPack Values() const;
    void accept() override;

private:
    TMode FMode;
    TTarPack FPack;
    qint64 FSavedId = 0, FNextId = 0;
    QTabWidget *FPages = nullptr;
    QComboBox *FGroup = nullptr, *FZone = nullptr, *FType = nullptr, *FCompany = nullptr, *FBranch = nullptr,
              *FStartRound = nullptr, *FDurationUnit = nullptr, *FClass = nullptr;
    QLineEdit *FName = nullptr, *FDuration = nullptr, *FNext = nullptr;
    QToolButton *FNextButton = nullptr;
    QPlainTextEdit *FRemark = nullptr;
    QCheckBox *FObsolete = nullptr, *FOption = nullptr, *FUnion = nullptr;
    QLabel *FError = nullptr;
    QWidget *FClassifierPage = nullptr, *FParamsPage = nullptr;
    std::unique_ptr<TClassifierLinksEditor> FClassifier;
    TEntityParamsEditor *FEntityParams = nullptr;
    bool FZoneRequired = false;
    void CreateExtraPages();
    void FillBranches();
    void FlagsChanged();
};

// The manager as the modal package chooser (what SelectTarPack runs).
bool SelectTarPackWithManager(QWidget *AOwner, TSelTarPackRec &ARec);
// The manager window opened on a package (one window, reused).
void ShowTarPackManOn(QWidget *AOwner, qint64 ATarPackId, qint64 ATarPackDetId);
// Registers the manager and plugs it in as the package chooser.
void RegisterTarPackManClasses();
