#pragma once
// The dialog of one attached file of a notification: a report form generated into a file
// through an export filter, or a file on disk that the user picks. Generated files are written
// into the folder the caller gives (one of the user's own), under a name cleaned of folders; only
// a generated (or opened) file goes with the letter. The dialog writes nothing to the database:
// on OK it gives the row and, when the content changed, the bytes for the caller to store.

#include "notifications/data/notification_files_routines.h"

#include "ui/common_types.h"

#include <QDialog>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TbuDataContainer;
class TframeChangeInfo;

enum TNotificationGenerateResult { ngrOk, ngrNotPrepared, ngrExportFailed };

class TfrmNotificationFile : public QDialog
{
    Q_OBJECT
public:
    // AFolder: where generated files go (the caller's private folder); ANotification: the
    // notification's fields (notification_id, client_id, contract_id, account_id,
    // service_group_id), for the report's queries and variables.
    TfrmNotificationFile(QWidget *AOwner, const QString &AFolder, const QVariantMap &ANotification);
    ~TfrmNotificationFile() override;
    // The object of the notification: its client, else contract, account, service group; 0.
    static qint64 NotificationObjectId(const QVariantMap &ANotification);

    // The row to edit (a stored one keeps its id; 0: a new attachment).
    void Load(const TNotificationFileRow &ARow);

    TbvxFileSource FileSource() const { return FFileSource; }
    void SetFileSource(TbvxFileSource ASource);
    qint64 ReportId() const { return FReportId; }
    // Looks the report's name up (empty when it is not found).
    void SetReportId(qint64 AId);
    const QString &ReportName() const { return FReportName; }
    QString FileFormat(TbvxFileSource AIndex) const { return FSlots[AIndex].Format; }
    // Stores the value and selects the export filter it names (the selection stays otherwise).
    void SetFileFormat(TbvxFileSource AIndex, const QString &AValue);
    QString FileName(TbvxFileSource AIndex) const { return FSlots[AIndex].Name; }
    bool FileGenerated(TbvxFileSource AIndex) const { return FSlots[AIndex].Generated; }
    bool NeedWriteContent(TbvxFileSource AIndex) const { return FSlots[AIndex].NeedWrite; }

    void acSelectExecute(TbvxFileSource AIndex);
    void acClearExecute(TbvxFileSource AIndex);
    // Generates the report form into the folder, or opens the chosen disk file; the result
    // page shows the errors. A failed export leaves the slot not generated.
    void acGenerateExecute(TbvxFileSource AIndex);
    // Opens the content stored in the database (a stored, generated row with nothing pending),
    // written into the folder under its clean name; documents only.
    void acShowFileExecute();
    // What OK does: false when the attachment is dropped (no report or no file chosen).
    bool ApplyFile();
    void UpdateControls();

    // The result of OK: the row, whether the content must be written, and the bytes.
    TNotificationFileRow Result;
    bool ContentChanged = false;
    QByteArray Content;

    // Seams (tests, shots): the report and file choices, the generation of a report into a
    // file (false with AError when it failed), the result page and what opens a file.
    std::function<bool(QWidget *, qint64 &AId, QString &AName)> SelectReport;
    std::function<QString(QWidget *)> ChooseFile;
    std::function<TNotificationGenerateResult(qint64 AReportId, const QString &AReportParams, int AFilter,
                                              const QString &AFileName, QString &AReportParamsOut, QString &AError)>
        GenerateReport;
    std::function<void(const QString &AHtml)> ShowResult;
    std::function<void(const QString &APath)> OpenFile;
    // The export filters offered, extension and description (default: the engine's, but for
    // the dot-matrix and mail exports).
    QList<QPair<QString, QString>> Filters;

    // The file's page and, for a stored row, its change history ("Протокол").
    QTabWidget *PageControl = nullptr;
    TframeChangeInfo *FHistory = nullptr;
    QRadioButton *rbReportForm = nullptr, *rbFileOnDisc = nullptr;
    QStackedWidget *pcFileSource = nullptr;
    QLineEdit *edReportName = nullptr, *edFileName = nullptr, *edZipCommonName = nullptr;
    QComboBox *cbFileFormat = nullptr, *cbAutoGenerateOptions = nullptr;
    QLabel *imReportGenerated = nullptr, *imFileGenerated = nullptr;
    QLabel *lblKey = nullptr; // the stored row's key, with a debug level
    QCheckBox *chbNeedToZip = nullptr, *chbToCommonZip = nullptr;
    QGroupBox *gbArchive = nullptr;
    QWidget *pnlArchive = nullptr;
    QToolButton *btSelectReport = nullptr, *btClearReport = nullptr, *btGenerateReport = nullptr,
                *btSelectFile = nullptr, *btClearFile = nullptr, *btGenerateFile = nullptr, *btShowFile = nullptr;

protected:
    void done(int AResult) override;

private:
    struct TSlot
    {
        QString Format, Name, Path;
        bool Generated = false, NeedWrite = false;
    };
    void SlotChanged(TbvxFileSource AIndex);
    void ShowMessages(const QStringList &ALines, const QList<bool> &AErrors);
    bool FileFree(const QString &APath, QString &AError) const;
    void AddHistoryTab(const TNotificationFileRow &ARow);

    QString FFolder;
    QVariantMap FNotification;
    TNotificationFileRow FBefore;
    bool FInserting = true;
    TbvxFileSource FFileSource = nfsReportForm;
    qint64 FReportId = 0;
    QString FReportName, FReportParams;
    std::array<TSlot, 2> FSlots;
    bool FLoaded = false;
    std::unique_ptr<TbuDataContainer> FHistoryContainer;
};
