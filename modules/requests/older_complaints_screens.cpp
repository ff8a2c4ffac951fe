// The older complaints on screen (see the header).
#include "requests/older_complaints_screens.h"

#include "requests/data/stored_files.h"
#include "requests/requests_screens.h"
#include "clientcard/all_clients.h"

#include "base/in_words.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "parameters/change_info.h"
#include "parameters/custom_params.h"
#include "ground/exceptions.h"
#include "session/features.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/form_layout.h"
#include "ui/period_selector.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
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
    acNew = tbData->addAction(u"Зарегистрировать контакт"_qs, this, [this] { GuardedCall([this] { acNewExecute(); }); });
    acView = tbData->addAction(u"Просмотр"_qs, this, [this] { GuardedCall([this] { acViewExecute(); }); });
    acEdit = tbData->addAction(u"Изменить"_qs, this, [this] { GuardedCall([this] { acEditExecute(); }); });
    acDelete = tbData->addAction(u"Удалить"_qs, this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    acReply = tbData->addAction(u"Ответить"_qs, this, [this] { GuardedCall([this] { acReplyExecute(); }); });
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
    connect(tvList, &QTreeWidget::itemActivated, this, [this] { GuardedCall([this] { DefaultAction(); }); });
    tvList->setContextMenuPolicy(Qt::ActionsContextMenu);
    tvList->addActions({acNew, acView, acEdit, acDelete, acReply, acRefresh, acGoToClient});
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
    FRows.clear();
    QHash<qint64, QTreeWidgetItem *> items;
    auto make = [&](const TComplaintRow &r) {
        FRows.insert(r.Id, r);
        QTreeWidgetItem *i = MakeItem(r);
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

QTreeWidgetItem *TframeClientComplaints::MakeItem(const TComplaintRow &R) const
{
    auto *i = new QTreeWidgetItem;
    FillItem(i, R);
    return i;
}

void TframeClientComplaints::FillItem(QTreeWidgetItem *I, const TComplaintRow &R) const
{
    I->setData(colId, Qt::UserRole, R.Id);
    I->setData(colId, Qt::UserRole + 1, R.ClientId);
    I->setData(colId, Qt::UserRole + 2, R.MethodCode);
    I->setText(colId, QString::number(R.Id));
    I->setTextAlignment(colId, Qt::AlignRight | Qt::AlignVCenter);
    I->setText(colDt, QLocale().toString(R.Dt, u"dd.MM.yyyy HH:mm"_qs));
    I->setText(colState, R.StateName);
    I->setText(colClient, R.ClientName);
    I->setText(colPerson, R.PersonName);
    I->setText(colDirection, R.DirectionName);
    I->setText(colMethod, R.MethodName);
    I->setText(colValue, R.Value);
    I->setText(colSubject, R.Subject);
    I->setToolTip(colSubject, R.Message);
    I->setText(colManager, R.ManagerName);
    I->setText(colComments, Count(R.CommentsCount));
    I->setText(colFiles, Count(R.FilesCount));
    for (int c = 0; c < colCount; ++c)
        I->setForeground(c, R.Color.isValid() ? QBrush(R.Color) : QBrush());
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
    if (FLoading) {
        for (QAction *a : {acNew, acView, acEdit, acDelete, acReply})
            a->setEnabled(false);
        acReply->setVisible(false);
        return;
    }
    const bool current = CurrentRow() != nullptr;
    acNew->setEnabled(Allow(avNew));
    acView->setEnabled(current && Allow(avView));
    acEdit->setEnabled(current && Allow(avEdit));
    acDelete->setEnabled(current && Allow(avDelete));
    const bool web = current && CurrentRow()->MethodCode == u"web"_qs;
    acReply->setVisible(web);
    acReply->setEnabled(web && Allow(avNew));
}

const TComplaintRow *TframeClientComplaints::CurrentRow() const
{
    const auto it = FRows.constFind(CurrentId());
    return it == FRows.constEnd() ? nullptr : &*it;
}

bool TframeClientComplaints::AllowNonowned(TAllowVerb Verb)
{
    return TbvxPermissions::Allow(u"complaints"_qs, Verb, u"nonowned"_qs, true);
}

bool TframeClientComplaints::Allow(TAllowVerb Verb)
{
    if (FMode == TComplaintsMode::cmByClient && FClientID <= 0)
        return false;
    if (!TbvxPermissions::Allow(u"complaints"_qs, Verb, QString(), true))
        return false;
    if (ReadOnly() && Verb != avView)
        return false;
    const TComplaintRow *row = CurrentRow();
    if (!row || Verb == avNew)
        return true;
    if (Verb == avDelete && row->ReadOnlyState)
        return false;
    if (FMe < 0)
        FMe = TOlderComplaints::Me(DB());
    if (row->Owner != FMe)
        return AllowNonowned(Verb);
    return true;
}

void TframeClientComplaints::DefaultAction()
{
    if (acEdit->isEnabled())
        acEditExecute();
    else if (acView->isEnabled())
        acViewExecute();
}

std::function<QString(qint64)> &TframeClientComplaints::SelectedClientName()
{
    static std::function<QString(qint64)> f;
    return f;
}

std::function<int(TfrmComplaint &)> &TframeClientComplaints::ShowCard()
{
    static std::function<int(TfrmComplaint &)> f = [](TfrmComplaint &Card) { return Card.exec(); };
    return f;
}

void TframeClientComplaints::ReselectCurrent()
{
    const qint64 id = CurrentId();
    QTreeWidgetItem *item = ItemOf(id);
    if (!item)
        return;
    const TComplaintRow row = TOlderComplaints::Row(DB(), id, Filter().OwnOnly);
    if (row.Id <= 0) {
        // Gone (or no longer visible to this user): the whole list tells what is left.
        Reload();
        return;
    }
    // The row read replaces the one held, whatever of it changed.
    FRows.insert(id, row);
    FillItem(item, row);
    UpdateActions();
}

void TframeClientComplaints::NewComplaint(const TComplaintRow &R)
{
    TfrmComplaint card(this, TComplaintCardMode::Insert, R);
    if (ShowCard()(card) == QDialog::Accepted && card.Id() > 0) {
        Reload();
        GoToID(card.Id());
    }
}

void TframeClientComplaints::acNewExecute()
{
    if (!Allow(avNew))
        return;
    TComplaintRow r;
    if (FMode == TComplaintsMode::cmByClient) {
        r.ClientId = FClientID;
        r.ClientName = SelectedClientName() ? SelectedClientName()(FClientID) : QString();
    }
    NewComplaint(r);
}

void TframeClientComplaints::acViewExecute()
{
    if (!CurrentRow() || !Allow(avView))
        return;
    ReselectCurrent();
    if (!CurrentRow())
        return;
    TfrmComplaint card(this, TComplaintCardMode::View, *CurrentRow());
    ShowCard()(card);
    ReselectCurrent();
}

void TframeClientComplaints::acEditExecute()
{
    if (!CurrentRow() || !Allow(avEdit))
        return;
    ReselectCurrent();
    if (!CurrentRow())
        return;
    TfrmComplaint card(this, TComplaintCardMode::Edit, *CurrentRow());
    ShowCard()(card);
    ReselectCurrent();
}

void TframeClientComplaints::acDeleteExecute()
{
    if (!CurrentRow() || !Allow(avDelete))
        return;
    if (ConfirmationDlg(this, u"Вы действительно хотите удалить?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // The row to show next: the one below, else the one above.
    QTreeWidgetItem *item = tvList->currentItem();
    QTreeWidgetItem *next = tvList->itemBelow(item);
    while (next && next->parent() == item)
        next = tvList->itemBelow(next);
    if (!next)
        next = tvList->itemAbove(item);
    const qint64 nextId = next ? next->data(colId, Qt::UserRole).toLongLong() : 0;
    TOlderComplaints::Delete(DB(), CurrentId());
    Reload();
    if (QTreeWidgetItem *i = ItemOf(nextId))
        tvList->setCurrentItem(i);
}

void TframeClientComplaints::acReplyExecute()
{
    const TComplaintRow *cur = CurrentRow();
    if (!cur || cur->MethodCode != u"web"_qs || !Allow(avNew))
        return;
    TComplaintRow r;
    // A thread is one level deep: a reply to a reply goes under the thread's first message.
    r.ParentId = cur->ParentId > 0 ? cur->ParentId : cur->Id;
    r.ClientId = cur->ClientId;
    r.ClientName = cur->ClientName;
    r.MethodCode = cur->MethodCode;
    r.Value = cur->Value;
    r.Direction = u"O"_qs;
    r.Subject = TOlderComplaints::ReplySubject(cur->Subject);
    NewComplaint(r);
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

void ShowAllComplaints(qint64 Id)
{
    static QPointer<QWidget> w;
    if (!w) {
        auto *window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(u"Все контакты с клиентами"_qs);
        window->resize(1200, 600);
        auto *frame = new TframeClientComplaints(window);
        TswDataFrame::PlaceOn(frame, window);
        frame->PreLoad(TComplaintsMode::cmDefault);
        frame->Init();
        frame->Open();
        w = window;
    }
    w->show();
    w->raise();
    w->activateWindow();
    if (Id > 0)
        if (auto *frame = w->findChild<TframeClientComplaints *>())
            frame->GoToID(Id);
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

// ---------------------------------------------------------------- the card

namespace {

QLabel *Caption(const QString &Text, QWidget *Parent)
{
    return new QLabel(Text + u":"_qs, Parent);
}

QComboBox *Combo(QWidget *Parent, bool Editable)
{
    auto *c = new QComboBox(Parent);
    c->setEditable(Editable);
    c->setMaxVisibleItems(24);
    if (Editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

void SetEditableText(QComboBox *C, const QStringList &Items, const QString &Text)
{
    QSignalBlocker b(C);
    C->clear();
    C->addItems(Items);
    C->setCurrentIndex(-1);
    C->setCurrentText(Text);
}

void SelectData(QComboBox *C, const QVariant &V)
{
    C->setCurrentIndex(C->findData(V));
}

} // namespace

std::function<bool(QWidget *, qint64 &, QString &)> &TfrmComplaint::ChooseClientOf()
{
    static std::function<bool(QWidget *, qint64 &, QString &)> f = [](QWidget *P, qint64 &Id, QString &Name) {
        return ChooseClient(P, Id, Name, 0, false);
    };
    return f;
}

std::function<bool(QWidget *, qint64, QString &)> &TfrmComplaint::ChoosePerson()
{
    static std::function<bool(QWidget *, qint64, QString &)> f = [](QWidget *P, qint64 ClientId, QString &Name) {
        const QStringList persons = TOlderComplaints::Persons(DB(), ClientId, true);
        QDialog d(P);
        d.setWindowTitle(u"Выбрать представителя..."_qs);
        auto *l = new QVBoxLayout(&d);
        auto *list = new QListWidget(&d);
        list->addItems(persons);
        l->addWidget(list, 1);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        QObject::connect(list, &QListWidget::itemActivated, &d, &QDialog::accept);
        l->addWidget(buttons);
        if (d.exec() != QDialog::Accepted || !list->currentItem())
            return false;
        Name = list->currentItem()->text();
        return true;
    };
    return f;
}

std::function<TComplaintRights()> &TfrmComplaint::Rights()
{
    static std::function<TComplaintRights()> f = [] {
        TComplaintRights r;
        r.NonOwnedEdit = TbvxPermissions::Allow(u"complaints"_qs, avEdit, u"nonowned"_qs, true);
        const QString remarks = u"complaint_remarks"_qs;
        r.RemarksView = TbvxPermissions::Allow(remarks, avView, QString(), true);
        r.RemarksNew = TbvxPermissions::Allow(remarks, avNew, QString(), true);
        r.RemarksEdit = TbvxPermissions::Allow(remarks, avEdit, QString(), true);
        r.RemarksDelete = TbvxPermissions::Allow(remarks, avDelete, QString(), true);
        return r;
    };
    return f;
}

TfrmComplaint::TfrmComplaint(QWidget *Parent, TComplaintCardMode Mode, const TComplaintRow &Record)
    : QDialog(Parent), FMode(Mode), FRecord(Record)
{
    setObjectName(u"frmComplaint"_qs);
    setWindowTitle(u"Контакт с клиентом"_qs);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(u"PageControl"_qs);
    layout->addWidget(PageControl, 1);

    // Main page.
    tsMain = new QWidget(PageControl);
    tsMain->setObjectName(u"tsMain"_qs);
    auto *form = new QFormLayout(tsMain);
    cmbState = Combo(tsMain, false);
    form->addRow(Caption(u"Состояние"_qs, tsMain), cmbState);
    edDate = new QDateTimeEdit(tsMain);
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(u"dd.MM.yyyy HH:mm"_qs);
    form->addRow(Caption(u"Дата/время"_qs, tsMain), edDate);
    lblClient = Caption(u"Клиент"_qs, tsMain);
    auto *clientRow = new QHBoxLayout;
    lblClientName = new QLabel(tsMain);
    QFont bold = lblClientName->font();
    bold.setBold(true);
    lblClientName->setFont(bold);
    clientRow->addWidget(lblClientName, 1);
    btnSelectClient = new QToolButton(tsMain);
    btnSelectClient->setToolTip(u"Выбрать клиента..."_qs);
    btnSelectClient->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    clientRow->addWidget(btnSelectClient);
    form->addRow(lblClient, clientRow);
    auto *personRow = new QHBoxLayout;
    cmbPerson = Combo(tsMain, true);
    cmbPerson->setToolTip(u"Обратившийся представитель (ФИО)"_qs);
    personRow->addWidget(cmbPerson, 1);
    btnSelectClientPerson = new QToolButton(tsMain);
    btnSelectClientPerson->setToolTip(u"Выбрать представителя..."_qs);
    btnSelectClientPerson->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    personRow->addWidget(btnSelectClientPerson);
    form->addRow(Caption(u"Представитель"_qs, tsMain), personRow);
    cmbDirection = Combo(tsMain, false);
    cmbDirection->addItem(u"Входящий"_qs, u"I"_qs);
    cmbDirection->addItem(u"Исходящий"_qs, u"O"_qs);
    form->addRow(Caption(u"Направление"_qs, tsMain), cmbDirection);
    cmbMethod = Combo(tsMain, false);
    cmbMethod->setToolTip(u"Способ обращения: по телефону, письмо..."_qs);
    form->addRow(Caption(u"Способ"_qs, tsMain), cmbMethod);
    lblValue = Caption(u"Значение"_qs, tsMain);
    cmbValue = Combo(tsMain, true);
    cmbValue->setToolTip(u"Значение: номер телефона, ардес почты..."_qs);
    form->addRow(lblValue, cmbValue);
    cmbManager = Combo(tsMain, false);
    form->addRow(Caption(u"Менеджер"_qs, tsMain), cmbManager);
    PageControl->addTab(tsMain, u"Основные"_qs);

    // Subject and text.
    tsSubj = new QWidget(PageControl);
    tsSubj->setObjectName(u"tsSubj"_qs);
    auto *subj = new QVBoxLayout(tsSubj);
    subj->addWidget(Caption(u"Тема"_qs, tsSubj));
    cmbSubject = Combo(tsSubj, true);
    cmbSubject->lineEdit()->setMaxLength(256);
    subj->addWidget(cmbSubject);
    subj->addWidget(Caption(u"Текст"_qs, tsSubj));
    memMessage = new QPlainTextEdit(tsSubj);
    subj->addWidget(memMessage, 1);
    PageControl->addTab(tsSubj, u"Тема и текст"_qs);

    // Remarks.
    tsRemarks = new QWidget(PageControl);
    tsRemarks->setObjectName(u"tsRemarks"_qs);
    auto *rl = new QVBoxLayout(tsRemarks);
    rl->setContentsMargins(0, 0, 0, 0);
    frameComplaintRemarks1 = new TframeComplaintRemarks(this);
    TswDataFrame::PlaceOn(frameComplaintRemarks1, tsRemarks);
    PageControl->addTab(tsRemarks, u"Примечания"_qs);

    // Files.
    tsFiles = new QWidget(PageControl);
    tsFiles->setObjectName(u"tsFiles"_qs);
    auto *fl = new QVBoxLayout(tsFiles);
    fl->setContentsMargins(0, 0, 0, 0);
    tbFiles = new QToolBar(tsFiles);
    tbFiles->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acAttachFile = tbFiles->addAction(u"Добавить"_qs, this, [this] { GuardedCall([this] { AttachFile(); }); });
    acOpenFile = tbFiles->addAction(u"Открыть"_qs, this, [this] { GuardedCall([this] { OpenFile(); }); });
    acDetachFile = tbFiles->addAction(u"Удалить"_qs, this, [this] { GuardedCall([this] { DetachFile(); }); });
    fl->addWidget(tbFiles);
    lstFiles = new QListWidget(tsFiles);
    fl->addWidget(lstFiles, 1);
    connect(lstFiles, &QListWidget::itemActivated, this, [this] { GuardedCall([this] { OpenFile(); }); });
    PageControl->addTab(tsFiles, u"Вложения"_qs);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(620, 440);

    // The references.
    for (const TComplaintState &st : TOlderComplaints::States(DB()))
        cmbState->addItem(st.Name, st.Code);
    FMethods = TOlderComplaints::Methods(DB());
    cmbMethod->addItem(QString(), QString());
    for (const TComplaintMethod &m : std::as_const(FMethods))
        cmbMethod->addItem(m.Name, m.Code);
    cmbManager->addItem(QString(), qint64(0));
    for (const TComplaintStaff &st : TOlderComplaints::Staff(DB()))
        cmbManager->addItem(st.ShortName, st.Id);
    SetEditableText(cmbSubject, TOlderComplaints::Subjects(DB()), FRecord.Subject);

    // What the user may change, decided once.
    const qint64 me = TOlderComplaints::Me(DB());
    bool readOnlyState = false;
    for (const TComplaintState &st : TOlderComplaints::States(DB()))
        if (st.Code == FRecord.StateCode)
            readOnlyState = st.ReadOnly;
    FAccess = TOlderComplaints::Access(FMode, FRecord.Owner == me, readOnlyState, Rights()());
    if (FMode == TComplaintCardMode::Insert) {
        FRecord.Id = 0;
        if (cmbState->count())
            FRecord.StateCode = cmbState->itemData(0).toString();
        FRecord.Dt = QDateTime::currentDateTime();
        if (FRecord.Manager <= 0)
            FRecord.Manager = me;
        if (FRecord.Direction.isEmpty())
            FRecord.Direction = u"I"_qs;
    }
    PageControl->setTabVisible(PageControl->indexOf(tsRemarks), FMode != TComplaintCardMode::Insert && FAccess.RemarksVisible);
    PageControl->setTabVisible(PageControl->indexOf(tsFiles), FMode != TComplaintCardMode::Insert);
    frameComplaintRemarks1->SetReadOnly(FAccess.RemarksReadOnly);
    frameComplaintRemarks1->Preload(FRecord.Id);
    frameComplaintRemarks1->Init();
    for (QAction *a : {acAttachFile, acDetachFile})
        a->setEnabled(!FAccess.FilesReadOnly);

    // The values.
    SelectData(cmbState, FRecord.StateCode);
    edDate->setDateTime(FRecord.Dt.isValid() ? FRecord.Dt : QDateTime::currentDateTime());
    SelectData(cmbDirection, FRecord.Direction == u"O"_qs ? u"O"_qs : u"I"_qs);
    SelectData(cmbMethod, FRecord.MethodCode);
    SelectData(cmbManager, FRecord.Manager);
    cmbPerson->setCurrentText(FRecord.PersonName);
    cmbValue->setCurrentText(FRecord.Value);
    memMessage->setPlainText(FRecord.Message);
    SetClient(FRecord.ClientId, FRecord.ClientName);

    cmbState->setEnabled(FAccess.Editable);
    for (QWidget *w : std::initializer_list<QWidget *>{edDate, cmbPerson, cmbDirection, cmbMethod, cmbValue, cmbManager,
                                                       cmbSubject})
        w->setEnabled(!FAccess.Locked);
    memMessage->setReadOnly(FAccess.Locked);
    btnSelectClient->setVisible(FRecord.ClientId <= 0 && !FAccess.Locked);
    btnSelectClientPerson->setVisible(!FAccess.Locked);
    MethodChanged();
    connect(cmbMethod, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { MethodChanged(); }); });
    connect(btnSelectClient, &QToolButton::clicked, this, [this] { GuardedCall([this] { SelectClient(); }); });
    connect(btnSelectClientPerson, &QToolButton::clicked, this,
            [this] { GuardedCall([this] { SelectClientPerson(); }); });
    AddHistoryPage();
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { PageChanged(); }); });

    // A reply to a web message opens on its text.
    PageControl->setCurrentWidget(tsMain);
    if (FMode == TComplaintCardMode::Insert && FRecord.MethodCode == u"web"_qs && FRecord.Direction == u"O"_qs) {
        PageControl->setCurrentWidget(tsSubj);
        memMessage->setFocus();
    } else {
        // With "save_pages" a complaint opens on the page it was left on.
        if (FMode != TComplaintCardMode::Insert && SavePages())
            LoadPageIndex(PagesSection(), PageControl, 0);
        cmbManager->setFocus();
    }
}

TfrmComplaint::~TfrmComplaint()
{
    if (frameHistory) {
        frameHistory->Close();
        frameHistory->Done();
    }
}

void TfrmComplaint::AddHistoryPage()
{
    TbuDatabase *Db = ParamsDatabase();
    if (FMode == TComplaintCardMode::Insert || FRecord.Id <= 0 || !Db)
        return;
    // The history reads the table's key and shows the card's captions for the logged columns.
    TbuDataContainer *C = Db->FindContainer(u"_complaint_history"_qs);
    if (!C) {
        C = Db->CreateContainer(u"_complaint_history"_qs, u"complaints"_qs);
        struct TField
        {
            const char *Name;
            TbuDataType Type;
            const char *Caption;
        };
        for (const TField &F : std::initializer_list<TField>{
                 {"complaint_id", ftuInt64, "Код"},
                 {"client_id", ftuInt64, "Клиент"},
                 {"state_code", ftuString, "Состояние"},
                 {"complaint_dt", ftuDateTime, "Дата"},
                 {"person_name", ftuWideString, "Контактное лицо"},
                 {"direction", ftuString, "Направление"},
                 {"method_code", ftuString, "Способ"},
                 {"value", ftuWideString, "Адрес/телефон"},
                 {"manager", ftuInt64, "Ответственный"},
                 {"subject", ftuWideString, "Тема"},
                 {"message", ftuWideString, "Текст"},
                 {"create_dt", ftuDateTime, "Создано"},
                 {"owner", ftuInt64, "Автор"},
                 {"changed", ftuDateTime, "Изменено"},
                 {"changer", ftuInt64, "Изменил"}}) {
            TbuFieldOptions O;
            if (QLatin1String(F.Name) == QLatin1String("complaint_id"))
                O = TbuFieldOptions(ffuPrimaryKey);
            C->CreateField(QString::fromLatin1(F.Name), fkData, F.Type, O, QString::fromLatin1(F.Name))
                ->SetCaption(QString::fromUtf8(F.Caption));
        }
    }
    TbuRecord Rec = nullptr;
    try {
        // The id is the card's own number.
        C->SQLCheckUp(true, true, u"complaint_id = %1"_qs.arg(FRecord.Id));
        C->Locate(C->FieldByName(u"complaint_id"_qs), QVariant(FRecord.Id), Rec);
    } catch (const std::exception &) {
        Rec = nullptr;
    }
    if (Rec)
        frameHistory = CreateChangeInfoFrame(this, PageControl, C, Rec, {}, QString(), true);
}

bool TfrmComplaint::SavePages()
{
    return GlobalReadBoolean(u"setup"_qs, u"save_pages"_qs, false);
}

QString TfrmComplaint::PagesSection()
{
    return u"Forms\\frmComplaint"_qs;
}

void TfrmComplaint::SetClient(qint64 ClientId, const QString &Name)
{
    if (ClientId != FRecord.ClientId)
        FPrepared = false;
    FRecord.ClientId = ClientId;
    FRecord.ClientName = Name;
    lblClientName->setText(Name.isEmpty() ? u"( Не указан )"_qs : Name);
    btnSelectClientPerson->setEnabled(ClientId > 0);
    PrepareLists();
}

void TfrmComplaint::SelectClient()
{
    if (FAccess.Locked)
        return;
    qint64 id = 0;
    QString name;
    if (!ChooseClientOf()(this, id, name) || id <= 0)
        return;
    SetClient(id, name);
}

void TfrmComplaint::SelectClientPerson()
{
    if (FAccess.Locked || FRecord.ClientId <= 0)
        return;
    QString name;
    if (ChoosePerson()(this, FRecord.ClientId, name))
        cmbPerson->setCurrentText(name);
}

void TfrmComplaint::MethodChanged()
{
    const QString code = cmbMethod->currentData().toString();
    QString valueName;
    for (const TComplaintMethod &m : std::as_const(FMethods))
        if (m.Code == code)
            valueName = m.ValueName;
    lblValue->setText((valueName.isEmpty() ? u"Значение"_qs : valueName) + u":"_qs);
    FPrepared = false;
    PrepareLists();
}

void TfrmComplaint::PrepareLists()
{
    if (FPrepared || FRecord.ClientId <= 0 || FAccess.Locked)
        return;
    FPrepared = true;
    SetEditableText(cmbPerson,
                    TOlderComplaints::Persons(DB(), FRecord.ClientId,
                                              TbvxFeatures::IsFeatureEnabled(u"COMPLAINTS_USECONTPERSCONLY"_qs)),
                    cmbPerson->currentText());
    SetEditableText(cmbValue, TOlderComplaints::Values(DB(), FRecord.ClientId, cmbMethod->currentData().toString()),
                    cmbValue->currentText());
}

void TfrmComplaint::PageChanged()
{
    // Each page reads its data once, when it is first shown.
    if (PageControl->currentWidget() == tsRemarks && !FRemarksOpened) {
        FRemarksOpened = true;
        frameComplaintRemarks1->Open();
    } else if (PageControl->currentWidget() == tsFiles && !FFilesOpened) {
        FFilesOpened = true;
        LoadFiles();
    }
}

void TfrmComplaint::LoadFiles()
{
    lstFiles->clear();
    for (const TComplaintFile &f : TOlderComplaints::Files(DB(), FRecord.Id)) {
        auto *item = new QListWidgetItem(u"%1 (%2 байт, %3)"_qs.arg(f.FileName).arg(f.FileSize).arg(
                                             QLocale().toString(f.FileDate, u"dd.MM.yyyy HH:mm"_qs)),
                                         lstFiles);
        item->setData(Qt::UserRole, f.FileId);
        item->setData(Qt::UserRole + 1, f.FileName);
    }
    FFilesOpened = true;
}

void TfrmComplaint::AttachFile()
{
    if (FRecord.Id <= 0 || FAccess.FilesReadOnly)
        return;
    const QString path = TfrmCmplnt::ChooseFile()(this);
    if (path.isEmpty())
        return;
    CheckStoredFileSize(path, QFileInfo(path).size());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(u"Не удалось открыть файл %1"_qs.arg(path));
    TOlderComplaints::AttachFile(DB(), FRecord.Id, QFileInfo(path).fileName(), QFileInfo(path).lastModified(),
                                 file.readAll());
    LoadFiles();
}

void TfrmComplaint::OpenFile()
{
    QListWidgetItem *item = lstFiles->currentItem();
    if (!item)
        return;
    const qint64 fileId = item->data(Qt::UserRole).toLongLong();
    const QByteArray content = TOlderComplaints::FileContent(DB(), fileId);
    const QString copy = WriteStoredFileCopy(fileId, item->data(Qt::UserRole + 1).toString(), content);
    if (!FViewed.contains(copy))
        FViewed << copy;
    OpenStoredFileCopy(copy, content.left(512),
                       [this](const QString &Name) {
                           return ConfirmationDlg(this,
                                                  u"Файл \"%1\" может оказаться программой. Открыть его?"_qs.arg(Name),
                                                  {bvx_mbYes, bvx_mbNo})
                                  == mrYes;
                       },
                       TfrmCmplnt::OpenLocalFile());
}

void TfrmComplaint::DetachFile()
{
    QListWidgetItem *item = lstFiles->currentItem();
    if (!item || FAccess.FilesReadOnly)
        return;
    if (ConfirmationDlg(this, u"Вы действительно хотите удалить файл?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TOlderComplaints::DetachFile(DB(), FRecord.Id, item->data(Qt::UserRole).toLongLong());
    LoadFiles();
}

TComplaintRow TfrmComplaint::Values() const
{
    TComplaintRow r = FRecord;
    if (FAccess.Editable)
        r.StateCode = cmbState->currentData().toString();
    if (!FAccess.Locked) {
        r.Dt = edDate->dateTime();
        r.PersonName = cmbPerson->currentText().trimmed();
        r.Direction = cmbDirection->currentData().toString();
        r.MethodCode = cmbMethod->currentData().toString();
        r.Value = cmbValue->currentText().trimmed();
        r.Manager = cmbManager->currentData().toLongLong();
        r.Subject = cmbSubject->currentText();
        r.Message = memMessage->toPlainText();
    }
    return r;
}

void TfrmComplaint::done(int R)
{
    if (R == QDialog::Accepted && FMode != TComplaintCardMode::View) {
        bool ok = false;
        // A refused save keeps the card open with the user's input.
        GuardedCall([&] {
            if (FRecord.ClientId <= 0)
                throw Exception(u"Выберите клиента"_qs);
            const TComplaintRow r = Values();
            FRecord.Id = TOlderComplaints::Save(DB(), r);
            ok = true;
        });
        if (!ok)
            return;
    }
    for (const QString &path : std::as_const(FViewed))
        RemoveStoredFileCopy(path);
    FViewed.clear();
    if (SavePages())
        SavePageIndex(PagesSection(), PageControl, 0);
    QDialog::done(R);
}
