#include "containers/xml_text_reader.h"

#include "containers/xmb_reader.h"
#include "ground/codepage.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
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

// The text as UTF-16: by its byte-order mark, else by the encoding its declaration names, else
// as UTF-8, the default of XML.
QString DecodeXMLText(const QByteArray &text)
{
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(text);
    const QString declared = DeclaredEncoding(text);
    if (!marked && IsAnsiCharsetName(declared))
        return FromAnsi(text);
    QStringDecoder decoder = marked ? QStringDecoder(*marked)
                                    : declared.isEmpty() ? QStringDecoder(QStringConverter::Utf8)
                                                         : QStringDecoder(declared.toLatin1().constData());
    if (!decoder.isValid())
        throw EXMLParseError(QStringLiteral("unknown encoding \"%1\"").arg(declared), 1, 1);
    QString result = decoder.decode(text);
    if (decoder.hasError()) {
        const qsizetype at = std::max<qsizetype>(result.indexOf(QChar::ReplacementCharacter), 0);
        const qsizetype lineStart = result.lastIndexOf(u'\n', at) + 1;
        throw EXMLParseError(QStringLiteral("incorrectly encoded content"), result.left(at).count(u'\n') + 1,
                             at - lineStart + 1);
    }
    return result;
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
        // A text that ends outside every element is complete, though it may hold no element at
        // all; only an element still open makes its end premature.
        if (FXml.hasError() && !(FXml.error() == QXmlStreamReader::PrematureEndOfDocumentError && FOpen.size() == 1))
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
    // The text is decoded here and handed over whole as UTF-16, so that the parser sees complete
    // data (from bytes it reports a short text as cut off before reading a tag of it), and CP1251
    // is decoded by the system's own table, so that such a document passes through byte for byte.
    QXmlStreamReader xml(DecodeXMLText(Text));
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
