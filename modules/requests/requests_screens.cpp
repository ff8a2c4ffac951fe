// Routed requests on screen (see the header).
#include "requests/requests_screens.h"

#include "requests/data/stored_files.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"

#include <QAction>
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

    tbFilter = new QToolBar(this);
    tbFilter->setObjectName(u"tbFilter"_qs);
    acKindLabel = tbFilter->addWidget(new QLabel(u" Вид заявки: "_qs, tbFilter));
    cmbKind = new QComboBox(tbFilter);
    cmbKind->setObjectName(u"cmbKind"_qs);
    cmbKind->addItem(u"( все )"_qs, 0);
    cmbKind->addItem(u"Несвязанные"_qs, 1);
    cmbKind->addItem(u"Групповые"_qs, 2);
    cmbKind->addItem(u"Клиентские"_qs, 3);
    acKind = tbFilter->addWidget(cmbKind);
    tbFilter->addWidget(new QLabel(u" Состояние: "_qs, tbFilter));
    cmbState = new QComboBox(tbFilter);
    cmbState->setObjectName(u"cmbState"_qs);
    tbFilter->addWidget(cmbState);
    tbFilter->addWidget(new QLabel(u" Перейти к: "_qs, tbFilter));
    cmbGoTo = new QLineEdit(tbFilter);
    cmbGoTo->setObjectName(u"cmbGoTo"_qs);
    cmbGoTo->setToolTip(u"Поиск по номеру заявки"_qs);
    cmbGoTo->setMaximumWidth(90);
    tbFilter->addWidget(cmbGoTo);
    tbFilter->addWidget(new QLabel(u" Строка поиска: "_qs, tbFilter));
    cmbSearchString = new QLineEdit(tbFilter);
    cmbSearchString->setObjectName(u"cmbSearchString"_qs);
    cmbSearchString->setToolTip(u"Поиск по номеру заявки или номеру комментария"_qs);
    cmbSearchString->setMaximumWidth(90);
    tbFilter->addWidget(cmbSearchString);
    tbFilter->addAction(u"Найти"_qs, this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbFilter);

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
    connect(tvList, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { acEditExecute(); }); });
    connect(tcInfoPanel, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { CurrentChanged(); }); });
    connect(cmbKind, &QComboBox::currentIndexChanged, this, [this] { if (!FLoading) GuardedCall([this] { Reload(); }); });
    connect(cmbState, &QComboBox::currentIndexChanged, this, [this] { if (!FLoading) GuardedCall([this] { Reload(); }); });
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
}

void TframeCmplnts::PreLoad(TCmplntsMode AMode)
{
    FMode = AMode;
}

void TframeCmplnts::DoLoadData()
{
    FLoading = true;
    // The kind filter means nothing on a client's page.
    acKindLabel->setVisible(FMode == cmDefault);
    acKind->setVisible(FMode == cmDefault);
    FillStates();
    FLoading = false;
    TswDataFrame::DoLoadData();
}

void TframeCmplnts::FillStates()
{
    QList<TRequestRef> all;
    for (const TRequestRef &t : TRequestRoutines::Types(DB()))
        for (const TRequestRef &s : TRequestRoutines::States(DB(), t.Id))
            if (!s.Flag)
                all << s;
    FillCombo(cmbState, all, ComboId(cmbState), u"( все )"_qs);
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
    TRequestFilter f;
    f.ByClient = FMode == cmByClient;
    f.ClientId = FClientID;
    f.Kind = FMode == cmDefault ? cmbKind->currentData().toInt() : 0;
    f.StateId = ComboId(cmbState);
    f.Number = cmbSearchString->text().trimmed().toLongLong();
    // Client mode without a client runs no query.
    const QList<TRequestListRow> rows =
        f.ByClient && f.ClientId < 1 ? QList<TRequestListRow>() : TRequestRoutines::List(DB(), f);
    QHash<qint64, QTreeWidgetItem *> items;
    QList<QPair<QTreeWidgetItem *, qint64>> children;
    for (const TRequestListRow &r : rows) {
        auto *item = new QTreeWidgetItem(QStringList{
            QString::number(r.Id), RequestListTime(r.CreateDt), RequestListTime(r.ChangeDt), r.TypeName, r.StateName, r.WebStateName,
            r.ClientName, r.Subject, r.Personal, RequestListTime(r.PlanDt), RequestListTime(r.ClosedDt), QString::number(r.OpenedDays),
            r.OpenedTime, QString::number(r.RelsCount)});
        item->setData(0, Qt::UserRole, r.Id);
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
    acEdit->setEnabled(id > 0);
    acDelete->setEnabled(id > 0);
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
    TfrmCmplnt card(this, id);
    card.exec();
    Reload();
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

TfrmCmplnt::TfrmCmplnt(QWidget *Parent, qint64 Id, qint64 ClientId, qint64 ParentId)
    : QDialog(Parent), FId(Id), FClientId(ClientId), FParentId(ParentId)
{
    setObjectName(u"frmCmplnt"_qs);
    setWindowTitle(Id > 0 ? u"Заявка № %1"_qs.arg(Id) : u"Новая заявка"_qs);
    resize(640, 560);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);

    auto *tsMain = new QWidget(PageControl);
    auto *main = new QVBoxLayout(tsMain);
    QLabel *label = nullptr;
    cmbType = new QComboBox;
    main->addWidget(Row(tsMain, label, u"Тип заявки:"_qs, cmbType));
    cmbState = new QComboBox;
    main->addWidget(Row(tsMain, label, u"Состояние:"_qs, cmbState));
    cmbWebState = new QComboBox;
    main->addWidget(Row(tsMain, label, u"Web-состояние:"_qs, cmbWebState));
    cmbMethod = new QComboBox;
    main->addWidget(Row(tsMain, label, u"Способ:"_qs, cmbMethod));
    cmbValue = new QLineEdit;
    main->addWidget(Row(tsMain, label, u"Значение:"_qs, cmbValue));
    edClient = new QLineEdit;
    edClient->setReadOnly(true);
    main->addWidget(Row(tsMain, label, u"Клиент:"_qs, edClient));
    edPersonName = new QLineEdit;
    main->addWidget(Row(tsMain, label, u"Представитель:"_qs, edPersonName));
    cmbManager = new QComboBox;
    main->addWidget(Row(tsMain, label, u"Ответственный менеджер:"_qs, cmbManager));
    cmbPersonal = new QComboBox;
    main->addWidget(Row(tsMain, label, u"Назначенный исполнитель:"_qs, cmbPersonal));
    edPlanDt = new QDateTimeEdit;
    edPlanDt->setDisplayFormat(u"dd/MM/yyyy HH:mm"_qs);
    edPlanDt->setCalendarPopup(true);
    edPlanDt->setSpecialValueText(u" "_qs);
    edPlanDt->setMinimumDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    main->addWidget(Row(tsMain, label, u"Запланировано:"_qs, edPlanDt));
    lstPersonalN = new QListWidget;
    lstPersonalN->setObjectName(u"lstPersonalN"_qs);
    lstPersonalN->setMaximumHeight(110);
    main->addWidget(Row(tsMain, label, u"Назначенные исполнители:"_qs, lstPersonalN));
    main->addStretch(1);
    PageControl->addTab(tsMain, u"Заявка"_qs);

    auto *tsSubj = new QWidget(PageControl);
    auto *subj = new QVBoxLayout(tsSubj);
    cmbSubject = new QComboBox;
    cmbSubject->setEditable(true);
    subj->addWidget(Row(tsSubj, label, u"Суть:"_qs, cmbSubject));
    subj->addWidget(new QLabel(u"Подробности:"_qs, tsSubj));
    memMessage = new QPlainTextEdit(tsSubj);
    subj->addWidget(memMessage, 1);
    PageControl->addTab(tsSubj, u"Подробности"_qs);

    tsRemarks = new QWidget(PageControl);
    auto *rem = new QVBoxLayout(tsRemarks);
    auto *remBar = new QToolBar(tsRemarks);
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
    fileBar->addAction(u"Добавить"_qs, this, [this] { GuardedCall([this] { AttachFile(); }); });
    fileBar->addAction(u"Открыть"_qs, this, [this] { GuardedCall([this] { OpenFile(); }); });
    fileBar->addAction(u"Открыть для редактирования"_qs, this, [this] { GuardedCall([this] { EditFile(); }); });
    fileBar->addAction(u"Сохранить изменения"_qs, this, [this] { GuardedCall([this] { StoreEdited(); }); });
    fileBar->addAction(u"Сохранить как..."_qs, this, [this] { GuardedCall([this] { SaveFileTo(); }); });
    fileBar->addAction(u"Удалить"_qs, this, [this] { GuardedCall([this] { DetachFile(); }); });
    fl->addWidget(fileBar);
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
    connect(cmbType, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { TypeChanged(); }); });
    Load();
}

void TfrmCmplnt::Load()
{
    const QVariantMap r = FId > 0 ? TRequestRoutines::Request(DB(), FId) : QVariantMap();
    if (FId > 0 && r.isEmpty())
        throw Exception(u"Заявка не найдена в БД"_qs);
    const qint64 me = TRequestRoutines::CurrentStaffId(DB());
    const QList<TRequestRef> types = TRequestRoutines::Types(DB()), methods = TRequestRoutines::Methods(DB());
    auto byCode = [](const QList<TRequestRef> &Refs, const QString &Code) {
        for (const TRequestRef &x : Refs)
            if (x.Code == Code)
                return x.Id;
        return qint64(0);
    };
    // A new request: method "i.call", type "ticket", the user as manager.
    const qint64 type = FId > 0 ? r.value(u"cmplnt_type_id"_qs).toLongLong() : byCode(types, u"ticket"_qs);
    FillCombo(cmbType, types, type);
    cmbType->setEnabled(FId == 0);
    FillCombo(cmbMethod, methods, FId > 0 ? r.value(u"cmplnt_method_id"_qs).toLongLong() : byCode(methods, u"i.call"_qs));
    cmbMethod->setEnabled(FId == 0);
    TypeChanged();
    if (FId > 0) {
        cmbState->setCurrentIndex(std::max(0, cmbState->findData(r.value(u"cmplnt_state_id"_qs).toLongLong())));
        cmbWebState->setCurrentIndex(std::max(0, cmbWebState->findData(r.value(u"public_cmplnt_state_id"_qs).toLongLong())));
        FClientId = r.value(u"client_id"_qs).toLongLong();
    }
    cmbValue->setText(r.value(u"method_value"_qs).toString());
    edPersonName->setText(r.value(u"person_name"_qs).toString());
    if (FClientId > 0)
        edClient->setText(TRequestRoutines::ClientName(DB(), FClientId));
    const qint64 manager = FId > 0 ? r.value(u"manager_id"_qs).toLongLong() : me;
    FillCombo(cmbManager, TRequestRoutines::Staff(DB(), manager), manager, u"( не назначен )"_qs);
    const qint64 personal = r.value(u"personal_id"_qs).toLongLong();
    FillCombo(cmbPersonal, TRequestRoutines::Staff(DB(), personal), personal, u"( не назначен )"_qs);
    const QDateTime plan = QDateTime::fromString(r.value(u"plan_dt"_qs).toString(), Qt::ISODate);
    edPlanDt->setDateTime(plan.isValid() ? plan : edPlanDt->minimumDateTime());
    const QList<qint64> executors = FId > 0 ? TRequestRoutines::Executors(DB(), FId) : QList<qint64>();
    for (const TRequestRef &s : TRequestRoutines::Staff(DB())) {
        auto *item = new QListWidgetItem(s.Name, lstPersonalN);
        item->setData(Qt::UserRole, s.Id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(executors.contains(s.Id) ? Qt::Checked : Qt::Unchecked);
    }
    cmbSubject->setCurrentText(r.value(u"subject"_qs).toString());
    memMessage->setPlainText(r.value(u"message"_qs).toString());

    // A request in a read-only state changes only its state, web state and value.
    FReadOnly = false;
    if (FId > 0)
        FReadOnly = TRequestRoutines::StateReadOnly(DB(), r.value(u"cmplnt_state_id"_qs).toLongLong());
    for (QWidget *w : std::initializer_list<QWidget *>{edPersonName, cmbManager, cmbPersonal, edPlanDt, lstPersonalN,
                                                       cmbSubject, memMessage})
        w->setEnabled(!FReadOnly);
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
    const QString subject = cmbSubject->currentText();
    cmbSubject->clear();
    for (const TRequestRef &x : TRequestRoutines::Subjects(DB(), ComboId(cmbType)))
        cmbSubject->addItem(x.Name);
    cmbSubject->setCurrentText(subject);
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
    QVariantMap f;
    f.insert(u"cmplnt_state_id"_qs, IdOrNull(ComboId(cmbState)));
    f.insert(u"public_cmplnt_state_id"_qs, IdOrNull(ComboId(cmbWebState)));
    f.insert(u"method_value"_qs, cmbValue->text());
    if (FId == 0) {
        f.insert(u"cmplnt_type_id"_qs, IdOrNull(ComboId(cmbType)));
        f.insert(u"cmplnt_method_id"_qs, IdOrNull(ComboId(cmbMethod)));
        f.insert(u"client_id"_qs, IdOrNull(FClientId));
        if (FClientId > 0)
            f.insert(u"known_building_id"_qs,
                     TRequestRoutines::ClientBuilding(DB(), FClientId));
    }
    std::optional<QList<qint64>> executors;
    if (!FReadOnly) {
        f.insert(u"person_name"_qs, edPersonName->text());
        f.insert(u"manager_id"_qs, IdOrNull(ComboId(cmbManager)));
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
    if (R == QDialog::Accepted) {
        bool ok = false;
        // A refused save keeps the card open with the user's input.
        GuardedCall([&] {
            Save();
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

void TfrmCmplnt::AttachFile()
{
    if (FId <= 0)
        return;
    const QString path = ChooseFile()(this);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(u"Не удалось открыть файл %1"_qs.arg(path));
    const QByteArray content = file.readAll();
    TRequestRoutines::AttachFile(DB(), FId, QFileInfo(path).fileName(), QFileInfo(path).lastModified(), QString(), content);
    LoadPages();
}

void TfrmCmplnt::OpenFile()
{
    QListWidgetItem *item = lstFiles->currentItem();
    if (!item)
        return;
    const qint64 fileId = item->data(Qt::UserRole).toLongLong();
    const QString name = item->data(Qt::UserRole + 1).toString();
    const QByteArray content = TRequestRoutines::FileContent(DB(), fileId);
    const QString copy = WriteStoredFileCopy(fileId, name, content);
    OpenStoredFileCopy(copy, content.left(512),
                       [this](const QString &Name) {
                           return ConfirmationDlg(this,
                                                  u"Файл \"%1\" может оказаться программой. Открыть его?"_qs.arg(Name),
                                                  {bvx_mbYes, bvx_mbNo})
                                  == mrYes;
                       },
                       OpenLocalFile());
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
    QListWidgetItem *item = lstFiles->currentItem();
    if (!item)
        return;
    const qint64 fileId = item->data(Qt::UserRole).toLongLong();
    const QString name = item->data(Qt::UserRole + 1).toString();
    const QByteArray content = TRequestRoutines::FileContent(DB(), fileId);
    const QString copy = WriteStoredFileCopy(fileId, name, content);
    FEdited.insert(fileId, {copy, name, item->data(Qt::UserRole + 3).toString(), TStoredCopyState::Of(copy)});
    OpenStoredFileCopy(copy, content.left(512),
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
