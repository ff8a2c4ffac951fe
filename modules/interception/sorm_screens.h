#pragma once
// The subscriber-data export on screen: the export dialog (TfrmSORMExport) with the folder, the
// format version and its options, which records the run in the history, writes the files
// inside the progress window and records the outcome; and the history of runs
// (TframeClientExportHistory), read-only.

#include "interception/data/sorm_export.h"
#include "ui/data_frame.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeWidget;

class TfrmSORMExport : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSORMExport(QWidget *Parent = nullptr);

    // The clients of the caller's client list.
    QList<qint64> ClientIDList;
    // The resources chosen in the entity selector: they, their contracts and owners are exported.
    void SetWireIds(const QList<qint64> &Ids);
    // The caller's stored client filter (name=value lines) and its readable text for the log.
    QString Filter, FilterText;
    // The application version written to the history; the program's own by default.
    QString AppVersion;
    // The date of the files; invalid: today.
    QDate Today;

    void done(int R) override;
    // The run as the boxes set it.
    TSormExportParams Params() const;
    // The history row of the last run, 0 when none ran.
    qint64 LastHistoryId() const { return FHistoryId; }

    // The folder chooser; tests replace it. Empty: cancelled.
    static std::function<QString(QWidget *, const QString &)> &BrowseFolder();

    QLineEdit *edFolderName = nullptr, *edDivider = nullptr, *edFormatName = nullptr;
    QPushButton *btFldBrowse = nullptr, *btnOk = nullptr, *btnCancel = nullptr;
    QToolButton *btFormatNameHelp = nullptr, *btReturnDefaultFormat = nullptr;
    QLabel *lblClientsCount = nullptr, *lblWiresCountCap = nullptr, *lblWiresCount = nullptr;
    QComboBox *cbExportVersion = nullptr, *cbExportObject = nullptr, *cbProtocol = nullptr, *cbAddressMode = nullptr;
    QGroupBox *gbOptions = nullptr, *gb20VerOptions = nullptr;
    QCheckBox *chbBankReq = nullptr, *chbOnlyactive = nullptr;

protected:
    void showEvent(QShowEvent *E) override;

private:
    void VersionChanged();
    void LoadOptions();
    void SaveOptions();
    QString Description(const TSormExportParams &P) const;
    bool RunExport(const TSormExportParams &P);

    bool FByWires = false;
    QList<qint64> FWireIds;
    bool FShown = false;
    qint64 FHistoryId = 0;
};

class TframeClientExportHistory : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeClientExportHistory(QObject *AOwner = nullptr);

    void Reload();
    const TSormHistoryRow *Current() const;
    bool GoToID(qint64 Id);
    // "Значение записи": the fields of the current run; nothing without one.
    void acViewExecute();

    // The readable text of a stored client filter; the program that knows the filter's fields
    // sets it.
    static std::function<QString(const QString &)> &FilterFormatter();

    QToolBar *tbData = nullptr;
    QAction *acView = nullptr, *acRefresh = nullptr;
    QTreeWidget *tvList = nullptr;

protected:
    void DoRefresh() override;
    void DoLoadData() override;
    QString GetCaption() override;

private:
    QList<TSormHistoryRow> FRows;
};

// Opens the export dialog on the clients given, as the clients program's main window does.
void ShowSORMExport(QWidget *Parent, const QList<qint64> &ClientIds, const QString &Filter = {},
                    const QString &FilterText = {});
void RegisterInterceptionClasses();
