#pragma once
// Switching resources, services or service groups between active and inactive without closing
// them: resources get a new state, services their active flag, and a service group passes both
// to everything of it and of its inner groups. The re-billing check decides whether the change
// stays; declined, nothing is written and the dialog returns Cancel.

#include "clientcard/contracts_list_routines.h"
#include "resources/data/close_open_kinds.h"

#include "ui/data_form_dialog.h"

class QComboBox;
class QLabel;

enum TActivateAction { aaDeactivate, aaActivate };

class TfrmActivateResWires : public TswDataFormDialog
{
    Q_OBJECT
    Q_PROPERTY(void *Container READ ContainerPtr WRITE SetContainerPtr)
    Q_PROPERTY(void *RecordList READ RecordListPtr WRITE SetRecordListPtr)
    Q_PROPERTY(int ActivateAction READ ActivateActionInt WRITE SetActivateActionInt)
public:
    explicit TfrmActivateResWires(QWidget *AOwner = nullptr);

    TbuDataContainer *Container() const { return FContainer; }
    void SetContainer(TbuDataContainer *V);
    const TRecordList &RecordList() const { return FRecordList; }
    void SetRecordList(const TRecordList *V);
    TActivateAction ActivateAction() const;
    void SetActivateAction(TActivateAction V);
    bool ActiveOnly = false;
    TCloseOpenKind Kind() const { return FKind; }

    QComboBox *cbxAction = nullptr, *cbxWireState = nullptr;
    QLabel *lblCount = nullptr;
    QWidget *pnlWires = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void *ContainerPtr() const { return FContainer; }
    void SetContainerPtr(void *V) { SetContainer(static_cast<TbuDataContainer *>(V)); }
    void *RecordListPtr() const { return const_cast<TRecordList *>(&FRecordList); }
    void SetRecordListPtr(void *V) { SetRecordList(static_cast<const TRecordList *>(V)); }
    int ActivateActionInt() const { return int(ActivateAction()); }
    void SetActivateActionInt(int V) { SetActivateAction(V == 1 ? aaActivate : aaDeactivate); }

    void FillStates();
    // False when the re-billing check was declined (nothing written).
    bool Run();

    TbuDataContainer *FContainer = nullptr;
    TRecordList FRecordList;
    TCloseOpenKind FKind = cokNone;
    bool FShown = false;
};

// Shows the dialog for the records of Container; true when it ran (OK).
bool ShowActivate(QWidget *Owner, TbuDataContainer *Container, const TRecordList &List);

void RegisterActivationClasses();
