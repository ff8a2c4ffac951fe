#pragma once
// What the contents pages of the package manager share among their files: the grid, toolbar and
// date helpers, the hooks' questions and messages, and the unit of a change with its re-billing.

#include "packages/tar_pack_contents.h"

#include <QDate>
#include <QList>
#include <QString>
#include <Qt>

#include <exception>
#include <functional>

class QAction;
class QDateEdit;
class QDialog;
class QObject;
class QToolBar;
class QTreeWidget;
class QWidget;
class TbuDBConnection;

namespace TarPackUi {

// The row's id in the first column of a grid.
inline constexpr int kIdRole = Qt::UserRole + 1;

QString ErrorText(const std::exception &E);
// A date box whose lowest date stands for none.
QDateEdit *NullableDate(QWidget *Parent, const char *Name);
QDate DateOf(const QDateEdit *E);
void SetDate(QDateEdit *E, const QDate &D);
QTreeWidget *MakeGrid(QWidget *Parent, const QStringList &Headers, bool Multi);
QToolBar *MakeToolbar(QWidget *Parent);
QAction *AddAction(QWidget *Owner, QToolBar *Tb, QTreeWidget *Grid, const QString &Caption, const char *Name,
                   const std::function<void()> &Run);
// The grid's one row asking for a package.
void ShowHint(QTreeWidget *Grid);
void Fit(QTreeWidget *Grid);
TbuDBConnection *DB();
// Through the hooks when they are set, else in message boxes.
bool Ask(TTarPackContentHooks *H, QWidget *W, const QString &Text);
void Tell(TTarPackContentHooks *H, QWidget *W, const QString &Text, int Kind); // 0 info, 1 warning, 2 error
int Show(TTarPackContentHooks *H, QDialog *D);
// A change of package plans or members as one unit: AWrite (true when it wrote something), then,
// before the commit, the re-billing check of each package of ARebill (when the program has one),
// so that the check sees the change; a check that was not done takes the change back. False with
// AError when the change did not stay.
bool ChangeInUnit(QObject *AOwner, const QList<qint64> &ARebill, const std::function<bool()> &AWrite, QString &AError);

} // namespace TarPackUi
