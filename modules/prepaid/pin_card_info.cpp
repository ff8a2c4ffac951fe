// The PIN card information (see the header).
#include "prepaid/pin_card_info.h"

#include "prepaid/data/pin_card_routines.h"
#include "resources/wire_card.h"

#include "clientcard/contracts_list_routines.h"
#include "zones/zpc_man.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "ui/message_dialog.h"
#include "ui/nullable_date_edit.h"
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
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The captions of "Информация по карте" in their three columns.
const char *const kLeft[] = {"Номер карты", "ID карты", "PIN-код", "Счет карты", "Владелец счета", "Остаток на счете",
                             "Дата создания карты", "Дата активации карты", "Окончание срока действия"};
// Each caption is also the key of its value label in FValues. Find passes the same texts to
// SetValue, so a caption has to be changed in both places: with just one changed, Value returns
// null and SetValue leaves the field as it was without telling anybody.
const char *const kRight[] = {"Номинал", "Состояние карты", "Тип карты", "Владелец карты", "Контракт", "Группа услуг"};
const char *const kFar[] = {"Период", "Длительность действия"};

// The object name and the settings section at once. Changing it loses the filter dates and the
// open tab that users have stored under the old name.
const QString kSection = QStringLiteral("framePINCardInfo");

// A read-only grid that selects whole rows. The headers given here fix the order in which the data
// routines must return their values, because Fill copies them by position. The row height follows
// the font: a font 16 pixels high gives rows of 24.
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

// Replaces the grid's rows with the given ones. The row count is set first, since setItem needs an
// existing cell; an empty list leaves just the headers. Values beyond the last column are dropped.
// The grid owns the items and deletes the one a new item replaces.
void Fill(QTableWidget *AGrid, const QList<QStringList> &ARows)
{
    // Painting is held back until the rows and the column widths are done, so a long list is drawn
    // once and not cell by cell.
    AGrid->setUpdatesEnabled(false);
    AGrid->setRowCount(int(ARows.size()));
    for (int r = 0; r < ARows.size(); ++r)
        for (int c = 0; c < ARows[r].size() && c < AGrid->columnCount(); ++c)
            AGrid->setItem(r, c, new QTableWidgetItem(ARows[r][c]));
    AGrid->resizeColumnsToContents();
    AGrid->setUpdatesEnabled(true);
}

// A filter date that may be empty, as the settings last kept it (today at first).
QDateEdit *DateEdit(QWidget *AParent, const char *AName, const char *AKey)
{
    auto *e = new QDateEdit(AParent);
    e->setObjectName(QString::fromLatin1(AName));
    PrepareNullableDateEdit(e);
    // Three cases are told apart: no stored key gives today, a stored null gives an empty editor,
    // and a stored date gives that date. That is why the key's existence is asked for and not only
    // its value.
    QDate d = QDate::currentDate();
    if (TGlobalConfig *c = GlobalConfig(); c && c->ValueExists(kSection, QString::fromLatin1(AKey))) {
        const QVariant v = c->ReadDateTimeV(kSection, QString::fromLatin1(AKey));
        d = v.isNull() || !v.isValid() ? QDate() : v.toDateTime().date();
    }
    // An invalid date is not set, which leaves the editor as PrepareNullableDateEdit prepared it.
    if (d.isValid())
        e->setDate(d);
    return e;
}

// Keeps a filter date for the next DateEdit call with the same key. An empty editor is written as
// a null date and not skipped; otherwise the next opening would find the older date, or no key at
// all and show today.
void SaveDate(QDateEdit *AEdit, const char *AKey)
{
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteDateTimeV(kSection, QString::fromLatin1(AKey),
                          DateEditValue(AEdit) > 0 ? QVariant(QDateTime(AEdit->date(), QTime(0, 0)))
                                                   : QVariant(QMetaType(QMetaType::QDateTime)));
}

// Turns an empty editor into an invalid QDate, the form in which the queries receive an end of the
// range that the user left out.
QDate FilterDate(QDateEdit *AEdit)
{
    return DateEditValue(AEdit) > 0 ? AEdit->date() : QDate();
}

// The label starts with "--", the same text ClearCard puts back, so a field without a card looks
// the same before the first search and after a failed one.
QLabel *BoldValue(QWidget *AParent)
{
    auto *l = new QLabel(u"--"_qs, AParent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// Builds the whole frame. The widgets are children of the frame or of its pages, so Qt deletes
// them with it, while the connection is only kept and never deleted here. The connection may be
// null: Find, FindDoneSessions, FindJournal and FindByNumber then return without a query.
TframePINCardInfo::TframePINCardInfo(TbuDBConnection *AConnection, QWidget *AParent)
    : QWidget(AParent), FConnection(AConnection)
{
    setObjectName(kSection);
    auto *v = new QVBoxLayout(this);

    gbSearch = new QGroupBox(u"Поиск карты"_qs, this);
    auto *top = new QHBoxLayout(gbSearch);
    rbByNumber = new QRadioButton(u"Номер карты"_qs, gbSearch);
    rbByNumber->setObjectName(QStringLiteral("rbByNumber"));
    rbByNumber->setChecked(true);
    rbByPin = new QRadioButton(u"PIN - код"_qs, gbSearch);
    rbByPin->setObjectName(QStringLiteral("rbByPin"));
    edCardKey = new QLineEdit(gbSearch);
    edCardKey->setObjectName(QStringLiteral("edCardKey"));
    btnFind = new QPushButton(u"Найти"_qs, gbSearch);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnEdit = new QPushButton(u"Редактировать"_qs, gbSearch);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnEdit->setEnabled(false);
    top->addWidget(rbByNumber);
    top->addWidget(rbByPin);
    top->addWidget(edCardKey, 1);
    top->addWidget(btnFind);
    top->addWidget(btnEdit);
    v->addWidget(gbSearch);

    gbCard = new QGroupBox(u"Информация по карте"_qs, this);
    gbCard->setObjectName(QStringLiteral("gbCard"));
    auto *cg = new QGridLayout(gbCard);
    // Lays out one block of captions: the caption goes to AColumn and its value to the column
    // after it. The calls with 0, 2 and 4 thus fill six grid columns, and the stretch set below on
    // 1, 3 and 5 goes to the values.
    auto column = [&](const char *const *ACaptions, int ACount, int AColumn) {
        for (int i = 0; i < ACount; ++i) {
            const QString caption = QString::fromUtf8(ACaptions[i]);
            auto *label = new QLabel(caption + u':', gbCard);
            QLabel *value = BoldValue(gbCard);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            cg->addWidget(label, i, AColumn);
            cg->addWidget(value, i, AColumn + 1);
            FValues.insert(caption, value);
            if (caption == u"Длительность действия"_qs)
                label->setToolTip(u"Длительность действия (периодов)"_qs), value->setToolTip(label->toolTip());
        }
    };
    column(kLeft, int(std::size(kLeft)), 0);
    column(kRight, int(std::size(kRight)), 2);
    column(kFar, int(std::size(kFar)), 4);
    cg->setColumnStretch(1, 1);
    cg->setColumnStretch(3, 1);
    cg->setColumnStretch(5, 1);
    // Can be taken only after the blocks are built, because column() creates the labels. Find
    // writes the PIN through this pointer without a null check, so the caption "PIN-код" must stay
    // in the list.
    lblPin = Value(u"PIN-код"_qs);
    lblPin->setObjectName(QStringLiteral("lblPin"));
    v->addWidget(gbCard);

    acFind = new QAction(u"Найти"_qs, this);
    acEdit = new QAction(u"Редактировать"_qs, this);
    acEdit->setEnabled(false);
    acCopyNumber = new QAction(u"Копировать номер карты в буфер"_qs, this);
    acCopyPin = new QAction(u"Копировать PIN-код карты в буфер"_qs, this);
    // Both copy actions stay off until Find has a card to copy from; the PIN one also needs a PIN
    // that is not empty.
    acCopyNumber->setEnabled(false);
    acCopyPin->setEnabled(false);
    gbCard->setContextMenuPolicy(Qt::ActionsContextMenu);
    gbCard->addActions({acFind, acEdit, acCopyNumber, acCopyPin});

    gbMore = new QGroupBox(u"Дополнительно"_qs, this);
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
    sv->addWidget(new QLabel(u"Активные соединения"_qs, sessions));
    gridActive = Grid(sessions, {u"Начало"_qs, u"NAS"_qs, u"Откуда"_qs, u"Куда"_qs, u"IP-адрес"_qs});
    gridActive->setObjectName(QStringLiteral("gridActive"));
    sv->addWidget(gridActive, 1);
    pcPages->addTab(sessions, u"Соединения"_qs);

    auto *done = new QWidget(pcPages);
    auto *dv = new QVBoxLayout(done);
    auto *df = new QHBoxLayout;
    df->addWidget(new QLabel(u"Фильтр   Даты с"_qs, done));
    // The key strings here and for the other three editors must match those in the destructor,
    // which writes the dates back.
    edDoneFrom = DateEdit(done, "edDoneFrom", "DESessionDoneStart");
    df->addWidget(edDoneFrom);
    df->addWidget(new QLabel(u"по"_qs, done));
    edDoneTo = DateEdit(done, "edDoneTo", "DESessionDoneEnd");
    df->addWidget(edDoneTo);
    chkH323 = new QCheckBox(u"H323"_qs, done);
    df->addWidget(chkH323);
    btnDoneFind = new QPushButton(u"Найти"_qs, done);
    btnDoneFind->setObjectName(QStringLiteral("btnDoneFind"));
    df->addWidget(btnDoneFind);
    df->addStretch(1);
    dv->addLayout(df);
    // The column order matters beyond the display: FindByNumber reads the called number from
    // column 3, FindDoneSessions hides column 6 when no session has a cause, and
    // UpdateFindByNumber tests the class in column 7.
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
    edJoperFrom = DateEdit(joper, "edJoperFrom", "DEJoperFrom");
    jf->addWidget(edJoperFrom);
    jf->addWidget(new QLabel(u"по"_qs, joper));
    edJoperTo = DateEdit(joper, "edJoperTo", "DEJoperTo");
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
    // The labels are appended in the order of RsInfoFields, and Find fills label i with value i of
    // RsInfo. Both routines must therefore keep the same order.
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
    {
        // Restored after the tabs were added, since the check needs their count. With four tabs a
        // stored 0 to 3 is taken, while a stored 7 falls back to 1, the closed sessions.
        int page = 1;
        if (TGlobalConfig *c = GlobalConfig())
            page = c->ReadInteger(kSection, u"pcPages"_qs, 1);
        pcPages->setCurrentIndex(page >= 0 && page < pcPages->count() ? page : 1);
    }
    auto *more = new QVBoxLayout(gbMore);
    more->addWidget(pcPages);
    v->addWidget(gbMore, 1);

    // Qt does not support an exception that leaves a slot, so the slots that query the database
    // run inside GuardedCall. The copy actions and UpdateFindByNumber only touch widgets and are
    // called directly.
    connect(btnFind, &QPushButton::clicked, this, [this] { GuardedCall([this] { Find(); }); });
    connect(acFind, &QAction::triggered, this, [this] { GuardedCall([this] { Find(); }); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { GuardedCall([this] { EditCard(); }); });
    connect(acEdit, &QAction::triggered, this, [this] { GuardedCall([this] { EditCard(); }); });
    connect(btnDoneFind, &QPushButton::clicked, this, [this] { GuardedCall([this] { FindDoneSessions(); }); });
    connect(btnJoperFind, &QPushButton::clicked, this, [this] { GuardedCall([this] { FindJournal(); }); });
    connect(acFindByNumber, &QAction::triggered, this, [this] { GuardedCall([this] { FindByNumber(); }); });
    connect(gridDone, &QTableWidget::currentCellChanged, this, [this] { UpdateFindByNumber(); });
    connect(acCopyNumber, &QAction::triggered, this, [this] { CopyNumber(); });
    connect(acCopyPin, &QAction::triggered, this, [this] { CopyPin(); });
    connect(edCardKey, &QLineEdit::returnPressed, this, [this] { GuardedCall([this] { Find(); }); });
}

// The child widgets are still alive here, as the QWidget base deletes them after this body has
// run. The editors and the tab can therefore still be read.
TframePINCardInfo::~TframePINCardInfo()
{
    SaveDate(edDoneFrom, "DESessionDoneStart");
    SaveDate(edDoneTo, "DESessionDoneEnd");
    SaveDate(edJoperFrom, "DEJoperFrom");
    SaveDate(edJoperTo, "DEJoperTo");
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteInteger(kSection, u"pcPages"_qs, pcPages->currentIndex());
}

// Returns a reference to one function shared by all frames, so assigning to the result replaces
// the formatting for the whole program. RegisterPrepaidClasses does so; until then the stored
// number is shown unchanged.
std::function<QString(const QString &, const QString &)> &TframePINCardInfo::NumberFormatter()
{
    static std::function<QString(const QString &, const QString &)> f = [](const QString &AName, const QString &) {
        return AName;
    };
    return f;
}

// The key has to be in edCardKey before the context mode is set, because the search starts from
// here. With an empty key only the mode changes and the user types the key.
void TframePINCardInfo::SetViewMode(TPINCardViewMode AMode)
{
    // Setting the current mode again does nothing, so it does not repeat the search.
    if (AMode == FViewMode)
        return;
    FViewMode = AMode;
    btnEdit->setVisible(AMode != pcvmContext);
    if (AMode == pcvmContext && !edCardKey->text().trimmed().isEmpty())
        Find();
}

void TframePINCardInfo::SetValue(const QString &ACaption, const QString &AText)
{
    if (QLabel *l = Value(ACaption))
        l->setText(AText);
}

// Forgets the shown card. The empty FCardName is what makes FindDoneSessions, FindJournal and
// CopyNumber do nothing, and the zero FWireId does the same for EditCard, so these fields are
// reset together with the labels and actions.
void TframePINCardInfo::ClearCard()
{
    FWireId = FAccountId = 0;
    FCardName.clear();
    FServiceClass.clear();
    btnEdit->setEnabled(false);
    acEdit->setEnabled(false);
    acCopyNumber->setEnabled(false);
    acCopyPin->setEnabled(false);
    for (QLabel *l : std::as_const(FValues))
        l->setText(u"--"_qs);
    for (QLabel *l : {lblMaxSessions, lblCallsCount, lblActiveCount})
        l->setText(u"--"_qs);
    for (QLabel *l : std::as_const(lblRsInfo))
        l->setText(u"--"_qs);
}

// Clears the old card, checks the key, resolves it to an id and loads the card, then fills the
// labels, the sessions, the statistics and the journal. The later steps read FWireId, FAccountId,
// FCardName and FServiceClass, so these are set before them.
bool TframePINCardInfo::Find()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Takes the wait cursor off on every way out, including the early returns and an exception.
    // Override cursors are stacked in Qt, so a missed restore would leave the whole program with
    // the wait cursor.
    struct TRestore
    {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Done before the checks, so that a refused or unknown key does not leave the previous card on
    // the screen under the new key.
    ClearCard();
    const QString key = edCardKey->text().trimmed();
    edCardKey->setText(key);
    if (!FConnection)
        return false;
    const bool byPin = rbByPin->isChecked();
    if (byPin) {
        bool ok = false;
        // The conversion only checks the PIN: "12a" fails to convert and "0000" gives 0, so both
        // are refused. "0012" gives 12 and passes, and the search then still gets the text "0012".
        if (key.toLongLong(&ok) == 0 || !ok) {
            ErrorDlg(this, u"Введите правильный PIN-код"_qs, {bvx_mbOK});
            return false;
        }
    } else if (key.isEmpty()) {
        ErrorDlg(this, u"Введите правильный номер карты"_qs, {bvx_mbOK});
        return false;
    }
    // The key goes as data; the PIN as text, so its leading zeros count.
    const qint64 id = TPinCardRoutines::FindCard(FConnection, key, byPin);
    // Card is asked only for a positive id. An unknown key and an id for which no card comes back
    // both end in the same message below.
    const std::optional<TPinCardView> card = id > 0 ? TPinCardRoutines::Card(FConnection, id) : std::nullopt;
    if (!card) {
        ErrorDlg(this, u"Карта не найдена"_qs, {bvx_mbOK});
        return false;
    }
    FWireId = card->WireId;
    FAccountId = card->AccountId;
    FCardName = card->Name;
    // The right is asked on every successful search, and the button and the menu action get the
    // same answer. EditCard later relies on the button's state.
    const bool editor = TPinCardRoutines::Allowed(FConnection, u"pincodes"_qs, u"E"_qs);
    btnEdit->setEnabled(editor);
    acEdit->setEnabled(editor);
    acCopyNumber->setEnabled(true);
    // The mask belongs to the generation run, so a card without a run shows its stored number. The
    // period, its length and the nominal come from the run too and are left blank without one.
    SetValue(u"Номер карты"_qs, card->HasRun ? NumberFormatter()(card->Name, card->NumberMask) : card->Name);
    SetValue(u"Период"_qs, card->HasRun ? card->Period : QString());
    SetValue(u"Длительность действия"_qs, card->HasRun ? card->PeriodQty : QString());
    lblPin->setText(card->Pin);
    acCopyPin->setEnabled(!card->Pin.isEmpty());
    SetValue(u"Счет карты"_qs, card->AccountName);
    SetValue(u"Остаток на счете"_qs, card->Balance);
    SetValue(u"Владелец счета"_qs, card->AccountOwner);
    SetValue(u"Состояние карты"_qs, card->State);
    // Blanked first and filled again below only for a card with a service group. The group and the
    // contract have no such line, so without a group they keep the "--" from ClearCard.
    SetValue(u"Владелец карты"_qs, QString());
    // The closed sessions follow the class: the group's, else the source's, so that a free card
    // sold over the counter still shows its calls.
    FServiceClass = card->ServiceClass;
    if (card->HasGroup) {
        SetValue(u"Группа услуг"_qs, card->Group);
        SetValue(u"Контракт"_qs, card->Contract);
        SetValue(u"Владелец карты"_qs, card->CardOwner);
        // Without a class the rest is still shown.
        if (FServiceClass.isEmpty())
            ErrorDlg(this, u"Не могу определить класс услуги"_qs, {bvx_mbOK});
    }
    SetValue(u"ID карты"_qs, QString::number(card->WireId));
    SetValue(u"Тип карты"_qs, card->TypeName);
    SetValue(u"Номинал"_qs, card->HasRun ? card->Nominal : QString());
    SetValue(u"Дата создания карты"_qs, card->Created);
    SetValue(u"Дата активации карты"_qs, card->Activated);
    SetValue(u"Окончание срока действия"_qs, card->Ends);

    lblMaxSessions->setText(TPinCardRoutines::MaxSessions(FConnection, FWireId));
    // Without statistics the labels keep "--". A list shorter than the labels gives empty texts,
    // as value(i) returns an empty string beyond its end.
    if (const std::optional<QStringList> rs = TPinCardRoutines::RsInfo(FConnection, FWireId))
        for (int i = 0; i < lblRsInfo.size(); ++i)
            lblRsInfo[i]->setText(rs->value(i));
    Fill(gridRsInfoDone, TPinCardRoutines::RsInfoDone(FConnection, FWireId));
    const QList<QStringList> active = TPinCardRoutines::ActiveSessions(FConnection, FCardName);
    Fill(gridActive, active);
    lblActiveCount->setText(QString::number(active.size()));
    // Needs FCardName and FServiceClass from above. The count on the next line is taken from the
    // grid's rows, so it has to follow this call and depends on the date range and the H323 box.
    FindDoneSessions();
    lblCallsCount->setText(QString::number(gridDone->rowCount()));
    // Each search copies the range of the closed sessions to the journal. A range typed for the
    // journal therefore holds only until the next search.
    edJoperFrom->setDateTime(edDoneFrom->dateTime());
    edJoperTo->setDateTime(edDoneTo->dateTime());
    FindJournal();
    return true;
}

// Lists the closed sessions of the shown card by its stored name and service class, not by its id.
// Without a shown card it returns silently, so the button may be pressed at any time.
void TframePINCardInfo::FindDoneSessions()
{
    if (FCardName.isEmpty() || !FConnection)
        return;
    // One date is enough and leaves the other end out; only two empty editors are refused.
    if (DateEditValue(edDoneFrom) <= 0 && DateEditValue(edDoneTo) <= 0) {
        ErrorDlg(this, u"Нужно указать диапазон дат"_qs, {bvx_mbOK});
        return;
    }
    const QList<QStringList> rows = TPinCardRoutines::DoneSessions(FConnection, FCardName, FServiceClass, FilterDate(edDoneFrom),
                                                                   FilterDate(edDoneTo), chkH323->isChecked());
    Fill(gridDone, rows);
    // The cause column only when a session has one; an empty result leaves it as it was.
    if (!rows.isEmpty()) {
        // Column 6 holds the cause. If one of three sessions has a cause, the column is shown for
        // all three; if none has, it is hidden.
        bool anyCause = false;
        for (const QStringList &r : rows)
            anyCause = anyCause || !r.value(6).isEmpty();
        gridDone->setColumnHidden(6, !anyCause);
    }
    // Refilling can put another session under an unchanged current cell. The grid then sends no
    // currentCellChanged, so the action is updated here.
    UpdateFindByNumber();
}

// The action is on only for a current row whose class in column 7 is "T". The row and the item are
// tested first, as an empty grid has the current row -1 and a cell may have no item.
void TframePINCardInfo::UpdateFindByNumber()
{
    const int row = gridDone->currentRow();
    acFindByNumber->setEnabled(row >= 0 && row < gridDone->rowCount() && gridDone->item(row, 7) &&
                               gridDone->item(row, 7)->text() == u"T"_qs);
}

// The state is worked out again first, so the method keeps to the same condition when it is called
// directly and not through the action.
void TframePINCardInfo::FindByNumber()
{
    UpdateFindByNumber();
    if (!acFindByNumber->isEnabled() || !FConnection)
        return;
    const QString number = gridDone->item(gridDone->currentRow(), 3) ? gridDone->item(gridDone->currentRow(), 3)->text() : QString();
    TfrmCodeSelector selector(FConnection, this);
    selector.SetZonesVisible(true);
    // Only to look at: nothing is taken from it.
    selector.SetLookOnly();
    // A found code is searched in place of the number; without one the called number itself is the
    // search text. For a code 7495 the text becomes "7495\".
    const QString code = number.isEmpty() ? QString() : TPinCardRoutines::CalledCode(FConnection, number);
    // A trailing backslash asks for this code exactly.
    selector.SetSearchText(code.isEmpty() ? number : code + u'\\');
    if (!selector.SearchText().isEmpty())
        selector.Search();
    selector.exec();
}

// Works like FindDoneSessions, but asks by the account and not by the card name. An empty result
// is still passed to Fill, which removes the rows of the card shown before.
void TframePINCardInfo::FindJournal()
{
    if (!FConnection || FCardName.isEmpty())
        return;
    if (DateEditValue(edJoperFrom) <= 0 && DateEditValue(edJoperTo) <= 0) {
        ErrorDlg(this, u"Нужно указать диапазон дат"_qs, {bvx_mbOK});
        return;
    }
    // A card without an account has an empty journal.
    Fill(gridJoper, FAccountId > 0 ? TPinCardRoutines::Journal(FConnection, FAccountId, FilterDate(edJoperFrom), FilterDate(edJoperTo))
                                   : QList<QStringList>());
}

void TframePINCardInfo::EditCard()
{
    // The button's state carries the right that Find has asked for, so this also covers the menu
    // action and a direct call.
    if (FWireId <= 0 || !btnEdit->isEnabled())
        return;
    TfrmClientWire card(this);
    card._DisableDeps = true;
    card._DisableAllWires = true;
    card.SetupEdit(FConnection, FWireId);
    if (card.exec() == QDialog::Accepted)
        Find();
}

void TframePINCardInfo::CopyNumber()
{
    // The number as shown, formatted by its run's mask.
    if (!FCardName.isEmpty())
        QApplication::clipboard()->setText(Value(u"Номер карты"_qs)->text());
}

void TframePINCardInfo::CopyPin()
{
    if (!lblPin->text().isEmpty())
        QApplication::clipboard()->setText(lblPin->text());
}

// Builds the frame on the current connection and runs it modally. The dialog lives on the stack
// and owns the frame, so the filter dates and the open tab are saved when this function ends.
void ShowPINCardInfo(QWidget *AOwner, const QString &AKey)
{
    QDialog dlg(AOwner);
    dlg.setObjectName(QStringLiteral("frmPINCardInfo"));
    dlg.setWindowTitle(u"Информация по PIN-карте"_qs);
    auto *v = new QVBoxLayout(&dlg);
    auto *frame = new TframePINCardInfo(CurrentDBConnection(), &dlg);
    v->addWidget(frame);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(buttons);
    // Must come before SetViewMode, which searches at once only when a key is already there. The
    // key is taken as a card number, because the frame starts with rbByNumber checked.
    frame->edCardKey->setText(AKey);
    frame->SetViewMode(pcvmContext);
    dlg.resize(900, 680);
    dlg.exec();
}

#include "moc_pin_card_info.cpp"
