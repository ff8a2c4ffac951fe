/*
 * The string overloads convert to UTF-8 and hand over to the byte overloads, and clipboard data is
 * decoded as UTF-8 again, so byte input has to be in that encoding.
 */
#include "ui/html_helper.h"

#include "base/html_clipboard.h"
#include "base/wait_cursor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextDocumentFragment>

QImage THtmlHelper::ImageForSource(const QList<QIcon> &AImages, const QString &ASrc, int ASize)
{
    bool ok = false;
    // "icon.png" fails the conversion and gives a null image, as do "-1" and an index equal to the
    // list's size.
    const int index = ASrc.trimmed().toInt(&ok);
    if (!ok || index < 0 || index >= AImages.size())
        return QImage();
    return AImages.at(index).pixmap(ASize, ASize).toImage();
}

void THtmlHelper::SaveToFile(const QString &AHtml, const QString &AFileName)
{
    SaveToFile(AHtml.toUtf8(), AFileName);
}

void THtmlHelper::SaveToFile(const QByteArray &AHtml, const QString &AFileName)
{
    TWaitCursorGuard wait;
    SaveHtmlBytesToFile(AHtml, AFileName);
}

QMimeData *THtmlHelper::MimeDataOf(const QByteArray &AHtml)
{
    // The caller owns the result; CopyToClipboard passes it to the clipboard, which takes
    // ownership.
    auto *data = new QMimeData;
    const QString html = QString::fromUtf8(AHtml);
    data->setHtml(html);
    data->setText(QTextDocumentFragment::fromHtml(html).toPlainText());
    return data;
}

void THtmlHelper::CopyToClipboard(const QString &AHtml)
{
    if (!AHtml.isEmpty())
        CopyToClipboard(AHtml.toUtf8());
}

void THtmlHelper::CopyToClipboard(const QByteArray &AHtml)
{
    if (AHtml.isEmpty())
        return;
    TWaitCursorGuard wait;
    QGuiApplication::clipboard()->setMimeData(MimeDataOf(AHtml));
}
