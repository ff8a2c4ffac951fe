#pragma once
// The shared screens of stored files: the file dialog (view, new, edit of one stored file, with
// its content opened in the desktop program and stored back when it changed) and the list of an
// owner's files with add, view, edit, save to a folder and delete. The owner (a request, an older
// complaint, a client) keeps its link rows: each write goes through its routines, which store the
// file with its link in one unit; a file goes with its last link.

#include "requests/data/stored_file_rows.h"
#include "requests/data/stored_files.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QTreeWidget;


// What happens to a file, told to the owner around each write.
enum TFileChangeTrigger { fctBeforeInsert, fctAfterInsert, fctBeforeUpdate, fctAfterUpdate, fctBeforeDelete, fctAfterDelete, fctOnError };
using TFileChangeEvent = std::function<void(qint64 FileId, TFileChangeTrigger Trigger)>;

// An owner's files and its writes. Update may stay empty: the files are then added and removed,
// never changed. CheckChosen refuses a chosen file by throwing (a filter, a size limit).
struct TStoredFilesOwner
{
    std::function<QList<TStoredFile>()> Files;
    std::function<QByteArray(qint64 FileId)> Content;
    std::function<qint64(const QString &Name, const QDateTime &Date, const QString &Remark, const QByteArray &Content)> Add;
    // Content empty (nullopt): name and remark only, the stored bytes and their date stay.
    std::function<void(qint64 FileId, const QString &Name, const QString &Remark, const std::optional<QByteArray> &Content,
                       const QDateTime &Date)>
        Update;
    std::function<void(qint64 FileId)> Remove;
    std::function<void(const QString &Path, qint64 Size)> CheckChosen;
    // The file chooser's filter ("description (masks);;..."); empty: all files.
    QString ChooserFilter;
};

// "файл", "3 файла", "5 файлов", "21 файл": the object of the delete question.
QString StoredFilesCountText(int Count);

// One stored file: its name (chosen from disk), its remark, and its content opened for editing.
class TfrmEditFile : public QDialog
{
    Q_OBJECT
public:
    enum TMode { fmView, fmInsert, fmEdit };
    // File: the stored file (ignored for a new one).
    TfrmEditFile(QWidget *Parent, const TStoredFilesOwner &Owner, TMode Mode, const TStoredFile &File = {},
                 const TFileChangeEvent &OnChange = {});
    ~TfrmEditFile() override;

    TMode Mode() const { return FMode; }
    // The file's id once stored (a new one's after OK).
    qint64 FileId() const { return FFile.FileId; }
    // The file chooser: takes a file (refused ones are told and leave the previous choice).
    void ChooseFile();
    // Opens the chosen local file, or a copy of the stored content to edit; from then on OK
    // stores the copy when it changed.
    void OpenForEdit();
    // A copy of the stored content to a path the user picks.
    void SaveCopyAs();
    void done(int R) override;

    QLabel *lblFile = nullptr, *imgIcon = nullptr, *lblOpen = nullptr, *lblSave = nullptr;
    QLineEdit *edFileName = nullptr;
    QPushButton *btnChoose = nullptr, *btnOk = nullptr;
    QPlainTextEdit *memRemark = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void RefreshIcon();
    void Store();
    TStoredFilesOwner FOwner;
    TMode FMode;
    TStoredFile FFile;
    TFileChangeEvent FOnChange;
    // A file chosen from disk in this run.
    QString FChosenPath;
    // The copy opened for editing and how it looked when it was written.
    QString FLocalStoredFile;
    TStoredCopyState FLocalStoredFileAge;
    bool FShown = false;
};

// The files of one owner.
class TframeFiles : public QWidget
{
    Q_OBJECT
public:
    explicit TframeFiles(QWidget *Parent = nullptr);
    ~TframeFiles() override;

    // The owner and whether its files may be changed; the list is loaded anew.
    void SetOwner(const TStoredFilesOwner &Owner, bool ReadOnly = false);
    void SetReadOnly(bool ReadOnly);
    TFileChangeEvent OnChange;
    void Refresh();
    const QList<TStoredFile> &Files() const { return FFiles; }
    // The selected files, the current one when none is selected.
    QList<TStoredFile> Selected() const;
    bool SelectFile(qint64 FileId);

    void acNewExecute();
    void acViewExecute();
    void acEditExecute();
    void acSaveExecute();
    void acDeleteExecute();

    // The seams of the desktop; tests replace them. Empty results mean Cancel.
    static std::function<QString(QWidget *, const QString &Filter)> &ChooseFile();
    static std::function<QString(QWidget *, const QString &Start)> &ChooseFolder();
    static std::function<QString(QWidget *, const QString &Name)> &ChooseSaveTarget();
    static std::function<bool(const QString &Path)> &OpenLocal();
    // Shows the file dialog; tests replace it to drive the dialog. Gives its result.
    static std::function<int(TfrmEditFile &)> &ShowDialog();
    // Opens a path in the desktop program, asking first for a program or script.
    static bool OpenInDesktop(QWidget *Parent, const QString &Path, const QByteArray &Head);

    QToolBar *tbData = nullptr;
    QAction *acNew = nullptr, *acView = nullptr, *acEdit = nullptr, *acSave = nullptr, *acDelete = nullptr, *acRefresh = nullptr;
    QTreeWidget *tvFiles = nullptr;

private:
    void UpdateActions();
    TStoredFilesOwner FOwner;
    bool FReadOnly = false;
    QList<TStoredFile> FFiles;
    QString FLastSaveToDir;
    // Copies opened to look at; they go with the frame.
    QStringList FViewed;
};
