// The archive commands of the lists of a client's objects, with the group operations plugged in:
// each list offers "Архивировать" on its marked rows by the rights, the dialog shows the rows
// with what depends on them, the rows leave the database and the list; the contracts list's
// restore brings an operation of its kind back.
#include "groupops/group_operations.h"

#include "../../contracts/tests/contracts_workspace_fixture.h"
#include "next_modal.h"

#include "ui/progress_form.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// bvxtest::OnNextModal for the archive's dialogs, which load under a progress window first.
template <class T>
void AfterLoading(bool AOk, std::function<void(T *)> AWith, int ADelay = 0)
{
    QTimer::singleShot(ADelay, [AOk, AWith] {
        if (qobject_cast<TfrmProgress *>(QApplication::activeModalWidget())) {
            AfterLoading<T>(AOk, AWith, 10);
            return;
        }
        auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "the expected dialog did not open";
            return;
        }
        if (AWith)
            AWith(dlg);
        if (!AOk)
            dlg->reject();
    });
}

class ArchiveLists : public ContractsWorkspace
{
protected:
    void SetUp() override
    {
        // Plugged in before the panes load, as the program does at its start.
        RegisterArchiveHooks();
        ContractsWorkspace::SetUp();
    }
    void TearDown() override
    {
        if (list)
            list->Done();
        list.reset();
        TArchiveRoutines::ArchiveHook = {};
        TArchiveRoutines::RestoreHook = {};
        ContractsWorkspace::TearDown();
    }
    // The contracts list of the seeded client, the contract ACurrent focused.
    TframeContracts *ContractsList(qint64 ACurrent)
    {
        list = std::make_unique<TframeContracts>(host.get());
        list->SetClientId(9201);
        list->Init();
        list->Open();
        list->Refresh();
        TPKIntArray a({ACurrent});
        list->Wrapper()->SelectIDs(a, list->Container()->FieldByName(u"contract_id"_qs));
        list->vstData->SetFocusedNode(list->vstData->GetFirstSelected());
        QApplication::processEvents();
        list->UpdateActions();
        return list.get();
    }
    // Runs the archive dialog's "Архивировать", keeping its title, remark and first row.
    void ArchiveOnShow(const char *AShot)
    {
        AfterLoading<TfrDeleteTreeDialog>(true, [this, AShot](TfrDeleteTreeDialog *d) {
            title = d->windowTitle();
            remark = d->ERemark->text();
            top = d->vstData->topLevelItemCount() ? d->vstData->topLevelItem(0)->text(0) : QString();
            bvxtest::SaveShot(d, QString::fromLatin1(AShot));
            d->btOK->click();
        });
    }
    std::unique_ptr<TframeContracts> list;
    QString title, remark, top;
};

// Each pane offers the archive on marked rows only, with the right to archive and to delete its
// table's rows, and hides it when read-only.
TEST_F(ArchiveLists, ThePanesOfferTheArchiveByTheRightsAndTheMarks)
{
    ShowContracts({9201});
    struct Case
    {
        const char *name;
        std::initializer_list<qint64> services;
        const char *denied;
        bool groups, servicesOn, wiresOn;
    };
    const Case cases[] = {
        {"marked rows in every pane", {9201}, "", true, true, true},
        {"no service marked", {}, "", true, false, true},
        {"no right to archive", {9201}, "archive", false, false, false},
        {"no right to delete services", {9201}, "services", true, false, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const QString denied = QString::fromLatin1(row.denied);
        TbvxPermissions::ObjectFeatureCheck() = denied.isEmpty() ? std::function<bool(const QString &)>()
                                                                 : [denied](const QString &n) { return n != denied; };
        Select(groups, {9201});
        Select(services, row.services);
        Select(wires, {9201});
        for (TframeContractsChild *f : {(TframeContractsChild *)groups, (TframeContractsChild *)services,
                                        (TframeContractsChild *)wires})
            f->UpdateActions();
        EXPECT_TRUE(services->acArchive->isVisible());
        EXPECT_EQ(groups->acArchive->isEnabled(), row.groups);
        EXPECT_EQ(services->acArchive->isEnabled(), row.servicesOn);
        EXPECT_EQ(wires->acArchive->isEnabled(), row.wiresOn);
    }
    TbvxPermissions::ObjectFeatureCheck() = {};
    // Without the group operations plugged in the lists offer no archive.
    TArchiveRoutines::ArchiveHook = {};
    auto plain = std::make_unique<TframeGroupServices>(host.get());
    plain->Init();
    plain->Open();
    EXPECT_FALSE(plain->acArchive->isVisible());
    plain->Done();
}

// The marked services and resources leave the database and their panes; the contracts list
// restores each kind from its own list of operations.
TEST_F(ArchiveLists, MarkedServicesAndResourcesGoAndTheContractsListRestoresThemShot)
{
    const std::string before = Q("select md5(string_agg(to_jsonb(s)::text, ',' order by service_id)) from services s "
                                 "where service_id between 9200 and 9299");
    Replies replies({mrYes});
    ShowContracts({9201});
    Select(groups, {9201});
    Select(services, {9201, 9202});
    ArchiveOnShow("archive_services");
    services->acArchive->trigger();
    QApplication::processEvents();
    EXPECT_EQ(title, u"Архивирование услуг"_qs);
    EXPECT_EQ(remark, u"Абонентская плата, Абонентская плата"_qs);
    // A row is named by its table's caption in the metadata.
    EXPECT_TRUE(top.startsWith(u"Детализация услуг по договору (services)"_qs)) << top.toStdString();
    EXPECT_TRUE(replies.Texts.contains(u"Архивация завершена"_qs)) << replies.Texts.join(u'|').toStdString();
    EXPECT_EQ(Q("select count(*) from services where service_id in (9201, 9202)"), "0");
    EXPECT_EQ(Shown(services, "service_id"), (QList<qint64>{}));

    Select(wires, {9201});
    ArchiveOnShow("archive_wires");
    wires->acArchive->trigger();
    QApplication::processEvents();
    EXPECT_EQ(replies.Texts.count(u"Архивация завершена"_qs), 2) << replies.Texts.join(u'|').toStdString();
    EXPECT_EQ(remark, u"4950201"_qs);
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 9201"), "0");
    EXPECT_EQ(Shown(wires, "wire_id"), (QList<qint64>{9202}));

    // "Восстановление услуг..." lists only the services' operation and restores it.
    TframeContracts *l = ContractsList(9201);
    ASSERT_TRUE(l->acRestoreService->isVisible());
    ASSERT_TRUE(l->acRestoreService->isEnabled());
    int listed = -1;
    bvxtest::OnNextModal<TfrmSelectArcOperation>(true, [&](TfrmSelectArcOperation *w) {
        listed = w->vstData->topLevelItemCount();
        bvxtest::SaveShot(w, u"archive_services_operations"_qs);
        AfterLoading<TfrRestoreDialog>(true, [](TfrRestoreDialog *d) { d->btOK->click(); });
        w->btShowClick();
        w->btClose->click();
    });
    l->acRestoreService->trigger();
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(Q("select md5(string_agg(to_jsonb(s)::text, ',' order by service_id)) from services s "
                "where service_id between 9200 and 9299"),
              before);
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 9201"), "0") << "the resources' operation waits";
    EXPECT_EQ(Q("select count(*) from arc_operations where operation_type = 'CLIENT_WIRES'"), "1");
}

// The contracts list archives its current contract with its groups, services and resources.
TEST_F(ArchiveLists, TheCurrentContractGoesWithWhatItHolds)
{
    Replies replies({mrYes});
    TframeContracts *l = ContractsList(9202);
    ASSERT_TRUE(l->acArcContract->isVisible());
    ASSERT_TRUE(l->acArcContract->isEnabled());
    ArchiveOnShow("archive_contract");
    l->acArcContract->trigger();
    EXPECT_TRUE(replies.Texts.contains(u"Архивация завершена"_qs)) << replies.Texts.join(u'|').toStdString();
    EXPECT_EQ(title, u"Архивирование договоров"_qs);
    EXPECT_EQ(remark, u"Р-2"_qs);
    EXPECT_EQ(Q("select (select count(*) from client_contracts where contract_id = 9202) + (select count(*) from "
                "service_groups where service_group_id = 9204) + (select count(*) from client_wires where wire_id = 9203)"),
              "0");
    EXPECT_EQ(Q("select count(*) from client_contracts where contract_id = 9201"), "1");
    EXPECT_EQ(Q("select count(*) from arc_actions a join arc_operations o using (arc_operation_id) "
                "where o.operation_type = 'CLIENT_CONTRACTS' and o.remark = 'Р-2'"),
              "4");
}

// An account holding money stays with its journal, and so does the contract it belongs to,
// whatever the user picks; the rest of the contract goes, and the money does not move.
TEST_F(ArchiveLists, AnAccountWithMoneyStaysWithItsContractShot)
{
    Sql("insert into accounts (account_id, client_id, contract_id, currency, name) values (9201, 9201, 9201, 'RUB', 'Счёт Р-1');"
        "insert into joper (account_id, oper_dt, amount, oper_type) values (9201, '2026-02-01', 10.05, 'P')");
    Replies replies({mrYes});
    TframeContracts *l = ContractsList(9201);
    QString accountText;
    QStringList stays;
    AfterLoading<TfrDeleteTreeDialog>(true, [&](TfrDeleteTreeDialog *d) {
        EXPECT_TRUE(d->MustStay());
        QTreeWidgetItem *top = d->vstData->topLevelItem(0);
        QTreeWidgetItem *account = nullptr;
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0).contains(u"(accounts)"_qs))
                account = top->child(i);
        ASSERT_NE(account, nullptr);
        accountText = account->text(0);
        std::function<void(QTreeWidgetItem *)> collect = [&](QTreeWidgetItem *AItem) {
            if (AItem->text(0).contains(u"остаётся"_qs))
                stays << AItem->text(0);
            for (int i = 0; i < AItem->childCount(); ++i)
                collect(AItem->child(i));
        };
        collect(top);
        EXPECT_EQ(d->State(account), groupops::TArcState::Keep);
        EXPECT_EQ(d->State(top), groupops::TArcState::Keep);
        // Nothing in the menu moves the account; archiving the whole branch keeps it and the contract.
        d->PopupFor(account);
        EXPECT_FALSE(d->NDelete->isEnabled());
        EXPECT_FALSE(d->NBreakLink->isEnabled());
        d->PopupFor(top);
        d->NDeleteAll->trigger();
        EXPECT_EQ(d->State(top), groupops::TArcState::Keep);
        EXPECT_EQ(d->State(account), groupops::TArcState::Keep);
        d->resize(640, 420);
        bvxtest::SaveShot(d, u"archive_money_stays"_qs);
        d->btOK->click();
    });
    l->acArcContract->trigger();
    EXPECT_TRUE(accountText.contains(u"остаётся: Остаток на счёте не равен нулю"_qs)) << accountText.toStdString();
    // The journal's row stays for its money: the reason names the table by its caption, never by its code.
    EXPECT_TRUE(stays.join(u'|').contains(u"остаётся: Деньги: записи таблицы \"Журнал операций балансового счёта\" не архивируются"_qs))
        << stays.join(u'|').toStdString();
    EXPECT_TRUE(stays.join(u'|').contains(u"записи таблицы \"Итоги журнала операций по месяцам\""_qs))
        << stays.join(u'|').toStdString();
    EXPECT_FALSE(stays.join(u'|').contains(u"JOPER"_qs)) << stays.join(u'|').toStdString();
    EXPECT_TRUE(replies.Texts.contains(u"Архивация завершена"_qs)) << replies.Texts.join(u'|').toStdString();
    EXPECT_EQ(Q("select (select count(*) from client_contracts where contract_id = 9201) || '/' ||"
                " (select balance from accounts where account_id = 9201) || '/' ||"
                " (select sum(amount) from joper where account_id = 9201) || '/' ||"
                " (select count(*) from service_groups where contract_id = 9201)"),
              "1/10.05/10.05/0");
}

} // namespace
