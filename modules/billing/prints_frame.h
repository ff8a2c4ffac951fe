#pragma once
// "Распечатки", the client tab of call listings: the client's service groups with their ticks,
// the listing type, period and format; "Показать" makes the listing of the focused group, the
// "Действие >>" menu those of the ticked groups (files, one file, mailing jobs). The "Fast Report"
// page prints or previews one report per ticked group and period, all in one preview: the
// template of each group chosen by the database from a print code, or one chosen by hand.

#include "billing/data/call_listings.h"
#include "shell/client_frame.h"
#include "ui/data_frame.h"

#include <QDateTime>

#include <bitset>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TMultiReports;
class TfrmProgress;

enum class TReportActionType { ratPrint, ratPreview };

class TframePrints : public TswDataFrame, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframePrints(QObject *AOwner = nullptr);
    ~TframePrints() override;

    void AfterInit() override {}
    void UpdateClient(qint64 AClientID) override;
    void ConfigChanged() override {}
    QString GetCaption() override { return QStringLiteral("Распечатки"); }

    void Reload();
    // bxBilling's frame: no current client; the tree lists the groups of every client that the
    // search line matches (all when empty), under their clients.
    // AOpen false: the mode alone, for a host that opens the frame itself (a data form).
    void SetAnyClient(bool AOpen = true);
    bool AnyClient() const { return FAnyClient; }
    QLineEdit *SearchEdit() const { return edSearch; }
    TListingRequest Request() const;
    QList<TListingGroup> TickedGroups() const;
    // The focused group's listing: the text shown (text and CSV) or the PDF file opened. Returns
    // what was made: the text, or the PDF's file name.
    QString ShowListing();
    // "Сохранить в файлы": the folder and file-name masks of the "listings" settings
    // ("dir_mask", "filename_mask"), a relative folder under the user's documents.
    TListingFilesResult tbxSaveToFilesClick();
    // The folder tree of "Сохранить в файлы" under ABaseDir.
    TListingFilesResult SaveToFiles(const QString &ABaseDir, const QString &ADirMask = QStringLiteral("Reports"),
                                    const QString &AFileMask = QString());

    QTreeWidget *GroupTree() const { return tvGroups; }
    QComboBox *TypeCombo() const { return cbPrintType; }
    QComboBox *FormatCombo() const { return cbFileFormat; }
    QDateEdit *FromEdit() const { return edFrom; }
    QDateEdit *ToEdit() const { return edTo; }
    QCheckBox *ShowEmpty() const { return chbShowEmpty; }
    // "Debug SQL Output": shown at a debug level above 1.
    QCheckBox *SqlOutput() const { return cbSQLOutput; }
    // The service class the lists follow: "" for none, else one letter among those the user's
    // rights "$prints:I" and "$prints:T" offer.
    QComboBox *ServiceClassCombo() const { return cbServiceClass; }
    void SetServiceClass(const QString &AClass);
    QTreeWidget *CallTypeTree() const { return vstCallTypes; }
    QTabWidget *PrintKind() const { return pcPrintKind; }
    // The ticked call types in tree order; empty when every one or none is ticked.
    QString GetCheckedCallTypes() const;

    // "Послать по E-mail...": the mailing dialog preset with the last values, then one job row
    // per ticked group.
    void tbxEMailClick();
    // The mailing dialog: true on OK with the three values changed in place. Tests replace it.
    static std::function<bool(QWidget *AParent, QString &APeriod, QString &AEmail, QDateTime &AStart)> EmailParamsHook;

    // "Сохранить в один файл...": the listings of the ticked groups one after another into
    // AFileName; when it holds anything, offers to open it in the text viewer. The bytes written.
    qint64 SaveToSingleFile(const QString &AFileName);
    // Opens the single file read-only in the text viewer; tests replace it.
    static std::function<void(QWidget *AParent, const QString &AFile)> OpenSingleFileHook;
    // "Печатать...": the PDF question, then the print dialog; the run starts when confirmed.
    void tbxPrintClick();
    // Prints the listings of the ticked groups on Printer(): text and CSV through the text
    // viewer's page printing with the header and footer of the "listings" settings, PDF in the
    // PDF's own page layout. Groups without data are skipped. Returns the number printed.
    int PrintListings();
    // After the mailing rows of ACount groups are queued: starts "CL_SENDMAIL" through the
    // job-start dialog, or says the rows wait for the job when it is planned or running.
    void StartListingMailJob(int ACount);
    QPrinter *Printer() const { return FPrinter.get(); }
    QMenu *ActionMenu() const { return mnuAction; }

    // The "Fast Report" page.
    void TntButton4Click();     // "Просмотр": automatic templates
    void TntButton2Click();     // "Печать": automatic templates
    void btnPrintReportsClick(); // "Просмотр" with the report chosen by hand
    void RunDocListReports();
    qint64 SelectedReportID() const;
    void swDataFrameRefreshReports();
    QComboBox *DocPrintCodeCombo() const { return cmbDocPrintCode; }
    QComboBox *ReportsCombo() const { return cbxReports; }
    QDateEdit *FrFromEdit() const { return edFrFrom; }
    QDateEdit *FrToEdit() const { return edFrTo; }
    QString ServiceClass() const { return FServiceClass; }

    // The prepared pack of a run: printed (true) or shown; tests replace it.
    static std::function<void(QWidget *AOwner, TMultiReports &APack, bool APrint, const QString &ACaption)> ShowPackHook;

    // Opens a made PDF (the desktop's viewer); tests replace it.
    static std::function<void(const QString &AFile)> OpenFileHook;
    // The print dialog over the printer; true when confirmed. Tests replace it.
    static std::function<bool(QWidget *AParent, QPrinter &APrinter)> PrintDialogHook;
    // The job-start dialog of a job with a message before its question; tests replace it.
    static std::function<void(QWidget *AParent, const QString &AJobCode, const QString &AMessage)> StartJobHook;
    // Shows a text listing; tests replace it.
    static std::function<void(QWidget *AParent, const QString &AText)> ShowTextHook;

protected:
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;

private:
    void UpdateServiceClassLists();
    void FillServiceClasses();
    void RememberCallTypes();
    void RestoreCallTypes();
    bool DocListReportsProc(TfrmProgress *AForm, TMultiReports &pack);
    void FillDocPrintCodes();

    qint64 FClientID = 0;
    bool FAnyClient = false;
    QLineEdit *edSearch = nullptr;
    QWidget *pnlSearch = nullptr;
    QString FServiceClass;
    bool FClassesFilled = false;
    std::bitset<256> FSavedCallTypes;
    QString FEmailPeriod, FEmail;
    QDateTime FStartTime;
    QComboBox *cbServiceClass = nullptr;
    QTreeWidget *vstCallTypes = nullptr;
    QTabWidget *pcPrintKind = nullptr;
    QString FDocPrintCode;
    qint64 FCustomReportID = 0;
    TReportActionType FReportActionType = TReportActionType::ratPreview;
    QList<qint64> FRunGroups;
    QDate FD1, FD2;
    QComboBox *cmbDocPrintCode, *cbxReports;
    QDateEdit *edFrFrom, *edFrTo;
    QPushButton *TntButton4, *TntButton2, *btnPrintReports;
    QList<TListingGroup> FGroups;
    QTreeWidget *tvGroups;
    QComboBox *cbPrintType, *cbFileFormat;
    QDateEdit *edFrom, *edTo;
    QCheckBox *chbShowEmpty;
    QCheckBox *cbSQLOutput;
    QPushButton *btnShow, *btnAction;
    QMenu *mnuAction;
    std::unique_ptr<QPrinter> FPrinter;
};

void RegisterPrintsClasses();
// bxBill's "Распечатки": the frame over every client in a window of its own (one at a time).
void ShowPrintsWindow(QWidget *AOwner);
