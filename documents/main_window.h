#pragma once
// The main window of bxBill: the document search on the left (with "Не очищать результат" and
// "Обновить" under it) and the document list with its information panel on the right.

#include "bills/data/bill_actions.h"
#include "bills/data/bill_edit.h"
#include "bills/data/bill_operations.h"
#include "docoutput/data/table_writers.h"
#include "billpacks/data/bill_pack_data.h"

#include "ui/data_form.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QMenu;
class QDialog;
class QLineEdit;
class QPushButton;
class QSplitter;
class QSystemTrayIcon;
class TChildFieldsHelper;
class TframeBillsList;
class TframeBillsSearchParams;

class TfrmMain : public TswDataFormStatus
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *AOwner = nullptr);
    ~TfrmMain() override;

    // Searches with the panel's choice, appending when "Не очищать результат" is checked. The
    // number of documents found.
    int ReselectBills();
    // Reads the options of section "setup" that the list follows.
    void ApplySettings();
    // The settings dialog; true after OK.
    bool Setup();

    QWidget *pnlSearchParams = nullptr;
    TframeBillsSearchParams *frameBillsSearchParams = nullptr;
    TframeBillsList *frameBills = nullptr;
    QCheckBox *chkAppendResult = nullptr;
    QPushButton *btnRefresh = nullptr;
    QSplitter *swSplitter = nullptr;
    QMenu *tbiRun = nullptr;
    QAction *acRefresh = nullptr, *acAppendResult = nullptr, *acShowQuery = nullptr, *acResetFilter = nullptr,
            *acSetup = nullptr, *acMinimizeToTray = nullptr, *acReferences = nullptr, *acNumerators = nullptr, *acReportParams = nullptr, *miAbout = nullptr, *TBXItem12 = nullptr,
            *miShowDatabase = nullptr;
    QMenu *N5 = nullptr; // "Справочники"
    // The extra columns of the list ("Дополнительные столбцы..."); a change requeries the list
    // once, after the event that made it (the posted message WM_USER + 1).
    QAction *acAddColumns = nullptr;
    TChildFieldsHelper *ChildFields() const { return FChildFields.get(); }
    static constexpr int WM_REQUERY = 1025;
    QSystemTrayIcon *TrayIcon = nullptr;
    void miAboutClick();
    // The work date in the status bar's panel 3; a click on it asks for another.
    void UpdateWorkDate();
    void BuildStatusBar();
    // The report menus: the program's, the list's ("bills") and the export menu's ("$export").
    QMenu *smiReports = nullptr, *smiBillsReports = nullptr, *tbxsExportDocsReports = nullptr;
    // What a report of the list gets: the documents shown ("Bills") and the chosen ones
    // ("SelectedBills", also in bills_tmp); an export report also the search's document types.
    void PrepareBillsReport(class TrEngine &AEngine, bool AExport);

    // "Экспорт по форматам выгрузки": a submenu per format with its operators. Only formats the
    // program can export get items; an item asks, then exports the chosen documents.
    QMenu *tbxExportOperFormats = nullptr;
    void RebuildOperFormatsMenu();
    // Throws "Нет выбранных документов" when nothing is chosen; false when the user declined.
    bool ExportForOperator(int ANum, const QString &AOperCode, const QString &AFormatCode, const QString &AFormatName);
    // The partner export of a format's number; while unset the items are shown disabled.
    std::function<bool(int ANum, const QList<qint64> &AIds, const QString &AOperCode, const QString &AFormatCode)>
        ExportForFormat;

    // The document commands.
    bool acNewBillExecute();
    bool acEditBillExecute();
    void acViewBillExecute();
    bool acDelBillExecute();
    void acSelectAllExecute();
    bool acRegisterBillsExecute();
    bool acUnregisterBillsExecute();
    void acViewLogExecute();
    // The contract information window of the focused document's client, on its contract.
    void acContractInfoExecute();
    // "Сумма по услугам": the charges the focused document bills, per service type.
    void acByServicesExecute();
    bool ExportTo1C(TTableCodePage ACodePage);
    // Whether the documents just exported get the mark "EXPORTED": mrYes, mrNo or mrCancel, and
    // whether the answer is to be remembered.
    std::function<int(bool &ARemember)> AskMarkExported;
    // The partner exports of the chosen documents: Sovintel (ATag 0) or Arctel (ATag 1) after a
    // question, and the summarising Sovintel export with its parameters asked first.
    bool acExportOperExecute(int ATag);
    // The chosen documents in the exchange XML of the accounting program.
    bool ExportToCommerceML();
    std::function<void(class TCmlExporter &)> PrepareCmlExporter;
    QAction *acExportXML = nullptr;
    bool acExportSovSummaryExecute();
    // The export of a format's number for an operator: Sovintel (0, 1) or Arctel (2).
    bool ExportPartner(int ANum, const QList<qint64> &AIds, const QString &AOperCode, const QString &AFormatCode,
                       const struct TSovSummaryParams *ASummary = nullptr);
    // The partner export before it runs; tests replace its dialogs.
    std::function<void(class TPartnerExporter &)> PreparePartnerExporter;
    QAction *acExportSov = nullptr, *acExportArc = nullptr, *acExportSovSummary = nullptr;
    // Sets (AOp 1) or removes (AOp -1) a state on the selected documents that are neither storned
    // nor storno documents, with a date asked when AAskDate; the list then shows what was stored.
    bool MarkBillsState(QAction *AAction, int AOp, const QString &AStateCode, const QString &ADateCaption, bool AAskDate);
    // The quick search by number: the next document whose number matches, focused; false and a
    // beep when none.
    bool tbxedSearchAcceptText(const QString &AText);
    // Recomputes which commands may run.
    void ActionListUpdate();

    // The operations on documents.
    bool acNumerateBillsExecute();
    bool acNumerateRefBillsExecute();
    bool acClearBillNumbersExecute();
    bool acDuplicateExecute();
    bool acRebillExecute();
    bool acReplaceStornedBillsExecute();
    bool acMakeDuplicateExecute();
    bool acCorrBillExecute();
    bool acDoBillCorrectionExecute();
    bool acReturnDocExecute();
    void acDeliveryReportExecute();
    // Writes the registry of payment documents to the file the user chooses; the number of
    // documents written.
    int acDeliveryReport2Execute();
    void acBillInfoExecute();
    // The selected documents into a pack through the report engine; preview or print.
    bool PrintBills(bool APreview);
    // The general data export of the rows the list shows.
    bool acExportExecute();
    // Shows the data export for the rows; tests look at them. Unset: the export dialog.
    std::function<void(class TbuRecordSet *ARows, const QString &ATitle, const QString &ASection)> ShowDataExport;
    // One document printed or previewed from its editor (never marked printed).
    bool PrintSingleBill(qint64 AId, bool APreview);
    // What the document editor needs of this window (its printing).
    void SetupEditor(class TfrmBill &AEditor);
    // The printed list of the focused document's client: its documents in the list, of which the
    // user picks those to print; preview or print.
    bool acPreview_PrintBillListExecute(bool APreview);
    QAction *miPrintPreviewList = nullptr, *miPrintList = nullptr;
    // Mails each selected document in its printed form to its client's address and marks it
    // sent; the number mailed. Documents of clients without an address are listed afterwards.
    int acSendBillsExecute();
    // The printed versions of the selected documents stored as their files; with the job, their
    // mailing queued for the server afterwards. False when nothing was chosen or it was cancelled.
    bool acMakeBillFilesExecute();
    bool acSendBillsJTExecute();
    // The file export or the queued mailing before it runs; tests answer its dialogs.
    std::function<void(class TBillsExporter &)> PrepareBillFiles;
    QAction *acSendBillsJT = nullptr, *acMakeBillFiles = nullptr;
    QAction *acNumerateBills = nullptr, *acNumerateRefBills = nullptr, *acClearBillNumbers = nullptr,
            *acDuplicate = nullptr, *acRebill = nullptr,
            *acReplaceStornedBills = nullptr, *acMakeDuplicate = nullptr, *acCorrBill = nullptr,
            *acDoBillCorrection = nullptr, *acMarkReturned = nullptr, *acUnmarkReturned = nullptr,
            *acClearExported = nullptr, *acReturnDoc = nullptr, *acDeliveryReport = nullptr,
            *acDeliveryReport2 = nullptr, *acBillInfo = nullptr, *acPrintBill = nullptr, *acPreviewBill = nullptr,
            *acSendBills = nullptr;
    // The registry used last and the month and group of the documents registered in it.
    QString FLastRegistryName, FLastRegisteredDate;
    qint64 FLastRegistryId = 0, FLastRegisteredBillGroupId = 0;
    // The file the registry of payment documents goes to; empty: the command ends.
    std::function<QString(const QString &)> AskSaveFileName;
    // The protocol of an operation; tests look at it instead of the window.
    std::function<void(const QList<TBillEdit::TLogRow> &)> ShowProtocol;
    // A pack of printed documents, for preview or print; tests look at its pages.
    std::function<bool(class TMultiReports &, bool)> ShowPack; // true: the pages went to the printer
    // The copies (per template, or per document type with mode 1) and the report parameters a
    // print of the list asks where the installation wants them asked; false cancels.
    std::function<bool(const QList<TBillPackRow> &, int &AMode, QHash<qint64, int> &ACopies)> AskPrintCopies;
    std::function<bool(QList<TReportParam> &)> AskPrintParams;
    // The mailing's parameters ("Параметры рассылки счетов"); false cancels. Tests answer them.
    struct TMailSendParams
    {
        const struct TrExportFilter *Filter = nullptr; // none: PDF
        QString TestEmail, ReplyTo, CopyTo, Header, Text, FileName;
        bool SeparatePacks = false, SeparateFiles = false;
    };
    std::function<bool(TMailSendParams &)> AskMailParams;
    // The result page of a mailing.
    std::function<void(const QString &AHtml)> ShowMailResult;
    // The mailing before it runs (tests turn its progress window off).
    std::function<void(class TBillsSender &)> PrepareSender;

    QLineEdit *tbxedSearch = nullptr;
    QAction *acNewBill = nullptr, *acEditBill = nullptr, *acViewBill = nullptr, *acDelBill = nullptr,
            *acSelectAll = nullptr, *acRegisterBills = nullptr, *acUnregisterBills = nullptr, *acSendToClient = nullptr,
            *acClearSendToClient = nullptr, *acClientReceived = nullptr, *acClearClientReceived = nullptr,
            *acViewLog = nullptr, *acContractInfo = nullptr, *acByServices = nullptr, *acRosteleExport = nullptr, *acImportBills = nullptr, *acPrints = nullptr, *acExport = nullptr, *acExportTo1C = nullptr, *acExportTo1CDos = nullptr;
    // The accounting export of the chosen documents; tests replace its file choice and boxes.
    std::function<void(class TC1Exporter &)> PrepareC1Exporter;
    // The dialogs the commands show; tests replace them. Each returns whether the user went on.
    std::function<bool(QDialog &)> ExecDialog;
    std::function<bool(const QString &)> Confirm;
    // A Yes/No question that is not about deleting.
    std::function<bool(const QString &)> AskYesNo;

protected:
    void changeEvent(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    bool event(QEvent *Event) override;

private:
    void CreateOperationActions(QMenu *ADocs, class QToolBar *ATools);
    // Runs an operation with its progress window; the result, or nothing after an error shown
    // or a cancel.
    std::optional<TBillOperations::TResult> RunOperation(TBillOperations::TKind AKind, const QList<qint64> &AIds,
                                                         const TBillOperations::TRefParams &ARef, bool AFullRebill);
    QList<qint64> NarrowedIds(bool (*ADrop)(const TBillSearch::TBill *)) const;
    QList<const TBillSearch::TBill *> SelectedRecords() const;
    qint64 FInvoiceTypeId = -1, FCorrTypeId = -1;
    // bills_tmp was filled for a report in a transaction of its own, rolled back after the report.
    bool FReportTx = false;
    void EndBillsReport();
    QString FLastSearchMask;
    int FLastSearchRow = -1;
    std::unique_ptr<TChildFieldsHelper> FChildFields;
    bool FRequeryPosted = false;
};
