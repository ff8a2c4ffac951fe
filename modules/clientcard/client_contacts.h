#pragma once
// The small dialog in which the client card edits a client's requisites (one parameter category
// of client_params) or its own contacts (client_contacts) through the parameter editor.

#include "ui/data_form_dialog.h"

class TEntityParamsEditor;

class TfrmClientContacts : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TfrmClientContacts(QWidget *AOwner = nullptr);

    // False when the client's kind offers no parameter of that table (nothing to edit).
    bool Preinit(qint64 AClientId, const QString &AParamsTableName, const QString &ACategoryCode);

    QWidget *pnlMain = nullptr;
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }

protected:
    void DoClose(TCloseAction &Action) override;

private:
    TEntityParamsEditor *FEntityParams = nullptr;
    qint64 FClientId = 0;
};

// True when the dialog closed with OK (the values are then committed).
bool EditClientRequisites(QWidget *AOwner, qint64 AClientId, const QString &ACategoryCode);
bool EditClientContacts(QWidget *AOwner, qint64 AClientId);
