// The claims tab and the list of all claims (see the header).
#include "payments/claim_tab.h"

#include "payments/claim_editor.h"
#include "payments/claim_send.h"
#include "payments/reg_payment.h"

#include "base/db_connection.h"
#include "session/session.h"
#include "ui/message_dialog.h"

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
#include <QVBoxLayout>

namespace {

QString Dt(const QDateTime &A) { return A.isValid() ? A.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString(); }
QString Day(const QDateTime &A) { return A.isValid() ? A.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

QTableWidgetItem *Cell(const QString &AText, bool ARight = false)
{
    auto *it = new QTableWidgetItem(AText);
    if (ARight)
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
}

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
    top->addWidget(new QLabel(QStringLiteral("Период по дате"), this));
    cmbPeriod = new QComboBox(this);
    cmbPeriod->setObjectName(QStringLiteral("cmbPeriod"));
    cmbPeriod->addItems({QStringLiteral("обращения"), QStringLiteral("создания")});
    top->addWidget(cmbPeriod);
    chbFrom = new QCheckBox(QStringLiteral("с"), this);
    edFrom = new QDateEdit(QDate::currentDate().addMonths(-3), this);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edFrom->setCalendarPopup(true);
    chbTo = new QCheckBox(QStringLiteral("по"), this);
    edTo = new QDateEdit(QDate::currentDate(), this);
    edTo->setObjectName(QStringLiteral("edTo"));
    edTo->setCalendarPopup(true);
    top->addWidget(chbFrom);
    top->addWidget(edFrom);
    top->addWidget(chbTo);
    top->addWidget(edTo);
    top->addStretch(1);
    btnNew = new QPushButton(QStringLiteral("Создать..."), this);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnEdit = new QPushButton(QStringLiteral("Изменить..."), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnDelete = new QPushButton(QStringLiteral("Удалить"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnSend = new QPushButton(QStringLiteral("Отослать по почте..."), this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    for (QPushButton *b : {btnNew, btnEdit, btnDelete, btnSend})
        top->addWidget(b);
    v->addLayout(top);

    auto *split = new QSplitter(Qt::Vertical, this);
    grid = new QTableWidget(split);
    grid->setObjectName(QStringLiteral("grid"));
    SetupGrid(grid, {QStringLiteral("~"), QStringLiteral("№"), QStringLiteral("Дата обращения"), QStringLiteral("Тип обращения"),
                     QStringLiteral("Сумма задолженности"), QStringLiteral("Валюта"), QStringLiteral("Договоры"),
                     QStringLiteral("Отослано"), QStringLiteral("Ответ"), QStringLiteral("Текст обращения")});
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *hist = new QWidget(split);
    auto *hv = new QVBoxLayout(hist);
    hv->setContentsMargins(0, 0, 0, 0);
    auto *hh = new QHBoxLayout;
    hh->addWidget(new QLabel(QStringLiteral("История обращения"), hist));
    hh->addStretch(1);
    btnReply = new QPushButton(QStringLiteral("Ответ клиента..."), hist);
    btnReply->setObjectName(QStringLiteral("btnReply"));
    hh->addWidget(btnReply);
    hv->addLayout(hh);
    gridHistory = new QTableWidget(hist);
    gridHistory->setObjectName(QStringLiteral("gridHistory"));
    SetupGrid(gridHistory, {QStringLiteral("Дата"), QStringLiteral("Действие"), QStringLiteral("Адрес"),
                            QStringLiteral("Дата ответа"), QStringLiteral("Ответ записал"), QStringLiteral("Ответ")});
    hv->addWidget(gridHistory);
    split->addWidget(grid);
    split->addWidget(hist);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    v->addWidget(split, 1);

    connect(btnNew, &QPushButton::clicked, this, [this] { NewClaim(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditClaim(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { EditClaim(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClaim(); });
    connect(btnSend, &QPushButton::clicked, this, [this] { SendSelected(); });
    connect(btnReply, &QPushButton::clicked, this, [this] { Reply(); });
    connect(gridHistory, &QTableWidget::cellDoubleClicked, this, [this] { Reply(); });
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { LoadHistory(); });
    for (QCheckBox *c : {chbFrom, chbTo})
        connect(c, &QCheckBox::toggled, this, [this] { Refresh(); });
    for (QDateEdit *d : {edFrom, edTo})
        connect(d, &QDateEdit::dateChanged, this, [this] { Refresh(); });
    connect(cmbPeriod, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    setEnabled(false);
}

TbuDBConnection *TframeClientClaims::DB() const { return FDB ? FDB : CurrentDBConnection(); }

void TframeClientClaims::UpdateClient(qint64 AClientId)
{
    FClientId = AClientId;
    setEnabled(AClientId > 0);
    Refresh();
}

void TframeClientClaims::Refresh()
{
    const qint64 keep = CurrentClaimId();
    FRows.clear();
    if (FClientId > 0) {
        try {
            FRows = TClaims::ClientClaims(DB(), FClientId, chbFrom->isChecked() ? edFrom->date() : QDate(),
                                          chbTo->isChecked() ? edTo->date() : QDate(), cmbPeriod->currentIndex() == 1);
        } catch (const std::exception &e) {
            ShowPaymentError(this, FDB, e);
        }
    }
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
    if (!SelectClaim(keep) && grid->rowCount() > 0)
        grid->setCurrentCell(0, 1);
    LoadHistory();
}

qint64 TframeClientClaims::CurrentClaimId() const
{
    const int r = grid->currentRow();
    return r >= 0 && r < FRows.size() ? FRows[r].ClaimId : 0;
}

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

bool TframeClientClaims::SelectClaim(qint64 AClaimId)
{
    for (int i = 0; i < FRows.size(); ++i)
        if (AClaimId > 0 && FRows[i].ClaimId == AClaimId) {
            grid->setCurrentCell(i, 1);
            return true;
        }
    return false;
}

void TframeClientClaims::LoadHistory()
{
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
    btnReply->setEnabled(!FHistory.isEmpty());
    btnEdit->setEnabled(id > 0);
    btnDelete->setEnabled(id > 0);
    btnSend->setEnabled(id > 0);
}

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
        SelectClaim(f.Claim().ClaimId);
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
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить обращение?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    try {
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
    int row = gridHistory->currentRow();
    if (row < 0)
        row = int(FHistory.size()) - 1;
    if (row < 0 || row >= FHistory.size())
        return;
    TfrmClaimReply d(this, FHistory[row]);
    if (d.exec() != QDialog::Accepted)
        return;
    try {
        TClaims::SaveReply(DB(), FHistory[row].HistoryId, d.ReplyText(), d.ReplyDate());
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
    setWindowTitle(QStringLiteral("Ответ клиента"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Текст ответа:"), this));
    memReplyText = new QPlainTextEdit(ARow.ReplyText, this);
    memReplyText->setObjectName(QStringLiteral("memReplyText"));
    v->addWidget(memReplyText, 1);
    auto *h = new QHBoxLayout;
    h->addWidget(new QLabel(QStringLiteral("Дата ответа:"), this));
    edReplyDate = new QDateTimeEdit(ARow.ReplyDate.isValid() ? ARow.ReplyDate : QDateTime::currentDateTime(), this);
    edReplyDate->setObjectName(QStringLiteral("edReplyDate"));
    edReplyDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    chbCurrentDateTime = new QCheckBox(QStringLiteral("Текущее"), this);
    chbCurrentDateTime->setObjectName(QStringLiteral("chbCurrentDateTime"));
    connect(chbCurrentDateTime, &QCheckBox::toggled, this, [this](bool AOn) { edReplyDate->setEnabled(!AOn); });
    h->addWidget(edReplyDate, 1);
    h->addWidget(chbCurrentDateTime);
    v->addLayout(h);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(bb);
    resize(460, 260);
}

QString TfrmClaimReply::ReplyText() const { return memReplyText->toPlainText().trimmed(); }

QDateTime TfrmClaimReply::ReplyDate() const
{
    return chbCurrentDateTime->isChecked() ? QDateTime::currentDateTime() : edReplyDate->dateTime();
}

TfrmAllClaims::TfrmAllClaims(QWidget *Parent, TbuDBConnection *ADB) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmAllClaims"));
    setWindowTitle(QStringLiteral("Обращения всех клиентов"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Период по дате"), this));
    cmbPeriod = new QComboBox(this);
    cmbPeriod->setObjectName(QStringLiteral("cmbPeriod"));
    cmbPeriod->addItems({QStringLiteral("обращения"), QStringLiteral("создания")});
    top->addWidget(cmbPeriod);
    edFrom = new QDateEdit(QDate::currentDate().addMonths(-1), this);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edFrom->setCalendarPopup(true);
    edTo = new QDateEdit(QDate::currentDate(), this);
    edTo->setObjectName(QStringLiteral("edTo"));
    edTo->setCalendarPopup(true);
    top->addWidget(new QLabel(QStringLiteral("с"), this));
    top->addWidget(edFrom);
    top->addWidget(new QLabel(QStringLiteral("по"), this));
    top->addWidget(edTo);
    cmbPhysical = new QComboBox(this);
    cmbPhysical->setObjectName(QStringLiteral("cmbPhysical"));
    cmbPhysical->addItem(QStringLiteral("( все )"), -1);
    cmbPhysical->addItem(QStringLiteral("Физические лица"), 1);
    cmbPhysical->addItem(QStringLiteral("Юридические лица"), 0);
    top->addWidget(cmbPhysical);
    auto *btn = new QPushButton(QStringLiteral("Обновить"), this);
    btn->setObjectName(QStringLiteral("btnRefresh"));
    top->addWidget(btn);
    top->addStretch(1);
    v->addLayout(top);
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("grid"));
    SetupGrid(grid, {QStringLiteral("№"), QStringLiteral("Клиент"), QStringLiteral("Дата обращения"), QStringLiteral("Создано"),
                     QStringLiteral("Тип обращения"), QStringLiteral("Состояние"), QStringLiteral("Сумма задолженности"),
                     QStringLiteral("Валюта"), QStringLiteral("Договоры"), QStringLiteral("Отослано"), QStringLiteral("Ответ")});
    v->addWidget(grid, 1);
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    v->addWidget(lblTotal);
    connect(btn, &QPushButton::clicked, this, [this] { Reload(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int ARow) {
        if (OnGoToClient && grid->item(ARow, 1))
            OnGoToClient(grid->item(ARow, 1)->data(Qt::UserRole).toLongLong());
    });
    resize(1000, 520);
}

void TfrmAllClaims::Reload()
{
    QList<TClaimListRow> rows;
    try {
        TbuDBConnection *db = FDB ? FDB : CurrentDBConnection();
        rows = TClaims::AllClaims(db, edFrom->date(), edTo->date(), cmbPeriod->currentIndex() == 1,
                                  cmbPhysical->currentData().toInt(), 0);
    } catch (const std::exception &e) {
        ShowPaymentError(this, FDB, e);
    }
    grid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const TClaimListRow &r = rows[i];
        grid->setItem(i, 0, Cell(QString::number(r.OrderNum), true));
        auto *client = Cell(r.ClientName);
        client->setData(Qt::UserRole, r.ClientId);
        grid->setItem(i, 1, client);
        grid->setItem(i, 2, Cell(Day(r.ClaimDate)));
        grid->setItem(i, 3, Cell(Dt(r.CreateDate)));
        grid->setItem(i, 4, Cell(r.ClaimType));
        grid->setItem(i, 5, Cell(TClaims::StateName(r.State)));
        grid->setItem(i, 6, Cell(r.ClaimSum, true));
        grid->setItem(i, 7, Cell(r.Currency));
        grid->setItem(i, 8, Cell(r.ContractNames));
        grid->setItem(i, 9, Cell(Dt(r.LastSend)));
        grid->setItem(i, 10, Cell(r.LastReply));
    }
    grid->resizeColumnsToContents();
    lblTotal->setText(QStringLiteral("Обращений: %1").arg(rows.size()));
}
