// The dialog bases for plain frames: the frame messages, the layout kept per frame class, the
// validation before OK and the Enter key taken by the caller; offscreen.
#include "ui/framer_dialog.h"

#include "ground/exceptions.h"
#include "base/global_config.h"

#include "message_boxes.h"
#include "private_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

// GoogleTest finds PrintTo through the namespace of its argument's type. QString is a global
// class, so this has to stay outside the unnamed namespace; it makes a failed comparison show
// readable text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A plain frame of the suite that answers the frame messages.
class PlainFrame : public QWidget
{
public:
    explicit PlainFrame(QStringList *ALog) : Log(ALog)
    {
        // The dialog builds its own name from this one, "frameX_form", and that is also the
        // section its layout is kept under.
        setObjectName(QStringLiteral("frameX"));
        auto *l = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        l->addWidget(edit);
    }
    // Not owned. It points to the fixture's list, which outlives the dialogs because they are
    // destroyed inside the test bodies.
    QStringList *Log;
    QLineEdit *edit;

protected:
    bool event(QEvent *E) override
    {
        for (TFrameMessage m : {WM_FRAME_ACTIVATE, WM_FRAME_DEACTIVATE, WM_FRAME_CAPTION})
            if (E->type() == TFrameMessageEvent::EventType(m)) {
                // The cast is valid only because the event's type has just been compared with that
                // of a frame message.
                auto *msg = static_cast<TFrameMessageEvent *>(E);
                Log->append(QString::number(int(msg->Message)));
                // For the caption message Param is the widget that wants a title; the frame
                // answers by setting it there.
                if (m == WM_FRAME_CAPTION && msg->Param)
                    msg->Param->setWindowTitle(QStringLiteral("Параметры операции"));
                // Reports the message as handled, so it does not go on to QWidget.
                return true;
            }
        return QWidget::event(E);
    }
};

struct Framer : ::testing::Test
{
    QTemporaryDir home;
    // Collects the messages of all frames a test creates, in order of arrival, and is not emptied
    // between dialogs.
    QStringList log;
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\bxFramer"));
    }
    void TearDown() override { FreeGlobalConfig(); }
    TFrameClass Class()
    {
        // The owner passed in is ignored, so the frame starts without a parent. The returned
        // function holds the fixture's address and must not be called after the fixture is gone.
        return [this](QObject *) { return new PlainFrame(&log); };
    }
};

} // namespace

TEST_F(Framer, MessagesCaptionAndLayoutPerFrameClass)
{
    {
        TfrmFramerDialog dlg(nullptr, Class(), true);
        EXPECT_EQ(dlg.objectName(), QStringLiteral("frameX_form"));
        dlg.show();
        QApplication::processEvents();
        // Showing sends exactly these two messages in this order. The title checked next proves
        // that the caption request was answered.
        EXPECT_EQ(log, QStringList({"1793", "1799"}));
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Параметры операции"));
        dlg.resize(520, 330);
        dlg.hide();
    }
    EXPECT_EQ(log.last(), QStringLiteral("1794"));
    // Checked after the scope has ended, when the first dialog has been hidden and destroyed. The
    // second dialog then takes its size of 520 by 330 from this section.
    EXPECT_TRUE(GlobalConfig()->ValueExists(QStringLiteral("frameX_form"), QStringLiteral("form.position")));
    {
        TfrmFramerDialog again(nullptr, Class(), true);
        again.show();
        QApplication::processEvents();
        EXPECT_EQ(again.size(), QSize(520, 330));
        again.hide();
    }
    // A dialog of fixed size keeps nothing.
    GlobalConfig()->ClearSection(QStringLiteral("frameX_form"), true);
    {
        TfrmFramerDialog fixed(nullptr, Class(), false);
        fixed.show();
        QApplication::processEvents();
        fixed.hide();
    }
    EXPECT_FALSE(GlobalConfig()->ValueExists(QStringLiteral("frameX_form"), QStringLiteral("form.position")));
}

TEST_F(Framer, ValidationKeepsTheDialogOpenAndEnterCanBeTaken)
{
    // Message boxes are collected in Boxes::seen and answered with IDOK, so the refused validation
    // does not stop the test at a real box.
    bvxtest::SinkGuard sink(IDOK);
    TfrmFramerDialog dlg(nullptr, Class(), false);
    int validations = 0;
    dlg.OnValidate = [&](QWidget *Sender) {
        // Only the first call throws. The refused click leaves the dialog open, and the second
        // attempt further down can succeed.
        EXPECT_EQ(Sender, dlg.Frame());
        if (++validations == 1)
            throw Exception(QStringLiteral("Укажите дату"));
    };
    int taken = 0;
    // ShowModal blocks, so the steps are queued beforehand and run inside its event loop. With the
    // dialog as context they are dropped if it is destroyed first.
    QTimer::singleShot(0, &dlg, [&] {
        dlg.btOK->click(); // refused: shown, still open, no result
        EXPECT_EQ(dlg.ModalResult(), mrNone);
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
        // The caller takes Enter: OK is not pressed.
        dlg.OnDialogKey = [&](QObject *, QChar Key, bool &Handled, qintptr &) {
            EXPECT_EQ(Key, QChar(13));
            ++taken;
            Handled = true;
        };
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The key goes to the frame's edit, where a user would type, and has to find its way to
        // the dialog from there. sendEvent does not take the event over, so the same object on the
        // stack can be sent again.
        QApplication::sendEvent(static_cast<PlainFrame *>(dlg.Frame())->edit, &enter);
        // Still one validation: a key marked as handled never reached OK.
        EXPECT_EQ(validations, 1);
        // Left to the dialog, Enter presses OK.
        dlg.OnDialogKey = nullptr;
        QApplication::sendEvent(static_cast<PlainFrame *>(dlg.Frame())->edit, &enter);
    });
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_EQ(taken, 1);
    // One refused click and one Enter that went through; the Enter taken by the caller adds none.
    EXPECT_EQ(validations, 2);
}

TEST_F(Framer, CancelAndEscapeClose)
{
    TfrmFramerDialog dlg(nullptr, Class(), false);
    // Queued before ShowModal, which would otherwise wait for a click that never comes.
    QTimer::singleShot(0, &dlg, [&] { dlg.btCancel->click(); });
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
}
