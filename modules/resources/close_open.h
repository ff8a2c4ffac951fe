#pragma once
// Closing or opening, at one date, a list of objects of one kind (resources, services, service
// groups, contracts or clients) with everything under them. The database does the work in one
// call (bvx_serv_wires) and reports per object; when it refuses some, the result window shows
// the objects as the database left them and the user keeps the whole operation or undoes it.

#include "clientcard/contracts_list_routines.h"
#include "resources/data/close_open_kinds.h"

#include "ui/data_form_dialog.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TswDateTimeEdit;


class TfrmCloseResWires : public TswDataFormDialog
{
    Q_OBJECT
    // The routines set the dialog up through these (pointers as void*).
    Q_PROPERTY(void *Container READ ContainerPtr WRITE SetContainerPtr)
    Q_PROPERTY(void *RecordList READ RecordListPtr WRITE SetRecordListPtr)
    Q_PROPERTY(bool CanChangeRecordList READ CanChangeRecordList WRITE SetCanChangeRecordList)
    Q_PROPERTY(int CloseAction READ CloseActionInt WRITE SetCloseActionInt)
    Q_PROPERTY(double Date READ Date WRITE SetDate)
    Q_PROPERTY(double ByDate READ ByDate WRITE SetByDate)
    Q_PROPERTY(qint64 CloseState READ CloseState WRITE SetCloseState)
public:
    explicit TfrmCloseResWires(QWidget *AOwner = nullptr);

    TbuDataContainer *Container() const { return FContainer; }
    void SetContainer(TbuDataContainer *V);
    const TRecordList &RecordList() const { return FRecordList; }
    void SetRecordList(const TRecordList *V);
    TCloseResAction CloseAction() const;
    void SetCloseAction(TCloseResAction V);
    bool CanChangeRecordList() const;
    void SetCanChangeRecordList(bool V);
    bool AutoSelectDate = true;
    qint64 CloseState() const { return FCloseState; }
    void SetCloseState(qint64 V) { FCloseState = V; }
    TCloseOpenKind Kind() const { return FKind; }
    // A preset action date (clears AutoSelectDate) and a preset selection date (checks rbByDate).
    double Date() const;
    void SetDate(double V);
    double ByDate() const;
    void SetByDate(double V);

    QComboBox *cbxAction = nullptr, *cbxWireState = nullptr, *cbObjectState = nullptr;
    TswDateTimeEdit *edDate = nullptr, *edHide = nullptr, *edByDate = nullptr;
    QCheckBox *cbxSwitchActive = nullptr, *cbxEraseCloseDt = nullptr, *cbxHide = nullptr;
    QRadioButton *rbAll = nullptr, *rbActive = nullptr, *rbByDate = nullptr;
    QLabel *lblDate = nullptr, *lblWireState = nullptr, *lblCount = nullptr;
    QWidget *pnlWires = nullptr, *pnlObject = nullptr, *pnlRecList = nullptr;

    // The error count of the last run (-1 before any).
    qint64 LastErrorCount() const { return FLastErrors; }

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void *ContainerPtr() const { return FContainer; }
    void SetContainerPtr(void *V) { SetContainer(static_cast<TbuDataContainer *>(V)); }
    void *RecordListPtr() const { return const_cast<TRecordList *>(&FRecordList); }
    void SetRecordListPtr(void *V) { SetRecordList(static_cast<const TRecordList *>(V)); }
    int CloseActionInt() const { return int(CloseAction()); }
    void SetCloseActionInt(int V) { SetCloseAction(V == 1 ? caOpen : caClose); }

    void ApplyAction();
    void FillWireStates();
    void FillClientStates();
    void SaveChoices();
    QList<qint64> ListIds() const;
    // The checks and the run of OK; false when the dialog is to stay open.
    bool Run();
    bool AnyClosed(const QString &Table) const;

    TbuDataContainer *FContainer = nullptr;
    TRecordList FRecordList;
    TCloseOpenKind FKind = cokNone;
    qint64 FCloseState = 0;
    qint64 FLastErrors = -1;
    bool FShown = false;
};

// The objects of a failed run, one tab per kind, each with the database's message.
class TfrmCloseResWiresResult : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    explicit TfrmCloseResWiresResult(QWidget *AOwner = nullptr);
    // Shows the per-session table of the kind on its tab.
    void ShowTable(TCloseOpenKind Kind);
    QTreeWidget *Tree(TCloseOpenKind Kind) const;
    bool IsMarked(TCloseOpenKind Kind) const;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    struct TTab
    {
        QWidget *Page = nullptr;
        QTreeWidget *Tree = nullptr;
        bool Used = false, Marked = false;
    };
    TTab FTabs[6];
    QTimer *FBlink = nullptr;
    bool FBlinkOn = false;
};

// Shows the dialog for the records of Container; true when it ran (OK).
bool ShowCloseOpen(QWidget *Owner, TbuDataContainer *Container, const TRecordList &List, TCloseResAction Action);

// The close and open dialogs with the activation and move dialogs (close_open_classes.cpp).
void RegisterCloseOpenClasses();
