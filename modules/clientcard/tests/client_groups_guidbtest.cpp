// Client groups over the test database: the tree built from groups whose parent links hold a
// cycle, the parent choice that refuses the group's own descendants, the deletion with its
// checks (a parent, a main group, an additional group), and the group selector bound to a
// record field, kept across a reload of the groups.
#include "clientcard/client_group_combo.h"
#include "clientcard/client_group_editor.h"
#include "clientcard/client_templates.h"
#include "clientcard/client_groups_tree.h"
#include "client_objects_dm.h"
#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "parameters/entity_params.h"
#include "clientcard/staff_picker.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ui/data_wrappers.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QPointer>
#include <QTest>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Reads over its own connection and not over CurrentDBConnection, so it sees committed rows only.
// Tests that look at work inside an open transaction use Select of the application's connection
// instead.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), sql);
}

// Also a separate connection: the application's containers learn nothing of the change by
// themselves, so rows have to be written before the container or the page that needs them reads
// them.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), sql);
}

// 9301 Корень > 9302 Филиалы > 9303 Север; 9304 and 9305 point at each other; 9306 alone.
void Seed()
{
    // The order follows the references. Links and clients go before the groups, and parent links
    // are cleared before the delete, so no child still holds its parent. Groups are inserted
    // without parents and linked by later updates, because 9304 and 9305 point at each other and
    // neither could come first with its parent set. The name pattern removes the group that the
    // editor test adds under an id outside the range.
    Sql(R"(
delete from clients_groups_belongs where client_group_id between 9300 and 9399;
delete from clients where client_id between 9300 and 9399;
update client_groups set par_group_id = null where client_group_id between 9300 and 9399 or name like 'Новая%';
delete from client_groups where client_group_id between 9300 and 9399 or name like 'Новая%';
insert into client_groups (client_group_id, name) values
  (9301, 'Корень'), (9302, 'Филиалы'), (9303, 'Север'), (9304, 'Кольцо А'), (9305, 'Кольцо Б'), (9306, 'Отдельная'),
  (9307, 'Основная'), (9308, 'Дополнительная');
update client_groups set par_group_id = 9301 where client_group_id = 9302;
update client_groups set par_group_id = 9302 where client_group_id = 9303;
update client_groups set par_group_id = 9305 where client_group_id = 9304;
update client_groups set par_group_id = 9304 where client_group_id = 9305;
insert into companies (company_id, name) values (9301, 'Связь') on conflict do nothing;
insert into company_info (company_info_id, company_id, code) values (9301, 9301, 'Связь-Центр') on conflict do nothing;
insert into personal (personal_id, last_name, first_name) values (9301, 'Иванова', 'Анна') on conflict do nothing;
update client_groups set personal_id = 9301, company_id = 9301, priority = 2, remark = 'Северные филиалы'
  where client_group_id = 9303;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id, client_group_id) values
  (9301, 'ГР-1', 'Первый', '2026-01-01', 1, 9307), (9302, 'ГР-2', 'Второй', '2026-01-01', 1, null),
  (9303, 'ГР-3', 'Третий', '2026-01-01', 1, null), (9304, 'ГР-4', 'Четвёртый', '2026-01-01', 1, null);
insert into clients_groups_belongs (client_id, client_group_id) values (9302, 9308), (9303, 9308), (9304, 9308);
delete from client_groups_sources where source_id between 9301 and 9309;
delete from personal_client_groups where personal_id between 9301 and 9309;
insert into personal (personal_id, last_name, first_name) values (9302, 'Петрова', 'Ольга') on conflict do nothing;
insert into sources (source_id, name) values (9301, 'АТС Север'), (9302, 'Радиус') on conflict do nothing;
delete from notifications where notification_id = 9301;
insert into notifications (notification_id) values (9301);
insert into notifications_client_groups (notification_id, client_group_id) values (9301, 9306);
)");
}

// Answers the boxes in order (the last answer repeats) and records what they said.
struct Answers
{
    // One entry for each box shown, so its size also tells how many boxes the code under test
    // opened.
    QStringList Texts;
    QList<int> Replies;
    TMessageBoxHandler Old;
    // The handler captures this object's address, so the object must stay where it was made, and
    // alive, as long as boxes may appear.
    explicit Answers(QList<int> R) : Replies(std::move(R))
    {
        Old = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            Texts << r.Text;
            // The text is already added, so size minus one is the index of the current box. With
            // replies {IDOK, IDCANCEL} the first box gets index 0, the second 1, and a third
            // min(2, 1) = 1, again IDCANCEL. An empty list gives -1 and the answer is mrCancel.
            const int i = qMin<int>(Texts.size() - 1, Replies.size() - 1);
            return i >= 0 ? Replies[i] : mrCancel;
        });
    }
    // Puts back the handler found at construction, which is why the tests keep each instance in a
    // block of its own when they need several in turn.
    ~Answers() { SetMessageBoxHandler(Old); }
};

// Gives each test freshly seeded rows, a private home and a started data module. The groups are
// read once in SetUp; a test that needs the tree calls OpenFrame, and TearDown closes whatever
// frame is left.
class ClientGroups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // Seeding comes before StartDM and the reading of the groups, so the container holds the
        // seeded rows from the start.
        Seed();
        objtest::StartDM();
        Groups()->SQLCheckUp(true, true);
    }
    void TearDown() override
    {
        // A test may already have closed its frame and reset the pointer, so Done is called only
        // on one that is still there.
        if (frame)
            frame->Done();
        // The frame is a child of the host. Destroying the host first would delete the frame with
        // it and leave this pointer to delete it a second time.
        frame.reset();
        host.reset();
        objtest::StopDM();
    }
    TbuDataContainer *Groups() { return ClientGroupsContainer(); }
    // The result of Locate is ignored and r starts as null, so an id that is not found comes back
    // as null; the deletion test relies on this. Reloading the groups replaces their records, so
    // look a record up again instead of keeping it across SQLCheckUp.
    TbuRecord Group(qint64 id)
    {
        TbuRecord r = nullptr;
        Groups()->Locate(Groups()->FieldByName(u"client_group_id"_qs), QVariant(id), r);
        return r;
    }
    // The mode has to be set before Init, and Init has to run before Open. Any earlier frame must
    // be closed and reset before this is called again, because the assignment to host destroys the
    // old host together with its children.
    TframeClientGroups *OpenFrame(PSelectParentGroupData data = nullptr)
    {
        host = std::make_unique<QWidget>();
        host->resize(640, 320);
        frame.reset(new TframeClientGroups(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        if (data)
            frame->PreInitForSelectParentGroup(data);
        frame->Init();
        frame->Open();
        host->show();
        QApplication::processEvents();
        return frame.get();
    }
    // The record of each node under Parent (the top when nil), in tree order, as names.
    QStringList Children(PVirtualNode Parent)
    {
        // Walks siblings only, so grandchildren are not listed, and nodes without a record are
        // left out.
        QStringList names;
        TVirtualStringTree *t = frame->vstData;
        for (PVirtualNode n = Parent ? t->GetFirstChild(Parent) : t->GetFirst(); n; n = t->GetNextSibling(n))
            if (TbuRecord r = frame->Wrapper()->GetNodeRecord(n))
                names << Groups()->FieldByName(u"name"_qs)->AsString(r);
        return names;
    }
    // Goes from id to record and from record to node, so it needs an open frame and the
    // container's current records.
    PVirtualNode NodeOf(qint64 id) { return frame->Wrapper()->NodeOfRecord(Group(id)); }

    // Members are destroyed in reverse order, so the directory outlives the host and the frame
    // even if TearDown did not reset them.
    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeClientGroups> frame;
};

TEST_F(ClientGroups, TreeShowsEveryGroupOnceEvenWithACycleInTheParents)
{
    OpenFrame();
    TVirtualStringTree *t = frame->vstData;
    ASSERT_NE(NodeOf(9301), nullptr);
    EXPECT_EQ(Children(NodeOf(9301)), QStringList{u"Филиалы"_qs});
    EXPECT_EQ(Children(NodeOf(9302)), QStringList{u"Север"_qs});
    // Both members of the cycle are shown, one under the other, and nothing repeats.
    PVirtualNode a = NodeOf(9304), b = NodeOf(9305);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Either member may end up on top; the test fixes only that the other one hangs directly under
    // it.
    EXPECT_TRUE(t->NodeParent(a) == b || t->NodeParent(b) == a);
    // Integer division picks out the seeded range: 9304 / 100 = 93 counts as one, while groups
    // with ids outside 9300 to 9399 add nothing.
    int shown = 0;
    for (PVirtualNode n = t->GetFirst(); n; n = t->GetNext(n))
        if (TbuRecord r = frame->Wrapper()->GetNodeRecord(n))
            shown += Groups()->FieldByName(u"client_group_id"_qs)->AsInt64(r) / 100 == 93;
    // Seed makes eight groups, 9301 to 9308. Fewer would mean that the cycle was dropped from the
    // tree, more that a node was repeated.
    EXPECT_EQ(shown, 8);

    // The walks up the parents end at the repeat.
    EXPECT_EQ(ClientGroupParents(Groups(), Group(9304)).size(), 1);
    // From 9303 the walk meets 9302 and 9301. From 9304 it meets 9305 and ends there, as the next
    // parent would be 9304 again.
    EXPECT_EQ(ClientGroupParents(Groups(), Group(9303)).size(), 2);
    // The false flag lifts the rule about the present parent, so the refusal here comes from
    // descent: through the cycle 9305 is below 9304 as well as above it.
    EXPECT_FALSE(IsValidParentGroup(Groups(), 9304, 9305, false));
    EXPECT_TRUE(IsValidParentGroup(Groups(), 9304, 9306, true));
}

TEST_F(ClientGroups, ParentChoiceRefusesTheGroupItsDescendantsAndItsParent)
{
    // The frame writes the chosen parent into this local, so it must live as long as the form. The
    // zero stands for a group without a parent.
    TSelectParentGroupData data{Groups(), 9301, 0};
    // CreateFramer makes the frame itself, so the selection mode can be set only from this
    // callback, at the pre-init step. ExtraData is the address of data passed in the call below.
    auto callback = [](TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation, bool &) {
        if (auto *f = qobject_cast<TframeClientGroups *>(Sender); f && Operation == fcboPreInit)
            f->PreInitForSelectParentGroup(static_cast<PSelectParentGroupData>(ExtraData));
    };
    // QPointer turns null if the form is deleted on closing, and deleting null at the end of the
    // test does nothing, so both outcomes are covered.
    QPointer<TswDataForm> form = CreateFramer(nullptr, TswDataFrameClass::Of<TframeClientGroups>(), dtDialog,
                                              TswDlgOptions(doSelectMode) | doReadOnly, {}, callback, &data);
    ASSERT_TRUE(form);
    form->show();
    QApplication::processEvents();
    auto *f = qobject_cast<TframeClientGroups *>(form->Frame());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CurrentGroupId(), 9301); // no parent yet: the cursor is on the group itself
    struct Case
    {
        qint64 Candidate;
        bool Enabled;
    };
    // For 9301 the group itself, its child 9302 and its grandchild 9303 are refused. The unrelated
    // 9306 is allowed, and so is 9304, whose own cycle does not touch 9301.
    for (const Case c : {Case{9301, false}, Case{9302, false}, Case{9303, false}, Case{9306, true}, Case{9304, true}}) {
        f->SetCurrentGroupId(c.Candidate);
        // If the cursor had not moved, the action's state would be that of the previous candidate,
        // so this is a fatal check.
        ASSERT_EQ(f->CurrentGroupId(), c.Candidate);
        f->UpdateActions();
        EXPECT_EQ(f->acSelect->isEnabled(), c.Enabled) << c.Candidate;
    }
    // The present parent is no new choice.
    EXPECT_FALSE(IsValidParentGroup(Groups(), 9303, 9302, true));
    // The last argument decides whether the present parent counts as a refusal: 9302 is already
    // the parent of 9303, so true refuses it and false accepts it.
    EXPECT_TRUE(IsValidParentGroup(Groups(), 9303, 9302, false));
    // Select closes the dialog with the chosen parent in the caller's record.
    f->SetCurrentGroupId(9306);
    f->UpdateActions();
    f->acSelect->trigger();
    QApplication::processEvents();
    // The choice arrives in the local record through the pointer that the callback handed to the
    // frame.
    EXPECT_EQ(data.ParentGroupID, 9306);
    delete form.data();
}

TEST_F(ClientGroups, DeletingAParentIsRefusedAndKeepsItsChildren)
{
    OpenFrame();
    frame->SetCurrentGroupId(9302);
    // One reply serves both boxes: the first confirms the deletion, the second only tells why it
    // is refused.
    Answers a({IDOK});
    EXPECT_FALSE(DeleteClientGroup(frame.get(), Groups(), Group(9302)));
    ASSERT_EQ(a.Texts.size(), 2);
    EXPECT_EQ(a.Texts[0], u"Вы действительно хотите удалить гр. клиентов \"Филиалы\"?"_qs);
    EXPECT_TRUE(a.Texts[1].startsWith(u"Нельзя удалить группу, так как у неё есть дочерние группы"_qs)) << a.Texts[1].toStdString();
    EXPECT_EQ(Q("select count(*) from client_groups where client_group_id in (9302, 9303)"), "2");
    // The record has to survive in the container as well as in the table, or the tree would lose a
    // group that still exists.
    EXPECT_NE(Group(9302), nullptr);
}

// The payment plans and the document entries of the current group open from the tree when the
// bills module has plugged its windows in; without them the actions stay hidden.
TEST_F(ClientGroups, PlansAndEntriesOfTheCurrentGroupOpenFromTheTree)
{
    // The hooks are static and shared by the whole program, so the previous ones are kept here and
    // put back at the end of the test.
    const auto oldPlans = TContractRoutines::ShowPayPlansHook, oldEntries = TContractRoutines::ShowEntryGroupsHook;
    QStringList opened;
    TContractRoutines::ShowPayPlansHook = [&](QWidget *, qint64 Cg, qint64 Client, qint64 Contract, qint64 Sg) {
        opened << QStringLiteral("plans %1 %2 %3 %4").arg(Cg).arg(Client).arg(Contract).arg(Sg);
    };
    TContractRoutines::ShowEntryGroupsHook = [&](QWidget *, qint64 Cg, qint64 Client, qint64 Contract, qint64 Sg) {
        opened << QStringLiteral("entries %1 %2 %3 %4").arg(Cg).arg(Client).arg(Contract).arg(Sg);
    };
    OpenFrame();
    frame->SetCurrentGroupId(9302);
    for (TbvxAction *a : {frame->acPaymentPlans, frame->acDocEntries}) {
        EXPECT_TRUE(a->isVisible());
        // Update works out the enabled state for the current group before it is checked and the
        // action is run.
        a->Update();
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        a->Execute();
    }
    // Only the group's id is passed on; client, contract and the last argument are 0 because the
    // tree knows none of them.
    EXPECT_EQ(opened, (QStringList{u"plans 9302 0 0 0"_qs, u"entries 9302 0 0 0"_qs}));
    // The old frame is closed before OpenFrame replaces its host, and the hooks are cleared before
    // the new frame is opened, since their absence is what must hide the actions.
    frame->Done();
    frame.reset();
    TContractRoutines::ShowPayPlansHook = nullptr;
    TContractRoutines::ShowEntryGroupsHook = nullptr;
    OpenFrame();
    EXPECT_FALSE(frame->acPaymentPlans->isVisible());
    EXPECT_FALSE(frame->acDocEntries->isVisible());
    TContractRoutines::ShowPayPlansHook = oldPlans;
    TContractRoutines::ShowEntryGroupsHook = oldEntries;
}

TEST_F(ClientGroups, DeletingChecksTheClientsOfTheGroup)
{
    OpenFrame();
    {
        Answers a({IDOK});
        EXPECT_FALSE(DeleteClientGroup(frame.get(), Groups(), Group(9307)));
        ASSERT_EQ(a.Texts.size(), 2);
        // Group 9307 is the main group of client 9301 alone, hence the 1. This box is a refusal,
        // so answering OK to it still deletes nothing.
        EXPECT_EQ(a.Texts[1], u"Нельзя удалить группу, так как она является основной для 1 клиента"_qs);
    }
    {
        // The first reply confirms the deletion. The second declines to go on with a group that is
        // additional for clients 9302, 9303 and 9304, and their three links must remain.
        Answers a({IDOK, IDCANCEL});
        EXPECT_FALSE(DeleteClientGroup(frame.get(), Groups(), Group(9308)));
        ASSERT_EQ(a.Texts.size(), 2);
        EXPECT_TRUE(a.Texts[1].startsWith(u"Эта группа является дополнительной для 3 клиентов.\r\n"_qs));
        EXPECT_EQ(Q("select count(*) from clients_groups_belongs where client_group_id = 9308"), "3");
    }
    {
        // The same group with both questions accepted: the links go first or with the group, and
        // its record leaves the container too.
        Answers a({IDOK, IDOK});
        EXPECT_TRUE(DeleteClientGroup(frame.get(), Groups(), Group(9308)));
        EXPECT_EQ(Q("select count(*) from clients_groups_belongs where client_group_id = 9308"), "0");
        EXPECT_EQ(Q("select count(*) from client_groups where client_group_id = 9308"), "0");
        EXPECT_EQ(Group(9308), nullptr);
    }
    {
        // No client belongs to 9306, so one confirmation is enough. Its seeded link to
        // notification 9301 raises no further box and does not stop the deletion.
        Answers a({IDOK});
        EXPECT_TRUE(DeleteClientGroup(frame.get(), Groups(), Group(9306)));
        EXPECT_EQ(a.Texts.size(), 1);
        EXPECT_EQ(Q("select count(*) from client_groups where client_group_id = 9306"), "0");
    }
    // The singular form goes with numbers ending in 1 but not in 11: 1 and 21 take it, 11 and 111
    // do not. In the genitive 2 and 22 take the plural like 5.
    for (auto [n, word] : {std::pair{1, "клиента"}, {2, "клиентов"}, {5, "клиентов"}, {11, "клиентов"},
                           {21, "клиента"}, {22, "клиентов"}, {111, "клиентов"}})
        EXPECT_EQ(ClientsWordGenitive(n), QString::fromUtf8(word)) << n;
}

TEST_F(ClientGroups, SelectorBoundToAFieldKeepsItsChoiceAcrossAReload)
{
    TbuDataContainer *clients = CurrentDatabase()->FindContainer(u"clients"_qs);
    ASSERT_NE(clients, nullptr);
    // The condition keeps the read to the four seeded clients. Client 9301 has main group 9307 and
    // client 9302 has none, which gives one filled and one empty record to load.
    clients->SQLCheckUp(true, true, u"client_id between 9301 and 9304"_qs);
    TbuRecord first = nullptr, second = nullptr;
    ASSERT_TRUE(clients->Locate(clients->FieldByName(u"client_id"_qs), QVariant(9301), first));
    ASSERT_TRUE(clients->Locate(clients->FieldByName(u"client_id"_qs), QVariant(9302), second));

    QWidget form;
    auto *combo = new QComboBox(&form);
    combo->resize(260, combo->sizeHint().height());
    // Declared after the form, so the list is destroyed while the combo box still exists.
    TWrapperList list(clients);
    // The lookup field stores into the key field it names.
    auto *w = new TClientGroupWrapper(&list, u"$client_group"_qs, combo, nullptr, u"(без группы)"_qs);
    EXPECT_EQ(w->IdField()->Name(), u"client_group_id"_qs);

    w->LoadValue(first);
    EXPECT_EQ(w->Selector()->ClientGroupId(), 9307);
    EXPECT_EQ(combo->currentText(), u"Основная"_qs);
    w->LoadValue(second);
    EXPECT_TRUE(w->IsNull());
    EXPECT_EQ(combo->currentText(), u"(без группы)"_qs);

    // A reload of the groups puts new records in place; the choice is by id and stays.
    w->Selector()->SetClientGroupId(9303);
    // The selector is not told of the reload by the test. It must keep 9303 and find the new
    // record for it by itself, which the name read from SelRecord confirms.
    Groups()->SQLCheckUp(true, true);
    EXPECT_EQ(w->Selector()->ClientGroupId(), 9303);
    ASSERT_NE(w->Selector()->SelRecord(), nullptr);
    EXPECT_EQ(Groups()->FieldByName(u"name"_qs)->AsString(w->Selector()->SelRecord()), u"Север"_qs);
    w->SaveValue(second);
    // The value is checked on the record in memory; the test does not post it to the database.
    EXPECT_EQ(clients->FieldByName(u"client_group_id"_qs)->AsInt64(second), 9303);

    // An unknown id gives no group; saving no group stores null; a required binding refuses it.
    w->Selector()->SetClientGroupId(987654);
    // An id without a group falls back to 0 and the no-group text instead of keeping the earlier
    // 9303.
    EXPECT_EQ(w->Selector()->ClientGroupId(), 0);
    EXPECT_EQ(combo->currentText(), u"(без группы)"_qs);
    w->SaveValue(second);
    EXPECT_TRUE(clients->FieldByName(u"client_group_id"_qs)->IsNull(second));
    // The selector is still empty from the step above, so making it required is enough for
    // SaveValue to throw.
    w->SetIsRequired(true);
    EXPECT_THROW(w->SaveValue(second), EFieldRequired);
}

TEST_F(ClientGroups, SelectorDeleteKeyPopupAndReadOnly)
{
    QWidget form;
    form.resize(320, 300);
    auto *combo = new QComboBox(&form);
    combo->setGeometry(10, 10, 260, combo->sizeHint().height());
    combo->setMaxVisibleItems(16);
    auto *sel = new TClientGroupSelectorCombo(combo, u"(все группы)"_qs);
    int changes = 0;
    // Counts the notifications, which lets the steps below tell a choice made by the user from one
    // set by code.
    sel->OnChange = [&](TClientGroupSelectorCombo *) { ++changes; };
    form.show();
    QApplication::processEvents();

    sel->SetClientGroupId(9306);
    EXPECT_EQ(changes, 0); // setting the id fires nothing
    // While a choice is required the Delete key must leave it alone; the same key clears it once
    // the requirement is lifted.
    sel->SetRequired(true);
    QTest::keyClick(combo, Qt::Key_Delete);
    EXPECT_EQ(sel->ClientGroupId(), 9306);
    sel->SetRequired(false);
    QTest::keyClick(combo, Qt::Key_Delete);
    EXPECT_EQ(sel->ClientGroupId(), 0);
    EXPECT_EQ(changes, 1);
    QTest::keyClick(combo, Qt::Key_Delete); // nothing chosen: nothing to clear
    EXPECT_EQ(changes, 1);

    // The pop-up shows the tree with the no-group row; a confirmed choice takes the current group.
    sel->ShowPopup();
    ASSERT_TRUE(sel->PopupVisible());
    EXPECT_TRUE(sel->NullRow()->isVisible());
    // Moving the cursor in the pop-up changes nothing yet; the selector takes the group when
    // ClosePopup is called with true.
    sel->Frame()->SetCurrentGroupId(9303);
    sel->ClosePopup(true);
    EXPECT_EQ(sel->ClientGroupId(), 9303);
    EXPECT_EQ(combo->currentText(), u"Север"_qs);
    EXPECT_EQ(changes, 2);

    // Required: no no-group row; closed without confirmation: no change.
    sel->SetRequired(true);
    sel->ShowPopup();
    EXPECT_FALSE(sel->NullRow()->isVisible());
    sel->Frame()->SetCurrentGroupId(9301);
    // The cursor stood on 9301, but closing with false throws that away and 9303 stays chosen.
    sel->ClosePopup(false);
    EXPECT_EQ(sel->ClientGroupId(), 9303);

    sel->SetReadOnly(true);
    EXPECT_FALSE(combo->isEnabled());
    // Being disabled stops the user, but ShowPopup can also be called from code, so it has to
    // refuse on its own.
    sel->ShowPopup();
    EXPECT_FALSE(sel->PopupVisible());
}

TEST_F(ClientGroups, EditorListsTheParentsFromTheRootAndGivesANewGroupItsId)
{
    TbuRecord r = Groups()->UserInsert();
    // The parent is set before the form is constructed, because the form fills its list from the
    // container's record under edit.
    Groups()->FieldByName(u"par_group_id"_qs)->SetAsVariant(r, QVariant(9302));
    TfrmClientGroup form(nullptr);
    // The list runs from the root down to the direct parent, each level three spaces deeper: 9301
    // without indent, 9302 with three. The current row is the last one, the direct parent.
    ASSERT_EQ(form.lbParents->count(), 2);
    EXPECT_EQ(form.lbParents->item(0)->text(), u"• Корень"_qs);
    EXPECT_EQ(form.lbParents->item(1)->text(), u"   • Филиалы"_qs);
    EXPECT_EQ(form.lbParents->currentRow(), 1);
    EXPECT_EQ(form.lbChangeParent->text(), u"Изменить"_qs);
    // The id exists as soon as the form is open, before anything is saved.
    EXPECT_FALSE(Groups()->FieldByName(u"client_group_id"_qs)->IsNull(form.Record()));

    // A new group becomes a root without a question.
    {
        // The reply would decline any question. No text recorded shows that none was asked.
        Answers a({IDCANCEL});
        form.lbRootParentClick();
        EXPECT_TRUE(a.Texts.isEmpty());
    }
    EXPECT_EQ(form.lbParents->count(), 0);
    EXPECT_EQ(form.lbChangeParent->text(), u"Выбрать"_qs);

    // A chosen parent that is the group's own descendant is not taken.
    form.ChooseParent = [](QWidget *, TSelectParentGroupData &d) {
        // Returns true with the group's own id, as if the dialog had been confirmed, so the
        // refusal has to come from the editor and not from the dialog.
        d.ParentGroupID = d.GroupID;
        return true;
    };
    form.lbChangeParentClick();
    EXPECT_EQ(form.lbParents->count(), 0);
    form.ChooseParent = [](QWidget *, TSelectParentGroupData &d) {
        d.ParentGroupID = 9303;
        return true;
    };
    form.lbChangeParentClick();
    // With 9303 as parent the list holds 9301, 9302 and 9303, and the third line is indented by
    // six spaces.
    EXPECT_EQ(form.lbParents->count(), 3);
    EXPECT_EQ(form.lbParents->item(2)->text(), u"      • Север"_qs);

    // The name is still empty. The failed save must leave the container in insert mode, so that
    // the same form can be saved once the name is filled in.
    EXPECT_THROW(form.SaveData(), EFieldRequired);
    EXPECT_EQ(Groups()->UserEditMode(), uemInsert);
    form.edName->setText(u"Новая группа"_qs);
    form.SaveData();
    // No caller had opened a transaction, so the editor has to finish its own; the query below,
    // over another connection, then sees the new group.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(Q("select par_group_id from client_groups where name = 'Новая группа'"), "9303");
}

TEST_F(ClientGroups, EditorFailedOkGoesBackToItsSavepointInsideTheCallersTransaction)
{
    TbuDBConnection *c = CurrentDBConnection();
    c->StartTransaction();
    // Uncommitted work of the caller that serves as a marker: rolling back the whole transaction
    // on a failed OK would lose it.
    c->Execute(u"update client_groups set remark = 'до OK' where client_group_id = 9306"_qs, QVariantList{}, {});
    Groups()->UserEdit(Group(9303));
    TfrmClientGroup form(nullptr);
    form.edRemark->setPlainText(u"новое примечание"_qs);
    // A parent the database does not hold: the post is refused.
    form.ChooseParent = [](QWidget *, TSelectParentGroupData &d) {
        d.ParentGroupID = 987654;
        return true;
    };
    form.lbChangeParentClick();
    EXPECT_ANY_THROW(form.SaveData());
    EXPECT_EQ(Groups()->UserEditMode(), uemEdit) << "the group stays under edit";
    ASSERT_TRUE(c->InTransaction()) << "the caller's transaction is still open";
    // Read through the same connection, because the marker is not committed and another connection
    // would still see the old remark.
    EXPECT_EQ(c->Select(u"select remark from client_groups where client_group_id = 9306"_qs, QVariantList{}).toString(),
              u"до OK"_qs)
        << "the work before the OK is kept";
    form.edName->setText(u"Север-2"_qs);
    form.ChooseParent = [](QWidget *, TSelectParentGroupData &d) {
        d.ParentGroupID = 9306;
        return true;
    };
    form.lbChangeParentClick();
    // The same form is saved again after the failure, now with an existing parent.
    form.SaveData();
    EXPECT_TRUE(c->InTransaction()) << "the editor does not commit the caller's work";
    c->Commit();
    // The remark was typed before the failed OK and not entered again, so finding it here shows
    // that the failure cost the form none of its input.
    EXPECT_EQ(Q("select name || '/' || remark || '/' || par_group_id from client_groups where client_group_id = 9303"),
              "Север-2/новое примечание/9306");
    EXPECT_EQ(Q("select remark from client_groups where client_group_id = 9306"), "до OK");
}

TEST_F(ClientGroups, EditorShot)
{
    Groups()->UserEdit(Group(9303));
    TfrmClientGroup form(nullptr);
    form.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&form, u"client_group_editor"_qs);
    // Ends the edit, so that the container is not left under edit when TearDown stops the data
    // module.
    Groups()->UserCancel();
}

TEST_F(ClientGroups, GroupsWindowShot)
{
    OpenFrame();
    // Without expanding, the picture could miss the nested groups; the events are processed so
    // that the new layout is painted first.
    frame->vstData->FullExpand();
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), u"client_groups_tree"_qs);
}

TEST_F(ClientGroups, SelectorPopupShot)
{
    QWidget form;
    form.resize(300, 260);
    auto *combo = new QComboBox(&form);
    combo->setGeometry(10, 10, 260, combo->sizeHint().height());
    auto *sel = new TClientGroupSelectorCombo(combo, u"(все группы)"_qs);
    form.show();
    sel->SetClientGroupId(9302);
    sel->ShowPopup();
    // The pop-up's tree is touched only after ShowPopup, the same order as in the other selector
    // test.
    sel->Frame()->vstData->FullExpand();
    QApplication::processEvents();
    ASSERT_TRUE(sel->PopupVisible());
    bvxtest::SaveShot(sel->Popup(), u"client_group_selector_popup"_qs);
    sel->ClosePopup(false);
}

// The tick-box modes: a client's additional groups and a notification's groups, ticked from the
// links; the guard on changing ticks; the check step writing the difference in the caller's
// transaction (nothing committed by it).
TEST_F(ClientGroups, CheckModesTickTheLinksAndWriteTheChangesInTheCallersTransaction)
{
    // Owner is a notification's id when Notification is set and a client's id otherwise; 9301 is
    // used in both meanings.
    struct Case
    {
        const char *Name;
        bool Notification;
        qint64 Owner;
        // Used twice: as the ticks expected on opening and as the ones to take away, so that each
        // case ends with the same two groups.
        QList<qint64> TickedAtStart;
        const char *Links; // the query of the owner's links, sorted
    };
    const Case cases[] = {
        {"a client with an additional group", false, 9302, {9308},
         "select string_agg(client_group_id::text, ',' order by 1) from clients_groups_belongs where client_id = 9302"},
        {"a client without rows: every tick is an insert", false, 9301, {},
         "select string_agg(client_group_id::text, ',' order by 1) from clients_groups_belongs where client_id = 9301"},
        {"a notification", true, 9301, {9306},
         "select string_agg(client_group_id::text, ',' order by 1) from notifications_client_groups where notification_id = 9301"},
    };
    TbuDBConnection *c = CurrentDBConnection();
    for (const Case &row : cases) {
        SCOPED_TRACE(row.Name);
        // Replaces the host of the previous pass, whose frame was already reset at the end of the
        // loop body.
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        frame.reset(new TframeClientGroups(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        if (row.Notification)
            frame->PreInitForNotificationBelongs(row.Owner);
        else
            frame->PreInitForClientBelongs(row.Owner);
        frame->Init();
        EXPECT_TRUE(frame->CanChangeChecks()) << "a frame that was not read-only may change ticks";
        // The right is withdrawn before Open, which shows that ticks loaded from the links do not
        // depend on it.
        frame->SetCanChangeChecks(false);
        frame->Open();
        QList<qint64> ticked = frame->CheckedGroupIds();
        // Sorted because the order in which the frame lists its ticks is not part of what is
        // tested.
        std::sort(ticked.begin(), ticked.end());
        EXPECT_EQ(ticked, row.TickedAtStart);
        // Without the right the ticks stand.
        frame->CheckGroupId(9301);
        EXPECT_FALSE(frame->CheckedGroupIds().contains(9301));
        frame->SetCanChangeChecks(true);
        // Client 9302 starts with {9308}; two ticks are added and 9308 is removed, so two links
        // are inserted and one deleted. Client 9301 starts empty and has only the two inserts. The
        // result is 9301 and 9303 each time.
        frame->CheckGroupId(9301);
        frame->CheckGroupId(9303);
        for (qint64 id : row.TickedAtStart)
            frame->UncheckGroupId(id);
        c->StartTransaction();
        frame->Check(mrOk);
        EXPECT_TRUE(c->InTransaction()) << "the check step does not commit";
        EXPECT_EQ(c->Select(QString::fromUtf8(row.Links), QVariantList{}).toString(), u"9301,9303"_qs);
        // Undoes the written links, so the cancel step below starts without a transaction and has
        // to leave it that way.
        c->Rollback();
        // Cancel writes nothing.
        frame->Check(mrCancel);
        EXPECT_FALSE(c->InTransaction());
        frame->Done();
        frame.reset();
    }
    // The other modes have no ticks to change.
    OpenFrame();
    EXPECT_FALSE(frame->CanChangeChecks());
    // Asking for the right has no effect in the plain tree, where there are no links to tick.
    frame->SetCanChangeChecks(true);
    EXPECT_FALSE(frame->CanChangeChecks());
}

// Adds what the editor's extra pages need: a required parameter CG_REGION for groups and the
// feature that opens the access page.
struct ClientGroupEditorPages : ClientGroups
{
    void SetUp() override
    {
        // Written before the base SetUp starts the data module, so the rows are there when it
        // reads them. Values are deleted before their parameter type and the type before its
        // category; the new type then finds its category's generated id by code.
        Sql("insert into category_types (category_type, name) values ('Y', 'Группа клиентов') on conflict do nothing;"
            "insert into category_type_tables values ('Y', 'client_group_params') on conflict do nothing;"
            "delete from client_group_params where param_code = 'CG_REGION';"
            "delete from parameter_types where param_code = 'CG_REGION';"
            "delete from parameter_categories where code = 'CGROUP';"
            "insert into parameter_categories (category_type, name, code) values ('Y', 'Группа', 'CGROUP');"
            "insert into parameter_types (param_code, param_category_id, name, value_type, required)"
            " select 'CG_REGION', param_category_id, 'Регион', 'C', 1 from parameter_categories where code = 'CGROUP';"
            "update client_groups set personal_id = 9301 where client_group_id = 9303;"
            // The access page belongs to the feature of staff access.
            "delete from client_side_features where name = 'CLIENTS_PERM';"
            "insert into client_side_features (name, value) values ('CLIENTS_PERM', '1');");
        ClientGroups::SetUp();
    }
    void TearDown() override
    {
        // The application is stopped first, so the parameter and the feature are not removed while
        // it is still using them.
        ClientGroups::TearDown();
        Sql("delete from client_group_params where param_code = 'CG_REGION';"
            "delete from parameter_types where param_code = 'CG_REGION';"
            "delete from parameter_categories where code = 'CGROUP';"
            "delete from client_side_features where name = 'CLIENTS_PERM';");
    }
    // Goes through the page control as a user would. The sources page is brought up this way
    // before its ticks are used, because a page that was not shown takes no part in the save.
    static void ShowPage(TfrmClientGroup &F, QWidget *Page)
    {
        F.PageControl->setCurrentWidget(Page);
        QApplication::processEvents();
    }
};

// Parameters, access rows and sources reach the database with the group in one commit; a failed
// OK goes back to where it began: the access rows written before it stay and a retried OK saves
// them with everything else.
TEST_F(ClientGroupEditorPages, PagesAreSavedWithTheGroupAndAFailedOkKeepsTheAccessRows)
{
    TbuDBConnection *c = CurrentDBConnection();
    Groups()->UserEdit(Group(9303));
    TfrmClientGroup form(nullptr);
    form.show();
    QApplication::processEvents();
    ASSERT_NE(form.EntityParams(), nullptr);
    EXPECT_TRUE(form.PageControl->isTabVisible(form.PageControl->indexOf(form.tsEntityParams)));
    EXPECT_TRUE(form.PageControl->isTabVisible(form.PageControl->indexOf(form.tsPrivacy)));
    EXPECT_TRUE(form.PageControl->isTabVisible(form.PageControl->indexOf(form.tsClientGroupsSources)));
    ASSERT_TRUE(form.PageControl->isTabVisible(form.PageControl->indexOf(form.tsTemplates)));
    ASSERT_NE(form.frameClientTemplates, nullptr);
    EXPECT_EQ(form.frameClientTemplates->Mode(), tmClientGroup);
    EXPECT_EQ(form.frameClientTemplates->Id(), 9303);
    EXPECT_TRUE(form.frameClientTemplates->FInHostTransaction) << "its rules wait for the editor's OK";

    ShowPage(form, form.tsPrivacy);
    // Seed gives 9303 the owner 9301 but no access rows, so the owner is listed without a row of
    // its own.
    EXPECT_EQ(form.AccessList(), QList<qint64>{9301}) << "the owner is always listed";
    form.cbPrivate->setChecked(true);
    // The row is written at once and opens a transaction, unlike the ticks on the sources page,
    // which stay in the frame until the save.
    form.AddPersonal({9302});
    EXPECT_TRUE(c->InTransaction()) << "the access row waits for the OK";
    {
        Answers a({mrOk});
        form.RemovePersonal({9301});
        ASSERT_EQ(a.Texts.size(), 1);
        EXPECT_EQ(a.Texts[0], u"Владелец группы клиентов всегда имеет к ней доступ"_qs);
    }
    QList<qint64> listed = form.AccessList();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (QList<qint64>{9301, 9302})) << "the owner stays in the list";

    ShowPage(form, form.tsClientGroupsSources);
    ASSERT_TRUE(form.frameSources->DataLoaded());
    // A tick in the frame only; the link must not reach the table until a save succeeds.
    form.frameSources->SetSourceChecked(9302, true);

    // A required parameter is missing: refused before anything is written.
    EXPECT_ANY_THROW(form.SaveData());
    // Filling the required parameter gets the next save past the check that stopped the first one,
    // so that it fails later, at the post.
    form.EntityParams()->SetParamValue(u"CG_REGION"_qs, u"Север"_qs);
    // A parent the database does not hold: the post fails after the checks.
    form.ChooseParent = [](QWidget *, TSelectParentGroupData &d) {
        d.ParentGroupID = 987654;
        return true;
    };
    form.lbChangeParentClick();
    EXPECT_ANY_THROW(form.SaveData());
    EXPECT_EQ(Groups()->UserEditMode(), uemEdit);
    ASSERT_TRUE(c->InTransaction());
    // Counted over the editor's connection, where the uncommitted row is visible. It is one and
    // not two, as the owner has no row.
    EXPECT_EQ(c->Select(u"select count(*) from personal_client_groups where client_group_id = 9303"_qs, QVariantList{})
                  .toLongLong(),
              1)
        << "the access row written before the OK is kept";
    listed = form.AccessList();
    EXPECT_TRUE(listed.contains(9302));
    EXPECT_EQ(Q("select count(*) from client_groups_sources where client_group_id = 9303"), "0");

    {
        Answers a({IDOK});
        // Making the group a root drops the parent 987654, so the next save can succeed; the
        // handler accepts the question if one comes.
        form.lbRootParentClick();
    }
    form.SaveData();
    // This transaction was begun by the editor through AddPersonal and not by a caller, so the
    // successful save has to commit it.
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(Q("select string_agg(personal_id::text, ',') from personal_client_groups where client_group_id = 9303"),
              "9302");
    EXPECT_EQ(Q("select string_agg(source_id::text, ',') from client_groups_sources where client_group_id = 9303"),
              "9302");
    EXPECT_EQ(Q("select value from client_group_params where client_group_id = 9303 and param_code = 'CG_REGION'"),
              "Север");
    EXPECT_EQ(Q("select private from client_groups where client_group_id = 9303"), "1");
    // A null parent is shown as "-", which tells a root apart from an empty query result.
    EXPECT_EQ(Q("select coalesce(par_group_id::text, '-') from client_groups where client_group_id = 9303"), "-");
}

TEST_F(ClientGroupEditorPages, CancelDropsTheAccessRowsAndAnUntickedSourceIsUnlinked)
{
    Sql("insert into client_groups_sources values (9303, 9301)");
    Groups()->UserEdit(Group(9303));
    {
        TfrmClientGroup form(nullptr);
        form.show();
        QApplication::processEvents();
        ShowPage(form, form.tsPrivacy);
        form.cbPrivate->setChecked(true);
        form.AddPersonal({9302});
        // ShowModal blocks in its own event loop, so the click on Cancel is queued beforehand and
        // runs once that loop starts.
        QTimer::singleShot(0, &form, [&] { form.btnCancel->click(); });
        // The form is already visible from show(); hiding it lets ShowModal bring it up afresh.
        form.hide();
        form.ShowModal();
    }
    // Cancel has to end both the transaction that AddPersonal began and the edit of the group, or
    // the next UserEdit would start from leftovers.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(Groups()->UserEditMode(), uemNone);
    EXPECT_EQ(Q("select count(*) from personal_client_groups where client_group_id = 9303"), "0");

    Groups()->UserEdit(Group(9303));
    TfrmClientGroup form(nullptr);
    form.show();
    QApplication::processEvents();
    // The parameter is required, so without a value the save would be refused before it got to the
    // sources.
    form.EntityParams()->SetParamValue(u"CG_REGION"_qs, u"Юг"_qs);
    // The sources page never shown: nothing of the sources is written.
    form.SaveData();
    // The seeded link to 9301 is still there: a page that was not loaded must not be taken for one
    // with everything unticked.
    EXPECT_EQ(Q("select count(*) from client_groups_sources where client_group_id = 9303"), "1");

    // The save ended the previous edit, so the group is looked up and put under edit again for the
    // second form.
    Groups()->UserEdit(Group(9303));
    TfrmClientGroup again(nullptr);
    again.show();
    QApplication::processEvents();
    ShowPage(again, again.tsClientGroupsSources);
    EXPECT_EQ(again.frameSources->CheckedSourceIds(), QList<qint64>{9301});
    again.frameSources->SetSourceChecked(9301, false);
    // The parameter needs no new value this time, as the previous save stored one.
    again.SaveData();
    EXPECT_EQ(Q("select count(*) from client_groups_sources where client_group_id = 9303"), "0");
}

TEST_F(ClientGroupEditorPages, AccessAndSourcesPagesShot)
{
    // The links are written before the form is opened, so the access and sources pages have
    // something to show.
    Sql("insert into client_groups_sources values (9303, 9301);"
        "insert into personal_client_groups (personal_id, client_group_id) values (9302, 9303)");
    Groups()->UserEdit(Group(9303));
    TfrmClientGroup form(nullptr);
    form.show();
    QApplication::processEvents();
    ShowPage(form, form.tsEntityParams);
    bvxtest::SaveShot(&form, u"client_group_editor_params"_qs);
    ShowPage(form, form.tsPrivacy);
    form.cbPrivate->setChecked(true);
    QApplication::processEvents();
    bvxtest::SaveShot(&form, u"client_group_editor_access"_qs);
    ShowPage(form, form.tsClientGroupsSources);
    bvxtest::SaveShot(&form, u"client_group_editor_sources"_qs);
    Groups()->UserCancel();
}

TEST_F(ClientGroups, ClientBelongsModeShot)
{
    host = std::make_unique<QWidget>();
    host->resize(360, 300);
    frame.reset(new TframeClientGroups(host.get()));
    TswDataFrame::PlaceOn(frame.get(), host.get());
    // The frame is built by hand because OpenFrame offers only the parent selection mode, and the
    // mode has to be set before Init. Client 9302 has one additional group, 9308, so one box is
    // ticked.
    frame->PreInitForClientBelongs(9302);
    frame->Init();
    frame->Open();
    frame->vstData->FullExpand();
    host->show();
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), u"client_groups_tree_client_belongs"_qs);
}

} // namespace
