// The move dialog (see the header).
#include "accounts/contract_move.h"

#include "clientcard/all_clients.h"
#include "clientcard/contracts_list_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "containers/fields.h"
#include "ground/db_error.h"
#include "ground/exceptions.h"
#include "session/session_db_helpers.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/data_wrappers.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

// Moves a contract or an account to another client through a server procedure. The first show
// checks that the container is editing a record and takes the object's id from it; the chosen
// client is held in a separate one-row container behind the client selector. Closing with OK runs
// MoveObject, which calls the server and then reselects the record. A refusal with code 20003 is
// cut down to its readable text by ServerRuleText, shown, and turns the dialog's result into
// cancel; other errors go on to the save-on-close handling.
QString ServerRuleText(const QString &Message)
{
    const int at = Message.indexOf(u"-20003"_qs);
    QString text = at >= 0 ? Message.mid(at + 7) : Message;
    const int ora = text.indexOf(u"ORA"_qs);
    // With no further "ORA" to end the text, it is capped at 200 characters.
    text = ora >= 0 ? text.left(ora) : text.left(200);
    return text.trimmed();
}

TfrmMoveObject::TfrmMoveObject(QWidget *AOwner, TbuDataContainer *AContainer) : TswDataFormDialogPC(AOwner), FContainer(AContainer)
{
    setObjectName(QStringLiteral("frmMoveObject"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    static_cast<QVBoxLayout *>(tsMain->layout())->addLayout(grid);
    lbMove = new QLabel(u"Перенести"_qs, tsMain);
    lbMove->setObjectName(u"lbMove"_qs);
    lbObject = new QLabel(tsMain);
    lbObject->setObjectName(u"lbObject"_qs);
    lbObjectId = new QLabel(tsMain);
    lbObjectId->setObjectName(u"lbObjectId"_qs);
    QFont bold = lbObjectId->font();
    bold.setBold(true);
    lbObjectId->setFont(bold);
    {
        auto *h = new QHBoxLayout;
        h->addWidget(lbObject);
        h->addWidget(lbObjectId, 1);
        grid->addWidget(lbMove, 0, 0);
        grid->addLayout(h, 0, 1);
    }
    lbToClient = new QLabel(u"К клиенту"_qs, tsMain);
    lbToClient->setObjectName(u"lbToClient"_qs);
    edDestClient = new QLineEdit(tsMain);
    edDestClient->setObjectName(u"edDestClient"_qs);
    // Disabled so that nothing can be typed; the client is chosen with the button beside it.
    edDestClient->setEnabled(false);
    edDestClient->setMinimumWidth(300);
    btnSelectClient = new QPushButton(u"…"_qs, tsMain);
    btnSelectClient->setObjectName(u"btnSelectClient"_qs);
    btnSelectClient->setFixedWidth(28);
    {
        auto *h = new QHBoxLayout;
        h->addWidget(edDestClient, 1);
        h->addWidget(btnSelectClient);
        grid->addWidget(lbToClient, 1, 0);
        grid->addLayout(h, 1, 1);
    }
    grid->setColumnStretch(1, 1);
    static_cast<QVBoxLayout *>(tsMain->layout())->addStretch(1);
    PageControl->setTabText(PageControl->indexOf(tsMain), u"Главная"_qs);
    tsAdditional = new QWidget(PageControl);
    tsAdditional->setObjectName(u"tsAdditional"_qs);
    {
        auto *v = new QVBoxLayout(tsAdditional);
        auto box = [this, v](QCheckBox *&B, const char *Name, const QString &Caption, const QString &Hint) {
            B = new QCheckBox(Caption, tsAdditional);
            B->setObjectName(QString::fromLatin1(Name));
            B->setToolTip(Hint);
            v->addWidget(B);
        };
        box(chbTransAccounts, "chbTransAccounts", u"Перенести балансовые счета"_qs,
            u"Перенести балансовые счета, привязанные к данному договору, на нового клиента"_qs);
        box(chbTransBills, "chbTransBills", u"Перенести платежные документы"_qs,
            u"Перенести платежные документы, привязанные к данному договору, на нового клиента"_qs);
        box(chbTransPaymentDocs, "chbTransPaymentDocs", u"Перенести платежи"_qs,
            u"Перенести платежи, привязанные к данному договору, на нового клиента"_qs);
        v->addStretch(1);
    }
    PageControl->addTab(tsAdditional, u"Параметры"_qs);
    // The clicked signal comes from the user's clicks and not from setChecked, so ShowStep calls
    // the handler itself to set the initial state.
    connect(chbTransAccounts, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chbTransAccountsClick(); }); });
    // The chosen client lives in a one-row clone of params_tmp.
    TbuDataContainer *tmp = ParamsTmpContainer();
    FTmp = tmp->CreateClone(QString(), u"_move"_qs, {}, QString());
    // Opens a new record for the wrappers to load from below. Nothing here posts it, so DoClose or
    // the destructor has to cancel it.
    FTmp->UserInsert();
    Wrappers = std::make_unique<TWrapperList>(FTmp.get());
    WrClient = new TSelectClientWrapper(Wrappers.get(), u"id"_qs, QString(), edDestClient, nullptr, btnSelectClient);
    Wrappers->LoadValues(FTmp->UserNewRecord());
    resize(520, 200);
    setMinimumHeight(200);
    setMaximumHeight(200);
}

TfrmMoveObject::~TfrmMoveObject()
{
    // Covers a dialog destroyed without a completed close; once DoClose has cancelled the edit,
    // the mode is uemNone and this does nothing.
    if (FTmp && FTmp->UserEditMode() != uemNone)
        FTmp->UserCancel();
}

void TfrmMoveObject::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    // Qt sends a show event at each showing, so the flag keeps the setup from running again when
    // the dialog is hidden and shown.
    if (FShownOnce)
        return;
    FShownOnce = true;
    bool failed = false;
    GuardedCall([&] {
        try {
            ShowStep();
        } catch (...) {
            // Remembers the failure beyond GuardedCall; the exception is thrown on so that it
            // still gets reported.
            failed = true;
            throw;
        }
    });
    // A record that is not being edited cannot be moved: the dialog does not stay.
    if (failed)
        SetModalResult(mrCancel);
}

// Runs at the first show and not in the constructor, because it reads FObjectType and the
// container's edit; both must be in place before the dialog is shown.
void TfrmMoveObject::ShowStep()
{
    if (!FContainer || FContainer->UserEditMode() != uemEdit)
        throw Exception(u"Запись нельзя редактировать"_qs);
    PageControl->setTabVisible(PageControl->indexOf(tsAdditional), FObjectType == otContract);
    lbObject->setText(ObjectTypeNames[FObjectType] + u":"_qs);
    setWindowTitle(u"Перенести "_qs + ObjectTypeNames[FObjectType]);
    TbuRecord orig = FContainer->UserOrigRecord(), edited = FContainer->UserNewRecord();
    // The name comes from the original record, so an unsaved rename in the edit does not appear
    // here.
    lbObjectId->setText(FContainer->FieldByName(u"name"_qs)->AsString(orig));
    TbuField *id = FContainer->FieldByName(FObjectType == otContract ? u"contract_id"_qs : u"account_id"_qs);
    FObjectId = id->AsInt64(edited);
    chbTransAccountsClick();
}

void TfrmMoveObject::chbTransAccountsClick()
{
    chbTransBills->setEnabled(chbTransAccounts->isChecked());
    chbTransPaymentDocs->setEnabled(chbTransAccounts->isChecked());
}

// Builds the comma-separated codes for the server: a contract with accounts and payments ticked
// gives "ta,tp", and no ticks give an empty string. The "ta" code is left out for an account.
QString TfrmMoveObject::OptionsText() const
{
    QStringList o;
    if (chbTransAccounts->isChecked() && FObjectType == otContract)
        o << u"ta"_qs;
    if (chbTransBills->isChecked())
        o << u"tb"_qs;
    if (chbTransPaymentDocs->isChecked())
        o << u"tp"_qs;
    return o.join(u',');
}

void TfrmMoveObject::MoveObject()
{
    const qint64 target = WrClient->ClientID();
    if (target <= 0)
        throw Exception(u"Выберите клиента"_qs);
    // Holds the object's present client for the comparison below and is overwritten with the
    // target once the move has succeeded.
    FUpdateClientID = FContainer->FieldByName(u"client_id"_qs)->AsInt64(FContainer->UserNewRecord());
    if (target == FUpdateClientID)
        throw Exception(u"Выберите другого клиента"_qs);
    TbuDBConnection *c = CurrentDBConnection();
    // Tested before either call, so a database without this function gets a readable message. An
    // account needs it too, even where bvx_acc.move_account exists.
    if (!c->DBMetainfo()->IsFunctionExists(u"TRANS_CLIENT_OBJECT"_qs))
        throw Exception(u"Функционал не реализован в вашей версии БД.\r\nПожалуйста, обратитесь с службу технической поддержки"_qs);
    TbuBindVariables b;
    b.Add(ftuInt64, u"obj_id"_qs, btIn)->SetAsVariant(FObjectId);
    b.Add(ftuInt64, u"client_id"_qs, btIn)->SetAsVariant(target);
    // The enum's numeric value is what the server receives, so renumbering the object types would
    // change the meaning of the call.
    b.Add(ftuInt64, u"obj_type"_qs, btIn)->SetAsVariant(qint64(FObjectType));
    b.Add(ftuWideString, u"options"_qs, btIn)->SetAsVariant(OptionsText());
    // An account asks again under its lock whether it may go (nothing paid or billed on it).
    if (FObjectType == otAccount && c->DBMetainfo()->IsFunctionExists(u"bvx_acc.move_account"_qs)) {
        // This procedure takes neither type nor options, so it gets its own set holding just the
        // two variables its script names.
        TbuBindVariables a;
        a.Add(ftuInt64, u"obj_id"_qs, btIn)->SetAsVariant(FObjectId);
        a.Add(ftuInt64, u"client_id"_qs, btIn)->SetAsVariant(target);
        c->ExecuteScript(u"bvx_acc.move_account(:obj_id, :client_id)"_qs, TbuDBQueryOptions(qoAutoCommit), &a);
    } else {
        c->ExecuteScript(u"trans_client_object(:obj_id, :client_id, :obj_type, :options)"_qs, TbuDBQueryOptions(qoAutoCommit),
                         &b);
    }
    // Reached only when the server call did not throw; re-reads the row so that the container
    // shows it as it is after the move.
    FContainer->SQLReselectRecord(FContainer->UserOrigRecord(), {});
    FUpdateClientID = target;
}

void TfrmMoveObject::DoClose(TCloseAction &Action)
{
    // The base class goes first because it may veto the close; with caNone the dialog stays, and
    // neither the move nor the cancel below may run.
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        bool refused = false;
        BeginWait();
        struct TEnd
        {
            // Ending the wait in a destructor pairs it with BeginWait on each way out of this
            // block, the early return and exceptions included.
            ~TEnd() { EndWait(); }
        } end;
        const bool ok = SaveOnClose(
            [&] {
                try {
                    MoveObject();
                } catch (const EDBError &E) {
                    TbuDBConnection *c = CurrentDBConnection();
                    // Rolls back before any message is shown, so no open transaction is kept while
                    // the user reads it.
                    if (c->InTransaction() || c->InWriteTransaction())
                        c->Rollback();
                    if (E.OraCode() != 20003)
                        throw;
                    refused = true;
                    ErrorDlg(this, ServerRuleText(QString::fromUtf8(E.what())), {bvx_mbOK});
                }
            },
            Action);
        // A refusal was caught inside the save, which therefore counts as successful. The result
        // is changed to cancel so that the caller does not take the object as moved.
        if (ok && refused)
            SetModalResultRaw(mrCancel);
        // After a failed save the record in FTmp stays in edit, keeping the chosen client for
        // another try.
        if (!ok)
            return;
    }
    if (FTmp->UserEditMode() != uemNone)
        FTmp->UserCancel();
}

void RegisterContractMoveClasses()
{
    TbvxClassRegistry::RegisterClass(QStringLiteral("TfrmMoveObject"), &TfrmMoveObject::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         // A dialog created by class name starts without a
                                         // container; if it is shown like that, ShowStep throws
                                         // and the dialog is cancelled.
                                         return std::make_unique<TfrmMoveObject>(Parent, nullptr);
                                     });
}
