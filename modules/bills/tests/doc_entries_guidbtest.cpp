// The document entries workspace and the payment plans over the demo database: an administrator
// opens the workspace for a contract, gives the client its own group with two lines (the type,
// then the service types of each), and the documents made for the client show them; the entry
// editor's template rule; the plans of all links grouped, a copy refused by the database with
// the dialog left open, a plan made under a chosen contract linked to it; the pictures.
#include "client_objects_dm.h"

#include "bills/doc_entries_frame.h"
#include "bills/payment_plans_frame.h"
#include "ground/exceptions.h"
#include "base/global_config.h"
#include "containers/data_container.h"
#include "parameters/change_info.h"
#include "ui/period_selector.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QSet>

namespace {

std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

class DocEntriesScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Sql("insert into personal (last_name, user_login, user_active, personal_group_id) "
            "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
            "where name = 'Администраторы' and not exists (select 1 from personal where user_login = upper(session_user))");
        objtest::StartDM();
    }
    void TearDown() override
    {
        frame.reset();
        plans.reset();
        objtest::StopDM();
    }
    TframeDocEntries *OpenEntries(const char *contractCode)
    {
        frame = std::make_unique<TframeDocEntries>();
        const std::string where = std::string("from client_contracts where export_code = '") + contractCode + "'";
        frame->_ContractID = std::stoll(Q("select contract_id " + where));
        frame->_ClientID = std::stoll(Q("select client_id " + where));
        frame->frameDocEntryTypes1->Hooks.Message = [this](const QString &m) { messages << m; };
        frame->frameDocEntryTypes1->Hooks.Question = [](const QString &) { return int(QMessageBox::Yes); };
        frame->Init();
        frame->Open();
        frame->resize(1000, 560);
        frame->show();
        QApplication::processEvents();
        return frame.get();
    }
    static QTreeWidgetItem *Find(QTreeWidget *T, const QString &Text)
    {
        for (QTreeWidgetItemIterator i(T); *i; ++i)
            if ((*i)->text(0) == Text)
                return *i;
        return nullptr;
    }

    QTemporaryDir home;
    std::unique_ptr<TframeDocEntries> frame;
    std::unique_ptr<TframePaymentPlans> plans;
    QStringList messages;
};

TEST_F(DocEntriesScreens, AdministratorGivesAClientItsOwnTwoLines)
{
    TframeDocEntries *f = OpenEntries("CNT-2001");
    const std::string client = Q("select client_id from client_contracts where export_code = 'CNT-2001'");
    // Opened for a contract: the contract's node is focused under the client and its group.
    ASSERT_NE(f->vstTree->currentItem(), nullptr);
    EXPECT_TRUE(f->vstTree->currentItem()->text(0).startsWith(QStringLiteral("Договор \"")));
    ASSERT_TRUE(f->FocusLevel(TDocEntries::lvClient, std::stoll(client)));
    ASSERT_TRUE(f->FocusDocType(201));
    TframeDocEntryTypes *list = f->frameDocEntryTypes1;
    EXPECT_EQ(list->Tree()->topLevelItemCount(), 0);
    ASSERT_TRUE(list->acNew->isEnabled());

    // Each line: its type in the editor, then its service types; nothing reaches the database
    // before both are chosen.
    const QStringList types = QString::fromStdString(Q(
        "select string_agg(distinct s.service_type_id::text, ',') from soper o join services s on s.service_id = o.service_id "
        "join service_groups sg on sg.service_group_id = s.service_group_id join client_contracts cc on cc.contract_id = sg.contract_id "
        "where cc.export_code = 'CNT-2001' and o.bill_id is null")).split(QLatin1Char(','));
    ASSERT_GE(types.size(), 2);
    int line = 0;
    list->Hooks.OnDialog = [&](QDialog *d) {
        if (auto *e = qobject_cast<TfrmDocEntry *>(d)) {
            e->ChooseType(std::stoll(Q(line == 0 ? "select bill_entry_type_id from bill_entry_types where name = 'Абонентская плата'"
                                                 : "select bill_entry_type_id from bill_entry_types where name = 'Услуги связи'")));
            e->edName->setPlainText(line == 0 ? QStringLiteral("Абонентская плата по договору") : QStringLiteral("Связь по договору"));
            e->accept();
        } else if (auto *s = qobject_cast<TfrmDocEntryDetails *>(d)) {
            EXPECT_FALSE(s->tbTabs->isVisible()); // a new entry: no modes
            for (int i = 0; i < types.size(); ++i)
                if ((i < types.size() / 2) == (line == 0))
                    s->Check(types[i].toLongLong());
            s->accept();
        }
    };
    list->AddEntry();
    EXPECT_EQ(Q("select count(*) from doc_entry_groups where client_id = " + client + " and contract_id is null"), "1");
    line = 1;
    list->AddEntry();
    ASSERT_EQ(list->Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(list->Tree()->topLevelItem(1)->text(0), QStringLiteral("Связь по договору"));
    EXPECT_TRUE(f->vstDocs->currentItem()->font(0).bold()); // the document type has entries now
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // And a payment plan of the client's contract, VAT included, made in the plans window.
    const std::string contract = Q("select contract_id from client_contracts where export_code = 'CNT-2001'");
    plans = std::make_unique<TframePaymentPlans>();
    plans->_ContractID = std::stoll(contract);
    plans->Hooks.Message = [this](const QString &m) { messages << m; };
    plans->Init();
    plans->Open();
    plans->Hooks.OnDialog = [&](QDialog *d) {
        if (auto *p = qobject_cast<TfrmPaymentPlan *>(d)) {
            p->cbDocType->setCurrentIndex(p->cbDocType->findData(QStringLiteral("201")));
            p->cbBillGroup->setCurrentIndex(p->cbBillGroup->findData(QStringLiteral("1")));
            p->cbCurrency->setCurrentIndex(p->cbCurrency->findData(QStringLiteral("RUB")));
            p->cbPeriod->setCurrentIndex(p->cbPeriod->findData(QStringLiteral("MM")));
            p->rbNdsUsage1->setChecked(true);
            p->accept();
        }
    };
    plans->NewPlan(false);
    const std::string plan = Q("select payment_plan_id from payment_plans where contract_id = " + contract);
    ASSERT_NE(plan, "");

    Sql("call bvx_make_bill.make_bill(null, " + contract
        + ", null, 201, timestamp '2026-12-01', timestamp '2026-12-31', timestamp '2026-12-31', null)");
    EXPECT_EQ(Q("select string_agg(distinct e.name, ' | ' order by e.name) from doc_entries e join bills b on b.bill_id = e.bill_id "
                "where b.client_id = " + client + " and b.begin_date = '2026-12-01' and b.doc_type_id = 201"),
              "Абонентская плата по договору | Связь по договору");
    // The bills are of the contract's plan, VAT included in the charges.
    EXPECT_EQ(Q("select string_agg(distinct payment_plan_id || ':' || nds_usage, ' ') from bills "
                "where client_id = " + client + " and begin_date = '2026-12-01' and doc_type_id = 201"),
              plan + ":1");
    Sql("do $$ declare b bigint; begin for b in select bill_id from bills where client_id = " + client
        + " and begin_date = '2026-12-01' and doc_type_id = 201 loop call bvx_make_bill.delete_bill(b); end loop; end $$; "
          "delete from payment_plans where payment_plan_id = " + plan);

    // Moving the second line up swaps the orders; deleting both lines removes the group.
    list->Focus(list->Entries()[1].EntryTypeId);
    list->Move(true);
    EXPECT_EQ(list->Tree()->topLevelItem(0)->text(0), QStringLiteral("Связь по договору"));
    list->Tree()->setCurrentItem(list->Tree()->topLevelItem(0));
    list->DeleteCurrent();
    list->Tree()->setCurrentItem(list->Tree()->topLevelItem(0));
    list->DeleteCurrent();
    EXPECT_EQ(Q("select count(*) from doc_entry_groups where client_id = " + client + " and contract_id is null"), "0");
    EXPECT_EQ(f->DocEntryGroupID(), 0);
    EXPECT_FALSE(f->vstDocs->currentItem()->font(0).bold());
}

TEST_F(DocEntriesScreens, EntriesOfAnotherContractAreTransferredToOneWithout)
{
    const std::string source = Q("select contract_id from client_contracts where export_code = 'CNT-2001'");
    const std::string fee = Q("select bill_entry_type_id from bill_entry_types where name = 'Абонентская плата'");
    Sql("insert into doc_entry_groups (doc_type_id, client_id, contract_id) select 201, client_id, contract_id "
        "from client_contracts where contract_id = " + source + ";"
        "insert into doc_entry_types (doc_entry_group_id, entry_type_id, entry_type_name, sort_order) "
        "select doc_entry_group_id, " + fee + ", 'Абонентская плата по договору', 1 from doc_entry_groups where contract_id = " + source + ";"
        "insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) "
        "select doc_entry_group_id, " + fee + ", 201 from doc_entry_groups where contract_id = " + source);
    TframeDocEntries *f = OpenEntries("CNT-2002");
    ASSERT_TRUE(f->FocusDocType(201));
    ASSERT_TRUE(f->acTransferFrom->isEnabled());
    f->ChooseSourceContract = [&](qint64) { return std::stoll(source); };
    f->TransferFrom();
    ASSERT_TRUE(f->FocusDocType(201));
    ASSERT_EQ(f->frameDocEntryTypes1->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(f->frameDocEntryTypes1->Tree()->topLevelItem(0)->text(0), QStringLiteral("Абонентская плата по договору"));
    EXPECT_TRUE(f->vstTree->currentItem()->font(0).bold());
    EXPECT_FALSE(f->acTransferFrom->isEnabled()); // it has entries now
}

TEST_F(DocEntriesScreens, DocEntriesShot)
{
    TframeDocEntries *f = OpenEntries("CNT-2006");
    ASSERT_TRUE(f->FocusLevel(TDocEntries::lvClient, std::stoll(Q("select client_id from client_contracts where export_code = 'CNT-2006'"))));
    ASSERT_TRUE(f->FocusDocType(201));
    ASSERT_EQ(f->frameDocEntryTypes1->Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(f->frameDocEntryTypes1->Tree()->topLevelItem(0)->text(0), QStringLiteral("Абонентская плата за связь"));
    QApplication::processEvents();
    bvxtest::SaveShot(f, QStringLiteral("doc_entries"));
}

TEST_F(DocEntriesScreens, EntryEditorRulesAndShot)
{
    const QList<TDocEntries::TEntryType> types{{1, QStringLiteral("Абонентская плата"), QStringLiteral("мес."), QString()},
                                               {2, QStringLiteral("Услуги связи"), QString(), QString()},
                                               {3, QStringLiteral("Разовые услуги"), QString(), QString()}};
    TDocEntries::TEntry e;
    e.EntryTypeId = 1;
    e.RefName = QStringLiteral("Абонентская плата");
    // Another entry of the group uses type 2: it is not offered.
    TfrmDocEntry dlg(e, types, {1, 2}, {{1, QStringLiteral("Ежемесячные счета")}}, QString(), false);
    QList<qint64> offered;
    for (const auto &t : dlg.OfferedTypes())
        offered << t.Id;
    EXPECT_EQ(offered, (QList<qint64>{1, 3}));
    EXPECT_FALSE(dlg.ChooseType(2));
    // Without a default template: the own template switched on and left empty is refused.
    EXPECT_EQ(dlg.cbUseTemplate->text(), QStringLiteral("Использовать свой шаблон"));
    dlg.cbUseBillEntryName->setChecked(true);
    dlg.cbUseTemplate->setChecked(true);
    dlg.accept();
    EXPECT_EQ(dlg.Refusal(), QStringLiteral("Укажите \"Шаблон\""));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // The own name equal to the reference name is stored empty.
    dlg.cbUseTemplate->setChecked(false);
    dlg.edName->setPlainText(QStringLiteral("Абонентская плата"));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.Entry().OwnName.isEmpty());

    // With a default template the switch is on and fixed; keeping it stores nothing.
    TfrmDocEntry global(e, types, {1}, {}, QStringLiteral("%name% за %period%"), true);
    global.cbUseBillEntryName->setChecked(true);
    EXPECT_TRUE(global.cbUseTemplate->isChecked());
    EXPECT_FALSE(global.cbUseTemplate->isEnabled());
    EXPECT_EQ(global.edBeTemplate->toPlainText(), QStringLiteral("%name% за %period%"));
    global.accept();
    EXPECT_TRUE(global.Entry().BeTemplate.isEmpty());

    dlg.setWindowTitle(QStringLiteral("Статья \"Абонентская плата\""));
    dlg.cbSeparate->setChecked(true);
    dlg.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, QStringLiteral("doc_entry_editor"));
}

QSet<qint64> Marks(const TfrmDocEntryDetails &D)
{
    const QList<qint64> c = D.Checked();
    return QSet<qint64>(c.begin(), c.end());
}

// The service choice: "Выбор"/"Сброс" on the selected rows (else the focused one), Enter marks
// and steps down, the modes are locked while marks are unsaved, and the window refuses to close
// then; a group with one entry offers no move.
TEST_F(DocEntriesScreens, ServiceChoiceMarksRowsAndKeepsUnsavedMarksAndShot)
{
    const QList<TDocEntries::TServiceType> types{{11, 0, QStringLiteral("Абонентская плата"), QStringLiteral("Телефония"), QStringLiteral("Периодическая")},
                                                 {12, 0, QStringLiteral("Междугородная связь"), QStringLiteral("Телефония"), QStringLiteral("Повременная")},
                                                 {13, 0, QStringLiteral("Местная связь"), QStringLiteral("Телефония"), QStringLiteral("Повременная")},
                                                 {14, 5, QStringLiteral("Интернет"), QStringLiteral("Данные"), QStringLiteral("По объёму")}};
    TfrmDocEntryDetails dlg(types, 5, TfrmDocEntryDetails::fsInclude, {});
    dlg.Hooks.Message = [this](const QString &m) { messages << m; };
    dlg.setWindowTitle(QStringLiteral("Услуги по статье \"Связь\""));
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.Shown(), (QList<qint64>{11, 12, 13}));
    EXPECT_FALSE(dlg.tbTabs->isTabEnabled(2)); // no other entry to move to
    EXPECT_FALSE(dlg.acSave->isEnabled());

    dlg.Grid->selectAll();
    dlg.acCheck->trigger();
    EXPECT_EQ(Marks(dlg), (QSet<qint64>{11, 12, 13}));
    EXPECT_FALSE(dlg.tbTabs->isTabEnabled(1));
    EXPECT_TRUE(dlg.acSave->isEnabled());
    dlg.Grid->clearSelection();
    dlg.Grid->setCurrentItem(dlg.Grid->topLevelItem(1));
    dlg.acUncheck->trigger();
    EXPECT_EQ(Marks(dlg), (QSet<qint64>{11, 13}));
    // Enter on the second row marks it again and makes the third current.
    QTest::keyClick(dlg.Grid, Qt::Key_Return);
    EXPECT_EQ(dlg.Checked().size(), 3);
    EXPECT_EQ(dlg.Grid->currentItem(), dlg.Grid->topLevelItem(2));
    QTest::keyClick(dlg.Grid, Qt::Key_Return);
    EXPECT_EQ(Marks(dlg), (QSet<qint64>{11, 12}));
    bvxtest::SaveShot(&dlg, QStringLiteral("doc_entry_services"));

    // Unsaved marks: closing is refused; "Отменить" drops them and the window may close.
    dlg.reject();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Сохраните изменения!")});
    EXPECT_TRUE(dlg.isVisible());
    dlg.acCancel->trigger();
    EXPECT_TRUE(dlg.Checked().isEmpty());
    EXPECT_TRUE(dlg.tbTabs->isTabEnabled(1));
    dlg.reject();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// The ordering state: the level and the document are locked, the window does not close, and
// switching it off numbers the entries 1..n; a deleted line hands the focus to its neighbour.
TEST_F(DocEntriesScreens, OrderingStateLocksTheLevelAndRenumbersWhenSwitchedOff)
{
    const std::string group = Q("select g.doc_entry_group_id from doc_entry_groups g join clients c on c.client_id = g.client_id "
                                "where c.code = 'Школа № 1287' and g.contract_id is null and g.doc_type_id = 201");
    Sql("update doc_entry_types set sort_order = 0 where doc_entry_group_id = " + group);
    TframeDocEntries *f = OpenEntries("CNT-2006");
    ASSERT_TRUE(f->FocusLevel(TDocEntries::lvClient, std::stoll(Q("select client_id from client_contracts where export_code = 'CNT-2006'"))));
    ASSERT_TRUE(f->FocusDocType(201));
    TframeDocEntryTypes *list = f->frameDocEntryTypes1;
    ASSERT_EQ(list->Tree()->topLevelItemCount(), 2);
    list->Tree()->setCurrentItem(list->Tree()->topLevelItem(0));
    ASSERT_TRUE(list->acOrder->isEnabled());
    list->acOrder->trigger();
    EXPECT_TRUE(list->IsEdit());
    EXPECT_FALSE(f->vstTree->isEnabled());
    EXPECT_FALSE(f->vstDocs->isEnabled());
    EXPECT_THROW(f->Check(nullptr, mrCancel), EAbort);
    EXPECT_EQ(messages.value(0), QStringLiteral("Сохраните изменения!"));
    list->acOrder->trigger();
    EXPECT_FALSE(list->IsEdit());
    EXPECT_TRUE(f->vstTree->isEnabled());
    EXPECT_NO_THROW(f->Check(nullptr, mrCancel));
    EXPECT_EQ(Q("select string_agg(sort_order::text, ',' order by sort_order) from doc_entry_types where doc_entry_group_id = " + group),
              "1,2");

    // The renumbering is in the focused entry's change history, under the document and the level.
    list->Tree()->setCurrentItem(list->Tree()->topLevelItem(1));
    ASSERT_TRUE(list->acChangeInfo->isEnabled());
    QString header, history;
    list->Hooks.OnDialog = [&](QDialog *d) {
        auto *h = d->findChild<TframeChangeInfo *>();
        ASSERT_NE(h, nullptr);
        header = h->Header();
        h->Period()->SetPeriod(TDateTime(0), TDateTime(0));
        h->Open();
        h->Refresh();
        TbuDataContainer *c = h->Container();
        for (TbuRecord r : *c->Records())
            history += c->FieldByName(u"pre_value_out")->AsString(r) + QStringLiteral("->") + c->FieldByName(u"new_value")->AsString(r) + u' ';
        d->show();
        QApplication::processEvents();
        bvxtest::SaveShot(d, QStringLiteral("doc_entry_history"));
    };
    list->ShowChangeInfo();
    EXPECT_EQ(header, QStringLiteral("Документ: %1\nГруппа: %2\nСтатья: %3")
                          .arg(f->vstDocs->currentItem()->text(0), f->vstTree->currentItem()->text(0),
                               list->Tree()->topLevelItem(1)->text(0)));
    EXPECT_TRUE(history.contains(QStringLiteral("0->2"))) << history.toStdString();
    list->Hooks.OnDialog = nullptr;

    // A service deleted from the middle of its entry: the focus goes to the service above it.
    QTreeWidgetItem *entry = list->Tree()->topLevelItem(1);
    ASSERT_GE(entry->childCount(), 2);
    const QString above = entry->child(0)->text(0);
    const std::string entryType = entry->data(0, Qt::UserRole + 2).toString().toStdString();
    const std::string service = entry->child(1)->data(0, Qt::UserRole + 2).toString().toStdString();
    list->Tree()->setCurrentItem(entry->child(1));
    list->DeleteCurrent();
    ASSERT_NE(list->Tree()->currentItem(), nullptr);
    EXPECT_EQ(list->Tree()->currentItem()->text(0), above);
    Sql("insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values (" + group + ", "
        + entryType + ", " + service + ")");
}

TEST_F(DocEntriesScreens, PaymentPlansAllLinksDuplicatesAndShot)
{
    plans = std::make_unique<TframePaymentPlans>();
    plans->_SwitchToAll = true;
    QStringList told;
    plans->Hooks.Message = [&](const QString &m) { told << m; };
    plans->Init();
    plans->Open();
    plans->resize(1000, 420);
    plans->show();
    QApplication::processEvents();
    EXPECT_EQ(plans->cmbPPG->currentText(), QStringLiteral("( все )"));
    EXPECT_FALSE(plans->Grid->isColumnHidden(0));
    ASSERT_GE(plans->Grid->topLevelItemCount(), 2); // bands by link type
    EXPECT_EQ(plans->Grid->topLevelItem(0)->text(0), QStringLiteral("По умолчанию"));
    bvxtest::SaveShot(plans.get(), QStringLiteral("payment_plans"));
    // "Перейти к" names the focused plan's link and hands it to the program.
    int wentTo = -1;
    plans->OnGoTo = [&](int Level, const TPaymentPlans::TLink &L) { wentTo = L.ContractId > 0 ? Level : -2; };
    EXPECT_FALSE(plans->acGoTo->isEnabled()); // a default plan is focused
    QTreeWidgetItem *contractBand = plans->Grid->topLevelItem(plans->Grid->topLevelItemCount() - 1);
    ASSERT_GT(contractBand->childCount(), 0);
    plans->Grid->setCurrentItem(contractBand->child(0));
    EXPECT_EQ(plans->acGoTo->text(), QStringLiteral("Перейти к договору"));
    plans->acGoTo->trigger();
    EXPECT_EQ(wentTo, 2);
    plans->Grid->setCurrentItem(plans->Grid->topLevelItem(0)->child(0));

    // A copy of the focused plan with the same key: the database refuses it, the dialog stays.
    const std::string before = Q("select count(*) from payment_plans");
    ASSERT_GT(plans->CurrentId(), 0);
    bool shot = false;
    plans->Hooks.OnDialog = [&](QDialog *d) {
        if (auto *p = qobject_cast<TfrmPaymentPlan *>(d)) {
            p->accept();
            EXPECT_FALSE(p->Refusal().isEmpty());
            EXPECT_EQ(p->result(), QDialog::Rejected);
            if (!shot) {
                p->show();
                p->Pages->setCurrentIndex(0);
                QApplication::processEvents();
                bvxtest::SaveShot(p, QStringLiteral("payment_plan_editor"));
                shot = true;
            }
        }
    };
    plans->NewPlan(true);
    EXPECT_EQ(Q("select count(*) from payment_plans"), before);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.last().startsWith(QStringLiteral("Для указанных параметров"))) << told.last().toStdString();

    // Opened for a contract without plans: it is offered with 0, and a new plan is linked to it.
    plans->_SwitchToAll = false;
    plans->_ContractID = std::stoll(Q("select contract_id from client_contracts where export_code = 'CNT-2003'"));
    plans->LoadLinks();
    EXPECT_TRUE(plans->cmbPPG->currentText().endsWith(QStringLiteral(" (0)"))) << plans->cmbPPG->currentText().toStdString();
    plans->Hooks.OnDialog = [&](QDialog *d) {
        if (auto *p = qobject_cast<TfrmPaymentPlan *>(d)) {
            p->cbDocType->setCurrentIndex(p->cbDocType->findData(QStringLiteral("202")));
            p->cbBillGroup->setCurrentIndex(p->cbBillGroup->findData(QStringLiteral("2")));
            p->cbCurrency->setCurrentIndex(p->cbCurrency->findData(QStringLiteral("RUB")));
            p->cbPeriod->setCurrentIndex(p->cbPeriod->findData(QStringLiteral("MM")));
            p->accept();
        }
    };
    plans->NewPlan(false);
    EXPECT_EQ(Q("select count(*) from payment_plans p join client_contracts cc on cc.contract_id = p.contract_id "
                "where cc.export_code = 'CNT-2003'"),
              "1");
    EXPECT_TRUE(plans->cmbPPG->currentText().endsWith(QStringLiteral(" (1)")));

    // With "save_pages" on, an edited plan opens again on the page it was left on; a saved plan
    // has its change history page.
    ASSERT_NE(GlobalConfig(), nullptr);
    GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), true);
    QList<int> pages;
    plans->Hooks.OnDialog = [&](QDialog *d) {
        if (auto *p = qobject_cast<TfrmPaymentPlan *>(d)) {
            EXPECT_NE(p->HistoryFrame(), nullptr);
            EXPECT_EQ(p->Pages->tabText(p->Pages->count() - 1), QStringLiteral("Протокол"));
            pages << p->Pages->currentIndex();
            p->Pages->setCurrentIndex(1);
            p->reject();
        }
    };
    ASSERT_GT(plans->CurrentId(), 0);
    plans->EditPlan();
    plans->EditPlan();
    GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false);
    EXPECT_EQ(pages, (QList<int>{0, 1}));
}

} // namespace
