#pragma once
// The general list of resources over client_wires, independent of a client: all of them, their
// history, the free or busy ones as of a date, or those whose dates fall into a period,
// filtered by class, source, type, subtype and a name mask or numeric range. Embedded by the
// search window, shown as a picker of free resources, and carrying reservation, managers,
// creation, editing and deletion of resources.

#include "resources/data/wire_rows.h"
#include "resources/data/wires_list_routines.h"

#include "base/phisical_fields.h"

#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;
class TbuDataContainer;
class TbuField;
class TChildFieldsHelper;
class TswDateTimeEdit;

enum TClientWiresOption {
    cwoCanCreate = 0x1,
    cwoCanEdit = 0x2,
    cwoCanDelete = 0x4,
    cwoCanChangeFilter = 0x8,
    cwoCanChangeCustomParams = 0x10
};
Q_DECLARE_FLAGS(TClientWiresOptions, TClientWiresOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TClientWiresOptions)

class TframeClientWires : public QWidget
{
    Q_OBJECT
public:
    explicit TframeClientWires(QWidget *Parent = nullptr);
    ~TframeClientWires() override;

    // Before Open.
    void Init(TbuDBConnection *ADB);
    // Applies the options and refreshes when WireIDList is set.
    void LoadData();
    // The history pane and, with cwoCanChangeCustomParams, the chosen extra columns, under the
    // frame's section for this database (the destructor saves too).
    void SaveState();
    QString SectionName() const;
    // The extra columns of custom parameters and classifiers (none without the program's
    // containers).
    TChildFieldsHelper *ChildFields() const { return FChildFields.get(); }

    TClientWiresOptions CWOptions() const { return FCWOptions; }
    void SetCWOptions(TClientWiresOptions V);
    TClientWiresDisplayMode CWDisplayMode() const { return FDisplayMode; }
    void SetCWDisplayMode(TClientWiresDisplayMode V) { FDisplayMode = V; }
    TClientWiresPeriodKind PeriodKind() const { return FPeriodKind; }
    void SetPeriodKind(TClientWiresPeriodKind V) { FPeriodKind = V; }
    TClientWiresDisplayOptions DisplayOptions() const { return FDisplayOptions; }
    void SetDisplayOptions(TClientWiresDisplayOptions V) { FDisplayOptions = V; }
    // Invalid when the box is empty; an invalid value empties it.
    QDateTime BeginDt() const;
    void SetBeginDt(const QDateTime &V);
    QDateTime EndDt() const { return FEndDt; }
    void SetEndDt(const QDateTime &V) { FEndDt = V; }
    QString ServiceClass() const { return FServiceClass; }
    void SetServiceClass(const QString &V) { FServiceClass = V.trimmed(); }
    qint64 SourceID() const { return FSourceID; }
    void SetSourceID(qint64 V) { FSourceID = V; }
    QString WireType() const { return FWireType; }
    void SetWireType(const QString &V) { FWireType = V.trimmed(); }
    // nullopt: any subtype; 0: resources without a subtype; else the subtype id.
    std::optional<qint64> WireSubType() const { return FWireSubType; }
    void SetWireSubType(std::optional<qint64> V) { FWireSubType = V; }
    qint64 ReservedClientId() const { return FReservedClientId; }
    void SetReservedClientId(qint64 V);
    QString CustomCaption() const { return FCustomCaption; }
    void SetCustomCaption(const QString &V);
    // When set, the frame shows exactly these resources.
    std::optional<QList<qint64>> WireIDList() const { return FWireIDList; }
    void SetWireIDList(std::optional<QList<qint64>> V) { FWireIDList = std::move(V); }
    QString Mask() const;
    void SetMask(const QString &V);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool V) { FReadOnly = V; }
    bool OnlyReserved() const;
    void SetOnlyReserved(bool V);

    // The condition on client_wires cw / wire_types wt of the filters; ExtraTables receives the
    // tables it needs besides those two. Raises "Укажите дату" for a mode that needs the date.
    QString BuildFilterCondition(QString &ExtraTables) const;
    void Refresh();
    const QList<TClientWireRow> &Rows() const { return FRows; }
    // The selected rows, the focused one when none is selected.
    QList<TClientWireRow> SelectedRows() const;
    QList<qint64> SelWireIDList() const { return FSelWireIDList; }
    bool GoToID(qint64 WireId);
    // False in a read-only frame and for a "beautiful" resource of another manager without the
    // edit right on its field.
    bool CanChangeRecord(const TClientWireRow &R) const;

    // The client chooser and the staff chooser: the programs' own (the clients list's ChooseClient,
    // the staff picker) unless replaced; without one the action is not offered. Each returns the
    // chosen id, 0 when cancelled.
    static inline std::function<qint64(QWidget *Owner)> ChooseClient;
    static inline std::function<qint64(QWidget *Owner, qint64 Current)> ChooseManager;
    // The program's question whether to recount periodic charges after a deletion (Question is
    // its text): true when the user cancelled, and the deletion is rolled back. Unset: not asked.
    static inline std::function<bool(QWidget *Owner, const QString &Question)> RecountChargesCancelled;

    QToolBar *tbFilter = nullptr, *tbData = nullptr;
    QLineEdit *edMask = nullptr;
    TswDateTimeEdit *edDateTime = nullptr;
    QAction *tbiOnlyReserved = nullptr;
    QTreeWidget *vstData = nullptr, *vstHistory = nullptr;
    QSplitter *splHistory = nullptr;
    QLabel *lbCaption = nullptr;
    QAction *acRefresh = nullptr, *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acReserve = nullptr,
            *acClearReserve = nullptr, *acAssignManager = nullptr, *acClearManager = nullptr,
            *acShowHideHistory = nullptr, *acWireReserveHistory = nullptr, *acAddColumns = nullptr;

    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    // Sets reserved_client_id (0: clears it) on the permitted selected rows; raises for skipped ones.
    void SetReservation(const QList<TClientWireRow> &ARows, qint64 ClientId);
    void SetManager(const QList<TClientWireRow> &ARows, qint64 ManagerId);
    // The actions' steps (run by the actions; public for the tests).
    void UpdateActions();
    void acReserveExecute();
    void acClearReserveExecute();
    void acAssignManagerExecute();
    void acClearManagerExecute();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

signals:
    void SelectionChanged();
    void RowActivated();

private:
    void SelectionChange();
    QList<TClientWireRow> LoadRows(const QString &Condition, const QVariantList &Params);
    void ApplyExtraColumns();
    void FillTree();
    void ShowHistory();
    void ReselectAfter(const QList<qint64> &Ids);
    void SetWireColumn(const QList<TClientWireRow> &ARows, const char *Column, qint64 Id, const QString &SetFailure,
                       const QString &ClearFailure);
    bool HasFieldRight(const QString &Object, int Verb) const;
    void Guarded(const std::function<void()> &F);

    TbuDBConnection *FDB = nullptr;
    TClientWiresOptions FCWOptions;
    TClientWiresDisplayMode FDisplayMode = cwdAll;
    TClientWiresPeriodKind FPeriodKind = cwpkBeginDt;
    TClientWiresDisplayOptions FDisplayOptions;
    QDateTime FEndDt;
    QString FServiceClass, FWireType, FCustomCaption;
    qint64 FSourceID = 0, FReservedClientId = 0, FUserId = 0;
    std::optional<qint64> FWireSubType;
    std::optional<QList<qint64>> FWireIDList;
    QList<qint64> FSelWireIDList, FWireIDListReselect;
    QList<TClientWireRow> FRows;
    // The container that carries the extra columns' fields (a clone of the program's), and the
    // columns the rows were read with.
    std::unique_ptr<TbuDataContainer> FContainer;
    std::unique_ptr<TChildFieldsHelper> FChildFields;
    struct TExtraHeader
    {
        QString Name, Caption, Hint;
        bool RightAligned = false;
    };
    QList<TExtraHeader> FExtraHeaders;
    bool FReadOnly = false, FUseTime = false, FHasHiddenUntil = true;
};
