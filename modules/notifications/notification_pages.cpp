// The files and history pages of the notification card (see the header).
#include "notifications/notification_pages.h"

#include "base/db_connection.h"
#include "ui/application.h"
#include "ui/message_dialog.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QToolButton *Button(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

const char16_t *AutoGenerateName(int AType)
{
    switch (AType) {
    case 1: return u"при изменении баланса";
    case 2: return u"по требованию оповещения";
    case 3: return u"всегда";
    default: return u"(нет)";
    }
}

} // namespace

// ---------------------------------------------------------------- files

TNotificationFilesPage::TNotificationFilesPage(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"frameNotificationFiles"_qs);
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btAddFile = Button(this, "btAddFile", u"Добавить файл..."_qs, u"Выбрать файл для прикрепления к письму"_qs);
    btDeleteFile = Button(this, "btDeleteFile", u"Удалить"_qs, u"Удалить выделенный файл"_qs);
    btShowFile = Button(this, "btShowFile", u"Просмотр"_qs, u"Просмотр прикрепленного файла (сохраненного в базе данных)"_qs);
    bar->addWidget(btAddFile);
    bar->addWidget(btDeleteFile);
    bar->addWidget(btShowFile);
    bar->addStretch();
    v->addLayout(bar);
    lvFiles = new QTreeWidget(this);
    lvFiles->setObjectName(u"lvFiles"_qs);
    lvFiles->setRootIsDecorated(false);
    lvFiles->setHeaderLabels({u"Имя файла"_qs, u"Источник"_qs, u"Сгенерирован"_qs, u"Авто генерация"_qs,
                              u"Архивировать"_qs});
    for (int c = 0; c + 1 < lvFiles->columnCount(); ++c)
        lvFiles->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    v->addWidget(lvFiles, 1);
    ChooseFile = [](QWidget *Owner) {
        return QFileDialog::getOpenFileName(
            Owner, u"Файл оповещения"_qs, QString(),
            u"Все файлы (*.*);;Текстовые файлы с разделителем (*.csv);;Текстовые файлы выровненные пробелами (*.txt);;"
            u"Файлы dBASE (*.dbf);;Файлы Microsoft Excel (*.xls);;Файлы Microsoft Word (*.doc)"_qs);
    };
    OpenFile = [](const QString &Path) { QDesktopServices::openUrl(QUrl::fromLocalFile(Path)); };
    connect(btAddFile, &QToolButton::clicked, this, [this] { GuardedCall([this] { AddFile(); }); });
    connect(btDeleteFile, &QToolButton::clicked, this, [this] { GuardedCall([this] { DeleteCurrent(); }); });
    connect(btShowFile, &QToolButton::clicked, this, [this] { GuardedCall([this] { ShowCurrent(); }); });
    connect(lvFiles, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { ShowCurrent(); }); });
}

void TNotificationFilesPage::Load(TbuDBConnection *C, qint64 ANotificationId)
{
    FConnection = C;
    FPending.clear();
    FDeleted.clear();
    FStored = ANotificationId > 0 ? TNotificationFilesRoutines::List(C, ANotificationId) : QList<TNotificationFileRow>();
    Fill();
}

void TNotificationFilesPage::Fill()
{
    lvFiles->clear();
    auto add = [this](const TNotificationFileRow &R, int Pending) {
        auto *i = new QTreeWidgetItem(lvFiles);
        i->setText(0, R.Name);
        i->setText(1, R.Source == 0 ? u"Отчетная форма"_qs : u"Файл на диске"_qs);
        i->setText(2, R.Generated ? u"да"_qs : u"нет"_qs);
        i->setText(3, QString::fromUtf16(AutoGenerateName(R.AutoGenerate)));
        i->setText(4, R.NeedToZip ? (R.ZipCommonName.isEmpty() ? u"да"_qs : R.ZipCommonName) : QString());
        // Stored rows carry their id, chosen ones their place in the pending list (negative).
        i->setData(0, Qt::UserRole, Pending >= 0 ? QVariant(qint64(-1 - Pending)) : QVariant(R.Id));
    };
    for (const TNotificationFileRow &r : FStored)
        if (!FDeleted.contains(r.Id))
            add(r, -1);
    for (int k = 0; k < FPending.size(); ++k)
        add(FPending[k].Row, k);
    if (lvFiles->topLevelItemCount() > 0)
        lvFiles->setCurrentItem(lvFiles->topLevelItem(0));
    btDeleteFile->setEnabled(!FReadOnly && lvFiles->topLevelItemCount() > 0);
    btShowFile->setEnabled(lvFiles->topLevelItemCount() > 0);
}

void TNotificationFilesPage::SetReadOnly(bool AReadOnly)
{
    FReadOnly = AReadOnly;
    btAddFile->setEnabled(!AReadOnly);
    Fill();
}

void TNotificationFilesPage::AddFile()
{
    if (FReadOnly || !ChooseFile)
        return;
    const QString path = ChooseFile(this);
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(u"Не удалось открыть файл %1: %2"_qs.arg(QFileInfo(path).fileName(), f.errorString()));
    TPending p;
    p.Row.Name = TNotificationFilesRoutines::SafeFileName(QFileInfo(path).fileName());
    p.Row.Source = 1;
    p.Row.Generated = true; // opened now: it goes with the letter
    p.Data = f.readAll();
    FPending << p;
    Fill();
    lvFiles->setCurrentItem(lvFiles->topLevelItem(lvFiles->topLevelItemCount() - 1));
}

void TNotificationFilesPage::DeleteCurrent()
{
    QTreeWidgetItem *i = lvFiles->currentItem();
    if (FReadOnly || !i)
        return;
    const qint64 key = i->data(0, Qt::UserRole).toLongLong();
    if (key < 0)
        FPending.removeAt(int(-1 - key));
    else
        FDeleted << key;
    Fill();
}

QString TNotificationFilesPage::PrivateDir()
{
    // Made on first use, readable by this user only, gone with the card.
    if (!FDir) {
        FDir = std::make_unique<QTemporaryDir>();
        if (!FDir->isValid())
            throw Exception(u"Не удалось создать временную папку для файла"_qs);
        QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return FDir->path();
}

void TNotificationFilesPage::ShowCurrent()
{
    QTreeWidgetItem *i = lvFiles->currentItem();
    if (!i)
        return;
    const QString name = TNotificationFilesRoutines::SafeFileName(i->text(0));
    if (!TNotificationFilesRoutines::IsOpenableType(name)) {
        InformationDlg(this, u"Файлы такого типа не открываются: %1"_qs.arg(name), {bvx_mbOK});
        return;
    }
    const qint64 key = i->data(0, Qt::UserRole).toLongLong();
    QString path;
    if (key < 0) {
        path = QDir(PrivateDir()).filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(f.errorString());
        f.write(FPending[int(-1 - key)].Data);
    } else {
        path = TNotificationFilesRoutines::ExportContent(FConnection, key, PrivateDir(), name);
    }
    if (OpenFile)
        OpenFile(path);
}

void TNotificationFilesPage::Save(TbuDBConnection *C, qint64 ANotificationId, bool AOwn)
{
    if (AOwn)
        TNotificationFilesRoutines::Delete(C, FDeleted);
    for (const TPending &p : FPending)
        TNotificationFilesRoutines::Add(C, ANotificationId, p.Row, p.Data);
}

// ---------------------------------------------------------------- history

TNotificationHistoryPage::TNotificationHistoryPage(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"frameNotificationsHistory"_qs);
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btRefresh = Button(this, "btRefresh", u"Обновить"_qs, u"Обновить список"_qs);
    btCheckResult = Button(this, "btCheckResult", u"Обновить состояние"_qs, u"Обновить состояние текущего оповещения"_qs);
    bar->addWidget(btRefresh);
    bar->addWidget(btCheckResult);
    bar->addStretch();
    v->addLayout(bar);
    lvHistory = new QTreeWidget(this);
    lvHistory->setObjectName(u"lvHistory"_qs);
    lvHistory->setRootIsDecorated(false);
    lvHistory->setHeaderLabels({u"Дата/время"_qs, u"Состояние"_qs, u"Результат"_qs, u"Номер / адрес"_qs,
                                u"Ошибка"_qs, u"Текст оповещения"_qs});
    v->addWidget(lvHistory, 1);
    connect(btRefresh, &QToolButton::clicked, this,
            [this] { GuardedCall([this] { Load(FConnection, FNotificationId); }); });
    connect(btCheckResult, &QToolButton::clicked, this, [this] { GuardedCall([this] { CheckResult(); }); });
    connect(lvHistory, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
}

void TNotificationHistoryPage::Load(TbuDBConnection *C, qint64 ANotificationId)
{
    FConnection = C;
    FNotificationId = ANotificationId;
    FRows = C && ANotificationId > 0 ? TNotificationHistoryRoutines::List(C, ANotificationId)
                                     : QList<TNotificationHistoryRow>();
    lvHistory->clear();
    for (int k = 0; k < FRows.size(); ++k) {
        const TNotificationHistoryRow &r = FRows[k];
        auto *i = new QTreeWidgetItem(lvHistory);
        i->setText(0, r.Date.toString(u"dd.MM.yyyy hh:mm:ss"_qs));
        i->setText(1, r.StateName.isEmpty() ? r.State : r.StateName);
        i->setText(2, r.Result);
        i->setText(3, r.Number);
        i->setText(4, r.Error);
        i->setText(5, r.Text.simplified());
        i->setData(0, Qt::UserRole, k);
    }
    if (lvHistory->topLevelItemCount() > 0)
        lvHistory->setCurrentItem(lvHistory->topLevelItem(lvHistory->topLevelItemCount() - 1));
    for (int c = 0; c < 5; ++c)
        lvHistory->resizeColumnToContents(c);
    UpdateActions();
}

void TNotificationHistoryPage::UpdateActions()
{
    QTreeWidgetItem *i = lvHistory->currentItem();
    btCheckResult->setEnabled(i && TNotificationHistoryRoutines::CanCheckResult(FRows[i->data(0, Qt::UserRole).toInt()].State));
}

void TNotificationHistoryPage::CheckResult()
{
    QTreeWidgetItem *i = lvHistory->currentItem();
    if (!i || !btCheckResult->isEnabled())
        return;
    const qint64 id = FRows[i->data(0, Qt::UserRole).toInt()].Id;
    // Its own small unit: committed alone, or a savepoint of what the card holds open.
    TbuDBConnection *c = FConnection;
    const bool nested = c->InTransaction() || c->InWriteTransaction();
    if (nested)
        c->Execute(u"savepoint bvx_history_check"_qs, QVariantList{}, {});
    else
        c->StartTransaction();
    try {
        TNotificationHistoryRoutines::CheckResult(c, id);
        if (nested)
            c->Execute(u"release savepoint bvx_history_check"_qs, QVariantList{}, {});
        else
            c->Commit();
    } catch (...) {
        if (nested)
            c->Execute(u"rollback to savepoint bvx_history_check"_qs, QVariantList{}, {});
        else
            c->Rollback();
        throw;
    }
    Load(FConnection, FNotificationId);
}
