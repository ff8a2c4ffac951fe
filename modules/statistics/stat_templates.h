#pragma once
// The search templates of a statistics page on screen: the page's menu of templates, and saving and
// reading one with the messages a page shows.

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// Fills AMenu with AAdd and the page's templates (at most 20, newest change first). A chosen item
// hands APick the template's id only: it is looked up again then, so one deleted meanwhile is missed.
void FillStatTemplatesMenu(QMenu *AMenu, QAction *AAdd, const QString &AFrameId, const std::function<void(qint64)> &APick);
// Saves a page's parameters under AName; the template's id, or 0 after a message.
qint64 SaveStatTemplate(QWidget *AParent, const QString &AFrameId, const QString &AName, const QString &ARemark,
                        const QString &AParams);
// The parameters of a template; empty after a message when it is gone or could not be read.
QString StatTemplateParams(QWidget *AParent, qint64 ATemplateId);
