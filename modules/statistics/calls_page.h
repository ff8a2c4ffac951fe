#pragma once
// A statistics page of bxTrafora over the call search: "Звонки" (telephony) and "Трафик"
// (internet records). On the left the search panel (period, time of day, duration, client,
// sources, call types, numbers, resources, the source's lines, hardware address and flags, which
// records to search, "Не очищать результат");
// on the right the sheets "Таблица" (the records with the totals per group under them, over all
// records or the selected ones), "График" and "Fast Cube". The records' popup menu marks them
// for re-rating or for the processing of unknown records, opens one in the tariff calculator and
// keeps the page's search templates; the grid has the suite's grid tools and its workbook export.

#include "statistics/data/call_search.h"
#include "statistics/data/output_format.h"
#include "statistics/data/search_templates.h"
#include "statistics/data/stat_table.h"

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimeEdit;
class TswTBPeriod;
class TfrmCodeSelector;
class TfrmSearchTemplates;
class TframeCube;
class TframeGraph;
class TStatGridTools;
class TStatTableModel;

// Stands in for the modal run of the destination-code selector when set (true: OK).
std::function<bool(TfrmCodeSelector &)> &CallsCodePickHook();

class TframeCalls : public QWidget
{
    Q_OBJECT
public:
    // AServiceClass: 'T' for calls, 'I' for internet traffic.
    explicit TframeCalls(const QString &AServiceClass, QWidget *AParent = nullptr);
    ~TframeCalls() override;

    // The page's template key.
    QString FrameId() const;
    // Fills the selectors from the database.
    void LoadData();
    // The search of the panel's parameters; false (with the error shown) when it failed.
    bool Search();
    TCallSearchParams ControlsToParams();

    // Templates: the parameters as name=value lines, a readable description, and back.
    QString GetSearchParams();
    QString GetSearchDescription();
    void ApplySearchParams(const QString &AParams);
    // Saves the search as a template (asks the name and the remark when AName is empty); its id, 0 if not.
    // The remark: the search's description when null.
    qint64 SaveTemplate(const QString &AName = QString(), const QString &ARemark = QString());
    // Applies a template found by its id; false when it is gone.
    bool ApplyTemplate(qint64 ATemplateId);
    void RefreshTemplatesMenu();
    // The window of all the page's templates (one per page, brought to the front when open).
    TfrmSearchTemplates *ShowTemplates();

    // Selected records, as the grid's rows.
    QList<int> SelectedRows() const;
    void SelectRows(const QList<int> &ARows);
    // Marks the selected records; the number newly marked.
    qint64 MarkSelectedForRebill();
    qint64 MarkSelectedUnknowns();
    // The result holds groups of calls rather than calls.
    bool IsGrouped() const { return FResult.ColumnIndex(QStringLiteral("calls_count")) >= 0; }
    bool HasMarks() const { return FMarkedRebill || FMarkedUnknowns; }
    bool MarkedRebill() const { return FMarkedRebill; }
    bool MarkedUnknowns() const { return FMarkedUnknowns; }
    void ClearMarks() { FMarkedRebill = FMarkedUnknowns = false; }
    void ClearRebillMarks() { FMarkedRebill = false; }
    void ClearUnknownMarks() { FMarkedUnknowns = false; }
    // The destination codes and the services of the search, chosen in their selectors; a change of
    // the call types drops the codes (they were chosen under them).
    bool PickPhoneCodes();
    bool PickServices();
    void SetPhoneCodeIds(const QList<qint64> &AIds);
    void SetServiceIds(const QList<qint64> &AIds);
    const QList<qint64> &PhoneCodeIds() const { return FPhoneCodeIds; }
    const QList<qint64> &ServiceIds() const { return FServiceIds; }
    // The code serving the current record's number in the destination-codes manager.
    QWidget *FindPhoneCode();
    // The current record field by field.
    QWidget *ViewRecord(bool AModal = true);
    // The record of a result row with every column, read again when the list left some unfilled
    // (empty when it needs no reading or is not found).
    QVariantList WholeRecord(int ARow) const;
    // Opens the current record in the tariff calculator.
    QWidget *OpenInCalculator();

    void UpdateTotals();
    const TStatTable &Result() const { return FResult; }
    // The columns a search fills: those the grid shows, the totals' groups and the fields of the
    // chart and the cube (a grouped result: what it is grouped by).
    QStringList WantedColumns(const TCallSearchParams &AParams) const;
    // Runs the result's searches again when a column now wanted was left unfilled (every one whose
    // rows it holds, so that appended rows are filled too); true when they ran.
    bool FillWantedColumns();
    // The group fields of the totals (names of result columns).
    void SetTotalsGroup(const QString &AField);

    QString ServiceClass() const { return FServiceClass; }
    // The program's output formats: the values of the grid and the totals are shown in them.
    void SetOutputFormat(TDurationOutputFormat ADuration, TVolumeOutputFormat AVolume, const QString &ADurationText = QString());
    // The value as the page shows it now.
    QString ShownValue(const QString &AValue) const;
    // The same for a workbook: the number and the number format that shows it so; false when the
    // value is no number the format can show.
    bool ShownCell(const QString &AValue, double &ANumber, QString &ANumFormat) const;

    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    // The ready-made periods over the two dates (days: the search takes whole days).
    QToolButton *btnPeriod = nullptr;
    TswTBPeriod *swPeriod() const { return FswPeriod.get(); }
    QCheckBox *chkTimeOfDay = nullptr;
    QTimeEdit *edTimeOfDayFrom = nullptr, *edTimeOfDayTo = nullptr;
    QToolButton *btnTimeOfDay = nullptr;
    TswTBPeriod *swTimeOfDay() const { return FswPeriodTimeOfDay.get(); }
    // The duration window of calls: two time editors (00:00:00 is no end) and the hours with
    // their intervals ready-made; internet records have a volume window of counters instead.
    QTimeEdit *edCallLengthFrom = nullptr, *edCallLengthTo = nullptr;
    QToolButton *btnCallLength = nullptr;
    TswTBPeriod *swCallLength() const { return FswPeriodCallLength.get(); }
    QSpinBox *edVolumeFrom = nullptr, *edVolumeTo = nullptr;
    // The value window's ends as the search takes them: whole seconds (calls) or the volume
    // (internet records); 0 is no end.
    qint64 CallLengthFrom() const;
    qint64 CallLengthTo() const;
    void SetCallLength(qint64 AFrom, qint64 ATo);
    QLineEdit *edClient = nullptr, *edPhones = nullptr, *edLines = nullptr, *edExtIn = nullptr, *edExtOut = nullptr,
              *edHWA = nullptr, *edFlags = nullptr;
    // The list buttons of the six mask fields, in the fields' order.
    QToolButton *btnPhones = nullptr, *btnLines = nullptr, *btnExtIn = nullptr, *btnExtOut = nullptr, *btnHWA = nullptr,
                *btnFlags = nullptr;
    QCheckBox *chkNotPhones = nullptr;
    QListWidget *lstSources = nullptr, *lstCallTypes = nullptr;
    QCheckBox *chkSearchInTariff = nullptr, *chkSearchInTransit = nullptr, *chkSearchInUnknowns = nullptr;
    QCheckBox *chkAppendResult = nullptr, *cbxGroupResult = nullptr;
    QPushButton *btnPhoneCodes = nullptr, *btnServices = nullptr;
    QToolButton *btnClearPhoneCodes = nullptr, *btnClearServices = nullptr, *btnClearSources = nullptr,
                *btnClearCallTypes = nullptr;
    QTabWidget *tcMain = nullptr;
    QTableView *vstData = nullptr;
    QTableWidget *vstTotals = nullptr;
    QComboBox *cbTotalsGroup = nullptr;
    TframeGraph *frameGraph = nullptr;
    TframeCube *frameCube = nullptr;
    QAction *acLeftMenu = nullptr, *acRefresh = nullptr, *acSum = nullptr, *acSumSelOnly = nullptr, *acMarkTraffic = nullptr,
            *acMarkUnknowns = nullptr, *acTariffCalc = nullptr, *acAddTemplate = nullptr,
            *acFindPhoneCode = nullptr, *acView = nullptr, *acViewTemplates = nullptr;
    QMenu *pmData = nullptr, *mnTemplates = nullptr;
    // The grid tools of vstData: columns, sorting, copying and the workbook export.
    TStatGridTools *GridTools = nullptr;

private:
    std::unique_ptr<TswTBPeriod> FswPeriod, FswPeriodTimeOfDay, FswPeriodCallLength;
    QWidget *FSearchPanel = nullptr;
    // The current cell as a cell of the result (the grid may be sorted).
    QModelIndex CurrentIndex() const;
    void UpdateViews();
    QWidget *BuildSearchPanel();
    QWidget *BuildTable();

    QString FServiceClass;
    TStatTable FResult;
    TStatTableModel *FModel = nullptr;
    QString FClientName;
    QList<qint64> FPhoneCodeIds, FServiceIds;
    QPointer<TfrmSearchTemplates> FTemplates;
    void UpdateSelectorCaptions();
    bool FMarkedRebill = false, FMarkedUnknowns = false;
    bool FGroupedShown = false;
    TCallSearchParams FLastParams; // of the result shown
    // The searches whose rows the result holds: the last one, and those before it that
    // "Не очищать результат" kept.
    QList<TCallSearchParams> FSearches;
    bool FFilling = false;
    QByteArray FPlainLayout; // the plain list's columns while a grouped result is shown
    QStringList FPlainShown; // and the names of those it showed
    TDurationOutputFormat FDuration = dofMinutes;
    TVolumeOutputFormat FVolume = vofKb;
    QString FDurationText;
};
