// A client's files and documents tab over the demo database: the pages load when first shown,
// a stored file is attached and goes with its last link, a document record is made and stamped by
// the server, and a user who may see only the stored files gets them without page tabs; a shot.
#include "client_objects_dm.h"

#include "requests/client_files_screens.h"
#include "requests/requests_screens.h"

#include "requests/data/stored_files.h"
#include "requests/stored_files_frame.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Drives the frame through its own actions, with the modal steps replaced by lambdas, and checks
// the outcome twice: in the widgets and in the database rows. The fixture's Open builds a host and
// a frame for one client; a test then sets the static seams and the message box answer before it
// triggers an action, because the action calls them before it returns. The small SQL helpers ask
// for a connection per call, apart from the frame's own work. The seams and the message handler
// are static and outlive a frame, so what SetUp keeps aside is put back in TearDown.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// std::stoll throws when the text does not start with a number, so a lookup without a usable
// result stops the test instead of going on with id 0.
qint64 Id(const std::string &sql)
{
    return std::stoll(Q(sql));
}

// The statement is run as given, with no parameters: callers join in numeric ids and fixed text,
// nothing that would need quoting.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// SetUp and TearDown bracket the tests with a known user, two clients and replaced dialogs. Rows
// that a test adds through Sql are not rolled back here, so a test that leaves some can affect the
// counts seen by another.
class ClientFilesUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running; the tests create their local
        // files and output folders under this directory.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // Adds a row for the connected database user unless one with that login is there, so
        // repeated runs do not add duplicates. The lookup of "me" below depends on it, and both
        // use upper(session_user) as the key.
        Sql("insert into personal (last_name, first_name, user_login, user_active, personal_group_id) "
            "select 'Тестов', 'Тест', upper(session_user), 1, personal_group_id from personal_groups "
            "where name = 'Операторы' and not exists (select 1 from personal where user_login = upper(session_user))");
        // Ids are looked up by export code, so the tests do not depend on the numbers the database
        // gave out.
        client = Id("select client_id from clients where export_code = 'EX-2001'");
        other = Id("select client_id from clients where export_code = 'EX-2003'");
        me = Id("select personal_id from personal where user_login = upper(session_user)");
        // The call returns the previous handler, kept for TearDown. Message boxes now go to
        // Boxes::sink, so a question gets Boxes::answer instead of waiting for a user.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        // A new file's dialog takes the chosen file at once.
        TframeFiles::ShowDialog() = [](TfrmEditFile &D) {
            D.ChooseFile();
            // done() can refuse to close when storing fails, so the lambda returns what the dialog
            // reports and does not assume Accepted.
            D.done(QDialog::Accepted);
            return D.result();
        };
        objtest::StartDM();
    }
    void TearDown() override
    {
        // The frame is a child of the host and is also held by its own unique_ptr. It has to go
        // first: deleting the host would delete the child too, and the pointer would then delete
        // it a second time.
        frame.reset();
        host.reset();
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
        TframeFiles::ChooseFile() = oldChooseFile;
        TframeFiles::ChooseFolder() = oldChooseFolder;
        TframeFiles::ShowDialog() = oldShowDialog;
        // No earlier value is kept for this seam, so it is set to a plain modal exec().
        TframeClientDocuments::ShowDialog() = [](QDialog &D) { return D.exec(); };
        // Removes the denial that the test without tabs adds. Reset comes after the delete, so
        // permissions read from then on match the table.
        Sql("delete from app_sec s using app_sec_objects o where o.obj_id = s.obj_id and o.obj_code = 'client_documents'");
        TbvxPermissions::Reset();
    }
    // Can be called again within a test: the old frame is dropped before its host is replaced. The
    // returned pointer stays owned by the fixture.
    TframeClientFilesAndDocuments *Open()
    {
        frame.reset();
        host = std::make_unique<QWidget>();
        host->resize(900, 360);
        frame.reset(new TframeClientFilesAndDocuments(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        frame->Init();
        frame->Open();
        // The client is given before the host is shown, so the page that appears first already
        // knows what to load.
        frame->UpdateClient(client);
        host->show();
        QApplication::processEvents();
        return frame.get();
    }

    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    // Declared after host and so destroyed before it, the same order TearDown uses.
    std::unique_ptr<TframeClientFilesAndDocuments> frame;
    qint64 client = 0, other = 0, me = 0;
    TMessageBoxHandler oldHandler;
    // These initialisers run when the fixture is constructed, before SetUp replaces ShowDialog, so
    // they hold the values from before the test.
    std::function<QString(QWidget *, const QString &)> oldChooseFile = TframeFiles::ChooseFile();
    std::function<QString(QWidget *, const QString &)> oldChooseFolder = TframeFiles::ChooseFolder();
    std::function<int(TfrmEditFile &)> oldShowDialog = TframeFiles::ShowDialog();
};

TEST_F(ClientFilesUi, StoredFilesAndDocuments)
{
    // The null storage_path matters: it is what leaves the view action disabled for this record
    // further down.
    Sql("insert into client_documents (client_id, name, author_id, changer, storage_path) values (" +
        std::to_string(client) + ", 'Договор', " + std::to_string(me) + ", " + std::to_string(me) + ", null)");
    Open();
    ASSERT_NE(frame->FShared, nullptr);
    ASSERT_NE(frame->FLocal, nullptr);
    EXPECT_TRUE(frame->PageControl->isVisible());
    ASSERT_EQ(frame->PageControl->currentWidget(), frame->tsShared);
    EXPECT_EQ(frame->FShared->ClientID(), client);
    // 0 means that no client has been loaded into the page so far.
    EXPECT_EQ(frame->FLocal->ClientID(), 0) << "the documents page loads when it is first shown";

    // A stored file: attached from a local file, then removed with its last link.
    QFile local(home.filePath(QStringLiteral("акт.txt")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("содержимое");
    local.close();
    // Captures the local file by reference, which holds because the trigger below runs the chooser
    // while the file object is still in scope.
    TframeFiles::ChooseFile() = [&](QWidget *, const QString &) { return local.fileName(); };
    frame->FShared->acNew->trigger();
    ASSERT_EQ(frame->FShared->frameFiles->Files().size(), 1);
    const qint64 file = Id("select file_id from client_files where client_id = " + std::to_string(client));
    EXPECT_EQ(Q("select convert_from(rawdata, 'UTF8') from files where file_id = " + std::to_string(file)), "содержимое");
    frame->FShared->frameFiles->SelectFile(file);
    // Set before the trigger, as the delete question is answered while the action runs.
    bvxtest::Boxes::answer = mrOk;
    frame->FShared->acDelete->trigger();
    EXPECT_EQ(frame->FShared->frameFiles->Files().size(), 0);
    // Looks in files, not client_files: the stored content has to be gone, not just the client's
    // link to it.
    EXPECT_EQ(Id("select count(*) from files where file_id = " + std::to_string(file)), 0);

    // The documents page; a record without a path cannot be opened.
    frame->PageControl->setCurrentWidget(frame->tsLocal);
    EXPECT_EQ(frame->FLocal->ClientID(), client);
    ASSERT_EQ(frame->FLocal->tvList->topLevelItemCount(), 1);
    EXPECT_FALSE(frame->FLocal->acView->isEnabled());
    // The seam passes a plain QDialog; the cast holds because adding a record on this page opens a
    // TfrmClientDocument.
    TframeClientDocuments::ShowDialog() = [&](QDialog &D) {
        auto &dlg = static_cast<TfrmClientDocument &>(D);
        dlg.edName->setText(QStringLiteral("Акт сверки"));
        // Blanks are put around the path on purpose; the label checked below must show it without
        // them.
        dlg.edPath->setText(QStringLiteral("  ") + local.fileName() + QStringLiteral(" "));
        dlg.done(QDialog::Accepted);
        return dlg.result();
    };
    frame->FLocal->acNew->trigger();
    ASSERT_EQ(frame->FLocal->tvList->topLevelItemCount(), 2);
    ASSERT_NE(frame->FLocal->Current(), nullptr);
    EXPECT_EQ(frame->FLocal->Current()->Name, QStringLiteral("Акт сверки"));
    EXPECT_EQ(frame->FLocal->lbPath->text(), local.fileName()) << "trimmed";
    EXPECT_TRUE(frame->FLocal->acView->isEnabled());
    // concat_ws leaves out nulls, so a missing stamp shortens the text: for user 7 the full result
    // is "7|7|t", while a null author would give "7|t" and fail.
    EXPECT_EQ(Q("select concat_ws('|', author_id, changer, created is not null) from client_documents "
                "where name = 'Акт сверки'"),
              std::to_string(me) + "|" + std::to_string(me) + "|t")
        << "stamped by the server";

    // Another client while the documents page is shown: only that page reloads at once.
    frame->UpdateClient(other);
    EXPECT_EQ(frame->FLocal->ClientID(), other);
    EXPECT_EQ(frame->FShared->ClientID(), client) << "the stored files wait until they are shown";
    EXPECT_EQ(frame->FLocal->tvList->topLevelItemCount(), 0);
    Sql("delete from client_documents where client_id = " + std::to_string(client));
}

TEST_F(ClientFilesUi, OnlyStoredFilesWithoutTabs)
{
    // The object code may already be registered, hence "on conflict do nothing"; the next
    // statement takes its id by code either way.
    Sql("insert into app_sec_objects (obj_code) values ('client_documents') on conflict do nothing");
    Sql("insert into app_sec (obj_id, verb, permission) select obj_id, 'B', 0 from app_sec_objects "
        "where obj_code = 'client_documents'");
    // Must come before Open, because the frame decides while it is set up whether the documents
    // page exists.
    TbvxPermissions::Reset();
    Open();
    EXPECT_EQ(frame->FLocal, nullptr);
    ASSERT_NE(frame->FShared, nullptr);
    EXPECT_FALSE(frame->PageControl->isVisible());
    // A Qt widget counts as visible only when its parents are too, so with PageControl hidden this
    // shows that the stored files were placed outside it.
    EXPECT_TRUE(frame->FShared->isVisible());
    EXPECT_EQ(frame->FShared->ClientID(), client);
}

TEST_F(ClientFilesUi, SavingToAFolderAsksForEachFileThatIsThere)
{
    Open();
    TframeClientFiles *files = frame->FShared;
    ASSERT_NE(files, nullptr);
    const QDateTime stamp(QDate(2025, 3, 4), QTime(10, 20, 30));
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
        QFile local(home.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        local.write(QByteArray("stored ") + name);
        // setFileTime works on an open file, so it is called before close.
        local.setFileTime(stamp, QFileDevice::FileModificationTime);
        local.close();
        TframeFiles::ChooseFile() = [&](QWidget *, const QString &) { return local.fileName(); };
        files->acNew->trigger();
    }
    ASSERT_EQ(files->frameFiles->Files().size(), 3);
    // A file that cannot be opened reads as "(none)", which keeps it apart from an empty one in
    // the comparisons.
    const auto Read = [](const QString &Path) {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    // Writes b.txt afresh with "old" on each call, so a conflict on the middle file is certain
    // whatever an earlier call left. Returns the folder that the chooser was offered as its start.
    const auto SaveInto = [&](const QString &Folder, int Answer) {
        QDir().mkpath(Folder);
        QFile old(Folder + QStringLiteral("/b.txt"));
        EXPECT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Saving works on the selection, so all three files have to be selected.
        files->frameFiles->tvFiles->selectAll();
        QString start;
        TframeFiles::ChooseFolder() = [&](QWidget *, const QString &Start) {
            start = Start;
            return Folder;
        };
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = Answer;
        files->acSave->trigger();
        return start;
    };
    // No: only the file that is there is skipped.
    const QString first = home.filePath(QStringLiteral("out1"));
    SaveInto(first, mrNo);
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1u);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Файл с именем \"b.txt\" уже существует. Заменить?"));
    EXPECT_EQ(Read(first + QStringLiteral("/a.txt")), QByteArray("stored a.txt"));
    EXPECT_EQ(Read(first + QStringLiteral("/b.txt")), QByteArray("old"));
    EXPECT_EQ(Read(first + QStringLiteral("/c.txt")), QByteArray("stored c.txt"));
    QDateTime stored;
    for (const TStoredFile &f : files->frameFiles->Files())
        if (f.FileName == QLatin1String("a.txt"))
            stored = f.FileDate;
    ASSERT_TRUE(stored.isValid());
    // Compared in whole seconds, so a difference in how finely the two sides keep fractions does
    // not matter.
    EXPECT_EQ(QFileInfo(first + QStringLiteral("/a.txt")).lastModified().toSecsSinceEpoch(), stored.toSecsSinceEpoch())
        << "the stored file's date";
    // Cancel ends the saving: the third is not written either; the last folder is offered.
    const QString second = home.filePath(QStringLiteral("out2"));
    // The return value is the start folder: out1, chosen in the previous call, is offered when
    // out2 is about to be picked. The files go in the order a, b, c, so Cancel at b leaves a
    // written and c not reached.
    EXPECT_EQ(SaveInto(second, mrCancel), first);
    EXPECT_EQ(Read(second + QStringLiteral("/a.txt")), QByteArray("stored a.txt"));
    EXPECT_EQ(Read(second + QStringLiteral("/b.txt")), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(second + QStringLiteral("/c.txt")));
    // Yes replaces it.
    SaveInto(first, mrYes);
    EXPECT_EQ(Read(first + QStringLiteral("/b.txt")), QByteArray("stored b.txt"));
}

// A client's stored file is changed in place: another file chosen in its dialog replaces the
// name and content of the same row with the remark typed; a copy edited in the desktop program is
// stored only within the installation's size limit, and one over it is refused with nothing stored.
TEST_F(ClientFilesUi, AStoredFileIsReplacedInPlaceWithinTheSizeLimit)
{
    // Starts from a client without file links, so that the count of one below holds whatever was
    // there before.
    Sql("delete from client_files where client_id = " + std::to_string(client));
    Open();
    TframeClientFiles *files = frame->FShared;
    ASSERT_NE(files, nullptr);
    const auto Local = [&](const char *Name, const QByteArray &Content) {
        QFile f(home.filePath(QString::fromUtf8(Name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Content);
        f.close();
        return f.fileName();
    };
    const QString first = Local("акт.txt", "12345");
    TframeFiles::ChooseFile() = [&](QWidget *, const QString &) { return first; };
    files->acNew->trigger();
    ASSERT_EQ(files->frameFiles->Files().size(), 1);
    const qint64 file = files->frameFiles->Files()[0].FileId;
    const std::string row = "from files where file_id = " + std::to_string(file);
    // Owner and creation time are read before the edit and appended to the expected text
    // afterwards, which shows that replacing the content leaves them alone.
    const std::string stored = Q("select concat_ws('|', owner, create_dt) " + row);

    const QString second = Local("акт-2.txt", "новое");
    TframeFiles::ChooseFile() = [&](QWidget *, const QString &) { return second; };
    TframeFiles::ShowDialog() = [](TfrmEditFile &D) {
        D.ChooseFile();
        D.memRemark->setPlainText(QStringLiteral("скан"));
        D.done(QDialog::Accepted);
        return D.result();
    };
    // The edit action works on the selected file, so the row is selected first.
    ASSERT_TRUE(files->frameFiles->SelectFile(file));
    ASSERT_TRUE(files->frameFiles->acEdit->isEnabled());
    files->frameFiles->acEditExecute();
    // file_size counts bytes, not letters: "новое" is five Cyrillic letters of two bytes each in
    // UTF-8, hence 10.
    EXPECT_EQ(Q("select concat_ws('|', file_name, remark, convert_from(rawdata, 'UTF8'), file_size, owner, create_dt) " + row),
              "акт-2.txt|скан|новое|10|" + stored)
        << "the same row, who stored it and when kept";
    EXPECT_EQ(files->frameFiles->Files()[0].FileName, QStringLiteral("акт-2.txt"));

    // The limit: 0.00001 MB (10 bytes) in the form the parameter takes.
    Sql("insert into global_params (param_code, value) values ('client_files:file_max_size', '0.00001')");
    // The parameter was written behind the program's back, so the values it holds are reset and
    // the page reloaded before the next edit.
    TbvxGlobalParams::Reset();
    files->Reload();
    // Reports success without starting a desktop program; the test changes the copy itself.
    TframeFiles::OpenLocal() = [](const QString &) { return true; };
    int result = -1;
    TframeFiles::ShowDialog() = [&](TfrmEditFile &D) {
        // Has to come first: it writes the copy and notes its state, and done() later compares
        // against that to find the change.
        D.OpenForEdit();
        QFile copy(StoredFileCopyPath(file, QStringLiteral("акт-2.txt")));
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 23 Cyrillic letters and 3 spaces make 49 bytes, well over the limit of 10, whereas the
        // stored "новое" fits it exactly.
        copy.write("гораздо больше десяти байт");
        copy.close();
        // Cleared just before done(), so a box found afterwards comes from the attempt to store.
        bvxtest::Boxes::seen.clear();
        D.done(QDialog::Accepted);
        // The dialog's own result is kept for the check, while the frame is told Rejected so that
        // its edit action ends as if cancelled.
        result = D.result();
        return QDialog::Rejected;
    };
    ASSERT_TRUE(files->frameFiles->SelectFile(file));
    files->frameFiles->acEditExecute();
    EXPECT_NE(result, QDialog::Accepted) << "the dialog stays with its message";
    EXPECT_FALSE(bvxtest::Boxes::seen.empty());
    EXPECT_EQ(Q("select convert_from(rawdata, 'UTF8') " + row), "новое");
    Sql("delete from global_params where param_code = 'client_files:file_max_size'");
    Sql("delete from client_files where file_id = " + std::to_string(file));
}

TEST_F(ClientFilesUi, ClientFilesShot)
{
    // The path need not exist: the test shows the record and its dialog but does not open the
    // document.
    Sql("insert into client_documents (client_id, name, author_id, changer, storage_path, remark) values (" +
        std::to_string(client) + ", 'Договор № 15', " + std::to_string(me) + ", " + std::to_string(me) +
        ", '/srv/docs/dogovor15.pdf', 'Подписан обеими сторонами')");
    Open();
    frame->PageControl->setCurrentWidget(frame->tsLocal);
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), QStringLiteral("client_files_documents"));
    // The record of the document, as "Изменить" opens it.
    ASSERT_EQ(frame->FLocal->tvList->topLevelItemCount(), 1);
    // Current() follows the list's current item, so a row is made current before its record is
    // passed to the dialog.
    frame->FLocal->tvList->setCurrentItem(frame->FLocal->tvList->topLevelItem(0));
    ASSERT_NE(frame->FLocal->Current(), nullptr);
    // Lives on the stack although host is its parent; it is destroyed at the end of the test,
    // before TearDown deletes the host.
    TfrmClientDocument dlg(host.get(), *frame->FLocal->Current());
    // show() returns at once, unlike exec(), so the test can check the fields and take the shot
    // while the dialog is open.
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.edName->text(), QStringLiteral("Договор № 15"));
    EXPECT_EQ(dlg.edPath->text(), QStringLiteral("/srv/docs/dogovor15.pdf"));
    bvxtest::SaveShot(&dlg, QStringLiteral("client_document_dialog"));
    dlg.done(QDialog::Rejected);
}

} // namespace
