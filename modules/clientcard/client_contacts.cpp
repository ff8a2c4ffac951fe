// The requisites and contacts dialog of the client card (see the header).
#include "clientcard/client_contacts.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "parameters/entity_params.h"
#include "session/session.h"

#include <QVBoxLayout>

TfrmClientContacts::TfrmClientContacts(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(QStringLiteral("frmClientContacts"));
    resize(560, 420);
    pnlMain = new QWidget(FClient);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    auto *l = new QVBoxLayout(pnlMain);
    l->setContentsMargins(6, 6, 6, 0);
    // The base dialog must already have given FClient a vertical box layout whose first item is
    // that stretch, since the cast is not checked. An item taken from a layout belongs to the
    // caller, hence the delete.
    auto *v = static_cast<QVBoxLayout *>(FClient->layout());
    // The panel takes the place of the stretch above the buttons.
    delete v->takeAt(0);
    v->insertWidget(0, pnlMain, 1);
}

bool TfrmClientContacts::Preinit(qint64 AClientId, const QString &AParamsTableName, const QString &ACategoryCode)
{
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *cats = db->GetContainer(QStringLiteral("parameter_categories"));
    cats->SQLCheckUp(true, false);
    QString caption;
    TbuRecord found = nullptr;
    // An empty code skips the search, so the title then comes from the parameter table.
    if (!ACategoryCode.isEmpty() && cats->Locate(cats->FieldByName(QStringLiteral("code")), ACategoryCode, found) && found)
        caption = cats->FieldByName(QStringLiteral("name"))->AsString(found);
    // The title falls back in steps: category name, the table's form caption, its plain caption,
    // and last the bare table name when no such container is found.
    if (caption.isEmpty()) {
        TbuDataContainer *params = db->FindContainer(AParamsTableName);
        caption = params ? (params->FormCaption().isEmpty() ? params->Caption() : params->FormCaption()) : AParamsTableName;
    }
    setWindowTitle(caption);
    FClientId = AClientId;
    FEntityParams = TEntityParamsEditor::CreateOnPanel(this, pnlMain, db->GetContainer(QStringLiteral("clients")),
                                                       AParamsTableName);
    if (!FEntityParams)
        return false;
    // The category filter is set before Load, so the editor knows it when it reads the client's
    // values.
    if (!ACategoryCode.isEmpty())
        FEntityParams->FilterByCategoryCode(ACategoryCode);
    FEntityParams->Load(AClientId);
    return true;
}

void TfrmClientContacts::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    // Values are written only for an OK that the base class let through; a cancelled dialog closes
    // with nothing saved.
    if (Action == caNone || ModalResult() != mrOk || !FEntityParams)
        return;
    // A missing required value keeps the dialog open with its message.
    SaveOnClose(
        [this] {
            // Check stands before Save so that a missing required value stops the step before
            // anything is written.
            FEntityParams->Check();
            FEntityParams->Save(FClientId, true);
        },
        Action);
}

namespace {
bool ShowClientContacts(QWidget *AOwner, qint64 AClientId, const QString &ATable, const QString &ACode)
{
    TfrmClientContacts form(AOwner);
    // When there is nothing to edit the dialog is never shown, and the caller gets the same false
    // as for Cancel.
    if (!form.Preinit(AClientId, ATable, ACode))
        return false;
    return form.ShowModal() == mrOk;
}
} // namespace

bool EditClientRequisites(QWidget *AOwner, qint64 AClientId, const QString &ACategoryCode)
{
    return ShowClientContacts(AOwner, AClientId, QStringLiteral("client_params"), ACategoryCode);
}

bool EditClientContacts(QWidget *AOwner, qint64 AClientId)
{
    // The empty code means no category: all parameters of the table are offered, under the table's
    // own caption.
    return ShowClientContacts(AOwner, AClientId, QStringLiteral("client_contacts"), QString());
}
