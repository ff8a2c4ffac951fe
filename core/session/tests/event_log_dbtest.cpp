// The event log and the server output on a session of the test database.
#include "core_session_fixture.h"

#include "containers/data_container.h"
#include "session/event_log.h"

using namespace bvxtest;

namespace {

// Writes log entries, event codes and server output through one live session and checks them with
// direct queries. The application name is set before each test, since entries written without a
// module name are looked up under it. Rollbacks separate what shares the caller's transaction from
// what was written in its own. The remaining tests check that a loaded log container picks up new
// entries, that level characters map to images, and that fetched output is used up.
class EventLog : public ::testing::Test
{
protected:
    CoreSession s;
    TbuDBConnection &db = *s.DB();
    void SetUp() override { s.SetApplicationName(u"bxTest"_qs); }
    qint64 Count(const QString &where)
    {
        return db.Select(u"select count(*) from event_log where "_qs + where, static_cast<TbuBindVariables *>(nullptr))
            .toLongLong();
    }
};

} // namespace

TEST_F(EventLog, EntriesInTheCallersTransactionOrAnAutonomousOne)
{
    WriteEventLog(s, u"EV_OPEN"_qs, u"в транзакции"_qs, elWarning, false);
    EXPECT_EQ(Count(u"event_code = 'EV_OPEN'"_qs), 1);
    db.Rollback();
    EXPECT_EQ(Count(u"event_code = 'EV_OPEN'"_qs), 0) << "without auto-commit the entry goes with a rollback";

    WriteEventLog(s, u"bxOther"_qs, elError, u"EV_COMMIT"_qs, u"сразу"_qs, true);
    // The auto-commit leaves no transaction open, so the rollback below has nothing of this entry
    // to undo.
    EXPECT_FALSE(db.InTransaction());
    WriteEventLogAT(s, u"EV_AT"_qs, u"автономно"_qs, elInfo);
    db.Rollback();
    EXPECT_EQ(Count(u"event_code = 'EV_COMMIT' and module_name = 'bxOther' and event_level = '0'"_qs), 1);
    // The call passed no module, so the entry carries the application name from SetUp.
    EXPECT_EQ(Count(u"event_code = 'EV_AT' and module_name = 'bxTest' and event_level = '2'"
                    u" and description = 'автономно'"_qs),
              1)
        << "the autonomous entry stays after the caller's rollback";
}

TEST_F(EventLog, WritingMakesTheLogContainerReload)
{
    TbuDataContainer *log = s.Database()->GetContainer(u"event_log"_qs);
    log->SQLCheckUp(true, false);
    const int before = log->Records()->Count();
    WriteEventLogAT(s, u"EV_RELOAD"_qs, QString(), elInfo);
    // The repeated check-up finds the new row because the write made the loaded container stale.
    log->SQLCheckUp(true, false);
    EXPECT_EQ(log->Records()->Count(), before + 1);
    EXPECT_NO_THROW(InvalidateEventLog(nullptr));
}

TEST_F(EventLog, EventCodesRegisteredOnce)
{
    EXPECT_FALSE(IsEventCodeExists(s, u"EV_NEW"_qs));
    RegEventCodeAT(s, u"EV_NEW"_qs, u"Новое событие"_qs);
    db.Rollback();
    EXPECT_TRUE(IsEventCodeExists(s, u"EV_NEW"_qs)) << "registered in its own transaction";
    // A known code is left as it is: the second description is dropped without an error.
    RegEventCodeAT(s, u"EV_NEW"_qs, u"Другое описание"_qs);
    EXPECT_EQ(db.Select(u"select description from event_types where event_code = 'EV_NEW'"_qs,
                        static_cast<TbuBindVariables *>(nullptr))
                  .toString(),
              u"Новое событие"_qs);
}

TEST_F(EventLog, LevelsAndTheirImages)
{
    TbuDataContainer *levels = s.Database()->GetContainer(u"_event_levels"_qs);
    ASSERT_EQ(levels->Records()->Count(), 3);
    // The unknown 'x' gets 549, the same image as '3'.
    const struct { QChar level; int image; } cases[] = {{u'0', 573}, {u'1', 574}, {u'2', 575}, {u'3', 549}, {u'x', 549}};
    for (const auto &c : cases)
        EXPECT_EQ(ELevelToImgIdx(c.level), c.image) << c.level.toLatin1();
}

TEST_F(EventLog, ServerOutputCollectedAndFetchedOnce)
{
    ASSERT_TRUE(CanUseDbmsOutput(s));
    EnableDbmsOutput(s);
    db.Execute(u"begin dbms_output.put_line('первая'); dbms_output.put_line('вторая'); end;"_qs, TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    // The old entry shows that a fetch replaces the list instead of adding to it; the second fetch
    // then leaves it empty.
    QStringList lines{u"old"_qs};
    GetDbmsOutput(s, lines);
    EXPECT_EQ(lines, (QStringList{u"первая"_qs, u"вторая"_qs}));
    GetDbmsOutput(s, lines);
    EXPECT_TRUE(lines.isEmpty());

    DisableDbmsOutput(s);
    db.Execute(u"begin dbms_output.put_line('не собирается'); end;"_qs, TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    GetDbmsOutput(s, lines);
    EXPECT_TRUE(lines.isEmpty());
}
