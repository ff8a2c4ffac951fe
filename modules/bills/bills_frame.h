#pragma once
// The payment documents of a client (TframeBills), a client tab of the main window: the
// documents whose billing period meets the tab's period, the entries of the selected ones below
// them, and the operations "Выставить" (the making dialog TfrmMakeClientBills), secondary
// documents, re-issue, correction (storno and a new document), numbering with its options, the
// creation log, the sent and returned marks and delete. Re-issue, secondary documents and
// numbering act only on documents that are not cancelled. Each operation is one unit of work on
// the server; the list is read again after it, and the documents it made are selected.

#include "bills/data/bill_documents.h"
#include "bills/data/bill_operations.h"
#include "shell/client_frame.h"

#include "ui/data_frame.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QDateEdit;
class QDateTimeEdit;
class QListWidget;
class QTabWidget;
class QTableWidget;
class QToolBar;

// "Выставление счетов": document types, service groups, period, date of issue and options; on OK
// the documents are made (a calculation shows them and keeps nothing) and NewBillIds holds the
// ids of the documents made.
class TfrmMakeClientBills : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMakeClientBills(QWidget *Parent = nullptr);
    void Preload(qint64 AClientId, const QDate &APeriodFrom, const QDate &APeriodTo);
    // Runs the making with the controls' choices; throws when the server refuses.
    void Save();
    void done(int R) override;

    QList<qint64> NewBillIds;
    TBillDocuments::TMakeResult LastResult;
    // Shows the documents of a calculation (a page of HTML); tests replace it.
    std::function<void(const QString &Html)> ShowCalcResult;

    // The chosen service types ("Выбрать..." and "Очистить"); empty: every type.
    void SetServiceTypes(const QList<qint64> &AIds);
    QList<qint64> ServiceTypes() const { return FSrvTypes; }
    // The service-type chooser, replaced by tests: true on OK with the checked ids.
    std::function<bool(QList<qint64> &AIds)> PickServiceTypes;

    QDateTimeEdit *edCreate = nullptr;
    QDateEdit *edPeriodFrom = nullptr, *edPeriodTo = nullptr;
    QListWidget *vstDocs = nullptr, *lstServiceGroups = nullptr;
    QCheckBox *chbNumerate = nullptr, *cbCalcMode = nullptr;
    // Shown only where the installation lets the operator be chosen.
    QComboBox *cbOperator = nullptr, *cbBillGroup = nullptr;
    QWidget *pnlOperator = nullptr, *pnlServiceTypes = nullptr;
    QLabel *lblServiceTypes = nullptr;
    QPushButton *btnSelectST = nullptr, *btnClearST = nullptr;

private:
    qint64 FClientID = 0;
    QList<qint64> FSrvTypes;
};

// The page of made documents and their entries; every value escaped.
QString BillsToHtml(const TBillDocuments::TMakeResult &AResult);

class TframeBills : public TswDataFrame, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframeBills(QObject *AOwner = nullptr);

    // IClientFrame
    void AfterInit() override {}
    void UpdateClient(qint64 AClientID) override;
    void ConfigChanged() override {}

    qint64 ClientID() const { return FClientID; }
    void SetPeriod(const QDate &AFrom, const QDate &ATo);
    // Reads the documents again and selects those of AIds (the current selection when empty).
    void Reload(const QList<qint64> &ASelect = {});
    QList<qint64> SelectedIds() const;
    const QList<TBillDocuments::TBill> &Bills() const { return FBills; }
    void SelectIds(const QList<qint64> &AIds);

    // The selected documents, and those of them that are not cancelled (storned or storno): re-issue,
    // secondary documents and numbering act only on these.
    QList<TBillDocuments::TBill> SelectedBills() const;
    QList<qint64> ActiveIds() const;

    void acMakeExecute();
    void acRemakeExecute();
    void acMakeSecondaryDocsExecute();
    void acCorrectExecute();
    // "Провести коррекцию документа...": the selected document by the routine of its type.
    void acDoCorrectBillExecute();
    // The correction dialog, replaced by tests: true on OK (the correction done).
    std::function<bool(class TfrmCorrectBill &)> ShowCorrect;
    void acNumerateExecute();
    void acBillLogExecute();
    // Sets the mark on the selected documents, or takes it off when every one has it.
    void acMarkSentExecute();
    void acMarkReturnedExecute();
    void acDeleteExecute();

    // The pages of the creation log: per document its protocol and its page.
    struct TLogPage
    {
        QString Root, Protocol, Document;
    };
    QList<TLogPage> BillLogPages() const;

    // The dialogs, replaced by tests. ShowMake returns true on OK with the dialog's ids taken.
    std::function<bool(TfrmMakeClientBills &)> ShowMake;
    // The re-issue question: true to go on; AAllGroups true bills every group of the contract.
    std::function<bool(bool &AAllGroups)> AskRemake;
    std::function<bool(const QString &Question)> Confirm;
    // The numbering options (saved by the dialog); true on OK.
    std::function<bool()> AskNumerate;
    // The parameters of secondary documents; true on OK.
    std::function<bool(const QList<TBillEdit::TChoice> &ATypes, qint64 ASingleId, TBillOperations::TRefParams &AParams)>
        AskRefParams;
    // The date of a mark, proposed as given; true on OK.
    std::function<bool(const QString &ACaption, QDate &ADate)> AskMarkDate;
    // Shows the protocol of an operation and the creation log.
    std::function<void(const QList<TBillEdit::TLogRow> &ARows)> ShowProtocol;
    std::function<void(const QList<TLogPage> &APages)> ShowBillLog;

    // "Журнал операций...": the service operations of the selected documents, with no period.
    void acJoperExecute();
    std::function<void(const QList<qint64> &ABillIds)> ShowJournal;
    // The panel under the list: 0 the entries of the selected documents, 1 the documents related
    // to the current one (with exactly one selected), -1 hidden. Choosing the page shown closes it.
    void SetInfoPanelIndex(int AIndex);
    int InfoPanelIndex() const { return FInfoPanelIndex; }
    // Goes to the related document of the row when the list holds it; false (and a beep) when not.
    bool GoToRelated(int ARow);

    // The queued mailing and the export of the selected documents to stored files, supplied by the
    // module of document packs; each returns whether it did its work. Unset, the action is hidden.
    struct TOutputs
    {
        std::function<bool(QWidget *AOwner, const QList<qint64> &ABillIds)> SendBillsJT, MakeBillFiles;
        // The mailing at once; AMarked is told each document whose mail and mark were committed.
        std::function<bool(QWidget *AOwner, const QList<qint64> &ABillIds, const std::function<void(qint64)> &AMarked)>
            SendBills;
        // The documents through their templates as one pack, shown (APreview) or printed; true
        // when documents were marked printed.
        std::function<bool(QWidget *AOwner, const QList<qint64> &ABillIds, bool APreview)> PrintBills;
    };
    // "Предварительный просмотр" and "Отправить на печать" of the selected documents.
    void acPrintViewExecute(bool APreview);
    QAction *acView = nullptr, *acPrint = nullptr, *tbiPrintItem = nullptr;
    static TOutputs &Outputs();
    // "Рассылка документов": the selected documents mailed to their clients; the list is read
    // again with the documents the mailing marked sent.
    void acSendBillsExecute();
    QAction *acSendBills = nullptr;
    class QToolButton *tbiSendBills = nullptr;
    QAction *tbiSendBillsItem = nullptr;
    void acSendBillsJTExecute();
    void acMakeBillFilesExecute();
    QAction *acSendBillsJT = nullptr, *acMakeBillFiles = nullptr;

    QToolBar *tbActions = nullptr;
    class QToolButton *tbiCorrect = nullptr;
    QAction *acJoper = nullptr, *acBillEntries = nullptr, *acBillRefs = nullptr, *acHideInfoPanel = nullptr;
    QTabWidget *pcInfo = nullptr;
    QTableWidget *tvRefBills = nullptr;
    QAction *acMake = nullptr, *acMakeSecondaryDocs = nullptr, *acRemake = nullptr, *acCorrect = nullptr,
            *acNumerate = nullptr, *acBillLog = nullptr, *acMarkSent = nullptr, *acMarkReturned = nullptr,
            *acDelete = nullptr, *acRefresh = nullptr, *acDoCorrectBill = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QTableWidget *tvBills = nullptr, *tvEntries = nullptr;
    // The entries of the selected documents; tvEntries is its list.
    class TframeBillEntriesView *frEntries = nullptr;

protected:
    void DoRefresh() override;

private:
    void ShowEntries();
    void ShowRefBills();
    void UpdateInfoPanel();
    void UpdateActions();
    void MarkExecute(QAction *AAction, const QString &AStateCode);

    qint64 FClientID = 0;
    QList<TBillDocuments::TBill> FBills;
    QHash<qint64, QString> FCorrectMethods;
    int FInfoPanelIndex = 0;
};

void RegisterBillsClasses();
