#pragma once
// Default print templates: the rules by which the database picks the template that prints a
// payment document or a listing, bound to the whole system, a client group, a client, a contract
// or a service group. TframeClientTemplates holds the two lists (documents: TframeClientDocsNew
// with its dialog TfrmSelectClientDocNew; listings: TframeClientListTemplates with
// TfrmClientListTemplate). Inside a card (FInHostTransaction) every write goes into the card's
// transaction and waits for its OK; standing alone each OK commits.

#include "ui/data_form_dialog.h"
#include "ui/grid_frames.h"

#include <functional>
#include <memory>

#include <QVariant>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class TCompanyInfoWrappers;
class TComboBoxWrapper;
class TWrapperList;
class TfrmSelectClientDocNew;

enum TFrameTemplateMode { tmAll, tmClientGroup, tmClient, tmContract, tmServiceGroup };
enum TClientDocsMode { mdAll, mdClientGroup, mdClient, mdContract };
enum TClientListTemplatesMode { fmAll, fmClientGroup, fmClient, fmServiceGroup };

// The chooser of a report template: true with the chosen id and name. By default a list of the
// stored templates; the report manager (or a test) may put its own here.
using TSelectReportTemplate = std::function<bool(QWidget *AOwner, qint64 &AReportId, QString &AReportName)>;
TSelectReportTemplate &SelectReportTemplate();

class TframeClientDocsNew : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeClientDocsNew(QObject *AOwner = nullptr);

    void Preload(TClientDocsMode AMode, qint64 AId);
    int GetFrameVersion() override { return TswDataFrameWrapper::GetFrameVersion() + 4; }
    // The owner column of a mode ("" for every rule of the system).
    static QString OwnerField(TClientDocsMode AMode);

    TClientDocsMode FMode = mdAll;
    qint64 FID = 0;
    bool FInHostTransaction = false;
    // The dialog's show (tests replace it); returns the modal result.
    std::function<int(TbuDataContainer *, TbuRecord)> ShowEditor;
    // Hands the dialog what this frame's run needs: whether text templates are offered and, for a
    // copy, the closing of the rule it was made from. ShowEditor calls it.
    void PrepareEditor(TfrmSelectClientDocNew &AEditor);

    void acNewExecute();
    void acNewAsCopyExecute();
    void acEditExecute();
    void acDeleteExecute();

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;

private:
    int RunEditor(TbuRecord ARecord);
    // None of this owner's rules uses a text template: the dialog leaves the choice out.
    bool FNoDocTemplates = false;
    // Set while a copy is edited: the open-ended rule it was made from.
    QVariant FCopySourceKey;
};

class TframeClientListTemplates : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeClientListTemplates(QObject *AOwner = nullptr);

    void Preload(TClientListTemplatesMode AMode, qint64 AId);
    static QString OwnerField(TClientListTemplatesMode AMode);

    TClientListTemplatesMode FMode = fmAll;
    qint64 FId = 0;
    QString FIdFieldName;
    TbuField *FIdField = nullptr;
    bool FInHostTransaction = false;
    std::function<int(TbuDataContainer *, const QString &IdFieldName, qint64 Id)> ShowEditor;

    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;

private:
    int RunEditor();
};

class TframeClientTemplates : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeClientTemplates(QObject *AOwner = nullptr);
    ~TframeClientTemplates() override;

    // The frame of a card's page, opened in the card's unit of work for one owner.
    static TframeClientTemplates *OpenOnPage(QObject *AOwner, QWidget *APage, TFrameTemplateMode AMode, qint64 AId,
                                             TbuDataContainer *AParentContainer = nullptr,
                                             TbuRecord AParentRecord = nullptr);
    TFrameTemplateMode Mode() const { return FMode; }
    void SetMode(TFrameTemplateMode V) { FMode = V; }
    qint64 Id() const { return FId; }
    void SetId(qint64 V) { FId = V; }
    // The client group's card sets its container and record (the group being edited).
    TbuDataContainer *ParentContainer = nullptr;
    TbuRecord ParentRecord = nullptr;
    // Set by the cards: the rules are written in the card's transaction.
    bool FInHostTransaction = false;

    void InitializeControls();
    QString GetCaption() override;

    QTabWidget *pcMain = nullptr;
    QWidget *tsDocs = nullptr, *tsLists = nullptr;
    TframeClientDocsNew *frameDocs = nullptr;
    TframeClientListTemplates *frameLists = nullptr;

    TFrameTemplateMode FMode = tmAll;
    qint64 FId = 0;
    bool FInitializedControls = false;

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoSaveData() override;
    void DoDone() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoRefresh() override;

private:
    void ShowPage(int Index);
    void OpenListsOnShow();
    bool FDocsVisible = true, FListsVisible = true;
    QWidget *FSingle = nullptr;
};

class TfrmSelectClientDocNew : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    explicit TfrmSelectClientDocNew(QWidget *AOwner = nullptr);
    ~TfrmSelectClientDocNew() override;

    void Preload(TbuDataContainer *AContainer, TbuRecord ARecord);
    bool FInHostTransaction = false;
    // The text template's row is left out (the frame's rules use none).
    bool FHideDocTemplates = false;
    // Runs in the post's unit of work just before the row is posted; what it throws undoes both
    // and keeps the dialog open.
    std::function<void(TbuDataContainer *, TbuRecord)> BeforePost;

    QComboBox *cbDocPrintTypes = nullptr, *cbBillGroups = nullptr, *cbOperators = nullptr, *cbDocTemplates = nullptr,
              *cbCompany = nullptr, *cbCompanyInfo = nullptr;
    QDateEdit *deBegin = nullptr, *deEnd = nullptr;
    QLineEdit *edFRReport = nullptr;
    QToolButton *btnSelectFRReport = nullptr;
    QWidget *pnlDocTemplates = nullptr;
    QLabel *lblInfo = nullptr;

    TbuDataContainer *FContainer = nullptr;
    TbuRecord FRecord = nullptr;
    qint64 FCompanyId = 0;
    void SaveData();

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();
    void btnSelectFRReportClick();
    void ShowReportName();
    std::unique_ptr<TWrapperList> FWrappers;
    std::unique_ptr<TbuDataContainer> FBillGroups;
    TComboBoxWrapper *FwrCompanyInfo = nullptr;
    TComboBoxWrapper *FwrCompany = nullptr;
    bool FShown = false;
};

class TfrmClientListTemplate : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    explicit TfrmClientListTemplate(QWidget *AOwner = nullptr);
    ~TfrmClientListTemplate() override;

    void Preload(TbuDataContainer *AContainer, const QString &AIdFieldName, qint64 AId);
    bool FInHostTransaction = false;

    QLineEdit *edFRReport = nullptr;
    QToolButton *btnSelectFRReport = nullptr;
    QComboBox *cmbServiceClass = nullptr, *cmbDocPrintType = nullptr, *cmbSGType = nullptr;
    QDateEdit *edBegDT = nullptr, *edEndDT = nullptr;

    TbuDataContainer *FContainer = nullptr;
    TbuRecord FRecord = nullptr;
    QString FIdFieldName;
    qint64 FId = 0;
    TbuRecordSet *FrsSC = nullptr;
    std::unique_ptr<TbuRecordSet> FrsDPT;
    QChar FCurServiceClass;
    void SaveData();

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();
    void ServiceClassChanged();
    void FilterPrintTypes();
    void btnSelectFRReportClick();
    std::unique_ptr<TWrapperList> FWrappers;
    TComboBoxWrapper *FwrDPT = nullptr, *FwrSC = nullptr;
    bool FShown = false;
};

// The window of the system-wide rules, reused while open.
QPointer<TswDataForm> ShowClientTemplates(QWidget *AOwner);

void RegisterClientTemplatesClasses();
