// The period input of the listings: the first showing gives today as a date-time range, a kept
// range comes back as it was kept and a default set afterwards leaves it, "( все )" is not
// offered, and the labels follow the frame's enabling.
#include "bills/period_pro_frame.h"

#include "base/cached_clock.h"
#include "base/global_config.h"

#include "private_home.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Each test gets its own private home, a global config and a clock that stands still, so neither
// earlier runs nor the machine's date can change what a frame shows on opening. TearDown undoes
// the process-wide parts.
class PeriodPro : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The private home is already in force here, so the config is not created against the real
        // one.
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test"));
        // The clock stays at 18 March 2026, 10:30. The expected dates below follow from it: today
        // is the 18th, and last month runs from 1 to 28 February.
        SetCachedClockSources([] { return quint32(0); }, [] { return QDateTime(QDate(2026, 3, 18), QTime(10, 30)); });
    }
    void TearDown() override
    {
        SetCachedClockSources({}, {});
        FreeGlobalConfig();
    }
    // The caller owns the frame through the pointer, as it has no parent widget. Init comes before
    // Open, and the period can be read once both have run.
    static std::unique_ptr<TframePeriodPro> Open()
    {
        auto f = std::make_unique<TframePeriodPro>(nullptr);
        f->Init();
        f->Open();
        return f;
    }
    static QDateTime At(TDateTime V) { return DateTimeToQDateTime(V); }
    QTemporaryDir home;
};

} // namespace

TEST_F(PeriodPro, TheFirstShowingIsTodayAndAKeptRangeComesBackUntouchedByTheDefault)
{
    {
        // The inner block destroys this frame before the second one is opened, so the February
        // range can come back only from what was kept, not from a living object.
        auto f = Open();
        EXPECT_EQ(f->DateKind(), dkDateTime);
        EXPECT_EQ(f->swPeriod()->DateKind(), dkDateTime);
        // Only the dates are compared; the times of the default range are left open here.
        EXPECT_EQ(At(f->DateFrom()).date(), QDate(2026, 3, 18));
        EXPECT_EQ(At(f->DateTo()).date(), QDate(2026, 3, 18));
        // The user's own range, kept when the frame closes.
        f->swPeriod()->SetPeriod(QDateTimeToDateTime(QDateTime(QDate(2026, 2, 3), QTime(8, 0))),
                                 QDateTimeToDateTime(QDateTime(QDate(2026, 2, 5), QTime(17, 45))));
        f->Close();
        f->Done();
    }
    auto f = Open();
    EXPECT_EQ(At(f->DateFrom()), QDateTime(QDate(2026, 2, 3), QTime(8, 0)));
    EXPECT_EQ(At(f->DateTo()), QDateTime(QDate(2026, 2, 5), QTime(17, 45)));
    f->SetDefaultPeriod(pdLastMonth);
    EXPECT_EQ(At(f->DateFrom()), QDateTime(QDate(2026, 2, 3), QTime(8, 0))) << "a default does not replace a kept range";
    // Emptied, the default shows at once.
    f->swPeriod()->SetPeriod(pdAll);
    // A zero start is how the frame reports a period without limits.
    EXPECT_EQ(f->DateFrom(), 0);
    // The same call that changed nothing above now takes effect, because the period is empty: 2026
    // is not a leap year, so last month ends on the 28th.
    f->SetDefaultPeriod(pdLastMonth);
    EXPECT_EQ(At(f->DateFrom()).date(), QDate(2026, 2, 1));
    EXPECT_EQ(At(f->DateTo()).date(), QDate(2026, 2, 28));
}

TEST_F(PeriodPro, AllIsNotOfferedAndTheLabelsFollowTheEnablingShot)
{
    auto f = Open();
    EXPECT_FALSE(f->CanSelectAll());
    EXPECT_FALSE(f->swPeriod()->CanSelectAll());
    EXPECT_EQ(f->lblPeriod->text(), QStringLiteral("Период"));
    EXPECT_EQ(f->btnPeriod->height(), 19);
    f->swPeriod()->SetPeriod(QDateTimeToDateTime(QDateTime(QDate(2026, 2, 3), QTime(8, 0))),
                             QDateTimeToDateTime(QDateTime(QDate(2026, 2, 5), QTime(17, 45))));
    // The button keeps its fixed caption even with an explicit range set.
    EXPECT_EQ(f->btnPeriod->text(), QStringLiteral("Период"));
    f->SetPeriodEnabled(false);
    // The casts give the different widget classes one pointer type, which the braced list needs.
    for (QWidget *w : {static_cast<QWidget *>(f->lblPeriod), static_cast<QWidget *>(f->lblPeriodFrom),
                       static_cast<QWidget *>(f->lblPeriodTo), static_cast<QWidget *>(f->edPeriodFrom),
                       static_cast<QWidget *>(f->btnPeriod)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    f->SetPeriodEnabled(true);
    EXPECT_TRUE(f->lblPeriod->isEnabled() && f->edPeriodTo->isEnabled());
    // The kind is set on the frame and read from the inner period object, which must follow it.
    f->SetDateKind(dkDate);
    EXPECT_EQ(f->swPeriod()->DateKind(), dkDate);
    f->SetDateKind(dkDateTime);
    f->resize(560, 32);
    f->show();
    QApplication::processEvents();
    bvxtest::SaveShot(f.get(), QStringLiteral("bills_period_pro_frame"));
}
