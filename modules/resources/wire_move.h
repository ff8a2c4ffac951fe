#pragma once
// Moving the selected resources of one service group into another. Each resource is closed in
// its old group and goes on in the target (in a new resource of its name or in one the target
// already has for the new period), or is deleted and goes on from its own begin; on request its
// usage records go along and are re-rated. The dialog previews what will happen for each
// resource and runs the move in one transaction under the progress window.

#include "clientcard/contracts_list_routines.h"

#include "ui/data_form_dialog.h"

#include <QList>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QToolButton;
class TswDateTimeEdit;

class TfrmMoveResources : public TswDataFormDialog
{
    Q_OBJECT
public:
    // Wires is the resources container (the data module's client_wires when nil).
    explicit TfrmMoveResources(QWidget *AOwner = nullptr, TbuDataContainer *Wires = nullptr);

    TRecordList _RecordList;
    QChar _ServiceClass;
    qint64 _NewSrvGroupID = 0;

    // Sets the target group, shows its names and rebuilds the preview.
    void SetTargetGroup(qint64 Id);
    // The preview of the current choices.
    void RebuildPreview();
    const QList<qint64> &NewWireIDs() const { return FNewWireIDs; }
    // The text of the last information box after a move.
    const QString &ResultText() const { return FResultText; }

    TswDateTimeEdit *edCloseDate = nullptr, *DateEdit2 = nullptr, *edCloseDate2 = nullptr;
    QListWidget *lbxClient = nullptr;
    QToolButton *tbSelectGroup = nullptr;
    QCheckBox *chbTransAndRebill = nullptr, *chbDelWires = nullptr;
    QLabel *lbWires = nullptr;
    QPlainTextEdit *memInfo = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void CloseDateChanged();
    void DelWiresClick();
    void ChooseGroup();
    void Check();
    // The move in one transaction; 1 when done.
    qint32 Move(class TfrmProgress *Form);
    QString WireName(TbuRecord R) const;

    TbuDataContainer *FtbWires = nullptr;
    QList<qint64> FNewWireIDs;
    QString FResultText;
    bool FShown = false;
};

// Picks one service group of the class (all classes for a null one); 0 when cancelled.
qint64 ChooseServiceGroup(QWidget *Owner, QChar ServiceClass, qint64 Current);

void RegisterWireMoveClasses();
