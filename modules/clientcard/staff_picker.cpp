// Staff lists and the staff picker (see the header).
#include "clientcard/staff_picker.h"

#include "clientcard/data/people_routines.h"
#include "clientcard/data/people_work.h"
#include "clientcard/contracts_list_routines.h"
#include "shell/send_mail.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "ui/application.h"
#include "ui/data_form.h"
#include "session/session.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QComboBox>
#include <QHash>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QToolBar>

#include <algorithm>

namespace {

// The database's own staff container, shared by all who look it up, or null without a database or
// such a container. Callers test for null.
TbuDataContainer *Personal()
{
    TbuDatabase *db = CurrentDatabase();
    return db ? db->FindContainer(u"personal"_qs) : nullptr;
}

bool Fired(TbuDataContainer *P, TbuRecord R)
{
    // Only the presence of a date counts; it is not compared with today.
    return !P->FieldByName(u"fire_date"_qs)->IsNull(R);
}

qint64 Id(TbuDataContainer *P, TbuRecord R)
{
    return P->FieldByName(u"personal_id"_qs)->AsInt64(R);
}

// The staff in the default order: active first, then by last, first and second name.
std::vector<TbuRecord> OrderedStaff(TbuDataContainer *P)
{
    P->SQLCheckUp(false, false);
    std::vector<TbuRecord> rows;
    for (int i = 0; i < P->Records()->Count(); ++i)
        rows.push_back(P->Records()->At(i));
    // Compares by the rules of the locale and not by character codes, so letters sort as a reader
    // expects.
    QCollator coll;
    auto key = [P](TbuRecord R, const char *F) { return P->FieldByName(QString::fromLatin1(F))->AsString(R); };
    // Each name decides only when the ones before it are equal, and the fired flag outranks them
    // all: an active person under Z comes before a fired one under A. Full namesakes keep the
    // container's order, because the sort is stable.
    std::stable_sort(rows.begin(), rows.end(), [&](TbuRecord A, TbuRecord B) {
        if (Fired(P, A) != Fired(P, B))
            return !Fired(P, A);
        for (const char *f : {"last_name", "first_name", "sec_name"})
            if (const int c = coll.compare(key(A, f), key(B, f)))
                return c < 0;
        return false;
    });
    return rows;
}

// The additional group memberships: staff id -> groups.
QHash<qint64, QSet<qint64>> GroupBelongs()
{
    return TStaffRoutines::GroupBelongs(CurrentDBConnection());
}

class TPersonalItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        // This changes only how the item is painted. The model's flags are untouched, so a greyed
        // person can still be chosen.
        if (PersonalItemDisabled(Index.data(Qt::UserRole)))
            Option->state &= ~QStyle::State_Enabled;
    }
};

} // namespace

// ======================================================================== the staff list

TframePersonal::TframePersonal(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("framePersonal"));
}

void TframePersonal::DoInit()
{
    // A container already given by the host is kept. Otherwise the frame takes a clone, since the
    // captions, visibility and query conditions set on it are meant for this list and not for the
    // shared one.
    if (!Container())
        if (TbuDataContainer *p = Personal())
            SetContainerAsClone(p, QString(), u"_frame"_qs);
    if (TbuDataContainer *c = Container()) {
        static const QStringList shown = {u"fullname"_qs, u"fire_date"_qs, u"email"_qs};
        // Every field outside the short list is hidden, so a field added to the container later
        // stays out of the grid until it is named here.
        for (int i = 0; i < c->Fields()->Count(); ++i)
            c->Fields()->At(i)->SetVisible(shown.contains(c->Fields()->At(i)->Name()));
        if (TbuField *f = c->FindField(u"fullname"_qs)) {
            f->SetCaption(u"Сотрудник"_qs);
            f->SetWidth(30);
        }
        if (TbuField *f = c->FindField(u"fire_date"_qs))
            f->SetCaption(u"Дата увольнения"_qs);
        if (TbuField *f = c->FindField(u"email"_qs))
            f->SetCaption(u"E-mail"_qs);
    }
    // The filter reads FShowFired whenever it is asked, so the action below only has to change the
    // flag and refresh.
    SetRecordsFilter([this](TbuRecord R) { return FShowFired || !Fired(Container(), R); });
    TswDataFrameWrapper::DoInit();
    AllowActions({acNew, acEdit, acDelete, acRefresh}, true, false);
    AllowActions({acDelete}, true, true);
    SetMultiSelect(true);
    acShowFired = new TbvxAction(u"acShowFired"_qs, u"Показывать уволенных"_qs, this);
    acShowFired->setCheckable(true);
    acShowFired->SetAutoCheck(true);
    acShowFired->OnExecute = [this](TbvxAction *) {
        FShowFired = acShowFired->isChecked();
        GuardedCall([this] { Refresh(); });
    };
    tbData->addAction(acShowFired);
    // A letter to the focused staff member goes through the mail queue.
    acSendEmail = new TbvxAction(u"acSendEmail"_qs, u"Отправить E-mail..."_qs, this);
    acSendEmail->OnUpdate = [this](TbvxAction *A) { A->setEnabled(!CurrentEmail().isEmpty()); };
    acSendEmail->OnExecute = [this](TbvxAction *) {
        // The address is read again at execution, because the focus may have moved since the last
        // update; an empty one sends nothing.
        const QString address = CurrentEmail();
        if (!address.isEmpty())
            GuardedCall([&] { SendEmailShow()(this, address); });
    };
    tbData->addAction(acSendEmail);
}

QString TframePersonal::CurrentEmail()
{
    TbuDataContainer *c = Container();
    TbuRecord r = c ? CurrentRecord() : nullptr;
    TbuField *f = r ? c->FindField(u"email"_qs) : nullptr;
    // Trimmed, so an address made only of spaces counts as none and disables the mail action.
    return f && !f->IsNull(r) ? f->AsString(r).trimmed() : QString();
}

// Returns a reference to one function shared by all staff frames. Assigning to it replaces the
// mail dialog everywhere, for example with a stub that only records the address.
std::function<void(QWidget *, const QString &)> &TframePersonal::SendEmailShow()
{
    static std::function<void(QWidget *, const QString &)> show = [](QWidget *AOwner, const QString &AAddress) {
        TfrmMail mail(AOwner);
        mail.SetAddress(AAddress);
        mail.ShowModal();
    };
    return show;
}

QList<qint64> TframePersonal::ListedIDs()
{
    QList<qint64> ids;
    TbuRecordSet *rs = Wrapper() ? Wrapper()->Records() : nullptr;
    if (!rs)
        return ids;
    // This walks the record set and not the visible nodes, so it repeats the test of the records
    // filter. The two must change together, or the ids would differ from what is on screen.
    for (int i = 0; i < rs->Count(); ++i)
        if (FShowFired || !Fired(Container(), rs->At(i)))
            ids << Id(Container(), rs->At(i));
    return ids;
}

QList<qint64> TframePersonal::SelectedIDs()
{
    QList<qint64> ids;
    for (TbuRecord r : SelectedRecords())
        ids << Id(Container(), r);
    // With nothing selected the focused row counts as the selection. The result is empty only when
    // there is no focused row either.
    if (ids.isEmpty())
        if (TbuRecord r = CurrentRecord())
            ids << Id(Container(), r);
    return ids;
}

void TframePersonal::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    tbData->setVisible(true);
}

void TframePersonal::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    // A host's OnRefresh replaces the query altogether, so it has to run one itself, as the staff
    // access page does with its own conditions. The nodes are rebuilt afterwards in both cases.
    if (OnRefresh)
        OnRefresh(this);
    else
        c->SQLCheckUp(true, true);
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
}

// ======================================================================== the picker

std::function<int(QWidget *AOwner, QList<qint64> &AIDs, bool AInHostTransaction)> PersonalPickerShow;

TframeSelectPersonal::TframeSelectPersonal(QObject *AOwner) : TframePersonal(AOwner)
{
    setObjectName(QStringLiteral("frameSelectPersonal"));
    setMinimumSize(460, 360);
}

void TframeSelectPersonal::DoInit()
{
    TframePersonal::DoInit();
    AllowActions({acNew, acEdit, acDelete}, false, false);
    AllowActions({acSelect}, true, true);
    for (TbvxAction *a : {acNew, acEdit, acDelete})
        a->setVisible(false);
}

void TframeSelectPersonal::DoLoadData()
{
    TframePersonal::DoLoadData();
    tbData->setVisible(true);
    // The session's list of staff to leave out is emptied on every load, then refilled.
    TbuDBConnection *db = CurrentDBConnection();
    {
        TPeopleWork work(db, FInHostTransaction, "bvx_personal_tmp");
        // FIgnoredIDs must be filled before the load; SelectPersonal does this at the pre-load
        // step.
        TStaffRoutines::SetIgnored(db, FIgnoredIDs);
        work.Commit();
    }
    // Comes after the list is stored, because the condition in DoRefresh leaves out the staff
    // found in it.
    Refresh();
}

// Unlike the base version this does not call OnRefresh, so a hook set on the picker has no effect.
void TframeSelectPersonal::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    c->ClearBindVars();
    c->SQLCheckUp(true, true, TStaffRoutines::NotIgnoredCondition());
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
}

void TframeSelectPersonal::DoSaveData()
{
    TframePersonal::DoSaveData();
    // The selection is copied at saving time, and SelectPersonal takes it from here after the
    // close. Any result but OK leaves an empty list.
    FChosenIDs = ModalResult() == mrOk ? SelectedIDs() : QList<qint64>();
}

// AIDs is read as the staff to leave out and then overwritten with the staff chosen, so a caller
// that still needs the original list must keep a copy.
int SelectPersonal(QWidget *AOwner, QList<qint64> &AIDs, bool AInHostTransaction)
{
    // A function set here replaces the whole dialog. The clearing further down is then skipped, so
    // it must empty AIDs itself when the user cancels.
    if (PersonalPickerShow)
        return PersonalPickerShow(AOwner, AIDs, AInHostTransaction);
    struct TData
    {
        QList<qint64> *IDs;
        bool InHost;
    } data{&AIDs, AInHostTransaction};
    auto callback = [](TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation, bool &) {
        auto *f = qobject_cast<TframeSelectPersonal *>(Sender);
        auto *d = static_cast<TData *>(ExtraData);
        if (!f)
            return;
        if (Operation == fcboPreInit) {
            f->FInHostTransaction = d->InHost;
            f->SetMultiSelect(true);
            f->acCheckInvert->setVisible(false);
            f->AllowAction(f->acCheckInvert, false);
        } else if (Operation == fcboPreLoad) {
            // Has to happen before the load, since DoLoadData writes these ids to the session's
            // list.
            f->FIgnoredIDs = *d->IDs;
        } else if (Operation == fcboAfterClose) {
            *d->IDs = f->ModalResult() == mrOk ? f->FChosenIDs : QList<qint64>();
        }
    };
    const int result = ShowFramerModal(AOwner, TswDataFrameClass::Of<TframeSelectPersonal>(), dtDialog,
                                       TswDlgOptions(doSelectMode) | doReadOnly, {}, callback, &data);
    // Makes the list empty on every result but OK, even if the callback never reached its closing
    // step.
    if (result != mrOk)
        AIDs.clear();
    return result;
}

// ======================================================================== the fillers

int FillPersonalStrings(QList<TPersonalItem> &AStrings, qint64 AStaffId, qint64 AGroupId, qint64 ADepartmentId,
                        bool AWithFired)
{
    TbuDataContainer *p = Personal();
    // Emptied before the test for a container, so a result of -1 for lack of one comes with an
    // empty list and not with old items.
    AStrings.clear();
    if (!p)
        return -1;
    const std::vector<TbuRecord> staff = OrderedStaff(p);
    // The memberships are queried only when a group filter is set, as nothing else uses them.
    const QHash<qint64, QSet<qint64>> belongs = AGroupId > 0 ? GroupBelongs() : QHash<qint64, QSet<qint64>>();
    TbuField *dep = p->FieldByName(u"department_id"_qs), *group = p->FieldByName(u"personal_group_id"_qs);
    // A filter of zero or less is off, and those set must both hold. A group matches as the main
    // one or as an additional membership: with AGroupId 5, a person whose main group is 2 but who
    // also belongs to {5, 7} passes.
    auto passes = [&](TbuRecord R) {
        if (ADepartmentId > 0 && (dep->IsNull(R) || dep->AsInt64(R) != ADepartmentId))
            return false;
        if (AGroupId > 0 && (group->IsNull(R) || group->AsInt64(R) != AGroupId)
            && !belongs.value(Id(p, R)).contains(AGroupId))
            return false;
        return true;
    };
    auto add = [&](TbuRecord R) {
        AStrings.append({p->FieldByName(u"shortname"_qs)->AsString(R), Id(p, R)});
    };
    // AStaffId is listed even when fired or outside the filters, so a value already stored can
    // still be shown. The second loop skips it to avoid a duplicate. With 3 and 4 active, 7 and 9
    // fired in that order, AStaffId 7 and AWithFired set, the list is 3, 4, 7, 9 and the result is
    // 2.
    for (TbuRecord r : staff)
        if (Id(p, r) == AStaffId || (!Fired(p, r) && passes(r)))
            add(r);
    if (AWithFired)
        for (TbuRecord r : staff)
            if (Fired(p, r) && Id(p, r) != AStaffId && passes(r))
                add(r);
    for (int i = 0; i < AStrings.size(); ++i)
        if (AStrings[i].Id == AStaffId)
            return i;
    return -1;
}

namespace {

int FillCombo(QComboBox *ACombo, const QList<TPersonalItem> &Items, int Index)
{
    ACombo->clear();
    // The id goes into the user role, where the item delegate finds it to decide whether to grey
    // the person.
    for (const TPersonalItem &i : Items)
        ACombo->addItem(i.Name, QVariant::fromValue<qlonglong>(i.Id));
    // Needed for -1 as well: a combo box selects its first item by itself when it is filled from
    // empty, and this removes that selection.
    ACombo->setCurrentIndex(Index);
    return Index;
}

} // namespace

int FillPersonalCombo(QComboBox *ACombo, qint64 AStaffId, qint64 AGroupId, qint64 ADepartmentId, bool AWithFired)
{
    QList<TPersonalItem> items;
    const int at = FillPersonalStrings(items, AStaffId, AGroupId, ADepartmentId, AWithFired);
    return FillCombo(ACombo, items, at);
}

int FillPersonalGroupStrings(QList<TPersonalItem> &AStrings, qint64 AGroupId)
{
    AStrings.clear();
    // Groups with members: a staff member's main group or an additional membership.
    int at = -1;
    for (const TStaffGroupRow &g : TStaffRoutines::Groups(CurrentDBConnection())) {
        // The requested group is kept even without members, so a stored value can still be
        // displayed.
        if (g.Id != AGroupId && !g.HasMembers)
            continue;
        // The size before the append is the index the group is about to get: with two groups
        // already listed, it is 2.
        if (g.Id == AGroupId)
            at = int(AStrings.size());
        AStrings.append({g.Name, g.Id});
    }
    return at;
}

int FillPersonalGroupCombo(QComboBox *ACombo, qint64 AGroupId)
{
    QList<TPersonalItem> items;
    const int at = FillPersonalGroupStrings(items, AGroupId);
    return FillCombo(ACombo, items, at);
}

bool PersonalItemDisabled(const QVariant &AData)
{
    // Data that is missing or not a number converts to 0. Such an item, like an id not found among
    // the staff, is reported as not disabled.
    const qint64 id = AData.toLongLong();
    TbuDataContainer *p = id > 0 ? Personal() : nullptr;
    if (!p)
        return false;
    p->SQLCheckUp(false, false);
    TbuRecord r = nullptr;
    if (!p->Locate(p->FieldByName(u"personal_id"_qs), QVariant(id), r) || !r)
        return false;
    return Fired(p, r);
}

void InitPersonalComboDraw(QComboBox *ACombo)
{
    // The view does not take ownership of a delegate, so the combo box is made its parent and
    // deletes it.
    ACombo->setItemDelegate(new TPersonalItemDelegate(ACombo));
    // With uniform sizes the list can measure one item for all. Otherwise it would ask the
    // delegate for every item's size, and each request repeats the staff lookup.
    if (auto *list = qobject_cast<QListView *>(ACombo->view()))
        list->setUniformItemSizes(true);
}
