#include "ui/job_start.h"

#include "message_boxes.h"

#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QRadioButton>

TEST(JobStartDialog, ModesOnShow)
{
    {
        // A periodic job: the third option schedules, and a proposed timed mode falls back.
        TfrmJobStart f;
        f._CanTimed = false;
        f._Mode = jsmExecuteInTime;
        f.show();
        EXPECT_EQ(f.rbExecuteInTime->text(), QStringLiteral("Поставить задание в указанное время"));
        EXPECT_TRUE(f.rbShedule->isChecked());
        EXPECT_FALSE(f.edStartTime->isVisible());
    }
    {
        TfrmJobStart f;
        f._CanStartImm = false;
        f._Mode = jsmExecute;
        f.show();
        EXPECT_FALSE(f.rbExecute->isEnabled());
        EXPECT_TRUE(f.rbShedule->isChecked());
    }
    {
        TfrmJobStart f;
        f._Mode = jsmExecuteInTime;
        f.show();
        EXPECT_TRUE(f.rbExecuteInTime->isChecked());
        EXPECT_TRUE(f.edStartTime->isVisible());
        EXPECT_EQ(f.edStartTime->dateTime(), QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
    }
}

TEST(JobStartDialog, APastTimeIsRefusedAndTheDialogStays)
{
    TfrmJobStart f;
    f._Mode = jsmExecuteInTime;
    f.show();
    f.edStartTime->setDateTime(QDateTime::currentDateTime().addDays(-1));
    bvxtest::SinkGuard boxes(IDOK);
    f.accept();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Указанное время уже прошло"));
    EXPECT_TRUE(f.isVisible());
    f.edStartTime->setDateTime(QDateTime::currentDateTime().addDays(2));
    f.accept();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f._Mode, jsmExecuteInTime);
    EXPECT_NE(f._StartDateTime, 0);
}

TEST(JobStartDialog, ExecuteChosenByClick)
{
    TfrmJobStart f;
    f.show();
    f.rbExecute->click();
    f.accept();
    EXPECT_EQ(f._Mode, jsmExecute);
}
