// Notes over the test database: the list of an object's notes, the editor's insert, edit and
// delete (each committed), and the pop-up reminders of the logged-in user.
#include "client_objects_dm.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/note_editor.h"
#include "clientcard/notes_frame.h"
#include "clientcard/notes_timer.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/session.h"
#include "ui/data_module.h"
#include "ui/common_types.h"
#include "ui/data_form.h"
#include "treegrid/virtual_string_tree.h"
#include "ui/message_dialog.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs on a connection of its own, so in PostgreSQL it sees only what the code under test has
// committed. An edit left in an open transaction would fail the checks that read through it.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Also uses a separate connection: a change made here reaches an open frame only after the frame
// reads its notes again.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// The logged-in user. The seed reuses the same number for a client, a person, a contract, a
// category and a note, so 9201 has to be read by its context.
constexpr qint64 kMe = 9201;

// Makes each test start from the same rows. Notes are deleted by link_id, not note_id, so those
// added by earlier tests go too; contact persons and contracts are deleted before their clients.
// Lookup rows stay between runs, hence "on conflict do nothing".
void Seed()
{
    // Notes 9201, 9202 and 9203 share link_id 9201 and differ by link_name: they hang on a client,
    // a person and a contract. That person and contract belong to client 9201, so all three count
    // as the client's notes. Note 9204 belongs to client 9202.
    Sql(R"(
delete from notes where link_id between 9201 and 9299;
delete from contact_persons where client_id between 9201 and 9299;
delete from client_contracts where client_id between 9201 and 9299;
delete from clients where client_id between 9201 and 9299;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into personal (personal_id, last_name, first_name) values (9201, 'Смирнова', 'Ольга'), (9202, 'Козлов', 'Иван')
  on conflict do nothing;
insert into note_categories (note_category_id, name, color) values (9201, 'Важное', 255), (9202, 'Прочее', null)
  on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id) values
  (9201, 'ЗМ-1', 'Заметкин', '2026-01-01', 1), (9202, 'ЗМ-2', 'Соседов', '2026-01-01', 1);
insert into contact_persons (person_id, client_id, last_name, first_name) values (9201, 9201, 'Лебедев', 'Пётр');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9201, 9201, 'Д-ЗМ', '2026-01-01');
insert into notes (note_id, link_name, link_id, note_category_id, body, is_public, owner, create_dt) values
  (9201, 'CLIENTS', 9201, 9201, 'Позвонить в понедельник', 1, 9201, '2026-03-01 10:00'),
  (9202, 'CONTACT_PERSONS', 9201, null, 'Предпочитает почту', 0, 9201, '2026-03-02 10:00'),
  (9203, 'CLIENT_CONTRACTS', 9201, 9202, 'Продлить до мая', 1, 9201, '2026-03-03 10:00'),
  (9204, 'CLIENTS', 9202, null, 'Чужой клиент', 1, 9201, '2026-03-04 10:00');
)");
}

// Base fixture: seeds the database, starts the data module as user kMe and keeps one notes frame
// on a bare host widget. The frame's hooks, such as ShowEditor, let a test act in place of the
// user without a modal window.
class NotesUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        Seed();
        objtest::StartDM();
        // Set after StartDM, which provides the connection. New notes take their owner from this
        // id, and the creation test checks that.
        DM->Connection()->UserInfo()->ID = kMe;
    }
    void TearDown() override
    {
        // The frame goes before its host, because a Qt parent deletes its children and the
        // unique_ptr would then delete the frame a second time. Both go before the data module
        // whose connection they work with.
        frame.reset();
        host.reset();
        objtest::StopDM();
    }
    // May be called several times in a test: each call drops the previous frame and host, so a
    // pointer returned earlier is no longer valid. The fixture keeps ownership.
    TframeNotes *Open(const QString &type, qint64 id)
    {
        frame.reset();
        host = std::make_unique<QWidget>();
        host->resize(900, 320);
        frame.reset(new TframeNotes(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        // The object must be known before Init and Open; the window test below likewise sets the
        // type in the fcboPreInit callback.
        frame->FObjectType = type;
        frame->FObjectPK = id;
        frame->Init();
        frame->Open();
        frame->Refresh();
        host->show();
        QApplication::processEvents();
        return frame.get();
    }
    // Sorted, so the result does not depend on the order of the records; expected lists must
    // therefore be written in sorted order too.
    QStringList Bodies()
    {
        QStringList out;
        TbuDataContainer *c = frame->Container();
        for (int i = 0; i < c->Records()->Count(); ++i)
            out << c->FieldByName(u"body"_qs)->AsString(c->Records()->At(i));
        out.sort();
        return out;
    }
    // Gives null when the note is not in the container, which the tests use to check for absence.
    // Look the record up again after a reload or a delete instead of keeping it.
    TbuRecord Note(qint64 id)
    {
        TbuRecord r = nullptr;
        frame->Container()->Locate(frame->Container()->FieldByName(u"note_id"_qs), QVariant(id), r);
        return r;
    }
    QTemporaryDir home;
    // Declared before the frame: members are destroyed in reverse order, so the frame still goes
    // first if TearDown did not reset it.
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeNotes> frame;
};

TEST_F(NotesUi, EachHostListsTheNotesOfItsObject)
{
    struct Case
    {
        const char *type;
        qint64 id;
        QStringList bodies;
        bool canNew;
    };
    // The first type is in lower case on purpose, as the frame must turn it into upper case. A
    // client also collects the notes of its persons and contracts, while those list just their
    // own. Id 0 gives an empty list but still offers "Создать".
    const Case cases[] = {
        {"clients", 9201, {u"Позвонить в понедельник"_qs, u"Предпочитает почту"_qs, u"Продлить до мая"_qs}, true},
        {"CLIENT_CONTRACTS", 9201, {u"Продлить до мая"_qs}, true},
        {"CONTACT_PERSONS", 9201, {u"Предпочитает почту"_qs}, true},
        {"CLIENTS", 0, {}, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.type);
        Open(QString::fromLatin1(row.type), row.id);
        EXPECT_EQ(Bodies(), row.bodies);
        EXPECT_EQ(frame->acNew->isVisible(), row.canNew);
        EXPECT_EQ(frame->FObjectType, QString::fromLatin1(row.type).toUpper());
    }
    // "ALL" lists every note and offers no "Создать".
    Open(u"ALL"_qs, 0);
    // A lower bound, because the test database may hold notes besides the four seeded ones.
    EXPECT_GE(Bodies().size(), 4);
    EXPECT_TRUE(Bodies().contains(u"Чужой клиент"_qs));
    EXPECT_FALSE(frame->acNew->isVisible());
    // The object's name comes by its link; a client tab follows the client.
    Open(u"CLIENTS"_qs, 9202);
    // Note 9202 belongs to the person of client 9201, not to client 9202, so finding it proves
    // that the list moved to the new client.
    frame->UpdateClient(9201);
    ASSERT_NE(Note(9202), nullptr);
    EXPECT_EQ(frame->Container()->FieldByName(u"p_name"_qs)->AsString(Note(9202)), u"Лебедев Пётр"_qs);
    EXPECT_TRUE(frame->Container()->FieldByName(u"objname"_qs)->AsString(Note(9203)).endsWith(u"Д-ЗМ"_qs));
}

TEST_F(NotesUi, TheCategoryAndPublicFiltersWorkInMemory)
{
    Open(u"CLIENTS"_qs, 9201);
    frame->FCategoryFilter = 9201;
    // Setting the filter fields changes nothing until ApplyFilter runs. Of the client's three
    // notes just 9201 has category 9201, so one record is left.
    frame->ApplyFilter();
    EXPECT_EQ(frame->Records()->RecordCount(), 1);
    // Zero switches the category filter off. Notes 9201 and 9203 are public and 9202 is not, which
    // leaves two.
    frame->FCategoryFilter = 0;
    frame->FPublicOnly = true;
    frame->ApplyFilter();
    EXPECT_EQ(frame->Records()->RecordCount(), 2);
}

TEST_F(NotesUi, CreatingEditingAndDeletingANoteCommitEach)
{
    Open(u"CLIENTS"_qs, 9201);
    QDateTime proposed;
    // Stands in for the modal editor: fills the form, presses OK and returns whether it was
    // accepted, which tells the frame to save or drop the record.
    frame->ShowEditor = [&](TbuDataContainer *C, TbuRecord R) {
        TfrmNote f;
        f.Preload(C, R);
        proposed = f.deAlertDt->dateTime();
        f.mBody->setPlainText(u"Новая заметка"_qs);
        f.cbIsPublic->setChecked(true);
        f.btOK->click();
        return f.ModalResult() == mrOk;
    };
    frame->acNewExecute();
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // Without a reminder the editor proposes the next full hour, and OK stores it.
    EXPECT_EQ(proposed, TfrmNote::NextFullHour(QDateTime::currentDateTime()));
    // Joined with ||, so a null in any part makes the whole result null and fails the check. The
    // last "00:00" is the minutes and seconds of alert_dt, proving a full hour was stored.
    EXPECT_EQ(Q("select link_name || ':' || link_id || ':' || owner || ':' || is_public || ':' || "
                "to_char(alert_dt, 'MI:SS') from notes where body = 'Новая заметка'"),
              "CLIENTS:9201:9201:1:00:00");
    EXPECT_TRUE(Bodies().contains(u"Новая заметка"_qs));

    // Editing a shown reminder with "Сбросить" makes it pending again.
    Sql("update notes set alert_dt = '2026-01-01 09:00', alert_target = 9201, alert_evaluated_dt = '2026-01-01 09:01' "
        "where note_id = 9201");
    // The update above went through another connection, so without this the editor would get the
    // old record with no shown reminder.
    frame->Refresh();
    frame->SetCurrentRecord(Note(9201));
    bool resetVisible = false;
    frame->ShowEditor = [&](TbuDataContainer *C, TbuRecord R) {
        TfrmNote f;
        f.Preload(C, R);
        // isHidden instead of isVisible: the form is never shown here, so isVisible would be false
        // for every child. The date stays disabled until the reminder is reset.
        resetVisible = !f.bReAlert->isHidden() && !f.deAlertDt->isEnabled();
        f.bReAlert->click();
        f.mBody->setPlainText(u"Позвонить во вторник"_qs);
        f.btOK->click();
        return f.ModalResult() == mrOk;
    };
    frame->acEditExecute();
    EXPECT_TRUE(resetVisible);
    EXPECT_EQ(Q("select body || ':' || coalesce(alert_evaluated_dt::text, 'pending') from notes where note_id = 9201"),
              "Позвонить во вторник:pending");

    // Delete asks; Cancel keeps the note, OK deletes it with commit.
    QStringList asked;
    // Captured by reference, so one handler answers Cancel to the first delete and OK to the
    // second.
    int answer = mrCancel;
    TMessageBoxHandler old = SetMessageBoxHandler([&](TMessageBoxRequest &r) {
        asked << r.Text;
        return answer;
    });
    frame->SetCurrentRecord(Note(9203));
    frame->acDeleteExecute();
    EXPECT_EQ(Q("select count(*) from notes where note_id = 9203"), "1");
    answer = mrOk;
    frame->SetCurrentRecord(Note(9203));
    frame->acDeleteExecute();
    SetMessageBoxHandler(old);
    // value(0) yields an empty string if no question was asked, so the check fails instead of
    // reading out of range.
    EXPECT_EQ(asked.value(0), u"Удалить заметку?"_qs);
    EXPECT_EQ(Q("select count(*) from notes where note_id = 9203"), "0");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(Note(9203), nullptr);
}

TEST_F(NotesUi, ShowStacksTheSelectedNotesAndTheCardLoaderFindsTheClientsNotes)
{
    Open(u"CLIENTS"_qs, 9201);
    TPKIntArray ids({9201, 9203});
    frame->Wrapper()->SelectIDs(ids, frame->Container()->FieldByName(u"note_id"_qs));
    QApplication::processEvents();
    int panels = 0, height = 0;
    // Called with the view window once it is up; the panels are counted by their object name, one
    // group box for each selected note.
    frame->ViewWindowShown = [&](QWidget *w) {
        panels = int(w->findChildren<QGroupBox *>(u"gbNote"_qs).size());
        height = w->height();
        bvxtest::SaveShot(w, QStringLiteral("notes_view"));
    };
    frame->acViewExecute();
    EXPECT_EQ(panels, 2);
    // 2 * 94 is 188, which is above 160, so the expected height is 190; the other arm would give
    // 218.
    EXPECT_EQ(height, 2 * 94 > 160 ? 190 : 2 * 94 + 30);

    auto clone = frame->Container()->CreateClone(QString(), u"_card"_qs, {}, QString());
    LoadObjectNotes(clone.get(), 9201, u"clients"_qs);
    EXPECT_EQ(clone->Records()->Count(), 3);
    // Loads into the same clone again: the count falls from 3 to 1, so a load replaces the records
    // instead of adding to them.
    LoadObjectNotes(clone.get(), 9201, u"client_contracts"_qs);
    EXPECT_EQ(clone->Records()->Count(), 1);
}

TEST_F(NotesUi, TheBranchesFollowTheCompanyAndTheLinksGoToTheClientOrContract)
{
    // Branch 9203 has no company, which makes it common: it must be offered whichever company is
    // chosen.
    Sql("insert into companies (company_id, name) values (9201, 'Связь-З'), (9202, 'Телеком-З') on conflict do nothing;"
        "insert into company_info (company_info_id, company_id, code) values (9201, 9201, 'Связь-Север'), "
        "(9202, 9202, 'Телеком-Юг'), (9203, null, 'Общий-З') on conflict do nothing");
    Open(u"CLIENTS"_qs, 9201);
    TbuDataContainer *c = frame->Container();
    // Keeps just the names this test inserted, as the combo may list other branches of the
    // database, and sorts them for comparison.
    auto branches = [](QComboBox *Combo) {
        QStringList out;
        for (int i = 0; i < Combo->count(); ++i)
            if (Combo->itemText(i).endsWith(u"-З"_qs) || Combo->itemText(i).contains(u"-Север"_qs)
                || Combo->itemText(i).contains(u"-Юг"_qs))
                out << Combo->itemText(i);
        out.sort();
        return out;
    };
    frame->ShowEditor = [&](TbuDataContainer *C, TbuRecord R) {
        TfrmNote f;
        f.Preload(C, R);
        EXPECT_EQ(branches(f.cbCompanyInfo), (QStringList{u"Общий-З"_qs, u"Связь-Север"_qs, u"Телеком-Юг"_qs}));
        f.cbCompany->setCurrentIndex(f.cbCompany->findText(u"Связь-З"_qs));
        // Called directly to narrow the branches to the chosen company. "Телеком-Юг" belongs to
        // company 9202 and drops out; the common branch stays.
        f.cbCompanyChange();
        EXPECT_EQ(branches(f.cbCompanyInfo), (QStringList{u"Общий-З"_qs, u"Связь-Север"_qs})) << "own and common branches";
        f.cbCompanyInfo->setCurrentIndex(f.cbCompanyInfo->findText(u"Связь-Север"_qs));
        f.btOK->click();
        return f.ModalResult() == mrOk;
    };
    frame->SetCurrentRecord(Note(9201));
    frame->acEditExecute();
    EXPECT_EQ(Q("select company_id || ':' || company_info_id from notes where note_id = 9201"), "9201:9201");

    // The name of a client or contract is a link that closes the window; a person's is not.
    QList<TGoToRec> went;
    // The hook is a global, so the old one is kept and put back at the end for the tests that
    // follow.
    auto oldGoTo = NotePanelGoTo;
    NotePanelGoTo = [&](const TGoToRec &R) { went << R; };
    struct Case
    {
        qint64 note;
        const char *go; // empty: no link
    };
    for (const Case &row : {Case{9201, "c:9201"}, Case{9203, "cc:9201"}, Case{9202, ""}}) {
        SCOPED_TRACE(row.note);
        went.clear();
        QDialog w;
        QGroupBox *panel = CreateNotePanel(Note(row.note), &w, c);
        auto *link = panel->findChild<QLabel *>(u"lblObjLink"_qs);
        // *row.go is zero for an empty string, so a link must exist exactly when a target is
        // expected; the person's note then skips the click.
        ASSERT_EQ(link != nullptr, *row.go != 0);
        if (!link)
            continue;
        w.show();
        // Emits the signal that a click on the label would, so no mouse position is needed.
        emit link->linkActivated(link->text());
        ASSERT_EQ(went.size(), 1);
        EXPECT_EQ(went[0].Obj + u':' + went[0].Id, QString::fromLatin1(row.go));
        EXPECT_FALSE(w.isVisible()) << "the window holding the panel closes";
    }
    NotePanelGoTo = oldGoTo;
}

TEST_F(NotesUi, TheAllNotesWindowListsEveryNoteWithoutCreate)
{
    // QPointer turns null when the form is deleted, so the checks never touch a dead window.
    QPointer<TswDataForm> form = ShowNotes(nullptr);
    ASSERT_TRUE(form);
    QApplication::processEvents();
    EXPECT_EQ(form->windowTitle(), u"Все заметки"_qs);
    auto *f = form->findChild<TframeNotes *>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FObjectType, u"ALL"_qs);
    EXPECT_FALSE(f->acNew->isVisible());
    QStringList bodies;
    for (int i = 0; i < f->Container()->Records()->Count(); ++i)
        bodies << f->Container()->FieldByName(u"body"_qs)->AsString(f->Container()->Records()->At(i));
    EXPECT_TRUE(bodies.contains(u"Чужой клиент"_qs) && bodies.contains(u"Позвонить в понедельник"_qs));
    EXPECT_EQ(ShowNotes(nullptr), form) << "one window at a time";
    // The window is not owned by the fixture, so it is closed here, before TearDown stops the data
    // module.
    form->close();
    QApplication::processEvents();
}

// The window of every note opened as the menu opens it: it reads the notes itself, its
// "Обновить" is enabled and F5 reads them again.
TEST_F(NotesUi, TheAllNotesWindowLoadsOnOpenAndRefreshesByF5)
{
    // Sets the type before the frame initialises, without any call to Open or Refresh from the
    // test, so the notes found below were read by the window itself.
    const TswFrameCallBackProc callback = [](TswDataFrame *Sender, void *, TswFrameCallBackOperation Op, bool &) {
        if (auto *notes = qobject_cast<TframeNotes *>(Sender); notes && Op == fcboPreInit)
            notes->FObjectType = u"ALL"_qs;
    };
    QPointer<TswDataForm> form =
        ShowFramer(nullptr, TswDataFrameClass::Of<TframeNotes>(), dtStatus, doAppWindow, {}, callback).Form;
    ASSERT_TRUE(form);
    QApplication::processEvents();
    auto *f = form->findChild<TframeNotes *>();
    ASSERT_TRUE(f);
    auto bodies = [f] {
        QStringList out;
        for (int i = 0; i < f->Container()->Records()->Count(); ++i)
            out << f->Container()->FieldByName(u"body"_qs)->AsString(f->Container()->Records()->At(i));
        return out;
    };
    EXPECT_TRUE(bodies().contains(u"Чужой клиент"_qs)) << "the notes are read on open";
    // The shortcut depends on the grid having focus, and a widget gets focus only in the active
    // window.
    QApplication::setActiveWindow(form);
    f->vstData->setFocus();
    QApplication::processEvents();
    // What the idle updates do: the grid has the focus, its shortcuts are on.
    f->acIdleEventer->Update();
    f->acRefresh->Update();
    EXPECT_TRUE(f->acRefresh->isEnabled());
    EXPECT_EQ(f->acRefresh->shortcut(), QKeySequence(Qt::Key_F5));

    // Inserted behind the open window's back, so it can appear in the list only if F5 really reads
    // the database.
    Sql("insert into notes (note_id, link_name, link_id, body, is_public, owner, create_dt) values "
        "(9205, 'CLIENTS', 9202, 'Новая заметка', 1, 9201, '2026-03-05 10:00')");
    QTest::keyClick(f->vstData, Qt::Key_F5);
    QApplication::processEvents();
    EXPECT_TRUE(bodies().contains(u"Новая заметка"_qs)) << "F5 reads the notes again";
    form->close();
    QApplication::processEvents();
}

// Every column of the list is headed by its caption: a lookup without one of its own must not
// fall back to the looked-up table's column name.
TEST_F(NotesUi, EveryColumnIsHeadedByItsCaption)
{
    Open(u"CLIENTS"_qs, kMe);
    QStringList headers;
    ASSERT_NE(frame->vstData, nullptr);
    TVirtualTreeColumns &columns = frame->vstData->Header().Columns();
    for (TColumnIndex c : columns.GetVisibleColumns())
        headers << columns[c].Text;
    // Without this an empty list of columns would pass the loop below with nothing checked.
    ASSERT_FALSE(headers.isEmpty());
    TbuDataContainer *notes = frame->Container();
    for (const QString &h : headers) {
        SCOPED_TRACE(h.toStdString());
        EXPECT_FALSE(h.isEmpty());
        // A header equal to a field of the notes container is a raw column name, not a caption.
        // "name" is checked apart, since it would come from a looked-up table and need not be a
        // field here.
        EXPECT_EQ(notes->FindField(h), nullptr);
        EXPECT_NE(h, u"name"_qs);
    }
    for (const QString &caption : {u"Компания"_qs, u"Филиал/реквизиты"_qs, u"Текст заметки"_qs})
        EXPECT_TRUE(headers.contains(caption)) << caption.toStdString() << " in " << headers.join(u", ").toStdString();
}

TEST_F(NotesUi, NotesFrameShot)
{
    Open(u"CLIENTS"_qs, 9201);
    bvxtest::SaveShot(host.get(), QStringLiteral("notes_frame"));
}

TEST_F(NotesUi, NoteEditorShot)
{
    Open(u"CLIENTS"_qs, 9201);
    TbuDataContainer *c = frame->Container();
    // The editor works on the record UserEdit returns, as it does in the frame; UserCancel at the
    // end drops the edit, so the shot leaves the note unchanged.
    TbuRecord r = c->UserEdit(Note(9201));
    TfrmNote f;
    f.Preload(c, r);
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("note_editor"));
    c->UserCancel();
}

class NotesReminders : public NotesUi
{
protected:
    void AddReminders()
    {
        // Times are relative to the database clock. Note 9201 is due for kMe, 9204 is due but for
        // user 9202, and 9203 is for kMe but three minutes ahead.
        Sql(R"(
update notes set alert_dt = localtimestamp - interval '1 minute', alert_target = 9201 where note_id = 9201;
update notes set alert_dt = localtimestamp - interval '2 minute', alert_target = 9202 where note_id = 9204;
update notes set alert_dt = localtimestamp + interval '3 minute', alert_target = 9201 where note_id = 9203;
)");
    }
};

TEST_F(NotesReminders, ADueReminderPopsUpOnceAndIsMarked)
{
    AddReminders();
    quint32 now = 10000000;
    TNotesTimer timer(nullptr, DM->Connection());
    timer.Tick = [&] { return now; };
    // Makes the elapsed time one more than the interval, so the first Check is due without
    // waiting.
    timer.FLastTick = now - timer.FInterval - 1;
    EXPECT_EQ(timer.FStrInterval, u"0.0035"_qs);
    QList<QList<qint64>> shown;
    // Builds the real popup but closes it at once, recording which notes it held; otherwise the
    // test would wait for a user.
    timer.ShowPopup = [&](qint64 user) {
        TfrmPopupNote f(nullptr, DM->DBConnection(), user);
        shown << f.NoteIds();
        f.show();
        QApplication::processEvents();
        f.reject(); // Escape marks as "Закрыть" does
    };
    // The first idle moment checks at once: only my due reminder, not the other user's.
    timer.Check(DM->DBConnection());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QList<qint64>{9201});
    EXPECT_EQ(Q("select count(*) from notes where note_id = 9201 and alert_evaluated_dt is not null"), "1");
    EXPECT_EQ(Q("select count(*) from notes where note_id = 9204 and alert_evaluated_dt is null"), "1");
    EXPECT_FALSE(DM->DBConnection()->InTransaction());

    // Before the interval has passed nothing is asked.
    now += 1000;
    timer.Check(DM->DBConnection());
    EXPECT_EQ(shown.size(), 1);

    // The next check finds the reminder three minutes ahead and schedules itself a second after it.
    now += timer.FInterval;
    timer.Check(DM->DBConnection());
    EXPECT_EQ(shown.size(), 1) << "the shown reminder does not come back";
    // The last tick plus the interval is the moment of the next check; less the present tick, that
    // is the wait in milliseconds. The sum is done in 64 bits so that the unsigned 32-bit ticks
    // cannot wrap.
    const qint64 dueIn = qint64(timer.FLastTick) + timer.FInterval - now;
    // Three minutes and a second make 181000 ms. The tolerance of 3000 covers real time spent
    // since the reminders were set, as the test's tick stands still while the database clock runs.
    EXPECT_NEAR(double(dueIn), 3 * 60000 + 1000, 3000);
}

TEST_F(NotesReminders, PopupNoteShot)
{
    AddReminders();
    // Adds a second due reminder for kMe. The popup then holds 9201 and 9202, while 9204 is
    // another user's and 9203 is not due yet, hence two.
    Sql("update notes set alert_dt = localtimestamp - interval '5 minute', alert_target = 9201 where note_id = 9202");
    TfrmPopupNote f(nullptr, DM->DBConnection(), kMe);
    EXPECT_EQ(f.NoteIds().size(), 2);
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("popup_note"));
}

} // namespace
