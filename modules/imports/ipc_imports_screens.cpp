// The Internet-code file screens (see the header).
#include "imports/ipc_imports_screens.h"

#include "zones/zpc_man.h"

#include "base/db_connection.h"
#include "base/in_words.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QPointer>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shows the imported Internet-code files, imports new ones and lets the user change a file's
// parent node. The frame keeps two lists, FFiles and FLines, beside two trees whose rows carry the
// record ids; user actions read the current or selected rows, call TIpcImports on the current
// connection and then reload, so the screen shows what the database holds. Reload ends in
// ReloadLines, because the lines hang on the current file. The import dialog ends by opening the
// frame on the new file; the card saves its node when accepted, and the frame then reloads.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// Minutes are the finest unit shown: 14:07:52 reads 14:07. An unset date formats to an empty
// string, so its cell stays blank.
const QString kDt = QStringLiteral("dd.MM.yyyy HH:mm");

// The parent owns the tree. Extended selection lets file actions and line marks take several rows
// at once, so callers must tell the current row from the selected ones.
QTreeWidget *NewTree(QWidget *AParent, const char *AName, const QStringList &AHeaders)
{
    auto *t = new QTreeWidget(AParent);
    t->setObjectName(QString::fromLatin1(AName));
    t->setRootIsDecorated(false);
    t->setAlternatingRowColors(true);
    t->setHeaderLabels(AHeaders);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return t;
}

// Zero gives an empty cell: 3 becomes "3", 0 becomes "".
QString Count(int N)
{
    return N > 0 ? QString::number(N) : QString();
}

// Error counts stand out.
void SetCount(QTreeWidgetItem *AItem, int AColumn, int N)
{
    AItem->setText(AColumn, Count(N));
    // Only a positive count touches font and colour. The callers build new rows on each reload, so
    // an old red mark never has to be taken back.
    if (N > 0) {
        QFont f = AItem->font(AColumn);
        f.setBold(true);
        AItem->setFont(AColumn, f);
        AItem->setForeground(AColumn, Qt::red);
    }
}

// The destination-code selector over the Internet codes, read only, standing on the current
// node; -1 when cancelled, 0 unless exactly one code is chosen.
qint64 ChooseFromTree(QWidget *AOwner, qint64 ACurrent)
{
    TfrmCodeSelector d(DB(), AOwner);
    d.SetServiceClass(QStringLiteral("I"));
    d.SetReadOnly(true);
    // The limit of one is asked of the selector, and the size test at the end still covers an
    // accepted dialog with nothing chosen: that yields 0, not the -1 of a cancel.
    d.SetMaxPhoneCodes(1);
    // Without a current node nothing is preselected and no search runs.
    if (ACurrent > 0) {
        d.SetPhoneCodeIds({ACurrent});
        d.SearchCodes(false, true, true);
    }
    if (d.exec() != QDialog::Accepted)
        return -1;
    const QList<qint64> ids = d.SelectedIds();
    return ids.size() == 1 ? ids.first() : 0;
}

} // namespace

// Returns a reference to one function object made on the first call, so assigning to the result
// swaps the chooser for later calls too. A replacement must keep the results ChangeParent tests:
// negative for a cancel, 0 for no choice, a positive id for a node.
std::function<qint64(QWidget *, qint64)> &IpcParentChooser()
{
    static std::function<qint64(QWidget *, qint64)> chooser = ChooseFromTree;
    return chooser;
}

// ================================================================ card

TfrmIPCFile::TfrmIPCFile(QWidget *AOwner, const TIpcImports::TFile &AFile) : QDialog(AOwner), FFile(AFile), FParentId(AFile.ParentId)
{
    // The file is copied into FFile, so the card stays valid if the frame reloads its list
    // meanwhile. FParentId starts at the file's node and holds the unsaved choice until done
    // writes it.
    setObjectName(QStringLiteral("frmIPCFile"));
    setWindowTitle(QStringLiteral("Параметры обработки файла"));
    auto *l = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    lblPhoneCodeName = new QLabel(QStringLiteral("Родительский узел:"), this);
    lblPhoneCodeName->setToolTip(QStringLiteral("Код направления по умолчанию (для невыбранных в правилах определения типа направления)"));
    lbChangePC = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:blue\">Изменить</a>"), this);
    lbChangePC->setObjectName(QStringLiteral("lbChangePC"));
    // The label works as a button through its link. The guard is needed because ChangeParent
    // throws when no code was picked.
    connect(lbChangePC, &QLabel::linkActivated, this, [this] { GuardedCall([this] { ChangeParent(); }); });
    row->addWidget(lblPhoneCodeName);
    row->addStretch(1);
    row->addWidget(lbChangePC);
    l->addLayout(row);
    lbPhoneCode = new QListWidget(this);
    lbPhoneCode->setObjectName(QStringLiteral("lbPhoneCode"));
    l->addWidget(lbPhoneCode);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = bb->button(QDialogButtonBox::Ok);
    // A processed file keeps its node: OK would only drop the change.
    const bool readOnly = TIpcImports::IsCardReadOnly(FFile.State);
    btnOk->setEnabled(!readOnly);
    lbChangePC->setEnabled(!readOnly);
    // QDialog ends both accept and reject in done, so the save sits there and not in a button
    // handler.
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(bb);
    resize(460, 260);
    // Comes last because it fills lbPhoneCode, which must exist by then.
    ShowParentNodePath();
}

void TfrmIPCFile::ShowParentNodePath()
{
    lbPhoneCode->clear();
    lbPhoneCode->addItems(TIpcImports::PathLines(TIpcImports::ParentPath(DB(), FParentId)));
    // A path of four lines makes row 3 current; an empty path leaves no current row.
    if (lbPhoneCode->count() > 0)
        lbPhoneCode->setCurrentRow(lbPhoneCode->count() - 1);
}

void TfrmIPCFile::ChangeParent()
{
    // A negative result leaves the node as it was, 0 raises an error, and a positive id goes into
    // FParentId and redraws the path. Nothing reaches the database until the card is accepted.
    const qint64 id = IpcParentChooser()(this, FParentId);
    if (id < 0)
        return;
    if (id == 0)
        throw Exception(QStringLiteral("Код не выбран"));
    FParentId = id;
    ShowParentNodePath();
}

void TfrmIPCFile::done(int R)
{
    if (R == QDialog::Accepted && !TIpcImports::IsCardReadOnly(FFile.State)) {
        // The flag turns false when the save starts and true again when it ends, so it stays false
        // only if SetParent threw. The card then remains open with the choice intact, and the user
        // can try again or cancel.
        bool ok = true;
        GuardedCall([&] {
            ok = false;
            TIpcImports::SetParent(DB(), FFile.Id, FParentId);
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// ================================================================ import

TfrmImportIPC::TfrmImportIPC(QWidget *AParent, TbuDBConnection *ADB) : TfrmImportData(AParent, ADB)
{
    setObjectName(QStringLiteral("frmImportIPC"));
    setWindowTitle(QStringLiteral("Импорт файла с кодами направлений"));
    TrimStringsOnImport = true;
    // The captions here and the field names in SetImportFields stand in the same order: the third
    // caption, the start date, goes with begin_dt. A change to one list needs the same change in
    // the other.
    SetImportTarget(QStringLiteral("ipc_file_lines"), TIpcImports::LineFields(),
                    {QStringLiteral("Наименование"), QStringLiteral("Код направления"), QStringLiteral("Дата с"),
                     QStringLiteral("Дата по")});
    SetImportFields({QStringLiteral("area_name"), QStringLiteral("codes"), QStringLiteral("begin_dt"), QStringLiteral("end_dt")});
    SetRequiredImportFields(QStringLiteral("codes"));
    SetFileLineNoField(QStringLiteral("file_line_no"));
}

void TfrmImportIPC::DoImport(QList<QVariantMap> &ARecords, bool AIsPreview)
{
    // The preview is left to the base class and does not touch FOutcome. The real import does not
    // call the base, because TIpcImports::ImportFile writes the records itself.
    if (AIsPreview) {
        TfrmImportData::DoImport(ARecords, AIsPreview);
        return;
    }
    // The file record and its lines in one piece of work: a failure leaves the old lines.
    FOutcome = TIpcImports::ImportFile(FDB, FileName(), ARecords);
    InformationDlg(this,
                   FormatPlural(QStringLiteral("Импортировано %d %s"), FOutcome.Count, QStringLiteral("записей"),
                                QStringLiteral("запись"), QStringLiteral("записи")),
                   {bvx_mbOK});
    // FOutcome is set by now, so the window can open on the new file. The dialog's parent is
    // passed as owner rather than the dialog, which ShowImportIPC sets to be deleted on close.
    ShowImportIPCFiles(parentWidget(), FOutcome.FileId);
    QApplication::processEvents();
}

TfrmImportIPC *ShowImportIPC(QWidget *AOwner)
{
    // The QPointer turns null by itself once the dialog is deleted, so the static never points at
    // a dead one. A dialog that exists but is hidden fails the visibility test, and a new one
    // takes its place. AOwner counts only when a new dialog is made.
    static QPointer<TfrmImportIPC> open;
    if (open && open->isVisible()) {
        open->raise();
        open->activateWindow();
        return open;
    }
    open = new TfrmImportIPC(AOwner);
    open->setAttribute(Qt::WA_DeleteOnClose);
    open->setWindowFlag(Qt::Window);
    open->show();
    return open;
}

// ================================================================ files

TframeImportIPCFiles::TframeImportIPCFiles(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameImportIPCFiles"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbPeriod = new QToolBar(this);
    tbPeriod->setObjectName(QStringLiteral("tbPeriod"));
    tbPeriod->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbPeriod->addWidget(new QLabel(QStringLiteral(" Даты файлов "), tbPeriod));
    tbPeriod->addSeparator();
    // The starting range is one month back up to today. When the earlier month is shorter,
    // addMonths takes its last day: 31 March gives 28 February, or 29 in a leap year.
    edFrom = new QDateEdit(QDate::currentDate().addMonths(-1), tbPeriod);
    edTo = new QDateEdit(QDate::currentDate(), tbPeriod);
    for (auto *e : {edFrom, edTo}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        tbPeriod->addWidget(e);
        // Connected after the starting dates are set, so building the bar runs no query; a later
        // change of either date reloads the list.
        connect(e, &QDateEdit::dateChanged, this, [this] { GuardedCall([this] { Reload(); }); });
    }
    tbPeriod->addSeparator();
    acNew = tbPeriod->addAction(QStringLiteral("Импортировать"), this, [this] { ShowImportIPC(window()); });
    acRefresh = tbPeriod->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    acEdit = tbPeriod->addAction(QStringLiteral("Изменить"), this, [this] { GuardedCall([this] { EditFile(); }); });
    acProcess = tbPeriod->addAction(QStringLiteral("Обработать"), this, [this] { GuardedCall([this] { ProcessFile(); }); });
    auto *more = new QMenu(this);
    // The three menu actions differ in the enum value they pass. FileAction picks the warning text
    // by it and works on the whole selection.
    acCancelProcess = more->addAction(QStringLiteral("Отменить обработку файла"), this,
                                      [this] { GuardedCall([this] { FileAction(TIpcImports::TFileAction::CancelProcess); }); });
    acCancelProcess->setToolTip(QStringLiteral("Откатить изменения, созданные при обработке файла"));
    acClearLinks = more->addAction(QStringLiteral("Очистить связи с файлом"), this,
                                   [this] { GuardedCall([this] { FileAction(TIpcImports::TFileAction::ClearLinks); }); });
    acDeleteFileOnly = more->addAction(QStringLiteral("Очистить связи и удалить файл"), this, [this] {
        GuardedCall([this] { FileAction(TIpcImports::TFileAction::ClearLinksAndDelete); });
    });
    auto *moreButton = new QToolButton(tbPeriod);
    moreButton->setText(QStringLiteral("Дополнительно"));
    moreButton->setMenu(more);
    moreButton->setPopupMode(QToolButton::InstantPopup);
    tbPeriod->addWidget(moreButton);
    acShowLines = tbPeriod->addAction(QStringLiteral("Строки файла"));
    acShowLines->setToolTip(QStringLiteral("Показать/скрыть строки файла"));
    acShowLines->setCheckable(true);
    // Set before toggled is connected further down, so the starting state causes no reload.
    acShowLines->setChecked(true);
    layout->addWidget(tbPeriod);

    auto *split = new QSplitter(Qt::Vertical, this);
    tvFiles = NewTree(split, "tvFiles",
                      {QStringLiteral("~"), QStringLiteral("Дата загрузки"), QStringLiteral("Имя файла"),
                       QStringLiteral("Родительский узел"), QStringLiteral("Строк"), QStringLiteral("Ошибок"),
                       QStringLiteral("Пропущено"), QStringLiteral("Удалено")});
    tvFiles->header()->resizeSection(0, 260);
    tvFiles->header()->resizeSection(2, 180);
    tvFiles->header()->resizeSection(3, 160);
    pnLines = new QWidget(split);
    auto *ll = new QVBoxLayout(pnLines);
    ll->setContentsMargins(0, 0, 0, 0);
    tbLines = new QToolBar(pnLines);
    tbLines->setObjectName(QStringLiteral("tbLines"));
    tbLines->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // tvLines is created only after this action. That works because the lambda runs when the
    // action is triggered, and making it checkable does not trigger it.
    acHideProcessed = tbLines->addAction(QStringLiteral("Скрыть успешные"), this, [this] { GuardedCall([this] { ReloadLines(); }); });
    acHideProcessed->setToolTip(QStringLiteral("Скрыть успешно обработанные"));
    acHideProcessed->setCheckable(true);
    acMarkToSkip = tbLines->addAction(QStringLiteral("Пометить как не относящийся к обработке"), this,
                                      [this] { GuardedCall([this] { MarkLines(true); }); });
    acUnmarkToSkip = tbLines->addAction(QStringLiteral("Снять метку"), this, [this] { GuardedCall([this] { MarkLines(false); }); });
    ll->addWidget(tbLines);
    tvLines = NewTree(pnLines, "tvLines",
                      {QStringLiteral("~"), QStringLiteral("Наименование"), QStringLiteral("Код направления"),
                       QStringLiteral("Дата с"), QStringLiteral("Дата по"), QStringLiteral("Удалено")});
    tvLines->header()->resizeSection(0, 260);
    tvLines->header()->resizeSection(1, 160);
    tvLines->header()->resizeSection(2, 160);
    ll->addWidget(tvLines);
    // Adding both in this order puts the files above and the lines below.
    split->addWidget(tvFiles);
    split->addWidget(pnLines);
    layout->addWidget(split, 1);

    // Visibility must change before the reload, because ReloadLines tests the panel and skips the
    // query when it is hidden. Hiding therefore empties the lines, and showing reads them again.
    connect(acShowLines, &QAction::toggled, this, [this](bool AOn) {
        pnLines->setVisible(AOn);
        GuardedCall([this] { ReloadLines(); });
    });
    connect(tvFiles, &QTreeWidget::itemSelectionChanged, this, [this] { GuardedCall([this] { ReloadLines(); }); });
    connect(tvLines, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // With nothing listed yet, this disables the actions that need a file or a line.
    UpdateActions();
}

QString TframeImportIPCFiles::GetCaption()
{
    return QStringLiteral("Управление импортированными файлами с кодами направлений");
}

void TframeImportIPCFiles::DoLoadData()
{
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeImportIPCFiles::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// Looks up the current row's file by the id kept in column 0. The pointer leads into FFiles and
// must not be used after the next Reload replaces that list. Null means there is no current row or
// its id is not in the list. The current row need not be among the selected ones.
const TIpcImports::TFile *TframeImportIPCFiles::Current() const
{
    const QTreeWidgetItem *item = tvFiles->currentItem();
    if (!item)
        return nullptr;
    const qint64 id = item->data(0, Qt::UserRole).toLongLong();
    for (const auto &f : FFiles)
        if (f.Id == id)
            return &f;
    return nullptr;
}

// Returns ids by value, so they stay usable if the list is reloaded while a warning is open.
QList<qint64> TframeImportIPCFiles::SelectedFiles() const
{
    QList<qint64> r;
    for (const QTreeWidgetItem *item : tvFiles->selectedItems())
        r << item->data(0, Qt::UserRole).toLongLong();
    return r;
}

void TframeImportIPCFiles::Reload()
{
    // Taken before the clear, after which there is no current row to ask.
    const qint64 current = Current() ? Current()->Id : 0;
    // Held until the method returns. Otherwise clearing the tree and setting the current row would
    // each start ReloadLines through the selection signal, the first time with the list half
    // rebuilt. The single call at the end does that work instead.
    const QSignalBlocker block(tvFiles);
    tvFiles->clear();
    FFiles = TIpcImports::Files(DB(), edFrom->date(), edTo->date());
    for (const auto &f : FFiles) {
        auto *item = new QTreeWidgetItem(tvFiles);
        item->setData(0, Qt::UserRole, f.Id);
        // A message wins over the state. Without one, only the blank state gets a text; a file in
        // another state with no message shows an empty cell.
        item->setText(0, f.ProcessMsg.isEmpty() && f.State == u' ' ? QStringLiteral("Необработан") : f.ProcessMsg);
        item->setText(1, f.CreateDt.toString(kDt));
        item->setText(2, f.FileName);
        item->setText(3, f.ParentName);
        item->setText(4, QString::number(f.Cnt));
        SetCount(item, 5, f.ErrCnt);
        item->setText(6, Count(f.SkpCnt));
        SetCount(item, 7, f.DelCnt);
    }
    // If the former file has left the list, or on the first load where the id is 0, the last row
    // becomes current.
    if (!GoToIPCFile(current) && tvFiles->topLevelItemCount() > 0)
        tvFiles->setCurrentItem(tvFiles->topLevelItem(tvFiles->topLevelItemCount() - 1));
    ReloadLines();
}

// Ids of 0 or below match nothing and return false. Unless Reload is blocking signals, a changed
// selection also reloads the lines.
bool TframeImportIPCFiles::GoToIPCFile(qint64 AId)
{
    for (int i = 0; i < tvFiles->topLevelItemCount(); ++i)
        if (AId > 0 && tvFiles->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == AId) {
            tvFiles->setCurrentItem(tvFiles->topLevelItem(i));
            return true;
        }
    return false;
}

void TframeImportIPCFiles::ReloadLines()
{
    tvLines->clear();
    FLines.clear();
    // The lines follow one selected file only.
    const TIpcImports::TFile *f = Current();
    // isVisibleTo asks whether the panel would show along with the frame, so lines load even
    // before the window is on screen. With two or more files selected the list stays empty. Hiding
    // processed lines is left to the query.
    if (pnLines->isVisibleTo(this) && f && tvFiles->selectedItems().size() <= 1)
        FLines = TIpcImports::Lines(DB(), f->Id, acHideProcessed->isChecked());
    // Rows and FLines run in step: top-level row 2 shows FLines[2]. UpdateActions and MarkLines
    // find a line by its row index, so sorting or grouping the rows would break them.
    for (const auto &l : FLines) {
        auto *item = new QTreeWidgetItem(tvLines);
        item->setData(0, Qt::UserRole, l.Id);
        item->setText(0, l.ProcessMsg.isEmpty() ? TIpcImports::LineStateText(l.State) : l.ProcessMsg);
        item->setText(1, l.AreaName);
        item->setText(2, l.Codes);
        item->setText(3, l.BeginDt.toString(kDt));
        item->setText(4, l.EndDt.toString(kDt));
        SetCount(item, 5, l.DelCnt);
    }
    UpdateActions();
}

// Editing and processing follow the current file, the other three file actions follow the
// selection, so the two groups can differ in state.
void TframeImportIPCFiles::UpdateActions()
{
    const TIpcImports::TFile *f = Current();
    const bool selected = !tvFiles->selectedItems().isEmpty();
    acEdit->setEnabled(f != nullptr);
    acProcess->setEnabled(f != nullptr && f->State != u'X');
    for (QAction *a : {acCancelProcess, acClearLinks, acDeleteFileOnly})
        a->setEnabled(selected);
    bool mark = false, unmark = false;
    // One fitting line is enough to enable an action, so a mixed selection can enable both;
    // MarkLines later leaves out the lines that do not fit.
    for (QTreeWidgetItem *item : tvLines->selectedItems()) {
        const QChar s = FLines.value(tvLines->indexOfTopLevelItem(item)).State;
        mark = mark || TIpcImports::MayMark(s, true);
        unmark = unmark || TIpcImports::MayMark(s, false);
    }
    acMarkToSkip->setEnabled(mark);
    acUnmarkToSkip->setEnabled(unmark);
}

void TframeImportIPCFiles::EditFile()
{
    const TIpcImports::TFile *f = Current();
    if (!f)
        return;
    // The card works on its own copy, and f is not used after exec, during which the list may be
    // reloaded.
    TfrmIPCFile card(this, *f);
    if (card.exec() == QDialog::Accepted)
        Reload();
}

void TframeImportIPCFiles::ProcessFile()
{
    const TIpcImports::TFile *f = Current();
    // Repeats the test of UpdateActions, so a direct call on a file in state X does nothing.
    if (!f || f->State == u'X')
        return;
    TIpcImports::Process(DB(), f->Id);
    Reload();
}

void TframeImportIPCFiles::FileAction(TIpcImports::TFileAction AAction)
{
    const QList<qint64> ids = SelectedFiles();
    if (ids.isEmpty())
        return;
    const QString unprocessed = QStringLiteral("Файл перейдёт в состояние \"Необработан\".");
    // The last branch has no test of its own and serves ClearLinksAndDelete. A new enum value
    // would get that text unless it is given a branch here.
    const QString text =
        AAction == TIpcImports::TFileAction::CancelProcess
            ? QStringLiteral("Обработка файла будет отменена.\nЭто означает, что данные, созданные при обработке файла, будут удалены.\n") +
                  unprocessed
        : AAction == TIpcImports::TFileAction::ClearLinks
            ? QStringLiteral("Будут удалены связи с данными, ссылающиеся на этот файл.\nЭто означает, что данные, созданные при "
                             "обработке файла, сохранятся,\nа сами связи с файлом будут удалены.\n") +
                  unprocessed
            : QStringLiteral("Будет удалён только файл.\nЭто означает, что данные, созданные при обработке файла, останутся,\nа "
                             "сам файл и связи с ним будут удалены.");
    // The ids were gathered before this question, so the action hits the files selected when it
    // was started. An answer other than OK changes nothing.
    if (WarningDlg(this, text + QStringLiteral("\n\nПродолжить?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TIpcImports::FileAction(DB(), AAction, ids);
    Reload();
}

void TframeImportIPCFiles::MarkLines(bool ASkip)
{
    QList<qint64> ids;
    for (QTreeWidgetItem *item : tvLines->selectedItems()) {
        const TIpcImports::TLine l = FLines.value(tvLines->indexOfTopLevelItem(item));
        // Lines whose state does not allow the change are passed over; if none is left, neither
        // the database nor the screen is touched.
        if (TIpcImports::MayMark(l.State, ASkip))
            ids << l.Id;
    }
    if (ids.isEmpty())
        return;
    TIpcImports::MarkLines(DB(), ASkip, ids);
    // The file's counters follow its lines' marks.
    Reload();
}

// With AFileId 0 the first search fails, so the window is simply refreshed and keeps its current
// row. When the file is already listed, the row is selected without reading the files again.
void ShowImportIPCFiles(QWidget *AOwner, qint64 AFileId)
{
    QPointer<TswDataForm> form = ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeImportIPCFiles>());
    if (!form)
        return;
    if (auto *frame = form->findChild<TframeImportIPCFiles *>())
        if (!frame->GoToIPCFile(AFileId)) {
            // A file imported since the window opened is not listed yet.
            frame->Reload();
            frame->GoToIPCFile(AFileId);
        }
}

// Must run before anything looks the frame up in the registry by this name.
void RegisterIpcImportClasses()
{
    TbvxClassRegistry::Register<TframeImportIPCFiles>(QStringLiteral("TframeImportIPCFiles"));
}
