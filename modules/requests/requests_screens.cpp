// Routed requests on screen (see the header).
#include "requests/requests_screens.h"

#include "requests/data/stored_files.h"

#include "clientcard/all_clients.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "session/permissions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

QColor FromColorRef(int C)
{
    // Colours are stored as 0x00BBGGRR.
    return QColor(C & 0xff, (C >> 8) & 0xff, (C >> 16) & 0xff);
}

QString DtText(const QDateTime &D)
{
    return D.isValid() ? D.toString(u"dd.MM.yyyy hh:mm"_qs) : QString();
}

void FillCombo(QComboBox *C, const QList<TRequestRef> &Refs, qint64 Current, const QString &None = QString())
{
    C->clear();
    if (!None.isNull())
        C->addItem(None, QVariant(qint64(0)));
    for (const TRequestRef &r : Refs)
        C->addItem(r.Name, QVariant(r.Id));
    const int i = C->findData(QVariant(Current));
    C->setCurrentIndex(i >= 0 ? i : (C->count() > 0 ? 0 : -1));
}

qint64 ComboId(const QComboBox *C)
{
    return C->currentIndex() >= 0 ? C->currentData().toLongLong() : 0;
}

QVariant IdOrNull(qint64 Id)
{
    return Id > 0 ? QVariant(Id) : QVariant();
}

QWidget *Row(QWidget *Parent, QLabel *&Label, const QString &Caption, QWidget *Editor)
{
    auto *w = new QWidget(Parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    Label = new QLabel(Caption, w);
    Label->setMinimumWidth(210);
    l->addWidget(Label);
    Editor->setParent(w);
    l->addWidget(Editor, 1);
    return w;
}

QPointer<QWidget> &AllCmplntsWindow()
{
    static QPointer<QWidget> w;
    return w;
}

} // namespace

// ================================================================ list

TframeCmplnts::TframeCmplnts(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(u"frameCmplnts"_qs);
    // The filters fill while the frame is built: nothing is loaded before it is opened.
    FLoading = true;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tbData = new QToolBar(this);
    tbData->setObjectName(u"tbData"_qs);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acNew = tbData->addAction(u"Добавить"_qs, this, [this] { GuardedCall([this] { acNewExecute(); }); });
    acNewAsChild = tbData->addAction(u"Создать дочернюю заявку"_qs, this, [this] { GuardedCall([this] { acNewExecute(true); }); });
    acEdit = tbData->addAction(u"Изменить"_qs, this, [this] { GuardedCall([this] { acEditExecute(); }); });
    acDelete = tbData->addAction(u"Удалить"_qs, this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    acRefresh = tbData->addAction(u"Обновить"_qs, this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);

    acView = tbData->addAction(u"Просмотр"_qs, this, [this] { GuardedCall([this] { acViewExecute(); }); });
    acGoToClient = tbData->addAction(u"Перейти к клиенту"_qs, this, [this] { GuardedCall([this] { acGoToClientExecute(); }); });

    tbPeriod = new QToolBar(this);
    tbPeriod->setObjectName(u"tbPeriod"_qs);
    tbPeriod->addWidget(new QLabel(u" Период "_qs, tbPeriod));
    FPeriod = new TswTBPeriod(tbPeriod);
    FPeriod->setParent(this);
    FPeriod->OnChange = [this](TswTBPeriod *) {
        if (!FLoading)
            GuardedCall([this] { Reload(); });
    };
    tbPeriod->addWidget(new QLabel(u" Объект: "_qs, tbPeriod));
    auto filterCombo = [this](QToolBar *Bar, const QString &Name) {
        auto *c = new QComboBox(Bar);
        c->setObjectName(Name);
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (!FLoading)
                GuardedCall([this] { Reload(); });
        });
        return c;
    };
    cmbKnownBuilding = filterCombo(tbPeriod, u"cmbKnownBuilding"_qs);
    tbPeriod->addWidget(cmbKnownBuilding);
    layout->addWidget(tbPeriod);

    tbFilter = new QToolBar(this);
    tbFilter->setObjectName(u"tbFilter"_qs);
    acKindLabel = tbFilter->addWidget(new QLabel(u" Вид заявки: "_qs, tbFilter));
    cmbKind = filterCombo(tbFilter, u"cmbKind"_qs);
    cmbKind->addItem(u"( все )"_qs, 0);
    cmbKind->addItem(u"Несвязанные"_qs, 1);
    cmbKind->addItem(u"Групповые"_qs, 2);
    cmbKind->addItem(u"Клиентские"_qs, 3);
    acKind = tbFilter->addWidget(cmbKind);
    tbFilter->addWidget(new QLabel(u" Тип: "_qs, tbFilter));
    cmbType = new QComboBox(tbFilter);
    cmbType->setObjectName(u"cmbType"_qs);
    cmbType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbFilter->addWidget(cmbType);
    tbFilter->addWidget(new QLabel(u" Состояние: "_qs, tbFilter));
    cmbState = filterCombo(tbFilter, u"cmbState"_qs);
    tbFilter->addWidget(cmbState);
    acWebStateLabel = tbFilter->addWidget(new QLabel(u" Web-состояние: "_qs, tbFilter));
    cmbWebState = filterCombo(tbFilter, u"cmbWebState"_qs);
    acWebState = tbFilter->addWidget(cmbWebState);
    layout->addWidget(tbFilter);
    // The staff filters on a row of their own: with the others they would not fit.
    auto *tbStaff = new QToolBar(this);
    tbStaff->setObjectName(u"tbFilterStaff"_qs);
    tbStaff->addWidget(new QLabel(u" Менеджер: "_qs, tbStaff));
    cmbManager = filterCombo(tbStaff, u"cmbManager"_qs);
    tbStaff->addWidget(cmbManager);
    tbStaff->addWidget(new QLabel(u" Подразделение: "_qs, tbStaff));
    cmbDepartment = filterCombo(tbStaff, u"cmbDepartment"_qs);
    tbStaff->addWidget(cmbDepartment);
    tbStaff->addWidget(new QLabel(u" Группа: "_qs, tbStaff));
    cmbPersonalGroup = new QComboBox(tbStaff);
    cmbPersonalGroup->setObjectName(u"cmbPersonalGroup"_qs);
    cmbPersonalGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbStaff->addWidget(cmbPersonalGroup);
    tbStaff->addWidget(new QLabel(u" Исполнитель: "_qs, tbStaff));
    cmbPersonal = filterCombo(tbStaff, u"cmbPersonal"_qs);
    tbStaff->addWidget(cmbPersonal);
    layout->addWidget(tbStaff);

    tbSearch = new QToolBar(this);
    tbSearch->setObjectName(u"tbSearch"_qs);
    tbSearch->addWidget(new QLabel(u" Перейти к: "_qs, tbSearch));
    cmbGoTo = new QLineEdit(tbSearch);
    cmbGoTo->setObjectName(u"cmbGoTo"_qs);
    cmbGoTo->setToolTip(u"Поиск по номеру заявки"_qs);
    cmbGoTo->setMaximumWidth(90);
    cmbGoTo->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_qs), cmbGoTo));
    tbSearch->addWidget(cmbGoTo);
    tbSearch->addWidget(new QLabel(u" Строка поиска: "_qs, tbSearch));
    cmbSearchString = new QLineEdit(tbSearch);
    cmbSearchString->setObjectName(u"cmbSearchString"_qs);
    cmbSearchString->setToolTip(u"Поиск по номеру заявки или номеру комментария"_qs);
    cmbSearchString->setMaximumWidth(90);
    tbSearch->addWidget(cmbSearchString);
    tbSearch->addAction(u"Очистить строку поиска"_qs, this, [this] { cmbSearchString->clear(); });
    tbSearch->addAction(u"Найти"_qs, this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbSearch);

    tbActions = new QToolBar(this);
    tbActions->setObjectName(u"tbActions"_qs);
    tbActions->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(tbActions);

    lblNoData = new QLabel(u"Выберите клиента"_qs, this);
    lblNoData->setAlignment(Qt::AlignCenter);
    lblNoData->hide();
    layout->addWidget(lblNoData);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(u"spInfoPanel"_qs);
    tvList = new QTreeWidget(split);
    tvList->setObjectName(u"tvList"_qs);
    tvList->setHeaderLabels({u"Номер"_qs, u"Создано"_qs, u"Изменено"_qs, u"Тип заявки"_qs, u"Состояние"_qs,
                             u"Web-состояние"_qs, u"Клиент"_qs, u"Суть"_qs, u"Исполнитель"_qs, u"Запланировано"_qs,
                             u"Закрыто"_qs, u"Открыто, дней"_qs, u"Открыто, чч:мм:сс"_qs, u"Связей"_qs});
    tvList->setRootIsDecorated(true);
    tvList->setAlternatingRowColors(false);
    tvList->header()->setStretchLastSection(false);
    tcInfoPanel = new QTabWidget(split);
    tcInfoPanel->setObjectName(u"tcInfoPanel"_qs);
    htInfo = new QTextBrowser(tcInfoPanel);
    htInfo->setOpenLinks(false);
    tcInfoPanel->addTab(htInfo, u"Инфо"_qs);
    lstRemarks = new QListWidget(tcInfoPanel);
    lstRemarks->setWordWrap(true);
    tcInfoPanel->addTab(lstRemarks, u"Комментарии"_qs);
    tvHistory = new QTreeWidget(tcInfoPanel);
    tvHistory->setHeaderLabels({u"Дата"_qs, u"Сотрудник"_qs, u"Поле"_qs, u"Старое значение"_qs, u"Новое значение"_qs});
    tvHistory->setRootIsDecorated(false);
    tcInfoPanel->addTab(tvHistory, u"История"_qs);
    auto *tsRels = new QWidget(tcInfoPanel);
    auto *rl = new QVBoxLayout(tsRels);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *relBar = new QToolBar(tsRels);
    relBar->addWidget(new QLabel(u" Заявка: "_qs, relBar));
    edRelateTo = new QLineEdit(relBar);
    edRelateTo->setObjectName(u"edRelateTo"_qs);
    edRelateTo->setMaximumWidth(90);
    relBar->addWidget(edRelateTo);
    relBar->addAction(u"Связать"_qs, this, [this] { GuardedCall([this] { AddRelation(); }); });
    rl->addWidget(relBar);
    lstRels = new QListWidget(tsRels);
    lstRels->setToolTip(u"Перейти к связанной заявке"_qs);
    rl->addWidget(lstRels, 1);
    tcInfoPanel->addTab(tsRels, u"Связи"_qs);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    connect(tvList, &QTreeWidget::currentItemChanged, this, [this] { GuardedCall([this] { CurrentChanged(); }); });
    // Enter and double click edit, or only show the request to a user who may not edit.
    connect(tvList, &QTreeWidget::itemDoubleClicked, this, [this] {
        GuardedCall([this] {
            if (EditAllowed())
                acEditExecute();
            else
                acViewExecute();
        });
    });
    connect(tcInfoPanel, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { CurrentChanged(); }); });
    // A type narrows both state lists; a group narrows the executors.
    connect(cmbType, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading)
            return;
        GuardedCall([this] {
            FLoading = true;
            FillStates();
            FLoading = false;
            Reload();
        });
    });
    connect(cmbPersonalGroup, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading)
            return;
        GuardedCall([this] {
            FLoading = true;
            FillExecutors();
            FLoading = false;
            Reload();
        });
    });
    connect(cmbGoTo, &QLineEdit::returnPressed, this, [this] {
        GuardedCall([this] {
            bool ok = false;
            const qint64 id = cmbGoTo->text().trimmed().toLongLong(&ok);
            if (!ok || id < 0) {
                QApplication::beep();
                return;
            }
            if (GoToID(id))
                cmbGoTo->clear();
        });
    });
    connect(cmbSearchString, &QLineEdit::returnPressed, this, [this] { GuardedCall([this] { Reload(); }); });
    connect(lstRels, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *I) {
        GuardedCall([this, I] { GoToID(I->data(Qt::UserRole).toLongLong()); });
    });
    FLoading = false;
}

void TframeCmplnts::PreLoad(TCmplntsMode AMode)
{
    FMode = AMode;
}

namespace {

// A filter's list: its special items (with their codes) at the top, then the rows; the
// previous choice is kept by its id when it is still there.
void FillFilter(QComboBox *C, const QList<QPair<QString, qint64>> &Specials, const QList<TRequestRef> &Refs)
{
    const QVariant keep = C->currentIndex() >= 0 ? C->currentData() : QVariant();
    C->clear();
    for (const auto &[text, code] : Specials)
        C->addItem(text, QVariant(code));
    for (const TRequestRef &r : Refs) {
        C->addItem(r.Name, QVariant(r.Id));
        if (r.Flag)
            C->setItemData(C->count() - 1, QColor(Qt::gray), Qt::ForegroundRole);
    }
    const int i = keep.isValid() ? C->findData(keep) : -1;
    C->setCurrentIndex(i >= 0 ? i : 0);
}

qint64 FilterCode(const QComboBox *C)
{
    // A hidden filter counts as "( все )".
    return C->isVisibleTo(C->parentWidget()) && C->currentIndex() >= 0 ? C->currentData().toLongLong() : qint64(rfAll);
}

} // namespace

void TframeCmplnts::DoLoadData()
{
    FLoading = true;
    // The kind filter means nothing on a client's page.
    acKindLabel->setVisible(FMode == cmDefault);
    acKind->setVisible(FMode == cmDefault);
    const QList<QPair<QString, qint64>> all{{u"( все )"_qs, rfAll}};
    FillFilter(cmbKnownBuilding, {{u"( все )"_qs, rfAll}, {u"( не назначен )"_qs, rfNone}, {u"( назначен )"_qs, rfAny}},
               TRequestRoutines::Buildings(DB()));
    FillFilter(cmbType, all, TRequestRoutines::Types(DB()));
    FillStates();
    FillFilter(cmbManager,
               {{u"( все )"_qs, rfAll}, {u"( не назначен )"_qs, rfNone}, {u"( назначен )"_qs, rfAny}, {u"( я )"_qs, rfMe}},
               TRequestRoutines::StaffOfGroup(DB(), 0));
    FillFilter(cmbDepartment, {{u"( все )"_qs, rfAll}, {u"( не назначено )"_qs, rfNone}, {u"( назначено )"_qs, rfAny}},
               TRequestRoutines::Departments(DB()));
    FillFilter(cmbPersonalGroup, {{u"( все )"_qs, rfAll}, {u"( не назначена )"_qs, rfNone}, {u"( назначена )"_qs, rfAny}},
               TRequestRoutines::StaffGroups(DB()));
    FillExecutors();
    FLoading = false;
    TswDataFrame::DoLoadData();
}

void TframeCmplnts::DoLoadState()
{
    TswDataFrame::DoLoadState();
    FLoading = true;
    FPeriod->LoadState(SectionName(), u"period"_qs);
    FLoading = false;
}

void TframeCmplnts::DoSaveState()
{
    FPeriod->SaveState(SectionName(), u"period"_qs);
    TswDataFrame::DoSaveState();
}

void TframeCmplnts::FillStates()
{
    // The states of the chosen type, or of every type.
    const qint64 type = cmbType->currentIndex() >= 0 ? cmbType->currentData().toLongLong() : 0;
    QList<TRequestRef> internal, web;
    for (const TRequestRef &t : TRequestRoutines::Types(DB()))
        if (type <= 0 || t.Id == type)
            for (const TRequestRef &s : TRequestRoutines::States(DB(), t.Id))
                (s.Flag ? web : internal) << TRequestRef{s.Id, s.Name, s.Code, false};
    FillFilter(cmbState, {{u"( все )"_qs, rfAll}}, internal);
    FillFilter(cmbWebState, {{u"( все )"_qs, rfAll}, {u"( не определено )"_qs, rfNone}}, web);
    acWebStateLabel->setVisible(cmbWebState->count() > 2);
    acWebState->setVisible(cmbWebState->count() > 2);
}

void TframeCmplnts::FillExecutors()
{
    // "( я )" comes back as the user's own entry when the list is narrowed to a group.
    const qint64 group = cmbPersonalGroup->currentIndex() >= 0 ? cmbPersonalGroup->currentData().toLongLong() : 0;
    FillFilter(cmbPersonal,
               {{u"( все )"_qs, rfAll}, {u"( не назначен )"_qs, rfNone}, {u"( назначен )"_qs, rfAny}, {u"( я )"_qs, rfMe}},
               TRequestRoutines::StaffOfGroup(DB(), group > 0 ? group : 0));
}

TRequestFilter TframeCmplnts::Filter() const
{
    TRequestFilter f;
    f.ByClient = FMode == cmByClient;
    f.ClientId = FClientID;
    f.Kind = FMode == cmDefault ? cmbKind->currentData().toInt() : 0;
    f.BuildingId = FilterCode(cmbKnownBuilding);
    f.TypeId = FilterCode(cmbType);
    f.StateId = FilterCode(cmbState);
    f.WebStateId = FilterCode(cmbWebState);
    f.ManagerId = FilterCode(cmbManager);
    f.DepartmentId = FilterCode(cmbDepartment);
    f.PersonalGroupId = FilterCode(cmbPersonalGroup);
    f.PersonalId = FilterCode(cmbPersonal);
    // The period's end without a time is the whole of that day.
    if (const TDateTime from = FPeriod->DateFrom(); from != 0)
        f.From = DateTimeToQDateTime(from);
    if (const TDateTime to = FPeriod->DateTo(); to != 0)
        f.To = DateTimeToQDateTime(to == std::floor(to) ? to + 1 : to);
    f.Number = cmbSearchString->text().trimmed().toLongLong();
    return f;
}

bool TframeCmplnts::EditAllowed() const
{
    return TbvxPermissions::Allow(u"iz36_cmplnts"_qs, avEdit, QString(), true);
}

std::function<void(qint64, qint64)> &TframeCmplnts::GoToClientCmplnt()
{
    static std::function<void(qint64, qint64)> f;
    return f;
}

void TframeCmplnts::UpdateClient(qint64 AClientID)
{
    const bool changed = AClientID != FClientID;
    FClientID = AClientID;
    lblNoData->setVisible(FMode == cmByClient && AClientID <= 0);
    if (changed)
        Reload();
}

void TframeCmplnts::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

void TframeCmplnts::Reload()
{
    const qint64 keep = CurrentId();
    FLoading = true;
    tvList->clear();
    const TRequestFilter f = Filter();
    // Client mode without a client runs no query.
    const QList<TRequestListRow> rows =
        f.ByClient && f.ClientId < 1 ? QList<TRequestListRow>() : TRequestRoutines::List(DB(), f);
    QHash<qint64, QTreeWidgetItem *> items;
    QList<QPair<QTreeWidgetItem *, qint64>> children;
    for (const TRequestListRow &r : rows) {
        auto *item = new QTreeWidgetItem(QStringList{
            QString::number(r.Id), RequestListTime(r.CreateDt), RequestListTime(r.ChangeDt), r.TypeName, r.StateName, r.WebStateName,
            r.ClientName, r.Subject, r.Personal, RequestListTime(r.PlanDt), RequestListTime(r.ClosedDt), QString::number(r.OpenedDays),
            FormatRequestDuration(r.OpenedSecs), QString::number(r.RelsCount)});
        item->setData(0, Qt::UserRole, r.Id);
        item->setData(0, Qt::UserRole + 1, r.ClientId);
        item->setTextAlignment(12, Qt::AlignRight | Qt::AlignVCenter);
        for (int c = 0; c < item->columnCount(); ++c) {
            if (r.StateColor >= 0)
                item->setForeground(c, FromColorRef(r.StateColor));
            if (r.StateBkColor >= 0)
                item->setBackground(c, FromColorRef(r.StateBkColor));
        }
        items.insert(r.Id, item);
        children.append({item, r.ParentId});
    }
    for (const auto &[item, parent] : children) {
        if (QTreeWidgetItem *p = parent > 0 ? items.value(parent) : nullptr)
            p->addChild(item);
        else
            tvList->addTopLevelItem(item);
    }
    tvList->expandAll();
    for (int c = 0; c < tvList->columnCount(); ++c) {
        tvList->resizeColumnToContents(c);
        tvList->setColumnWidth(c, std::min(tvList->columnWidth(c), 260));
    }
    FLoading = false;
    if (QTreeWidgetItem *i = ItemOf(keep))
        tvList->setCurrentItem(i);
    else if (tvList->topLevelItemCount() > 0)
        tvList->setCurrentItem(tvList->topLevelItem(0));
    CurrentChanged();
}

QTreeWidgetItem *TframeCmplnts::ItemOf(qint64 Id) const
{
    if (Id <= 0)
        return nullptr;
    const auto found = tvList->findItems(QString::number(Id), Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.first();
}

qint64 TframeCmplnts::CurrentId() const
{
    QTreeWidgetItem *i = tvList->currentItem();
    return i ? i->data(0, Qt::UserRole).toLongLong() : 0;
}

bool TframeCmplnts::GoToID(qint64 Id)
{
    if (!ItemOf(Id)) {
        cmbSearchString->setText(QString::number(Id));
        Reload();
    }
    if (QTreeWidgetItem *i = ItemOf(Id)) {
        tvList->setCurrentItem(i);
        return true;
    }
    QApplication::beep();
    return false;
}

void TframeCmplnts::CurrentChanged()
{
    if (FLoading)
        return;
    const qint64 id = CurrentId();
    acView->setEnabled(id > 0);
    acEdit->setEnabled(id > 0 && EditAllowed());
    acDelete->setEnabled(id > 0);
    // On a client's page the client is there already.
    QTreeWidgetItem *current = tvList->currentItem();
    acGoToClient->setVisible(FMode == cmDefault);
    acGoToClient->setEnabled(FMode == cmDefault && current && current->data(0, Qt::UserRole + 1).toLongLong() > 0);
    acNewAsChild->setEnabled(id > 0);
    acNew->setEnabled(FMode == cmDefault || FClientID > 0);
    // The route buttons of the current request.
    tbActions->clear();
    if (id > 0) {
        for (const TRequestRoute &r : TRequestRoutines::Routes(DB(), id)) {
            QAction *a = tbActions->addAction(r.Name);
            a->setData(r.RouteId);
            a->setObjectName(u"route_"_qs + QString::number(r.RouteId));
            const qint64 route = r.RouteId;
            connect(a, &QAction::triggered, this, [this, route] { GuardedCall([this, route] { RunRoute(route); }); });
        }
    }
    switch (tcInfoPanel->currentIndex()) {
    case 0:
        htInfo->setHtml(RequestInfoHtml(TRequestRoutines::InfoRows(DB(), id)));
        break;
    case 1:
        lstRemarks->clear();
        if (id > 0)
            for (const TRequestRemark &r : TRequestRoutines::Remarks(DB(), id))
                lstRemarks->addItem(r.Info + u"\n"_qs + r.Message);
        break;
    case 2:
        tvHistory->clear();
        for (const TRequestHistoryRow &h : TRequestRoutines::History(DB(), id))
            tvHistory->addTopLevelItem(new QTreeWidgetItem(QStringList{DtText(h.ChangeDt), h.Changer, h.Field, h.OldValue, h.NewValue}));
        break;
    case 3:
        lstRels->clear();
        for (const TRequestRelation &r : TRequestRoutines::Relations(DB(), id)) {
            // The other request of the relation; a relation to itself leads to itself.
            const qint64 other = r.A == id ? r.B : r.A;
            auto *item = new QListWidgetItem(r.TypeName + u": "_qs + QString::number(r.A) + u" → "_qs + QString::number(r.B), lstRels);
            item->setData(Qt::UserRole, other);
        }
        break;
    default:
        break;
    }
}

void TframeCmplnts::acNewExecute(bool AsChild)
{
    if (FMode == cmByClient && FClientID <= 0)
        return;
    TfrmCmplnt card(this, 0, FMode == cmByClient ? FClientID : 0, AsChild ? CurrentId() : 0);
    if (card.exec() == QDialog::Accepted) {
        Reload();
        GoToID(card.Id());
    }
}

void TframeCmplnts::acEditExecute()
{
    const qint64 id = CurrentId();
    if (id <= 0)
        return;
    if (!EditAllowed()) {
        acViewExecute();
        return;
    }
    TfrmCmplnt card(this, id);
    card.exec();
    Reload();
}

void TframeCmplnts::acViewExecute()
{
    const qint64 id = CurrentId();
    if (id <= 0)
        return;
    TfrmCmplnt card(this, id, 0, 0, true);
    card.exec();
}

void TframeCmplnts::acGoToClientExecute()
{
    QTreeWidgetItem *current = tvList->currentItem();
    const qint64 client = current ? current->data(0, Qt::UserRole + 1).toLongLong() : 0;
    if (client <= 0 || !GoToClientCmplnt()) {
        QApplication::beep();
        return;
    }
    GoToClientCmplnt()(client, CurrentId());
}

void TframeCmplnts::acDeleteExecute()
{
    const qint64 id = CurrentId();
    if (id <= 0)
        return;
    if (ConfirmationDlg(this, u"Вы действительно хотите удалить?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TRequestRoutines::Delete(DB(), id);
    Reload();
}

void TframeCmplnts::AddRelation()
{
    bool ok = false;
    const qint64 other = edRelateTo->text().trimmed().toLongLong(&ok);
    const qint64 id = CurrentId();
    if (!ok || other <= 0 || id <= 0) {
        QApplication::beep();
        return;
    }
    TRequestRoutines::AddRelation(DB(), id, other);
    edRelateTo->clear();
    Reload();
}

void TframeCmplnts::RunRoute(qint64 RouteId)
{
    const qint64 id = CurrentId();
    const qint64 result = TfrmCmplntRouteExec::Execute(this, id, RouteId);
    if (result <= 0)
        return;
    Reload();
    GoToID(result);
}

// ================================================================ card

std::function<QString(QWidget *)> &TfrmCmplnt::ChooseFile()
{
    static std::function<QString(QWidget *)> f = [](QWidget *P) {
        QFileDialog d(P);
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setFileMode(QFileDialog::ExistingFile);
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    return f;
}

std::function<QString(QWidget *)> &TfrmCmplnt::ChooseFolder()
{
    static std::function<QString(QWidget *)> f = [](QWidget *P) {
        QFileDialog d(P, u"Выберите каталог для сохранения"_qs);
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly);
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    return f;
}

std::function<bool(const QString &)> &TfrmCmplnt::OpenLocalFile()
{
    static std::function<bool(const QString &)> f = [](const QString &Path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
    };
    return f;
}

TfrmCmplnt::TfrmCmplnt(QWidget *Parent, qint64 Id, qint64 ClientId, qint64 ParentId, bool View)
    : QDialog(Parent), FId(Id), FClientId(ClientId), FParentId(ParentId), FView(View && Id > 0)
{
    setObjectName(u"frmCmplnt"_qs);
    setWindowTitle(Id <= 0 ? u"Новая заявка"_qs : (FView ? u"Заявка № %1 (просмотр)"_qs : u"Заявка № %1"_qs).arg(Id));
    resize(660, 640);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);

    auto *tsMain = new QWidget(PageControl);
    auto *main = new QVBoxLayout(tsMain);
    QLabel *label = nullptr;
    auto combo = [](bool Editable = false) {
        auto *c = new QComboBox;
        c->setEditable(Editable);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return c;
    };
    cmbType = combo();
    main->addWidget(Row(tsMain, label, u"Тип заявки:"_qs, cmbType));
    cmbState = combo();
    main->addWidget(Row(tsMain, label, u"Состояние:"_qs, cmbState));
    cmbWebState = combo();
    main->addWidget(Row(tsMain, label, u"Web-состояние:"_qs, cmbWebState));
    cmbMethod = combo();
    main->addWidget(Row(tsMain, label, u"Способ:"_qs, cmbMethod));
    cmbValue = combo(true);
    cmbValue->setObjectName(u"cmbValue"_qs);
    main->addWidget(Row(tsMain, lblValue, u"Значение:"_qs, cmbValue));
    cmbKnownBuilding = combo();
    cmbKnownBuilding->setObjectName(u"cmbKnownBuilding"_qs);
    main->addWidget(Row(tsMain, label, u"Объект:"_qs, cmbKnownBuilding));
    cmbClientGroup = combo();
    cmbClientGroup->setObjectName(u"cmbClientGroup"_qs);
    pnlClientGroup = Row(tsMain, label, u"Группа клиентов:"_qs, cmbClientGroup);
    main->addWidget(pnlClientGroup);
    auto *clientBox = new QWidget;
    auto *cl = new QHBoxLayout(clientBox);
    cl->setContentsMargins(0, 0, 0, 0);
    edClient = new QLineEdit(clientBox);
    edClient->setReadOnly(true);
    cl->addWidget(edClient, 1);
    btnSelectClient = new QToolButton(clientBox);
    btnSelectClient->setObjectName(u"btnSelectClient"_qs);
    btnSelectClient->setText(u"..."_qs);
    btnSelectClient->setToolTip(u"Выбрать клиента..."_qs);
    cl->addWidget(btnSelectClient);
    connect(btnSelectClient, &QToolButton::clicked, this, [this] { GuardedCall([this] { SelectClient(); }); });
    pnlClient = Row(tsMain, label, u"Клиент:"_qs, clientBox);
    main->addWidget(pnlClient);
    cmbContract = combo();
    cmbContract->setObjectName(u"cmbContract"_qs);
    pnlContract = Row(tsMain, label, u"Договор:"_qs, cmbContract);
    main->addWidget(pnlContract);
    cmbPerson = combo(true);
    cmbPerson->setObjectName(u"cmbPerson"_qs);
    pnlPerson = Row(tsMain, label, u"Представитель:"_qs, cmbPerson);
    main->addWidget(pnlPerson);
    cmbManager = combo();
    main->addWidget(Row(tsMain, label, u"Ответственный менеджер:"_qs, cmbManager));
    cmbDepartment = combo();
    cmbDepartment->setObjectName(u"cmbDepartment"_qs);
    main->addWidget(Row(tsMain, label, u"Назначенное подразделение:"_qs, cmbDepartment));
    cmbPGroup = combo();
    cmbPGroup->setObjectName(u"cmbPGroup"_qs);
    main->addWidget(Row(tsMain, label, u"Назначенная группа:"_qs, cmbPGroup));
    cmbPersonal = combo();
    main->addWidget(Row(tsMain, label, u"Назначенный исполнитель:"_qs, cmbPersonal));
    edPlanDt = new QDateTimeEdit;
    edPlanDt->setDisplayFormat(u"dd/MM/yyyy HH:mm"_qs);
    edPlanDt->setCalendarPopup(true);
    edPlanDt->setSpecialValueText(u" "_qs);
    edPlanDt->setMinimumDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    main->addWidget(Row(tsMain, label, u"Запланировано:"_qs, edPlanDt));
    auto *pnlPersonalN = new QWidget(tsMain);
    auto *pn = new QVBoxLayout(pnlPersonalN);
    pn->setContentsMargins(0, 0, 0, 0);
    lstPersonalN = new QListWidget(pnlPersonalN);
    lstPersonalN->setObjectName(u"lstPersonalN"_qs);
    lstPersonalN->setMaximumHeight(110);
    pn->addWidget(lstPersonalN);
    chkShowFired = new QCheckBox(u"Показывать уволенных"_qs, pnlPersonalN);
    chkShowFired->setObjectName(u"chkShowFired"_qs);
    pn->addWidget(chkShowFired);
    main->addWidget(Row(tsMain, label, u"Назначенные исполнители:"_qs, pnlPersonalN));
    main->addStretch(1);
    PageControl->addTab(tsMain, u"Заявка"_qs);

    auto *tsSubj = new QWidget(PageControl);
    auto *subj = new QVBoxLayout(tsSubj);
    cmbSubject = combo(true);
    subj->addWidget(Row(tsSubj, label, u"Суть:"_qs, cmbSubject));
    subj->addWidget(new QLabel(u"Подробности:"_qs, tsSubj));
    memMessage = new QPlainTextEdit(tsSubj);
    subj->addWidget(memMessage, 1);
    PageControl->addTab(tsSubj, u"Подробности"_qs);

    tsRemarks = new QWidget(PageControl);
    auto *rem = new QVBoxLayout(tsRemarks);
    auto *remBar = new QToolBar(tsRemarks);
    tbRemarks = remBar;
    remBar->addAction(u"Добавить"_qs, this, [this] { GuardedCall([this] { AddRemark(); }); });
    remBar->addAction(u"Цитировать"_qs, this, [this] { GuardedCall([this] { AddRemark(true); }); });
    remBar->addAction(u"Изменить"_qs, this, [this] { GuardedCall([this] { EditRemark(); }); });
    rem->addWidget(remBar);
    lstRemarks = new QListWidget(tsRemarks);
    lstRemarks->setWordWrap(true);
    rem->addWidget(lstRemarks, 1);
    PageControl->addTab(tsRemarks, u"Комментарии"_qs);

    tsFiles = new QWidget(PageControl);
    auto *fl = new QVBoxLayout(tsFiles);
    auto *fileBar = new QToolBar(tsFiles);
    fileBar->addAction(u"Открыть"_qs, this, [this] { GuardedCall([this] { OpenFile(); }); });
    fileBar->addAction(u"Сохранить как..."_qs, this, [this] { GuardedCall([this] { SaveFileTo(); }); });
    fl->addWidget(fileBar);
    auto *editBar = new QToolBar(tsFiles);
    tbFiles = editBar;
    editBar->addAction(u"Добавить"_qs, this, [this] { GuardedCall([this] { AttachFile(); }); });
    editBar->addAction(u"Открыть для редактирования"_qs, this, [this] { GuardedCall([this] { EditFile(); }); });
    editBar->addAction(u"Сохранить изменения"_qs, this, [this] { GuardedCall([this] { StoreEdited(); }); });
    editBar->addAction(u"Удалить"_qs, this, [this] { GuardedCall([this] { DetachFile(); }); });
    fl->addWidget(editBar);
    lstFiles = new QListWidget(tsFiles);
    fl->addWidget(lstFiles, 1);
    PageControl->addTab(tsFiles, u"Вложения"_qs);

    tsHistory = new QWidget(PageControl);
    auto *hl = new QVBoxLayout(tsHistory);
    tvHistory = new QTreeWidget(tsHistory);
    tvHistory->setHeaderLabels({u"Дата"_qs, u"Сотрудник"_qs, u"Поле"_qs, u"Старое значение"_qs, u"Новое значение"_qs});
    tvHistory->setRootIsDecorated(false);
    hl->addWidget(tvHistory);
    PageControl->addTab(tsHistory, u"История"_qs);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Load();
    connect(cmbType, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { TypeChanged(); }); });
    connect(cmbMethod, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { MethodChanged(); }); });
    connect(cmbContract, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { ContractChanged(); }); });
    connect(cmbDepartment, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { FilterExecutors(); }); });
    connect(cmbPGroup, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { FilterExecutors(); }); });
    connect(chkShowFired, &QCheckBox::toggled, this, [this] { GuardedCall([this] { FilterExecutors(); }); });
}

void TfrmCmplnt::Load()
{
    const QVariantMap r = FId > 0 ? TRequestRoutines::Request(DB(), FId) : QVariantMap();
    if (FId > 0 && r.isEmpty())
        throw Exception(u"Заявка не найдена в БД"_qs);
    FMe = TRequestRoutines::CurrentStaffId(DB());
    const QList<TRequestRef> types = TRequestRoutines::Types(DB()), methods = TRequestRoutines::Methods(DB());
    auto byCode = [](const QList<TRequestRef> &Refs, const QString &Code) {
        for (const TRequestRef &x : Refs)
            if (x.Code == Code)
                return x.Id;
        return qint64(0);
    };
    auto value = [&r](const char *Name) { return r.value(QString::fromLatin1(Name)).toLongLong(); };
    // A new request: method "i.call", type "ticket", the user as manager.
    const qint64 type = FId > 0 ? value("cmplnt_type_id") : byCode(types, u"ticket"_qs);
    FillCombo(cmbType, types, type);
    cmbType->setEnabled(FId == 0);
    FillCombo(cmbMethod, methods, FId > 0 ? value("cmplnt_method_id") : byCode(methods, u"i.call"_qs));
    cmbMethod->setEnabled(FId == 0);
    cmbSubject->setCurrentText(r.value(u"subject"_qs).toString());
    TypeChanged();
    if (FId > 0) {
        cmbState->setCurrentIndex(std::max(0, cmbState->findData(value("cmplnt_state_id"))));
        cmbWebState->setCurrentIndex(std::max(0, cmbWebState->findData(value("public_cmplnt_state_id"))));
        FClientId = value("client_id");
    }
    if (FClientId > 0)
        edClient->setText(TRequestRoutines::ClientName(DB(), FClientId));
    // A client's request has no group; a request without a client may be a group's.
    FillCombo(cmbClientGroup, FClientId > 0 ? QList<TRequestRef>() : TRequestRoutines::ClientGroups(DB(), value("client_group_id")),
              value("client_group_id"), u""_qs);
    // A request that has a client keeps it; one without may be given one.
    btnSelectClient->setVisible(FClientId <= 0 && !FView);
    pnlClientGroup->setVisible(FClientId <= 0);
    // Contract and representative belong to a client's request only.
    pnlContract->setVisible(FClientId > 0);
    pnlPerson->setVisible(FClientId > 0);
    FillCombo(cmbContract, FClientId > 0 ? TRequestRoutines::Contracts(DB(), FClientId) : QList<TRequestRef>(),
              value("contract_id"), u""_qs);
    const QVariant building = FId > 0 ? r.value(u"known_building_id"_qs) : TRequestRoutines::BuildingOf(DB(), FClientId, 0);
    FillCombo(cmbKnownBuilding, TRequestRoutines::Buildings(DB()), building.toLongLong(), u""_qs);
    MethodChanged();
    cmbValue->setCurrentText(r.value(u"method_value"_qs).toString());
    cmbPerson->setCurrentText(r.value(u"person_name"_qs).toString());
    if (const qint64 person = value("person_id"); person > 0 && cmbPerson->findData(person) >= 0)
        cmbPerson->setCurrentIndex(cmbPerson->findData(person));
    const qint64 manager = FId > 0 ? value("manager_id") : FMe;
    FillCombo(cmbManager, TRequestRoutines::Staff(DB(), manager), manager, u"( не назначен )"_qs);
    FillCombo(cmbDepartment, TRequestRoutines::Departments(DB()), value("department_id"), u""_qs);
    FillCombo(cmbPGroup, TRequestRoutines::StaffGroups(DB()), value("personal_group_id"), u""_qs);
    FCurrentExecutor = value("personal_id");
    const QDateTime plan = QDateTime::fromString(r.value(u"plan_dt"_qs).toString(), Qt::ISODate);
    edPlanDt->setDateTime(plan.isValid() ? plan : edPlanDt->minimumDateTime());
    const QList<qint64> executors = FId > 0 ? TRequestRoutines::Executors(DB(), FId) : QList<qint64>();
    FStaff = TRequestRoutines::StaffOfGroup(DB(), 0);
    // The staff still at work first: the fired ones are shown only on demand.
    std::stable_sort(FStaff.begin(), FStaff.end(), [](const TRequestRef &A, const TRequestRef &B) { return A.Flag < B.Flag; });
    for (const TRequestRef &s : FStaff) {
        auto *item = new QListWidgetItem(s.Name, lstPersonalN);
        item->setData(Qt::UserRole, s.Id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(executors.contains(s.Id) ? Qt::Checked : Qt::Unchecked);
        if (s.Flag)
            item->setForeground(Qt::gray);
        else if (s.Id == FMe)
            item->setForeground(Qt::blue);
    }
    FilterExecutors();
    memMessage->setPlainText(r.value(u"message"_qs).toString());

    // A request in a read-only state changes only its state, web state, value and building;
    // a request opened for viewing changes nothing.
    FReadOnly = FView;
    if (FId > 0 && !FView)
        FReadOnly = TRequestRoutines::StateReadOnly(DB(), value("cmplnt_state_id"));
    for (QWidget *w : std::initializer_list<QWidget *>{btnSelectClient, cmbClientGroup, cmbContract, cmbPerson, cmbManager,
                                                       cmbDepartment, cmbPGroup, cmbPersonal, edPlanDt, lstPersonalN,
                                                       chkShowFired, cmbSubject, memMessage})
        w->setEnabled(!FReadOnly);
    for (QWidget *w : std::initializer_list<QWidget *>{cmbState, cmbWebState, cmbValue, cmbKnownBuilding, tbFiles})
        w->setEnabled(!FView);
    tbRemarks->setEnabled(!FView);
    // Comments, files and history exist only once the request does.
    PageControl->setTabVisible(PageControl->indexOf(tsRemarks), FId > 0);
    PageControl->setTabVisible(PageControl->indexOf(tsFiles), FId > 0);
    PageControl->setTabVisible(PageControl->indexOf(tsHistory), FId > 0);
    LoadPages();
}

void TfrmCmplnt::TypeChanged()
{
    const qint64 keep = ComboId(cmbState), keepWeb = ComboId(cmbWebState);
    QList<TRequestRef> internal, web;
    for (const TRequestRef &s : TRequestRoutines::States(DB(), ComboId(cmbType)))
        (s.Flag ? web : internal) << s;
    FillCombo(cmbState, internal, keep);
    FillCombo(cmbWebState, web, keepWeb, u""_qs);
    cmbWebState->parentWidget()->setVisible(!web.isEmpty());
    // A type that restricts its subjects offers them as a list only: another text is dropped.
    const QString subject = cmbSubject->currentText();
    const bool strict = TRequestRoutines::TypeIsStrict(DB(), ComboId(cmbType));
    cmbSubject->clear();
    for (const TRequestRef &x : TRequestRoutines::Subjects(DB(), ComboId(cmbType)))
        cmbSubject->addItem(x.Name);
    cmbSubject->setEditable(!strict);
    if (strict)
        cmbSubject->setCurrentIndex(cmbSubject->findText(subject));
    else
        cmbSubject->setCurrentText(subject);
}

void TfrmCmplnt::MethodChanged()
{
    const QString keep = cmbValue->currentText();
    const QString valueName = TRequestRoutines::MethodValueName(DB(), ComboId(cmbMethod));
    const QString caption = (valueName.isEmpty() ? u"Значение"_qs : valueName) + u":"_qs;
    lblValue->setText(caption);
    lblValue->setToolTip(caption);
    FPrepared = false;
    PrepareLists();
    cmbValue->setCurrentText(keep);
}

void TfrmCmplnt::PrepareLists()
{
    if (FPrepared || FClientId <= 0)
        return;
    FPrepared = true;
    const QString person = cmbPerson->currentText();
    const qint64 personId = cmbPerson->currentIndex() >= 0 ? cmbPerson->currentData().toLongLong() : 0;
    cmbPerson->clear();
    for (const TRequestRef &p : TRequestRoutines::Representatives(DB(), FClientId))
        cmbPerson->addItem(p.Name, QVariant(p.Id));
    const int i = personId > 0 ? cmbPerson->findData(QVariant(personId)) : -1;
    if (i >= 0)
        cmbPerson->setCurrentIndex(i);
    else
        cmbPerson->setCurrentText(person);
    const QString value = cmbValue->currentText();
    cmbValue->clear();
    cmbValue->addItems(TRequestRoutines::MethodValues(DB(), FClientId, ComboId(cmbMethod)));
    cmbValue->setCurrentText(value);
}

std::function<bool(QWidget *, qint64 &, QString &)> &TfrmCmplnt::ChooseClientOf()
{
    static std::function<bool(QWidget *, qint64 &, QString &)> f = [](QWidget *P, qint64 &Id, QString &Name) {
        return ChooseClient(P, Id, Name, 0, false);
    };
    return f;
}

void TfrmCmplnt::SelectClient()
{
    if (FClientId > 0 || FReadOnly)
        return;
    qint64 id = 0;
    QString name;
    if (!ChooseClientOf()(this, id, name) || id <= 0)
        return;
    SetClient(id, name.isEmpty() ? TRequestRoutines::ClientName(DB(), id) : name);
}

void TfrmCmplnt::SetClient(qint64 ClientId, const QString &Name)
{
    FClientId = ClientId;
    edClient->setText(Name);
    btnSelectClient->hide();
    // A client's request is no group's; its contracts, people, values and building follow.
    cmbClientGroup->setCurrentIndex(0);
    pnlClientGroup->hide();
    pnlContract->show();
    pnlPerson->show();
    {
        const QSignalBlocker block(cmbContract);
        FillCombo(cmbContract, TRequestRoutines::Contracts(DB(), FClientId), 0, u""_qs);
    }
    FPrepared = false;
    PrepareLists();
    const QVariant building = TRequestRoutines::BuildingOf(DB(), FClientId, 0);
    if (!building.isNull() && building.toLongLong() > 0)
        if (const int i = cmbKnownBuilding->findData(QVariant(building.toLongLong())); i >= 0)
            cmbKnownBuilding->setCurrentIndex(i);
}

void TfrmCmplnt::ContractChanged()
{
    // The contract's building (or its client's) replaces the chosen one; none leaves it.
    const QVariant building = TRequestRoutines::BuildingOf(DB(), FClientId, ComboId(cmbContract));
    if (!building.isNull() && building.toLongLong() > 0) {
        const int i = cmbKnownBuilding->findData(QVariant(building.toLongLong()));
        if (i >= 0)
            cmbKnownBuilding->setCurrentIndex(i);
    }
}

void TfrmCmplnt::FilterExecutors()
{
    // The main executor: the current one, the user, and the staff of the department and group.
    const qint64 department = ComboId(cmbDepartment), group = ComboId(cmbPGroup);
    const qint64 keep = cmbPersonal->count() > 0 ? ComboId(cmbPersonal) : FCurrentExecutor;
    const QList<TRequestRef> accepted = TRequestRoutines::ExecutorChoices(DB(), department, group, keep, false);
    {
        const QSignalBlocker block(cmbPersonal);
        FillCombo(cmbPersonal, accepted, keep, u"( не назначен )"_qs);
    }
    // The additional executors: the ticked ones, the user, and the same staff, fired ones on demand.
    QSet<qint64> shown;
    for (const TRequestRef &s : TRequestRoutines::ExecutorChoices(DB(), department, group, 0, chkShowFired->isChecked()))
        shown.insert(s.Id);
    for (int i = 0; i < lstPersonalN->count(); ++i) {
        QListWidgetItem *item = lstPersonalN->item(i);
        const qint64 id = item->data(Qt::UserRole).toLongLong();
        item->setHidden(item->checkState() != Qt::Checked && id != FMe && !shown.contains(id));
    }
}

void TfrmCmplnt::LoadPages()
{
    if (FId <= 0)
        return;
    lstRemarks->clear();
    for (const TRequestRemark &r : TRequestRoutines::Remarks(DB(), FId)) {
        auto *item = new QListWidgetItem(r.Info + u"\n"_qs + r.Message, lstRemarks);
        item->setData(Qt::UserRole, r.RemarkId);
        item->setData(Qt::UserRole + 1, r.Message);
        item->setData(Qt::UserRole + 2, r.IsPublic);
    }
    lstFiles->clear();
    for (const TRequestFile &f : TRequestRoutines::Files(DB(), FId)) {
        auto *item = new QListWidgetItem(u"%1 (%2 байт, %3)"_qs.arg(f.FileName).arg(f.FileSize).arg(DtText(f.FileDate)), lstFiles);
        item->setData(Qt::UserRole, f.FileId);
        item->setData(Qt::UserRole + 1, f.FileName);
        item->setData(Qt::UserRole + 2, f.FileDate);
        item->setData(Qt::UserRole + 3, f.Remark);
    }
    tvHistory->clear();
    for (const TRequestHistoryRow &h : TRequestRoutines::History(DB(), FId))
        tvHistory->addTopLevelItem(new QTreeWidgetItem(QStringList{DtText(h.ChangeDt), h.Changer, h.Field, h.OldValue, h.NewValue}));
}

void TfrmCmplnt::Save()
{
    if (FView)
        return;
    QVariantMap f;
    f.insert(u"cmplnt_state_id"_qs, IdOrNull(ComboId(cmbState)));
    f.insert(u"public_cmplnt_state_id"_qs, IdOrNull(ComboId(cmbWebState)));
    f.insert(u"method_value"_qs, cmbValue->currentText());
    f.insert(u"known_building_id"_qs, IdOrNull(ComboId(cmbKnownBuilding)));
    if (FId == 0) {
        f.insert(u"cmplnt_type_id"_qs, IdOrNull(ComboId(cmbType)));
        f.insert(u"cmplnt_method_id"_qs, IdOrNull(ComboId(cmbMethod)));
        f.insert(u"client_id"_qs, IdOrNull(FClientId));
    }
    std::optional<QList<qint64>> executors;
    if (!FReadOnly) {
        // A typed representative is a name only; the id stays with a listed person kept as shown.
        const int person = cmbPerson->findText(cmbPerson->currentText());
        const qint64 personId = FClientId > 0 && person >= 0 && person == cmbPerson->currentIndex()
                                    ? cmbPerson->itemData(person).toLongLong()
                                    : 0;
        f.insert(u"person_name"_qs, FClientId > 0 ? QVariant(cmbPerson->currentText()) : QVariant());
        f.insert(u"person_id"_qs, IdOrNull(personId));
        f.insert(u"contract_id"_qs, IdOrNull(FClientId > 0 ? ComboId(cmbContract) : 0));
        f.insert(u"client_group_id"_qs, IdOrNull(FClientId > 0 ? 0 : ComboId(cmbClientGroup)));
        if (FClientId > 0)
            f.insert(u"client_id"_qs, FClientId);
        f.insert(u"manager_id"_qs, IdOrNull(ComboId(cmbManager)));
        f.insert(u"department_id"_qs, IdOrNull(ComboId(cmbDepartment)));
        f.insert(u"personal_group_id"_qs, IdOrNull(ComboId(cmbPGroup)));
        f.insert(u"personal_id"_qs, IdOrNull(ComboId(cmbPersonal)));
        f.insert(u"plan_dt"_qs, edPlanDt->dateTime() == edPlanDt->minimumDateTime() ? QVariant() : QVariant(edPlanDt->dateTime()));
        f.insert(u"subject"_qs, cmbSubject->currentText());
        f.insert(u"message"_qs, memMessage->toPlainText());
        QList<qint64> ticked;
        for (int i = 0; i < lstPersonalN->count(); ++i)
            if (lstPersonalN->item(i)->checkState() == Qt::Checked)
                ticked << lstPersonalN->item(i)->data(Qt::UserRole).toLongLong();
        executors = ticked;
    }
    // The parent is written only for a new child; editing leaves the link alone.
    const std::optional<qint64> parent = FId == 0 && FParentId > 0 ? std::optional<qint64>(FParentId) : std::nullopt;
    FId = TRequestRoutines::Save(DB(), FId, f, executors, parent);
}

void TfrmCmplnt::done(int R)
{
    if (R == QDialog::Accepted && !FView) {
        bool ok = false;
        // A refused save keeps the card open with the user's input; a copy edited in the
        // desktop program goes back with OK.
        GuardedCall([&] {
            Save();
            if (!FEdited.isEmpty())
                StoreEdited();
            ok = true;
        });
        if (!ok)
            return;
    }
    RemoveCopies();
    QDialog::done(R);
}

void TfrmCmplnt::RemoveCopies()
{
    for (const QString &path : std::as_const(FViewed))
        RemoveStoredFileCopy(path);
    FViewed.clear();
    // An edited copy whose change was not stored stays, so that the user's work is not lost.
    for (auto it = FEdited.begin(); it != FEdited.end();) {
        if (TStoredCopyState::Of(it->Path) == it->State) {
            RemoveStoredFileCopy(it->Path);
            it = FEdited.erase(it);
        } else {
            ++it;
        }
    }
}

void TfrmCmplnt::AttachFile()
{
    if (FId <= 0)
        return;
    const QString path = ChooseFile()(this);
    if (path.isEmpty())
        return;
    CheckStoredFileSize(path, QFileInfo(path).size());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(u"Не удалось открыть файл %1"_qs.arg(path));
    const QByteArray content = file.readAll();
    TRequestRoutines::AttachFile(DB(), FId, QFileInfo(path).fileName(), QFileInfo(path).lastModified(), QString(), content);
    LoadPages();
}

void TfrmCmplnt::OpenFile()
{
    OpenCopy(false);
}

void TfrmCmplnt::SaveFileTo()
{
    QListWidgetItem *item = lstFiles->currentItem();
    if (!item)
        return;
    const QString folder = ChooseFolder()(this);
    if (folder.isEmpty())
        return;
    const qint64 fileId = item->data(Qt::UserRole).toLongLong();
    // The stored name is data: only its last part is used, inside the chosen folder.
    const QString target = StoredFileSaveTarget(folder, item->data(Qt::UserRole + 1).toString());
    if (QFileInfo::exists(target)) {
        const int answer = WarningDlg(this, u"Файл с именем \"%1\" уже существует. Заменить?"_qs.arg(QFileInfo(target).fileName()),
                                      {bvx_mbYes, bvx_mbNo, bvx_mbCancel});
        if (answer != mrYes)
            return;
    }
    const QByteArray content = TRequestRoutines::FileContent(DB(), fileId);
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(u"Не удалось создать файл %1: %2"_qs.arg(target, f.errorString()));
    if (f.write(content) != content.size()) {
        const QString error = f.errorString();
        f.close();
        QFile::remove(target);
        throw Exception(u"Не удалось записать файл %1: %2"_qs.arg(target, error));
    }
    // Written out first, so that closing does not move the time again.
    f.flush();
    f.setFileTime(item->data(Qt::UserRole + 2).toDateTime(), QFileDevice::FileModificationTime);
    f.close();
}

void TfrmCmplnt::EditFile()
{
    OpenCopy(true);
}

void TfrmCmplnt::OpenCopy(bool ForEdit)
{
    QListWidgetItem *item = lstFiles->currentItem();
    if (!item)
        return;
    const qint64 fileId = item->data(Qt::UserRole).toLongLong();
    const QString name = item->data(Qt::UserRole + 1).toString();
    QString copy;
    QByteArray head;
    if (auto it = FEdited.constFind(fileId); it != FEdited.constEnd() && QFileInfo::exists(it->Path)) {
        // A copy open for editing is opened again as it is: its changes are the user's work.
        copy = it->Path;
        QFile f(copy);
        if (f.open(QIODevice::ReadOnly))
            head = f.read(512);
    } else {
        const QByteArray content = TRequestRoutines::FileContent(DB(), fileId);
        copy = WriteStoredFileCopy(fileId, name, content);
        head = content.left(512);
        if (ForEdit) {
            FEdited.insert(fileId, {copy, name, item->data(Qt::UserRole + 3).toString(), TStoredCopyState::Of(copy)});
            FViewed.removeAll(copy);
        } else if (!FViewed.contains(copy)) {
            FViewed << copy;
        }
    }
    OpenStoredFileCopy(copy, head,
                       [this](const QString &Name) {
                           return ConfirmationDlg(this,
                                                  u"Файл \"%1\" может оказаться программой. Открыть его?"_qs.arg(Name),
                                                  {bvx_mbYes, bvx_mbNo})
                                  == mrYes;
                       },
                       OpenLocalFile());
}

void TfrmCmplnt::StoreEdited()
{
    // Only a copy that changed goes back; an unchanged one leaves the stored bytes alone.
    for (auto it = FEdited.begin(); it != FEdited.end(); ++it) {
        const TStoredCopyState now = TStoredCopyState::Of(it->Path);
        if (now.Size < 0)
            throw Exception(u"Файл %1 не найден"_qs.arg(it->Path));
        if (now == it->State)
            continue;
        CheckStoredFileSize(it->Path, now.Size);
        QFile f(it->Path);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(u"Не удалось открыть файл %1"_qs.arg(it->Path));
        TRequestRoutines::UpdateFile(DB(), FId, it.key(), it->Name, QFileInfo(it->Path).lastModified(), it->Remark, f.readAll());
        it->State = now;
    }
    LoadPages();
}

void TfrmCmplnt::DetachFile()
{
    QListWidgetItem *item = lstFiles->currentItem();
    if (!item)
        return;
    if (ConfirmationDlg(this, u"Вы действительно хотите удалить файл?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TRequestRoutines::DetachFile(DB(), FId, item->data(Qt::UserRole).toLongLong());
    LoadPages();
}

std::function<bool(QWidget *, QString &)> &TfrmCmplnt::EditRemarkText()
{
    static std::function<bool(QWidget *, QString &)> f = [](QWidget *P, QString &Text) {
        QDialog d(P);
        d.setWindowTitle(u"Комментарий"_qs);
        auto *l = new QVBoxLayout(&d);
        l->addWidget(new QLabel(u"Комментарий:"_qs, &d));
        auto *memo = new QPlainTextEdit(&d);
        memo->setPlainText(Text);
        memo->moveCursor(QTextCursor::End);
        l->addWidget(memo);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        l->addWidget(buttons);
        if (d.exec() != QDialog::Accepted)
            return false;
        Text = memo->toPlainText();
        return true;
    };
    return f;
}

void TfrmCmplnt::AddRemark(bool Quote)
{
    if (FId <= 0)
        return;
    QString text;
    if (Quote) {
        QListWidgetItem *item = lstRemarks->currentItem();
        if (!item)
            return;
        text = QuoteRequestRemark(item->data(Qt::UserRole + 1).toString());
    }
    if (!EditRemarkText()(this, text))
        return;
    // Staff comments start internal: publishing to the client's web view is a choice.
    TRequestRoutines::AddRemark(DB(), FId, text, false);
    LoadPages();
}

void TfrmCmplnt::EditRemark()
{
    QListWidgetItem *item = lstRemarks->currentItem();
    if (!item)
        return;
    QString text = item->data(Qt::UserRole + 1).toString();
    if (!EditRemarkText()(this, text))
        return;
    TRequestRoutines::EditRemark(DB(), item->data(Qt::UserRole).toLongLong(), text, item->data(Qt::UserRole + 2).toBool());
    LoadPages();
}

// ================================================================ route dialog

TfrmCmplntRouteExec::TfrmCmplntRouteExec(QWidget *Parent, qint64 CmplntId, const TRequestRoute &Route)
    : QDialog(Parent), FCmplntId(CmplntId), FRoute(Route), FResultCmplntId(CmplntId)
{
    setObjectName(u"frmCmplntRouteExec"_qs);
    setWindowTitle(Route.Name);
    resize(460, 320);
    auto *layout = new QVBoxLayout(this);
    const QVariantMap r = TRequestRoutines::Request(DB(), CmplntId);
    if (r.isEmpty())
        throw Exception(u"Заявка не найдена в БД"_qs);
    auto *info = new QFormLayout;
    lblNameValue = new QLabel(QString::number(CmplntId), this);
    info->addRow(u"Заявка номер:"_qs, lblNameValue);
    info->addRow(u"Текущее состояние:"_qs,
                 new QLabel(TRequestRoutines::StateName(DB(), r.value(u"cmplnt_state_id"_qs).toLongLong()), this));
    lblNewState = new QLabel(
        Route.NewStateId > 0
            ? TRequestRoutines::StateName(DB(), Route.NewStateId)
            : u"( не переходить )"_qs,
        this);
    info->addRow(u"Новое состояние:"_qs, lblNewState);
    layout->addLayout(info);

    pnlPersonal = new QWidget(this);
    auto *pl = new QHBoxLayout(pnlPersonal);
    pl->setContentsMargins(0, 0, 0, 0);
    lblPersonal = new QLabel(u"Назначить сотрудника:"_qs, pnlPersonal);
    cmbPersonal = new QComboBox(pnlPersonal);
    pl->addWidget(lblPersonal);
    pl->addWidget(cmbPersonal, 1);
    layout->addWidget(pnlPersonal);
    pnlDate = new QWidget(this);
    auto *dl = new QHBoxLayout(pnlDate);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(new QLabel(u"Запланировать на дату:"_qs, pnlDate));
    edPlanDt = new QDateTimeEdit(pnlDate);
    edPlanDt->setDisplayFormat(u"dd/MM/yyyy HH:mm"_qs);
    edPlanDt->setCalendarPopup(true);
    dl->addWidget(edPlanDt, 1);
    layout->addWidget(pnlDate);
    lblRemark = new QLabel(u"Комментарий:"_qs, this);
    layout->addWidget(lblRemark);
    memRemark = new QPlainTextEdit(this);
    layout->addWidget(memRemark, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    pnlPersonal->hide();
    pnlDate->hide();
    const QString a = Route.ActionCode;
    if (a == u"reply"_qs) {
        lblRemark->setText(u"Ответ:"_qs);
    } else if (a == u"set_manager"_qs || a == u"set_personal"_qs) {
        pnlPersonal->show();
        lblPersonal->setText(a == u"set_manager"_qs ? u"Назначить менеджера:"_qs : u"Назначить исполнителя:"_qs);
        const qint64 current = r.value(a == u"set_manager"_qs ? u"manager_id"_qs : u"personal_id"_qs).toLongLong();
        FillCombo(cmbPersonal, TRequestRoutines::Staff(DB(), current), current, u""_qs);
    } else if (a == u"set_personal_group"_qs) {
        pnlPersonal->show();
        lblPersonal->setText(u"Назначить группу:"_qs);
        const qint64 current = r.value(u"personal_group_id"_qs).toLongLong();
        FillCombo(cmbPersonal, TRequestRoutines::StaffGroups(DB()), current, u""_qs);
    } else if (a == u"set_plan_dt"_qs) {
        pnlDate->show();
        const QDateTime plan = QDateTime::fromString(r.value(u"plan_dt"_qs).toString(), Qt::ISODate);
        edPlanDt->setDateTime(plan.isValid() ? plan : QDateTime::currentDateTime());
    } else if (a != u"add_comment"_qs) {
        throw Exception(u"Неизвестный код выполняемого действия: "_qs + a);
    }
    connect(cmbPersonal, &QComboBox::currentIndexChanged, this, [this] { Suggest(); });
    connect(edPlanDt, &QDateTimeEdit::dateTimeChanged, this, [this] { Suggest(); });
    connect(memRemark, &QPlainTextEdit::textChanged, this, [this] {
        if (!FSuggesting)
            FIsUserRemark = true;
    });
    memRemark->setFocus();
}

// The comment follows the choice until the user types in it.
void TfrmCmplntRouteExec::Suggest()
{
    if (FIsUserRemark)
        return;
    QString text;
    const QString a = FRoute.ActionCode;
    const QString name = cmbPersonal->currentIndex() > 0 ? cmbPersonal->currentText() : QString();
    if (a == u"set_manager"_qs)
        text = u"Назначен менеджер: "_qs + name;
    else if (a == u"set_personal_group"_qs)
        text = u"Назначена группа: "_qs + name;
    else if (a == u"set_personal"_qs)
        text = u"Назначен исполнитель: "_qs + name;
    else if (a == u"set_plan_dt"_qs)
        text = u"Спланировано: "_qs + edPlanDt->dateTime().toString(u"dd.MM.yyyy HH:mm"_qs);
    else
        return;
    FSuggesting = true;
    memRemark->setPlainText(text);
    FSuggesting = false;
}

qint64 TfrmCmplntRouteExec::Execute(QWidget *Parent, qint64 CmplntId, qint64 RouteId)
{
    TRequestRoute route;
    for (const TRequestRoute &r : TRequestRoutines::Routes(DB(), CmplntId))
        if (r.RouteId == RouteId)
            route = r;
    if (route.RouteId == 0)
        throw Exception(u"Маршрут не применим к заявке в её текущем состоянии"_qs);
    TfrmCmplntRouteExec d(Parent, CmplntId, route);
    return d.exec() == QDialog::Accepted ? d.Result() : 0;
}

void TfrmCmplntRouteExec::done(int R)
{
    if (R != QDialog::Accepted) {
        FResultCmplntId = 0;
        QDialog::done(R);
        return;
    }
    bool ok = false;
    // The database runs the whole route as one unit; a refusal leaves nothing and the dialog open.
    GuardedCall([&] {
        const qint64 value = pnlPersonal->isVisibleTo(this) ? ComboId(cmbPersonal) : 0;
        const QDateTime dt = pnlDate->isVisibleTo(this) ? edPlanDt->dateTime() : QDateTime();
        FResultCmplntId = TRequestRoutines::ExecRoute(DB(), FCmplntId, FRoute.RouteId, value, dt, memRemark->toPlainText());
        ok = true;
    });
    if (ok)
        QDialog::done(R);
}

// ================================================================ window and registration

void ShowAllCmplnts(qint64 Id)
{
    QPointer<QWidget> &w = AllCmplntsWindow();
    if (!w) {
        auto *window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(u"Заявки"_qs);
        window->resize(1200, 600);
        auto *frame = new TframeCmplnts(window);
        TswDataFrame::PlaceOn(frame, window);
        frame->PreLoad(cmDefault);
        frame->Init();
        frame->Open();
        frame->Reload();
        w = window;
    }
    w->show();
    w->raise();
    w->activateWindow();
    if (Id > 0)
        if (auto *frame = w->findChild<TframeCmplnts *>())
            frame->GoToID(Id);
}

void RegisterRequestsClasses()
{
    // By name the frame is the client page's tab: the requests of one client.
    TbvxClassRegistry::RegisterClass(u"TframeCmplnts"_qs, &TframeCmplnts::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         auto frame = std::make_unique<TframeCmplnts>(Parent);
                                         frame->PreLoad(cmByClient);
                                         return frame;
                                     });
}
