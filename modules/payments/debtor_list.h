#pragma once
// "Должники": the debtor list that the notification job works on, shared by bxPos and bxBilling.
// Every change it makes waits in the connection's transaction until OK or Apply.

#include "payments/debtor_dialogs.h"

#include <QString>

class QAction;
class QMenu;

// The folder that stands in for the telephony server (setting "debts_notify_spool_root").
QString DebtorsSpoolRoot();

class TframeJTClientDebts : public QWidget
{
    Q_OBJECT
public:
    explicit TframeJTClientDebts(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    ~TframeJTClientDebts() override;
    void Refresh();
    // As a dialog every change stays in one transaction: OK (after a warning when nothing is
    // marked) and Apply commit it, Cancel and any other close roll it back.
    void SetDialog();
    bool Modified() const { return FModified; }
    void Apply();
    void Ok();
    void Cancel();
    // What ends the dialog after OK or Cancel (by default the frame's window closes); a host
    // dialog closes itself with the answer.
    std::function<void(bool AOk)> OnEnd;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnApply = nullptr;
    // The debtor rows selected (in the detailed view: the debtors of the selected details).
    QList<qint64> SelectedIds() const;
    // The details selected in the detailed view (rows of debtors without details left out).
    QList<qint64> SelectedDetailIds() const;
    // "Детализировано": the debts per balance account and bill; marks, states and deletions then
    // work on the details alone.
    QCheckBox *chbDetails = nullptr;
    bool Detailed() const;
    void SetChecked(bool AChecked);
    // Group change of the selected rows through the dialog; tests may fill it before it runs.
    void GroupSettings();
    std::function<bool(TfrmJTClientDebtsGroupSettings &)> RunGroupDialog;
    // Places the calls of the marked debtors and reads the answers come back; the summary.
    QString SendNotification();
    QString ReadAnswers();
    // The list recalculated on the server for the period and the client filters (after the question).
    void Recreate();
    // The state "Уведомлен" of the selected rows set or taken back (after the question).
    void SetNotified(bool ANotified);
    void DeleteSelected();
    // Deletes the rows dated before the moment asked for.
    void Clear();
    // Rows made for the clients chosen, with the properties of the group dialog in create mode;
    // the summary shown.
    void NewDebtors();
    TDebtorRoutines::TClientFilter ClientFilter() const;
    // The dialogs of the actions; tests replace them. False: cancelled.
    std::function<bool(QList<qint64> &AClientIds)> ChooseClients;
    std::function<bool(QDateTime &AOnDate)> AskClearDate;

    // "Период задолженности:" with its ready-made periods; an empty editor leaves its end open.
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    class TswTBPeriod *FPeriod = nullptr;
    QComboBox *cbClientGroup = nullptr, *cmbClientForm = nullptr, *cbClientType = nullptr;
    // "Филиал\Реквизиты:": the branches chosen in its menu ("( все )" for none).
    QToolButton *btnCompanyInfoFilter = nullptr;
    void SetSelCompanyInfos(const QList<qint64> &AIds);
    QTableWidget *grid = nullptr;
    // The record editor of the current detail (detailed view, one detail selected); tests may
    // fill the editor before it runs.
    void EditDetail();
    std::function<bool(TfrmDebtDetailEditor &)> RunDetailEditor;
    QPushButton *acEdit = nullptr;
    // "Значение записи" of the current row (window modal, freed on close); null without one.
    QDialog *ShowRecord();
    QPushButton *acView = nullptr;
    QPushButton *acSetChecked = nullptr, *acResetChecked = nullptr, *acGroupSettings = nullptr, *acOptions = nullptr,
                *acSendNotification = nullptr, *acReadAnswers = nullptr, *acRecreate = nullptr, *acClear = nullptr,
                *acSetState = nullptr, *acResetState = nullptr, *acNew = nullptr, *acDelete = nullptr;
    TframeJtClientDebtsHistory *frameJtClientDebtsHistory = nullptr;
    // Shows or hides the panel "История по уведомлению".
    QPushButton *vtiHistory = nullptr;

private:
    void CurrentChanged();
    void UpdateActions();
    void UpdateCompanyInfoCaption();
    void MarkModified();
    void EndDialog(bool ACommit);
    void Finish(bool AOk);
    void closeEvent(QCloseEvent *AEvent) override;
    bool FDialog = false, FModified = false;
    TbuDBConnection *FDB;
    void FillGrid();
    void FillDetailsGrid();
    // The column layout of each view is kept on its own.
    void SaveGridLayout(bool ADetailed);
    void LoadGridLayout(bool ADetailed);
    QList<TDebtorRoutines::TDebtor> FRows;
    QList<TDebtorRoutines::TDebtDetail> FDetails;
    QList<qint64> FClientsList; // the clients chosen last time, offered again
    bool FDeletesOldRecords = false;
};

// "Список должников" (modal to the application while open).
QAction *AddDebtorListAction(QMenu *AMenu, QWidget *AMainWindow);
