// The PIN card information (see the header).
#include "resources/pin_card_info.h"

#include "resources/data/pin_card_routines.h"
#include "resources/wire_card.h"

#include "clientcard/contracts_list_routines.h"
#include "zones/zpc_man.h"

#include "base/db_connection.h"
#include "ui/application.h"
#include "session/session.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Looks up one PIN card by its number or PIN and shows its data, sessions, payments and earlier
// periods, either as an embedded widget or in a modal window. Find is the centre: it clears the
// previous card's labels and ids, turns the typed key into a card number, reads the card and then
// fills the tabs. The wire id, account id and card name it stores feed the session and payment
// searches, the card editor and the copying of the number. The two date searches can then be
// repeated on their own.
const char *const kCaptions[] = {"Тип", "Состояние", "Период", "Клиент", "Группа услуг", "Номинал", "Количество единиц",
                                 "Действует до"};

// Shared setup of the read-only grids: whole rows are selected, cells cannot be edited, and the
// row height follows the font, so a font 16 pixels high gives rows of 24.
QTableWidget *Grid(QWidget *AParent, const QStringList &AHeaders)
{
    auto *g = new QTableWidget(0, AHeaders.size(), AParent);
    g->setHorizontalHeaderLabels(AHeaders);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 8);
    g->setWordWrap(false);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// Replaces the grid's contents. Repainting is off meanwhile, so a long list is drawn once. Values
// beyond the last column are dropped: ten values in an eight-column grid fill columns 0 to 7. The
// grid owns the items and deletes those it replaces.
void Fill(QTableWidget *AGrid, const QList<QStringList> &ARows)
{
    AGrid->setUpdatesEnabled(false);
    AGrid->setRowCount(int(ARows.size()));
    for (int r = 0; r < ARows.size(); ++r)
        for (int c = 0; c < ARows[r].size() && c < AGrid->columnCount(); ++c)
            AGrid->setItem(r, c, new QTableWidgetItem(ARows[r][c]));
    AGrid->resizeColumnsToContents();
    AGrid->setUpdatesEnabled(true);
}

// Both ends of a date filter start as today, so the first search covers the current day until the
// user widens it.
QDateEdit *DateEdit(QWidget *AParent, const char *AName)
{
    auto *e = new QDateEdit(QDate::currentDate(), AParent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

QLabel *BoldValue(QWidget *AParent)
{
    // The same placeholder that ClearCard writes, so a cleared field looks like one that was never
    // filled.
    auto *l = new QLabel(u"--"_qs, AParent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

TframePINCardInfo::TframePINCardInfo(TbuDBConnection *AConnection, QWidget *AParent)
    : QWidget(AParent), FConnection(AConnection)
{
    setObjectName(QStringLiteral("framePINCardInfo"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u"Номер карты:"_qs, this));
    edCardKey = new QLineEdit(this);
    edCardKey->setObjectName(QStringLiteral("edCardKey"));
    top->addWidget(edCardKey, 1);
    btnFind = new QPushButton(u"Найти"_qs, this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    top->addWidget(btnFind);
    btnEdit = new QPushButton(u"Редактировать"_qs, this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    // Stays off until Find has a card with a wire id and the user's right to edit is confirmed.
    btnEdit->setEnabled(false);
    top->addWidget(btnEdit);
    v->addLayout(top);
    chkByPin = new QCheckBox(u"PIN - код"_qs, this);
    chkByPin->setObjectName(QStringLiteral("chkByPin"));
    v->addWidget(chkByPin);
    auto *form = new QFormLayout;
    // The labels are collected in the order of kCaptions, and Find writes value i into label i.
    // The captions must therefore keep the order in which TPinCardRoutines::Find returns its
    // values.
    for (const char *c : kCaptions) {
        auto *value = new QLabel(this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromUtf8(c) + u':', value);
        FValueLabels << value;
    }
    lblPin = new QLabel(this);
    lblPin->setObjectName(QStringLiteral("lblPin"));
    form->addRow(u"PIN-код:"_qs, lblPin);
    v->addLayout(form);
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    v->addWidget(lblResult);

    acCopyNumber = new QAction(u"Копировать номер карты в буфер"_qs, this);
    acCopyPin = new QAction(u"Копировать PIN-код карты в буфер"_qs, this);
    acCopyNumber->setEnabled(false);
    acCopyPin->setEnabled(false);
    // The menu consists of the actions added to this widget. The grid of completed sessions has a
    // menu of its own, so the search by number is offered there alone.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(acCopyNumber);
    addAction(acCopyPin);

    pcPages = new QTabWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    auto *sessions = new QWidget(pcPages);
    auto *sv = new QVBoxLayout(sessions);
    auto *counts = new QFormLayout;
    lblMaxSessions = BoldValue(sessions);
    lblCallsCount = BoldValue(sessions);
    lblActiveCount = BoldValue(sessions);
    counts->addRow(u"Макс. число одновременных соединений:"_qs, lblMaxSessions);
    counts->addRow(u"Количество звонков по карте:"_qs, lblCallsCount);
    counts->addRow(u"Активных соединений:"_qs, lblActiveCount);
    sv->addLayout(counts);
    gridActive = Grid(sessions, {u"Начало"_qs, u"NAS"_qs, u"Откуда"_qs, u"Куда"_qs, u"IP-адрес"_qs});
    gridActive->setObjectName(QStringLiteral("gridActive"));
    sv->addWidget(gridActive, 1);
    pcPages->addTab(sessions, u"Соединения"_qs);

    auto *done = new QWidget(pcPages);
    auto *dv = new QVBoxLayout(done);
    auto *df = new QHBoxLayout;
    df->addWidget(new QLabel(u"Фильтр   Даты с"_qs, done));
    edDoneFrom = DateEdit(done, "edDoneFrom");
    df->addWidget(edDoneFrom);
    df->addWidget(new QLabel(u"по"_qs, done));
    edDoneTo = DateEdit(done, "edDoneTo");
    df->addWidget(edDoneTo);
    chkH323 = new QCheckBox(u"H323"_qs, done);
    df->addWidget(chkH323);
    btnDoneFind = new QPushButton(u"Найти"_qs, done);
    btnDoneFind->setObjectName(QStringLiteral("btnDoneFind"));
    df->addWidget(btnDoneFind);
    df->addStretch(1);
    dv->addLayout(df);
    // Other methods address these columns by number: 3 is the called number, 6 the completion code
    // and 7 the service class. Moving a column means changing those numbers and the order of the
    // rows from DoneSessions.
    gridDone = Grid(done, {u"Начало"_qs, u"Окончание"_qs, u"Откуда"_qs, u"Куда"_qs, u"Длительность, с"_qs, u"Сумма"_qs,
                           u"Код завершения"_qs, u"Класс услуги"_qs});
    gridDone->setObjectName(QStringLiteral("gridDone"));
    dv->addWidget(gridDone, 1);
    pcPages->addTab(done, u"Завершенные соединения"_qs);
    acFindByNumber = new QAction(u"Поиск по номеру..."_qs, gridDone);
    acFindByNumber->setEnabled(false);
    gridDone->setContextMenuPolicy(Qt::ActionsContextMenu);
    gridDone->addAction(acFindByNumber);

    auto *joper = new QWidget(pcPages);
    auto *jv = new QVBoxLayout(joper);
    auto *jf = new QHBoxLayout;
    jf->addWidget(new QLabel(u"Даты с"_qs, joper));
    edJoperFrom = DateEdit(joper, "edJoperFrom");
    jf->addWidget(edJoperFrom);
    jf->addWidget(new QLabel(u"по"_qs, joper));
    edJoperTo = DateEdit(joper, "edJoperTo");
    jf->addWidget(edJoperTo);
    btnJoperFind = new QPushButton(u"Найти"_qs, joper);
    btnJoperFind->setObjectName(QStringLiteral("btnJoperFind"));
    jf->addWidget(btnJoperFind);
    jf->addStretch(1);
    jv->addLayout(jf);
    gridJoper = Grid(joper, {u"Дата"_qs, u"Операция"_qs, u"Сумма"_qs, u"Основание"_qs});
    gridJoper->setObjectName(QStringLiteral("gridJoper"));
    jv->addWidget(gridJoper, 1);
    pcPages->addTab(joper, u"Платежи на счет карты"_qs);

    auto *rs = new QWidget(pcPages);
    auto *rv = new QVBoxLayout(rs);
    auto *rf = new QFormLayout;
    // One caption and one value label per described field, in the list's order; Find fills them by
    // index, so RsInfo has to return its values in that same order.
    for (const TPinCardRsField &f : TPinCardRoutines::RsInfoFields()) {
        auto *caption = new QLabel(f.Caption + u':', rs);
        caption->setToolTip(f.Hint);
        QLabel *value = BoldValue(rs);
        value->setObjectName(u"lblRs_"_qs + f.Field);
        value->setToolTip(f.Hint);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rf->addRow(caption, value);
        lblRsCaptions << caption;
        lblRsInfo << value;
    }
    rv->addLayout(rf);
    auto *band = new QLabel(u"Статистика за предыдущие периоды"_qs, rs);
    QFont bandFont = band->font();
    bandFont.setBold(true);
    band->setFont(bandFont);
    rv->addWidget(band);
    gridRsInfoDone = Grid(rs, {u"Начало периода"_qs, u"Конец периода"_qs, u"Звонков"_qs, u"Длительность, с"_qs, u"Сумма"_qs,
                               u"Последний звонок"_qs, u"Куда"_qs, u"Тариф"_qs});
    gridRsInfoDone->setObjectName(QStringLiteral("gridRsInfoDone"));
    rv->addWidget(gridRsInfoDone, 1);
    pcPages->addTab(rs, u"Дополнительная информация"_qs);
    // Opens on the completed sessions, the second tab, counted from 0.
    pcPages->setCurrentIndex(1);
    v->addWidget(pcPages, 1);

    // Handlers that reach the database run inside GuardedCall; copying and enabling actions only
    // touch widgets and are connected directly.
    connect(btnFind, &QPushButton::clicked, this, [this] { GuardedCall([this] { Find(); }); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { GuardedCall([this] { EditCard(); }); });
    connect(btnDoneFind, &QPushButton::clicked, this, [this] { GuardedCall([this] { FindDoneSessions(); }); });
    connect(btnJoperFind, &QPushButton::clicked, this, [this] { GuardedCall([this] { FindJournal(); }); });
    connect(acFindByNumber, &QAction::triggered, this, [this] { GuardedCall([this] { FindByNumber(); }); });
    connect(gridDone, &QTableWidget::currentCellChanged, this, [this] { UpdateFindByNumber(); });
    connect(acCopyNumber, &QAction::triggered, this, [this] { CopyNumber(); });
    connect(acCopyPin, &QAction::triggered, this, [this] { CopyPin(); });
    connect(edCardKey, &QLineEdit::returnPressed, this, [this] { GuardedCall([this] { Find(); }); });
}

void TframePINCardInfo::SetViewMode(TPINCardViewMode AMode)
{
    FViewMode = AMode;
    edCardKey->setReadOnly(AMode == pcvmContext);
    btnFind->setVisible(AMode != pcvmContext);
    btnEdit->setVisible(AMode != pcvmContext);
    // In context mode the key comes from the caller and the search button is hidden, so the search
    // starts here. The key must be in edCardKey before this call; an empty one starts nothing.
    if (AMode == pcvmContext && !edCardKey->text().trimmed().isEmpty())
        Find();
}

// Runs first in Find, so that a search that stops early does not leave the former card's values,
// ids or enabled actions behind.
void TframePINCardInfo::ClearCard()
{
    FValues.clear();
    for (QLabel *l : FValueLabels)
        l->clear();
    lblPin->clear();
    FWireId = FAccountId = 0;
    FCardName.clear();
    btnEdit->setEnabled(false);
    acCopyNumber->setEnabled(false);
    acCopyPin->setEnabled(false);
    for (QLabel *l : {lblMaxSessions, lblCallsCount, lblActiveCount})
        l->setText(u"--"_qs);
    for (QLabel *l : lblRsInfo)
        l->setText(u"--"_qs);
}

bool TframePINCardInfo::Find()
{
    ClearCard();
    QString key = edCardKey->text().trimmed();
    if (chkByPin->isChecked()) {
        bool ok = false;
        // A PIN has to be a whole number other than zero that fits 64 bits: "0012" passes as 12,
        // while "0", "abc" and an empty field are refused. Only the check uses the number; the
        // lookup gets the text with its leading zeros.
        if (key.toLongLong(&ok) == 0 || !ok) {
            lblResult->setText(u"Введите правильный PIN-код"_qs);
            return false;
        }
        if (FConnection)
            key = TPinCardRoutines::NumberOfPin(FConnection, key);
        if (key.isEmpty()) {
            lblResult->setText(u"Карта не найдена"_qs);
            return false;
        }
    }
    if (key.isEmpty() || !FConnection) {
        lblResult->setText(u"Введите номер карты"_qs);
        return false;
    }
    const std::optional<QStringList> values = TPinCardRoutines::Find(FConnection, key);
    if (!values) {
        lblResult->setText(u"PIN-карта \"%1\" не найдена"_qs.arg(key));
        return false;
    }
    for (int i = 0; i < FValueLabels.size(); ++i) {
        // value(i) yields an empty string where the list is too short, so FValues always gets one
        // entry per label.
        FValues << values->value(i);
        FValueLabels[i]->setText(FValues.last());
    }
    lblPin->setText(TPinCardRoutines::ShownPin(FConnection, key));
    lblResult->clear();
    // A card can be found without ids. The ids then stay 0 and the name empty, as ClearCard left
    // them, which keeps editing off and the journal empty.
    if (const std::optional<TPinCardIds> ids = TPinCardRoutines::Ids(FConnection, key)) {
        FWireId = ids->WireId;
        FAccountId = ids->AccountId;
        FCardName = ids->Name;
    }
    // The right is asked for only when there is a wire to edit.
    btnEdit->setEnabled(FWireId > 0 && TPinCardRoutines::Allowed(FConnection, u"pincodes"_qs, u"E"_qs));
    acCopyNumber->setEnabled(true);
    acCopyPin->setEnabled(!lblPin->text().isEmpty());
    lblMaxSessions->setText(TPinCardRoutines::MaxSessions(FConnection, FWireId));
    // Without this information the labels keep the "--" that ClearCard gave them.
    if (const std::optional<QStringList> rs = TPinCardRoutines::RsInfo(FConnection, FWireId))
        for (int i = 0; i < lblRsInfo.size(); ++i)
            lblRsInfo[i]->setText(rs->value(i));
    Fill(gridRsInfoDone, TPinCardRoutines::RsInfoDone(FConnection, FWireId));
    const QList<QStringList> active = TPinCardRoutines::ActiveSessions(FConnection, FCardName);
    Fill(gridActive, active);
    lblActiveCount->setText(QString::number(active.size()));
    FindDoneSessions();
    // Counts the rows of the grid, so it has to follow FindDoneSessions; the number depends on the
    // dates and the H323 box chosen there.
    lblCallsCount->setText(QString::number(gridDone->rowCount()));
    // The payments start with the same period as the sessions, replacing dates set earlier on that
    // tab. They can be changed afterwards and searched with that tab's own button.
    edJoperFrom->setDate(edDoneFrom->date());
    edJoperTo->setDate(edDoneTo->date());
    FindJournal();
    return true;
}

// Uses the card name left by Find, not the text in the key field, so typing another number changes
// nothing here until Find is run.
void TframePINCardInfo::FindDoneSessions()
{
    if (FCardName.isEmpty() || !FConnection)
        return;
    const QList<QStringList> rows =
        TPinCardRoutines::DoneSessions(FConnection, FCardName, edDoneFrom->date(), edDoneTo->date(), chkH323->isChecked());
    Fill(gridDone, rows);
    // The cause column only when a session has one; an empty result leaves it as it was.
    if (!rows.isEmpty()) {
        bool anyCause = false;
        // One session with a code is enough: for the values "", "16" and "" the column is shown,
        // for three empty ones it is hidden.
        for (const QStringList &r : rows)
            anyCause = anyCause || !r.value(6).isEmpty();
        gridDone->setColumnHidden(6, !anyCause);
    }
    // After a refill the same row may be current with other contents, in which case no signal of a
    // changed cell needs to arrive.
    UpdateFindByNumber();
}

void TframePINCardInfo::UpdateFindByNumber()
{
    const int row = gridDone->currentRow();
    // The row is checked before the cell is read, since currentRow is -1 without a current cell
    // and item returns null for a cell never filled. Only a session whose class is exactly "T"
    // allows the search.
    acFindByNumber->setEnabled(row >= 0 && row < gridDone->rowCount() && gridDone->item(row, 7) &&
                               gridDone->item(row, 7)->text() == u"T"_qs);
}

void TframePINCardInfo::FindByNumber()
{
    // Brings the state up to date before relying on it; once this passes, the current row exists.
    UpdateFindByNumber();
    if (!acFindByNumber->isEnabled() || !FConnection)
        return;
    const QString number = gridDone->item(gridDone->currentRow(), 3) ? gridDone->item(gridDone->currentRow(), 3)->text() : QString();
    TfrmCodeSelector selector(FConnection, this);
    selector.SetZonesVisible(true);
    // Only to look at: nothing is taken from it.
    selector.btnOk->hide();
    const QString code = number.isEmpty() ? QString() : TPinCardRoutines::CalledCode(FConnection, number);
    // A trailing backslash asks for this code exactly.
    selector.edMask->setText(code.isEmpty() ? number : code + u'\\');
    // A row without a called number opens the window with no search done.
    if (!selector.edMask->text().isEmpty())
        selector.Search();
    selector.exec();
}

// Goes by the account, not the card name. Without an account it still refills the grid, which
// removes the rows of an earlier card.
void TframePINCardInfo::FindJournal()
{
    if (!FConnection)
        return;
    // A card without an account has an empty journal.
    Fill(gridJoper, FAccountId > 0 ? TPinCardRoutines::Journal(FConnection, FAccountId, edJoperFrom->date(), edJoperTo->date())
                                   : QList<QStringList>());
}

void TframePINCardInfo::EditCard()
{
    // The button's state also carries the result of the permission check made in Find, so it is
    // tested along with the id.
    if (FWireId <= 0 || !btnEdit->isEnabled())
        return;
    TfrmClientWire card(this);
    // Both switches are set before SetupEdit so that they are in force when the card is filled.
    card._DisableDeps = true;
    card._DisableAllWires = true;
    card.SetupEdit(FConnection, FWireId);
    // A saved change may affect any of the shown values, so the whole lookup runs again with the
    // key still in the field.
    if (card.exec() == QDialog::Accepted)
        Find();
}

void TframePINCardInfo::CopyNumber()
{
    // Copies the name stored with the card's ids, not the typed key, which may be a PIN.
    if (!FCardName.isEmpty())
        QApplication::clipboard()->setText(FCardName);
}

void TframePINCardInfo::CopyPin()
{
    // Takes the PIN as displayed, so the clipboard never gets more than the user can see.
    if (!lblPin->text().isEmpty())
        QApplication::clipboard()->setText(lblPin->text());
}

void ShowPINCardInfo(QWidget *AOwner, const QString &AKey)
{
    QDialog dlg(AOwner);
    dlg.setObjectName(QStringLiteral("frmPINCardInfo"));
    dlg.setWindowTitle(u"Информация по PIN-карте"_qs);
    auto *v = new QVBoxLayout(&dlg);
    // The frame is a child of the dialog and is destroyed with it when the function returns; exec
    // below keeps both alive until the window is closed.
    auto *frame = new TframePINCardInfo(CurrentDBConnection(), &dlg);
    v->addWidget(frame);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
    // The Close button has the reject role, so this signal is the one it raises.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(buttons);
    // Has to precede SetViewMode, which reads the field and starts the search at once.
    frame->edCardKey->setText(AKey);
    frame->SetViewMode(pcvmContext);
    dlg.resize(720, 640);
    dlg.exec();
}

#include "moc_pin_card_info.cpp"
