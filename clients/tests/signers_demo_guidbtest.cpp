// The signing documents and their signers over the demo database, as the demo operator: signer
// actions need a signing document, replacing a signer from a date closes the old one the day
// before in the same unit, a copy takes the signers along. Shot of the window.
#include "data_module.h"

#include "billpacks/signers_window.h"
#include "parameters/classifiers.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTemporaryDir>

namespace {

using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Two sessions work side by side: su writes the starting rows and reads results, while dm is the
// operator's session that the data calls run on. Checks made through su therefore see only what
// the operator's session has committed.
class Signers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here leaves SetUp at once, and gtest still runs TearDown, which is why
        // dm is tested there before use.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // Comes before the first Sql, which runs on this connection. The starting rows are two
        // signers without an end date, DIR and ACC, both from 2025-01-01 and both tied to the same
        // person; with an empty personal table the join would give no signers at all.
        su = bvxtest::connectTestDb();
        // The tests of this process share its database: each starts from the demo's signing document.
        Sql("delete from sign_docs; "
            "insert into sign_docs (sign_doc_id, doc_type_id, remark, position) values (9801, 201, 'Счета всех клиентов', 1); "
            "insert into signers (sign_doc_id, sign_code, stuff, personal_id, sign_pers_id, \"right\", begin_dt, position) "
            "select 9801, v.code, v.stuff, p.personal_id, p.personal_id, v.ground, timestamp '2025-01-01', v.pos "
            "  from (values ('DIR', 'Генеральный директор', 'Устав', 1), ('ACC', 'Главный бухгалтер', 'Доверенность № 12', 2)) "
            "       v(code, stuff, ground, pos) "
            "  join lateral (select personal_id from personal order by personal_id limit 1) p on true");
        dm = std::make_unique<OperatorDM>();
        // The windows are built without arguments, so the global has to point at this test's
        // module before any of them is opened. The steps below build on each other: configuration,
        // connection object, dictionary, then the connect itself.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        // Message boxes go to the sink instead of the screen, where a modal box would hold up the
        // run. The list of seen boxes and the answer are static and outlive a test, so both are
        // set afresh.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = IDYES;
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        if (dm) {
            // A test that stops halfway can leave a transaction open; its locks could block the
            // next SetUp, which deletes the same rows through another connection.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    // Gives one value as text, so the checks below pack several columns into one string on the
    // server and compare once.
    std::string Q(const std::string &S) { return bvxtest::scalar(su.get(), S); }
    void Sql(const std::string &S) { bvxtest::exec(su.get(), S); }

    // Members are destroyed in reverse order, so the directory declared first is removed last,
    // after the connections are gone.
    QTemporaryDir home;
    bvxtest::PGconnPtr su;
    std::unique_ptr<OperatorDM> dm;
    TMessageBoxHandler oldHandler;
};

} // namespace

TEST_F(Signers, ReplacingFromADateClosesAnOpenSignerTheDayBeforeShot)
{
    // The day before 1 March shows whether the end date is real calendar arithmetic: 2028 is a
    // leap year and gives 29 February, 2027 gives the 28th.
    const struct
    {
        QDate From;
        const char *OldEnd;
    } cases[] = {{QDate(2028, 3, 1), "2028-02-29"}, {QDate(2027, 3, 1), "2027-02-28"}};
    for (const auto &c : cases) {
        // Undoes the previous pass: drops the replacement at position 3 and reopens the signers,
        // so that the second case again starts from two open ones.
        Sql("delete from signers where sign_doc_id = 9801 and position > 2; "
            "update signers set end_dt = null where sign_doc_id = 9801");
        TfrmSignDocs w;
        w.show();
        ASSERT_EQ(w.SignDocId(), 9801);
        ASSERT_EQ(w.vstSigners->rowCount(), 2);
        // Kept as text because it is pasted into the query after the replacement, when the code
        // DIR alone would no longer single out one row.
        const std::string old = Q("select signer_id from signers where sign_doc_id = 9801 and sign_code = 'DIR'");
        w.vstSigners->setCurrentCell(0, 0);
        ASSERT_EQ(std::to_string(w.SignerId()), old);
        // Called from within the click in place of the modal editor; returning true stands for OK.
        // The lambda returns a value, so only EXPECT fits in it: ASSERT needs a void function.
        w.ShowSignerEditor = [&](TfrmSigner &D) {
            EXPECT_EQ(D.cbStuff->currentText(), QStringLiteral("Генеральный директор"));
            D.edBegin->setDate(c.From);
            D.cbRight->setEditText(QStringLiteral("Приказ № 7"));
            // The starting signers hold positions 1 and 2, so 3 identifies the new row in the
            // query and in the cleanup of the next pass.
            D.edPosition->setValue(3);
            return true;
        };
        w.btnReplaceSigner->click();
        EXPECT_EQ(Q("select to_char(end_dt, 'YYYY-MM-DD') from signers where signer_id = " + old), c.OldEnd);
        EXPECT_EQ(Q("select to_char(begin_dt, 'YYYY-MM-DD') || ' ' || coalesce(end_dt::text, 'open') || ' ' || \"right\" "
                    "from signers where sign_doc_id = 9801 and position = 3"),
                  c.From.toString(Qt::ISODate).toStdString() + " open Приказ № 7");
        EXPECT_EQ(w.vstSigners->rowCount(), 3);
        if (c.From.year() == 2027) {
            // Lets pending layout and paint events run, so the shot shows the refreshed list.
            QApplication::processEvents();
            bvxtest::SaveShot(&w, QStringLiteral("billpacks_signers"));
        }
    }
}

TEST_F(Signers, AClosedSignerStaysAsItIsAndAReplacementBeforeTheStartIsRefused)
{
    Sql("update signers set end_dt = timestamp '2025-06-30' where sign_doc_id = 9801 and sign_code = 'ACC'");
    TfrmSignDocs w;
    // The row order is not taken for granted here; with two rows, 1 - acc is the other signer.
    const int acc = w.vstSigners->item(0, 0)->text() == QStringLiteral("Главный бухгалтер") ? 0 : 1;
    w.vstSigners->setCurrentCell(acc, 0);
    w.ShowSignerEditor = [](TfrmSigner &D) {
        D.edBegin->setDate(QDate(2025, 9, 1));
        return true;
    };
    w.btnReplaceSigner->click();
    // max skips the null end of the new row, so it shows the old signer's end. Had the replacement
    // from 2025-09-01 moved it, the result would be 2025-08-31.
    EXPECT_EQ(Q("select count(*) || ' ' || to_char(max(end_dt), 'YYYY-MM-DD') from signers where sign_doc_id = 9801 and sign_code = 'ACC'"),
              "2 2025-06-30");

    // An open signer cannot be replaced from its own start or earlier: nothing is written.
    w.vstSigners->setCurrentCell(1 - acc, 0);
    w.ShowSignerEditor = [](TfrmSigner &D) {
        D.edBegin->setDate(QDate(2024, 12, 1));
        return true;
    };
    // Drops boxes from the first replacement, so that the one counted below belongs to the
    // refusal.
    bvxtest::Boxes::seen.clear();
    w.btnReplaceSigner->click();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("01.01.2025")));
    // count(end_dt) counts only filled dates: "1 0" means still one row, and still open.
    EXPECT_EQ(Q("select count(*) || ' ' || count(end_dt) from signers where sign_doc_id = 9801 and sign_code = 'DIR'"),
              "1 0");
}

TEST_F(Signers, SignerActionsNeedASigningDocumentAndACopyTakesItsSigners)
{
    Sql("delete from sign_docs");
    {
        TfrmSignDocs w;
        EXPECT_EQ(w.vstDocs->rowCount(), 0);
        EXPECT_EQ(w.vstSigners->rowCount(), 0);
        // Copying is in the list too, as it also needs a current document.
        for (QPushButton *b : {w.btnNewSigner, w.btnReplaceSigner, w.btnEditSigner, w.btnDeleteSigner, w.btnCopyDoc})
            EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
        w.ShowDocEditor = [](TfrmSignDoc &D) {
            D.cbDocType->setCurrentIndex(D.cbDocType->findText(QStringLiteral("Счёт")));
            D.edRemark->setText(QStringLiteral("Счета"));
            return true;
        };
        w.btnNewDoc->click();
        ASSERT_EQ(w.vstDocs->rowCount(), 1);
        EXPECT_TRUE(w.btnNewSigner->isEnabled());
        w.ShowSignerEditor = [](TfrmSigner &D) {
            D.cbSignCode->setCurrentIndex(D.cbSignCode->findData(QStringLiteral("ACC")));
            D.edBegin->setDate(QDate(2026, 1, 1));
            return true;
        };
        w.btnNewSigner->click();
        EXPECT_EQ(w.vstSigners->rowCount(), 1);
        w.btnCopyDoc->click();
        ASSERT_EQ(w.vstDocs->rowCount(), 2);
        // The copy is inserted later and sorts second by id; each document is shown as its remark
        // and its number of signers.
        EXPECT_EQ(Q("select string_agg(d.remark || ':' || (select count(*) from signers s where s.sign_doc_id = d.sign_doc_id), "
                    "',' order by d.sign_doc_id) from sign_docs d"),
                  "Счета:1,Счета (копия):1");
        EXPECT_EQ(w.vstSigners->rowCount(), 1) << "the copy is current with its signer";
    }
}

TEST_F(Signers, KnownPostsAreTheDistinctValuesSortedAtMostTwentyThree)
{
    std::string values;
    // Inserted from 30 down to 1, so insertion order cannot pass for sorting; the leading zero
    // makes text order match number order.
    for (int i = 30; i >= 1; --i)
        values += std::string(values.empty() ? "" : ", ") + "(9801, 'DIR', 'Пост " + (i < 10 ? "0" : "") +
                  std::to_string(i) + "', timestamp '2020-01-01', " + std::to_string(100 + i) + ")";
    Sql("insert into signers (sign_doc_id, sign_code, stuff, begin_dt, position) values " + values +
        ", (9801, 'DIR', 'Пост 01', timestamp '2020-01-01', 200)");
    // With false the values come from stuff. Two starting posts and thirty new ones make 32
    // distinct values, cut to 23: indexes 0 and 1 are the starting posts, index 2 is 01 and index
    // 22 is 21. If the doubled 01 were kept, the last would be 20.
    const QStringList posts = TSignersData::KnownValues(dm->DBConnection(), false);
    ASSERT_EQ(posts.size(), 23);
    EXPECT_EQ(posts.first(), QStringLiteral("Генеральный директор"));
    EXPECT_EQ(posts[2], QStringLiteral("Пост 01"));
    EXPECT_EQ(posts.last(), QStringLiteral("Пост 21"));
}

TEST_F(Signers, ASigningDocumentKeepsItsClientContractOperatorRequisitesAndClassifiersShot)
{
    Sql("insert into companies (company_id, name) values (9850, 'Другой филиал подписей') on conflict do nothing; "
        "insert into company_info (company_info_id, company_id, code) values (9850, 9850, 'Реквизиты другого филиала'), "
        "(9851, null, 'Реквизиты без филиала') on conflict do nothing");
    // The owner of contract 2 is looked up, so client and contract are sure to match when saved.
    const std::string client = Q("select client_id from client_contracts where contract_id = 2");
    const std::string clientCode = Q("select code from clients where client_id = " + client);
    const QString contractName = QString::fromStdString(Q("select bvx_client_fmt.contract_name(2)"));
    {
        TfrmSignDocs w;
        ASSERT_EQ(w.vstDocs->rowCount(), 1);
        w.ShowDocEditor = [&](TfrmSignDoc &D) {
            EXPECT_FALSE(D.cbContract->isEnabled()) << "no contracts without a client";
            // Replaces the client picker and hands the choice back through the two references.
            D.ChooseClientOf = [&](QWidget *, qint64 &Id, QString &Name) {
                Id = std::stoll(client);
                Name = QString::fromStdString(clientCode);
                return true;
            };
            D.btnClient->click();
            EXPECT_EQ(D.edClient->text().toStdString(), clientCode);
            const int c = D.cbContract->findText(contractName);
            // findText gives -1 for a missing text, and the contract is not expected as the first
            // entry either.
            EXPECT_GT(c, 0) << "the client's contracts are offered";
            D.cbContract->setCurrentIndex(c);
            D.cbOper->setCurrentIndex(1);
            D.edDocNo->setValue(7);
            // Requisites follow the company: its own and those of no company, not another's.
            D.cbCompany->setCurrentIndex(D.cbCompany->findData(QStringLiteral("201")));
            QStringList infos;
            for (int i = 0; i < D.cbCompanyInfo->count(); ++i)
                infos << D.cbCompanyInfo->itemText(i);
            EXPECT_EQ(infos, (QStringList{QStringLiteral("( нет )"), QStringLiteral("Бровикс Телеком"),
                                          QStringLiteral("Реквизиты без филиала")}));
            D.cbCompanyInfo->setCurrentIndex(D.cbCompanyInfo->findData(QStringLiteral("201")));
            // The classifier page appears with the box, and its checks are stored with the document.
            EXPECT_TRUE(D.chkUseClassifier->isVisibleTo(&D));
            EXPECT_FALSE(D.ClassifierPageShown());
            D.chkUseClassifier->setChecked(true);
            EXPECT_TRUE(D.pcMain->isTabVisible(D.pcMain->indexOf(D.tsClassifier)));
            D.Classifier()->Frame()->CheckClassifier(39022);
            // The hook runs instead of the modal dialog, so the form has to be shown here before
            // it can be painted for the shot.
            D.show();
            QApplication::processEvents();
            bvxtest::SaveShot(&D, QStringLiteral("billpacks_sign_doc"));
            return true;
        };
        w.vstDocs->setCurrentCell(0, 0);
        w.btnEditDoc->click();
        // The streamed text is evaluated only on failure, so front() is never called on an empty
        // list.
        EXPECT_TRUE(bvxtest::Boxes::seen.empty()) << bvxtest::Boxes::seen.front().Text.toStdString();
    }
    // In SQL, joining with a null gives null, so a single field left unsaved spoils the whole
    // string.
    EXPECT_EQ(Q("select client_id || ':' || contract_id || ':' || (oper_code is not null) || ':' || doc_no || ':' || "
                "company_id || ':' || company_info_id || ':' || use_classifier from sign_docs where sign_doc_id = 9801"),
              client + ":2:true:7:201:201:1");
    EXPECT_EQ(Q("select string_agg(classifier_id::text, ',') from sign_doc_classifiers where sign_doc_id = 9801"), "39022");

    // Another client's contract is refused by the server, and nothing changes.
    TSignDoc d = TSignersData::SignDocs(dm->DBConnection()).value(0);
    // value(0) yields a default document when the list is empty; this check stops the test before
    // such a one is saved.
    ASSERT_EQ(d.ContractId, 2);
    d.ContractId = std::stoll(Q("select min(contract_id) from client_contracts where client_id <> " + client));
    // The remark changes along with the contract, so a partial write would show up in the last
    // check.
    d.Remark = QStringLiteral("чужой договор");
    EXPECT_THROW(TSignersData::SaveSignDoc(dm->DBConnection(), d), Exception);
    EXPECT_EQ(Q("select contract_id || ':' || remark from sign_docs where sign_doc_id = 9801"), "2:Счета всех клиентов");
}
