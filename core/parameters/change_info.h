#pragma once
// The change history of one record (or of one entity's custom parameters): who created and last
// changed it, and the logged changes of its columns for a period, read from lg_history.

#include "containers/data_container.h"
#include "ui/grid_frames.h"

#include <QFlags>

class QLabel;
class QLineEdit;
class QTabWidget;
class TswTBPeriod;

enum THistoryOption { hoParams = 1 };
Q_DECLARE_FLAGS(THistoryOptions, THistoryOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(THistoryOptions)

class TframeChangeInfo : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeChangeInfo(QObject *AOwner = nullptr);
    ~TframeChangeInfo() override;

    QString GetCaption() override { return QStringLiteral("Протокол изменений"); }
    int GetFrameVersion() override { return TswDataFrameWrapper::GetFrameVersion() + 3; }

    void Preload(TbuDataContainer *AEntityContainer, TbuRecord AEntityRecord);
    THistoryOptions HistoryOptions() const { return FHistoryOptions; }
    void SetHistoryOptions(THistoryOptions V) { FHistoryOptions = V; }
    const QString &PrimaryKey() const { return FPrimaryKey; }
    void SetPrimaryKey(const QString &V) { FPrimaryKey = V; }
    QString Header() const;
    void SetHeader(const QString &V);
    TswTBPeriod *Period() const { return FTBPeriod; }
    // The history statement of the last refresh.
    const QString &LastQuery() const { return FLastQuery; }

    QWidget *pnlHeader = nullptr;
    QLabel *lblHeader = nullptr;
    QWidget *pnlOnwer = nullptr;
    QLabel *lbOwner = nullptr;
    QLineEdit *edOwner = nullptr;
    QWidget *pnlChanger = nullptr;
    QLabel *lbChanger = nullptr;
    QLineEdit *edChanger = nullptr;
    QLabel *lblField = nullptr;

    // The key a record has in the history: its key fields joined by "|", dates as 14 digits.
    static QString HistoryKeyOf(TbuDataContainer *AContainer, TbuRecord ARecord);
    // A logged value as the program shows a date: parsed as the database writes it, else as
    // digits; a text that is no date stays as it is.
    static QString DateValueText(const QString &AValue);

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoRefresh() override;

private:
    void Decode();
    void LoadLoggedColumns(const QString &Schema);

    TbuDataContainer *FEntityContainer = nullptr;
    TbuRecord FEntityRecord = nullptr;
    TswTBPeriod *FTBPeriod = nullptr;
    QString FPrimaryKey;
    QString FTableName1, FTableName2;
    THistoryOptions FHistoryOptions;
    QString FLastQuery;
    // The tables' columns, read once per schema and tables: each a comma-joined list, in step.
    QString FColumnsOf, FLgFields, FLgTables, FLgColumns, FLgTypes;
};

// Whether the container's table keeps change data (lg_tables_usage).
bool IsTableLogged(TbuDataContainer *AContainer);
// The tab "tsHistory" ("Протокол") on a page control (or the frame on a plain parent); nil when the
// container is inserting or keeps no change data.
TframeChangeInfo *CreateChangeInfoFrame(QObject *AOwner, QWidget *AParent, TbuDataContainer *AContainer,
                                        TbuRecord AEntityRecord, THistoryOptions AHistoryOptions,
                                        const QString &APrimaryKey, bool ARefreshAfterOpen);
// The tab "tsParamsHistory" of an entity's custom parameters; nil when the parameters table is
// not logged or the form holds eleven such frames already.
TframeChangeInfo *CreateParamsChangeInfoFrame(QObject *AOwner, QWidget *AParent, TbuDataContainer *AParamsContainer,
                                              const QString &APrimaryKey, bool ARefreshAfterOpen);
