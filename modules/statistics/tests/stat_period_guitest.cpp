// The statistics pages' period frame: it starts as today, offers the ready-made periods but no
// "( все )", reads the saved choice over today and writes it back, and enables its parts together.
#include "statistics/stat_period.h"

#include "base/cached_clock.h"
#include "base/global_config.h"
#include "private_home.h"
#include "ui/period_selector.h"
#include "ui/ui_texts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTimeEdit>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>

namespace {

// Holds the cached clock at 10:30 of the given day for as long as the object lives, so dates
// derived from that clock can be compared with literals.
struct FixedToday
{
    explicit FixedToday(QDate Day)
    {
        // The time is mid-morning on purpose for the checks: bounds of 00:00:00 and 23:59:59
        // cannot be the clock's own time passed through.
        SetCachedClockSources([] { return quint32(0); }, [Day] { return QDateTime(Day, QTime(10, 30)); });
    }
    // The sources are process-wide, so empty ones are put back here; otherwise the fixed day would
    // outlast its test.
    ~FixedToday() { SetCachedClockSources({}, {}); }
};

class TraforaPeriod : public ::testing::Test
{
protected:
    // A failed ASSERT here leaves SetUp early and gtest skips the test's body, but TearDown still
    // runs.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The home is switched before the config is created, so the order of these two calls
        // matters.
        bvxtest::UsePrivateHome(home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\bxTrafora"));
    }
    void TearDown() override { FreeGlobalConfig(); }
    static QString Dt(const QDateTimeEdit *E) { return E->dateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }
    static QAction *Choice(TframeTraforaPeriod &F, const QString &AText)
    {
        // The text must match exactly, and a hidden action counts as absent: nullptr means "not
        // offered", whichever the reason. QAction's visibility is its own flag, so the menu need
        // not be open.
        for (QAction *a : F.swPeriod()->smiPeriods()->actions())
            if (a->text() == AText && a->isVisible())
                return a;
        return nullptr;
    }
    QTemporaryDir home;
    // Members are built before SetUp and the test's body, so the day is already fixed when a frame
    // is constructed.
    FixedToday today{QDate(2027, 3, 10)};
    // Parent of the frames under test. They are locals of the test bodies and die before it, so it
    // never deletes them itself.
    QWidget host;
};

} // namespace

TEST_F(TraforaPeriod, StartsAsTodayAndOffersThePresetsWithoutAll)
{
    TframeTraforaPeriod f(&host);
    EXPECT_EQ(Dt(f.edPeriodFrom), QStringLiteral("10.03.2027 00:00:00"));
    EXPECT_EQ(Dt(f.edPeriodTo), QStringLiteral("10.03.2027 23:59:59"));
    EXPECT_EQ(f.btnPeriod->text(), PeriodNames[pdToday]);
    EXPECT_EQ(Choice(f, PeriodNames[pdAll]), nullptr);
    struct Case
    {
        TPeriod Preset;
        const char *From, *To;
    };
    // With today at 10.03.2027 the month runs to its last day, the 31st, not to today; the
    // previous one ends on the 28th, 2027 being no leap year.
    for (const Case &c : {Case{pdYesterday, "09.03.2027 00:00:00", "09.03.2027 23:59:59"},
                          Case{pdMonth, "01.03.2027 00:00:00", "31.03.2027 23:59:59"},
                          Case{pdLastMonth, "01.02.2027 00:00:00", "28.02.2027 23:59:59"}}) {
        SCOPED_TRACE(c.From);
        QAction *a = Choice(f, PeriodNames[c.Preset]);
        ASSERT_NE(a, nullptr);
        a->trigger();
        EXPECT_EQ(Dt(f.edPeriodFrom), QString::fromLatin1(c.From));
        EXPECT_EQ(Dt(f.edPeriodTo), QString::fromLatin1(c.To));
        EXPECT_EQ(f.btnPeriod->text(), PeriodNames[c.Preset]);
    }
}

TEST_F(TraforaPeriod, TheSavedChoiceWinsOverTodayAndNothingSavedIsToday)
{
    // The backslash separates a nested section; saving and loading must use the same string.
    const QString section = QStringLiteral("frameStats1\\framePeriod1");
    {
        TframeTraforaPeriod f(&host);
        f.swPeriod()->SetPeriod(QDateTimeToDateTime(QDateTime(QDate(2027, 1, 5), QTime(8, 0))),
                                QDateTimeToDateTime(QDateTime(QDate(2027, 1, 20), QTime(18, 30))));
        f.SavePeriod(section);
    }
    // A second frame, built after the first is gone, so the custom period can reach it only
    // through the saved section.
    TframeTraforaPeriod g(&host);
    g.LoadPeriod(section);
    EXPECT_EQ(g.swPeriod()->ChoiceCode(), PeriodCodeCustom);
    EXPECT_EQ(Dt(g.edPeriodFrom), QStringLiteral("05.01.2027 08:00:00"));
    EXPECT_EQ(Dt(g.edPeriodTo), QStringLiteral("20.01.2027 18:30:00"));
    // A section with nothing saved: back to today, not the frame's last choice.
    g.LoadPeriod(QStringLiteral("frameStats1\\framePeriod9"));
    EXPECT_EQ(g.swPeriod()->ChoiceCode(), int(pdToday));
    EXPECT_EQ(Dt(g.edPeriodFrom), QStringLiteral("10.03.2027 00:00:00"));
}

TEST_F(TraforaPeriod, SetEnabledTurnsTheLabelsEditorsAndButtonTogether)
{
    TframeTraforaPeriod f(&host);
    // Off comes first: widgets start enabled, so checking "on" first would pass even if SetEnabled
    // did nothing.
    for (bool on : {false, true}) {
        f.SetEnabled(on);
        for (QWidget *w : std::initializer_list<QWidget *>{f.lblPeriod, f.lblPeriodFrom, f.lblPeriodTo, f.edPeriodFrom,
                                                          f.edPeriodTo, f.btnPeriod})
            EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString();
    }
}
