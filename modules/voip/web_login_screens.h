/*
 * Declares two frames that each keep the rows last read in FRows and show them in tvList. Reload
 * fills both, Current finds the record of the selected item, and the execute methods act on that
 * record and then reload.
 */
#pragma once
// The web registrations that wait for confirmation (TframeZntrsAutoregInProcess) and the logins
// in quarantine (TframeZntrsLoginQuarantine), each a window of its own.

#include "voip/data/web_login_routines.h"
#include "ui/data_frame.h"

class QAction;
class QToolBar;
class QTreeWidget;

class TframeZntrsAutoregInProcess : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeZntrsAutoregInProcess(QObject *AOwner = nullptr);
    QString GetCaption() override;
    void Reload();
    // The pointer goes into FRows and is valid until the next Reload; it is null when no row is
    // current.
    const TPendingReg *Current() const;
    void acDeleteExecute();

    QToolBar *tbData = nullptr;
    QAction *acDelete = nullptr, *acRefresh = nullptr;
    QTreeWidget *tvList = nullptr;

protected:
    void DoRefresh() override;
    void DoLoadData() override;

private:
    // Kept in the order of the items in tvList, since Current looks a row up by its position.
    QList<TPendingReg> FRows;
};

class TframeZntrsLoginQuarantine : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeZntrsLoginQuarantine(QObject *AOwner = nullptr);
    QString GetCaption() override;
    void Reload();
    const TQuarantineLogin *Current() const;
    void acDeleteExecute();
    void acRestoreClientExecute();

    QToolBar *tbData = nullptr;
    QAction *acDelete = nullptr, *acRefresh = nullptr, *acRestoreClient = nullptr;
    QTreeWidget *tvList = nullptr;

protected:
    void DoRefresh() override;
    void DoLoadData() override;

private:
    QList<TQuarantineLogin> FRows;
};

void RegisterWebLoginClasses();
