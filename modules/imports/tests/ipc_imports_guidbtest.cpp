// The window of Internet-code files with a processed file and its lines, and the file card: the
// parent's path, a new node saved on OK, OK disabled once the file is processed; shots.
#include "imports/ipc_imports_screens.h"
#include "zones/zpc_man.h"

#include "client_search_fixture.h"
#include "operator_dm.h"

#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "next_modal.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <string>

namespace {

// Goes through a test connection of its own rather than the CurrentDBConnection that the screens
// use, so an expectation built on it sees what they have committed. The value comes back as text,
// which is why counts are compared with strings such as "7".
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// One row as ImportFile takes it, keyed by column name. It begins at midnight today, so the start
// date does not depend on the hour of the run.
QVariantMap Line(const QString &AName, const QString &ACodes)
{
    return {{QStringLiteral("area_name"), AName}, {QStringLiteral("codes"), ACodes},
            {QStringLiteral("begin_dt"), QDateTime(QDate::currentDate(), QTime(0, 0))}};
}

class IpcImportsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The nodes form one branch, 9 over 97 over 977. Deleting by parent takes 990002, 990003
        // and the codes that processing made under them, whose own ids the test does not choose;
        // the second delete is for the root 990001, whose parent is null.
        Sql("delete from ipc_files; delete from phone_codes where par_phone_code_id between 990001 and 990099; "
            "delete from phone_codes where phone_code_id between 990001 and 990099; "
            "insert into phone_codes (phone_code_id, full_phone_code, phone_code, phone_code_name, par_phone_code_id) values "
            "(990001, '9', '9', 'Интернет', null), (990002, '97', '7', 'Россия', 990001), (990003, '977', '7', 'Москва', 990002)");
        // DM is the global pointer through which the screens reach the session, so it is set
        // before the calls that bring the session up; those go from configuration to connection,
        // dictionary and login.
        dm = std::make_unique<bvxtest::TOperatorDM<TDM>>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        TbvxPermissions::Reset();
        // A real message box would wait for a user. The sink notes each request in Boxes::seen and
        // replies with Boxes::answer, here OK.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = mrOk;
        oldChooser = IpcParentChooser();
    }
    void TearDown() override
    {
        IpcParentChooser() = oldChooser;
        SetMessageBoxHandler(oldHandler);
        // Windows are closed and their pending events handled while the connection and the
        // dictionary still exist, because the code behind them uses both.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QApplication::processEvents();
        // dm is null when SetUp stopped before creating it.
        if (dm) {
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        DM = nullptr;
        FreeGlobalConfig();
        Sql("delete from ipc_files; delete from phone_codes where par_phone_code_id between 990001 and 990099; "
            "delete from phone_codes where phone_code_id between 990001 and 990099");
    }

    QTemporaryDir home;
    std::unique_ptr<bvxtest::TOperatorDM<TDM>> dm;
    TMessageBoxHandler oldHandler;
    std::function<qint64(QWidget *, qint64)> oldChooser;
};

} // namespace

TEST_F(IpcImportsUi, FilesWindowAndFileCardShot)
{
    TbuDBConnection *db = CurrentDBConnection();
    // The first line holds two codes and the third a range of five, 300 to 304. The second, 20-3,
    // runs backwards and is the one that fails.
    const qint64 id = TIpcImports::ImportFile(db, QStringLiteral("ipc_moscow.csv"),
                                              {Line(QStringLiteral("Центр"), QStringLiteral("101,102")),
                                               Line(QStringLiteral("Юг"), QStringLiteral("20-3")),
                                               Line(QStringLiteral("Север"), QStringLiteral("300-304"))})
                          .FileId;
    {
        // A new file: the card takes a node from the chooser and saves it on OK.
        TIpcImports::SetParent(db, id, 990002);
        TfrmIPCFile card(nullptr, TIpcImports::File(db, id));
        card.show();
        // The list shows the path from the root, here 9 and 97. Each level is indented by three
        // more spaces, so 977 in row 2 has six, and the brackets hold the node's own digit, not
        // the full code.
        EXPECT_EQ(card.lbPhoneCode->count(), 2);
        // Answers in place of the tree dialog, so ChangeParent gets its node without a modal
        // window.
        IpcParentChooser() = [](QWidget *, qint64) { return qint64(990003); };
        card.ChangeParent();
        ASSERT_EQ(card.lbPhoneCode->count(), 3);
        EXPECT_EQ(card.lbPhoneCode->item(2)->text(), QStringLiteral("      • Москва [7]"));
        EXPECT_EQ(card.lbPhoneCode->currentRow(), 2);
        EXPECT_TRUE(card.btnOk->isEnabled());
        QApplication::processEvents();
        bvxtest::SaveShot(&card, QStringLiteral("imports_ipc_file_card"));
        card.done(QDialog::Accepted);
    }
    EXPECT_EQ(Q("select par_phone_code_id from ipc_files"), "990003");

    TframeImportIPCFiles frame;
    frame.resize(1000, 560);
    frame.show();
    frame.Reload();
    ASSERT_EQ(frame.tvFiles->topLevelItemCount(), 1);
    EXPECT_TRUE(frame.acProcess->isEnabled());
    frame.ProcessFile();
    // The good lines are processed although one fails: 2 codes from the first and 5 from the third
    // make 7.
    EXPECT_EQ(Q("select count(*) from phone_codes where par_phone_code_id = 990003"), "7");
    EXPECT_EQ(frame.tvFiles->topLevelItem(0)->text(5), QStringLiteral("1"));
    ASSERT_EQ(frame.tvLines->topLevelItemCount(), 3);
    EXPECT_EQ(frame.tvLines->topLevelItem(0)->text(0), QStringLiteral("Обработаны"));
    frame.tvLines->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(frame.acMarkToSkip->isEnabled());
    EXPECT_FALSE(frame.acUnmarkToSkip->isEnabled());
    QApplication::processEvents();
    bvxtest::SaveShot(&frame, QStringLiteral("imports_ipc_files"));

    // Marked, the bad line lets the file count as processed; its card is read only then.
    frame.MarkLines(true);
    frame.ProcessFile();
    EXPECT_EQ(Q("select process_state from ipc_files"), "X");
    EXPECT_FALSE(frame.acProcess->isEnabled());
    // Built from the frame's current record after processing, since the card settles its OK button
    // from the file it is given.
    TfrmIPCFile card(nullptr, *frame.Current());
    EXPECT_FALSE(card.btnOk->isEnabled());

    // Undoing asks first and takes the made codes away.
    frame.tvFiles->topLevelItem(0)->setSelected(true);
    // The question is answered by the sink with the mrOk set in SetUp, so the action goes on. The
    // file returns to the blank state of a new one.
    frame.FileAction(TIpcImports::TFileAction::CancelProcess);
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.endsWith(QStringLiteral("\n\nПродолжить?")));
    EXPECT_EQ(Q("select count(*) from phone_codes where par_phone_code_id = 990003"), "0");
    EXPECT_EQ(Q("select process_state from ipc_files"), " ");
}

TEST_F(IpcImportsUi, TheCardsChooserIsTheCodeTreeStandingOnTheCurrentNode)
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 id = TIpcImports::ImportFile(db, QStringLiteral("ipc_tree.csv"), {Line(QStringLiteral("Центр"), QStringLiteral("101"))})
                          .FileId;
    TIpcImports::SetParent(db, id, 990003);
    TfrmIPCFile card(nullptr, TIpcImports::File(db, id));
    // The current node comes up marked under its ancestors; another mark replaces it.
    QStringList shown;
    bool marked = false;
    // Must be set before ChangeParent, which does not return until the dialog closes; the handler
    // runs inside that call, so it may use the locals by reference. The first argument, true,
    // accepts the dialog afterwards.
    bvxtest::OnNextModal<TfrmCodeSelector>(true, [&](TfrmCodeSelector *d) {
        for (QTreeWidgetItemIterator it(d->tvCodes); *it; ++it) {
            shown << (*it)->text(0);
            if ((*it)->text(0) == QStringLiteral("977"))
                marked = (*it)->checkState(0) == Qt::Checked;
        }
        // A second walk, so that the marks are changed only after the original state has been
        // read. It ends with 97 marked and 977 not.
        for (QTreeWidgetItemIterator it(d->tvCodes); *it; ++it) {
            if ((*it)->text(0) == QStringLiteral("977"))
                (*it)->setCheckState(0, Qt::Unchecked);
            if ((*it)->text(0) == QStringLiteral("97"))
                (*it)->setCheckState(0, Qt::Checked);
        }
    });
    card.ChangeParent();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("9"), QStringLiteral("97"), QStringLiteral("977")}));
    EXPECT_TRUE(marked);
    // The path is rebuilt for the new node: 9 and 97 remain, and the row for 977 is gone.
    ASSERT_EQ(card.lbPhoneCode->count(), 2);
    EXPECT_EQ(card.lbPhoneCode->item(1)->text(), QStringLiteral("   • Россия [7]"));
    card.done(QDialog::Accepted);
    EXPECT_EQ(Q("select par_phone_code_id from ipc_files where ipc_file_id = " + std::to_string(id)), "990002");
}
