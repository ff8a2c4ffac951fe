#pragma once
// "Детализация переговоров по выбранным клиентам": one report template run once per chosen
// client, each result written to a file of the chosen folder through an export filter. The
// period and the options reach the template through the session's batch_print_reports_params,
// the client through clients_temp (cause 4). Failures per client are listed at the end.

#include "report/report_engine.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TbuDBConnection;

class TfrmBatchPrintReports : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBatchPrintReports(QWidget *Parent = nullptr);

    qint64 ReportId() const { return FReportId; }
    void SetReportId(qint64 AId);
    void SetReportName(const QString &AName);
    QString ReportName() const;
    void SetDefaultFormat(const QString &AFormat);
    QList<qint64> Clients() const { return FClients; }
    void SetClients(const QList<qint64> &AClients);
    void SetFolder(const QString &AFolder);
    bool CanGenerate() const;
    // The files of the chosen clients; the error entries (empty when every client went well).
    QStringList GenerateReportFiles();

    QLineEdit *edFilesPath = nullptr, *edFormatName = nullptr, *edDateFormat = nullptr;
    QComboBox *cbFileFormat = nullptr;
    // The template: its name (read-only), chosen from the catalogue or taken off (Insert, Delete).
    QLineEdit *edReport = nullptr;
    class QToolButton *btnLinkReport = nullptr, *btnUnlinkReport = nullptr;
    void LinkReport();
    void UnlinkReport();
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QLabel *lbClients = nullptr;
    QCheckBox *chbGenerateNull = nullptr;
    // The spreadsheet's own options: page breaks kept, and one continuous sheet.
    QCheckBox *chbPageBreaks = nullptr, *chbContinuous = nullptr;
    QPushButton *btnMaskHelp = nullptr, *btnDateHelp = nullptr;
    QPushButton *btnGenerate = nullptr;

    // Seams: the client selector (true on OK) and the result page; tests replace them.
    static std::function<bool(QWidget *Owner, QList<qint64> &Clients, QString &Filter)> &PickClients();
    static std::function<void(QWidget *Owner, const QString &Html)> &ShowResult();
    // The catalogue in select mode over every application, on the given template; true on OK.
    static std::function<bool(QWidget *Owner, qint64 &ReportId, QString &ReportName)> &SelectReport();
    // The chosen export writes a spreadsheet, whose page breaks and layout the two boxes set.
    bool IsSheetFormat() const;
    // The pages as the spreadsheet gets them: without page breaks all pages are one; continuous
    // leaves out empty texts and keeps the page headers and footers (what every page repeats at
    // the same place) on the first page only.
    static TrPreparedPages SheetPages(const TrPreparedPages &APages, bool APageBreaks, bool AContinuous);

protected:
    virtual void LoadSettings();
    virtual void SaveSettings();
    virtual struct TBatchReportParams Params() const;
    QWidget *FExtraPage = nullptr;

private:
    void UpdateClientsLabel();
    void UpdateActions();
    qint64 FReportId = 0;
    QString FReportName;
    QList<qint64> FClients;
    QString FFilter;
};

class TfrmDetailedCallsBatchReport : public TfrmBatchPrintReports
{
    Q_OBJECT
public:
    explicit TfrmDetailedCallsBatchReport(QWidget *Parent = nullptr);
    QButtonGroup *rgCallsCallType = nullptr, *rgCallsPayType = nullptr;

protected:
    void LoadSettings() override;
    void SaveSettings() override;
    TBatchReportParams Params() const override;
};
