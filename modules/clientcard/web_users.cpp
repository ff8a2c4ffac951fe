// Web self-care logins (see the header).
#include "clientcard/web_users.h"
#include "parameters/change_info.h"

#include "clientcard/contracts_list_routines.h"
#include "clientcard/data/people_work.h"
#include "clientcard/data/web_user_routines.h"
#include "shell/main_form_requests.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/combo_proxy.h"
#include "ui/data_module.h"
#include "ui/data_wrappers.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Shows web logins in a list, either those of one owner or those of all owners, and lets the user
// create, edit, delete and reset them, with a separate dialog for sending a password reminder. The
// list opens an insert or edit buffer in its container and runs the editor on it; the editor
// validates, posts the row and writes the password digest in one unit of work, and the list then
// refreshes. The mode and owner id must be set before the list is initialised, since columns,
// actions and the query depend on them. Whoever opens an edit buffer also cancels it if the editor
// leaves it open.
const QString kContainer = QStringLiteral("www_users");
const QString kPlaceholder = QStringLiteral("*****");

// Prefers the container's own connection, so that password calls run on the same one as the
// container's posts. A null container, or one without a connection, falls back to the current
// connection.
TbuDBConnection *Conn(TbuDataContainer *C)
{
    return C && C->DBConnection() ? C->DBConnection() : CurrentDBConnection();
}

// Names the column that ties a login to its owner in the given mode. The result is null for wuAll,
// so callers rule that mode out first: DoRefresh branches on it and acNewExecute stops at CanNew.
const char *OwnerField(TWebUsersMode Mode)
{
    switch (Mode) {
    case wuByClient:
        return "client_id";
    case wuByContract:
        return "contract_id";
    case wuByServiceGroup:
        return "service_group_id";
    case wuByWire:
        return "wire_id";
    case wuAll:
        break;
    }
    return nullptr;
}

// Treats a missing record, a missing field, a null and a 0 alike as "no link". The container is
// touched only when there is a record, so it may be null when R is null.
bool FieldSet(TbuDataContainer *C, TbuRecord R, const char *Field)
{
    TbuField *f = R ? C->FindField(QString::fromLatin1(Field)) : nullptr;
    return f && !f->IsNull(R) && f->AsInt64(R) != 0;
}

} // namespace

// ======================================================================== the list

TframeWWWUsers::TframeWWWUsers(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameWWWUsers"));
    // The editor takes the container's edit buffer as it is constructed, so UserInsert or UserEdit
    // must have been called before this runs.
    ShowEditor = [this](TbuDataContainer *C, bool InHost) {
        TfrmWWWUser f(this, C, InHost);
        return f.ShowModal();
    };
    // Does nothing when the main form is absent or does not implement the request interface.
    OnGoTo = [](const TGoToRec &Rec) {
        if (auto *main = dynamic_cast<TClientsMainFormRequests *>(frmMain.data()))
            main->GoToObj(Rec);
    };
}

bool TframeWWWUsers::Enabled()
{
    return TbvxPermissions::Allow(kContainer, avView, QString(), true);
}

// Only stores the values; call it before DoInit, which reads the mode to choose columns and
// actions. ShowWWWUsers does so in the pre-init callback.
void TframeWWWUsers::Preload(TWebUsersMode AMode, qint64 aid)
{
    FMode = AMode;
    FID = aid;
}

void TframeWWWUsers::DoInit()
{
    // A container set beforehand is kept. Otherwise the frame works on a clone, since it changes
    // column visibility and bind variables for its own mode.
    if (!Container())
        if (TbuDataContainer *src = CurrentDatabase()->FindContainer(kContainer))
            SetContainerAsClone(src, QString(), u"_frame"_qs);
    if (TbuDataContainer *c = Container()) {
        // The owners' columns only in the list of every login.
        for (const char *name : {"lnk_tp_name", "client_name", "contract_name", "service_group_name", "wire_name"})
            if (TbuField *f = c->FindField(QString::fromLatin1(name)))
                f->SetVisible(FMode == wuAll);
        // The keys stay in the container though hidden: acNewExecute, DoRefresh and the password
        // reset read or write them by name.
        for (const char *name : {"www_user_id", "sid", "user_type", "client_id", "contract_id",
                                 "service_group_id", "wire_id"})
            if (TbuField *f = c->FindField(QString::fromLatin1(name)))
                f->SetVisible(false);
    }
    TswDataFrameWrapper::DoInit();
    AllowActions({acEdit, acDelete}, true, false);
    // The list of every login creates none: a login is made for its owner.
    AllowAction(acNew, FMode != wuAll);
    AllowAction(acRefresh, FMode == wuAll);
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };

    acResetPassword = new TbvxAction(u"acResetPassword"_qs, u"Сброс пароля"_qs, this);
    acResetPassword->setToolTip(u"Пароль устанавливается в значение, заданное в гл. параметрах "
                                "(Справочники\\Гл. параметры\\Web-пользователи\\Пароль при сбросе)"_qs);
    // Two rights are involved: viewing decides whether the action is shown, and creating decides
    // whether it can be used, together with a current record and a list that is not read-only.
    acResetPassword->OnUpdate = [this](TbvxAction *A) {
        A->setVisible(TbvxPermissions::Allow(u"www_users_reset_pass"_qs, avView, QString(), true));
        A->setEnabled(A->isVisible() && CurrentRecord() && !ReadOnly()
                      && TbvxPermissions::Allow(u"www_users_reset_pass"_qs, avNew, QString(), true));
    };
    acResetPassword->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acResetPasswordExecute(); }); };
    tbData->addAction(acResetPassword);

    // One row for each jump: the member that receives the action, its name and caption, the object
    // code for the main form and the id field that must be filled.
    struct TGo
    {
        TbvxAction **Action;
        const char *Name, *Caption, *Obj, *Field;
    };
    const TGo gos[] = {{&acGoToClient, "acGoToClient", "Перейти к клиенту", "c", "w_client_id"},
                       {&acGoToContract, "acGoToContract", "Перейти к договору", "cc", "w_contract_id"},
                       {&acGoToServiceGroup, "acGoToServiceGroup", "Перейти к группе услуг", "sg", "w_service_group_id"},
                       {&acGoToWire, "acGoToWire", "Перейти к ресурсу", "w", "w_wire_id"}};
    for (const TGo &g : gos) {
        auto *a = new TbvxAction(QString::fromLatin1(g.Name), QString::fromUtf8(g.Caption), this);
        // The handlers outlive this loop and its local table, so they capture copies of these two
        // pointers, not the row. The literals they point to live as long as the program.
        const char *obj = g.Obj, *field = g.Field;
        a->OnUpdate = [this, field](TbvxAction *A) { UpdateGoTo(A, field); };
        a->OnExecute = [this, obj, field](TbvxAction *) { GuardedCall([this, obj, field] { GoTo(obj, field); }); };
        a->setVisible(FMode == wuAll);
        pmData->addAction(a);
        *g.Action = a;
    }
    acGoTo = new TbvxAction(u"acGoTo"_qs, u"Перейти..."_qs, this);
    acGoTo->setVisible(FMode == wuAll);
    // The button borrows the caption of the jump it would make, so for a row linked to a resource
    // it reads "Перейти к ресурсу". With no target it returns to the neutral text and is disabled.
    acGoTo->OnUpdate = [this](TbvxAction *A) {
        A->setVisible(FMode == wuAll);
        TbvxAction *first = FMode == wuAll ? FirstGoTo() : nullptr;
        A->setEnabled(first != nullptr);
        A->setText(first ? first->text() : u"Перейти..."_qs);
    };
    acGoTo->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] {
            if (TbvxAction *first = FMode == wuAll ? FirstGoTo() : nullptr)
                first->OnExecute(first);
        });
    };
    tbData->addAction(acGoTo);
    if (FMode == wuAll)
        SetDefaultAction(acGoTo);
}

void TframeWWWUsers::UpdateGoTo(TbvxAction *A, const char *IdField)
{
    A->setVisible(FMode == wuAll);
    A->setEnabled(A->isVisible() && FieldSet(Container(), CurrentRecord(), IdField));
}

// Goes from the narrowest object to the widest and takes the first link that is set. With no wire,
// service group 12 and client 3, the result is the jump to the service group. Null means no
// current record or no link at all.
TbvxAction *TframeWWWUsers::FirstGoTo()
{
    TbuRecord r = CurrentRecord();
    if (!r)
        return nullptr;
    const std::pair<TbvxAction *, const char *> order[] = {
        {acGoToWire, "w_wire_id"}, {acGoToServiceGroup, "w_service_group_id"}, {acGoToContract, "w_contract_id"},
        {acGoToClient, "w_client_id"}};
    for (const auto &[a, field] : order)
        if (FieldSet(Container(), r, field))
            return a;
    return nullptr;
}

// Turns a link of the current row into one or two requests. For "w" with w_client_id 7 and
// w_wire_id 40, it first sends object c with id 7, then object w with id 40 and the flag d.
// Without a client id the first request is left out, and for "c" the first is the only one.
void TframeWWWUsers::GoTo(const char *Obj, const char *IdField)
{
    TbuRecord r = CurrentRecord();
    if (!r || !FieldSet(Container(), r, IdField) || !OnGoTo)
        return;
    // The client first, then the object inside its tab.
    TGoToRec client;
    client.Obj = u"c"_qs;
    client.Spec = u"i"_qs;
    client.Id = QString::number(Container()->FieldByName(u"w_client_id"_qs)->AsInt64(r));
    if (FieldSet(Container(), r, "w_client_id"))
        OnGoTo(client);
    if (QLatin1String(Obj) == QLatin1String("c"))
        return;
    TGoToRec rec;
    rec.Obj = QString::fromLatin1(Obj);
    rec.Spec = u"i"_qs;
    rec.Flags = u"d"_qs;
    rec.Id = QString::number(Container()->FieldByName(QString::fromLatin1(IdField))->AsInt64(r));
    OnGoTo(rec);
}

void TframeWWWUsers::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    tbData->setVisible(true);
    acNew->setVisible(FMode != wuAll);
    Refresh();
}

// Builds the query for the mode. The full list uses the shared condition for owned logins, an
// owner id of 0 empties the list without a query, and any other id filters on the owner's column.
void TframeWWWUsers::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    // BindEqual makes its binding anew at each refresh, so those of the previous one are dropped
    // first.
    c->ClearBindVars();
    if (FMode == wuAll)
        c->SQLCheckUp(true, true, TWebUserRoutines::OwnedCondition());
    else if (FID == 0)
        c->Clear();
    else
        c->SQLCheckUp(true, true, c->BindEqual(c->FieldByName(QString::fromLatin1(OwnerField(FMode))), QVariant(FID)));
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    TswDataFrameWrapper::DoRefresh();
}

bool TframeWWWUsers::CanNew()
{
    return FMode != wuAll && TswDataFrameWrapper::CanNew();
}

// Opens an insert buffer, fills in the owner, the active flag and perhaps the user type, then
// hands it to the editor. Nothing is inserted for an owner id of 0, as the new login would belong
// to nobody.
void TframeWWWUsers::acNewExecute()
{
    if (!CanNew() || FID == 0)
        return;
    TbuDataContainer *c = Container();
    TbuRecord r = c->UserInsert();
    int result = mrCancel;
    try {
        c->FieldByName(QString::fromLatin1(OwnerField(FMode)))->SetAsVariant(r, FID);
        c->FieldByName(u"active"_qs)->SetAsBool(r, true);
        // Without a default type the field keeps whatever UserInsert gave it.
        if (!FDefUserType.isNull() && FDefUserType != QChar(0))
            c->FieldByName(u"user_type"_qs)->SetAsChar(r, FDefUserType);
        result = ShowEditor(c, FInHostTransaction);
        // After a successful save the buffer has been posted and the mode is none. If it is still
        // open it is cancelled here, and in the handler below when the editor throws, so that the
        // container does not stay in edit mode.
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    if (result == mrOk)
        Refresh();
}

// Follows the same course as acNewExecute, but on a buffer opened over the current row. The list
// is reloaded only after OK, so cancelling costs no query.
void TframeWWWUsers::acEditExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!cur)
        return;
    c->UserEdit(cur);
    int result = mrCancel;
    try {
        result = ShowEditor(c, FInHostTransaction);
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    if (result == mrOk)
        Refresh();
}

void TframeWWWUsers::acDeleteExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!cur)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить %1?").arg(u"логин"_qs),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    {
        // The user has already confirmed, so the unit of work does not stay open while the
        // question is on screen. The block ends it before the refresh, and an exception skips both
        // the commit and the refresh.
        TPeopleWork work(Conn(c), FInHostTransaction, "bvx_www_user");
        c->UserDelete(cur, {});
        work.Commit();
    }
    Refresh();
}

// Gives the selected login the reset password. The digest is read and checked before the unit of
// work starts, so a missing parameter stops the action with nothing changed.
void TframeWWWUsers::acResetPasswordExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!cur)
        return;
    if (ConfirmationDlg(this, u"Сбросить пароль?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // An empty reset value would leave a login that anyone can enter. The value is a password
    // parameter: only its digest comes from the database.
    const QString digest = TWebUserRoutines::ResetPasswordDigest(Conn(c));
    if (digest.isEmpty())
        throw EbvxException(u"Не задан пароль для сброса (глобальный параметр \"www_users_password_on_reset\")"_qs);
    {
        TPeopleWork work(Conn(c), FInHostTransaction, "bvx_www_user");
        TWebUserRoutines::SetPassword(Conn(c), c->FieldByName(u"www_user_id"_qs)->AsInt64(cur), digest);
        work.Commit();
    }
    Refresh();
}

// ======================================================================== the login editor

TfrmWWWUser::TfrmWWWUser(QWidget *AOwner, TbuDataContainer *AContainer, bool AInHostTransaction)
    : TswDataFormDialogPC(AOwner), FContainer(AContainer), FInHost(AInHostTransaction)
{
    setObjectName(QStringLiteral("frmWWWUser"));
    setWindowTitle(u"Логин Web-пользователя"_qs);
    // Takes the buffer the caller opened; the dialog edits that record and does not create one
    // itself.
    FRecord = FContainer->UserNewRecord();
    // Noted now because the container's mode changes once the row is posted.
    FInserting = FContainer->UserEditMode() == uemInsert;
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    BuildUi();
}

TfrmWWWUser::~TfrmWWWUser() = default;

QString TfrmWWWUser::PassToMD5(const QString &APassword)
{
    return TWebUserRoutines::Md5(CurrentDBConnection(), APassword);
}

// Chooses the Russian word form by number: 1 and 21 take "символа", while 11, excluded by the
// second test, and 5 take "символов". A login minimum of 5 reads "Длина логина должна быть не
// менее 5 символов!".
QString TfrmWWWUser::LengthMessage(const QString &AWhat, int AMin)
{
    const bool one = AMin % 10 == 1 && AMin % 100 != 11;
    return QStringLiteral("Длина %1 должна быть").arg(AWhat) + u" "_qs
           + QStringLiteral("не менее %1 %2").arg(AMin).arg(one ? u"символа"_qs : u"символов"_qs) + u"!"_qs;
}

// Creates the controls and their signals but loads no data; showEvent binds them later and finds
// the labels by the object names given here, so the two must agree.
void TfrmWWWUser::BuildUi()
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setVerticalSpacing(4);
    // The cast is unchecked: the page's layout has to be a QVBoxLayout.
    static_cast<QVBoxLayout *>(tsMain->layout())->addLayout(grid);
    int row = 0;
    // Without a parent the pair goes into the grid and the row counter moves on; with one, the
    // caller places it. The counter thus gives login row 0, password 1, the phone panel 4, the
    // active box 8 and the stretch 9.
    auto edit = [&](const char *name, const char *label, QWidget *parent = nullptr) {
        auto *l = new QLabel(parent ? parent : tsMain);
        l->setObjectName(QString::fromLatin1(label));
        auto *e = new QLineEdit(parent ? parent : tsMain);
        e->setObjectName(QString::fromLatin1(name));
        l->setBuddy(e);
        if (!parent) {
            grid->addWidget(l, row, 0);
            grid->addWidget(e, row++, 1);
        }
        return std::make_pair(l, e);
    };
    edLogin = edit("edLogin", "lblLogin").second;
    auto [passLabel, pass] = edit("edPass", "lblPass");
    lblPass = passLabel;
    edPass = pass;
    edPass->setEchoMode(QLineEdit::Password);
    edFIO = edit("edFIO", "lblFIO").second;
    edMail = edit("edMail", "lblMail").second;
    // Label and field share a panel so that both can be hidden at once when the container has no
    // cellphone field.
    pnlCellphone = new QWidget(tsMain);
    pnlCellphone->setObjectName(u"pnlCellphone"_qs);
    {
        auto [l, e] = edit("edCellphone", "lblCellphone", pnlCellphone);
        edCellphone = e;
        auto *h = new QHBoxLayout(pnlCellphone);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(l);
        h->addWidget(e, 1);
        grid->addWidget(pnlCellphone, row++, 0, 1, 2);
    }
    edQuestion = edit("edQuestion", "lblQuestion").second;
    edAnswer = edit("edAnswer", "lblAnswer").second;
    auto *lblType = new QLabel(tsMain);
    lblType->setObjectName(u"lblUserType"_qs);
    cbUserType = new QComboBox(tsMain);
    cbUserType->setObjectName(u"cbUserType"_qs);
    grid->addWidget(lblType, row, 0);
    grid->addWidget(cbUserType, row++, 1);
    chkActive = new QCheckBox(tsMain);
    chkActive->setObjectName(u"chkActive"_qs);
    grid->addWidget(chkActive, row++, 1);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    edPass->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so copying the login into the
    // name does not trigger the handler below and break the link.
    connect(edLogin, &QLineEdit::textEdited, this, [this](const QString &T) {
        if (FFIOLikeLogin)
            edFIO->setText(T);
    });
    connect(edFIO, &QLineEdit::textEdited, this, [this] {
        if (edFIO->hasFocus())
            FFIOLikeLogin = false;
    });
    // textChanged also fires for setText, so the placeholder is written under a flag; otherwise it
    // would count as a new password.
    connect(edPass, &QLineEdit::textChanged, this, [this] {
        if (!FSettingPlaceholder)
            FPasswordChanged = true;
    });
    resize(460, 340);
}

// The selection waits for the next turn of the event loop, because the mouse press that gave the
// focus would otherwise clear it again. Once a password has been typed, entering the field selects
// nothing.
bool TfrmWWWUser::eventFilter(QObject *Watched, QEvent *Event)
{
    // Entering the password field selects the placeholder, so typing replaces it.
    if (Watched == edPass && Event->type() == QEvent::FocusIn && !FPasswordChanged)
        QTimer::singleShot(0, edPass, [e = edPass] { e->selectAll(); });
    return TswDataFormDialogPC::eventFilter(Watched, Event);
}

// Binds and loads on the first show only; a later show returns early and so keeps what the user
// has typed.
void TfrmWWWUser::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] {
        FWrappers = std::make_unique<TWrapperList>(FContainer);
        auto lbl = [this](const char *name) { return findChild<QLabel *>(QString::fromLatin1(name)); };
        FWrappers->CreateWrapper(u"login"_qs, edLogin, lbl("lblLogin"));
        FWrappers->CreateWrapper(u"fio"_qs, edFIO, lbl("lblFIO"));
        FWrappers->CreateWrapper(u"mail"_qs, edMail, lbl("lblMail"));
        if (FContainer->FindField(u"cellphone"_qs))
            FWrappers->CreateWrapper(u"cellphone"_qs, edCellphone, lbl("lblCellphone"));
        else
            pnlCellphone->setVisible(false);
        FWrappers->CreateWrapper(u"question"_qs, edQuestion, lbl("lblQuestion"));
        FWrappers->CreateWrapper(u"answer"_qs, edAnswer, lbl("lblAnswer"));
        FWrappers->CreateWrapper(u"active"_qs, chkActive);
        FWrappers->CreateWrapper(u"$user_type_name"_qs, cbUserType, lbl("lblUserType"));
        // The password is not a binding: its caption is ours, and it is always required.
        lblPass->setText(u"Пароль:"_qs);
        lblPass->setText(lblPass->text() + u" <font color=\"red\">*</font>"_qs);
        lblPass->setTextFormat(Qt::RichText);
        FSettingPlaceholder = true;
        edPass->setText(FInserting ? QString() : kPlaceholder);
        FSettingPlaceholder = false;
        FWrappers->LoadValues(FRecord);
        // Equal values mean the name still follows the login. On a new record where both are
        // empty, typing "ivan" as the login fills the name too, until the user edits the name. An
        // existing login with a different name is left alone.
        FFIOLikeLogin = FContainer->FieldByName(u"login"_qs)->AsString(FRecord)
                        == FContainer->FieldByName(u"fio"_qs)->AsString(FRecord);
        // Cleared after loading, so that only what the user types from here on marks the password
        // as changed.
        FPasswordChanged = false;
        if (!FInserting)
            FHistory = CreateChangeInfoFrame(this, PageControl, FContainer, FRecord, {}, QString(), true);
        edLogin->setFocus();
    });
}

// Checks everything before the buffer is written, then posts the row and stores the digest. A
// failed check throws with the focus on the field concerned.
void TfrmWWWUser::SaveData()
{
    edLogin->setText(edLogin->text().trimmed());
    // A password is taken as typed: blanks may be part of it.
    const int minLogin = TbvxGlobalParams::GetInteger(u"www_user_min_login_len"_qs, 5);
    // The length is that of the trimmed text: with a minimum of 5, " ivan " shrinks to 4
    // characters and is refused.
    if (edLogin->text().size() < minLogin) {
        edLogin->setFocus();
        throw EbvxException(LengthMessage(u"логина"_qs, minLogin));
    }
    TbuField *id = FContainer->FieldByName(u"www_user_id"_qs);
    QString digest;
    // The flag decides, not the text: the placeholder has five characters, so with a minimum of 5
    // it would pass the length check and be stored as a password. An untouched field is accepted
    // only for an existing login that already has a password.
    if (FPasswordChanged) {
        const int minPass = TbvxGlobalParams::GetInteger(u"www_user_min_pass_len"_qs, 5);
        if (edPass->text().size() < minPass) {
            edPass->setFocus();
            throw EbvxException(LengthMessage(u"пароля"_qs, minPass));
        }
        digest = PassToMD5(edPass->text());
    } else if (FInserting || id->IsNull(FRecord) || !TWebUserRoutines::HasPassword(Conn(FContainer), id->AsInt64(FRecord))) {
        // A login without a password would let anyone in.
        edPass->setFocus();
        RaiseFieldRequired(u"Пароль"_qs, edPass);
    }
    // Moves the bound controls' values into the buffer; the password field is not among them and
    // is handled separately below.
    FWrappers->SaveValues(FRecord, true);
    TPeopleWork work(Conn(FContainer), FInHost, "bvx_www_user");
    // The edit buffer is gone after the post: the id is read from the row posted.
    const TbuRecord posted = FContainer->UserPost(sqoReselect);
    // The digest is written past the container, after the row exists; the same transaction.
    if (FPasswordChanged)
        TWebUserRoutines::SetPassword(Conn(FContainer), id->AsInt64(posted), digest);
    // Comes last so that the row and its digest are committed together; if either write throws,
    // this line is not reached.
    work.Commit();
}

// The base class decides first, and caNone means the form stays open, so the buffer is left as it
// is. On OK the save runs here, and any other result drops the buffer.
void TfrmWWWUser::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        SaveOnClose([this] { SaveData(); }, Action);
        return;
    }
    // The list cancels an open buffer too; testing the mode in both places keeps UserCancel from
    // running twice.
    if (FContainer->UserEditMode() != uemNone)
        FContainer->UserCancel();
}

// ======================================================================== the reminder

TfrmWwwRemindPwd::TfrmWwwRemindPwd(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord)
    : TfrmTNTDialog(AOwner), FContainer(AContainer), FRecord(ARecord)
{
    setObjectName(QStringLiteral("frmWwwRemindPwd"));
    setWindowTitle(u"Напомнить пароль"_qs);
    auto *page = new QWidget(ClientArea());
    ClientArea()->layout()->addWidget(page);
    auto *grid = new QGridLayout(page);
    // The edit is passed by reference to the member pointer, so each call both fills that member
    // and places the row.
    auto row = [&](int r, QWidget *left, QLineEdit *&edit, const char *name) {
        edit = new QLineEdit(page);
        edit->setObjectName(QString::fromLatin1(name));
        grid->addWidget(left, r, 0);
        grid->addWidget(edit, r, 1);
    };
    auto *lblPerson = new QLabel(u"Пользователь:"_qs, page);
    lblPerson->setObjectName(u"lblPerson"_qs);
    auto *lblLogin = new QLabel(u"Логин:"_qs, page);
    lblLogin->setObjectName(u"lblLogin"_qs);
    chkEMail = new QCheckBox(u"E-mail:"_qs, page);
    chkEMail->setObjectName(u"chkEMail"_qs);
    chkEMail->setToolTip(u"Отослать напоминание через E-mail"_qs);
    chkPhone = new QCheckBox(u"Телефон:"_qs, page);
    chkPhone->setObjectName(u"chkPhone"_qs);
    chkPhone->setToolTip(u"Отослать напоминание через SMS"_qs);
    row(0, lblPerson, edPerson, "edPerson");
    row(1, lblLogin, edLogin, "edLogin");
    row(2, chkEMail, edEMail, "edEMail");
    row(3, chkPhone, edPhone, "edPhone");
    grid->setColumnStretch(1, 1);
    edPerson->setReadOnly(true);
    edLogin->setReadOnly(true);
    // Without a record the fields stay empty and both boxes start unticked. The container needs
    // the fields person, login, email and phone, which are not the names the login editor binds
    // to.
    if (FContainer && FRecord) {
        auto text = [this](const char *F) {
            TbuField *f = FContainer->FieldByName(QString::fromLatin1(F));
            return f->IsNull(FRecord) ? QString() : f->AsString(FRecord);
        };
        edPerson->setText(text("person"));
        edLogin->setText(text("login"));
        edEMail->setText(text("email"));
        edPhone->setText(text("phone"));
    }
    // The first ticks are set by hand because the signals are connected only afterwards. From then
    // on, changing a text ticks its box and emptying it unticks it, though the user may still
    // untick a filled one.
    chkEMail->setChecked(!edEMail->text().isEmpty());
    chkPhone->setChecked(!edPhone->text().isEmpty());
    connect(edEMail, &QLineEdit::textChanged, chkEMail, [this](const QString &T) { chkEMail->setChecked(!T.isEmpty()); });
    connect(edPhone, &QLineEdit::textChanged, chkPhone, [this](const QString &T) { chkPhone->setChecked(!T.isEmpty()); });
    resize(420, sizeHint().height());
    setFixedHeight(sizeHint().height());
}

TfrmWwwRemindPwd::~TfrmWwwRemindPwd() = default;

// Sends the reminder through the ticked channels. An unticked one is passed as an invalid
// QVariant, even if its field holds text.
void TfrmWwwRemindPwd::btOKClick()
{
    QVariant email, phone;
    try {
        if (chkEMail->isChecked()) {
            // Blanks alone tick the box, since the text is not empty, but they are trimmed to
            // nothing here and reported as a missing field.
            email = edEMail->text().trimmed();
            if (email.toString().isEmpty())
                RaiseFieldRequired(u"E-mail"_qs, edEMail);
        }
        if (chkPhone->isChecked()) {
            phone = edPhone->text().trimmed();
            if (phone.toString().isEmpty())
                RaiseFieldRequired(u"телефон"_qs, edPhone);
        }
        if (!chkEMail->isChecked() && !chkPhone->isChecked())
            throw EbvxException(u"Выберите способ: E-mail или SMS"_qs);
        TbuDBConnection *db = Conn(FContainer);
        // The reminder runs as a unit of work of its own, not within a host's transaction.
        TPeopleWork work(db, false, "bvx_www_remind");
        TWebUserRoutines::RemindPassword(db, edLogin->text(), email, phone);
        work.Commit();
    } catch (const std::exception &E) {
        // Errors from the checks, the call and the commit all end here: the message is shown and
        // the dialog stays open for correction. The base handler is reached only after the commit.
        ErrorDlg(this, QString::fromUtf8(E.what()), {bvx_mbOK});
        return;
    }
    TfrmTNTDialog::btOKClick();
}

// True means the reminder was committed, as the dialog's OK goes through only after that; closing
// it in another way gives false.
bool RemindWWWPassword(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord)
{
    TfrmWwwRemindPwd f(AOwner, AContainer, ARecord);
    return f.ShowModal() == mrOk;
}

// Opens the list of all logins in its own window. The compare step accepts only a frame in wuAll
// mode, so one showing a single owner's logins is not taken for it, and the pre-init step sets the
// mode in time for DoInit.
QPointer<TswDataForm> ShowWWWUsers(QWidget *AOwner)
{
    auto callback = [](TswDataFrame *Sender, void *, TswFrameCallBackOperation Operation, bool &Accept) {
        auto *f = qobject_cast<TframeWWWUsers *>(Sender);
        if (!f)
            return;
        if (Operation == fcboCompare)
            Accept = f->FMode == wuAll;
        else if (Operation == fcboPreInit)
            f->Preload(wuAll, 0);
    };
    return ShowFramer(AOwner, TswDataFrameClass::Of<TframeWWWUsers>(), dtStatus, doAppWindow, {}, callback, nullptr).Form;
}
