#pragma once
// A client's tab of files and documents: the stored files (their bytes in the database, open from
// any computer) and the document records whose files stay in a folder (the path only).

#include "requests/data/client_files.h"
#include "requests/stored_files_frame.h"
#include "shell/client_frame.h"
#include "ui/data_frame.h"

#include <QDialog>

#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QToolBar;
class QTreeWidget;

// The client's stored files in the shared list of stored files: add (checked against the
// installation's filter and size limit), look at, save to a folder, delete.
class TframeClientFiles : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeClientFiles(QObject *AOwner = nullptr);
    void SetClientID(qint64 AClientID);
    qint64 ClientID() const { return FClientID; }
    bool Allow(TAllowVerb Verb) override;
    bool CanRefresh() override { return FClientID > 0; }
    void Reload();

    TframeFiles *frameFiles = nullptr;
    // The list's actions.
    QAction *acNew = nullptr, *acView = nullptr, *acSave = nullptr, *acDelete = nullptr, *acRefresh = nullptr;

protected:
    void DoRefresh() override { Reload(); }

private:
    qint64 FClientID = 0;
};

// The chooser's filter of the installation's "description|masks|..." ("description (masks)").
QString ClientFilesChooserFilter(const QString &AFilter);

// The document records of a client, with the path and remark of the current one below.
class TframeClientDocuments : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeClientDocuments(QObject *AOwner = nullptr);
    void SetClientID(qint64 AClientID);
    qint64 ClientID() const { return FClientID; }
    bool Allow(TAllowVerb Verb) override;
    bool CanRefresh() override { return FClientID > 0; }
    void Reload();
    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    // Opens the document's file: an existing regular file only, programs after asking.
    void acViewExecute();
    const TClientDocument *Current() const;
    // Shows the document dialog modally; tests replace it. Gives the dialog's result.
    static std::function<int(QDialog &)> &ShowDialog();

    QToolBar *tbData = nullptr;
    QAction *acNew = nullptr, *acView = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acRefresh = nullptr;
    QTreeWidget *tvList = nullptr;
    QLabel *lbPath = nullptr, *lbRemark = nullptr;

protected:
    void DoRefresh() override { Reload(); }

private:
    void UpdateDetails();
    qint64 FClientID = 0;
    QList<TClientDocument> FRows;
};

// The dialog of one document record.
class TfrmClientDocument : public QDialog
{
    Q_OBJECT
public:
    TfrmClientDocument(QWidget *Parent, const TClientDocument &D);
    TClientDocument Values() const;
    qint64 Id() const { return FDoc.Id; }
    void done(int R) override;
    void SelectFile();
    // The file chooser, starting at the given path; tests replace it. Empty on Cancel.
    static std::function<QString(QWidget *, const QString &)> &ChooseFile();

    QLineEdit *edName = nullptr, *edPath = nullptr, *edCreated = nullptr, *edChanged = nullptr, *edChanger = nullptr;
    QComboBox *cbDocType = nullptr, *cbAuthor = nullptr, *cbState = nullptr;
    QPlainTextEdit *mmRemark = nullptr;
    QDateEdit *deDocDt = nullptr, *deEndDt = nullptr;

private:
    TClientDocument FDoc;
};

// The tab: a page for each of the two the user may view; one page alone shows without tabs.
class TframeClientFilesAndDocuments : public TswDataFrame, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframeClientFilesAndDocuments(QObject *AOwner = nullptr);
    void AfterInit() override {}
    void UpdateClient(qint64 AClientID) override;
    void ConfigChanged() override {}
    qint64 ClientID() const { return FClientID; }

    QTabWidget *PageControl = nullptr;
    QWidget *tsShared = nullptr, *tsLocal = nullptr;
    TframeClientFiles *FShared = nullptr;
    TframeClientDocuments *FLocal = nullptr;

protected:
    void DoInit() override;
    void DoLoadState() override;
    void DoSaveState() override;

private:
    void PageChanged();
    qint64 FClientID = 0;
    bool FSharedLoaded = false, FLocalLoaded = false;
};

void RegisterClientFilesClasses();
