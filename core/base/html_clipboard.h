#pragma once
// HTML as other programs take it: the CF_HTML form (a header with byte offsets, the fragment
// wrapped in a small document, a closing zero byte) for peers that read it, and saving HTML to a
// file as its UTF-8 bytes.

#include <QByteArray>
#include <QString>

// The CF_HTML bytes of a UTF-8 fragment, with the terminating zero byte.
QByteArray CfHtmlBytes(const QByteArray &AFragment);
// Writes the bytes without a byte-order mark, replacing an existing file; raises on failure.
void SaveHtmlBytesToFile(const QByteArray &AHtml, const QString &AFileName);
