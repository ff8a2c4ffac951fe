// The numerators window and editor: the kinds apart, the choice of a number's source stored and
// shown again, a copy saved or cancelled, and pictures of both.
#include "bills/numerators.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bvxtest;

namespace {

// Shared by Sink and the tests: SetUp empties the list, so a test reads only its own messages.
// Checks on an accepted editor print it, since a refusal is explained only in a message.
QStringList Messages;
// Takes the place of the real message box: keeps the text and answers IDOK at once, so no test
// waits on a modal window. The same answer serves as the "yes" when DeleteNumerator asks for
// confirmation.
int Sink(TMessageBoxRequest &r)
{
    Messages << r.Text;
    return IDOK;
}

// The windows under test and Count work through db, while rows are seeded through connections of
// connectTestDb. What a test expects in the tables is therefore read back from the database, not
// from the state of an editor.
struct NumeratorsGui : ::testing::Test
{
    std::unique_ptr<TbvxOraConnection> db = makeConn();
    // The sink is swapped while the fixture object is built and put back in its destructor. As
    // gtest builds a new fixture for each test, the swap also covers SetUp and is undone even when
    // an ASSERT leaves the test body early.
    TMessageSink old = SetMessageSink(&Sink);
    ~NumeratorsGui() override { SetMessageSink(old); }
    void SetUp() override
    {
        Messages.clear();
        // Cleaning happens before a test, not after, so rows left by an interrupted run do no
        // harm. Numerators go first because they refer to the document types. Copies get an id
        // outside the test's control and are found by their name prefix instead. Each test then
        // starts with the same two rows, 9960 with counter 41 and 9961 with counter 7.
        exec(connectTestDb().get(), (
                         "delete from numerators where numerator_id between 9960 and 9969 or name like 'Копия: Тест%';"
                         "delete from doc_types where doc_type_id in (9960, 9961);"
                         "insert into doc_types (doc_type_id, name) values (9960, 'Счет теста'), (9961, 'Акт теста');"
                         "insert into numerators (numerator_id, obj_type, doc_type_id, prefix, last_value, name, mask) values "
                         "(9960, 2, 9960, '', 41, 'Тест: счета', 'СЧ-{#####}-{mm}'),"
                         "(9961, 2, 9961, '', 7, 'Тест: акты', '{#}/{mm}/{yy}')"));
    }
    // Compares the whole text of column 0 and returns the first match, or -1 when the name is not
    // listed; the tests use -1 as proof of absence. Every row must have an item in column 0, as it
    // is dereferenced unchecked.
    int Row(TfrmNumerators &w, const QString &AName)
    {
        for (int i = 0; i < w.Grid()->rowCount(); ++i)
            if (w.Grid()->item(i, 0)->text() == AName)
                return i;
        return -1;
    }
    // AWhere is pasted into the statement as it is, so it must be a complete SQL condition with
    // its own quotes. Conditions such as "is null" let a test tell an empty column from a stored
    // 0, which a loaded TNumerator may not show.
    qint64 Count(const QString &AWhere)
    {
        return db->Select(QStringLiteral("select count(*) from numerators where ") + AWhere, QVariantList{}).toLongLong();
    }
};

} // namespace

TEST_F(NumeratorsGui, NumeratorsShot)
{
    TfrmNumerators w(db.get(), TNumObjectType::numBill);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Нумераторы документов"));
    ASSERT_GE(Row(w, QStringLiteral("Тест: счета")), 0);
    // Column 2 shows the seeded last_value, 41; opening the list must not advance the counter.
    EXPECT_EQ(w.Grid()->item(Row(w, QStringLiteral("Тест: счета")), 2)->text(), QStringLiteral("41"));
    TfrmNumerators contracts(db.get(), TNumObjectType::numContract);
    // The seeded row has obj_type 2, which the numBill window lists; a contract numerator has
    // obj_type 1, as row 9963 further down.
    EXPECT_EQ(Row(contracts, QStringLiteral("Тест: счета")), -1) << "document numerators are not among the contracts'";
    SaveShot(&w, QStringLiteral("NumeratorsShot"));

    // The last argument is false for a numerator loaded from the database and true for a new one.
    // Row 9960 names neither a base document type nor a base numerator, and the editor shows that
    // as its own counter.
    TfrmNumerator editor(&w, db.get(), TNumeratorRoutines::Load(db.get(), 9960), false);
    editor.show();
    EXPECT_TRUE(editor.rbCounter->isChecked());
    SaveShot(&editor, QStringLiteral("NumeratorEditorShot"));
}

TEST_F(NumeratorsGui, TheSourceOfNumbersIsStoredAndShownAgain)
{
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9961), false);
        // setChecked works on a disabled button, while click() would do nothing. The choice can
        // thus be made here whatever "new_num_bill" holds, though the editor disables this button
        // unless the parameter allows it.
        editor.rbParentCounter->setChecked(true);
        editor.cbParentType->setCurrentIndex(0); // "< любой >"
        editor.accept();
        EXPECT_EQ(editor.result(), QDialog::Accepted) << Messages.join(u'|').toStdString();
    }
    // The source is encoded in the base columns: -1 in base_doc_type_id stands for the counter of
    // a parent of any type, and base_numerator_id stays empty.
    EXPECT_EQ(Count(QStringLiteral("numerator_id = 9961 and base_doc_type_id = -1 and base_numerator_id is null")), 1);
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9961), false);
        EXPECT_TRUE(editor.rbParentCounter->isChecked());
        EXPECT_EQ(editor.cbParentType->currentText(), QStringLiteral("< любой >"));
        editor.rbBase->setChecked(true);
        // Item 0 is the empty choice. Collect is called directly so that its refusal reaches the
        // test as an exception; the same editor can then be completed and accepted.
        editor.cbBaseNumerator->setCurrentIndex(0);
        EXPECT_THROW(editor.Collect(), EbvxException) << "a base numerator must be chosen";
        editor.cbBaseNumerator->setCurrentIndex(editor.cbBaseNumerator->findData(qint64(9960)));
        editor.accept();
    }
    TNumerator n = TNumeratorRoutines::Load(db.get(), 9961);
    EXPECT_EQ(n.Source(), TNumberSource::BaseNumerator);
    EXPECT_EQ(n.BaseNumeratorId, 9960);
    // The -1 stored by the first editor must be gone: a base numerator and a base document type
    // exclude each other, otherwise the source would be ambiguous on loading.
    EXPECT_FALSE(n.HasBaseDocType);
    // From here on only the object in memory changes and nothing is saved. The parent's number is
    // encoded as -2, next to -1 for the parent's counter; the child's number has a flag of its own
    // and clears the document type.
    n.SetSource(TNumberSource::ParentNumber, 0, 0);
    EXPECT_EQ(n.BaseDocTypeId, -2);
    n.SetSource(TNumberSource::ChildNumber, 0, 0);
    EXPECT_TRUE(n.UseChildNumber);
    EXPECT_FALSE(n.HasBaseDocType);
}

TEST_F(NumeratorsGui, ACancelledCopyLeavesNoRowAndASavedOneStays)
{
    TfrmNumerators w(db.get(), TNumObjectType::numBill);
    w.Grid()->selectRow(Row(w, QStringLiteral("Тест: счета")));
    // ExecEditor is a static hook called in place of the modal dialog. Returning false plays the
    // user's Cancel, after which no row may remain under the name a copy gets by default, "Копия:
    // " and the source's name.
    TfrmNumerators::ExecEditor = [](TfrmNumerator &) { return false; };
    EXPECT_FALSE(w.CopyNumerator());
    EXPECT_EQ(Count(QStringLiteral("name = 'Копия: Тест: счета'")), 0);
    // Plays a user who renames the copy and presses OK, without an event loop. The new name keeps
    // the prefix "Копия: Тест", by which SetUp finds and deletes the copy before the next test.
    TfrmNumerators::ExecEditor = [](TfrmNumerator &e) {
        e.edName->setText(QStringLiteral("Копия: Тест: новые счета"));
        e.accept();
        return e.result() == QDialog::Accepted;
    };
    // CopyNumerator works on the selected row, so the source is selected again after the cancelled
    // attempt.
    w.Grid()->selectRow(Row(w, QStringLiteral("Тест: счета")));
    EXPECT_TRUE(w.CopyNumerator());
    // The mask comes over from the source, but the copy must not be a default numerator.
    EXPECT_EQ(Count(QStringLiteral("name = 'Копия: Тест: новые счета' and is_default = 0 and mask = 'СЧ-{#####}-{mm}'")), 1);
    EXPECT_GE(Row(w, QStringLiteral("Копия: Тест: новые счета")), 0);
    // The hook outlives the test because it is static, so a modal call is put back for whatever
    // opens an editor later.
    TfrmNumerators::ExecEditor = [](TfrmNumerator &e) { return e.exec() == QDialog::Accepted; };
}

TEST_F(NumeratorsGui, OneWindowPerKind)
{
    TfrmNumerators *a = ShowNumerators(db.get(), TNumObjectType::numContract);
    // The second call for a kind must return the window already open, hence the comparison of
    // pointers; another kind gets its own window.
    EXPECT_EQ(ShowNumerators(db.get(), TNumObjectType::numContract), a);
    TfrmNumerators *b = ShowNumerators(db.get(), TNumObjectType::numBill);
    EXPECT_NE(a, b);
    // Both windows are closed while db, the connection they were opened on, still exists; the
    // fixture destroys it after the test.
    a->close();
    b->close();
}

// "Дополнительно": the company, the requisites (only those of the chosen company or of none, the
// list following a change of company), the client group, and the client and contract picked or
// cleared are stored and shown again.
TEST_F(NumeratorsGui, WhereTheNumeratorAppliesIsStoredAndShownAgain)
{
    // SetUp does not remove these rows, so "on conflict do nothing" lets them stay from an earlier
    // run. The three requisites cover the three cases of the filter: company 9960, company 9961
    // and no company.
    exec(connectTestDb().get(), (
                     "delete from numerators where numerator_id = 9962;"
                     "insert into companies (company_id, name) values (9960, 'Филиал А теста'), (9961, 'Филиал Б теста') "
                     "on conflict do nothing;"
                     "insert into company_info (company_info_id, company_id, code) values (9960, 9960, 'РЕКВ-А'), "
                     "(9961, 9961, 'РЕКВ-Б'), (9962, null, 'РЕКВ-ОБЩ') on conflict do nothing;"
                     "insert into client_groups (client_group_id, name) values (9960, 'Группа нумераторов') on conflict do nothing;"
                     "insert into clients (client_id, code, name) values (9960, 'NUM-9960', 'Клиент нумератора') on conflict do nothing;"
                     "insert into client_contracts (contract_id, client_id, ident, begin_dt) values "
                     "(9960, 9960, 'Д-НУМ', '2026-01-01') on conflict do nothing"));
    const auto items = [](QComboBox *c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    // The hook is static and its replacement refers to the local variable asked, so the original
    // is kept here and must be put back before the test returns.
    const auto keptPick = TfrmNumerator::PickClient;
    TfrmNumerator::TClientPick asked;
    TfrmNumerator::PickClient = [&](TfrmNumerator &, TfrmNumerator::TClientPick &APick) {
        // The request is copied before the answer is written over it, so asked holds what the
        // editor passed in. Returning true means that a client was picked.
        asked = APick;
        APick.ClientId = 9960;
        APick.ClientName = QStringLiteral("NUM-9960");
        APick.ContractId = 9960;
        APick.ContractName = QStringLiteral("Д-НУМ");
        return true;
    };
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9960), false);
        // The company is set before the requisites because the change refills their list; with
        // 9960 it must hold its own РЕКВ-А and the common РЕКВ-ОБЩ.
        editor.cbCompany->setCurrentIndex(editor.cbCompany->findData(qint64(9960)));
        const QStringList infos = items(editor.cbCompanyInfo);
        EXPECT_TRUE(infos.contains(QStringLiteral("РЕКВ-А")) && infos.contains(QStringLiteral("РЕКВ-ОБЩ")));
        EXPECT_FALSE(infos.contains(QStringLiteral("РЕКВ-Б"))) << "requisites of another company";
        editor.cbCompanyInfo->setCurrentIndex(editor.cbCompanyInfo->findText(QStringLiteral("РЕКВ-А")));
        editor.cbClientGroup->setCurrentIndex(editor.cbClientGroup->findData(qint64(9960)));
        editor.chUseDefaultCompany->setChecked(true);
        editor.btnPickClient->click();
        EXPECT_EQ(asked.Mode, 1) << "documents pick down to contracts";
        // The group chosen a few lines above, not yet saved, must already be passed to the client
        // choice.
        EXPECT_EQ(asked.ClientGroupId, 9960);
        EXPECT_EQ(editor.lbClient->text(), QStringLiteral("NUM-9960"));
        editor.accept();
        EXPECT_EQ(editor.result(), QDialog::Accepted) << Messages.join(u'\n').toStdString();
    }
    TNumerator n = TNumeratorRoutines::Load(db.get(), 9960);
    EXPECT_EQ(n.CompanyId, 9960);
    EXPECT_EQ(n.CompanyInfoId, 9960);
    EXPECT_EQ(n.ClientGroupId, 9960);
    EXPECT_TRUE(n.UseDefaultCompany);
    EXPECT_EQ(n.ClientId, 9960);
    EXPECT_EQ(n.ContractId, 9960);
    // Loading brings the names along with the ids, and the next editor shows them in its labels
    // without asking for a client again.
    EXPECT_EQ(n.ClientName, QStringLiteral("NUM-9960"));
    EXPECT_EQ(n.ContractName, QStringLiteral("Д-НУМ"));
    {
        TfrmNumerator editor(nullptr, db.get(), n, false);
        EXPECT_EQ(editor.cbCompanyInfo->currentText(), QStringLiteral("РЕКВ-А"));
        EXPECT_EQ(editor.lbContract->text(), QStringLiteral("Д-НУМ"));
        // Another company: its requisites replace the first one's, and the choice made no longer fits.
        editor.cbCompany->setCurrentIndex(editor.cbCompany->findData(qint64(9961)));
        EXPECT_TRUE(items(editor.cbCompanyInfo).contains(QStringLiteral("РЕКВ-Б")));
        // РЕКВ-А belongs to company 9960 and is not in the new list, so the choice falls back to
        // the empty item, whose data is 0. Keeping it would store requisites of a company other
        // than the chosen one.
        EXPECT_EQ(editor.cbCompanyInfo->currentData().toLongLong(), 0);
        editor.btnClearClient->click();
        EXPECT_TRUE(editor.lbClient->text().isEmpty() && editor.lbContract->text().isEmpty());
        editor.accept();
    }
    n = TNumeratorRoutines::Load(db.get(), 9960);
    EXPECT_EQ(n.CompanyId, 9961);
    // Dropped choices read back as 0, the value the numerator uses for "not set".
    EXPECT_EQ(n.CompanyInfoId, 0);
    EXPECT_EQ(n.ClientId, 0);
    EXPECT_EQ(n.ContractId, 0);
    {
        // This numerator is never accepted, so nothing is stored. Since asked still holds Mode 1
        // from the first editor, a 0 afterwards shows that the hook was called again with the
        // contract kind.
        TNumerator c;
        c.Kind = TNumObjectType::numContract;
        TfrmNumerator editor(nullptr, db.get(), c, true);
        editor.btnPickClient->click();
        EXPECT_EQ(asked.Mode, 0) << "contracts pick a client only";
        editor.pcPages->setCurrentIndex(1);
        editor.show();
        SaveShot(&editor, QStringLiteral("NumeratorEditorExtraShot"));
    }
    TfrmNumerator::PickClient = keptPick;
}

// Which documents or contracts a numerator serves (group, operator, subtype, activity, type),
// its uniqueness check, the parent's sort and the child flag are stored and shown again; the
// controls each kind has no use for are hidden or locked.
TEST_F(NumeratorsGui, TheSelectionOfANumeratorIsStoredAndShownAgain)
{
    exec(connectTestDb().get(), (
                     "delete from numerators where numerator_id = 9963;"
                     "insert into bill_groups (bill_group_id, name) values (9960, 'Группа счетов теста') on conflict do nothing;"
                     "insert into operators (oper_code, name) values ('T996', 'Оператор теста') on conflict do nothing;"
                     "insert into contract_activity_types (contract_activity_type_id, name) values (9960, 'Вид теста') "
                     "on conflict do nothing;"
                     "insert into contract_types (contract_type_id, name) values (9960, 'Тип теста') on conflict do nothing;"
                     "insert into numerators (numerator_id, obj_type, prefix, last_value, name, mask) values "
                     "(9963, 1, '', 3, 'Тест: договоры', 'СТ{####}/{yy}')"));
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9960), false);
        // The editor is never shown here, so isVisible would be false for every control; isHidden
        // tells only those hidden on purpose.
        EXPECT_TRUE(editor.chChild->isHidden()) << "documents have no child flag";
        EXPECT_TRUE(editor.cbObjectSubtype->isEnabled());
        editor.cbBillGroup->setCurrentIndex(editor.cbBillGroup->findData(qint64(9960)));
        editor.cbOper->setCurrentIndex(editor.cbOper->findData(QStringLiteral("T996")));
        editor.cbObjectSubtype->setCurrentIndex(editor.cbObjectSubtype->findText(QStringLiteral("Сторно (отмена)")));
        editor.cbCheckUnique->setCurrentIndex(editor.cbCheckUnique->findText(QStringLiteral("проверять в пределах года")));
        editor.rbParentNumber->setChecked(true);
        // setChecked sends no clicked signal, so the controls are brought in line by hand before
        // the sort is checked. Where the tests use click() they need no such call.
        editor.UpdateEnabling();
        EXPECT_TRUE(editor.cbBaseSort->isEnabled());
        editor.cbBaseSort->setCurrentIndex(editor.cbBaseSort->findText(QStringLiteral("Самый поздний")));
        editor.accept();
        EXPECT_EQ(editor.result(), QDialog::Accepted) << Messages.join(u'|').toStdString();
    }
    // The items were found by their texts, and this checks the codes behind them: storno is 1,
    // uniqueness within a year is 'Y', the latest parent is 2, and the parent's number is -2 as in
    // SetSource.
    EXPECT_EQ(Count(QStringLiteral("numerator_id = 9960 and bill_group_id = 9960 and oper_code = 'T996' and object_subtype = 1 "
                                   "and check_unique = 'Y' and base_doc_type_id = -2 and base_doc_sort_type = 2")),
              1);
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9960), false);
        EXPECT_EQ(editor.cbBillGroup->currentText(), QStringLiteral("Группа счетов теста"));
        EXPECT_EQ(editor.cbOper->currentText(), QStringLiteral("Оператор теста"));
        EXPECT_EQ(editor.cbObjectSubtype->currentText(), QStringLiteral("Сторно (отмена)"));
        EXPECT_EQ(editor.cbCheckUnique->currentText(), QStringLiteral("проверять в пределах года"));
        EXPECT_EQ(editor.cbBaseSort->currentText(), QStringLiteral("Самый поздний"));
        // Back to the own counter, "не проверять": both are stored as nothing.
        editor.rbCounter->click();
        editor.cbCheckUnique->setCurrentIndex(0);
        editor.accept();
    }
    // "Nothing" must be null in the table, not an empty string or 0; the earlier 'Y' and -2 have
    // to be overwritten.
    EXPECT_EQ(Count(QStringLiteral("numerator_id = 9960 and check_unique is null and base_doc_type_id is null")), 1);
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9963), false);
        EXPECT_FALSE(editor.chChild->isHidden());
        EXPECT_FALSE(editor.cbObjectSubtype->isEnabled()) << "contracts have no storno";
        EXPECT_GE(editor.cbMask->findText(QStringLiteral("{{#}/{mm}")), 0);
        editor.cbActivityType->setCurrentIndex(editor.cbActivityType->findData(qint64(9960)));
        editor.cbContractType->setCurrentIndex(editor.cbContractType->findData(qint64(9960)));
        editor.chChild->setChecked(true);
        editor.accept();
        EXPECT_EQ(editor.result(), QDialog::Accepted) << Messages.join(u'|').toStdString();
    }
    // A contract numerator fills the activity, the type and the child flag, while the columns that
    // belong to documents stay null.
    EXPECT_EQ(Count(QStringLiteral("numerator_id = 9963 and contract_activity_type_id = 9960 and contract_type_id = 9960 "
                                   "and is_child = 1 and doc_type_id is null and bill_group_id is null")),
              1);
    exec(connectTestDb().get(), "delete from numerators where numerator_id = 9963");
}

// The parent's counter is offered only where "new_num_bill" is 1; a base numerator's counter
// leaves nothing of this numerator's own counter to set.
TEST_F(NumeratorsGui, TheCounterControlsFollowTheChoice)
{
    auto admin = connectTestDb();
    // The parameter is one for the whole database and may already be there, so it is removed to
    // test the default. Every case below builds a new editor after changing it.
    exec(admin.get(), "delete from global_params where param_code = 'new_num_bill'");
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9961), false);
        EXPECT_FALSE(editor.rbParentCounter->isEnabled()) << "without the parameter, the default 0";
        EXPECT_TRUE(editor.edLastValue->isEnabled());
        editor.rbBase->click();
        editor.cbBaseNumerator->setCurrentIndex(editor.cbBaseNumerator->findData(qint64(9960)));
        // Numbers now come from the counter of 9960, so the last value, reset value and reset
        // period of 9961 would have no effect and are locked.
        EXPECT_FALSE(editor.edLastValue->isEnabled());
        EXPECT_FALSE(editor.edResetValue->isEnabled());
        EXPECT_FALSE(editor.cbResetPeriod->isEnabled());
        editor.rbCounter->click();
        EXPECT_EQ(editor.cbBaseNumerator->currentData().toLongLong(), 0) << "the counter's choice drops the base";
        EXPECT_TRUE(editor.edLastValue->isEnabled() && editor.edResetValue->isEnabled());
    }
    // "x" is not a number and "2" is neither 0 nor 1: the mere presence of the parameter, or a
    // value other than zero, must not enable the choice.
    for (const char *value : {"x", "2"}) {
        exec(admin.get(), QStringLiteral("delete from global_params where param_code = 'new_num_bill';"
                                         "insert into global_params (param_code, value) values ('new_num_bill', '%1')")
                              .arg(QLatin1String(value))
                              .toUtf8()
                              .constData());
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9961), false);
        EXPECT_FALSE(editor.rbParentCounter->isEnabled()) << value;
    }
    // The last pass of the loop left the row with "2", so an update is enough.
    exec(admin.get(), "update global_params set value = '1' where param_code = 'new_num_bill'");
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9961), false);
        EXPECT_TRUE(editor.rbParentCounter->isEnabled());
    }
    // SetUp does not touch global_params; a value left at 1 would change the editors of later
    // tests.
    exec(admin.get(), "delete from global_params where param_code = 'new_num_bill'");
}

// Delete asks first; confirmed, the numerator is gone from the database and the list.
TEST_F(NumeratorsGui, DeleteAsksAndRemoves)
{
    TfrmNumerators w(db.get(), TNumObjectType::numBill);
    w.Grid()->selectRow(Row(w, QStringLiteral("Тест: акты")));
    // Sink answers the question with IDOK, so the deletion goes through; the recorded message
    // proves that the question was asked.
    w.DeleteNumerator();
    ASSERT_FALSE(Messages.isEmpty());
    EXPECT_TRUE(Messages.last().contains(QStringLiteral("нумератор"))) << Messages.last().toStdString();
    EXPECT_EQ(Count(QStringLiteral("numerator_id = 9961")), 0);
    EXPECT_EQ(Row(w, QStringLiteral("Тест: акты")), -1);
}

// With "save_pages" on, an existing numerator opens on the page its editor was left on; a new
// one on the main page.
TEST_F(NumeratorsGui, TheEditorKeepsItsPageWhenPagesAreSaved)
{
    // Declared first so that the directory outlives the editors and the configuration, which is
    // freed at the end of the test. The private home has to be in force before the configuration
    // is created.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test"));
    GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), true);
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9960), false);
        EXPECT_EQ(editor.pcPages->currentIndex(), 0);
        editor.pcPages->setCurrentIndex(1);
        // The editor is left by Cancel: the page is remembered even when the changes are not
        // saved.
        editor.reject();
    }
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9960), false);
        EXPECT_EQ(editor.pcPages->currentIndex(), 1);
        editor.reject();
    }
    {
        TNumerator n;
        TfrmNumerator editor(nullptr, db.get(), n, true);
        // Page 1 is still remembered from the existing numerator, but a new one must not take it
        // over.
        EXPECT_EQ(editor.pcPages->currentIndex(), 0) << "a new numerator";
    }
    GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false);
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9960), false);
        // The last existing numerator was left on page 1, so a 0 here shows that the remembered
        // page is ignored once the setting is off.
        EXPECT_EQ(editor.pcPages->currentIndex(), 0) << "pages not saved";
    }
    FreeGlobalConfig();
}
