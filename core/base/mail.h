#pragma once
// Mail handed to the database. The programs never talk to a mail server: a mail with its
// attachments goes to the database's mail packages in one block, either for sending at once
// (bvx_mail, in the caller's transaction) or into the mail queue (bvx_mail_queue, committed by
// its own autonomous transaction, so the queued mail stays whatever the caller does later).
// Every value travels as a bind variable; nothing of the mail is written into the SQL text.

#include "base/phisical_fields.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;
class TbuBindVariables;
class TbuDBConnection;

// Options of a queued mail; zero and empty mean "not set", and the queue's defaults apply.
struct TbvxMailQueueParams
{
    bool IsDebug = false;
    TDateTime QueueDate = 0;
    qint32 QueuePriority = 0;
    QString Remark;
};

class TbvxMail
{
public:
    TbvxMail();
    // Frees the attached streams when OwnsStreams is set.
    ~TbvxMail();
    TbvxMail(const TbvxMail &) = delete;
    TbvxMail &operator=(const TbvxMail &) = delete;

    const QString &Sender() const { return m_sender; }
    void SetSender(const QString &Value) { m_sender = Value; }
    const QString &Subject() const { return m_subject; }
    void SetSubject(const QString &Value) { m_subject = Value; }
    const QString &Message() const { return m_message; }
    void SetMessage(const QString &Value) { m_message = Value; }
    bool IsHtmlMessage() const { return m_isHtmlMessage; }
    void SetIsHtmlMessage(bool Value) { m_isHtmlMessage = Value; }

    // Recipients and copy recipients, one address a line.
    QStringList &MailList() { return m_mailList; }
    const QStringList &MailList() const { return m_mailList; }
    void SetMailList(const QStringList &Value) { m_mailList = Value; }
    QStringList &CopyList() { return m_copyList; }
    const QStringList &CopyList() const { return m_copyList; }
    void SetCopyList(const QStringList &Value) { m_copyList = Value; }

    // Read: the non-empty lines joined with "," (no quoting). Write: the list split by the
    // delimited-text rules (items separated by "," or blanks; an item in double quotes may hold
    // either, a doubled double quote inside stands for one).
    QString MailListAsText() const { return JoinNotEmpty(m_mailList); }
    void SetMailListAsText(const QString &Value) { m_mailList = SplitDelimitedText(Value); }
    QString CopyListAsText() const { return JoinNotEmpty(m_copyList); }
    void SetCopyListAsText(const QString &Value) { m_copyList = SplitDelimitedText(Value); }

    // Full paths of the attached files, in order. Writing replaces the files; they get no own
    // mail file names.
    QStringList FileList() const;
    void SetFileList(const QStringList &Value);
    // Attaches a file, read when the mail is sent or queued; a non-empty AMailFileName is the
    // name the recipient sees. Returns its index in FileList.
    int AddFile(const QString &ARealFileName, const QString &AMailFileName = QString());
    // The name a file is attached under: its own mail file name when one was set, else the
    // file-name part of its path.
    QString MailFileName(int Index) const;
    void SetMailFileName(int Index, const QString &Value);

    // Attaches a stream under AFileName (raises "FileName not specified" when it is empty);
    // its whole content, from position 0, is read when the mail is sent or queued. The stream
    // stays the caller's unless OwnsStreams is set. Returns its index among the streams.
    int AddStream(QIODevice *AStream, const QString &AFileName);
    int StreamFileCount() const { return int(m_streams.size()); }
    QIODevice *Streams(int Index) const;
    QString StreamFileName(int Index) const;
    bool OwnsStreams() const { return m_ownsStreams; }
    void SetOwnsStreams(bool Value) { m_ownsStreams = Value; }

    // Whether a file or a stream is attached under exactly that name (case-sensitive).
    bool ExistsMailFileName(const QString &FileName) const;
    // FileName when no attachment uses it, else the first unused of name + "1" + extension,
    // name + "2" + extension, ... (name without directory and extension; the extension keeps
    // its "."). Raises EPathError "Invalid characters in file name" when a number must be added
    // to a name with characters not allowed in file names.
    QString UniqueMailFileName(const QString &FileName) const;

    // Sends the mail at once through bvx_mail, in the connection's current transaction (which
    // it neither commits nor rolls back).
    void Send(TbuDBConnection &AConnection) const;
    // Puts the mail into the mail queue and returns its queue id. The block commits on its own
    // (autonomous) transaction; nothing is queued when it fails.
    qint32 Queue(TbuDBConnection &AConnection, const TbvxMailQueueParams *Params = nullptr) const;
    // Links a queued mail to a run (task id and run number) of a queued background task.
    static void LinkTaskWithMail(TbuDBConnection &AConnection, qint32 TaskId, qint32 TaskSeq, qint32 MailId);

    // The blocks with their bind variables, as Send and Queue execute them. Attached files are
    // opened here (a file that cannot be opened raises EFOpenError); Binds must be empty.
    QString SendBlock(TbuBindVariables &Binds) const;
    QString QueueBlock(const TbvxMailQueueParams *Params, TbuBindVariables &Binds) const;

    static QString JoinNotEmpty(const QStringList &List);
    static QStringList SplitDelimitedText(const QString &Text, QChar Delimiter = u',', QChar QuoteChar = u'"');

private:
    struct TFile
    {
        QString Path;
        QString MailName; // empty: the file-name part of Path
    };
    struct TStream
    {
        std::unique_ptr<QIODevice> Stream; // released, not freed, unless OwnsStreams
        QString FileName;
    };

    // Adds name<N> and body<N> for every attachment and returns one line per attachment made
    // from the pattern with its number.
    QString BindAttachments(TbuBindVariables &Binds, const QString &LinePattern) const;
    void CheckFileIndex(int Index) const;
    void CheckStreamIndex(int Index) const;

    QString m_sender;
    QString m_subject;
    QString m_message;
    bool m_isHtmlMessage = false;
    QStringList m_mailList;
    QStringList m_copyList;
    std::vector<TFile> m_files;
    std::vector<TStream> m_streams;
    bool m_ownsStreams = false;
};
