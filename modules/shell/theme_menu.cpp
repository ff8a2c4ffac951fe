/*
 * Offers the widget styles of Qt in a menu that is built again at each opening, so the check mark
 * follows the style in force at that moment, and applies the chosen one to the whole application.
 */
#include "shell/theme_menu.h"

#include "ui/application.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>

void BuildThemeMenu(QMenu *Menu)
{
    QObject::connect(Menu, &QMenu::aboutToShow, Menu, Guarded([Menu] {
                         Menu->clear();
                         const QString current = QApplication::style() ? QApplication::style()->name() : QString();
                         for (const QString &key : QStyleFactory::keys()) {
                             QAction *item = Menu->addAction(key);
                             item->setCheckable(true);
                             // The comparison ignores case, so a style name that differs from its
                             // factory key in capitals alone still gets the mark.
                             item->setChecked(key.compare(current, Qt::CaseInsensitive) == 0);
                             QObject::connect(item, &QAction::triggered, Menu,
                                              Guarded([key](bool) { QApplication::setStyle(key); }));
                         }
                     }));
}
