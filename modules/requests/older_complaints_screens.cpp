// The older complaints on screen (see the header).
#include "requests/older_complaints_screens.h"

#include "base/db_connection.h"
#include "base/phisical_fields.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/period_selector.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

enum TColumn { colId, colDt, colState, colClient, colPerson, colDirection, colMethod, colValue, colSubject, colManager,
               colComments, colFiles, colCount };

// 0 reads as nothing.
QString Count(int N)
{
    return N ? QString::number(N) : QString();
}

} // namespace

TframeClientComplaints::TframeClientComplaints(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(u"frameClientComplaints"_qs);
    FLoading = true;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tbData = new QToolBar(this);
    tbData->setObjectName(u"tbData"_qs);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acRefresh = tbData->addAction(u"Обновить"_qs, this, [this] { GuardedCall([this] { Reload(); }); });
    acGoToClient = tbData->addAction(u"Перейти к клиенту"_qs, this, [this] { GuardedCall([this] { acGoToClientExecute(); }); });
    layout->addWidget(tbData);

    tbPeriod = new QToolBar(this);
    tbPeriod->setObjectName(u"tbPeriod"_qs);
    tbPeriod->addWidget(new QLabel(u" Период "_qs, tbPeriod));
    FPeriod = new TswTBPeriod(tbPeriod);
    FPeriod->setParent(this);
    FPeriod->OnChange = [this](TswTBPeriod *) {
        if (!FLoading)
            GuardedCall([this] { Reload(); });
    };
    tbPeriod->addWidget(new QLabel(u" Менеджер "_qs, tbPeriod));
    cmbManager = new QComboBox(tbPeriod);
    cmbManager->setObjectName(u"cmbManager"_qs);
    cmbManager->setMaxVisibleItems(24);
    tbPeriod->addWidget(cmbManager);
    connect(cmbManager, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            GuardedCall([this] { Reload(); });
    });
    layout->addWidget(tbPeriod);

    tvList = new QTreeWidget(this);
    tvList->setObjectName(u"tvList"_qs);
    tvList->setColumnCount(colCount);
    tvList->setHeaderLabels({u"Номер"_qs, u"Дата/время"_qs, u"Состояние"_qs, u"Клиент"_qs, u"Представитель"_qs,
                             u"Направление"_qs, u"Способ"_qs, u"Значение"_qs, u"Тема"_qs, u"Менеджер"_qs,
                             u"Комментариев"_qs, u"Файлов"_qs});
    tvList->headerItem()->setToolTip(colComments, u"Количество комментариев"_qs);
    tvList->headerItem()->setToolTip(colFiles, u"Количество файлов"_qs);
    tvList->setRootIsDecorated(true);
    tvList->setUniformRowHeights(true);
    tvList->header()->setStretchLastSection(false);
    layout->addWidget(tvList, 1);
    connect(tvList, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

void TframeClientComplaints::PreLoad(TComplaintsMode AMode)
{
    FMode = AMode;
    // The client's name is the page's own; in the window of all complaints the way to the client.
    tvList->setColumnHidden(colClient, FMode == TComplaintsMode::cmByClient);
    acGoToClient->setVisible(FMode == TComplaintsMode::cmDefault);
    UpdateActions();
}

void TframeClientComplaints::DoLoadData()
{
    TswDataFrame::DoLoadData();
    // The manager filter: the special entries first, then the staff by short name.
    {
        QSignalBlocker block(cmbManager);
        const qint64 keep = cmbManager->count() ? cmbManager->currentData().toLongLong() : cmfAll;
        cmbManager->clear();
        cmbManager->addItem(u"( все )"_qs, qint64(cmfAll));
        cmbManager->addItem(u"( я )"_qs, qint64(cmfMe));
        cmbManager->addItem(u"( не назначен )"_qs, qint64(cmfNone));
        for (const TComplaintStaff &s : TOlderComplaints::Staff(DB()))
            cmbManager->addItem(s.ShortName, s.Id);
        cmbManager->setCurrentIndex(std::max(0, cmbManager->findData(keep)));
        const int width = cmbManager->sizeHint().width();
        cmbManager->setFixedWidth(std::clamp(width, 145, 201));
    }
    FLoading = false;
    Reload();
}

void TframeClientComplaints::DoLoadState()
{
    TswDataFrame::DoLoadState();
    const bool loading = FLoading;
    FLoading = true;
    FPeriod->LoadState(SectionName(), u"period"_qs);
    FLoading = loading;
}

void TframeClientComplaints::DoSaveState()
{
    FPeriod->SaveState(SectionName(), u"period"_qs);
    TswDataFrame::DoSaveState();
}

bool TframeClientComplaints::CanRefresh()
{
    return FMode == TComplaintsMode::cmDefault || FClientID > 0;
}

void TframeClientComplaints::DoRefresh()
{
    Reload();
}

void TframeClientComplaints::UpdateClient(qint64 AClientID)
{
    if (AClientID == FClientID)
        return;
    FClientID = AClientID;
    if (!FLoading)
        Reload();
}

TComplaintFilter TframeClientComplaints::Filter() const
{
    TComplaintFilter f;
    f.ByClient = FMode == TComplaintsMode::cmByClient;
    f.ClientId = FClientID;
    f.Manager = cmbManager->count() ? cmbManager->currentData().toLongLong() : qint64(cmfAll);
    f.OwnOnly = !TbvxPermissions::Allow(u"complaints"_qs, avView, u"nonowned"_qs, true);
    // The period's end without a time is the whole of that day.
    if (const TDateTime from = FPeriod->DateFrom(); from != 0)
        f.From = DateTimeToQDateTime(from);
    if (const TDateTime to = FPeriod->DateTo(); to != 0)
        f.To = DateTimeToQDateTime(to == std::floor(to) ? to + 1 : to);
    return f;
}

void TframeClientComplaints::Reload()
{
    const qint64 keep = CurrentId();
    const QList<TComplaintRow> rows = TOlderComplaints::List(DB(), Filter());
    QSignalBlocker block(tvList);
    tvList->clear();
    QHash<qint64, QTreeWidgetItem *> items;
    auto make = [&](const TComplaintRow &r) {
        auto *i = new QTreeWidgetItem;
        i->setData(colId, Qt::UserRole, r.Id);
        i->setData(colId, Qt::UserRole + 1, r.ClientId);
        i->setData(colId, Qt::UserRole + 2, r.MethodCode);
        i->setText(colId, QString::number(r.Id));
        i->setTextAlignment(colId, Qt::AlignRight | Qt::AlignVCenter);
        i->setText(colDt, QLocale().toString(r.Dt, u"dd.MM.yyyy HH:mm"_qs));
        i->setText(colState, r.StateName);
        i->setText(colClient, r.ClientName);
        i->setText(colPerson, r.PersonName);
        i->setText(colDirection, r.DirectionName);
        i->setText(colMethod, r.MethodName);
        i->setText(colValue, r.Value);
        i->setText(colSubject, r.Subject);
        i->setToolTip(colSubject, r.Message);
        i->setText(colManager, r.ManagerName);
        i->setText(colComments, Count(r.CommentsCount));
        i->setText(colFiles, Count(r.FilesCount));
        if (r.Color.isValid())
            for (int c = 0; c < colCount; ++c)
                i->setForeground(c, r.Color);
        items.insert(r.Id, i);
        return i;
    };
    // Threads newest first; a thread's replies under its first message, oldest first. A reply
    // whose first message the filter leaves out stands on its own.
    for (const TComplaintRow &r : rows)
        make(r);
    for (const TComplaintRow &r : rows)
        if (r.ParentId <= 0 || !items.contains(r.ParentId))
            tvList->addTopLevelItem(items.value(r.Id));
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        if (it->ParentId > 0 && items.contains(it->ParentId))
            items.value(it->ParentId)->addChild(items.value(it->Id));
    tvList->expandAll();
    for (int c = 0; c < colCount; ++c)
        tvList->resizeColumnToContents(c);
    if (QTreeWidgetItem *i = ItemOf(keep))
        tvList->setCurrentItem(i);
    else if (tvList->topLevelItemCount())
        tvList->setCurrentItem(tvList->topLevelItem(0));
    block.unblock();
    UpdateActions();
}

QTreeWidgetItem *TframeClientComplaints::ItemOf(qint64 Id) const
{
    if (Id <= 0)
        return nullptr;
    for (QTreeWidgetItemIterator it(tvList); *it; ++it)
        if ((*it)->data(colId, Qt::UserRole).toLongLong() == Id)
            return *it;
    return nullptr;
}

qint64 TframeClientComplaints::CurrentId() const
{
    const QTreeWidgetItem *i = tvList->currentItem();
    return i ? i->data(colId, Qt::UserRole).toLongLong() : 0;
}

bool TframeClientComplaints::GoToID(qint64 Id)
{
    if (!ItemOf(Id))
        Reload();
    if (QTreeWidgetItem *i = ItemOf(Id)) {
        tvList->setCurrentItem(i);
        tvList->scrollToItem(i);
        return true;
    }
    QApplication::beep();
    return false;
}

void TframeClientComplaints::UpdateActions()
{
    acGoToClient->setEnabled(FMode == TComplaintsMode::cmDefault && CurrentId() > 0);
}

std::function<void(qint64, qint64)> &TframeClientComplaints::GoToClientComplaint()
{
    static std::function<void(qint64, qint64)> f;
    return f;
}

void TframeClientComplaints::acGoToClientExecute()
{
    const QTreeWidgetItem *i = tvList->currentItem();
    if (!i || !GoToClientComplaint())
        return;
    GoToClientComplaint()(i->data(colId, Qt::UserRole + 1).toLongLong(), i->data(colId, Qt::UserRole).toLongLong());
}

void RegisterOlderComplaintsClasses()
{
    TbvxClassRegistry::RegisterClass(u"TframeClientComplaints"_qs, &TframeClientComplaints::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         auto frame = std::make_unique<TframeClientComplaints>(Parent);
                                         frame->PreLoad(TComplaintsMode::cmByClient);
                                         return frame;
                                     });
    TbvxClassRegistry::RegisterClass(u"TframeComplaints"_qs, &TframeClientComplaints::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         auto frame = std::make_unique<TframeClientComplaints>(Parent);
                                         frame->PreLoad(TComplaintsMode::cmDefault);
                                         return frame;
                                     });
}
