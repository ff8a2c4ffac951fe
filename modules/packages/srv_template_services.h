#pragma once
// The choice of a service template before groups or services are made from it: the template, the
// period and the parent group (or, when only services are added, the target group); the names of
// the groups the template will make; and the run that then makes the groups and services in one
// transaction under the progress window.

#include "base/phisical_fields.h"
#include "containers/data_container.h"
#include "ui/data_form_dialog.h"

#include <QList>
#include <QPair>
#include <QVariant>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolButton;
class QTreeWidget;

// The names of the groups a template makes, one per service class of its lines.
class TfrmSetServiceGroupName : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TfrmSetServiceGroupName(QWidget *AOwner = nullptr);

    // One entry per service class: the group name and the class.
    using TNameList = QList<QPair<QString, QChar>>;
    TNameList &SrvGroupNameStringList() { return FSrvGroupNameStringList; }
    qint64 TemplHeaderID() const { return FTemplHeaderID; }
    void SetTemplHeaderID(qint64 V) { FTemplHeaderID = V; }
    // The edit of each entry, in the list's order (filled on show).
    QList<QLineEdit *> Edits() const { return FEdits; }
    QList<QLabel *> Labels() const { return FLabels; }

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void FillList();
    void LayOutRows();
    TNameList FSrvGroupNameStringList;
    qint64 FTemplHeaderID = 0;
    QWidget *FRows = nullptr;
    QList<QLineEdit *> FEdits;
    QList<QLabel *> FLabels;
    bool FShown = false;
};

struct TSelectSrvTemplateParams
{
    qint64 ContractId = 0;                // groups of this contract are offered; 0: every loaded group
    qint64 ServiceGroupId = 0;            // above 0: only services are made, into this group
    TbuDataContainer *SrvGroups = nullptr; // its loaded groups fill the group combo
    TDateTime Date1 = 0, Date2 = 0;       // in/out, 0 = empty
    qint64 TemplID = 0;                   // out
    qint64 ResultServiceGroupId = 0;      // out, 0 when none
};

class TfrmSelectSrvTemplate : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectSrvTemplate(QWidget *AOwner = nullptr);
    ~TfrmSelectSrvTemplate() override;

    QTreeWidget *vstTree = nullptr;
    QDateEdit *edDate1 = nullptr, *edDate2 = nullptr;
    QComboBox *cbParentGroup = nullptr;
    QLabel *TntLabel3 = nullptr;
    QToolButton *btnClearServiceGroup = nullptr;
    QCheckBox *chbPeriodByTemplate = nullptr;
    QAction *acSetServiceGroupName = nullptr;

    qint64 ContractId() const { return FContractId; }
    void SetContractId(qint64 V) { FContractId = V; }
    qint64 ServiceGroupId() const { return FServiceGroupId; }
    void SetCreateOnlyServices(qint64 AServiceGroupId);
    void preLoad(TbuDataContainer *ASrvGroups) { FtbServiceGroups = ASrvGroups; }
    using TNameList = QList<QPair<QString, QChar>>;
    void SetList(const TNameList &AList) { FServGroupName = AList; }
    void AssignList(TNameList &AList) const { AList = FServGroupName; }
    // Makes the template of the id current (for the caller and the tests); false when absent.
    bool SelectTemplate(qint64 ATemplateId);

    qint64 TemplID = 0;
    TDateTime Date1 = 0, Date2 = 0;

    void chbPeriodByTemplateClick();
    void acSetServiceGroupNameExecute();
    void btnClearServiceGroupClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    qint64 CurrentTemplate() const;
    void ApplyTemplatePeriod();
    void Accept();
    TNameList FServGroupName;
    qint64 FContractId = 0, FServiceGroupId = 0;
    bool FOnlyServices = false;
    TbuDataContainer *FtbServiceGroups = nullptr;
    QVariant savedDate1, savedDate2;
    bool FShown = false;
};

// Shows the choice; on OK the results are in the record and true is returned. Cancel leaves the
// record as it was.
// Service groups (or, into an existing group, services) made from a template in one
// transaction under the progress window; its error is shown there. Returns the last group
// made, null when the run made none or rolled back.
TbuRecord SrvGrByTemplGenerate(qint64 ContractId, qint64 TemplateId, qint64 TemplateGroupID, TDateTime ADate1,
                               TDateTime ADate2, TbuDataContainer *AContainer);
void AddServicesByTmpl(qint64 AContractId, qint64 AServiceGroupId, qint64 TemplateId, TDateTime ADate1, TDateTime ADate2,
                       TbuDataContainer *AContainer);

bool SelectServiceTemplate(QWidget *AOwner, TSelectSrvTemplateParams &AParams);

// The group pane's "by template": new groups of the contract from a template (under the chosen
// parent group); true when groups were made.
bool NewSrvGroupsByTemplate(QWidget *AOwner, TbuDataContainer *AServiceGroups, qint64 AContractId);
// The services of a template added to a group (or the group chosen instead); true when done.
bool NewServicesByTemplate(QWidget *AOwner, TbuDataContainer *AServiceGroups, qint64 AContractId,
                           qint64 AServiceGroupId);

void RegisterSrvTemplateClasses();
