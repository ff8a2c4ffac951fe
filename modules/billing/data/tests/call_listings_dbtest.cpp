// Call listings made by the server for a service group, their files and their mailing jobs.
#include <gtest/gtest.h>

#include "billing/data/call_listings.h"

#include "ground/codepage.h"
#include "ground/exceptions.h"
#include "test_connection.h"

#include <QFile>
#include <QTemporaryDir>

using namespace bvxtest;

namespace {

// The static flag keeps later tests of the process from repeating the inserts. Only the shared
// dictionary rows carry "on conflict do nothing"; the client, contract, group, service and call
// rows do not, so a repeat would not be absorbed.
void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    // Set before the inserts, so a seed that fails part way is not tried again by the next test.
    done = true;
    PGconnPtr c = connectTestDb();
    // Group 9941 has three calls in March and one at the first moment of April, 9942 has none and
    // 9943 has one. All three groups share the name "Офис", which makes their file names collide
    // on purpose.
    exec(c.get(), R"(
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into accounting_types (accounting_type, name) values ('T', 'Трафик') on conflict do nothing;
insert into service_types (service_type_id, name, service_class, accounting_type) values (9941, 'Телефон листингов', 'T', 'T');
insert into clients (client_id, code, name) values (9941, 'L/9941', 'Листингов');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9941, 9941, 'Д-9941', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt) values
  (9941, 9941, 'Офис', '2026-01-01'), (9942, 9941, 'Офис', '2026-01-01'), (9943, 9941, 'Офис', '2026-01-01');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9941, 9941, 9941, '2026-01-01', 'RUB'), (9942, 9942, 9941, '2026-01-01', 'RUB'), (9943, 9943, 9941, '2026-01-01', 'RUB');
insert into call_list_types (list_type, name, service_class) values ('FULL', 'Полная', 'T') on conflict do nothing;
insert into billing_calls (call_dt, service_id, call_type, phone, value, cost) values
  ('2026-03-01 10:00', 9941, 'L', '4951234567', 60, 1.2345),
  ('2026-03-31 23:59', 9941, 'M', '4957654321', 100, 10.0001),
  ('2026-03-15 12:00', 9941, 'L', '4950000000', 20, 1.1110),
  ('2026-04-01 00:00', 9941, 'L', '4950000001', 5, 100),
  ('2026-03-10 09:00', 9943, 'L', '4951111111', 30, 2);
)");
}

struct Listings : ::testing::Test
{
    std::unique_ptr<TbvxOraConnection> db;
    // The last day is inclusive. Tests copy this request and change one thing in the copy, so the
    // expected totals of March hold everywhere.
    TListingRequest march{QStringLiteral("FULL"), QDate(2026, 3, 1), QDate(2026, 3, 31), QString(), TListingFormat::Text};
    void SetUp() override
    {
        SeedOnce();
        db = makeConn();
    }
    // The order of this list matters: files take their names in turn, so 9941 comes first and the
    // empty 9942 second.
    QList<TListingGroup> Groups() { return ListingGroupsOfClient(db.get(), 9941); }
};

// The marker for a file that cannot be opened keeps a missing file from passing as an empty one
// where a test expects no content.
QByteArray Read(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST_F(Listings, ListsTheCallsOfThePeriodWithExactTotals)
{
    const QString text = RunListing(db.get(), 9941, march);
    EXPECT_TRUE(text.contains(QStringLiteral("Листингов (L/9941), Офис")));
    EXPECT_TRUE(text.contains(QStringLiteral("31.03.2026 23:59:00")));
    EXPECT_FALSE(text.contains(QStringLiteral("01.04.2026"))) << "the period ends with its last day";
    // Lengths 60 + 100 + 20 give 180, and costs 1.2345 + 10.0001 + 1.1110 give 12.3456, so all
    // four decimals must survive the sum. The call of April would add 100 to the cost.
    EXPECT_TRUE(text.contains(QStringLiteral("Итого звонков: 3, длительность: 180, стоимость: 12.3456")));

    TListingRequest local = march;
    local.CallTypes = QStringLiteral("M");
    local.Format = TListingFormat::Csv;
    const QString csv = RunListing(db.get(), 9941, local);
    // Only the call of type M is left, with length 100 and cost 10.0001. Checking the end of the
    // text also proves that the total is the last row and is closed by a line break.
    EXPECT_TRUE(csv.endsWith(QStringLiteral("Итого;1;;100;10.0001\r\n"))) << csv.toStdString();

    // Group 9942 has no calls, which is reported by an exception rather than by an empty text.
    // Callers tell it from a real failure by its message, through IsNoDataError.
    try {
        RunListing(db.get(), 9942, march);
        FAIL() << "no data";
    } catch (const Exception &e) {
        EXPECT_TRUE(IsNoDataError(e.Message())) << e.Message().toStdString();
    }
    // A period ending in the middle of its last day still ends with that day.
    const QString noon = db->Select(QStringLiteral("select bvx_listing.make_listing(:1, 'FULL', timestamp '2026-03-01', "
                                                   "timestamp '2026-03-31 12:00', '', 'txt')"),
                                    QVariantList{9941})
                             .toString();
    EXPECT_FALSE(noon.contains(QStringLiteral("01.04.2026"))) << noon.toStdString();
    EXPECT_TRUE(noon.contains(QStringLiteral("31.03.2026 23:59:00")));

    TListingRequest bad = march;
    // The period now ends on 1 February, before its start on 1 March.
    bad.D2 = QDate(2026, 2, 1);
    EXPECT_THROW(RunListing(db.get(), 9941, bad), EbvxException);
    // Starting again from the valid request leaves the missing list type as the only reason to
    // refuse.
    bad = march;
    bad.ListType.clear();
    EXPECT_THROW(RunListing(db.get(), 9941, bad), EbvxException);
}

TEST_F(Listings, FilesPerGroupTakeFreeNamesAndAnEmptyListingLeavesAnEmptyFile)
{
    QTemporaryDir dir;
    const QList<TListingGroup> groups = Groups();
    ASSERT_EQ(groups.size(), 3);
    int progress = 0;
    // The encoder passed here decides the bytes of each file, so the check below has to decode
    // them with FromAnsi. The progress callback keeps only the last number it was given.
    const TListingFilesResult r =
        MakeListingFiles(db.get(), groups, march, QStringLiteral("{CC}/{D1Y}/{D1M}"), QString(), dir.path(),
                         [](const QString &t) { return ToAnsi(t); }, [&](int n) { progress = n; });
    // The client code "L/9941" becomes "L~9941", since its slash would otherwise open one more
    // folder level. The year and month come from the first day of the period.
    const QString folder = dir.path() + QStringLiteral("/L~9941/2026/03/");
    // The second group uses up "_[1]" although it has no calls, so the third one gets "_[2]".
    EXPECT_EQ(r.Written, (QStringList{folder + QStringLiteral("Офис.txt"), folder + QStringLiteral("Офис_[2].txt")}));
    EXPECT_EQ(r.Empty, QStringList{folder + QStringLiteral("Офис_[1].txt")});
    EXPECT_TRUE(Read(folder + QStringLiteral("Офис_[1].txt")).isEmpty());
    EXPECT_TRUE(FromAnsi(Read(folder + QStringLiteral("Офис.txt"))).contains(QStringLiteral("Итого звонков: 3")));
    // The empty group counts as progress too, so the last number equals the number of groups.
    EXPECT_EQ(progress, 3);
}

TEST_F(Listings, OneFileHoldsTheListingsWithSeparators)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("all.txt"));
    const qint64 size = MakeListingSingleFile(db.get(), Groups(), march, name);
    const QByteArray bytes = Read(name);
    // The returned size is in bytes as stored on disk, not in characters of the text.
    EXPECT_EQ(size, bytes.size());
    // A separator follows each listing, including the last one, so two listings give two
    // separators and the file ends with one.
    EXPECT_EQ(bytes.count("\r\n\f\r\n"), 2) << "two groups have calls, the empty one adds nothing";
    EXPECT_TRUE(bytes.endsWith("\r\n\f\r\n"));
}

TEST_F(Listings, MailingJobsQueueOneRowPerGroupOnce)
{
    // Rows left by an earlier run would spoil the counts below, so the queue of these groups is
    // emptied first.
    execute(*db, QStringLiteral("delete from jt_clist_send_mail where service_group_id between 9941 and 9943"));
    db->Commit();
    EXPECT_EQ(QueueListingMails(db.get(), {9941, 9943}, march, QString(), QStringLiteral(" a@b.ru "),
                                QDateTime(QDate(2026, 4, 2), QTime(8, 0))),
              2);
    // Group 9941 is already queued for this address once the blanks around it are trimmed, so no
    // third row may appear.
    QueueListingMails(db.get(), {9941}, march, QString(), QStringLiteral("a@b.ru"), QDateTime());
    // count(period) skips nulls, so the 0 shows that an empty period is stored as null. The rest
    // reads as two rows, the trimmed address and a start on the 2nd at 8 o'clock.
    EXPECT_EQ(db->Select(QStringLiteral("select count(*) || '|' || min(email_to) || '|' || count(period) || '|' || "
                                        "min(to_char(next_date, 'DD HH24')) from jt_clist_send_mail "
                                        "where service_group_id between 9941 and 9943"),
                         QVariantList{})
                  .toString(),
              QStringLiteral("2|a@b.ru|0|02 08"));
    QueueListingMails(db.get(), {9942}, march, QStringLiteral("MM"), QString(), QDateTime());
    // The dash appears only if the address is null; an empty string would give just "MM".
    EXPECT_EQ(db->Select(QStringLiteral("select coalesce(email_to, '-') || period from jt_clist_send_mail "
                                        "where service_group_id = 9942"),
                         QVariantList{})
                  .toString(),
              QStringLiteral("-MM"));
}

TEST_F(Listings, SqlLoggingSendsTheStatementOfTheCallsAsADebugText)
{
    QStringList texts;
    // Debug output is on for the whole test, so the missing statement in the first run can only be
    // due to the request's own flag.
    db->OnGetDbgEnabled = [](TbuDBConnection *, bool &r) { r = true; };
    db->OnEvent = [&](TbuDBConnection *, const TEventInfo &info) {
        if (info.Mode == emDbgMsg && info.Query.contains(QStringLiteral("SQL: ")))
            texts << info.Query;
    };
    TListingRequest r = march;
    // The quote inside the value tests the quoting. The value must still match some calls, because
    // a listing without data throws.
    r.CallTypes = QStringLiteral("L'");
    const QString plain = RunListing(db.get(), 9941, r);
    EXPECT_TRUE(texts.isEmpty()) << "no statement unless asked";
    r.SqlLogging = true;
    EXPECT_EQ(RunListing(db.get(), 9941, r), plain) << "the listing itself stays the same";
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("from brovix.billing_calls b"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("$1 = 9941"))) << texts[0].toStdString();
    // The inner quote is doubled and the last one closes the literal, so the text L' is shown as
    // 'L'''.
    EXPECT_TRUE(texts[0].contains(QStringLiteral("$4 = 'L'''"))) << "a value is shown quoted";
    // The text of the call names its values in place, with the quote doubled in the same way, and
    // ends with the logging flag.
    EXPECT_EQ(ListingCallText(9941, r),
              QStringLiteral("bvx_listing.make_listing(9941, 'FULL', '2026-03-01', '2026-03-31', 'L''', 'txt', true)"));
}
