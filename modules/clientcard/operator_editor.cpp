/*
 * Edits one operator record: the constructor makes the widgets, BindFields ties them to the fields
 * of the container, and AfterLoad fills in what has no binding. The client and the service group
 * are picked in choosers, and their ids and names go into FRecord. The group depends on the
 * client: ServiceGroupChoice refuses to open without a client id, and a change of client empties
 * the group. ClientChooser and ServiceGroupChooser, when set, take the place of the standard
 * dialogs.
 */
#include "clientcard/operator_editor.h"
#include "clientcard/data/service_group_data.h"

#include "clientcard/all_clients.h"
#include "clientcard/ref_editors_choosers.h"
#include "base/db_connection.h"
#include "containers/container_database.h"

#include "containers/data_container.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

TfrmOperator::TfrmOperator(QWidget *AOwner) : TRefEditorForm(AOwner, OwnerFrameContainer(AOwner), sqoCommit)
{
    setObjectName(QStringLiteral("frmOperator"));
    setMinimumWidth(480);
    // The widgets are created on the page that holds the rows, so BindFields can put them into its
    // layout without moving them to another parent.
    QWidget *body = MainRows()->parentWidget();
    edOperCode = Make<QLineEdit>(body, "edOperCode");
    edName = Make<QLineEdit>(body, "edName");
    edClientName = Make<QLineEdit>(body, "edClientName");
    edServiceGroupName = Make<QLineEdit>(body, "edServiceGroupName");
    btnServiceGroup = Make<QToolButton>(body, "btnServiceGroup");
    edBillPrefix = Make<QLineEdit>(body, "edBillPrefix");
    edShortBillPrefix = Make<QLineEdit>(body, "edShortBillPrefix");
    edAccCode = Make<QLineEdit>(body, "edAccCode");
    cbDocType = Make<QComboBox>(body, "cbDocType");
    cbOperFormat = Make<QComboBox>(body, "cbOperFormat");
    edExportCode = Make<QLineEdit>(body, "edExportCode");
    edPriority = Make<QDoubleSpinBox>(body, "edPriority");
    edPriority->setDecimals(0);
    // A QDoubleSpinBox starts with a range from 0 to 99.99, so without this a priority of 500 or
    // -5 would be clamped when loaded. Zero decimals keep the value whole.
    edPriority->setRange(-1e9, 1e9);
    // A page this editor never shows.
    tsEntityParams = new QWidget(PageControl);
    tsEntityParams->setObjectName(QStringLiteral("tsEntityParams"));
    PageControl->addTab(tsEntityParams, QString());
    PageControl->setTabVisible(PageControl->indexOf(tsEntityParams), false);
    PageControl->tabBar()->hide();
    // The group's edit is made read-only in AfterLoad, so clearing by key and opening by double
    // click are handled in eventFilter.
    edServiceGroupName->installEventFilter(this);
    connect(btnServiceGroup, &QToolButton::clicked, this, Guarded([this](bool) { ServiceGroupChoice(); }));
}

void TfrmOperator::BindFields()
{
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    BindRow(rows, QStringLiteral("oper_code"), edOperCode);
    BindRow(rows, QStringLiteral("name"), edName);
    // The client through its chooser; its name is shown, its id travels in the record.
    if (FContainer->FindField(u"client_id") && FContainer->FindField(u"client_name")) {
        auto *clientBox = new QWidget(body);
        auto *cl = new QHBoxLayout(clientBox);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(2);
        cl->addWidget(edClientName, 1);
        auto *btnClient = Make<QToolButton>(body, "btnClient");
        btnClient->setText(QStringLiteral("…"));
        cl->addWidget(btnClient);
        auto *lblClient = new QLabel(body);
        lblClient->setObjectName(QStringLiteral("lbl_client_name"));
        rows->addRow(lblClient, clientBox);
        FwrClient = new TSelectClientWrapper(FWrappers.get(), QStringLiteral("client_id"), QStringLiteral("client_name"),
                                             edClientName, lblClient, btnClient);
        // The old id is read before the dialog opens, because a choice overwrites AId. Going from
        // client 5 to 8 clears the service group, while choosing 5 again keeps it. A cancelled
        // dialog changes nothing.
        FwrClient->Chooser = [this](QWidget *AOwner, qint64 &AId, QString &AName, qint64 AGroup, bool AReadOnly) {
            const qint64 before = FwrClient->ClientID();
            const bool chosen = (ClientChooser ? ClientChooser : ChooseClient)(AOwner, AId, AName, AGroup, AReadOnly);
            if (chosen)
                ClientChanged(before, AId);
            return chosen;
        };
    } else {
        BindRow(rows, QStringLiteral("client_name"), edClientName);
        edClientName->setReadOnly(true);
    }
    auto *sgBox = new QWidget(body);
    auto *l = new QHBoxLayout(sgBox);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(edServiceGroupName, 1);
    btnServiceGroup->setText(QStringLiteral("…"));
    l->addWidget(btnServiceGroup);
    auto *lblSg = new QLabel(body);
    lblSg->setObjectName(QStringLiteral("lbl_service_group_name"));
    rows->addRow(lblSg, sgBox);
    // This row is not bound through BindRow, so its caption and hints are set here and its text is
    // written by AfterLoad, ClearServiceGroup and ServiceGroupChoice. When either field is missing
    // the row is hidden, but the edit still exists and the other methods can use it.
    if (TbuField *sg = FContainer->FindField(u"service_group_name"); sg && FContainer->FindField(u"service_group_id")) {
        lblSg->setText(FieldCaptionText(sg, true));
        lblSg->setToolTip(sg->Hint());
        edServiceGroupName->setToolTip(sg->Hint());
    } else {
        lblSg->hide();
        sgBox->hide();
    }
    BindRow(rows, QStringLiteral("bill_prefix"), edBillPrefix);
    BindRow(rows, QStringLiteral("short_bill_prefix"), edShortBillPrefix);
    BindRow(rows, QStringLiteral("acc_code"), edAccCode);
    BindRow(rows, QStringLiteral("$doc_type_name"), cbDocType);
    BindRow(rows, QStringLiteral("$oper_format_name"), cbOperFormat);
    BindRow(rows, QStringLiteral("export_code"), edExportCode);
    BindRow(rows, QStringLiteral("priority"), edPriority);
}

void TfrmOperator::AfterLoad()
{
    // The group's edit has no binding to load it, so its text is copied from the record here.
    if (TbuField *sg = FContainer->FindField(u"service_group_name"))
        edServiceGroupName->setText(sg->GetAsString(FRecord));
    edServiceGroupName->setReadOnly(true);
    edServiceGroupName->setPalette(edClientName->palette());
    AddHistoryPage();
    edName->setFocus();
}

// The id and the name are emptied together, so the record never keeps the name of a group it no
// longer refers to. The edit is unbound and has to be cleared separately.
void TfrmOperator::ClearServiceGroup()
{
    for (const char *f : {"service_group_id", "service_group_name"})
        if (TbuField *field = FContainer->FindField(QString::fromLatin1(f)))
            field->SetNull(FRecord);
    edServiceGroupName->clear();
}

void TfrmOperator::ClientChanged(qint64 ABefore, qint64 AAfter)
{
    // An id of 0 or less is stored as null, so the record holds either a real client or none.
    if (TbuField *client = FContainer->FindField(u"client_id")) {
        if (AAfter > 0)
            client->SetAsInt64(FRecord, AAfter);
        else
            client->SetNull(FRecord);
    }
    // A group belongs to one client, so it cannot outlive a change: 5 to 8 or 5 to 0 clears it, 5
    // to 5 does not.
    if (ABefore != AAfter)
        ClearServiceGroup();
}

bool TfrmOperator::ServiceGroupChoice()
{
    TbuField *client = FContainer->FindField(u"client_id");
    // The client chooser's id comes first; without that chooser the record's own client_id is
    // used, and a missing or null field counts as 0. The groups are listed by client, so with no
    // id there is only a beep.
    const qint64 clientId = FwrClient ? FwrClient->ClientID() : client && !client->IsNull(FRecord) ? client->AsInt64(FRecord) : 0;
    TbuField *sgId = FContainer->FindField(u"service_group_id");
    if (!sgId || clientId <= 0) {
        QApplication::beep();
        return false;
    }
    qint64 id = sgId->IsNull(FRecord) ? 0 : sgId->AsInt64(FRecord);
    // Only the groups of the operator's client, the current one chosen on opening.
    const bool chosen = ServiceGroupChooser
        ? ServiceGroupChooser(this, clientId, id)
        : SelectServiceGroup(this, FContainer->Database() && FContainer->Database()->DBConnection()
                                       ? FContainer->Database()->DBConnection()
                                       : FContainer->DBConnection(),
                             {QString(), clientId, id, true}, id);
    // A chooser that reports success but leaves no positive id is treated as cancelled, so the
    // record keeps its group.
    if (!chosen || id <= 0)
        return false;
    sgId->SetAsInt64(FRecord, id);
    // The name is looked up by the new id and not taken from the dialog. The edit then shows the
    // text the record returns, so the two agree.
    if (TbuField *name = FContainer->FindField(u"service_group_name")) {
        // The name as the list of operators shows it.
        name->SetAsString(FRecord, TServiceGroupData::DisplayName(FContainer->Database() && FContainer->Database()->DBConnection()
                                                                      ? FContainer->Database()->DBConnection()
                                                                      : FContainer->DBConnection(),
                                                                  id));
        edServiceGroupName->setText(name->GetAsString(FRecord));
    }
    return true;
}

// Returning true stops the event, so the edit does not also handle the key or select a word on the
// double click. Every other event goes on to the base form.
bool TfrmOperator::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edServiceGroupName && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            ClearServiceGroup();
            return true;
        }
    }
    if (Watched == edServiceGroupName && Event->type() == QEvent::MouseButtonDblClick) {
        ServiceGroupChoice();
        return true;
    }
    return TRefEditorForm::eventFilter(Watched, Event);
}

void RegisterOperatorEditor()
{
    TbvxClassRegistry::Register<TfrmOperator>();
}
