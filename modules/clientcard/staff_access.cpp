// The staff access page of the client card (see the header).
#include "clientcard/staff_access.h"

#include "clientcard/data/people_routines.h"
#include "clientcard/data/people_work.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/staff_picker.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/fields.h"
#include "session/permissions.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/field_conditions.h"
#include "ui/message_dialog.h"
#include "ui/vst_wrapper.h"
#include "session/session.h"

#include <QButtonGroup>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

bool AllowAccessEdit()
{
    return TbvxPermissions::Allow(u"personal_clients"_qs, avEdit, QString(), true);
}

} // namespace

TClientStaffAccess::TClientStaffAccess(QWidget *ACard, QTabWidget *APageControl)
    : FCard(ACard), FPageControl(APageControl)
{
    tsPrivacy = new QWidget(FPageControl);
    tsPrivacy->setObjectName(u"tsPrivacy"_qs);
    auto *v = new QVBoxLayout(tsPrivacy);
    lblPrivacy = new QLabel(u"Разрешить доступ к клиенту только следующим сотрудникам:"_qs, tsPrivacy);
    lblPrivacy->setObjectName(u"lblPrivacy"_qs);
    rbPrivacyClientGroup = new QRadioButton(u"Использовать настройки группы клиентов"_qs, tsPrivacy);
    rbPrivacyClientGroup->setObjectName(u"rbPrivacyClientGroup"_qs);
    rbPrivacyCustom = new QRadioButton(u"Индивидуальные настройки"_qs, tsPrivacy);
    rbPrivacyCustom->setObjectName(u"rbPrivacyCustom"_qs);
    // Set before the toggled handlers are connected, so building the page starts no reload.
    rbPrivacyClientGroup->setChecked(true);
    auto *group = new QButtonGroup(tsPrivacy);
    group->addButton(rbPrivacyClientGroup);
    group->addButton(rbPrivacyCustom);
    v->addWidget(lblPrivacy);
    v->addWidget(rbPrivacyClientGroup);
    v->addWidget(rbPrivacyCustom);
    auto *host = new QWidget(tsPrivacy);
    host->setObjectName(u"pnlPersonal"_qs);
    v->addWidget(host, 1);
    framePersonal1 = new TframePersonal(FCard);
    framePersonal1->setObjectName(u"framePersonal1"_qs);
    TswDataFrame::PlaceOn(framePersonal1, host);
    // The frame's steps are the page's own.
    framePersonal1->SetAutoOptions({});
    lblClientGroupPrivacyForAll = new QLabel(tsPrivacy);
    lblClientGroupPrivacyForAll->setObjectName(u"lblClientGroupPrivacyForAll"_qs);
    FPageControl->addTab(tsPrivacy, u"Доступ"_qs);
    // The tab is looked up by its widget each time, because an index shifts when tabs before it
    // are added or removed.
    FPageControl->setTabVisible(FPageControl->indexOf(tsPrivacy), false);
    for (QRadioButton *rb : {rbPrivacyClientGroup, rbPrivacyCustom})
        connect(rb, &QRadioButton::toggled, this, [this](bool On) {
            // A switch makes both buttons emit toggled, one going off and one going on. Reacting
            // only to the one going on gives one reload per switch. SetCustom comes through here
            // too when it changes the choice.
            if (On)
                GuardedCall([this] { rbPrivacyClientGroupClick(); });
        });
}

TClientStaffAccess::~TClientStaffAccess() = default;

// Reads an id from the client's record. No container, no record, an unknown field and a null value
// all give 0, so callers take 0 as "no such id".
qint64 TClientStaffAccess::Value(const char *Field) const
{
    TbuField *f = FClients && FRecord ? FClients->FindField(QString::fromLatin1(Field)) : nullptr;
    return f && !f->IsNull(FRecord) ? f->AsInt64(FRecord) : 0;
}

bool TClientStaffAccess::MayEdit() const
{
    return AllowAccessEdit();
}

bool TClientStaffAccess::IsCustom() const
{
    return rbPrivacyCustom->isChecked();
}

void TClientStaffAccess::SetCustom(bool APrivate)
{
    (APrivate ? rbPrivacyCustom : rbPrivacyClientGroup)->setChecked(true);
}

// Both parts are needed: FLoaded turns true only near the end of Setup, and the frame must have
// its data. Until then the radio handler does nothing and AccessList is empty.
bool TClientStaffAccess::Loaded() const
{
    return FLoaded && framePersonal1->DataLoaded();
}

// May be called again for another client. The notice, hooks and actions are set up once, under
// FSetUp; the client, the radio choice and the list are renewed on every call. The container is
// kept as a bare pointer and must stay alive while the page is in use. SetRecord swaps the record
// alone and reloads nothing.
void TClientStaffAccess::Setup(TbuDataContainer *AClients, TbuRecord ARecord, qint64 AClientId)
{
    FClients = AClients;
    FRecord = ARecord;
    FClientId = AClientId;
    if (!FSetUp) {
        FSetUp = true;
        // The "open for all" notice sits inside the grid, large and grey.
        lblClientGroupPrivacyForAll->setParent(framePersonal1->vstData);
        QFont f = FCard->font();
        f.setPointSizeF(f.pointSizeF() * 2);
        lblClientGroupPrivacyForAll->setFont(f);
        QPalette pal = lblClientGroupPrivacyForAll->palette();
        pal.setColor(QPalette::WindowText, FCard->palette().color(QPalette::Disabled, QPalette::WindowText));
        lblClientGroupPrivacyForAll->setPalette(pal);
        lblClientGroupPrivacyForAll->setText(u"Доступ открыт для всех сотрудников"_qs);
        lblClientGroupPrivacyForAll->move(16, 0);
        // The label is in no layout, so nothing else gives it a size. This has to follow the font
        // and the text, which determine that size.
        lblClientGroupPrivacyForAll->adjustSize();
        lblClientGroupPrivacyForAll->hide();

        // The hooks are set before Init and Open, so the very first load already uses this page's
        // query and not the frame's list of all staff.
        framePersonal1->OnLoadData = [this](TswDataFrame *) { framePersonal1LoadData(); };
        framePersonal1->OnRefresh = [this](TswDataFrame *) { framePersonal1Refresh(); };
        framePersonal1->Init();
        framePersonal1->AllowActions({framePersonal1->acNew, framePersonal1->acDelete}, MayEdit(), false);
        framePersonal1->AllowAction(framePersonal1->acDelete, MayEdit(), true);
        framePersonal1->AllowAction(framePersonal1->acEdit, false);
        framePersonal1->acEdit->setVisible(false);
        framePersonal1->acSendEmail->setVisible(false);
        framePersonal1->acNew->setText(u"Добавить"_qs);
        framePersonal1->acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { framePersonal1acNewExecute(); }); };
        framePersonal1->acNew->OnUpdate = [this](TbvxAction *A) { framePersonal1acNewUpdate(A); };
        framePersonal1->acDelete->OnExecute = [this](TbvxAction *) {
            GuardedCall([this] { framePersonal1acDeleteExecute(); });
        };
        framePersonal1->acDelete->OnUpdate = [this](TbvxAction *A) { framePersonal1acDeleteUpdate(A); };
        framePersonal1->SetMultiSelect(true);
    }
    // On the first call this triggers no reload, since FLoaded is still false. On later calls a
    // changed choice reloads through toggled, and the call at the end also covers an unchanged
    // one.
    SetCustom(FClients->FieldByName(u"private"_qs)->AsBool(FRecord));
    FPageControl->setTabVisible(FPageControl->indexOf(tsPrivacy), true);
    if (!framePersonal1->DataLoaded())
        framePersonal1->Open();
    // Must come before the call below, which returns at once while Loaded() is false.
    FLoaded = true;
    rbPrivacyClientGroupClick();
}

void TClientStaffAccess::framePersonal1LoadData()
{
    framePersonal1->SetMultiSelect(true);
    // The load hook can run more than once, but the formatting is added only the first time.
    if (FPrivacyFCF || !framePersonal1->Wrapper())
        return;
    // The staff member who always has access is bold.
    TbuDataContainer *c = framePersonal1->Container();
    TbuField *id = c->FieldByName(u"personal_id"_qs);
    FPrivacyFCF = framePersonal1->Wrapper()->Formattings()->AddPrivate();
    FPrivacyFCF->SetFieldName(id->Name());
    FPrivacyFCF->OnCompare = [this, id](TFieldCondition *, TbuRecord R, bool &Result) {
        // FBoldId is read at each comparison, so a new client or mode needs only a new value there
        // and no new formatting. Zero means nobody is bold.
        Result = FBoldId != 0 && id->AsInt64(R) == FBoldId;
    };
    FPrivacyFCF->SetFontStyle(FontStyles(fsBold));
}

void TClientStaffAccess::framePersonal1Refresh()
{
    TbuDataContainer *c = framePersonal1->Container();
    if (!c || !FClients)
        return;
    // The two modes bind different names, cid or gid, and both bind pid. Without clearing, a
    // switch of mode would leave the old variable behind and add pid a second time.
    c->ClearBindVars();
    c->SubstVariables()->Clear();
    // This is the SQL name of the staff id column that the condition tests, not the bind variable
    // "pid", which holds the owner or the group's responsible person.
    const QString pid = c->FieldByName(u"personal_id"_qs)->SQLName();
    auto bind = [c](const char *Name, qint64 V) {
        TbuBindVariable *b = c->BindVariables()->Add(ftuInt64, QString::fromLatin1(Name), btIn);
        // Value() reports a missing id as 0; here 0 is turned back into null, so the query does
        // not search for a staff member numbered 0.
        if (V != 0)
            b->SetAsVariant(V);
        else
            b->SetAsVariant(QVariant());
    };
    if (IsCustom()) {
        bind("pid", Value("owner"));
        bind("cid", FClientId);
        c->SQLCheckUp(true, true, TStaffRoutines::ClientAccessCondition(pid));
    } else {
        bind("pid", Value("$client_group_personal_id"));
        bind("gid", Value("client_group_id"));
        c->SQLCheckUp(true, true, TStaffRoutines::GroupAccessCondition(pid));
    }
}

void TClientStaffAccess::Refresh()
{
    if (Loaded())
        rbPrivacyClientGroupClick();
}

// The common reload, reached from the radio buttons, Setup and Refresh. An individual list, or a
// group with restricted access, is queried through the frame; a group open to everyone shows the
// notice over an empty grid.
void TClientStaffAccess::rbPrivacyClientGroupClick()
{
    if (!Loaded())
        return;
    TbuField *groupPrivate = FClients->FindField(u"$client_group_private"_qs);
    // A null flag counts as open, but a container without the field does not. So null or false
    // shows the notice in group mode, while true or an absent field queries the list.
    const bool groupOpen = groupPrivate && (groupPrivate->IsNull(FRecord) || !groupPrivate->AsBool(FRecord));
    if (!IsCustom() && groupOpen) {
        // Nobody is listed: the client is open to every member of staff.
        framePersonal1->Container()->Clear();
        // The nodes are rebuilt after the records are cleared, so the tree keeps none for rows
        // that are gone.
        if (framePersonal1->Wrapper() && framePersonal1->Wrapper()->Records())
            framePersonal1->Wrapper()->MakeNodes();
        lblClientGroupPrivacyForAll->show();
        lblClientGroupPrivacyForAll->raise();
        return;
    }
    lblClientGroupPrivacyForAll->hide();
    framePersonal1->BeginUpdate();
    // Calls EndUpdate on every way out, also when Refresh throws; otherwise the frame would be
    // left in its update state.
    struct TEnd
    {
        TframePersonal *F;
        ~TEnd() { F->EndUpdate(); }
    } end{framePersonal1};
    // Set before the refresh, so the new rows are compared with the new id when they are drawn.
    FBoldId = IsCustom() ? Value("owner") : Value("$client_group_personal_id");
    framePersonal1->Refresh();
}

void TClientStaffAccess::framePersonal1acNewUpdate(TbvxAction *A)
{
    A->setEnabled(A->isVisible() && IsCustom() && MayEdit() && Loaded());
}

void TClientStaffAccess::framePersonal1acDeleteUpdate(TbvxAction *A)
{
    // SelectedIDs falls back to the focused row, so a focused row is enough to enable the action
    // even with nothing selected.
    A->setEnabled(A->isVisible() && IsCustom() && MayEdit() && Loaded() && !framePersonal1->SelectedIDs().isEmpty());
}

QList<qint64> TClientStaffAccess::AccessList() const
{
    // An empty result can also mean that the page is not loaded yet, not just that nobody is
    // listed.
    return Loaded() ? framePersonal1->ListedIDs() : QList<qint64>();
}

void TClientStaffAccess::framePersonal1acNewExecute()
{
    // The update handler only greys the action out. Mode and right are tested again because this
    // method is public and can be called without it.
    if (!IsCustom() || !MayEdit())
        return;
    // The list goes in as the staff to leave out and comes back as the staff chosen. If 4 and 9
    // have access and 12 is picked, ids goes in as {4, 9} and returns as {12}, so only 12 is
    // granted. The last argument tells the picker that it runs inside the card's transaction.
    QList<qint64> ids = AccessList();
    if (SelectPersonal(FCard, ids, true) != mrOk || ids.isEmpty())
        return;
    AddPersonal(ids);
}

void TClientStaffAccess::AddPersonal(const QList<qint64> &AIds)
{
    TbuDBConnection *db = CurrentDBConnection();
    {
        // Part of the card's unit of work: nothing is committed here.
        TPeopleWork work(db, true, "bvx_staff_access");
        TStaffRoutines::GrantClient(db, AIds, FClientId);
        work.Commit();
    }
    // The block above has ended the work object by now, so the list is read again only after the
    // rows are written.
    Refresh();
}

void TClientStaffAccess::framePersonal1acDeleteExecute()
{
    if (!IsCustom() || !MayEdit())
        return;
    if (ConfirmationDlg(FCard, u"Запретить выделенным пользователям просматривать текущего клиента?"_qs,
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    RemovePersonal(framePersonal1->SelectedIDs());
}

void TClientStaffAccess::RemovePersonal(const QList<qint64> &AIds)
{
    const qint64 owner = Value("owner");
    // The message only informs, and the removal goes on for all the given ids. A client without an
    // owner has owner 0 and gets no message.
    if (owner != 0 && AIds.contains(owner))
        MsgBox(FCard, u"Владелец клиента всегда имеет к нему доступ."_qs, swCaptionInfo, MB_OK | MB_ICONINFORMATION);
    TbuDBConnection *db = CurrentDBConnection();
    {
        TPeopleWork work(db, true, "bvx_staff_access");
        TStaffRoutines::RevokeClient(db, AIds, FClientId);
        work.Commit();
    }
    Refresh();
}
