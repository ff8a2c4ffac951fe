#pragma once
// Small dialogs around service groups: applying a subscription type to a group from a date, and
// the choice of client objects (service groups or contracts) that the group dialogs and the card
// offer.

#include "base/phisical_fields.h"
#include "ui/data_form_dialog.h"
#include "ui/nullable_date_edit.h"
#include "session/session_db_helpers.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class TComboBoxProxy;

class TbuDBConnection;

// ---- helpers of the group dialogs ----


// ---- choice of client objects ----

enum TSelectClientEntity { sceClientContracts, sceServiceGroups };

// What the choice offers and, afterwards, what was chosen. ExtraCondition is built by the
// callers from numbers only ("sg.contract_id = 12").
struct TEntitySelectRequest
{
    TSelectClientEntity Target = sceServiceGroups;
    QChar ServiceClass;     // null: any class
    QString ExtraCondition; // over the aliases c (clients), cc (contracts), sg (groups)
    bool MultiSelect = false;
    QList<qint64> Checked; // in: pre-checked; out: the checked ids
    QString CheckedName;   // out: the display name of the first checked object
};

// Shows the choice modally; false on Cancel. A test may put its own answer in its place.
extern std::function<bool(QWidget *AOwner, TEntitySelectRequest &ARequest)> SelectClientEntities;
// The dialog behind SelectClientEntities.
bool ShowClientEntitySelector(QWidget *AOwner, TEntitySelectRequest &ARequest);

// ---- subscription ----

class TfrmApplyAbonement : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TfrmApplyAbonement(QWidget *AOwner = nullptr);
    ~TfrmApplyAbonement() override;

    QLabel *lblAbonementType = nullptr, *lblDate = nullptr;
    QComboBox *cmbAbonementType = nullptr;
    QDateEdit *edDate = nullptr;

    void Preload(qint64 asgid) { FSGID = asgid; }

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void Apply();
    qint64 FSGID = 0;
    TComboBoxProxy *FprAbonementType = nullptr;
    bool FShown = false;
};

// True when the subscription was applied (and committed).
bool ShowApplyAbonement(QWidget *AOwner, qint64 AServiceGroupId);

// Registers the dialogs by class name.
void RegisterSrvGroupDialogClasses();
