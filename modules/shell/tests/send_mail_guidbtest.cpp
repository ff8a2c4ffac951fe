// The send-mail dialog over the test database: the questions before an empty mail, the mail
// that reaches the database's mail store, and a failed hand-over that keeps the dialog open.
#include "shell/send_mail.h"

#include "message_boxes.h"
#include "qt_printers.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

using bvxtest::Boxes;
using bvxtest::SinkGuard;

class SendMail : public ::testing::Test
{
protected:
    void SetUp() override
    {
        admin = bvxtest::connectTestDb();
        bvxtest::exec(admin.get(), "truncate brovix.mail_queue cascade");
        conn = bvxtest::makeConn();
        dlg = std::make_unique<TfrmMail>();
        dlg->SetConnection(conn.get());
        dlg->SetSender(QStringLiteral("Петров П. <petrov@example.net>"));
    }
    std::string q(const std::string &sql) { return bvxtest::scalar(admin.get(), sql); }
    // Presses OK on the shown dialog, as the user does.
    void PressOk()
    {
        dlg->show();
        dlg->btnOk->click();
    }

    bvxtest::PGconnPtr admin;
    std::unique_ptr<TbvxOraConnection> conn;
    std::unique_ptr<TfrmMail> dlg;
};

TEST_F(SendMail, CaptionShowsTheRecipient)
{
    dlg->SetAddress(QStringLiteral("ivanov@example.net"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Отправка сообщения: ivanov@example.net"));
}

TEST_F(SendMail, EmptySubjectOrTextAsksAndNoKeepsTheDialogOpen)
{
    struct Case
    {
        const char *name;
        const char *subject;
        const char *body;
        const char *question; // nullptr: no question
    };
    const Case cases[] = {
        {"both", "Счёт", "Добрый день", nullptr},
        {"no text", "Счёт", "  \n ", "Вы уверены, что хотите отправить пустое сообщение?"},
        {"no subject", "   ", "Добрый день", "Вы уверены, что хотите отправить сообщение без темы?"},
        {"neither", " ", "", "Вы уверены, что хотите отправить пустое сообщение без темы?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bvxtest::exec(admin.get(), "truncate brovix.mail_queue cascade");
        dlg = std::make_unique<TfrmMail>();
        dlg->SetConnection(conn.get());
        dlg->SetAddress(QStringLiteral("ivanov@example.net"));
        dlg->edSubject->setText(QString::fromUtf8(c.subject));
        dlg->mmoBody->setPlainText(QString::fromUtf8(c.body));
        SinkGuard boxes(IDNO);
        PressOk();
        if (!c.question) {
            EXPECT_TRUE(Boxes::seen.isEmpty());
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_EQ(q("select count(*) from mail_queue"), "1");
            continue;
        }
        ASSERT_EQ(Boxes::seen.size(), 1);
        EXPECT_EQ(Boxes::seen[0].Text, QString::fromUtf8(c.question));
        EXPECT_EQ(Boxes::seen[0].Caption, QStringLiteral("Подтверждение"));
        EXPECT_EQ(Boxes::seen[0].ButtonSet(), MB_YESNO);
        // No: the dialog stays with what was typed, nothing is sent.
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->edSubject->text(), QString::fromUtf8(c.subject));
        EXPECT_EQ(q("select count(*) from mail_queue"), "0");
        // Yes: it goes.
        Boxes::answer = IDYES;
        dlg->btnOk->click();
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(q("select count(*) from mail_queue"), "1");
    }
}

TEST_F(SendMail, OkHandsTheMailOverCommittedWithHeadersWithoutLineBreaks)
{
    dlg->SetAddress(QStringLiteral("ivanov@example.net\r\nBcc: all@example.net"));
    dlg->edSubject->setText(QStringLiteral("Счёт\nBcc: spy@example.net"));
    dlg->mmoBody->setPlainText(QStringLiteral("Строка 1\nСтрока 2"));
    SinkGuard boxes(IDNO);
    PressOk();
    EXPECT_TRUE(Boxes::seen.isEmpty());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(conn->InTransaction());
    // Read by another session: the hand-over was committed.
    EXPECT_EQ(q("select process_state || '|' || sender || '|' || mail_list || '|' || subject from mail_queue"),
              "queued|Петров П. <petrov@example.net>|ivanov@example.netBcc: all@example.net|"
              "СчётBcc: spy@example.net");
    EXPECT_EQ(q("select message from mail_queue"), "Строка 1\nСтрока 2");
    EXPECT_EQ(q("select queue_dt <= localtimestamp(0) from mail_queue"), "t");
}

TEST_F(SendMail, FailedSendKeepsTheDialogAndItsTextThenSendsAfterTheFix)
{
    // No recipient: the mail package refuses the mail.
    dlg->SetAddress(QString());
    dlg->edSubject->setText(QStringLiteral("Отчёт"));
    dlg->mmoBody->setPlainText(QStringLiteral("Длинный текст, который жалко потерять"));
    SinkGuard boxes(IDOK);
    PressOk();
    ASSERT_EQ(Boxes::seen.size(), 1);
    EXPECT_TRUE(Boxes::seen[0].Text.contains(QStringLiteral("Не указаны получатели письма"))) << Boxes::seen[0].Text.toStdString();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->mmoBody->toPlainText(), QStringLiteral("Длинный текст, который жалко потерять"));
    EXPECT_FALSE(conn->InTransaction());
    EXPECT_EQ(q("select count(*) from mail_queue"), "0");

    dlg->SetAddress(QStringLiteral("boss@example.net"));
    dlg->btnOk->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(q("select mail_list || '|' || message from mail_queue"),
              "boss@example.net|Длинный текст, который жалко потерять");
}

TEST_F(SendMail, ModalRunCancelSendsNothingAndAskedNoLoopsOn)
{
    dlg->SetAddress(QStringLiteral("ivanov@example.net"));
    dlg->edSubject->setText(QStringLiteral("Тема"));
    SinkGuard boxes(IDNO);
    // OK with an empty text, answered No, then Cancel: the loop ends only with the Cancel.
    QTimer::singleShot(0, dlg.get(), [this] {
        dlg->btnOk->click();
        QTimer::singleShot(0, dlg.get(), [this] { dlg->btnCancel->click(); });
    });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    EXPECT_EQ(Boxes::seen.size(), 1);
    EXPECT_EQ(q("select count(*) from mail_queue"), "0");

    Boxes::seen.clear();
    dlg->mmoBody->setPlainText(QStringLiteral("Текст"));
    QTimer::singleShot(0, dlg.get(), [this] { dlg->btnOk->click(); });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    EXPECT_TRUE(Boxes::seen.isEmpty());
    EXPECT_EQ(q("select count(*) from mail_queue"), "1");
}

TEST_F(SendMail, MailDialogShot)
{
    dlg->SetAddress(QStringLiteral("ivanov@example.net"));
    dlg->edSubject->setText(QStringLiteral("Счёт за ноябрь"));
    dlg->mmoBody->setPlainText(QStringLiteral("Добрый день!\n\nСчёт за ноябрь во вложении к письму бухгалтерии."));
    dlg->show();
    bvxtest::SaveShot(dlg.get(), QStringLiteral("send_mail"));
    dlg->hide();
}

} // namespace
