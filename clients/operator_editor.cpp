/*
 * Edits one operator record in a form built in code on top of TRefEditorForm. The constructor
 * makes the input widgets without placing them, BindFields puts them into rows tied to container
 * fields, and AfterLoad fills in what the row binding does not cover. The service group is that
 * exception: its text is copied by hand from FRecord, and an event filter on its edit handles the
 * keys that clear it. All methods work on the base form's FContainer and FRecord, so changes to
 * the group go straight into the record.
 */
#include "operator_editor.h"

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

// The container comes from the owner, so the form edits the record set of the frame that opened
// it. The object names given to Make match the member names.
TfrmOperator::TfrmOperator(QWidget *AOwner) : TRefEditorForm(AOwner, OwnerFrameContainer(AOwner), sqoCommit)
{
    setObjectName(QStringLiteral("frmOperator"));
    setMinimumWidth(480);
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
    // The spin box's default range starts at 0 and ends near 100, so a stored priority of 250 or
    // -5 would be clipped without this.
    edPriority->setRange(-1e9, 1e9);
    // A page this editor never shows.
    tsEntityParams = new QWidget(PageControl);
    tsEntityParams->setObjectName(QStringLiteral("tsEntityParams"));
    PageControl->addTab(tsEntityParams, QString());
    // The page must be added before this call, since indexOf finds a widget only once it is a tab.
    PageControl->setTabVisible(PageControl->indexOf(tsEntityParams), false);
    PageControl->tabBar()->hide();
    // The edit is made read-only in AfterLoad and would ignore Delete and Backspace by itself; the
    // filter sees these keys first.
    edServiceGroupName->installEventFilter(this);
    connect(btnServiceGroup, &QToolButton::clicked, this, Guarded([this](bool) { ServiceGroupChoice(); }));
}

void TfrmOperator::BindFields()
{
    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    BindRow(rows, QStringLiteral("oper_code"), edOperCode);
    BindRow(rows, QStringLiteral("name"), edName);
    // The client chooser belongs to the client lists; until it is part of the program the client
    // is shown as it is stored.
    BindRow(rows, QStringLiteral("client_name"), edClientName);
    edClientName->setReadOnly(true);
    // The edit and its button share one form row, so they are wrapped in a box and the row is
    // built by hand instead of through BindRow. The stretch of 1 gives the spare width to the
    // edit.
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
    // The row needs both the name to show and the id behind it. If either field is missing from
    // the container, label and box are hidden together.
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
    // This edit did not go through BindRow, so its text has to be set here from the loaded record.
    if (TbuField *sg = FContainer->FindField(u"service_group_name"))
        edServiceGroupName->setText(sg->GetAsString(FRecord));
    edServiceGroupName->setReadOnly(true);
    // Gives the edit the same colours as the client name, which BindFields has made read-only too.
    edServiceGroupName->setPalette(edClientName->palette());
    // The service group chooser of a client's entities is not part of the program yet.
    btnServiceGroup->setVisible(false);
    edName->setFocus();
}

// Id and name are set to null together so that the record never keeps a name without its id. A
// field the container lacks is skipped. The edit is cleared separately because it does not follow
// the record.
void TfrmOperator::ClearServiceGroup()
{
    for (const char *f : {"service_group_id", "service_group_name"})
        if (TbuField *field = FContainer->FindField(QString::fromLatin1(f)))
            field->SetNull(FRecord);
    edServiceGroupName->clear();
}

bool TfrmOperator::ServiceGroupChoice()
{
    TbuField *client = FContainer->FindField(u"client_id");
    if (!client || client->IsNull(FRecord)) {
        QApplication::beep();
        return false;
    }
    return false;
}

bool TfrmOperator::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edServiceGroupName && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            ClearServiceGroup();
            // Returning true consumes the key, so neither the edit nor the form handles it again.
            // Other keys fall through to the base class filter.
            return true;
        }
    }
    if (Watched == edServiceGroupName && Event->type() == QEvent::MouseButtonDblClick) {
        ServiceGroupChoice();
        return true;
    }
    return TRefEditorForm::eventFilter(Watched, Event);
}

// Has to run before the editor can be found through the class registry.
void RegisterOperatorEditor()
{
    TbvxClassRegistry::Register<TfrmOperator>();
}
