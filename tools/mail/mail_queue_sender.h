#pragma once
// The mail sender: takes the mails that are due from the database's queue (brovix.mail_queue,
// see db/core/0090_mail_queue.sql) and hands them to an SMTP server, one mail at a time.
//
// How a program gets a mail out: build it with bvx_mail_queue.begin_mail / attach_file /
// end_mail (or bvx_mail.* in one transaction) and commit. Nothing else is needed: the sender
// (bxMailSender, started by tools/bxdb beside the server, and by tests through
// tests/support's mail_sink.h) picks it up once queue_dt has come and writes back:
//   sent   the server accepted the mail (process_dt, process_msg = the server's answer)
//   error  the server refused it, or it has no recipient (process_msg says why)
//   queued the server could not be reached; process_msg says why, the next round tries again
// A mail is taken under a row lock (skip locked), so several senders never send one twice.
//
// The server: the global parameter "mail_smtp_server" ("host" or "host:port") when it is set,
// else the sender's own default (bxdb points it at the local test sink, bxMailSink).
// "mail_smtp_tls" 0 none, 1 STARTTLS, 2 TLS; "mail_sender_address" is the From of mails
// that name no sender.

#include "smtp_client.h"

#include <QString>

#include <functional>

struct pg_conn;

struct TMailSenderOptions
{
    TSmtpServer DefaultServer;
    QString DefaultFrom = QStringLiteral("brovix@localhost");
    // At most this many mails per round (0: all that are due).
    int MaxPerRound = 0;
    std::function<void(const QString &)> Log;
};

struct TMailRound
{
    int Sent = 0;
    int Failed = 0;
    int Deferred = 0;
};

class TMailQueueSender
{
public:
    // Conn stays the caller's; it must be in no transaction between rounds.
    TMailQueueSender(pg_conn *Conn, TMailSenderOptions Options);

    // Sends what is due now. A server that cannot be reached ends the round (the mail stays
    // queued). Throws std::runtime_error on a database error.
    TMailRound SendDue();

    // The server the next round uses (the settings are read each round).
    TSmtpServer CurrentServer();

private:
    pg_conn *m_conn;
    TMailSenderOptions m_options;
};
