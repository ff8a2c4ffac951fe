// The resource rows and the general list's routines over the demo database: the rows with
// their extra columns, the filter of the list's modes, reservation and managers, deletion with
// its re-billing question, and the state log.
#include "resources/data/wires_list_routines.h"

#include "test_connection.h"
#include "testdb.h"

#include "base/ora_connection.h"
#include "ground/exceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Resources of a source of their own, so that the filters see only them.
void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto c = bvxtest::connectTestDb();
    exec(c.get(), R"(
insert into sources (source_id, name, service_class) values (332, 'wlr АТС', 'T');
insert into client_wires (name, source_id, wire_type, state_id, begin_dt, end_dt, service_group_id, hidden_until) values
  ('300', 332, 'P', 'A', '2026-01-01', null, null, null),
  ('301', 332, 'P', 'A', '2026-01-01', null, null, null),
  ('302', 332, 'P', 'A', '2026-01-01', null, null, null),
  ('303', 332, 'P', 'A', '2026-01-01', null, null, null),
  ('30a', 332, 'P', 'A', '2026-01-01', null, null, null),
  ('o''k', 332, 'P', 'A', '2026-01-01', null, null, null),
  ('WLR-Low', 332, 'P', 'A', '2026-01-01', null, null, null),
  ('hidden1', 332, 'P', 'A', '2026-01-01', '2026-01-10', null, '2999-01-01'),
  ('busy1', 332, 'P', 'A', '2026-01-01', null,
   (select min(service_group_id) from service_groups where service_class = 'T'), null),
  ('ended1', 332, 'P', 'A', '2026-01-01', '2026-01-31',
   (select min(service_group_id) from service_groups where service_class = 'T'), null);
)");
}

QStringList Names(const QList<TClientWireRow> &Rows)
{
    QStringList n;
    for (const TClientWireRow &r : Rows)
        n << r.Name;
    return n;
}

class WiresListRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SeedOnce();
        pg = bvxtest::connectTestDb();
        db = bvxtest::makeConn();
    }
    void TearDown() override
    {
        // A set-up that threw made no connection.
        if (db && db->InTransaction())
            db->Rollback();
    }
    // The names the filter finds among the source's resources.
    QStringList Find(TWireListFilter F)
    {
        F.SourceId = 332;
        QString extra;
        const QString condition = TWireListRoutines::FilterCondition(db.get(), F, extra);
        return Names(LoadClientWireRows(db.get(), TWireListRoutines::StageFilteredIds(db.get(), extra, condition)));
    }
    qint64 IdOf(const std::string &Name)
    {
        return std::stoll(scalar(pg.get(), "select wire_id from client_wires where source_id = 332 and name = '" + Name + "'"));
    }
    bvxtest::PGconnPtr pg;
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(WiresListRoutines, RowsCarryTheirParentClientAndExtraColumnsWithTheirBinds)
{
    const qint64 busy = IdOf("busy1"), dep = IdOf("300");
    exec(pg.get(), "insert into client_wires_deps (wire_id, par_wire_id) values (" + std::to_string(dep) + ", "
                       + std::to_string(busy) + ")");
    // The condition's binds go by position, the extra columns' by name.
    const QList<TClientWireRow> rows =
        LoadClientWireRows(db.get(), u"cw.source_id = :1 and cw.name in ('300', 'busy1')"_qs, {332},
                           {TClientWireExtraColumn{u"(:pfx || cw.name)"_qs, {{u"pfx"_qs, u"x-"_qs}}},
                            TClientWireExtraColumn{u"cw.remark"_qs, {}}});
    exec(pg.get(), "delete from client_wires_deps where wire_id = " + std::to_string(dep));
    ASSERT_EQ(Names(rows), (QStringList{u"300"_qs, u"busy1"_qs}));
    const TClientWireRow &free = rows[0], &taken = rows[1];
    EXPECT_EQ(free.ParWireId, busy);
    EXPECT_EQ(free.ServiceGroupId, 0);
    EXPECT_EQ(free.ClientId, 0);
    EXPECT_EQ(free.Extra, (QStringList{u"x-300"_qs, QString()}));
    EXPECT_GT(taken.ServiceGroupId, 0);
    EXPECT_GT(taken.ClientId, 0);
    EXPECT_FALSE(taken.ClientCode.isEmpty());
    EXPECT_EQ(taken.SourceName, u"wlr АТС"_qs);
    EXPECT_TRUE(taken.IsActive);
}

TEST_F(WiresListRoutines, MasksRangesAndQuotesFindTheirNames)
{
    const struct
    {
        QString Mask;
        QStringList Expected;
    } cases[] = {
        {u"o'k"_qs, {u"o'k"_qs}},
        {u"301-303"_qs, {u"301"_qs, u"302"_qs, u"303"_qs}},
        {u"303-301"_qs, {u"301"_qs, u"302"_qs, u"303"_qs}},
        // Not a range: the digits must be whole on both sides.
        {u"30a-301"_qs, {}},
        {u"30?"_qs, {u"300"_qs, u"301"_qs, u"302"_qs, u"303"_qs, u"30a"_qs}},
        {u"wlr-low"_qs, {u"WLR-Low"_qs}},
        {u"%"_qs, {}},
    };
    for (const auto &c : cases) {
        TWireListFilter f;
        // The history without a date: every resource of the source, by the mask.
        f.DisplayMode = cwdHistory;
        f.Mask = c.Mask;
        EXPECT_EQ(Find(f), c.Expected) << c.Mask.toStdString();
    }
}

TEST_F(WiresListRoutines, FreeAndBusyAsOfADate)
{
    TWireListFilter f;
    f.BeginDt = QDateTime(QDate(2026, 2, 15), QTime(0, 0));
    f.DisplayMode = cwdBusy;
    EXPECT_EQ(Find(f), QStringList{u"busy1"_qs});
    f.DisplayMode = cwdFree;
    const QStringList free = Find(f);
    EXPECT_TRUE(free.contains(u"ended1"_qs));
    EXPECT_TRUE(free.contains(u"300"_qs));
    EXPECT_FALSE(free.contains(u"busy1"_qs));
    // Hidden ones only when asked for.
    EXPECT_FALSE(free.contains(u"hidden1"_qs));
    f.DisplayOptions = cwdoHidden;
    EXPECT_TRUE(Find(f).contains(u"hidden1"_qs));
    // Before the period in the group the ended one was not taken yet.
    f.DisplayMode = cwdBusy;
    f.BeginDt = QDateTime(QDate(2026, 1, 15), QTime(0, 0));
    EXPECT_EQ(Find(f), (QStringList{u"busy1"_qs, u"ended1"_qs}));
}

TEST_F(WiresListRoutines, ModesOfADateAskForIt)
{
    for (const TClientWiresDisplayMode mode : {cwdAll, cwdBusy, cwdFree, cwdHistory, cwdPeriod}) {
        TWireListFilter f;
        f.DisplayMode = mode;
        QString extra;
        const bool needsDate = mode == cwdAll || mode == cwdBusy || mode == cwdFree;
        try {
            TWireListRoutines::FilterCondition(db.get(), f, extra);
            EXPECT_FALSE(needsDate) << mode;
        } catch (const Exception &e) {
            EXPECT_TRUE(needsDate) << mode;
            EXPECT_EQ(e.Message(), u"Укажите дату"_qs);
        }
    }
    // A service class adds its table to the list's select.
    TWireListFilter f;
    f.DisplayMode = cwdHistory;
    f.ServiceClass = u"T"_qs;
    QString extra;
    TWireListRoutines::FilterCondition(db.get(), f, extra);
    EXPECT_EQ(extra, u", service_classes sc"_qs);
}

TEST_F(WiresListRoutines, ReservationIsSetAndClearedForTheListedResourcesOnly)
{
    const qint64 a = IdOf("301"), b = IdOf("302"), other = IdOf("303");
    const qint64 client = std::stoll(scalar(pg.get(), "select min(client_id) from clients"));
    const std::string reserved = "select string_agg(name, ',' order by name) from client_wires where source_id = 332"
                                 " and reserved_client_id is not null";
    TWireListRoutines::SetIdColumn(db.get(), u"reserved_client_id"_qs, client, {a, b});
    // Committed: another session sees it.
    EXPECT_EQ(scalar(pg.get(), reserved), "301,302");
    TWireListRoutines::SetIdColumn(db.get(), u"reserved_client_id"_qs, 0, {a});
    EXPECT_EQ(scalar(pg.get(), reserved), "302");
    // A client that does not exist: nothing changes, the error is raised and the work undone.
    EXPECT_ANY_THROW(TWireListRoutines::SetIdColumn(db.get(), u"reserved_client_id"_qs, 999999999, {other}));
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(scalar(pg.get(), reserved), "302");
    TWireListRoutines::SetIdColumn(db.get(), u"reserved_client_id"_qs, 0, {b});
    EXPECT_EQ(scalar(pg.get(), reserved), "");
}

TEST_F(WiresListRoutines, ClassAndTypeLettersAreLiteralsOfTheFormatter)
{
    TWireListFilter f;
    f.DisplayMode = cwdAll;
    f.BeginDt = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    EXPECT_TRUE(Find(f).contains(u"busy1"_qs));
    // A letter that is a quote is only a letter: nothing meets it, and the select still runs.
    f.WireType = u"'"_qs;
    EXPECT_TRUE(Find(f).isEmpty());
    f.WireType = u"P"_qs;
    EXPECT_TRUE(Find(f).contains(u"busy1"_qs));
    f.SourceId = 0;
    f.ServiceClass = u"' or ''='"_qs;
    QString extra;
    const QString condition = TWireListRoutines::FilterCondition(db.get(), f, extra);
    EXPECT_TRUE(condition.contains(u"''' or ''''='''"_qs)) << condition.toStdString();
    EXPECT_TRUE(LoadClientWireRows(db.get(), TWireListRoutines::StageFilteredIds(db.get(), extra, condition)).isEmpty());
}

TEST_F(WiresListRoutines, TheStateLogComesOldestFirst)
{
    const qint64 id = IdOf("30a");
    exec(pg.get(), "insert into wire_type_states (state_id, name, is_enable) values ('B', 'Заблокирован', 0)"
                   " on conflict do nothing");
    exec(pg.get(), "update client_wires set state_id = 'B' where wire_id = " + std::to_string(id));
    exec(pg.get(), "update client_wires set state_id = 'A' where wire_id = " + std::to_string(id));
    // Both changes fall into one second: their times are set apart.
    exec(pg.get(), "update wire_state_log set change_dt = case new_state_id when 'B' then timestamp '2026-03-01'"
                   " else timestamp '2026-03-02' end where wire_id = " + std::to_string(id));
    const QList<TWireStateLogRow> log = TWireListRoutines::StateLog(db.get(), id);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].OldState, u"Активен"_qs);
    EXPECT_EQ(log[0].NewState, u"Заблокирован"_qs);
    EXPECT_EQ(log[1].NewState, u"Активен"_qs);
    EXPECT_LE(log[0].ChangeDt, log[1].ChangeDt);
    EXPECT_TRUE(TWireListRoutines::StateLog(db.get(), -1).isEmpty());
}

} // namespace
