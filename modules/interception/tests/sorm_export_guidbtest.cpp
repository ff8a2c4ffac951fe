// A user exports the demo clients from the export dialog, as the demo operator, in each format
// version; the files equal their golden files and each run is in the history with its outcome.
// A run that cannot write its file is recorded as failed. Shots of the dialog and the history.
#include "interception/sorm_screens.h"

#include "client_search_fixture.h"
#include "operator_dm.h"

#include "base/global_config.h"
#include "session/address_session.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Ends with a slash so that a set name can be appended as it is: kGolden + "demo_v10" names that
// set's folder.
const QString kGolden = QString::fromUtf8(SORM_TEST_DIR "/golden/");

// Asks over a test connection of its own instead of DM's, so the checks read what the dialog has
// stored in the database and not what its own session still holds.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// A file that cannot be opened reads as empty, the same as an empty file. Two missing files would
// therefore compare equal, which is why the golden test compares the lists of names before the
// contents.
QByteArray Bytes(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SormExportUi : public ::testing::Test
{
protected:
    // The private home is set before InitConfig, and the global DM is assigned before the
    // connection and dictionary steps run. The history and the export events are emptied first,
    // because the tests compare exact counts and whole tables.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(out.isValid());
        bvxtest::UsePrivateHome(home);
        auto su = bvxtest::connectTestDb();
        bvxtest::exec(su.get(), "delete from client_export_history; delete from event_log where event_code = 'client_export'");
        dm = std::make_unique<bvxtest::TOperatorDM<TDM>>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        InstallSessionAddressServices();
        // Message boxes go to a recording sink, so no box waits for a click. The list of seen
        // boxes is static and outlives a test, hence the clear.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        // The order by keeps the client list the same from run to run, and with it the order
        // handed to the export: "3,7,12" becomes the ids 3, 7 and 12.
        for (const std::string &id : Split(Q("select string_agg(client_id::text, ',' order by client_id) from clients")))
            clients << std::stoll(id);
    }
    // gtest also calls this after a fatal failure in SetUp, so dm may still be null. The
    // dictionary goes before the connection, and the global DM is nulled because it pointed at the
    // object just destroyed.
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        if (dm) {
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        DM = nullptr;
        FreeGlobalConfig();
    }
    // Empty parts are skipped, so an empty text gives no ids and std::stoll is never handed an
    // empty string.
    static std::vector<std::string> Split(const std::string &S)
    {
        std::vector<std::string> parts;
        for (const QString &p : QString::fromStdString(S).split(u',', Qt::SkipEmptyParts))
            parts.push_back(p.toStdString());
        return parts;
    }
    QStringList Messages() const
    {
        QStringList l;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            l << r.Text;
        return l;
    }
    // The dialog as the main window opens it on the client list, dated for the golden files.
    std::unique_ptr<TfrmSORMExport> Dialog(const QString &Folder)
    {
        auto d = std::make_unique<TfrmSORMExport>();
        d->ClientIDList = clients;
        // The date is fixed because it is part of the file names: 5 March 2026 appears as 20260305
        // in 00520260305A.txt and as 050326 in 10050326.txt.
        d->Today = QDate(2026, 3, 5);
        d->AppVersion = QStringLiteral("test");
        d->show();
        QApplication::processEvents();
        // Set after the dialog has been shown and its events processed, so it replaces whatever
        // folder the dialog put there on opening.
        d->edFolderName->setText(Folder);
        return d;
    }

    // Both folders are deleted with the fixture. Members are destroyed in reverse order, so being
    // declared first they outlast the data module.
    QTemporaryDir home, out;
    QList<qint64> clients;
    std::unique_ptr<bvxtest::TOperatorDM<TDM>> dm;
    TMessageBoxHandler oldHandler;
};

} // namespace

TEST_F(SormExportUi, TheDemoClientsInEachVersionMatchTheirGoldenFiles)
{
    // The position in this array is also the index in cbExportVersion and the export_version
    // expected in the history below, so the order of the three must agree.
    const char *sets[] = {"demo_v10", "demo_v11", "demo_v12", "demo_v20"};
    for (int v = 0; v < 4; ++v) {
        const QString folder = QDir(out.path()).filePath(QString::fromLatin1(sets[v]));
        QDir().mkpath(folder);
        auto d = Dialog(folder);
        d->cbExportVersion->setCurrentIndex(v);
        EXPECT_EQ(d->gbOptions->isEnabled(), v != 0);
        EXPECT_EQ(d->gb20VerOptions->isEnabled(), v == 3);
        // Cleared just before the run, so the single expected message can come from this version's
        // export alone.
        bvxtest::Boxes::seen.clear();
        d->done(QDialog::Accepted);
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Выгрузка произведена успешно.")}) << sets[v];

        const QDir golden(kGolden + QString::fromLatin1(sets[v]));
        const QStringList written = QDir(folder).entryList(QDir::Files, QDir::Name);
        // With the variable set, this run's files become the golden files before the comparison,
        // so their contents match. A golden file that is no longer written is not deleted and
        // still fails the comparison of names.
        if (qEnvironmentVariableIsSet("BROVIX_UPDATE_GOLDEN")) {
            QDir().mkpath(golden.path());
            for (const QString &f : written) {
                // QFile::copy does not overwrite an existing file, so the old golden file has to
                // go first.
                QFile::remove(golden.filePath(f));
                QFile::copy(QDir(folder).filePath(f), golden.filePath(f));
            }
        }
        // Without this check an export that wrote nothing would match a missing golden folder, as
        // both lists would be empty.
        EXPECT_FALSE(written.isEmpty()) << sets[v];
        EXPECT_EQ(written, golden.entryList(QDir::Files, QDir::Name)) << sets[v];
        for (const QString &f : written)
            EXPECT_EQ(Bytes(QDir(folder).filePath(f)), Bytes(golden.filePath(f))) << sets[v] << " " << f.toStdString();
    }
    // Each run is in the history, done, by its author, with the version's options.
    EXPECT_EQ(Q("select string_agg(export_version || ':' || state || ':' || options, ',' order by client_export_history_id) "
                "from client_export_history"),
              "0:D:0,1:D:0,2:D:0,3:D:0");
    EXPECT_EQ(Q("select count(distinct changer) from client_export_history h join personal p on p.personal_id = h.changer "
                "where p.user_login = 'IVANOV'"),
              "1");
    // One event for each of the four versions; SetUp removed earlier ones.
    EXPECT_EQ(Q("select count(*) from event_log where event_code = 'client_export'"), "4");
}

TEST_F(SormExportUi, ARunThatCannotWriteIsRecordedAsFailedAndNoClientsWritesNothing)
{
    // A folder of the file's name stands where the 1.1 file would go.
    QDir(out.path()).mkpath(QStringLiteral("00520260305A.txt"));
    auto d = Dialog(out.path());
    d->cbExportVersion->setCurrentIndex(1);
    d->done(QDialog::Accepted);
    // SetUp emptied the table, so the failed run is its one row and needs no filter.
    EXPECT_EQ(Q("select state from client_export_history"), "F");
    EXPECT_NE(Q("select message from client_export_history"), "");
    EXPECT_FALSE(Messages().contains(QStringLiteral("Выгрузка произведена успешно.")));

    // Nothing chosen: the dialog closes, the options are kept, nothing is written.
    auto empty = Dialog(out.path());
    empty->ClientIDList.clear();
    empty->cbExportVersion->setCurrentIndex(2);
    empty->done(QDialog::Accepted);
    EXPECT_EQ(empty->result(), QDialog::Accepted);
    // The 1 is the failed run from above; the empty run added no row.
    EXPECT_EQ(Q("select count(*) from client_export_history"), "1");
    // The default of -1 is no index of the combo box, so reading 2 proves that the choice was
    // stored even though nothing was exported.
    EXPECT_EQ(GlobalConfig()->ReadInteger(QStringLiteral("frmSORMExport"), QStringLiteral("cbExportVersion"), -1), 2);

    // 2.0 names that would meet keep the dialog open on the export object.
    auto meet = Dialog(out.path());
    meet->cbExportVersion->setCurrentIndex(3);
    meet->edFormatName->setText(QStringLiteral("1|cec|YYMMDD"));
    bvxtest::Boxes::seen.clear();
    meet->done(QDialog::Accepted);
    // done(Accepted) can be refused: the dialog is still visible, one warning was shown and the
    // history count below stays at 1, so the names are checked before a run is recorded.
    EXPECT_TRUE(meet->isVisible());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages().at(0).startsWith(QStringLiteral("Внимание. Возможна ошибка")));
    EXPECT_EQ(Q("select count(*) from client_export_history"), "1");
}

TEST_F(SormExportUi, ExportDialogAndHistoryShot)
{
    auto d = Dialog(out.path());
    d->cbExportVersion->setCurrentIndex(3);
    d->chbBankReq->setChecked(true);
    QApplication::processEvents();
    bvxtest::SaveShot(d.get(), QStringLiteral("sorm_export_dialog"));
    d->done(QDialog::Accepted);
    // The second dialog is built before the assignment destroys the first one. Its run comes
    // later, so it is expected as the second row of the history.
    d = Dialog(out.path());
    d->cbExportVersion->setCurrentIndex(2);
    d->done(QDialog::Accepted);

    QWidget host;
    host.resize(1200, 320);
    auto *frame = new TframeClientExportHistory(&host);
    TswDataFrame::PlaceOn(frame, &host);
    frame->Init();
    frame->Open();
    host.show();
    QApplication::processEvents();
    // An assertion and not an expectation, because topLevelItem returns null for a missing row and
    // the next lines would dereference it.
    ASSERT_EQ(frame->tvList->topLevelItemCount(), 2);
    EXPECT_EQ(frame->tvList->topLevelItem(0)->text(1), QStringLiteral("2.0"));
    EXPECT_EQ(frame->tvList->topLevelItem(0)->text(3), QStringLiteral("Выполнена"));
    EXPECT_EQ(frame->tvList->topLevelItem(0)->text(6), QStringLiteral("10050326.txt, 20050326.txt, 30050326.txt"));
    EXPECT_EQ(frame->tvList->topLevelItem(1)->text(1), QStringLiteral("1.2"));
    EXPECT_FALSE(frame->tvList->topLevelItem(1)->text(12).isEmpty());
    bvxtest::SaveShot(&host, QStringLiteral("sorm_export_history"));
}
