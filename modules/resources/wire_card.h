#pragma once
// The card of a client resource: creates one or many resources of a service group (or free
// ones) from a list of names, or edits one resource. On OK it checks what was entered, tests
// the names against the resources in use in the database, and writes everything in one unit
// of work (its classifiers, custom parameters, links to services, locks and options included);
// a failure goes back to where the OK began and keeps the card open.

#include "resources/data/wire_card_routines.h"
#include "resources/data/wire_rows.h"

#include <QDialog>
#include <QFlags>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TbuDBConnection;
class TClassifierLinksEditor;
class TEntityParamsEditor;
class TframeChangeInfo;
class TframeClientWirePackOptions;
class TframeServiceClientWires;
class TframeSrvWireLockHistory;
class TframeWWWUsers;
class TfrmWirePayments;
class TswDateTimeEdit;

enum TCWResult { cwrEndDt = 0x1, cwrBeginDt = 0x2, cwrDefault = 0x4, cwrName = 0x8, cwrSource = 0x10 };
Q_DECLARE_FLAGS(TCWResults, TCWResult)
Q_DECLARE_OPERATORS_FOR_FLAGS(TCWResults)

enum TCWShowMode { cwDefault, cwAllWires };

class TfrmClientWire : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmClientWire(QWidget *Parent = nullptr);
    ~TfrmClientWire() override;

    // New resources: Preset carries the group (0 for free ones) and its client.
    void SetupInsert(TbuDBConnection *ADB, const TClientWireRow &Preset);
    // Editing one resource.
    void SetupEdit(TbuDBConnection *ADB, qint64 WireId);
    bool Inserting() const { return FInserting; }

    QString _WireTableName = QStringLiteral("client_wires");
    qint64 _ClientID = 0;
    QString _ServiceClass;
    QStringList _WireNames;
    bool _DisableDeps = false, _DisableAccount = false, _DisableAllWires = false;
    TCWShowMode ShowMode = cwDefault;
    QString CaptionSuffix;

    // Results.
    QList<qint64> NewWireIds;
    qint64 FirstRecord = 0;
    bool NotUniqFound = false;
    TCWResults Results;
    bool DepsModified = false;

    // The automatic re-billing check after changes; false cancels. Unset: the program's
    // (DefaultCheckClosedResources), none without one.
    std::function<bool(QWidget *Owner)> OnCheckClosedResources;
    static inline std::function<bool(QWidget *Owner)> DefaultCheckClosedResources;
    // The window that lists clashing resources; unset: the resource search window.
    std::function<void(QWidget *Owner, const QList<qint64> &Ids)> OnShowClashes;
    // The account chooser in the resource-account mode: Tag 0 starts from the client, 1 offers the
    // accounts of the resource's client only; true when AccountID became another account.
    // Unset: the chooser window.
    std::function<bool(QWidget *Owner, qint64 ClientID, qint64 &AccountID, int Tag)> OnSelectAccount;
    // "Выбрать..." (Tag 0) and "Выбрать из текущего..." (Tag 1).
    void SelectAccount(int Tag);
    // The payment onto the account: "Внести" shows the window, "Занести платеж" posts it.
    QLineEdit *edPayment = nullptr;
    QPushButton *btnAddPayment = nullptr;
    TfrmWirePayments *Payments() const { return FPayments; }
    void BAddPaymentClick();
    // False when nothing was posted (no amount, No to the question, a failure that was shown).
    bool acMakePaymentExecute();

    // The name checks of the record's subtype and type: the mask, else the IP or digits rule.
    void CheckWireName(const QString &Name) const;
    // -1 aborted, 0 unique, -2 clashes (their ids in FDupWiresID). Strict tests as the
    // database's own check does, whatever the state and the extension flag.
    int CheckUniqueness(const QStringList &Names, bool Strict = false);
    const QList<qint64> &DupWiresID() const { return FDupWiresID; }
    // Checks and saves; false keeps the card open (the message was shown).
    bool Save();
    void accept() override;
    void reject() override;

    // Controls.
    QTabWidget *PageControl = nullptr;
    QWidget *tsMain = nullptr, *tsDependedWires = nullptr, *tsAccount = nullptr, *tsParams = nullptr;
    // Pages over the program's data module (shown when the card works on its connection).
    QWidget *tsClassifiers = nullptr, *tsEntityParams = nullptr, *tsPinCardInfo = nullptr, *tsLocks = nullptr,
            *tsServiceClientWires = nullptr, *tsTarPackOptions = nullptr, *tsWwwUsers = nullptr, *tsHistory = nullptr,
            *tsParamsHistory = nullptr;
    QCheckBox *chbParamsToAll = nullptr;
    QLabel *lbExpiredPeriod = nullptr, *lbExpiredQty = nullptr;
    TframeSrvWireLockHistory *frameSrvWireLockHistory1 = nullptr;
    TframeServiceClientWires *frameServiceClientWires1 = nullptr;
    TframeClientWirePackOptions *frameClientWirePackOptions1 = nullptr;
    TframeWWWUsers *frameWWWUsers = nullptr;
    TClassifierLinksEditor *Classifier() const;
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    TframeChangeInfo *ParamsHistoryFrame() const { return FParamsHistory; }
    QComboBox *cbSource = nullptr, *cbWireType = nullptr, *cbWireSubType = nullptr, *cmbACLTemplate = nullptr,
              *cbState = nullptr, *cbWireOperator = nullptr, *cbManager = nullptr, *cbCurrency = nullptr,
              *cbCompany = nullptr, *cbCompanyInfo = nullptr;
    QWidget *pnlWireSubType = nullptr, *pnlACLTemplate = nullptr;
    TswDateTimeEdit *edBegin = nullptr, *edEnd = nullptr, *edHiddenUntil = nullptr;
    QLineEdit *edQty = nullptr, *edName = nullptr, *edWireParent = nullptr, *edDepsFilter = nullptr,
              *edJouRemark = nullptr, *edQtyUnits = nullptr, *edMaxSessions = nullptr;
    QCheckBox *cbNoExt = nullptr, *cbIsTransit = nullptr, *chbIsActive = nullptr, *cbWireIsBeautiful = nullptr,
              *cbxHiddenUntil = nullptr;
    QPlainTextEdit *memRemark = nullptr, *memNames = nullptr, *memFreeRemark = nullptr;
    QStackedWidget *nbNames = nullptr;
    QWidget *pgDefault = nullptr, *pgQuery = nullptr, *pgFree = nullptr;
    QLabel *lbFreeName = nullptr, *lbPrevWire = nullptr, *lbDependentsMode = nullptr, *lbAccClient = nullptr,
           *lbAccName = nullptr, *lbAccBalance = nullptr, *lbAccWires = nullptr;
    QPushButton *btnClearParent = nullptr, *btnClearHiddenUntil = nullptr, *btnSelPrevWire = nullptr,
                *btnDelPrevWire = nullptr, *btnByTemplate = nullptr, *btnHardw = nullptr, *btnClearNames = nullptr,
                *btnClearAccount = nullptr, *btnSelectAccount = nullptr, *btnSelectAccountCur = nullptr;
    QRadioButton *rbAccNone = nullptr, *rbAccOne = nullptr, *rbAccEach = nullptr;
    QTreeWidget *vstDeps = nullptr;

    // The name list tools and the inherited resource.
    void acByTemplateExecute();
    void acClearExecute();
    // The equipment poll of the chosen source and type; the ports picked go to the name list.
    void acHardwExecute();
    void acSelPrevWireExecute();
    void btnClearParentClick();
    // Checks the dependent node of this resource id (false when it is no candidate).
    bool CheckDependent(qint64 WireId, bool Checked);
    QList<qint64> DependentCandidates() const;
    // The dependent tree's filter text: hides the others in filter mode, finds the first match
    // in search mode; Next/Prev search on from the focused node (false when there is none).
    void ApplyDepsFilter();
    bool FindDependent(bool Forward);
    QComboBox *cbDepsMode = nullptr;
    // The controls' values into the record.
    void StoreControls();

private:
    void Setup();
    void BuildMain();
    void FillSources();
    void cbSourceChange();
    void cbWireTypeChange();
    void UpdateHardwAction();
    void FillStates();
    void FillCompanyInfo();
    void FillSubTypesAndTemplates();
    void UpdateHiddenUntil();
    void ShowPrevWire();
    void ShowAccount();
    void BuildDependents();
    bool RebillConfirmed();
    // The clashes found (FDupWiresID): the warning, and the list of them when asked for.
    void ShowClashes();
    void SaveNew(const QStringList &Names);
    void SaveEdited();
    void SaveDependents(qint64 ParentId, bool New);
    TWireCardRoutines Db() const;
    void BuildPages();
    void SetupPages();
    void PageControlChange();
    void CheckPages();
    void SavePages();

    TbuDBConnection *FDB = nullptr;
    bool FInserting = true, FOuterTransaction = false, FIsFreeWire = true, FHideUnactiveSource = false,
         FUseTime = false, FDepsBuilt = false, FSaving = false;
    TClientWireData FRecord, FOriginal;
    QString FValidWireTypes, FProtocol, FProtocolWireTypes, FServiceGroupWireTypes, FCurWireType;
    int FCanGenPincode = 0;
    QString F_New_JouRemark, F_New_AccMode, F_New_Currency, F_New_QtyUnits;
    qint64 F_New_MaxSessions = 1;
    qint64 FParWireId = 0;
    QSet<qint64> FDepsRows; // dependents that have a link row to this resource
    QList<qint64> FDupWiresID;
    QTimer *tmrDepsApplyFilter = nullptr;
    QFormLayout *FMainForm = nullptr;
    QHBoxLayout *FParentRow = nullptr;
    std::unique_ptr<TClassifierLinksEditor> FClassifier;
    TEntityParamsEditor *FEntityParams = nullptr;
    TframeChangeInfo *FHistory = nullptr, *FParamsHistory = nullptr;
    bool FPagesHere = false, FLocksOpened = false, FOptionsOpened = false;
    TfrmWirePayments *FPayments = nullptr;
};
