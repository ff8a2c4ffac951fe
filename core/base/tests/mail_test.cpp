// A mail's lists, attachment names and the blocks with their bind lists, without a database.
#include <gtest/gtest.h>

#include "base/bind_variables.h"
#include "base/file_errors.h"
#include "base/mail.h"
#include "temp_files.h"

#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

using namespace bvxtest;

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// "name:type:direction=value" of every bind variable, in order.
QStringList BindList(const TbuBindVariables &b)
{
    QStringList out;
    for (int i = 0; i < b.Count(); ++i) {
        const TbuBindVariable *v = b.At(i);
        QString value;
        // BLOB content is read through the bound stream and shown as hex, so the character 1
        // becomes 31. The rewind matters because a stream that has been read before stands at its
        // end.
        if (v->DataType() == ftuBLOB) {
            QIODevice *s = v->AsStream();
            s->seek(0);
            value = QString::fromLatin1(s->readAll().toHex());
        } else {
            value = v->IsNull() ? S("<null>") : v->AsString();
        }
        // The value is inserted last, so a percent sign followed by a digit inside it is not taken
        // for a placeholder.
        out << QStringLiteral("%1:%2:%3=%4").arg(v->BindName()).arg(int(v->DataType())).arg(int(v->BindType())).arg(value);
    }
    return out;
}

// Gives the tests real files to attach. QTemporaryDir removes the directory with its content when
// the fixture is destroyed, so a path from Make() holds for one test.
class MailFiles : public ::testing::Test
{
protected:
    QString Make(const QString &name, const QByteArray &content) { return WriteTempFile(dir, name, content); }
    QTemporaryDir dir;
};

} // namespace

TEST(Mail, RecipientListsAsText)
{
    struct Case {
        const char *text;
        QStringList items;
    } cases[] = {
        {"a@example.net, b@example.net", {S("a@example.net"), S("b@example.net")}},
        {"  a@example.net b@example.net,c@example.net  ", {S("a@example.net"), S("b@example.net"), S("c@example.net")}},
        {R"("Иванов, Пётр <p@example.net>", "say ""hi"" <h@example.net>")",
         {S("Иванов, Пётр <p@example.net>"), S(R"(say "hi" <h@example.net>)")}},
        {"a@example.net,,b@example.net", {S("a@example.net"), QString(), S("b@example.net")}},
        {"a@example.net,", {S("a@example.net"), QString()}},
        {"", {}},
    };
    for (const Case &c : cases) {
        TbvxMail m;
        m.SetMailListAsText(S(c.text));
        EXPECT_EQ(m.MailList(), c.items) << c.text;
        m.SetCopyListAsText(S(c.text));
        EXPECT_EQ(m.CopyList(), c.items) << c.text;
    }
    // Read back: non-empty lines joined with "," and no quoting.
    TbvxMail m;
    m.SetMailListAsText(S("a@example.net, b@example.net"));
    EXPECT_EQ(m.MailListAsText(), S("a@example.net,b@example.net"));
    // MailList() gives access to the list itself, so the assignment changes the mail. The item "x,
    // y" comes out without quotes, which means that the text "x, y,z" would be parsed back as
    // three items, not two.
    m.MailList() = QStringList{S(""), S("x, y"), S(""), S("z")};
    EXPECT_EQ(m.MailListAsText(), S("x, y,z"));
}

TEST(Mail, AttachmentNames)
{
    TbvxMail m;
    EXPECT_EQ(m.AddFile(S("/var/tmp/reports/bill 05.pdf")), 0);
    EXPECT_EQ(m.AddFile(S("/var/tmp/x.bin"), S("Счёт.pdf")), 1);
    EXPECT_EQ(m.MailFileName(0), S("bill 05.pdf"));
    EXPECT_EQ(m.MailFileName(1), S("Счёт.pdf"));
    // Renaming changes the name of the attachment and not the path, as the file list below shows.
    m.SetMailFileName(0, S("renamed.pdf"));
    EXPECT_EQ(m.MailFileName(0), S("renamed.pdf"));
    EXPECT_EQ(m.FileList(), (QStringList{S("/var/tmp/reports/bill 05.pdf"), S("/var/tmp/x.bin")}));
    EXPECT_THROW(m.MailFileName(2), EListError);

    QBuffer stream;
    // Streams have an index of their own: the first one gets 0 although two files are already
    // attached.
    EXPECT_EQ(m.AddStream(&stream, S("data.csv")), 0);
    EXPECT_EQ(m.StreamFileCount(), 1);
    EXPECT_EQ(m.Streams(0), &stream);
    EXPECT_EQ(m.StreamFileName(0), S("data.csv"));
    try {
        m.AddStream(&stream, QString());
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), S("FileName not specified"));
    }
    EXPECT_EQ(m.StreamFileCount(), 1);

    // The search covers files and streams, distinguishes upper and lower case and goes by the
    // current names, so a renamed file is not found under its old one.
    EXPECT_TRUE(m.ExistsMailFileName(S("data.csv")));
    EXPECT_TRUE(m.ExistsMailFileName(S("Счёт.pdf")));
    EXPECT_FALSE(m.ExistsMailFileName(S("DATA.CSV")));
    EXPECT_FALSE(m.ExistsMailFileName(S("bill 05.pdf"))); // renamed
}

TEST(Mail, UniqueMailFileName)
{
    TbvxMail m;
    m.AddFile(S("/tmp/a/report.xls"));
    m.AddFile(S("/tmp/b/report.xls"), S("report1.xls"));
    QBuffer s1, s2, s3;
    m.AddStream(&s1, S("notes"));
    m.AddStream(&s2, S("a.tar.gz"));
    m.AddStream(&s3, S("bad:name.txt"));

    EXPECT_EQ(m.UniqueMailFileName(S("free.txt")), S("free.txt"));
    // report.xls and report1.xls are both taken, so the count goes on to 2.
    EXPECT_EQ(m.UniqueMailFileName(S("report.xls")), S("report2.xls"));
    EXPECT_EQ(m.UniqueMailFileName(S("/some/dir/report.xls")), S("/some/dir/report.xls")); // unused as written
    // Without an extension the number goes to the end of the name. With several it goes before the
    // last one, so a.tar.gz becomes a.tar1.gz.
    EXPECT_EQ(m.UniqueMailFileName(S("notes")), S("notes1"));
    EXPECT_EQ(m.UniqueMailFileName(S("a.tar.gz")), S("a.tar1.gz"));
    // Characters not allowed in file names matter only when a number must be added.
    EXPECT_EQ(m.UniqueMailFileName(S("other:name.txt")), S("other:name.txt"));
    try {
        // This name is taken, so a number has to be added and the colon is refused. The free name
        // above came back as it was, colon included.
        m.UniqueMailFileName(S("bad:name.txt"));
        ADD_FAILURE() << "no error";
    } catch (const EPathError &e) {
        EXPECT_EQ(e.Message(), S("Invalid characters in file name"));
    }
}

// QPointer turns null when its object is deleted, so the two watches tell whether the mail's
// destructor freed the stream.
TEST(Mail, OwnsStreamsDecidesWhoFreesThem)
{
    auto *kept = new QBuffer;
    QPointer<QBuffer> keptWatch(kept);
    {
        TbvxMail m;
        m.AddStream(kept, S("kept.txt"));
    }
    // This has to be an ASSERT, since going on with a freed stream would delete it twice.
    ASSERT_FALSE(keptWatch.isNull());
    delete kept;

    QPointer<QBuffer> ownedWatch(new QBuffer);
    {
        TbvxMail m;
        m.AddStream(ownedWatch.data(), S("owned.txt"));
        // The flag is set after the stream was added and still applies to it: what counts is its
        // value when the mail is destroyed.
        m.SetOwnsStreams(true);
    }
    EXPECT_TRUE(ownedWatch.isNull());
}

TEST_F(MailFiles, SendBlockWithTwoFilesAndAStream)
{
    TbvxMail m;
    m.SetSender(S("noc@example.net"));
    m.SetMailListAsText(S("a@example.net, b@example.net"));
    m.SetCopyListAsText(S("c@example.net"));
    m.SetSubject(S("Отчёт"));
    m.SetMessage(S("Текст"));
    m.AddFile(Make(S("one.txt"), QByteArray("1")));
    m.AddFile(Make(S("empty.bin"), QByteArray()), S("zero.bin"));
    // QBuffer works directly on this array, so the array is declared first and outlives it.
    QByteArray content("stream data");
    QBuffer stream(&content);
    stream.open(QIODevice::ReadOnly);
    stream.seek(content.size()); // read from the start whatever the position
    m.AddStream(&stream, S("s.txt"));

    TbuBindVariables b;
    // One numbering runs through the attachments, files first and streams after them, so the
    // stream gets name2 and body2 although its own index is 0. begin_mail has four arguments here
    // because the message is not marked as HTML.
    EXPECT_EQ(m.SendBlock(b), S("begin\n"
                                "  bvx_mail.begin_mail(:sender, :recipients, :subject, :message);\n"
                                "  bvx_mail.attach_blob(:name0, :body0);\n"
                                "  bvx_mail.attach_blob(:name1, :body1);\n"
                                "  bvx_mail.attach_blob(:name2, :body2);\n"
                                "  bvx_mail.end_mail;\n"
                                "end;"));
    // The send block has a single list of recipients, made by appending the copy list to the mail
    // list. body1 has nothing after the equals sign because its file is empty.
    EXPECT_EQ(BindList(b), (QStringList{
                               S("sender:10:0=noc@example.net"),
                               S("recipients:10:0=a@example.net,b@example.net,c@example.net"),
                               S("subject:10:0=Отчёт"),
                               S("message:10:0=Текст"),
                               S("name0:0:0=one.txt"),
                               S("body0:13:0=31"),
                               S("name1:0:0=zero.bin"),
                               S("body1:13:0="),
                               S("name2:0:0=s.txt"),
                               S("body2:13:0=") + QString::fromLatin1(content.toHex()),
                           }));
}

TEST_F(MailFiles, SendBlockOfAnHtmlMailToCopyRecipientsOnly)
{
    TbvxMail m;
    m.SetIsHtmlMessage(true);
    m.SetCopyListAsText(S("c@example.net,d@example.net"));
    m.SetMessage(S("<p>x</p>"));
    TbuBindVariables b;
    // The HTML flag adds both the fifth argument and its bind. With an empty mail list the copy
    // addresses stand alone, without a leading comma, and the unset sender and subject are bound
    // as null.
    EXPECT_EQ(m.SendBlock(b), S("begin\n"
                                "  bvx_mail.begin_mail(:sender, :recipients, :subject, :message, :is_html_message);\n"
                                "  bvx_mail.end_mail;\n"
                                "end;"));
    EXPECT_EQ(BindList(b), (QStringList{S("sender:10:0=<null>"), S("recipients:10:0=c@example.net,d@example.net"),
                                        S("subject:10:0=<null>"), S("message:10:0=<p>x</p>"),
                                        S("is_html_message:2:0=1")}));
}

TEST_F(MailFiles, QueueBlockWithoutParams)
{
    TbvxMail m;
    m.SetSender(S("s@example.net"));
    m.SetMailListAsText(S("a@example.net"));
    m.SetSubject(S("x"));
    QByteArray content("abc");
    QBuffer stream(&content);
    stream.open(QIODevice::ReadOnly);
    m.AddStream(&stream, S("a.txt"));
    TbuBindVariables b;
    // Unlike the send block, this one keeps the copy list as a field of its own. The message is
    // not HTML, so the flag is a literal null, and without params end_mail gets a row of four
    // nulls; none of these has a bind.
    EXPECT_EQ(m.QueueBlock(nullptr, b),
              S("declare\n"
                "  pragma autonomous_transaction;\n"
                "begin\n"
                "  bvx_mail_queue.begin_mail(:result, row(:sender, :mail_list, :copy_list, :subject, :message, null)"
                "::bvx_mail_queue.r_mail_data);\n"
                "  bvx_mail_queue.attach_file(:result, :name0, :body0);\n"
                "  bvx_mail_queue.end_mail(:result, row(null, null, null, null)::bvx_mail_queue.r_mail_queue_params);\n"
                "  commit;\n"
                "end;"));
    // result comes last in the list although the block uses it first. It goes in as null because
    // begin_mail supplies the value.
    EXPECT_EQ(BindList(b), (QStringList{S("sender:10:0=s@example.net"), S("mail_list:10:0=a@example.net"),
                                        S("copy_list:10:0=<null>"), S("subject:10:0=x"), S("message:10:0=<null>"),
                                        S("name0:0:0=a.txt"), S("body0:13:0=616263"), S("result:2:2=<null>")}));

    // Params that are all unset change nothing.
    TbvxMailQueueParams none;
    TbuBindVariables b2, b3;
    EXPECT_EQ(m.QueueBlock(&none, b2), m.QueueBlock(nullptr, b3));
    EXPECT_EQ(BindList(b2), BindList(b3));
}

TEST_F(MailFiles, QueueBlockWithEveryParamAndAnHtmlMessage)
{
    TbvxMail m;
    m.SetIsHtmlMessage(true);
    m.SetMailListAsText(S("a@example.net"));
    m.AddFile(Make(S("f.txt"), QByteArray("f")));
    TbvxMailQueueParams p;
    // A set debug flag becomes the literal 1 in the row and has no bind, unlike the other three
    // params.
    p.IsDebug = true;
    p.QueueDate = 46000.5; // 2025-12-09 12:00
    p.QueuePriority = -3;
    p.Remark = S("Сгенерировано по заданию #5;2");
    TbuBindVariables b;
    EXPECT_EQ(m.QueueBlock(&p, b),
              S("declare\n"
                "  pragma autonomous_transaction;\n"
                "begin\n"
                "  bvx_mail_queue.begin_mail(:result, row(:sender, :mail_list, :copy_list, :subject, :message, "
                ":is_html_message)::bvx_mail_queue.r_mail_data);\n"
                "  bvx_mail_queue.attach_file(:result, :name0, :body0);\n"
                "  bvx_mail_queue.end_mail(:result, row(1, :queue_dt, :queue_priority, :remark)"
                "::bvx_mail_queue.r_mail_queue_params);\n"
                "  commit;\n"
                "end;"));
    // Names are compared here and selected values below through typed getters, so the test does
    // not depend on how a date is written as text.
    QStringList names;
    for (int i = 0; i < b.Count(); ++i)
        names << b.At(i)->BindName();
    EXPECT_EQ(names, (QStringList{S("sender"), S("mail_list"), S("copy_list"), S("subject"), S("message"),
                                  S("is_html_message"), S("name0"), S("body0"), S("queue_dt"), S("queue_priority"),
                                  S("remark"), S("result")}));
    EXPECT_EQ(b.Values(S("is_html_message"))->AsInteger(), 1);
    EXPECT_EQ(b.Values(S("queue_dt"))->DataType(), ftuDateTime);
    EXPECT_DOUBLE_EQ(b.Values(S("queue_dt"))->AsDatetime(), 46000.5);
    EXPECT_EQ(b.Values(S("queue_priority"))->AsInteger(), -3);
    EXPECT_EQ(b.Values(S("remark"))->AsWString(), p.Remark);
}

TEST_F(MailFiles, AFileThatCannotBeOpenedFailsBeforeAnythingIsSent)
{
    TbvxMail m;
    m.SetMailListAsText(S("a@example.net"));
    const QString missing = dir.filePath(S("gone.pdf"));
    // AddFile accepts the path of a missing file. The error comes when a block is built and the
    // content is needed.
    m.AddFile(missing);
    TbuBindVariables b;
    try {
        m.SendBlock(b);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError &e) {
        EXPECT_TRUE(e.Message().startsWith(S("Cannot open file \"") + missing + S("\". "))) << qPrintable(e.Message());
    }
    TbuBindVariables b2;
    EXPECT_THROW(m.QueueBlock(nullptr, b2), EFOpenError);
}
