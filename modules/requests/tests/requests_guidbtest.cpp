// The requests of a client over the demo database, as a user works them: a request opened for
// the client, routed to an executor, a file attached and opened from a private copy, a reply,
// and the request closed; the list follows each step. Shots of the list and the card.
#include "client_objects_dm.h"

#include "requests/requests_screens.h"
#include "requests/stored_files_frame.h"
#include "requests/data/request_routines.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "requests/data/stored_files.h"
#include "ui/application.h"
#include "ui/period_selector.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <sys/stat.h>

namespace {

// Runs one query on a connection of its own and returns the single value as text. The program
// works over another connection, so a check through Q sees only what the program has committed.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// The same for a statement without a result. The connection closes on return, so rows prepared
// here have to be committed by then for the program to find them.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// Gives each test a fresh home directory, a working login, message boxes that answer by themselves
// and, through Open, the list frame in a host window. The database is shared, so what a test saves
// stays for the tests after it. That is why the checks compare with a count taken before or look
// for one id.
class RequestsUi : public ::testing::Test
{
protected:
    // The order matters: the private home and the staff row of the login come first, then the box
    // handler, and StartDM last, so that the program starts with all of them in place.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The server checks the rights of the program's login: an operator here.
        Sql("insert into personal (last_name, first_name, user_login, user_active, personal_group_id) "
            "select 'Тестов', 'Тест', upper(session_user), 1, personal_group_id from personal_groups "
            "where name = 'Операторы' and not exists (select 1 from personal where user_login = upper(session_user))");
        // stoll throws on text that is not a number, so a database without this client fails in
        // SetUp and not later with a puzzling client 0.
        client = std::stoll(Q("select client_id from clients where export_code = 'EX-2003'"));
        // From here on no box waits for a user. Boxes::sink notes each request in Boxes::seen and
        // replies with Boxes::answer; both are static and carry over, so a test sets or clears
        // them just before the step it checks.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        objtest::StartDM();
    }
    void TearDown() override
    {
        // The frame is a child widget of the host and is held by a unique_ptr as well. Deleting it
        // first takes it out of the host's children; the other order would delete it twice. Both
        // go before StopDM, while the data module they work with still exists.
        frame.reset();
        host.reset();
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    // Builds the list as the program would show it, in the given mode, and loads it. The returned
    // pointer is the fixture's own frame and is good until the next Open or the end of the test.
    TframeCmplnts *Open(TCmplntsMode Mode)
    {
        // The frame first: the old host would delete it under the pointer's feet.
        frame.reset();
        // The assignment destroys the former host, together with any children it still has.
        host = std::make_unique<QWidget>();
        host->resize(1300, 420);
        frame.reset(new TframeCmplnts(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        frame->PreLoad(Mode);
        frame->Init();
        frame->Open();
        // The client's page takes its rows from UpdateClient; the other mode has no client to wait
        // for and loads at once.
        if (Mode == cmByClient)
            frame->UpdateClient(client);
        else
            frame->Reload();
        // Shown and given its events here, because isVisible() in the tests is false for every
        // child of a window that has not been shown.
        host->show();
        QApplication::processEvents();
        return frame.get();
    }
    // Saves a minimal request of the fixture's client without a card. The id 0 asks Save for a new
    // row, and the new id is returned.
    qint64 NewRequest()
    {
        return TRequestRoutines::Save(CurrentDBConnection(), 0,
                                      {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                       {u"cmplnt_method_id"_qs, 6001}, {u"client_id"_qs, client}});
    }
    // Replaces the whole content; the file is flushed and closed when f goes out of scope. An
    // ASSERT in a helper leaves only the helper, so after a failure here the test itself runs on.
    static void Write(const QString &Path, const QByteArray &Data)
    {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Data);
    }
    // A file that cannot be opened reads as empty, the same as a file of no length. The table of
    // the saving test relies on this to express "not written".
    static QByteArray Read(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Puts the desktop seams of the file screens back as they were.
    struct FileSeams
    {
        // The initializers copy the current functions, so the object has to be created before a
        // test puts in its own. It also has to stand after the locals those lambdas capture by
        // reference: it is then destroyed first, and no seam is left pointing at a dead variable.
        std::function<QString(QWidget *, const QString &)> choose = TframeFiles::ChooseFile(),
                                                           folder = TframeFiles::ChooseFolder();
        std::function<bool(const QString &)> open = TframeFiles::OpenLocal();
        std::function<int(TfrmEditFile &)> show = TframeFiles::ShowDialog();
        // A destructor, so the seams are restored also when a failed ASSERT returns from the
        // middle of a test.
        ~FileSeams()
        {
            TframeFiles::ChooseFile() = choose;
            TframeFiles::ChooseFolder() = folder;
            TframeFiles::OpenLocal() = open;
            TframeFiles::ShowDialog() = show;
        }
    };
    // The texts of the toolbar in their order. The toolbar shows the routes open to the current
    // request, so the result depends on the row selected before.
    QStringList RouteNames() const
    {
        QStringList out;
        for (QAction *a : frame->tbActions->actions())
            out << a->text();
        return out;
    }
    // The id of a route lies in the data of its action. A route that is not offered gives 0, the
    // same id the tests use for a route made up by hand.
    qint64 RouteId(const QString &Name) const
    {
        for (QAction *a : frame->tbActions->actions())
            if (a->text() == Name)
                return a->data().toLongLong();
        return 0;
    }

    QTemporaryDir home;
    // Declared before the frame: members are destroyed in reverse order, so the frame goes before
    // its host here too.
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeCmplnts> frame;
    TMessageBoxHandler oldHandler;
    qint64 client = 0;
};

} // namespace

// One request goes through the states 6021, 6022 and 6023. After a step the database is asked
// first and then, where the list matters, the list is reloaded, so a failure tells whether the
// saving or the showing broke.
TEST_F(RequestsUi, AUserOpensRoutesAttachesRepliesAndClosesARequest)
{
    Open(cmByClient);
    EXPECT_FALSE(frame->lblNoData->isVisible());
    const int before = frame->tvList->topLevelItemCount();

    // Opened for the client: the client is set and the defaults are those of a new request.
    qint64 id = 0;
    {
        // The id 0 makes the card one for a new request, and the third argument is its client.
        TfrmCmplnt card(frame.get(), 0, client);
        EXPECT_EQ(card.cmbType->currentText(), QStringLiteral("Заявка"));
        EXPECT_EQ(card.cmbMethod->currentText(), QStringLiteral("Звонок"));
        EXPECT_EQ(card.cmbState->currentText(), QStringLiteral("Новая"));
        EXPECT_FALSE(card.edClient->text().isEmpty());
        // A file is linked to a request by its id, and an unsaved request has none yet, so the
        // page of files is hidden.
        EXPECT_FALSE(card.PageControl->isTabVisible(card.PageControl->indexOf(card.tsFiles)));
        // The markup in the subject is there for the later check of the info panel, which is built
        // as HTML.
        card.cmbSubject->setCurrentText(QStringLiteral("Нет связи <b>срочно</b>"));
        card.memMessage->setPlainText(QStringLiteral("Не работает интернет"));
        // One ticked additional executor has to become exactly one row of iz36_cmplnt_pbs, counted
        // below.
        card.lstPersonalN->item(0)->setCheckState(Qt::Checked);
        // done() is called directly instead of exec(), so no modal loop starts. The card saves
        // inside done(), and result() becomes Accepted only if it let the dialog close.
        card.done(QDialog::Accepted);
        EXPECT_EQ(card.result(), int(QDialog::Accepted));
        // Taken while the card still exists; all later steps find the request by this id.
        id = card.Id();
    }
    ASSERT_GT(id, 0);
    const std::string sid = std::to_string(id);
    // Two columns joined by a slash are compared in one go, so for client 17 the expected text
    // would be "17/6021".
    EXPECT_EQ(Q("select client_id || '/' || cmplnt_state_id from iz36_cmplnts where cmplnt_id = " + sid),
              std::to_string(client) + "/6021");
    EXPECT_EQ(Q("select count(*) from iz36_cmplnt_pbs where cmplnt_id = " + sid), "1");
    // The card wrote to the database and not to the list, which learns of the new row only by
    // loading again.
    frame->Reload();
    EXPECT_EQ(frame->tvList->topLevelItemCount(), before + 1);
    ASSERT_TRUE(frame->GoToID(id));
    // The info panel escapes what the user typed.
    EXPECT_TRUE(frame->htInfo->toHtml().contains(QStringLiteral("&lt;b&gt;срочно&lt;/b&gt;")));
    // The lists are compared whole, so the order of the routes and the absence of any other route
    // are checked too.
    EXPECT_EQ(RouteNames(), (QStringList{QStringLiteral("В работу"), QStringLiteral("Комментарий")}));

    // The dialog is titled by its route; the date row asks for the planned date.
    {
        // A route here is its id, its name, its code and the state it leads to. The code decides
        // which rows the dialog shows: this one and the unnamed one below both have the id 0, yet
        // only set_plan_dt brings up the date.
        TRequestRoute route{0, QStringLiteral("Назначить дату"), QStringLiteral("set_plan_dt"), 0};
        TfrmCmplntRouteExec d(frame.get(), id, route);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Назначить дату"));
        // isVisibleTo() asks whether the row would be seen if the dialog were shown. The dialog is
        // not shown in this test, so isVisible() would be false for everything.
        ASSERT_TRUE(d.pnlDate->isVisibleTo(&d));
        EXPECT_EQ(d.lblDate->text(), QStringLiteral("Запланировать на дату:"));
        TRequestRoute unnamed{0, QString(), QStringLiteral("add_comment"), 0};
        // A route without a name falls back to the general title.
        TfrmCmplntRouteExec e(frame.get(), id, unnamed);
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Смена состояния"));
        EXPECT_FALSE(e.pnlDate->isVisibleTo(&e));
    }
    // Routed to an executor: the comment follows the choice until the user types.
    {
        // The id comes from the toolbar of the current request, so this works only while that
        // request is selected and offers the route.
        TRequestRoute route{RouteId(QStringLiteral("В работу")), QStringLiteral("В работу"), QStringLiteral("set_personal"), 6022};
        TfrmCmplntRouteExec d(frame.get(), id, route);
        ASSERT_TRUE(d.pnlPersonal->isVisibleTo(&d));
        // findText() gives -1 for a name that is not in the list, which clears the choice; the
        // check of the comment below would then fail.
        d.cmbPersonal->setCurrentIndex(d.cmbPersonal->findText(QStringLiteral("Петров П.П.")));
        EXPECT_EQ(d.memRemark->toPlainText(), QStringLiteral("Назначен исполнитель: Петров П.П."));
        d.done(QDialog::Accepted);
        EXPECT_EQ(d.Result(), id);
    }
    // State and executor are read together: the route has to change both in the one step.
    EXPECT_EQ(Q("select cmplnt_state_id || '/' || p.user_login from iz36_cmplnts t join personal p on p.personal_id = t.personal_id "
                "where cmplnt_id = " + sid),
              "6022/PETROV");
    // The toolbar is read without going to the request again, so the check also rests on the
    // reload leaving it current.
    frame->Reload();
    EXPECT_TRUE(RouteNames().contains(QStringLiteral("Закрыть")));

    // A file attached, opened from a private copy of its own row, never as a program unasked.
    QTemporaryDir files;
    const QString local = files.path() + QStringLiteral("/акт.sh");
    {
        // The block closes the file, so its bytes are on disk before the dialog reads them.
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first line has 10 bytes and the second 8, which gives the size of 18 expected in the
        // database below.
        f.write("#!/bin/sh\necho hi\n");
    }
    // Declared before the seams, because the function put into OpenLocal writes to it by
    // reference.
    QString opened;
    const FileSeams seams;
    TframeFiles::ChooseFile() = [&](QWidget *, const QString &) { return local; };
    TframeFiles::OpenLocal() = [&](const QString &Path) {
        opened = Path;
        return true;
    };
    // Plays the user instead of a modal dialog: picks the file, presses OK and returns what the
    // dialog's exec would give.
    TframeFiles::ShowDialog() = [](TfrmEditFile &D) {
        D.ChooseFile();
        D.done(QDialog::Accepted);
        return D.result();
    };
    {
        TfrmCmplnt card(frame.get(), id);
        card.frameFiles->acNewExecute();
        ASSERT_EQ(card.frameFiles->Files().size(), 1);
        bvxtest::Boxes::seen.clear();
        // With No the card must not call OpenLocal at all, so opened stays empty. With Yes the
        // same action, on the same row, goes through.
        bvxtest::Boxes::answer = mrNo;
        card.frameFiles->acViewExecute();
        EXPECT_TRUE(opened.isEmpty()) << "a script is opened only when the user agrees";
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
        bvxtest::Boxes::answer = mrYes;
        card.frameFiles->acViewExecute();
        ASSERT_FALSE(opened.isEmpty());
        struct stat st{};
        // encodeName() turns the Qt path into the bytes the file system uses, which the plain
        // stat() call needs.
        ASSERT_EQ(::stat(QFile::encodeName(opened).constData(), &st), 0);
        // The mask keeps only the permission bits. 0600 lets the owner read and write; nobody else
        // can read the copy, and it is not executable.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        card.done(QDialog::Rejected);
    }
    // The card was closed with Rejected and the file is there all the same: attaching stores at
    // once and does not wait for the card's OK.
    EXPECT_EQ(Q("select f.file_size from files f join iz36_cmplnt_files l using (file_id) where l.cmplnt_id = " + sid), "18");

    // A reply is a new request of the same client, linked from this one.
    frame->Reload();
    ASSERT_TRUE(frame->GoToID(id));
    qint64 reply = 0;
    {
        TRequestRoute route{RouteId(QStringLiteral("Ответить")), QStringLiteral("Ответить"), QStringLiteral("reply"), 0};
        TfrmCmplntRouteExec d(frame.get(), id, route);
        d.memRemark->setPlainText(QStringLiteral("Мастер приедет завтра"));
        d.done(QDialog::Accepted);
        // For a reply Result() is the id of the new request; for the other routes of this test it
        // is the request they were run on.
        reply = d.Result();
    }
    ASSERT_GT(reply, id);
    // The new request keeps the id of the answered one as text in method_value, and this is the
    // link that is checked.
    EXPECT_EQ(Q("select client_id || '/' || method_value from iz36_cmplnts where cmplnt_id = " + std::to_string(reply)),
              std::to_string(client) + "/" + sid);

    // Closed: the list shows the closing time, and the closed request offers only to reopen.
    frame->Reload();
    ASSERT_TRUE(frame->GoToID(id));
    {
        TRequestRoute route{RouteId(QStringLiteral("Закрыть")), QStringLiteral("Закрыть"), QStringLiteral("add_comment"), 6023};
        TfrmCmplntRouteExec d(frame.get(), id, route);
        d.done(QDialog::Accepted); // an empty comment is refused and the dialog stays
        // result() is 0 until a dialog is closed, so 0 here means that done() turned back before
        // setting it. The same dialog is then used again with a comment filled in.
        EXPECT_EQ(d.result(), 0);
        d.memRemark->setPlainText(QStringLiteral("Связь восстановлена"));
        d.done(QDialog::Accepted);
        EXPECT_EQ(d.Result(), id);
    }
    frame->Reload();
    ASSERT_TRUE(frame->GoToID(id));
    // Column 10 is the closing time, empty as long as the request is open.
    EXPECT_FALSE(frame->tvList->currentItem()->text(10).isEmpty());
    EXPECT_EQ(RouteNames(), (QStringList{QStringLiteral("Комментарий"), QStringLiteral("Открыть снова")}));
    {
        // A closed request's card keeps its details read-only.
        TfrmCmplnt card(frame.get(), id);
        EXPECT_FALSE(card.memMessage->isEnabled());
        // The state stays open to change even though the message is locked.
        EXPECT_TRUE(card.cmbState->isEnabled());
        card.done(QDialog::Rejected);
    }
}

// Repeats the steps of Open by hand, since Open would hand over the fixture's client. The client 0
// means none: the notice is shown, the list stays empty, and a new request cannot be started.
TEST_F(RequestsUi, TheClientPageWithoutAClientRunsNoQuery)
{
    host = std::make_unique<QWidget>();
    frame.reset(new TframeCmplnts(host.get()));
    TswDataFrame::PlaceOn(frame.get(), host.get());
    frame->PreLoad(cmByClient);
    frame->Init();
    frame->Open();
    frame->UpdateClient(0);
    // Needed for the check of the notice: without a shown host isVisible() would be false whatever
    // the frame did.
    host->show();
    QApplication::processEvents();
    EXPECT_TRUE(frame->lblNoData->isVisible());
    EXPECT_EQ(frame->tvList->topLevelItemCount(), 0);
    EXPECT_FALSE(frame->acNew->isEnabled());
}

TEST_F(RequestsUi, RequestsListShot)
{
    // The request 6052 is found in the list of all requests, so the mode without a client is used.
    Open(cmDefault);
    ASSERT_TRUE(frame->GoToID(6052));
    bvxtest::SaveShot(host.get(), QStringLiteral("requests_list"));
}

TEST_F(RequestsUi, RequestCardShot)
{
    // The card does not need the list: it loads the request by its id and works without a parent.
    TfrmCmplnt card(nullptr, 6052);
    card.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("request_card"));
}

// The additional executors are ticked in a dialog of their own: OK keeps the ticks and the card
// counts them, Cancel puts the last kept ones back; the new request saves what was kept.
TEST_F(RequestsUi, TheAdditionalExecutorsAreChosenInTheirDialogAndCancelKeepsTheFormerOnes)
{
    Open(cmByClient);
    const auto hook = TfrmCmplnt::ExecPersonalN();
    // Puts the former function back when the test ends. It is declared before the card, so the
    // card is gone by then, and it also works after a failed ASSERT.
    struct TRestore
    {
        std::function<bool(QDialog *)> F;
        ~TRestore() { TfrmCmplnt::ExecPersonalN() = F; }
    } restore{hook};
    TfrmCmplnt card(frame.get(), 0, client);
    ASSERT_GE(card.lstPersonalN->count(), 2);
    EXPECT_EQ(card.edPersonalN->text(), QStringLiteral("< не выбрано >"));
    QString caption;
    // One visit to the dialog: the button opens it, the given row is ticked while it is open, and
    // Ok says whether it ends with OK or Cancel.
    const auto tick = [&](int Row, bool Ok) {
        // Row and Ok are captured by value because the function stays installed after tick() has
        // returned, when its parameters no longer exist. The caption and the card outlive it and
        // are taken by reference.
        TfrmCmplnt::ExecPersonalN() = [&caption, &card, Row, Ok](QDialog *D) {
            caption = D->windowTitle();
            card.lstPersonalN->item(Row)->setCheckState(Qt::Checked);
            return Ok;
        };
        card.btnPersonalN->click();
    };
    tick(0, true);
    EXPECT_EQ(caption, QStringLiteral("Выбор: назначенные исполнители"));
    EXPECT_EQ(card.edPersonalN->text(), QStringLiteral("выбрано: 1"));
    // Row 1 is ticked and then cancelled. The card has to go back to what the last OK left, which
    // is row 0 alone, and not to an empty list.
    tick(1, false);
    EXPECT_EQ(card.lstPersonalN->item(1)->checkState(), Qt::Unchecked) << "cancelled";
    EXPECT_EQ(card.edPersonalN->text(), QStringLiteral("выбрано: 1"));
    // The data of a row is the staff id, the value that is to be saved for the executor.
    const qint64 kept = card.lstPersonalN->item(0)->data(Qt::UserRole).toLongLong();
    card.cmbSubject->setCurrentText(QStringLiteral("Исполнители"));
    card.done(QDialog::Accepted);
    ASSERT_GT(card.Id(), 0);
    auto su = bvxtest::connectTestDb();
    // All saved ids are joined by commas, so a cancelled tick that was saved anyway would show as
    // a second number.
    EXPECT_EQ(bvxtest::scalar(su.get(), "select string_agg(personal_id::text, ',') from iz36_cmplnt_pbs where cmplnt_id = "
                                            + std::to_string(card.Id())),
              std::to_string(kept));
}

TEST_F(RequestsUi, FilesAreSavedInsideTheFolderAskingForEachOneThatExists)
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 id = NewRequest();
    // A fixed time in whole seconds, so that the date of the saved copy can be compared exactly.
    const QDateTime stamp(QDate(2026, 3, 4), QTime(5, 6, 8));
    // A stored name with a path is data: the file lands inside the chosen folder.
    TRequestRoutines::AttachFile(db, id, u"../../а.txt"_qs, stamp, {}, "a1");
    TRequestRoutines::AttachFile(db, id, u"б.txt"_qs, stamp, {}, "b1");
    TRequestRoutines::AttachFile(db, id, u"в.txt"_qs, stamp, {}, "c1");
    QTemporaryDir folder;
    const FileSeams seams;
    // The lambda reads the folder by reference; the folder is declared before the seams and
    // outlives them.
    TframeFiles::ChooseFolder() = [&](QWidget *, const QString &) { return folder.path(); };
    TfrmCmplnt card(nullptr, id);
    TframeFiles *files = card.frameFiles;
    ASSERT_EQ(files->Files().size(), 3);
    // Saving works on the selected rows, here all three.
    files->tvFiles->selectAll();
    // The expected path of the first file has lost the "../../" of its stored name: only the last
    // part of the name is used.
    const QString a = folder.path() + u"/а.txt"_qs, b = folder.path() + u"/б.txt"_qs, c = folder.path() + u"/в.txt"_qs;
    // Brings the folder back to the same start before each case: only the second file exists, so
    // just one question is due.
    auto reset = [&] {
        for (const QString &p : {a, c})
            QFile::remove(p);
        Write(b, "local");
    };
    // The answer given to the question and the content each of the three files has afterwards.
    struct Case
    {
        const char *name;
        int answer;
        QByteArray a, b, c; // empty: not written
    };
    // The files are saved in order, and the question comes at the second. With Cancel the first is
    // therefore already written and stays "a1", the second keeps "local", and the third is not
    // reached.
    const Case cases[] = {
        {"No skips only the file that exists", mrNo, "a1", "local", "c1"},
        {"Yes replaces it", mrYes, "a1", "b1", "c1"},
        {"Cancel stops the rest too", mrCancel, "a1", "local", ""},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        reset();
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = row.answer;
        files->acSaveExecute();
        // One question for three files: the two that do not exist yet are written without asking.
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, u"Файл с именем \"б.txt\" уже существует. Заменить?"_qs);
        EXPECT_EQ(Read(a), row.a);
        EXPECT_EQ(Read(b), row.b);
        EXPECT_EQ(Read(c), row.c);
    }
    // Looks at the folder as the last case, Cancel, left it; the first file was written anew
    // there.
    EXPECT_EQ(QFileInfo(a).lastModified(), stamp) << "the copy bears the stored file's date";
    // Two files are left after Cancel, the first and the untouched second. A third entry would
    // mean that something was written under another name.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    card.done(QDialog::Rejected);
}

TEST_F(RequestsUi, TheFileDialogStoresAnEditedCopyOnlyWhenItChanged)
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 id = NewRequest();
    const QDateTime stamp(QDate(2026, 3, 4), QTime(5, 6, 8));
    // Attached straight through the routines, with a known date, remark and content to compare
    // with later.
    const qint64 file = TRequestRoutines::AttachFile(db, id, u"акт сверки.txt"_qs, stamp, u"исходник"_qs, "v1");
    const std::string sf = std::to_string(file);
    QString opened;
    const FileSeams seams;
    TframeFiles::OpenLocal() = [&](const QString &Path) {
        opened = Path;
        return true;
    };
    TfrmCmplnt card(nullptr, id);
    // Content, size and remark in one text: the file as attached would read "v1/2/исходник".
    auto stored = [&] {
        return Q("select convert_from(rawdata, 'UTF8') || '/' || file_size || '/' || coalesce(remark, '') from files where file_id = "
                 + sf);
    };
    auto date = [&] { return Q("select file_date from files where file_id = " + sf); };
    // Opened, left as it was, OK ("Сохранить"): the remark changes, the bytes and the date stay.
    TframeFiles::ShowDialog() = [&](TfrmEditFile &D) {
        EXPECT_EQ(D.windowTitle(), u"Правка файла"_qs);
        // Writes the private copy and passes its path to OpenLocal, which puts it into opened. The
        // dialog then changes its title and its button and locks the file name.
        D.OpenForEdit();
        EXPECT_EQ(D.windowTitle(), u"Файл открыт для редактирования"_qs);
        EXPECT_EQ(D.btnOk->text(), u"Сохранить"_qs);
        EXPECT_FALSE(D.edFileName->isEnabled());
        D.memRemark->setPlainText(u"сверено"_qs);
        D.done(QDialog::Accepted);
        return D.result();
    };
    card.frameFiles->acEditExecute();
    // The remark is new while the content and the size are the old ones: an OK after a mere look
    // does not store the bytes again.
    EXPECT_EQ(stored(), "v1/2/сверено");
    {
        // Made only for the shot: its owner is empty, and it is not closed with OK, so nothing is
        // stored through it.
        TfrmEditFile shown(&card, {}, TfrmEditFile::fmEdit, card.frameFiles->Files().value(0));
        shown.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&shown, u"stored_file_dialog"_qs);
        card.PageControl->setCurrentWidget(card.tsFiles);
        card.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&card, u"request_card_files"_qs);
    }
    EXPECT_EQ(date(), "2026-03-04 05:06:08");
    // The last part of the folder's path is the id of the file, so two stored files with the same
    // name do not meet in one folder.
    EXPECT_EQ(QFileInfo(opened).absolutePath().section(u'/', -1), QString::fromStdString(sf)) << "a folder per stored file";
    EXPECT_FALSE(QFileInfo::exists(opened)) << "an unchanged copy goes with the dialog";
    // Changed in the desktop program: the new bytes, their size and the copy's time are stored.
    TframeFiles::ShowDialog() = [&](TfrmEditFile &D) {
        D.OpenForEdit();
        // Overwrites the copy between opening and OK, as an outside editor would. It has to come
        // after OpenForEdit(), which sets the path.
        Write(opened, "v2 longer");
        D.done(QDialog::Accepted);
        return D.result();
    };
    card.frameFiles->acEditExecute();
    // "v2 longer" has 9 bytes. The remark of the first round is still there, since the dialog
    // starts from the stored values and writes them back.
    EXPECT_EQ(stored(), "v2 longer/9/сверено");
    EXPECT_NE(date(), "2026-03-04 05:06:08") << "the copy's time";
    // A change left unstored at Cancel stays on disk as the user's work.
    TframeFiles::ShowDialog() = [&](TfrmEditFile &D) {
        D.OpenForEdit();
        Write(opened, "draft");
        D.done(QDialog::Rejected);
        return D.result();
    };
    card.frameFiles->acEditExecute();
    // Cancel leaves the database as the second round made it, although the copy on disk now says
    // "draft".
    EXPECT_EQ(stored(), "v2 longer/9/сверено");
    EXPECT_TRUE(QFileInfo::exists(opened));
    QFile::remove(opened);
    card.done(QDialog::Rejected);
}

TEST_F(RequestsUi, TheNewFileDialogNeedsAFileAndRefusesOneOverTheLimit)
{
    const qint64 id = NewRequest();
    QTemporaryDir dir;
    const QString small = dir.path() + u"/заявление.txt"_qs, big = dir.path() + u"/big.iso"_qs;
    Write(small, "text");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that has to be refused.
        ASSERT_TRUE(f.resize(kStoredFileSizeLimit + 1)); // sparse: nothing is written
    }
    // Both are read or written by the lambdas below through references; chosen is changed between
    // two calls to play two different choices.
    QString chosen, opened;
    const FileSeams seams;
    TframeFiles::ChooseFile() = [&](QWidget *, const QString &) { return chosen; };
    TframeFiles::OpenLocal() = [&](const QString &Path) {
        opened = Path;
        return true;
    };
    TfrmCmplnt card(nullptr, id);
    TfrmEditFile d(&card, {}, TfrmEditFile::fmInsert);
    EXPECT_EQ(d.windowTitle(), u"Новый файл"_qs);
    // There is nothing to open before a file has been chosen.
    EXPECT_FALSE(d.lblOpen->isVisibleTo(&d));
    bvxtest::Boxes::seen.clear();
    d.done(QDialog::Accepted);
    // OK without a file gives one box and leaves the dialog open.
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, u"Не выбран файл"_qs);
    EXPECT_EQ(d.result(), 0) << "the dialog stays open";

    // Through the list: a file over the limit is refused and the earlier choice stays.
    TframeFiles::ShowDialog() = [&](TfrmEditFile &D) {
        chosen = small;
        D.ChooseFile();
        chosen = big;
        bvxtest::Boxes::seen.clear();
        // GuardedCall keeps the refusal inside this step: it ends as one box, and the lambda goes
        // on to OK with the file chosen before.
        GuardedCall([&] { D.ChooseFile(); });
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(D.edFileName->text(), u"заявление.txt"_qs);
        D.done(QDialog::Accepted);
        return D.result();
    };
    card.frameFiles->acNewExecute();
    ASSERT_EQ(card.frameFiles->Files().size(), 1);
    EXPECT_EQ(card.frameFiles->Files()[0].FileName, u"заявление.txt"_qs);
    // The four bytes of "text", so it is the small file that was stored and not the refused one.
    EXPECT_EQ(card.frameFiles->Files()[0].FileSize, 4);

    // A file chosen anew and then opened is the local one, not the stored content.
    TframeFiles::ShowDialog() = [&](TfrmEditFile &D) {
        chosen = small;
        D.ChooseFile();
        D.OpenForEdit();
        D.done(QDialog::Rejected);
        return D.result();
    };
    card.frameFiles->acEditExecute();
    EXPECT_EQ(opened, small);
    card.done(QDialog::Rejected);
}

TEST_F(RequestsUi, ARefusedStoreKeepsTheDialogOpenAndTellsTheOwner)
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 id = NewRequest();
    const qint64 file = TRequestRoutines::AttachFile(db, id, u"счёт.txt"_qs, {}, {}, "x");
    // The card reads its files now, before the removal below, so it goes on holding a row that no
    // longer exists.
    TfrmCmplnt card(nullptr, id);
    ASSERT_EQ(card.frameFiles->Files().size(), 1);
    // Another user removes the file meanwhile: the remark cannot be stored.
    TRequestRoutines::DetachFile(db, id, file);
    std::vector<TFileChangeTrigger> told;
    TStoredFilesOwner owner;
    // The dialog does not know whose files it edits; the owner supplies the storing. Mind the
    // order of the arguments: the remark and the content come before the date here, while
    // UpdateFile takes the date first.
    owner.Update = [&](qint64 F, const QString &N, const QString &R, const std::optional<QByteArray> &C, const QDateTime &D) {
        TRequestRoutines::UpdateFile(db, id, F, N, D, R, C);
    };
    // The last argument is told about each stage of a change; only the stage is kept here.
    TfrmEditFile d(&card, owner, TfrmEditFile::fmEdit, card.frameFiles->Files()[0],
                   [&](qint64, TFileChangeTrigger T) { told.push_back(T); });
    d.memRemark->setPlainText(u"оплачен"_qs);
    bvxtest::Boxes::seen.clear();
    d.done(QDialog::Accepted);
    EXPECT_EQ(bvxtest::Boxes::seen.size(), 1) << "the refusal is shown";
    EXPECT_EQ(d.result(), 0) << "and the dialog stays open";
    // The announced update is followed by the error and not by a completed update, so a listener
    // can undo what it prepared at the first call.
    EXPECT_EQ(told, (std::vector<TFileChangeTrigger>{fctBeforeUpdate, fctOnError}));
    // The file went with its only link, and the refused update must not bring it back.
    EXPECT_EQ(Q("select count(*) from files where file_id = " + std::to_string(file)), "0");
    // Cancel still closes the dialog after the refusal.
    d.done(QDialog::Rejected);
    card.done(QDialog::Rejected);
}

TEST_F(RequestsUi, DeletingAsksWithTheCountAndKeepsTheNeighbourCurrent)
{
    struct Case
    {
        int count;
        const char16_t *text;
    };
    // One file is named without a number. Otherwise the ending follows the last digit, so 21 goes
    // like 1 and 22 like 3, except that numbers ending in 11 to 14 take the plural of 5, as 12 and
    // 111 show.
    for (const Case &c : {Case{1, u"файл"}, Case{3, u"3 файла"}, Case{5, u"5 файлов"}, Case{21, u"21 файл"},
                          Case{111, u"111 файлов"}, Case{12, u"12 файлов"}, Case{22, u"22 файла"}})
        EXPECT_EQ(StoredFilesCountText(c.count), QString::fromUtf16(c.text)) << c.count;

    TbuDBConnection *db = CurrentDBConnection();
    const qint64 id = NewRequest();
    QList<qint64> ids;
    // The names are in the order of attaching, so ids[1] is 2.txt and ids[2] is 3.txt.
    for (const char *name : {"1.txt", "2.txt", "3.txt", "4.txt"})
        ids << TRequestRoutines::AttachFile(db, id, QString::fromLatin1(name), {}, {}, "x");
    TfrmCmplnt card(nullptr, id);
    TframeFiles *files = card.frameFiles;
    // Who stored a file is the server's stamp, in a column shown on demand.
    EXPECT_EQ(files->Files().value(0).OwnerName, u"Тестов Тест"_qs);
    EXPECT_TRUE(files->tvFiles->isColumnHidden(5));
    std::vector<std::pair<qint64, TFileChangeTrigger>> told;
    files->OnChange = [&](qint64 F, TFileChangeTrigger T) { told.emplace_back(F, T); };
    // 2.txt is made current and 3.txt is added to the selection. The deletion covers both, and the
    // text of the question counts them.
    files->SelectFile(ids[1]);
    files->tvFiles->currentItem()->setSelected(true);
    files->tvFiles->topLevelItem(2)->setSelected(true);
    bvxtest::Boxes::seen.clear();
    bvxtest::Boxes::answer = mrCancel;
    files->acDeleteExecute();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, u"Вы действительно хотите удалить 2 файла?"_qs);
    EXPECT_EQ(files->Files().size(), 4) << "Cancel deletes nothing";
    // This question is confirmed with OK, unlike the one about replacing a file, which takes Yes.
    bvxtest::Boxes::answer = mrOk;
    files->acDeleteExecute();
    const std::string sid = std::to_string(id);
    EXPECT_EQ(Q("select string_agg(f.file_name, ',' order by f.file_name) from files f join iz36_cmplnt_files l using (file_id) "
                "where l.cmplnt_id = " + sid),
              "1.txt,4.txt");
    EXPECT_EQ(Q("select count(*) from files where file_id in (" + std::to_string(ids[1]) + "," + std::to_string(ids[2]) + ")"), "0")
        << "a file goes with its last link";
    // Two files with a call before and a call after each make four. The cancelled attempt added
    // none, so nothing is announced until the user agrees.
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[0], std::make_pair(ids[1], fctBeforeDelete));
    // The first file is finished before the second is announced: the calls come in pairs, file by
    // file.
    EXPECT_EQ(told[1], std::make_pair(ids[1], fctAfterDelete));
    ASSERT_TRUE(files->tvFiles->currentItem());
    // With 2.txt and 3.txt gone, the row after them becomes current, not the top of the list.
    EXPECT_EQ(files->tvFiles->currentItem()->text(0), u"4.txt"_qs);
    card.done(QDialog::Rejected);
}

TEST_F(RequestsUi, CommentsAreQuotedAndEditedWithTheirAuthorAndRelationsLeadBothWays)
{
    TbuDBConnection *db = CurrentDBConnection();
    // Gives two requests of the same client, which the relation at the end needs.
    auto make = [&] {
        return TRequestRoutines::Save(db, 0,
                                      {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                       {u"cmplnt_method_id"_qs, 6001}, {u"client_id"_qs, client}});
    };
    const qint64 a = make(), b = make();
    const std::string sa = std::to_string(a);
    // A comment written by someone else.
    Sql("insert into iz36_cmplnt_remarks (cmplnt_id, it_name, it_personal_id, message) "
        "select " + sa + ", 'Петров П.П.', personal_id, 'первая строка' || chr(10) || 'вторая' from personal where user_login = 'PETROV'");
    QStringList shown;
    QString answer;
    // Stands in for the editing window. Text goes both ways: the proposed text is noted in shown,
    // and the answer is put in its place as if typed.
    TfrmCmplnt::EditRemarkText() = [&](QWidget *, QString &Text) {
        shown << Text;
        Text = answer;
        return true;
    };
    {
        TfrmCmplnt card(nullptr, a);
        card.lstRemarks->setCurrentRow(0);
        answer = QStringLiteral("> первая строка\r\n> вторая\r\nСогласен");
        // The argument asks for a quote of the current comment: each of its lines gets "> " in
        // front, and the user's own words start on a new line after them.
        card.AddRemark(true);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], QStringLiteral("> первая строка\r\n> вторая\r\n"));
        EXPECT_EQ(card.lstRemarks->count(), 2);
        // Editing someone's comment changes its text, not its author.
        card.lstRemarks->setCurrentRow(0);
        answer = QStringLiteral("исправлено");
        // Works on the current row, which is Petrov's comment again, selected anew after the
        // addition.
        card.EditRemark();
        // Rejected, and yet both changes are found in the database: comments are stored when they
        // are made, not when the card is saved.
        card.done(QDialog::Rejected);
    }
    // Ordered by id, so Petrov's comment comes first: new text, old author. The second belongs to
    // the login of the test, and neither is public.
    EXPECT_EQ(Q("select string_agg(message || '/' || p.user_login || '/' || r.is_public, ';' order by cmplnt_remark_id) "
                "from iz36_cmplnt_remarks r join personal p on p.personal_id = r.it_personal_id where cmplnt_id = " + sa),
              "исправлено/PETROV/0;> первая строка\r\n> вторая\r\nСогласен/" + Q("select upper(session_user)") + "/0");

    // A relation entered by hand in the list leads from either end to the other.
    Open(cmByClient);
    ASSERT_TRUE(frame->GoToID(a));
    frame->tcInfoPanel->setCurrentIndex(3);
    frame->edRelateTo->setText(QString::number(b));
    // Relates the current request, a, to the number typed in, b.
    frame->AddRelation();
    // The relation was entered at a only, and b has to list it as well; each end shows the id of
    // the other.
    ASSERT_TRUE(frame->GoToID(b));
    ASSERT_EQ(frame->lstRels->count(), 1);
    EXPECT_EQ(frame->lstRels->item(0)->data(Qt::UserRole).toLongLong(), a);
    ASSERT_TRUE(frame->GoToID(a));
    ASSERT_EQ(frame->lstRels->count(), 1);
    EXPECT_EQ(frame->lstRels->item(0)->data(Qt::UserRole).toLongLong(), b);
}

TEST_F(RequestsUi, TheListsFiltersFollowTheTypeTheGroupAndTheUser)
{
    TbuDBConnection *db = CurrentDBConnection();
    // The staff row that belongs to the login, made in SetUp. Without it the filters for the
    // user's own requests would have nobody to match.
    const qint64 me = TRequestRoutines::CurrentStaffId(db);
    ASSERT_GT(me, 0);
    // Has a manager but no client, no web state and no building, which is what the filters below
    // tell it apart by. It is saved before Open, so the first load already has it.
    const qint64 own = TRequestRoutines::Save(db, 0,
                                              {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                               {u"cmplnt_method_id"_qs, 6001}, {u"manager_id"_qs, me}});
    Open(cmDefault);
    // Walks the whole tree, nested rows included, so a request counts as listed wherever it
    // stands.
    auto listed = [&] {
        QList<qint64> ids;
        for (QTreeWidgetItemIterator it(frame->tvList); *it; ++it)
            ids << (*it)->data(0, Qt::UserRole).toLongLong();
        return ids;
    };
    // A choice reloads the list by itself, as nothing else does so before the checks. An item that
    // is missing fails with its text in the message.
    auto choose = [](QComboBox *C, const QString &Text) {
        const int i = C->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        C->setCurrentIndex(i);
    };
    // The demo type has web states: the filter shows them beside its two own items.
    EXPECT_TRUE(frame->cmbWebState->isVisibleTo(frame.get()));
    EXPECT_EQ(frame->cmbState->count(), 4);
    EXPECT_EQ(frame->cmbWebState->count(), 4);
    // "( я )" follows the logged-in user.
    choose(frame->cmbManager, u"( я )"_qs);
    EXPECT_TRUE(listed().contains(own));
    EXPECT_FALSE(listed().contains(6051)) << "managed by Petrov";
    choose(frame->cmbManager, u"( не назначен )"_qs);
    EXPECT_FALSE(listed().contains(own));
    // Each filter is set back before the next one is tried, since they work together and one left
    // on would hide rows from the next check.
    choose(frame->cmbManager, u"( все )"_qs);
    // A web state, a building: each narrows the list.
    choose(frame->cmbWebState, u"( не определено )"_qs);
    EXPECT_TRUE(listed().contains(own));
    EXPECT_FALSE(listed().contains(6051));
    choose(frame->cmbWebState, u"( все )"_qs);
    choose(frame->cmbKnownBuilding, u"( назначен )"_qs);
    EXPECT_FALSE(listed().contains(own));
    choose(frame->cmbKnownBuilding, u"( все )"_qs);
    // A group narrows the executors; "( я )" stays chosen.
    choose(frame->cmbPersonal, u"( я )"_qs);
    const int everyone = frame->cmbPersonal->count();
    // The login of the test belongs to another group, so its entry can stay only because the
    // filter keeps it on purpose.
    choose(frame->cmbPersonalGroup, u"Администраторы"_qs);
    EXPECT_LT(frame->cmbPersonal->count(), everyone);
    EXPECT_EQ(frame->cmbPersonal->currentText(), u"( я )"_qs);
    choose(frame->cmbPersonalGroup, u"( все )"_qs);
    choose(frame->cmbPersonal, u"( все )"_qs);
    // A period that ended yesterday holds none of today's requests.
    frame->Period()->SetPeriod(QVariant(QDateTime(QDate::currentDate().addDays(-30), QTime(0, 0))),
                               QVariant(QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0))));
    frame->Reload();
    EXPECT_FALSE(listed().contains(own));
}

TEST_F(RequestsUi, TheWindowOfAllRequestsLeadsToTheClientAndShowsWithoutEditing)
{
    qint64 goneTo = 0, goneToRequest = 0;
    // The function belongs to the class and not to one frame, and it writes to two locals of this
    // test, so it is taken out again below before they end.
    TframeCmplnts::GoToClientCmplnt() = [&](qint64 Client, qint64 Cmplnt) {
        goneTo = Client;
        goneToRequest = Cmplnt;
    };
    Open(cmDefault);
    ASSERT_TRUE(frame->GoToID(6052));
    ASSERT_TRUE(frame->acGoToClient->isVisible());
    ASSERT_TRUE(frame->acGoToClient->isEnabled());
    frame->acGoToClient->trigger();
    EXPECT_EQ(goneTo, std::stoll(Q("select client_id from iz36_cmplnts where cmplnt_id = 6052")));
    EXPECT_EQ(goneToRequest, 6052);
    TframeCmplnts::GoToClientCmplnt() = nullptr;
    // A request without a client leads nowhere.
    const qint64 loose = TRequestRoutines::Save(CurrentDBConnection(), 0,
                                                {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                                 {u"cmplnt_method_id"_qs, 6001}});
    frame->Reload();
    ASSERT_TRUE(frame->GoToID(loose));
    EXPECT_FALSE(frame->acGoToClient->isEnabled());
    // On the client's page the action is not offered.
    Open(cmByClient);
    EXPECT_FALSE(frame->acGoToClient->isVisible());

    // The read-only card changes nothing, whatever is typed and however it is closed.
    const std::string before = Q("select message || '/' || cmplnt_state_id from iz36_cmplnts where cmplnt_id = 6052");
    // The last argument opens the card for reading only.
    TfrmCmplnt card(nullptr, 6052, 0, 0, true);
    for (QWidget *w : std::initializer_list<QWidget *>{card.cmbState, card.cmbWebState, card.cmbValue, card.cmbPerson,
                                                       card.cmbManager, card.cmbPersonal, card.memMessage, card.lstPersonalN,
                                                       card.tbRemarks})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    // Its files are only looked at.
    for (QAction *a : {card.frameFiles->acNew, card.frameFiles->acEdit, card.frameFiles->acDelete})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // A disabled field can still be filled from code. This makes a change that done() would save
    // if it relied on the disabled fields alone.
    card.memMessage->setPlainText(u"чужая правка"_qs);
    // OK closes the card as usual, and the comparison below shows that nothing was written.
    card.done(QDialog::Accepted);
    EXPECT_EQ(card.result(), int(QDialog::Accepted));
    EXPECT_EQ(Q("select message || '/' || cmplnt_state_id from iz36_cmplnts where cmplnt_id = 6052"), before);
}

TEST_F(RequestsUi, TheCardOffersTheClientsPeopleValuesContractsAndTheTypesSubjects)
{
    const qint64 company = std::stoll(Q("select client_id from clients where export_code = 'EX-2002'"));
    // Kept as text, since it is only joined into the expected result of a query.
    const std::string person = Q("select person_id from contact_persons where last_name = 'Белов'");
    {
        TfrmCmplnt card(nullptr, 0, company);
        EXPECT_TRUE(card.pnlPerson->isVisibleTo(&card));
        EXPECT_GE(card.cmbPerson->findText(u"Белов Артём Игоревич"_qs), 0);
        // The client's phone is offered grouped, as the card shows phones.
        bool phone = false;
        for (int i = 0; i < card.cmbValue->count(); ++i)
            phone = phone || card.cmbValue->itemText(i).startsWith(u"+7 (495) "_qs);
        EXPECT_TRUE(phone);
        // A department narrows the executors; the user stays offered.
        const int all = card.cmbPersonal->count();
        // The list of executors is filled again for the department, and the user is kept in it
        // even when he does not belong there.
        card.cmbDepartment->setCurrentIndex(card.cmbDepartment->findText(u"Администрация"_qs));
        EXPECT_LT(card.cmbPersonal->count(), all);
        EXPECT_GE(card.cmbPersonal->findData(QVariant(TRequestRoutines::CurrentStaffId(CurrentDBConnection()))), 0);
        // A listed person keeps its id; the request is saved with it and the department.
        card.cmbPerson->setCurrentIndex(card.cmbPerson->findText(u"Белов Артём Игоревич"_qs));
        card.cmbSubject->setCurrentText(u"Проверка"_qs);
        card.done(QDialog::Accepted);
        ASSERT_GT(card.Id(), 0);
        EXPECT_EQ(Q("select person_id || '/' || person_name || '/' || d.name from iz36_cmplnts t "
                    "join comp_departments d using (department_id) where cmplnt_id = " + std::to_string(card.Id())),
                  person + "/Белов Артём Игоревич/Администрация");
    }
    {
        // A typed name is only a name.
        TfrmCmplnt card(nullptr, 0, company);
        // The text matches no entry, so the name is saved with an empty person_id. The name
        // differs from the listed one only at its end, so a match by the beginning would be
        // caught.
        card.cmbPerson->setCurrentText(u"Белов Артём Игоревич (сосед)"_qs);
        card.done(QDialog::Accepted);
        EXPECT_EQ(Q("select coalesce(person_id::text, 'null') || '/' || person_name from iz36_cmplnts where cmplnt_id = "
                    + std::to_string(card.Id())),
                  "null/Белов Артём Игоревич (сосед)");
    }
    {
        // A type that restricts its subjects offers them as a list and drops another text.
        Sql("insert into iz36_cmplnt_types (cmplnt_type_id, name, code, is_public, strict_subj) values "
            "(6911, 'Авария', 'accident', 0, 1) on conflict do nothing");
        Sql("insert into iz36_cmplnt_states (cmplnt_state_id, cmplnt_type_id, name, code, position, readonly, is_public, "
            "is_closed) values (6921, 6911, 'Открыта', 'open', 1, 0, 0, 0) on conflict do nothing");
        Sql("insert into iz36_cmplnt_subjs (cmplnt_subj_id, cmplnt_type_id, subject) values (6931, 6911, 'Обрыв кабеля') "
            "on conflict do nothing");
        TfrmCmplnt card(nullptr, 0);
        EXPECT_FALSE(card.pnlPerson->isVisibleTo(&card)) << "no client, no representative";
        EXPECT_TRUE(card.pnlClientGroup->isVisibleTo(&card));
        // Typed while the type still allows free text, so the next line has something to drop.
        card.cmbSubject->setCurrentText(u"Своими словами"_qs);
        card.cmbType->setCurrentIndex(card.cmbType->findText(u"Авария"_qs));
        EXPECT_FALSE(card.cmbSubject->isEditable());
        EXPECT_EQ(card.cmbSubject->currentText(), QString());
        card.cmbSubject->setCurrentIndex(card.cmbSubject->findText(u"Обрыв кабеля"_qs));
        // Going back to the free type makes the field editable again and keeps the subject, since
        // a listed text is valid there too.
        card.cmbType->setCurrentIndex(card.cmbType->findText(u"Заявка"_qs));
        EXPECT_TRUE(card.cmbSubject->isEditable());
        EXPECT_EQ(card.cmbSubject->currentText(), u"Обрыв кабеля"_qs);
        // Without a client the request may be a client group's.
        card.cmbClientGroup->setCurrentIndex(card.cmbClientGroup->findText(u"Бюджетные организации"_qs));
        card.done(QDialog::Accepted);
        // The group is saved in place of the client: client_id is empty and client_group_id holds
        // the chosen group.
        EXPECT_EQ(Q("select coalesce(client_id::text, 'null') || '/' || client_group_id || '/' || subject from iz36_cmplnts "
                    "where cmplnt_id = " + std::to_string(card.Id())),
                  "null/203/Обрыв кабеля");
    }
    {
        // A request begun without a client may be given one: its people and contracts follow.
        TfrmCmplnt::ChooseClientOf() = [&](QWidget *, qint64 &Id, QString &Name) {
            Id = company;
            Name = u"Сталь-Связь"_qs;
            return true;
        };
        TfrmCmplnt card(nullptr, 0);
        ASSERT_TRUE(card.btnSelectClient->isVisibleTo(&card));
        card.SelectClient();
        EXPECT_EQ(card.edClient->text(), u"Сталь-Связь"_qs);
        // A request belongs to a client or to a group, so the row of the group goes away once
        // there is a client.
        EXPECT_FALSE(card.pnlClientGroup->isVisibleTo(&card));
        EXPECT_TRUE(card.pnlPerson->isVisibleTo(&card));
        EXPECT_GE(card.cmbPerson->findText(u"Белов Артём Игоревич"_qs), 0);
        card.done(QDialog::Accepted);
        // Checks the stored side of the same rule: the client is set and the group is empty.
        EXPECT_EQ(Q("select client_id || '/' || coalesce(client_group_id::text, 'null') from iz36_cmplnts where cmplnt_id = "
                    + std::to_string(card.Id())),
                  std::to_string(company) + "/null");
    }
    {
        // A client's request offers no group.
        TfrmCmplnt card(nullptr, 0, company);
        EXPECT_FALSE(card.pnlClientGroup->isVisibleTo(&card));
        card.done(QDialog::Rejected);
    }
}

TEST_F(RequestsUi, ACopyOpenedToLookAtGoesWhenTheCardCloses)
{
    const qint64 id = NewRequest();
    TRequestRoutines::AttachFile(CurrentDBConnection(), id, u"a.txt"_qs, {}, {}, "a1");
    QString opened;
    const FileSeams seams;
    TframeFiles::OpenLocal() = [&](const QString &Path) {
        opened = Path;
        return true;
    };
    {
        TfrmCmplnt card(nullptr, id);
        // The copy is made only when the file is opened, and it has to last as long as the card,
        // since another program may be reading it.
        card.frameFiles->acViewExecute();
        ASSERT_TRUE(QFileInfo::exists(opened));
        EXPECT_EQ(Read(opened), QByteArray("a1"));
    }
    // The card was not closed through done() here, only destroyed, and the copy went all the same.
    EXPECT_FALSE(QFileInfo::exists(opened));
    // The folder made for the copy goes too, so no empty folders pile up.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(opened).absolutePath()));
}
