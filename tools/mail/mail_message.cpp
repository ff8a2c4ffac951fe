/*
 * Writes a queued mail as MIME bytes and reads such bytes back into addresses, subject, text and
 * attachments. Building puts the headers first, then a base64 text part, which stands alone or
 * opens a multipart/mixed body when there are files. Parsing goes the other way: it splits headers
 * from body, cuts a multipart body at its boundary lines and runs each piece through the same
 * header and body helpers.
 */
#include "mail_message.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

QStringList MailAddresses(const QString &List)
{
    QStringList out;
    static const QRegularExpression sep(QStringLiteral("[,;]"));
    for (QString part : List.split(sep, Qt::SkipEmptyParts)) {
        part = part.trimmed();
        const qsizetype lt = part.lastIndexOf(u'<');
        const qsizetype gt = part.lastIndexOf(u'>');
        // Keeps only what stands in the angle brackets: "Ann <a@b>; c@d" gives "a@b" and "c@d".
        // Empty brackets leave an empty text, which the next check drops.
        if (lt >= 0 && gt > lt)
            part = part.mid(lt + 1, gt - lt - 1).trimmed();
        if (!part.isEmpty())
            out << part;
    }
    return out;
}

namespace {

bool IsAscii(const QString &S)
{
    // A line break counts as not plain, so EncodeWord turns such a subject into base64 and it
    // cannot end its header line early.
    for (QChar c : S)
        if (c.unicode() > 126 || (c.unicode() < 32 && c != u'\t'))
            return false;
    return true;
}

// Encoded words of at most 45 bytes of text each, so that no header line grows too long.
QByteArray EncodeWord(const QString &S)
{
    if (IsAscii(S))
        return S.toLatin1();
    const QByteArray utf = S.toUtf8();
    QByteArray out;
    qsizetype i = 0;
    while (i < utf.size()) {
        // 45 bytes make 60 base64 characters, 72 with the marks around them, within the 75 that an
        // encoded word may have. For 25 Cyrillic letters (50 bytes) the cut at 45 falls inside the
        // 23rd letter, so n drops to 44 and the remaining 6 bytes form a second word.
        qsizetype n = std::min<qsizetype>(45, utf.size() - i);
        // Never split a character: back up to the start of a UTF-8 sequence.
        while (i + n < utf.size() && (uchar(utf[i + n]) & 0xC0) == 0x80)
            --n;
        // A header goes on in the next line only if that line starts with a blank;
        // DecodeHeaderText drops this blank again.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + utf.mid(i, n).toBase64() + "?=";
        i += n;
    }
    return out;
}

QByteArray Base64Lines(const QByteArray &Data)
{
    const QByteArray b = Data.toBase64();
    QByteArray out;
    // Counts two more bytes for each line end, the short last line included: 100 bytes give 136
    // characters, in lines of 76 and 60, and 140 bytes are reserved.
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

QByteArray AddressHeader(const QString &List)
{
    return MailAddresses(List).join(QStringLiteral(", ")).toUtf8();
}

QByteArray ContentType(const QString &Name)
{
    // The case of the extension does not matter; a name without a dot is taken whole as its
    // extension.
    const QString ext = Name.section(u'.', -1).toLower();
    if (ext == u"pdf")
        return "application/pdf";
    if (ext == u"png")
        return "image/png";
    if (ext == u"jpg" || ext == u"jpeg")
        return "image/jpeg";
    if (ext == u"txt" || ext == u"csv")
        return "text/plain";
    if (ext == u"htm" || ext == u"html")
        return "text/html";
    return "application/octet-stream";
}

QByteArray RfcDate(const QDateTime &Date)
{
    // In minutes. The sign is written apart and the digits come from the absolute value: -210
    // gives "-0330".
    const int offset = Date.offsetFromUtc() / 60;
    const int a = std::abs(offset);
    // The C locale keeps day and month names English, as mail headers require.
    return QLocale::c().toString(Date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1()
           + (offset < 0 ? "-" : "+") + QByteArray::number(a / 60).rightJustified(2, '0')
           + QByteArray::number(a % 60).rightJustified(2, '0');
}

} // namespace

QByteArray BuildMimeMessage(const TQueuedMail &Mail, const QDateTime &Date)
{
    QByteArray h;
    h += "From: " + AddressHeader(Mail.From) + "\r\n";
    if (!MailAddresses(Mail.To).isEmpty())
        h += "To: " + AddressHeader(Mail.To) + "\r\n";
    if (!MailAddresses(Mail.Cc).isEmpty())
        h += "Cc: " + AddressHeader(Mail.Cc) + "\r\n";
    h += "Subject: " + EncodeWord(Mail.Subject) + "\r\n";
    h += "Date: " + RfcDate(Date) + "\r\n";
    // Empty when the sender list holds no address or the address has no @; the Message-ID then
    // takes the fixed name.
    const QString domain = MailAddresses(Mail.From).value(0).section(u'@', 1);
    h += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "."
         + QByteArray::number(Mail.Id) + "@" + (domain.isEmpty() ? QByteArray("brovix") : domain.toUtf8()) + ">\r\n";
    h += "MIME-Version: 1.0\r\n";

    const QByteArray textType = QByteArray(Mail.Html ? "text/html" : "text/plain") + "; charset=UTF-8";
    QString text = Mail.Text;
    // Reduces all line ends to \n first; replacing \n directly would turn an existing \r\n into
    // \r\r\n.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    const QByteArray textPart = "Content-Type: " + textType + "\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                + Base64Lines(text.toUtf8());
    if (Mail.Files.isEmpty())
        return h + textPart;

    // The underscore is not in the base64 alphabet, so no encoded body can contain the boundary.
    const QByteArray boundary = "=_bvx_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    QByteArray m = h + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "This is a multi-part message in MIME format.\r\n";
    // Each part ends with a line break, even one with an empty body, so the next boundary starts a
    // line of its own.
    m += "--" + boundary + "\r\n" + textPart;
    for (const TMailAttachment &f : Mail.Files) {
        // Without the folds a long name is a row of encoded words inside one quoted value, which
        // DecodeHeaderText joins again.
        const QByteArray name = EncodeWord(f.Name).replace("\r\n ", "");
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + ContentType(f.Name) + "; name=\"" + name + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        m += Base64Lines(f.Body);
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

QString DecodeHeaderText(const QByteArray &Value)
{
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?]+)\?([BbQq])\?([^?]*)\?=)"));
    const QString v = QString::fromUtf8(Value);
    QString out;
    // End of the last encoded word; the text from here to the next one is copied as it stands.
    // "Re: =?UTF-8?B?SGk=?= x" gives "Re: Hi x".
    qsizetype at = 0;
    bool lastWasWord = false;
    for (auto it = word.globalMatch(v); it.hasNext();) {
        const auto m = it.next();
        const QString between = v.mid(at, m.capturedStart() - at);
        // Blanks between two encoded words are folding, not text.
        if (!(lastWasWord && between.trimmed().isEmpty()))
            out += between;
        QByteArray bytes;
        if (m.captured(2).compare(u"B", Qt::CaseInsensitive) == 0) {
            bytes = QByteArray::fromBase64(m.captured(3).toLatin1());
        } else {
            // Underscores become blanks before the decoding, so an escaped one survives: "a_b=5Fc"
            // gives "a b_c".
            bytes = QByteArray::fromPercentEncoding(m.captured(3).toLatin1().replace('_', ' '), '=');
        }
        out += QString::fromUtf8(bytes);
        at = m.capturedEnd();
        lastWasWord = true;
    }
    out += v.mid(at);
    return out;
}

namespace {

// Headers (names in lower case, folded lines joined) and the body after the blank line.
QList<QPair<QByteArray, QByteArray>> SplitHeaders(const QByteArray &Part, QByteArray &Body)
{
    QList<QPair<QByteArray, QByteArray>> out;
    qsizetype end = Part.indexOf("\r\n\r\n");
    qsizetype skip = 4;
    if (end < 0) {
        end = Part.indexOf("\n\n");
        skip = 2;
    }
    // Without a blank line everything is headers and the body is empty.
    const QByteArray head = end < 0 ? Part : Part.left(end);
    Body = end < 0 ? QByteArray() : Part.mid(end + skip);
    for (QByteArray line : head.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The leading blank stays as the separator from the line before. A folded line with no
        // header before it goes on to the colon test.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !out.isEmpty()) {
            out.last().second += line;
            continue;
        }
        const qsizetype c = line.indexOf(':');
        // Splits at the first colon only, so a value may contain more; lines without a colon or a
        // name are skipped.
        if (c > 0)
            out.append({line.left(c).trimmed().toLower(), line.mid(c + 1).trimmed()});
    }
    return out;
}

QByteArray Header(const QList<QPair<QByteArray, QByteArray>> &H, const QByteArray &Name)
{
    // The first of repeated headers wins. Name must be given in lower case, as SplitHeaders stores
    // it.
    for (const auto &p : H)
        if (p.first == Name)
            return p.second;
    return {};
}

QByteArray Attribute(const QByteArray &Value, const QByteArray &Name)
{
    // The start or a semicolon must come before the name, so that "name" is not found inside
    // "filename=".
    const QRegularExpression re(QStringLiteral("(?:^|;)\\s*%1=\"?([^\";]*)\"?").arg(QString::fromLatin1(Name)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromUtf8(Value));
    return m.hasMatch() ? m.captured(1).toUtf8() : QByteArray();
}

QByteArray DecodeBody(const QList<QPair<QByteArray, QByteArray>> &H, const QByteArray &Body)
{
    if (Header(H, "content-transfer-encoding").toLower() == "base64")
        return QByteArray::fromBase64(QByteArray(Body).replace("\r", "").replace("\n", ""));
    return Body;
}

} // namespace

TParsedMail ParseMimeMessage(const QByteArray &Raw)
{
    TParsedMail out;
    QByteArray body;
    const auto h = SplitHeaders(Raw, body);
    out.From = DecodeHeaderText(Header(h, "from"));
    out.To = DecodeHeaderText(Header(h, "to"));
    out.Subject = DecodeHeaderText(Header(h, "subject"));
    const QByteArray type = Header(h, "content-type");
    // Only this test uses a lower-case copy: the boundary is read from the untouched value because
    // its case matters.
    if (!type.toLower().startsWith("multipart/")) {
        out.Text = QString::fromUtf8(DecodeBody(h, body));
        return out;
    }
    const QByteArray boundary = "--" + Attribute(type, "boundary");
    QList<QByteArray> parts;
    qsizetype at = body.indexOf(boundary);
    while (at >= 0) {
        qsizetype start = body.indexOf('\n', at);
        // Two dashes right after the boundary mark the closing line.
        if (start < 0 || body.mid(at + boundary.size(), 2) == "--")
            break;
        ++start;
        const qsizetype next = body.indexOf("\n" + boundary, start);
        if (next < 0)
            break;
        // The line break before a boundary belongs to the boundary, not to the part, hence the cut
        // before \n and the chopped \r.
        QByteArray part = body.mid(start, next - start);
        if (part.endsWith('\r'))
            part.chop(1);
        parts << part;
        // Steps over the \n, so that at stands on the boundary itself again.
        at = next + 1;
    }
    for (const QByteArray &p : parts) {
        QByteArray pb;
        const auto ph = SplitHeaders(p, pb);
        QByteArray name = Attribute(Header(ph, "content-disposition"), "filename");
        if (name.isEmpty())
            name = Attribute(Header(ph, "content-type"), "name");
        const QByteArray data = DecodeBody(ph, pb);
        // The first unnamed part with text becomes the message text, provided no file came before
        // it; whatever follows is kept as a file, with an empty name if it has none.
        if (name.isEmpty() && out.Text.isEmpty() && out.Files.isEmpty())
            out.Text = QString::fromUtf8(data);
        else
            out.Files.append({DecodeHeaderText(name), data});
    }
    return out;
}
