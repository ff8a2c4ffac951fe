// The files and history pages of the notification card (see the header).
#include "notifications/notification_pages.h"
#include "notifications/notification_file.h"

#include "shell/html_view.h"

#include "base/db_connection.h"
#include "base/html_utils.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "treegrid/virtual_string_tree.h"
#include "ui/application.h"
#include "ui/record_viewer.h"
#include "ui/vst_wrapper.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"
#include "session/permissions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHash>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The parent owns the button, so no page deletes one. The object name repeats the member's name,
// which lets code find the button with findChild; it goes through fromLatin1, so it must stay
// plain Latin text.
QToolButton *Button(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// The texts are static literals, so the returned pointer stays valid, and callers wrap it with
// QString::fromUtf16. Any value other than 1, 2 or 3, including 0 of a fresh row, reads as none.
const char16_t *AutoGenerateName(int AType)
{
    switch (AType) {
    case 1: return u"при изменении баланса";
    case 2: return u"по требованию оповещения";
    case 3: return u"всегда";
    default: return u"(нет)";
    }
}

// The UpdateActions methods combine this right with the state of the list to enable their buttons.
// The handlers then test the button instead of asking for the right again, so a button enabled
// elsewhere would bypass the check.
bool Permit(const char *AObject, TAllowVerb AVerb)
{
    return TbvxPermissions::Allow(QString::fromLatin1(AObject), AVerb, QString(), true);
}

// Builds an empty form with OK and Cancel and hands the row layout back through Rows for the
// caller to fill. The form layout goes in before the buttons, so rows added later still appear
// above them. The dialog is a child of Owner, yet callers hold it in a unique_ptr: it is destroyed
// on their return rather than piling up under the page, and Qt detaches a deleted child from its
// parent.
QDialog *FormDialog(QWidget *Owner, const QString &Caption, QFormLayout *&Rows)
{
    auto *d = new QDialog(Owner);
    d->setWindowTitle(Caption);
    auto *v = new QVBoxLayout(d);
    Rows = new QFormLayout;
    v->addLayout(Rows);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"Отмена"_qs);
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    v->addWidget(buttons);
    return d;
}

// Row is both input and output. It is written only after OK, so a cancelled dialog leaves the
// caller's row as it was, and members without an editor, such as Id, Error and Manual, pass
// through untouched.
bool EditHistoryRow(QWidget *Owner, TbuDBConnection *C, TNotificationHistoryRow &Row)
{
    QFormLayout *rows = nullptr;
    std::unique_ptr<QDialog> d(FormDialog(Owner, u"Запись истории оповещения"_qs, rows));
    auto *date = new QDateTimeEdit(Row.Date, d.get());
    date->setDisplayFormat(u"dd.MM.yyyy hh:mm:ss"_qs);
    date->setCalendarPopup(true);
    auto *state = new QComboBox(d.get());
    // The name is what the user sees and the code is the item's data. The code is what goes back
    // into Row.State.
    for (const auto &s : TNotificationHistoryRoutines::States(C))
        state->addItem(s.second, s.first);
    // findData gives -1 for a state missing from the list; the max turns that into the first item
    // instead of an empty combo.
    state->setCurrentIndex(std::max(0, state->findData(Row.State)));
    auto *result = new QComboBox(d.get());
    // The stored result is the item's data, not its index: the blank item stands for -1, so result
    // 2 sits at index 3. Read it back with currentData, never with currentIndex.
    result->addItem(QString(), -1);
    result->addItem(u"Не удалось дозвониться (уведомить)"_qs, 0);
    result->addItem(u"Ошибка при попытке уведомления клиенту"_qs, 1);
    result->addItem(u"Успешное оповещение"_qs, 2);
    result->setCurrentIndex(std::max(0, result->findData(Row.NotifyResult)));
    auto *number = new QLineEdit(Row.Number, d.get());
    number->setMaxLength(512);
    auto *text = new QPlainTextEdit(Row.Text, d.get());
    auto *descr = new QPlainTextEdit(Row.Description, d.get());
    auto *prot = new QCheckBox(u"Нельзя удалить"_qs, d.get());
    prot->setChecked(Row.Protected);
    rows->addRow(u"Дата/время:"_qs, date);
    rows->addRow(u"Состояние:"_qs, state);
    rows->addRow(u"Результат:"_qs, result);
    rows->addRow(u"Номер / адрес:"_qs, number);
    rows->addRow(u"Текст оповещения:"_qs, text);
    rows->addRow(u"Описание действия:"_qs, descr);
    rows->addRow(u"Защищено:"_qs, prot);
    if (d->exec() != QDialog::Accepted)
        return false;
    Row.Date = date->dateTime();
    Row.State = state->currentData().toString();
    Row.NotifyResult = result->currentData().toInt();
    Row.Number = number->text().trimmed();
    Row.Text = text->toPlainText();
    Row.Description = descr->toPlainText();
    Row.Protected = prot->isChecked();
    return true;
}

// Returns the chosen group's id, or 0 when the dialog is cancelled or nothing could be chosen.
// Callers treat any value not above 0 as no choice, so a real group needs a positive id.
qint64 ChooseClientGroup(QWidget *Owner, const QList<TClientGroupItem> &AGroups, qint64 ACurrent)
{
    QFormLayout *rows = nullptr;
    std::unique_ptr<QDialog> d(FormDialog(Owner, u"Подписка группы клиентов на оповещение"_qs, rows));
    auto *groups = new QComboBox(d.get());
    groups->setMaxVisibleItems(24);
    for (const TClientGroupItem &g : AGroups)
        groups->addItem(g.Name, g.Id);
    // Zero means there is no current group, and the combo then stays on the first one offered. A
    // current group missing from AGroups also falls back to the first.
    if (ACurrent)
        groups->setCurrentIndex(std::max(0, groups->findData(ACurrent)));
    rows->addRow(u"Группа клиентов:"_qs, groups);
    // With an empty AGroups the index stays at -1, so even OK yields 0.
    if (d->exec() != QDialog::Accepted || groups->currentIndex() < 0)
        return 0;
    return groups->currentData().toLongLong();
}

// Like EditHistoryRow, this changes Row only after OK. It also refuses to finish without a group,
// since the group is part of what identifies the row when it is saved.
bool EditJobGroupRow(QWidget *Owner, TbuDBConnection *C, TNotificationJobGroupRow &Row)
{
    QFormLayout *rows = nullptr;
    std::unique_ptr<QDialog> d(FormDialog(Owner, u"Группа клиентов периодического задания"_qs, rows));
    auto *groups = new QComboBox(d.get());
    groups->setMaxVisibleItems(24);
    for (const TClientGroupItem &g : TNotificationSubscriptionRoutines::Groups(C))
        groups->addItem(g.Name, g.Id);
    // There is deliberately no fallback to the first item here: an id that is not found gives -1
    // and an empty combo, so a new or copied row does not silently get some group. The check in
    // the loop below relies on this.
    groups->setCurrentIndex(groups->findData(Row.GroupId));
    auto *object = new QComboBox(d.get());
    for (const QString &o : {u"Группа услуг"_qs, u"Договор"_qs, u"Клиент"_qs, u"Балансовый счет"_qs})
        object->addItem(o);
    // The item's position is the stored object code, so the order of the four names above must not
    // change. The clamp keeps odd values in range: 5 shows as 3, and -1 as 0.
    object->setCurrentIndex(std::clamp(Row.Object, 0, 3));
    auto *mode = new QComboBox(d.get());
    mode->addItems({u"включить"_qs, u"исключить"_qs});
    // Position 0 includes and 1 excludes, and the index is stored as it is. Any stored value other
    // than 1 is shown as including.
    mode->setCurrentIndex(Row.InclMode == 1 ? 1 : 0);
    rows->addRow(u"Группа клиентов:"_qs, groups);
    rows->addRow(u"Объект оповещения:"_qs, object);
    rows->addRow(u"Режим:"_qs, mode);
    // The same dialog is run again after the message, so what the user has already entered is
    // kept. The loop ends with a chosen group or a cancel.
    for (;;) {
        if (d->exec() != QDialog::Accepted)
            return false;
        if (groups->currentIndex() >= 0)
            break;
        InformationDlg(d.get(), u"Укажите \"Группа клиентов\""_qs, {bvx_mbOK});
    }
    Row.GroupId = groups->currentData().toLongLong();
    Row.Object = object->currentIndex();
    Row.InclMode = mode->currentIndex();
    return true;
}

QString YesNo(bool V)
{
    return V ? u"да"_qs : u"нет"_qs;
}

} // namespace

// A replaceable hook for showing the record viewer. While it is empty, ShowListRecord runs the
// viewer modally; once set, it receives the prepared viewer instead. The function-local static is
// built on first use, so it can be set from anywhere without depending on the order of static
// initialisation.
std::function<void(TfrmViewRecordW *)> &OnShowListRecord()
{
    static std::function<void(TfrmViewRecordW *)> F;
    return F;
}

// ARows must hold one entry for each top-level item of AList, in the same order. Position is the
// only link between the two: it picks the starting record and later leads back to the list item.
// Nothing happens without a list or a current item.
void ShowListRecord(QWidget *AOwner, QTreeWidget *AList, const QString &ATable, const QList<TListRecordField> &AFields,
                    const QList<QVariantList> &ARows)
{
    QTreeWidgetItem *cur = AList ? AList->currentItem() : nullptr;
    if (!cur)
        return;
    // A container of the list's own rows, so the viewer (and its previous and next) works as over
    // any grid; the list follows the row it ends on.
    TbuDataContainer c(nullptr, ATable);
    // A key field becomes a hidden 64-bit primary key column, so its caption does not appear in
    // the viewer. Of the rest, those marked as date and time keep that type and all others are
    // wide text.
    for (const TListRecordField &f : AFields) {
        TbuField *field = c.CreateField(f.Name, fkData, f.Key ? ftuInt64 : f.DateTime ? ftuDateTime : ftuWideString,
                                        f.Key ? TbuFieldOptions(ffuPrimaryKey) : TbuFieldOptions());
        field->SetCaption(f.Caption);
        field->SetNotVisible(f.Key);
    }
    std::vector<TbuRecord> records;
    // TbuValues gets a pointer and the count of AFields, so each row must hold at least that many
    // values. A shorter row is padded with nulls, and values beyond the count are not passed.
    for (const QVariantList &row : ARows) {
        QVariantList values = row;
        while (values.size() < AFields.size())
            values << QVariant();
        records.push_back(c.AddRecord(TbuValues(values.constData(), size_t(AFields.size()))));
    }
    // The viewer works through a wrapper over a tree, so a hidden one is set up for the call. The
    // order of these locals matters: they are destroyed in reverse, so the viewer goes before the
    // wrapper, the wrapper before the tree, and the container with the records last.
    TVirtualStringTree tree;
    tree.hide();
    TswVSTWrapper wrapper(nullptr, &tree);
    wrapper.SetRecords(c.Records());
    // The index is -1 when the current item is not at the top level; then no starting record is
    // selected.
    const int start = AList->indexOfTopLevelItem(cur);
    if (start >= 0 && start < int(records.size()))
        wrapper.SelectNode(wrapper.NodeOfRecord(records[size_t(start)]));
    TfrmViewRecordW w(AOwner);
    w.Wrapper = &wrapper;
    // The captions are long ones of the metadata: their column takes the longest.
    int caption = 0;
    for (const TListRecordField &f : AFields)
        if (!f.Key)
            caption = std::max(caption, w.vstRecord->fontMetrics().horizontalAdvance(f.Caption));
    TVirtualTreeColumn &first = w.vstRecord->Header().Columns()[0];
    // The 32 pixels are room around the text. With a longest caption of 300 and a column of 120,
    // the column becomes 332 and the window grows by the same 212, so the widening is not taken
    // from the values.
    if (caption + 32 > first.Width()) {
        const int grow = caption + 32 - first.Width();
        first.SetWidth(caption + 32);
        w.resize(w.width() + grow, w.height());
    }
    if (OnShowListRecord())
        OnShowListRecord()(&w);
    else
        w.ShowModal();
    // The user may have moved to another record in the viewer. Its place among the records is the
    // row's place in the list, and the old selection is dropped first so that the next action
    // applies to that row alone.
    const auto at = std::find(records.begin(), records.end(), wrapper.CurrentRecord());
    if (at != records.end())
        if (QTreeWidgetItem *i = AList->topLevelItem(int(at - records.begin()))) {
            AList->clearSelection();
            AList->setCurrentItem(i);
        }
}

// Runs AWork so that it takes effect as a whole or not at all. Without an open transaction it
// starts one and commits it. Inside an open one it uses a savepoint: a failure undoes only this
// work, and a success still waits for the outer commit. AWork should therefore not commit or roll
// back by itself.
void RunOwnUnit(TbuDBConnection *C, const std::function<void()> &AWork)
{
    const bool nested = C->InTransaction() || C->InWriteTransaction();
    if (nested)
        C->Execute(u"savepoint bvx_notification_page"_qs, QVariantList{}, {});
    else
        C->StartTransaction();
    // The release and the commit are inside the try as well, so a failure there is undone like a
    // failure of the work. The exception is always passed on after the undo, which keeps callers
    // from reloading or reporting success.
    try {
        AWork();
        if (nested)
            C->Execute(u"release savepoint bvx_notification_page"_qs, QVariantList{}, {});
        else
            C->Commit();
    } catch (...) {
        if (nested)
            C->Execute(u"rollback to savepoint bvx_notification_page"_qs, QVariantList{}, {});
        else
            C->Rollback();
        throw;
    }
}

// Callers pass the number of keys they asked to delete, not a count reported by the database.
QString DeletedRowsText(int ACount)
{
    return u"Удалено %1 %2."_qs.arg(ACount).arg(u"строк"_qs);
}

// ---------------------------------------------------------------- files

TNotificationFilesPage::TNotificationFilesPage(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"frameNotificationFiles"_qs);
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btNewFile = Button(this, "btNewFile", u"Добавить..."_qs, u"Прикрепить отчетную форму или файл к письму"_qs);
    btEditFile = Button(this, "btEditFile", u"Изменить..."_qs, u"Изменить прикрепленный файл"_qs);
    btAddFile = Button(this, "btAddFile", u"Файл с диска..."_qs, u"Выбрать файл для прикрепления к письму"_qs);
    btDeleteFile = Button(this, "btDeleteFile", u"Удалить"_qs, u"Удалить выделенный файл"_qs);
    btView = Button(this, "btView", u"Просмотр"_qs, u"Значение записи"_qs);
    btShowFile = Button(this, "btShowFile", u"Открыть файл"_qs, u"Просмотр прикрепленного файла (сохраненного в базе данных)"_qs);
    bar->addWidget(btNewFile);
    bar->addWidget(btEditFile);
    bar->addWidget(btAddFile);
    bar->addWidget(btDeleteFile);
    bar->addWidget(btView);
    bar->addWidget(btShowFile);
    bar->addStretch();
    v->addLayout(bar);
    lvFiles = new QTreeWidget(this);
    lvFiles->setObjectName(u"lvFiles"_qs);
    lvFiles->setRootIsDecorated(false);
    lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFiles->setHeaderLabels({u"Имя файла"_qs, u"Источник"_qs, u"Сгенерирован"_qs, u"Авто генерация"_qs,
                              u"Архивировать"_qs});
    // Stops one short of the last column: with five columns, 0 to 3 fit their contents and the
    // last one takes the remaining width, as a tree view's header does by default.
    for (int c = 0; c + 1 < lvFiles->columnCount(); ++c)
        lvFiles->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    v->addWidget(lvFiles, 1);
    // The file chooser, the opener and the dialog runner are replaceable functions, so the page
    // can be driven without real windows. Their users check for an empty function first. An empty
    // path from the chooser means cancelled.
    ChooseFile = [](QWidget *Owner) {
        return QFileDialog::getOpenFileName(
            Owner, u"Файл оповещения"_qs, QString(),
            u"Все файлы (*.*);;Текстовые файлы с разделителем (*.csv);;Текстовые файлы выровненные пробелами (*.txt);;"
            u"Файлы dBASE (*.dbf);;Файлы Microsoft Excel (*.xls);;Файлы Microsoft Word (*.doc)"_qs);
    };
    OpenFile = [](const QString &Path) { QDesktopServices::openUrl(QUrl::fromLocalFile(Path)); };
    ShowFileDialog = [](TfrmNotificationFile *D) { return D->exec() == QDialog::Accepted; };
    // Handlers such as AddFile and ShowCurrent report failures by throwing, and Qt does not
    // support exceptions leaving a slot, so each action is run through GuardedCall.
    connect(btAddFile, &QToolButton::clicked, this, [this] { GuardedCall([this] { AddFile(); }); });
    connect(btNewFile, &QToolButton::clicked, this, [this] { GuardedCall([this] { NewFile(); }); });
    connect(btEditFile, &QToolButton::clicked, this, [this] { GuardedCall([this] { EditCurrent(); }); });
    connect(btDeleteFile, &QToolButton::clicked, this, [this] { GuardedCall([this] { DeleteSelected(); }); });
    connect(btView, &QToolButton::clicked, this, [this] { GuardedCall([this] { ViewCurrent(); }); });
    connect(btShowFile, &QToolButton::clicked, this, [this] { GuardedCall([this] { ShowCurrent(); }); });
    // A double click edits where editing is allowed and only shows the record otherwise.
    connect(lvFiles, &QTreeWidget::itemDoubleClicked, this,
            [this] { GuardedCall([this] { FReadOnly ? ViewCurrent() : EditCurrent(); }); });
    connect(lvFiles, &QTreeWidget::currentItemChanged, this, [this] { UpdateShowFile(); });
}

// Starts over from the database. Pending, deleted and updated files are held in memory until Save,
// so calling this drops whatever was not saved. An id of 0 or less is a notification not stored
// yet and has no files to read.
void TNotificationFilesPage::Load(TbuDBConnection *C, qint64 ANotificationId)
{
    FConnection = C;
    FPending.clear();
    FDeleted.clear();
    FUpdated.clear();
    FStored = ANotificationId > 0 ? TNotificationFilesRoutines::List(C, ANotificationId) : QList<TNotificationFileRow>();
    Fill();
}

// Rebuilds the list from the in-memory state: stored files without the deleted ones, edited ones
// in their new form, then pending ones. All items are replaced, so item pointers taken earlier are
// dead, and the first row becomes current; callers that want another row set it afterwards.
void TNotificationFilesPage::Fill()
{
    lvFiles->clear();
    // Pending is the place in FPending, or -1 for a stored row. The key kept in the item is -1
    // minus that place, so place 0 gives -1 and place 2 gives -3. These cannot clash with stored
    // ids, which are positive, and the same formula turns the key back into the place.
    auto add = [this](const TNotificationFileRow &R, int Pending) {
        auto *i = new QTreeWidgetItem(lvFiles);
        i->setText(0, R.Name);
        i->setText(1, R.Source == 0 ? u"Отчетная форма"_qs : u"Файл на диске"_qs);
        i->setText(2, R.Generated ? u"да"_qs : u"нет"_qs);
        i->setText(3, QString::fromUtf16(AutoGenerateName(R.AutoGenerate)));
        // Shows the name of the common archive when there is one, a plain yes when the file is
        // zipped without it, and nothing when it is not zipped.
        i->setText(4, R.NeedToZip ? (R.ZipCommonName.isEmpty() ? u"да"_qs : R.ZipCommonName) : QString());
        // Stored rows carry their id, chosen ones their place in the pending list (negative).
        i->setData(0, Qt::UserRole, Pending >= 0 ? QVariant(qint64(-1 - Pending)) : QVariant(R.Id));
    };
    for (const TNotificationFileRow &r : FStored)
        if (!FDeleted.contains(r.Id))
            add(FUpdated.contains(r.Id) ? FUpdated[r.Id].Row : r, -1);
    for (int k = 0; k < FPending.size(); ++k)
        add(FPending[k].Row, k);
    if (lvFiles->topLevelItemCount() > 0)
        lvFiles->setCurrentItem(lvFiles->topLevelItem(0));
    // Counting rows is enough, because a non-empty list has just been given a current row. Viewing
    // stays possible in read-only mode, so it ignores that flag.
    btDeleteFile->setEnabled(!FReadOnly && lvFiles->topLevelItemCount() > 0);
    btEditFile->setEnabled(!FReadOnly && lvFiles->topLevelItemCount() > 0);
    btView->setEnabled(lvFiles->topLevelItemCount() > 0);
    UpdateShowFile();
}

void TNotificationFilesPage::UpdateShowFile()
{
    // Only a generated file has a content to look at.
    QTreeWidgetItem *i = lvFiles->currentItem();
    // No current item, or a key that is not found, gives an empty row; its empty name then
    // disables the button.
    const TNotificationFileRow r = i ? RowOf(i->data(0, Qt::UserRole).toLongLong()) : TNotificationFileRow{};
    btShowFile->setEnabled(i && !r.Name.isEmpty() && r.Generated);
}

// Only the two adding buttons are set here; Fill sets the ones that also depend on the rows. As a
// side effect the first row becomes current again.
void TNotificationFilesPage::SetReadOnly(bool AReadOnly)
{
    FReadOnly = AReadOnly;
    btAddFile->setEnabled(!AReadOnly);
    btNewFile->setEnabled(!AReadOnly);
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
    // The dialog only returns a path, so the file may have gone or be unreadable by now. Throwing
    // here leaves the pending list unchanged.
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(u"Не удалось открыть файл %1: %2"_qs.arg(QFileInfo(path).fileName(), f.errorString()));
    TPending p;
    p.Row.Name = TNotificationFilesRoutines::SafeFileName(QFileInfo(path).fileName());
    // 1 marks a file from disk and 0 a report form, as Fill displays them.
    p.Row.Source = 1;
    p.Row.Generated = true; // opened now: it goes with the letter
    // The whole content is taken now and kept in memory until Save, so later changes to the file
    // on disk do not matter.
    p.Data = f.readAll();
    FPending << p;
    Fill();
    // Pending files come last in Fill, so the newest is the last row.
    lvFiles->setCurrentItem(lvFiles->topLevelItem(lvFiles->topLevelItemCount() - 1));
}

// Resolves an item's key to the row as the user should see it. A negative key leads into FPending,
// a positive one first to its unsaved edit and only then to the stored row; an unknown key gives
// an empty row. The pending place is not range-checked, so pass only keys taken from the list as
// it stands.
TNotificationFileRow TNotificationFilesPage::RowOf(qint64 AKey) const
{
    if (AKey < 0)
        return FPending[int(-1 - AKey)].Row;
    if (FUpdated.contains(AKey))
        return FUpdated[AKey].Row;
    for (const TNotificationFileRow &r : FStored)
        if (r.Id == AKey)
            return r;
    return {};
}

// The dialog starts from an empty row, and what it returns joins the pending files with its
// content. Nothing reaches the database before Save.
void TNotificationFilesPage::NewFile()
{
    if (FReadOnly || !ShowFileDialog)
        return;
    TfrmNotificationFile d(this, PrivateDir(), FNotification);
    d.OpenFile = OpenFile;
    d.Load(TNotificationFileRow{});
    if (!ShowFileDialog(&d) || d.Result.Name.isEmpty())
        return; // cancelled, or confirmed with nothing chosen: no row
    FPending << TPending{d.Result, d.Content};
    Fill();
    lvFiles->setCurrentItem(lvFiles->topLevelItem(lvFiles->topLevelItemCount() - 1));
}

// Edits the current file in memory. A pending file is changed in place, a stored one gets an entry
// in FUpdated, and confirming with an empty name removes the attachment.
void TNotificationFilesPage::EditCurrent()
{
    QTreeWidgetItem *i = lvFiles->currentItem();
    if (FReadOnly || !i || !ShowFileDialog)
        return;
    const qint64 key = i->data(0, Qt::UserRole).toLongLong();
    // Fill destroys the items, so the position is remembered to find the row again afterwards.
    const int row = lvFiles->indexOfTopLevelItem(i);
    TfrmNotificationFile d(this, PrivateDir(), FNotification);
    d.OpenFile = OpenFile;
    TNotificationFileRow current = RowOf(key);
    if (key < 0)
        current.Id = 0; // not stored yet: edited as a new one
    d.Load(current);
    if (!ShowFileDialog(&d))
        return;
    if (d.Result.Name.isEmpty()) {
        // Confirmed without a report or a file: the attachment goes.
        if (key < 0)
            FPending.removeAt(int(-1 - key));
        else
            FDeleted << key;
    } else if (key < 0) {
        // The bytes are replaced only if the dialog changed them. Editing just the name or the
        // archive options keeps the content read earlier.
        TPending &p = FPending[int(-1 - key)];
        if (d.ContentChanged)
            p.Data = d.Content;
        p.Row = d.Result;
        p.Row.Id = 0;
    } else {
        // Starts from an earlier unsaved edit, if there is one. Replacing the content first and
        // then only renaming the file must not lose the new content, so ContentChanged and Data
        // are carried over and set again only on another change.
        TUpdated u = FUpdated.value(key);
        u.Row = d.Result;
        u.Row.Id = key;
        if (d.ContentChanged) {
            u.ContentChanged = true;
            u.Data = d.Content;
        }
        FUpdated[key] = u;
    }
    Fill();
    // After a removal the next file moves into this position. If the last row went, say position 2
    // of three, only two remain and the current row stays the first, set by Fill.
    if (row >= 0 && row < lvFiles->topLevelItemCount())
        lvFiles->setCurrentItem(lvFiles->topLevelItem(row));
}

// Removes pending files at once and only marks stored ones, which Save deletes. If nothing is
// selected, the current row is taken.
void TNotificationFilesPage::DeleteSelected()
{
    if (FReadOnly)
        return;
    QList<qint64> keys;
    for (QTreeWidgetItem *i : lvFiles->selectedItems())
        keys << i->data(0, Qt::UserRole).toLongLong();
    if (keys.isEmpty() && lvFiles->currentItem())
        keys << lvFiles->currentItem()->data(0, Qt::UserRole).toLongLong();
    if (keys.isEmpty() || !ConfirmDeleteName(this, u"выделенные записи"_qs))
        return;
    // Chosen ones by their places, from the last, so the others keep theirs.
    std::sort(keys.begin(), keys.end());
    for (qint64 key : std::as_const(keys)) {
        if (key < 0) {
            FPending.removeAt(int(-1 - key));
        } else {
            // An earlier edit of the file is dropped along with it, so Save has no update for this
            // row.
            FDeleted << key;
            FUpdated.remove(key);
        }
    }
    Fill();
    InformationDlg(this, DeletedRowsText(int(keys.size())), {bvx_mbOK});
}

QString TNotificationFilesPage::PrivateDir()
{
    // Made on first use, readable by this user only, gone with the card.
    if (!FDir) {
        FDir = std::make_unique<QTemporaryDir>();
        if (!FDir->isValid())
            throw Exception(u"Не удалось создать временную папку для файла"_qs);
        // On a directory the execute permission is what allows entering it, so the owner needs it
        // to reach the files inside.
        QFile::setPermissions(FDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return FDir->path();
}

void TNotificationFilesPage::ViewCurrent()
{
    // The order here must match the values built below, since fields and values are paired by
    // position. The flags after the caption mark a key and then a date and time.
    static const QList<TListRecordField> fields{
        {u"notification_file_id"_qs, u"Код"_qs, true},
        {u"file_name"_qs, u"Имя файла"_qs},
        {u"file_source"_qs, u"Источник"_qs},
        {u"is_generated"_qs, u"Форма сгенерирована"_qs},
        {u"file_format"_qs, u"Формат файла (xls, pdf, ...)"_qs},
        {u"report_id"_qs, u"Форма файла (ид.)"_qs},
        {u"auto_generate_options"_qs, u"Авто генерация"_qs},
        {u"need_to_zip"_qs, u"Нужно архивировать"_qs},
        {u"zip_common_name"_qs, u"Имя общего файла архива для многих файлов"_qs},
        {u"create_dt"_qs, u"Создано"_qs, false, true},
        {u"owner_name"_qs, u"Создал"_qs},
        {u"changed"_qs, u"Изменено"_qs, false, true},
        {u"changer_name"_qs, u"Изменил"_qs},
    };
    QList<QVariantList> rows;
    for (int k = 0; k < lvFiles->topLevelItemCount(); ++k) {
        const qint64 key = lvFiles->topLevelItem(k)->data(0, Qt::UserRole).toLongLong();
        const TNotificationFileRow r = RowOf(key);
        // A pending file has no id yet; its negative key is internal, so an empty value is shown
        // instead.
        rows << QVariantList{key > 0 ? QVariant(key) : QVariant(),
                             r.Name,
                             r.Source == 0 ? u"Отчетная форма"_qs : u"Файл на диске"_qs,
                             YesNo(r.Generated),
                             r.FileFormat,
                             r.ReportId ? QString::number(r.ReportId) : QString(),
                             QString::fromUtf16(AutoGenerateName(r.AutoGenerate)),
                             YesNo(r.NeedToZip),
                             r.ZipCommonName,
                             r.Created.isValid() ? QVariant(r.Created) : QVariant(),
                             r.OwnerName,
                             r.Changed.isValid() ? QVariant(r.Changed) : QVariant(),
                             r.ChangerName};
    }
    ShowListRecord(this, lvFiles, u"notification_files"_qs, fields, rows);
}

// Opens the file's content from a copy in the private folder. The type and the generated flag are
// checked before anything is written, so a refused file never reaches the disk.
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
    if (!RowOf(key).Generated) {
        InformationDlg(this, u"Файл не сгенерирован: %1"_qs.arg(name), {bvx_mbOK});
        return;
    }
    QString path;
    // The database does not have the current content of a pending file, nor of a stored one whose
    // content was replaced but not saved. Those are written from memory; all others are exported
    // from the database.
    const bool inMemory = key < 0 || (FUpdated.contains(key) && FUpdated[key].ContentChanged);
    if (inMemory) {
        path = QDir(PrivateDir()).filePath(name);
        // The file object lives only in this block, so it is closed and its buffer flushed before
        // OpenFile hands the path to another program. Truncating matters when the same name was
        // opened before with longer content.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(f.errorString());
        f.write(key < 0 ? FPending[int(-1 - key)].Data : FUpdated[key].Data);
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        path = TNotificationFilesRoutines::ExportContent(FConnection, key, PrivateDir(), name);
    }
    if (OpenFile)
        OpenFile(path);
}

// Writes the in-memory changes and relies on the caller for the transaction. With AOwn false only
// the pending files are added, because the deletions and updates belong to the notification the
// page was loaded from. The lists are not emptied here: a second Save without a Load in between
// would add the pending files again.
void TNotificationFilesPage::Save(TbuDBConnection *C, qint64 ANotificationId, bool AOwn)
{
    if (AOwn) {
        TNotificationFilesRoutines::Delete(C, FDeleted);
        for (const TUpdated &u : FUpdated)
            TNotificationFilesRoutines::Update(C, u.Row, u.ContentChanged, u.Data);
    }
    for (const TPending &p : FPending)
        TNotificationFilesRoutines::Add(C, ANotificationId, p.Row, p.Data);
}

// Gives the pending files to several notifications at once. Deletions and updates are left out,
// since they refer to the files of one notification.
void TNotificationFilesPage::SaveTo(TbuDBConnection *C, const QList<qint64> &ANotificationIds)
{
    for (const TPending &p : FPending)
        TNotificationFilesRoutines::Add(C, ANotificationIds, p.Row, p.Data);
}

// ---------------------------------------------------------------- history

TNotificationHistoryPage::TNotificationHistoryPage(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"frameNotificationsHistory"_qs);
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btRefresh = Button(this, "btRefresh", u"Обновить"_qs, u"Обновить список"_qs);
    btCheckResult = Button(this, "btCheckResult", u"Обновить состояние"_qs, u"Обновить состояние текущего оповещения"_qs);
    btNew = Button(this, "btNew", u"Добавить"_qs, u"Добавить запись истории вручную"_qs);
    btEdit = Button(this, "btEdit", u"Изменить"_qs, u"Изменить запись истории"_qs);
    btView = Button(this, "btView", u"Просмотр"_qs, u"Значение записи"_qs);
    btDelete = Button(this, "btDelete", u"Удалить"_qs, u"Удалить выделенные записи"_qs);
    for (QToolButton *b : {btNew, btEdit, btView, btDelete, btRefresh})
        bar->addWidget(b);
    bar->addSpacing(12);
    bar->addWidget(btCheckResult);
    bar->addStretch();
    v->addLayout(bar);
    lvHistory = new QTreeWidget(this);
    lvHistory->setObjectName(u"lvHistory"_qs);
    lvHistory->setRootIsDecorated(false);
    lvHistory->setHeaderLabels({u"Дата/время"_qs, u"Состояние"_qs, u"Результат"_qs, u"Номер / адрес"_qs,
                                u"Ошибка"_qs, u"Текст оповещения"_qs});
    lvHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->addWidget(lvHistory, 1);
    // The connection is read when the function is called, not now, so it is the one set by the
    // latest Load.
    EditRow = [this](QWidget *Owner, TNotificationHistoryRow &Row) { return EditHistoryRow(Owner, FConnection, Row); };
    connect(btNew, &QToolButton::clicked, this, [this] { GuardedCall([this] { NewRow(); }); });
    connect(btEdit, &QToolButton::clicked, this, [this] { GuardedCall([this] { EditCurrent(); }); });
    connect(btView, &QToolButton::clicked, this, [this] { GuardedCall([this] { ViewCurrent(); }); });
    connect(btDelete, &QToolButton::clicked, this, [this] { GuardedCall([this] { DeleteSelected(); }); });
    connect(lvHistory, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { ViewCurrent(); }); });
    // Both signals are needed: deleting depends on the selection, the other actions on the current
    // row, and either can change without the other.
    connect(lvHistory, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(btRefresh, &QToolButton::clicked, this,
            [this] { GuardedCall([this] { Load(FConnection, FNotificationId); }); });
    connect(btCheckResult, &QToolButton::clicked, this, [this] { GuardedCall([this] { CheckResult(); }); });
    connect(lvHistory, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
}

// Reads the list again and remembers the connection and the id, which the refresh button and the
// handlers reuse. Without a connection or a stored notification the page is simply empty.
void TNotificationHistoryPage::Load(TbuDBConnection *C, qint64 ANotificationId)
{
    FConnection = C;
    FNotificationId = ANotificationId;
    // The list goes first: clearing it reports the old current row, which must still be there.
    lvHistory->clear();
    FRows = C && ANotificationId > 0 ? TNotificationHistoryRoutines::List(C, ANotificationId)
                                     : QList<TNotificationHistoryRow>();
    for (int k = 0; k < FRows.size(); ++k) {
        const TNotificationHistoryRow &r = FRows[k];
        auto *i = new QTreeWidgetItem(lvHistory);
        i->setText(0, r.Date.toString(u"dd.MM.yyyy hh:mm:ss"_qs));
        // Falls back to the state's code when it has no name.
        i->setText(1, r.StateName.isEmpty() ? r.State : r.StateName);
        i->setText(2, r.Result);
        i->setText(3, r.Number);
        i->setText(4, r.Error);
        // Runs of spaces and line breaks are folded so that a long message fits one line;
        // ViewCurrent shows the full text.
        i->setText(5, r.Text.simplified());
        // The item carries the row's index in FRows, not its id, so the two must be rebuilt
        // together, as they are here.
        i->setData(0, Qt::UserRole, k);
    }
    // The last row in the order List returned becomes current.
    if (lvHistory->topLevelItemCount() > 0)
        lvHistory->setCurrentItem(lvHistory->topLevelItem(lvHistory->topLevelItemCount() - 1));
    for (int c = 0; c < 5; ++c)
        lvHistory->resizeColumnToContents(c);
    UpdateActions();
}

// The pointer leads into FRows and is good only until the next Load replaces the rows; copy the
// row before anything that may reload. Null means there is no current item or its index is out of
// range.
const TNotificationHistoryRow *TNotificationHistoryPage::Current() const
{
    QTreeWidgetItem *i = lvHistory->currentItem();
    const int k = i ? i->data(0, Qt::UserRole).toInt() : -1;
    return k >= 0 && k < FRows.size() ? &FRows[k] : nullptr;
}

// Sets every action that depends on the state of the page. A missing current row disables
// checking, editing and viewing, and adding needs a stored notification to attach the record to.
void TNotificationHistoryPage::UpdateActions()
{
    const TNotificationHistoryRow *r = Current();
    btCheckResult->setEnabled(r && TNotificationHistoryRoutines::CanCheckResult(r->State));
    btNew->setEnabled(FConnection && FNotificationId > 0 && Permit("notifications_history", avNew));
    btEdit->setEnabled(r && Permit("notifications_history", avEdit));
    btView->setEnabled(r != nullptr);
    btDelete->setEnabled(!lvHistory->selectedItems().isEmpty() && Permit("notifications_history", avDelete));
}

void TNotificationHistoryPage::NewRow()
{
    // The button's state carries both the right and the need for a stored notification, so testing
    // it also covers calls that do not come from a click. Qt reports a button as disabled when a
    // parent widget is disabled too.
    if (!btNew->isEnabled() || !EditRow)
        return;
    TNotificationHistoryRow row;
    // A record added by hand starts as sent at the current time; the form lets the user change
    // both. The manual flag has no editor there, so it stays set.
    row.Date = QDateTime::currentDateTime();
    row.State = u"Sent"_qs;
    row.Manual = true;
    if (!EditRow(this, row))
        return;
    RunOwnUnit(FConnection, [&] { TNotificationHistoryRoutines::AddManual(FConnection, FNotificationId, row); });
    Load(FConnection, FNotificationId);
}

void TNotificationHistoryPage::EditCurrent()
{
    const TNotificationHistoryRow *r = Current();
    if (!r || !btEdit->isEnabled() || !EditRow)
        return;
    // A copy is edited, so a cancelled or failed change leaves the list showing what is stored.
    TNotificationHistoryRow row = *r;
    if (!EditRow(this, row))
        return;
    RunOwnUnit(FConnection, [&] { TNotificationHistoryRoutines::Update(FConnection, row); });
    Load(FConnection, FNotificationId);
}

void TNotificationHistoryPage::ViewCurrent()
{
    static const QList<TListRecordField> fields{
        {u"notification_history_id"_qs, u"Код"_qs, true},
        {u"notification_date"_qs, u"Дата/время изменения оповещения"_qs, false, true},
        {u"$state"_qs, u"Состояние"_qs},
        {u"$notify_result"_qs, u"Результат"_qs},
        {u"notify_number"_qs, u"Номер / адрес"_qs},
        {u"notify_error"_qs, u"Ошибка"_qs},
        {u"notification_text"_qs, u"Текст оповещения"_qs},
        {u"description"_qs, u"Описание действия"_qs},
        {u"is_manual"_qs, u"Добавлено вручную"_qs},
        {u"is_protected"_qs, u"Защищено"_qs},
    };
    QList<QVariantList> rows;
    for (int k = 0; k < lvHistory->topLevelItemCount(); ++k) {
        // Goes through the item's index rather than assuming that the list and FRows agree, while
        // the result keeps the list's order that ShowListRecord needs.
        const TNotificationHistoryRow &r = FRows[lvHistory->topLevelItem(k)->data(0, Qt::UserRole).toInt()];
        rows << QVariantList{r.Id,
                             r.Date,
                             r.StateName.isEmpty() ? r.State : r.StateName,
                             r.Result,
                             r.Number,
                             r.Error,
                             r.Text,
                             r.Description,
                             YesNo(r.Manual),
                             YesNo(r.Protected)};
    }
    ShowListRecord(this, lvHistory, u"notifications_history"_qs, fields, rows);
}

void TNotificationHistoryPage::DeleteSelected()
{
    QList<qint64> ids;
    // The ids are collected first, because Load later destroys the items and replaces FRows.
    for (QTreeWidgetItem *i : lvHistory->selectedItems())
        ids << FRows[i->data(0, Qt::UserRole).toInt()].Id;
    if (ids.isEmpty() || !btDelete->isEnabled() || !ConfirmDeleteName(this, u"выделенные записи"_qs))
        return;
    // The message and the reload come only after the work succeeded; an exception from it skips
    // both.
    RunOwnUnit(FConnection, [&] { TNotificationHistoryRoutines::Delete(FConnection, ids); });
    Load(FConnection, FNotificationId);
    InformationDlg(this, DeletedRowsText(int(ids.size())), {bvx_mbOK});
}

void TNotificationHistoryPage::CheckResult()
{
    QTreeWidgetItem *i = lvHistory->currentItem();
    if (!i || !btCheckResult->isEnabled())
        return;
    // The id is copied out before the work, since the reload ends the life of both the item and
    // its row.
    const qint64 id = FRows[i->data(0, Qt::UserRole).toInt()].Id;
    RunOwnUnit(FConnection, [&] { TNotificationHistoryRoutines::CheckResult(FConnection, id); });
    Load(FConnection, FNotificationId);
}

// ---------------------------------------------------------------- subscriptions

TNotificationSubscriptionPage::TNotificationSubscriptionPage(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"frameClientGroups"_qs);
    auto *v = new QVBoxLayout(this);
    tvGroups = new QTreeWidget(this);
    tvGroups->setObjectName(u"tvGroups"_qs);
    tvGroups->setHeaderLabels({u"Группа клиентов"_qs});
    v->addWidget(tvGroups, 1);
}

// Builds the tree of all groups and ticks the subscribed ones. It takes three passes: create the
// items, link each to its parent, then put the remaining ones at the top. Linking has to wait
// because a child may come before its parent in the list.
void TNotificationSubscriptionPage::Load(TbuDBConnection *C, qint64 ANotificationId, bool AReadOnly)
{
    tvGroups->clear();
    const QList<TClientGroupItem> groups = TNotificationSubscriptionRoutines::Groups(C);
    QList<qint64> checked;
    if (ANotificationId > 0)
        for (const TClientGroupItem &g : TNotificationSubscriptionRoutines::Subscribed(C, ANotificationId))
            checked << g.Id;
    QHash<qint64, QTreeWidgetItem *> items;
    for (const TClientGroupItem &g : groups) {
        auto *i = new QTreeWidgetItem;
        i->setText(0, g.Name);
        i->setData(0, Qt::UserRole, g.Id);
        // Without the flag the box is still drawn, as a check state is set, but the user cannot
        // change it.
        i->setFlags(AReadOnly ? i->flags() & ~Qt::ItemIsUserCheckable : i->flags() | Qt::ItemIsUserCheckable);
        i->setCheckState(0, checked.contains(g.Id) ? Qt::Checked : Qt::Unchecked);
        items.insert(g.Id, i);
    }
    // A group whose parent is not among them (or that would make a loop) stays at the top.
    for (const TClientGroupItem &g : groups) {
        QTreeWidgetItem *parent = g.ParentId ? items.value(g.ParentId) : nullptr;
        // Climbs from the intended parent to its top and gives the parent up if the group itself
        // is met on the way. If group 1 names 2 as parent and 2 names 1, then 1 goes under 2, and
        // for 2 the climb runs from 1 to 2 and stops, leaving 2 at the top. The links made so far
        // never form a loop, so the climb ends.
        for (QTreeWidgetItem *up = parent; up; up = up->parent())
            if (up == items.value(g.Id)) {
                parent = nullptr;
                break;
            }
        if (parent)
            parent->addChild(items.value(g.Id));
    }
    // Only parentless items are added; the rest come in with their parents and must not be added
    // twice.
    for (const TClientGroupItem &g : groups)
        if (!items.value(g.Id)->parent())
            tvGroups->addTopLevelItem(items.value(g.Id));
    tvGroups->expandAll();
}

// Visits every level of the tree, so a ticked child counts whether or not its parent is ticked.
QList<qint64> TNotificationSubscriptionPage::CheckedGroupIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItemIterator it(tvGroups); *it; ++it)
        if ((*it)->checkState(0) == Qt::Checked)
            ids << (*it)->data(0, Qt::UserRole).toLongLong();
    return ids;
}

// Works in read-only mode too, as the item flag only stops the user. An id that is not in the tree
// changes nothing.
void TNotificationSubscriptionPage::SetChecked(qint64 AGroupId, bool AChecked)
{
    for (QTreeWidgetItemIterator it(tvGroups); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == AGroupId)
            (*it)->setCheckState(0, AChecked ? Qt::Checked : Qt::Unchecked);
}

// Passes the complete set of ticked groups, not the differences since Load. It opens no
// transaction; that is left to the caller.
void TNotificationSubscriptionPage::Save(TbuDBConnection *C, qint64 ANotificationId) const
{
    TNotificationSubscriptionRoutines::Save(C, ANotificationId, CheckedGroupIds());
}

// ---------------------------------------------------------------- subscribers list

TframeNotificationsClientGroups::TframeNotificationsClientGroups(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"frameNotificationsClientGroups"_qs);
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btNew = Button(this, "btNew", u"Добавить"_qs, u"Подписать группу клиентов на оповещение"_qs);
    btEdit = Button(this, "btEdit", u"Изменить"_qs, u"Подписать другую группу вместо текущей"_qs);
    btView = Button(this, "btView", u"Просмотр"_qs, u"Значение записи"_qs);
    btDelete = Button(this, "btDelete", u"Удалить"_qs, u"Удалить выделенные записи"_qs);
    btRefresh = Button(this, "btRefresh", u"Обновить"_qs, u"Обновить список"_qs);
    for (QToolButton *b : {btNew, btEdit, btView, btDelete, btRefresh})
        bar->addWidget(b);
    bar->addStretch();
    v->addLayout(bar);
    lvGroups = new QTreeWidget(this);
    lvGroups->setObjectName(u"lvGroups"_qs);
    lvGroups->setRootIsDecorated(false);
    lvGroups->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvGroups->setHeaderLabels({u"Группа клиентов"_qs});
    v->addWidget(lvGroups, 1);
    // The chooser is replaceable like the hooks of the files page, and gets the groups to offer
    // and the current one.
    ChooseGroup = ChooseClientGroup;
    connect(btNew, &QToolButton::clicked, this, [this] { GuardedCall([this] { NewRow(); }); });
    connect(btEdit, &QToolButton::clicked, this, [this] { GuardedCall([this] { EditCurrent(); }); });
    connect(btView, &QToolButton::clicked, this, [this] { GuardedCall([this] { ViewCurrent(); }); });
    connect(btDelete, &QToolButton::clicked, this, [this] { GuardedCall([this] { DeleteSelected(); }); });
    connect(btRefresh, &QToolButton::clicked, this,
            [this] { GuardedCall([this] { Load(FConnection, FNotificationId); }); });
    connect(lvGroups, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { ViewCurrent(); }); });
    connect(lvGroups, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(lvGroups, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
}

// Lists only the subscribed groups, with the group's id as the item's key. The connection and the
// notification are remembered for refreshing and for the changes, each of which is stored at once.
void TframeNotificationsClientGroups::Load(TbuDBConnection *C, qint64 ANotificationId)
{
    FConnection = C;
    FNotificationId = ANotificationId;
    lvGroups->clear();
    if (C && ANotificationId > 0)
        for (const TClientGroupItem &g : TNotificationSubscriptionRoutines::Subscribed(C, ANotificationId)) {
            auto *i = new QTreeWidgetItem(lvGroups);
            i->setText(0, g.Name);
            i->setData(0, Qt::UserRole, g.Id);
        }
    if (lvGroups->topLevelItemCount() > 0)
        lvGroups->setCurrentItem(lvGroups->topLevelItem(0));
    UpdateActions();
}

void TframeNotificationsClientGroups::UpdateActions()
{
    const bool current = lvGroups->currentItem() != nullptr;
    btNew->setEnabled(FConnection && FNotificationId > 0 && Permit("notifications_client_groups", avNew));
    // At most one selected row rather than exactly one, since a row can be current while nothing
    // is selected.
    btEdit->setEnabled(current && lvGroups->selectedItems().size() <= 1 && Permit("notifications_client_groups", avEdit));
    btView->setEnabled(current);
    btDelete->setEnabled(!lvGroups->selectedItems().isEmpty() && Permit("notifications_client_groups", avDelete));
    btRefresh->setEnabled(FConnection != nullptr);
}

void TframeNotificationsClientGroups::NewRow()
{
    if (!btNew->isEnabled() || !ChooseGroup)
        return;
    QList<qint64> have;
    for (int k = 0; k < lvGroups->topLevelItemCount(); ++k)
        have << lvGroups->topLevelItem(k)->data(0, Qt::UserRole).toLongLong();
    // Only groups not subscribed yet are offered, so the user cannot pick one that is already
    // there.
    QList<TClientGroupItem> free;
    for (const TClientGroupItem &g : TNotificationSubscriptionRoutines::Groups(FConnection))
        if (!have.contains(g.Id))
            free << g;
    const qint64 group = ChooseGroup(this, free, 0);
    if (group <= 0)
        return;
    RunOwnUnit(FConnection, [&] { TNotificationSubscriptionRoutines::Add(FConnection, FNotificationId, group); });
    Load(FConnection, FNotificationId);
    // The reload made the first row current; this moves to the group just added, wherever it
    // landed in the order.
    for (int k = 0; k < lvGroups->topLevelItemCount(); ++k)
        if (lvGroups->topLevelItem(k)->data(0, Qt::UserRole).toLongLong() == group)
            lvGroups->setCurrentItem(lvGroups->topLevelItem(k));
}

void TframeNotificationsClientGroups::EditCurrent()
{
    QTreeWidgetItem *cur = lvGroups->currentItem();
    if (!cur || !btEdit->isEnabled() || !ChooseGroup)
        return;
    const qint64 old = cur->data(0, Qt::UserRole).toLongLong();
    // The current group and those not subscribed yet.
    QList<qint64> others;
    // Collects the other subscribed groups so they can be left out. With 3 and 5 subscribed, 5
    // current and 3, 5 and 7 existing, the choice is 5 or 7.
    for (int k = 0; k < lvGroups->topLevelItemCount(); ++k)
        if (const qint64 g = lvGroups->topLevelItem(k)->data(0, Qt::UserRole).toLongLong(); g != old)
            others << g;
    QList<TClientGroupItem> offered;
    for (const TClientGroupItem &g : TNotificationSubscriptionRoutines::Groups(FConnection))
        if (!others.contains(g.Id))
            offered << g;
    const qint64 group = ChooseGroup(this, offered, old);
    // Choosing the same group again is not a change, so nothing is written.
    if (group <= 0 || group == old)
        return;
    // Replacing runs as one unit, so a failure cannot leave the notification without the old group
    // and without the new one.
    RunOwnUnit(FConnection,
               [&] { TNotificationSubscriptionRoutines::Replace(FConnection, FNotificationId, old, group); });
    Load(FConnection, FNotificationId);
    for (int k = 0; k < lvGroups->topLevelItemCount(); ++k)
        if (lvGroups->topLevelItem(k)->data(0, Qt::UserRole).toLongLong() == group)
            lvGroups->setCurrentItem(lvGroups->topLevelItem(k));
}

// Both ids are keys and therefore hidden in the viewer, which leaves the group's name to be seen.
void TframeNotificationsClientGroups::ViewCurrent()
{
    static const QList<TListRecordField> fields{
        {u"notification_id"_qs, u"Оповещение"_qs, true},
        {u"client_group_id"_qs, u"Код группы"_qs, true},
        {u"$client_group_name"_qs, u"Группа клиентов"_qs},
    };
    QList<QVariantList> rows;
    for (int k = 0; k < lvGroups->topLevelItemCount(); ++k)
        rows << QVariantList{FNotificationId, lvGroups->topLevelItem(k)->data(0, Qt::UserRole), lvGroups->topLevelItem(k)->text(0)};
    ShowListRecord(this, lvGroups, u"notifications_client_groups"_qs, fields, rows);
}

void TframeNotificationsClientGroups::DeleteSelected()
{
    QList<qint64> ids;
    for (QTreeWidgetItem *i : lvGroups->selectedItems())
        ids << i->data(0, Qt::UserRole).toLongLong();
    if (ids.isEmpty() || !btDelete->isEnabled() || !ConfirmDeleteName(this, u"выделенные записи"_qs))
        return;
    RunOwnUnit(FConnection, [&] { TNotificationSubscriptionRoutines::Remove(FConnection, FNotificationId, ids); });
    Load(FConnection, FNotificationId);
    InformationDlg(this, DeletedRowsText(int(ids.size())), {bvx_mbOK});
}

// ---------------------------------------------------------------- groups of the periodic job

TframeNotificationClientGroups::TframeNotificationClientGroups(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"frameNotificationClientGroups"_qs);
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btNew = Button(this, "btNew", u"Добавить"_qs, u"Добавить группу клиентов"_qs);
    btNewAsCopy = Button(this, "btNewAsCopy", u"Копировать"_qs, u"Добавить копию текущей записи"_qs);
    btEdit = Button(this, "btEdit", u"Изменить"_qs, u"Изменить запись"_qs);
    btView = Button(this, "btView", u"Просмотр"_qs, u"Значение записи"_qs);
    btDelete = Button(this, "btDelete", u"Удалить"_qs, u"Удалить выделенные записи"_qs);
    btRefresh = Button(this, "btRefresh", u"Обновить"_qs, u"Обновить список"_qs);
    for (QToolButton *b : {btNew, btNewAsCopy, btEdit, btView, btDelete, btRefresh})
        bar->addWidget(b);
    bar->addStretch();
    v->addLayout(bar);
    lvGroups = new QTreeWidget(this);
    lvGroups->setObjectName(u"lvGroups"_qs);
    lvGroups->setRootIsDecorated(false);
    lvGroups->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvGroups->setHeaderLabels({u"Группа клиентов"_qs, u"Объект оповещения"_qs, u"Режим"_qs});
    v->addWidget(lvGroups, 1);
    // The form reads the groups through the connection of the latest Load, so that must have been
    // called before a row is edited.
    EditRow = [this](QWidget *Owner, TNotificationJobGroupRow &Row) { return EditJobGroupRow(Owner, FConnection, Row); };
    connect(btNew, &QToolButton::clicked, this, [this] { GuardedCall([this] { NewRow(false); }); });
    connect(btNewAsCopy, &QToolButton::clicked, this, [this] { GuardedCall([this] { NewRow(true); }); });
    connect(btEdit, &QToolButton::clicked, this, [this] { GuardedCall([this] { EditCurrent(); }); });
    connect(btView, &QToolButton::clicked, this, [this] { GuardedCall([this] { ViewCurrent(); }); });
    connect(btDelete, &QToolButton::clicked, this, [this] { GuardedCall([this] { DeleteSelected(); }); });
    connect(btRefresh, &QToolButton::clicked, this, [this] { GuardedCall([this] { Load(FConnection); }); });
    connect(lvGroups, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(lvGroups, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { EditCurrent(); }); });
    connect(lvGroups, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
}

// These rows do not belong to one notification, so a connection is all that is needed. Replacing
// FRows before clearing the list is fine here, because UpdateActions looks only at the selection
// and the current item, not at FRows.
void TframeNotificationClientGroups::Load(TbuDBConnection *C)
{
    FConnection = C;
    FRows = TNotificationJobGroupRoutines::List(C);
    lvGroups->clear();
    for (int k = 0; k < FRows.size(); ++k) {
        auto *i = new QTreeWidgetItem(lvGroups);
        i->setText(0, FRows[k].GroupName);
        i->setText(1, FRows[k].ObjectName);
        i->setText(2, FRows[k].InclModeName);
        i->setData(0, Qt::UserRole, k);
    }
    for (int c = 0; c < 2; ++c)
        lvGroups->resizeColumnToContents(c);
    if (lvGroups->topLevelItemCount() > 0)
        lvGroups->setCurrentItem(lvGroups->topLevelItem(0));
    UpdateActions();
}

// Gives indexes into FRows; they lose their meaning with the next Load.
QList<int> TframeNotificationClientGroups::SelectedIndexes() const
{
    QList<int> rows;
    for (QTreeWidgetItem *i : lvGroups->selectedItems())
        rows << i->data(0, Qt::UserRole).toInt();
    return rows;
}

void TframeNotificationClientGroups::UpdateActions()
{
    const int selected = int(lvGroups->selectedItems().size());
    const bool current = lvGroups->currentItem() != nullptr;
    btNew->setEnabled(FConnection && Permit("notification_client_groups", avNew));
    // Copying needs the same right as adding, plus a row to copy from.
    btNewAsCopy->setEnabled(current && btNew->isEnabled());
    // One row is edited at a time; many may go at once.
    btEdit->setEnabled(current && selected <= 1 && Permit("notification_client_groups", avEdit));
    btView->setEnabled(current);
    btDelete->setEnabled(selected > 0 && Permit("notification_client_groups", avDelete));
}

// Adds a row from an empty one or from the current one; both end in the same form and save. The
// button tested is the one for the mode asked for.
void TframeNotificationClientGroups::NewRow(bool AsCopy)
{
    QTreeWidgetItem *cur = lvGroups->currentItem();
    if (!EditRow || !(AsCopy ? btNewAsCopy : btNew)->isEnabled() || (AsCopy && !cur))
        return;
    TNotificationJobGroupRow row;
    if (AsCopy) {
        row = FRows[cur->data(0, Qt::UserRole).toInt()];
        // With no group preselected, the form insists on a choice, while the object and the mode
        // come from the copied row.
        row.GroupId = 0; // the key is not copied
    }
    if (!EditRow(this, row))
        return;
    // The two zeros stand where EditCurrent passes the old group and object: a new row has no
    // earlier key.
    RunOwnUnit(FConnection, [&] { TNotificationJobGroupRoutines::Save(FConnection, 0, 0, row); });
    Load(FConnection);
}

void TframeNotificationClientGroups::EditCurrent()
{
    QTreeWidgetItem *cur = lvGroups->currentItem();
    if (!cur || !EditRow || !btEdit->isEnabled())
        return;
    // The group and the object can both be changed in the form, so the old values are kept apart
    // to tell Save which stored row to replace.
    const TNotificationJobGroupRow old = FRows[cur->data(0, Qt::UserRole).toInt()];
    TNotificationJobGroupRow row = old;
    if (!EditRow(this, row))
        return;
    RunOwnUnit(FConnection, [&] { TNotificationJobGroupRoutines::Save(FConnection, old.GroupId, old.Object, row); });
    Load(FConnection);
}

void TframeNotificationClientGroups::ViewCurrent()
{
    static const QList<TListRecordField> fields{
        {u"client_group_id"_qs, u"Код группы"_qs, true},
        {u"$client_group_name"_qs, u"Группа клиентов"_qs},
        {u"notification_object"_qs, u"Объект"_qs, true},
        {u"$notification_object_name"_qs, u"Объект оповещения"_qs},
        {u"$incl_mode"_qs, u"Режим"_qs},
    };
    QList<QVariantList> rows;
    for (int k = 0; k < lvGroups->topLevelItemCount(); ++k) {
        // The object appears twice: its code as a hidden key and its name as the visible field.
        const TNotificationJobGroupRow &r = FRows[lvGroups->topLevelItem(k)->data(0, Qt::UserRole).toInt()];
        rows << QVariantList{r.GroupId, r.GroupName, r.Object, r.ObjectName, r.InclModeName};
    }
    ShowListRecord(this, lvGroups, u"notification_client_groups"_qs, fields, rows);
}

void TframeNotificationClientGroups::DeleteSelected()
{
    // Whole rows are copied, because a group id alone does not tell a row apart here, and because
    // FRows is replaced by the reload.
    QList<TNotificationJobGroupRow> rows;
    for (int k : SelectedIndexes())
        rows << FRows[k];
    if (rows.isEmpty() || !btDelete->isEnabled() || !ConfirmDeleteName(this, u"выделенные записи"_qs))
        return;
    RunOwnUnit(FConnection, [&] { TNotificationJobGroupRoutines::Delete(FConnection, rows); });
    Load(FConnection);
    InformationDlg(this, DeletedRowsText(int(rows.size())), {bvx_mbOK});
}

// Opens a window that does not block the caller and returns at once. It deletes itself when
// closed, so it must be on the heap and nobody should keep a pointer to it. Its page goes on using
// C for every action, so the connection has to outlive the window.
void ShowNotificationJobGroups(QWidget *AOwner, TbuDBConnection *C)
{
    auto *w = new QDialog(AOwner);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(u"Группы клиентов, по которым происходят оповещения при отправке по периодическому заданию"_qs);
    auto *v = new QVBoxLayout(w);
    auto *f = new TframeNotificationClientGroups(w);
    v->addWidget(f);
    w->resize(640, 420);
    f->Load(C);
    w->show();
}
