#pragma once
// The read-only histories of client resources: the log of bulk creation runs, the reservation
// history of chosen resources for clients, and the state log of one or all resources.

#include "shell/wire_history_grid.h"

#include "ui/data_frame.h"

#include <QList>

class TframeWireGenLog : public TRowsWindow
{
    Q_OBJECT
public:
    explicit TframeWireGenLog(QWidget *Parent = nullptr);
protected:
    void DoRefresh() override;
};

class TframeWireReserveHistory : public TRowsWindow
{
    Q_OBJECT
public:
    explicit TframeWireReserveHistory(QWidget *Parent = nullptr);
    QList<qint64> lstWireId() const { return FlstWireId; }
    // Copies the ids; grouping by resource follows from two or more ids.
    void SetlstWireId(const QList<qint64> &AIds);
    // Run against the database: false when the last refresh asked nothing (no ids).
    bool LastRefreshQueried() const { return FQueried; }
protected:
    void DoRefresh() override;
private:
    QList<qint64> FlstWireId;
    bool FQueried = false;
};


class TframeWireStateLog : public TRowsWindow
{
    Q_OBJECT
public:
    explicit TframeWireStateLog(QWidget *Parent = nullptr);
    int GetFrameVersion() const { return 2; }
    QString GetCaption() const;
    // The resource of the linked mode (0 or less: all resources).
    qint64 ParentId = 0;
    TFrameViewMode FrameViewMode() const { return FViewMode; }
    void SetFrameViewMode(TFrameViewMode AMode);
protected:
    void DoRefresh() override;
private:
    TFrameViewMode FViewMode = fvmDefault;
    bool FLoaded = false;
};

// The remark of a reservation change: "<old client> -> <new client>", "[не зарезервирован]" for
// no client.
QString ReserveRemark(const QString &AOldCode, const QString &ANewCode);

TframeWireGenLog *ShowWireGenLog(QWidget *AMainWindow, TbuDBConnection *ADB);
TframeWireStateLog *ShowWireStateLog(QWidget *AMainWindow, TbuDBConnection *ADB);
// The reservation history of the resources, modal over AParent.
void ShowWireReserveHistory(QWidget *AParent, TbuDBConnection *ADB, const QList<qint64> &AIds);
// The state log of one resource, modal over AParent.
void ShowWireStateLogOf(QWidget *AParent, TbuDBConnection *ADB, qint64 AWireId);
