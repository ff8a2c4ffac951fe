/*
 * Builds a clipboard payload whose header offsets are running sums of the parts' sizes, and writes
 * bytes to a file; the sums must follow the same order as the final concatenation.
 */
#include "base/html_clipboard.h"

#include "ground/exceptions.h"

#include <QSaveFile>

namespace {

const QByteArray DocType = QByteArrayLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">");
const QByteArray Head = QByteArrayLiteral(
    "<html><head><META http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head><body><!--StartFragment-->");
const QByteArray Tail = QByteArrayLiteral("<!--EndFragment--></body></html>");

// Padding to eight digits keeps the line length the same for any offset below 100,000,000, so the
// header can be measured with zeros before the real values are known.
QByteArray Offset(const char *AName, qint64 AValue)
{
    return QByteArray(AName) + QByteArray::number(AValue).rightJustified(8, '0') + "\r\n";
}

} // namespace

QByteArray CfHtmlBytes(const QByteArray &AFragment)
{
    const qint64 n = AFragment.size();
    QByteArray header = "Version:1.0\r\n";
    const qint64 headerLen = header.size() + Offset("StartHTML:", 0).size() + Offset("EndHTML:", 0).size()
                           + Offset("StartFragment:", 0).size() + Offset("EndFragment:", 0).size();
    // The header takes 13 + 20 + 18 + 24 + 22 = 97 bytes, so the document begins at offset 97.
    const qint64 startHtml = headerLen;
    const qint64 startFragment = startHtml + DocType.size() + Head.size();
    const qint64 endFragment = startFragment + n;
    const qint64 endHtml = endFragment + Tail.size();
    header += Offset("StartHTML:", startHtml);
    header += Offset("EndHTML:", endHtml);
    header += Offset("StartFragment:", startFragment);
    header += Offset("EndFragment:", endFragment);
    QByteArray out = header + DocType + Head + AFragment + Tail;
    out += '\0';
    return out;
}

void SaveHtmlBytesToFile(const QByteArray &AHtml, const QString &AFileName)
{
    // QSaveFile writes to a temporary file until commit(), so a failed open or a short write
    // leaves an existing file as it was.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(AHtml) != AHtml.size() || !file.commit())
        throw EbvxException(QStringLiteral("Не могу записать файл %1: %2").arg(AFileName, file.errorString()));
}
