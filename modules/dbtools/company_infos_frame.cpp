/*
 * Edits the branches of a company: a list window reads them from the database and opens a modal
 * card for one of them. The card changes its own copies of the addresses, seal and attachments;
 * Result() joins them with the controls, and done() checks and stores the lot, so Cancel writes
 * nothing. After a save FInfo holds the stored branch with its id, which the list takes from
 * Result() to read itself again and select that row. In both windows the tree rows stand in the
 * order of the list behind them, and a row index is used as a list index.
 */
#include "dbtools/company_infos_frame.h"

#include "addresses/address.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "parameters/entity_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/address_dialog.h"
#include "ui/application.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTabWidget>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmap>
#include <QLabel>
#include <QImageReader>
#include <QHBoxLayout>
#include <QFrame>
#include <QFileInfo>
#include <QFileDialog>
#include <QFile>
#include <QBuffer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Builds a combo box whose item data is the id and whose first, blank item has id 0, meaning
// nothing chosen. Result() reads the id back through currentData().
QComboBox *Choice(const QList<QPair<qint64, QString>> &AItems, qint64 AValue, QWidget *Parent)
{
    auto *c = new QComboBox(Parent);
    c->addItem(QString(), qint64(0));
    for (const auto &[id, name] : AItems)
        c->addItem(name, id);
    // findData() gives -1 for an id that is not in the list; the max turns that into item 0, so
    // such a value shows as blank and reads back as 0.
    c->setCurrentIndex(std::max(0, c->findData(AValue)));
    return c;
}

} // namespace

// ---------------------------------------------------------------- the card

namespace {

// How the card shows an address: index, region, city, then the street and the house.
const QString &AddressMask()
{
    static const QString mask = QStringLiteral("{Z, }{G, }{C, }\r\n{S, }{H}{д.h{ корп.k}{ лит.l}}{,{ P}{ O}}{\r\n(R)}");
    return mask;
}

// Kilobytes are rounded up, so a file just over a limit never looks smaller than it is: 1023 gives
// "1023 Б", 1024 gives "1 КБ", 1025 gives (1025 + 1023) / 1024 = "2 КБ".
QString SizeText(qint64 ABytes)
{
    return ABytes < 1024 ? QStringLiteral("%1 Б").arg(ABytes) : QStringLiteral("%1 КБ").arg((ABytes + 1023) / 1024);
}

} // namespace

// Returns the function by reference, so a caller can put another editor in its place for the whole
// program. EditAddress() treats an empty function like a cancelled edit.
std::function<bool(QWidget *, QString &, const QString &)> &TfrmCompanyInfo::AddressEditor()
{
    static std::function<bool(QWidget *, QString &, const QString &)> f =
        [](QWidget *AOwner, QString &AAddress, const QString &ATarget) {
            return ::EditAddress(AOwner, AAddress, false, true, false, false, ATarget);
        };
    return f;
}

// Builds the pages in tab order and fills them from AInfo. An Id of 0 means a new branch: its
// attachments tab is hidden and its seal cannot be loaded, as both need a stored row.
TfrmCompanyInfo::TfrmCompanyInfo(TbuDBConnection *ADB, const TCompanyInfo &AInfo, QWidget *Parent)
    : QDialog(Parent), FDB(ADB), FInfo(AInfo), FAddress(AInfo.Address), FPostalAddress(AInfo.PostalAddress)
{
    const bool stored = AInfo.Id > 0;
    setObjectName(QStringLiteral("frmCompanyInfo"));
    setWindowTitle(stored ? QStringLiteral("Информация о компании (редактировать)")
                          : QStringLiteral("Информация о компании (создать)"));
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);

    // The main page.
    tsMain = new QWidget;
    auto *form = new QFormLayout(tsMain);
    edCode = new QLineEdit(AInfo.Code, tsMain);
    edCode->setMaxLength(64);
    edName = new QLineEdit(AInfo.Name, tsMain);
    edName->setMaxLength(1024);
    // Read once and used for both the director and the accountant.
    const auto staff = TCompanyInfos::Staff(FDB);
    cbCeo = Choice(staff, AInfo.CeoId, tsMain);
    cbAccountant = Choice(staff, AInfo.AccountantId, tsMain);
    edRemark = new QPlainTextEdit(AInfo.Remark, tsMain);
    edRemark->setFixedHeight(64);
    edCreated = new QDateEdit(tsMain);
    edCreated->setCalendarPopup(true);
    edCreated->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Remembers the date first put into the control, which for a branch without a start date is
    // today. Result() compares against it to tell a chosen date from this filler.
    FCreatedShown = AInfo.Created.isValid() ? AInfo.Created.date() : QDate::currentDate();
    edCreated->setDate(FCreatedShown);
    edExportCode = new QLineEdit(AInfo.ExportCode, tsMain);
    edExportCode->setMaxLength(16);
    chkDefault = new QCheckBox(QStringLiteral("По умолчанию"), tsMain);
    chkDefault->setChecked(AInfo.IsDefault);
    cbCompany = Choice(TCompanyInfos::Companies(FDB), AInfo.CompanyId, tsMain);
    // The captions carry & mnemonics, and a QLabel passes its shortcut on only to a buddy, so the
    // label is made by hand and tied to its control.
    auto row = [&](const QString &ACaption, QWidget *AEdit) {
        auto *l = new QLabel(ACaption, tsMain);
        l->setBuddy(AEdit);
        form->addRow(l, AEdit);
    };
    row(QStringLiteral("&Краткое название:"), edCode);
    row(QStringLiteral("&Полное название:"), edName);
    row(QStringLiteral("Ген. &директор:"), cbCeo);
    row(QStringLiteral("Гл. &бухгалтер:"), cbAccountant);
    row(QStringLiteral("П&римечание:"), edRemark);
    row(QStringLiteral("&Начало действия:"), edCreated);
    row(QStringLiteral("К&од экспорта:"), edExportCode);
    row(QStringLiteral("Компания:"), cbCompany);
    form->addRow(QString(), chkDefault);
    PageControl->addTab(tsMain, QStringLiteral("Основные"));

    // The custom parameters, when the branches have any.
    tsEntityParams = new QWidget;
    tsEntityParams->setObjectName(QStringLiteral("tsEntityParams"));
    // The tab is added before it is known whether there are parameters, because the editor is
    // built on the page; it is hidden below when no editor came out of it.
    PageControl->addTab(tsEntityParams, QStringLiteral("Доп. параметры"));
    if (TbuDatabase *db = CurrentDatabase())
        if (TbuDataContainer *c = db->FindContainer(QStringLiteral("company_info")))
            FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, c);
    TEntityParamsEditor::Load(FEntityParams, AInfo.Id);
    PageControl->setTabVisible(PageControl->indexOf(tsEntityParams), FEntityParams != nullptr);

    // Addresses and the seal.
    tsAddresses = new QWidget;
    auto *af = new QFormLayout(tsAddresses);
    // Builds one address row. The pointers are taken by reference because the lambda fills the
    // class members; APostal is captured by value in the handlers, which run long after this call
    // has returned.
    auto addressRow = [&](const QString &ACaption, QPlainTextEdit *&AMemo, QPushButton *&AEdit, QPushButton *&ADelete,
                          bool APostal) {
        AMemo = new QPlainTextEdit(tsAddresses);
        AMemo->setReadOnly(true);
        AMemo->setFixedHeight(56);
        AEdit = new QPushButton(QStringLiteral("Изменить адрес"), tsAddresses);
        ADelete = new QPushButton(QStringLiteral("Удалить адрес"), tsAddresses);
        auto *buttons = new QVBoxLayout;
        buttons->addWidget(AEdit);
        buttons->addWidget(ADelete);
        buttons->addStretch(1);
        auto *line = new QHBoxLayout;
        line->addWidget(AMemo, 1);
        line->addLayout(buttons);
        af->addRow(ACaption, line);
        connect(AEdit, &QPushButton::clicked, this, Guarded([this, APostal](bool) { EditAddress(APostal); }));
        connect(ADelete, &QPushButton::clicked, this, [this, APostal] { DeleteAddress(APostal); });
    };
    addressRow(QStringLiteral("Юридический адрес:"), mmAddress, btnEditAddress, btnDeleteAddress, false);
    addressRow(QStringLiteral("Фактический адрес:"), mmPostalAddress, btnEditPostalAddress, btnDeletePostalAddress, true);
    lblSeal = new QLabel(QStringLiteral("Печать:"), tsAddresses);
    imgSeal = new QLabel(tsAddresses);
    imgSeal->setObjectName(QStringLiteral("imgSeal"));
    imgSeal->setFixedSize(160, 160);
    imgSeal->setFrameShape(QFrame::StyledPanel);
    imgSeal->setAlignment(Qt::AlignCenter);
    // QLabel has no double-click signal, so eventFilter() watches the picture and emits
    // sealDoubleClicked() instead.
    imgSeal->installEventFilter(this);
    btnLoadSeal = new QPushButton(QStringLiteral("Загрузить"), tsAddresses);
    btnLoadSeal->setObjectName(QStringLiteral("btnLoadSeal"));
    btnLoadSeal->setToolTip(QStringLiteral("Загрузить печать из файла"));
    btnClearSeal = new QPushButton(QStringLiteral("Очистить"), tsAddresses);
    btnClearSeal->setObjectName(QStringLiteral("btnClearSeal"));
    btnClearSeal->setToolTip(QStringLiteral("Удалить печать"));
    auto *sealButtons = new QVBoxLayout;
    sealButtons->addWidget(btnLoadSeal);
    sealButtons->addWidget(btnClearSeal);
    sealButtons->addStretch(1);
    auto *sealRow = new QHBoxLayout;
    sealRow->addWidget(imgSeal, 0, Qt::AlignTop);
    sealRow->addLayout(sealButtons);
    sealRow->addStretch(1);
    af->addRow(lblSeal, sealRow);
    PageControl->addTab(tsAddresses, QStringLiteral("Адреса и печать"));
    // A new branch has no row to keep a seal yet.
    lblSeal->setEnabled(stored);
    // The enabled state of this button also serves as the flag that a seal may be changed:
    // loadSeal and ShowSeal() both read it, so it has to be set before ShowSeal() is called.
    btnLoadSeal->setEnabled(stored);
    if (stored)
        FSeal = TCompanyInfos::Seal(FDB, AInfo.Id);
    ShowSeal();
    ShowAddresses();
    // Shared by the button and the double click on the picture. The check is for the double click,
    // which arrives even while the button is disabled.
    const auto loadSeal = [this] {
        if (!btnLoadSeal->isEnabled())
            return;
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Печать"), QString(),
            QStringLiteral("Image files (*.bmp; *.jpg; *.jpeg; *.png) (*.bmp *.jpg *.jpeg *.png)"));
        if (!path.isEmpty())
            LoadSealFile(path);
    };
    connect(btnLoadSeal, &QPushButton::clicked, this, loadSeal);
    connect(this, &TfrmCompanyInfo::sealDoubleClicked, this, loadSeal);
    connect(btnClearSeal, &QPushButton::clicked, this, [this] {
        if (MsgConfirm(this, QStringLiteral("Вы действительно хотите удалить %1?").arg(QStringLiteral("печать")),
                       MB_OKCANCEL | MB_ICONQUESTION)
            == IDOK)
            ClearSeal();
    });

    // The attached files of a stored branch.
    tsFiles = new QWidget;
    auto *fl = new QVBoxLayout(tsFiles);
    auto *fileButtons = new QHBoxLayout;
    btnAddFile = new QPushButton(QStringLiteral("Добавить..."), tsFiles);
    btnSaveFile = new QPushButton(QStringLiteral("Сохранить как..."), tsFiles);
    btnDeleteFile = new QPushButton(QStringLiteral("Удалить"), tsFiles);
    fileButtons->addWidget(btnAddFile);
    fileButtons->addWidget(btnSaveFile);
    fileButtons->addWidget(btnDeleteFile);
    fileButtons->addStretch(1);
    fl->addLayout(fileButtons);
    lstFiles = new QTreeWidget(tsFiles);
    lstFiles->setRootIsDecorated(false);
    lstFiles->setHeaderLabels(
        {QStringLiteral("Файл"), QStringLiteral("Размер"), QStringLiteral("Дата"), QStringLiteral("Примечание")});
    fl->addWidget(lstFiles, 1);
    PageControl->addTab(tsFiles, QStringLiteral("Вложения"));
    // Attachments are read by branch id, so a new branch gets no tab for them until it has been
    // saved and opened again.
    PageControl->setTabVisible(PageControl->indexOf(tsFiles), stored);
    if (stored)
        FFiles = TCompanyInfos::Files(FDB, AInfo.Id);
    ShowFiles();
    // Connected after the first ShowFiles(), which sets the buttons itself by calling
    // UpdateFileButtons() at its end.
    connect(lstFiles, &QTreeWidget::currentItemChanged, this, [this] { UpdateFileButtons(); });
    connect(btnAddFile, &QPushButton::clicked, this, Guarded([this](bool) {
                const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Вложение"));
                if (!path.isEmpty())
                    AddFile(path);
            }));
    connect(btnSaveFile, &QPushButton::clicked, this, Guarded([this](bool) {
                const QTreeWidgetItem *i = lstFiles->currentItem();
                if (!i)
                    return;
                // The stored file name is offered as the default for the new file.
                const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить как"), i->text(0));
                if (!path.isEmpty())
                    SaveCurrentFileAs(path);
            }));
    connect(btnDeleteFile, &QPushButton::clicked, this, [this] {
        if (lstFiles->currentItem() && ConfirmDeleteName(this, QStringLiteral("файл")))
            RemoveCurrentFile();
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The card opens with or without the edit permission; without it OK is disabled and the card
    // serves for viewing.
    buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(TbvxPermissions::Allow(QStringLiteral("company_info"), avEdit, QString(), true));
    // With the program's debug level above 0: the container behind the card.
    if (TBrovixConnection *c = CurrentConnection(); c && c->DebugLevel() > 0) {
        auto *info = new QLineEdit(QStringLiteral("company_info"), this);
        info->setObjectName(QStringLiteral("edSimpleInfo"));
        info->setReadOnly(true);
        layout->addWidget(info);
    }
    layout->addWidget(buttons);
    // accept() ends in the virtual done(), where the checks and the save are, so OK closes the
    // card only when the save went through.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(620, 460);
    edCode->setFocus();
}

TfrmCompanyInfo::~TfrmCompanyInfo() = default;

// Only reports the double click; the event is not swallowed and goes on to the base class.
bool TfrmCompanyInfo::eventFilter(QObject *AObject, QEvent *AEvent)
{
    if (AObject == imgSeal && AEvent->type() == QEvent::MouseButtonDblClick)
        emit sealDoubleClicked();
    return QDialog::eventFilter(AObject, AEvent);
}

// Starts from a copy of FInfo, so what the card does not show, such as the Id, is carried over
// unchanged. Texts are trimmed, which makes a name of spaces only count as empty in done().
TCompanyInfo TfrmCompanyInfo::Result() const
{
    TCompanyInfo r = FInfo;
    r.Code = edCode->text().trimmed();
    r.Name = edName->text().trimmed();
    r.Address = FAddress;
    r.PostalAddress = FPostalAddress;
    r.CeoId = cbCeo->currentData().toLongLong();
    r.AccountantId = cbAccountant->currentData().toLongLong();
    r.ExportCode = edExportCode->text().trimmed();
    r.Remark = edRemark->toPlainText().trimmed();
    // A branch without a start date keeps none unless one was chosen.
    if (FInfo.Created.isValid() || edCreated->date() != FCreatedShown)
        r.Created = QDateTime(edCreated->date(), QTime(0, 0));
    r.IsDefault = chkDefault->isChecked();
    r.CompanyId = cbCompany->currentData().toLongLong();
    r.Seal = FSeal;
    r.SealChanged = FSealChanged;
    r.RemovedFileIds = FRemovedFiles;
    // Files already in the database have an Id and are left out; those with Id 0 were added on
    // this card and are still to be written. Removed ones travel separately, as ids.
    r.AddedFiles.clear();
    for (const TCompanyInfoFile &f : FFiles)
        if (!f.Id)
            r.AddedFiles.append(f);
    return r;
}

// Redraws both memos from the stored strings, which remain the real values: the memos are
// read-only and are not read back by Result().
void TfrmCompanyInfo::ShowAddresses()
{
    // An address that cannot be formatted shows as it is stored rather than as none.
    const auto text = [](const QString &AStored) {
        if (AStored.isEmpty())
            return QString();
        QString formatted;
        try {
            // The formatted text may come out empty without an exception; that case falls back to
            // the stored string too.
            formatted = TbvxAddress::Format(AStored, AddressMask()).trimmed();
        } catch (const std::exception &) {
        }
        return formatted.isEmpty() ? AStored : formatted;
    };
    mmAddress->setPlainText(text(FAddress));
    mmPostalAddress->setPlainText(text(FPostalAddress));
    btnDeleteAddress->setEnabled(!FAddress.isEmpty());
    btnDeletePostalAddress->setEnabled(!FPostalAddress.isEmpty());
}

void TfrmCompanyInfo::EditAddress(bool APostal)
{
    // The reference picks which of the two members is edited, while the editor works on a separate
    // copy, so a cancelled edit leaves the member untouched.
    QString &stored = APostal ? FPostalAddress : FAddress;
    QString value = stored;
    if (!AddressEditor()
        || !AddressEditor()(this, value,
                            APostal ? QStringLiteral("company_info.address_postal_str")
                                    : QStringLiteral("company_info.address_str")))
        return;
    stored = value;
    ShowAddresses();
}

// Clears only the card's copy; the database sees it when the card is accepted.
void TfrmCompanyInfo::DeleteAddress(bool APostal)
{
    (APostal ? FPostalAddress : FAddress).clear();
    ShowAddresses();
}

// Rebuilds the tree in the order of FFiles. RemoveCurrentFile() and SaveCurrentFileAs() use the
// row number as an index into FFiles, so sorting the tree or skipping an entry here would make
// them act on the wrong file.
void TfrmCompanyInfo::ShowFiles()
{
    lstFiles->clear();
    for (const TCompanyInfoFile &f : FFiles)
        new QTreeWidgetItem(lstFiles, {f.Name, SizeText(f.Size),
                                       f.Date.isValid() ? f.Date.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QString(),
                                       f.Remark});
    for (int col = 0; col < lstFiles->columnCount(); ++col)
        lstFiles->resizeColumnToContents(col);
    // clear() left no current row, so the first one is selected; an empty list keeps none, and the
    // two buttons go grey.
    if (lstFiles->topLevelItemCount())
        lstFiles->setCurrentItem(lstFiles->topLevelItem(0));
    UpdateFileButtons();
}

void TfrmCompanyInfo::UpdateFileButtons()
{
    const bool current = lstFiles->currentItem() != nullptr;
    btnSaveFile->setEnabled(current);
    btnDeleteFile->setEnabled(current);
}

// Reads the whole file into memory and adds it to the card's list; it reaches the database only
// when the card is accepted. False means that the file could not be opened and the list is
// unchanged.
bool TfrmCompanyInfo::AddFile(const QString &APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) {
        MsgWarning(this, QStringLiteral("Не удалось открыть файл %1").arg(QDir::toNativeSeparators(APath)));
        return false;
    }
    TCompanyInfoFile f;
    f.Name = QFileInfo(APath).fileName();
    f.Data = file.readAll();
    f.Size = f.Data.size();
    f.Date = QFileInfo(APath).lastModified();
    // Drops the milliseconds: 10:15:30.738 becomes 10:15:30.
    f.Date.setTime(QTime(f.Date.time().hour(), f.Date.time().minute(), f.Date.time().second()));
    FFiles.append(f);
    ShowFiles();
    // ShowFiles() selected the first row; the new file was appended, so its row is the last.
    lstFiles->setCurrentItem(lstFiles->topLevelItem(lstFiles->topLevelItemCount() - 1));
    return true;
}

// Takes the file off the card's list without asking, since the button handler has already asked.
void TfrmCompanyInfo::RemoveCurrentFile()
{
    // With no current item the index is -1, and the call does nothing.
    const int k = lstFiles->indexOfTopLevelItem(lstFiles->currentItem());
    if (k < 0)
        return;
    // A stored file has to be remembered by id so that the save can delete it, and that must
    // happen before removeAt() drops the entry. A file added on this card has Id 0 and simply
    // disappears.
    if (FFiles[k].Id)
        FRemovedFiles.append(FFiles[k].Id);
    FFiles.removeAt(k);
    ShowFiles();
}

bool TfrmCompanyInfo::SaveCurrentFileAs(const QString &APath)
{
    const int k = lstFiles->indexOfTopLevelItem(lstFiles->currentItem());
    if (k < 0)
        return false;
    const TCompanyInfoFile &f = FFiles[k];
    // The content of a stored file is fetched from the database at this moment; a file added on
    // this card has no row there yet and is written from memory.
    const QByteArray data = f.Id ? TCompanyInfos::FileData(FDB, FInfo.Id, f.Id) : f.Data;
    QSaveFile out(APath);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so after a
    // failed or short write an existing file of that name keeps its content.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        MsgWarning(this, QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(APath)));
        return false;
    }
    return true;
}

// Shows the seal bytes scaled into the label with the proportions kept: 800 x 400 becomes 160 x
// 80. Bytes that do not decode leave the picture blank, yet they still count as a seal that can be
// cleared.
void TfrmCompanyInfo::ShowSeal()
{
    QPixmap picture;
    if (!FSeal.isEmpty())
        picture.loadFromData(FSeal);
    imgSeal->setPixmap(picture.isNull() ? QPixmap()
                                        : picture.scaled(imgSeal->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    btnClearSeal->setEnabled(btnLoadSeal->isEnabled() && !FSeal.isEmpty());
}

// Checks the size in bytes, then the format, then the dimensions, each before the more costly step
// after it. The limits are inclusive: 1048576 bytes and 1000 x 1000 points pass, 1001 x 10 does
// not. A missing file has size 0 here and is refused when it is opened.
bool TfrmCompanyInfo::LoadSealFile(const QString &APath)
{
    // A refused file leaves the seal as it was.
    if (QFileInfo(APath).size() > 1048576) {
        MsgWarning(this, QStringLiteral("Размер файла не должен превышать 1 Мб"));
        return false;
    }
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) {
        MsgWarning(this, QStringLiteral("Недопустимый формат файла"));
        return false;
    }
    const QByteArray data = file.readAll();
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    // Asks for the dimensions without decoding the whole picture, so an oversized image is turned
    // down before its pixels are unpacked.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) {
        MsgWarning(this, QStringLiteral("Недопустимый формат файла"));
        return false;
    }
    if (size.width() > 1000 || size.height() > 1000) {
        MsgWarning(this, QStringLiteral("Размеры изображения не должны превышать 1000 точек"));
        return false;
    }
    // The bytes of the file are kept as they are, not a re-encoded picture.
    FSeal = data;
    FSealChanged = true;
    ShowSeal();
    return true;
}

// The flag is needed besides the empty FSeal: together they mean that the seal was removed,
// whereas an empty seal without the flag means there was nothing to change.
void TfrmCompanyInfo::ClearSeal()
{
    FSeal.clear();
    FSealChanged = true;
    ShowSeal();
}

// Both OK and Cancel end here. For an accepted card a return before QDialog::done() keeps it open;
// any other result skips the checks and the save.
void TfrmCompanyInfo::done(int AResult)
{
    if (AResult == Accepted) {
        TCompanyInfo r = Result();
        // Only the first empty field is named, in the order of the checks. An id of 0 is the blank
        // item of the combo box.
        QString missing;
        if (r.Code.isEmpty())
            missing = QStringLiteral("Краткое название");
        else if (r.Name.isEmpty())
            missing = QStringLiteral("Полное название");
        else if (!r.CeoId)
            missing = QStringLiteral("Генеральный директор");
        else if (!r.AccountantId)
            missing = QStringLiteral("Главный бухгалтер");
        if (!missing.isEmpty()) {
            MsgWarning(this, QStringLiteral("Поле \"%1\" должно быть заполнено").arg(missing));
            return;
        }
        // Required parameters, the branch, its seal, files and parameters: one unit, or the card
        // stays open with the error and nothing written.
        bool saved = false;
        GuardedCall([&] {
            TEntityParamsEditor::Check(FEntityParams);
            // A new branch gets its id only during Save(), so the parameters are written from the
            // callback, which receives that id.
            r.Id = TCompanyInfos::Save(FDB, r, [this](qint64 AId) { TEntityParamsEditor::Save(FEntityParams, AId, false); });
            saved = true;
        });
        if (!saved)
            return;
        // Must be worked out before FInfo is overwritten below, as it compares the new mark with
        // the one the card was opened with.
        FBecameDefault = r.IsDefault && !FInfo.IsDefault;
        // The pending changes have been written, so the copy kept in FInfo must not carry them; it
        // does carry the id from Save(), which the list reads through Result().
        r.AddedFiles.clear();
        r.RemovedFileIds.clear();
        r.SealChanged = false;
        FInfo = r;
    }
    QDialog::done(AResult);
}

// ---------------------------------------------------------------- the list

TframeCompanyInfos::TframeCompanyInfos(TbuDBConnection *ADB, QWidget *Parent) : QDialog(Parent), FDB(ADB)
{
    setWindowFlag(Qt::Window);
    // Closing the window destroys it. ShowCompanyInfos() therefore depends on FInstance being null
    // once the window is gone.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Филиалы/реквизиты компании"));
    resize(900, 360);
    auto *lay = new QVBoxLayout(this);
    auto *tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acNew = tools->addAction(QStringLiteral("Создать"));
    acEdit = tools->addAction(QStringLiteral("Редактировать"));
    acDelete = tools->addAction(QStringLiteral("Удалить"));
    tools->addSeparator();
    acRefresh = tools->addAction(QStringLiteral("Обновить"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    lay->addWidget(tools);
    vstData = new QTreeWidget(this);
    vstData->setRootIsDecorated(false);
    vstData->setHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Краткое название"), QStringLiteral("Полное название"),
                              QStringLiteral("Генеральный директор"), QStringLiteral("Главный бухгалтер"),
                              QStringLiteral("Код экспорта"), QStringLiteral("Примечание"), QStringLiteral("По умолчанию"),
                              QStringLiteral("Компания")});
    lay->addWidget(vstData);

    // Asked once per window; Refresh() does not read it again.
    FBound = TCompanyInfos::UserBoundToBranch(FDB);
    connect(acNew, &QAction::triggered, this, Guarded([this](bool) { Edit(true); }));
    connect(acEdit, &QAction::triggered, this, Guarded([this](bool) { Edit(false); }));
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, Guarded([this](QTreeWidgetItem *, int) { Edit(false); }));
    connect(acDelete, &QAction::triggered, this, Guarded([this](bool) {
                // The right to delete is checked again at the click, before the user is asked to
                // confirm.
                if (CanDelete() && ConfirmDeleteName(this, QStringLiteral("информацию о компании")))
                    DeleteCurrent();
            }));
    connect(acRefresh, &QAction::triggered, this, Guarded([this](bool) { Refresh(); }));
    connect(vstData, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    Refresh();
}

// Keeps a single window: while it exists, further calls bring it to the front, and their ADB and
// AOwner are not used.
TframeCompanyInfos *TframeCompanyInfos::ShowCompanyInfos(TbuDBConnection *ADB, QWidget *AOwner)
{
    if (!FInstance)
        FInstance = new TframeCompanyInfos(ADB, AOwner);
    FInstance->show();
    FInstance->raise();
    FInstance->activateWindow();
    return FInstance;
}

// Reads the branches again and tries to keep the same one selected, by id, since its position may
// have changed.
void TframeCompanyInfos::Refresh()
{
    const TCompanyInfo *c = Current();
    // The id is copied out first because c points into FRows, which the next line replaces.
    const qint64 keep = c ? c->Id : 0;
    FRows = TCompanyInfos::All(FDB);
    vstData->clear();
    for (int k = 0; k < FRows.size(); ++k) {
        const TCompanyInfo &i = FRows[k];
        auto *item = new QTreeWidgetItem(
            vstData, {i.Created.isValid() ? i.Created.toString(QStringLiteral("dd.MM.yyyy")) : QString(), i.Code, i.Name,
                      i.CeoName, i.AccountantName, i.ExportCode, i.Remark,
                      i.IsDefault ? QStringLiteral("Да") : QStringLiteral("Нет"), i.CompanyName});
        // The position in FRows, from which Current() finds the branch of the row.
        item->setData(0, Qt::UserRole, k);
        if (i.IsDefault) {
            QFont f = item->font(0);
            f.setBold(true);
            for (int col = 0; col < vstData->columnCount(); ++col)
                item->setFont(col, f);
        }
    }
    for (int col = 0; col < vstData->columnCount(); ++col)
        vstData->resizeColumnToContents(col);
    // Without a previous selection, or when that branch is gone, the first row is taken.
    if (!GoTo(keep) && vstData->topLevelItemCount())
        vstData->setCurrentItem(vstData->topLevelItem(0));
    // Called directly as well, because an empty list may bring no change of the current row to
    // trigger it.
    UpdateActions();
}

// Selects the branch with this id; when there is none it returns false and leaves the selection
// alone.
bool TframeCompanyInfos::GoTo(qint64 AId)
{
    for (int k = 0; k < FRows.size(); ++k)
        if (FRows[k].Id == AId) {
            vstData->setCurrentItem(vstData->topLevelItem(k));
            return true;
        }
    return false;
}

// The result points into FRows and is valid only until the next Refresh(); null when no row is
// current.
const TCompanyInfo *TframeCompanyInfos::Current() const
{
    const QTreeWidgetItem *i = vstData->currentItem();
    return i ? &FRows[i->data(0, Qt::UserRole).toInt()] : nullptr;
}

void TframeCompanyInfos::Edit(bool ANew)
{
    // A double click comes here without passing through acEdit, so the conditions are tested
    // again: creating needs CanNew(), editing needs a current row.
    if (ANew ? !CanNew() : !Current())
        return;
    TfrmCompanyInfo card(FDB, ANew ? TCompanyInfo() : *Current(), this);
    if (card.exec() == QDialog::Accepted)
        Saved(card.Result().Id);
}

void TframeCompanyInfos::Saved(qint64 AId)
{
    // A new default branch took the mark from another one: the whole list is read again.
    Refresh();
    // Refresh() returns to the row selected before, which for a new branch is another one, so the
    // saved branch is selected explicitly.
    GoTo(AId);
}

// Deletes without asking, as the confirmation belongs to the caller. After Refresh() c no longer
// points to a valid row; the deleted id is not found, and the first row becomes current.
void TframeCompanyInfos::DeleteCurrent()
{
    if (const TCompanyInfo *c = Current()) {
        TCompanyInfos::Delete(FDB, c->Id);
        Refresh();
    }
}

// Runs on each change of the current row and at the end of Refresh(), so the buttons follow both
// the selection and the content of the list.
void TframeCompanyInfos::UpdateActions()
{
    acNew->setEnabled(CanNew());
    acEdit->setEnabled(Current() != nullptr);
    acDelete->setEnabled(CanDelete());
}
