// The toolbar period selector: presets and months from a fixed today, the menu's order, ordering
// and capping of the ends, the saved choice, SQL conditions and intervals; the time menu, the
// tab menu and period captions; offscreen.
#include "ui/period_selector.h"

#include "base/cached_clock.h"
#include "ground/exceptions.h"
#include "base/global_config.h"
#include "base/ora_connection.h"

#include "private_home.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTabWidget>
#include <QTemporaryDir>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

TDateTime Dt(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0, int ms = 0)
{
    return QDateTimeToDateTime(QDateTime(QDate(y, m, d), QTime(hh, mi, ss, ms)));
}

QString Text(TDateTime V)
{
    return V == 0 ? QStringLiteral("-") : DateTimeToQDateTime(V).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"));
}

// Today is fixed for the selector through the cached clock.
struct FixedToday
{
    explicit FixedToday(QDate Day)
    {
        SetCachedClockSources([] { return quint32(0); }, [Day] { return QDateTime(Day, QTime(10, 30)); });
    }
    ~FixedToday() { SetCachedClockSources({}, {}); }
};

struct Period : ::testing::Test
{
    QMainWindow window;
    QToolBar *bar = window.addToolBar(QStringLiteral("tbFilter"));
    std::unique_ptr<TswTBPeriod> p;
    void Make() { p = std::make_unique<TswTBPeriod>(bar); }
    QStringList MenuTexts() const
    {
        QStringList out;
        for (QAction *a : p->smiPeriods()->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    void Type(QDateTimeEdit *E, TDateTime V) { E->setDateTime(DateTimeToQDateTime(V)); }
    void Enter(QDateTimeEdit *E)
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(E, &key);
    }
};

} // namespace

TEST_F(Period, PresetsFromToday)
{
    FixedToday today(QDate(2026, 2, 18)); // a Wednesday
    Make();
    struct Case
    {
        TPeriod period;
        TDateTime from, to;
    } dates[] = {
        {pdToday, Dt(2026, 2, 18), Dt(2026, 2, 18)},
        {pdYesterday, Dt(2026, 2, 17), Dt(2026, 2, 17)},
        {pdWeek, Dt(2026, 2, 16), Dt(2026, 2, 22)},
        {pdLastWeek, Dt(2026, 2, 9), Dt(2026, 2, 15)},
        {pdMonth, Dt(2026, 2, 1), Dt(2026, 2, 28)},
        {pdLastMonth, Dt(2026, 1, 1), Dt(2026, 1, 31)},
        {pdYear, Dt(2026, 1, 1), Dt(2026, 12, 31)},
        {pdLastYear, Dt(2025, 1, 1), Dt(2025, 12, 31)},
        {pdAll, 0, 0},
    };
    // Outside the loop: the handler stays set, and the changes below reach it too.
    int changes = 0;
    p->OnChange = [&](TswTBPeriod *) { ++changes; };
    for (const Case &k : dates) {
        SCOPED_TRACE(PeriodNames[k.period].toStdString());
        changes = 0;
        p->SetPeriod(k.period);
        EXPECT_EQ(Text(p->DateFrom()), Text(k.from));
        EXPECT_EQ(Text(p->DateTo()), Text(k.to));
        EXPECT_EQ(p->ChoiceCode(), int(k.period));
        EXPECT_EQ(p->Caption(), PeriodNames[k.period]);
        EXPECT_EQ(changes, 1);
    }
    p->SetDateKind(dkDateTime);
    p->SetPeriod(pdToday);
    EXPECT_EQ(Text(p->DateFrom()), QStringLiteral("18.02.2026 00:00:00.000"));
    EXPECT_EQ(Text(p->DateTo()), QStringLiteral("18.02.2026 23:59:59.999"));
}

TEST_F(Period, MonthsAndTheMenuOrder)
{
    {
        FixedToday today(QDate(2026, 2, 15));
        Make();
        struct Case
        {
            int month;
            TDateTime from, to;
        } months[] = {{12, Dt(2025, 12, 1), Dt(2025, 12, 31)}, {4, Dt(2026, 4, 1), Dt(2026, 4, 30)},
                      {2, Dt(2026, 2, 1), Dt(2026, 2, 28)}, {5, Dt(2025, 5, 1), Dt(2025, 5, 31)}};
        for (const Case &k : months) {
            p->SetPeriodMonth(quint16(k.month));
            EXPECT_EQ(Text(p->DateFrom()), Text(k.from)) << k.month;
            EXPECT_EQ(Text(p->DateTo()), Text(k.to)) << k.month;
            EXPECT_EQ(p->ChoiceCode(), -k.month);
            EXPECT_EQ(p->Caption(), MonthNames[k.month]);
        }
    }
    {
        FixedToday today(QDate(2026, 11, 3));
        Make();
        const QStringList texts = MenuTexts();
        const QStringList head = {swAll, "-", swPeriodToday, swPeriodYesterday, swPeriodWeek, swPeriodLastWeek,
                                  swPeriodMonth, swPeriodLastMonth, swPeriodYear, swPeriodLastYear, "-"};
        EXPECT_EQ(texts.mid(0, head.size()), head);
        EXPECT_EQ(texts.mid(head.size(), 6),
                  QStringList({swJanuary, "-", swDecember, "-", swNovember, swOctober}));
        EXPECT_EQ(texts.last(), swFebruary);
    }
    {
        FixedToday today(QDate(2026, 1, 20));
        Make();
        const QStringList texts = MenuTexts();
        const int at = int(texts.indexOf(swMarch));
        EXPECT_EQ(texts.mid(at, 6), QStringList({swMarch, swFebruary, "-", swJanuary, "-", swDecember}));
        EXPECT_EQ(texts.last(), swApril);
        // The time kinds: the time list under "время", or the hours alone.
        p->SetDateKind(dkDateTime);
        EXPECT_EQ(MenuTexts().mid(0, 3), QStringList({swAll, swTime, "-"}));
        p->SetCanSelectAll(false);
        EXPECT_FALSE(p->smiPeriods()->actions().first()->isVisible());
        p->SetDateKind(dkTime);
        EXPECT_EQ(MenuTexts().value(1), QStringLiteral("00:00"));
        EXPECT_EQ(MenuTexts().size(), 25);
        EXPECT_EQ(p->Caption(), swTime);
    }
}

TEST_F(Period, EndsAreOrderedAndCapped)
{
    FixedToday today(QDate(2026, 3, 10));
    Make();
    int changes = 0;
    p->OnChange = [&](TswTBPeriod *) { ++changes; };
    // Typing marks the choice custom at once; consumers hear of it on Enter only.
    p->SetPeriod(pdMonth);
    changes = 0;
    Type(p->dtFrom(), Dt(2026, 3, 20));
    EXPECT_EQ(p->Caption(), swPeriod);
    EXPECT_EQ(p->ChoiceCode(), PeriodCodeCustom);
    EXPECT_EQ(changes, 0);
    Enter(p->dtFrom());
    EXPECT_EQ(changes, 1);
    // A start after the end is swapped at the next read.
    Type(p->dtTo(), Dt(2026, 3, 5));
    EXPECT_EQ(Text(p->DateTo()), Text(Dt(2026, 3, 20)));
    EXPECT_EQ(Text(p->DateFrom()), Text(Dt(2026, 3, 5)));

    // Seven days at most, corrected: an end typed 10 days after the start moves the start; a
    // start typed changes the end.
    p->SetPeriod(Dt(2026, 3, 1), Dt(2026, 3, 2));
    p->SetMaxPeriodLength(7);
    Type(p->dtTo(), Dt(2026, 3, 11));
    EXPECT_EQ(Text(p->DateFrom()), Text(Dt(2026, 3, 4)));
    EXPECT_EQ(Text(p->DateTo()), Text(Dt(2026, 3, 11)));
    Type(p->dtFrom(), Dt(2026, 2, 20));
    EXPECT_EQ(Text(p->DateTo()), Text(Dt(2026, 2, 27)));
    // Raising instead: the message tells the longest period.
    p->SetCorrectWhenExceed(false);
    EXPECT_TRUE(p->RaiseWhenExceed());
    Type(p->dtTo(), Dt(2026, 3, 30));
    try {
        p->DateFrom();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), swPeriodTooLong + QStringLiteral(": 7 дн. 00:00:00"));
    }
}

TEST_F(Period, SavedChoiceIsRecomputedAndStrangeCodesFallBack)
{
    QTemporaryDir home;
    bvxtest::UsePrivateHome(home);
    CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\bxPeriod"));
    TGlobalConfig *config = GlobalConfig();
    const QString section = QStringLiteral("Forms\\frameCalls0");
    {
        FixedToday today(QDate(2026, 5, 5));
        Make();
        p->SetPeriod(pdToday);
        p->SaveState(section, QStringLiteral("period"));
        EXPECT_EQ(config->ReadInteger(section, QStringLiteral("period."), -99), int(pdToday));
        EXPECT_FALSE(config->ValueExists(section, QStringLiteral("period.from")));
    }
    {
        FixedToday today(QDate(2026, 5, 6)); // another day: that day's preset
        Make();
        p->LoadState(section, QStringLiteral("period"));
        EXPECT_EQ(Text(p->DateFrom()), Text(Dt(2026, 5, 6)));
        // Custom dates are kept as dates.
        p->SetPeriod(Dt(2026, 4, 1), Dt(2026, 4, 15));
        EXPECT_EQ(p->ChoiceCode(), PeriodCodeCustom);
        p->SaveState(section, QStringLiteral("period"));
        Make();
        p->LoadState(section, QStringLiteral("period"));
        EXPECT_EQ(p->ChoiceCode(), PeriodCodeCustom);
        EXPECT_EQ(Text(p->DateTo()), Text(Dt(2026, 4, 15)));
        // Nothing stored while the choice is custom: both ends empty.
        p->LoadState(QStringLiteral("Forms\\frameEmpty0"), QStringLiteral("period"));
        EXPECT_EQ(p->DateFrom(), 0);
        EXPECT_EQ(p->DateTo(), 0);
        EXPECT_EQ(p->Caption(), swPeriod);
        // Codes out of range fall back to the current choice, never index past the names.
        p->SetPeriod(pdYesterday);
        for (int bad : {9, 42, -14, -100}) {
            config->WriteInteger(section, QStringLiteral("period."), bad);
            p->LoadState(section, QStringLiteral("period"));
            EXPECT_EQ(p->ChoiceCode(), int(pdYesterday)) << bad;
            EXPECT_EQ(p->Caption(), swPeriodYesterday) << bad;
        }
    }
    FreeGlobalConfig();
}

TEST_F(Period, SqlConditionsAndRanges)
{
    FixedToday today(QDate(2026, 3, 10));
    Make();
    TbvxOraConnection literals;
    p->SetDBConnection(&literals);
    EXPECT_EQ(p->FormatSQLWhere(QStringLiteral("D")), QString());
    p->SetPeriod(Dt(2026, 3, 1), Dt(2026, 3, 31));
    EXPECT_EQ(p->FormatSQLWhere(QStringLiteral("D")),
              QStringLiteral("(D >= TO_DATE('01.03.2026','DD.MM.YYYY') AND D < TO_DATE('01.04.2026','DD.MM.YYYY'))"));
    EXPECT_EQ(p->FormatSQLWhere(QStringLiteral("b"), QStringLiteral("e"), true),
              QStringLiteral("lnnvl(e < TO_DATE('01.03.2026','DD.MM.YYYY')) and lnnvl(b > TO_DATE('31.03.2026','DD.MM.YYYY'))"));
    EXPECT_TRUE(p->InPeriod(Dt(2026, 3, 31, 23, 0))); // the end day counts whole
    EXPECT_FALSE(p->InPeriod(Dt(2026, 4, 1)));
    EXPECT_FALSE(p->InPeriod(Dt(2026, 2, 28)));
    EXPECT_TRUE(p->Intersected(Dt(2026, 4, 1), Dt(2026, 4, 5), false)); // the next day still touches
    EXPECT_FALSE(p->Intersected(Dt(2026, 4, 2), Dt(2026, 4, 5), false));
    EXPECT_TRUE(p->Intersected(0, Dt(2026, 2, 28), true));
    EXPECT_FALSE(p->Intersected(0, Dt(2026, 2, 27), true));
    TswTBPeriod other(bar);
    other.SetPeriod(Dt(2026, 4, 1), Dt(2026, 4, 3));
    EXPECT_TRUE(p->Intersected(&other));
}

TEST_F(Period, HoursAndIntervals)
{
    FixedToday today(QDate(2026, 5, 5));
    Make();
    p->SetDateKind(dkDateTime);
    p->SetPeriod(Dt(2026, 5, 5, 9, 15), 0);
    p->ChooseInterval(14, 0);
    EXPECT_EQ(Text(p->DateFrom()), QStringLiteral("05.05.2026 14:00:00.000"));
    EXPECT_EQ(Text(p->DateTo()), QStringLiteral("05.05.2026 14:29:59.999"));
    EXPECT_EQ(p->MatchingIntervalCode(), 0);
    p->ChooseInterval(8, 4);
    EXPECT_EQ(p->MatchingIntervalCode(), 4);
    p->ChooseInterval(0, 24);
    EXPECT_EQ(p->MatchingIntervalCode(), 24);
    // An hour keeps the length and the minutes.
    p->SetPeriod(Dt(2026, 5, 5, 9, 15), Dt(2026, 5, 5, 11, 15));
    p->ChooseHour(20);
    EXPECT_EQ(Text(p->DateFrom()), QStringLiteral("05.05.2026 20:15:00.000"));
    EXPECT_EQ(Text(p->DateTo()), QStringLiteral("05.05.2026 22:15:00.000"));
    p->SetPeriod(0, 0);
    p->ChooseHour(7); // nothing set: today, one day long
    EXPECT_EQ(Text(p->DateFrom()), QStringLiteral("05.05.2026 07:00:00.000"));
    EXPECT_EQ(Text(p->DateTo()), QStringLiteral("06.05.2026 07:00:00.000"));
}

TEST(TimeMenu, ChoosesATimeOfDay)
{
    FixedToday today(QDate(2026, 6, 1));
    QDateTimeEdit edit;
    edit.setMinimumDateTime(QDateTime(QDate(1752, 9, 14), QTime(0, 0)));
    edit.setSpecialValueText(QStringLiteral(" "));
    edit.setDateTime(edit.minimumDateTime());
    TDropDownTimeMenu menu(&edit);
    menu.Rebuild();
    bool anyChecked = false;
    for (QAction *a : menu.Menu()->actions())
        anyChecked = anyChecked || a->isChecked();
    EXPECT_FALSE(anyChecked);
    menu.Choose(12 * 60); // "день"
    EXPECT_EQ(edit.dateTime(), QDateTime(QDate(2026, 6, 1), QTime(12, 0)));
    menu.Rebuild();
    EXPECT_TRUE(menu.Menu()->actions().at(2)->isChecked()); // "день" holds 12:00
    edit.setDateTime(QDateTime(QDate(2026, 5, 20), QTime(8, 15, 30)));
    menu.Choose(8 * 60 + 15); // the time it holds: nothing changes
    EXPECT_EQ(edit.time().second(), 30);
    edit.setReadOnly(true);
    menu.Choose(18 * 60);
    EXPECT_EQ(edit.time().hour(), 8);
}

TEST(TabMenu, ListsVisibleTabsOnly)
{
    QTabWidget pages;
    pages.addTab(new QWidget, QStringLiteral("Общие"));
    AttachPageControlHelper(&pages);
    auto *helper = pages.findChild<TPageControlHelper *>();
    ASSERT_NE(helper, nullptr);
    EXPECT_FALSE(helper->FillMenu()); // one tab: no menu
    pages.addTab(new QWidget, QStringLiteral("Услуги"));
    pages.addTab(new QWidget, QStringLiteral("Скрытая"));
    pages.setTabVisible(2, false);
    EXPECT_TRUE(helper->FillMenu());
    QStringList texts;
    for (QAction *a : helper->PopupMenu()->actions())
        texts << a->text();
    EXPECT_EQ(texts, QStringList({"Общие", "Услуги"}));
    int changed = 0;
    QObject::connect(&pages, &QTabWidget::currentChanged, [&](int) { ++changed; });
    helper->PopupMenu()->actions().at(1)->trigger();
    EXPECT_EQ(pages.currentIndex(), 1);
    helper->PopupMenu()->actions().at(1)->trigger(); // the active page: nothing
    EXPECT_EQ(changed, 1);
}

TEST(PeriodCaption, CompactWording)
{
    struct Case
    {
        TDateTime from, to;
        const char *text;
    } cases[] = {
        {Dt(2020, 5, 1), Dt(2020, 5, 2), "01.05.2020"},
        {Dt(2020, 5, 1), Dt(2020, 6, 1), "Май 2020"},
        {Dt(2020, 5, 1), Dt(2020, 5, 16), "с 1 по 15 Мая 2020"},
        {Dt(2020, 5, 1, 8), Dt(2020, 5, 1, 17, 30), "01.05.2020 c 8:00:00 по 17:30:00"},
        {Dt(2020, 5, 20), Dt(2020, 6, 10), "с 20.05.2020 по 09.06.2020 23:59:59"},
        {Dt(2020, 5, 1), Dt(2020, 5, 1), ""},
        {0, Dt(2020, 5, 1, 12), "период до 01.05.2020 12:00:00"},
        {Dt(2020, 5, 1), 0, "период c 01.05.2020"},
        {0, 0, ""}, // no null date printed
    };
    for (const Case &k : cases)
        EXPECT_EQ(PeriodCaption(k.from, k.to), QString::fromUtf8(k.text)) << k.text;
}

TEST_F(Period, PeriodSelectorShot)
{
    FixedToday today(QDate(2026, 2, 18));
    Make();
    p->SetPeriod(pdMonth);
    window.setCentralWidget(new QWidget);
    window.resize(460, 120);
    window.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&window, QStringLiteral("period_selector"));
    auto frame = std::make_unique<TframePeriod>(nullptr);
    frame->Init();
    frame->swPeriod()->SetPeriod(pdLastWeek);
    frame->resize(520, 32);
    frame->show();
    QApplication::processEvents();
    bvxtest::SaveShot(frame.get(), QStringLiteral("period_frame"));
    p->smiPeriods()->popup(QPoint(0, 0));
    QApplication::processEvents();
    bvxtest::SaveShot(p->smiPeriods(), QStringLiteral("period_selector_menu"));
    p->smiPeriods()->hide();
}

TEST_F(Period, PartsFollowEnabledVisibleAndCaptions)
{
    FixedToday today(QDate(2026, 2, 18));
    Make();
    p->SetPeriod(pdWeek);
    EXPECT_EQ(p->btnPeriods()->text(), swPeriodWeek);
    p->SetUseButtonCaptions(false);
    EXPECT_EQ(p->btnPeriods()->text(), QString());
    p->SetUseButtonCaptions(true);
    p->SetEnabled(false);
    EXPECT_FALSE(p->dtFrom()->isEnabled());
    EXPECT_FALSE(p->btnPeriods()->isEnabled());
    p->SetEnabled(true);
    window.show();
    p->SetVisible(false);
    QApplication::processEvents(); // the toolbar lays its items out afterwards
    EXPECT_FALSE(p->dtTo()->isVisible());
    p->SetVisible(true);
    QApplication::processEvents();
    EXPECT_TRUE(p->dtTo()->isVisible());
    window.hide();
    // The selector frees what it put on the toolbar.
    const int before = int(bar->actions().size());
    p.reset();
    EXPECT_EQ(int(bar->actions().size()), before - 5);
}
