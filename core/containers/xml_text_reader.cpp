#include "containers/xml_text_reader.h"

#include "base/codepage.h"
#include "containers/xmb_reader.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <vector>

namespace {

const QByteArray kLineBreak("\r\n");

bool IsAnsiCharsetName(QStringView name)
{
    QString n = name.toString().toUpper();
    n.remove(QLatin1Char('-'));
    n.remove(QLatin1Char('_'));
    return n == QLatin1String("WINDOWS1251") || n == QLatin1String("CP1251");
}

// The encoding named by the XML declaration at the start of the text, if any.
QString DeclaredEncoding(const QByteArray &text)
{
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml\s[^>]*?\bencoding\s*=\s*["']([A-Za-z0-9._\-]+)["'])"));
    const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(text.left(512)));
    return m.hasMatch() ? m.captured(1) : QString();
}

bool IsTrimmed(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

QStringView TrimXML(QStringView s)
{
    qsizetype first = 0, last = s.size();
    while (first < last && IsTrimmed(s[first]))
        ++first;
    while (last > first && IsTrimmed(s[last - 1]))
        --last;
    return s.sliced(first, last - first);
}

class TXMLTextParser
{
public:
    TXMLTextParser(QXmlStreamReader &xml, bool skipComments) : FXml(xml), FSkipComments(skipComments) {}

    std::unique_ptr<TbuXMLDocument> Parse()
    {
        auto document = std::make_unique<TbuXMLDocument>(QByteArray(), QByteArray(), QByteArray(), true);
        FOpen.push_back(document->Root());
        while (!FXml.atEnd()) {
            const QXmlStreamReader::TokenType token = FXml.readNext();
            if (token != QXmlStreamReader::Characters || FXml.isCDATA())
                FlushContent();
            switch (token) {
            case QXmlStreamReader::StartDocument:
                // Without a declaration the header stays empty.
                if (!FXml.documentVersion().isEmpty()) {
                    document->SetName("<MEM>");
                    document->SetVersion(Ansi(FXml.documentVersion()));
                    const QStringView encoding = FXml.documentEncoding();
                    document->SetCharset(IsAnsiCharsetName(encoding) ? Ansi(encoding) : QByteArray("WINDOWS-1251"));
                    document->SetStandalone(FXml.isStandaloneDocument());
                }
                break;
            case QXmlStreamReader::Comment:
                if (!FSkipComments)
                    FOpen.back()->AddChild(itComment, "!", Ansi(FXml.text()));
                break;
            case QXmlStreamReader::StartElement:
                StartElement();
                break;
            case QXmlStreamReader::EndElement:
                if (FOpen.size() > 1)
                    FOpen.pop_back();
                break;
            case QXmlStreamReader::Characters:
                if (FXml.isCDATA())
                    AddContent(FXml.text());
                else
                    FContent.append(FXml.text());
                break;
            default: // processing instructions, DTD parts, unresolved entities
                break;
            }
        }
        if (FXml.hasError())
            Fail(FXml.errorString());
        return document;
    }

private:
    void StartElement()
    {
        if (static_cast<int>(FOpen.size()) > MetadataMaxNesting)
            Fail(QStringLiteral("elements nested deeper than %1 levels").arg(MetadataMaxNesting));
        TbuXMLNode *node = FOpen.back()->AddChild(itElement, Ansi(FXml.qualifiedName()), QByteArray());
        const QXmlStreamAttributes attributes = FXml.attributes();
        for (const QXmlStreamAttribute &attr : attributes) {
            // Defaults a DTD declares are not the tag's own attributes.
            if (attr.isDefault())
                continue;
            node->AddAttr(Ansi(attr.qualifiedName()), Ansi(attr.value()));
        }
        FOpen.push_back(node);
    }

    // The parser may hand one run of text over in several pieces; the run is one content part.
    void FlushContent()
    {
        if (FContent.isEmpty())
            return;
        AddContent(FContent);
        FContent.clear();
    }

    void AddContent(QStringView text)
    {
        const QStringView trimmed = TrimXML(text);
        if (trimmed.isEmpty())
            return;
        TbuXMLNode *parent = FOpen.back();
        const QByteArray bytes = Ansi(trimmed);
        parent->SetOwnText(parent->OwnText().isEmpty() ? bytes : parent->OwnText() + kLineBreak + bytes);
    }

    QByteArray Ansi(QStringView text)
    {
        const QString s = text.toString();
        QByteArray bytes = ToAnsi(s);
        // ToAnsi puts "?" for what CP1251 lacks; up to the first such character both texts run in
        // step, so the first difference is that character.
        if (bytes.contains('?')) {
            const QString back = FromAnsi(bytes);
            for (qsizetype i = 0; i < s.size(); ++i) {
                if (back.at(i) == s.at(i))
                    continue;
                const char32_t code = s.at(i).isHighSurrogate() && i + 1 < s.size()
                                          ? QChar::surrogateToUcs4(s.at(i), s.at(i + 1))
                                          : s.at(i).unicode();
                Fail(QStringLiteral("the character U+%1 has no place in the ANSI code page")
                         .arg(QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(4, u'0')));
            }
        }
        return bytes;
    }

    [[noreturn]] void Fail(const QString &detail)
    {
        throw EXMLParseError(detail, FXml.lineNumber(), FXml.columnNumber());
    }

    QXmlStreamReader &FXml;
    bool FSkipComments;
    std::vector<TbuXMLNode *> FOpen;
    QString FContent;
};

} // namespace

EXMLParseError::EXMLParseError(QString Detail, qint64 Line, qint64 Column)
    : Exception(QStringLiteral("Error in XML")), FDetail(std::move(Detail)), FLine(Line), FColumn(Column)
{
}

QString EXMLParseError::Description() const
{
    return QStringLiteral("%1: %2 (line %3, column %4)").arg(Message(), FDetail).arg(FLine).arg(FColumn);
}

std::unique_ptr<TbuXMLDocument> ParseXMLText(const QByteArray &Text, bool SkipComments)
{
    // CP1251 is decoded by the system's own table, so that such a document passes through byte
    // for byte whatever the parser's table makes of the few bytes CP1251 leaves undefined.
    const bool ansi = IsAnsiCharsetName(DeclaredEncoding(Text));
    QXmlStreamReader xml;
    if (ansi)
        xml.addData(FromAnsi(Text));
    else
        xml.addData(Text);
    // Namespace declarations are attributes of the tree like any other.
    xml.setNamespaceProcessing(false);
    return TXMLTextParser(xml, SkipComments).Parse();
}

std::unique_ptr<TbuXMLDocument> LoadXMLFile(const QString &FileName, bool SkipComments)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Stream read error"));
    file.close();
    return ParseXMLText(text, SkipComments);
}
