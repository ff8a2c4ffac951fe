// The requests of a client over the demo database, as a user works them: a request opened for
// the client, routed to an executor, a file attached and opened from a private copy, a reply,
// and the request closed; the list follows each step. Shots of the list and the card.
#include "client_objects_dm.h"

#include "requests/requests_screens.h"
#include "requests/data/request_routines.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "requests/data/stored_files.h"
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
        // The frame first: the old host would delete it under the pointer's feet.
        frame.reset();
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

// The additional executors are ticked in a dialog of their own: OK keeps the ticks and the card
// counts them, Cancel puts the last kept ones back; the new request saves what was kept.
TEST_F(RequestsUi, TheAdditionalExecutorsAreChosenInTheirDialogAndCancelKeepsTheFormerOnes)
{
    Open(cmByClient);
    const auto hook = TfrmCmplnt::ExecPersonalN();
    struct TRestore
    {
        std::function<bool(QDialog *)> F;
        ~TRestore() { TfrmCmplnt::ExecPersonalN() = F; }
    } restore{hook};
    TfrmCmplnt card(frame.get(), 0, client);
    ASSERT_GE(card.lstPersonalN->count(), 2);
    EXPECT_EQ(card.edPersonalN->text(), QStringLiteral("< не выбрано >"));
    QString caption;
    const auto tick = [&](int Row, bool Ok) {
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
    tick(1, false);
    EXPECT_EQ(card.lstPersonalN->item(1)->checkState(), Qt::Unchecked) << "cancelled";
    EXPECT_EQ(card.edPersonalN->text(), QStringLiteral("выбрано: 1"));
    const qint64 kept = card.lstPersonalN->item(0)->data(Qt::UserRole).toLongLong();
    card.cmbSubject->setCurrentText(QStringLiteral("Исполнители"));
    card.done(QDialog::Accepted);
    ASSERT_GT(card.Id(), 0);
    auto su = bvxtest::connectTestDb();
    EXPECT_EQ(bvxtest::scalar(su.get(), "select string_agg(personal_id::text, ',') from iz36_cmplnt_pbs where cmplnt_id = "
                                            + std::to_string(card.Id())),
              std::to_string(kept));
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

TEST_F(RequestsUi, TheListsFiltersFollowTheTypeTheGroupAndTheUser)
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 me = TRequestRoutines::CurrentStaffId(db);
    ASSERT_GT(me, 0);
    const qint64 own = TRequestRoutines::Save(db, 0,
                                              {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                               {u"cmplnt_method_id"_qs, 6001}, {u"manager_id"_qs, me}});
    Open(cmDefault);
    auto listed = [&] {
        QList<qint64> ids;
        for (QTreeWidgetItemIterator it(frame->tvList); *it; ++it)
            ids << (*it)->data(0, Qt::UserRole).toLongLong();
        return ids;
    };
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
    TfrmCmplnt card(nullptr, 6052, 0, 0, true);
    for (QWidget *w : std::initializer_list<QWidget *>{card.cmbState, card.cmbWebState, card.cmbValue, card.cmbPerson,
                                                       card.cmbManager, card.cmbPersonal, card.memMessage, card.lstPersonalN,
                                                       card.tbFiles, card.tbRemarks})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    card.memMessage->setPlainText(u"чужая правка"_qs);
    card.done(QDialog::Accepted);
    EXPECT_EQ(card.result(), int(QDialog::Accepted));
    EXPECT_EQ(Q("select message || '/' || cmplnt_state_id from iz36_cmplnts where cmplnt_id = 6052"), before);
}

TEST_F(RequestsUi, TheCardOffersTheClientsPeopleValuesContractsAndTheTypesSubjects)
{
    const qint64 company = std::stoll(Q("select client_id from clients where export_code = 'EX-2002'"));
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
        card.cmbSubject->setCurrentText(u"Своими словами"_qs);
        card.cmbType->setCurrentIndex(card.cmbType->findText(u"Авария"_qs));
        EXPECT_FALSE(card.cmbSubject->isEditable());
        EXPECT_EQ(card.cmbSubject->currentText(), QString());
        card.cmbSubject->setCurrentIndex(card.cmbSubject->findText(u"Обрыв кабеля"_qs));
        card.cmbType->setCurrentIndex(card.cmbType->findText(u"Заявка"_qs));
        EXPECT_TRUE(card.cmbSubject->isEditable());
        EXPECT_EQ(card.cmbSubject->currentText(), u"Обрыв кабеля"_qs);
        // Without a client the request may be a client group's.
        card.cmbClientGroup->setCurrentIndex(card.cmbClientGroup->findText(u"Бюджетные организации"_qs));
        card.done(QDialog::Accepted);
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
        EXPECT_FALSE(card.pnlClientGroup->isVisibleTo(&card));
        EXPECT_TRUE(card.pnlPerson->isVisibleTo(&card));
        EXPECT_GE(card.cmbPerson->findText(u"Белов Артём Игоревич"_qs), 0);
        card.done(QDialog::Accepted);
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

TEST_F(RequestsUi, CopiesGoWhenTheCardClosesUnlessTheirChangeWasNotStored)
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 id = TRequestRoutines::Save(db, 0,
                                             {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                              {u"cmplnt_method_id"_qs, 6001}, {u"client_id"_qs, client}});
    const qint64 viewed = TRequestRoutines::AttachFile(db, id, u"a.txt"_qs, {}, {}, "a1");
    const qint64 edited = TRequestRoutines::AttachFile(db, id, u"b.txt"_qs, {}, {}, "b1");
    QString opened;
    TfrmCmplnt::OpenLocalFile() = [&](const QString &Path) {
        opened = Path;
        return true;
    };
    auto row = [](TfrmCmplnt &Card, qint64 File) {
        for (int i = 0; i < Card.lstFiles->count(); ++i)
            if (Card.lstFiles->item(i)->data(Qt::UserRole).toLongLong() == File)
                Card.lstFiles->setCurrentRow(i);
    };
    auto write = [](const QString &Path, const QByteArray &Data) {
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Data);
    };
    auto content = [&](qint64 File) { return Q("select convert_from(rawdata, 'UTF8') from files where file_id = " + std::to_string(File)); };
    QString viewCopy, editCopy;
    {
        TfrmCmplnt card(nullptr, id);
        row(card, viewed);
        card.OpenFile();
        viewCopy = opened;
        row(card, edited);
        card.EditFile();
        editCopy = opened;
        write(editCopy, "b2");
        // Opening the file again shows the copy being edited, not the stored bytes.
        card.OpenFile();
        EXPECT_EQ(opened, editCopy);
        QFile f(editCopy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("b2"));
        f.close();
        // OK stores the edited copy; then both copies and their folders are gone.
        card.done(QDialog::Accepted);
    }
    EXPECT_EQ(content(edited), "b2");
    EXPECT_FALSE(QFileInfo::exists(viewCopy));
    EXPECT_FALSE(QFileInfo::exists(editCopy));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(editCopy).absolutePath()));
    {
        // A change left unstored at Cancel stays on disk for the user.
        TfrmCmplnt card(nullptr, id);
        row(card, edited);
        card.EditFile();
        write(opened, "draft");
        card.done(QDialog::Rejected);
    }
    EXPECT_EQ(content(edited), "b2");
    EXPECT_TRUE(QFileInfo::exists(opened));
    QFile::remove(opened);

    // A file over the limit is refused before it is read.
    QTemporaryDir dir;
    const QString big = dir.path() + u"/big.iso"_qs;
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kStoredFileSizeLimit + 1)); // sparse: nothing is written
    }
    TfrmCmplnt::ChooseFile() = [&](QWidget *) { return big; };
    TfrmCmplnt card(nullptr, id);
    const int before = card.lstFiles->count();
    try {
        card.AttachFile();
        ADD_FAILURE() << "a file over the limit was stored";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(u"слишком велик"_qs)) << e.Message().toStdString();
    }
    EXPECT_EQ(card.lstFiles->count(), before);
    card.done(QDialog::Rejected);
}
