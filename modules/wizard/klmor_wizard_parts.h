// What the Kelmor wizards' files share: the date format, the free-resource picker and the run of
// a wizard. Internal to the module.
#pragma once

#include "wizard/klmor_wizard.h"

#include "clientcard/client_list_frame.h"
#include "clientcard/contact_person.h"
#include "reports/report_module.h"
#include "wizard/data/orvtl_wizard_routines.h"
#include "wizard/wizard_parts.h"

#include "addresses/address.h"
#include "base/db_connection.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/address_dialog.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/field_marks.h"
#include "ui/input_checks.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace klmorwizard {

using wizardparts::Make;

// Being inline, this is one shared object for every file that includes the header.
inline const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
inline const QString kNoPrint = QStringLiteral("(не печатать)");

// The default picker: the free resources of the type in a list.
inline bool PickFromList(QWidget *AOwner, const QString &, const QString &AWireType, qint64 AClientId, qint64 &AWireId,
                  QString &AWireName)
{
    // Without an open connection the picker reports no choice and leaves both out parameters as
    // they were.
    TbuDatabase *db = CurrentDatabase();
    if (!db || !db->DBConnection())
        return false;
    const QList<TWizardChoice> wires = TKlmorWizardRoutines::FreeWires(db->DBConnection(), AWireType, AClientId);
    QDialog d(AOwner);
    d.setObjectName(u"dlgFreeResource"_qs);
    d.setWindowTitle(QStringLiteral("Выберите свободный ресурс"));
    auto *v = new QVBoxLayout(&d);
    auto *list = Make<QListWidget>(&d, "lstFreeResources");
    // Each row shows the name and carries the key in Qt::UserRole, so the choice is read back by
    // key and not by its text. The list owns its items, and the dialog on the stack takes all its
    // widgets with it.
    for (const TWizardChoice &w : wires) {
        auto *item = new QListWidgetItem(w.Name, list);
        item->setData(Qt::UserRole, w.Key);
        // AWireId is an input as well: the resource already held by the caller is preselected when
        // it is among the free ones.
        if (w.Key.toLongLong() == AWireId)
            list->setCurrentItem(item);
    }
    v->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
    v->addWidget(buttons);
    // An empty list has no current item, so pressing OK on it counts as no choice, just like
    // Cancel.
    if (d.exec() != QDialog::Accepted || !list->currentItem())
        return false;
    // Id and name are written together and only after acceptance, so the caller never sees one
    // without the other.
    AWireId = list->currentItem()->data(Qt::UserRole).toLongLong();
    AWireName = list->currentItem()->text();
    return true;
}

// Builds the pages once the derived class can answer for page 1.
template <class W> std::unique_ptr<W> Run(QWidget *AOwner, qint64 AClientId)
{
    // W has to offer Preload, ShowModal and ContractId. The wizard is returned still alive after
    // the dialog closes, so that the caller can read its results; it is destroyed with the
    // returned pointer.
    auto w = std::make_unique<W>(AOwner);
    w->Preload(AClientId);
    w->ShowModal();
    // No service group is made here: the main window goes to the contract.
    if (const auto &go = TfrmClientWizardKlmorBase::GoTo(); go && w->ContractId() > 0)
        go(w->ContractId());
    return w;
}

} // namespace klmorwizard
