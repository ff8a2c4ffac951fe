/*
 * Drains the due mails of a PostgreSQL queue through SmtpSend, with one transaction per mail.
 * SendDue first reads the server and the default sender, then loops: it locks one row, loads its
 * files, builds the MIME text, runs the SMTP dialogue and records the outcome before it commits.
 * The row lock is therefore held for as long as that dialogue lasts. Exec carries every statement
 * except the rollback and turns a database error into an exception, which ends the round.
 */
#include "mail_queue_sender.h"

#include "mail_message.h"

#include <libpq-fe.h>

#include <memory>
#include <stdexcept>

namespace {

// Owns one PGresult and clears it on destruction; copying is deleted because two owners would
// clear it twice. Text gives an empty string for SQL NULL, so Null is needed where the two must
// differ.
struct TResult
{
    PGresult *R;
    explicit TResult(PGresult *Res) : R(Res) {}
    ~TResult() { PQclear(R); }
    TResult(const TResult &) = delete;
    TResult &operator=(const TResult &) = delete;
    QString Text(int Row, int Col) const { return QString::fromUtf8(PQgetvalue(R, Row, Col)); }
    bool Null(int Row, int Col) const { return PQgetisnull(R, Row, Col); }
    int Rows() const { return PQntuples(R); }
};

// A null QByteArray is sent as SQL NULL, while an empty one that is not null is sent as an empty
// string. The pointers in values point into Params, which must stay alive until PQexecParams
// returns.
std::unique_ptr<TResult> Exec(PGconn *C, const char *Sql, const QList<QByteArray> &Params = {})
{
    std::vector<const char *> values;
    for (const QByteArray &p : Params)
        values.push_back(p.isNull() ? nullptr : p.constData());
    auto r = std::make_unique<TResult>(
        PQexecParams(C, Sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    const auto st = PQresultStatus(r->R);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error(PQerrorMessage(C));
    return r;
}

// bytea in the text format: "\x" followed by hex digits.
QByteArray Bytea(const TResult &R, int Row, int Col)
{
    // For example, \x4142 gives the two bytes AB. Other text is read as bytea's escape form, whose
    // decoded buffer is allocated by libpq: it is copied into out before PQfreemem releases it.
    const QByteArray t(PQgetvalue(R.R, Row, Col), PQgetlength(R.R, Row, Col));
    if (t.startsWith("\\x"))
        return QByteArray::fromHex(t.mid(2));
    size_t n = 0;
    unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(t.constData()), &n);
    QByteArray out(reinterpret_cast<const char *>(raw), qsizetype(n));
    PQfreemem(raw);
    return out;
}

// Leaves the commit to SendDue. In PostgreSQL localtimestamp is the start of the transaction, so
// process_dt is when the mail was taken, not when the server answered. The text is cut before it
// is encoded, so a two-byte Cyrillic letter is not split.
void Finish(PGconn *C, qint64 Id, const char *State, const QString &Msg)
{
    Exec(C,
         "update brovix.mail_queue set process_state = $2, process_dt = localtimestamp(0), process_msg = $3 "
         "where mail_queue_id = $1",
         {QByteArray::number(Id), QByteArray(State), Msg.left(4000).toUtf8()});
}

} // namespace

TMailQueueSender::TMailQueueSender(pg_conn *Conn, TMailSenderOptions Options)
    : m_conn(Conn), m_options(std::move(Options))
{
}

TSmtpServer TMailQueueSender::CurrentServer()
{
    TSmtpServer s = m_options.DefaultServer;
    auto r = Exec(m_conn, "select bvx_mail_queue.sender_setting('mail_smtp_server'), bvx_mail_queue.sender_setting('mail_smtp_tls')");
    if (r->Rows() == 1 && !r->Null(0, 0)) {
        // Parse sets only Host and Port, so the default's user and password go along to the named
        // server. Port is preset to 25 because a bare "host" would otherwise keep the default
        // server's port. Parse can write to its target and still return false, hence the separate
        // copy.
        TSmtpServer named = s;
        named.Port = 25;
        if (TSmtpServer::Parse(r->Text(0, 0), named)) {
            s = named;
            // Once a server is named, its security comes from this setting alone; NULL or text
            // that is not a number reads as 0.
            const int tls = r->Text(0, 1).trimmed().toInt();
            s.Security = tls == 1 ? TSmtpServer::Tls::StartTls : tls == 2 ? TSmtpServer::Tls::Implicit : TSmtpServer::Tls::None;
        }
    }
    return s;
}

TMailRound TMailQueueSender::SendDue()
{
    TMailRound round;
    const TSmtpServer server = CurrentServer();
    QString defaultFrom = m_options.DefaultFrom;
    {
        auto r = Exec(m_conn, "select bvx_mail_queue.sender_setting('mail_sender_address')");
        if (r->Rows() == 1 && !r->Text(0, 0).trimmed().isEmpty())
            defaultFrom = r->Text(0, 0).trimmed();
    }
    QList<qint64> tried;
    for (;;) {
        // Deferred mails do not count: with a limit of 10, nine sent and three deferred still
        // leave room for one more.
        if (m_options.MaxPerRound > 0 && round.Sent + round.Failed >= m_options.MaxPerRound)
            break;
        Exec(m_conn, "begin");
        try {
            // Mails deferred in this round are not taken again until the next one.
            QByteArray skip = "{";
            // With 5 and 9 tried this builds {5,9}. With nothing tried it stays {}, and "<> all"
            // of an empty array is true, so no row is left out.
            for (qint64 id : tried)
                skip += (skip.size() > 1 ? "," : "") + QByteArray::number(id);
            skip += "}";
            auto m = Exec(m_conn,
                          "select q.mail_queue_id, q.sender, q.mail_list, q.copy_list, q.subject, q.message, "
                          "       q.is_html_message "
                          "  from brovix.mail_queue q "
                          " where q.process_state = 'queued' and q.queue_dt <= localtimestamp(0) "
                          "   and q.mail_queue_id <> all ($1::bigint[]) "
                          " order by q.queue_priority desc, q.queue_dt, q.mail_queue_id "
                          " limit 1 for update skip locked",
                          {skip});
            if (m->Rows() == 0) {
                Exec(m_conn, "commit");
                break;
            }
            TQueuedMail mail;
            mail.Id = m->Text(0, 0).toLongLong();
            mail.From = m->Text(0, 1).trimmed().isEmpty() ? defaultFrom : m->Text(0, 1);
            mail.To = m->Text(0, 2);
            mail.Cc = m->Text(0, 3);
            mail.Subject = m->Text(0, 4);
            mail.Text = m->Text(0, 5);
            mail.Html = m->Text(0, 6).toInt() != 0;
            auto f = Exec(m_conn,
                          "select f.file_name, f.body from brovix.mail_queue_files f "
                          " where f.mail_queue_id = $1 order by f.file_no",
                          {QByteArray::number(mail.Id)});
            for (int i = 0; i < f->Rows(); ++i)
                mail.Files.append({f->Text(i, 0), Bytea(*f, i, 1)});

            const QStringList rcpts = MailAddresses(mail.To) + MailAddresses(mail.Cc);
            const QString from = MailAddresses(mail.From).value(0);
            TSmtpResult res;
            // Both address checks settle the mail without a connection. Refused is final: the row
            // becomes "error" and the query above no longer finds it.
            if (rcpts.isEmpty())
                res = {TSmtpResult::Kind::Refused, QStringLiteral("Не указаны получатели письма")};
            else if (from.isEmpty())
                res = {TSmtpResult::Kind::Refused, QStringLiteral("Не указан отправитель письма")};
            else
                res = SmtpSend(server, from, rcpts, BuildMimeMessage(mail, QDateTime::currentDateTime()));

            switch (res.Outcome) {
            case TSmtpResult::Kind::Accepted:
                Finish(m_conn, mail.Id, "sent", res.Reason);
                ++round.Sent;
                break;
            case TSmtpResult::Kind::Refused:
                Finish(m_conn, mail.Id, "error", res.Reason);
                ++round.Failed;
                break;
            case TSmtpResult::Kind::Unreachable:
                // The state stays "queued", so only the tried list keeps this loop from picking
                // the row again. TSession puts "->" into a reason when the server did answer, for
                // example with a 450 to one recipient. Such a mail is put off alone and the round
                // goes on; without the arrow the connection itself failed and the round ends.
                Exec(m_conn, "update brovix.mail_queue set process_dt = localtimestamp(0), process_msg = $2 "
                             "where mail_queue_id = $1",
                     {QByteArray::number(mail.Id), res.Reason.left(4000).toUtf8()});
                ++round.Deferred;
                tried << mail.Id;
                break;
            }
            Exec(m_conn, "commit");
            if (m_options.Log)
                m_options.Log(QStringLiteral("mail %1: %2 %3")
                                  .arg(mail.Id)
                                  .arg(res.Ok() ? QStringLiteral("sent") : res.Outcome == TSmtpResult::Kind::Refused
                                                                            ? QStringLiteral("error")
                                                                            : QStringLiteral("deferred"),
                                       res.Reason));
            // A server that cannot be reached now will not take the next mail either.
            if (res.Outcome == TSmtpResult::Kind::Unreachable && !res.Reason.contains(u"->"))
                break;
        } catch (...) {
            // PQexec is called directly because Exec could throw here and replace the error being
            // passed on. The rollback also takes the connection out of the transaction, which the
            // next round relies on.
            PQclear(PQexec(m_conn, "rollback"));
            throw;
        }
    }
    return round;
}
