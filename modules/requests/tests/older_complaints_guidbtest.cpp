// The older complaints over the demo database: a client's threads on the client page, the
// filters of the toolbar, the window of all complaints with its way to the client, and a shot.
#include "containers/record_sets.h"
#include "containers/fields.h"
#include "containers/data_container.h"
#include "parameters/change_info.h"
#include "client_objects_dm.h"

#include "requests/older_complaints_screens.h"
#include "requests/data/older_complaints.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "session/permissions.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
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
        TframeClientComplaints::ShowCard() = [](TfrmComplaint &Card) { return Card.exec(); };
        TframeComplaintRemarks::EditRemarkText() = oldRemarkText;
        TfrmComplaint::ChooseClientOf() = oldChooseClient;
        Sql("delete from app_sec s using app_sec_objects o where o.obj_id = s.obj_id "
            "and o.obj_code in ('complaints:nonowned', 'complaint_remarks')");
        TbvxPermissions::Reset();
    }
    void Deny(const std::string &Object, char Verb)
    {
        Sql("insert into app_sec_objects (obj_code) values ('" + Object + "') on conflict do nothing");
        Sql("insert into app_sec (obj_id, verb, permission) select obj_id, '" + std::string(1, Verb) +
            "', 0 from app_sec_objects where obj_code = '" + Object + "' on conflict do nothing");
        TbvxPermissions::Reset();
    }
    // Works the next card the list opens with Work, which closes it.
    void OnCard(std::function<void(TfrmComplaint &)> Work)
    {
        TframeClientComplaints::ShowCard() = [Work](TfrmComplaint &Card) {
            Work(Card);
            return Card.result();
        };
    }
    QStringList BoxTexts() const
    {
        QStringList out;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            out << r.Text;
        return out;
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
    std::function<bool(QWidget *, QString &)> oldRemarkText = TframeComplaintRemarks::EditRemarkText();
    std::function<bool(QWidget *, qint64 &, QString &)> oldChooseClient = TfrmComplaint::ChooseClientOf();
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

// On a client's page: a new complaint is the client's, in the first state, managed and owned by
// the user, and becomes current; an edit shows in the row at once; a reply to a reply goes under
// the thread's first message with the next subject and opens on its text; deletes follow the rules.
TEST_F(OlderComplaintsUi, NewEditReplyAndDelete)
{
    const qint64 me = Id("select personal_id from personal where user_login = upper(session_user)");
    Open(TComplaintsMode::cmByClient);
    TframeClientComplaints::SelectedClientName() = [](qint64) { return QStringLiteral("Ромашка"); };
    ASSERT_TRUE(frame->acNew->isEnabled());
    OnCard([](TfrmComplaint &Card) {
        EXPECT_EQ(Card.cmbState->currentText(), QStringLiteral("Новое")) << "the state of the smallest position";
        EXPECT_EQ(Card.lblClientName->text(), QStringLiteral("Ромашка"));
        EXPECT_FALSE(Card.btnSelectClient->isVisibleTo(&Card)) << "the client is given";
        EXPECT_FALSE(Card.PageControl->isTabVisible(Card.PageControl->indexOf(Card.tsRemarks)));
        EXPECT_FALSE(Card.PageControl->isTabVisible(Card.PageControl->indexOf(Card.tsFiles)));
        EXPECT_EQ(Card.PageControl->currentWidget(), Card.tsMain);
        Card.cmbMethod->setCurrentIndex(Card.cmbMethod->findData(QStringLiteral("phone")));
        EXPECT_EQ(Card.lblValue->text(), QStringLiteral("Номер телефона:"));
        Card.cmbValue->setCurrentText(QStringLiteral("+7 495 111-22-33"));
        Card.cmbSubject->setCurrentText(QStringLiteral("Нет связи"));
        Card.memMessage->setPlainText(QStringLiteral("С утра нет интернета"));
        Card.done(QDialog::Accepted);
    });
    frame->acNew->trigger();
    const qint64 fresh = Id("select max(complaint_id) from complaints");
    EXPECT_EQ(frame->CurrentId(), fresh);
    EXPECT_EQ(Q("select concat_ws('|', client_id, state_code, manager, owner, method_code, value, direction) "
                "from complaints where complaint_id = " + std::to_string(fresh)),
              std::to_string(client) + "|NEW|" + std::to_string(me) + "|" + std::to_string(me) +
                  "|phone|+7 495 111-22-33|I");

    // Edited elsewhere meanwhile, then in the card: the row shows what the database holds.
    Sql("update complaints set person_name = 'Петров' where complaint_id = " + std::to_string(fresh));
    OnCard([](TfrmComplaint &Card) {
        EXPECT_EQ(Card.cmbPerson->currentText(), QStringLiteral("Петров")) << "read again before the card";
        Card.cmbSubject->setCurrentText(QStringLiteral("Нет связи с утра"));
        Card.done(QDialog::Accepted);
    });
    frame->DefaultAction();
    EXPECT_EQ(Item(fresh)->text(8), QStringLiteral("Нет связи с утра"));
    EXPECT_EQ(Item(fresh)->text(4), QStringLiteral("Петров"));
    EXPECT_FALSE(frame->acReply->isVisible()) << "a phone call is not answered here";

    // A reply to the reply of a web message.
    ASSERT_TRUE(frame->GoToID(reply2));
    ASSERT_TRUE(frame->acReply->isVisible());
    OnCard([](TfrmComplaint &Card) {
        EXPECT_EQ(Card.PageControl->currentWidget(), Card.tsSubj);
        EXPECT_EQ(Card.cmbSubject->currentText(), QStringLiteral("Re3: Вопрос по счёту"));
        EXPECT_EQ(Card.cmbDirection->currentData().toString(), QStringLiteral("O"));
        Card.memMessage->setPlainText(QStringLiteral("Рады помочь"));
        Card.done(QDialog::Accepted);
    });
    frame->acReply->trigger();
    const qint64 answer = frame->CurrentId();
    EXPECT_EQ(Id("select parent_complaint_id from complaints where complaint_id = " + std::to_string(answer)), root);
    EXPECT_EQ(Item(answer)->parent(), Item(root));
    EXPECT_EQ(Q("select value from complaints where complaint_id = " + std::to_string(answer)), "romashka_lk");

    // A cancelled reply leaves nothing.
    const qint64 before = Id("select count(*) from complaints");
    OnCard([](TfrmComplaint &Card) { Card.done(QDialog::Rejected); });
    frame->acReply->trigger();
    EXPECT_EQ(Id("select count(*) from complaints"), before);

    // A read-only state's complaint cannot be deleted; a thread's first message with replies
    // is refused by the server and stays.
    ASSERT_TRUE(frame->GoToID(reply));
    EXPECT_FALSE(frame->acDelete->isEnabled()) << "the state 'Закрыто' is read-only";
    ASSERT_TRUE(frame->GoToID(root));
    ASSERT_TRUE(frame->acDelete->isEnabled());
    bvxtest::Boxes::seen.clear();
    bvxtest::Boxes::answer = mrOk;
    frame->acDelete->trigger();
    EXPECT_TRUE(BoxTexts().join(u'\n').contains(QStringLiteral("есть ответы"))) << BoxTexts().join(u'\n').toStdString();
    EXPECT_EQ(Id("select count(*) from complaints where complaint_id = " + std::to_string(root)), 1);

    // Deleting the new one: asked first, then gone with its remark, the next row current.
    Sql("insert into complaint_remarks (complaint_id, owner, remark) values (" + std::to_string(fresh) + ", " +
        std::to_string(me) + ", 'x')");
    ASSERT_TRUE(frame->GoToID(fresh));
    bvxtest::Boxes::answer = mrCancel;
    frame->acDelete->trigger();
    EXPECT_NE(Item(fresh), nullptr);
    bvxtest::Boxes::answer = mrOk;
    frame->acDelete->trigger();
    EXPECT_EQ(Item(fresh), nullptr);
    EXPECT_GT(frame->CurrentId(), 0);
    EXPECT_EQ(Id("select count(*) from complaint_remarks where complaint_id = " + std::to_string(fresh)), 0);
    Sql("delete from complaints where complaint_id = " + std::to_string(answer));
    TframeClientComplaints::SelectedClientName() = nullptr;
}

// Another employee's complaints: without the "nonowned" rights the user sees only his own, or
// may see but neither change nor delete the others'; with no client the page refuses a new one.
TEST_F(OlderComplaintsUi, OwnerRulesAndNoClient)
{
    Open(TComplaintsMode::cmByClient);
    ASSERT_TRUE(frame->GoToID(reply2)) << "PETROV's";
    EXPECT_TRUE(frame->acEdit->isEnabled());
    Deny("complaints:nonowned", 'E');
    Deny("complaints:nonowned", 'D');
    frame->Reload();
    ASSERT_TRUE(frame->GoToID(reply2));
    EXPECT_TRUE(frame->acView->isEnabled());
    EXPECT_FALSE(frame->acEdit->isEnabled());
    EXPECT_FALSE(frame->acDelete->isEnabled());
    // The default action falls back to the view: every field read-only, the state too; remarks
    // only listed.
    bool shown = false;
    OnCard([&](TfrmComplaint &Card) {
        shown = true;
        EXPECT_EQ(Card.Mode(), TComplaintCardMode::View);
        EXPECT_FALSE(Card.cmbState->isEnabled());
        EXPECT_TRUE(Card.memMessage->isReadOnly());
        EXPECT_FALSE(Card.btnSelectClientPerson->isVisibleTo(&Card));
        EXPECT_FALSE(Card.frameFiles->acNew->isEnabled());
        EXPECT_TRUE(Card.frameComplaintRemarks1->ReadOnly());
        Card.done(QDialog::Accepted);
    });
    frame->DefaultAction();
    EXPECT_TRUE(shown);

    Deny("complaints:nonowned", 'B');
    frame->Reload();
    EXPECT_TRUE(Listed().isEmpty()) << "none of the client's complaints is this user's";

    frame->UpdateClient(0);
    EXPECT_FALSE(frame->acNew->isEnabled());
    shown = false;
    OnCard([&](TfrmComplaint &Card) {
        shown = true;
        Card.done(QDialog::Rejected);
    });
    frame->acNewExecute();
    EXPECT_FALSE(shown);
}

// A new complaint from the window of all complaints has no client: the client chooser is offered,
// the representative chooser waits for a client, and OK is refused until one is chosen.
// The text keeps to its column's 2,000 characters: a longer paste is cut, typing at the limit
// takes nothing more, and the complaint is saved instead of failing on the server.
TEST_F(OlderComplaintsUi, ALongTextKeepsToTheColumnAndIsSaved)
{
    Open(TComplaintsMode::cmByClient);
    TframeClientComplaints::SelectedClientName() = [](qint64) { return QStringLiteral("Ромашка"); };
    qint64 saved = 0;
    OnCard([&](TfrmComplaint &Card) {
        Card.cmbSubject->setCurrentText(QStringLiteral("Длинный текст"));
        Card.memMessage->setFocus();
        Card.memMessage->insertPlainText(QString(2500, QLatin1Char('a')));
        EXPECT_EQ(Card.memMessage->toPlainText().size(), 2000);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        QApplication::sendEvent(Card.memMessage, &press);
        EXPECT_EQ(Card.memMessage->toPlainText(), QString(2000, QLatin1Char('a')));
        bvxtest::Boxes::seen.clear();
        Card.done(QDialog::Accepted);
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
        saved = Card.Id();
    });
    frame->acNew->trigger();
    ASSERT_GT(saved, 0);
    EXPECT_EQ(Q("select length(message) from complaints where complaint_id = " + std::to_string(saved)), "2000");
    Sql("delete from complaints where complaint_id = " + std::to_string(saved));
}

TEST_F(OlderComplaintsUi, NewComplaintWithoutClient)
{
    Open(TComplaintsMode::cmDefault);
    const qint64 before = Id("select count(*) from complaints");
    qint64 saved = 0;
    OnCard([&](TfrmComplaint &Card) {
        EXPECT_TRUE(Card.btnSelectClient->isVisibleTo(&Card));
        EXPECT_FALSE(Card.btnSelectClientPerson->isEnabled());
        EXPECT_EQ(Card.lblClientName->text(), QStringLiteral("( Не указан )"));
        bvxtest::Boxes::seen.clear();
        Card.done(QDialog::Accepted);
        EXPECT_EQ(BoxTexts().value(0), QStringLiteral("Выберите клиента"));
        EXPECT_EQ(Card.result(), 0) << "the card stays open";
        TfrmComplaint::ChooseClientOf() = [this](QWidget *, qint64 &Id, QString &Name) {
            Id = client;
            Name = QStringLiteral("Ромашка");
            return true;
        };
        Card.btnSelectClient->click();
        EXPECT_TRUE(Card.btnSelectClientPerson->isEnabled());
        EXPECT_EQ(Card.lblClientName->text(), QStringLiteral("Ромашка"));
        Card.cmbSubject->setCurrentText(QStringLiteral("Без клиента"));
        Card.done(QDialog::Accepted);
        saved = Card.Id();
    });
    frame->acNew->trigger();
    EXPECT_EQ(Id("select count(*) from complaints"), before + 1);
    EXPECT_EQ(frame->CurrentId(), saved);
    EXPECT_EQ(Id("select client_id from complaints where complaint_id = " + std::to_string(saved)), client);
    Sql("delete from complaints where complaint_id = " + std::to_string(saved));
}

// The server keeps the rules whoever writes: a reply to a reply is filed under the first message,
// a read-only state's complaint changes only its state, and two remarks of one instant both stay.
TEST_F(OlderComplaintsUi, ServerRules)
{
    Sql("insert into complaints (client_id, subject, parent_complaint_id) values (" + std::to_string(client) +
        ", 'Ответ на ответ', " + std::to_string(reply) + ")");
    const qint64 deep = Id("select max(complaint_id) from complaints");
    EXPECT_EQ(Id("select parent_complaint_id from complaints where complaint_id = " + std::to_string(deep)), root);
    Sql("delete from complaints where complaint_id = " + std::to_string(deep));

    auto refused = [](const std::string &sql) {
        try {
            Sql(sql);
        } catch (const std::exception &) {
            return true;
        }
        return false;
    };
    const std::string r = std::to_string(reply);
    EXPECT_TRUE(refused("update complaints set message = 'x' where complaint_id = " + r)) << "DONE is read-only";
    EXPECT_TRUE(refused("delete from complaints where complaint_id = " + r));
    EXPECT_FALSE(refused("update complaints set state_code = 'WORK' where complaint_id = " + r));
    EXPECT_FALSE(refused("update complaints set state_code = 'DONE' where complaint_id = " + r));

    Sql("insert into complaint_remarks (complaint_id, create_dt, owner, remark) select " + std::to_string(root) +
        ", timestamp '2026-11-12 12:00', owner, v from complaints, (values ('a'), ('b')) x (v) where complaint_id = " +
        std::to_string(root));
    EXPECT_EQ(Id("select count(*) from complaint_remarks where create_dt = timestamp '2026-11-12 12:00'"), 2);
    Sql("delete from complaint_remarks where create_dt = timestamp '2026-11-12 12:00'");
}

// The remarks of a complaint in its card: a blank one is not saved, leading blanks are kept, several
// go at once with one report, and a read-only card lists them but refuses changes.
TEST_F(OlderComplaintsUi, CardRemarks)
{
    Open(TComplaintsMode::cmByClient);
    ASSERT_TRUE(frame->GoToID(root));
    const TComplaintRow row = *frame->CurrentRow();
    TfrmComplaint card(frame.get(), TComplaintCardMode::Edit, row);
    ASSERT_TRUE(card.PageControl->isTabVisible(card.PageControl->indexOf(card.tsRemarks)));
    card.PageControl->setCurrentWidget(card.tsRemarks);
    TframeComplaintRemarks *remarks = card.frameComplaintRemarks1;
    const int had = remarks->tvList->topLevelItemCount();
    ASSERT_EQ(had, 1);
    QString typed;
    TframeComplaintRemarks::EditRemarkText() = [&](QWidget *, QString &Text) {
        Text = typed;
        return true;
    };
    typed = QStringLiteral("   ");
    remarks->acNew->trigger();
    EXPECT_EQ(remarks->tvList->topLevelItemCount(), had) << "blank";
    typed = QStringLiteral("  с отступом");
    remarks->acNew->trigger();
    typed = QStringLiteral("второе");
    remarks->acNew->trigger();
    ASSERT_EQ(remarks->tvList->topLevelItemCount(), had + 2);
    EXPECT_EQ(Q("select remark from complaint_remarks where remark like '%отступом'"), "  с отступом");

    // Two selected: one question, one transaction, one report.
    remarks->tvList->clearSelection();
    remarks->tvList->topLevelItem(1)->setSelected(true);
    remarks->tvList->topLevelItem(2)->setSelected(true);
    bvxtest::Boxes::seen.clear();
    bvxtest::Boxes::answer = mrOk;
    remarks->acDelete->trigger();
    EXPECT_EQ(BoxTexts(), (QStringList{QStringLiteral("Вы действительно хотите удалить выделенные записи?"),
                                      QStringLiteral("Удалено 2 строк.")}));
    EXPECT_EQ(remarks->tvList->topLevelItemCount(), had);
    card.done(QDialog::Rejected);

    TfrmComplaint view(frame.get(), TComplaintCardMode::View, row);
    view.PageControl->setCurrentWidget(view.tsRemarks);
    EXPECT_EQ(view.frameComplaintRemarks1->tvList->topLevelItemCount(), had);
    EXPECT_FALSE(view.frameComplaintRemarks1->acNew->isEnabled());
    EXPECT_FALSE(view.frameComplaintRemarks1->Allow(avDelete));
    view.done(QDialog::Rejected);
}

TEST_F(OlderComplaintsUi, WithSavePagesACardOpensOnThePageItWasLeftOn)
{
    Open(TComplaintsMode::cmByClient);
    ASSERT_TRUE(frame->GoToID(root));
    const TComplaintRow row = *frame->CurrentRow();
    const auto LeaveOn = [&](QWidget *TfrmComplaint::*Page) {
        TfrmComplaint card(frame.get(), TComplaintCardMode::Edit, row);
        card.PageControl->setCurrentWidget(card.*Page);
        card.done(QDialog::Rejected);
    };
    const auto OpensOn = [&](TComplaintCardMode Mode) {
        TfrmComplaint card(frame.get(), Mode, row);
        QWidget *w = card.PageControl->currentWidget();
        card.done(QDialog::Rejected);
        return w ? w->objectName() : QString();
    };
    // Off (the default): always the first page, and nothing is kept.
    LeaveOn(&TfrmComplaint::tsFiles);
    EXPECT_EQ(OpensOn(TComplaintCardMode::Edit), QStringLiteral("tsMain"));
    GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), true);
    LeaveOn(&TfrmComplaint::tsFiles);
    EXPECT_EQ(OpensOn(TComplaintCardMode::Edit), QStringLiteral("tsFiles"));
    EXPECT_EQ(OpensOn(TComplaintCardMode::View), QStringLiteral("tsFiles"));
    {
        // The remarks page, when opened this way, reads its rows.
        LeaveOn(&TfrmComplaint::tsRemarks);
        TfrmComplaint card(frame.get(), TComplaintCardMode::Edit, row);
        EXPECT_EQ(card.PageControl->currentWidget(), card.tsRemarks);
        EXPECT_EQ(card.frameComplaintRemarks1->tvList->topLevelItemCount(), 1);
        card.done(QDialog::Rejected);
    }
    // A new complaint has no such pages: it starts on the first.
    TComplaintRow fresh;
    fresh.ClientId = client;
    fresh.ClientName = row.ClientName;
    TfrmComplaint card(frame.get(), TComplaintCardMode::Insert, fresh);
    EXPECT_EQ(card.PageControl->currentWidget(), card.tsMain);
    card.done(QDialog::Rejected);
    GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false);
}

TEST_F(OlderComplaintsUi, TheCardsProtocolPageListsTheLoggedChangesOfASavedComplaint)
{
    Sql("update complaints set person_name = 'Петрова Анна' where complaint_id = " + std::to_string(root));
    Open(TComplaintsMode::cmByClient);
    ASSERT_TRUE(frame->GoToID(root));
    {
        TfrmComplaint card(frame.get(), TComplaintCardMode::View, *frame->CurrentRow());
        ASSERT_TRUE(card.frameHistory);
        QWidget *page = card.PageControl->findChild<QWidget *>(QStringLiteral("tsHistory"));
        ASSERT_TRUE(page);
        EXPECT_EQ(card.PageControl->tabText(card.PageControl->indexOf(page)), QStringLiteral("Протокол"));
        card.show();
        card.PageControl->setCurrentWidget(page);
        QApplication::processEvents();
        TbuDataContainer *h = card.frameHistory->Container();
        QStringList changes;
        for (int i = 0; i < card.frameHistory->Records()->Count(); ++i) {
            TbuRecord r = card.frameHistory->Records()->At(i);
            changes << h->FieldByName(u"field_name_out")->AsString(r) + u'=' + h->FieldByName(u"new_value_out")->AsString(r);
        }
        EXPECT_TRUE(changes.contains(QStringLiteral("Контактное лицо=Петрова Анна"))) << changes.join(u'|').toStdString();
        bvxtest::SaveShot(&card, QStringLiteral("older_complaint_card_history"));
        card.done(QDialog::Rejected);
    }
    // A complaint being made has no history yet.
    TComplaintRow fresh;
    fresh.ClientId = client;
    TfrmComplaint card(frame.get(), TComplaintCardMode::Insert, fresh);
    EXPECT_FALSE(card.frameHistory);
    EXPECT_FALSE(card.PageControl->findChild<QWidget *>(QStringLiteral("tsHistory")));
    card.done(QDialog::Rejected);
}

TEST_F(OlderComplaintsUi, ComplaintCardShot)
{
    Open(TComplaintsMode::cmByClient);
    ASSERT_TRUE(frame->GoToID(root));
    TfrmComplaint card(frame.get(), TComplaintCardMode::Edit, *frame->CurrentRow());
    card.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("older_complaint_card"));
    card.PageControl->setCurrentWidget(card.tsRemarks);
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("older_complaint_card_remarks"));
    card.done(QDialog::Rejected);
}

TEST_F(OlderComplaintsUi, ClientComplaintsShot)
{
    Open(TComplaintsMode::cmDefault);
    ASSERT_TRUE(frame->GoToID(reply));
    bvxtest::SaveShot(host.get(), QStringLiteral("older_complaints_list"));
}

} // namespace

// The list of everyone's complaints and a client's: newest first and, of one moment, the higher
// id first; the remarks and files counted; the manager's short name; the moment as stored.
TEST_F(OlderComplaintsUi, TheListIsNewestFirstWithItsCountsAndTheManagersName)
{
    const std::string c = std::to_string(client);
    const auto add = [&c](const char *Dt, const char *Manager) {
        return Id("insert into complaints (client_id, complaint_dt, subject, manager) values (" + c + ", '" + Dt
                  + "', 'Порядок (тест)', " + Manager + ") returning complaint_id");
    };
    const qint64 early = add("2031-03-01 10:00:00", "null");
    const qint64 tieLow = add("2031-03-02 08:30:15", "(select min(personal_id) from personal)");
    const qint64 tieHigh = add("2031-03-02 08:30:15", "null");
    const qint64 late = add("2031-03-03 23:59:59", "null");
    Sql("insert into complaint_remarks (complaint_id, owner, remark) select " + std::to_string(tieLow)
        + ", min(personal_id), x from personal, (values ('а'), ('б')) v(x) group by x");
    Sql("insert into files (file_id, file_name, file_date, rawdata, file_size) values (97301, 'п.txt', localtimestamp(0), 'x', 1)");
    Sql("insert into complaint_files (complaint_id, file_id) values (" + std::to_string(tieLow) + ", 97301)");
    const QString manager = QString::fromStdString(Q("select bvx_fmt.personal(min(personal_id)) from personal"));
    const QList<qint64> want{late, tieHigh, tieLow, early};
    TComplaintFilter all, own;
    own.ByClient = true;
    own.ClientId = client;
    for (const TComplaintFilter &f : {all, own}) {
        SCOPED_TRACE(f.ByClient ? "a client's" : "everyone's");
        const QList<TComplaintRow> rows = TOlderComplaints::List(CurrentDBConnection(), f);
        QList<qint64> ids;
        for (const TComplaintRow &r : rows)
            if (want.contains(r.Id))
                ids << r.Id;
        EXPECT_EQ(ids, want);
        for (qsizetype i = 1; i < rows.size(); ++i)
            ASSERT_GE(rows[i - 1].Dt, rows[i].Dt) << "newest first throughout";
        for (const TComplaintRow &r : rows) {
            if (r.Id == tieLow) {
                EXPECT_EQ(r.CommentsCount, 2);
                EXPECT_EQ(r.FilesCount, 1);
                EXPECT_EQ(r.ManagerName, manager);
                EXPECT_EQ(r.Dt.toString(u"yyyy-MM-dd HH:mm:ss"_qs), u"2031-03-02 08:30:15"_qs);
                EXPECT_EQ(r.Dt, QDateTime(QDate(2031, 3, 2), QTime(8, 30, 15)));
            } else if (r.Id == late) {
                EXPECT_EQ(r.CommentsCount, 0);
                EXPECT_EQ(r.FilesCount, 0);
                EXPECT_TRUE(r.ManagerName.isEmpty());
            }
        }
    }
}
