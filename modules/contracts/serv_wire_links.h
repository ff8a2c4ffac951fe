#pragma once
// The links between the services and the resources of one service group (service_client_wires):
// on the service card the group's resources linked to that service, on the resource card the
// group's services linked to that resource. Every listed object shows as at least one row; a
// checked row is a link, an unchecked one a candidate; one link may have several rows with
// successive periods. Changes stay in the frame until the card saves them inside its own
// transaction (SaveValues, SaveForIdList).

#include "ui/data_frame.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class QAction;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

enum TServiceClientWiresMode { scwmByService, scwmByWire };

class TframeServiceClientWires : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeServiceClientWires(QObject *AOwner = nullptr);
    ~TframeServiceClientWires() override;

    // One row of the frame: a link row (checked) or a candidate of a listed object.
    struct TRow
    {
        qint64 LinkId = 0;     // service_client_wire_id of a row read from the database, 0 for new
        qint64 ObjId = 0;      // wire_id (by service) or service_id (by resource)
        qint64 ParObjId = 0;   // parent resource of a dependent resource (by service)
        QString Name, Period;
        QDate SourceDt;        // begin of the listed object
        bool Checked = false;
        QVariant Qty;          // double, or null
        QDate BeginDt, EndDt;  // invalid: empty
    };

    // The group, the direction and the owner (service or resource id); before Open.
    void Preload(qint64 AServiceGroupId, TServiceClientWiresMode AMode, qint64 AID);
    // Writes the links of the owner (ToID above 0 replaces it): checked rows are inserted or
    // updated, unchecked rows read from the database deleted. Nothing when never loaded.
    void SaveValues(bool AutoCommit, qint64 ToID = 0);
    // The checked rows copied to every owner of the list (a card that created several owners).
    void SaveForIdList(const QList<qint64> &AIdList, bool AutoCommit);
    qint64 ID() const { return FID; }
    TServiceClientWiresMode Mode() const { return FMode; }
    int GetFrameVersion() override { return TswDataFrame::GetFrameVersion() + 1; }

    // The rows in display order (parents before their dependents).
    const QList<TRow> &Rows() const { return FRows; }
    // The selection, as row indexes.
    QList<int> SelectedRows() const;
    void SelectRows(const QList<int> &Rows);

    // The editing rules (what an edit of a cell does).
    void SetChecked(int Row, bool Checked);
    void SetQty(int Row, const QVariant &Qty);
    void SetBeginDt(int Row, const QDate &D);
    void SetEndDt(int Row, const QDate &D);

    // Actions on the selection; the Ask variants ask their value in the input dialog first.
    QAction *acCheck = nullptr, *acUncheck = nullptr, *acSetBeginDt = nullptr, *acSetEndDt = nullptr,
            *acSetQty = nullptr, *acNewAsCopy = nullptr, *acDelete = nullptr;
    void CheckSelected(bool Checked);
    void SetBeginDtSelected(const QDate &D);
    void SetEndDtSelected(const QDate &D);
    void SetQtySelected(const QVariant &Qty);
    // Adds the next period of the current link: a copy beginning the day after its end.
    void NewAsCopy();
    void DeleteCurrent();
    void UpdateActions();

    QTreeWidget *vstData = nullptr;
    QToolBar *tbData = nullptr;

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoDone() override;

private:
    void BuildUi();
    void Show();
    void ShowRow(int Row);
    int CurrentRow() const;
    int RowsOfObject(qint64 ObjId) const;
    void ItemChanged(QTreeWidgetItem *Item, int Column);
    void AskDate(bool Begin);
    void AskQty();
    void Write(const QList<TRow> &Rows, qint64 Owner, const QList<qint64> &Deleted, bool AutoCommit);

    qint64 FServiceGroupId = 0;
    TServiceClientWiresMode FMode = scwmByService;
    qint64 FID = 0;
    QList<TRow> FRows;
    QList<qint64> FLoadedLinkIds;
    QList<QTreeWidgetItem *> FItems;
    bool FShowing = false;
    bool FHasQty = true, FHasBeginDt = true;
};
