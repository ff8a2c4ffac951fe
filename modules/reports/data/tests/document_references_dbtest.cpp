// The reference lists of printed documents as the demo operator edits them with his own login:
// the containers post through the routines of bvx_doc_refs (staff may not write the tables), the
// server's refusal of a right reaches the caller, and a rename or a relink is one write.
#include "reports/data/document_references.h"

#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/metadata_source.h"
#include "containers/write_routines.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/session.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace bvxtest;

namespace {

// The modules' metadata over a login of the demo operator, as a program of his would have it.
class TOperatorSession : public TBrovix3Connection
{
public:
    // Opens the operator's own connection, hands it to the base class and builds the containers
    // from the metadata that is embedded in the test program, so the tests use definitions like
    // those of a real program.
    TOperatorSession() : TBrovix3Connection({QStringLiteral("bxClients")})
    {
        // The connection comes unopened, so that the operator's login can be set before Connect.
        std::unique_ptr<TbvxOraConnection> conn = makeIdleConn();
        conn->SetUser(QStringLiteral("ivanov"));
        conn->SetPassword(QStringLiteral("Ivanov2026"));
        conn->Connect();
        // Ownership moves to the session here; conn is empty afterwards.
        SetConnection(std::move(conn), QString(), crConnected);
        TMetadataSourceOptions options;
        options.ExecutablePath = QCoreApplication::applicationFilePath();
        options.ResourceName = QStringLiteral("BROVIX_MODULES_XMB");
        // The document is kept in a member and lives as long as the session whose database is
        // filled from it.
        FDoc = LoadMetadataDocument(options);
        LoadSchemeDefinition(FDoc.get(), Database(), true, false, QString());
        TbvxGlobalParams::Reset();
    }
    // A test that stops at a failed assertion may leave a transaction open. It is rolled back, so
    // that its rows and locks don't reach the next test.
    ~TOperatorSession() override
    {
        if (DB() && DB()->Connected() && DB()->InTransaction())
            DB()->Rollback();
    }

private:
    std::unique_ptr<TbuXMLDocument> FDoc;
};

// Two connections work side by side. The session is the operator's and makes the edits under test;
// su prepares rows and rights, checks results and cleans up. As PostgreSQL shows a connection
// nothing that another hasn't committed, a row seen through su also proves that the operator's
// post was committed.
class DocumentReferences : public ::testing::Test
{
protected:
    // Runs once, before the first test, since a container's posts depend on the registered
    // routines.
    static void SetUpTestSuite() { RegisterDocumentReferenceRoutines(); }

    void SetUp() override
    {
        su = connectTestDb();
        session = std::make_unique<TOperatorSession>();
        // Borrowed from the session: db is dangling once the session is reset.
        db = session->Database();
    }
    void TearDown() override
    {
        // The session goes first. Its open transaction is then rolled back and its locks are freed
        // before su deletes rows that it may have touched.
        session.reset();
        exec(su.get(), "delete from app_sec where obj_id in (select obj_id from app_sec_objects "
                       "where obj_code in ('bill_file_types', 'doc_templates') and application_id is null)");
        // Files go before their types, because a file refers to its type.
        exec(su.get(), "delete from bill_files where name like 'ref-test%'");
        exec(su.get(), "delete from bill_file_types where code like 'T-%'");
        exec(su.get(), "delete from template_params where templ_param_code like 'T_%'");
    }
    // The operator's group given or refused one verb on an object.
    void Right(const char *object, const char *verb, bool allowed)
    {
        // The demo may already hold the group's row for the verb: it is replaced, not added.
        exec(su.get(), std::string("delete from app_sec s using personal_groups g, app_sec_objects o "
                                   "where s.personal_group_id = g.personal_group_id and s.obj_id = o.obj_id "
                                   "and s.application_id is null and g.name = 'Операторы' and o.obj_code = '")
                           + object + "' and o.application_id is null and s.verb = '" + verb + "'");
        // A refusal is a row with permission 0, not a missing row. If the group or the object
        // isn't found, the select is empty and nothing is inserted.
        exec(su.get(), std::string("insert into app_sec (personal_group_id, obj_id, verb, permission) "
                                   "select g.personal_group_id, o.obj_id, '") + verb + "', " + (allowed ? "1" : "0") + " "
                       "from personal_groups g, app_sec_objects o where g.name = 'Операторы' "
                       "and o.obj_code = '" + object + "' and o.application_id is null");
    }
    // Gives the container with its rows read. Rows that a test adds through su must be in the
    // table before this call, or the container won't hold them.
    TbuDataContainer *Loaded(const char *name)
    {
        TbuDataContainer *c = db->GetContainer(QString::fromLatin1(name));
        c->SQLCheckUp();
        return c;
    }
    // The count comes back as text, which is why the tests compare it with "1" and "0".
    std::string Count(const std::string &sql) { return scalar(su.get(), "select count(*) from " + sql); }

    PGconnPtr su;
    std::unique_ptr<TOperatorSession> session;
    TbuDatabase *db = nullptr;
};

} // namespace

TEST_F(DocumentReferences, AFileTypeIsAddedChangedAndDeletedThroughItsRoutines)
{
    // The test inserts, edits and deletes, so the three verbs are granted before the container is
    // used.
    for (const char *verb : {"C", "E", "D"})
        Right("bill_file_types", verb, true);
    TbuDataContainer *c = Loaded("bill_file_types");
    // The demo data may hold types already, so later counts are compared with this one and not
    // with fixed numbers.
    const int before = c->Records()->RecordCount();
    TbuRecord r = c->UserInsert();
    c->FieldByName(u"code")->SetAsString(r, QStringLiteral("T-XLS"));
    c->FieldByName(u"ext")->SetAsString(r, QStringLiteral("xlsx"));
    c->FieldByName(u"description")->SetAsString(r, QStringLiteral("Таблица"));
    // UserPost returns the stored record. It replaces r, since the key is known only after the
    // routine has run, and r is the handle for the later edits and deletes.
    r = c->UserPost(sqoCommit);
    // The key is the one the routine gave; the row is committed.
    const qint64 id = c->FieldByName(u"bill_file_type_id")->AsInt64(r);
    // An assertion and not an expectation, because the statements below are built from this id.
    ASSERT_GT(id, 0);
    EXPECT_EQ(scalar(su.get(), "select code || '|' || ext || '|' || description from bill_file_types "
                               "where bill_file_type_id = " + std::to_string(id)),
              "T-XLS|xlsx|Таблица");
    // The container's own list has grown by one without being read again.
    EXPECT_EQ(c->Records()->RecordCount(), before + 1);

    TbuRecord e = c->UserEdit(r);
    c->FieldByName(u"ext")->SetAsString(e, QStringLiteral("ods"));
    c->UserPost(sqoCommit);
    EXPECT_EQ(scalar(su.get(), "select ext from bill_file_types where bill_file_type_id = " + std::to_string(id)), "ods");

    // The routine's own rules hold: an extension with a point is refused and nothing changes.
    e = c->UserEdit(r);
    c->FieldByName(u"ext")->SetAsString(e, QStringLiteral(".pdf"));
    EXPECT_THROW(c->UserPost(sqoCommit), Exception);
    // The refused edit is dropped, so that the container is free for the next operation on the
    // same record.
    c->UserCancel();
    EXPECT_EQ(scalar(su.get(), "select ext from bill_file_types where bill_file_type_id = " + std::to_string(id)), "ods");

    // A type that a stored file uses stays: the refusal is the routine's, not a foreign key's.
    exec(su.get(), "insert into bill_files (bill_id, bill_file_type_id, name, data) select min(bill_id), "
                   + std::to_string(id) + ", 'ref-test.ods', '\\x00' from bills");
    // A try block instead of EXPECT_THROW, because the message has to be looked at: its text shows
    // that the routine's check answered. ADD_FAILURE reports a delete that went through without
    // ending the test.
    try {
        c->UserDelete(r, sqoCommit);
        ADD_FAILURE() << "deleted a type in use";
    } catch (const Exception &x) {
        EXPECT_TRUE(x.Message().contains(QStringLiteral("Есть файлы документов этого типа"))) << x.Message().toStdString();
    }
    EXPECT_EQ(Count("bill_file_types where bill_file_type_id = " + std::to_string(id)), "1");
    // With the file gone the same call on the same record succeeds, so the refused delete above
    // has left r usable.
    exec(su.get(), "delete from bill_files where name like 'ref-test%'");
    c->UserDelete(r, sqoCommit);
    EXPECT_EQ(Count("bill_file_types where bill_file_type_id = " + std::to_string(id)), "0");
    EXPECT_EQ(c->Records()->RecordCount(), before);
}

TEST_F(DocumentReferences, ARefusedRightStopsTheWriteAtTheServer)
{
    // Creating is refused for the file types, and deleting for doc_templates, which is the object
    // that guards template_params as well.
    Right("bill_file_types", "C", false);
    Right("doc_templates", "D", false);
    // Written through su and before the container is loaded, so that the record to be deleted can
    // be found in it.
    exec(su.get(), "insert into template_params (templ_param_code, remark) values ('T_KEEP', 'Остаётся')");

    TbuDataContainer *types = Loaded("bill_file_types");
    TbuRecord r = types->UserInsert();
    types->FieldByName(u"code")->SetAsString(r, QStringLiteral("T-NO"));
    types->FieldByName(u"ext")->SetAsString(r, QStringLiteral("pdf"));
    try {
        types->UserPost(sqoCommit);
        ADD_FAILURE() << "posted without the right";
    } catch (const Exception &x) {
        EXPECT_TRUE(x.Message().contains(QStringLiteral("Недостаточно прав"))) << x.Message().toStdString();
    }
    // The new record was never stored; the cancel takes it out of the container too.
    types->UserCancel();
    EXPECT_EQ(Count("bill_file_types where code = 'T-NO'"), "0");

    TbuDataContainer *params = Loaded("template_params");
    // The container is searched by the visible code. A null result ends the test below, before the
    // handle is passed to UserDelete.
    TbuRecord keep = nullptr;
    for (int i = 0; i < params->Records()->RecordCount(); ++i)
        if (params->FieldByName(u"templ_param_code")->AsString(params->Records()->At(i)) == u"T_KEEP")
            keep = params->Records()->At(i);
    ASSERT_NE(keep, nullptr);
    EXPECT_THROW(params->UserDelete(keep, sqoCommit), Exception);
    // The row is still there for another connection, so the server refused the delete and not
    // merely the container.
    EXPECT_EQ(Count("template_params where templ_param_code = 'T_KEEP'"), "1");
}

TEST_F(DocumentReferences, ACodeIsAddedOnceRenamedWithItsLinksAndRelinked)
{
    TbuDataContainer *params = Loaded("template_params");
    TbuRecord r = params->UserInsert();
    params->FieldByName(u"templ_param_code")->SetAsString(r, QStringLiteral("T_SUM"));
    params->FieldByName(u"remark")->SetAsString(r, QStringLiteral("Сумма"));
    // The stored record is kept in r, because the rename further down edits it.
    r = params->UserPost(sqoCommit);
    // A second code of the same name is refused, not written over the first.
    TbuRecord twin = params->UserInsert();
    params->FieldByName(u"templ_param_code")->SetAsString(twin, QStringLiteral("T_SUM"));
    params->FieldByName(u"remark")->SetAsString(twin, QStringLiteral("Другое"));
    // The code is the row's identity here, so a routine that wrote "insert or update" would
    // replace the remark "Сумма" with "Другое". The check after the cancel tells the two apart.
    EXPECT_THROW(params->UserPost(sqoCommit), Exception);
    params->UserCancel();
    EXPECT_EQ(scalar(su.get(), "select remark from template_params where templ_param_code = 'T_SUM'"), "Сумма");

    TbuDataContainer *links = Loaded("doc_template_params");
    // The link names a code and a print code and leaves doc_template_id empty, which the count
    // below looks for as null.
    TbuRecord l = links->UserInsert();
    links->FieldByName(u"templ_param_code")->SetAsString(l, QStringLiteral("T_SUM"));
    links->FieldByName(u"doc_print_code")->SetAsString(l, QStringLiteral("BILL"));
    l = links->UserPost(sqoCommit);
    EXPECT_EQ(Count("doc_template_params where templ_param_code = 'T_SUM' and doc_template_id is null "
                    "and doc_print_code = 'BILL'"), "1");

    // The rename takes the link along.
    TbuRecord e = params->UserEdit(r);
    params->FieldByName(u"templ_param_code")->SetAsString(e, QStringLiteral("T_TOTAL"));
    params->UserPost(sqoCommit);
    // Both names are counted together: a rename leaves 1, while a copy under the new name would
    // give 2.
    EXPECT_EQ(Count("template_params where templ_param_code in ('T_SUM', 'T_TOTAL')"), "1");
    EXPECT_EQ(Count("doc_template_params where templ_param_code = 'T_TOTAL' and doc_print_code = 'BILL'"), "1");

    // The link changed in place: any print code now, one row still.
    links->SQLCheckUp();
    // The rename changed the links on the server, through another container. They have been read
    // again, and the record is looked up by its new code instead of using the older handle l.
    TbuRecord link = nullptr;
    for (int i = 0; i < links->Records()->RecordCount(); ++i)
        if (links->FieldByName(u"templ_param_code")->AsString(links->Records()->At(i)) == u"T_TOTAL")
            link = links->Records()->At(i);
    ASSERT_NE(link, nullptr);
    TbuRecord le = links->UserEdit(link);
    // A null print code stands for any document.
    links->FieldByName(u"doc_print_code")->SetNull(le);
    links->UserPost(sqoCommit);
    EXPECT_EQ(Count("doc_template_params where templ_param_code = 'T_TOTAL' and doc_print_code is null"), "1");
    // The pair of counts belongs together: the first finds the new value, the second shows that no
    // row with the old print code was left beside it.
    EXPECT_EQ(Count("doc_template_params where templ_param_code = 'T_TOTAL'"), "1");
    links->UserDelete(link, sqoCommit);
    EXPECT_EQ(Count("doc_template_params where templ_param_code = 'T_TOTAL'"), "0");
}
