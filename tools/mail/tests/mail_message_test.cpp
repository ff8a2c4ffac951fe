/*
 * Checks the text side of mail sending with no server or database: address lists, server texts,
 * dot-stuffing and MIME messages. The central test chains the steps of a delivery:
 * BuildMimeMessage, DotStuff, an unstuffing loop written out in the test, then ParseMimeMessage.
 * The tests share no state, so their order does not matter.
 */
#include "mail_message.h"
#include "smtp_client.h"

#include <gtest/gtest.h>

#include <QTimeZone>

TEST(MailMessageTest, AddressListsGiveThePlainAddresses)
{
    // Comma and semicolon both separate, blanks around an address are dropped, and the trailing
    // semicolon of the third list adds no empty entry.
    const struct
    {
        const char *List;
        QStringList Expected;
    } cases[] = {
        {"", {}},
        {"a@x.ru", {"a@x.ru"}},
        {" a@x.ru , b@y.ru;c@z.ru ;", {"a@x.ru", "b@y.ru", "c@z.ru"}},
        {"Иванов <ivanov@x.ru>, b@y.ru", {"ivanov@x.ru", "b@y.ru"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MailAddresses(QString::fromUtf8(c.List)), c.Expected) << c.List;
}

TEST(MailMessageTest, DotStuffingDoublesLeadingDotsAndEndsTheLastLine)
{
    EXPECT_EQ(DotStuff(".a\r\nb\r\n..c"), QByteArray("..a\r\nb\r\n...c\r\n"));
    // A bare LF must become CR LF, and the unfinished last line gets its own.
    EXPECT_EQ(DotStuff("a\nb"), QByteArray("a\r\nb\r\n"));
    // Only a leading dot is doubled, so "x." stays; a message already ending in CR LF gets no
    // second one.
    EXPECT_EQ(DotStuff("x.\r\n.\r\n"), QByteArray("x.\r\n..\r\n"));
}

TEST(MailMessageTest, ServerTextsParse)
{
    TSmtpServer s;
    ASSERT_TRUE(TSmtpServer::Parse(" mail.example.ru:2525 ", s));
    EXPECT_EQ(s.Host, "mail.example.ru");
    EXPECT_EQ(s.Port, 2525);
    TSmtpServer d;
    ASSERT_TRUE(TSmtpServer::Parse("relay", d));
    EXPECT_EQ(d.Host, "relay");
    EXPECT_EQ(d.Port, 25);
    // Ports 0 and 70000 lie outside 1..65535, and ":25" has a port but no host.
    for (const char *bad : {"", "  ", "host:0", "host:70000", "host:x", ":25"}) {
        TSmtpServer b;
        EXPECT_FALSE(TSmtpServer::Parse(QString::fromLatin1(bad), b)) << bad;
    }
}

// What the sender writes the sink reads back: Cyrillic subject and names, binary bodies,
// lines that would end the SMTP data early.
TEST(MailMessageTest, MessagesRoundTripWithTheirAttachments)
{
    TQueuedMail m;
    m.Id = 42;
    m.From = QStringLiteral("billing@operator.ru");
    m.To = QStringLiteral("client@x.ru; second@y.ru");
    m.Cc = QStringLiteral("copy@z.ru");
    m.Subject = QStringLiteral("Счёт за декабрь 2026 года для клиента с очень длинным названием организации");
    m.Text = QStringLiteral("Здравствуйте!\n.\nСчёт во вложении.");
    QByteArray binary;
    // 1000 bytes run through all 256 values, NUL, CR, LF and the dot included.
    for (int i = 0; i < 1000; ++i)
        binary += char(i % 256);
    m.Files = {{QStringLiteral("bill_1234.pdf"), "%PDF-1.4\r\n.\r\nbody"}, {QStringLiteral("Счёт №5.bin"), binary}};
    const QByteArray raw = BuildMimeMessage(m, QDateTime(QDate(2026, 12, 28), QTime(5, 0), QTimeZone(3 * 3600)));

    // The pieces keep their CR, so it counts towards the 998 here.
    for (const QByteArray &line : raw.split('\n'))
        EXPECT_LE(line.size(), 998);
    EXPECT_TRUE(raw.contains("Date: Mon, 28 Dec 2026 05:00:00 +0300\r\n"));
    EXPECT_TRUE(raw.contains("To: client@x.ru, second@y.ru\r\n"));

    // As the sink gets it over SMTP: stuffed, then unstuffed.
    QByteArray wire = DotStuff(raw), received;
    for (QByteArray line : wire.split('\n')) {
        if (line.startsWith('.'))
            line.remove(0, 1);
        received += line + '\n';
    }
    // Splitting yields one empty piece after the final LF, and the loop gave it an LF too; that
    // extra byte goes.
    received.chop(1);
    const TParsedMail back = ParseMimeMessage(received);
    EXPECT_EQ(back.Subject, m.Subject);
    // The bare LFs of the queued text come back as CR LF.
    EXPECT_EQ(back.Text, QStringLiteral("Здравствуйте!\r\n.\r\nСчёт во вложении."));
    ASSERT_EQ(back.Files.size(), 2);
    EXPECT_EQ(back.Files[0].Name, "bill_1234.pdf");
    EXPECT_EQ(back.Files[0].Body, m.Files[0].Body);
    EXPECT_EQ(back.Files[1].Name, QStringLiteral("Счёт №5.bin"));
    EXPECT_EQ(back.Files[1].Body, binary);
}

TEST(MailMessageTest, AMailWithoutFilesIsOnePlainPart)
{
    TQueuedMail m;
    m.From = QStringLiteral("a@x.ru");
    m.To = QStringLiteral("b@y.ru");
    m.Subject = QStringLiteral("Test");
    m.Text = QStringLiteral("Строка");
    const QByteArray raw = BuildMimeMessage(m, QDateTime::currentDateTime());
    EXPECT_FALSE(raw.contains("multipart"));
    EXPECT_TRUE(raw.contains("Subject: Test\r\n"));
    EXPECT_EQ(ParseMimeMessage(raw).Text, QStringLiteral("Строка"));
}
