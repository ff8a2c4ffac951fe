// The protocol list and editor over the demo protocols: the list of a class, an edit saved from
// the list, saves refused by the editor and by the database leaving the dialog open with the
// message and the protocol unchanged, and shots of both.
#include "billing/protocols.h"

#include "client_objects_dm.h"

#include "base/message_sink.h"
#include "session/features.h"
#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "staff_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Texts of the message boxes raised since the last clear, in order. Sink is a free function with
// no fixture object to reach, so the list sits at namespace scope and outlives a test; SetUp
// empties it.
QStringList Messages;
// Answers a message box with IDOK at once and keeps its text, so a refusal raised during a test
// can't stop it waiting for a click.
int Sink(TMessageBoxRequest &r)
{
    Messages << r.Text;
    return IDOK;
}

// Reads the top-level rows from top to bottom and does not go into child items. Comparing the
// result with a whole list therefore checks the number and order of the rows as well as their
// texts.
QStringList Column(QTreeWidget *T, int C)
{
    QStringList out;
    for (int i = 0; i < T->topLevelItemCount(); ++i)
        out << T->topLevelItem(i)->text(C);
    return out;
}

// Finds a type by the name shown in its first column, by exact match, and gives nullptr when there
// is none. Most callers use the result without a check, so the name must be one the class of the
// protocol really has.
QTreeWidgetItem *TypeRow(TfrmProtocol &F, const QString &AName)
{
    for (int i = 0; i < F.lvWireTypes->topLevelItemCount(); ++i)
        if (F.lvWireTypes->topLevelItem(i)->text(0) == AName)
            return F.lvWireTypes->topLevelItem(i);
    return nullptr;
}

// The row of a field in the editor's table.
int FieldRow(TfrmProtocol &F, const QString &ACode)
{
    // The field code sits in the user data of the first cell, whose visible text is a caption:
    // "ext_in" is shown as "Вх. CDR-линия". Searching by the code keeps the tests independent of
    // the captions and of the row order.
    for (int r = 0; r < F.tblFields->rowCount(); ++r)
        if (F.tblFields->item(r, 0)->data(Qt::UserRole).toString() == ACode)
            return r;
    // The callers hand the result straight to item(), which gives a null pointer for row -1, so
    // they may ask only for fields the table holds.
    return -1;
}

// Gives each test a private home directory, an administrator's row for the login, a started data
// module and a sink for the messages. The tests then drive the real frame and dialog, and compare
// what these show with what a direct query finds in the database.
class ProtocolsGui : public ::testing::Test
{
protected:
    // The home directory is switched and the login gets its staff row before StartDM, so the
    // client session starts with both in place.
    void SetUp() override
    {
        // A failure here ends SetUp and skips the test body, but TearDown still runs; that is why
        // the saved sink has a null default.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The server checks the rights of the editor's login itself: that login is an administrator.
        bvxtest::exec(bvxtest::connectTestDb().get(),
                      "insert into personal (last_name, user_login, user_active, personal_group_id) "
                      "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
                      "where name = 'Администраторы' and not exists "
                      "(select 1 from personal where user_login = upper(session_user))");
        // The insert above adds nothing when the login already has a row, so repeating it for each
        // test creates no duplicates.
        objtest::StartDM();
        Messages.clear();
        // The former sink is kept for TearDown to put back; leaving ours in place would send the
        // messages of later tests into this file's list.
        old = SetMessageSink(&Sink);
    }
    // The sink goes back before the data module stops, so anything reported while stopping does
    // not land in Messages.
    void TearDown() override
    {
        SetMessageSink(old);
        objtest::StopDM();
    }
    // Packs a protocol into one string: name, resource types, delimiter, lines to skip, then the
    // fields in column order with their numbers attached, so "value5" means that the value is read
    // from column 5. The text comes from the tables and not from the dialog, and so shows what was
    // really written.
    std::string Stored(const char *ACode)
    {
        return bvxtest::scalar(bvxtest::connectTestDb().get(),
                               std::string("select concat_ws('|', name, wire_types, delimiter, skip_lines, "
                                           "(select string_agg(field_code || col_no, ',' order by col_no) "
                                           "from protocol_fields f where f.protocol = p.protocol)) "
                                           "from protocols p where protocol = '")
                                   + ACode + "'");
    }
    // The directory is removed when the fixture object is destroyed, which is after TearDown has
    // stopped the data module.
    QTemporaryDir home;
    TMessageSink old = nullptr;
};

} // namespace

// Goes the whole way of an edit: the list is filled, the current protocol opened in the modal
// editor, changed and accepted from inside the editor's event loop, and then checked both in the
// tables and in the refreshed list.
TEST_F(ProtocolsGui, TheListShowsOneClassAndAnEditFromItIsSaved)
{
    TframeProtocols list;
    list.Setup(CurrentDBConnection());
    // Nothing saved yet: telephony.
    EXPECT_EQ(list.ServiceClass(), u"T"_qs);
    EXPECT_EQ(list.cmbServiceClass->currentText(), u"Телефония"_qs);
    EXPECT_EQ(Column(list.tvProtocols, 0), QStringList{u"A"_qs});
    EXPECT_EQ(list.lbCount->text(), u"Записей: 1"_qs);
    // Switching the class must reload the list. Class "I" has two protocols and "T" one, so rows
    // left over from the other class would show. The way back to "T" is needed for the edit that
    // follows.
    list.SetServiceClass(u"I"_qs);
    EXPECT_EQ(Column(list.tvProtocols, 0), (QStringList{u"D"_qs, u"N"_qs}));
    list.SetServiceClass(u"T"_qs);

    // EditProtocol works on the current row, so after the class was switched back and forth this
    // has to be "A" before the edit starts.
    ASSERT_EQ(list.CurrentCode(), u"A"_qs);
    // Set by the callback below. Without it a dialog that did not open would skip all the checks
    // inside and go unnoticed.
    bool seen = false;
    // EditProtocol blocks in the dialog's own event loop, so the callback is queued first. The
    // zero timer fires once that loop handles events, when the editor is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *f = qobject_cast<TfrmProtocol *>(QApplication::activeModalWidget());
        // An ASSERT inside a lambda leaves only the lambda, not the test; the outer check of the
        // flag then ends the test.
        ASSERT_TRUE(f);
        seen = true;
        EXPECT_EQ(f->windowTitle(), u"Протокол (редактировать)"_qs);
        EXPECT_EQ(f->lbServiceClass->text(), u"Телефония"_qs);
        // The code identifies a stored protocol and can't be edited here; for a new protocol the
        // same box is open to typing.
        EXPECT_TRUE(f->edCode->isReadOnly());
        // Both types of the class, by name; the protocol serves both.
        EXPECT_EQ(Column(f->lvWireTypes, 0), (QStringList{u"Блок номеров"_qs, u"Телефонный номер"_qs}));
        EXPECT_EQ(f->tblFields->item(FieldRow(*f, u"value"_qs), 1)->text(), u"4"_qs);
        f->edName->setText(u"АТС, CSV с запятыми"_qs);
        f->edDelimiter->setText(u","_qs);
        f->edSkipLines->setValue(0);
        // The call type is no longer read; the value moves to column 5.
        f->tblFields->item(FieldRow(*f, u"call_type"_qs), 1)->setText(QString());
        f->tblFields->item(FieldRow(*f, u"value"_qs), 1)->setText(u"5"_qs);
        // The switch's incoming line and the flags are read too.
        EXPECT_EQ(f->tblFields->item(FieldRow(*f, u"ext_in"_qs), 0)->text(), u"Вх. CDR-линия"_qs);
        f->tblFields->item(FieldRow(*f, u"ext_in"_qs), 1)->setText(u"6"_qs);
        f->tblFields->item(FieldRow(*f, u"flags"_qs), 1)->setText(u"7"_qs);
        // With the number block unticked one type is left, and the stored list of types becomes
        // "P".
        TypeRow(*f, u"Блок номеров"_qs)->setCheckState(0, Qt::Unchecked);
        // Saves and closes the editor. This also ends the modal loop; if the dialog stayed open,
        // EditProtocol below would not return.
        f->accept();
    });
    list.EditProtocol();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    // Traced from the edits: one type left gives "P", the delimiter is a comma, no lines are
    // skipped. The first three fields keep columns 1 to 3, call_type is gone because its column
    // was emptied, value moved from 4 to 5, and ext_in and flags came in at 6 and 7.
    EXPECT_EQ(Stored("A"), "АТС, CSV с запятыми|P|,|0|wire1,phone2,call_dt3,value5,ext_in6,flags7");
    // The list has to show the new name and types without a call to refresh it from here.
    EXPECT_EQ(Column(list.tvProtocols, 1), QStringList{u"АТС, CSV с запятыми"_qs});
    EXPECT_EQ(Column(list.tvProtocols, 2), QStringList{u"P"_qs});
}

// Each case takes the stored protocol, breaks one thing in it and tries to accept. The editor must
// stay open with one message, on the page where the fault can be mended, and the tables must stay
// as they were.
TEST_F(ProtocolsGui, ARefusedSaveKeepsTheEditorOpenWithTheMessage)
{
    const std::string before = Stored("A");
    // `change` spoils a freshly loaded editor, `message` is a part of the expected text, and
    // `onTypesPage` tells whether the page of resource types must be in front afterwards.
    struct Case {
        const char *what;
        std::function<void(TfrmProtocol &)> change;
        QString message;
        bool onTypesPage;
    };
    const Case cases[] = {
        {"no resource type ticked",
         [](TfrmProtocol &f) {
             for (int i = 0; i < f.lvWireTypes->topLevelItemCount(); ++i)
                 f.lvWireTypes->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
         },
         u"Укажите типы ресурсов для данного протокола"_qs, true},
        {"the value is not read", [](TfrmProtocol &f) { f.tblFields->item(FieldRow(f, u"value"_qs), 1)->setText({}); },
         u"Не описаны поля протокола: value"_qs, false},
        {"no name", [](TfrmProtocol &f) { f.edName->clear(); }, u"Укажите код протокола"_qs, false},
    };
    for (const Case &k : cases) {
        // Emptied for each case, so that the count of one below is about this case's own refusal.
        Messages.clear();
        TfrmProtocol f;
        // Loaded anew from the database each time, so the damage done by one case does not reach
        // the next.
        f.Setup(CurrentDBConnection(), LoadProtocol(CurrentDBConnection(), u"A"_qs));
        // A change that is valid in itself. Had a refused save written part of the protocol, this
        // name would turn up in the final comparison. The last case clears it again, as the
        // missing name is its fault.
        f.edName->setText(u"Не должно сохраниться"_qs);
        k.change(f);
        // Shown without exec(), so accept() can be called directly and the dialog looked at
        // afterwards. A dialog that was not shown would fail the visibility check whatever
        // accept() did.
        f.show();
        f.accept();
        // An accept that went through would hide the dialog and set its result to Accepted, so the
        // two checks together show that it was held back.
        EXPECT_TRUE(f.isVisible()) << k.what;
        EXPECT_NE(f.result(), QDialog::Accepted) << k.what;
        ASSERT_EQ(Messages.size(), 1) << k.what;
        EXPECT_TRUE(Messages[0].contains(k.message)) << k.what << ": " << Messages[0].toStdString();
        // Compares two yes/no values: the types page must be in front in the first case and must
        // not be in the other two.
        EXPECT_EQ(f.pcPages->currentWidget() == f.tsWireTypes, k.onTypesPage) << k.what;
        f.close();
    }
    // Checked once after all the cases: name, types, delimiter, skipped lines and fields are the
    // same as before the first of them.
    EXPECT_EQ(Stored("A"), before);
}

// A class without resource types leaves nothing to tick, so the demand for at least one type can't
// be met and the protocol can't be created.
TEST_F(ProtocolsGui, ANewProtocolOfAClassWithoutTypesCannotBeSaved)
{
    // A null list of types is what makes the editor's tree empty further down.
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into service_classes (service_class, name, wire_types) values ('X', 'Без ресурсов', null)");
    // Only the class is filled in. With no code the editor opens for creating: the title says so
    // and the code box accepts typing.
    TProtocol p;
    p.ServiceClass = u"X"_qs;
    TfrmProtocol f;
    f.Setup(CurrentDBConnection(), p);
    EXPECT_EQ(f.windowTitle(), u"Протокол (создать)"_qs);
    EXPECT_FALSE(f.edCode->isReadOnly());
    EXPECT_EQ(f.lvWireTypes->topLevelItemCount(), 0);
    // Code and name are given, so that the missing resource type and not a blank box is the reason
    // for the refusal.
    f.edCode->setText(u"X"_qs);
    f.edName->setText(u"Пустой"_qs);
    f.accept();
    EXPECT_EQ(Messages, QStringList{u"Укажите типы ресурсов для данного протокола"_qs});
    EXPECT_EQ(bvxtest::scalar(bvxtest::connectTestDb().get(), "select count(*) from protocols where protocol = 'X'"),
              "0");
}

TEST_F(ProtocolsGui, ProtocolsShot)
{
    TframeProtocols list;
    list.Setup(CurrentDBConnection());
    list.SetServiceClass(u"I"_qs);
    list.show();
    // Lets the pending layout and paint events run first; a picture taken right after show() could
    // miss them.
    QApplication::processEvents();
    bvxtest::SaveShot(&list, u"protocols_list"_qs);
}

TEST_F(ProtocolsGui, ProtocolEditorShot)
{
    TfrmProtocol f;
    f.Setup(CurrentDBConnection(), LoadProtocol(CurrentDBConnection(), u"A"_qs));
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, u"protocol_editor"_qs);
    // The second picture needs the other page in front, and the events have to run again after the
    // switch.
    f.pcPages->setCurrentWidget(f.tsWireTypes);
    QApplication::processEvents();
    bvxtest::SaveShot(&f, u"protocol_editor_types"_qs);
}

// One protocol is asked about by its name, several by their count; a protocol a source names is
// refused with the message and stays, a free one goes.
TEST_F(ProtocolsGui, DeletingAsksAndRefusesAProtocolInUse)
{
    // A single protocol is quoted by name. From two on the count is given, with the Russian noun
    // in the form that fits the number: 2 протокола, 5 протоколов.
    EXPECT_EQ(DeleteProtocolsQuestion({u"АТС"_qs}), u"Вы действительно хотите удалить \"АТС\"?"_qs);
    EXPECT_EQ(DeleteProtocolsQuestion({u"1"_qs, u"2"_qs}), u"Вы действительно хотите удалить 2 протокола?"_qs);
    EXPECT_EQ(DeleteProtocolsQuestion({u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs}),
              u"Вы действительно хотите удалить 5 протоколов?"_qs);
    // Put in class "T" so that it is listed beside "A", but named by no source, which makes it the
    // one that can be deleted.
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into protocols (protocol, name, service_class, wire_types) values ('Z', 'Старая АТС', 'T', 'P')");
    TframeProtocols list;
    list.Setup(CurrentDBConnection());
    QString asked;
    // Takes the place of the question box: answers yes and keeps the latest text.
    list.Confirm = [&](QWidget *, const QString &AText) {
        asked = AText;
        return true;
    };
    // The question is answered yes here too, so it is the use by a source that stops the deletion
    // and not the user.
    list.SetCurrentCode(u"A"_qs);
    list.DeleteProtocols();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages.first().contains(u"Протокол используется источниками: A (АТС Центральная)"_qs))
        << Messages.first().toStdString();
    EXPECT_EQ(Column(list.tvProtocols, 0), (QStringList{u"A"_qs, u"Z"_qs}));
    // The selection of "A" is dropped before "Z" is chosen, so the next question is about one
    // protocol and gives its name instead of a count.
    list.tvProtocols->clearSelection();
    list.SetCurrentCode(u"Z"_qs);
    list.DeleteProtocols();
    EXPECT_EQ(asked, u"Вы действительно хотите удалить \"Старая АТС\"?"_qs);
    EXPECT_EQ(Column(list.tvProtocols, 0), QStringList{u"A"_qs});
    EXPECT_EQ(list.lbCount->text(), u"Записей: 1"_qs);
    EXPECT_EQ(bvxtest::scalar(bvxtest::connectTestDb().get(), "select count(*) from protocols where protocol = 'Z'"), "0");
}

// The server settings are saved with the protocol and shown again; the collector's folder and
// address only where the installation collects from one: hidden, they keep what they held.
TEST_F(ProtocolsGui, TheServerSettingsAreSavedAndTheCollectorsOnlyWhereShown)
{
    auto db = bvxtest::connectTestDb();
    // concat_ws leaves nulls out, which would shift the later parts to the left. Each column is
    // turned into "-" when null, so there are eight parts at fixed places: an empty
    // data_search_script reads as "-" in sixth place.
    const std::string stored = "select concat_ws('|', coalesce(run_file, '-'), coalesce(data_path, '-'), "
                               "coalesce(cdr_path, '-'), coalesce(cdr_file_ext, '-'), coalesce(search_script, '-'), "
                               "coalesce(data_search_script, '-'), coalesce(collector_path, '-'), "
                               "coalesce(collector_ip, '-')) from protocols where protocol = 'A'";
    // The collector's values are set beforehand, so that the case with the hidden panel has
    // something to keep.
    bvxtest::exec(db.get(), "update protocols set collector_path = '/old', collector_ip = '10.0.0.1' where protocol = 'A'");
    struct Case
    {
        bool collector;
        const char *expected;
    } cases[] = {
        {false, "/opt/parse.sh|/var/tmp/a|/var/cdr|.gz|/opt/find.sh|-|/old|10.0.0.1"},
        {true, "/opt/parse.sh|/var/tmp/a|/var/cdr|.gz|/opt/find.sh|-|/coll/in|192.0.2.7"},
    };
    // The order of the cases matters. The hidden one runs first and leaves "/old" stored, which
    // the check of the collector's path in the second case relies on.
    for (const Case &k : cases) {
        bvxtest::exec(db.get(), "delete from client_side_features where name = 'netflow_collector_ip'");
        if (k.collector)
            bvxtest::exec(db.get(), "insert into client_side_features (name, value) values ('netflow_collector_ip', '1')");
        // The feature row was changed directly in the table, so the features are reset before the
        // editor is set up and asks for them.
        TbvxFeatures::Reset();
        TfrmProtocol f;
        f.Setup(CurrentDBConnection(), LoadProtocol(CurrentDBConnection(), u"A"_qs));
        // The editor is not shown in this test, so isVisible() would be false in both cases;
        // isHidden() tells whether the panel itself was hidden.
        EXPECT_EQ(f.pnlCollector->isHidden(), !k.collector);
        // Shown or not, the editor holds what is stored.
        EXPECT_EQ(f.edCollectorPath->text(), u"/old"_qs);
        f.edRunFile->setText(u"/opt/parse.sh"_qs);
        f.edDataPath->setText(u"/var/tmp/a"_qs);
        // The spaces around the path are there on purpose: they must be cut off, and "/var/cdr"
        // stored.
        f.edCdrPath->setText(u" /var/cdr "_qs);
        f.edCdrFileExt->setText(u".gz"_qs);
        f.edSearchScript->setText(u"/opt/find.sh"_qs);
        // An emptied box is stored as null, not as an empty string; the "-" in the expected row
        // shows it.
        f.edDataSearchScript->setText(QString());
        // Filled in for both cases. With the panel hidden these texts must not reach the database,
        // and the old path and address stay.
        f.edCollectorPath->setText(u"/coll/in"_qs);
        f.edCollectorIp->setText(u"192.0.2.7"_qs);
        ASSERT_TRUE(f.Save()) << Messages.join(u'\n').toStdString();
        EXPECT_EQ(bvxtest::scalar(db.get(), stored), k.expected) << k.collector;
        // Read again, the editor shows what was saved.
        TfrmProtocol again;
        again.Setup(CurrentDBConnection(), LoadProtocol(CurrentDBConnection(), u"A"_qs));
        EXPECT_EQ(again.edCdrPath->text(), u"/var/cdr"_qs);
    }
    // The database refuses a text longer than its field by the field's caption and changes nothing.
    const auto refused = bvxtest::failure(db.get(), "call bvx_billing.save_protocol_server('A', '/x', null, null, "
                                                    "'.123456789', null, null, false, null, null)");
    // The extension in the call has ten characters with its dot, against a limit of eight.
    EXPECT_EQ(refused.second, "\"Доп. расширение CDR-файлов\" длиннее 8 знаков");
    // The call also carried "/x" as the run file; finding the old row shows that the refusal kept
    // that out too.
    EXPECT_EQ(bvxtest::scalar(db.get(), stored), cases[1].expected);
    // Takes the feature away and resets again, so that tests run later in this process don't find
    // the collector's panel switched on.
    bvxtest::exec(db.get(), "delete from client_side_features where name = 'netflow_collector_ip'");
    TbvxFeatures::Reset();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();

    // The server runs these scripts: a staff member who is no administrator saves the protocol
    // as it stands, but changes none of them.
    const std::string role = bvxtest::roleName("protocol_staff");
    bvxtest::createRole(db.get(), role, "Protocols-pass1");
    // Removes a staff row this login may have from before, so that addPerson makes the one used
    // here.
    bvxtest::exec(db.get(), "delete from personal where user_login = upper(" + bvxtest::lit(db.get(), role) + ")");
    bvxtest::addPerson(db.get(), role, "Протоколов",
                       std::stoi(bvxtest::scalar(db.get(), "select personal_group_id from personal_groups "
                                                           "where name = 'Администраторы'")));
    bvxtest::PGconnPtr staff = bvxtest::loginAs(role, "Protocols-pass1");
    ASSERT_TRUE(staff);
    // Passes the same scripts and paths that the last case stored, so for the server nothing
    // changes.
    const std::string call = "call bvx_billing.save_protocol_server('A', '/opt/parse.sh', '/var/tmp/a', '/var/cdr', "
                             "'.gz', '/opt/find.sh', null, true, '/coll/in', '192.0.2.7')";
    EXPECT_EQ(bvxtest::failure(staff.get(), call).first, "") << "nothing changed";
    // Differs from the stored row in its run file, which is enough for the call to be refused.
    const auto changed = bvxtest::failure(staff.get(), "call bvx_billing.save_protocol_server('A', '/tmp/evil.sh', "
                                                       "'/var/tmp/a', '/var/cdr', '.gz', '/opt/find.sh', null, false, "
                                                       "null, null)");
    EXPECT_NE(changed.first, "");
    // Looks for the stem of the word, so any of its endings in the message will do.
    EXPECT_TRUE(QString::fromStdString(changed.second).contains(u"сценари"_qs)) << changed.second;
    EXPECT_EQ(bvxtest::scalar(db.get(), stored), cases[1].expected);
}

// A type's poll script is deleted with the protocol's OK after the question, and only then; a
// No, or a Cancel of the editor, keeps it.
TEST_F(ProtocolsGui, AScriptIsDeletedWithTheProtocolsOkAfterTheQuestion)
{
    auto db = bvxtest::connectTestDb();
    // Leaves exactly one script, for the telephone number type. The number block has none, which
    // gives the button both of its states.
    bvxtest::exec(db.get(), "delete from protocol_scripts where protocol = 'A';"
                            "insert into protocol_scripts (protocol, wire_type, name, run_string) values "
                            "('A', 'P', 'Опрос номера', '/opt/poll {wire}')");
    const std::string scripts = "select count(*) from protocol_scripts where protocol = 'A'";
    struct Case
    {
        int answer;
        bool ok;
        // How many scripts must be left in the table once the editor is done with.
        const char *left;
    } cases[] = {{IDNO, true, "1"}, {IDYES, false, "1"}, {IDYES, true, "0"}};
    // The script is inserted once for all three cases, so the one that really deletes it has to
    // come last.
    for (const Case &k : cases) {
        TfrmProtocol f;
        f.Setup(CurrentDBConnection(), LoadProtocol(CurrentDBConnection(), u"A"_qs));
        QStringList asked;
        // Answers the question without a window and keeps its text; the list would also show a
        // question asked twice.
        f.ConfirmDelete = [&](QWidget *, const QString &AText) {
            asked << AText;
            return k.answer;
        };
        f.lvWireTypes->setCurrentItem(TypeRow(f, u"Блок номеров"_qs));
        EXPECT_FALSE(f.btnDeleteScript->isEnabled()) << "a type without a script";
        f.lvWireTypes->setCurrentItem(TypeRow(f, u"Телефонный номер"_qs));
        ASSERT_TRUE(f.btnDeleteScript->isEnabled());
        // click() does nothing on a disabled button, hence the check just before it. It runs the
        // handler directly, so the question is already recorded on the next line.
        f.btnDeleteScript->click();
        EXPECT_EQ(asked, QStringList{u"Удалить информацию о сценарии?"_qs});
        // The second column names the type's script. After a Yes it is emptied at once, although
        // the row in the table is still there.
        EXPECT_EQ(TypeRow(f, u"Телефонный номер"_qs)->text(1).isEmpty(), k.answer == IDYES);
        // Nothing is written before OK.
        EXPECT_EQ(bvxtest::scalar(db.get(), scripts), "1");
        // Without Save the editor simply goes out of scope, which plays the part of Cancel.
        if (k.ok) {
            ASSERT_TRUE(f.Save()) << Messages.join(u'\n').toStdString();
        }
        EXPECT_EQ(bvxtest::scalar(db.get(), scripts), k.left) << k.answer << k.ok;
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// "Изменить скрипт": the card shows the type's script (empty for a type without one), needs a
// name and a run string, and what it takes is written only with the protocol's OK, as a change
// of the kept script or as a new one; a script changed and then deleted in one session goes.
TEST_F(ProtocolsGui, AScriptIsChangedInItsCardAndWrittenWithTheProtocolsOk)
{
    auto db = bvxtest::connectTestDb();
    bvxtest::exec(db.get(), "delete from protocol_scripts where protocol = 'A';"
                            "insert into protocol_scripts (protocol, wire_type, name, run_string, action_list) values "
                            "('A', 'P', 'Опрос номера', '/opt/poll {wire}', 'up;down')");
    // The id is remembered to tell an updated script from one that was deleted and inserted again.
    const std::string id = bvxtest::scalar(db.get(), "select protocol_script_id from protocol_scripts where protocol = 'A'");
    // The first part of each script is the comparison with that id: "t" for the kept row, "f" for
    // a new one. The text ends inside the where clause, so a further condition can be appended to
    // it.
    const std::string stored = "select string_agg(concat_ws('|', protocol_script_id = " + id
                               + ", wire_type, name, run_string, action_list), ' ' order by wire_type)"
                                 " from protocol_scripts where protocol = 'A'";
    const std::string before = "t|P|Опрос номера|/opt/poll {wire}|up;down";
    struct Case
    {
        const char *type;  // the row's name
        bool tick;         // ticked before the edit
        const char *name, *run;
        // `deleteAfter` presses the delete button after the card was accepted; `save` confirms the
        // editor, and without it the editor is dropped.
        bool deleteAfter, save;
        const char *seenName; // what the card showed
        // The expected result of `stored`, empty when no script is left. The ticked case does not
        // use it and has its own checks.
        std::string after;
    } cases[] = {
        {"Телефонный номер", false, "Опрос номера 2", "/opt/poll2 {wire}", false, true, "Опрос номера",
         "t|P|Опрос номера 2|/opt/poll2 {wire}|up;down"},
        {"Телефонный номер", false, "Опрос номера 2", "/opt/poll2 {wire}", false, false, "Опрос номера", before},
        {"Телефонный номер", false, "Опрос номера 2", "/opt/poll2 {wire}", true, true, "Опрос номера", ""},
        {"Блок номеров", true, "Опрос блока", "/opt/block {wire}", false, true, "", {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.type) + (k.save ? " saved" : " cancelled") + (k.deleteAfter ? " deleted" : ""));
        // The script goes back under the same id each time, since an earlier case may have changed
        // or deleted it and the comparison with the id has to keep working.
        bvxtest::exec(db.get(), "delete from protocol_scripts where protocol = 'A';"
                                "insert into protocol_scripts (protocol_script_id, protocol, wire_type, name, run_string,"
                                " action_list) values (" + id + ", 'A', 'P', 'Опрос номера', '/opt/poll {wire}', 'up;down')");
        TfrmProtocol f;
        f.Setup(CurrentDBConnection(), LoadProtocol(CurrentDBConnection(), u"A"_qs));
        f.ConfirmDelete = [](QWidget *, const QString &) { return IDYES; };
        QTreeWidgetItem *row = TypeRow(f, QString::fromUtf8(k.type));
        ASSERT_TRUE(row);
        f.lvWireTypes->setCurrentItem(row);
        if (k.tick) {
            // Going through unticked to ticked shows that the button follows the tick, and leaves
            // the type ticked however it began.
            row->setCheckState(0, Qt::Unchecked);
            EXPECT_FALSE(f.btnEditScript->isEnabled()) << "an unticked type";
            row->setCheckState(0, Qt::Checked);
        }
        ASSERT_TRUE(f.btnEditScript->isEnabled());
        QString seen;
        QStringList refusals;
        // Plays the user of the card: notes the name shown, tries to accept without a run string,
        // then fills it in and accepts again. The value returned tells the editor whether to take
        // over the card.
        f.ShowScriptCard = [&](TfrmProtocolScriptCard *C) {
            seen = C->edName->text();
            // True for the first case only, so the picture is taken once.
            if (k.save && !k.deleteAfter && !k.tick)
                bvxtest::SaveShot(C, QStringLiteral("billing_protocol_script_card"));
            C->edName->setText(QString::fromUtf8(k.name));
            // Without a run string the card stays open.
            C->edRunString->clear();
            // Cleared around the first accept, so that its refusal is caught by itself and the
            // check for no messages at the end still holds.
            Messages.clear();
            C->accept();
            refusals = Messages;
            Messages.clear();
            // The incomplete card was taken: give up here and let the checks after the click
            // report it.
            if (C->result() == QDialog::Accepted)
                return false;
            C->edRunString->setText(QString::fromUtf8(k.run));
            C->accept();
            return C->result() == QDialog::Accepted;
        };
        f.btnEditScript->click();
        EXPECT_EQ(seen, QString::fromUtf8(k.seenName));
        EXPECT_EQ(refusals, QStringList{u"Укажите путь запуска"_qs});
        EXPECT_EQ(row->text(1), QString::fromUtf8(k.name));
        EXPECT_EQ(bvxtest::scalar(db.get(), stored), before) << "nothing is written before OK";
        // The change and the deletion are both still pending in the editor; the deletion must win
        // when they are saved.
        if (k.deleteAfter)
            f.btnDeleteScript->click();
        if (k.save) {
            ASSERT_TRUE(f.Save()) << Messages.join(u'\n').toStdString();
        }
        if (k.tick) {
            // A new script of its own beside the kept one.
            const std::string letter = row->data(0, Qt::UserRole).toString().toStdString();
            // A count of one makes min() return that single row's own values, so one query checks
            // the number, the name and the run string.
            EXPECT_EQ(bvxtest::scalar(db.get(), "select concat_ws('|', count(*), min(name), min(run_string))"
                                                " from protocol_scripts where protocol = 'A' and wire_type = '"
                                                    + letter + "'"),
                      "1|Опрос блока|/opt/block {wire}");
            // Narrowed to type "P", because the new script would otherwise be joined into the same
            // string.
            EXPECT_EQ(bvxtest::scalar(db.get(), stored + " and wire_type = 'P'"), before);
        } else {
            EXPECT_EQ(bvxtest::scalar(db.get(), stored), k.after);
        }
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}
