#pragma once
// The staff's working list of the VoIP operator's subscriber life cycle (TframeZntrsClients): the
// rows of a view mode, the steps on one subscriber or on the ticked ones, and the resources of the
// selected subscribers in the bottom panel.

#include "voip/data/subscriber_routines.h"
#include "ui/data_frame.h"

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QSplitter;
class QToolBar;
class QTreeWidget;
class TframeZntrsActualWires;

class TframeZntrsClients : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeZntrsClients(QObject *AOwner = nullptr);
    QString GetCaption() override;
    int ViewMode() const;
    void Reload();
    QList<const TSubscriberRow *> Selected() const;
    QList<const TSubscriberRow *> Ticked() const;
    const TSubscriberRow *Current() const;
    void UpdateActions();
    // "mark_wbd", "unmark_wbd", "mark_hbd" or "unmark_hbd" on the qualifying selected rows.
    void Mark(const QString &Action);
    void acWBDExecute();
    void acDelExecute();
    void acActivateAbonentExecute();
    void acRestoreClientExecute();
    void acGoToClientExecute();
    void acSwitchPaymentTypeExecute();
    // The date of a switch, asked with the prompt; tests replace it. False on Cancel.
    static std::function<bool(QWidget *, const QString &Prompt, QDate &Date)> &AskSwitchDate();
    // The resources page of the selected subscribers: shown, or closed when shown.
    void acWiresExecute();

    QToolBar *tbData = nullptr;
    QComboBox *cmbViewMode = nullptr;
    QLabel *liOnDate = nullptr;
    QDateEdit *edOnDate = nullptr;
    QCheckBox *chkIgnoreLimit = nullptr;
    QAction *acRefresh = nullptr, *acActivateAbonent = nullptr, *acRestoreClient = nullptr, *acWBD = nullptr,
            *acDel = nullptr, *acWires = nullptr, *acSwitchPaymentType = nullptr, *acGoToSG = nullptr, *acMarkForWBD = nullptr, *acCancelMarkWBD = nullptr,
            *acMarkForDel = nullptr, *acCancelMarkForDel = nullptr;
    QAction *acOnDateShown = nullptr, *acLabelShown = nullptr, *acLimitShown = nullptr;
    QTreeWidget *tvList = nullptr;
    QSplitter *SplitterBottom = nullptr;
    TframeZntrsActualWires *FWiresFrame = nullptr;

protected:
    void DoRefresh() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;

private:
    void ShowWiresOfSelection();
    QList<TSubscriberRow> FRows;
    bool FChecks = false;
    bool FWiresShown = false; // the resources page is open
};

void RegisterSubscriberClasses();
