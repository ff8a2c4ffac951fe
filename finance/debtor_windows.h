#pragma once
// bxPos screens of debtors: the import of a debtor list, the imported files with their lines,
// the debtor list with its marks, group changes and notification history, the options of the
// notification job, and the journal of balance-account operations of all clients.

#include "payments/data/debtors.h"
#include "payments/data/debtors_notify.h"
#include "payments/data/journal_all_clients.h"

#include "imports/data/import_files.h"
#include "imports/import_data_dialog.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QAction;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QWidget;
class TbuDBConnection;

// The folder that stands in for the telephony server (setting "debts_notify_spool_root").
QString DebtorsSpoolRoot();

// The debtor-list import: the generic import dialog over the lines of a debtor file. Only
// "Импорт" imports (the file record and its lines in one piece of work); OK keeps the two
// tick boxes for the next time and leaves it to the caller to process or open the file.
class TfrmImportClientDebts : public TfrmImportData
{
    Q_OBJECT
public:
    explicit TfrmImportClientDebts(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    // "Импорт": the file's id, 0 when nothing was imported (a message was shown).
    qint64 Import();
    // The file of the latest import in this dialog (0: none yet).
    qint64 FileId() const { return FFileId; }
    void done(int AResult) override;

    QPushButton *btnImport = nullptr;
    QCheckBox *chkGoToFile = nullptr, *chkAutoProcess = nullptr;

protected:
    void DoImport(QList<QVariantMap> &ARecords, bool AIsPreview) override;

private:
    qint64 FFileId = 0, FImportedNow = 0;
};

class TframeClientDebtsLines;

class TframeClientDebtsFiles : public QWidget
{
    Q_OBJECT
public:
    explicit TframeClientDebtsFiles(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    void Refresh();
    // Makes the file current (0: the actual one); false when it is not in the list.
    bool GoToFile(qint64 AFileId);
    qint64 CurrentFileId() const;
    void Process(); // the current file, after the question
    // "Значение записи" of the current file (window modal, freed on close); null without one.
    QDialog *ShowRecord();
    std::function<void(QDialog *)> OnRecordShown;

    QCheckBox *chbAllFiles = nullptr;
    QWidget *tbPeriod = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *acProcess = nullptr, *acDelete = nullptr, *acRecord = nullptr;
    TframeClientDebtsLines *frameClientDebtsLines = nullptr;

private:
    void RefreshLines();
    TbuDBConnection *FDB;
    QList<TDebtorRoutines::TFile> FFiles;
    QList<int> FRowFile; // per grid row the file's index, -1 for a state's heading row
};

class TframeClientDebtsLines : public QWidget
{
    Q_OBJECT
public:
    explicit TframeClientDebtsLines(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    void SetParentId(qint64 AFileId);
    void Refresh();
    void Clear();
    void Process(); // the selected lines (the current one when none), after the question
    std::function<void()> OnProcessed;
    // "Значение записи" of the current line; null without one.
    QDialog *ShowRecord();
    std::function<void(QDialog *)> OnRecordShown;
    // The current line corrected in its editor and written; the line stays current.
    void acEditExecute();
    // The editor of a line; tests replace it. False: cancelled.
    std::function<bool(TDebtorRoutines::TLine &ALine)> EditLine;

    QTableWidget *grid = nullptr;
    QPushButton *acProcess = nullptr, *acRecord = nullptr, *acEdit = nullptr;

private:
    // The line of a grid row; null for a heading row.
    const TDebtorRoutines::TLine *LineOfRow(int ARow) const;
    TbuDBConnection *FDB;
    qint64 FFileId = 0;
    QList<TDebtorRoutines::TLine> FLines;
    QList<int> FRowLine; // per grid row the line's index, -1 for a state's heading row
};

class TframeJtClientDebtsHistory : public QWidget
{
    Q_OBJECT
public:
    explicit TframeJtClientDebtsHistory(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    // The debtor whose client's history is shown (0: none; the list is emptied).
    void SetParent(qint64 ADebtsId, qint64 AClientId);
    void Refresh();
    const QList<TDebtorRoutines::THistoryRow> &Rows() const { return FRows; }
    // The editor of a manual row (state, description); tests replace it. False: cancelled.
    std::function<bool(int &AState, QString &ADescription)> EditRow;
    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();

    QTableWidget *grid = nullptr;
    QPushButton *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr;

private:
    void UpdateActions();
    TbuDBConnection *FDB;
    qint64 FDebtsId = 0, FClientId = 0;
    QList<TDebtorRoutines::THistoryRow> FRows;
};

class TfrmJTClientDebtsGroupSettings : public QDialog
{
    Q_OBJECT
public:
    enum TMode { cdgsmCreate = 0, cdgsmUpdate = 1 };
    explicit TfrmJTClientDebtsGroupSettings(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    void SetSettingMode(TMode AMode);
    TMode SettingMode() const { return FMode; }
    // What OK asks of the selected rows (update mode) or of the rows to make (create mode).
    TDebtorRoutines::TGroupChange Change() const;
    TDebtorRoutines::TCreate Create() const;

    QCheckBox *chbType = nullptr, *chbDateFrom = nullptr, *chbDateOn = nullptr, *chbDateDisconnect = nullptr;
    QComboBox *cbType = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateOn = nullptr, *edDateDisconnect = nullptr;
    QWidget *pnlAdditional = nullptr;
    QCheckBox *chbResetPhones = nullptr, *chbResetMails = nullptr, *chbResetDebt = nullptr, *chbResetAddress = nullptr;

private:
    TMode FMode = cdgsmUpdate;
    bool FDeletesOldRecords = false;
};

class TfrmJTClientDebtsOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmJTClientDebtsOptions(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    // The changes OK would save: columns to values (null: back to the default).
    QVariantMap Changes() const;
    // Saves; false with a message when a value does not fit its kind or the server refuses.
    bool Save();
    // The edit and the "По умолчанию" button of a call-file parameter.
    QLineEdit *CallEdit(const QString &AName) const;
    QToolButton *DefaultButton(const QString &AName) const;

    QTabWidget *PageControl = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateOn = nullptr;
    QComboBox *edCalcDebtMode = nullptr, *cbDefNotificType = nullptr, *cbBillDateConsMode = nullptr,
              *cbStartBillDebtDateConsMode = nullptr, *cbStartBillDebtDateMode = nullptr, *cbStartBillDebtDateCnsDiap = nullptr,
              *edJobCallsMode = nullptr, *edJobMailsMode = nullptr, *edMailContrTextFrom = nullptr, *edDebtConsMode = nullptr;
    QList<QCheckBox *> OptionBoxes; // bits 1 to 4 of calc_debt_options
    QPushButton *btnOk = nullptr;

private:
    void UpdateEnabled();
    TbuDBConnection *FDB;
    TDebtorRoutines::TOptions FOptions;
    QStringList FNames;
    QList<QLineEdit *> FEdits;
    QList<QToolButton *> FButtons;
    QStringList FTyped; // what the edit held before its button went down
};

// The record editor of one detail of a debtor: its balance account and bill (the client's own,
// the bills of the debtor's period), its debt and its notification text (empty: the mode's text,
// shown greyed).
class TfrmDebtDetailEditor : public QDialog
{
    Q_OBJECT
public:
    TfrmDebtDetailEditor(QWidget *AParent, const TDebtorRoutines::TDebtDetail &ADetail,
                         const QList<TDebtorRoutines::TDetailChoice> &AChoices, const QString &ADefaultText);
    qint64 AccountId() const;
    qint64 BillId() const;
    QString Debt() const;
    QString Text() const;

    QComboBox *cmbAccount = nullptr, *cmbBill = nullptr;
    QLineEdit *edDebt = nullptr;
    class QPlainTextEdit *edText = nullptr;
};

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

    QDateEdit *edFrom = nullptr, *edTo = nullptr;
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
    QPushButton *acSetChecked = nullptr, *acResetChecked = nullptr, *acGroupSettings = nullptr, *acOptions = nullptr,
                *acSendNotification = nullptr, *acReadAnswers = nullptr, *acRecreate = nullptr, *acClear = nullptr,
                *acSetState = nullptr, *acResetState = nullptr, *acNew = nullptr, *acDelete = nullptr;
    TframeJtClientDebtsHistory *frameJtClientDebtsHistory = nullptr;

private:
    void CurrentChanged();
    void UpdateActions();
    void UpdateCompanyInfoCaption();
    void MarkModified();
    void EndDialog(bool ACommit);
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

// Chooses clients (or balance accounts) by a part of their code or name; the ticked ones are kept
// across searches.
class TfrmChooseClients : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmChooseClients(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr, bool AAccounts = false);
    void Search();
    void SetChecked(const QList<qint64> &AIds) { FChecked = AIds; }
    QList<qint64> Checked() const { return FChecked; }

    QLineEdit *edSearch = nullptr;
    QTableWidget *grid = nullptr;

private:
    TbuDBConnection *FDB;
    bool FAccounts = false;
    QList<qint64> FChecked;
};

class TframeOpJopMan : public QWidget
{
    Q_OBJECT
public:
    explicit TframeOpJopMan(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    void Refresh();
    TJournalAllClients::TFilter Filter() const;
    QString GetCaption() const { return QStringLiteral("Журнал балансовых счетов всех клиентов"); }

    QComboBox *cmbClientGroup = nullptr, *cmbAccountCat = nullptr, *cmbAccountType = nullptr;
    QLabel *lblAccountType = nullptr, *lblInfo = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QTableWidget *grid = nullptr;

private:
    TbuDBConnection *FDB;
};

// The main window's debtor imports ("Импорт должников", "Импортированные должники...").
void BuildDebtorImportMenu(QMenu *AMenu, QWidget *AMainWindow);
// "Список должников" (modal to the application while open) and the journal of all clients.
QAction *AddDebtorListAction(QMenu *AMenu, QWidget *AMainWindow);
QAction *AddJournalAction(QMenu *AMenu, QWidget *AMainWindow);
