// bxTrafora's flow-record pages over the demo database, logged in as the demo operator: the flow
// records of one address for the recorded hour of the demo collector, narrowed by protocol, the
// address looked up (name of the loopback, whois of a stand-in); a RADIUS session disconnected
// against a NAS stand-in and its registration ended.
#include "data_module.h"
#include "main_window.h"

#include "statistics/data/search_templates.h"
#include "statistics/flow_pages.h"
#include "statistics/stat_cube.h"

#include "parameters/entity_selector_frame.h"

#include "base/global_config.h"
#include "base/ip_text.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// The epoch value is the instant itself, with no zone in it; the pages work in the server's wall
// time, so tests convert it with the server's zone before filling the period fields.
constexpr qint64 DemoHour = 1796108400; // the recorded hour, 2026-12-01 07:00 UTC

// A socket on the loopback that answers one request (a TCP line or a UDP datagram) and closes.
class TStandIn
{
public:
    // Everything the client side needs is ready before the constructor returns: the socket is
    // bound, Port is known and a stream socket already listens. A test may therefore hand Port to
    // a dialog or a database row at once, while the worker thread still waits for its single
    // request.
    TStandIn(int AType, QByteArray AAnswer) : m_type(AType)
    {
        m_fd = ::socket(AF_INET, AType, 0);
        // Zeroed on purpose: with sin_port left at 0 the kernel picks a free port, so runs side by
        // side do not collide. The port chosen is read back with getsockname below.
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin);
        socklen_t l = sizeof sin;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&sin), &l);
        Port = ntohs(sin.sin_port);
        // Bounds the worker's wait to ten seconds. If no client turns up, the blocking call fails,
        // the thread returns and the join in the destructor can finish.
        timeval tv{10, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // Has to come before the thread starts and the constructor returns: a connection made
        // before the worker reaches accept then waits in the queue instead of being refused.
        if (AType == SOCK_STREAM)
            ::listen(m_fd, 1);
        // AAnswer is captured by value because the thread outlives the constructor's parameter.
        // The object itself is captured by pointer, so it must stay at its address until the
        // destructor has joined the thread.
        m_thread = std::thread([this, AAnswer] {
            char buf[4096];
            if (m_type == SOCK_STREAM) {
                const int c = ::accept(m_fd, nullptr, nullptr);
                // Reached on the timeout or when the destructor shuts the socket down; Request
                // then stays empty and a test comparing it fails.
                if (c < 0)
                    return;
                // One read is the whole request, so it has to arrive in one piece of at most 4096
                // bytes. That suits the short line or datagram used here; a longer exchange would
                // need a loop.
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n > 0)
                    Request = QByteArray(buf, n);
                ::send(c, AAnswer.constData(), size_t(AAnswer.size()), MSG_NOSIGNAL);
                ::close(c);
            } else {
                sockaddr_in peer{};
                socklen_t l = sizeof peer;
                const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&peer), &l);
                if (n <= 0)
                    return;
                Request = QByteArray(buf, n);
                // The datagram reply repeats the request up to its authenticator. With the answer
                // "Disconnect-ACK " and the request "Disconnect-Request User-Name=inet-1016
                // Acct-Session-Id=5A0000F2 Authenticator=...", it is "Disconnect-ACK
                // Disconnect-Request User-Name=inet-1016 Acct-Session-Id=5A0000F2". The variable
                // part is left out so that a test can compare the whole text.
                const QByteArray ack = AAnswer + Request.left(Request.indexOf(" Authenticator="));
                ::sendto(m_fd, ack.constData(), size_t(ack.size()), 0, reinterpret_cast<sockaddr *>(&peer), l);
            }
        });
    }
    // The order matters: shut down to wake a pending accept, join, and close last. Closing before
    // the join could let the descriptor number be reused while the worker still reads from it.
    ~TStandIn()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        // Destroying a std::thread that is still joinable terminates the process, so the join is
        // needed even when the worker has long returned.
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    int Port = 0;
    // Written by the worker before it sends the answer, with no lock. Tests read it after the
    // answer has shown up in the dialog or message box.
    QByteArray Request;

private:
    int m_type;
    int m_fd = -1;
    std::thread m_thread;
};

// Polls the condition while pumping the event loop, since answers delivered through queued events
// would not arrive during a plain sleep. The condition is evaluated once more at the end, so one
// that becomes true in the last round still counts as success; on timeout the result is false.
template <class F>
bool WaitFor(F AReady, int AMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!AReady() && t.elapsed() < AMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return AReady();
}

// Builds the application around each test: private home, database connection, data module, message
// box handler, then the main window. The window comes last because its pages work on the connected
// data module, and TearDown takes things apart starting from the window.
class TraforaFlowPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        RegisterStatisticsClasses();
        dm = std::make_unique<OperatorDM>();
        // Code outside the fixture reaches the data module through the global DM, so it is set
        // before the module connects and before the window exists. The fixture keeps the
        // ownership.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // These two are reset through static calls, so their state is shared by the tests of one
        // process; clearing it keeps one test's parameters and features out of the next.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        bvxtest::Boxes::seen.clear();
        // Message boxes go to the Boxes recorder, so no test blocks on a modal box. Tests clear
        // Boxes::seen before a step, set Boxes::answer where a question is expected, and then look
        // at what was asked. The previous handler is kept for TearDown.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        window->resize(1400, 760);
        window->show();
        QApplication::processEvents();
    }
    // Googletest runs this even when an ASSERT in SetUp or in the test body has stopped early,
    // hence the checks on dm and on its connection. The window goes first, while the data module
    // its pages use still exists.
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        window.reset();
        if (dm) {
            // A test that ended halfway may leave a transaction open; it is rolled back before the
            // dictionary and the connection are released.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    // The recorded hour in the server's own wall time, on the page.
    TframeNetFlowRecords *RecordsOfTheHour(const QString &ASender)
    {
        TframeNetFlowRecords *p = window->ShowNetFlowRecordsPage();
        const QTimeZone z(QByteArray::fromStdString(scalar(c.get(), "select current_setting('TimeZone')")));
        // The bounds are the first and the last second of the hour: 3599 is 59 minutes and 59
        // seconds. On a server three hours ahead of UTC the fields get 10:00:00 and 10:59:59.
        const QDateTime from = TFlowOutputReader::FromUnix(DemoHour, z), to = TFlowOutputReader::FromUnix(DemoHour + 3599, z);
        // Rebuilding the value from its date and time drops the server's zone. Otherwise the edit
        // could convert it to the zone of the machine running the test and show other digits.
        p->edPeriodFrom->setDateTime(QDateTime(from.date(), from.time()));
        p->edPeriodTo->setDateTime(QDateTime(to.date(), to.time()));
        p->frameIPListSource->edIPList->setText(ASender);
        // The file kind and aggregation are set outright, so the search does not depend on the
        // page's defaults or on kept settings.
        p->rbSuccess->setChecked(true);
        p->cbxAggregate->setChecked(false);
        // EXPECT and not ASSERT, because googletest's fatal assertions work only in functions
        // returning void. Callers therefore check the result themselves, for instance that records
        // were found.
        EXPECT_TRUE(p->Refresh());
        QApplication::processEvents();
        return p;
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
};

} // namespace

TEST_F(TraforaFlowPages, RecordsOfAnAddressForAnHourFilteredAndLookedUp)
{
    TframeNetFlowRecords *p = RecordsOfTheHour(QStringLiteral("10.20.1.15"));
    const size_t all = p->Result().Records.size();
    // There must be several records, or the UDP search below could not return fewer than this one
    // and still return some.
    ASSERT_GT(all, 3u);
    for (const TFlowRecord &r : p->Result().Records)
        EXPECT_EQ(IPToStr(r.SouIp), QStringLiteral("10.20.1.15"));
    EXPECT_EQ(p->frameTable->model()->rowCount(), int(all));

    // Narrowed to UDP on the collector's side.
    p->edProto->setText(QStringLiteral("17"));
    ASSERT_TRUE(p->Refresh());
    ASSERT_GT(p->Result().Records.size(), 0u);
    EXPECT_LT(p->Result().Records.size(), all);
    for (const TFlowRecord &r : p->Result().Records)
        EXPECT_EQ(r.Protocol, 17);

    // The receiver's cell opens the address information; the byte count does not.
    QString asked;
    // Catches the address the action passes on, so the test can compare it with the record behind
    // the selected row.
    p->OnIpInfo = [&asked](const QString &a) { asked = a; };
    // Columns are looked up by caption, so a reordering does not break the test. This relies on
    // the model numbering its columns in the order of ColumnCaptions, hidden ones included.
    const int bytes = int(TframeNetFlowRecords::ColumnCaptions().indexOf(QStringLiteral("Байт")));
    const int receiver = int(TframeNetFlowRecords::ColumnCaptions().indexOf(QStringLiteral("Получатель")));
    p->frameTable->setCurrentIndex(p->frameTable->model()->index(0, bytes));
    EXPECT_FALSE(p->acIpInfo->isEnabled());
    p->frameTable->setCurrentIndex(p->frameTable->model()->index(0, receiver));
    ASSERT_TRUE(p->acIpInfo->isEnabled());
    p->acIpInfo->trigger();
    // Row 0 of the grid is compared with Records[0], which holds as long as the grid shows the
    // records in the order of the result.
    EXPECT_EQ(asked, IPToStr(p->Result().Records[0].DestIp));

    // A hostile filter stops the search with a message and keeps the rows.
    bvxtest::Boxes::seen.clear();
    p->edProto->setText(QStringLiteral("17;id"));
    EXPECT_FALSE(p->Refresh());
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    // The message has to name the field at fault (the protocol), so that the user knows which of
    // the filters to correct.
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("Протокол")));
    EXPECT_GT(p->Result().Records.size(), 0u);

    // A period without files says so and keeps the grid as it was.
    const size_t shown = p->Result().Records.size();
    // The valid filter is put back first, so that the period is the one remaining reason for the
    // search to fail.
    p->edProto->setText(QStringLiteral("17"));
    p->edPeriodFrom->setDateTime(p->edPeriodFrom->dateTime().addDays(-3));
    p->edPeriodTo->setDateTime(p->edPeriodTo->dateTime().addDays(-3));
    bvxtest::Boxes::seen.clear();
    EXPECT_FALSE(p->Refresh());
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Информация за данный период отсутствует"));
    EXPECT_EQ(p->Result().Records.size(), shown);
    EXPECT_EQ(p->frameTable->model()->rowCount(), int(shown));
}

TEST_F(TraforaFlowPages, AFileThatCannotBeReadIsListedOnItsOwnPageWithTheReason)
{
    // Unknown flows are kept in .flu files, which the demo collector does not have.
    bvxtest::exec(c.get(), "update file_sources set success = 1 where file_name = 'demo-20261201-07.flw'");
    TframeNetFlowRecords *p = RecordsOfTheHour(QStringLiteral("10.20.1.15"));
    // The page is found by its widget, not by a fixed position; -1 would mean that it is not among
    // the tabs at all.
    const int tab = p->tcMain->indexOf(p->vstUnreadFiles);
    ASSERT_GE(tab, 0);
    EXPECT_FALSE(p->tcMain->isTabVisible(tab)) << "every file of the processed flows was read";
    bvxtest::Boxes::seen.clear();
    p->rbUnknowns->setChecked(true);
    // An unreadable file does not fail the search: Refresh returns true with no records and no
    // box. A period that has no files at all is different: there it returns false and shows a
    // message.
    EXPECT_TRUE(p->Refresh());
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << "no box stops the user: the page lists the files";
    EXPECT_TRUE(p->Result().Records.empty());
    ASSERT_TRUE(p->tcMain->isTabVisible(tab));
    EXPECT_EQ(p->tcMain->tabText(tab), QStringLiteral("Не прочитанные файлы"));
    EXPECT_EQ(p->tcMain->tabBar()->tabTextColor(tab), QColor(Qt::red));
    ASSERT_EQ(p->vstUnreadFiles->rowCount(), 1);
    EXPECT_EQ(p->vstUnreadFiles->item(0, 0)->text(), QStringLiteral("demo-20261201-07.flu.gz")) << "the last attempt's name";
    EXPECT_FALSE(p->vstUnreadFiles->item(0, 1)->text().isEmpty());
    // Made current for the picture, and also for the last step: when the page is hidden again, the
    // user must land on tab 0 and not on a page that is gone.
    p->tcMain->setCurrentIndex(tab);
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_flow_unread_files"));

    // A search that reads every file takes the page away again.
    p->rbSuccess->setChecked(true);
    EXPECT_TRUE(p->Refresh());
    EXPECT_FALSE(p->tcMain->isTabVisible(tab));
    EXPECT_EQ(p->tcMain->currentIndex(), 0);
    EXPECT_GT(p->Result().Records.size(), 0u);
}

TEST_F(TraforaFlowPages, AddressInformationOfTheLoopback)
{
    // Declared before the dialog and so destroyed after it. The tags in the answer show whether
    // the dialog treats it as plain text.
    TStandIn whois(SOCK_STREAM, "% stand-in whois\ninetnum: 127.0.0.0 - 127.255.255.255\n<b>not markup</b>\n");
    const QStringList servers{QStringLiteral("127.0.0.1:%1").arg(whois.Port)};
    TfrmHostInfo w(QStringLiteral("127.0.0.1"), window.get(), &servers);
    w.show();
    // Read before any events are processed, so the placeholder ("searching") must still be there:
    // the look-up runs in the background and does not hold up the window.
    EXPECT_EQ(w.lbDomain->text(), QStringLiteral("Поиск..."));
    ASSERT_TRUE(WaitFor([&] { return !w.LookupPending(); }));
    // The name of the loopback depends on the machine, so the test asks only that the placeholder
    // has given way to some text.
    EXPECT_NE(w.lbDomain->text(), QStringLiteral("Поиск..."));
    EXPECT_FALSE(w.lbDomain->text().isEmpty());
    ASSERT_TRUE(w.btWhois->isEnabled());
    w.tbxWhois->actions().first()->trigger();
    ASSERT_TRUE(WaitFor([&] { return !w.WhoisPending(); }));
    // A whois request is the query followed by CR and LF, with nothing else.
    EXPECT_EQ(whois.Request, QByteArray("127.0.0.1\r\n"));
    // The answer appears unchanged, followed by an empty line and a closing status line. Had it
    // been inserted as HTML, the b tags would be missing from the plain text.
    EXPECT_EQ(w.mmWhois->toPlainText(),
              QStringLiteral("% stand-in whois\ninetnum: 127.0.0.0 - 127.255.255.255\n<b>not markup</b>\n\n"
                             "-- [0] Gracefull disconnect\n"));
    bvxtest::SaveShot(&w, QStringLiteral("trafora_address_info"));

    // Without servers the whois button stays off.
    const QStringList none;
    TfrmHostInfo w2(QStringLiteral("127.0.0.1"), window.get(), &none);
    EXPECT_FALSE(w2.btWhois->isEnabled());
    w2.reject(); // closing while the look-up runs drops its answer
    // Gives the look-up still running up to three seconds to end before w2 is destroyed. The
    // result is ignored, because a slow resolver is no failure of the dialog.
    WaitFor([&] { return !w2.LookupPending(); }, 3000);
}

TEST_F(TraforaFlowPages, RadiusSessionDisconnectedAndEnded)
{
    TStandIn nas(SOCK_DGRAM, "Disconnect-ACK ");
    bvxtest::exec(c.get(), "update rad_sessions set nas_ip_address = '127.0.0.1' where user_name = 'inet-1016'");
    // Points the disconnect script at the port chosen by the kernel. The spaces are part of the
    // search text, so the number is replaced just where it stands as a separate word, and the new
    // port gets the same spaces around it.
    bvxtest::exec(c.get(), "update radius_disconnect_scripts set run_string = replace(run_string, ' 3799 ', ' "
                               + std::to_string(nas.Port) + " ') where source_id = 871");
    TframeRADSessions *p = window->ShowRadSessionsPage();
    ASSERT_TRUE(p->Refresh());
    EXPECT_FALSE(p->edPeriodFrom->isEnabled()) << "the period is for closed sessions";
    // The row is found by login because the order of the sessions is not fixed here; -1 is left
    // when the login is missing and stops the test below.
    int row = -1;
    for (int i = 0; i < p->Sessions().size(); ++i)
        if (p->Sessions()[i].UserName == QLatin1String("inet-1016"))
            row = i;
    ASSERT_GE(row, 0);
    p->SetCurrentRow(row);
    ASSERT_TRUE(p->acDisconnectUser->isEnabled());
    bvxtest::Boxes::seen.clear();
    // Answers the confirmation with yes; with no, the script would not run and the second box,
    // carrying its output, would be missing.
    bvxtest::Boxes::answer = IDYES;
    p->acDisconnectUser->trigger();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 2);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Отключить пользователя?"));
    EXPECT_EQ(bvxtest::Boxes::seen[1].Caption, QStringLiteral("Результат выполнения скрипта"));
    EXPECT_EQ(bvxtest::Boxes::seen[1].Text,
              QStringLiteral("Disconnect-ACK Disconnect-Request User-Name=inet-1016 Acct-Session-Id=5A0000F2"));
    // Compared up to the authenticator only, whose value the test does not know.
    EXPECT_TRUE(nas.Request.startsWith("Disconnect-Request User-Name=inet-1016 Acct-Session-Id=5A0000F2 Authenticator="));

    // Ending the registration without another disconnect.
    bvxtest::Boxes::seen.clear();
    // No refuses the extra disconnect, not the ending itself: a single box is shown and the
    // session still leaves the active list.
    bvxtest::Boxes::answer = IDNO;
    p->acStop->trigger();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    for (const TRadSession &s : p->Sessions())
        EXPECT_NE(s.UserName, QStringLiteral("inet-1016"));
    p->rbClosed->setChecked(true);
    EXPECT_TRUE(p->edPeriodFrom->isEnabled());
    // The demo session began 40 minutes before the load: shortly after midnight that is yesterday.
    p->edPeriodFrom->setDateTime(QDateTime::currentDateTime().addDays(-1));
    ASSERT_TRUE(p->Refresh());
    // A closed session has no registration left to end, so the action is off in this list.
    EXPECT_FALSE(p->acStop->isEnabled());
    bool closed = false;
    for (const TRadSession &s : p->Sessions())
        closed |= s.UsessionId == QLatin1String("5A0000F2");
    EXPECT_TRUE(closed);
    EXPECT_EQ(p->LoginHistory(), QStringList());
}

TEST_F(TraforaFlowPages, TraforaFlowRecordsShot)
{
    TframeNetFlowRecords *p = RecordsOfTheHour(QStringLiteral("10.20.1.15, 10.20.1.0/24"));
    p->SetColumnShown(QStringLiteral("Протокол"), true);
    p->frameTable->resizeColumnsToContents();
    p->frameTable->setCurrentIndex(
        p->frameTable->model()->index(0, int(TframeNetFlowRecords::ColumnCaptions().indexOf(QStringLiteral("Отправитель")))));
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_flow_records"));
}

TEST_F(TraforaFlowPages, TraforaRadiusSessionsShot)
{
    TframeRADSessions *p = window->ShowRadSessionsPage();
    // The asterisk is a mask: it matches logins that begin with "inet-".
    p->cbUserLogin->setEditText(QStringLiteral("inet-*"));
    ASSERT_TRUE(p->Refresh());
    p->SetCurrentRow(0);
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_radius_sessions"));
}

TEST_F(TraforaFlowPages, TraforaIPListEditorShot)
{
    TframeNetFlowRecords *p = window->ShowNetFlowRecordsPage();
    TframeIPList *l = p->frameIPListSource;
    l->edIPList->setText(QStringLiteral(" 10.20.1.15 ,, 10.20.2.0/24, 10.20.1.15"));
    l->WireIds = {1, 2};
    bool shown = false;
    // EditAsLines blocks in the dialog's own event loop, so the dialog can be driven only from a
    // timer that fires inside that loop. The locals captured by reference are still alive then,
    // and the shown flag proves that the dialog really appeared.
    QTimer::singleShot(200, [&] {
        QWidget *d = QApplication::activeModalWidget();
        if (!d)
            return;
        shown = true;
        bvxtest::SaveShot(d, QStringLiteral("trafora_ip_list_editor"));
        auto *ed = d->findChild<QPlainTextEdit *>(QStringLiteral("mmLines"));
        ed->appendPlainText(QStringLiteral("192.168.10.5"));
        // Called by name through the meta-object, so the test needs no knowledge of the dialog's
        // class.
        QMetaObject::invokeMethod(d, "accept");
    });
    ASSERT_TRUE(l->EditAsLines());
    EXPECT_TRUE(shown);
    EXPECT_EQ(l->GetAsWString(), QStringLiteral("10.20.1.15,10.20.2.0/24,192.168.10.5"));
    EXPECT_TRUE(l->WireIds.isEmpty()) << "a changed text forgets the picked resources";
    l->SetServiceClass(QLatin1Char('I'));
    EXPECT_FALSE(l->GetAsWString().isEmpty()) << "the same class keeps the text";
    // Another service class empties the list, since what was entered belonged to the former class.
    l->SetServiceClass(QLatin1Char('T'));
    EXPECT_TRUE(l->GetAsWString().isEmpty());
}

TEST_F(TraforaFlowPages, ThePickerShowsTheChosenSessionsAgain)
{
    // The key is read straight from the table of ended sessions, as an independent value to
    // compare the picker's result with.
    const qint64 key = std::stoll(scalar(c.get(), "select rad_session_id from rad_sessions_done where usession_id = '5A0000E9'"));
    // A page outside the main window, used just to obtain a filled TRadSession to hand to the
    // picker as the earlier choice.
    TframeRADSessions probe;
    probe.SetPickerMode();
    probe.edPeriodFrom->setDateTime(QDateTime(QDate(2026, 11, 30), QTime(0, 0)));
    probe.edPeriodTo->setDateTime(QDateTime(QDate(2026, 12, 2), QTime(0, 0)));
    ASSERT_TRUE(probe.Refresh());
    ASSERT_EQ(probe.Sessions().size(), 1);
    QList<TRadSession> chosen = probe.Sessions();
    QString login;
    QList<qint64> reselected;
    // The picker is modal, so its state is read from a timer while it is open. The selection is
    // collected before accept, which shows that the rows were selected again by the picker itself
    // and not by the test.
    QTimer::singleShot(300, [&] {
        QWidget *d = QApplication::activeModalWidget();
        if (!d)
            return;
        auto *f = d->findChild<TframeRADSessions *>();
        for (const TRadSession &s : f->SelectedSessions())
            reselected << s.Key;
        EXPECT_TRUE(f->rbClosed->isChecked());
        EXPECT_FALSE(f->rbActive->isEnabled());
        QMetaObject::invokeMethod(d, "accept");
    });
    // chosen is both input and output: it carries the earlier choice in and the accepted one out,
    // so it is checked again after the call.
    ASSERT_TRUE(ShowRADSessionsPicker(window.get(), chosen, login));
    EXPECT_EQ(reselected, QList<qint64>{key});
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].Key, key);

    // The page reads the files of that session for its address.
    TframeNetFlowRecords *p = window->ShowNetFlowRecordsPage();
    ASSERT_TRUE(p->btnRadSessionsSend->isVisible()) << "the demo switches show the RADIUS rows";
    // The field is set directly, so the button captions have to be refreshed by hand.
    p->SenderSessions = chosen;
    p->UpdateSessionButtons();
    EXPECT_EQ(p->btnRadSessionsSend->text(), QStringLiteral("( 1 запись )"));
    const QTimeZone z(QByteArray::fromStdString(scalar(c.get(), "select current_setting('TimeZone')")));
    const QDateTime from = TFlowOutputReader::FromUnix(DemoHour, z), to = TFlowOutputReader::FromUnix(DemoHour + 3599, z);
    p->edPeriodFrom->setDateTime(QDateTime(from.date(), from.time()));
    p->edPeriodTo->setDateTime(QDateTime(to.date(), to.time()));
    p->rbSuccess->setChecked(true);
    p->cbxAggregate->setChecked(false);
    ASSERT_TRUE(p->Refresh());
    ASSERT_GT(p->Result().Records.size(), 0u);
    for (const TFlowRecord &r : p->Result().Records)
        EXPECT_EQ(IPToStr(r.SouIp), QStringLiteral("10.20.1.15"));
}

TEST_F(TraforaFlowPages, SourcesFilesTemplatesColumnsAndStateOfTheRecordsPage)
{
    TframeNetFlowRecords *p = RecordsOfTheHour(QStringLiteral("10.20.1.15"));
    const size_t all = p->Result().Records.size();
    ASSERT_GT(all, 0u);
    EXPECT_TRUE(p->rbUnknowns->text().contains(QStringLiteral(".flu")));

    // One source: the button names it; the search reads its files.
    ASSERT_FALSE(p->Sources().isEmpty());
    const TFlowSource src = p->Sources().first();
    p->SetCheckedSources({src.Id});
    // Checking the only source there is equals checking them all, and the caption then says "all"
    // rather than a name. The condition lets the test hold for a demo database with one source or
    // with several.
    EXPECT_EQ(p->btnSources->text(), p->Sources().size() == 1 ? QStringLiteral("( все )") : src.Text())
        << "all of them read as none";
    EXPECT_EQ(p->btnSources->toolTip(), p->btnSources->text());
    ASSERT_TRUE(p->Refresh());
    EXPECT_EQ(p->Result().Records.size(), all);
    p->btnClearSources->click();
    EXPECT_EQ(p->btnSources->text(), QStringLiteral("( все )"));

    // The file picker: the hour's file checked; a later period keeps reading it and warns.
    bool picked = false;
    // Runs inside the picker's modal loop. The dialog is accepted even if its grid is not as
    // expected, so that the test fails on the picked flag instead of hanging.
    QTimer::singleShot(300, [&] {
        QWidget *d = QApplication::activeModalWidget();
        if (!d)
            return;
        auto *grid = d->findChild<QTableWidget *>(QStringLiteral("vstFiles"));
        if (grid && grid->rowCount() == 1) {
            picked = true;
            grid->item(0, 0)->setCheckState(Qt::Checked);
            bvxtest::SaveShot(d, QStringLiteral("trafora_flow_file_picker"));
        }
        QMetaObject::invokeMethod(d, "accept");
    });
    ASSERT_TRUE(p->PickFiles());
    ASSERT_TRUE(picked);
    EXPECT_EQ(p->btnFiles->text(), QStringLiteral("( 1 запись )"));
    EXPECT_FALSE(p->lblFilesPeriod->isVisibleTo(p));
    // Two days later the period no longer covers the chosen file, and the label must say so.
    // isVisibleTo(p) asks about the label within the page, whether or not the page itself is on
    // screen.
    p->edPeriodFrom->setDateTime(p->edPeriodFrom->dateTime().addDays(2));
    p->edPeriodTo->setDateTime(p->edPeriodTo->dateTime().addDays(2));
    EXPECT_TRUE(p->lblFilesPeriod->isVisibleTo(p));
    EXPECT_TRUE(p->lblFilesPeriod->text().startsWith(QStringLiteral("Выбраны файлы за период:")));
    ASSERT_TRUE(p->Refresh());
    EXPECT_EQ(p->Result().Records.size(), all) << "the period widens to the chosen file";
    p->btnClearFiles->click();
    EXPECT_EQ(p->btnFiles->text(), QStringLiteral("( все )"));
    EXPECT_FALSE(p->lblFilesPeriod->isVisibleTo(p));
    // Back to the recorded hour, because the template saved further down should describe that
    // period.
    p->edPeriodFrom->setDateTime(p->edPeriodFrom->dateTime().addDays(-2));
    p->edPeriodTo->setDateTime(p->edPeriodTo->dateTime().addDays(-2));

    // The protocol's names, once the columns are added.
    const QStringList cols = TframeNetFlowRecords::ColumnCaptions();
    EXPECT_FALSE(p->ColumnShown(QStringLiteral("Протокол")));
    p->SetColumnShown(QStringLiteral("Протокол"), true);
    EXPECT_TRUE(p->ColumnShown(QStringLiteral("Протокол")));
    for (int i = 0; i < int(all); ++i) {
        const int proto = p->Result().Records[size_t(i)].Protocol;
        // 6 is TCP and 17 is UDP; records of other protocols are passed over, as the test makes no
        // claim about their names.
        if (proto == 6 || proto == 17) {
            EXPECT_EQ(p->frameTable->model()->index(i, int(cols.indexOf(QStringLiteral("Протокол")))).data().toString(),
                      proto == 6 ? QStringLiteral("TCP") : QStringLiteral("UDP"));
        }
    }

    // The cube of the records: senders by protocol, the bytes adding up to the records'.
    p->tcMain->setCurrentWidget(p->frameCube);
    QApplication::processEvents();
    const TStatPivot &cube = p->frameCube->Pivot();
    EXPECT_EQ(cube.Layout().RowFields, QStringList{QStringLiteral("sou_ip")});
    ASSERT_EQ(cube.Rows().size(), 1u);
    EXPECT_EQ(cube.Rows()[0].Caption, QStringLiteral("10.20.1.15"));
    qint64 bytes = 0;
    for (const TFlowRecord &r : p->Result().Records)
        bytes += r.Qty;
    // The total is formatted for reading, so everything but digits is removed before comparing: a
    // cell reading "1 234 567" becomes "1234567".
    EXPECT_EQ(cube.CellText(cube.Total().Cells.back()).remove(QRegularExpression(QStringLiteral("\\D"))), QString::number(bytes));
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_flow_records_cube"));
    p->tcMain->setCurrentIndex(0);

    // A template brings the panel back; one naming a removed source stops with the message.
    p->edProto->setText(QStringLiteral("6"));
    p->edSouAS->setText(QStringLiteral("65010"));
    p->cbxAggregate->setChecked(true);
    p->SetCheckedSources({src.Id});
    const qint64 id = p->SaveTemplate(QStringLiteral("Адрес за час"));
    ASSERT_GT(id, 0);
    // After saving, the saved settings are cleared or changed, so that the checks below can pass
    // only if the template really restores them.
    p->edProto->clear();
    p->edSouAS->clear();
    p->frameIPListSource->edIPList->clear();
    p->rbIgnored->setChecked(true);
    p->cbxAggregate->setChecked(false);
    p->SetCheckedSources({});
    ASSERT_TRUE(p->ApplySavedTemplate(id));
    EXPECT_EQ(p->edProto->text(), QStringLiteral("6"));
    EXPECT_EQ(p->edSouAS->text(), QStringLiteral("65010"));
    EXPECT_EQ(p->frameIPListSource->edIPList->text(), QStringLiteral("10.20.1.15"));
    EXPECT_TRUE(p->rbSuccess->isChecked());
    EXPECT_TRUE(p->cbxAggregate->isChecked());
    // The template keeps the source's id, even where the button reads "all" because there is just
    // one source.
    EXPECT_EQ(p->CheckedSources(), QList<qint64>{src.Id});
    const QString desc = p->TemplateDescription();
    EXPECT_TRUE(desc.contains(QStringLiteral("IP-адреса отправителей: 10.20.1.15"))) << desc.toStdString();
    EXPECT_TRUE(desc.contains(QStringLiteral("Данные агрегируются")));
    EXPECT_TRUE(desc.contains(QStringLiteral("Обработанные\r\nИсточники:\r\n   1 источник\r\n"))) << desc.toStdString();
    // Written directly as text, since the page could not produce a template with a source that
    // does not exist. It also carries protocol 17, which differs from the 6 on the page and would
    // betray a partly applied template.
    const qint64 gone = TSearchTemplates::Save(dm->DBConnection(), p->FrameId(), QStringLiteral("Старый"), QString(),
                                               QStringLiteral("Type=1\r\nSources=987654\r\nProtocol=17\r\n"));
    bvxtest::Boxes::seen.clear();
    EXPECT_FALSE(p->ApplySavedTemplate(gone));
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Источник с кодом 987654 не найден."));
    EXPECT_EQ(p->edProto->text(), QStringLiteral("6")) << "nothing of that template is applied";

    // The check boxes and the file kind are kept in the settings.
    p->rbIgnored->setChecked(true);
    p->cbxDontFilterByTime->setChecked(true);
    p->SaveState();
    // A second page shares no widgets with the first, so the values it shows can only have come
    // through the saved settings.
    TframeNetFlowRecords again;
    again.LoadState();
    EXPECT_TRUE(again.rbIgnored->isChecked());
    EXPECT_TRUE(again.cbxAggregate->isChecked());
    EXPECT_TRUE(again.cbxDontFilterByTime->isChecked());
}

TEST_F(TraforaFlowPages, TheAddressListPicksResourcesOfThePeriod)
{
    TframeNetFlowRecords *p = window->ShowNetFlowRecordsPage();
    TframeIPList *l = p->frameIPListSource;
    TSelectClientEntityCallBackExtraData seen;
    std::vector<qint64> startedWith;
    // The hook is static and so serves all the address lists, including the bare one below. It
    // takes the place of the selector: it notes the request, writes a choice and returns true as
    // if the user had accepted.
    TframeIPList::PickHook() = [&](QWidget *, TSelectClientEntityCallBackExtraData &APick) {
        seen = APick;
        // Copied before the next statement overwrites the list. CheckedIDs is reached through a
        // pointer, so the copy in seen does not preserve the starting ids.
        startedWith = *APick.CheckedIDs;
        *APick.CheckedIDs = {5, 6};
        APick.CheckedListAsWString = QStringLiteral("10.20.1.15,10.20.1.16");
        return true;
    };
    // The hook refers to locals of this test, so it must be removed however the test ends. A
    // failed ASSERT returns from the middle, and the destructor covers that as well.
    struct TUnhook
    {
        ~TUnhook() { TframeIPList::PickHook() = nullptr; }
    } unhook;
    l->WireIds = {3};
    ASSERT_TRUE(l->Pick());
    EXPECT_EQ(seen.ClientEntity, TSelectClientEntity::sceClientWires);
    EXPECT_EQ(seen.ServiceClass, QLatin1Char('I'));
    // The page adds the condition on the visible name; the bare list at the end has just the one
    // on the wire type.
    EXPECT_EQ(seen.AndWhere, QStringLiteral("cw.wire_type in ('P', 'O') and get_wire_visible_name(cw.wire_id) not like '%-%'"));
    EXPECT_EQ(seen.Caption, QStringLiteral("Отправители (IP-адреса)"));
    EXPECT_GT(seen.DateFrom, 0.0) << "the page's period limits the resources";
    EXPECT_EQ(startedWith, std::vector<qint64>{3});
    EXPECT_EQ(l->edIPList->text(), QStringLiteral("10.20.1.15,10.20.1.16"));
    EXPECT_EQ(l->WireIds, (QList<qint64>{5, 6}));
    // Typing forgets the picked resources: the next pick starts with none.
    l->edIPList->setFocus();
    // Real key events and not setText: Pick also changes the text, and the ids it has just stored
    // must survive that. Typing makes the text differ from the picked resources, so they are
    // dropped.
    QTest::keyClick(l->edIPList, Qt::Key_End);
    QTest::keyClick(l->edIPList, Qt::Key_Comma);
    EXPECT_TRUE(l->WireIds.isEmpty());
    ASSERT_TRUE(l->Pick());
    EXPECT_TRUE(startedWith.empty());

    // Without a period from the host the selector gets no dates.
    TframeIPList bare;
    ASSERT_TRUE(bare.Pick());
    EXPECT_EQ(seen.DateFrom, 0.0);
    EXPECT_EQ(seen.AndWhere, QStringLiteral("cw.wire_type in ('P', 'O')"));
}

TEST_F(TraforaFlowPages, ASessionsRecordTheServersLogAndTheKeptState)
{
    TframeRADSessions *p = window->ShowRadSessionsPage();
    p->cbUserLogin->setEditText(QStringLiteral("inet-*"));
    ASSERT_TRUE(p->Refresh());
    ASSERT_FALSE(p->Sessions().isEmpty());
    EXPECT_FALSE(p->acView->isEnabled());
    p->SetCurrentRow(0);
    ASSERT_TRUE(p->acView->isEnabled());
    QStringList shown;
    // The callback gets the open dialog, reads it and closes it with reject. Without a table the
    // shown list stays empty, and the checks after the call fail instead of a null pointer being
    // used.
    p->ViewSession([&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Значение записи"));
        auto *t = d->findChild<QTableWidget *>(QStringLiteral("vstRecord"));
        for (int i = 0; t && i < t->rowCount(); ++i)
            shown << t->item(i, 0)->text() + QLatin1Char('=') + t->item(i, 1)->text();
        bvxtest::SaveShot(d, QStringLiteral("trafora_radius_session_record"));
        d->reject();
    });
    EXPECT_TRUE(shown.contains(QStringLiteral("Логин пользователя=") + p->Sessions()[0].UserName));
    EXPECT_TRUE(shown.contains(QStringLiteral("Уникальный номер сессии=") + p->Sessions()[0].UsessionId));

    // The server's log opens as its own window.
    p->acRadiusLog->trigger();
    QApplication::processEvents();
    QWidget *log = nullptr;
    // The log is a window of its own, not a child of the page, so it is searched for among the
    // visible top-level widgets by class name.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->metaObject()->className() == QByteArray("TframeRadiusLog"))
            log = w;
    ASSERT_NE(log, nullptr);
    log->close();

    // The period, the kind of sessions and the login history come back.
    p->rbClosed->setChecked(true);
    p->edPeriodFrom->setDateTime(QDateTime(QDate(2026, 11, 30), QTime(0, 0)));
    p->SaveState();
    TframeRADSessions again;
    again.LoadState();
    EXPECT_TRUE(again.rbClosed->isChecked());
    EXPECT_TRUE(again.edPeriodFrom->isEnabled());
    EXPECT_EQ(again.edPeriodFrom->dateTime(), QDateTime(QDate(2026, 11, 30), QTime(0, 0)));
    // The mask used for the search above has become the one entry of the login history, and it is
    // kept along with the period.
    EXPECT_EQ(again.LoginHistory(), QStringList{QStringLiteral("inet-*")});
}
