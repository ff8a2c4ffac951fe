/*
 * Edits one pending record of a data container in a small two-field dialog. The constructor takes
 * the record from UserNewRecord and builds the controls; the first showEvent binds them to it
 * through a wrapper list and loads its values. DoClose then settles the record: OK saves the
 * controls into it and posts it, another result cancels the edit. FRecord and the container's edit
 * mode carry the state between these steps.
 */
#include "bills/bill_entry_type_tmp.h"

#include "containers/data_container.h"
#include "ui/data_wrappers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TfrmBillEntryTypeTmp::TfrmBillEntryTypeTmp(QWidget *AOwner, TbuDataContainer *AContainer)
    : TswDataFormDialog(AOwner), FContainer(AContainer)
{
    setObjectName(QStringLiteral("frmBillEntryTypeTmp"));
    setWindowTitle(QStringLiteral("Ввод параметров типа статьи документа"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    setMinimumWidth(343);
    if (!FContainer)
        throw Exception(QStringLiteral("Нет набора данных _bill_entry_types_tmp"));
    FRecord = FContainer->UserNewRecord();

    auto *body = new QWidget(FClient);
    body->setObjectName(QStringLiteral("pnlMain"));
    auto *rows = new QFormLayout(body);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    lblValueType = new QLabel(body);
    lblValueType->setObjectName(QStringLiteral("lblValueType"));
    cbValueType = new QComboBox(body);
    cbValueType->setObjectName(QStringLiteral("cbValueType"));
    lblExportCode = new QLabel(body);
    lblExportCode->setObjectName(QStringLiteral("lblExportCode"));
    edExportCode = new QLineEdit(body);
    edExportCode->setObjectName(QStringLiteral("edExportCode"));
    edExportCode->setMaxLength(32);
    edExportCode->setToolTip(QStringLiteral("Код для экспорта статей в бухгалтерские программы"));
    rows->addRow(lblValueType, cbValueType);
    rows->addRow(lblExportCode, edExportCode);
    // The body takes the place of the stretch above the buttons.
    auto *v = static_cast<QVBoxLayout *>(FClient->layout());
    // takeAt hands the layout item over to the caller, so it has to be deleted here.
    delete v->takeAt(0);
    v->insertWidget(0, body, 1);
}

TfrmBillEntryTypeTmp::~TfrmBillEntryTypeTmp() = default;

void TfrmBillEntryTypeTmp::showEvent(QShowEvent *Event)
{
    TswDataFormDialog::showEvent(Event);
    // Qt sends a show event each time the window is shown again; binding twice would load the
    // record's values over the user's input.
    if (FShown)
        return;
    FShown = true;
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    FWrappers->AutoCreateWrappers(this, QStringLiteral("$value_type;export_code"));
    FWrappers->LoadValues(FRecord);
    setFixedHeight(qMax(155, sizeHint().height()));
}

void TfrmBillEntryTypeTmp::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    // With caNone the window stays open, so the record is left pending for the next attempt to
    // close.
    if (Action == caNone)
        return;
    if (ModalResult() != mrOk) {
        if (FContainer->UserEditMode() != uemNone)
            FContainer->UserCancel();
        return;
    }
    if (FWrappers)
        FWrappers->SaveValues(FRecord, true);
    FRecord = FContainer->UserPost(sqoNoSQLQuery);
}
