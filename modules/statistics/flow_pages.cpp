/*
 * Builds the page that searches NetFlow records: the controls on the left describe the search, and
 * the tabs on the right show its records as a grid, a chart and a cube. Refresh turns the controls
 * into parameters, runs the search under a progress window and moves what was read into FResult,
 * which ShowResult puts on the grid. The grid's model only points into FResult.Records, so it is
 * detached before those records are replaced. The chart and the cube share FViewTable, a converted
 * copy made when one of their tabs is in front. LoadData must run before sources can be chosen,
 * and it also restores the settings that the destructor saves.
 */
#include "flow_pages.h"
#include "flow_pages_helpers.h"
#include "stat_templates.h"

#include "statistics/data/host_lookup.h"
#include "statistics/data/netflow_stats.h"
#include "statistics/data/search_templates.h"
#include "statistics/stat_chart.h"
#include "statistics/stat_cube.h"

#include "resources/radius_windows.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/ip_text.h"
#include "base/message_sink.h"
#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "parameters/entity_selector_frame.h"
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
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>


using namespace FlowPages;

// --- flow records ---

// The grid's columns, in order; the rounded times and the protocol's names are computed.
enum TFlowColumn {
    // Captions() is matched to these values by position, and data() right-aligns by ranges of
    // them, fcSouIntf to fcProtocol and fcSouPort to fcQty. A column put in the middle needs its
    // caption at the same place and a look at both ranges.
    fcBegDt, fcEndDt, fcTime10m, fcTime30m, fcTime1h, fcTime1d, fcTime7d, fcRouteIp, fcSouIp, fcDestIp, fcSouIntf,
    fcDestIntf, fcSouAs, fcDestAs, fcProtocol, fcProtCode, fcProtRem, fcSouPort, fcDestPort, fcQty, fcFileName,
    // fcCount must stay last: it is the number of columns, 22, and has no caption.
    fcErrMsg, fcCount
};

// Shows the records in place, without a copy. Computed columns are worked out at each request for
// a cell, so they need no storage.
class TFlowRecordsModel : public QAbstractTableModel
{
public:
    explicit TFlowRecordsModel(QObject *AParent) : QAbstractTableModel(AParent) {}
    // Borrowed, not owned. The vector must outlive its use here and must not change without a
    // Reset, or the view would ask for rows that are gone.
    const std::vector<TFlowRecord> *Rows = nullptr;
    // Null is allowed and empties the grid. Refresh uses that to let go of the old records before
    // they are replaced.
    void Reset(const std::vector<TFlowRecord> *ARows)
    {
        beginResetModel();
        Rows = ARows;
        endResetModel();
    }
    int rowCount(const QModelIndex &AParent = {}) const override
    {
        // A valid parent means the children of a cell, and a flat table has none.
        return AParent.isValid() || !Rows ? 0 : int(Rows->size());
    }
    int columnCount(const QModelIndex & = {}) const override { return fcCount; }
    static const QStringList &Captions()
    {
        // The captions are also the keys of ColumnShown and SetColumnShown, so they have to differ
        // from one another, and rewording one changes the key that callers must pass.
        static const QStringList c{QStringLiteral("Время"), QStringLiteral("Время окончания"),
                                   QStringLiteral("Время (по 10 мин)"), QStringLiteral("Время (по 30 мин)"),
                                   QStringLiteral("Время (по 1 ч)"), QStringLiteral("Время (по дням)"),
                                   QStringLiteral("Время (по неделям)"), QStringLiteral("Маршрутизатор"),
                                   QStringLiteral("Отправитель"), QStringLiteral("Получатель"),
                                   QStringLiteral("Интерфейс Отправителя"), QStringLiteral("Интерфейс Получателя"),
                                   QStringLiteral("Авт. Отправителя"), QStringLiteral("Авт. Получателя"),
                                   QStringLiteral("Протокол (код)"), QStringLiteral("Протокол"),
                                   QStringLiteral("Описание протокола"), QStringLiteral("Порт Отправителя"),
                                   QStringLiteral("Порт Получателя"), QStringLiteral("Байт"), QStringLiteral("Файл"),
                                   QStringLiteral("Текст ошибки")};
        return c;
    }
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override
    {
        if (AOrientation != Qt::Horizontal)
            return {};
        if (ARole == Qt::DisplayRole)
            return Captions().value(ASection);
        if (ARole == Qt::ToolTipRole && ASection == fcBegDt)
            return QStringLiteral("Время начала сбора статистики");
        if (ARole == Qt::ToolTipRole && ASection == fcEndDt)
            return QStringLiteral("Время окончания сбора статистики");
        return {};
    }
    QVariant data(const QModelIndex &AIndex, int ARole) const override
    {
        if (!Rows || (ARole != Qt::DisplayRole && ARole != Qt::TextAlignmentRole))
            return {};
        // The row is not checked against the vector; it is valid as long as the records change
        // only between resets.
        const TFlowRecord &r = (*Rows)[size_t(AIndex.row())];
        const int c = AIndex.column();
        // Numbers go to the right. The name and remark of the protocol lie between the two ranges
        // and keep the default alignment.
        if (ARole == Qt::TextAlignmentRole)
            return ((c >= fcSouIntf && c <= fcProtocol) || (c >= fcSouPort && c <= fcQty))
                       ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                       : QVariant();
        const QString f = QStringLiteral("dd.MM.yyyy HH:mm:ss");
        switch (c) {
        case fcBegDt: return r.BegDt.toString(f);
        case fcEndDt: return r.EndDt.toString(f);
        // The step is in seconds: 600 is ten minutes, 7 * 86400 a week. The grouped times are
        // derived from the beginning of the record, not its end.
        case fcTime10m: return FlowRoundTime(r.BegDt, 600).toString(f);
        case fcTime30m: return FlowRoundTime(r.BegDt, 1800).toString(f);
        case fcTime1h: return FlowRoundTime(r.BegDt, 3600).toString(f);
        // Days and weeks are shown without a time, since the step is made of whole days.
        case fcTime1d: return FlowRoundTime(r.BegDt, 86400).toString(QStringLiteral("dd.MM.yyyy"));
        case fcTime7d: return FlowRoundTime(r.BegDt, 7 * 86400).toString(QStringLiteral("dd.MM.yyyy"));
        case fcRouteIp: return QString::fromLatin1(r.RouteIp);
        // A separate flag tells whether there is an address, so a missing one is an empty cell and
        // not the text of whatever number the field holds.
        case fcSouIp: return r.SouIpSet ? IPToStr(r.SouIp) : QString();
        case fcDestIp: return r.DestIpSet ? IPToStr(r.DestIp) : QString();
        case fcSouIntf: return r.SouIntf;
        case fcDestIntf: return r.DestIntf;
        case fcSouAs: return r.SouAs;
        case fcDestAs: return r.DestAs;
        case fcProtocol: return r.Protocol;
        // Despite its name fcProtCode shows the protocol's name; the number itself is in
        // fcProtocol. The captions agree with this.
        case fcProtCode: return InetProtoName(r.Protocol);
        case fcProtRem: return InetProtoRemark(r.Protocol);
        case fcSouPort: return QString::fromLatin1(r.SouPort);
        case fcDestPort: return QString::fromLatin1(r.DestPort);
        // Written with the locale's group separators, so the cell's text is for reading and is not
        // a plain number.
        case fcQty: return QLocale().toString(qlonglong(r.Qty));
        case fcFileName: return r.FileName;
        case fcErrMsg: return r.ErrMsg;
        }
        return {};
    }
};

QStringList TframeNetFlowRecords::ColumnCaptions() { return TFlowRecordsModel::Captions(); }

bool TframeNetFlowRecords::ColumnShown(const QString &ACaption) const
{
    const int c = int(TFlowRecordsModel::Captions().indexOf(ACaption));
    // A caption that is not in the list counts as not shown.
    return c >= 0 && !frameTable->isColumnHidden(c);
}

void TframeNetFlowRecords::SetColumnShown(const QString &ACaption, bool AShown)
{
    const int c = int(TFlowRecordsModel::Captions().indexOf(ACaption));
    if (c >= 0)
        frameTable->setColumnHidden(c, !AShown);
}

// Creates the controls first and connects most handlers after the widgets they touch exist.
// Nothing is read from the database here; that is left to LoadData.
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
    // The last second of the day, so that the default period covers the whole of today at the
    // precision the editors show.
    edPeriodTo->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    pf->addRow(QStringLiteral("с:"), edPeriodFrom);
    pf->addRow(QStringLiteral("по:"), edPeriodTo);
    ll->addWidget(period);

    auto *kind = new QGroupBox(QStringLiteral("Файлы"), left);
    auto *kl = new QVBoxLayout(kind);
    rbUnknowns = new QRadioButton(QStringLiteral("Неизвестные (из .flu-файлов)"), kind);
    rbSuccess = new QRadioButton(QStringLiteral("Обработанные (из .flw-файлов)"), kind);
    rbIgnored = new QRadioButton(QStringLiteral("Исключения (из .fli-файлов)"), kind);
    rbSuccess->setObjectName(QStringLiteral("rbSuccess"));
    rbUnknowns->setObjectName(QStringLiteral("rbUnknowns"));
    rbIgnored->setObjectName(QStringLiteral("rbIgnored"));
    rbUnknowns->setChecked(true);
    kl->addWidget(rbUnknowns);
    kl->addWidget(rbSuccess);
    kl->addWidget(rbIgnored);
    ll->addWidget(kind);

    // Returns the label it was given, so a label can be created, coloured and added in one
    // expression.
    const auto navy = [](QLabel *ALabel) {
        QPalette pal = ALabel->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
        ALabel->setPalette(pal);
        return ALabel;
    };
    const auto blue = [](QLabel *ALabel) {
        QPalette pal = ALabel->palette();
        pal.setColor(QPalette::WindowText, Qt::blue);
        ALabel->setPalette(pal);
        return ALabel;
    };
    auto *sel = new QGridLayout;
    sel->addWidget(navy(new QLabel(QStringLiteral("Источники:"), left)), 0, 0);
    btnSources = new QToolButton(left);
    btnSources->setObjectName(QStringLiteral("btnSources"));
    btnSources->setPopupMode(QToolButton::InstantPopup);
    // The menu is created empty at once because CheckedSources reads it, and UpdateSourcesButton
    // below calls that before LoadData has filled anything.
    btnSources->setMenu(new QMenu(btnSources));
    btnSources->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnClearSources = new QToolButton(left);
    btnClearSources->setObjectName(QStringLiteral("btnClearSources"));
    btnClearSources->setText(QStringLiteral("×"));
    btnClearSources->setToolTip(QStringLiteral("Очистить список"));
    sel->addWidget(btnSources, 0, 1);
    sel->addWidget(btnClearSources, 0, 2);
    sel->addWidget(navy(new QLabel(QStringLiteral("Файлы:"), left)), 1, 0);
    btnFiles = new QToolButton(left);
    btnFiles->setObjectName(QStringLiteral("btnFiles"));
    btnFiles->setText(QStringLiteral("( все )"));
    btnFiles->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnClearFiles = new QToolButton(left);
    btnClearFiles->setObjectName(QStringLiteral("btnClearFiles"));
    btnClearFiles->setText(QStringLiteral("×"));
    btnClearFiles->setToolTip(QStringLiteral("Очистить список"));
    sel->addWidget(btnFiles, 1, 1);
    sel->addWidget(btnClearFiles, 1, 2);
    lblFilesPeriod = new QLabel(left);
    lblFilesPeriod->setObjectName(QStringLiteral("lblFilesPeriod"));
    lblFilesPeriod->setToolTip(QStringLiteral("Среди выбранных файлов есть такие, которые не попадают в указанный выше период"));
    {
        QFont small = lblFilesPeriod->font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        lblFilesPeriod->setFont(small);
        QPalette pal = lblFilesPeriod->palette();
        pal.setColor(QPalette::WindowText, Qt::red);
        lblFilesPeriod->setPalette(pal);
    }
    lblFilesPeriod->hide();
    sel->addWidget(lblFilesPeriod, 2, 0, 1, 3);
    sel->setColumnStretch(1, 1);
    ll->addLayout(sel);
    connect(btnClearSources, &QToolButton::clicked, this, [this] { SetCheckedSources({}); });
    connect(btnFiles, &QToolButton::clicked, this, [this] { PickFiles(); });
    connect(btnClearFiles, &QToolButton::clicked, this, [this] { SetSelectedFiles({}); });
    connect(edPeriodFrom, &QDateTimeEdit::dateTimeChanged, this, [this] { UpdateFilesPeriodWarning(); });
    connect(edPeriodTo, &QDateTimeEdit::dateTimeChanged, this, [this] { UpdateFilesPeriodWarning(); });
    // No sources are loaded yet, so zero checked equals zero known and the button reads "( все )".
    UpdateSourcesButton();

    // Both features must be on. Otherwise the login and session controls are still created, but
    // hidden, so ControlsToParams can read them without a check and finds them empty.
    const bool radius = TbvxFeatures::IsFeatureEnabled(QStringLiteral("radius_server"))
                        && TbvxFeatures::IsFeatureEnabled(QStringLiteral("rad_sessions_in_netflow"));
    // Builds the sender's or the receiver's group and stores the new controls through the
    // references it is given. AName selects the object names and, through src, which of the paired
    // members is filled.
    auto side = [&](const QString &ATitle, TframeIPList *&AList, QLineEdit *&AIntf, QLineEdit *&AAs, const QString &AName) {
        auto *g = new QGroupBox(ATitle, left);
        auto *f = new QFormLayout(g);
        AList = new TframeIPList(g);
        AList->setObjectName(QStringLiteral("frameIPList") + AName);
        AList->Caption = ATitle + QStringLiteral(" (IP-адреса)");
        AList->SetServiceClass(QLatin1Char('I'));
        // The frame receives pointers to the editors, not their dates, so the editors must be
        // created before side() is called.
        AList->PeriodFrom = edPeriodFrom;
        AList->PeriodTo = edPeriodTo;
        // A condition in SQL: wires with a hyphen in their visible name do not meet it.
        AList->AndWhere = QStringLiteral("get_wire_visible_name(cw.wire_id) not like '%-%'");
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
            f->addRow(blue(new QLabel(QStringLiteral("Логин:"), g)), login);
            f->addRow(blue(new QLabel(QStringLiteral("RAD-сессии:"), g)), row);
        } else {
            login->hide();
            sessions->hide();
            clear->hide();
        }
        // Captures src by value, because the handler runs long after this call of side() has
        // returned.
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
        f->addRow(navy(new QLabel(QStringLiteral("Интерфейс:"), g)), AIntf);
        f->addRow(navy(new QLabel(QStringLiteral("Авт. система:"), g)), AAs);
        // The label belongs to the inner frame and is found by its object name. If it is not
        // there, only the colour is missing.
        if (auto *l = AList->findChild<QLabel *>(QStringLiteral("lblIPList")))
            navy(l);
        ll->addWidget(g);
    };
    side(QStringLiteral("Отправители"), frameIPListSource, edSouIntf, edSouAS, QStringLiteral("Source"));
    side(QStringLiteral("Получатели"), frameIPListDest, edDestIntf, edDestAS, QStringLiteral("Dest"));
    auto *proto = new QFormLayout;
    edProto = new QLineEdit(left);
    edProto->setObjectName(QStringLiteral("edProto"));
    proto->addRow(navy(new QLabel(QStringLiteral("Протокол (код):"), left)), edProto);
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
    tb->addSeparator();
    mnTemplates = new QMenu(QStringLiteral("Шаблоны"), this);
    mnTemplates->setObjectName(QStringLiteral("mnTemplates"));
    acAddTemplate = new QAction(QStringLiteral("Сохранить"), this);
    acAddTemplate->setObjectName(QStringLiteral("acAddTemplate"));
    tb->addAction(mnTemplates->menuAction());
    connect(acAddTemplate, &QAction::triggered, this, [this] {
        QString name, remark;
        if (AskStatTemplateName(this, FrameId(), TemplateDescription(), name, remark))
            SaveTemplate(name, remark);
    });
    // Filled again each time it opens, so a template saved a moment ago is listed.
    connect(mnTemplates, &QMenu::aboutToShow, this, [this] { RefreshTemplatesMenu(); });
    rl->addWidget(tb);
    tcMain = new QTabWidget(right);
    tcMain->setObjectName(QStringLiteral("tcMain"));
    auto *sheet = new QWidget(tcMain);
    auto *sl = new QVBoxLayout(sheet);
    sl->setContentsMargins(0, 0, 0, 0);
    frameTable = new QTableView(sheet);
    frameTable->setObjectName(QStringLiteral("frameTable"));
    FModel = new TFlowRecordsModel(this);
    frameTable->setModel(FModel);
    frameTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    frameTable->verticalHeader()->setDefaultSectionSize(20);
    // The table's own actions form its context menu, so adding acIpInfo below is enough to offer
    // it there.
    frameTable->setContextMenuPolicy(Qt::ActionsContextMenu);
    frameTable->addAction(acIpInfo);
    sl->addWidget(frameTable, 1);
    lblTotals = new QLabel(sheet);
    lblTotals->setObjectName(QStringLiteral("lblTotals"));
    sl->addWidget(lblTotals);
    tcMain->addTab(sheet, QStringLiteral("Таблица"));
    frameGraph = new TframeGraph(tcMain);
    tcMain->addTab(frameGraph, QStringLiteral("График"));
    frameCube = new TframeCube(tcMain);
    tcMain->addTab(frameCube, QStringLiteral("Fast Cube"));
    // Files whose search failed, with the server's reason; shown only after such a load.
    vstUnreadFiles = new QTableWidget(0, 2, tcMain);
    vstUnreadFiles->setObjectName(QStringLiteral("vstUnreadFiles"));
    vstUnreadFiles->setHorizontalHeaderLabels({QStringLiteral("Файл"), QStringLiteral("Текст ошибки")});
    vstUnreadFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstUnreadFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstUnreadFiles->verticalHeader()->hide();
    vstUnreadFiles->horizontalHeader()->setStretchLastSection(true);
    tcMain->setTabVisible(tcMain->addTab(vstUnreadFiles, QStringLiteral("Не прочитанные файлы")), false);
    rl->addWidget(tcMain, 1);
    // Both views get the address of the member. Later results change its content, not its place,
    // so the pointer stays good for the life of the page.
    frameGraph->SetTable(&FViewTable);
    frameCube->SetTable(&FViewTable);
    // Connected after the tabs are added, so the page change caused by the first addTab does not
    // reach UpdateViews.
    connect(tcMain, &QTabWidget::currentChanged, this, [this] { UpdateViews(); });
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({330, 900});

    // Shown by default: time, router, sender, receiver, bytes, file, error; the header's menu
    // adds the others.
    for (int c = 0; c < fcCount; ++c)
        frameTable->setColumnHidden(c, !(c == fcBegDt || c == fcRouteIp || c == fcSouIp || c == fcDestIp || c == fcQty
                                         || c == fcFileName || c == fcErrMsg));
    frameTable->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(frameTable->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint &APos) {
        QMenu m(this);
        for (const QString &c : TFlowRecordsModel::Captions()) {
            QAction *a = m.addAction(c);
            a->setCheckable(true);
            // Set before the toggle is connected, otherwise opening the menu would already call
            // SetColumnShown for the visible columns.
            a->setChecked(ColumnShown(c));
            connect(a, &QAction::toggled, this, [this, c](bool AOn) { SetColumnShown(c, AOn); });
        }
        m.exec(frameTable->horizontalHeader()->mapToGlobal(APos));
    });

    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(acRefresh, &QAction::triggered, this, [this] { Refresh(); });
    connect(acIpInfo, &QAction::triggered, this, [this] {
        const QString a = CurrentAddress();
        // A double click comes here from any cell, so the address is checked again instead of
        // relying on the state of the action.
        if (a.isEmpty())
            return;
        // A handler set by the owner takes the address instead of the built-in window.
        if (OnIpInfo)
            OnIpInfo(a);
        else
            ShowHostInfo(this, a);
    });
    connect(frameTable, &QTableView::doubleClicked, acIpInfo, &QAction::trigger);
    // The selection model comes into being with setModel. Giving the table another model would
    // replace it and lose this connection.
    connect(frameTable->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

// The body of the destructor runs before QWidget deletes the children, so the boxes that SaveState
// reads are still there.
TframeNetFlowRecords::~TframeNetFlowRecords() { SaveState(); }

void TframeNetFlowRecords::LoadData()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (db) {
        try {
            // If this throws, the assignment does not happen: the former list of sources stays and
            // the menu below is rebuilt from it.
            FSources = TFlowSearch::Sources(db);
        } catch (const std::exception &e) {
            MsgError(this, ErrorText(e));
        }
    }
    QMenu *m = btnSources->menu();
    // Deletes the old actions with their check marks, so after a reload no source is checked.
    m->clear();
    for (const TFlowSource &src : FSources) {
        QAction *a = m->addAction(src.Text());
        a->setCheckable(true);
        // The id travels with the action; CheckedSources and SetCheckedSources read it back from
        // there and do not depend on the order of the menu.
        a->setData(src.Id);
        connect(a, &QAction::toggled, this, [this] { UpdateSourcesButton(); });
    }
    UpdateSourcesButton();
    UpdateFilesPeriodWarning();
    LoadState();
}

void TframeNetFlowRecords::LoadState()
{
    cbxAggregate->setChecked(GlobalReadBoolean(FrameId(), QStringLiteral("cbxAggregate"), false));
    cbxDontFilterByTime->setChecked(GlobalReadBoolean(FrameId(), QStringLiteral("cbxDontFilterByTime"), false));
    const QString rb = GlobalReadString(FrameId(), QStringLiteral("rb"), QStringLiteral("rbUnknowns"));
    // The choice is stored as the object name of the button. An unknown name falls to rbUnknowns,
    // so renaming a button loses the stored choice but does no other harm.
    QRadioButton *b = rb == rbSuccess->objectName() ? rbSuccess : rb == rbIgnored->objectName() ? rbIgnored : rbUnknowns;
    b->setChecked(true);
}

void TframeNetFlowRecords::SaveState() const
{
    // There may be no configuration by the time the destructor calls this; then nothing is saved.
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    cfg->WriteBoolean(FrameId(), QStringLiteral("cbxAggregate"), cbxAggregate->isChecked());
    cfg->WriteBoolean(FrameId(), QStringLiteral("cbxDontFilterByTime"), cbxDontFilterByTime->isChecked());
    const QRadioButton *b = rbSuccess->isChecked() ? rbSuccess : rbIgnored->isChecked() ? rbIgnored : rbUnknowns;
    cfg->WriteString(FrameId(), QStringLiteral("rb"), b->objectName());
}

bool TframeNetFlowRecords::CanRefresh() const
{
    return edPeriodFrom->dateTime().isValid() && edPeriodTo->dateTime().isValid();
}

// An empty list means no restriction by source, not that no source is wanted.
QList<qint64> TframeNetFlowRecords::CheckedSources() const
{
    QList<qint64> ids;
    for (QAction *a : btnSources->menu()->actions())
        if (a->isChecked())
            ids << a->data().toLongLong();
    return ids;
}

void TframeNetFlowRecords::SetCheckedSources(const QList<qint64> &AIds)
{
    for (QAction *a : btnSources->menu()->actions()) {
        // Without the block each changed action would call UpdateSourcesButton; it is called once
        // after the loop instead.
        const QSignalBlocker block(a);
        // An id that has no action in the menu is passed over silently.
        a->setChecked(AIds.contains(a->data().toLongLong()));
    }
    UpdateSourcesButton();
}

void TframeNetFlowRecords::UpdateSourcesButton()
{
    const QList<qint64> ids = CheckedSources();
    const int n = int(ids.size());
    QString t = QStringLiteral("( все )");
    bool centred = true;
    // With nothing checked while sources exist, no branch applies and the text stays "( все )" as
    // well.
    if (n == FSources.size()) {
        // All checked reads as none.
    } else if (n == 1) {
        for (const TFlowSource &src : FSources)
            if (src.Id == ids.first())
                t = src.Text();
        // A single source is shown by its own text, aligned left; the general texts stay centred.
        centred = false;
    } else if (n > 1) {
        // The endings are passed in the order many, one, few: 5 записей, 1 запись, 3 записи.
        t = QStringLiteral("( %1 запис%2 )").arg(n).arg(Plural(n, QStringLiteral("ей"), QStringLiteral("ь"), QStringLiteral("и")));
    }
    btnSources->setText(t);
    btnSources->setToolTip(t);
    btnSources->setStyleSheet(centred ? QString() : QStringLiteral("text-align: left"));
}

void TframeNetFlowRecords::SetSelectedFiles(const QList<TFlowFile> &AFiles)
{
    SelectedFiles = AFiles;
    // Cleared first, or the bounds of the earlier choice would take part in the comparison. They
    // become the earliest known beginning and the latest known end; an open end is skipped. Files
    // of 10:00 to 11:00 and of unknown to 12:00 give 10:00 and 12:00.
    FFileDt1 = FFileDt2 = QDateTime();
    for (const TFlowFile &f : SelectedFiles) {
        if (f.BegDt.isValid() && (!FFileDt1.isValid() || f.BegDt < FFileDt1))
            FFileDt1 = f.BegDt;
        if (f.EndDt.isValid() && (!FFileDt2.isValid() || f.EndDt > FFileDt2))
            FFileDt2 = f.EndDt;
    }
    const int n = int(SelectedFiles.size());
    btnFiles->setText(n == 0 ? QStringLiteral("( все )")
                             : QStringLiteral("( %1 запис%2 )").arg(n).arg(Plural(n, QStringLiteral("ей"), QStringLiteral("ь"),
                                                                                  QStringLiteral("и"))));
    if (n == 0) {
        lblFilesPeriod->clear();
    } else {
        const QString f = QStringLiteral("dd.MM.yyyy HH:mm:ss");
        // The infinity signs appear only if none of the chosen files has a date on that side.
        lblFilesPeriod->setText(QStringLiteral("Выбраны файлы за период:\n   с ")
                                + (FFileDt1.isValid() ? FFileDt1.toString(f) : QStringLiteral("-∞")) + QStringLiteral("\n   по ")
                                + (FFileDt2.isValid() ? FFileDt2.toString(f) : QStringLiteral("∞")));
    }
    UpdateFilesPeriodWarning();
}

// One chosen file wholly outside is enough. Touching the edge still counts as inside: for a period
// of 10:00 to 12:00 a file that begins at 12:00:00 is in, one that begins at 12:00:01 is out.
bool TframeNetFlowRecords::FilesOutsidePeriod() const
{
    const QDateTime from = edPeriodFrom->dateTime(), to = edPeriodTo->dateTime();
    for (const TFlowFile &f : SelectedFiles) {
        // An open end overlaps everything on its side.
        const bool endsBefore = f.EndDt.isValid() && f.EndDt < from;
        const bool beginsAfter = f.BegDt.isValid() && f.BegDt > to;
        if (endsBefore || beginsAfter)
            return true;
    }
    return false;
}

void TframeNetFlowRecords::UpdateFilesPeriodWarning()
{
    const bool outside = FilesOutsidePeriod();
    lblFilesPeriod->setVisible(outside);
    btnFiles->setStyleSheet(outside ? QStringLiteral("color: red") : QString());
}

// True only when the user confirmed a choice. A cancelled dialog or a failed query leaves the
// earlier choice as it was.
bool TframeNetFlowRecords::PickFiles()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    QList<TFlowFile> files;
    try {
        files = TFlowSearch::PickableFiles(db, edPeriodFrom->dateTime(), edPeriodTo->dateTime(), CheckedSources());
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    // The chosen files stay listed even when the period no longer covers them.
    for (const TFlowFile &f : SelectedFiles) {
        // Compared by id, so a chosen file that the query returned as well is not listed twice.
        bool listed = false;
        for (const TFlowFile &g : files)
            listed = listed || g.FileId == f.FileId;
        if (!listed)
            files << f;
    }
    QDialog d(this);
    d.setObjectName(QStringLiteral("dlgFileSources"));
    d.setWindowTitle(QStringLiteral("Файлы NetFlow"));
    auto *l = new QVBoxLayout(&d);
    auto *grid = new QTableWidget(int(files.size()), 4, &d);
    grid->setObjectName(QStringLiteral("vstFiles"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Файл"), QStringLiteral("Источник"), QStringLiteral("Начало"),
                                     QStringLiteral("Окончание")});
    // Stops the editing of texts only; the check boxes in the first column still work.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    const QString fmt = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    // Row i of the grid is files[i], and the choice is read back by that index below. Sorting the
    // grid would break the match.
    for (int i = 0; i < files.size(); ++i) {
        const TFlowFile &f = files[i];
        auto *name = new QTableWidgetItem(f.FileName);
        name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        bool chosen = false;
        for (const TFlowFile &g : SelectedFiles)
            chosen = chosen || g.FileId == f.FileId;
        name->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        grid->setItem(i, 0, name);
        // The bare number stays when the source is not among the loaded ones.
        QString source = QString::number(f.SourceId);
        for (const TFlowSource &src : FSources)
            if (src.Id == f.SourceId)
                source = src.Text();
        grid->setItem(i, 1, new QTableWidgetItem(source));
        grid->setItem(i, 2, new QTableWidgetItem(f.BegDt.toString(fmt)));
        grid->setItem(i, 3, new QTableWidgetItem(f.EndDt.toString(fmt)));
    }
    grid->resizeColumnsToContents();
    l->addWidget(grid, 1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(bb);
    d.resize(720, 360);
    if (d.exec() != QDialog::Accepted)
        return false;
    // Confirming with nothing checked gives an empty list, which again means all files.
    QList<TFlowFile> chosen;
    for (int i = 0; i < files.size(); ++i)
        if (grid->item(i, 0)->checkState() == Qt::Checked)
            chosen << files[i];
    SetSelectedFiles(chosen);
    return true;
}

TFlowSearchParams TframeNetFlowRecords::ControlsToParams() const
{
    TFlowSearchParams p;
    p.From = edPeriodFrom->dateTime();
    p.To = edPeriodTo->dateTime();
    // Chosen files outside the period widen it to them.
    if (FilesOutsidePeriod()) {
        // This happens only if some chosen file lies wholly outside, but then the bounds of all
        // chosen files count. With a period of 5 March and files of 3 and 5 March, From moves to
        // the beginning of the file of the 3rd. A file that merely sticks out over the edge does
        // not widen the period by itself.
        if (FFileDt1.isValid() && FFileDt1 < p.From)
            p.From = FFileDt1;
        if (FFileDt2.isValid() && FFileDt2 > p.To)
            p.To = FFileDt2;
    }
    p.Kind = rbUnknowns->isChecked() ? ffkUnknown : rbIgnored->isChecked() ? ffkIgnored : ffkProcessed;
    p.SourceIds = CheckedSources();
    for (const TFlowFile &f : SelectedFiles)
        p.FileIds << f.FileId;
    p.Aggregate = cbxAggregate->isChecked();
    p.DontFilterByTime = cbxDontFilterByTime->isChecked();
    // Takes the list as the frame prepares it for a search, while ControlsToTemplate takes the
    // typed text.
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

// Returns true only for a search that ran to its end. False can still mean new records on the
// grid, after a stop or a failure midway.
bool TframeNetFlowRecords::Refresh()
{
    TbuDBConnection *db = CurrentDBConnection();
    // The state of acRefresh doubles as the guard against a second search, since the progress
    // window processes events while the first one runs. btnRefresh is not disabled itself and
    // relies on this check.
    if (!CanRefresh() || !db || !acRefresh->isEnabled())
        return false;
    acRefresh->setEnabled(false);
    // Enables the action again on every way out, including the early returns and an exception.
    struct TEnable
    {
        QAction *A;
        ~TEnable() { A->setEnabled(true); }
    } enable{acRefresh};
    const TFlowSearchParams params = ControlsToParams();
    // Nothing runs for a hostile or unreadable filter: checked before the progress window opens.
    try {
        // The expression itself is not used; the call is made for the exception it throws on a bad
        // filter.
        TFlowSearch::Expression(params.Filters);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    // The search fills a local result, so FResult is intact until the outcome is known. When
    // appending, it starts from a copy of the present records.
    TFlowSearchResult res;
    if (acAppendResult->isChecked())
        res.Records = FResult.Records;
    QString error;
    bool cancelled = false;
    // The grid stays empty during the search, and no view reads FResult.Records when they are
    // replaced afterwards.
    FModel->Reset(nullptr);
    ExecuteWithProgress(
        this, QStringLiteral("Загрузка Netflow"),
        [&](TfrmProgress *AForm, qint32 &) {
            AForm->SetStatus(QStringLiteral("Получение списка файлов..."));
            AForm->ProcessMessages();
            TFlowSearch::Run(
                db, params, res,
                [AForm](const QString &AName, int AIndex, int ACount) {
                    AForm->SetMaxPos(ACount);
                    AForm->SetStatus(QStringLiteral("%1 (%2/%3)").arg(AName).arg(AIndex).arg(ACount), AIndex);
                    AForm->CheckCanceled(AIndex);
                },
                [AForm, heap = HeapInUse()](qint64 ARecords) {
                    // The growth of the heap lets the user stop a search that grows too large.
                    const qint64 grown = qMax<qint64>(0, HeapInUse() - heap) / 1024;
                    AForm->SetCaption(QStringLiteral("Загрузка Netflow (%1 - %2 K)")
                                          .arg(QLocale().toString(ARecords), QLocale().toString(grown)));
                    AForm->CheckCanceled(-1);
                });
        },
        [&](QObject *, const std::exception &e) {
            // EAbort is the user's stop, not an error: no message is shown for it. Other failures
            // are kept as text and reported after the grid has been filled.
            if (dynamic_cast<const EAbort *>(&e))
                cancelled = true;
            else
                error = ErrorText(e);
        });
    // What was read before a stop stays on the grid; a search that failed before reading
    // anything (no files in the period) leaves the grid as it was.
    if (error.isEmpty() || cancelled || res.Stats.Lines > 0)
        FResult = std::move(res);
    // Called even when the old result was kept, because the model was detached above and needs its
    // records back.
    ShowResult();
    ShowUnreadFiles();
    if (!error.isEmpty()) {
        MsgError(this, error);
        return false;
    }
    return !cancelled;
}

void TframeNetFlowRecords::ShowUnreadFiles()
{
    const QStringList &names = FResult.Unreadable;
    vstUnreadFiles->setRowCount(int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        vstUnreadFiles->setItem(i, 0, new QTableWidgetItem(names[i]));
        // value() gives an empty text if there are fewer reasons than names.
        vstUnreadFiles->setItem(i, 1, new QTableWidgetItem(FResult.UnreadableErrors.value(i)));
    }
    vstUnreadFiles->resizeColumnToContents(0);
    const int tab = tcMain->indexOf(vstUnreadFiles);
    // The page goes away to the table, not to whichever tab is its neighbour.
    if (names.isEmpty() && tcMain->currentWidget() == vstUnreadFiles)
        tcMain->setCurrentIndex(0);
    tcMain->setTabVisible(tab, !names.isEmpty());
    // Red, so that the records on the grid are not taken for the whole period.
    tcMain->tabBar()->setTabTextColor(tab, names.isEmpty() ? QColor() : QColor(Qt::red));
}

void TframeNetFlowRecords::UpdateViews()
{
    // Behind the table tab the conversion is put off, so a user who looks only at the grid never
    // pays for it.
    if (tcMain->currentWidget() != frameGraph && tcMain->currentWidget() != frameCube)
        return;
    // One conversion serves both views; switching between the chart and the cube does not repeat
    // it until ShowResult marks it stale.
    if (FViewStale) {
        FViewTable = TFlowSearch::AsStatTable(FResult.Records);
        FViewStale = false;
        frameGraph->SetTable(&FViewTable);
        frameCube->SetTable(&FViewTable);
        // The user's arrangement stays for later results.
        if (!FCubeArranged && !FViewTable.Rows.empty()) {
            FCubeArranged = true;
            frameCube->SetLayout(TPivotLayout{{QStringLiteral("sou_ip")}, QStringLiteral("prot_code"), QStringLiteral("qty")});
        }
    }
    // Only the view in front is rebuilt. The other gets its turn when its tab is opened, as that
    // calls this method again.
    if (tcMain->currentWidget() == frameGraph)
        frameGraph->Rebuild();
    else
        frameCube->Rebuild();
}

void TframeNetFlowRecords::ShowResult()
{
    FViewStale = true;
    // Drops the copy made from the previous records, so the old and the new data are not both kept
    // while the table tab is in front.
    FViewTable = TStatTable();
    frameGraph->Invalidate();
    FModel->Reset(&FResult.Records);
    frameTable->resizeColumnsToContents();
    // Counts the records kept from earlier searches too when the result was appended.
    qint64 bytes = 0;
    for (const TFlowRecord &r : FResult.Records)
        bytes += r.Qty;
    lblTotals->setText(QStringLiteral("Записей: %1    Байт: %2")
                           .arg(QLocale().toString(qlonglong(FResult.Records.size())), QLocale().toString(qlonglong(bytes))));
    // Resetting the model clears the current cell without the currentChanged signal, so the action
    // has to be updated by hand.
    UpdateActions();
    UpdateViews();
}

// The chosen files, the sessions, the logins and the box that turns off the time filter are not
// part of a template.
TFlowTemplate TframeNetFlowRecords::ControlsToTemplate() const
{
    TFlowTemplate t;
    // Stands for a period given by its two dates; ApplyTemplate tests for the same number, and
    // takes -1 to -12 as months.
    t.PeriodType = -13;
    t.From = edPeriodFrom->dateTime();
    t.To = edPeriodTo->dateTime();
    t.HasKind = true;
    t.Kind = rbUnknowns->isChecked() ? ffkUnknown : rbIgnored->isChecked() ? ffkIgnored : ffkProcessed;
    t.SourceIds = CheckedSources();
    // The lists as typed: what the user sees comes back.
    t.Filters.SenderIPs = frameIPListSource->edIPList->text();
    t.Filters.ReceiverIPs = frameIPListDest->edIPList->text();
    t.Filters.SenderIntf = edSouIntf->text();
    t.Filters.ReceiverIntf = edDestIntf->text();
    t.Filters.SenderAS = edSouAS->text();
    t.Filters.ReceiverAS = edDestAS->text();
    t.Filters.Protocol = edProto->text();
    t.Aggregate = cbxAggregate->isChecked();
    return t;
}

// Sets the controls and runs nothing. A period type outside -13 to -1 leaves the dates as they
// are.
void TframeNetFlowRecords::ApplyTemplate(const TFlowTemplate &T)
{
    if (T.PeriodType == -13) {
        // A date the template lacks leaves its editor unchanged; the two are independent.
        if (T.From.isValid())
            edPeriodFrom->setDateTime(T.From);
        if (T.To.isValid())
            edPeriodTo->setDateTime(T.To);
    } else if (T.PeriodType < 0 && T.PeriodType >= -12) {
        // Month of the current year, so the same template moves on with the years: -2 is 1
        // February.
        const QDate first(QDate::currentDate().year(), -T.PeriodType, 1);
        edPeriodFrom->setDateTime(QDateTime(first, QTime(0, 0)));
        // The day before the first of the next month, which gets the length of any month right: 28
        // or 29 February, 31 December.
        edPeriodTo->setDateTime(QDateTime(first.addMonths(1).addDays(-1), QTime(23, 59, 59)));
    }
    if (T.HasKind)
        (T.Kind == ffkProcessed ? rbSuccess : T.Kind == ffkIgnored ? rbIgnored : rbUnknowns)->setChecked(true);
    // An empty list clears every mark, and the search then covers all sources.
    SetCheckedSources(T.SourceIds);
    frameIPListSource->edIPList->setText(T.Filters.SenderIPs);
    // These ids belong to the list that was there before; left in place they would stand beside
    // the new text.
    frameIPListSource->WireIds.clear();
    frameIPListDest->edIPList->setText(T.Filters.ReceiverIPs);
    frameIPListDest->WireIds.clear();
    edSouIntf->setText(T.Filters.SenderIntf);
    edDestIntf->setText(T.Filters.ReceiverIntf);
    edSouAS->setText(T.Filters.SenderAS);
    edDestAS->setText(T.Filters.ReceiverAS);
    edProto->setText(T.Filters.Protocol);
    cbxAggregate->setChecked(T.Aggregate);
}

QString TframeNetFlowRecords::TemplateDescription() const
{
    const QList<qint64> ids = CheckedSources();
    // The count of the checked sources under a heading of its own; none checked: all, no line.
    const int n = int(ids.size());
    // The endings follow the order many, one, few again: 5 источников, 1 источник, 3 источника.
    const QString sources = ids.isEmpty() ? QString()
                                          : QStringLiteral("Источники:\r\n   %1 источник%2")
                                                .arg(n)
                                                .arg(Plural(n, QStringLiteral("ов"), QString(), QStringLiteral("а")));
    return TFlowSearch::TemplateDescription(ControlsToTemplate(), sources);
}

qint64 TframeNetFlowRecords::SaveTemplate(const QString &AName, const QString &ARemark)
{
    if (!SelectedFiles.isEmpty())
        MsgInfo(this, QStringLiteral("Внимание! Выбранные файлы не сохраняются!"));
    // A null remark means none was given and takes the generated description. An empty one that is
    // not null is saved as it is, so a user can clear the remark on purpose.
    return SaveStatTemplate(this, FrameId(), AName, ARemark.isNull() ? TemplateDescription() : ARemark, TFlowSearch::TemplateText(ControlsToTemplate()));
}

bool TframeNetFlowRecords::ApplySavedTemplate(qint64 ATemplateId)
{
    const QString text = StatTemplateParams(this, ATemplateId);
    if (text.isEmpty())
        return false;
    try {
        QList<qint64> known;
        for (const TFlowSource &src : FSources)
            known << src.Id;
        // The text is read in full before any control is touched, so an exception from
        // FromTemplate leaves the page as it was.
        ApplyTemplate(TFlowSearch::FromTemplate(text, known));
        return true;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
}

void TframeNetFlowRecords::RefreshTemplatesMenu()
{
    // The search starts only if the template was applied; after a failure the controls keep the
    // earlier settings and nothing runs.
    FillStatTemplatesMenu(mnTemplates, acAddTemplate, FrameId(), [this](qint64 Id) {
        if (ApplySavedTemplate(Id))
            Refresh();
    });
}

QString TframeNetFlowRecords::CurrentAddress() const
{
    const QModelIndex i = frameTable->currentIndex();
    if (!i.isValid())
        return {};
    // Judges the cell by its shown text and not by its column, so the router's address serves as
    // well as the sender's or the receiver's. Any other text gives an empty result.
    const QString t = i.data().toString();
    return IsAddressText(t) ? t : QString();
}

void TframeNetFlowRecords::UpdateSessionButtons()
{
    // The pairs hold pointers to the lists, so they are not copied just to be counted.
    for (auto side : {qMakePair(btnRadSessionsSend, &SenderSessions), qMakePair(btnRadSessionsRec, &ReceiverSessions)}) {
        const int n = int(side.second->size());
        side.first->setText(n == 0 ? QStringLiteral("( все )")
                                   : QStringLiteral("( %1 запис%2 )").arg(n).arg(Plural(n, QStringLiteral("ей"), QStringLiteral("ь"),
                                                                                      QStringLiteral("и"))));
    }
}

void TframeNetFlowRecords::UpdateActions() { acIpInfo->setEnabled(!CurrentAddress().isEmpty()); }

