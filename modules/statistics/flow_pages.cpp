#include "flow_pages.h"

#include "statistics/data/host_lookup.h"
#include "statistics/data/netflow_stats.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/ip_text.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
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
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QString ErrorText(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

QString Plural(int n, const QString &many, const QString &one, const QString &few)
{
    const int m100 = n % 100, m10 = n % 10;
    if (m100 >= 11 && m100 <= 14)
        return many;
    if (m10 == 1)
        return one;
    if (m10 >= 2 && m10 <= 4)
        return few;
    return many;
}

// A text of three dots that reads as an address in full (nothing after the fourth part).
bool IsAddressText(const QString &AText)
{
    return AText.count(QLatin1Char('.')) == 3 && !TNetflowStats::ParseIPv4(AText).isEmpty();
}

} // namespace

// --- address list ---

TframeIPList::TframeIPList(QWidget *AParent) : QWidget(AParent)
{
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *lbl = new QLabel(QStringLiteral("IP-адреса:"), this);
    lbl->setObjectName(QStringLiteral("lblIPList"));
    edIPList = new QLineEdit(this);
    edIPList->setObjectName(QStringLiteral("edIPList"));
    btnIPList = new QToolButton(this);
    btnIPList->setObjectName(QStringLiteral("btnIPList"));
    btnIPList->setText(QStringLiteral("…"));
    btnIPList->setToolTip(QStringLiteral("Редактировать список"));
    l->addWidget(lbl);
    l->addWidget(edIPList, 1);
    l->addWidget(btnIPList);
    connect(edIPList, &QLineEdit::textEdited, this, [this] { WireIds.clear(); });
    connect(btnIPList, &QToolButton::clicked, this, [this] { EditAsLines(); });
}

QString TframeIPList::GetDelimited(const QString &AAddItems) const
{
    return DelimitedIPList(edIPList->text(), AAddItems);
}

void TframeIPList::Clear()
{
    edIPList->clear();
    WireIds.clear();
}

void TframeIPList::SetServiceClass(QChar AClass)
{
    if (AClass == FServiceClass)
        return;
    FServiceClass = AClass;
    Clear();
}

bool TframeIPList::EditAsLines()
{
    QDialog d(this);
    d.setWindowTitle(Caption.isEmpty() ? QStringLiteral("IP-адреса") : Caption);
    auto *l = new QVBoxLayout(&d);
    l->addWidget(new QLabel(QStringLiteral("По одному адресу (диапазону, шаблону) в строке:"), &d));
    auto *ed = new QPlainTextEdit(&d);
    ed->setObjectName(QStringLiteral("mmLines"));
    QStringList lines = edIPList->text().split(QLatin1Char(','));
    for (QString &s : lines)
        s = s.trimmed();
    lines.removeAll(QString());
    ed->setPlainText(lines.join(QLatin1Char('\n')));
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    l->addWidget(ed);
    l->addWidget(bb);
    connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    d.resize(320, 300);
    if (d.exec() != QDialog::Accepted)
        return false;
    const QString text = ed->toPlainText().split(QLatin1Char('\n')).join(QLatin1Char(','));
    if (DelimitedIPList(text) != GetAsWString()) {
        edIPList->setText(DelimitedIPList(text));
        WireIds.clear();
    }
    edIPList->setFocus();
    return true;
}

// --- address information ---

TfrmHostInfo::TfrmHostInfo(const QString &AAddress, QWidget *AParent, const QStringList *AServers)
    : QDialog(AParent), FAddress(AAddress), FStop(std::make_shared<std::atomic<bool>>(false))
{
    setWindowTitle(QStringLiteral("Информация об адресе"));
    setObjectName(QStringLiteral("frmHostInfo"));
    auto *l = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    lbIP = new QLabel(AAddress, this);
    lbIP->setObjectName(QStringLiteral("lbIP"));
    lbDomain = new QLabel(QStringLiteral("Поиск..."), this);
    lbDomain->setObjectName(QStringLiteral("lbDomain"));
    lbDomain->setWordWrap(true);
    // Answers from outside are shown as plain text, never as markup.
    lbIP->setTextFormat(Qt::PlainText);
    lbDomain->setTextFormat(Qt::PlainText);
    QFont bold = font();
    bold.setBold(true);
    lbIP->setFont(bold);
    lbDomain->setFont(bold);
    form->addRow(QStringLiteral("IP Адрес:"), lbIP);
    form->addRow(QStringLiteral("Домен:"), lbDomain);
    l->addLayout(form);
    mmWhois = new QPlainTextEdit(this);
    mmWhois->setObjectName(QStringLiteral("mmWhois"));
    mmWhois->setReadOnly(true);
    mmWhois->setLineWrapMode(QPlainTextEdit::NoWrap);
    l->addWidget(mmWhois, 1);
    auto *bottom = new QHBoxLayout;
    btWhois = new QPushButton(QStringLiteral("Who Is >>"), this);
    btWhois->setObjectName(QStringLiteral("btWhois"));
    tbxWhois = new QMenu(btWhois);
    QStringList servers;
    if (AServers) {
        servers = *AServers;
    } else if (TGlobalConfig *cfg = GlobalConfig()) {
        QStringList pairs;
        try {
            cfg->ReadSection(QStringLiteral("whois_servers"), pairs);
        } catch (const Exception &) {
        }
        for (const QString &p : pairs)
            servers << p.section(QLatin1Char('='), 1);
    }
    for (const QString &s : servers) {
        if (s.trimmed().isEmpty())
            continue;
        QAction *a = tbxWhois->addAction(s.trimmed());
        connect(a, &QAction::triggered, this, [this, a] { RunWhois(a->text()); });
    }
    btWhois->setEnabled(!tbxWhois->actions().isEmpty());
    connect(btWhois, &QPushButton::clicked, this,
            [this] { tbxWhois->popup(btWhois->mapToGlobal(QPoint(0, btWhois->height()))); });
    bottom->addWidget(btWhois);
    bottom->addStretch(1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(bb);
    l->addLayout(bottom);
    resize(520, 420);

    // The reverse look-up runs on a worker; an answer after the window closed is dropped.
    FLookupPending = true;
    auto *watch = new QFutureWatcher<TReverseLookup>(this);
    connect(watch, &QFutureWatcher<TReverseLookup>::finished, this, [this, watch] {
        FLookupPending = false;
        const TReverseLookup r = watch->result();
        lbDomain->setText(r.Text);
        lbDomain->setToolTip(r.Text.toHtmlEscaped());
    });
    watch->setFuture(QtConcurrent::run([a = FAddress] { return ReverseLookup(a); }));
}

TfrmHostInfo::~TfrmHostInfo() { FStop->store(true); }

void TfrmHostInfo::done(int ACode)
{
    FStop->store(true);
    QDialog::done(ACode);
}

void TfrmHostInfo::RunWhois(const QString &AServer)
{
    if (FAddress.isEmpty() || FWhoisPending)
        return;
    FWhoisPending = true;
    btWhois->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    mmWhois->clear();
    auto *watch = new QFutureWatcher<QString>(this);
    connect(watch, &QFutureWatcher<QString>::finished, this, [this, watch] {
        FWhoisPending = false;
        QApplication::restoreOverrideCursor();
        mmWhois->setPlainText(watch->result());
        btWhois->setEnabled(true);
        watch->deleteLater();
    });
    watch->setFuture(QtConcurrent::run(
        [server = AServer, address = FAddress, stop = FStop] { return WhoisQuery(server, address, {}, stop.get()); }));
}

void ShowHostInfo(QWidget *AOwner, const QString &AAddress)
{
    TfrmHostInfo w(AAddress, AOwner);
    w.exec();
}

// --- flow records ---

class TFlowRecordsModel : public QAbstractTableModel
{
public:
    explicit TFlowRecordsModel(QObject *AParent) : QAbstractTableModel(AParent) {}
    const std::vector<TFlowRecord> *Rows = nullptr;
    void Reset(const std::vector<TFlowRecord> *ARows)
    {
        beginResetModel();
        Rows = ARows;
        endResetModel();
    }
    int rowCount(const QModelIndex &AParent = {}) const override
    {
        return AParent.isValid() || !Rows ? 0 : int(Rows->size());
    }
    int columnCount(const QModelIndex & = {}) const override { return int(Captions().size()); }
    static const QStringList &Captions()
    {
        static const QStringList c{QStringLiteral("Время"), QStringLiteral("Время окончания"), QStringLiteral("Маршрутизатор"),
                                   QStringLiteral("Отправитель"), QStringLiteral("Получатель"),
                                   QStringLiteral("Интерфейс Отправителя"), QStringLiteral("Интерфейс Получателя"),
                                   QStringLiteral("Авт. Отправителя"), QStringLiteral("Авт. Получателя"),
                                   QStringLiteral("Протокол (код)"), QStringLiteral("Порт Отправителя"),
                                   QStringLiteral("Порт Получателя"), QStringLiteral("Байт"), QStringLiteral("Файл"),
                                   QStringLiteral("Текст ошибки")};
        return c;
    }
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override
    {
        if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole)
            return Captions().value(ASection);
        return {};
    }
    QVariant data(const QModelIndex &AIndex, int ARole) const override
    {
        if (!Rows || (ARole != Qt::DisplayRole && ARole != Qt::TextAlignmentRole))
            return {};
        const TFlowRecord &r = (*Rows)[size_t(AIndex.row())];
        const int c = AIndex.column();
        if (ARole == Qt::TextAlignmentRole)
            return (c >= 5 && c <= 12) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        switch (c) {
        case 0: return r.BegDt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        case 1: return r.EndDt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        case 2: return QString::fromLatin1(r.RouteIp);
        case 3: return r.SouIpSet ? IPToStr(r.SouIp) : QString();
        case 4: return r.DestIpSet ? IPToStr(r.DestIp) : QString();
        case 5: return r.SouIntf;
        case 6: return r.DestIntf;
        case 7: return r.SouAs;
        case 8: return r.DestAs;
        case 9: return r.Protocol;
        case 10: return QString::fromLatin1(r.SouPort);
        case 11: return QString::fromLatin1(r.DestPort);
        case 12: return QLocale().toString(qlonglong(r.Qty));
        case 13: return r.FileName;
        case 14: return r.ErrMsg;
        }
        return {};
    }
};

TframeNetFlowRecords::TframeNetFlowRecords(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameNetFlow"));
    auto *split = new QSplitter(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    auto *left = new QWidget(split);
    left->setObjectName(QStringLiteral("pnlLeft"));
    auto *ll = new QVBoxLayout(left);
    auto *period = new QGroupBox(QStringLiteral("Период"), left);
    auto *pf = new QFormLayout(period);
    edPeriodFrom = new QDateTimeEdit(period);
    edPeriodTo = new QDateTimeEdit(period);
    for (QDateTimeEdit *e : {edPeriodFrom, edPeriodTo}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        e->setCalendarPopup(true);
    }
    edPeriodFrom->setObjectName(QStringLiteral("edPeriodFrom"));
    edPeriodTo->setObjectName(QStringLiteral("edPeriodTo"));
    const QDate today = QDate::currentDate();
    edPeriodFrom->setDateTime(QDateTime(today, QTime(0, 0)));
    edPeriodTo->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    pf->addRow(QStringLiteral("с:"), edPeriodFrom);
    pf->addRow(QStringLiteral("по:"), edPeriodTo);
    ll->addWidget(period);

    auto *kind = new QGroupBox(QStringLiteral("Файлы"), left);
    auto *kl = new QHBoxLayout(kind);
    rbSuccess = new QRadioButton(QStringLiteral("Обработанные"), kind);
    rbUnknowns = new QRadioButton(QStringLiteral("Неизвестные"), kind);
    rbIgnored = new QRadioButton(QStringLiteral("Исключения"), kind);
    rbSuccess->setObjectName(QStringLiteral("rbSuccess"));
    rbUnknowns->setObjectName(QStringLiteral("rbUnknowns"));
    rbIgnored->setObjectName(QStringLiteral("rbIgnored"));
    rbSuccess->setChecked(true);
    kl->addWidget(rbSuccess);
    kl->addWidget(rbUnknowns);
    kl->addWidget(rbIgnored);
    ll->addWidget(kind);

    const bool radius = TbvxFeatures::IsFeatureEnabled(QStringLiteral("radius_server"))
                        && TbvxFeatures::IsFeatureEnabled(QStringLiteral("rad_sessions_in_netflow"));
    auto side = [&](const QString &ATitle, TframeIPList *&AList, QLineEdit *&AIntf, QLineEdit *&AAs, const QString &AName) {
        auto *g = new QGroupBox(ATitle, left);
        auto *f = new QFormLayout(g);
        AList = new TframeIPList(g);
        AList->setObjectName(QStringLiteral("frameIPList") + AName);
        AList->Caption = ATitle + QStringLiteral(" (IP-адреса)");
        AList->SetServiceClass(QLatin1Char('I'));
        AIntf = new QLineEdit(g);
        AAs = new QLineEdit(g);
        AIntf->setObjectName(AName == QLatin1String("Source") ? QStringLiteral("edSouIntf") : QStringLiteral("edDestIntf"));
        AAs->setObjectName(AName == QLatin1String("Source") ? QStringLiteral("edSouAS") : QStringLiteral("edDestAS"));
        f->addRow(AList);
        const bool src = AName == QLatin1String("Source");
        QLineEdit *login = new QLineEdit(g);
        login->setObjectName(src ? QStringLiteral("edSrcLogin") : QStringLiteral("edDstLogin"));
        auto *sessions = new QToolButton(g);
        sessions->setObjectName(src ? QStringLiteral("btnRadSessionsSend") : QStringLiteral("btnRadSessionsRec"));
        sessions->setText(QStringLiteral("( все )"));
        auto *clear = new QToolButton(g);
        clear->setText(QStringLiteral("×"));
        auto *row = new QHBoxLayout;
        row->addWidget(sessions, 1);
        row->addWidget(clear);
        (src ? edSrcLogin : edDstLogin) = login;
        (src ? btnRadSessionsSend : btnRadSessionsRec) = sessions;
        if (radius) {
            f->addRow(QStringLiteral("Логин:"), login);
            f->addRow(QStringLiteral("RAD-сессии:"), row);
        } else {
            login->hide();
            sessions->hide();
            clear->hide();
        }
        connect(sessions, &QToolButton::clicked, this, [this, src] {
            QList<TRadSession> &buf = src ? SenderSessions : ReceiverSessions;
            QString login = (src ? edSrcLogin : edDstLogin)->text();
            if (ShowRADSessionsPicker(this, buf, login))
                UpdateSessionButtons();
        });
        connect(clear, &QToolButton::clicked, this, [this, src] {
            (src ? SenderSessions : ReceiverSessions).clear();
            UpdateSessionButtons();
        });
        f->addRow(QStringLiteral("Интерфейс:"), AIntf);
        f->addRow(QStringLiteral("Авт. система:"), AAs);
        ll->addWidget(g);
    };
    side(QStringLiteral("Отправители"), frameIPListSource, edSouIntf, edSouAS, QStringLiteral("Source"));
    side(QStringLiteral("Получатели"), frameIPListDest, edDestIntf, edDestAS, QStringLiteral("Dest"));
    auto *proto = new QFormLayout;
    edProto = new QLineEdit(left);
    edProto->setObjectName(QStringLiteral("edProto"));
    proto->addRow(QStringLiteral("Протокол (код):"), edProto);
    ll->addLayout(proto);
    cbxAggregate = new QCheckBox(QStringLiteral("Агрегировать данные"), left);
    cbxAggregate->setObjectName(QStringLiteral("cbxAggregate"));
    cbxAggregate->setChecked(true);
    cbxDontFilterByTime = new QCheckBox(QStringLiteral("Не фильтровать по времени"), left);
    cbxDontFilterByTime->setObjectName(QStringLiteral("cbxDontFilterByTime"));
    ll->addWidget(cbxAggregate);
    ll->addWidget(cbxDontFilterByTime);
    ll->addStretch(1);
    auto *btnRefresh = new QPushButton(QStringLiteral("Обновить"), left);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    ll->addWidget(btnRefresh);

    auto *right = new QWidget(split);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(right);
    acRefresh = tb->addAction(QStringLiteral("Обновить"));
    acAppendResult = tb->addAction(QStringLiteral("Добавить к результату"));
    acAppendResult->setCheckable(true);
    acAppendResult->setToolTip(QStringLiteral("Данные будут добавлены к результату (без каких-либо проверок)"));
    acIpInfo = tb->addAction(QStringLiteral("Информация по IP-адресу"));
    acIpInfo->setObjectName(QStringLiteral("acIpInfo"));
    rl->addWidget(tb);
    frameTable = new QTableView(right);
    frameTable->setObjectName(QStringLiteral("frameTable"));
    FModel = new TFlowRecordsModel(this);
    frameTable->setModel(FModel);
    frameTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    frameTable->verticalHeader()->setDefaultSectionSize(20);
    frameTable->setContextMenuPolicy(Qt::ActionsContextMenu);
    frameTable->addAction(acIpInfo);
    rl->addWidget(frameTable, 1);
    lblTotals = new QLabel(right);
    lblTotals->setObjectName(QStringLiteral("lblTotals"));
    rl->addWidget(lblTotals);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({330, 900});

    // Shown by default: time, router, sender, receiver, bytes, file, error.
    for (int c : {1, 5, 6, 7, 8, 9, 10, 11})
        frameTable->setColumnHidden(c, true);

    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(acRefresh, &QAction::triggered, this, [this] { Refresh(); });
    connect(acIpInfo, &QAction::triggered, this, [this] {
        const QString a = CurrentAddress();
        if (a.isEmpty())
            return;
        if (OnIpInfo)
            OnIpInfo(a);
        else
            ShowHostInfo(this, a);
    });
    connect(frameTable, &QTableView::doubleClicked, acIpInfo, &QAction::trigger);
    connect(frameTable->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

TframeNetFlowRecords::~TframeNetFlowRecords() = default;

void TframeNetFlowRecords::LoadData() {}

bool TframeNetFlowRecords::CanRefresh() const
{
    return edPeriodFrom->dateTime().isValid() && edPeriodTo->dateTime().isValid();
}

TFlowSearchParams TframeNetFlowRecords::ControlsToParams() const
{
    TFlowSearchParams p;
    p.From = edPeriodFrom->dateTime();
    p.To = edPeriodTo->dateTime();
    p.Kind = rbUnknowns->isChecked() ? ffkUnknown : rbIgnored->isChecked() ? ffkIgnored : ffkProcessed;
    p.Aggregate = cbxAggregate->isChecked();
    p.DontFilterByTime = cbxDontFilterByTime->isChecked();
    p.Filters.SenderIPs = frameIPListSource->GetAsWString();
    p.Filters.ReceiverIPs = frameIPListDest->GetAsWString();
    p.Filters.SenderIntf = edSouIntf->text().trimmed();
    p.Filters.ReceiverIntf = edDestIntf->text().trimmed();
    p.Filters.SenderAS = edSouAS->text().trimmed();
    p.Filters.ReceiverAS = edDestAS->text().trimmed();
    p.Filters.Protocol = edProto->text().trimmed();
    for (const TRadSession &s : SenderSessions)
        p.SenderSessions << s.Key;
    for (const TRadSession &s : ReceiverSessions)
        p.ReceiverSessions << s.Key;
    p.SenderLogin = edSrcLogin->text().trimmed();
    p.ReceiverLogin = edDstLogin->text().trimmed();
    return p;
}

bool TframeNetFlowRecords::Refresh()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!CanRefresh() || !db)
        return false;
    TFlowSearchResult res;
    if (acAppendResult->isChecked())
        res.Records = FResult.Records;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TFlowSearch::Run(db, ControlsToParams(), res);
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        MsgError(this, ErrorText(e));
        return false;
    }
    QApplication::restoreOverrideCursor();
    FModel->Reset(nullptr);
    FResult = std::move(res);
    FModel->Reset(&FResult.Records);
    frameTable->resizeColumnsToContents();
    qint64 bytes = 0;
    for (const TFlowRecord &r : FResult.Records)
        bytes += r.Qty;
    lblTotals->setText(QStringLiteral("Записей: %1    Байт: %2")
                           .arg(QLocale().toString(qlonglong(FResult.Records.size())), QLocale().toString(qlonglong(bytes))));
    if (!FResult.Unreadable.isEmpty())
        MsgWarning(this, QStringLiteral("Не удалось прочесть следующие файлы:\n") + FResult.Unreadable.join(QLatin1Char('\n')));
    UpdateActions();
    return true;
}

QString TframeNetFlowRecords::CurrentAddress() const
{
    const QModelIndex i = frameTable->currentIndex();
    if (!i.isValid())
        return {};
    const QString t = i.data().toString();
    return IsAddressText(t) ? t : QString();
}

void TframeNetFlowRecords::UpdateSessionButtons()
{
    for (auto side : {qMakePair(btnRadSessionsSend, &SenderSessions), qMakePair(btnRadSessionsRec, &ReceiverSessions)}) {
        const int n = int(side.second->size());
        side.first->setText(n == 0 ? QStringLiteral("( все )")
                                   : QStringLiteral("( %1 запис%2 )").arg(n).arg(Plural(n, QStringLiteral("ей"), QStringLiteral("ь"),
                                                                                      QStringLiteral("и"))));
    }
}

void TframeNetFlowRecords::UpdateActions() { acIpInfo->setEnabled(!CurrentAddress().isEmpty()); }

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
    acDisconnectUser = tb2->addAction(QStringLiteral("Отключить пользователя"));
    acDisconnectUser->setObjectName(QStringLiteral("acDisconnectUser"));
    acStop = tb2->addAction(QStringLiteral("Завершить сессию"));
    acStop->setObjectName(QStringLiteral("acStop"));
    l->addWidget(tb2);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grid"));
    FModel = new TRadSessionsModel(this);
    grid->setModel(FModel);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->setDefaultSectionSize(20);
    l->addWidget(grid, 1);

    connect(rbActive, &QRadioButton::toggled, this, [this] { UpdateState(); });
    connect(acRefresh, &QAction::triggered, this, [this] { Refresh(); });
    connect(acDisconnectUser, &QAction::triggered, this, [this] { DisconnectUser(); });
    connect(acStop, &QAction::triggered, this, [this] { StopSession(); });
    connect(cbUserLogin->lineEdit(), &QLineEdit::returnPressed, this, [this] { Refresh(); });
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateState(); });
    UpdateState();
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
