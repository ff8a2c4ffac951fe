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
class QStackedWidget;
class QTabBar;
class QToolBar;
class QTreeWidget;
class TframeZntrsActualWires;

// The services of the selected subscribers' service groups, in force now.
class TframeZntrsClientServices : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeZntrsClientServices(QObject *AOwner = nullptr);
    QString GetCaption() override;
    // Limits the list to the groups (none: an empty list) and reloads it.
    void SetServiceGroupIds(const QList<qint64> &AServiceGroupIds);
    void Reload();
    const QList<TClientService> &Rows() const { return FRows; }

    QToolBar *tbData = nullptr;
    QAction *acRefresh = nullptr;
    QTreeWidget *tvList = nullptr;

protected:
    void DoRefresh() override;

private:
    bool FFilterBySG = false;
    QList<qint64> FServiceGroupIds;
    QList<TClientService> FRows;
};

class TframeZntrsClients : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeZntrsClients(QObject *AOwner = nullptr);
    QString GetCaption() override;
    int ViewMode() const;
    // The column of the client's name, which carries the tick marks.
    static int NameColumn();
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
    // The bottom panel: -1 closed, 0 services, 1 resources; choosing the page shown closes it.
    void SetBottomPanel(int ATag);
    int BottomPanelIndex() const { return FBottomPanelIndex; }
    void acWiresExecute();
    void acServicesExecute();
    // "Добавить городской/8800 номер...": a free number chosen, the charge asked, the number given.
    void acAddPhoneExecute();
    // "Удалить окончательно" of the current deleted client; its row leaves the list at once.
    void acForceDeleteClientExecute();
    // The number chosen from the free ones; tests replace it. 0: nothing chosen.
    static std::function<qint64(QWidget *, const QList<TAvailWire> &)> &ChooseWire();

    QToolBar *tbData = nullptr;
    QComboBox *cmbViewMode = nullptr;
    QLabel *liOnDate = nullptr;
    QDateEdit *edOnDate = nullptr;
    QCheckBox *chkIgnoreLimit = nullptr;
    QAction *acRefresh = nullptr, *acActivateAbonent = nullptr, *acRestoreClient = nullptr, *acWBD = nullptr,
            *acDel = nullptr, *acWires = nullptr, *acSwitchPaymentType = nullptr, *acGoToSG = nullptr, *acMarkForWBD = nullptr, *acCancelMarkWBD = nullptr,
            *acMarkForDel = nullptr, *acCancelMarkForDel = nullptr, *acServices = nullptr, *acCloseBottomPanel = nullptr,
            *acAddPhone = nullptr, *acForceDeleteClient = nullptr;
    QAction *acOnDateShown = nullptr, *acLabelShown = nullptr, *acLimitShown = nullptr;
    QTreeWidget *tvList = nullptr;
    QSplitter *SplitterBottom = nullptr;
    QWidget *BottomPanel = nullptr;
    QTabBar *tabBottom = nullptr;
    QStackedWidget *pgBottom = nullptr;
    TframeZntrsActualWires *FWiresFrame = nullptr;
    TframeZntrsClientServices *FServicesFrame = nullptr;

protected:
    void DoRefresh() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;

private:
    void ShowPageOfSelection();
    QList<qint64> SelectedGroups() const;
    void FillRows();
    QList<TSubscriberRow> FRows;
    bool FChecks = false;
    int FBottomPanelIndex = -1;
};

void RegisterSubscriberClasses();
