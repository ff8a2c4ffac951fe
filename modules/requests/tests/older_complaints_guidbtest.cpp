// The older complaints over the demo database: a client's threads on the client page, the
// filters of the toolbar, the window of all complaints with its way to the client, and a shot.
#include "client_objects_dm.h"

#include "requests/older_complaints_screens.h"

#include "base/message_sink.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

qint64 Id(const std::string &sql)
{
    return std::stoll(Q(sql));
}

void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

class OlderComplaintsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Sql("insert into personal (last_name, first_name, user_login, user_active, personal_group_id) "
            "select 'Тестов', 'Тест', upper(session_user), 1, personal_group_id from personal_groups "
            "where name = 'Операторы' and not exists (select 1 from personal where user_login = upper(session_user))");
        client = Id("select client_id from clients where export_code = 'EX-2001'");
        root = Id("select complaint_id from complaints where subject = 'Вопрос по счёту' and parent_complaint_id is null");
        reply = Id("select complaint_id from complaints where subject = 'Re: Вопрос по счёту'");
        reply2 = Id("select complaint_id from complaints where subject = 'Re2: Вопрос по счёту'");
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        objtest::StartDM();
    }
    void TearDown() override
    {
        frame.reset();
        host.reset();
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
        TframeClientComplaints::GoToClientComplaint() = nullptr;
    }
    TframeClientComplaints *Open(TComplaintsMode Mode)
    {
        frame.reset();
        host = std::make_unique<QWidget>();
        host->resize(1200, 360);
        frame.reset(new TframeClientComplaints(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        frame->PreLoad(Mode);
        frame->Init();
        if (Mode == TComplaintsMode::cmByClient)
            frame->UpdateClient(client);
        frame->Open();
        host->show();
        QApplication::processEvents();
        return frame.get();
    }
    QTreeWidgetItem *Item(qint64 Id) const
    {
        for (QTreeWidgetItemIterator it(frame->tvList); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toLongLong() == Id)
                return *it;
        return nullptr;
    }
    QSet<qint64> Listed() const
    {
        QSet<qint64> out;
        for (QTreeWidgetItemIterator it(frame->tvList); *it; ++it)
            out.insert((*it)->data(0, Qt::UserRole).toLongLong());
        return out;
    }
    void ChooseManager(qint64 Code)
    {
        const int i = frame->cmbManager->findData(Code);
        ASSERT_GE(i, 0) << Code;
        frame->cmbManager->setCurrentIndex(i);
        QApplication::processEvents();
    }

    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeClientComplaints> frame;
    qint64 client = 0, root = 0, reply = 0, reply2 = 0;
    TMessageBoxHandler oldHandler;
};

// The client's thread: both replies under the first message (a reply to a reply too), oldest
// first, with the remarks counted, the state's colour, and no client column on his own page.
TEST_F(OlderComplaintsUi, AClientsThreadsAsATree)
{
    Open(TComplaintsMode::cmByClient);
    QTreeWidgetItem *first = Item(root);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent(), nullptr);
    ASSERT_EQ(first->childCount(), 2);
    EXPECT_EQ(first->child(0)->data(0, Qt::UserRole).toLongLong(), reply);
    EXPECT_EQ(first->child(1)->data(0, Qt::UserRole).toLongLong(), reply2);
    EXPECT_EQ(first->text(8), QStringLiteral("Вопрос по счёту"));
    EXPECT_EQ(first->text(10), QStringLiteral("1")) << "one remark";
    EXPECT_EQ(first->text(11), QString()) << "no files reads as nothing";
    EXPECT_EQ(first->foreground(0).color(), QColor(255, 0, 0)) << "the colour of the state 'Новое'";
    EXPECT_EQ(first->child(0)->text(5), QStringLiteral("Исходящий"));
    EXPECT_TRUE(frame->tvList->isColumnHidden(3));
    EXPECT_FALSE(frame->acGoToClient->isVisible());
    // Only this client's complaints.
    const QSet<qint64> own = Listed();
    EXPECT_EQ(qint64(own.size()), Id("select count(*) from complaints where client_id = " + std::to_string(client)));

    // Another client, then none: the list follows, and with no client it is empty.
    const qint64 other = Id("select client_id from clients where export_code = 'EX-2003'");
    frame->UpdateClient(other);
    EXPECT_EQ(qint64(Listed().size()), Id("select count(*) from complaints where client_id = " + std::to_string(other)));
    EXPECT_EQ(Item(root), nullptr);
    frame->UpdateClient(0);
    EXPECT_EQ(frame->tvList->topLevelItemCount(), 0);
    EXPECT_FALSE(frame->CanRefresh());
}

// The manager filter and the period narrow the list as their entries say.
TEST_F(OlderComplaintsUi, ManagerAndPeriodFilters)
{
    const qint64 ivanov = Id("select personal_id from personal where user_login = 'IVANOV'");
    const qint64 me = Id("select personal_id from personal where user_login = upper(session_user)");
    // A complaint of this user's, to tell "( я )" from the others.
    Sql("insert into complaints (client_id, subject, complaint_dt, manager, owner) values (" + std::to_string(client) +
        ", 'Моё', timestamp '2026-10-01 12:00', " + std::to_string(me) + ", " + std::to_string(me) + ")");
    const qint64 mine = Id("select max(complaint_id) from complaints where subject = 'Моё'");
    Open(TComplaintsMode::cmDefault);
    const QSet<qint64> all = Listed();
    EXPECT_EQ(qint64(all.size()), Id("select count(*) from complaints"));
    EXPECT_EQ(frame->cmbManager->itemText(0), QStringLiteral("( все )"));
    EXPECT_EQ(frame->cmbManager->itemText(1), QStringLiteral("( я )"));
    EXPECT_EQ(frame->cmbManager->itemText(2), QStringLiteral("( не назначен )"));

    const struct
    {
        qint64 code;
        std::string where;
    } cases[] = {
        {cmfNone, "manager is null"},
        {cmfMe, "manager = " + std::to_string(me)},
        {ivanov, "manager = " + std::to_string(ivanov)},
        {cmfAll, "true"},
    };
    for (const auto &c : cases) {
        ChooseManager(c.code);
        EXPECT_EQ(qint64(Listed().size()), Id("select count(*) from complaints where " + c.where)) << c.where;
    }
    ChooseManager(cmfMe);
    EXPECT_EQ(Listed(), QSet<qint64>{mine});

    // A period of one day takes the complaints of that day to its end, and no others.
    ChooseManager(cmfAll);
    frame->Period()->SetPeriod(QVariant(QDate(2026, 11, 12)), QVariant(QDate(2026, 11, 12)));
    frame->Reload();
    EXPECT_EQ(Listed(), (QSet<qint64>{root, reply}));
    // The thread's first message left out: its remaining reply stands on its own.
    frame->Period()->SetPeriod(QVariant(QDate(2026, 11, 13)), QVariant(QDate(2026, 11, 13)));
    frame->Reload();
    ASSERT_EQ(Listed(), QSet<qint64>{reply2});
    EXPECT_EQ(Item(reply2)->parent(), nullptr);
    Sql("delete from complaints where complaint_id = " + std::to_string(mine));
}

// All clients' complaints: the go-to finds a complaint that the list does not yet hold, and the
// way to the client hands on the client and the complaint.
TEST_F(OlderComplaintsUi, AllComplaintsGoToAndToTheClient)
{
    Open(TComplaintsMode::cmDefault);
    EXPECT_FALSE(frame->tvList->isColumnHidden(3));
    EXPECT_TRUE(frame->acGoToClient->isVisible());
    // Added after the list was read: the go-to reads it again.
    Sql("insert into complaints (client_id, subject) values (" + std::to_string(client) + ", 'Новое обращение')");
    const qint64 fresh = Id("select max(complaint_id) from complaints");
    EXPECT_EQ(Item(fresh), nullptr);
    ASSERT_TRUE(frame->GoToID(fresh));
    EXPECT_EQ(frame->CurrentId(), fresh);
    EXPECT_FALSE(frame->GoToID(fresh + 1000000)) << "no such complaint";

    ASSERT_TRUE(frame->GoToID(reply2));
    qint64 toClient = 0, toComplaint = 0;
    TframeClientComplaints::GoToClientComplaint() = [&](qint64 C, qint64 Id) {
        toClient = C;
        toComplaint = Id;
    };
    ASSERT_TRUE(frame->acGoToClient->isEnabled());
    frame->acGoToClient->trigger();
    EXPECT_EQ(toClient, client);
    EXPECT_EQ(toComplaint, reply2);
    Sql("delete from complaints where complaint_id = " + std::to_string(fresh));
}

TEST_F(OlderComplaintsUi, ClientComplaintsShot)
{
    Open(TComplaintsMode::cmDefault);
    ASSERT_TRUE(frame->GoToID(reply));
    bvxtest::SaveShot(host.get(), QStringLiteral("older_complaints_list"));
}

} // namespace
