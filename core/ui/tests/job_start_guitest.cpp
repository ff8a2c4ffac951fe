/*
 * Drives the job start dialog without a database. The underscore fields are its input and must be
 * set before it is shown, because showing turns them into checked, enabled and visible controls.
 * An accepted OK writes the choice back into _Mode, while a refused OK or Cancel leaves the
 * proposal there.
 */
#include "ui/job_start.h"

#include "message_boxes.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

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
        // With the immediate start barred, a proposed jsmExecute cannot stand, so the choice falls
        // back to the queue.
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
        // The time offered at first is the coming midnight, tomorrow at 00:00.
        EXPECT_EQ(f.edStartTime->dateTime(), QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
    }
}

TEST(JobStartDialog, APastTimeIsRefusedAndTheDialogStays)
{
    TfrmJobStart f;
    f._Mode = jsmExecuteInTime;
    f.show();
    f.edStartTime->setDateTime(QDateTime::currentDateTime().addDays(-1));
    // Has to stand before the click: the refusal is a message box, and the sink answers it where a
    // real one would wait for a user.
    bvxtest::SinkGuard boxes(IDOK);
    f.btnOk->click();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Указанное время уже прошло"));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.ModalResult(), mrNone);
    EXPECT_EQ(f._Mode, jsmExecuteInTime) << "the proposal stays until an OK is taken";
    f.edStartTime->setDateTime(QDateTime::currentDateTime().addDays(2));
    f.btnOk->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.ModalResult(), mrOk);
    EXPECT_EQ(f._Mode, jsmExecuteInTime);
    EXPECT_NE(f._StartDateTime, 0);
}

TEST(JobStartDialog, TheChosenModeIsTakenOnOkOnly)
{
    {
        TfrmJobStart f;
        // Queued before ShowModal, which blocks until a button closes the dialog.
        QTimer::singleShot(0, &f, [&] {
            f.rbExecute->click();
            f.btnOk->click();
        });
        EXPECT_EQ(f.ShowModal(), mrOk);
        EXPECT_EQ(f._Mode, jsmExecute);
    }
    {
        TfrmJobStart f;
        QTimer::singleShot(0, &f, [&] {
            f.rbExecute->click();
            f.btnCancel->click();
        });
        EXPECT_EQ(f.ShowModal(), mrCancel);
        // jsmShedule is what a new dialog starts with, so the click on rbExecute left no trace
        // after Cancel.
        EXPECT_EQ(f._Mode, jsmShedule);
    }
}

TEST(JobStartDialog, JobStartShot)
{
    TfrmJobStart f;
    f._Msg = QStringLiteral("Запустить \"Перерасчёт периодических начислений\" (RPERIODIC)?");
    f._Mode = jsmExecuteInTime;
    f.show();
    bvxtest::SaveShot(&f, QStringLiteral("job_start"));
    EXPECT_TRUE(f.btnOk->isVisible());
    EXPECT_TRUE(f.btnCancel->isVisible());
    EXPECT_FALSE(f.btnApply->isVisible());
}
