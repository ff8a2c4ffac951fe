#include "base/mail.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/file_errors.h"

#include <QFile>
#include <QIODevice>

namespace {

// The file-name part of a path.
QString ExtractFileName(const QString &Path)
{
    return Path.mid(Path.lastIndexOf(u'/') + 1);
}

// Characters a file name may not hold on the systems the mail goes to.
bool HasInvalidFileNameChars(const QString &Name)
{
    for (const QChar c : Name) {
        if (c.unicode() < 32)
            return true;
        switch (c.unicode()) {
        case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
            return true;
        default:
            break;
        }
    }
    return false;
}

void AddText(TbuBindVariables &Binds, const QString &Name, const QString &Value)
{
    Binds.Add(ftuWideString, Name, btIn)->SetAsWString(Value);
}

void AddInteger(TbuBindVariables &Binds, const QString &Name, qint32 Value)
{
    Binds.Add(ftuInteger, Name, btIn)->SetAsInteger(Value);
}

void CopyStream(QIODevice &From, QIODevice &To, const QString &FileName)
{
    if (!From.isReadable())
        throw Exception(QStringLiteral("Stream \"%1\" cannot be read").arg(FileName));
    From.seek(0);
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = From.read(buffer, sizeof buffer);
        if (n < 0)
            throw Exception(QStringLiteral("Stream \"%1\" cannot be read: %2").arg(FileName, From.errorString()));
        if (n == 0)
            break;
        if (To.write(buffer, n) != n)
            throw Exception(QStringLiteral("Stream \"%1\" cannot be copied: %2").arg(FileName, To.errorString()));
    }
}

} // namespace

TbvxMail::TbvxMail() = default;

TbvxMail::~TbvxMail()
{
    if (!m_ownsStreams)
        for (TStream &s : m_streams)
            (void)s.Stream.release();
}

QStringList TbvxMail::FileList() const
{
    QStringList list;
    for (const TFile &f : m_files)
        list << f.Path;
    return list;
}

void TbvxMail::SetFileList(const QStringList &Value)
{
    m_files.clear();
    for (const QString &path : Value)
        m_files.push_back({path, QString()});
}

int TbvxMail::AddFile(const QString &ARealFileName, const QString &AMailFileName)
{
    m_files.push_back({ARealFileName, AMailFileName});
    return int(m_files.size()) - 1;
}

QString TbvxMail::MailFileName(int Index) const
{
    CheckFileIndex(Index);
    const TFile &f = m_files[size_t(Index)];
    return f.MailName.isEmpty() ? ExtractFileName(f.Path) : f.MailName;
}

void TbvxMail::SetMailFileName(int Index, const QString &Value)
{
    CheckFileIndex(Index);
    m_files[size_t(Index)].MailName = Value;
}

int TbvxMail::AddStream(QIODevice *AStream, const QString &AFileName)
{
    if (AFileName.isEmpty())
        throw Exception(QStringLiteral("FileName not specified"));
    m_streams.push_back({std::unique_ptr<QIODevice>(AStream), AFileName});
    return int(m_streams.size()) - 1;
}

QIODevice *TbvxMail::Streams(int Index) const
{
    CheckStreamIndex(Index);
    return m_streams[size_t(Index)].Stream.get();
}

QString TbvxMail::StreamFileName(int Index) const
{
    CheckStreamIndex(Index);
    return m_streams[size_t(Index)].FileName;
}

bool TbvxMail::ExistsMailFileName(const QString &FileName) const
{
    for (int i = 0; i < int(m_files.size()); ++i)
        if (MailFileName(i) == FileName)
            return true;
    for (const TStream &s : m_streams)
        if (s.FileName == FileName)
            return true;
    return false;
}

QString TbvxMail::UniqueMailFileName(const QString &FileName) const
{
    if (!ExistsMailFileName(FileName))
        return FileName;
    const QString file = ExtractFileName(FileName);
    if (HasInvalidFileNameChars(file))
        throw EPathError(QStringLiteral("Invalid characters in file name"));
    const qsizetype dot = file.lastIndexOf(u'.');
    const QString name = dot < 0 ? file : file.left(dot);
    const QString ext = dot < 0 ? QString() : file.mid(dot);
    for (int k = 1;; ++k) {
        const QString candidate = name + QString::number(k) + ext;
        if (!ExistsMailFileName(candidate))
            return candidate;
    }
}

void TbvxMail::CheckFileIndex(int Index) const
{
    if (Index < 0 || Index >= int(m_files.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

void TbvxMail::CheckStreamIndex(int Index) const
{
    if (Index < 0 || Index >= int(m_streams.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

QString TbvxMail::JoinNotEmpty(const QStringList &List)
{
    QString text;
    for (const QString &s : List) {
        if (s.isEmpty())
            continue;
        if (!text.isEmpty())
            text += u',';
        text += s;
    }
    return text;
}

QStringList TbvxMail::SplitDelimitedText(const QString &Text, QChar Delimiter, QChar QuoteChar)
{
    // The rules of a string list's delimited text: blanks (and control characters) separate
    // items as the delimiter does, except inside a quoted item.
    QStringList list;
    const qsizetype n = Text.size();
    auto blank = [&](qsizetype i) { return i < n && Text[i].unicode() >= 1 && Text[i].unicode() <= u' '; };
    qsizetype p = 0;
    while (blank(p))
        ++p;
    while (p < n && Text[p].unicode() != 0) {
        QString item;
        if (Text[p] == QuoteChar) {
            ++p;
            while (p < n) {
                if (Text[p] == QuoteChar) {
                    if (p + 1 < n && Text[p + 1] == QuoteChar) {
                        item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += Text[p++];
            }
        } else {
            const qsizetype start = p;
            while (p < n && Text[p].unicode() > u' ' && Text[p] != Delimiter)
                ++p;
            item = Text.mid(start, p - start);
        }
        list << item;
        while (blank(p))
            ++p;
        if (p < n && Text[p] == Delimiter) {
            if (p + 1 >= n)
                list << QString();
            do
                ++p;
            while (blank(p));
        }
    }
    return list;
}

QString TbvxMail::BindAttachments(TbuBindVariables &Binds, const QString &LinePattern) const
{
    QString lines;
    int n = 0;
    for (int i = 0; i < int(m_files.size()); ++i, ++n) {
        const QString path = m_files[size_t(i)].Path;
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly))
            throw EFOpenError(path, file->errorString());
        Binds.Add(ftuString, QStringLiteral("name%1").arg(n), btIn)->SetAsString(MailFileName(i));
        Binds.Add(ftuBLOB, QStringLiteral("body%1").arg(n), btIn)->SetAsStream(std::move(file));
        lines += LinePattern.arg(n);
    }
    for (const TStream &s : m_streams) {
        Binds.Add(ftuString, QStringLiteral("name%1").arg(n), btIn)->SetAsString(s.FileName);
        TbuBindVariable *body = Binds.Add(ftuBLOB, QStringLiteral("body%1").arg(n), btIn);
        body->RecreateStream();
        CopyStream(*s.Stream, *body->AsStream(), s.FileName);
        lines += LinePattern.arg(n);
        ++n;
    }
    return lines;
}

QString TbvxMail::SendBlock(TbuBindVariables &Binds) const
{
    QString recipients = MailListAsText();
    const QString copies = CopyListAsText();
    if (!copies.isEmpty())
        recipients = recipients.isEmpty() ? copies : recipients + u',' + copies;

    QString sql = QStringLiteral("begin\n");
    AddText(Binds, QStringLiteral("sender"), m_sender);
    AddText(Binds, QStringLiteral("recipients"), recipients);
    AddText(Binds, QStringLiteral("subject"), m_subject);
    AddText(Binds, QStringLiteral("message"), m_message);
    if (m_isHtmlMessage) {
        sql += QStringLiteral("  bvx_mail.begin_mail(:sender, :recipients, :subject, :message, :is_html_message);\n");
        AddInteger(Binds, QStringLiteral("is_html_message"), 1);
    } else {
        sql += QStringLiteral("  bvx_mail.begin_mail(:sender, :recipients, :subject, :message);\n");
    }
    sql += BindAttachments(Binds, QStringLiteral("  bvx_mail.attach_blob(:name%1, :body%1);\n"));
    sql += QStringLiteral("  bvx_mail.end_mail;\nend;");
    return sql;
}

// The queue's records are composite types on the server, handed over whole as row(...) values:
// the server's blocks have no local variables. The queue id that begin_mail returns into the
// bind result is given, through that same bind, to the calls after it. Members that are not set
// stay null, and so take the queue's defaults.
QString TbvxMail::QueueBlock(const TbvxMailQueueParams *Params, TbuBindVariables &Binds) const
{
    QString sql = QStringLiteral(
        "declare\n"
        "  pragma autonomous_transaction;\n"
        "begin\n");
    AddText(Binds, QStringLiteral("sender"), m_sender);
    AddText(Binds, QStringLiteral("mail_list"), MailListAsText());
    AddText(Binds, QStringLiteral("copy_list"), CopyListAsText());
    AddText(Binds, QStringLiteral("subject"), m_subject);
    AddText(Binds, QStringLiteral("message"), m_message);
    QString html = QStringLiteral("null");
    if (m_isHtmlMessage) {
        html = QStringLiteral(":is_html_message");
        AddInteger(Binds, QStringLiteral("is_html_message"), 1);
    }
    sql += QStringLiteral("  bvx_mail_queue.begin_mail(:result, row(:sender, :mail_list, :copy_list, :subject, "
                          ":message, %1)::bvx_mail_queue.r_mail_data);\n")
               .arg(html);
    sql += BindAttachments(Binds, QStringLiteral("  bvx_mail_queue.attach_file(:result, :name%1, :body%1);\n"));

    QString isDebug = QStringLiteral("null"), queueDt = isDebug, priority = isDebug, remark = isDebug;
    if (Params) {
        if (Params->IsDebug)
            isDebug = QStringLiteral("1");
        if (Params->QueueDate != 0) {
            queueDt = QStringLiteral(":queue_dt");
            Binds.Add(ftuDateTime, QStringLiteral("queue_dt"), btIn)->SetAsDatetime(Params->QueueDate);
        }
        if (Params->QueuePriority != 0) {
            priority = QStringLiteral(":queue_priority");
            AddInteger(Binds, QStringLiteral("queue_priority"), Params->QueuePriority);
        }
        if (!Params->Remark.isEmpty()) {
            remark = QStringLiteral(":remark");
            AddText(Binds, QStringLiteral("remark"), Params->Remark);
        }
    }
    sql += QStringLiteral("  bvx_mail_queue.end_mail(:result, row(%1, %2, %3, %4)::bvx_mail_queue.r_mail_queue_params);\n"
                          "  commit;\n"
                          "end;")
               .arg(isDebug, queueDt, priority, remark);
    Binds.Add(ftuInteger, QStringLiteral("result"), btInOut);
    return sql;
}

void TbvxMail::Send(TbuDBConnection &AConnection) const
{
    TbuBindVariables binds;
    const QString sql = SendBlock(binds);
    AConnection.Execute(sql, {}, &binds);
}

qint32 TbvxMail::Queue(TbuDBConnection &AConnection, const TbvxMailQueueParams *Params) const
{
    TbuBindVariables binds;
    const QString sql = QueueBlock(Params, binds);
    AConnection.Execute(sql, {}, &binds);
    const TbuBindVariable *result = binds.Values(QStringLiteral("result"));
    if (result->IsNull())
        throw EbvxException(QStringLiteral("The mail queue returned no mail id"));
    return result->AsInteger();
}

void TbvxMail::LinkTaskWithMail(TbuDBConnection &AConnection, qint32 TaskId, qint32 TaskSeq, qint32 MailId)
{
    TbuBindVariables binds;
    AddInteger(binds, QStringLiteral("task_id"), TaskId);
    AddInteger(binds, QStringLiteral("task_seq"), TaskSeq);
    AddInteger(binds, QStringLiteral("mail_id"), MailId);
    AConnection.Execute(QStringLiteral("begin bvx_mail_queue.link_task_with_mail(:task_id, :task_seq, :mail_id); end;"),
                        {}, &binds);
}
