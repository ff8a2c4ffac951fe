// The reference of signature kinds from the signers window: a kind is added, renamed with its
// default post, refused without a name, and kept while signers carry it.
#include "billpacks/signers_window.h"

#include "client_objects_dm.h"

#include "message_boxes.h"
#include "private_home.h"
#include "staff_fixture.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Takes one signature kind, T1, through its whole life in the reference window, checking both the
// table on screen and the rows in the database. The editor dialog is replaced by a callback that
// returns a prepared answer, and message boxes are answered and recorded by the test helpers. The
// steps depend on each other: the kind added first is the one later changed, blocked from deletion
// by a signer, and finally deleted.
class SignCodes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        bvxtest::addSessionUserAsAdministrator(c.get());
        // Signers go before the kinds they carry, since a kind in use can't be deleted. This also
        // clears what an interrupted run left behind.
        bvxtest::exec(c.get(), "delete from signers where sign_code in ('T1', 'T2'); delete from sign_codes where sign_code in ('T1', 'T2')");
        objtest::StartDM();
        sink = std::make_unique<bvxtest::SinkGuard>(IDOK);
    }
    void TearDown() override
    {
        sink.reset();
        objtest::StopDM();
    }
    std::string Q(const std::string &S) { return bvxtest::scalar(c.get(), S); }
    // Finds the row by its code at each use, because a reload may move rows; -1 means the code is
    // not listed.
    int Row(TfrmSignCodes &D, const QString &ACode)
    {
        for (int i = 0; i < D.vstCodes->rowCount(); ++i)
            if (D.vstCodes->item(i, 0)->text() == ACode)
                return i;
        return -1;
    }
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<bvxtest::SinkGuard> sink;
};

} // namespace

TEST_F(SignCodes, AKindIsAddedChangedAndKeptWhileSignersCarryItShot)
{
    TfrmSignCodes d;
    // The spaces around T1 are deliberate: the queries below look for the bare code, so it must be
    // trimmed before it is stored.
    TSignersData::TChoice answer{QStringLiteral(" T1 "), QStringLiteral("Тест: директор"), QStringLiteral("Директор")};
    bool askedNew = false;
    // Captures the answer by reference, so assigning a new one later changes what the next click
    // receives. Returning true stands for OK in the editor.
    d.EditCode = [&](QWidget *, TSignersData::TChoice &ACode, bool AIsNew) {
        askedNew = AIsNew;
        ACode = answer;
        return true;
    };
    d.btnNew->click();
    EXPECT_TRUE(askedNew);
    EXPECT_EQ(Q("select name || '|' || def_stuff from sign_codes where sign_code = 'T1'"), "Тест: директор|Директор");
    // No Reload is called before this, so the window must refresh its own list after adding.
    ASSERT_GE(Row(d, QStringLiteral("T1")), 0) << "the new kind is listed";
    EXPECT_EQ(d.vstCodes->item(Row(d, QStringLiteral("T1")), 2)->text(), QStringLiteral("Директор"));
    d.show();
    bvxtest::SaveShot(&d, QStringLiteral("SignCodesShot"));

    // A change keeps the code, whatever the editor gives back; an empty post is stored as none.
    d.vstCodes->selectRow(Row(d, QStringLiteral("T1")));
    answer = {QStringLiteral("T2"), QStringLiteral("Тест: руководитель"), QStringLiteral(" ")};
    d.btnEdit->click();
    EXPECT_FALSE(askedNew);
    // Concatenation with a null gives null in SQL, so coalesce is needed to see the missing post
    // as a dash beside the name.
    EXPECT_EQ(Q("select name || '|' || coalesce(def_stuff, '-') from sign_codes where sign_code = 'T1'"), "Тест: руководитель|-");
    EXPECT_EQ(Q("select count(*) from sign_codes where sign_code = 'T2'"), "0");

    // Without a name nothing is written and the user is told.
    bvxtest::Boxes::seen.clear();
    answer = {QStringLiteral("T2"), QString(), QString()};
    d.btnNew->click();
    EXPECT_EQ(Q("select count(*) from sign_codes where sign_code = 'T2'"), "0");
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("Укажите код и наименование"))) << bvxtest::Boxes::seen.last().Text.toStdString();

    // A kind a signer carries stays.
    bvxtest::exec(c.get(), "delete from sign_docs where sign_doc_id = 9881; "
                           "insert into sign_docs (sign_doc_id, remark) values (9881, 'Тест типов'); "
                           "insert into signers (sign_doc_id, sign_code, begin_dt) values (9881, 'T1', timestamp '2026-01-01')");
    d.Reload();
    d.vstCodes->selectRow(Row(d, QStringLiteral("T1")));
    bvxtest::Boxes::seen.clear();
    // Says yes to the confirmation, so what keeps the kind is the signer and not a declined
    // question. The answer stays in force for the second deletion below.
    bvxtest::Boxes::answer = IDYES;
    d.btnDelete->click();
    EXPECT_EQ(Q("select count(*) from sign_codes where sign_code = 'T1'"), "1");
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("удалить нельзя")));
    // Only the signing document is deleted, and its signer is expected to go with it; the deletion
    // of T1 that follows succeeds only if no signer still carries it.
    bvxtest::exec(c.get(), "delete from sign_docs where sign_doc_id = 9881");
    d.Reload();
    d.vstCodes->selectRow(Row(d, QStringLiteral("T1")));
    d.btnDelete->click();
    EXPECT_EQ(Q("select count(*) from sign_codes where sign_code = 'T1'"), "0");
    // Again without a Reload: the deleted kind must leave the list by itself.
    EXPECT_EQ(Row(d, QStringLiteral("T1")), -1);
}
