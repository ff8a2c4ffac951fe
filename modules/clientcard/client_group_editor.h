#pragma once
// The client group editor: one group of client_groups inside the user insert or edit its caller
// started; name, code, parent, company and its details, owner, priority and remark, its custom
// parameters, the staff allowed to see it and the usage-record sources linked to it. OK writes the
// group, its parameters and sources in one unit of work with the access rows written while the
// dialog was open; a failure goes back to where the OK began (the access rows stay) and keeps the
// dialog open; Cancel ends the user operation and drops everything the dialog wrote. Inside a
// caller's transaction the editor works in savepoints and never commits.

#include "containers/data_container.h"
#include "ui/data_form_dialog.h"
#include "ui/grid_frames.h"

#include <memory>

class QCheckBox;
class QComboBox;
class TEntityParamsEditor;
class TframePersonal;
class TframeClientTemplates;
class TswContainerBuffer;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QDoubleSpinBox;
class TComboBoxWrapper;
class TWrapperList;

// The sources linked to a group, ticked in the list of all sources; written by SaveValues.
class TframeClientGroupsSources : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeClientGroupsSources(QObject *AOwner = nullptr);
    ~TframeClientGroupsSources() override;

    qint64 ParentId() const { return FParentId; }
    void SetParentId(qint64 V) { FParentId = V; }
    void SaveValues(bool AutoCommit);
    // The sources ticked now.
    QList<qint64> CheckedSourceIds();
    void SetSourceChecked(qint64 ASourceId, bool AOn);

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;
    void DoDone() override;

private:
    bool IsLinked(qint64 ASourceId) const;
    void ReloadLinks();

    qint64 FParentId = 0;
    bool FMayLink = true;
    std::unique_ptr<TbuDataContainer> FSources;
    std::unique_ptr<TswContainerBuffer> FBuffer;
};

class TfrmClientGroup : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    // AContainer nil: the data module's client_groups.
    TfrmClientGroup(QWidget *AOwner, TbuDataContainer *AContainer = nullptr);
    ~TfrmClientGroup() override;

    TbuRecord Record() const { return FRecord; }
    TbuDataContainer *Container() const { return FContainer; }

    QLineEdit *edName = nullptr, *edCode = nullptr;
    QListWidget *lbParents = nullptr;
    QLabel *lbChangeParent = nullptr, *lbRootParent = nullptr, *lbPersonal = nullptr;
    QComboBox *cbxCompany = nullptr, *cbxCompanyInfo = nullptr;
    QDoubleSpinBox *edPriority = nullptr;
    QPlainTextEdit *edRemark = nullptr;
    QWidget *tsTemplates = nullptr, *tsEntityParams = nullptr, *tsPrivacy = nullptr, *tsClientGroupsSources = nullptr;
    QCheckBox *cbPrivate = nullptr;
    TframePersonal *framePersonal1 = nullptr;
    TframeClientGroupsSources *frameSources = nullptr;
    TframeClientTemplates *frameClientTemplates = nullptr;
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }

    void RebuildParents();
    // The access page: its first showing loads the staff list; the writes of Add and Remove.
    void PageControlChange();
    void cbPrivateClick();
    void AddPersonal(const QList<qint64> &AIds);
    void RemovePersonal(const QList<qint64> &AIds);
    QList<qint64> AccessList() const;
    // What OK does; raises on a failed check or write (the dialog stays as it was).
    void SaveData();
    void lbChangeParentClick();
    void lbRootParentClick();
    // The parent chooser; SelectParentClientGroup unless replaced (tests).
    std::function<bool(QWidget *, struct TSelectParentGroupData &)> ChooseParent;

protected:
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();
    void BuildPages();
    void ClosePages();
    void framePersonal1Refresh();
    void framePersonal1acNewExecute();
    void framePersonal1acDeleteExecute();
    bool MayEditAccess() const;
    qint64 GroupId() const;

    TbuDataContainer *FContainer = nullptr;
    TbuRecord FRecord = nullptr;
    TbuRecord FEditSource = nullptr;
    std::unique_ptr<TWrapperList> FWrappers;
    TComboBoxWrapper *FwrCompanyInfo = nullptr;
    qint64 FCompanyId = 0;
    qint64 FCompanyInfoId = 0;
    TEntityParamsEditor *FEntityParams = nullptr;
    // A transaction was open when the dialog came: it is the caller's to commit.
    bool FCallerTransaction = false;
    bool FAccessLoaded = false;
};

