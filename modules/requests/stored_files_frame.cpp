// The shared screens of stored files (see the header).
#include "requests/stored_files_frame.h"

#include "base/global_config.h"
#include "base/in_words.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The order must match the header labels in the TframeFiles constructor and the strings Refresh
// puts in a row. The columns from colCreated on start hidden, and colName also carries the file's
// id as Qt::UserRole data.
enum TColumn { colName, colSize, colDate, colRemark, colCreated, colOwner, colChanged, colChanger, colCount };

QString DateText(const QDateTime &D)
{
    return D.isValid() ? D.toString(u"dd.MM.yyyy hh:mm:ss"_qs) : QString();
}

// The icon of the name's type as the desktop theme draws it; none for an unknown type.
QIcon TypeIcon(const QString &FileName)
{
    // Only the extension is looked at, so this works for a stored name that has no file on this
    // disk.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(FileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QIcon();
    QIcon icon = QIcon::fromTheme(type.iconName());
    return icon.isNull() ? QIcon::fromTheme(type.genericIconName()) : icon;
}

// The size is checked before the file is opened, so a refused file is never read into memory.
QByteArray ReadLocal(const QString &Path)
{
    CheckStoredFileSize(Path, QFileInfo(Path).size());
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(u"Не удалось открыть файл %1: %2"_qs.arg(Path, f.errorString()));
    return f.readAll();
}

// A QLabel has no click signal. The dialog installs itself as the event filter of these labels and
// acts on the mouse release in eventFilter.
QLabel *LinkLabel(const QString &Text, QWidget *Parent, const char *Name)
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->setStyleSheet(u"color: blue; text-decoration: underline;"_qs);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

} // namespace

// A single file is named without a number, so the question in acDeleteExecute speaks of the file
// and not of 1 file; other counts get the number and the matching ending.
QString StoredFilesCountText(int Count)
{
    if (Count == 1)
        return u"файл"_qs;
    return FormatPlural(u"%d файл%s"_qs, Count, u"ов"_qs, QString(), u"а"_qs);
}

// ---------------------------------------------------------------- the file dialog

TfrmEditFile::TfrmEditFile(QWidget *Parent, const TStoredFilesOwner &Owner, TMode Mode, const TStoredFile &File,
                           const TFileChangeEvent &OnChange)
    : QDialog(Parent), FOwner(Owner), FMode(Mode), FFile(Mode == fmInsert ? TStoredFile{} : File), FOnChange(OnChange)
{
    // In fmInsert the File argument is dropped for an empty record, so the fields start blank and
    // Store goes by FFile.FileId to tell a new file from a stored one.
    setObjectName(u"frmEditFile"_qs);
    setWindowTitle(Mode == fmView ? u"Просмотр файла"_qs : Mode == fmInsert ? u"Новый файл"_qs : u"Правка файла"_qs);
    auto *g = new QGridLayout(this);
    lblFile = new QLabel(u"Файл:"_qs, this);
    edFileName = new QLineEdit(FFile.FileName, this);
    edFileName->setObjectName(u"edFileName"_qs);
    // The name cannot be typed: it comes from the stored record or from ChooseFile. A click into
    // the field opens the chooser through the event filter.
    edFileName->setReadOnly(true);
    edFileName->installEventFilter(this);
    btnChoose = new QPushButton(u"..."_qs, this);
    btnChoose->setObjectName(u"btnChoose"_qs);
    btnChoose->setToolTip(u"Выбрать"_qs);
    imgIcon = new QLabel(this);
    imgIcon->setObjectName(u"imgIcon"_qs);
    imgIcon->setFixedSize(40, 40);
    imgIcon->setAlignment(Qt::AlignCenter);
    imgIcon->installEventFilter(this);
    lblOpen = LinkLabel(u"Открыть для редактирования"_qs, this, "lblOpen");
    lblSave = LinkLabel(u"Сохранить как..."_qs, this, "lblSave");
    lblOpen->installEventFilter(this);
    lblSave->installEventFilter(this);
    memRemark = new QPlainTextEdit(FFile.Remark, this);
    memRemark->setObjectName(u"memRemark"_qs);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(edFileName, 1);
    nameRow->addWidget(btnChoose);
    g->addWidget(lblFile, 0, 0);
    g->addLayout(nameRow, 0, 1);
    auto *links = new QVBoxLayout;
    links->addWidget(lblOpen);
    links->addWidget(lblSave);
    links->addStretch(1);
    auto *iconRow = new QHBoxLayout;
    iconRow->addWidget(imgIcon);
    iconRow->addLayout(links, 1);
    g->addLayout(iconRow, 1, 1);
    g->addWidget(new QLabel(u"Примечание:"_qs, this), 2, 0, Qt::AlignTop);
    g->addWidget(memRemark, 2, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    g->addWidget(buttons, 3, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnChoose, &QPushButton::clicked, this, [this] { GuardedCall([this] { ChooseFile(); }); });

    // A new file has no stored content yet, so there is nothing to open or to save as a copy and
    // both links stay hidden.
    const bool insert = Mode == fmInsert;
    imgIcon->setToolTip(insert ? QString() : u"Открыть для редактирования"_qs);
    imgIcon->setCursor(insert ? Qt::ArrowCursor : Qt::PointingHandCursor);
    lblOpen->setVisible(!insert);
    lblSave->setVisible(!insert);
    // Looking only: nothing here changes the stored file.
    const bool view = Mode == fmView;
    btnChoose->setEnabled(!view);
    memRemark->setReadOnly(view);
    lblOpen->setEnabled(!view && FOwner.Update);
    if (view)
        lblOpen->setText(u"Открыть"_qs);
    RefreshIcon();
    resize(440, 260);
}

TfrmEditFile::~TfrmEditFile() = default;

// Show events can come more than once for the same dialog, hence FShown. The chooser is queued so
// that it opens from the event loop after this handler has returned, over a dialog that is already
// up. Cancelling it leaves the dialog open without a file.
void TfrmEditFile::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    // A new file starts with choosing it.
    if (FMode == fmInsert)
        QMetaObject::invokeMethod(this, [this] { GuardedCall([this] { ChooseFile(); }); }, Qt::QueuedConnection);
}

// The enabled state of btnChoose and lblOpen decides what a click may do, also for the name field
// and the icon, which have no rule of their own. The icon therefore does nothing for a new file,
// where lblOpen is hidden. The event is passed on in every case, so the widgets still react as
// usual.
bool TfrmEditFile::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonRelease) {
        if (Watched == edFileName && btnChoose->isEnabled())
            GuardedCall([this] { ChooseFile(); });
        else if ((Watched == imgIcon || Watched == lblOpen) && lblOpen->isEnabled() && lblOpen->isVisible())
            GuardedCall([this] { OpenForEdit(); });
        else if (Watched == lblSave && lblSave->isEnabled() && lblSave->isVisible())
            GuardedCall([this] { SaveCopyAs(); });
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfrmEditFile::RefreshIcon()
{
    const QIcon icon = TypeIcon(edFileName->text());
    imgIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(32, 32));
}

// All checks run before FChosenPath and the shown name are touched, so an exception from any of
// them leaves the earlier choice complete. The content is not read here but in Store, so what
// counts is the file as it is when OK is pressed.
void TfrmEditFile::ChooseFile()
{
    if (FMode == fmView || !btnChoose->isEnabled())
        return;
    const QString path = TframeFiles::ChooseFile()(this, FOwner.ChooserFilter);
    if (path.isEmpty())
        return;
    // A refused file is told and the previous choice stays.
    const qint64 size = QFileInfo(path).size();
    CheckStoredFileSize(path, size);
    if (FOwner.CheckChosen)
        FOwner.CheckChosen(path, size);
    // A folder or an unreadable file is refused now and not only when Store tries to read it.
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        throw Exception(u"Не удалось открыть файл %1"_qs.arg(path));
    // From here on the chosen file takes precedence in Store, and its name replaces the stored
    // one.
    FChosenPath = path;
    edFileName->setText(QFileInfo(path).fileName());
    RefreshIcon();
}

// Opens either the file chosen in this dialog, in its own place, or a local copy of the stored
// content. Changes to the chosen file are picked up because Store reads it again; changes to the
// copy are found by comparing its state with the one remembered here.
void TfrmEditFile::OpenForEdit()
{
    if (FMode == fmInsert)
        return;
    if (!FChosenPath.isEmpty()) {
        // The file chosen in this run, not the stored one.
        QFile f(FChosenPath);
        // The first 512 bytes go along for the check made before opening; a file that cannot be
        // read gives an empty head.
        const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(512) : QByteArray();
        TframeFiles::OpenInDesktop(this, FChosenPath, head);
    } else {
        const QByteArray content = FOwner.Content(FFile.FileId);
        const QString copy = WriteStoredFileCopy(FFile.FileId, FFile.FileName, content);
        FLocalStoredFile = copy;
        // The state must be taken before the desktop gets the copy, otherwise a quick change could
        // pass for the original and Store would not send it back.
        FLocalStoredFileAge = TStoredCopyState::Of(copy);
        TframeFiles::OpenInDesktop(this, copy, content.left(512));
    }
    if (FMode == fmView)
        return;
    RefreshIcon();
    // With a file open only the remark and the two buttons remain usable. A file chosen now would
    // win over the edited copy in Store, and disabling these widgets also switches off their
    // clicks in eventFilter.
    for (QWidget *w : std::initializer_list<QWidget *>{lblFile, edFileName, btnChoose, lblSave, lblOpen, imgIcon})
        w->setEnabled(false);
    imgIcon->setToolTip(QString());
    setWindowTitle(u"Файл открыт для редактирования"_qs);
    btnOk->setText(u"Сохранить"_qs);
}

// Writes the content as it is stored, under the stored name and with the stored date, even when
// another file has been chosen here but not saved yet.
void TfrmEditFile::SaveCopyAs()
{
    if (FMode == fmInsert)
        return;
    const QString target = TframeFiles::ChooseSaveTarget()(this, SafeStoredFileName(FFile.FileName));
    if (target.isEmpty())
        return;
    SaveStoredFileContent(target, FOwner.Content(FFile.FileId), FFile.FileDate);
}

// Collects the new content, if there is any, and hands it to the owner's Add or Update between the
// change events. An optional without a value means that only the name and remark change. A new
// file always has content at the write, because the missing choice throws first.
void TfrmEditFile::Store()
{
    std::optional<QByteArray> content;
    QDateTime date;
    if (!FChosenPath.isEmpty()) {
        content = ReadLocal(FChosenPath);
        date = QFileInfo(FChosenPath).lastModified();
    } else if (FMode == fmInsert) {
        throw Exception(u"Не выбран файл"_qs);
    } else if (!FLocalStoredFile.isEmpty()) {
        // The copy opened for editing goes back only when it changed.
        const TStoredCopyState now = TStoredCopyState::Of(FLocalStoredFile);
        // A negative size stands for a copy that is gone; without this check it would count as
        // changed and fail later in ReadLocal.
        if (now.Size < 0)
            throw Exception(u"Файл %1 не найден"_qs.arg(FLocalStoredFile));
        if (!(now == FLocalStoredFileAge)) {
            // The edited copy meets the owner's limits as a chosen file does.
            if (FOwner.CheckChosen)
                FOwner.CheckChosen(FLocalStoredFile, now.Size);
            content = ReadLocal(FLocalStoredFile);
            date = QFileInfo(FLocalStoredFile).lastModified();
        }
    }
    const QString name = edFileName->text().trimmed(), remark = memRemark->toPlainText();
    const bool isNew = FFile.FileId <= 0;
    auto fire = [this](qint64 Id, TFileChangeTrigger T) {
        if (FOnChange)
            FOnChange(Id, T);
    };
    // This call stands outside the try block: a handler that throws here stops the write, and no
    // fctOnError follows. Before an insert the handler gets the id of the blank record, after it
    // the new one.
    fire(FFile.FileId, isNew ? fctBeforeInsert : fctBeforeUpdate);
    try {
        if (isNew) {
            FFile.FileId = FOwner.Add(name, date, remark, *content);
        } else {
            if (!FOwner.Update)
                throw Exception(u"Файл изменить нельзя"_qs);
            FOwner.Update(FFile.FileId, name, remark, content, date);
        }
    } catch (...) {
        // The handler learns of the failure first, then the exception goes on to done, which keeps
        // the dialog open.
        fire(FFile.FileId, fctOnError);
        throw;
    }
    // The record takes the new values only after the write has succeeded, so a second attempt
    // after a failure starts from the stored state.
    FFile.FileName = name;
    FFile.Remark = remark;
    fire(FFile.FileId, isNew ? fctAfterInsert : fctAfterUpdate);
    // The stored copy is the database's now; a copy the user still has open stays.
    if (!FLocalStoredFile.isEmpty() && content)
        FLocalStoredFileAge = TStoredCopyState::Of(FLocalStoredFile);
}

// OK, Cancel and Escape all end here. Store takes the copy's state again after sending it, so a
// copy just stored compares equal below and is removed like one that was never changed. After
// Cancel a changed copy differs from the remembered state and stays on disk.
void TfrmEditFile::done(int R)
{
    if (R == QDialog::Accepted && FMode != fmView) {
        // A refused or failed write keeps the dialog open with its message; nothing was stored.
        bool stored = false;
        // GuardedCall reports the exception and does not pass it on, so the flag is the only sign
        // that Store ran to its end.
        GuardedCall([&] {
            Store();
            stored = true;
        });
        if (!stored)
            return;
    }
    // An unchanged copy is not needed any more; a changed one left unstored is the user's work.
    if (!FLocalStoredFile.isEmpty() && TStoredCopyState::Of(FLocalStoredFile) == FLocalStoredFileAge)
        RemoveStoredFileCopy(FLocalStoredFile);
    QDialog::done(R);
}

// ---------------------------------------------------------------- the list

std::function<QString(QWidget *, const QString &)> &TframeFiles::ChooseFile()
{
    // The static local is returned by reference, so assigning to it replaces the chooser for all
    // frames and dialogs at once; the hooks below work the same way. An empty result means the
    // user cancelled.
    static std::function<QString(QWidget *, const QString &)> f = [](QWidget *P, const QString &Filter) {
        return QFileDialog::getOpenFileName(P, QString(), QString(), Filter, nullptr, QFileDialog::DontUseNativeDialog);
    };
    return f;
}

std::function<QString(QWidget *, const QString &)> &TframeFiles::ChooseFolder()
{
    static std::function<QString(QWidget *, const QString &)> f = [](QWidget *P, const QString &Start) {
        return QFileDialog::getExistingDirectory(P, u"Выберите каталог для сохранения"_qs, Start,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    };
    return f;
}

// The proposed name is placed in the home folder. Qt's save dialog asks about an existing file by
// itself, which is why SaveCopyAs has no question of its own while acSaveExecute needs one.
std::function<QString(QWidget *, const QString &)> &TframeFiles::ChooseSaveTarget()
{
    static std::function<QString(QWidget *, const QString &)> f = [](QWidget *P, const QString &Name) {
        return QFileDialog::getSaveFileName(P, u"Сохранить как..."_qs, QDir(QDir::homePath()).absoluteFilePath(Name), QString(),
                                            nullptr, QFileDialog::DontUseNativeDialog);
    };
    return f;
}

std::function<bool(const QString &)> &TframeFiles::OpenLocal()
{
    static std::function<bool(const QString &)> f = [](const QString &Path) {
        // fromLocalFile escapes characters such as # and %, which would otherwise be read as parts
        // of the URL.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
    };
    return f;
}

// The dialog is passed by reference and outlives the call, so acNewExecute can still ask it for
// the new file's id.
std::function<int(TfrmEditFile &)> &TframeFiles::ShowDialog()
{
    static std::function<int(TfrmEditFile &)> f = [](TfrmEditFile &D) { return D.exec(); };
    return f;
}

// Shared by the list and the file dialog, so both put the same question before a file that may be
// a program. Only Yes lets it open; any other answer refuses.
bool TframeFiles::OpenInDesktop(QWidget *Parent, const QString &Path, const QByteArray &Head)
{
    return OpenStoredFileCopy(Path, Head,
                              [Parent](const QString &Name) {
                                  return ConfirmationDlg(Parent,
                                                         u"Файл \"%1\" может оказаться программой. Открыть его?"_qs.arg(Name),
                                                         {bvx_mbYes, bvx_mbNo})
                                         == mrYes;
                              },
                              OpenLocal());
}

TframeFiles::TframeFiles(QWidget *Parent) : QWidget(Parent)
{
    // The object name is also the configuration section of the last save folder, read at the end
    // of this constructor and written in the destructor. Renaming the frame in between would write
    // to another section than the one read.
    setObjectName(u"frameFiles"_qs);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    tbData = new QToolBar(this);
    acNew = tbData->addAction(u"Добавить"_qs);
    acView = tbData->addAction(u"Просмотр"_qs);
    acEdit = tbData->addAction(u"Изменить"_qs);
    acSave = tbData->addAction(u"Сохранить"_qs);
    acSave->setToolTip(u"Сохранить на диск"_qs);
    acDelete = tbData->addAction(u"Удалить"_qs);
    acRefresh = tbData->addAction(u"Обновить"_qs);
    v->addWidget(tbData);
    tvFiles = new QTreeWidget(this);
    tvFiles->setObjectName(u"tvFiles"_qs);
    tvFiles->setRootIsDecorated(false);
    tvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvFiles->setHeaderLabels({u"Имя файла"_qs, u"Размер файла"_qs, u"Дата файла"_qs, u"Примечание"_qs, u"Дата/время создания"_qs,
                              u"Владелец"_qs, u"Дата/время внесения изменений"_qs, u"Сотрудник, внёсший изменения"_qs});
    // Who stored and changed a file: columns the user switches on from the header's menu.
    tvFiles->header()->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The name column gets no switch, so the header's menu cannot hide it. The check mark is set
    // before the signal is connected, so building the menu does not touch the columns.
    for (int c = 0; c < colCount; ++c) {
        const bool history = c >= colCreated;
        tvFiles->setColumnHidden(c, history);
        if (c == colName)
            continue;
        auto *a = new QAction(tvFiles->headerItem()->text(c), tvFiles->header());
        a->setCheckable(true);
        a->setChecked(!history);
        connect(a, &QAction::toggled, this, [this, c](bool On) { tvFiles->setColumnHidden(c, !On); });
        tvFiles->header()->addAction(a);
    }
    tvFiles->headerItem()->setToolTip(colSize, u"Размер файла, байт"_qs);
    tvFiles->headerItem()->setToolTip(colDate, u"Дата модификации файла"_qs);
    tvFiles->headerItem()->setToolTip(colRemark, u"Примечание к файлу"_qs);
    tvFiles->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The context menu shares its actions with the toolbar, so UpdateActions governs both.
    tvFiles->addActions({acNew, acView, acEdit, acSave, acDelete, acRefresh});
    v->addWidget(tvFiles, 1);
    connect(acNew, &QAction::triggered, this, [this] { GuardedCall([this] { acNewExecute(); }); });
    connect(acView, &QAction::triggered, this, [this] { GuardedCall([this] { acViewExecute(); }); });
    connect(acEdit, &QAction::triggered, this, [this] { GuardedCall([this] { acEditExecute(); }); });
    connect(acSave, &QAction::triggered, this, [this] { GuardedCall([this] { acSaveExecute(); }); });
    connect(acDelete, &QAction::triggered, this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    connect(acRefresh, &QAction::triggered, this, [this] { GuardedCall([this] { Refresh(); }); });
    // With extended selection the current row and the selected rows can change separately, and
    // UpdateActions looks at both, hence the two connections.
    connect(tvFiles, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(tvFiles, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // A double click edits where editing is allowed and otherwise opens a copy to look at.
    connect(tvFiles, &QTreeWidget::itemDoubleClicked, this,
            [this] { GuardedCall([this] { acEdit->isEnabled() ? acEditExecute() : acViewExecute(); }); });
    if (TGlobalConfig *c = GlobalConfig())
        FLastSaveToDir = c->ReadString(objectName(), u"LastSaveToDir"_qs, QString());
    // No owner is set yet and its functions are empty, so this leaves every action disabled until
    // SetOwner.
    UpdateActions();
}

TframeFiles::~TframeFiles()
{
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteString(objectName(), u"LastSaveToDir"_qs, FLastSaveToDir);
    // Viewed copies are kept until the frame goes, since another program may still have them open.
    for (const QString &path : std::as_const(FViewed))
        RemoveStoredFileCopy(path);
}

// The read-only flag must be set before Refresh, which ends by updating the actions from it.
void TframeFiles::SetOwner(const TStoredFilesOwner &Owner, bool ReadOnly)
{
    FOwner = Owner;
    FReadOnly = ReadOnly;
    Refresh();
}

// Changes only what the user may do; the list is not loaded again.
void TframeFiles::SetReadOnly(bool ReadOnly)
{
    FReadOnly = ReadOnly;
    UpdateActions();
}

// Row i of the tree shows FFiles[i], and Selected and the view, edit and delete actions rely on
// that. Sorting the tree by itself would make them act on the wrong file. If loading throws,
// neither the list nor the rows have been touched, so they still match.
void TframeFiles::Refresh()
{
    const qint64 keep = tvFiles->currentItem() ? tvFiles->currentItem()->data(colName, Qt::UserRole).toLongLong() : 0;
    FFiles = FOwner.Files ? FOwner.Files() : QList<TStoredFile>();
    tvFiles->clear();
    for (const TStoredFile &f : std::as_const(FFiles)) {
        auto *item = new QTreeWidgetItem(tvFiles, {f.FileName, QString::number(f.FileSize), DateText(f.FileDate), f.Remark,
                                                   DateText(f.CreateDt), f.OwnerName, DateText(f.Changed), f.ChangerName});
        item->setData(colName, Qt::UserRole, f.FileId);
        item->setIcon(colName, TypeIcon(f.FileName));
        item->setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int c = 0; c < colCount; ++c)
        tvFiles->resizeColumnToContents(c);
    // A file that is no longer listed gives way to the first row; an empty list has no current
    // row.
    if (!SelectFile(keep) && tvFiles->topLevelItemCount())
        tvFiles->setCurrentItem(tvFiles->topLevelItem(0));
    UpdateActions();
}

// Making the row current also selects it and drops the other selection. An unknown id changes
// nothing and gives false.
bool TframeFiles::SelectFile(qint64 FileId)
{
    for (int i = 0; i < tvFiles->topLevelItemCount(); ++i)
        if (tvFiles->topLevelItem(i)->data(colName, Qt::UserRole).toLongLong() == FileId) {
            tvFiles->setCurrentItem(tvFiles->topLevelItem(i));
            return true;
        }
    return false;
}

// The selected items come in no fixed order, so the rows are walked from the top: with rows 3 and
// 1 selected the result is 1, then 3. Without a selection the current row stands in for it.
QList<TStoredFile> TframeFiles::Selected() const
{
    QList<TStoredFile> out;
    QList<QTreeWidgetItem *> items = tvFiles->selectedItems();
    if (items.isEmpty() && tvFiles->currentItem())
        items << tvFiles->currentItem();
    for (int i = 0; i < tvFiles->topLevelItemCount(); ++i)
        if (items.contains(tvFiles->topLevelItem(i)))
            out << FFiles.value(i);
    return out;
}

// Saving and deleting work on the selection, viewing and editing on the current row. An operation
// whose function the owner leaves empty stays disabled even when the list is not read-only.
void TframeFiles::UpdateActions()
{
    const bool any = tvFiles->currentItem() || !tvFiles->selectedItems().isEmpty();
    const bool one = tvFiles->currentItem() != nullptr;
    acNew->setEnabled(!FReadOnly && FOwner.Add);
    acView->setEnabled(one);
    acEdit->setEnabled(one && !FReadOnly && FOwner.Update);
    acSave->setEnabled(any);
    acDelete->setEnabled(any && !FReadOnly && FOwner.Remove);
    acRefresh->setEnabled(bool(FOwner.Files));
}

void TframeFiles::acNewExecute()
{
    // A disabled action does not trigger, but the method can also be called directly.
    if (!acNew->isEnabled())
        return;
    TfrmEditFile dlg(this, FOwner, TfrmEditFile::fmInsert, {}, OnChange);
    if (ShowDialog()(dlg) != QDialog::Accepted)
        return;
    Refresh();
    // Store has put the new id into the dialog's record; the row exists only after Refresh, so the
    // order matters.
    SelectFile(dlg.FileId());
}

void TframeFiles::acViewExecute()
{
    QTreeWidgetItem *item = tvFiles->currentItem();
    if (!item)
        return;
    const TStoredFile f = FFiles.value(tvFiles->indexOfTopLevelItem(item));
    // A copy to look at: what is changed in it is never stored.
    const QByteArray content = FOwner.Content(f.FileId);
    const QString copy = WriteStoredFileCopy(f.FileId, f.FileName, content);
    // Viewing a file again may give the same path, which is listed for removal just once.
    if (!FViewed.contains(copy))
        FViewed << copy;
    OpenInDesktop(this, copy, content.left(512));
}

void TframeFiles::acEditExecute()
{
    QTreeWidgetItem *item = tvFiles->currentItem();
    if (!item || !acEdit->isEnabled())
        return;
    const TStoredFile f = FFiles.value(tvFiles->indexOfTopLevelItem(item));
    TfrmEditFile dlg(this, FOwner, TfrmEditFile::fmEdit, f, OnChange);
    if (ShowDialog()(dlg) == QDialog::Accepted)
        Refresh();
}

// Each file's content is fetched only after its target is settled, so a skipped file is not
// loaded. With three files of which the second exists, No writes the first and third, while Cancel
// ends the run with just the first written.
void TframeFiles::acSaveExecute()
{
    const QList<TStoredFile> files = Selected();
    if (files.isEmpty())
        return;
    const QString folder = ChooseFolder()(this, FLastSaveToDir);
    if (folder.isEmpty())
        return;
    FLastSaveToDir = folder;
    for (const TStoredFile &f : files) {
        // The stored name is data: only its last part is used, inside the chosen folder.
        const QString target = StoredFileSaveTarget(folder, f.FileName);
        // Two selected files of the same name meet here too: the second finds the one just written
        // and asks.
        if (QFileInfo::exists(target)) {
            const int answer = WarningDlg(this, u"Файл с именем \"%1\" уже существует. Заменить?"_qs.arg(QFileInfo(target).fileName()),
                                          {bvx_mbYes, bvx_mbNo, bvx_mbCancel});
            if (answer == mrNo)
                continue;
            if (answer != mrYes)
                return;
        }
        SaveStoredFileContent(target, FOwner.Content(f.FileId), f.FileDate);
    }
}

void TframeFiles::acDeleteExecute()
{
    const QList<TStoredFile> files = Selected();
    if (files.isEmpty() || !acDelete->isEnabled())
        return;
    if (ConfirmationDlg(this, u"Вы действительно хотите удалить %1?"_qs.arg(StoredFilesCountText(int(files.size()))),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    // The row after the last deleted one stays current.
    const int current = tvFiles->currentItem() ? tvFiles->indexOfTopLevelItem(tvFiles->currentItem()) : 0;
    qint64 next = 0;
    // The search goes down from the current row to the first file that stays, and the loop after
    // it goes up when there is none. Of A, B, C, D with B and C deleted and B current, D is next;
    // with only D deleted it is C. If all go, next stays 0 and SelectFile finds nothing.
    for (int i = current; i < FFiles.size() && !next; ++i)
        if (std::none_of(files.cbegin(), files.cend(), [&](const TStoredFile &f) { return f.FileId == FFiles[i].FileId; }))
            next = FFiles[i].FileId;
    for (int i = current; i >= 0 && !next && i < FFiles.size(); --i)
        if (std::none_of(files.cbegin(), files.cend(), [&](const TStoredFile &f) { return f.FileId == FFiles[i].FileId; }))
            next = FFiles[i].FileId;
    for (const TStoredFile &f : files) {
        // A failing file is told; the others are still deleted.
        GuardedCall([&] {
            // A handler that throws here keeps this file from being removed, and the loop goes on
            // with the next one.
            if (OnChange)
                OnChange(f.FileId, fctBeforeDelete);
            try {
                FOwner.Remove(f.FileId);
            } catch (...) {
                if (OnChange)
                    OnChange(f.FileId, fctOnError);
                throw;
            }
            if (OnChange)
                OnChange(f.FileId, fctAfterDelete);
        });
    }
    // The list is loaded again whatever failed, so files that could not be deleted show up once
    // more. SelectFile comes after it because Refresh makes its own choice of row.
    Refresh();
    SelectFile(next);
}
