#pragma once
// bxPos screens of debtors: the import of a debtor list, the imported files with their lines,
// the debtor list with its marks, group changes and notification history, the options of the
// notification job, and the journal of balance-account operations of all clients.

#include "payments/data/debtors.h"
#include "payments/data/debtors_notify.h"
#include "payments/data/journal_all_clients.h"

#include "imports/data/import_files.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QWidget;
class TbuDBConnection;

// The folder that stands in for the telephony server (setting "debts_notify_spool_root").
QString DebtorsSpoolRoot();

class TfrmImportClientDebts : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportClientDebts(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    void SetFileName(const QString &AFileName);
    QString FileName() const;
    // Reads the file with the chosen template into the preview; false with a message on failure.
    bool Preview();
    // Imports the file ("Импорт"); the file's id, 0 when nothing was imported (message shown).
    qint64 Import();
    qint64 FileId() const { return FFileId; }

    QLineEdit *edFileName = nullptr;
    QPushButton *btnSelectFile = nullptr, *btnImport = nullptr, *btnOk = nullptr;
    QComboBox *cmbTemplate = nullptr;
    QTableWidget *framePreview = nullptr;
    QCheckBox *chkGoToFile = nullptr, *chkAutoProcess = nullptr;

private:
    QList<QVariantMap> ReadLines(QByteArray &ABytes);
    TbuDBConnection *FDB;
    qint64 FFileId = 0;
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

    QCheckBox *chbAllFiles = nullptr;
    QWidget *tbPeriod = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *acProcess = nullptr, *acDelete = nullptr;
    TframeClientDebtsLines *frameClientDebtsLines = nullptr;

private:
    void RefreshLines();
    TbuDBConnection *FDB;
    QList<TDebtorRoutines::TFile> FFiles;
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

    QTableWidget *grid = nullptr;
    QPushButton *acProcess = nullptr;

private:
    TbuDBConnection *FDB;
    qint64 FFileId = 0;
    QList<TDebtorRoutines::TLine> FLines;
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
    TDebtorRoutines::TGroupChange Change() const;

    QCheckBox *chbType = nullptr, *chbDateFrom = nullptr, *chbDateOn = nullptr, *chbDateDisconnect = nullptr;
    QComboBox *cbType = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateOn = nullptr, *edDateDisconnect = nullptr;
    QWidget *pnlAdditional = nullptr;
    QCheckBox *chbResetPhones = nullptr, *chbResetMails = nullptr, *chbResetAddress = nullptr;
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

class TframeJTClientDebts : public QWidget
{
    Q_OBJECT
public:
    explicit TframeJTClientDebts(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    void Refresh();
    QList<qint64> SelectedIds() const;
    void SetChecked(bool AChecked);
    // Group change of the selected rows through the dialog; tests may fill it before it runs.
    void GroupSettings();
    std::function<bool(TfrmJTClientDebtsGroupSettings &)> RunGroupDialog;
    // Places the calls of the marked debtors and reads the answers come back; the summary.
    QString SendNotification();
    QString ReadAnswers();

    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *acSetChecked = nullptr, *acResetChecked = nullptr, *acGroupSettings = nullptr, *acOptions = nullptr,
                *acSendNotification = nullptr, *acReadAnswers = nullptr;
    TframeJtClientDebtsHistory *frameJtClientDebtsHistory = nullptr;

private:
    void CurrentChanged();
    TbuDBConnection *FDB;
    QList<TDebtorRoutines::TDebtor> FRows;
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

// The debtor commands of the main window's "Платежи" menu.
void BuildDebtorsMenu(QMenu *AMenu, QWidget *AMainWindow);
