/*
 * Builds a small scene over the test database: rows for one client, three panes stacked in one
 * window, and helpers that pick rows and read back what the panes show. Contracts handed to the
 * groups pane lead to its rows, and a change of selection there hands the groups and their
 * contracts to the services and resources panes, which then reload. The panes work on the
 * session's connection, while the SQL helpers use connections of their own, so a test can compare
 * what is shown with what was committed. Setup and teardown run in opposite order, because the
 * panes use the data module's containers.
 */
#pragma once
// The fixture of the contracts workspace's pane tests: a seeded client, replies to questions and
// readers of the panes' rows.
#include "client_objects_dm.h"
#include "contracts/contracts_list.h"
#include "contracts/contracts_workspace.h"
#include "resources/group_wires_frame.h"
#include "prepaid/pin_card_info.h"
#include "contracts/service_groups_frame.h"
#include "contracts/services_frame.h"
#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "session/permissions.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/multi_select_list.h"
#include "resources/equipment_poll_progress.h"
#include "ui/period_selector.h"
#include "containers/lookup_fields.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QComboBox>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Reads through a connection other than the session's, so work still pending in the session's
// transaction is not seen here. A test can thus tell a committed change from an uncommitted one.
inline std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), sql);
}

// One string may hold several statements separated by semicolons. The panes don't learn of a
// change made here until they are refreshed.
inline void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), sql);
}

// Client 9201 with two contracts; the first has a group with a sub-group and an ended group.
inline void Seed()
{
    // Ids 9200 to 9299 belong to the tests. Dependent rows are deleted before the rows they refer
    // to, and lookup rows are kept if present, so seeding can be repeated. The same numbers recur
    // across tables: service 9203 is in group 9202, but resource 9203 is in group 9204. The
    // sub-group gets its parent by a later update, and group 9203 has no services or resources.
    Sql(R"(
delete from client_wires_deps where wire_id between 9200 and 9299;
delete from services where service_id between 9200 and 9299;
delete from client_wires where wire_id between 9200 and 9299;
delete from service_groups where service_group_id between 9200 and 9299;
delete from client_contracts where client_id between 9200 and 9299;
delete from clients where client_id between 9200 and 9299;
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('Q', 'Телефония') on conflict do nothing;
insert into service_types (service_type_id, name, service_class) values (9201, 'Абонентская плата', 'Q')
  on conflict do nothing;
insert into wire_types (wire_type, name) values ('9', 'Номер') on conflict do nothing;
insert into wire_type_states (state_id, name, is_enable) values ('9', 'Включён', 1) on conflict do nothing;
insert into sources (source_id, name, service_class) values (9201, 'АТС-2', 'Q') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id) values (9201, 'РП-1', 'Рабочий', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (9201, 9201, 'Р-1', '2026-01-01'), (9202, 9201, 'Р-2', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, end_dt, service_class) values
  (9201, 9201, 'Офис', '2026-01-01', null, 'Q'), (9202, 9201, 'Офис: склад', '2026-01-01', null, 'Q'),
  (9203, 9201, 'Старая', '2025-01-01', '2025-06-30', 'Q'), (9204, 9202, 'Филиал', '2026-01-01', null, 'Q');
update service_groups set par_service_group_id = 9201, inner_par_service_group_id = 9201 where service_group_id = 9202;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9201, 9201, 9201, '2026-01-01', 'RUB'), (9202, 9201, 9201, '2026-01-01', 'RUB'),
  (9203, 9202, 9201, '2026-01-01', 'RUB'), (9204, 9204, 9201, '2026-01-01', 'RUB');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (9201, 9201, '4950201', 9201, '9', '9', '2026-01-01'), (9202, 9201, '4950202', 9201, '9', '9', '2026-01-01'),
  (9203, 9204, '4950203', 9201, '9', '9', '2026-01-01');
)");
}

// The questions answered in order (the last answer repeats) while it lives; the texts are kept.
struct Replies
{
    QStringList Texts;
    // Must hold at least one answer, since the index below is taken from its size.
    QList<int> Answers;
    TMessageBoxHandler Old;
    explicit Replies(QList<int> A) : Answers(std::move(A))
    {
        // The handler keeps a pointer to this object, so the object must stay in place until its
        // destructor runs.
        Old = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            Texts << r.Text;
            // The text was added first, so the size is already the number of this question. With
            // two answers the third question gives min(3, 2) - 1 = 1, the last answer again.
            return Answers[qMin<int>(Texts.size(), Answers.size()) - 1];
        });
    }
    // Puts back the handler found at construction, so nested objects must end in reverse order.
    ~Replies() { SetMessageBoxHandler(Old); }
};

// Sorted so that expectations don't depend on the order of the rows; duplicates stay.
inline QList<qint64> Ids(TbuDataContainer *C, const TRecordList &L, const char *Field)
{
    QList<qint64> out;
    for (TbuRecord r : L)
        out << C->FieldByName(QString::fromLatin1(Field))->AsInt64(r);
    std::sort(out.begin(), out.end());
    return out;
}

// Reads the pane's record set, not its grid nodes, and loses the row order by sorting. Use
// TreeRows to check order or nesting.
inline QList<qint64> Shown(TframeContractsChild *F, const char *Field)
{
    TRecordList all;
    for (int i = 0; i < F->Records()->RecordCount(); ++i)
        all << F->Records()->At(i);
    return Ids(F->Container(), all, Field);
}

// The tree view's rows in tree order, a dot per level, first column only.
inline QString TreeRows(TframeContractsChild *F)
{
    QStringList out;
    TVirtualStringTree *t = F->vstTree;
    for (PVirtualNode n = t->GetFirstNoInit(); n; n = t->GetNextNoInit(n))
        out << QString(int(t->GetNodeLevel(n)), u'.') + t->Text(n, 0);
    return out.join(u' ');
}

// Returns the first match in tree order, or null. Texts can repeat: two services of one type look
// alike in the first column, and only the upper one is found.
inline PVirtualNode TreeNodeOf(TframeContractsChild *F, const QString &Text)
{
    TVirtualStringTree *t = F->vstTree;
    for (PVirtualNode n = t->GetFirstNoInit(); n; n = t->GetNextNoInit(n))
        if (t->Text(n, 0) == Text)
            return n;
    return nullptr;
}

class ContractsWorkspace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here leaves SetUp early, yet gtest still calls TearDown, which
        // therefore has to cope with panes that were never made.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Seed();
        objtest::StartDM();
        // The workspace makes its resources pane by class name, as the program registers it.
        TbvxClassRegistry::Register<TframeGroupWires>();
        // The card information of its PIN cards, which the program plugs in.
        ShowPINCardInfoHook = &ShowPINCardInfo;
        // The check is static and outlives a test. Empty, it denies nothing in these tests; a test
        // that denies a right puts its own function here.
        TbvxPermissions::ObjectFeatureCheck() = {};
        contracts = CurrentDatabase()->FindContainer(u"client_contracts"_qs);
        ASSERT_NE(contracts, nullptr);
        // Loads the client's two contracts, which Contract() later looks up by id.
        contracts->SQLCheckUp(true, true, u"cc.client_id = 9201"_qs);
        host = std::make_unique<QWidget>();
        host->resize(900, 600);
        auto *lay = new QVBoxLayout(host.get());
        lay->setContentsMargins(0, 0, 0, 0);
        for (QWidget **slot : {&gHost, &sHost, &wHost}) {
            *slot = new QWidget(host.get());
            lay->addWidget(*slot, 1);
        }
        groups = new TframeSrvGroups(gHost);
        services = new TframeGroupServices(sHost);
        wires = new TframeGroupWires(wHost);
        for (auto [f, h, cap] : {std::tuple{(TframeContractsChild *)groups, gHost, "Группы услуг"},
                                 {(TframeContractsChild *)services, sHost, "Услуги"},
                                 {(TframeContractsChild *)wires, wHost, "Ресурсы"}}) {
            TswDataFrame::PlaceOn(f, h);
            f->SetClientId(9201);
            f->SetCaption(QString::fromUtf8(cap));
            f->SetCaptionVisible(true);
        }
        // The chain: a selection above reloads the panes below.
        groups->OnChange = [this](TframeContractsChild *) {
            // Both lists are handed over before either pane reloads, so that no reload mixes new
            // groups with old contracts. The resources pane follows the groups, not the selected
            // services.
            services->SetContractsRecords(contracts, groups->SelectedContractRecList());
            services->SetSGRecords(groups->Container(), groups->SelectedRecordList());
            wires->SetContractsRecords(contracts, groups->SelectedContractRecList());
            wires->SetSGRecords(groups->Container(), groups->SelectedRecordList());
            services->Refresh();
            wires->Refresh();
        };
        for (TframeContractsChild *f : {(TframeContractsChild *)groups, (TframeContractsChild *)services,
                                        (TframeContractsChild *)wires}) {
            f->Init();
            f->Open();
        }
        // Qt reports a child as visible only when its ancestors are shown, and the tests check
        // isVisible().
        host->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        TbvxPermissions::ObjectFeatureCheck() = {};
        // The panes are closed from the bottom up while the data module still runs; the window
        // goes next and the module last.
        for (TframeContractsChild *f : {(TframeContractsChild *)wires, (TframeContractsChild *)services,
                                        (TframeContractsChild *)groups})
            if (f)
                f->Done();
        host.reset();
        objtest::StopDM();
    }
    // The result of Locate is not checked, so pass only ids of the seeded client's contracts.
    TbuRecord Contract(qint64 id)
    {
        TbuRecord r = nullptr;
        contracts->Locate(contracts->FieldByName(u"contract_id"_qs), QVariant(id), r);
        return r;
    }
    // Plays the part of a contracts pane above the groups. The list replaces the earlier one, and
    // an empty list means that no contract is selected.
    void ShowContracts(std::initializer_list<qint64> ids)
    {
        TRecordList l;
        for (qint64 id : ids)
            l << Contract(id);
        groups->SetContractsRecords(contracts, l);
        groups->Refresh();
        QApplication::processEvents();
    }
    // Replaces the selection; an empty list clears it. Select from the top down, since a change in
    // the groups pane reloads the two below.
    void Select(TframeContractsChild *f, std::initializer_list<qint64> ids)
    {
        TRecordList l;
        for (qint64 id : ids) {
            TbuRecord r = nullptr;
            // The id is matched against the container's first field, which must be the row's key.
            // An id not found is skipped without a failure, so the selection may be shorter than
            // asked.
            f->Container()->Locate(f->Container()->Fields()->At(0), QVariant(id), r);
            if (r)
                l << r;
        }
        f->SetSelectedRecordList(l);
        QApplication::processEvents();
        // Brings the actions' enabled state up to date at once, so that a test can check or
        // trigger them right after selecting.
        f->UpdateActions();
    }
    // Destroyed with the fixture, after TearDown, so the directory is still there while the data
    // module stops.
    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    QWidget *gHost = nullptr, *sHost = nullptr, *wHost = nullptr;
    // Obtained from the current database and not deleted here; use it only between StartDM and
    // StopDM.
    TbuDataContainer *contracts = nullptr;
    TframeSrvGroups *groups = nullptr;
    TframeGroupServices *services = nullptr;
    TframeGroupWires *wires = nullptr;
};

} // namespace
