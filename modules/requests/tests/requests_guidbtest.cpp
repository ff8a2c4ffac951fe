// The requests of a client over the demo database, as a user works them: a request opened for
// the client, routed to an executor, a file attached and opened from a private copy, a reply,
// and the request closed; the list follows each step. Shots of the list and the card.
#include "client_objects_dm.h"

#include "requests/requests_screens.h"
#include "requests/data/request_routines.h"

#include "base/message_sink.h"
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

#include <sys/stat.h>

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

class RequestsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The server checks the rights of the program's login: an operator here.
        Sql("insert into personal (last_name, first_name, user_login, user_active, personal_group_id) "
            "select 'Тестов', 'Тест', upper(session_user), 1, personal_group_id from personal_groups "
            "where name = 'Операторы' and not exists (select 1 from personal where user_login = upper(session_user))");
        client = std::stoll(Q("select client_id from clients where export_code = 'EX-2003'"));
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        objtest::StartDM();
    }
    void TearDown() override
    {
        frame.reset();
        host.reset();
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    TframeCmplnts *Open(TCmplntsMode Mode)
    {
        host = std::make_unique<QWidget>();
        host->resize(1300, 420);
        frame.reset(new TframeCmplnts(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        frame->PreLoad(Mode);
        frame->Init();
        frame->Open();
        if (Mode == cmByClient)
            frame->UpdateClient(client);
        else
            frame->Reload();
        host->show();
        QApplication::processEvents();
        return frame.get();
    }
    QStringList RouteNames() const
    {
        QStringList out;
        for (QAction *a : frame->tbActions->actions())
            out << a->text();
        return out;
    }
    qint64 RouteId(const QString &Name) const
    {
        for (QAction *a : frame->tbActions->actions())
            if (a->text() == Name)
                return a->data().toLongLong();
        return 0;
    }

    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeCmplnts> frame;
    TMessageBoxHandler oldHandler;
    qint64 client = 0;
};

} // namespace

TEST_F(RequestsUi, AUserOpensRoutesAttachesRepliesAndClosesARequest)
{
    Open(cmByClient);
    EXPECT_FALSE(frame->lblNoData->isVisible());
    const int before = frame->tvList->topLevelItemCount();

    // Opened for the client: the client is set and the defaults are those of a new request.
    qint64 id = 0;
    {
        TfrmCmplnt card(frame.get(), 0, client);
        EXPECT_EQ(card.cmbType->currentText(), QStringLiteral("Заявка"));
        EXPECT_EQ(card.cmbMethod->currentText(), QStringLiteral("Звонок"));
        EXPECT_EQ(card.cmbState->currentText(), QStringLiteral("Новая"));
        EXPECT_FALSE(card.edClient->text().isEmpty());
        EXPECT_FALSE(card.PageControl->isTabVisible(card.PageControl->indexOf(card.tsFiles)));
        card.cmbSubject->setCurrentText(QStringLiteral("Нет связи <b>срочно</b>"));
        card.memMessage->setPlainText(QStringLiteral("Не работает интернет"));
        card.lstPersonalN->item(0)->setCheckState(Qt::Checked);
        card.done(QDialog::Accepted);
        EXPECT_EQ(card.result(), int(QDialog::Accepted));
        id = card.Id();
    }
    ASSERT_GT(id, 0);
    const std::string sid = std::to_string(id);
    EXPECT_EQ(Q("select client_id || '/' || cmplnt_state_id from iz36_cmplnts where cmplnt_id = " + sid),
              std::to_string(client) + "/6021");
    EXPECT_EQ(Q("select count(*) from iz36_cmplnt_pbs where cmplnt_id = " + sid), "1");
    frame->Reload();
    EXPECT_EQ(frame->tvList->topLevelItemCount(), before + 1);
    ASSERT_TRUE(frame->GoToID(id));
    // The info panel escapes what the user typed.
    EXPECT_TRUE(frame->htInfo->toHtml().contains(QStringLiteral("&lt;b&gt;срочно&lt;/b&gt;")));
    EXPECT_EQ(RouteNames(), (QStringList{QStringLiteral("В работу"), QStringLiteral("Комментарий")}));

    // Routed to an executor: the comment follows the choice until the user types.
    {
        TRequestRoute route{RouteId(QStringLiteral("В работу")), QStringLiteral("В работу"), QStringLiteral("set_personal"), 6022};
        TfrmCmplntRouteExec d(frame.get(), id, route);
        ASSERT_TRUE(d.pnlPersonal->isVisibleTo(&d));
        d.cmbPersonal->setCurrentIndex(d.cmbPersonal->findText(QStringLiteral("Петров П.П.")));
        EXPECT_EQ(d.memRemark->toPlainText(), QStringLiteral("Назначен исполнитель: Петров П.П."));
        d.done(QDialog::Accepted);
        EXPECT_EQ(d.Result(), id);
    }
    EXPECT_EQ(Q("select cmplnt_state_id || '/' || p.user_login from iz36_cmplnts t join personal p on p.personal_id = t.personal_id "
                "where cmplnt_id = " + sid),
              "6022/PETROV");
    frame->Reload();
    EXPECT_TRUE(RouteNames().contains(QStringLiteral("Закрыть")));

    // A file attached, opened from a private copy of its own row, never as a program unasked.
    QTemporaryDir files;
    const QString local = files.path() + QStringLiteral("/акт.sh");
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho hi\n");
    }
    QString opened;
    TfrmCmplnt::ChooseFile() = [&](QWidget *) { return local; };
    TfrmCmplnt::OpenLocalFile() = [&](const QString &Path) {
        opened = Path;
        return true;
    };
    {
        TfrmCmplnt card(frame.get(), id);
        card.AttachFile();
        ASSERT_EQ(card.lstFiles->count(), 1);
        card.lstFiles->setCurrentRow(0);
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = mrNo;
        card.OpenFile();
        EXPECT_TRUE(opened.isEmpty()) << "a script is opened only when the user agrees";
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
        bvxtest::Boxes::answer = mrYes;
        card.OpenFile();
        ASSERT_FALSE(opened.isEmpty());
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(opened).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        card.done(QDialog::Rejected);
    }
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
        reply = d.Result();
    }
    ASSERT_GT(reply, id);
    EXPECT_EQ(Q("select client_id || '/' || method_value from iz36_cmplnts where cmplnt_id = " + std::to_string(reply)),
              std::to_string(client) + "/" + sid);

    // Closed: the list shows the closing time, and the closed request offers only to reopen.
    frame->Reload();
    ASSERT_TRUE(frame->GoToID(id));
    {
        TRequestRoute route{RouteId(QStringLiteral("Закрыть")), QStringLiteral("Закрыть"), QStringLiteral("add_comment"), 6023};
        TfrmCmplntRouteExec d(frame.get(), id, route);
        d.done(QDialog::Accepted); // an empty comment is refused and the dialog stays
        EXPECT_EQ(d.result(), 0);
        d.memRemark->setPlainText(QStringLiteral("Связь восстановлена"));
        d.done(QDialog::Accepted);
        EXPECT_EQ(d.Result(), id);
    }
    frame->Reload();
    ASSERT_TRUE(frame->GoToID(id));
    EXPECT_FALSE(frame->tvList->currentItem()->text(10).isEmpty());
    EXPECT_EQ(RouteNames(), (QStringList{QStringLiteral("Комментарий"), QStringLiteral("Открыть снова")}));
    {
        // A closed request's card keeps its details read-only.
        TfrmCmplnt card(frame.get(), id);
        EXPECT_FALSE(card.memMessage->isEnabled());
        EXPECT_TRUE(card.cmbState->isEnabled());
        card.done(QDialog::Rejected);
    }
}

TEST_F(RequestsUi, TheClientPageWithoutAClientRunsNoQuery)
{
    host = std::make_unique<QWidget>();
    frame.reset(new TframeCmplnts(host.get()));
    TswDataFrame::PlaceOn(frame.get(), host.get());
    frame->PreLoad(cmByClient);
    frame->Init();
    frame->Open();
    frame->UpdateClient(0);
    host->show();
    QApplication::processEvents();
    EXPECT_TRUE(frame->lblNoData->isVisible());
    EXPECT_EQ(frame->tvList->topLevelItemCount(), 0);
    EXPECT_FALSE(frame->acNew->isEnabled());
}

TEST_F(RequestsUi, RequestsListShot)
{
    Open(cmDefault);
    ASSERT_TRUE(frame->GoToID(6052));
    bvxtest::SaveShot(host.get(), QStringLiteral("requests_list"));
}

TEST_F(RequestsUi, RequestCardShot)
{
    TfrmCmplnt card(nullptr, 6052);
    card.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("request_card"));
}

TEST_F(RequestsUi, AFileIsSavedInsideTheFolderAndAnEditedCopyGoesBackOnlyWhenChanged)
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 id = TRequestRoutines::Save(db, 0,
                                             {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                              {u"cmplnt_method_id"_qs, 6001}, {u"client_id"_qs, client}});
    const QDateTime stamp(QDate(2026, 3, 4), QTime(5, 6, 8));
    const qint64 file = TRequestRoutines::AttachFile(db, id, u"../../акт сверки.txt"_qs, stamp, u"исходник"_qs, "v1");
    const std::string sf = std::to_string(file);
    QTemporaryDir folder, elsewhere;
    TfrmCmplnt::ChooseFolder() = [&](QWidget *) { return folder.path(); };
    QString opened;
    TfrmCmplnt::OpenLocalFile() = [&](const QString &Path) {
        opened = Path;
        return true;
    };
    TfrmCmplnt card(nullptr, id);
    ASSERT_EQ(card.lstFiles->count(), 1);
    card.lstFiles->setCurrentRow(0);

    // Saved into the chosen folder under the name's last part, with the stored date.
    const QString target = folder.path() + u"/акт сверки.txt"_qs;
    card.SaveFileTo();
    auto read = [](const QString &Path) {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_EQ(read(target), QByteArray("v1"));
    EXPECT_EQ(QFileInfo(target).lastModified(), stamp);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{u"акт сверки.txt"_qs});
    // An existing file: No keeps it, Yes replaces it.
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("local");
    }
    bvxtest::Boxes::seen.clear();
    bvxtest::Boxes::answer = mrNo;
    card.SaveFileTo();
    EXPECT_EQ(read(target), QByteArray("local"));
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(u"уже существует. Заменить?"_qs));
    bvxtest::Boxes::answer = mrYes;
    card.SaveFileTo();
    EXPECT_EQ(read(target), QByteArray("v1"));

    // Opened for editing: an untouched copy changes nothing, a changed one is stored with its size.
    card.EditFile();
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(QFileInfo(opened).absolutePath().section(u'/', -1), QString::fromStdString(sf));
    card.StoreEdited();
    EXPECT_EQ(Q("select file_date from files where file_id = " + sf), "2026-03-04 05:06:08");
    {
        QFile f(opened);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("v2");
    }
    card.StoreEdited();
    EXPECT_EQ(Q("select convert_from(rawdata, 'UTF8') || '/' || file_size || '/' || remark from files where file_id = " + sf),
              "v2/2/исходник");
    EXPECT_NE(Q("select file_date from files where file_id = " + sf), "2026-03-04 05:06:08");
    card.done(QDialog::Rejected);
}

TEST_F(RequestsUi, CommentsAreQuotedAndEditedWithTheirAuthorAndRelationsLeadBothWays)
{
    TbuDBConnection *db = CurrentDBConnection();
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
    TfrmCmplnt::EditRemarkText() = [&](QWidget *, QString &Text) {
        shown << Text;
        Text = answer;
        return true;
    };
    {
        TfrmCmplnt card(nullptr, a);
        card.lstRemarks->setCurrentRow(0);
        answer = QStringLiteral("> первая строка\r\n> вторая\r\nСогласен");
        card.AddRemark(true);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], QStringLiteral("> первая строка\r\n> вторая\r\n"));
        EXPECT_EQ(card.lstRemarks->count(), 2);
        // Editing someone's comment changes its text, not its author.
        card.lstRemarks->setCurrentRow(0);
        answer = QStringLiteral("исправлено");
        card.EditRemark();
        card.done(QDialog::Rejected);
    }
    EXPECT_EQ(Q("select string_agg(message || '/' || p.user_login || '/' || r.is_public, ';' order by cmplnt_remark_id) "
                "from iz36_cmplnt_remarks r join personal p on p.personal_id = r.it_personal_id where cmplnt_id = " + sa),
              "исправлено/PETROV/0;> первая строка\r\n> вторая\r\nСогласен/" + Q("select upper(session_user)") + "/0");

    // A relation entered by hand in the list leads from either end to the other.
    Open(cmByClient);
    ASSERT_TRUE(frame->GoToID(a));
    frame->tcInfoPanel->setCurrentIndex(3);
    frame->edRelateTo->setText(QString::number(b));
    frame->AddRelation();
    ASSERT_TRUE(frame->GoToID(b));
    ASSERT_EQ(frame->lstRels->count(), 1);
    EXPECT_EQ(frame->lstRels->item(0)->data(Qt::UserRole).toLongLong(), a);
    ASSERT_TRUE(frame->GoToID(a));
    ASSERT_EQ(frame->lstRels->count(), 1);
    EXPECT_EQ(frame->lstRels->item(0)->data(Qt::UserRole).toLongLong(), b);
}
