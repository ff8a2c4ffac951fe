#pragma once
// Services of the windows that show program-built HTML: icons of the program's image list for
// image sources that are numbers, saving HTML to a file, and copying HTML to the clipboard as
// text/html with a plain-text alternative.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QIcon>
#include <QString>

class QMimeData;

class THtmlHelper
{
public:
    THtmlHelper() = delete;

    // The image of AImages[SRC] when SRC is a number within the list, else a null image (the
    // viewer then resolves the source its own way).
    static QImage ImageForSource(const QList<QIcon> &AImages, const QString &ASrc, int ASize = 16);
    static void SaveToFile(const QString &AHtml, const QString &AFileName);
    static void SaveToFile(const QByteArray &AHtml, const QString &AFileName);
    // Nothing happens for an empty text.
    static void CopyToClipboard(const QString &AHtml);
    static void CopyToClipboard(const QByteArray &AHtml);
    // What CopyToClipboard puts there.
    static QMimeData *MimeDataOf(const QByteArray &AHtml);
};
