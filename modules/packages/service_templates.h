#pragma once
// Service-input templates: the list of templates, the editor of one template with its tree of
// group names and their services, and the dialogs of a group name and of a new service. The
// editor keeps every change until OK and then writes the whole template in one transaction.

#include "packages/data/srv_template_edit_routines.h"
#include "ui/data_frame.h"

#include <QDialog>
#include <QList>

class QAction;
class TframeDiscountFuncParams;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// A group name: its class and name (the name follows the class until the user types one of their
// own), service-group type, package with its period (open only once a package is chosen) and zone
// scheme.
class TfrmTmplSgName : public QDialog
{
    Q_OBJECT
public:
    TfrmTmplSgName(QWidget *AOwner, const TTmplGroupName &ARecord);
    TTmplGroupName Record() const { return FRecord; }
    void accept() override;

    QComboBox *edServiceClass = nullptr, *edServiceGroupType = nullptr, *edTariffPackage = nullptr,
              *edZoneGroup = nullptr;
    QLineEdit *edName = nullptr;
    QDateEdit *edTpBeginDt = nullptr, *edTpEndDt = nullptr;
    QLabel *lblError = nullptr;

private:
    void ClassChanged();
    void PackageChanged();
    TTmplGroupName FRecord;
    QList<TTmplServiceClass> FClasses;
};

// "Добавление услуги": the service type, among the types of the group's class (all for none),
// and what the made service gets besides its plan: the value-calculation method with its
// parameters and precision, the cost and whether the line is made at all. Given a service, the
// dialog edits those of it and keeps its type.
class TfrmTmplDetail : public QDialog
{
    Q_OBJECT
public:
    TfrmTmplDetail(QWidget *AOwner, QChar AServiceClass, const TTmplService *AService = nullptr);
    TTmplServiceType ServiceType() const { return FChosen; }
    // The edited properties over the given service (a new one when none was given).
    TTmplService Record() const { return FRecord; }
    void accept() override;

    QComboBox *edServiceType = nullptr, *edDiscountMethod = nullptr;
    QLabel *lblAccountingType = nullptr, *lblError = nullptr;
    QLineEdit *edDiscountParams = nullptr, *edQtySum = nullptr;
    QSpinBox *edRoundLen = nullptr;
    QCheckBox *chbDoCopy = nullptr;
    // The numbered parameters of a method with a user function, in place of the text.
    TframeDiscountFuncParams *frameFuncParams = nullptr;

private:
    void TypeChanged();
    void MethodChanged();
    QList<TTmplServiceType> FTypes;
    TTmplServiceType FChosen;
    TTmplService FRecord;
};

class TfrmServiceWizard : public QDialog
{
    Q_OBJECT
public:
    // AHeaderId 0: a new template, a copy of ACopyOf when that is given.
    TfrmServiceWizard(QWidget *AOwner, qint64 AHeaderId, qint64 ACopyOf = 0);
    ~TfrmServiceWizard() override;
    // Where the tree's column layout is kept between runs.
    static QString TreeSection() { return QStringLiteral("frmServiceWizard\\Tree"); }

    const TTmplContent &Content() const { return FContent; }
    qint64 HeaderId() const { return FHeaderId; }
    // The node of a group name or a service (tag 1 or 2), null when absent.
    QTreeWidgetItem *GroupNode(qint64 AId) const;
    QTreeWidgetItem *ServiceNode(int AIndex) const;
    void SetCurrent(QTreeWidgetItem *AItem);

    // The steps the actions take once their dialogs are answered.
    qint64 AddGroup(const TTmplGroupName &ARecord, bool ASubGroup);
    void AddService(const TTmplServiceType &AType, const TTmplService &AProps = {});
    void SetPlan(int AServiceIndex, qint64 APlanGroupId, qint64 ASubtableId);
    // The method, precision, cost and copy flag of a service, from its dialog.
    void SetServiceProps(int AServiceIndex, const TTmplService &AProps);
    // Removes the focused node; a group with sub-groups or services goes with them only when
    // AWithContents, else nothing happens and false comes back.
    bool RemoveCurrent(bool AWithContents);
    // The text of the column "Параметры" of a service.
    static QString PlanText(const TTmplService &AService);
    // The whole column: the plan, then the method, precision and cost, and a line not made.
    static QString ServiceText(const TTmplService &AService);
    // Writes the template; false with the error shown when the name is blank or the database refuses.
    bool Save();
    void accept() override;

    QLineEdit *edName = nullptr, *edRemark = nullptr;
    QTreeWidget *vstTree = nullptr;
    QToolBar *tbTree = nullptr;
    QAction *acAddGroup = nullptr, *acAddSubGroup = nullptr, *acAddService = nullptr, *acEdit = nullptr,
            *acServiceProps = nullptr, *acDelete = nullptr;
    QLabel *lblError = nullptr;

private:
    void BuildTree(int AKind = 0, qint64 AKey = 0);
    void LoadTreeColumns();
    void SaveTreeColumns() const;
    void UpdateActions();
    int GroupIndex(qint64 AId) const;
    // The group of the focused node (its own group for a service), 0 for none.
    qint64 FocusedGroup() const;
    void acAddGroupExecute(bool ASubGroup);
    void acAddServiceExecute();
    void acEditExecute();
    void acServicePropsExecute();
    void acDeleteExecute();
    qint64 FHeaderId = 0;
    qint64 FNextNewId = -1;
    TTmplContent FContent;
    QList<qint64> FRemovedGroups, FRemovedServices;
    bool FBuilding = false;
};

class TframeServiceTemplates : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeServiceTemplates(QObject *AOwner = nullptr);

    const QList<TTmplHeaderRow> &Rows() const { return FRows; }
    int CurrentRow() const;
    void SetCurrentRow(int Row);
    void Reload();
    // The row of the template, after a reload; -1 when it is not listed.
    int RowOfId(qint64 AId) const;

    QAction *acNew = nullptr, *acCopy = nullptr, *acEdit = nullptr, *acDelete = nullptr;
    QTreeWidget *vstData = nullptr;
    QToolBar *tbData = nullptr;

protected:
    void DoLoadData() override;
    void DoRefresh() override { Reload(); }

private:
    void OpenEditor(qint64 AHeaderId, qint64 ACopyOf);
    void UpdateActions();
    QList<TTmplHeaderRow> FRows;
};

// The template list as an application window of its own.
void ShowServiceTemplates(QWidget *AOwner);
void RegisterServiceTemplatesClasses();
