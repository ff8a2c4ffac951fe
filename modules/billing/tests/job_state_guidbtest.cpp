// The job state window: the catalogue part shows the job's period of runs and whether it is
// allowed, as the catalogue holds them now; the state part names the remaining time by the
// job's state and shows it without sign.
#include "billing/job_console.h"

#include "client_objects_dm.h"

#include "session/session.h"

#include "private_home.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// "caption=value" of every line under the group with the caption.
QStringList Lines(QTreeWidget *T, const QString &AGroup)
{
    QStringList out;
    for (int g = 0; g < T->topLevelItemCount(); ++g)
        if (T->topLevelItem(g)->text(0) == AGroup)
            for (int i = 0; i < T->topLevelItem(g)->childCount(); ++i)
                out << T->topLevelItem(g)->child(i)->text(0) + u'=' + T->topLevelItem(g)->child(i)->text(1);
    return out;
}

} // namespace

TEST(JobStateWindow, TheCatalogueShowsPeriodAndPermissionAndTheStateItsTime)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    bvxtest::PGconnPtr db = bvxtest::connectTestDb();
    bvxtest::exec(db.get(), "update jt_codes set period = 15, is_enable = 0 where jt_code = 'UNKNOWN'");
    objtest::StartDM();
    const QList<TJobRow> rows = LoadJobs(CurrentDBConnection(), false, QStringLiteral("UNKNOWN"), 0);
    ASSERT_EQ(rows.size(), 1);
    struct Case
    {
        qint64 state, remains;
        QString line;
    } cases[] = {
        {1, 3725, QStringLiteral("Осталось до запуска=1ч02м05с")},
        // Running: the time run, stored negative.
        {2, -90061, QStringLiteral("Время работы=1 дн. 01ч01м01с")},
    };
    for (const Case &k : cases) {
        TJobRow row = rows.first();
        row.State = k.state;
        row.HasRemains = true;
        row.Remains = k.remains;
        TfrmJobState w;
        w.Preload(row);
        const QStringList job = Lines(w.vstData, QStringLiteral("Информация о задании"));
        EXPECT_TRUE(job.contains(QStringLiteral("Период запуска, мин=15"))) << job.join(u'|').toStdString();
        EXPECT_TRUE(job.contains(QStringLiteral("Разрешено=Нет"))) << job.join(u'|').toStdString();
        const QStringList state = Lines(w.vstData, QStringLiteral("Состояние задания"));
        EXPECT_TRUE(state.contains(k.line)) << state.join(u'|').toStdString();
    }
    objtest::StopDM();
}
