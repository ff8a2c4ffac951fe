// The duration and status texts of the job console.
#include "billing/data/console_routines.h"

#include <gtest/gtest.h>

TEST(ConsoleTexts, FormatSecondsByMagnitude)
{
    // The largest unit is not padded, the smaller ones take two digits and stay even when zero.
    // For example 90061 is 86400 + 3600 + 60 + 1, one day and 01ч01м01с. Anything below 60,
    // negative values included, is printed as plain seconds.
    const std::pair<qint64, const char *> cases[] = {
        {59, "59 сек"},   {60, "1м00с"},    {3600, "1ч00м00с"}, {90061, "1 дн. 01ч01м01с"},
        {0, "0 сек"},     {-75, "-75 сек"}, {75, "1м15с"},      {86400, "1 дн. 00ч00м00с"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(FormatSeconds(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(ConsoleTexts, StatusTextFollowsTheState)
{
    TJobRow waiting;
    waiting.State = 1;
    waiting.Remains = 75;
    EXPECT_EQ(JobStatusText(waiting), QStringLiteral("до запуска осталось 1м15с"));
    // A start that is due or overdue has no time left to show, so zero and negative values give
    // the same text.
    for (qint64 due : {0, -5}) {
        waiting.Remains = due;
        EXPECT_EQ(JobStatusText(waiting), QStringLiteral("запускается")) << due;
    }

    TJobRow running;
    running.State = 2;
    // For a running job the negative remainder is the time since its start: 3700 seconds are 3600
    // + 60 + 40, shown as 1ч01м40с. Without the change of sign the text would be "-3700 сек".
    running.Remains = -3700;
    running.ProcessedRec = 5;
    running.TotalRec = 10;
    EXPECT_EQ(JobStatusText(running), QStringLiteral("выполняется 1ч01м40с: 5 из 10"));

    TJobRow stopped;
    // A job without a stop time has nothing to report, so its text is empty.
    EXPECT_EQ(JobStatusText(stopped), QString());
    // The stop time is a ready text here, and the status drops its seconds.
    stopped.StopDt = QStringLiteral("27.12.2026 22:24:23");
    stopped.ProcessedRec = 5;
    stopped.ErrRec = 1;
    EXPECT_EQ(JobStatusText(stopped), QStringLiteral("27.12.2026 22:24, обработано записей 5, ошибок 1"));

    TJobRow odd;
    // A state the texts do not know is shown with its number instead of being taken for a stopped
    // job.
    odd.State = 7;
    EXPECT_EQ(JobStatusText(odd), QStringLiteral("неизвестное состояние (7)"));
}

TEST(ConsoleTexts, EachQueueIsCaptionedAsItsJobFillsIt)
{
    // Six captions always; the columns a job leaves empty are hidden, the rest say what is there.
    const struct {
        // The last field holds the captions that are not empty, joined by a bar. The code
        // "SOMETHING" has no layout of its own and gets the general set, where all six are filled.
        const char *code, *title, *shown;
    } cases[] = {
        {"ARC_CALL", "Даты звонков, подлежащих архивированию", "Дата"},
        {"RPERIODIC_WIRES", "", "Ключ|Ресурс|Группа услуги|Тип операции: с даты - по дату"},
        {"BILL", "", "Ключ|Группа услуг|Тип документа|Период"},
        {"IUNKNOWN", "Неизвестные (интернет-статистика)", "Ключ|Дата/время|Ресурс|Объем|Причины"},
        {"SOMETHING", "", "Ключ|Время|Ресурс|Номер|Длит./объем|Примечание"},
    };
    for (const auto &c : cases) {
        const TJobQueueLayout l = JobQueueLayout(QString::fromUtf8(c.code));
        EXPECT_EQ(l.Headers.size(), 6) << c.code;
        EXPECT_EQ(l.Title, QString::fromUtf8(c.title)) << c.code;
        QStringList shown = l.Headers;
        // Hidden columns are empty strings in the list, so the size is checked before they are
        // removed.
        shown.removeAll(QString());
        EXPECT_EQ(shown.join(u'|'), QString::fromUtf8(c.shown)) << c.code;
    }
}

// Without the module that owns the queues the console counts none and refuses to read, clear or
// fill one rather than report an empty queue.
TEST(ConsoleTexts, QueuesWithoutTheirHooksAreRefused)
{
    // The hooks are shared by the process, so this holds only while nothing in the test program
    // has plugged them in. The assertion stops the test before the calls below could reach a real
    // hook with a null connection.
    ASSERT_FALSE(JobQueueHooks().View);
    EXPECT_THROW(ViewJobQueue(nullptr, QStringLiteral("UNKNOWN"), 0, 0), std::exception);
    EXPECT_THROW(ClearJobQueue(nullptr, QStringLiteral("UNKNOWN"), 0), std::exception);
    EXPECT_THROW(JobQueueCount(nullptr, QStringLiteral("UNKNOWN"), 0), std::exception);
    EXPECT_THROW(QueueNotifyClients(nullptr), std::exception);
    EXPECT_THROW(UnqueueNotifyClients(nullptr), std::exception);
}
