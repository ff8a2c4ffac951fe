// The applications list's own commands: register, edit or remove an application. Every staff
// program of the suite is registered by the database's schema, so these are a developer's tools,
// offered only in debug mode; the security commands of the list are everybody's. The server
// writes the rows (bvx_admin.save_application, delete_application) after its own right check.
#include "main_window.h"

#include "data/admin_routines.h"

#include "base/message_sink.h"
#include "base/wait_cursor.h"
#include "ui/application.h"
#include "ui/data_module.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTreeWidget>
#include <QToolBar>

namespace {

// The name and remark of an application; false when cancelled.
bool AskApplication(QWidget *AOwner, bool ANew, TNamedRow &AApp)
{
    // The fields edit copies of the row: AApp is written only after OK, so a cancelled card leaves
    // the caller's row as it was. ANew changes nothing here but the window title.
    QDialog dlg(AOwner);
    dlg.setObjectName(QStringLiteral("dlgApplication"));
    dlg.setWindowTitle(ANew ? QStringLiteral("Новое приложение") : QStringLiteral("Приложение"));
    auto *form = new QFormLayout(&dlg);
    auto *edName = new QLineEdit(AApp.Name, &dlg);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(64);
    auto *edRemark = new QLineEdit(AApp.Remark, &dlg);
    edRemark->setObjectName(QStringLiteral("edRemark"));
    edRemark->setMaxLength(256);
    form->addRow(QStringLiteral("Наименование"), edName);
    form->addRow(QStringLiteral("Примечание"), edRemark);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    AApp.Name = edName->text().trimmed();
    AApp.Remark = edRemark->text();
    return true;
}

// Without a data module (DM is null) debug mode counts as off. The setup reads this once for the
// look of the actions, and the commands read it again when they run.
bool DebugMode() { return DM && DM->Debug() > 0; }

} // namespace

void TfrmMain::SetupAppActions(QToolBar *ATools)
{
    acAppNew = new QAction(QStringLiteral("Создать"), this);
    acAppEdit = new QAction(QStringLiteral("Изменить"), this);
    acAppDelete = new QAction(QStringLiteral("Удалить"), this);
    // The three actions go before the first action already on the toolbar. On an empty toolbar
    // value(0) gives null, and insertActions then appends them.
    ATools->insertActions(ATools->actions().value(0), {acAppNew, acAppEdit, acAppDelete});
    const bool debug = DebugMode();
    for (QAction *a : {acAppNew, acAppEdit, acAppDelete}) {
        a->setVisible(debug);
        a->setEnabled(debug);
    }
    connect(acAppNew, &QAction::triggered, this, Guarded([this](bool) { EditApplication(true); }));
    connect(acAppEdit, &QAction::triggered, this, Guarded([this](bool) { EditApplication(false); }));
    connect(acAppDelete, &QAction::triggered, this, Guarded([this](bool) { DeleteApplication(); }));
}

void TfrmMain::EditApplication(bool ANew)
{
    // The actions are hidden outside debug mode, but the method can be called without them, so it
    // tests the mode itself.
    if (!DebugMode())
        return;
    TNamedRow app;
    if (!ANew) {
        QTreeWidgetItem *i = lbApps->currentItem();
        if (!i)
            return;
        const qint64 id = i->data(0, Qt::UserRole).toLongLong();
        // The row is looked up again by id instead of being rebuilt from the list item, so the
        // card starts from what Applications returns now. If the id is no longer among them,
        // app.Id stays 0 and no card opens.
        for (const TNamedRow &a : TAdminRoutines::Applications(FDB))
            if (a.Id == id)
                app = a;
        if (app.Id == 0)
            return;
    }
    if (!AskApplication(this, ANew, app))
        return;
    // The id that SaveApplication returns finds the row again after RefreshApps has refilled the
    // list; for a new application it is not known before this call.
    const qint64 id = TAdminRoutines::SaveApplication(FDB, app);
    RefreshApps();
    for (int i = 0; i < lbApps->topLevelItemCount(); ++i)
        if (lbApps->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == id)
            lbApps->setCurrentItem(lbApps->topLevelItem(i));
}

void TfrmMain::DeleteApplication()
{
    if (!DebugMode())
        return;
    QTreeWidgetItem *i = lbApps->currentItem();
    if (!i)
        return;
    const qint64 id = i->data(0, Qt::UserRole).toLongLong();
    QString name;
    for (const TNamedRow &a : TAdminRoutines::Applications(FDB))
        if (a.Id == id)
            name = a.Name;
    if (MsgConfirm(this, QStringLiteral("Удалить приложение \"") + name + QStringLiteral("\"?"), MB_OKCANCEL) != IDOK)
        return;
    // The position is taken before the refresh, because the item pointer must not be used once the
    // list has been refilled.
    const int row = lbApps->indexOfTopLevelItem(i);
    {
        // The inner block ends the wait cursor as soon as the delete returns or throws.
        TWaitCursorGuard wait;
        TAdminRoutines::DeleteApplication(FDB, id);
    }
    RefreshApps();
    // The selection stays at the same position, or moves to the new last row. With five rows and
    // row 4 deleted, four remain and min(4, 3) selects row 3.
    if (lbApps->topLevelItemCount() > 0)
        lbApps->setCurrentItem(lbApps->topLevelItem(qMin(row, lbApps->topLevelItemCount() - 1)));
}
