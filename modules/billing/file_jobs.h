#pragma once
// The jobs over whole loaded files and the mailing jobs: the choice of FREBILL's resources, the
// file dialog of FUNKNOWN, FREBILL and RELOAD_STAT_NF, the loaded-files chooser and view, the
// processing of files again from their primary data (RELOAD_K4, or one file at once), and the
// dialogs that queue the mailing of payment documents and of call listings.

#include "billing/data/file_job_routines.h"
#include "billing/job_params.h"
#include "ui/period_selector.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QToolButton;


// Ticked rows of a table with check boxes in its first column.
QList<qint64> CheckedTableIds(QTableWidget *ATable);

// "Выбор ресурсов": the client resources of the Internet sources, by source and by the period
// they were active in, ticked. OK is enabled while at most 1000 are ticked.
class TframeSelectWires : public QDialog
{
    Q_OBJECT
public:
    TframeSelectWires(QWidget *Parent, TbuDBConnection *ADB);
    static constexpr int kMaxChecked = 1000;
    // Set before showing; read after OK.
    QList<qint64> CheckedIds;
    qint64 SourceId = 0;
    QDateTime dateFrom, dateTo;
    QString Protocol;
    QString ServiceClass = QStringLiteral("I");
    // Reads the list again; right after opening only the earlier choice is listed.
    void Refresh(bool AAfterOpen = false);
    QComboBox *cbxSources = nullptr;
    QDateTimeEdit *dtFrom = nullptr, *dtTo = nullptr;
    // The ready-made periods over dtFrom and dtTo.
    QToolButton *tbiPeriodButton = nullptr;
    std::unique_ptr<TswTBPeriod> FswPeriod;
    QTableWidget *grdWires = nullptr;
    QPushButton *btnOk = nullptr, *btnRefresh = nullptr;
    QLabel *lblChecked = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int R) override;

private:
    void UpdateOk();
    // The ticked resources: those of the listed rows and the earlier ones the list does not show.
    QList<qint64> Chosen() const;
    TbuDBConnection *FDB = nullptr;
    bool FOpened = false;
};

// Shows the resource choice modally; replaceable by tests. True on OK.
extern std::function<bool(TframeSelectWires &)> ShowSelectWires;

// The files of FUNKNOWN, FREBILL and RELOAD_STAT_NF: a period and a source; OK queues every file
// of the protocol whose first or last record is in the period.
class TfrmFUnknown : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TfrmFUnknown(QWidget *Parent, TbuDBConnection *ADB);
    QString _JobTableName = QStringLiteral("jt_f_unknown");
    QString _ServiceClass = QStringLiteral("I"), _Protocol = QStringLiteral("N");
    QDateTimeEdit *edFromDt = nullptr, *edToDt = nullptr;
    QToolButton *btnPeriod = nullptr;
    std::unique_ptr<TswTBPeriod> FPeriod;
    QComboBox *cbSources = nullptr;
    QWidget *rgMode = nullptr;
    QRadioButton *rbUnknown = nullptr, *rbExceptions = nullptr;
    QWidget *pnlClientWires = nullptr;
    QPushButton *lblClientWires = nullptr;
    QToolButton *btnClearWires = nullptr;
    QList<qint64> FClientWires;
    void ChooseWires();
    void RefreshWiresLabel();

protected:
    qint64 Queue() override;
    void showEvent(QShowEvent *Event) override;

private:
    bool FFreezeWires = false;
};

// The loaded files, by name mask, period, protocol and service class, ticked.
class TframeFileSources : public QWidget
{
    Q_OBJECT
public:
    TframeFileSources(QWidget *Parent, TbuDBConnection *ADB);
    QString ServiceClass, Protocol;
    QDateTimeEdit *edFrom = nullptr, *edTo = nullptr;
    // The ready-made periods over edFrom and edTo (date and time; "( все )" leaves both open).
    QToolButton *btnPeriod = nullptr;
    std::unique_ptr<TswTBPeriod> FPeriod;
    QLineEdit *edFileName = nullptr;
    QTableWidget *grdFiles = nullptr;
    // The listed files' counters summed.
    QLabel *lblTotals = nullptr;
    QPushButton *btnSelection = nullptr;
    QAction *acCheck = nullptr, *acInvert = nullptr, *acClearChecked = nullptr, *acRefresh = nullptr;
    // Reads the list again; the ticked files that are still listed stay ticked.
    void Refresh();
    QList<qint64> CheckedIds() const;
    void SetCheckedIds(const QList<qint64> &AIds);
    // Ticks (or unticks) the selected rows, every row when none is selected.
    void CheckSelected(bool AOn);
    void InvertSelected();
    QList<TFileSource> Files() const { return FFiles; }

signals:
    void CheckedChanged(int ACount);

protected:
    bool eventFilter(QObject *O, QEvent *E) override;

private:
    QList<int> ChosenRows() const;
    TbuDBConnection *FDB = nullptr;
    QList<TFileSource> FFiles;
    bool FFilling = false;
};

// The chooser in its dialog: "Файлы источников" with the count of the ticked files.
class TfrmSelectFileSources : public QDialog
{
    Q_OBJECT
public:
    TfrmSelectFileSources(QWidget *Parent, TbuDBConnection *ADB);
    TframeFileSources *Frame = nullptr;
    QLabel *lblInfo = nullptr;
};

// Shows the chooser modally (the ids in and out); replaceable by tests. True on OK.
extern std::function<bool(TfrmSelectFileSources &)> ShowSelectFileSources;

// "Повторная обработка первичных данных": as the parameters of RELOAD_K4 (several chosen files
// queued) or on one file at once.
class TfrmReloadCdrs : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    enum TMode { asJob, asProc };
    // Raises "Список таблиц пуст" when no table takes the records.
    TfrmReloadCdrs(QWidget *Parent, TbuDBConnection *ADB, TMode AMode = asJob);
    static bool IsEnabled(TbuDBConnection *ADB);
    // The dialog on one file at once; true when it was processed.
    static bool ExecuteAsProc(QWidget *AOwner, TbuDBConnection *ADB, const TFileSource &AFile);
    TMode FMode;
    QList<qint64> FFileIds;
    qint64 FFileID = 0;
    QWidget *pnlFiles = nullptr, *pnlFile = nullptr;
    QPushButton *edSelectFiles = nullptr;
    QComboBox *cmbTableName = nullptr;
    QDateEdit *edMonth1 = nullptr, *edMonth2 = nullptr;
    QLineEdit *edFileName = nullptr;
    void SelectFiles();
    // The months as the routines take them ("yymm"; the second empty when not given).
    QString Month1() const, Month2() const;

protected:
    qint64 Queue() override;

private:
    QList<TCdrTable> FTables;
    std::optional<std::pair<QVariant, QVariant>> FChosenPeriod;
};

// The loaded files of a period with their counts; one file can be processed again.
class TframeFileSourcesView : public QWidget
{
    Q_OBJECT
public:
    TframeFileSourcesView(QWidget *Parent, TbuDBConnection *ADB);
    ~TframeFileSourcesView() override;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    // The ready-made periods over edFrom and edTo (dates).
    QToolButton *btnPeriod = nullptr;
    std::unique_ptr<TswTBPeriod> FPeriod;
    QTableWidget *grdFiles = nullptr;
    // The listed files' counters summed.
    QLabel *lblTotals = nullptr;
    QAction *acReloadCdr = nullptr, *acRefresh = nullptr;
    QListWidget *lstHistory = nullptr;
    void Refresh();
    void ReloadCdr();
    QList<TFileSource> Files() const { return FFiles; }
    bool SelectFile(qint64 AFileId);

private:
    void UpdateActions();
    void ShowHistory();
    TbuDBConnection *FDB = nullptr;
    QList<TFileSource> FFiles;
};

// The single window of the loaded files.
TframeFileSourcesView *ShowFileSourcesView(QWidget *AMainWindow, TbuDBConnection *ADB);

// "Рассылка документов по почте": the ticked clients' documents of a period whose types they take
// by e-mail go into the queue of BL_SENDMAIL.
class TfrmSendBillsEMail : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TfrmSendBillsEMail(QWidget *Parent, TbuDBConnection *ADB);
    ~TfrmSendBillsEMail() override;
    QDateEdit *dtFrom = nullptr, *dtTo = nullptr;
    QPushButton *lbClients = nullptr;
    QList<qint64> FClientsSendBillsList;
    QString FFilter;
    void RefreshLabel();

protected:
    qint64 Queue() override;
};

// "Выбор параметров рассылки": call listings of service groups by e-mail (CL_SENDMAIL).
class TfrmEMailListings : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TfrmEMailListings(QWidget *Parent, TbuDBConnection *ADB);
    ~TfrmEMailListings() override;
    QComboBox *cbServiceClass = nullptr, *cbServiceGroupType = nullptr, *cbPrintType = nullptr, *cbFileFormat = nullptr;
    QComboBox *cmbDocPrintCode = nullptr;
    QCheckBox *chkOnlyWithEmail = nullptr;
    QPushButton *lbGroups = nullptr;
    QListWidget *vstCallTypes = nullptr;
    // Text listings by listing type, or template listings by printed-document code.
    QTabWidget *pcDeliveryKind = nullptr;
    QWidget *tsText = nullptr, *tsFastReport = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr, *edFromFr = nullptr, *edToFr = nullptr;
    // The ready-made periods of each page (dates).
    QToolButton *btnPeriodTxt = nullptr, *btnPeriodFr = nullptr;
    std::unique_ptr<TswTBPeriod> framePeriodProTxt, framePeriodProFr;
    QList<qint64> FSrvGroups;
    QString FFilter;
    // The letters of the call types kept ticked, across classes.
    QString FSavedCallTypes;
    // The ticked letters in list order; empty when all are ticked.
    QString CallTypesText() const;
    // The selector's condition for the class, the group type and the address.
    QString SelectorCondition() const;
    void ClassChanged(bool AAtShow = false);
    void RefreshLabel();

protected:
    qint64 Queue() override;
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *O, QEvent *E) override;

private:
    void FoldCallTypes();
    QList<TListingChoice> FListTypes, FCallTypes, FDocCodes;
    bool FShown = false;
};

// Asks for the mailing's period, address and start (the mail parameters dialog); replaceable by
// tests. False on Cancel.
extern std::function<bool(QWidget *, QString &APeriod, QString &AEmail, QDateTime &AStart)> AskMailingParams;
