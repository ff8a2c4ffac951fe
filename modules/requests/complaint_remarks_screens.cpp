// The remarks of an older complaint on screen (see older_complaints_screens.h).
#include "requests/older_complaints_screens.h"

#include "base/db_connection.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextCursor>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shows the remarks of one complaint as a list and lets the user add, change and delete them.
// Reload reads the rows for FComplaintID and keeps the id and whole text of a remark in its item's
// user data, where the edit and delete commands pick them up. The commands check Allow themselves,
// write to the database and call Reload afterwards. UpdateActions has to follow a change of rows
// or selection, since it decides which buttons are enabled.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// Columns in the order of the header labels. The user role of rcDt carries the remark's id, that
// of rcRemark its whole text.
enum TRemarkColumn { rcDt, rcOwner, rcRemark, rcCount };

} // namespace

TframeComplaintRemarks::TframeComplaintRemarks(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(u"frameComplaintRemarks"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acNew = tbData->addAction(u"Добавить"_qs, this, [this] { GuardedCall([this] { acNewExecute(); }); });
    acEdit = tbData->addAction(u"Изменить"_qs, this, [this] { GuardedCall([this] { acEditExecute(); }); });
    acDelete = tbData->addAction(u"Удалить"_qs, this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    acRefresh = tbData->addAction(u"Обновить"_qs, this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);
    tvList = new QTreeWidget(this);
    tvList->setObjectName(u"tvRemarks"_qs);
    tvList->setColumnCount(rcCount);
    tvList->setHeaderLabels({u"Дата/время"_qs, u"Сотрудник"_qs, u"Примечание"_qs});
    tvList->setRootIsDecorated(false);
    tvList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Remarks are shown whole: a row grows with its text.
    tvList->setWordWrap(true);
    tvList->setUniformRowHeights(false);
    tvList->header()->setStretchLastSection(true);
    layout->addWidget(tvList, 1);
    connect(tvList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // Activating a row bypasses the button, so the action's enabled state is asked here to keep
    // both ways under the same rule.
    connect(tvList, &QTreeWidget::itemActivated, this, [this] {
        GuardedCall([this] {
            if (acEdit->isEnabled())
                acEditExecute();
        });
    });
    UpdateActions();
}

// Without a complaint everything is refused, viewing included. A read-only frame refuses every
// verb but avView before the permissions are asked.
bool TframeComplaintRemarks::Allow(TAllowVerb Verb)
{
    if (ReadOnly() && Verb != avView)
        return false;
    return FComplaintID > 0 && TbvxPermissions::Allow(u"complaint_remarks"_qs, Verb, QString(), true);
}

void TframeComplaintRemarks::DoLoadData()
{
    TswDataFrame::DoLoadData();
    Reload();
}

void TframeComplaintRemarks::Reload()
{
    // Clearing and refilling could report selection changes for a half-built list, so the signals
    // stay off until the rows are in.
    QSignalBlocker block(tvList);
    // The current remark is remembered by id because clear() deletes the items; 0 means there was
    // none.
    const qint64 keep = tvList->currentItem() ? tvList->currentItem()->data(rcDt, Qt::UserRole).toLongLong() : 0;
    tvList->clear();
    for (const TComplaintRemark &r : TOlderComplaints::Remarks(DB(), FComplaintID)) {
        auto *i = new QTreeWidgetItem(tvList);
        i->setData(rcDt, Qt::UserRole, r.Id);
        i->setText(rcDt, QLocale().toString(r.Dt, u"dd.MM.yyyy HH:mm:ss"_qs));
        i->setText(rcOwner, r.OwnerName);
        i->setText(rcRemark, r.Remark);
        i->setData(rcRemark, Qt::UserRole, r.Remark);
        if (r.Id == keep)
            tvList->setCurrentItem(i);
    }
    tvList->resizeColumnToContents(rcDt);
    tvList->resizeColumnToContents(rcOwner);
    // The blocked signals never reached UpdateActions, so it is called by hand once the list is
    // complete.
    block.unblock();
    UpdateActions();
}

void TframeComplaintRemarks::UpdateActions()
{
    const bool any = !tvList->selectedItems().isEmpty();
    acNew->setEnabled(Allow(avNew));
    // Current and selected are separate in Qt: a current row with nothing selected can still be
    // edited, while two selected rows switch editing off. Deleting goes by the selection alone.
    acEdit->setEnabled(tvList->currentItem() && tvList->selectedItems().size() <= 1 && Allow(avEdit));
    // Several at once may go.
    acDelete->setEnabled(any && Allow(avDelete));
}

// Gives a reference to one static function, so that another can be put in its place for both
// adding and editing. It takes the starting text, writes the result back and returns true on OK;
// on Cancel the text stays as it was.
std::function<bool(QWidget *, QString &)> &TframeComplaintRemarks::EditRemarkText()
{
    static std::function<bool(QWidget *, QString &)> f = [](QWidget *P, QString &Text) {
        QDialog d(P);
        d.setWindowTitle(u"Примечание"_qs);
        auto *l = new QVBoxLayout(&d);
        auto *prompt = new QHBoxLayout;
        auto *icon = new QLabel(&d);
        icon->setPixmap(d.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
        prompt->addWidget(icon);
        prompt->addWidget(new QLabel(u"Примечание"_qs, &d), 1);
        l->addLayout(prompt);
        auto *memo = new QPlainTextEdit(&d);
        memo->setPlainText(Text);
        memo->moveCursor(QTextCursor::End);
        // At most as long as the column takes.
        QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] {
            const QString t = memo->toPlainText();
            if (t.size() > kComplaintRemarkMaxLength) {
                // setPlainText emits textChanged again, so without the blocker this handler would
                // re-enter itself. It also resets the cursor, hence the move to the end.
                QSignalBlocker b(memo);
                memo->setPlainText(t.left(kComplaintRemarkMaxLength));
                memo->moveCursor(QTextCursor::End);
            }
        });
        l->addWidget(memo);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        l->addWidget(buttons);
        d.resize(480, 260);
        if (d.exec() != QDialog::Accepted)
            return false;
        Text = memo->toPlainText();
        return true;
    };
    return f;
}

// The text is cut again on saving, since a replaced EditRemarkText need not keep the limit.
void TframeComplaintRemarks::acNewExecute()
{
    if (!Allow(avNew))
        return;
    QString text;
    if (!EditRemarkText()(this, text))
        return;
    // A blank text adds nothing and says nothing.
    if (TOlderComplaints::AddRemark(DB(), FComplaintID, text.left(kComplaintRemarkMaxLength)))
        Reload();
}

void TframeComplaintRemarks::acEditExecute()
{
    QTreeWidgetItem *item = tvList->currentItem();
    if (!item || !Allow(avEdit))
        return;
    QString text = item->data(rcRemark, Qt::UserRole).toString();
    if (!EditRemarkText()(this, text))
        return;
    TOlderComplaints::UpdateRemark(DB(), item->data(rcDt, Qt::UserRole).toLongLong(),
                                   text.left(kComplaintRemarkMaxLength));
    Reload();
}

void TframeComplaintRemarks::acDeleteExecute()
{
    if (!Allow(avDelete))
        return;
    QList<qint64> ids;
    for (const QTreeWidgetItem *i : tvList->selectedItems())
        ids << i->data(rcDt, Qt::UserRole).toLongLong();
    if (ids.isEmpty())
        return;
    if (ConfirmationDlg(this, u"Вы действительно хотите удалить %1?"_qs.arg(u"выделенные записи"_qs),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    int n = 0;
    try {
        n = TOlderComplaints::DeleteRemarks(DB(), ids);
    } catch (...) {
        // After a failure the list is read again to show what the database holds now, then the
        // error goes on to the caller.
        Reload();
        throw;
    }
    Reload();
    // The word stays "строк" whatever the count, as the operators know the message.
    InformationDlg(this, u"Удалено %1 %2."_qs.arg(n).arg(u"строк"_qs), {bvx_mbOK});
}

