// The cashier's accounts tab: its saved state, the links of its account, the moves to an account, its
// view and payment commands, and the account chooser over it (see accounts_tab.h).
#include "accounts_tab.h"

#include "claim_commands.h"
#include "data/finance_queries.h"
#include "parameters/extra_columns.h"
#include "parameters/custom_params.h"
#include "ui/actions.h"
#include "payments/claim_editor.h"
#include "payments/data/claims.h"
#include "payments/data/payment_routines.h"
#include "payments/payment_dialogs.h"
#include "payments/reg_payment.h"
#include "accounts/client_accounts.h"
#include "clientcard/all_clients.h"
#include "accounts/data/account_ledger.h"
#include "list_helpers.h"
#include "ui/message_dialog.h"
#include "ui/auto_edit.h"
#include "accounts/oper_journal.h"
#include "accounts/system_alarms.h"
#include "accounts/account_links.h"
#include "containers/search_masks.h"
#include "ui/period_selector.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "data/finance_queries.h"
#include "base/global_config.h"
#include "session/session.h"

#include "base/decimal_text.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolBar>
#include <QFont>
#include <QTimer>

#include <climits>
#include <utility>
#include <QVBoxLayout>

#include "payments/data/payment_files.h"

namespace {
// The users' saved settings of the tab live under this section.
const QString kSection = QStringLiteral("TframeClientAccounts2");
}

// Each setting is read from the section that SaveState writes, under the same keys. A missing
// setting falls back to the default given here, so on a first run both panels are on.
void TframeFinanceAccounts::LoadState()
{
    FCreatePeriod->LoadState(kSection, QStringLiteral("create_period"));
    if (FChildFields)
        FChildFields->LoadState(kSection);
    tbxFilter->setChecked(GlobalReadBoolean(kSection, QStringLiteral("dckPnlFilter"), true));
    tbxLinks->setChecked(GlobalReadBoolean(kSection, QStringLiteral("dckPnlLinks"), true));
    // The stored index is checked against the combo's present item count. With three items, a
    // stored 3 or -1 is ignored and the current choice stays.
    const int by = GlobalReadInteger(kSection, QStringLiteral("cmbPeriodBy"), 0);
    if (by >= 0 && by < cmbPeriodBy->count())
        cmbPeriodBy->setCurrentIndex(by);
    // The reporting period as it was left; a setting of the former check box and two days reads
    // as those days, or as the whole journal when it was off.
    if (TGlobalConfig *g = GlobalConfig()) {
        // The change handler is taken off while the period is restored, so setting it does not
        // trigger the handler's work halfway through loading; it is put back below.
        const auto change = std::exchange(FBalancePeriod->OnChange, nullptr);
        // INT_MIN as the default marks an absent key. Any other value means the period was stored
        // in the present form, which the selector reads by itself.
        if (g->ReadInteger(kSection, QStringLiteral("balance_period."), INT_MIN) != INT_MIN) {
            FBalancePeriod->LoadState(kSection, QStringLiteral("balance_period"));
        } else if (!g->ReadBoolean(kSection, QStringLiteral("balance_period.on"), true)) {
            FBalancePeriod->SetPeriod(pdAll);
        } else {
            // Both days must be present and in order; the same day twice is accepted as a one-day
            // period. Otherwise the selector keeps the period it already had. Times are cut to the
            // start of the day.
            const QVariant from = g->ReadDateTimeV(kSection, QStringLiteral("balance_period.from"));
            const QVariant to = g->ReadDateTimeV(kSection, QStringLiteral("balance_period.to"));
            if (!from.isNull() && !to.isNull() && from.toDateTime().date() <= to.toDateTime().date())
                FBalancePeriod->SetPeriod(QVariant(from.toDateTime().date().startOfDay()), QVariant(to.toDateTime().date().startOfDay()));
        }
        FBalancePeriod->OnChange = change;
    }
    // Only the first character counts, so a stored "Sxx" would give the kind "S". An empty setting
    // leaves the current kind as it is. This precedes the building of the menu, so the kind is
    // already restored by then.
    const QString cat = GlobalReadString(kSection, QStringLiteral("acc_cat"), QString());
    if (!cat.isEmpty())
        FCurrentAccCat = cat.left(1);
    try {
        BuildCategoryMenu();
    } catch (const std::exception &) {
        // Without the kinds the menu offers "( все )" alone.
    }
}

void TframeFinanceAccounts::SaveState()
{
    // Without a global configuration nothing is saved, not even the state of the period selector
    // and the extra columns.
    TGlobalConfig *g = GlobalConfig();
    if (!g)
        return;
    FCreatePeriod->SaveState(kSection, QStringLiteral("create_period"));
    if (FChildFields)
        FChildFields->SaveState(kSection);
    g->WriteInteger(kSection, QStringLiteral("cmbPeriodBy"), cmbPeriodBy->currentIndex());
    FBalancePeriod->SaveState(kSection, QStringLiteral("balance_period"));
    g->WriteString(kSection, QStringLiteral("acc_cat"), FCurrentAccCat);
    g->WriteBoolean(kSection, QStringLiteral("dckPnlFilter"), tbxFilter->isChecked());
    g->WriteBoolean(kSection, QStringLiteral("dckPnlLinks"), tbxLinks->isChecked());
}

// A hidden panel is not refreshed, so this has to be called again when the panel is shown. Without
// a current row the panel receives account 0 and an empty kind instead of keeping the previous
// account.
void TframeFinanceAccounts::UpdateLinks()
{
    if (FMode != amDefault)
        return;
    if (!frameAccountLinks || !tbxLinks->isChecked())
        return;
    // A failure is shown to the user and goes no further, so moving through the list still works;
    // the title is set in either case.
    try {
        frameAccountLinks->SetAccount(CurrentAccountId(), CurrentCategory());
        frameAccountLinks->Refresh();
    } catch (const std::exception &E) {
        ErrorDlg(this, poslists::ErrorText(E), {bvx_mbOK});
    }
    dckPnlLinks->setTitle(frameAccountLinks->GetCaption());
}

// The account id is kept in the Qt::UserRole data of the name cell. A cell without that data reads
// as 0, so callers should look only for positive ids.
int TframeFinanceAccounts::RowOf(qint64 AAccountId) const
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, colName) && grid->item(r, colName)->data(Qt::UserRole).toLongLong() == AAccountId)
            return r;
    return -1;
}

// The row is updated in place only if it is in the grid and the query still returns the account;
// otherwise the whole list is reloaded, which may lose the current row.
void TframeFinanceAccounts::ReReadAccount(qint64 AAccountId)
{
    const int row = RowOf(AAccountId);
    const auto rows = TPaymentRoutines::ClientAccounts(FDB, FClientId, true, PeriodFrom(), PeriodTo(), AAccountId);
    if (row < 0 || rows.isEmpty()) {
        Refresh();
        return;
    }
    // FillRow takes an untyped pointer, so the compiler does not check that it points to a row
    // returned by ClientAccounts.
    FillRow(row, &rows.first());
}

// Returns 0 when there is no current row or its name cell is missing; the commands treat that as
// "no account".
qint64 TframeFinanceAccounts::CurrentAccountId() const
{
    const int r = grid->currentRow();
    return r >= 0 && grid->item(r, colName) ? grid->item(r, colName)->data(Qt::UserRole).toLongLong() : 0;
}

bool TframeFinanceAccounts::SelectAccount(qint64 AAccountId)
{
    const int r = AAccountId > 0 ? RowOf(AAccountId) : -1;
    if (r < 0)
        return false;
    // CurrentAccountId goes by the current cell, not by the selection, so both are set.
    grid->selectRow(r);
    grid->setCurrentCell(r, colName);
    return true;
}

bool TframeFinanceAccounts::GoToAccount(qint64 AAccountId)
{
    if (SelectAccount(AAccountId))
        return true;
    if (AAccountId <= 0 || FClientId <= 0)
        return false;
    // The query is limited to the current client, so an account of another client gives no rows
    // and the grid stays unchanged.
    const auto rows = TPaymentRoutines::ClientAccounts(FDB, FClientId, true, PeriodFrom(), PeriodTo(), AAccountId);
    if (rows.isEmpty())
        return false;
    // The row is appended: with five rows loaded it gets index 5 and the count becomes 6.
    const int row = grid->rowCount();
    grid->setRowCount(row + 1);
    FillRow(row, &rows.first());
    return SelectAccount(AAccountId);
}

void TframeFinanceAccounts::acViewExecute()
{
    const qint64 id = CurrentAccountId();
    if (id <= 0 || !FContainer)
        return;
    TbuRecord r = nullptr;
    // Read again: the window shows the account as it is now, not as the list was loaded.
    if (!FContainer->SQLFindRecord(QVariant(id), r, true) || !r) {
        QApplication::beep();
        return;
    }
    // ShowView must be set, because calling an empty std::function throws std::bad_function_call.
    ShowView(FContainer.get(), r);
}

QString TframeFinanceAccounts::Cell(qint64 AAccountId, int AColumn) const
{
    const int r = RowOf(AAccountId);
    return r >= 0 && grid->item(r, AColumn) ? grid->item(r, AColumn)->text() : QString();
}

void TframeFinanceAccounts::acRegPaymentExecute()
{
    // The id is taken before the dialog opens, so the paid account is the one read again, whatever
    // row is current afterwards.
    const qint64 id = CurrentAccountId();
    if (id <= 0)
        return;
    if (ShowPayment(id)) {
        ReReadAccount(id);
        // ReReadAccount may have reloaded the whole list, so the account is selected again.
        SelectAccount(id);
        if (OnPaid)
            OnPaid();
    }
}

qint64 ShowAccountChooser(QWidget *AParent, TframeFinanceAccounts *AChooser, const QString &ACaption)
{
    QDialog d(AParent);
    d.setObjectName(QStringLiteral("frmSelectAccount"));
    d.setWindowTitle(ACaption);
    auto *v = new QVBoxLayout(&d);
    // The chooser is only borrowed: its parent is remembered here and restored before the dialog
    // is destroyed.
    QWidget *former = AChooser->parentWidget();
    AChooser->setParent(&d);
    v->addWidget(AChooser, 1);
    // QWidget::setParent hides the widget, so it must be shown explicitly.
    AChooser->show();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    v->addWidget(buttons);
    // Only an account row chooses (not a client's heading).
    const auto update = [AChooser, ok] { ok->setEnabled(AChooser->CurrentAccountId() > 0); };
    // The dialog is the context of these connections, so they end with it while the grid lives on;
    // otherwise a later selection change would use the deleted OK button.
    QObject::connect(AChooser->grid, &QTableWidget::itemSelectionChanged, &d, update);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&d, AChooser] {
        if (AChooser->CurrentAccountId() > 0)
            d.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    QObject::connect(AChooser->grid, &QTableWidget::cellDoubleClicked, &d, [&d, AChooser] {
        if (AChooser->CurrentAccountId() > 0)
            d.accept();
    });
    // No signal comes for a row that was current beforehand, so the button's first state is set by
    // hand.
    update();
    d.resize(820, 440);
    const bool chosen = d.exec() == QDialog::Accepted;
    const qint64 id = chosen ? AChooser->CurrentAccountId() : 0;
    // The frame goes back to its owner, which frees it.
    AChooser->hide();
    // Without this the dialog's destructor would delete the chooser as its child, and the caller
    // would be left with a dangling pointer.
    AChooser->setParent(former);
    return id;
}
