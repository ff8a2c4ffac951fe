// The document entries workspace and the payment plans over the demo database: an administrator
// opens the workspace for a contract, gives the client its own group with two lines (the type,
// then the service types of each), and the documents made for the client show them; the entry
// editor's template rule; the plans of all links grouped, a copy refused by the database with
// the dialog left open, a plan made under a chosen contract linked to it; the pictures.
#include "client_objects_dm.h"

#include "bills/doc_entries_frame.h"
#include "bills/payment_plans_frame.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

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
    std::unique_ptr<TframePaymentPlans2> plans;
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

    Sql("call bvx_make_bill.make_bill(null, " + Q("select contract_id from client_contracts where export_code = 'CNT-2001'")
        + ", null, 201, timestamp '2026-12-01', timestamp '2026-12-31', timestamp '2026-12-31', null)");
    EXPECT_EQ(Q("select string_agg(distinct e.name, ' | ' order by e.name) from doc_entries e join bills b on b.bill_id = e.bill_id "
                "where b.client_id = " + client + " and b.begin_date = '2026-12-01' and b.doc_type_id = 201"),
              "Абонентская плата по договору | Связь по договору");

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

TEST_F(DocEntriesScreens, PaymentPlansAllLinksDuplicatesAndShot)
{
    plans = std::make_unique<TframePaymentPlans2>();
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
}

} // namespace
