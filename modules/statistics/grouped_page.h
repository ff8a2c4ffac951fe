#pragma once
// The analysis pages of bxTrafora. "Статистика": rated usage or service operations of a period
// added up by the fields checked in the tree (client, contract, service, resource, source, zone,
// destination, tariff plan, operation type and a time unit), narrowed to a service class, call
// types and days of the week, optionally side by side with a second period; the records behind
// the selected rows open in a viewer, from which a number's destination code is found or a
// record goes to the tariff calculator. "NetFlow": the NetFlow summaries by hour, day or month,
// by address or by service, for sources, resources and an address range.

#include "statistics/data/grouped_stats.h"
#include "statistics/data/netflow_stats.h"
#include "statistics/data/output_format.h"

#include "parameters/entity_selector_frame.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QAbstractTableModel;
class QAction;
class QCheckBox;
class QComboBox;
class TframeTraforaPeriod;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TframeCube;
class TframeGraph;
class QTableView;
class QToolButton;
class QTreeWidget;

// A table view's model over a TStatTable; hidden columns are the view's business.
class TStatGridModel;

// Stands in for the entity selector of the pages when set (true: picked, the ids in the record).
std::function<bool(QWidget *, TSelectClientEntityCallBackExtraData &)> &StatsEntityPickHook();

class TframeStats : public QWidget
{
    Q_OBJECT
public:
    explicit TframeStats(QWidget *AParent = nullptr);
    ~TframeStats() override;

    QString FrameId() const { return QStringLiteral("Trafora.Stats"); }
    // Fills the service classes and call types from the database.
    void LoadData();
    bool CanRefresh() const;
    // Runs the statistics of the panel; false (the error shown) when it failed.
    bool Refresh();
    TGroupedParams ControlsToParams() const;

    // The group fields checked, in tree order; checking one keeps the date-group rule.
    QStringList CheckedGroupFields() const;
    void SetGroupFields(const QStringList &ANames);
    void SetAccountType(TAccountType AType);
    void SetServiceClass(const QString &ALetter);
    void SetDays(const QList<int> &ADays);
    QList<int> CheckedDays() const;
    QList<qint64> ServiceIds;

    // Puts parameters into the panel; a call-type letter the class does not have throws, after
    // the letters before it were checked.
    void ApplyParams(const TGroupedParams &P);
    // Templates: saved under a name (overwritten by name), applied by id (false when it is gone or
    // does not apply, the error shown), described for the save.
    // The remark: the search's description when null.
    qint64 SaveTemplate(const QString &AName, const QString &ARemark = QString());
    bool ApplyTemplate(qint64 ATemplateId);
    QString TemplateDescription() const;
    // The panel's choices kept in the settings of the page.
    void SaveState() const;
    void LoadState();

    const TGroupedResult &Result() const { return FResult; }
    QList<int> SelectedRows() const;
    void SelectRows(const QList<int> &ARows);
    // The records behind the selected rows, in the viewer (shown modal unless AModal is false).
    QDialog *ShowCalls(bool AModal = true);
    // The destination code of the current row in the code selector.
    QDialog *FindPhoneCode(bool AModal = true);
    // The services of the class (and of the call types chosen) in the services selector; false
    // when none is chosen, the selector is cancelled or no class is set (the message shown).
    bool PickServices();
    // Durations and volumes as the program's view menu says.
    void SetOutputFormat(TDurationOutputFormat ADuration, TVolumeOutputFormat AVolume, const QString &ADurationText);
    QString ShownValue(int AColumn, const QVariant &AValue) const;
    // The grid's own layout: the shown columns by field name, in their order, with their widths
    // ("name:width,..."). Kept over a refresh and in the settings; a field the next result lacks
    // is skipped, one it adds keeps its place after the known ones.
    QString ColumnLayout() const;
    void ApplyColumnLayout(const QString &ALayout);
    // The header's menu: every column but the ids behind names, checked when shown.
    void FillColumnsMenu(QMenu *AMenu);
    // The names a load looks up: those shown at first, those the layout shows and the chart's and
    // the cube's fields; the others are left unfilled.
    QStringList WantedColumns(const TGroupedParams &AParams) const;
    // Loads the result again when a column now shown was left unfilled; true when it ran.
    bool FillWantedColumns();
    // Loads the result of the parameters with the names wanted; false after a message.
    bool LoadResult(TGroupedParams AParams);

    // The period frames; the editors are theirs.
    TframeTraforaPeriod *framePeriod1 = nullptr, *framePeriod2 = nullptr;
    QString PeriodSection(int AWhich) const;
    QDateTimeEdit *edPeriodFrom = nullptr, *edPeriodTo = nullptr, *edPeriod2From = nullptr, *edPeriod2To = nullptr;
    QComboBox *cbxServiceClass = nullptr, *cbxAccountType = nullptr;
    QListWidget *lstCallTypes = nullptr, *lstDays = nullptr;
    QToolButton *tbiWorkDays = nullptr, *tbiDaysOff = nullptr;
    QTreeWidget *vstGroupFields = nullptr;
    QCheckBox *chkDiffMode = nullptr;
    QPushButton *btnRefresh = nullptr, *btnServices = nullptr;
    QToolButton *btnClearServices = nullptr;
    QTabWidget *tcMain = nullptr;
    TframeGraph *frameGraph = nullptr;
    TframeCube *frameCube = nullptr;
    QTableView *frameTable = nullptr;
    QLabel *lblTotals = nullptr;
    QAction *acLeftMenu = nullptr, *acRefresh = nullptr, *acCalls = nullptr, *acFindPhoneCode = nullptr, *acAddTemplate = nullptr;
    QMenu *mnTemplates = nullptr;

private:
    QWidget *BuildSearchPanel();
    void UpdateTree();
    void UpdateActions();
    void ShowResult();
    void LoadCallTypes();
    void UpdateServicesCaption();

    TDurationOutputFormat FDuration = dofMinutes;
    TVolumeOutputFormat FVolume = vofKb;
    QString FDurationText;
    TGroupedParams FParams;     // in force for the result
    TGroupedResult FResult;
    TStatTable FViewTable;      // the result without its hidden columns, for the chart and the cube
    TStatGridModel *FModel = nullptr;
    bool FUpdating = false;
    bool FFilling = false;      // the result is being loaded again with more columns
    QString FColumnLayout;      // the layout to give the next result
};

// The records behind grouped rows, with the destination-code search and the tariff calculator
// for the one selected record.
class TfrmStatRecords : public QDialog
{
    Q_OBJECT
public:
    TfrmStatRecords(const TStatTable &ARecords, const QString &AServiceClass, QWidget *AParent = nullptr);
    ~TfrmStatRecords() override;
    const TStatTable &Records() const { return FRecords; }
    QList<int> SelectedRows() const;
    // The code selector on the code of the selected record's number.
    QDialog *PhoneCodeSearch(bool AModal = true);
    QWidget *TariffCalc();

    QTableView *vstData = nullptr;
    QAction *acPhoneCodeSearch = nullptr, *acTariffCalc = nullptr;

private:
    TStatTable FRecords;
    QString FServiceClass;
    TStatGridModel *FModel = nullptr;
};

class TframeStatNetFlow : public QWidget
{
    Q_OBJECT
public:
    explicit TframeStatNetFlow(QWidget *AParent = nullptr);
    ~TframeStatNetFlow() override;

    QString FrameId() const { return QStringLiteral("Trafora.StatNetflow"); }
    void LoadData();
    bool CanRefresh() const;
    bool Refresh();
    TNetflowParams ControlsToParams() const;
    const TStatTable &Result() const { return FResult; }

    QList<qint64> WireIds;
    // The resources (of Internet, of the sources checked) in the resources selector; false when
    // none is chosen or the selector is cancelled.
    bool PickWires();
    // Puts parameters into the panel; a source that is not there throws, after the ones before
    // it were checked.
    void ApplyParams(const TNetflowParams &P);
    // The remark: the search's description when null.
    qint64 SaveTemplate(const QString &AName, const QString &ARemark = QString());
    bool ApplyTemplate(qint64 ATemplateId);
    QString TemplateDescription() const;
    // The mode and the kind kept in the settings of the page.
    void SaveState() const;
    void LoadState();

    QDateTimeEdit *edPeriodFrom = nullptr, *edPeriodTo = nullptr;
    QComboBox *cbxStatNetFlowMode = nullptr;
    QRadioButton *rbByIp = nullptr, *rbByService = nullptr;
    QListWidget *lstSources = nullptr;
    QToolButton *btnClearSources = nullptr, *btnClearWires = nullptr;
    QPushButton *btnWires = nullptr;
    QLineEdit *edIpRangeFrom = nullptr, *edIpRangeTo = nullptr;
    QPushButton *btnRefresh = nullptr;
    QMenu *mnTemplates = nullptr;
    QTabWidget *tcMain = nullptr;
    TframeGraph *frameGraph = nullptr;
    TframeCube *frameCube = nullptr;
    QTableView *frameTable = nullptr;
    QLabel *lblTotals = nullptr;

private:
    void ModeChanged();
    void UpdateWiresCaption();
    TStatTable FResult;
    TStatGridModel *FModel = nullptr;
};
