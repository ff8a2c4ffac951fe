// The numerators window and editor: the kinds apart, the choice of a number's source stored and
// shown again, a copy saved or cancelled, and pictures of both.
#include "bills/numerators.h"

#include "base/message_sink.h"
#include "shots.h"
#include "test_connection.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace bvxtest;

namespace {

QStringList Messages;
int Sink(TMessageBoxRequest &r)
{
    Messages << r.Text;
    return IDOK;
}

struct NumeratorsGui : ::testing::Test
{
    std::unique_ptr<TbvxOraConnection> db = makeConn();
    TMessageSink old = SetMessageSink(&Sink);
    ~NumeratorsGui() override { SetMessageSink(old); }
    void SetUp() override
    {
        Messages.clear();
        exec(connectTestDb().get(), (
                         "delete from numerators where numerator_id between 9960 and 9969 or name like 'Копия: Тест%';"
                         "delete from doc_types where doc_type_id in (9960, 9961);"
                         "insert into doc_types (doc_type_id, name) values (9960, 'Счет теста'), (9961, 'Акт теста');"
                         "insert into numerators (numerator_id, obj_type, doc_type_id, prefix, last_value, name, mask) values "
                         "(9960, 2, 9960, '', 41, 'Тест: счета', 'СЧ-{#####}-{mm}'),"
                         "(9961, 2, 9961, '', 7, 'Тест: акты', '{#}/{mm}/{yy}')"));
    }
    int Row(TfrmNumerators &w, const QString &AName)
    {
        for (int i = 0; i < w.Grid()->rowCount(); ++i)
            if (w.Grid()->item(i, 0)->text() == AName)
                return i;
        return -1;
    }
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
    EXPECT_EQ(w.Grid()->item(Row(w, QStringLiteral("Тест: счета")), 2)->text(), QStringLiteral("41"));
    TfrmNumerators contracts(db.get(), TNumObjectType::numContract);
    EXPECT_EQ(Row(contracts, QStringLiteral("Тест: счета")), -1) << "document numerators are not among the contracts'";
    SaveShot(&w, QStringLiteral("NumeratorsShot"));

    TfrmNumerator editor(&w, db.get(), TNumeratorRoutines::Load(db.get(), 9960), false);
    editor.show();
    EXPECT_TRUE(editor.rbCounter->isChecked());
    SaveShot(&editor, QStringLiteral("NumeratorEditorShot"));
}

TEST_F(NumeratorsGui, TheSourceOfNumbersIsStoredAndShownAgain)
{
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9961), false);
        editor.rbParentCounter->setChecked(true);
        editor.cbParentType->setCurrentIndex(0); // "< любой >"
        editor.accept();
        EXPECT_EQ(editor.result(), QDialog::Accepted) << Messages.join(u'|').toStdString();
    }
    EXPECT_EQ(Count(QStringLiteral("numerator_id = 9961 and base_doc_type_id = -1 and base_numerator_id is null")), 1);
    {
        TfrmNumerator editor(nullptr, db.get(), TNumeratorRoutines::Load(db.get(), 9961), false);
        EXPECT_TRUE(editor.rbParentCounter->isChecked());
        EXPECT_EQ(editor.cbParentType->currentText(), QStringLiteral("< любой >"));
        editor.rbBase->setChecked(true);
        editor.cbBaseNumerator->setCurrentIndex(0);
        EXPECT_THROW(editor.Collect(), EbvxException) << "a base numerator must be chosen";
        editor.cbBaseNumerator->setCurrentIndex(editor.cbBaseNumerator->findData(qint64(9960)));
        editor.accept();
    }
    TNumerator n = TNumeratorRoutines::Load(db.get(), 9961);
    EXPECT_EQ(n.Source(), TNumberSource::BaseNumerator);
    EXPECT_EQ(n.BaseNumeratorId, 9960);
    EXPECT_FALSE(n.HasBaseDocType);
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
    TfrmNumerators::ExecEditor = [](TfrmNumerator &) { return false; };
    EXPECT_FALSE(w.CopyNumerator());
    EXPECT_EQ(Count(QStringLiteral("name = 'Копия: Тест: счета'")), 0);
    TfrmNumerators::ExecEditor = [](TfrmNumerator &e) {
        e.edName->setText(QStringLiteral("Копия: Тест: новые счета"));
        e.accept();
        return e.result() == QDialog::Accepted;
    };
    w.Grid()->selectRow(Row(w, QStringLiteral("Тест: счета")));
    EXPECT_TRUE(w.CopyNumerator());
    EXPECT_EQ(Count(QStringLiteral("name = 'Копия: Тест: новые счета' and is_default = 0 and mask = 'СЧ-{#####}-{mm}'")), 1);
    EXPECT_GE(Row(w, QStringLiteral("Копия: Тест: новые счета")), 0);
    TfrmNumerators::ExecEditor = [](TfrmNumerator &e) { return e.exec() == QDialog::Accepted; };
}

TEST_F(NumeratorsGui, OneWindowPerKind)
{
    TfrmNumerators *a = ShowNumerators(db.get(), TNumObjectType::numContract);
    EXPECT_EQ(ShowNumerators(db.get(), TNumObjectType::numContract), a);
    TfrmNumerators *b = ShowNumerators(db.get(), TNumObjectType::numBill);
    EXPECT_NE(a, b);
    a->close();
    b->close();
}
