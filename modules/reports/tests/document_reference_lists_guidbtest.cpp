// The reference lists of printed documents as the references browser opens them, with the demo
// operator's own login: the generic reference frame deletes through the routine (staff may not
// delete from the table), and what the server refuses stays in the list.
#include "references/reference_frame.h"
#include "reports/data/document_references.h"

#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "containers/metadata_source.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// The clients program's metadata over a login of the demo operator, as his program has it.
class TOperatorSession : public TBrovix3Connection
{
public:
    // The connection is opened under the operator's login first and handed over as already
    // connected; after the move, conn is empty. The metadata document is then read from the test
    // executable's own resource, and the scheme and the preloaded data are loaded from it into
    // Database(), in that order.
    TOperatorSession() : TBrovix3Connection({QStringLiteral("bxClients")})
    {
        std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeIdleConn();
        conn->SetUser(QStringLiteral("ivanov"));
        conn->SetPassword(QStringLiteral("Ivanov2026"));
        conn->Connect();
        SetConnection(std::move(conn), QString(), crConnected);
        TMetadataSourceOptions options;
        options.ExecutablePath = QCoreApplication::applicationFilePath();
        options.ResourceName = QStringLiteral("BROVIX_XMB");
        FDoc = LoadMetadataDocument(options);
        LoadSchemeDefinition(FDoc.get(), Database(), true, false, QString());
        LoadPreloadedData(FDoc.get(), Database(), QString());
        TbvxGlobalParams::Reset();
    }
    // Drops work that a failed test left uncommitted. The body runs before the base class is
    // destroyed, so DB() can still be asked; it may be null if the connection was not set up.
    ~TOperatorSession() override
    {
        if (DB() && DB()->Connected() && DB()->InTransaction())
            DB()->Rollback();
    }

private:
    std::unique_ptr<TbuXMLDocument> FDoc;
};

// Works over two logins: su prepares rows and checks results, while session drives the frame with
// the operator's rights. Because su is a separate connection, it sees what the frame did only once
// that is committed.
class DocumentReferenceLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before either connection is made. The tests insert fixed codes and rights without
        // deleting them afterwards, so they rely on a new database each time.
        bvxtest::renewTestDatabase();
        su = bvxtest::connectTestDb();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        session = std::make_unique<TOperatorSession>();
        db = session->Database();
        TbvxPermissions::Reset();
        RegisterDocumentReferenceRoutines();
        host = std::make_unique<QWidget>();
        // Every question is answered yes: both that of the record and "Вы АБСОЛЮТНО уверены?".
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) {
            // Requests are kept as well as answered, because a test may look for the server's
            // reason among them.
            bvxtest::Boxes::seen.append(r);
            return r.ButtonSet() == MB_YESNOCANCEL || r.ButtonSet() == MB_YESNO ? IDYES : IDOK;
        });
    }
    // The order matters: the frame is finished while its host and session still exist, then the
    // host goes, and the session goes last because db points into it. frame is null if the test
    // stopped before Open().
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        if (frame)
            frame->Done();
        host.reset();
        TbvxPermissions::Reset();
        session.reset();
    }
    // The frame gets its container before Init() and Open(). Call this once per test: a second
    // call would overwrite the pointer, and TearDown would finish just the later frame.
    TframeReference *Open(const char *Container)
    {
        TbuDataContainer *c = db->GetContainer(QString::fromLatin1(Container));
        c->SQLCheckUp(true, true);
        frame = new TframeReference(host.get());
        frame->SetContainer(c);
        frame->Init();
        frame->Open();
        return frame;
    }
    // Joins one group with one object, giving one row per call. If either name is not found, the
    // select is empty and no right is added, without an error. The tests that delete call it
    // before Open().
    void Right(const char *Verb, bool Allowed)
    {
        bvxtest::exec(su.get(), std::string("insert into app_sec (personal_group_id, obj_id, verb, permission) "
                                            "select g.personal_group_id, o.obj_id, '") + Verb + "', " + (Allowed ? "1" : "0") +
                                    " from personal_groups g, app_sec_objects o where g.name = 'Операторы' "
                                    "and o.obj_code = 'bill_file_types' and o.application_id is null");
    }
    // Makes the record of that code current in the frame's grid.
    TbuRecord Select(const char *Code)
    {
        // Deleting acts on the frame's current record, so a found record must first be made
        // current. The frame's own record is returned, not r, and null means the code is not in
        // the list.
        TbuDataContainer *c = frame->Container();
        TbuRecord r = nullptr;
        if (!c->Locate(c->FieldByName(u"code"), QString::fromLatin1(Code), r))
            return nullptr;
        frame->SetCurrentRecord(r);
        return frame->CurrentRecord();
    }
    // Asks the server through su rather than the frame's container, so it proves what is stored,
    // not what is displayed.
    std::string Count(const char *Code)
    {
        return bvxtest::scalar(su.get(), std::string("select count(*) from bill_file_types where code = '") + Code + "'");
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr su;
    std::unique_ptr<TOperatorSession> session;
    TbuDatabase *db = nullptr;
    std::unique_ptr<QWidget> host;
    // Not owned here: host is passed to the frame as its parent.
    TframeReference *frame = nullptr;
    TMessageBoxHandler oldHandler;
    // Built before SetUp and destroyed after TearDown, so the handler set in SetUp is put back
    // while this guard is still in force.
    bvxtest::SinkGuard boxes{IDOK};
};

} // namespace

TEST_F(DocumentReferenceLists, TheFrameDeletesAFileTypeThroughItsRoutine)
{
    bvxtest::exec(su.get(), "insert into bill_file_types (code, ext, description) values ('T-HTML', 'html', 'Страница')");
    for (const char *verb : {"C", "E", "D"})
        Right(verb, true);
    Open("bill_file_types");
    ASSERT_NE(Select("T-HTML"), nullptr);
    // Taken before the deletion, since the demo data may bring file types of its own.
    const int shown = frame->Container()->Records()->RecordCount();
    frame->acDeleteExecute();
    EXPECT_EQ(Count("T-HTML"), "0");
    // The row must leave the loaded list as well as the table, without the container being opened
    // again.
    EXPECT_EQ(frame->Container()->Records()->RecordCount(), shown - 1);
}

TEST_F(DocumentReferenceLists, AFileTypeInUseStaysWithTheRoutinesReason)
{
    // With these rights given, a refusal comes from the type being in use and not from a missing
    // permission.
    for (const char *verb : {"C", "E", "D"})
        Right(verb, true);
    // The demo's PDF type has stored files of the demo's documents, or gets one here.
    bvxtest::exec(su.get(), "insert into bill_files (bill_id, bill_file_type_id, name, data) "
                            "select min(b.bill_id), t.bill_file_type_id, 'lists-test.pdf', '\\x00' from bills b, bill_file_types t "
                            "where t.code = 'PDF' group by t.bill_file_type_id on conflict do nothing");
    Open("bill_file_types");
    ASSERT_NE(Select("PDF"), nullptr);
    const int shown = frame->Container()->Records()->RecordCount();
    QString error;
    // The refusal may arrive as an exception or as a message box. Both texts are gathered into one
    // string, so the check below holds for either way; the confirmation questions land there too,
    // hence contains() and not equality.
    try {
        frame->acDeleteExecute();
    } catch (const Exception &e) {
        error = e.Message();
    }
    for (const TMessageBoxRequest &box : bvxtest::Boxes::seen)
        error += u'\n' + box.Text;
    EXPECT_TRUE(error.contains(QStringLiteral("Есть файлы документов этого типа"))) << error.toStdString();
    EXPECT_EQ(Count("PDF"), "1");
    // A refused deletion must not take the row off the screen while the server still has it.
    EXPECT_EQ(frame->Container()->Records()->RecordCount(), shown);
}

TEST_F(DocumentReferenceLists, TemplateParameterCodesShot)
{
    // Inserted before Open(), which loads the list. No rights are added, as this test just
    // displays rows.
    bvxtest::exec(su.get(), "insert into template_params (templ_param_code, db_table, db_field, remark) values "
                            "('T_CLIENT_NAME', 'clients', 'name', 'Наименование клиента'), ('T_BILL_NUM', 'bills', 'bill_number', 'Номер документа')");
    Open("template_params");
    frame->resize(760, 300);
    frame->show();
    // A lower bound, because the table may hold rows besides these two.
    EXPECT_GE(frame->Container()->Records()->RecordCount(), 2);
    bvxtest::SaveShot(frame, QStringLiteral("reference_template_params"));
}
