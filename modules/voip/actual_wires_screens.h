#pragma once
// The VoIP operator's actual resources by state (TframeZntrsActualWires), as a window of its own
// or as the resources page of its subscribers, and its service numbers with the account that
// confirms callers' numbers (TframeZntrsServiceWires).

#include "voip/data/actual_wires_routines.h"
#include "ui/data_frame.h"

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QToolBar;
class QTreeWidget;
class TbuDataContainer;
class TChildFieldsHelper;

// The extra columns of a VoIP resources list: a clone of the program's resources container
// holds their fields (nil when the program has none), the helper makes them on AAction.
struct TZntrsExtraColumns
{
    std::unique_ptr<TbuDataContainer> Container;
    std::unique_ptr<TChildFieldsHelper> Helper;

    TZntrsExtraColumns();
    ~TZntrsExtraColumns(); // the helper's fields live in the container: the helper goes first
    void Create(QObject *AOwner, QAction *AAction, std::function<void()> ARefresh, std::function<int()> ARowCount);
    // The chosen columns over the list's key column, parameters first.
    QList<TVoipExtraColumn> Items() const;
    // Shows the chosen columns after the list's first ABaseCount ones.
    void SetHeaders(QTreeWidget *ATree, int ABaseCount) const;
};

class TframeZntrsActualWires : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeZntrsActualWires(QObject *AOwner = nullptr);
    QString GetCaption() override;
    // Limits the list to these service groups for good (the subscribers' page).
    void SetServiceGroupIds(const QList<qint64> &AServiceGroupIds);
    // Resources just made: shown and selected at the next refresh, then forgotten.
    void SetNewWireIds(const QList<qint64> &Ids) { FNewWireIds = Ids; }
    int ViewMode() const;
    void Reload();
    QList<const TActualWire *> Selected() const;
    void UpdateActions();
    // New free resources through the resource card; they are shown and selected afterwards.
    void acNewExecute();
    // The resource card for new free resources; returns the ids it made (none on Cancel). Tests
    // replace it.
    static std::function<QList<qint64>(QWidget *)> &NewWiresCard();
    void acDeleteExecute();
    void acDisableExecute();
    void acGoToWireExecute();

    QToolBar *tbData = nullptr;
    QComboBox *cmbViewMode = nullptr;
    QAction *acNew = nullptr, *acDelete = nullptr, *acRefresh = nullptr, *acDisable = nullptr, *acGoToWire = nullptr,
            *acAddColumns = nullptr;
    QTreeWidget *tvList = nullptr;
    TChildFieldsHelper *ChildFields() const { return FChildFields.Helper.get(); }

protected:
    void DoInit() override;
    void DoRefresh() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;

private:
    TZntrsExtraColumns FChildFields;
    bool FFilterBySG = false;
    QList<qint64> FServiceGroupIds, FNewWireIds;
    QList<TActualWire> FRows;
};

class TframeZntrsServiceWires : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeZntrsServiceWires(QObject *AOwner = nullptr);
    QString GetCaption() override;
    void Reload();
    const TServiceWire *Current() const;
    void UpdateActions();
    void acIsDefForAniExecute();
    void acGoToWireExecute();

    QToolBar *tbData = nullptr;
    QAction *acOnlyActive = nullptr, *acRefresh = nullptr, *acGoToWire = nullptr, *acIsDefForAni = nullptr;
    QTreeWidget *tvList = nullptr;

protected:
    void DoRefresh() override;
    void DoLoadData() override;

private:
    QList<TServiceWire> FRows;
};

void RegisterActualWiresClasses();
