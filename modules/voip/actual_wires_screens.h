#pragma once
// The VoIP operator's actual resources by state (TframeZntrsActualWires), as a window of its own
// or as the resources page of its subscribers, and its service numbers with the account that
// confirms callers' numbers (TframeZntrsServiceWires).

#include "voip/data/actual_wires_routines.h"
#include "ui/data_frame.h"

#include <functional>

class QAction;
class QComboBox;
class QToolBar;
class QTreeWidget;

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
    QAction *acNew = nullptr, *acDelete = nullptr, *acRefresh = nullptr, *acDisable = nullptr, *acGoToWire = nullptr;
    QTreeWidget *tvList = nullptr;

protected:
    void DoRefresh() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;

private:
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
