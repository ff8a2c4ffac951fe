// The claims tab and the list of all claims (see the header).
#include "payments/claim_tab.h"

#include "payments/claim_editor.h"
#include "payments/claim_send.h"
#include "payments/reg_payment.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/session.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "ui/ui_texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Keeps the list of one client's claims with a history panel under it, and the dialog that records
// a client's reply. UpdateClient and the period selector lead to Refresh, which reads rows into
// FRows, redraws the grid through ShowRows and then fills the panel through LoadHistory. Grid rows
// and FRows share their indexes, so a claim's id is found by row number. Work that may have
// changed claims ends in another Refresh. Exceptions from reads and writes made through TClaims
// end in ShowPaymentError.
QString Dt(const QDateTime &A) { return A.isValid() ? A.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString(); }
QString Day(const QDateTime &A) { return A.isValid() ? A.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

// The item has no owner until setItem hands it to a grid, which then deletes it. AlignVCenter is
// named too because setTextAlignment replaces the whole alignment.
QTableWidgetItem *Cell(const QString &AText, bool ARight = false)
{
    auto *it = new QTableWidgetItem(AText);
    if (ARight)
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
}

// The order of AHeaders must match the column numbers used where the rows are filled. Editing is
// off because the cells only mirror loaded records.
void SetupGrid(QTableWidget *AGrid, const QStringList &AHeaders)
{
    AGrid->setColumnCount(int(AHeaders.size()));
    AGrid->setHorizontalHeaderLabels(AHeaders);
    AGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    AGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AGrid->verticalHeader()->hide();
    AGrid->horizontalHeader()->setStretchLastSection(true);
}

} // namespace

TframeClientClaims::TframeClientClaims(QWidget *Parent, TbuDBConnection *ADB) : QWidget(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameClientClaims"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    tbPeriod = new QToolBar(this);
    tbPeriod->setObjectName(QStringLiteral("tbPeriod"));
    tbPeriod->addWidget(new QLabel(QStringLiteral("Даты обращений "), tbPeriod));
    FPeriod = new TswTBPeriod(tbPeriod);
    FPeriod->SetCanSelectAll(true);
    FPeriod->SetDateKind(dkDate);
    // The whole range is set before LoadState, so that it cannot overwrite a restored period.
    FPeriod->SetPeriod(pdAll);
    FPeriod->LoadState(objectName(), QStringLiteral("period"));
    top->addWidget(tbPeriod);
    top->addStretch(1);
    btnNew = new QPushButton(QStringLiteral("Создать..."), this);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnEdit = new QPushButton(QStringLiteral("Изменить..."), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnDelete = new QPushButton(QStringLiteral("Удалить"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnSend = new QPushButton(QStringLiteral("Отослать по почте..."), this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnReply = new QPushButton(QStringLiteral("Ответить на обращение"), this);
    btnReply->setObjectName(QStringLiteral("btnReply"));
    btnReply->setToolTip(QStringLiteral("Ответить на обращение"));
    btnHistory = new QPushButton(QStringLiteral("История по обращению"), this);
    btnHistory->setObjectName(QStringLiteral("btnHistory"));
    btnHistory->setCheckable(true);
    btnHistory->setChecked(true);
    for (QPushButton *b : {btnNew, btnEdit, btnDelete, btnSend, btnReply, btnHistory})
        top->addWidget(b);
    v->addLayout(top);

    auto *split = new QSplitter(Qt::Vertical, this);
    grid = new QTableWidget(split);
    grid->setObjectName(QStringLiteral("grid"));
    SetupGrid(grid, {QStringLiteral("~"), QStringLiteral("№"), QStringLiteral("Дата обращения"), QStringLiteral("Тип обращения"),
                     QStringLiteral("Сумма задолженности"), QStringLiteral("Валюта"), QStringLiteral("Договоры"),
                     QStringLiteral("Отослано"), QStringLiteral("Ответ"), QStringLiteral("Текст обращения")});
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dckPnlHistory = new QWidget(split);
    dckPnlHistory->setObjectName(QStringLiteral("dckPnlHistory"));
    auto *hv = new QVBoxLayout(dckPnlHistory);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->addWidget(new QLabel(QStringLiteral("История по обращению"), dckPnlHistory));
    gridHistory = new QTableWidget(dckPnlHistory);
    gridHistory->setObjectName(QStringLiteral("gridHistory"));
    gridHistory->setToolTip(QStringLiteral("История обращений к клиенту"));
    SetupGrid(gridHistory, {QStringLiteral("Дата/время действия"), QStringLiteral("Тип действия"), QStringLiteral("Адрес"),
                            QStringLiteral("Дата/время заведения ответа"), QStringLiteral("Пользователь, заведший ответ"),
                            QStringLiteral("Текст ответа")});
    hv->addWidget(gridHistory);
    split->addWidget(grid);
    split->addWidget(dckPnlHistory);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    v->addWidget(split, 1);

    connect(btnNew, &QPushButton::clicked, this, [this] { NewClaim(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditClaim(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { EditClaim(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClaim(); });
    connect(btnSend, &QPushButton::clicked, this, [this] { SendSelected(); });
    connect(btnReply, &QPushButton::clicked, this, [this] { Reply(); });
    connect(btnHistory, &QPushButton::toggled, this, [this](bool AOn) { SetHistoryVisible(AOn); });
    connect(gridHistory, &QTableWidget::cellDoubleClicked, this, [this](int ARow) { ReplyOnHistoryRow(ARow); });
    // Refresh moves the current cell itself and reads the history once at its end, so the flag
    // spares a second read. The buttons are updated in either case.
    connect(grid, &QTableWidget::currentCellChanged, this, [this] {
        if (!FRefreshing)
            LoadHistory();
        UpdateActions();
    });
    // Set after LoadState, so restoring the stored period does not start a read while the frame is
    // still being built.
    FPeriod->OnChange = [this](TswTBPeriod *) { Refresh(); };
    setEnabled(false);
    UpdateActions();
}

// The child widgets are deleted only after this body, so the selector can still be asked. Both
// arguments must equal those given to LoadState.
TframeClientClaims::~TframeClientClaims()
{
    if (FPeriod)
        FPeriod->SaveState(objectName(), QStringLiteral("period"));
}

// A connection given to the constructor wins; without one the current connection is asked for at
// every call and not kept.
TbuDBConnection *TframeClientClaims::DB() const { return FDB ? FDB : CurrentDBConnection(); }

void TframeClientClaims::UpdateClient(qint64 AClientId)
{
    // The list is read again only for another client.
    if (AClientId == FClientId)
        return;
    FClientId = AClientId;
    setEnabled(AClientId > 0);
    Refresh();
}

// Row i of the grid shows FRows[i], and the other methods rely on that match. Callers must select
// a claim and call LoadHistory and UpdateActions afterwards.
void TframeClientClaims::ShowRows()
{
    // Lowering the row count can move the current cell, and currentCellChanged would then read the
    // history for a half-filled grid. Only the widget's own signals are held back; the model still
    // tells the view to repaint.
    const QSignalBlocker b(grid);
    grid->setRowCount(int(FRows.size()));
    for (int i = 0; i < FRows.size(); ++i) {
        const TClaimListRow &r = FRows[i];
        auto *state = Cell(r.State == 1 ? QStringLiteral("✉") : QString());
        state->setToolTip(TClaims::StateName(r.State));
        state->setData(Qt::UserRole, r.ClaimId);
        grid->setItem(i, 0, state);
        grid->setItem(i, 1, Cell(QString::number(r.OrderNum), true));
        grid->setItem(i, 2, Cell(Day(r.ClaimDate)));
        grid->setItem(i, 3, Cell(r.ClaimType));
        grid->setItem(i, 4, Cell(r.ClaimSum, true));
        grid->setItem(i, 5, Cell(r.Currency));
        grid->setItem(i, 6, Cell(r.ContractNames));
        grid->setItem(i, 7, Cell(Dt(r.LastSend)));
        grid->setItem(i, 8, Cell(r.LastReply));
        grid->setItem(i, 9, Cell(r.Text));
    }
    grid->resizeColumnsToContents();
    grid->setColumnWidth(9, 300);
}

// Tries to keep the current claim. If it is no longer listed, for instance because the period
// shrank, the first row becomes current. After a failed read the list is empty, since FRows was
// cleared beforehand.
void TframeClientClaims::Refresh()
{
    const qint64 keep = CurrentClaimId();
    FRefreshing = true;
    FRows.clear();
    if (FClientId > 0) {
        try {
            QVariant from, to;
            FPeriod->GetPeriod(from, to);
            FRows = TClaims::ClientClaims(DB(), FClientId, from.isNull() ? QDate() : from.toDateTime().date(),
                                          to.isNull() ? QDate() : to.toDateTime().date());
        } catch (const std::exception &e) {
            ShowPaymentError(this, FDB, e);
        }
    }
    ShowRows();
    if (!SelectClaim(keep) && grid->rowCount() > 0)
        grid->setCurrentCell(0, 1);
    FRefreshing = false;
    LoadHistory();
    UpdateActions();
}

// FRows can be shorter than the grid for a moment, since Refresh clears it before ShowRows adjusts
// the rows. With five grid rows and FRows empty, row 3 gives 0 instead of an access past the end.
// Callers treat 0 as no claim.
qint64 TframeClientClaims::CurrentClaimId() const
{
    const int r = grid->currentRow();
    return r >= 0 && r < FRows.size() ? FRows[r].ClaimId : 0;
}

// selectedRows yields one index per fully selected row, so a claim comes once however many of its
// cells are marked. With nothing selected the current claim stands in.
QList<qint64> TframeClientClaims::SelectedClaimIds() const
{
    QList<qint64> ids;
    for (const QModelIndex &i : grid->selectionModel()->selectedRows())
        if (i.row() < FRows.size())
            ids << FRows[i.row()].ClaimId;
    if (ids.isEmpty() && CurrentClaimId() > 0)
        ids << CurrentClaimId();
    return ids;
}

// Returns false for an id of 0 or less and for a claim outside the loaded rows, leaving the
// current cell where it was.
bool TframeClientClaims::SelectClaim(qint64 AClaimId)
{
    for (int i = 0; i < FRows.size(); ++i)
        if (AClaimId > 0 && FRows[i].ClaimId == AClaimId) {
            grid->setCurrentCell(i, 1);
            return true;
        }
    return false;
}

void TframeClientClaims::FocusList()
{
    grid->setFocus();
}

bool TframeClientClaims::GoToClaim(qint64 AClaimId)
{
    if (SelectClaim(AClaimId))
        return true;
    QList<TClaimListRow> found;
    if (FClientId > 0 && AClaimId > 0) {
        try {
            found = TClaims::ClientClaims(DB(), FClientId, QDate(), QDate(), AClaimId);
        } catch (const std::exception &e) {
            ShowPaymentError(this, FDB, e);
        }
    }
    if (found.isEmpty()) {
        QApplication::beep();
        return false;
    }
    // Outside the period, yet shown: the claim asked for joins the loaded rows.
    FRows.prepend(found.first());
    // SelectClaim failed above, so the claim was not in FRows and does not appear twice now. It
    // stays until the next Refresh, which goes by the period again.
    ShowRows();
    // The current cell may not move (the row comes in above it): follow by hand.
    const bool ok = SelectClaim(AClaimId);
    // If row 0 was current and the claim asked for is now row 0 as well, setCurrentCell changes
    // nothing and no signal would load its history.
    LoadHistory();
    UpdateActions();
    return ok;
}

// isHidden tells whether the panel itself was hidden. isVisible would also be false while the
// whole frame is off screen, and the history would be skipped although the panel is switched on.
bool TframeClientClaims::HistoryVisible() const { return !dckPnlHistory->isHidden(); }

// When the button disagrees, setChecked runs this method once more from the toggled signal; by
// then the button agrees, so the nesting ends after one level.
void TframeClientClaims::SetHistoryVisible(bool AVisible)
{
    if (btnHistory->isChecked() != AVisible)
        btnHistory->setChecked(AVisible); // comes back here through its toggle
    dckPnlHistory->setVisible(AVisible);
    LoadHistory();
}

void TframeClientClaims::LoadHistory()
{
    // A hidden panel reads nothing; it is filled when shown.
    if (!HistoryVisible())
        return;
    // Cleared first, so that no current claim or a failed read leaves an empty panel and not the
    // previous claim's rows.
    FHistory.clear();
    const qint64 id = CurrentClaimId();
    if (id > 0) {
        try {
            FHistory = TClaims::History(DB(), id);
        } catch (const std::exception &e) {
            ShowPaymentError(this, FDB, e);
        }
    }
    gridHistory->setRowCount(int(FHistory.size()));
    for (int i = 0; i < FHistory.size(); ++i) {
        const TClaimHistoryRow &h = FHistory[i];
        gridHistory->setItem(i, 0, Cell(Dt(h.ActionDate)));
        gridHistory->setItem(i, 1, Cell(TClaims::ActionName(h.Type)));
        gridHistory->setItem(i, 2, Cell(h.MailTo));
        gridHistory->setItem(i, 3, Cell(Dt(h.ReplyDate)));
        gridHistory->setItem(i, 4, Cell(h.ReplyUser));
        gridHistory->setItem(i, 5, Cell(h.ReplyText));
    }
    gridHistory->resizeColumnsToContents();
    if (!FHistory.isEmpty())
        gridHistory->setCurrentCell(int(FHistory.size()) - 1, 0);
}

void TframeClientClaims::UpdateActions()
{
    const bool current = CurrentClaimId() > 0;
    btnEdit->setEnabled(current);
    btnDelete->setEnabled(current);
    btnSend->setEnabled(current);
    btnReply->setEnabled(current);
}

// The dialog opens only if Preload succeeds. GoToClaim comes after Refresh because the saved claim
// may lie outside the chosen period: it is then read by its id and put on top.
void TframeClientClaims::NewClaim()
{
    if (FClientId <= 0)
        return;
    TClaim c;
    c.ClientId = FClientId;
    c.ClaimTypeId = ctNotification;
    TfrmClientClaim f(this, DB());
    if (f.Preload(c) && f.exec() == QDialog::Accepted) {
        Refresh();
        GoToClaim(f.Claim().ClaimId);
    }
}

void TframeClientClaims::EditClaim()
{
    const qint64 id = CurrentClaimId();
    if (id <= 0)
        return;
    EditClaims(this, DB(), {id});
    Refresh();
}

void TframeClientClaims::DeleteClaim()
{
    const qint64 id = CurrentClaimId();
    if (id <= 0)
        return;
    if (!ConfirmDeleteName(this, QStringLiteral("обращение к клиенту")))
        return;
    try {
        // One piece of work: the debt bills and the history go with the claim, or all stay.
        TClaims::Delete(DB(), id);
    } catch (const std::exception &e) {
        ShowPaymentError(this, FDB, e);
    }
    Refresh();
}

void TframeClientClaims::SendSelected()
{
    const QList<qint64> ids = SelectedClaimIds();
    if (ids.isEmpty())
        return;
    try {
        SendClaims(this, DB(), ids);
    } catch (const std::exception &e) {
        ShowPaymentError(this, FDB, e);
    }
    Refresh();
}

void TframeClientClaims::Reply()
{
    const qint64 id = CurrentClaimId();
    if (id <= 0)
        return;
    // Read afresh: the reply goes on the latest action of the claim, whatever the panel shows.
    QList<TClaimHistoryRow> rows;
    try {
        rows = TClaims::History(DB(), id);
    } catch (const std::exception &e) {
        ShowPaymentError(this, FDB, e);
        return;
    }
    if (rows.isEmpty()) {
        InformationDlg(this, QStringLiteral("Обращение клиенту еще не было создано или отослано."), {bvx_mbOK});
        return;
    }
    // ReplyOnHistoryRow takes its row from FHistory, so the fresh rows must be put there first.
    // With three actions it is called with 2, the latest one.
    FHistory = rows;
    ReplyOnHistoryRow(int(rows.size()) - 1);
}

// Shared by Reply and a double click in the panel. The reply is saved under the row's HistoryId,
// so it belongs to one action and not to the claim as a whole.
void TframeClientClaims::ReplyOnHistoryRow(int ARow)
{
    if (ARow < 0 || ARow >= FHistory.size())
        return;
    TfrmClaimReply d(this, FHistory[ARow]);
    if (d.exec() != QDialog::Accepted)
        return;
    try {
        TClaims::SaveReply(DB(), FHistory[ARow].HistoryId, d.ReplyText(), d.ReplyDate());
    } catch (const std::exception &e) {
        ShowPaymentError(this, FDB, e);
    }
    const qint64 keep = CurrentClaimId();
    Refresh();
    SelectClaim(keep);
}

TfrmClaimReply::TfrmClaimReply(QWidget *Parent, const TClaimHistoryRow &ARow) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmClaimReply"));
    setWindowTitle(QStringLiteral("Ответ на обращение"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Текст ответа:"), this));
    memReplyText = new QPlainTextEdit(ARow.ReplyText, this);
    memReplyText->setObjectName(QStringLiteral("memReplyText"));
    v->addWidget(memReplyText, 1);
    auto *h = new QHBoxLayout;
    h->addWidget(new QLabel(QStringLiteral("Дата/время заведения ответа:"), this));
    edReplyDate = new QDateTimeEdit(ARow.ReplyDate.isValid() ? ARow.ReplyDate : QDateTime::currentDateTime(), this);
    edReplyDate->setObjectName(QStringLiteral("edReplyDate"));
    edReplyDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    chbCurrentDateTime = new QCheckBox(QStringLiteral("Текущее"), this);
    chbCurrentDateTime->setObjectName(QStringLiteral("chbCurrentDateTime"));
    connect(chbCurrentDateTime, &QCheckBox::toggled, this, [this](bool AOn) { edReplyDate->setEnabled(!AOn); });
    chbCurrentDateTime->setChecked(GlobalReadBoolean(objectName(), QStringLiteral("CurrentDateTime"), false));
    // toggled fires only on a change, so a stored false sends nothing; this line sets the editor's
    // state for both values.
    edReplyDate->setEnabled(!chbCurrentDateTime->isChecked());
    h->addWidget(edReplyDate, 1);
    h->addWidget(chbCurrentDateTime);
    v->addLayout(h);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The box is kept whatever the answer.
    connect(this, &QDialog::finished, this, [this] {
        if (TGlobalConfig *config = GlobalConfig())
            config->WriteBoolean(objectName(), QStringLiteral("CurrentDateTime"), chbCurrentDateTime->isChecked());
    });
    v->addWidget(bb);
    resize(460, 260);
}

QString TfrmClaimReply::ReplyText() const { return memReplyText->toPlainText().trimmed(); }

// With the box checked the clock is read at the call, which ReplyOnHistoryRow makes after OK.
// Opened at 10:00 and confirmed at 10:07, the reply gets 10:07; unchecked, it gets the editor's
// value.
QDateTime TfrmClaimReply::ReplyDate() const
{
    return chbCurrentDateTime->isChecked() ? QDateTime::currentDateTime() : edReplyDate->dateTime();
}
