// What an account pays for and its removed links (see the header).
#include "accounts/account_links.h"

#include "accounts/data/account_ledger.h"

#include "base/bind_variables.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/record_viewer.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

// Shows what a balance account pays for as a plain table, and the account's removed service links
// as a read-only grid. In the table, the account category is the shared state: SetAccount turns it
// into column headings, Refresh passes it to the ledger query, and GetCaption words the title from
// it. SetAccount loads no rows, so Refresh has to follow it. The log frame gets its container on
// initialisation and filters it by the parent id at each refresh, after which the grid nodes are
// rebuilt from the records read.
TframeAccountLinks::TframeAccountLinks(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"frameAccountLinks"_qs);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    grdLinks = new QTableWidget(this);
    grdLinks->setObjectName(u"grdLinks"_qs);
    grdLinks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLinks->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLinks->verticalHeader()->hide();
    grdLinks->horizontalHeader()->setStretchLastSection(true);
    // The panel lists; it offers no actions of its own.
    grdLinks->setContextMenuPolicy(Qt::NoContextMenu);
    v->addWidget(grdLinks);
}

void TframeAccountLinks::SetAccount(qint64 AAccountID, const QString &AAccCat)
{
    FAccountID = AAccountID;
    // The id is already stored here, so moving between two accounts of one category keeps the
    // columns and needs just a Refresh to replace the rows.
    if (AAccCat == FAccCat)
        return;
    FAccCat = AAccCat;
    QStringList heads;
    if (FAccCat == u"D")
        heads = {u"Группа услуг"_qs, u"Класс услуг"_qs};
    else if (FAccCat == u"S")
        heads = {u"Услуга"_qs, u"Группа услуг"_qs, u"Приоритет"_qs};
    else if (FAccCat == u"W")
        heads = {u"Ресурс"_qs, u"Тип"_qs};
    // Clearing drops the old headings along with the cells. A category other than D, S or W leaves
    // the heading list empty, hence zero columns, which Refresh takes as nothing to show.
    grdLinks->clear();
    grdLinks->setRowCount(0);
    grdLinks->setColumnCount(int(heads.size()));
    grdLinks->setHorizontalHeaderLabels(heads);
}

void TframeAccountLinks::Refresh()
{
    // Emptied before the query, so a failing read cannot leave another account's links on screen.
    grdLinks->setRowCount(0);
    if (FAccountID <= 0 || grdLinks->columnCount() == 0)
        return;
    const QList<TAccountLedger::TLinkedObject> rows =
        TAccountLedger::LinkedObjects(CurrentDBConnection(), FAccountID, FAccCat);
    grdLinks->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const auto &o = rows[i];
        auto *name = new QTableWidgetItem(o.Name);
        name->setData(Qt::UserRole, o.Id);
        grdLinks->setItem(i, 0, name);
        grdLinks->setItem(i, 1, new QTableWidgetItem(o.Detail));
        // Column 2 exists for category S alone; D and W set up two columns.
        if (FAccCat == u"S") {
            auto *p = new QTableWidgetItem(QString::number(o.Priority));
            p->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdLinks->setItem(i, 2, p);
        }
    }
    grdLinks->resizeColumnsToContents();
}

QString TframeAccountLinks::GetCaption() const
{
    if (FAccCat == u"D")
        return u"Связанные группы услуг"_qs;
    if (FAccCat == u"S")
        return u"Связанные услуги"_qs;
    if (FAccCat == u"W")
        return u"Связанные ресурсы"_qs;
    return u"Связи"_qs;
}

TframeAccountsServicesLog::TframeAccountsServicesLog(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(u"frameAccountsServicesLog"_qs);
}

void TframeAccountsServicesLog::DoInit()
{
    // A container assigned earlier is kept. If the database does not know the log container
    // either, the frame stays without one and DoRefresh returns at once.
    if (!Container())
        if (TbuDataContainer *c = CurrentDatabase()->FindContainer(u"accounts_services_log"_qs))
            SetContainerAsClone(c, QString(), u"_card"_qs);
    TswDataFrameWrapper::DoInit();
    SetOptions(Options() | foReadOnly);
    AllowActions({acView, acRefresh}, true, false);
    SetDefaultAction(acView);
    acView->setText(u"Просмотреть"_qs);
    acView->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] {
            if (!CurrentRecord() || !Wrapper())
                return;
            TfrmViewRecordW w(qobject_cast<QWidget *>(parent()));
            w.Wrapper = Wrapper();
            w.ShowModal();
        });
    };
}

void TframeAccountsServicesLog::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    tbData->show();
}

void TframeAccountsServicesLog::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    try {
        // Refreshes repeat on the same container, so the variables of the last one go first. With
        // a parent id of 0 no variable is added and the condition stays empty.
        c->ClearBindVars();
        QString where;
        if (FParentId != 0) {
            c->BindVariables()->Add(u"log_account"_qs, QVariant(FParentId));
            where = c->FieldByName(u"account_id"_qs)->SQLName() + u" = :log_account"_qs;
        }
        c->SQLCheckUp(true, true, where);
    } catch (...) {
        // A failed read empties the container and rebuilds the nodes, so the grid does not keep
        // rows of the previous account; the exception then goes on to the caller.
        c->Clear();
        if (Wrapper() && Wrapper()->Records())
            Wrapper()->MakeNodes();
        throw;
    }
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    TswDataFrameWrapper::DoRefresh();
}
