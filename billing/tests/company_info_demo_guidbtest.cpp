// The company's branches from bxBilling over the demo, logged in as the demo operator: the list
// from "Информация о компании...", the card's pages (custom parameters, addresses and the seal,
// attachments), what OK writes in one unit and what Cancel leaves, and one default branch per
// company.
#include "data_module.h"
#include "main_window.h"

#include "dbtools/company_infos_frame.h"
#include "parameters/entity_params.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// The fixture works over two database connections. The data module opens its own for the program,
// while c prepares rows and reads results directly, so a check through q() proves that the card's
// values were really committed and not merely shown. The data module and the main window are built
// anew for each test.
class CompanyInfoWindow : public ::testing::Test
{
protected:
    // The order matters here: settings folder, test rows, data module, login, global caches, main
    // window. An ASSERT that fails in SetUp skips the test body, but TearDown still runs, which is
    // why TearDown has to cope with a missing data module.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The statements below first delete CI_BANK and its category, so a run that was broken off
        // does not get in the way, then insert the category and after it the type, which looks its
        // category id up by the code CINFO. Both addresses of branch 201 are set to null, so the
        // tests can read 'none' as "not written".
        c = bvxtest::connectTestDb();
        // A required custom parameter of the branches.
        bvxtest::exec(c.get(),
                      "insert into category_types (category_type, name) values ('I', 'Филиал') on conflict do nothing;"
                      "insert into category_type_tables values ('I', 'company_info_params') on conflict do nothing;"
                      "delete from company_info_params where param_code = 'CI_BANK';"
                      "delete from parameter_types where param_code = 'CI_BANK';"
                      "delete from parameter_categories where code = 'CINFO';"
                      "insert into parameter_categories (category_type, name, code) values ('I', 'Реквизиты', 'CINFO');"
                      "insert into parameter_types (param_code, param_category_id, name, value_type, required)"
                      " select 'CI_BANK', param_category_id, 'Банк', 'C', 1 from parameter_categories where code = 'CINFO';"
                      "update company_info set name = coalesce(name, code), address_str = null, address_postal_str = null,"
                      " ceo_id = coalesce(ceo_id, (select personal_id from personal where upper(user_login) = 'PETROV')),"
                      " accountant_id = coalesce(accountant_id, (select personal_id from personal where upper(user_login) = 'PETROV'))"
                      " where company_info_id = 201;");
        RegisterBillingClasses();
        dm = std::make_unique<OperatorDM>();
        // DM is the plain global pointer through which the program reaches its data module. The
        // ownership stays with dm, so DM is usable only until TearDown resets dm.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // Both resets are static calls on state that outlives one fixture. They come after the
        // login and before the main window, so the window does not start with values kept from an
        // earlier test.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->show();
        // AddressEditor() returns a reference to a hook shared by all cards. The old value is kept
        // for TearDown, because the lambda set next captures this fixture and must not be called
        // after it is gone.
        oldEditor = TfrmCompanyInfo::AddressEditor();
        // Stands in for the address dialog. It notes the target even when it goes on to report a
        // cancel, so targets counts every opening of the dialog, not just the accepted ones.
        TfrmCompanyInfo::AddressEditor() = [this](QWidget *, QString &AAddress, const QString &ATarget) {
            targets << ATarget;
            // An empty nextAddress plays the Cancel button: false is returned and AAddress is left
            // untouched.
            if (nextAddress.isEmpty())
                return false;
            AAddress = nextAddress;
            return true;
        };
    }
    // Takes things down against the order of SetUp: the hook, the windows, the data module, the
    // configuration and last the rows. The windows work over the data module's connection, so they
    // have to go before it.
    void TearDown() override
    {
        TfrmCompanyInfo::AddressEditor() = oldEditor;
        // The list of branches is a top-level window of its own, so it is looked up among the
        // application's windows and closed before the main window is destroyed.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TframeCompanyInfos *>(w))
                w->close();
        QApplication::processEvents();
        window.reset();
        // dm is null when SetUp stopped before creating it, for example when the temporary folder
        // could not be made.
        if (dm) {
            // A test that failed halfway may leave a unit of work open. It is rolled back first,
            // since its row locks could hold up the deletes that follow over the other connection.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
        // Rows that refer to others go first: the file links and parameter values, then the
        // parameter type, then the test branches, and then company 9431 they belong to. The last
        // statement gives branch 201 its default mark back.
        bvxtest::exec(c.get(), "delete from company_info_files where company_info_id = 201;"
                               "delete from company_info_params where param_code = 'CI_BANK';"
                               "delete from parameter_types where param_code = 'CI_BANK';"
                               "delete from company_info where code like 'bil_br%';"
                               "delete from companies where company_id = 9431;"
                               "update company_info set is_default = 1 where company_info_id = 201;");
    }
    // Returns the first value as text, so numbers are compared as strings such as "0" and "2".
    std::string q(const std::string &sql) { return scalar(c.get(), sql); }
    // Reads the branches again on each call, so a card opened after a save starts from the stored
    // values. ASSERT cannot be used in a function that returns a value, so a missing branch is
    // recorded as a failure and an empty record is returned.
    TCompanyInfo Demo()
    {
        for (const TCompanyInfo &i : TCompanyInfos::All(DM->DBConnection()))
            if (i.Id == 201)
                return i;
        ADD_FAILURE() << "the demo branch 201";
        return {};
    }
    // The file is closed when f goes out of scope on return, so the caller gets the path of a
    // completely written file. A repeated name overwrites the earlier file.
    QString TempFile(const char *AName, const QByteArray &AData)
    {
        const QString path = dir.filePath(QString::fromUtf8(AName));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AData);
        return path;
    }
    // Gives an empty string when no box has appeared, so it can be used in a failure message
    // without a check.
    std::string lastBox() const
    {
        return bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen.last().Text.toStdString();
    }

    QTemporaryDir home, dir;
    bvxtest::PGconnPtr c;
    // Declared before window, so that even without TearDown the members' reverse destruction would
    // remove the window before the data module it uses.
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    std::function<bool(QWidget *, QString &, const QString &)> oldEditor;
    QString nextAddress;
    QStringList targets;
};

} // namespace

TEST_F(CompanyInfoWindow, TheMenuOpensTheBranchesAndTheCardShowsItsPagesShot)
{
    ASSERT_TRUE(window->acCompanyInfo->isEnabled());
    window->acCompanyInfo->trigger();
    QApplication::processEvents();
    TframeCompanyInfos *list = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *l = qobject_cast<TframeCompanyInfos *>(w))
            list = l;
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->GoTo(201));
    // The action is triggered a second time with the list already open. The direct call after it
    // must return the same pointer, which shows that the open list is reused.
    window->acCompanyInfo->trigger();
    EXPECT_EQ(TframeCompanyInfos::ShowCompanyInfos(DM->DBConnection(), window.get()), list) << "one list only";
    list->resize(900, 300);
    bvxtest::SaveShot(list, QStringLiteral("billing_company_infos"));

    TfrmCompanyInfo card(DM->DBConnection(), *list->Current(), nullptr);
    // Pages that do not apply are hidden and not removed, so the tab's visibility is asked. A page
    // that is not in the control gives index -1, which counts as not visible.
    const auto visible = [&](QWidget *APage) { return card.PageControl->isTabVisible(card.PageControl->indexOf(APage)); };
    EXPECT_TRUE(visible(card.tsMain));
    EXPECT_TRUE(visible(card.tsEntityParams)) << "the branches have a parameter";
    ASSERT_TRUE(card.EntityParams());
    EXPECT_TRUE(visible(card.tsAddresses));
    EXPECT_TRUE(visible(card.tsFiles));
    EXPECT_TRUE(card.btnLoadSeal->isEnabled());
    card.show();
    bvxtest::SaveShot(&card, QStringLiteral("billing_company_info_card"));
    nextAddress = QStringLiteral("4351");
    card.btnEditAddress->click();
    card.PageControl->setCurrentWidget(card.tsAddresses);
    bvxtest::SaveShot(&card, QStringLiteral("billing_company_info_addresses"));
    card.AddFile(TempFile("устав.pdf", QByteArray(3000, 'a')));
    card.PageControl->setCurrentWidget(card.tsFiles);
    bvxtest::SaveShot(&card, QStringLiteral("billing_company_info_files"));
    card.PageControl->setCurrentWidget(card.tsEntityParams);
    bvxtest::SaveShot(&card, QStringLiteral("billing_company_info_params"));
    // Leaves by Cancel, so the address and the attachment added for the shots are not stored for
    // branch 201.
    card.reject();

    // A new branch: no attachments and no seal until it is stored.
    TfrmCompanyInfo fresh(DM->DBConnection(), TCompanyInfo(), nullptr);
    EXPECT_FALSE(fresh.PageControl->isTabVisible(fresh.PageControl->indexOf(fresh.tsFiles)));
    EXPECT_FALSE(fresh.btnLoadSeal->isEnabled());
    EXPECT_FALSE(fresh.btnClearSeal->isEnabled());
    EXPECT_TRUE(fresh.mmAddress->isReadOnly());
}

TEST_F(CompanyInfoWindow, OkWritesAddressesFilesAndParametersTogetherAndCancelWritesNothing)
{
    bvxtest::SinkGuard sink(IDOK);
    TbuDBConnection *db = DM->DBConnection();
    const std::string links = "select count(*) from company_info_files where company_info_id = 201";
    const std::string fileCount = "select count(*) from files";
    // The files table may already hold rows, so the later check compares with this count and not
    // with zero. It would also reveal a file stored without a link, which the links query cannot
    // see.
    const std::string filesBefore = q(fileCount);
    // Stored addresses of the demo: a house on Tverskaya.
    const QString address = QStringLiteral("4351");
    const QString postal = QStringLiteral("4351");

    // Cancel: the address, the file and the parameter stay unwritten.
    {
        TfrmCompanyInfo card(db, Demo(), nullptr);
        nextAddress = address;
        card.btnEditAddress->click();
        EXPECT_FALSE(card.mmAddress->toPlainText().isEmpty());
        EXPECT_TRUE(card.AddFile(TempFile("a.txt", "first")));
        EXPECT_TRUE(TEntityParamsEditor::SetParamValue(card.EntityParams(), QStringLiteral("CI_BANK"), QStringLiteral("ПАО Банк")));
        card.reject();
    }
    EXPECT_EQ(q(links), "0");
    EXPECT_EQ(q(fileCount), filesBefore);
    EXPECT_EQ(q("select coalesce(address_str, 'none') from company_info where company_info_id = 201"), "none");

    // The required parameter left empty fails OK: the card stays open, nothing written.
    targets.clear();
    // This one card goes through a refused OK and then a successful one. What was entered before
    // the refusal must survive it, because nothing but the missing parameter is added before the
    // second OK.
    TfrmCompanyInfo card(db, Demo(), nullptr);
    nextAddress = address;
    card.btnEditAddress->click();
    nextAddress = postal;
    card.btnEditPostalAddress->click();
    EXPECT_EQ(targets, QStringList({QStringLiteral("company_info.address_str"), QStringLiteral("company_info.address_postal_str")}));
    // A cancelled address dialog keeps the address.
    nextAddress.clear();
    card.btnEditPostalAddress->click();
    EXPECT_TRUE(card.btnDeletePostalAddress->isEnabled());
    ASSERT_TRUE(card.AddFile(TempFile("a.txt", "first")));
    ASSERT_TRUE(card.AddFile(TempFile("b.txt", "second")));
    card.accept();
    // A dialog's result changes to Accepted only when it really closes with OK, so an accept()
    // that stops at the check leaves it different.
    EXPECT_NE(card.result(), QDialog::Accepted);
    EXPECT_NE(lastBox().find("Банк"), std::string::npos) << lastBox();
    EXPECT_EQ(q(links), "0");
    EXPECT_EQ(q("select coalesce(address_str, 'none') from company_info where company_info_id = 201"), "none");

    ASSERT_TRUE(TEntityParamsEditor::SetParamValue(card.EntityParams(), QStringLiteral("CI_BANK"), QStringLiteral("ПАО Банк")));
    card.accept();
    ASSERT_EQ(card.result(), QDialog::Accepted) << lastBox();
    // Both columns hold the value returned by the address hook. The postal one also proves that
    // the cancelled second dialog did not clear it.
    EXPECT_EQ(q("select address_str || ' | ' || address_postal_str from company_info where company_info_id = 201"),
              (address + QStringLiteral(" | ") + postal).toStdString());
    // The contents are joined in file name order, which makes the result one fixed string, and the
    // raw bytes are decoded as UTF-8 for the comparison.
    EXPECT_EQ(q("select string_agg(f.file_name || '=' || convert_from(f.rawdata, 'UTF8'), ',' order by f.file_name)"
                " from files f join company_info_files l using (file_id) where l.company_info_id = 201"),
              "a.txt=first,b.txt=second");
    EXPECT_EQ(q("select value from company_info_params where company_info_id = 201 and param_code = 'CI_BANK'"), "ПАО Банк");

    // Stored files come back; one saved to disk, one deleted and the other address removed with OK.
    const std::string bFile = q("select f.file_id from files f join company_info_files l using (file_id)"
                                " where l.company_info_id = 201 and f.file_name = 'b.txt'");
    {
        TfrmCompanyInfo again(db, Demo(), nullptr);
        ASSERT_EQ(again.lstFiles->topLevelItemCount(), 2);
        // The column stores 4351, but the card shows the address as readable text, so the street
        // name is looked for and not the stored value.
        EXPECT_TRUE(again.mmPostalAddress->toPlainText().contains(QStringLiteral("Тверская")))
            << again.mmPostalAddress->toPlainText().toStdString();
        // The second row is expected to be b.txt. Saving it and reading back "second" confirms
        // that the right file is about to be removed.
        again.lstFiles->setCurrentItem(again.lstFiles->topLevelItem(1));
        const QString out = dir.filePath(QStringLiteral("out.txt"));
        ASSERT_TRUE(again.SaveCurrentFileAs(out));
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("second"));
        again.RemoveCurrentFile();
        EXPECT_EQ(again.lstFiles->topLevelItemCount(), 1);
        EXPECT_EQ(q(links), "2") << "removed only with OK";
        again.btnDeletePostalAddress->click();
        EXPECT_TRUE(again.mmPostalAddress->toPlainText().isEmpty());
        again.accept();
        ASSERT_EQ(again.result(), QDialog::Accepted) << lastBox();
    }
    EXPECT_EQ(q(links), "1");
    EXPECT_EQ(q("select count(*) from files where file_id = " + bFile), "0") << "the file goes with its last link";
    EXPECT_EQ(q("select coalesce(address_postal_str, 'none') from company_info where company_info_id = 201"), "none");
}

TEST_F(CompanyInfoWindow, EachCompanyKeepsItsOwnDefaultBranch)
{
    TbuDBConnection *db = DM->DBConnection();
    bvxtest::exec(c.get(), "insert into companies (company_id, name) values (9431, 'ООО «Восток»') on conflict do nothing");
    const qint64 petrov = std::stoll(q("select personal_id from personal where upper(user_login) = 'PETROV'"));
    // Saves a branch directly, without the card, and returns its id. The required parameter is not
    // asked for on this path, unlike in the card below.
    const auto branch = [&](const char *ACode, qint64 ACompany, bool ADefault) {
        TCompanyInfo b;
        b.Code = QString::fromLatin1(ACode);
        b.Name = b.Code;
        b.CeoId = b.AccountantId = petrov;
        b.CompanyId = ACompany;
        b.IsDefault = ADefault;
        return TCompanyInfos::Save(db, b);
    };
    const std::string defaults = "select string_agg(code, ',' order by code) from company_info where is_default = 1";
    // A new default of another company leaves the demo company's default alone.
    const qint64 first = branch("bil_br1", 9431, true);
    EXPECT_EQ(q(defaults), "bil_br1,Бровикс Телеком");
    // A second default of the same company, new or edited, takes the mark from the first.
    const qint64 second = branch("bil_br2", 9431, true);
    EXPECT_EQ(q(defaults), "bil_br2,Бровикс Телеком");
    {
        // The record is read again by id because saving the second branch has taken the mark from
        // the first one in the database. Ticking the box is therefore a real change, which
        // BecameDefault() must report.
        TCompanyInfo b;
        for (const TCompanyInfo &i : TCompanyInfos::All(db))
            if (i.Id == first)
                b = i;
        TfrmCompanyInfo card(db, b, nullptr);
        card.chkDefault->setChecked(true);
        // CI_BANK is required for every branch, so without a value OK would be refused as in the
        // previous test.
        EXPECT_TRUE(TEntityParamsEditor::SetParamValue(card.EntityParams(), QStringLiteral("CI_BANK"), QStringLiteral("Банк")));
        bvxtest::SinkGuard sink(IDOK);
        card.accept();
        ASSERT_EQ(card.result(), QDialog::Accepted) << lastBox();
        EXPECT_TRUE(card.BecameDefault());
    }
    EXPECT_EQ(q(defaults), "bil_br1,Бровикс Телеком");
    EXPECT_EQ(q("select is_default from company_info where company_info_id = " + std::to_string(second)), "0");
    // The database refuses two defaults of one company, whoever writes them.
    EXPECT_THROW(bvxtest::exec(c.get(), "update company_info set is_default = 1 where company_info_id = " + std::to_string(second)),
                 std::runtime_error);
}
