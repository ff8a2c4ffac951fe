#pragma once
// Reader of the metadata document in XML text, the debugging aid and the source the build tool
// compiles into the binary form. It builds the same tree as the binary reader: the document's
// nameless root receives the top element as its child.
//
// Texts. The tree holds 8-bit texts in the ANSI code page (CP1251), which is what every caller
// converts back with FromAnsi. The text is decoded by its byte-order mark, else by the encoding
// its declaration names, else as UTF-8 (the default of XML and the encoding of our own
// documents). A document declared in CP1251 ("WINDOWS-1251") passes through byte for byte; from
// any other encoding every name, value and text is converted to CP1251, and a character CP1251
// cannot hold is an error, never a silent "?". The document's Charset then names what its texts
// are in, "WINDOWS-1251", so that the tree written out as text or as XMB1 declares its bytes
// truly.
//
// The parser is strict XML: besides an element left open and a closing tag at the top level,
// a closing tag that does not match the open element, a second top element and every other
// well-formedness error fail. Line breaks in content arrive as LF, and line breaks and tabs in
// attribute values as spaces (write &#10; to keep one), as XML has it.

#include "base/xml_document.h"
#include "ground/exceptions.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Every failure of the text reader: the message is "Error in XML"; what went wrong and where is
// kept beside it for tools that show it.
class EXMLParseError : public Exception
{
public:
    EXMLParseError(QString Detail, qint64 Line, qint64 Column);

    const QString &Detail() const { return FDetail; }
    qint64 Line() const { return FLine; }
    qint64 Column() const { return FColumn; }
    // "Error in XML: <detail> (line L, column C)".
    QString Description() const;

private:
    QString FDetail;
    qint64 FLine;
    qint64 FColumn;
};

// Parses the text into a new document; the caller owns it; a text without any element gives an
// empty root. With SkipComments false every comment becomes a comment child named "!" whose own
// text is exactly what stands between "<!--" and "-->".
std::unique_ptr<TbuXMLDocument> ParseXMLText(const QByteArray &Text, bool SkipComments);

// Reads the whole file and parses it. A file that cannot be opened raises
// "Cannot open file "<name>". <reason>".
std::unique_ptr<TbuXMLDocument> LoadXMLFile(const QString &FileName, bool SkipComments);
