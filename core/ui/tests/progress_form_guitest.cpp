#include <gtest/gtest.h>

#include "base/wait_cursor.h"
#include "ui/progress_form.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Answers the "Прервать процесс?" questions in turn, from inside the box's own loop.
class TAnswerer
{
public:
    explicit TAnswerer(QList<QMessageBox::StandardButton> answers) : m_answers(std::move(answers))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start();
    }

    int Asked = 0;
    QStringList Unexpected;
    QList<TTaskBarProgressState> StatesWhileAsked;
    TfrmProgress *Form = nullptr;
    std::function<void()> AfterYes;

private:
    void Answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (box->text() != QStringLiteral("Прервать процесс?") || box->windowTitle() != QStringLiteral("Подтверждение")
            || m_answers.isEmpty()) {
            Unexpected.append(box->text());
            box->done(QMessageBox::Cancel);
            return;
        }
        ++Asked;
        if (Form)
            StatesWhileAsked.append(Form->State());
        const QMessageBox::StandardButton answer = m_answers.takeFirst();
        if (answer == QMessageBox::Yes && AfterYes)
            AfterYes();
        box->button(answer)->click();
    }

    QList<QMessageBox::StandardButton> m_answers;
    QTimer m_timer;
};

void PostCancelClick(TfrmProgress *form)
{
    QPushButton *button = form->btCancel;
    QMetaObject::invokeMethod(button, [button] { button->click(); }, Qt::QueuedConnection);
}

} // namespace

TEST(ProgressForm, RunsTheCallbackOnScreenAndHandsBackResultAndData)
{
    int before = 0, after = 0;
    void *data = &before;
    bool visible = false;
    QString title, status, hint;
    int moved = -1, kept = -1, next = -1;
    TWaitCursorKind cursor = TWaitCursorKind::Normal;
    const qint32 result = ExecuteWithProgress(
        nullptr, QStringLiteral("Выгрузка"),
        [&](TfrmProgress *f, qint32 &res) {
            visible = f->isVisible();
            title = f->windowTitle();
            EXPECT_EQ(f->Data(), &before);
            cursor = CurrentWaitCursor();
            f->SetMaxPos(10);
            f->SetStatus(QStringLiteral("шаг 3"), 3);
            moved = f->Position();
            f->SetStatus(QStringLiteral("без движения"), -1);
            kept = f->Position();
            status = f->Status();
            hint = f->lbStatus->toolTip();
            f->NextPosition();
            next = f->Position();
            f->SetData(&after);
            res = 7;
        },
        {}, data);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(data, &after);
    EXPECT_TRUE(visible);
    EXPECT_EQ(title, QStringLiteral("Выгрузка"));
    EXPECT_EQ(cursor, TWaitCursorKind::Busy);
    EXPECT_EQ(CurrentWaitCursor(), TWaitCursorKind::Normal);
    EXPECT_EQ(moved, 3);
    EXPECT_EQ(kept, 3) << "a negative position leaves the bar";
    EXPECT_EQ(status, QStringLiteral("без движения"));
    EXPECT_EQ(hint, status);
    EXPECT_EQ(next, 4);
}

TEST(ProgressForm, CancelAsksAndAConfirmedCancelEndsTheWorkQuietly)
{
    TAnswerer answerer({QMessageBox::No, QMessageBox::Yes});
    std::atomic<quint64> now{1000000};
    QList<TTaskBarProgressState> statesAfterNo;
    bool canceledAfterNo = true;
    TTaskBarProgressState finalState = TTaskBarProgressState::None;
    TfrmProgress *form = nullptr;
    int iterations = 0;

    const qint32 result = ExecuteWithProgress(nullptr, QStringLiteral("Пакет отчётов"), [&](TfrmProgress *f, qint32 &res) {
        form = f;
        answerer.Form = f;
        // A press after the confirmation must not ask again.
        answerer.AfterYes = [f] { PostCancelClick(f); };
        f->SetClock([&] { return now.load(); });
        res = 5;
        try {
            for (;; ++iterations) {
                now += 501;
                if (iterations == 0 || iterations == 1)
                    PostCancelClick(f);
                f->CheckCanceled(-1);
                if (iterations == 0) {
                    canceledAfterNo = f->Canceled;
                    statesAfterNo.append(f->State());
                }
                ASSERT_LT(iterations, 10) << "the confirmed cancel did not stop the work";
            }
        } catch (const EProgressCancelled &) {
            finalState = f->State();
            throw;
        }
    });
    EXPECT_EQ(result, 5) << "what the callback had put into Result";
    EXPECT_EQ(iterations, 1);
    EXPECT_EQ(answerer.Asked, 2);
    EXPECT_TRUE(answerer.Unexpected.isEmpty()) << answerer.Unexpected.join("; ").toStdString();
    EXPECT_FALSE(canceledAfterNo);
    EXPECT_EQ(statesAfterNo, QList<TTaskBarProgressState>{TTaskBarProgressState::Normal});
    EXPECT_EQ(answerer.StatesWhileAsked,
              (QList<TTaskBarProgressState>{TTaskBarProgressState::Paused, TTaskBarProgressState::Paused}));
    EXPECT_EQ(finalState, TTaskBarProgressState::Error);
    (void)form;
}

TEST(ProgressForm, MessagesArePumpedAtMostEvery500ms)
{
    TAnswerer answerer({QMessageBox::No});
    std::atomic<quint64> now{1000000};
    int askedWhileFrozen = -1;
    ExecuteWithProgress(nullptr, QStringLiteral("x"), [&](TfrmProgress *f, qint32 &) {
        f->SetClock([&] { return now.load(); });
        f->ProcessMessages(); // starts the 500 ms from now
        PostCancelClick(f);
        for (int i = 0; i < 50; ++i) {
            now += 10;
            f->CheckCanceled(i);
        }
        askedWhileFrozen = answerer.Asked;
        now += 500;
        f->CheckCanceled(-1);
    });
    EXPECT_EQ(askedWhileFrozen, 0) << "500 ms had not passed";
    EXPECT_EQ(answerer.Asked, 1);
}

TEST(ProgressForm, ACloseRequestIsTreatedLikeCancelAtTheNextCheck)
{
    TAnswerer answerer({QMessageBox::Cancel, QMessageBox::No});
    bool visibleAfterClose = false;
    int askedAfterClose = -1;
    ExecuteWithProgress(nullptr, QStringLiteral("x"), [&](TfrmProgress *f, qint32 &) {
        std::atomic<quint64> now{1000000};
        f->SetClock([&] { return now.load(); });
        f->close();
        f->reject(); // Escape's route
        visibleAfterClose = f->isVisible();
        askedAfterClose = answerer.Asked;
        f->CheckCanceled(-1);
        f->close();
        f->CheckCanceled(-1);
        f->CheckCanceled(-1);
    });
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(askedAfterClose, 0);
    EXPECT_EQ(answerer.Asked, 2) << "one question per close request";
}

TEST(ProgressForm, AnErrorOfTheCallbackGoesToTheHandlerAndTheWindowCloses)
{
    QString message;
    QObject *sender = nullptr;
    TfrmProgress *form = nullptr;
    TTaskBarProgressState stateInHandler = TTaskBarProgressState::None;
    const qint32 result = ExecuteWithProgress(
        nullptr, QStringLiteral("x"),
        [&](TfrmProgress *f, qint32 &res) {
            form = f;
            res = 3;
            throw EbvxException(QStringLiteral("Ошибка выгрузки"));
        },
        [&](QObject *s, const std::exception &e) {
            sender = s;
            message = static_cast<const Exception &>(e).Message();
            stateInHandler = form->State();
        });
    EXPECT_EQ(result, 3);
    EXPECT_EQ(sender, form);
    EXPECT_EQ(message, QStringLiteral("Ошибка выгрузки"));
    EXPECT_EQ(stateInHandler, TTaskBarProgressState::Error);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfrmProgress *>(w), nullptr) << "freed";
}
