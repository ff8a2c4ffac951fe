#pragma once
// bxPos screens of debtors: the import of a debtor list, the imported files with their lines, and
// the journal of balance-account operations of all clients. The debtor list itself and its
// dialogs are the payments module's (payments/debtor_list.h).

#include "payments/debtor_list.h"
#include "payments/data/journal_all_clients.h"

#include "imports/data/import_files.h"
#include "imports/import_data_dialog.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class TswTBPeriod;
class QLabel;
class QLineEdit;
class QAction;
class QMenu;
class QPushButton;
class QTableWidget;
class TbuDBConnection;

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
    ~TframeClientDebtsFiles() override;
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
    TswTBPeriod *FPeriod = nullptr;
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
// The journal of all clients.
QAction *AddJournalAction(QMenu *AMenu, QWidget *AMainWindow);
