// The password change dialog over the test database's password policy: the message line while
// typing, the mismatch at OK, the keys, the new-login mode, and the refusal for system logins.
#include "ui/change_password.h"

#include "base/ora_connection.h"

#include "message_boxes.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the global
// namespace beside QString. Inside the unnamed namespace below it would not be found, and failed
// comparisons would not print readable text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

struct PasswordDialog : ::testing::Test
{
    // Declared before dlg and therefore destroyed after it: the dialog holds only a raw pointer to
    // this connection, which has to stay valid for as long as the dialog lives.
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    TfrmChangePassword dlg;
    void SetUp() override
    {
        dlg.DB = conn.get();
        dlg.edLogin->setText(QStringLiteral("PETROV"));
        dlg.RefreshMessage();
    }
    void TearDown() override { conn->Rollback(); }
    // WindowText is the palette role in which a QLabel draws its text, so this is the colour the
    // user sees.
    QColor MessageColor() const { return dlg.lblMessage->palette().color(QPalette::WindowText); }
};

// Closes whatever modal window is open, so that a test that goes wrong ends instead of waiting.
void CloseModalsLater(int Msec)
{
    // The timer fires inside the event loop of the modal dialog. The forced mrCancel then makes
    // the waiting call return a failure; if no TBaseForm is modal at that moment, nothing happens.
    QTimer::singleShot(Msec, [] {
        if (auto *w = qobject_cast<TBaseForm *>(QApplication::activeModalWidget()))
            w->SetModalResult(mrCancel);
    });
}

void KeyClick(QWidget *Target, Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    // sendEvent delivers at once and does not take ownership, so the events may live on the stack
    // and the caller can check focus or text on its next line.
    QKeyEvent press(QEvent::KeyPress, Key, Mods);
    QApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Mods);
    QApplication::sendEvent(Target, &release);
}

} // namespace

TEST_F(PasswordDialog, PolicyMessagesWhileTyping)
{
    EXPECT_EQ(dlg.lblMessage->text(), QStringLiteral("Смена пароля: введите новый пароль"));
    EXPECT_FALSE(dlg.btnOK->isEnabled());
    dlg.edNewPassword->setText(QStringLiteral("short1"));
    EXPECT_EQ(dlg.PwdState(), TfrmChangePassword::Wrong);
    EXPECT_EQ(MessageColor(), QColor(Qt::red));
    EXPECT_TRUE(dlg.lblMessage->text().contains(QStringLiteral("не менее")));
    EXPECT_EQ(dlg.lblMessage->toolTip(), dlg.lblMessage->text());
    dlg.edConfirmPassword->setText(QStringLiteral("short1"));
    EXPECT_FALSE(dlg.btnOK->isEnabled()); // a refused password cannot be confirmed
    // Accepted after a refusal: green.
    dlg.edNewPassword->setText(QStringLiteral("Winter2026x"));
    // Good is reached only by way of a refusal: this dialog was Wrong a moment ago. The fresh
    // dialog below gets the same password as its first one and stays Unknown.
    EXPECT_EQ(dlg.PwdState(), TfrmChangePassword::Good);
    EXPECT_EQ(dlg.lblMessage->text(), QStringLiteral("Смена пароля: надёжный пароль"));
    EXPECT_TRUE(dlg.btnOK->isEnabled()); // both filled (they differ: that is told at OK)

    // Accepted at once: the neutral text.
    TfrmChangePassword fresh;
    fresh.DB = conn.get();
    fresh.edLogin->setText(QStringLiteral("PETROV"));
    fresh.edNewPassword->setText(QStringLiteral("Winter2026x"));
    EXPECT_EQ(fresh.PwdState(), TfrmChangePassword::Unknown);
    EXPECT_EQ(fresh.lblMessage->text(), QStringLiteral("Смена пароля: введите новый пароль"));
    EXPECT_EQ(fresh.edNewPassword->echoMode(), QLineEdit::Password);
}

// The policy is asked at every keystroke: its refusals are answers, not server errors, so that
// with the error log switched on typing a password writes no error events.
TEST_F(PasswordDialog, TypingARefusedPasswordWritesNoErrorEvents)
{
    bvxtest::PGconnPtr su = bvxtest::connectTestDb();
    // The switch is made over a second connection, so the rollback of conn in TearDown does not
    // undo it. That is why the test turns it off again itself, before it looks at the results.
    bvxtest::exec(su.get(), "update brovix.ase_trigger set enabled = true");
    // The log may already hold matching events, so the count is compared before and after instead
    // of being expected to be zero.
    const std::string count = "select count(*) from brovix.event_log where description like '%Пароль%'";
    const std::string before = bvxtest::scalar(su.get(), count);
    dlg.edNewPassword->setFocus();
    for (QChar ch : QStringLiteral("Wint2")) {
        // A key code of 0 with a text is enough for QLineEdit, which inserts the event's text. The
        // field passes through W, Wi, Win, Wint and Wint2, each of them under the 8 characters the
        // message asks for.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(dlg.edNewPassword, &press);
    }
    const std::string after = bvxtest::scalar(su.get(), count);
    bvxtest::exec(su.get(), "update brovix.ase_trigger set enabled = false");
    EXPECT_EQ(dlg.edNewPassword->text(), QStringLiteral("Wint2"));
    EXPECT_EQ(dlg.PwdState(), TfrmChangePassword::Wrong);
    EXPECT_TRUE(dlg.lblMessage->text().contains(QStringLiteral("не менее 8 символов"))) << dlg.lblMessage->text().toStdString();
    EXPECT_EQ(after, before);
}

TEST_F(PasswordDialog, DifferentPasswordsAtOkKeepTheDialogOpen)
{
    CloseModalsLater(3000);
    // ShowModal blocks, so the user's steps are queued beforehand and run once its event loop
    // turns.
    QTimer::singleShot(0, &dlg, [this] {
        dlg.edNewPassword->setText(QStringLiteral("Winter2026x"));
        dlg.edConfirmPassword->setText(QStringLiteral("Winter2026y"));
        dlg.btnOK->click();
        // The second timer lets the loop turn again after the click, so a dialog that had accepted
        // the mismatch would be closed by now and the visibility check would notice.
        QTimer::singleShot(0, &dlg, [this] {
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(dlg.lblMessage->text(), QStringLiteral("Смена пароля: пароли не совпадают"));
            EXPECT_EQ(MessageColor(), QColor(Qt::red));
            dlg.edConfirmPassword->setText(QStringLiteral("Winter2026x"));
            EXPECT_NE(dlg.lblMessage->text(), QStringLiteral("Смена пароля: пароли не совпадают"));
            dlg.btnOK->click();
        });
    });
    // mrOk can come only from the second click, after the passwords were made equal; the time
    // limit gives mrCancel.
    EXPECT_EQ(dlg.ShowModal(), mrOk);
}

TEST_F(PasswordDialog, EnterAndShiftEnter)
{
    dlg.show();
    // Keyboard focus follows the active window. Without this call focusWidget() could be null and
    // the checks below would say nothing about the keys.
    QApplication::setActiveWindow(&dlg);
    dlg.edNewPassword->setFocus();
    KeyClick(dlg.edNewPassword, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dlg.edConfirmPassword);
    KeyClick(dlg.edConfirmPassword, Qt::Key_Return); // OK is disabled: nothing
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dlg.edConfirmPassword);
    dlg.edLogin->setFocus();
    KeyClick(dlg.edLogin, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), dlg.edNewPassword);
    dlg.hide();
}

TEST_F(PasswordDialog, NewLoginModeKeepsABadLoginOpen)
{
    CloseModalsLater(3000);
    QString login = QStringLiteral("1petrov");
    QString password;
    QTimer::singleShot(0, [&] {
        // AskNewLogin shows a dialog of its own, not the fixture's dlg, so it has to be found as
        // the active modal widget. A failed ASSERT leaves only this lambda, and the time limit
        // then ends the dialog.
        auto *d = qobject_cast<TfrmChangePassword *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->LastLgnError().isEmpty());
        EXPECT_EQ(d->lblMessage->text(), d->LastLgnError());
        d->edNewPassword->setText(QStringLiteral("Summer2026x"));
        d->edConfirmPassword->setText(QStringLiteral("Summer2026x"));
        EXPECT_TRUE(d->btnOK->isEnabled()); // a login error alone does not disable OK
        d->btnOK->click();
        // The pointer is captured by value because the outer lambda has returned, and its locals
        // are gone, before this one runs.
        QTimer::singleShot(0, [d] {
            EXPECT_TRUE(d->isVisible()); // but it is no result
            d->edLogin->setText(QStringLiteral("petrov2"));
            d->btnOK->click();
        });
    });
    // The login goes both ways: "1petrov" goes in as the text to start from, and the accepted
    // "petrov2" comes back.
    EXPECT_TRUE(AskNewLogin(nullptr, login, password, conn.get()));
    EXPECT_EQ(login, QStringLiteral("petrov2"));
    EXPECT_EQ(password, QStringLiteral("Summer2026x"));
}

TEST_F(PasswordDialog, ASystemLoginIsNotAskedAtAll)
{
    // The test connection logs in as the cluster's owner.
    bool asked = false;
    // A dialog opened by mistake would run this timer in its own loop, be recorded and be closed.
    // When none opens, processEvents below runs it after the call has returned, and the flag stays
    // false.
    QTimer::singleShot(0, [&] {
        if (QApplication::activeModalWidget()) {
            asked = true;
            CloseModalsLater(0);
        }
    });
    bvxtest::SinkGuard sink(IDOK);
    EXPECT_FALSE(ChangeUserPassword(nullptr, conn.get()));
    QApplication::processEvents();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
}

TEST_F(PasswordDialog, PasswordChangeDialogShot)
{
    dlg.edLogin->setReadOnly(true);
    // The refused password comes first so that the picture shows the green message of an accepted
    // one and not the neutral text.
    dlg.edNewPassword->setText(QStringLiteral("short1"));
    dlg.edNewPassword->setText(QStringLiteral("Winter2026x"));
    dlg.edConfirmPassword->setText(QStringLiteral("Winter2026x"));
    dlg.show();
    // Lets the pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, QStringLiteral("change_password"));
    dlg.hide();
}
