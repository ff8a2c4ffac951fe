// The RADIUS sessions page and its picker.
#include "flow_pages.h"
#include "flow_pages_helpers.h"


#include "resources/radius_windows.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/ip_text.h"
#include "base/message_sink.h"
#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "ui/data_form.h"
#include "ui/progress_form.h"
#include "session/features.h"
#include "session/session.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>


using namespace FlowPages;

// --- RADIUS sessions ---

class TRadSessionsModel : public QAbstractTableModel
{
public:
    explicit TRadSessionsModel(QObject *AParent) : QAbstractTableModel(AParent) {}
    const QList<TRadSession> *Rows = nullptr;
    bool Closed = false;
    void Reset(const QList<TRadSession> *ARows, bool AClosed)
    {
        beginResetModel();
        Rows = ARows;
        Closed = AClosed;
        endResetModel();
    }
    int rowCount(const QModelIndex &AParent = {}) const override
    {
        return AParent.isValid() || !Rows ? 0 : int(Rows->size());
    }
    int columnCount(const QModelIndex & = {}) const override { return 11; }
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override
    {
        static const QStringList c{QStringLiteral("Логин пользователя"), QStringLiteral("IP адрес NAS"),
                                   QStringLiteral("Порт NAS"), QStringLiteral("Время авторизации"),
                                   QStringLiteral("Время включения тарификации"), QStringLiteral("Уникальный номер сессии"),
                                   QStringLiteral("Источник"), QStringLiteral("Выделенный IP"),
                                   QStringLiteral("Время обновления"), QStringLiteral("Время окончания"),
                                   QStringLiteral("Клиент")};
        if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole)
            return c.value(ASection);
        return {};
    }
    QVariant data(const QModelIndex &AIndex, int ARole) const override
    {
        if (!Rows || ARole != Qt::DisplayRole)
            return {};
        const TRadSession &s = (*Rows)[AIndex.row()];
        const QString f = QStringLiteral("dd.MM.yyyy HH:mm:ss");
        switch (AIndex.column()) {
        case 0: return s.UserName;
        case 1: return s.NasIp;
        case 2: return s.NasPort;
        case 3: return s.AuthDt.toString(f);
        case 4: return s.StartDt.toString(f);
        case 5: return s.UsessionId;
        case 6: return s.Source;
        case 7: return s.FramedIp;
        case 8: return s.AliveDt.toString(f);
        case 9: return s.StopDt.toString(f);
        case 10: return s.ClientName;
        }
        return {};
    }
};

TframeRADSessions::TframeRADSessions(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameRADSessions"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(this);
    tb->addWidget(new QLabel(QStringLiteral(" Сессии:  "), tb));
    rbActive = new QRadioButton(QStringLiteral("Активные"), tb);
    rbClosed = new QRadioButton(QStringLiteral("Завершенные"), tb);
    rbActive->setObjectName(QStringLiteral("rbActive"));
    rbClosed->setObjectName(QStringLiteral("rbClosed"));
    rbActive->setChecked(true);
    tb->addWidget(rbActive);
    tb->addWidget(rbClosed);
    lblPeriod = new QLabel(QStringLiteral("  Период "), tb);
    tb->addWidget(lblPeriod);
    edPeriodFrom = new QDateTimeEdit(QDateTime(QDate::currentDate(), QTime(0, 0)), tb);
    edPeriodTo = new QDateTimeEdit(QDateTime(QDate::currentDate(), QTime(23, 59, 59)), tb);
    for (QDateTimeEdit *e : {edPeriodFrom, edPeriodTo}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
        e->setCalendarPopup(true);
        tb->addWidget(e);
    }
    tb->addWidget(new QLabel(QStringLiteral("  Источники: "), tb));
    btnSources = new QToolButton(tb);
    btnSources->setObjectName(QStringLiteral("btnSources"));
    btnSources->setText(QStringLiteral("( все )"));
    btnSources->setPopupMode(QToolButton::InstantPopup);
    btnSources->setMenu(new QMenu(btnSources));
    tb->addWidget(btnSources);
    tb->addWidget(new QLabel(QStringLiteral(" Логин (pin-карта): "), tb));
    cbUserLogin = new QComboBox(tb);
    cbUserLogin->setObjectName(QStringLiteral("cbUserLogin"));
    cbUserLogin->setEditable(true);
    cbUserLogin->setMinimumWidth(140);
    cbUserLogin->setInsertPolicy(QComboBox::NoInsert);
    tb->addWidget(cbUserLogin);
    acRefresh = tb->addAction(QStringLiteral("Обновить"));
    l->addWidget(tb);
    auto *tb2 = new QToolBar(this);
    acView = tb2->addAction(QStringLiteral("Показать информацию по сессии"));
    acView->setObjectName(QStringLiteral("acView"));
    acDisconnectUser = tb2->addAction(QStringLiteral("Отключить пользователя"));
    acDisconnectUser->setObjectName(QStringLiteral("acDisconnectUser"));
    acStop = tb2->addAction(QStringLiteral("Завершить сессию"));
    acStop->setObjectName(QStringLiteral("acStop"));
    tb2->addSeparator();
    acRadiusLog = tb2->addAction(QStringLiteral("Протокол RADIUS-сервера"));
    acRadiusLog->setObjectName(QStringLiteral("acRadiusLog"));
    l->addWidget(tb2);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grid"));
    FModel = new TRadSessionsModel(this);
    grid->setModel(FModel);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->addAction(acView);
    grid->addAction(acDisconnectUser);
    grid->addAction(acStop);
    l->addWidget(grid, 1);

    connect(acView, &QAction::triggered, this, [this] { ViewSession(); });
    connect(grid, &QTableView::doubleClicked, acView, &QAction::trigger);
    connect(acRadiusLog, &QAction::triggered, this, [this] {
        if (TbuDBConnection *db = CurrentDBConnection())
            ShowRadiusLog(window(), db);
    });
    connect(rbActive, &QRadioButton::toggled, this, [this] { UpdateState(); });
    connect(acRefresh, &QAction::triggered, this, [this] { Refresh(); });
    connect(acDisconnectUser, &QAction::triggered, this, [this] { DisconnectUser(); });
    connect(acStop, &QAction::triggered, this, [this] { StopSession(); });
    connect(cbUserLogin->lineEdit(), &QLineEdit::returnPressed, this, [this] { Refresh(); });
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateState(); });
    UpdateState();
}

TframeRADSessions::~TframeRADSessions() { SaveState(); }

void TframeRADSessions::LoadState()
{
    const QString section = QStringLiteral("Trafora.RADSessions");
    const QDateTime from = QDateTime::fromString(GlobalReadString(section, QStringLiteral("period.From"), QString()),
                                                 Qt::ISODate);
    const QDateTime to = QDateTime::fromString(GlobalReadString(section, QStringLiteral("period.To"), QString()), Qt::ISODate);
    if (from.isValid() && to.isValid()) {
        edPeriodFrom->setDateTime(from);
        edPeriodTo->setDateTime(to);
    }
    (GlobalReadBoolean(section, QStringLiteral("Closed"), false) ? rbClosed : rbActive)->setChecked(true);
    QStringList h = GlobalReadString(section, QStringLiteral("UserLoginFilter"), QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    while (h.size() > 100)
        h.removeLast();
    cbUserLogin->clear();
    cbUserLogin->addItems(h);
    cbUserLogin->setCurrentIndex(-1);
    UpdateState();
}

void TframeRADSessions::SaveState() const
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg || PickerMode)
        return;
    const QString section = QStringLiteral("Trafora.RADSessions");
    cfg->WriteString(section, QStringLiteral("period.From"), edPeriodFrom->dateTime().toString(Qt::ISODate));
    cfg->WriteString(section, QStringLiteral("period.To"), edPeriodTo->dateTime().toString(Qt::ISODate));
    cfg->WriteBoolean(section, QStringLiteral("Closed"), rbClosed->isChecked());
    cfg->WriteString(section, QStringLiteral("UserLoginFilter"), LoginHistory().join(QLatin1Char('\n')));
}

void TframeRADSessions::ViewSession(const std::function<void(QDialog *)> &AShown)
{
    const TRadSession *s = Current();
    if (!s)
        return;
    QDialog d(this);
    d.setObjectName(QStringLiteral("frmViewRecordW"));
    d.setWindowTitle(QStringLiteral("Значение записи"));
    auto *l = new QVBoxLayout(&d);
    const QString f = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    const QList<QPair<QString, QString>> rows{
        {QStringLiteral("Логин пользователя"), s->UserName},
        {QStringLiteral("Клиент"), s->ClientName},
        {QStringLiteral("IP адрес NAS"), s->NasIp},
        {QStringLiteral("Порт NAS"), s->NasPort},
        {QStringLiteral("Время авторизации"), s->AuthDt.toString(f)},
        {QStringLiteral("Время включения тарификации"), s->StartDt.toString(f)},
        {QStringLiteral("Время обновления"), s->AliveDt.toString(f)},
        {QStringLiteral("Время окончания"), s->StopDt.toString(f)},
        {QStringLiteral("Время отключения"), s->ToDisconnectDt.toString(f)},
        {QStringLiteral("Уникальный номер сессии"), s->UsessionId},
        {QStringLiteral("Номер сессии учёта"), s->AcctUsessionId},
        {QStringLiteral("Источник"), s->Source},
        {QStringLiteral("Выделенный IP"), s->FramedIp}};
    auto *t = new QTableWidget(int(rows.size()), 2, &d);
    t->setObjectName(QStringLiteral("vstRecord"));
    t->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < rows.size(); ++i) {
        t->setItem(i, 0, new QTableWidgetItem(rows[i].first));
        t->setItem(i, 1, new QTableWidgetItem(rows[i].second));
    }
    t->resizeColumnsToContents();
    t->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(t, 1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Close, &d);
    connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(bb);
    d.resize(460, 420);
    if (AShown)
        QTimer::singleShot(0, &d, [&d, AShown] { AShown(&d); });
    d.exec();
}

void TframeRADSessions::LoadData()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    try {
        FSources = TRadSessions::Sources(db);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return;
    }
    QMenu *m = btnSources->menu();
    m->clear();
    for (const auto &s : FSources) {
        QAction *a = m->addAction(s.second);
        a->setCheckable(true);
        a->setData(s.first);
        connect(a, &QAction::toggled, this, [this] {
            FChecked.clear();
            for (QAction *x : btnSources->menu()->actions())
                if (x->isChecked())
                    FChecked << x->data().toLongLong();
            UpdateSourcesButton();
        });
    }
    UpdateSourcesButton();
    if (!PickerMode)
        LoadState();
}

void TframeRADSessions::SetChecked(const QList<qint64> &ASourceIds)
{
    for (QAction *x : btnSources->menu()->actions())
        x->setChecked(ASourceIds.contains(x->data().toLongLong()));
}

void TframeRADSessions::UpdateSourcesButton()
{
    const int n = int(FChecked.size());
    QString t = QStringLiteral("( все )");
    if (n == 1) {
        for (const auto &s : FSources)
            if (s.first == FChecked.first())
                t = s.second;
    } else if (n > 1 && n < FSources.size()) {
        t = QStringLiteral("( %1 запис%2 )").arg(n).arg(Plural(n, QStringLiteral("ей"), QStringLiteral("ь"), QStringLiteral("и")));
    }
    btnSources->setText(t);
    btnSources->setToolTip(t);
}

void TframeRADSessions::UpdateState()
{
    const bool closed = rbClosed->isChecked();
    lblPeriod->setEnabled(closed);
    edPeriodFrom->setEnabled(closed);
    edPeriodTo->setEnabled(closed);
    const bool can = Current() && !closed && !FModel->Closed;
    acView->setEnabled(Current() != nullptr);
    acStop->setEnabled(can);
    acDisconnectUser->setEnabled(can);
}

QStringList TframeRADSessions::LoginHistory() const
{
    QStringList h;
    for (int i = 0; i < cbUserLogin->count(); ++i)
        h << cbUserLogin->itemText(i);
    return h;
}

bool TframeRADSessions::Refresh()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    const int idx = cbUserLogin->currentIndex();
    const bool chosen = idx >= 1 && cbUserLogin->itemText(idx) == cbUserLogin->currentText();
    const QStringList h = TRadSessions::UpdateLoginHistory(LoginHistory(), cbUserLogin->currentText(), chosen ? idx : -1);
    const QString login = cbUserLogin->currentText().trimmed();
    cbUserLogin->blockSignals(true);
    cbUserLogin->clear();
    cbUserLogin->addItems(h);
    cbUserLogin->setCurrentIndex(login.isEmpty() ? -1 : 0);
    cbUserLogin->setEditText(login);
    cbUserLogin->blockSignals(false);
    TRadSessionsQuery q;
    q.Closed = rbClosed->isChecked();
    q.From = edPeriodFrom->dateTime();
    q.To = edPeriodTo->dateTime();
    if (FChecked.size() < FSources.size())
        q.SourceIds = FChecked;
    q.Login = login;
    try {
        QList<TRadSession> s = TRadSessions::Load(db, q);
        FModel->Reset(nullptr, q.Closed);
        FSessions = std::move(s);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    FModel->Reset(&FSessions, q.Closed);
    grid->setColumnHidden(8, q.Closed);
    grid->setColumnHidden(9, !q.Closed);
    grid->resizeColumnsToContents();
    UpdateState();
    return true;
}

void TframeRADSessions::SetPickerMode()
{
    PickerMode = true;
    rbClosed->setChecked(true);
    rbActive->setEnabled(false);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    UpdateState();
}

QList<TRadSession> TframeRADSessions::SelectedSessions() const
{
    QList<TRadSession> out;
    for (const QModelIndex &i : grid->selectionModel()->selectedRows())
        if (i.row() < FSessions.size())
            out << FSessions[i.row()];
    return out;
}

void TframeRADSessions::SelectKeys(const QList<qint64> &AKeys)
{
    grid->clearSelection();
    for (int i = 0; i < FSessions.size(); ++i)
        if (AKeys.contains(FSessions[i].Key))
            grid->selectionModel()->select(FModel->index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool ShowRADSessionsPicker(QWidget *AOwner, QList<TRadSession> &ASessions, QString &ALogin)
{
    QDialog d(AOwner);
    d.setObjectName(QStringLiteral("dlgRadSessionsPicker"));
    d.setWindowTitle(QStringLiteral("Сессии RADIUS"));
    auto *l = new QVBoxLayout(&d);
    auto *frame = new TframeRADSessions(&d);
    l->addWidget(frame);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    l->addWidget(bb);
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    frame->SetPickerMode();
    frame->LoadData();
    frame->cbUserLogin->setEditText(ALogin);
    if (!ASessions.isEmpty()) {
        QDateTime lo, hi;
        QList<qint64> keys;
        // The list filters closed sessions by their authorisation: the period spans those times.
        for (const TRadSession &s : ASessions) {
            if (!lo.isValid() || s.AuthDt < lo)
                lo = s.AuthDt;
            if (!hi.isValid() || s.AuthDt > hi)
                hi = s.AuthDt;
            keys << s.Key;
        }
        frame->edPeriodFrom->setDateTime(lo);
        frame->edPeriodTo->setDateTime(hi);
        frame->Refresh();
        frame->SelectKeys(keys);
    }
    d.resize(1000, 500);
    if (d.exec() != QDialog::Accepted)
        return false;
    ALogin = frame->cbUserLogin->currentText().trimmed();
    ASessions = frame->SelectedSessions();
    return true;
}

const TRadSession *TframeRADSessions::Current() const
{
    const QModelIndex i = grid->currentIndex();
    return i.isValid() && i.row() < FSessions.size() ? &FSessions[i.row()] : nullptr;
}

void TframeRADSessions::SetCurrentRow(int ARow)
{
    grid->setCurrentIndex(FModel->index(ARow, 0));
    UpdateState();
}

bool TframeRADSessions::DisconnectUser(bool AAsk)
{
    const TRadSession *s = Current();
    TbuDBConnection *db = CurrentDBConnection();
    if (!s || !db)
        return false;
    if (s->UsessionId.trimmed().isEmpty()) {
        MsgError(this, QStringLiteral("Не могу отключить пользователя без идентификатора сессии"));
        return false;
    }
    if (AAsk && MsgBox(this, QStringLiteral("Отключить пользователя?"), QStringLiteral("Отключение пользователя"),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    QString out;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        out = TRadSessions::Disconnect(db, s->Key);
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        MsgError(this, ErrorText(e));
        return false;
    }
    QApplication::restoreOverrideCursor();
    MsgBox(this, out, QStringLiteral("Результат выполнения скрипта"), MB_OK);
    return true;
}

bool TframeRADSessions::StopSession()
{
    const TRadSession *s = Current();
    TbuDBConnection *db = CurrentDBConnection();
    if (!s || !db)
        return false;
    const int a = MsgConfirm(this, QStringLiteral("Удаление регистрационной записи на сервере.\r\nПопытаться отключить пользователя?"),
                             MB_YESNOCANCEL);
    if (a == IDCANCEL)
        return false;
    if (a == IDYES && !DisconnectUser(false))
        return false;
    try {
        TRadSessions::Stop(db, s->UsessionId, s->Key);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    return Refresh();
}
