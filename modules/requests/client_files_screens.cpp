// A client's tab of files and documents (see the header).
#include "requests/client_files_screens.h"

#include "requests/data/stored_files.h"
#include "requests/older_complaints_screens.h"
#include "requests/requests_screens.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/session.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Asks for the connection at the moment of the call. The functions that Reload hands to the file
// frame are run later and go through here, so they do not hold on to a connection from the time
// they were made.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// The actions of this toolbar have captions and no icons, hence the text-only style. The toolbar
// belongs to Parent.
QToolBar *Bar(QWidget *Parent)
{
    auto *tb = new QToolBar(Parent);
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return tb;
}

} // namespace

// ---------------------------------------------------------------- stored files

TframeClientFiles::TframeClientFiles(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(u"frameClientFiles"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frameFiles = new TframeFiles(this);
    // These are the inner frame's own actions, not copies, so enabling or triggering one through
    // either frame has the same effect.
    acNew = frameFiles->acNew;
    acView = frameFiles->acView;
    acSave = frameFiles->acSave;
    acDelete = frameFiles->acDelete;
    acRefresh = frameFiles->acRefresh;
    layout->addWidget(frameFiles, 1);
}

// Without a client nothing is allowed, not even viewing. In read-only mode viewing remains
// possible, and whatever passes this check still depends on the "client_files" permission.
bool TframeClientFiles::Allow(TAllowVerb Verb)
{
    if (FClientID <= 0 || (ReadOnly() && Verb != avView))
        return false;
    return TbvxPermissions::Allow(u"client_files"_qs, Verb, QString(), true);
}

void TframeClientFiles::SetClientID(qint64 AClientID)
{
    // Stored first, because Reload and Allow both read the field. An id of zero or less empties
    // the file frame.
    FClientID = AClientID;
    Reload();
}

// Turns "Тексты|*.doc;*.rtf|Таблицы|*.xls" into "Тексты (*.doc *.rtf);;Таблицы (*.xls)", the form
// QFileDialog expects. An empty filter gives an empty string.
QString ClientFilesChooserFilter(const QString &AFilter)
{
    // "description|masks|description|masks" as the chooser writes it: "description (masks)".
    const QStringList parts = AFilter.split(u'|');
    QStringList out;
    // Walks over pairs, so a description left at the end without masks is dropped. An empty filter
    // splits into one empty part and never enters the loop.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString &m : masks)
            m = m.trimmed();
        // Both values go into one arg call. With two chained calls, a "%2" inside a description
        // would be taken for the second placeholder.
        out << u"%1 (%2)"_qs.arg(parts[i].trimmed(), masks.join(u' '));
    }
    return out.join(u";;"_qs);
}

// Describes the client's files to the inner frame as a set of functions. An operation that is not
// allowed is left empty, and permissions are asked here, so a change of rights or of read-only
// mode takes effect with the next Reload.
void TframeClientFiles::Reload()
{
    // The functions capture this copy and not the field, so an operation stays with the client it
    // was set up for even if FClientID changes in the meantime.
    const qint64 client = FClientID;
    TStoredFilesOwner o;
    if (client > 0) {
        o.Files = [client] { return TClientFiles::Files(DB(), client); };
        o.Content = [](qint64 FileId) { return StoredFileContent(DB(), FileId); };
        if (Allow(avEdit))
            o.Update = [client](qint64 FileId, const QString &Name, const QString &Remark,
                                const std::optional<QByteArray> &Content, const QDateTime &Date) {
                TClientFiles::Update(DB(), client, FileId, Name, Remark, Content, Date);
            };
        if (Allow(avNew))
            o.Add = [client](const QString &Name, const QDateTime &Date, const QString &Remark, const QByteArray &Content) {
                // The argument order differs: Add receives the remark before the content, Attach
                // takes the content before the remark.
                return TClientFiles::Attach(DB(), client, Name, Date, Content, Remark);
            };
        if (Allow(avDelete))
            o.Remove = [client](qint64 FileId) { TClientFiles::Detach(DB(), client, FileId); };
        // The installation's filter and limit; the limit read the same in any locale.
        const QString filter = TbvxGlobalParams::GetString(u"client_files:file_name_filter"_qs, QString());
        const QString maxSize = TbvxGlobalParams::GetString(u"client_files:file_max_size"_qs, QString());
        // Filter and limit are captured as read now and checked against the bare file name,
        // without its folder.
        o.CheckChosen = [filter, maxSize](const QString &Path, qint64 Size) {
            CheckClientFile(filter, maxSize, QFileInfo(Path).fileName(), Size);
        };
        o.ChooserFilter = ClientFilesChooserFilter(filter);
    }
    // Also called with the empty description when there is no client; otherwise the functions of
    // the previous client would stay in place.
    frameFiles->SetOwner(o);
}

// ---------------------------------------------------------------- documents

namespace {

// Column numbers of the document list. Their order must match the header labels set in the
// constructor, and dcCount has to stay last because it serves as the number of columns.
enum TDocColumn { dcName, dcType, dcAuthor, dcCreated, dcChanged, dcDocDt, dcState, dcCount };

} // namespace

// Builds the toolbar, the list and the details panel under it. The actions run through
// GuardedCall, so an exception thrown by a handler, such as a missing file in acViewExecute, is
// dealt with there.
TframeClientDocuments::TframeClientDocuments(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(u"frameClientDocuments2"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbData = Bar(this);
    acNew = tbData->addAction(u"Новый документ"_qs, this, [this] { GuardedCall([this] { acNewExecute(); }); });
    acView = tbData->addAction(u"Открыть"_qs, this, [this] { GuardedCall([this] { acViewExecute(); }); });
    acEdit = tbData->addAction(u"Изменить"_qs, this, [this] { GuardedCall([this] { acEditExecute(); }); });
    acDelete = tbData->addAction(u"Удалить"_qs, this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    acRefresh = tbData->addAction(u"Обновить"_qs, this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);
    tvList = new QTreeWidget(this);
    tvList->setColumnCount(dcCount);
    tvList->setHeaderLabels({u"Название документа"_qs, u"Тип документа"_qs, u"Менеджер"_qs, u"Создан"_qs,
                             u"Изменен"_qs, u"Дата договора"_qs, u"Состояние"_qs});
    tvList->setRootIsDecorated(false);
    // The name is the widest column, about 30 characters.
    tvList->header()->resizeSection(dcName, tvList->fontMetrics().averageCharWidth() * 30);
    layout->addWidget(tvList, 1);
    auto *panel = new QWidget(this);
    auto *form = new QFormLayout(panel);
    lbPath = new QLabel(panel);
    lbRemark = new QLabel(panel);
    lbPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(lbPath, 1);
    auto *btOpen = new QPushButton(u"Открыть"_qs, panel);
    connect(btOpen, &QPushButton::clicked, acView, &QAction::trigger);
    // The button has no state of its own: it triggers acView and follows its enabled state through
    // the changed signal. The first UpdateDetails below already goes this way.
    connect(acView, &QAction::changed, btOpen, [this, btOpen] { btOpen->setEnabled(acView->isEnabled()); });
    pathRow->addWidget(btOpen);
    form->addRow(u"Файл:"_qs, pathRow);
    form->addRow(u"Примечание:"_qs, lbRemark);
    layout->addWidget(panel);
    // Both signals are needed, since the selection can change while the current row stays and the
    // other way round; UpdateDetails looks at both.
    connect(tvList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateDetails(); });
    connect(tvList, &QTreeWidget::currentItemChanged, this, [this] { UpdateDetails(); });
    connect(tvList, &QTreeWidget::itemActivated, this, [this] {
        GuardedCall([this] {
            // The handler is called directly and not through the action, so the enabled state has
            // to be asked here.
            if (acEdit->isEnabled())
                acEditExecute();
        });
    });
    // Comes last because it touches the list, the labels and the actions, which must all exist by
    // now.
    UpdateDetails();
}

// One replaceable function shared by all frames of this class, by default a plain exec. A
// replacement must return QDialog::Accepted for the callers to take the document as saved.
std::function<int(QDialog &)> &TframeClientDocuments::ShowDialog()
{
    static std::function<int(QDialog &)> f = [](QDialog &D) { return D.exec(); };
    return f;
}

// Maps the current tree row to the entry of FRows with the same index, so the tree must keep the
// order in which Reload filled it and must not be sorted on its own. The pointer leads into FRows
// and is invalid after the next Reload.
const TClientDocument *TframeClientDocuments::Current() const
{
    const QTreeWidgetItem *i = tvList->currentItem();
    const int row = i ? tvList->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(i)) : -1;
    // The range check covers no current row (-1) as well as a tree and list that are out of step.
    return row >= 0 && row < FRows.size() ? &FRows[row] : nullptr;
}

// Viewing asks for a current document with a path instead of a permission and works in read-only
// mode too; the tab creates this frame only if "client_documents" may be viewed. The other verbs
// need a writable frame and the permission, but do not check for a current row.
bool TframeClientDocuments::Allow(TAllowVerb Verb)
{
    if (FClientID <= 0)
        return false;
    if (Verb == avView)
        return Current() && !Current()->StoragePath.isEmpty();
    if (ReadOnly())
        return false;
    return TbvxPermissions::Allow(u"client_documents"_qs, Verb, QString(), true);
}

void TframeClientDocuments::SetClientID(qint64 AClientID)
{
    FClientID = AClientID;
    Reload();
}

void TframeClientDocuments::Reload()
{
    // The id is copied because the pointer from Current does not survive the replacement of FRows
    // below. Zero stands for no row to return to.
    const qint64 keep = Current() ? Current()->Id : 0;
    // While the tree is rebuilt it does not match FRows, so UpdateDetails must not run from the
    // list's signals. The explicit call at the end makes up for the signals held back.
    QSignalBlocker block(tvList);
    tvList->clear();
    FRows = TClientFiles::Documents(DB(), FClientID);
    for (const TClientDocument &d : std::as_const(FRows)) {
        auto *i = new QTreeWidgetItem(tvList);
        i->setText(dcName, d.Name);
        i->setText(dcType, d.DocTypeName);
        i->setText(dcAuthor, d.AuthorName);
        i->setText(dcCreated, QLocale().toString(d.Created.date(), u"dd.MM.yyyy"_qs));
        i->setText(dcChanged, QLocale().toString(d.Changed.date(), u"dd.MM.yyyy"_qs));
        i->setText(dcDocDt, d.DocDt.isValid() ? QLocale().toString(d.DocDt, u"dd.MM.yyyy"_qs) : QString());
        i->setText(dcState, d.StateName);
        if (d.Id == keep)
            tvList->setCurrentItem(i);
    }
    // The former document may be gone or belong to another client; the first row then becomes
    // current, if there is one.
    if (!tvList->currentItem() && tvList->topLevelItemCount())
        tvList->setCurrentItem(tvList->topLevelItem(0));
    block.unblock();
    UpdateDetails();
}

void TframeClientDocuments::UpdateDetails()
{
    // With several rows selected the path and the remark stay blank, as they could belong to one
    // row only.
    const TClientDocument *d = tvList->selectedItems().size() <= 1 ? Current() : nullptr;
    lbPath->setText(d ? d->StoragePath : QString());
    lbPath->setToolTip(lbPath->text());
    lbRemark->setText(d ? d->Remark : QString());
    lbRemark->setToolTip(lbRemark->text());
    acNew->setEnabled(Allow(avNew));
    acView->setEnabled(Allow(avView));
    // Allow does not look at the row for these verbs, so the need for a current document is added
    // here.
    acEdit->setEnabled(Current() && Allow(avEdit));
    acDelete->setEnabled(Current() && Allow(avDelete));
}

void TframeClientDocuments::acNewExecute()
{
    if (!Allow(avNew))
        return;
    TClientDocument d;
    d.ClientId = FClientID;
    TfrmClientDocument dlg(this, d);
    // The dialog stores the document itself before it closes, so Accepted means that it is in the
    // database and dlg.Id() is the id it was saved under.
    if (ShowDialog()(dlg) == QDialog::Accepted) {
        Reload();
        // Reload returns to the row that was current before, so the new document has to be found
        // by its id. If it is not in the list, the current row stays.
        for (int i = 0; i < FRows.size(); ++i)
            if (FRows[i].Id == dlg.Id())
                tvList->setCurrentItem(tvList->topLevelItem(i));
    }
    UpdateDetails();
}

void TframeClientDocuments::acEditExecute()
{
    if (!Current() || !Allow(avEdit))
        return;
    // The dialog works on a copy of the document, so the entry in FRows stays as it was on a
    // cancel. After a save Reload finds the same row again by its id.
    TfrmClientDocument dlg(this, *Current());
    if (ShowDialog()(dlg) == QDialog::Accepted)
        Reload();
    UpdateDetails();
}

void TframeClientDocuments::acDeleteExecute()
{
    if (!Current() || !Allow(avDelete))
        return;
    if (ConfirmationDlg(this,
                        u"Вы действительно хотите удалить %1?"_qs.arg(u"информацию о документе \""_qs + Current()->Name +
                                                                        u"\""_qs),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    // Remembered before the deletion, because Reload cannot find the deleted id and would jump to
    // the first row.
    const int row = tvList->indexOfTopLevelItem(tvList->currentItem());
    TClientFiles::DeleteDocument(DB(), Current()->Id);
    Reload();
    // Stays at the same position, or at the last row if the end was deleted: with three rows and
    // row 2 removed, two are left and min(2, 1) selects row 1.
    if (tvList->topLevelItemCount())
        tvList->setCurrentItem(tvList->topLevelItem(std::min(row, tvList->topLevelItemCount() - 1)));
    UpdateDetails();
}

void TframeClientDocuments::acViewExecute()
{
    const TClientDocument *d = Current();
    if (!d || d->StoragePath.isEmpty())
        return;
    // The path is anyone's text: only an existing regular file is opened, a program after asking.
    const QFileInfo info(d->StoragePath);
    // A relative path is refused because it would depend on the program's working directory; a
    // folder fails the isFile check. Both give the same message as a missing file.
    if (!info.isAbsolute() || !info.exists() || !info.isFile())
        throw Exception(u"Файл документа не найден: %1"_qs.arg(d->StoragePath));
    QFile f(info.absoluteFilePath());
    QByteArray head;
    // At most the first 512 bytes go along with the path. If the file cannot be read, head stays
    // empty and the call is made all the same.
    if (f.open(QIODevice::ReadOnly))
        head = f.read(512);
    TframeFiles::OpenInDesktop(this, info.absoluteFilePath(), head);
}

// ---------------------------------------------------------------- document dialog

std::function<QString(QWidget *, const QString &)> &TfrmClientDocument::ChooseFile()
{
    static std::function<QString(QWidget *, const QString &)> f = [](QWidget *P, const QString &Start) {
        QFileDialog d(P, u"Выбор файла документа"_qs, Start);
        d.setNameFilters({u"Файлы Microsoft Word (*.doc *.rtf)"_qs, u"Файлы Microsoft Excel (*.xls)"_qs,
                          u"Все файлы (*)"_qs});
        d.setFileMode(QFileDialog::ExistingFile);
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    return f;
}

TfrmClientDocument::TfrmClientDocument(QWidget *Parent, const TClientDocument &D) : QDialog(Parent), FDoc(D)
{
    setWindowTitle(u"Документ"_qs);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edName = new QLineEdit(this);
    edName->setMaxLength(128);
    form->addRow(u"Название документа:"_qs, edName);
    cbDocType = new QComboBox(this);
    // Index 0 is an empty entry with id 0 and means "not given". The other two lists start the
    // same way, and the fallback to index 0 further down relies on it.
    cbDocType->addItem(QString(), qint64(0));
    for (const TClientDocRef &r : TClientFiles::DocTypes(DB()))
        cbDocType->addItem(r.Name, r.Id);
    form->addRow(u"Тип документа:"_qs, cbDocType);
    cbAuthor = new QComboBox(this);
    cbAuthor->addItem(QString(), qint64(0));
    for (const TComplaintStaff &s : TOlderComplaints::Staff(DB()))
        cbAuthor->addItem(s.ShortName, s.Id);
    form->addRow(u"Менеджер:"_qs, cbAuthor);
    cbState = new QComboBox(this);
    cbState->addItem(QString(), qint64(0));
    for (const TClientDocRef &r : TClientFiles::ContractStates(DB()))
        cbState->addItem(r.Name, r.Id);
    form->addRow(u"Состояние:"_qs, cbState);
    deDocDt = new QDateEdit(this);
    deDocDt->setCalendarPopup(true);
    // A QDateEdit cannot be empty, so its minimum date stands for "no date" and is shown as this
    // text. It has to be a space, because an empty text switches the feature off.
    deDocDt->setSpecialValueText(u" "_qs);
    deDocDt->setMinimumDate(QDate(1900, 1, 1));
    form->addRow(u"Дата договора:"_qs, deDocDt);
    deEndDt = new QDateEdit(this);
    deEndDt->setCalendarPopup(true);
    deEndDt->setSpecialValueText(u" "_qs);
    deEndDt->setMinimumDate(QDate(1900, 1, 1));
    form->addRow(u"Дата закрытия:"_qs, deEndDt);
    auto *pathRow = new QHBoxLayout;
    edPath = new QLineEdit(this);
    edPath->setMaxLength(256);
    pathRow->addWidget(edPath, 1);
    auto *btSelectFile = new QPushButton(u"..."_qs, this);
    btSelectFile->setToolTip(u"Выбрать файл"_qs);
    connect(btSelectFile, &QPushButton::clicked, this, [this] { GuardedCall([this] { SelectFile(); }); });
    pathRow->addWidget(btSelectFile);
    form->addRow(u"Путь:"_qs, pathRow);
    mmRemark = new QPlainTextEdit(this);
    form->addRow(u"Примечание:"_qs, mmRemark);
    edCreated = new QLineEdit(this);
    edChanger = new QLineEdit(this);
    edChanged = new QLineEdit(this);
    // For information only: Values does not read these three back.
    for (QLineEdit *e : {edCreated, edChanger, edChanged})
        e->setReadOnly(true);
    form->addRow(u"Создан:"_qs, edCreated);
    form->addRow(u"Изменил:"_qs, edChanger);
    form->addRow(u"Изменен:"_qs, edChanged);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept ends in the overridden done, where the document is saved, so OK does not close the
    // dialog without a successful save.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    edName->setText(FDoc.Name);
    // findData gives -1 for an id that is not in the list; max turns this into 0, the empty entry,
    // instead of a box with no current entry.
    cbDocType->setCurrentIndex(std::max(0, cbDocType->findData(FDoc.DocTypeId)));
    cbAuthor->setCurrentIndex(std::max(0, cbAuthor->findData(FDoc.AuthorId)));
    cbState->setCurrentIndex(std::max(0, cbState->findData(FDoc.ContractStateId)));
    // A missing date is put in as the minimum, 1 January 1900, which shows blank; Values turns it
    // back into an invalid date.
    deDocDt->setDate(FDoc.DocDt.isValid() ? FDoc.DocDt : deDocDt->minimumDate());
    deEndDt->setDate(FDoc.EndDt.isValid() ? FDoc.EndDt : deEndDt->minimumDate());
    edPath->setText(FDoc.StoragePath);
    mmRemark->setPlainText(FDoc.Remark);
    edCreated->setText(FDoc.Created.isValid() ? QLocale().toString(FDoc.Created.date(), u"dd.MM.yyyy"_qs) : QString());
    edChanger->setText(FDoc.ChangerName);
    edChanged->setText(FDoc.Changed.isValid() ? QLocale().toString(FDoc.Changed.date(), u"dd.MM.yyyy"_qs) : QString());
    edName->setFocus();
}

void TfrmClientDocument::SelectFile()
{
    const QString path = ChooseFile()(this, edPath->text());
    if (!path.isEmpty())
        edPath->setText(path.trimmed());
}

// Starts from the stored document, so whatever has no input here, such as the id and the client
// set by acNewExecute, is carried over unchanged.
TClientDocument TfrmClientDocument::Values() const
{
    TClientDocument d = FDoc;
    d.Name = edName->text().trimmed();
    d.DocTypeId = cbDocType->currentData().toLongLong();
    d.AuthorId = cbAuthor->currentData().toLongLong();
    d.ContractStateId = cbState->currentData().toLongLong();
    d.DocDt = deDocDt->date() == deDocDt->minimumDate() ? QDate() : deDocDt->date();
    d.EndDt = deEndDt->date() == deEndDt->minimumDate() ? QDate() : deEndDt->date();
    d.StoragePath = edPath->text().trimmed();
    d.Remark = mmRemark->toPlainText();
    return d;
}

// OK, Cancel and closing by Escape all come through here. Saving at this point lets a failed save
// keep the dialog open with the input intact; other results pass straight on.
void TfrmClientDocument::done(int R)
{
    if (R == QDialog::Accepted) {
        // Set as the last step inside the guarded call, so it stays false if the name is empty or
        // the save throws. GuardedCall does not pass the exception on, which makes this flag the
        // only sign of failure.
        bool ok = false;
        GuardedCall([&] {
            const TClientDocument d = Values();
            if (d.Name.isEmpty())
                throw Exception(u"Укажите название документа"_qs);
            // Kept in FDoc so that the caller can ask a newly created document for its id after
            // the dialog has closed.
            FDoc.Id = TClientFiles::SaveDocument(DB(), d);
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// ---------------------------------------------------------------- the tab

TframeClientFilesAndDocuments::TframeClientFilesAndDocuments(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(u"frameClientFilesAndDocuments"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
    tsShared = new QWidget(PageControl);
    tsShared->setObjectName(u"tsShared"_qs);
    tsLocal = new QWidget(PageControl);
    tsLocal->setObjectName(u"tsLocal"_qs);
    // The shared page must stay at index 0 and the local one at 1: the tooltips, the stored page
    // number and the fallback in DoLoadState count on it.
    PageControl->addTab(tsShared, u"Общие файлы"_qs);
    PageControl->setTabToolTip(0, u"Общие файлы хранятся в БД и доступны с любого компьютера"_qs);
    PageControl->addTab(tsLocal, u"Локальные документы"_qs);
    PageControl->setTabToolTip(1, u"Локальные файлы хранятся по указанному каталогу и доступны только локальным "
                                  "пользователям"_qs);
    layout->addWidget(PageControl, 1);
}

void TframeClientFilesAndDocuments::DoInit()
{
    TswDataFrame::DoInit();
    const bool shared = TbvxPermissions::Allow(u"client_files"_qs, avView, QString(), true);
    const bool local = TbvxPermissions::Allow(u"client_documents"_qs, avView, QString(), true);
    // A frame is created only with the permission to view it. PageChanged tests both pointers, so
    // a missing frame is never loaded.
    if (shared) {
        FShared = new TframeClientFiles(this);
        TswDataFrame::PlaceOn(FShared, tsShared);
        FShared->Init();
    }
    if (local) {
        FLocal = new TframeClientDocuments(this);
        TswDataFrame::PlaceOn(FLocal, tsLocal);
        FLocal->Init();
    }
    PageControl->setTabVisible(PageControl->indexOf(tsShared), shared);
    PageControl->setTabVisible(PageControl->indexOf(tsLocal), local);
    // One page alone shows without the page tabs.
    if (shared != local) {
        TswDataFrame *only = shared ? static_cast<TswDataFrame *>(FShared) : FLocal;
        only->setParent(this);
        layout()->addWidget(only);
        // Changing the parent hides a widget, so it has to be shown again.
        only->show();
        // This is more than looks: PageChanged takes the hidden page control as the sign that one
        // frame stands alone.
        PageControl->hide();
    }
    // Connected last, since hiding a tab above can change the current page, which would start
    // loading before a client is set.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { PageChanged(); }); });
}

void TframeClientFilesAndDocuments::DoLoadState()
{
    TswDataFrame::DoLoadState();
    const int stored = GlobalReadInteger(SectionName(), u"page"_qs, 0);
    QSignalBlocker block(PageControl);
    // False also for a number outside the tabs, so an outdated setting falls back to the first
    // page, or to the second if the first is hidden.
    if (PageControl->isTabVisible(stored))
        PageControl->setCurrentIndex(stored);
    else
        PageControl->setCurrentIndex(PageControl->isTabVisible(0) ? 0 : 1);
    block.unblock();
    // Both pages count as unloaded after the state is read, and PageChanged then loads the one on
    // show. Its signal was blocked above, so this happens once.
    FSharedLoaded = FLocalLoaded = false;
    PageChanged();
}

void TframeClientFilesAndDocuments::DoSaveState()
{
    // Without a configuration the page is simply not stored, and the base class still saves its
    // own state.
    if (TGlobalConfig *config = GlobalConfig())
        config->WriteInteger(SectionName(), u"page"_qs, PageControl->currentIndex());
    TswDataFrame::DoSaveState();
}

void TframeClientFilesAndDocuments::UpdateClient(qint64 AClientID)
{
    FClientID = AClientID;
    // Both pages now hold data of the former client. The visible one is reloaded at once, the
    // other when the user turns to it.
    FSharedLoaded = FLocalLoaded = false;
    PageChanged();
}

void TframeClientFilesAndDocuments::PageChanged()
{
    // A page is loaded for the client only when it is first shown; one page alone is always shown.
    const bool alone = PageControl->isHidden();
    if (FShared && !FSharedLoaded && (alone || PageControl->currentWidget() == tsShared)) {
        // Set before loading, so a call that comes back here meanwhile does not load twice. If
        // loading throws, the page is not tried again until the flags are reset by UpdateClient or
        // DoLoadState.
        FSharedLoaded = true;
        FShared->Open();
        FShared->SetClientID(FClientID);
    }
    if (FLocal && !FLocalLoaded && (alone || PageControl->currentWidget() == tsLocal)) {
        FLocalLoaded = true;
        FLocal->Open();
        FLocal->SetClientID(FClientID);
    }
}

// Lets the tab be created by its class name. The new frame gets Parent and is also handed to the
// caller as a unique_ptr. This must run before the name is first looked up.
void RegisterClientFilesClasses()
{
    TbvxClassRegistry::RegisterClass(u"TframeClientFilesAndDocuments"_qs,
                                     &TframeClientFilesAndDocuments::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeClientFilesAndDocuments>(Parent);
                                     });
}
