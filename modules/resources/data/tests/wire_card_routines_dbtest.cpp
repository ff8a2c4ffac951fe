// The resource card's reads and writes over the demo database: the resource round trip with
// its nulls, new resources under the row savepoint, the free resource's remark, the links of
// dependents, the clash test and the source list.
#include "resources/data/wire_card_routines.h"

#include "test_connection.h"
#include "testdb.h"

#include "base/ora_connection.h"
#include "containers/data_container.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Fixture with two sessions on one database: pg is a raw connection for seeding and for checking
// what was committed, db is the connection the routines under test work through. What db writes is
// visible to pg only after db->Commit(), so checks through pg follow a commit, while reads through
// the routines also see their own uncommitted work.
class WireCardRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pg = bvxtest::connectTestDb();
        db = bvxtest::makeConn();
    }
    // An exception or a failed ASSERT can leave the test body with db's transaction open, so it is
    // ended here and its work and locks go with it. InTransaction is asked first because many
    // tests have already committed. Rows seeded through pg are not undone.
    void TearDown() override
    {
        if (db->InTransaction())
            db->Rollback();
    }
    // A committed free telephone number of the demo's exchange.
    qint64 FreeWire(const std::string &Name, const std::string &Begin = "2026-01-01", const std::string &End = "null")
    {
        // The arguments become part of the SQL text. Name and Begin are put between quotes here,
        // so they must hold none themselves; End goes in bare, so a caller passes null or a
        // literal with its own quotes, such as '2026-03-31'. No group is given, which is what
        // makes the resource a free one.
        return std::stoll(scalar(pg.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt, end_dt)"
                                           " values ('" + Name + "', 201, 'P', 'A', '" + Begin + "', " + End
                                               + ") returning wire_id"));
    }
    // Evaluates Expr on the row through pg and answers '-' for null. In SQL one null operand makes
    // a whole || chain null, so an expression joining nullable columns has to coalesce each of
    // them or the answer is just '-'.
    std::string Of(qint64 WireId, const std::string &Expr)
    {
        return scalar(pg.get(), "select coalesce((" + Expr + ")::text, '-') from client_wires where wire_id = "
                                    + std::to_string(WireId));
    }
    bvxtest::PGconnPtr pg;
    std::unique_ptr<TbvxOraConnection> db;
};

// The resource goes through two edits: first fields are filled, then emptied again. After each one
// the columns are read with plain SQL, so a mistake that loading and saving had in common would
// still show.
TEST_F(WireCardRoutines, UpdateAndLoadKeepEveryFieldAndWriteZerosAsNulls)
{
    const qint64 id = FreeWire("wcr-edit");
    // An id taken from the table, so that the manager refers to a row that exists.
    const qint64 manager = std::stoll(scalar(pg.get(), "select min(personal_id) from personal"));
    TWireCardRoutines r(db.get());
    std::optional<TClientWireData> w = r.LoadWire(id);
    // ASSERT and not EXPECT, because the lines below dereference w and an empty optional must not
    // be read.
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Name, u"wcr-edit"_qs);
    EXPECT_EQ(w->SourceId, 201);
    // The null manager_id of the seeded row reads as 0, and its null end_dt as an invalid
    // QDateTime; the update has to turn both back into nulls.
    EXPECT_EQ(w->ManagerId, 0);
    EXPECT_FALSE(w->EndDt.isValid());

    // UpdateWire needs the record as it was loaded next to the edited one, so the copy is taken
    // before w is changed in place.
    const TClientWireData loaded = *w;
    w->Name = u"wcr-edit2"_qs;
    // The apostrophe must arrive as part of the text and not end a literal in the statement.
    w->Remark = u"o'k"_qs;
    w->WireQty = u"12.5"_qs;
    w->EndDt = QDateTime(QDate(2026, 6, 30), QTime(0, 0));
    w->HiddenUntil = QDateTime(QDate(2026, 7, 1), QTime(0, 0));
    w->ManagerId = manager;
    w->NoExt = true;
    w->IsBeautiful = true;
    r.UpdateWire(*w, loaded);
    db->Commit();
    // The last three digits are no_ext, is_transit and is_beautiful: 1, 0, 1. IsTransit was not
    // touched and must stay 0.
    EXPECT_EQ(Of(id, "name || '|' || remark || '|' || wire_qty || '|' || to_char(end_dt, 'YYYY-MM-DD') || '|'"
                     " || no_ext || is_transit || is_beautiful"),
              "wcr-edit2|o'k|12.5|2026-06-30|101");
    EXPECT_EQ(Of(id, "manager_id"), std::to_string(manager));
    // Of answers '-' for null, so this asks only that the change mark is filled, not what it
    // holds.
    EXPECT_NE(Of(id, "changed"), "-");

    // Zero ids and empty texts and dates go back to null.
    std::optional<TClientWireData> again = r.LoadWire(id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Remark, u"o'k"_qs);
    EXPECT_EQ(again->WireQty, u"12.5"_qs);
    EXPECT_EQ(again->EndDt.date(), QDate(2026, 6, 30));
    EXPECT_TRUE(again->NoExt && again->IsBeautiful && !again->IsTransit);
    // A fresh copy for the second edit: the first one no longer matches the row, and UpdateWire
    // would compare with outdated values.
    const TClientWireData reloaded = *again;
    again->ManagerId = 0;
    again->Remark.clear();
    again->WireQty.clear();
    again->EndDt = QDateTime();
    again->HiddenUntil = QDateTime();
    r.UpdateWire(*again, reloaded);
    db->Commit();
    // Five columns, each coalesced to the word null by itself, give the word five times. A zero or
    // an empty text stored in place of a null would break the chain.
    EXPECT_EQ(Of(id, "coalesce(manager_id::text, 'null') || coalesce(remark, 'null') || coalesce(wire_qty::text, 'null')"
                     " || coalesce(end_dt::text, 'null') || coalesce(hidden_until::text, 'null')"),
              "nullnullnullnullnull");

    // An unknown id gives an empty optional and no exception.
    EXPECT_FALSE(r.LoadWire(-1));
}

// A batch in one transaction: the log, the account and three resources, of which the second cannot
// be inserted. Only that row may be lost; the log, the account and the other two resources are
// committed together.
TEST_F(WireCardRoutines, AFailingNewRowIsUndoneAloneAndTheOthersStay)
{
    const std::string client = scalar(pg.get(), "select min(client_id) from clients");
    const std::string currency = scalar(pg.get(), "select min(currency) from currencies");
    TWireCardRoutines r(db.get());
    // Opened explicitly before the first insert, so that one commit covers the whole batch;
    // savepoints also exist only inside a transaction.
    db->StartTransaction();
    TWireGenLog log;
    log.WireType = u"P"_qs;
    log.StateId = u"A"_qs;
    log.StartName = u"wcr-new1"_qs;
    log.WireQty = 3;
    // A filled account mode is what makes the log keep the currency and the amount; the next test
    // leaves it empty and finds both null.
    log.AccountMode = u"1"_qs;
    log.Currency = QString::fromStdString(currency);
    log.QtyUnits = u"10.0500"_qs;
    log.MaxSessions = 2;
    // The log and the account are inserted before the first row savepoint. Undoing a row therefore
    // cannot remove them, and their ids are there for the resources to refer to.
    const qint64 gen = r.InsertGenLog(log);
    // The amount travels as text: exact to the last digit.
    const qint64 account =
        r.InsertAccount(std::stoll(client), QString::fromStdString(currency), u"1234567890.1234"_qs, QString(),
                        QString());

    TClientWireData w;
    w.SourceId = 201;
    w.WireType = u"P"_qs;
    w.StateId = u"A"_qs;
    w.BeginDt = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    QStringList failed;
    QList<qint64> made;
    for (const QString &name : {u"wcr-new1"_qs, u"wcr-new2"_qs, u"wcr-new3"_qs}) {
        // A copy for each name, so that the bad state given to the second row does not carry over
        // to the third.
        TClientWireData row = w;
        // The second row names a state the database does not know.
        if (name == u"wcr-new2"_qs)
            row.StateId = u"Z"_qs;
        // Set anew before each insert, so a rollback goes back to just before the current row.
        // With a single savepoint before the loop, the failure of wcr-new2 would take wcr-new1
        // with it.
        r.RowSavepoint();
        try {
            // The id is appended only if InsertWire returns, so a failed row leaves nothing in
            // made.
            made << r.InsertWire(row, name, account, gen);
        } catch (const std::exception &) {
            // After an error PostgreSQL rejects further statements in the transaction until it is
            // rolled back to a savepoint. Without this step wcr-new3 would fail as well and the
            // commit would keep nothing.
            r.RollbackRow();
            failed << name;
        }
    }
    EXPECT_EQ(failed, QStringList{u"wcr-new2"_qs});
    // The commit below is worth checking only if exactly two rows went in, hence the ASSERT.
    ASSERT_EQ(made.size(), 2);
    db->Commit();
    EXPECT_EQ(scalar(pg.get(), "select string_agg(name, ',' order by name) from client_wires where gen_log_id = "
                                   + std::to_string(gen)),
              "wcr-new1,wcr-new3");
    EXPECT_EQ(scalar(pg.get(), "select count(*) from client_wires where account_id = " + std::to_string(account)), "2");
    EXPECT_EQ(scalar(pg.get(), "select balance::text from accounts where account_id = " + std::to_string(account)),
              "1234567890.1234");
    // wire_qty is 3 although two resources were made: the log keeps the number it was given, not
    // the number inserted. The amount keeps its trailing zeros, and the empty remark and the unset
    // group are stored as nulls.
    EXPECT_EQ(scalar(pg.get(), "select wire_qty || '|' || mode_account || '|' || qty_units || '|' || max_sessions"
                               " || '|' || coalesce(note, 'null') || '|' || coalesce(service_group_id::text, 'null')"
                               " from wire_gen_log where gen_id = " + std::to_string(gen)),
              "3|1|10.0500|2|null|null");
}

// Currency and QtyUnits are filled on purpose while AccountMode stays empty, so the nulls in the
// row come from InsertGenLog dropping the values. Remark is stored in the column note.
TEST_F(WireCardRoutines, WithoutAnAccountModeTheLogKeepsNoCurrencyOrAmount)
{
    TWireCardRoutines r(db.get());
    db->StartTransaction();
    TWireGenLog log;
    log.WireType = u"P"_qs;
    log.StateId = u"A"_qs;
    log.StartName = u"wcr-plain"_qs;
    log.WireQty = 1;
    log.Currency = u"RUB"_qs;
    log.QtyUnits = u"5.0000"_qs;
    log.Remark = u"партия"_qs;
    const qint64 gen = r.InsertGenLog(log);
    db->Commit();
    EXPECT_EQ(scalar(pg.get(), "select coalesce(mode_account, 'null') || '|' || coalesce(currency, 'null') || '|'"
                               " || coalesce(qty_units::text, 'null') || '|' || note from wire_gen_log where gen_id = "
                                   + std::to_string(gen)),
              "null|null|null|партия");
}

TEST_F(WireCardRoutines, TheFreeResourceRemarkIsAddedChangedAndRemoved)
{
    const qint64 id = FreeWire("wcr-remark");
    TWireCardRoutines r(db.get());
    // Counting the rows tells a replaced remark from an added one: after the second save the
    // answer must be 1:вторая, and a second row would make it start with 2. The '-' stands for no
    // row at all.
    const std::string rows = "select count(*) || ':' || coalesce(max(value), '-') from client_wire_params where wire_id = "
                             + std::to_string(id) + " and param_code = 'FREE_WIRE_REMARK'";
    EXPECT_EQ(r.FreeWireRemark(id), QString());
    // The order matters, since each step works on what the one before it left: the first save
    // inserts the row, the second changes it and the empty text deletes it.
    for (const auto &[remark, expected] : {std::pair{u"первая"_qs, "1:первая"}, std::pair{u"вторая"_qs, "1:вторая"},
                                           std::pair{QString(), "0:-"}}) {
        r.SaveFreeWireRemark(id, remark);
        db->Commit();
        EXPECT_EQ(scalar(pg.get(), rows), expected) << remark.toStdString();
        // After the removal both sides are empty; QString compares a null and an empty text as
        // equal.
        EXPECT_EQ(r.FreeWireRemark(id), remark);
    }
}

// The links are written and read back through db alone, so the reads see them without a commit,
// and the rollback at the end discards them. Only the three seeded resources remain.
TEST_F(WireCardRoutines, DependentLinksAreMadeReadAndRemoved)
{
    const qint64 parent = FreeWire("wcr-par"), a = FreeWire("wcr-dep-a"), b = FreeWire("wcr-dep-b");
    TWireCardRoutines r(db.get());
    // No ids: no links and no error.
    EXPECT_TRUE(r.LinksOf({}).isEmpty());
    // The dependent comes first and the parent second. Both are plain qint64, so swapped arguments
    // would compile and turn the link round.
    r.LinkDependent(a, parent);
    r.LinkDependent(b, parent);
    EXPECT_EQ(r.DependentsOf(parent), (QSet<qint64>{a, b}));
    EXPECT_EQ(r.ParentOf(a), parent);
    // 0 means that the resource has no parent.
    EXPECT_EQ(r.ParentOf(parent), 0);
    EXPECT_EQ(r.WireName(parent), u"wcr-par"_qs);
    // Links where an id is the dependent or the parent.
    EXPECT_EQ(r.LinksOf({a}), (QList<QPair<qint64, qint64>>{{a, parent}}));
    // Both links name the parent, (a, parent) and (b, parent). Just the number is compared, which
    // leaves their order open.
    EXPECT_EQ(r.LinksOf({parent}).size(), 2);
    // UnlinkDependent takes both ends and cuts that one link, so b stays. UnlinkFromParent below
    // needs only the dependent.
    r.UnlinkDependent(a, parent);
    EXPECT_EQ(r.DependentsOf(parent), QSet<qint64>{b});
    r.UnlinkFromParent(b);
    EXPECT_TRUE(r.DependentsOf(parent).isEmpty());
    db->Rollback();
}

// The seeded resource holds its name from January 1 to March 31, 2026. WiresInUse answers with the
// ids, as text, of the resources whose name, source, type and period meet those asked for.
TEST_F(WireCardRoutines, NamesInUseClashOnlyWithinTheirPeriodAndWhenActive)
{
    const qint64 busy = FreeWire("wcr-busy", "2026-01-01", "'2026-03-31'");
    TWireCardRoutines r(db.get());
    TClientWireData w;
    w.SourceId = 201;
    w.WireType = u"P"_qs;
    const QDateTime feb(QDate(2026, 2, 1), QTime(0, 0)), may(QDate(2026, 5, 1), QTime(0, 0));
    // An open period from February 1 starts before March 31 and clashes; one from May 1 does not.
    // With no begin and an end on February 1 the period still reaches into January and clashes.
    // The last case repeats the first with Active false and must find nothing, whatever the dates.
    const struct
    {
        QDateTime Begin, End;
        bool Active;
        QStringList Expected;
    } cases[] = {
        {feb, QDateTime(), true, {QString::number(busy)}},
        {may, QDateTime(), true, {}},
        {QDateTime(), feb, true, {QString::number(busy)}},
        {feb, QDateTime(), false, {}},
    };
    for (const auto &c : cases) {
        w.BeginDt = c.Begin;
        w.EndDt = c.End;
        // The unused name wcr-none goes along in the list: it adds nothing to the answer and does
        // not hide the other name's clash.
        EXPECT_EQ(r.WiresInUse({u"wcr-none"_qs, u"wcr-busy"_qs}, c.Active, w), c.Expected)
            << c.Begin.toString().toStdString() << " " << c.Active;
    }
    // Without the route function the names take no prefix.
    EXPECT_EQ(r.RouteNamePrefix(0), QString());
}

TEST_F(WireCardRoutines, NamesTravelAsOneArraySoThatACommaIsPartOfAName)
{
    // The other two resources are named like the halves of this name. If the names were joined
    // with commas and split again, the search would find those two instead of this one.
    const qint64 both = FreeWire("wcr-a,wcr-b");
    FreeWire("wcr-a");
    FreeWire("wcr-b");
    // The name reads wcr "q"\{x}. Quotes, backslashes and braces have a meaning of their own in a
    // PostgreSQL array literal and must be escaped for the name to be found.
    const qint64 quoted = FreeWire("wcr \"q\"\\{x}");
    TWireCardRoutines r(db.get());
    TClientWireData w;
    w.SourceId = 201;
    w.WireType = u"P"_qs;
    w.BeginDt = QDateTime(QDate(2026, 2, 1), QTime(0, 0));
    EXPECT_EQ(r.WiresInUse({u"wcr-a,wcr-b"_qs}, true, w), QStringList{QString::number(both)});
    EXPECT_EQ(r.WiresInUse({u"wcr \"q\"\\{x}"_qs, u"wcr-none"_qs}, true, w), QStringList{QString::number(quoted)});
}

// A name in force for one client may not be in force for another client in an overlapping period.
// InsertWire itself goes through; the refusal comes from CheckNames as EWireNameInUse, or at the
// commit if nobody asked. The cases share one transaction, and each is undone before the next.
TEST_F(WireCardRoutines, TheDatabaseRefusesANameInForceForAnotherClient)
{
    // Two telephony groups of two clients.
    const std::string groups = scalar(
        pg.get(), "select min(sg.service_group_id) || ',' || (select min(o.service_group_id) from service_groups o"
                  " join client_contracts oc on oc.contract_id = o.contract_id where o.service_class = 'T'"
                  " and oc.client_id <> min(cc.client_id)) from service_groups sg"
                  " join client_contracts cc on cc.contract_id = sg.contract_id where sg.service_class = 'T'"
                  " and cc.client_id = (select min(c2.client_id) from service_groups g2 join client_contracts c2"
                  " on c2.contract_id = g2.contract_id where g2.service_class = 'T')");
    // The query answers both ids in one text, so "3,7" would give own 3 and other 7. It needs two
    // different clients that each have a group of class T.
    const qint64 own = std::stoll(groups.substr(0, groups.find(','))), other = std::stoll(groups.substr(groups.find(',') + 1));
    // Another session took the name for the other client after this one's clash test.
    const qint64 taken = std::stoll(scalar(pg.get(), "insert into client_wires (name, source_id, wire_type, state_id,"
                                                     " begin_dt, end_dt, service_group_id) values ('wcr-race', 201, 'P',"
                                                     " 'A', '2026-01-01', '2026-06-30', " + std::to_string(other)
                                                         + ") returning wire_id"));
    TWireCardRoutines r(db.get());
    TClientWireData w;
    w.SourceId = 201;
    w.StateId = u"A"_qs;
    // The seeded row runs from January 1 to June 30 and both of these days belong to it. A start
    // on June 30 or an end on January 1 is therefore refused, while a start on July 1 passes. A
    // resource without a group has no client, so it meets no other client's name.
    const struct
    {
        const char *what, *type;
        qint64 group;
        QDate begin, end;
        bool refused;
    } cases[] = {
        {"inside the other's period", "P", own, QDate(2026, 3, 1), QDate(), true},
        {"on the other's last day", "P", own, QDate(2026, 6, 30), QDate(2026, 7, 31), true},
        {"before, ending on its first day", "P", own, QDate(2025, 12, 1), QDate(2026, 1, 1), true},
        {"the day after its end", "P", own, QDate(2026, 7, 1), QDate(), false},
        {"another type of the same name", "R", own, QDate(2026, 3, 1), QDate(), false},
        {"the same client again", "P", other, QDate(2026, 3, 1), QDate(), false},
        {"a free one", "P", 0, QDate(2026, 3, 1), QDate(), false},
    };
    db->StartTransaction();
    for (const auto &c : cases) {
        w.WireType = QString::fromLatin1(c.type);
        w.ServiceGroupId = c.group;
        w.BeginDt = c.begin.startOfDay();
        // An invalid date in the table stands for a period without an end.
        w.EndDt = c.end.isValid() ? c.end.startOfDay() : QDateTime();
        // The mark each case returns to. RollbackToOk removes the case's row whether it was
        // refused or not, so the next case meets only the seeded resource and the transaction
        // stays usable after a refusal.
        r.OkSavepoint();
        r.RowSavepoint();
        // The zeros stand where an account id and a log id would go; these rows have neither.
        r.InsertWire(w, u"wcr-race"_qs, 0, 0);
        if (c.refused)
            EXPECT_THROW(r.CheckNames(), EWireNameInUse) << c.what;
        else
            EXPECT_NO_THROW(r.CheckNames()) << c.what;
        r.RollbackToOk();
    }
    // A writer that does not ask is refused at its commit.
    w.WireType = u"P"_qs;
    // The same values as the first refused case, but without the call of CheckNames.
    w.ServiceGroupId = own;
    w.BeginDt = QDate(2026, 3, 1).startOfDay();
    w.EndDt = QDateTime();
    r.RowSavepoint();
    r.InsertWire(w, u"wcr-race"_qs, 0, 0);
    EXPECT_ANY_THROW(db->Commit());
    // A failed commit may or may not leave the transaction open, so the state is asked before
    // rolling back.
    if (db->InTransaction())
        db->Rollback();
    // Only the other client's resource is left: the cases were rolled back and the failed commit
    // kept nothing.
    EXPECT_EQ(scalar(pg.get(), "select string_agg(wire_id::text, ',') from client_wires where name = 'wcr-race'"),
              std::to_string(taken));
    // A free resource taken into the own group later meets the other client's period too.
    const qint64 free = FreeWire("wcr-race", "2026-03-01");
    // This update is a transaction of its own on pg, without any of the routines, so the refusal
    // comes from the database. The free resource starts on March 1 without an end and overlaps the
    // other client's period up to June 30.
    EXPECT_ANY_THROW(exec(pg.get(), "update client_wires set service_group_id = " + std::to_string(own)
                                        + " where wire_id = " + std::to_string(free)));
}

// UpdateWire compares the edited record with the loaded one, writes only the fields that differ
// and demands that the row still holds their loaded values. Two operators can thus change
// different fields of one resource without undoing each other's work.
TEST_F(WireCardRoutines, AnEditWritesItsChangesOnlyWhileTheRowHoldsWhatWasLoaded)
{
    const qint64 id = FreeWire("wcr-guard");
    TWireCardRoutines r(db.get());
    // This record stays the basis of the edits below while the row moves on, as it would in a card
    // left open.
    const TClientWireData loaded = *r.LoadWire(id);
    // Another operator closes the resource meanwhile.
    exec(pg.get(), "update client_wires set end_dt = '2026-05-31' where wire_id = " + std::to_string(id));
    // A change of the remark alone leaves the other's end as it is.
    TClientWireData edited = loaded;
    // edited still carries the empty end it was loaded with, but that equals the end in loaded, so
    // the column is not written and 2026-05-31 survives.
    edited.Remark = u"примечание"_qs;
    r.UpdateWire(edited, loaded);
    db->Commit();
    EXPECT_EQ(Of(id, "remark || '/' || to_char(end_dt, 'YYYY-MM-DD')"), "примечание/2026-05-31");
    // A change of the end that the other changed too is refused, and nothing is written.
    edited.EndDt = QDate(2026, 12, 31).startOfDay();
    // By now loaded is out of date in both fields: the row holds the remark примечание and the end
    // 2026-05-31, and loaded has neither.
    edited.Remark = u"второе"_qs;
    EXPECT_THROW(r.UpdateWire(edited, loaded), ERecordChanged);
    db->Rollback();
    EXPECT_EQ(Of(id, "remark || '/' || to_char(end_dt, 'YYYY-MM-DD')"), "примечание/2026-05-31");
    // Nothing changed: nothing is written.
    const std::string changed = Of(id, "changed");
    // The record is compared with itself, so there is no difference to write. Although it no
    // longer matches the row, no ERecordChanged is raised.
    r.UpdateWire(loaded, loaded);
    EXPECT_EQ(Of(id, "changed"), changed);
    // From what is there now, the change goes through.
    const TClientWireData now = *r.LoadWire(id);
    // Both records come from the fresh load, so the expected end is 2026-05-31, which is what the
    // row holds.
    edited = now;
    edited.EndDt = QDate(2026, 12, 31).startOfDay();
    r.UpdateWire(edited, now);
    db->Commit();
    EXPECT_EQ(Of(id, "to_char(end_dt, 'YYYY-MM-DD')"), "2026-12-31");
}

// ExactDecimalText works on the text alone, so this is a plain TEST without the database fixture.
TEST(WireCardAmounts, TheInitialCreditIsReadAsAnExactDecimal)
{
    // Blanks are dropped and a decimal comma becomes a point: " 1 200,50 " gives 1200.50 with its
    // last zero kept. "+7." loses its sign and its bare point, and ",25" gains a zero in front.
    // The value with thirty decimals would lose digits if it passed through a double.
    const struct
    {
        // A null in read marks a text that must be rejected with an empty optional.
        const char *typed, *read;
    } cases[] = {
        {"12345678901234.56", "12345678901234.56"},
        {" 1 200,50 ", "1200.50"},
        {"0", "0"},
        {"-3", "-3"},
        {"+7.", "7"},
        {",25", "0.25"},
        {"0.123456789012345678901234567890", "0.123456789012345678901234567890"},
        {"", nullptr},
        {"12a", nullptr},
        {"1e3", nullptr},
        {"1.2.3", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> read = ExactDecimalText(QString::fromUtf8(c.typed));
        if (c.read)
            EXPECT_EQ(read.value_or(u"-"_qs), QString::fromUtf8(c.read)) << c.typed;
        else
            EXPECT_FALSE(read) << c.typed;
    }
}

TEST_F(WireCardRoutines, HiddenInactiveSourcesStayForTheResourceThatHasOne)
{
    // The row has a fixed id and is committed, so on a database where it already exists the insert
    // must pass quietly.
    exec(pg.get(), "insert into sources (source_id, name, service_class, is_active) values"
                   " (331, 'wcr АТС закрытая', 'T', 0) on conflict do nothing");
    TWireCardRoutines r(db.get());
    // Hide leaves out the inactive sources, and Keep is the id of one source that stays in the
    // list regardless.
    auto has331 = [&](bool Hide, qint64 Keep) {
        for (const TWireChoice &c : r.Sources(u"T"_qs, Hide, Keep))
            if (c.Id.toLongLong() == 331)
                return true;
        return false;
    };
    EXPECT_TRUE(has331(false, 0));
    EXPECT_FALSE(has331(true, 0));
    // Without this exception a resource on a closed source could not find its own source among the
    // choices.
    EXPECT_TRUE(has331(true, 331));
    // Another class's sources are not offered; an empty class offers all.
    bool other = false;
    for (const TWireChoice &c : r.Sources(u"I"_qs, false, 0))
        other = other || c.Id.toLongLong() == 331;
    EXPECT_FALSE(other);
    // A lower bound, because the full number depends on the demo data and on rows that tests add.
    EXPECT_GE(r.Sources(QString(), false, 0).size(), 3);
}

} // namespace
