// The selection tree of the client hierarchy over the demo database: the arguments it gives the
// database, levels made when opened, checks that cascade and are read back (also from levels not
// made yet), the period binds, the search, the filters that keep or drop checks, the client base
// switch, and the two pickers built on it.
#include "client_objects_dm.h"
#include "clientcard/select_services.h"
#include "notifications/notification_hooks.h"
#include "clientcard/ref_editors_choosers.h"
#include "session/session.h"

#include "base/phisical_fields.h"
#include "containers/data_container.h"
#include "ui/data_module.h"
#include "containers/fields.h"
#include "ui/message_dialog.h"
#include "treegrid/virtual_string_tree.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Opens a connection for this one query and hands back the value as text, so callers compare it
// with std::to_string of their own counts or paste it into later SQL.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Runs on a connection of its own, opened for the call and released on return. Rows of the demo
// data changed through it stay changed until a test writes them back.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// The query is wrapped as q(x), so its first column must be the id. Order by x sorts before the
// text is built: rows 3 and 1 become "1,3" and then {1, 3}. With no rows, coalesce gives an empty
// text, and SkipEmptyParts turns that into an empty list rather than a single 0.
QList<qint64> Ids(const std::string &sql)
{
    QList<qint64> out;
    for (const QString &s : QString::fromStdString(Q("select coalesce(string_agg(x::text, ',' order by x), '') from (" + sql
                                                     + ") q(x)"))
                                .split(u',', Qt::SkipEmptyParts))
        out << s.toLongLong();
    return out;
}

// Takes the list by value, so the caller's order stays as it was. Used where a test cares which
// ids were saved and not in what order.
QList<qint64> Sorted(QList<qint64> L)
{
    std::sort(L.begin(), L.end());
    return L;
}

// Sends message boxes to the test sink while the object lives. Members are built in declaration
// order, so Sink is ready before the handler is swapped, and the destructor body puts the old
// handler back before Sink goes. Guards can nest: an inner one restores the handler of the outer
// one.
struct AllBoxes
{
    bvxtest::SinkGuard Sink;
    TMessageBoxHandler Old;
    explicit AllBoxes(int Answer) : Sink(Answer), Old(SetMessageBoxHandler(&bvxtest::Boxes::sink)) {}
    ~AllBoxes() { SetMessageBoxHandler(Old); }
};

class SelectServicesTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so nothing runs without a home directory.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // Set before the data module starts and released after it stops, so boxes raised during
        // start and stop go to the sink too, with IDCANCEL as the answer.
        unexpected = std::make_unique<AllBoxes>(IDCANCEL);
        objtest::StartDM();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse. The host owns the frame, so the frame is destroyed while the
        // data module still runs.
        host.reset();
        objtest::StopDM();
        unexpected.reset();
    }
    // Builds a frame inside a new host window and activates it. Assigning the host destroys the
    // previous one together with its frame, so a pointer from an earlier call is dead after the
    // next one; tests that open in a loop take a new pointer in each round. The caller must not
    // delete the result.
    TframeSelectServiceSP *Open(TClientSelectObject Mode, TClientSelectOptions Options,
                                const std::function<void(TframeSelectServiceSP *)> &Setup = {})
    {
        host = std::make_unique<QWidget>();
        host->setObjectName(u"frmTreeHost"_qs);
        host->resize(640, 520);
        auto *f = new TframeSelectServiceSP(host.get());
        auto *l = new QVBoxLayout(host.get());
        l->addWidget(f);
        // Mode, options and whatever Setup assigns must be in place before Activate. ClientID in
        // the accounts test, for example, limits which clients are loaded.
        f->Mode = Mode;
        f->Options = Options;
        if (Setup)
            Setup(f);
        host->show();
        f->Activate();
        // Lets queued events, such as layout and painting, run before the test looks at the frame.
        QApplication::processEvents();
        return f;
    }
    // Looks up a node by its shown text, first match in tree order. The NoInit walk visits only
    // nodes that already exist, so the lookup itself makes no level; a node under an unopened
    // parent gives nullptr.
    PVirtualNode Node(TframeSelectServiceSP *F, const QString &Text)
    {
        for (PVirtualNode n = F->vstTree->GetFirstNoInit(); n; n = F->vstTree->GetNextNoInit(n))
            if (F->NodeText(n) == Text)
                return n;
        return nullptr;
    }
    int TopCount(TframeSelectServiceSP *F)
    {
        int n = 0;
        // A null parent stands for the root, so this counts the clients and not what lies beneath
        // them.
        for (PVirtualNode c = F->vstTree->GetFirstChildNoInit(nullptr); c; c = F->vstTree->GetNextSibling(c))
            ++n;
        return n;
    }
    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<AllBoxes> unexpected;
};

} // namespace

TEST_F(SelectServicesTree, TheListArgumentsFollowTheFields)
{
    struct Case
    {
        const char *name;
        const char *param;
        const char *passed;
        // 1 when the name carried a leading "~". The sign is cut off and passed on as this
        // separate flag: "~dealer" becomes "dealer" with 1, while "dealer" stays as it is with 0.
        qint64 negate;
    };
    const Case cases[] = {
        {"negated parameter", "~dealer", "dealer", 1},
        {"plain parameter", "dealer", "dealer", 0},
        {"no parameter", "", "", 0},
    };
    TframeSelectServiceSP *f = Open(smContract, soMultiSelect | soEmptyClientsAllowed);
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // One frame serves all three rows because BuildArguments reads the field when it is
        // called.
        f->CheckSrvGroupParam = QString::fromLatin1(row.param);
        const QVariantList a = f->BuildArguments();
        // Fatal, because the checks below index up to a[11].
        ASSERT_EQ(a.size(), 12);
        EXPECT_EQ(a[0].toLongLong(), 2) << "the kind is the mode plus one";
        // For the empty parameter this holds for a null variant as well as for an empty string,
        // since both convert to an empty text.
        EXPECT_EQ(a[3].toString(), QString::fromLatin1(row.passed));
        EXPECT_EQ(a[4].toLongLong(), row.negate);
        EXPECT_TRUE(a[5].isNull()) << "no group type";
        EXPECT_EQ(a[6].toLongLong(), 0);
        EXPECT_EQ(a[7].toLongLong(), 0);
        EXPECT_EQ(a[8].toLongLong(), 1) << "empty clients allowed";
        EXPECT_TRUE(a[10].isNull()) << "\"( все )\" contract types give null";
        EXPECT_TRUE(a[11].isNull());
    }
    // "текущая": the work date and no end, whatever the editors show.
    f->chbCurrentDate->setChecked(false);
    f->edDateFrom->setDate(QDate(2025, 1, 1));
    f->edDateTo->setDate(QDate(2025, 1, 31));
    QVariantMap binds;
    f->BuildSelect(binds);
    EXPECT_EQ(binds.value(u"date_from"_qs).toDateTime().date(), QDate(2025, 1, 1));
    EXPECT_EQ(binds.value(u"date_to"_qs).toDateTime().date(), QDate(2025, 1, 31));
    f->chbCurrentDate->setChecked(true);
    // Without the clear, the date_to left by the first call could stay in the map and hide whether
    // the second call sets it. value() gives an invalid variant for an absent key, so the last
    // check accepts both a missing bind and an invalid one.
    binds.clear();
    f->BuildSelect(binds);
    EXPECT_EQ(binds.value(u"date_from"_qs).toDateTime().date(), DateTimeToQDateTime(DM->WorkDate()).date());
    EXPECT_FALSE(binds.value(u"date_to"_qs).isValid());
}

TEST_F(SelectServicesTree, LevelsAreMadeWhenOpenedAndChecksCascadeIntoThem)
{
    TframeSelectServiceSP *f = Open(smService, soMultiSelect);
    TVirtualStringTree *t = f->vstTree;
    // The inner joins drop clients without any service, and distinct counts a client once however
    // many services it has.
    EXPECT_EQ(std::to_string(TopCount(f)),
              Q("select count(distinct cc.client_id) from client_contracts cc join service_groups sg on sg.contract_id = "
                "cc.contract_id join services s on s.service_group_id = sg.service_group_id"))
        << "the clients with services";
    PVirtualNode client = Node(f, u"Ромашка"_qs);
    ASSERT_TRUE(client);
    // The node reports children although none is made yet; the next check on the first child shows
    // the difference.
    EXPECT_TRUE(t->HasChildren(client));
    EXPECT_EQ(t->GetFirstChildNoInit(client), nullptr) << "contracts are made when the client opens";

    // A checked client stands for all its services, made or not.
    t->SetCheckState(client, csCheckedNormal);
    // The expected ids come straight from the tables, by client id 1, the client named above. They
    // do not depend on what the tree has loaded.
    const QList<qint64> services = Ids("select s.service_id from services s join service_groups sg on sg.service_group_id = "
                                       "s.service_group_id join client_contracts cc on cc.contract_id = sg.contract_id "
                                       "where cc.client_id = 1");
    ASSERT_FALSE(services.isEmpty());
    QList<qint64> got;
    // The check sits on the client, but the ids asked for are those of services. The frame has to
    // resolve them while contracts, groups and services still have no nodes.
    f->SaveCheckedIDs(&got, smService);
    EXPECT_EQ(Sorted(got), services);
    EXPECT_EQ(f->CheckedCount(), int(services.size()));
    EXPECT_EQ(t->GetFirstChildNoInit(client), nullptr) << "reading the checks made no node";

    // Opened, the levels show the client's check; one service unchecked leaves its parents mixed.
    t->SetExpanded(client, true);
    // Each level has to be expanded before GetFirstChildNoInit can return something from it, hence
    // the step by step descent from contract to group to service.
    PVirtualNode contract = t->GetFirstChildNoInit(client);
    ASSERT_TRUE(contract);
    EXPECT_TRUE(IsChecked(t->CheckState(contract)));
    t->SetExpanded(contract, true);
    PVirtualNode group = t->GetFirstChildNoInit(contract);
    ASSERT_TRUE(group);
    t->SetExpanded(group, true);
    PVirtualNode service = t->GetFirstChildNoInit(group);
    ASSERT_TRUE(service);
    EXPECT_TRUE(IsChecked(t->CheckState(service)));
    t->SetCheckState(service, csUncheckedNormal);
    // The change climbs from service through group and contract to the client. This needs client 1
    // to have at least two services in the demo data: with one, no checked service would be left
    // to make the parents mixed.
    EXPECT_TRUE(IsMixed(t->CheckState(client)));
    f->SaveCheckedIDs(&got, smService);
    EXPECT_EQ(int(got.size()), int(services.size()) - 1);

    // And back: the saved ids check their nodes again, making the path to them.
    f->CheckOperation(1);
    // Operation 1 has cleared the checks, so the ids saved below can come only from
    // RestoreCheckedIDs.
    EXPECT_EQ(f->CheckedCount(), 0);
    const QList<qint64> two{services.first(), services.last()};
    f->RestoreCheckedIDs(&two, smService);
    f->SaveCheckedIDs(&got, smService);
    EXPECT_EQ(Sorted(got), Sorted(two));
}

// With no multi-select option, saving and restoring ids work on the focused node instead of on
// check boxes.
TEST_F(SelectServicesTree, WithoutMultiSelectOnlyTheFocusedNodeOfTheKindCounts)
{
    TframeSelectServiceSP *f = Open(smSrvGroup, 0);
    TVirtualStringTree *t = f->vstTree;
    PVirtualNode client = Node(f, u"Ромашка"_qs);
    ASSERT_TRUE(client);
    t->SetFocusedNode(client);
    // The 42 is there to show that SaveCheckedIDs replaces the list: it must be gone even when
    // there is nothing to save.
    QList<qint64> got{42};
    f->SaveCheckedIDs(&got, smSrvGroup);
    EXPECT_TRUE(got.isEmpty()) << "a focused client gives no group";
    // Starting from -1 and "x" shows that a failed GetSelectedID still writes its outputs, 0 and
    // an empty name.
    qint32 id = -1;
    QString name = u"x"_qs;
    EXPECT_FALSE(f->GetSelectedID(smSrvGroup, id, name));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(name.isEmpty());

    const QList<qint64> one{1};
    f->RestoreCheckedIDs(&one, smSrvGroup);
    // Restoring id 1 has moved the focus from the client to the group with that id, which is how a
    // single choice is put back.
    PVirtualNode group = t->FocusedNode();
    ASSERT_TRUE(group);
    EXPECT_EQ(f->NodeText(group), u"Телефония Ромашка"_qs);
    f->SaveCheckedIDs(&got, smSrvGroup);
    EXPECT_EQ(got, one);
    // The lookup goes from the focused node up to its parents. So a focused group answers for its
    // client, while the focused client above gave no group.
    EXPECT_TRUE(f->GetSelectedID(smClient, id, name)) << "the client of the focused group";
    EXPECT_EQ(id, 1);
    EXPECT_EQ(name, u"Ромашка"_qs);
    // The button changes which name is returned for the same focused node; the id is not affected.
    f->sbFullName->setChecked(true);
    EXPECT_TRUE(f->GetSelectedID(smClient, id, name));
    EXPECT_EQ(name, u"Общество с ограниченной ответственностью «Ромашка»"_qs);
}

TEST_F(SelectServicesTree, SearchFindsByTextOrWholeMaskAndBeepsAfterTheLast)
{
    TframeSelectServiceSP *f = Open(smClient, soMultiSelect);
    int beeps = 0;
    // Replaces the sound with a counter, so the end of a search can be checked by number.
    f->Beep = [&] { ++beeps; };
    struct Case
    {
        const char *name;
        const char *text;
        int hits;
    };
    // A text with * or ? must match the whole name; without them it may stand anywhere in it. Case
    // is ignored: "ро*" finds "Ромашка". The hit counts depend on the client names in the demo
    // data.
    const Case cases[] = {
        {"mask: the names that begin so", "ро*", 1},
        {"text: the names that contain it", "ро", 5},
        {"mask of one character", "?омашка", 1},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        beeps = 0;
        f->edSearch->setText(QString::fromUtf8(row.text));
        int hits = 0;
        QStringList seen;
        // A successful Search focuses its hit, and the next call goes on from there. The loop
        // therefore collects the hits one by one until the call that finds nothing and beeps.
        while (f->Search()) {
            ++hits;
            seen << f->NodeText(f->vstTree->FocusedNode());
            // Ends the loop if the search should ever start again from the top and keep finding
            // the same names.
            ASSERT_LT(hits, 50);
        }
        EXPECT_EQ(hits, row.hits) << seen.join(u", "_qs).toStdString();
        EXPECT_EQ(beeps, 1);
        EXPECT_FALSE(f->Search()) << "no new start at the top";
        EXPECT_EQ(beeps, 2);
        // Marks the next search as a first one, so the following row begins anew instead of
        // staying at the end.
        f->FFirstSearch = true;
    }
    f->edSearch->setText(u"ро*"_qs);
    f->CheckOperation(3);
    QList<qint64> got;
    // Operation 3 checks the nodes that match the text in the search box, here the single client
    // with id 1.
    f->SaveCheckedIDs(&got, smClient);
    EXPECT_EQ(got, QList<qint64>{1}) << "checked by the search mask";
}

TEST_F(SelectServicesTree, AFilterChangeKeepsChecksOnlyUnderOrWithoutFlush)
{
    // Kept as text, with the word null for an empty value, so it can be pasted unquoted into the
    // update at the end: either "= 5" or "= null" is valid SQL.
    const std::string before = Q("select coalesce(contract_type_id::text, 'null') from client_contracts where contract_id = 2");
    // Contract 2 gets a type of its own, so choosing that type in the filter has a known match.
    // This is done before the frame opens, so that the type can be found in its combo. The
    // conflict clause accepts a type row that is already there.
    Sql("insert into contract_types (contract_type_id, name) values (9601, 'Агентский') on conflict do nothing;"
        "update client_contracts set contract_type_id = 9601 where contract_id = 2");
    struct Case
    {
        const char *name;
        bool flush;
        int func; // 0 "И", 1 "ИЛИ"
        bool kept;
    };
    // The flush row uses "ИЛИ", the setting that keeps checks in the first row, so only the flush
    // can explain the drop.
    const Case cases[] = {
        {"ИЛИ without flush: kept", false, 1, true},
        {"И without flush: dropped", false, 0, false},
        {"flush: dropped", true, 1, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        TframeSelectServiceSP *f = Open(smContract, soMultiSelect);
        f->chbFlushSelection->setChecked(row.flush);
        f->cbFuncName->setCurrentIndex(row.func);
        // Contract 1 is checked while no type is chosen. It is not of the type chosen next, so it
        // can stay in the tree only by being checked.
        const QList<qint64> one{1};
        f->RestoreCheckedIDs(&one, smContract);
        const int agent = f->cbType->findText(u"Агентский"_qs);
        ASSERT_GE(agent, 0);
        f->cbType->setCurrentIndex(agent);
        QApplication::processEvents();
        QList<qint64> got;
        f->SaveCheckedIDs(&got, smContract);
        EXPECT_EQ(got.contains(1), row.kept);
        EXPECT_EQ(f->FindNodeByID(1, smContract) != nullptr, row.kept) << "the checked contract stays in the tree";
        // Holds in all three rows: the filter's own match is shown whatever happens to the earlier
        // checks.
        EXPECT_TRUE(f->FindNodeByID(2, smContract)) << "the contract of the chosen type";
        if (row.kept) {
            EXPECT_TRUE(f->FindNodeByID(1, smClient)) << "with its client";
        }
    }
    // The contract is moved off the type before the type row is deleted, so no contract points to
    // a missing type.
    Sql("update client_contracts set contract_type_id = " + before + " where contract_id = 2; delete from contract_types "
        "where contract_type_id = 9601");
}

TEST_F(SelectServicesTree, EachClientBaseKeepsItsOwnChecks)
{
    // Puts clients 7 and 8 into the second base before the frame opens. Clients with a null app
    // belong to the first.
    Sql("update clients set app = 'Z' where client_id in (7, 8)");
    TframeSelectServiceSP *f = Open(smClient, soMultiSelect);
    EXPECT_FALSE(f->FindNodeByID(7, smClient)) << "a client of the second base";
    EXPECT_TRUE(f->FindNodeByID(1, smClient)) << "an empty base is the first";
    const QList<qint64> first{1, 2};
    f->RestoreCheckedIDs(&first, smClient);
    // Index 0 is the first base and 1 the second. Switching reloads the tree, so clients 1 and 2
    // have no nodes while the second base is shown.
    f->cmbApp->setCurrentIndex(1);
    EXPECT_TRUE(f->FindNodeByID(7, smClient));
    EXPECT_FALSE(f->FindNodeByID(1, smClient));
    const QList<qint64> second{8};
    f->RestoreCheckedIDs(&second, smClient);
    QList<qint64> got;
    f->cmbApp->setCurrentIndex(0);
    // Only the checks of the base on show are returned: {1, 2} here and {8} after the next switch,
    // not a merged list.
    f->SaveCheckedIDs(&got, smClient);
    EXPECT_EQ(Sorted(got), first);
    f->cmbApp->setCurrentIndex(1);
    f->SaveCheckedIDs(&got, smClient);
    EXPECT_EQ(got, second);
    Sql("update clients set app = null where client_id in (7, 8)");
}

TEST_F(SelectServicesTree, ActiveOnlyHidesGroupsWithoutActiveServicesAndTheirEmptyParents)
{
    // One client whose only service is closed.
    Sql("update services set is_active = 0 where service_group_id in (select sg.service_group_id from service_groups sg "
        "join client_contracts cc on cc.contract_id = sg.contract_id where cc.client_id = 3)");
    for (const bool allowEmpty : {false, true}) {
        SCOPED_TRACE(allowEmpty ? "empty groups allowed" : "empty parents hidden");
        TframeSelectServiceSP *f = Open(smService, soMultiSelect | (allowEmpty ? soEmptyServiceGroupsAllowed : 0));
        // Taken with the filter still off, to show that client 3 is there to begin with and that
        // the button is what hides it.
        EXPECT_TRUE(f->FindNodeByID(3, smClient));
        f->sbActiveServices->setChecked(true);
        QApplication::processEvents();
        // With its services closed, client 3 has only empty groups. By default these vanish along
        // with the contract and client above them; the option keeps the groups, and so the whole
        // path.
        EXPECT_EQ(f->FindNodeByID(3, smClient) != nullptr, allowEmpty);
        EXPECT_TRUE(f->FindNodeByID(1, smClient)) << "a client with active services";
        // The filter is released before Deactivate, so the frame ends the round with it off and
        // the next one begins with client 3 visible again.
        f->sbActiveServices->setChecked(false);
        f->Deactivate();
    }
    Sql("update services set is_active = 1 where service_group_id in (select sg.service_group_id from service_groups sg "
        "join client_contracts cc on cc.contract_id = sg.contract_id where cc.client_id = 3)");
}

TEST_F(SelectServicesTree, AccountsHangUnderTheirClientsWithTheirCurrency)
{
    // ClientID goes through Setup because it has to be known before Activate loads the top level.
    TframeSelectServiceSP *f = Open(smAllAccount, soMultiSelect, [](TframeSelectServiceSP *F) { F->ClientID = 1; });
    EXPECT_EQ(TopCount(f), 1) << "only the client asked for";
    const QList<qint64> accounts = Ids("select account_id from accounts where client_id = 1");
    PVirtualNode client = f->FindNodeByID(1, smClient);
    ASSERT_TRUE(client);
    f->vstTree->SetCheckState(client, csCheckedNormal);
    QList<qint64> got;
    f->SaveCheckedIDs(&got, smAllAccount);
    EXPECT_EQ(Sorted(got), accounts);
    // Ids returns the ids in ascending order, so first() is the lowest account id, and the
    // currency query below uses the same one.
    PVirtualNode account = f->FindNodeByID(accounts.first(), smAllAccount);
    ASSERT_TRUE(account);
    EXPECT_EQ(f->vstTree->Text(account, 1).toStdString(),
              Q("select currency from accounts where account_id = " + std::to_string(accounts.first())));
}

// ---------------------------------------------------------------- the pickers

TEST_F(SelectServicesTree, ThePickerPrechecksAndReturnsTheCheckedIds)
{
    // The picker gets a pointer to this list and uses it both ways: it checks these ids on show
    // and rewrites the list on OK. The list has to outlive the dialog's run.
    QList<qint64> ids{1, 3};
    TfrmSelectServices dlg;
    dlg._Mode = smSrvGroup;
    dlg._Options = soMultiSelect;
    dlg._SelectedIDs = &ids;
    // ShowModal blocks, so the steps are queued beforehand and run inside its event loop, once the
    // dialog is up.
    QTimer::singleShot(0, &dlg, [&] {
        TframeSelectServiceSP *f = dlg.frameSelectServiceSP1;
        QList<qint64> shown;
        f->SaveCheckedIDs(&shown, smSrvGroup);
        EXPECT_EQ(Sorted(shown), (QList<qint64>{1, 3})) << "pre-checked on show";
        f->vstTree->SetCheckState(f->FindNodeByID(3, smSrvGroup), csUncheckedNormal);
        // Checking a client stands for all its groups. The result is therefore group 1, kept from
        // the start, plus the groups of client 2, with 3 unchecked by hand.
        f->vstTree->SetCheckState(f->FindNodeByID(2, smClient), csCheckedNormal);
        dlg.btOK->click();
    });
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_EQ(Sorted(ids), Sorted(QList<qint64>{1} + Ids("select service_group_id from service_groups sg join "
                                                          "client_contracts cc on cc.contract_id = sg.contract_id "
                                                          "where cc.client_id = 2")));
}

// The notifications list's transfer picker: the tree of the notifications' object kind in
// notification mode, the last choice checked again, the checked ids back on OK.
TEST_F(SelectServicesTree, TheNotificationTransferPickerShowsTheTreeOfTheNotificationsKind)
{
    // Maps the notification's object number to the tree level. The numbers are not those of the
    // mode itself: object 0 means service groups, while smContract has the value 1.
    const struct
    {
        int Object;
        TClientSelectObject Kind;
    } cases[] = {{0, smSrvGroup}, {1, smContract}, {2, smClient}, {3, smAllAccount}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.Object);
        // Id 1 is used for all four kinds, so the demo data must hold a group, a contract, a
        // client and an account with that id.
        QList<qint64> ids{1};
        // The dialog is created inside the function under test, so the callback has no pointer to
        // it and takes the active modal window instead.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TfrmSelectServices *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            EXPECT_EQ(d->windowTitle(), u"Выбор клиентов"_qs);
            EXPECT_EQ(d->_Mode, k.Kind);
            EXPECT_EQ(d->frameSelectServiceSP1->ClientSelectMode(), csmNotifications);
            QList<qint64> shown;
            d->frameSelectServiceSP1->SaveCheckedIDs(&shown, k.Kind);
            EXPECT_EQ(shown, QList<qint64>{1}) << "the last choice checked again";
            d->btOK->click();
        });
        EXPECT_TRUE(PickNotificationTransferTargets(nullptr, k.Object, ids));
        EXPECT_EQ(ids, QList<qint64>{1});
    }
    QList<qint64> none;
    // No callback is queued for this call, so it must return without opening a dialog; an open one
    // would wait for an answer.
    EXPECT_FALSE(PickNotificationTransferTargets(nullptr, 4, none)) << "no such kind";
}

TEST_F(SelectServicesTree, TheGroupPickerNeedsAClientOnTheFocusedPath)
{
    // Laid over the fixture's guard for this test, so the box about the missing client is answered
    // with IDOK. As a local it goes first and puts the outer handler back.
    AllBoxes boxes(IDOK);
    TfrmSelectSrvGroupSP dlg;
    bool stayed = false;
    QTimer::singleShot(0, &dlg, [&] {
        dlg.btOK->click();
        // The second step is queued from the first, so it runs after the refused OK has been fully
        // handled.
        QTimer::singleShot(0, &dlg, [&] {
            // Noted while the dialog is still running, because after ShowModal returns it is
            // closed either way.
            stayed = dlg.isVisible();
            const QList<qint64> group{2};
            // This tree has a single choice, so restoring id 2 focuses that group and gives the
            // dialog a client on the focused path.
            dlg.Selector()->RestoreCheckedIDs(&group, smSrvGroup);
            QTest::keyClick(dlg.Selector()->vstTree, Qt::Key_Return); // Enter in the tree is OK
        });
    });
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dlg.windowTitle(), u"Выбор группы услуг"_qs);
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, u"Не могу определить клиента"_qs);
    // Group, contract and client are read from the focused node upwards; in the demo data group 2
    // lies under contract 2 of client 2.
    EXPECT_EQ(dlg.SrvGroupID, 2);
    EXPECT_EQ(dlg.ContractID, 2);
    EXPECT_EQ(dlg.ClientID, 2);
    EXPECT_EQ(dlg.ClientName, u"Северсталь-Связь"_qs);
}

TEST_F(SelectServicesTree, SelectionTreeShot)
{
    TframeSelectServiceSP *f = Open(smService, soMultiSelect);
    PVirtualNode client = f->vstTree->GetFirstChildNoInit(nullptr);
    ASSERT_TRUE(client);
    f->vstTree->SetExpanded(client, true);
    // A level has no nodes until its parent is expanded, so the loops open each contract before
    // walking its groups.
    for (PVirtualNode c = f->vstTree->GetFirstChildNoInit(client); c; c = f->vstTree->GetNextSibling(c)) {
        f->vstTree->SetExpanded(c, true);
        for (PVirtualNode g = f->vstTree->GetFirstChildNoInit(c); g; g = f->vstTree->GetNextSibling(g))
            f->vstTree->SetExpanded(g, true);
    }
    // Checks the first group under the first contract, then the whole second client, so the
    // picture shows both a part and a full selection.
    f->vstTree->SetCheckState(f->vstTree->GetFirstChildNoInit(f->vstTree->GetFirstChildNoInit(client)), csCheckedNormal);
    f->vstTree->SetCheckState(f->vstTree->GetNextSibling(client), csCheckedNormal);
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), u"selection_tree"_qs);

    QList<qint64> ids{1};
    TfrmSelectServices dlg;
    dlg._Mode = smContract;
    dlg._Options = soMultiSelect;
    dlg._SelectedIDs = &ids;
    QTimer::singleShot(0, &dlg, [&] {
        // Lets the dialog finish its pending events before the picture is taken.
        QApplication::processEvents();
        bvxtest::SaveShot(&dlg, u"select_services_picker"_qs);
        dlg.btCancel->click();
    });
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    EXPECT_EQ(ids, QList<qint64>{1}) << "a cancelled picker leaves the list";
}

TEST_F(SelectServicesTree, ServiceGroupChooserRefusesNoGroupAGoneGroupAndAChildWhenAsked)
{
    // One client with one contract and three groups: 93003 at the top, 93004 and 93005 beneath it.
    // The high numbers keep them apart from the demo rows used elsewhere in these tests.
    Sql("insert into clients (client_id, code, name) values (93001, 'SGC-1', 'Выбор групп');"
        "insert into client_contracts (contract_id, client_id, ident) values (93002, 93001, 'Д-93');"
        "insert into service_groups (service_group_id, contract_id, name, service_class) values (93003, 93002, 'Верхняя', 'T');"
        "insert into service_groups (service_group_id, contract_id, par_service_group_id, name, service_class)"
        " values (93004, 93002, 93003, 'Вложенная', 'T'), (93005, 93002, 93003, 'Вторая', 'T')");
    // Reads the text of the latest box caught by the fixture's guard, or an empty string when
    // there was none.
    const auto lastBox = [] { return bvxtest::Boxes::seen.isEmpty() ? QString() : bvxtest::Boxes::seen.last().Text; };
    TSrvGroupChoice choice;
    choice.ClientId = 93001;
    choice.AllowWithParent = false;
    {
        TfrmSelectSrvGroup d(nullptr, CurrentDBConnection(), choice);
        // Shown without a modal loop, so the test can call accept() directly and look at the
        // dialog after each refusal.
        d.show();
        d.tvGroups->setCurrentItem(d.tvGroups->topLevelItem(0));
        d.accept();
        EXPECT_TRUE(d.isVisible()) << "a client line is no answer";
        // A refused OK leaves the chosen id at 0, so a caller cannot mistake the current line for
        // an answer.
        EXPECT_EQ(d.ChosenId(), 0);
        // A group under a parent is in the tree, and refused at OK.
        ASSERT_TRUE(d.SetCurrentId(93004));
        d.accept();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(lastBox(), u"Выбранная группа имеет родительскую группу"_qs);
        EXPECT_EQ(d.ChosenId(), 0);
        ASSERT_TRUE(d.SetCurrentId(93003));
        // Group 93003 has no parent, so it passes even with AllowWithParent off. This is the one
        // accept() in the block that closes the dialog.
        d.accept();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        EXPECT_EQ(d.ChosenId(), 93003);
    }
    choice.AllowWithParent = true;
    {
        TfrmSelectSrvGroup d(nullptr, CurrentDBConnection(), choice);
        d.show();
        // A group deleted after the tree was read.
        Sql("delete from service_groups where service_group_id = 93005");
        // The tree still holds the line for 93005, as it was read before the delete, so selecting
        // it works. It is accept() that asks the database again and finds the group gone.
        ASSERT_TRUE(d.SetCurrentId(93005));
        d.accept();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(lastBox(), u"Группа #93005 не найдена"_qs);
        // The refusal does not end the dialog: another group can be picked in the same window and
        // accepted.
        ASSERT_TRUE(d.SetCurrentId(93004));
        d.accept();
        EXPECT_EQ(d.ChosenId(), 93004) << "a sub-group is an answer when allowed";
    }
}

