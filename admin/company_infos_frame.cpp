/*
 * Shows the company's branches in a list window and edits one branch in a modal card. The list
 * keeps the rows it read in FRows, and each tree item holds an index into them, so the tree and
 * FRows have to be refilled together, which Refresh does. The card works on its own copy of a row
 * and saves it itself in done(), before it closes; the list then only reads everything again and
 * selects the saved id. The seal picture travels in the card as raw file bytes with a flag that
 * tells whether it was touched.
 */
#include "company_infos_frame.h"

#include "base/message_sink.h"
#include "ui/application.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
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

// Fills a combo box with names that carry their ids, after a blank first entry with id 0, which
// stands for nothing chosen. The callers read the choice back through currentData, so the position
// in the list has no meaning of its own.
QComboBox *Choice(const QList<QPair<qint64, QString>> &AItems, qint64 AValue, QWidget *Parent)
{
    auto *c = new QComboBox(Parent);
    c->addItem(QString(), qint64(0));
    for (const auto &[id, name] : AItems)
        c->addItem(name, id);
    // findData gives -1 for an id that is not in the list, and max turns that into 0, the blank
    // entry. For example, value 7 with entries 0, 3 and 5 shows the blank.
    c->setCurrentIndex(std::max(0, c->findData(AValue)));
    return c;
}

} // namespace

// ---------------------------------------------------------------- the card

TfrmCompanyInfo::TfrmCompanyInfo(TbuDBConnection *ADB, const TCompanyInfo &AInfo, QWidget *Parent)
    : QDialog(Parent), FDB(ADB), FInfo(AInfo)
{
    setWindowTitle(QStringLiteral("Филиал/реквизиты компании"));
    auto *form = new QFormLayout(this);
    edCode = new QLineEdit(AInfo.Code, this);
    edCode->setMaxLength(64);
    edName = new QLineEdit(AInfo.Name, this);
    edName->setMaxLength(1024);
    edAddress = new QLineEdit(AInfo.Address, this);
    edPostalAddress = new QLineEdit(AInfo.PostalAddress, this);
    // One staff list serves both the director's and the accountant's choice, so it is read once.
    const auto staff = TCompanyInfos::Staff(FDB);
    cbCeo = Choice(staff, AInfo.CeoId, this);
    cbAccountant = Choice(staff, AInfo.AccountantId, this);
    edExportCode = new QLineEdit(AInfo.ExportCode, this);
    edExportCode->setMaxLength(16);
    edRemark = new QLineEdit(AInfo.Remark, this);
    edRemark->setMaxLength(256);
    chkDefault = new QCheckBox(QStringLiteral("По &умолчанию"), this);
    chkDefault->setChecked(AInfo.IsDefault);
    cbCompany = Choice(TCompanyInfos::Companies(FDB), AInfo.CompanyId, this);
    form->addRow(QStringLiteral("&Краткое название:"), edCode);
    form->addRow(QStringLiteral("&Полное название:"), edName);
    form->addRow(QStringLiteral("Юридический адрес:"), edAddress);
    form->addRow(QStringLiteral("Фактический адрес:"), edPostalAddress);
    form->addRow(QStringLiteral("Генеральный &директор:"), cbCeo);
    form->addRow(QStringLiteral("Главный &бухгалтер:"), cbAccountant);
    form->addRow(QStringLiteral("Код &экспорта:"), edExportCode);
    form->addRow(QStringLiteral("П&римечание:"), edRemark);
    form->addRow(QStringLiteral("Компания:"), cbCompany);
    form->addRow(QString(), chkDefault);
    lblSeal = new QLabel(QStringLiteral("Печать:"), this);
    imgSeal = new QLabel(this);
    imgSeal->setObjectName(QStringLiteral("imgSeal"));
    imgSeal->setFixedSize(160, 160);
    imgSeal->setFrameShape(QFrame::StyledPanel);
    imgSeal->setAlignment(Qt::AlignCenter);
    btnLoadSeal = new QPushButton(QStringLiteral("Загрузить"), this);
    btnLoadSeal->setObjectName(QStringLiteral("btnLoadSeal"));
    btnLoadSeal->setToolTip(QStringLiteral("Загрузить печать из файла"));
    btnClearSeal = new QPushButton(QStringLiteral("Очистить"), this);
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
    form->addRow(lblSeal, sealRow);
    // A new branch has no row to keep a seal yet.
    const bool stored = AInfo.Id > 0;
    // Only the load button is set here. The clear button also depends on whether there is a
    // picture, so ShowSeal sets it.
    lblSeal->setEnabled(stored);
    btnLoadSeal->setEnabled(stored);
    if (stored)
        FSeal = TCompanyInfos::Seal(FDB, AInfo.Id);
    // This has to come after the load button's state and FSeal are set, since ShowSeal derives the
    // picture and the clear button from both.
    ShowSeal();
    connect(btnLoadSeal, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Печать"), QString(),
            QStringLiteral("Image files (*.bmp; *.jpg; *.jpeg; *.png) (*.bmp *.jpg *.jpeg *.png)"));
        if (!path.isEmpty())
            LoadSealFile(path);
    });
    connect(btnClearSeal, &QPushButton::clicked, this, [this] {
        if (MsgConfirm(this, QStringLiteral("Вы действительно хотите удалить %1?").arg(QStringLiteral("печать")),
                       MB_OKCANCEL | MB_ICONQUESTION)
            == IDOK)
            ClearSeal();
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(560, sizeHint().height());
}

// Starts from FInfo, so the id and the fields that the card doesn't show keep their values, and
// lays the edited fields over it. Texts are trimmed, so a field of blanks counts as empty in
// done(). After a successful save FInfo holds the saved row, and the result then carries the id
// that Save returned.
TCompanyInfo TfrmCompanyInfo::Result() const
{
    TCompanyInfo r = FInfo;
    r.Code = edCode->text().trimmed();
    r.Name = edName->text().trimmed();
    r.Address = edAddress->text().trimmed();
    r.PostalAddress = edPostalAddress->text().trimmed();
    r.CeoId = cbCeo->currentData().toLongLong();
    r.AccountantId = cbAccountant->currentData().toLongLong();
    r.ExportCode = edExportCode->text().trimmed();
    r.Remark = edRemark->text().trimmed();
    r.IsDefault = chkDefault->isChecked();
    r.CompanyId = cbCompany->currentData().toLongLong();
    r.Seal = FSeal;
    // The flag goes along with the bytes because the bytes alone can't tell an untouched seal from
    // a replaced or cleared one.
    r.SealChanged = FSealChanged;
    return r;
}

// Redraws the preview from FSeal. Bytes that can't be decoded give a null pixmap and an empty
// frame, while FSeal itself stays as it is. Called after each change of FSeal.
void TfrmCompanyInfo::ShowSeal()
{
    QPixmap picture;
    if (!FSeal.isEmpty())
        picture.loadFromData(FSeal);
    // The picture is fitted into the 160 by 160 frame with its proportions kept: 1000 by 500 is
    // drawn as 160 by 80. Only the preview is scaled; FSeal keeps the full bytes.
    imgSeal->setPixmap(picture.isNull() ? QPixmap()
                                        : picture.scaled(imgSeal->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    btnClearSeal->setEnabled(btnLoadSeal->isEnabled() && !FSeal.isEmpty());
}

// Takes the file as the new seal only after the checks of size, readability, format and dimensions
// have passed, in that order; each refusal warns and returns false. Nothing reaches the database
// here: the seal is stored when the card is accepted.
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
    // The image is checked from the same bytes that are later kept, so a change of the file on
    // disk in between makes no difference.
    const QByteArray data = file.readAll();
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    // The reader gets the dimensions without the whole picture being decoded first. A format that
    // gives no size is refused together with the unreadable ones.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) {
        MsgWarning(this, QStringLiteral("Недопустимый формат файла"));
        return false;
    }
    // The limit is inclusive: 1000 by 1000 passes, 1001 by 10 does not.
    if (size.width() > 1000 || size.height() > 1000) {
        MsgWarning(this, QStringLiteral("Размеры изображения не должны превышать 1000 точек"));
        return false;
    }
    // The file's bytes are kept as they are, not re-encoded, so the stored seal has the format of
    // the chosen file.
    FSeal = data;
    FSealChanged = true;
    ShowSeal();
    return true;
}

// Empties the seal in the card only. The stored one is untouched until OK saves the card, and
// Cancel leaves it in place.
void TfrmCompanyInfo::ClearSeal()
{
    FSeal.clear();
    FSealChanged = true;
    ShowSeal();
}

// OK closes the card only after a successful save: a missing field or a failed save returns
// without calling QDialog::done, and the card stays open with the input intact. Cancel skips all
// of this and closes at once.
void TfrmCompanyInfo::done(int AResult)
{
    if (AResult == Accepted) {
        TCompanyInfo r = Result();
        QString missing;
        // The first empty field in this order is the one reported, so the user gets one message at
        // a time. An id of 0 is the blank entry of the combo box.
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
        bool saved = false;
        // An exception from Save may end inside GuardedCall, so the flag, set after Save has
        // returned, is what shows that the row was really written.
        GuardedCall([&] {
            r.Id = TCompanyInfos::Save(FDB, r);
            saved = true;
        });
        if (!saved)
            return;
        // The comparison needs the old FInfo, so it has to stand before the assignment below;
        // after it the two marks would be equal and the result false.
        FBecameDefault = r.IsDefault && !FInfo.IsDefault;
        FInfo = r;
    }
    QDialog::done(AResult);
}

// ---------------------------------------------------------------- the list

TframeCompanyInfos::TframeCompanyInfos(TbuDBConnection *ADB, QWidget *Parent) : QDialog(Parent), FDB(ADB)
{
    // The window flag gives the dialog a window of its own even with a parent. Closing deletes it,
    // and the QPointer in FInstance then becomes null by itself.
    setWindowFlag(Qt::Window);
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

    // Has to be known before the first Refresh, because UpdateActions uses it through CanNew and
    // CanDelete. It is read once for the life of the window.
    FBound = TCompanyInfos::UserBoundToBranch(FDB);
    connect(acNew, &QAction::triggered, this, Guarded([this](bool) { Edit(true); }));
    connect(acEdit, &QAction::triggered, this, Guarded([this](bool) { Edit(false); }));
    // A double click edits the row just as the action does. Editing isn't tied to FBound, only
    // creating and deleting are.
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, Guarded([this](QTreeWidgetItem *, int) { Edit(false); }));
    // The permission is tested again before the question, and DeleteCurrent itself asks nothing.
    connect(acDelete, &QAction::triggered, this, Guarded([this](bool) {
                if (CanDelete() && ConfirmDeleteName(this, QStringLiteral("информацию о компании")))
                    DeleteCurrent();
            }));
    connect(acRefresh, &QAction::triggered, this, Guarded([this](bool) { Refresh(); }));
    connect(vstData, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    Refresh();
}

// While a list is open its own connection and owner stay in use, and the arguments of a later call
// are ignored. The returned window deletes itself on close, so a caller must not hold the plain
// pointer for long.
TframeCompanyInfos *TframeCompanyInfos::ShowCompanyInfos(TbuDBConnection *ADB, QWidget *AOwner)
{
    if (!FInstance)
        FInstance = new TframeCompanyInfos(ADB, AOwner);
    FInstance->show();
    FInstance->raise();
    FInstance->activateWindow();
    return FInstance;
}

// Reads the rows again and rebuilds the tree, keeping the selection by id where the row still
// exists.
void TframeCompanyInfos::Refresh()
{
    const TCompanyInfo *c = Current();
    // The id is copied out first, because Current points into FRows and the assignment below
    // replaces those rows.
    const qint64 keep = c ? c->Id : 0;
    FRows = TCompanyInfos::All(FDB);
    vstData->clear();
    for (int k = 0; k < FRows.size(); ++k) {
        const TCompanyInfo &i = FRows[k];
        auto *item = new QTreeWidgetItem(
            vstData, {i.Created.isValid() ? i.Created.toString(QStringLiteral("dd.MM.yyyy")) : QString(), i.Code, i.Name,
                      i.CeoName, i.AccountantName, i.ExportCode, i.Remark,
                      i.IsDefault ? QStringLiteral("Да") : QStringLiteral("Нет"), i.CompanyName});
        // Items are appended in the order of FRows, so item k shows row k. Current relies on this
        // index and GoTo on the equal positions; sorting the tree would break GoTo.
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
    // If the kept row is gone, or nothing was selected, the first row becomes current. An empty
    // list has no current row.
    if (!GoTo(keep) && vstData->topLevelItemCount())
        vstData->setCurrentItem(vstData->topLevelItem(0));
    // Called directly as well, since an empty list may give no change of the current item to react
    // to.
    UpdateActions();
}

// Selects the row with this id; when there is none it returns false and leaves the selection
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

// The pointer leads into FRows and holds only until the next Refresh; null when nothing is
// selected.
const TCompanyInfo *TframeCompanyInfos::Current() const
{
    const QTreeWidgetItem *i = vstData->currentItem();
    return i ? &FRows[i->data(0, Qt::UserRole).toInt()] : nullptr;
}

void TframeCompanyInfos::Edit(bool ANew)
{
    if (ANew ? !CanNew() : !Current())
        return;
    // The card gets a copy of the row, so a refresh of the list can't pull it away. By the time
    // exec returns Accepted, the card has already saved, and Result carries the stored id.
    TfrmCompanyInfo card(FDB, ANew ? TCompanyInfo() : *Current(), this);
    if (card.exec() == QDialog::Accepted)
        Saved(card.Result().Id);
}

void TframeCompanyInfos::Saved(qint64 AId)
{
    // A new default branch took the mark from another one: the whole list is read again.
    Refresh();
    GoTo(AId);
}

void TframeCompanyInfos::DeleteCurrent()
{
    // The pointer c is dead after Refresh, so its id has to be used before that.
    if (const TCompanyInfo *c = Current()) {
        TCompanyInfos::Delete(FDB, c->Id);
        Refresh();
    }
}

void TframeCompanyInfos::UpdateActions()
{
    acNew->setEnabled(CanNew());
    // Staff bound to a branch can still open a card, hence only a selected row is asked for.
    acEdit->setEnabled(Current() != nullptr);
    acDelete->setEnabled(CanDelete());
}
