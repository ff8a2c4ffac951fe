#pragma once
// A queued mail as the sender hands it to an SMTP server: the MIME text of the message with its
// attachments, and the plain addresses of its envelope.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct TMailAttachment
{
    QString Name;
    QByteArray Body;
};

struct TQueuedMail
{
    qint64 Id = 0;
    QString From;
    QString To;   // as stored: addresses separated by commas or semicolons
    QString Cc;
    QString Subject;
    QString Text;
    bool Html = false;
    QList<TMailAttachment> Files;
};

// The addresses of a stored list: "a@x, b@y; Name <c@z>" gives a@x, b@y, c@z.
QStringList MailAddresses(const QString &List);

// The whole message, lines ending in CR LF, every non-ASCII text encoded (UTF-8).
QByteArray BuildMimeMessage(const TQueuedMail &Mail, const QDateTime &Date);

// The text of an encoded header word or several of them ("=?UTF-8?B?...?="), as the sink reads it.
QString DecodeHeaderText(const QByteArray &Value);

// A message as the test sink reads it back: the decoded subject and text and every part that
// names a file. Only what BuildMimeMessage writes (base64 or plain parts) is understood.
struct TParsedMail
{
    QString From;
    QString To;
    QString Subject;
    QString Text;
    QList<TMailAttachment> Files;
};
TParsedMail ParseMimeMessage(const QByteArray &Raw);
