// The LCR-table screens: the table dialog, the matrix of a table's lines and the tables' list
// (see price_lists_screens.h).
#include "imports/price_lists_screens.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "ui/select_lines.h"

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "imports/price_lists_parts.h"

using namespace pricelists;

// ================================================================ LCR-table dialog

TfrmLCRTable::TfrmLCRTable(const TLCRTables::TTable &ATable, qint64 ACopyFrom, const TLCRTables::TTable *AParent,
                           TLCRChildRule ARule, QWidget *Parent)
    : QDialog(Parent), FTable(ATable)
{
    setObjectName(QStringLiteral("frmLCRTable"));
    setWindowTitle(QStringLiteral("Таблица LCR"));
    // Taken from the table as passed, before the branches below replace FTable and zero its Id. A
    // copy source wins over a parent when both are given.
    const bool isNew = FTable.Id <= 0;
    // A copy takes the source row and its parameters and drops only the Id. ParentId and
    // PriceListId stay, so a copy of a child table is again a child of the same parent.
    if (isNew && ACopyFrom > 0) {
        const auto src = TLCRTables::Tables(DB(), {}, {}, true, ACopyFrom);
        if (!src.isEmpty()) {
            FTable = src.first();
            FTable.Id = 0;
        }
        FParams = TLCRTables::Params(DB(), ACopyFrom);
    } else if (isNew && AParent) {
        // A child starts from the parent's fields, then gets its own link, rule and name. The
        // parent's price list is dropped, and its parameters are not read, so FParams starts
        // empty.
        FTable = *AParent;
        FTable.Id = 0;
        FTable.ParentId = AParent->Id;
        FTable.PriceListId = 0;
        FTable.ChildRule = ARule;
        FTable.Name = TLCRTables::ChildName(ARule, AParent->Name);
    } else if (!isNew) {
        FParams = TLCRTables::Params(DB(), FTable.Id);
    }
    // Only a new table gets a suggested currency; an edited one keeps what it was saved with. The
    // key is the same one done() passes to SetLastCurrency.
    if (isNew)
        FTable.Currency = StartCurrency(QStringLiteral("frmLCRTable"), FTable.Currency);
    if (!FTable.Dt.isValid())
        FTable.Dt = QDate::currentDate();
    // The price list being chosen lives in FOPCPLID while the dialog is open. It reaches the table
    // only in done(), so Cancel leaves nothing to undo.
    FOPCPLID = FTable.PriceListId;

    auto *l = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    edName = new QLineEdit(FTable.Name, this);
    edName->setObjectName(QStringLiteral("edName"));
    edDate = new QDateEdit(FTable.Dt, this);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edDate->setToolTip(QStringLiteral("Дата для LCR"));
    cmbCurrency = CurrencyBox(this, FTable.Currency);
    edChoiceCnt = new QSpinBox(this);
    edChoiceCnt->setObjectName(QStringLiteral("edChoiceCnt"));
    edChoiceCnt->setRange(1, 127);
    // Brings a stored count into the range of the box: 0 shows as 1, 200 as 127. OK saves what the
    // box shows, so the clamped number is also the one written back.
    edChoiceCnt->setValue(std::clamp(FTable.ChoiceCnt, 1, 127));
    edChoiceCnt->setToolTip(QStringLiteral("Максимальное количество выборов на строку LCR"));
    auto *pl = new QWidget(this);
    auto *plh = new QHBoxLayout(pl);
    plh->setContentsMargins(0, 0, 0, 0);
    btnPriceList = new QPushButton(pl);
    btnPriceList->setObjectName(QStringLiteral("btnPriceList"));
    btnPriceList->setFlat(true);
    btnPriceList->setToolTip(QStringLiteral("Выбрать..."));
    btnClearPriceList = new QPushButton(QStringLiteral("×"), pl);
    btnClearPriceList->setObjectName(QStringLiteral("btnClearPriceList"));
    btnClearPriceList->setToolTip(QStringLiteral("Очистить"));
    btnClearPriceList->setFixedWidth(28);
    plh->addWidget(btnPriceList, 1);
    plh->addWidget(btnClearPriceList);
    connect(btnPriceList, &QPushButton::clicked, this, [this] {
        GuardedCall([this] {
            // A local id goes to the selector, so FOPCPLID changes only after a confirmed choice
            // and always through SetPriceList, which also renews the button text.
            qint64 id = FOPCPLID;
            if (SelectOPCPriceList(this, id))
                SetPriceList(id);
        });
    });
    connect(btnClearPriceList, &QPushButton::clicked, this, [this] { SetPriceList(0); });
    f->addRow(QStringLiteral("Наименование:"), edName);
    f->addRow(QStringLiteral("Дата LCR:"), edDate);
    f->addRow(QStringLiteral("Валюта:"), cmbCurrency);
    f->addRow(QStringLiteral("Кол-во выборов:"), edChoiceCnt);
    f->addRow(QStringLiteral("Прайс-лист для LCR таблицы:"), pl);
    l->addLayout(f);
    // The callbacks get a row number that indexes FKnownParams. That list is assigned only when
    // BuildParamRows returns, so the callbacks may run on later clicks but not while the rows are
    // being built.
    FKnownParams = BuildParamRows(this, l, [this](int I) { SelectParams(I); }, [this](int I) { ClearParams(I); });
    chkProcess = new QCheckBox(isNew ? QStringLiteral("Создать таблицу LCR при закрытии")
                                     : QStringLiteral("Пересоздать таблицу LCR при закрытии"),
                               this);
    chkProcess->setObjectName(QStringLiteral("chkProcess"));
    // On by default for a new table, off for an existing one, where rebuilding has to be asked
    // for.
    chkProcess->setChecked(isNew);
    l->addWidget(chkProcess);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(bb);
    // Sets the button text for the starting price list. The counters come after BuildParamRows
    // because they are written to the rows it returned.
    SetPriceList(FOPCPLID);
    UpdateCounters();
    // Focus goes to the field most likely to change: the number of choices for a child with new
    // choices, the date for a price check, and the name for everything else, copies included.
    if (isNew && AParent && ARule == TLCRChildRule::crNewChoices)
        edChoiceCnt->setFocus();
    else if (isNew && AParent && ARule == TLCRChildRule::crCheckPrices)
        edDate->setFocus();
    else
        edName->setFocus();
    resize(480, sizeHint().height());
}

bool TfrmLCRTable::ProcessOnClose() const
{
    // Read by New() and Edit() after exec() returns, while the dialog object and its check box
    // still exist.
    return chkProcess->isChecked();
}

void TfrmLCRTable::SetPriceList(qint64 AId)
{
    // Zero is the single value for "no price list"; a negative id is folded into it, and the
    // button then shows the prompt instead of a number.
    FOPCPLID = AId > 0 ? AId : 0;
    btnPriceList->setText(FOPCPLID > 0 ? QString::number(FOPCPLID) : QStringLiteral("Выбрать..."));
}

void TfrmLCRTable::UpdateCounters()
{
    SetCounters(FKnownParams, FParams);
}

void TfrmLCRTable::SetParamValues(const QString &ACode, const QStringList &AValues)
{
    // Every change of parameters goes through here, so the counters beside the rows cannot lag
    // behind FParams. An empty list is how ClearParams() removes the values of a code.
    ReplaceParams(FParams, ACode, AValues);
    UpdateCounters();
}

void TfrmLCRTable::SelectParams(int ARow)
{
    // ARow must be an existing row: value() tolerates a wrong index, but the subscript used for
    // the label below does not.
    const QString code = FKnownParams.value(ARow).ParamCode;
    QStringList values = ParamValues(FParams, code);
    // The hook edits a local list, which is stored only when it returns true, so a cancelled
    // selection leaves FParams as it was.
    if (SelectParamsHook()(FKnownParams[ARow].lblSelect, code, values))
        SetParamValues(code, values);
}

void TfrmLCRTable::ClearParams(int ARow)
{
    SetParamValues(FKnownParams.value(ARow).ParamCode, {});
}

void TfrmLCRTable::done(int R)
{
    // Both accepting and rejecting end here; only accepting saves.
    if (R == QDialog::Accepted) {
        bool ok = false;
        GuardedCall([&] {
            // Works on a copy, so a refused save leaves FTable as it was for the next try. Fields
            // without a control, such as Id, ParentId and ChildRule, travel along from FTable.
            TLCRTables::TTable t = FTable;
            t.Name = edName->text().trimmed();
            t.Dt = edDate->date();
            t.Currency = cmbCurrency->currentData().toString();
            t.ChoiceCnt = edChoiceCnt->value();
            t.PriceListId = FOPCPLID;
            // The parameters are a set: a value given twice is saved once.
            FSavedId = TLCRTables::Save(DB(), t, DedupParams(FParams));
            // Remembered after the save, so a refused table does not change the currency suggested
            // next time.
            SetLastCurrency(QStringLiteral("frmLCRTable"), t.Currency);
            ok = true;
        });
        // The flag is set as the last step of the guarded block. If anything before it failed,
        // QDialog::done is not reached and the dialog stays open with the input intact.
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// ================================================================ LCR matrix

void TLCRMatrixModel::Reset(const std::function<void()> &AChange)
{
    // Rows and columns may both change inside AChange, so the views are told to drop everything
    // they know before it runs.
    beginResetModel();
    try {
        AChange();
    } catch (...) {
        // The reset must be closed on failure too, otherwise attached views stay in the middle of
        // a reset. The exception then goes on to the caller.
        endResetModel();
        throw;
    }
    endResetModel();
}

void TLCRMatrixModel::NamesChanged()
{
    // Columns 2 and 3 are the direction name and the zone, the only texts that depend on the code
    // grid and zone scheme. Announcing just these keeps the selection and scroll position, which a
    // reset would lose. An empty model has no valid corner indexes to announce.
    if (rowCount() > 0)
        emit dataChanged(index(0, 2), index(rowCount() - 1, 3));
}

TLCRMatrix::TColumn TLCRMatrixModel::Kind(int AColumn, int &AChoice) const
{
    // Maps a column to its kind and choice number. The fixed columns come first, then a price and
    // operator pair per choice, then the owner's price. With 4 fixed columns and 3 choices, column
    // 7 gives k = 3, the operator of choice 2, and column 10 gives k = 6, the owner's price.
    // AChoice is 0 outside the pairs.
    AChoice = 0;
    if (AColumn < kFixed)
        return TLCRMatrix::TColumn::Fixed;
    const int k = AColumn - kFixed;
    if (k >= 2 * FMatrix.ChoiceCount())
        return TLCRMatrix::TColumn::OwnerPrice;
    AChoice = k / 2 + 1;
    return k % 2 == 0 ? TLCRMatrix::TColumn::Price : TLCRMatrix::TColumn::Oper;
}

int TLCRMatrixModel::rowCount(const QModelIndex &Parent) const
{
    // The matrix is flat, so a valid parent has no children.
    return Parent.isValid() ? 0 : FMatrix.RowCount();
}

int TLCRMatrixModel::columnCount(const QModelIndex &Parent) const
{
    // Must agree with Kind(): the fixed columns, two per choice, and one last column for the
    // owner's price. 4 fixed columns and 3 choices make 11.
    return Parent.isValid() ? 0 : kFixed + 2 * FMatrix.ChoiceCount() + 1;
}

QVariant TLCRMatrixModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid())
        return {};
    int choice = 0;
    const auto kind = Kind(Index.column(), choice);
    const int row = Index.row();
    if (Role == Qt::DisplayRole) {
        const auto &r = FMatrix.Row(row);
        switch (kind) {
        case TLCRMatrix::TColumn::Fixed: {
            // The order here must match the titles in headerData() and the columns announced by
            // NamesChanged().
            const QString *texts[kFixed] = {&r.Owner, &r.Code, &r.Name, &r.Zone};
            return *texts[Index.column()];
        }
        case TLCRMatrix::TColumn::Price:
        case TLCRMatrix::TColumn::OwnerPrice: {
            // In the owner's price column choice is 0, so the same lookup serves both kinds of
            // price. A missing line or a line without a price leaves the cell empty rather than
            // showing a zero.
            const auto *l = FMatrix.Line(row, choice);
            return l && l->HasPrice ? QVariant(FormatPrice(l->Price)) : QVariant();
        }
        case TLCRMatrix::TColumn::Oper: {
            const auto *l = FMatrix.Line(row, choice);
            // Oper is an index into the matrix's list of operators, not an operator id; a negative
            // index means there is none.
            return l && l->Oper >= 0 ? QVariant(FMatrix.Opers().value(l->Oper)) : QVariant();
        }
        }
    }
    if (Role == Qt::TextAlignmentRole && (kind == TLCRMatrix::TColumn::Price || kind == TLCRMatrix::TColumn::OwnerPrice))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (Role == Qt::ForegroundRole || Role == Qt::BackgroundRole) {
        const auto s = FMatrix.Style(row, kind, choice);
        const QColor c = ColorOf(Role == Qt::ForegroundRole ? s.Font : s.Back);
        // An empty variant lets the view use its default colour where the style sets none.
        return c.isValid() ? QVariant(c) : QVariant();
    }
    if (Role == Qt::ToolTipRole) {
        const QString hint = FMatrix.Hint(row, kind, choice);
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    return {};
}

QVariant TLCRMatrixModel::headerData(int Section, Qt::Orientation O, int Role) const
{
    // Tool tips share the code of the titles; only the operator columns differ, with the full word
    // in the tip and a short one in the narrow header.
    if (O != Qt::Horizontal || (Role != Qt::DisplayRole && Role != Qt::ToolTipRole))
        return {};
    int choice = 0;
    switch (Kind(Section, choice)) {
    case TLCRMatrix::TColumn::Fixed: {
        static const QString fixed[kFixed] = {QStringLiteral("Оператор"), QStringLiteral("Код"), QStringLiteral("Направление"),
                                              QStringLiteral("Зона")};
        return fixed[Section];
    }
    case TLCRMatrix::TColumn::Price:
        return QStringLiteral("Цена %1").arg(choice);
    case TLCRMatrix::TColumn::Oper:
        return Role == Qt::ToolTipRole ? QStringLiteral("Оператор %1").arg(choice) : QStringLiteral("Опер. %1").arg(choice);
    case TLCRMatrix::TColumn::OwnerPrice:
        return QStringLiteral("Цена Оператора");
    }
    return {};
}

TframeLCRTableLines::TframeLCRTableLines(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameLCRTableLines"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbOptions = new QToolBar(this);
    tbOptions->setObjectName(QStringLiteral("tbOptions"));
    tbOptions->addWidget(new QLabel(QStringLiteral(" Сетка кодов: "), tbOptions));
    cmbPhoneCodeGroup = new QComboBox(tbOptions);
    cmbPhoneCodeGroup->setObjectName(QStringLiteral("cmbPhoneCodeGroup"));
    cmbPhoneCodeGroup->setMaxVisibleItems(16);
    cmbPhoneCodeGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbOptions->addWidget(cmbPhoneCodeGroup);
    tbOptions->addWidget(new QLabel(QStringLiteral("  Схема зон: "), tbOptions));
    cmbZoneGroup = new QComboBox(tbOptions);
    cmbZoneGroup->setObjectName(QStringLiteral("cmbZoneGroup"));
    cmbZoneGroup->setMaxVisibleItems(16);
    cmbZoneGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbOptions->addWidget(cmbZoneGroup);
    layout->addWidget(tbOptions);
    FModel = new TLCRMatrixModel(this);
    tvLines = MatrixView(this, FModel);
    layout->addWidget(tvLines, 1);
    // The boxes are filled before their signals are connected. Otherwise the first items added
    // would count as a user's choice and overwrite the saved grid and scheme before Reload() has
    // read them.
    GuardedCall([this] {
        FillGridBoxes(cmbPhoneCodeGroup, PhoneCodeGroupRefs(DB()));
        FZoneGroups = ZoneGroupRefs(DB());
        FillSchemes();
    });
    connect(cmbPhoneCodeGroup, &QComboBox::currentIndexChanged, this,
            [this] { GuardedCall([this] { ChoosePhoneCodeGroup(cmbPhoneCodeGroup->currentData().toLongLong()); }); });
    connect(cmbZoneGroup, &QComboBox::currentIndexChanged, this,
            [this] { GuardedCall([this] { ChooseZoneGroup(cmbZoneGroup->currentData().toLongLong()); }); });
}

void TframeLCRTableLines::FillSchemes()
{
    // Clearing and filling move the current index, and each move would otherwise call
    // ChooseZoneGroup() and store a scheme nobody picked.
    const QSignalBlocker block(cmbZoneGroup);
    cmbZoneGroup->clear();
    // The first item carries 0, meaning no scheme, so the box is never empty. The items after it
    // are limited to the current grid, so FPhoneCodeGroupID has to be set before this method is
    // called.
    cmbZoneGroup->addItem(QStringLiteral("( нет )"), qint64(0));
    for (const TNamedRef &z : SchemesOfGrid(FZoneGroups, FPhoneCodeGroupID))
        cmbZoneGroup->addItem(z.Name, z.Id);
}

void TframeLCRTableLines::ChoosePhoneCodeGroup(qint64 AId)
{
    // Set before FillSchemes(), which picks the schemes by this id.
    FPhoneCodeGroupID = AId;
    KeepChoice(SectionName(), kGridKey, AId);
    {
        // The call may come from Reload() and not from the box, so the box is brought in line
        // here. Blocking keeps that from starting this method again.
        const QSignalBlocker block(cmbPhoneCodeGroup);
        cmbPhoneCodeGroup->setCurrentIndex(std::max(0, cmbPhoneCodeGroup->findData(AId)));
    }
    FillSchemes();
    // The scheme in use survives a change of grid if the new grid has it too. Otherwise index 1,
    // the first real scheme, is taken, or index 0 when the grid has none. A scheme id of 0 is
    // found at index 0, so a choice of no scheme survives as well.
    const int kept = cmbZoneGroup->findData(FZoneGroupID);
    {
        const QSignalBlocker block(cmbZoneGroup);
        cmbZoneGroup->setCurrentIndex(kept >= 0 ? kept : (cmbZoneGroup->count() > 1 ? 1 : 0));
    }
    // The box was changed with its signals blocked, so the choice is applied by hand; this also
    // stores it and rereads the names.
    ChooseZoneGroup(cmbZoneGroup->currentData().toLongLong());
}

void TframeLCRTableLines::ChooseZoneGroup(qint64 AId)
{
    FZoneGroupID = AId;
    KeepChoice(SectionName(), kSchemeKey, AId);
    {
        const QSignalBlocker block(cmbZoneGroup);
        cmbZoneGroup->setCurrentIndex(std::max(0, cmbZoneGroup->findData(AId)));
    }
    // With a table loaded, only names and zones are read again; the prices do not depend on either
    // box. Before the first load there is nothing to rename.
    if (FModel->Matrix().TableId() > 0) {
        FModel->Matrix().ReloadNames(DB(), FPhoneCodeGroupID, FZoneGroupID);
        FModel->NamesChanged();
    }
}

void TframeLCRTableLines::SetTable(qint64 AId, qint64 AParentId, TLCRChildRule ARule, const QDate &AOnDate)
{
    // Only records what to show; nothing is read until Reload() is called.
    FLCRTableID = AId;
    FParentLCRTableID = AParentId;
    FLCRChildRule = ARule;
    FOnDate = AOnDate;
}

void TframeLCRTableLines::Reload()
{
    // The saved choices are read once, on the first load. The scheme id must be set before the
    // grid is chosen: ChoosePhoneCodeGroup() looks for it among the schemes of that grid and then
    // stores the result, so in the other order the saved scheme would be overwritten.
    if (!FStateLoaded) {
        FStateLoaded = true;
        FZoneGroupID = GlobalReadInteger(SectionName(), kSchemeKey, 0);
        ChoosePhoneCodeGroup(GlobalReadInteger(SectionName(), kGridKey, 0));
    }
    // Widths are noted before the reset and put back after it, since the reset may change the
    // number of columns.
    KeepWidths(tvLines, TLCRMatrixModel::kFixed, FWidths);
    FModel->Reset([this] {
        FModel->Matrix().Load(DB(), FLCRTableID, FParentLCRTableID, FLCRChildRule, FOnDate, FPhoneCodeGroupID, FZoneGroupID);
    });
    RestoreWidths(tvLines, FWidths);
    // The owner columns only when a line has an owner; every other column shows.
    const bool owners = FModel->Matrix().HasOwners();
    // Every column is shown first because the owner's price column moves with the number of
    // choices. It is column 10 with 3 choices and 14 with 5, so without this column 10 would stay
    // hidden after going from the first table to the second.
    for (int c = 0; c < FModel->columnCount(); ++c)
        tvLines->setColumnHidden(c, false);
    tvLines->setColumnHidden(0, !owners);
    tvLines->setColumnHidden(FModel->columnCount() - 1, !owners);
}

void TframeLCRTableLines::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// ================================================================ LCR tables

TframeLCRTables::TframeLCRTables(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameLCRTables"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Started by hand, a build asks for confirmation; New() passes false to skip the question.
    acProcess = tbData->addAction(QStringLiteral("Сформировать"), this, [this] { GuardedCall([this] { Process(true); }); });
    tbData->addSeparator();
    auto *create = new QMenu(this);
    acNew = create->addAction(QStringLiteral("Создать новый"), this, [this] { GuardedCall([this] { New(false); }); });
    acNewChildForChoices = create->addAction(QStringLiteral("Дочерний для новых выборов"), this,
                                             [this] { GuardedCall([this] { New(false, TLCRChildRule::crNewChoices); }); });
    acNewChildForCheck = create->addAction(QStringLiteral("Дочерний для проверки стоимости"), this,
                                           [this] { GuardedCall([this] { New(false, TLCRChildRule::crCheckPrices); }); });
    auto *createButton = new QToolButton(tbData);
    createButton->setText(QStringLiteral("Создать"));
    createButton->setMenu(create);
    createButton->setPopupMode(QToolButton::InstantPopup);
    tbData->addWidget(createButton);
    acNewAsCopy = tbData->addAction(QStringLiteral("Создать как копию"), this, [this] { GuardedCall([this] { New(true); }); });
    acEdit = tbData->addAction(QStringLiteral("Редактировать"), this, [this] { GuardedCall([this] { Edit(); }); });
    acDelete = tbData->addAction(QStringLiteral("Удалить"), this, [this] { GuardedCall([this] { Delete(); }); });
    acGoToPriceList = tbData->addAction(QStringLiteral("Показать прайс-лист"), this, [this] { GuardedCall([this] { GoToPriceList(); }); });
    acShowLines = tbData->addAction(QStringLiteral("Строки LCR-таблицы"));
    acShowLines->setCheckable(true);
    acShowLines->setChecked(true);
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);
    layout->addWidget(ListPeriodBar(this, QStringLiteral("Даты "), true, FPeriod, [this] { Reload(); }));

    auto *split = new QSplitter(Qt::Vertical, this);
    tvTables = new QTreeWidget(split);
    tvTables->setObjectName(QStringLiteral("tvTables"));
    tvTables->setAlternatingRowColors(true);
    tvTables->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Table ID"), QStringLiteral("Дата LCR"),
                               QStringLiteral("Валюта"), QStringLiteral("Оператор"), QStringLiteral("Кол-во выборов"),
                               QStringLiteral("PriceList ID"), QStringLiteral("Дата создания"), QStringLiteral("Дата обработки"),
                               QStringLiteral("Длительность обработки")});
    tvTables->header()->resizeSection(0, 300);
    tvTables->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The context menu uses the same action objects as the toolbar and its menu, so
    // UpdateActions() enables or disables them in all these places at once.
    tvTables->addActions({acProcess, acNew, acNewChildForChoices, acNewChildForCheck, acGoToPriceList});
    pnlLines = new QWidget(split);
    auto *ll = new QVBoxLayout(pnlLines);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(new QLabel(QStringLiteral(" Строки LCR-таблицы"), pnlLines));
    frLines = new TframeLCRTableLines(this);
    ll->addWidget(frLines, 1);
    split->addWidget(tvTables);
    split->addWidget(pnlLines);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    // Follows the user moving through the list. Reload() blocks this signal while it rebuilds the
    // tree and makes both calls itself at the end.
    connect(tvTables, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateActions();
        GuardedCall([this] { ReloadLines(); });
    });
    connect(tvTables, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { Edit(); }); });
    connect(acShowLines, &QAction::toggled, this, [this](bool On) {
        pnlLines->setVisible(On);
        // ReloadLines() does nothing while the panel is hidden, so the row may have changed since
        // the lines were last read; they are read again when the panel returns.
        if (On)
            GuardedCall([this] { ReloadLines(); });
    });
    UpdateActions();
}

QString TframeLCRTables::GetCaption()
{
    return QStringLiteral("Таблицы LCR");
}

void TframeLCRTables::DoLoadData()
{
    // The period has to be restored first, because Reload() takes its dates from it.
    LoadListPeriod(this, FPeriod);
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeLCRTables::DoSaveState()
{
    SaveListPeriod(this, FPeriod);
    TswDataFrame::DoSaveState();
}

void TframeLCRTables::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

const TLCRTables::TTable *TframeLCRTables::Current() const
{
    // Finds the table by the id stored in the item. The result points into FTables and is null
    // without a current row; the next Reload() replaces that list, so callers copy what they need
    // afterwards.
    const QTreeWidgetItem *item = tvTables->currentItem();
    if (!item)
        return nullptr;
    const qint64 id = item->data(0, Qt::UserRole).toLongLong();
    for (const auto &t : FTables)
        if (t.Id == id)
            return &t;
    return nullptr;
}

bool TframeLCRTables::GoTo(qint64 AId)
{
    if (AId <= 0)
        return false;
    // The iterator visits every level of the tree, so child tables are found too.
    for (QTreeWidgetItemIterator it(tvTables); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == AId) {
            tvTables->setCurrentItem(*it);
            return true;
        }
    return false;
}

bool TframeLCRTables::GoToKept(qint64 AId)
{
    if (AId <= 0)
        return false;
    // A table outside the chosen period is not in the list. Its id is then kept, which makes
    // Reload() fetch it separately, and the search is repeated. The id stays kept, so later
    // reloads bring the table in as well.
    if (!GoTo(AId)) {
        FKeepId = AId;
        Reload();
    }
    return GoTo(AId);
}

void TframeLCRTables::Reload()
{
    // Read before the tree is cleared, as there is no current item afterwards.
    const qint64 current = Current() ? Current()->Id : 0;
    {
        // Without this, clearing the tree and selecting a row would load lines while the list is
        // only half built.
        const QSignalBlocker block(tvTables);
        tvTables->clear();
        QDate from, to;
        ListPeriodDates(FPeriod, from, to);
        FTables = TLCRTables::Tables(DB(), from, to, false);
        const qint64 keep = FKeepId;
        // Added only when the period did not already return it; otherwise the same id would get
        // two items.
        if (keep > 0 && std::none_of(FTables.cbegin(), FTables.cend(), [keep](const auto &t) { return t.Id == keep; }))
            FTables << TLCRTables::Tables(DB(), {}, {}, true, keep);
        // All items are created before any is placed, because a child may come before its parent
        // in the list.
        QHash<qint64, QTreeWidgetItem *> items;
        QHash<qint64, qint64> parents;
        for (const auto &t : FTables) {
            auto *item = new QTreeWidgetItem;
            item->setData(0, Qt::UserRole, t.Id);
            const QStringList texts{t.Name,
                                    QString::number(t.Id),
                                    t.Dt.toString(QStringLiteral("dd.MM.yyyy")),
                                    t.Currency,
                                    t.OperName,
                                    QString::number(t.ChoiceCnt),
                                    t.PriceListId > 0 ? QString::number(t.PriceListId) : QString(),
                                    t.CreateDt.toString(kDt),
                                    t.ProcessDt.toString(kDt),
                                    t.ProcessTime};
            for (int c = 0; c < texts.size(); ++c)
                item->setText(c, texts[c]);
            items.insert(t.Id, item);
            parents.insert(t.Id, t.ParentId);
        }
        // Each table under its parent; a walk up that repeats (or leaves the list) ends at the top.
        for (const auto &t : FTables) {
            // If 1 has parent 2 and 2 has parent 1, the walk from 1 goes to 2 and back to 1, so 1
            // goes to the top, and so does 2. Hung under each other, neither would be reachable
            // from the tree. A table below such a pair also ends at the top.
            bool cycle = false;
            QSet<qint64> seen{t.Id};
            for (qint64 p = t.ParentId; p > 0 && items.contains(p); p = parents.value(p)) {
                if (seen.contains(p)) {
                    cycle = true;
                    break;
                }
                seen.insert(p);
            }
            // A parent outside the list gives a null item here, and the table is shown at the top
            // level.
            QTreeWidgetItem *parent = !cycle && t.ParentId > 0 ? items.value(t.ParentId) : nullptr;
            if (parent)
                parent->addChild(items.value(t.Id));
            else
                tvTables->addTopLevelItem(items.value(t.Id));
        }
        tvTables->expandAll();
        // Returns to the row that was current; if it is gone, the first one is taken. The signals
        // are still blocked, so the actions and lines are brought up to date by hand after the
        // block.
        if (!GoTo(current) && tvTables->topLevelItemCount() > 0)
            tvTables->setCurrentItem(tvTables->topLevelItem(0));
    }
    UpdateActions();
    ReloadLines();
}

void TframeLCRTables::ReloadLines()
{
    if (!acShowLines->isChecked())
        return;
    const auto *t = Current();
    if (t)
        frLines->SetTable(t->Id, t->ParentId, t->ChildRule, t->Dt);
    else
        frLines->SetTable(0, 0, TLCRChildRule::crNone, {});
    frLines->Reload();
}

void TframeLCRTables::UpdateActions()
{
    const auto *t = Current();
    // In selection mode the list is only for picking, so everything that changes tables is off.
    // Showing the price list stays available whenever the table has one.
    const bool select = Options().testFlag(foSelectMode);
    for (auto *a : {acNewAsCopy, acNewChildForChoices, acNewChildForCheck, acEdit, acDelete, acProcess})
        a->setEnabled(t && !select);
    acNew->setEnabled(!select);
    acGoToPriceList->setEnabled(t && t->PriceListId > 0);
}

void TframeLCRTables::New(bool AAsCopy, TLCRChildRule AChildRule)
{
    const auto *cur = Current();
    // A copy or a child needs a current table to start from; a plain new table does not.
    if ((AAsCopy || AChildRule != TLCRChildRule::crNone) && !cur)
        return;
    // Copied by value because Current() points into FTables, which a reload replaces.
    const TLCRTables::TTable parent = cur ? *cur : TLCRTables::TTable{};
    TfrmLCRTable d(TLCRTables::TTable{}, AAsCopy ? parent.Id : 0, AChildRule != TLCRChildRule::crNone ? &parent : nullptr,
                   AChildRule, this);
    if (d.exec() != QDialog::Accepted)
        return;
    Reload();
    // The saved table has an item in the tree only after the reload, so the order matters.
    GoTo(d.SavedId());
    if (d.ProcessOnClose())
        Process(false);
}

void TframeLCRTables::Edit()
{
    const auto *cur = Current();
    if (!cur)
        return;
    // The positive Id makes the dialog open in edit mode, where it reads the table's own
    // parameters. It works on its own copy of the row.
    TfrmLCRTable d(*cur, 0, nullptr, TLCRChildRule::crNone, this);
    if (d.exec() != QDialog::Accepted)
        return;
    Reload();
    GoTo(d.SavedId());
    if (d.ProcessOnClose())
        Process(true);
}

void TframeLCRTables::Process(bool AAsk)
{
    const auto *cur = Current();
    if (!cur)
        return;
    if (AAsk && ConfirmationDlg(this, QStringLiteral("Текущая LCR таблица будет пересоздана заново. Продолжить?"),
                                {bvx_mbOK, bvx_mbCancel})
                    != mrOk)
        return;
    // The id is saved because Reload() replaces FTables, after which cur no longer points to a
    // valid table.
    const qint64 id = cur->Id;
    TLCRTables::Build(DB(), id);
    Reload();
    GoTo(id);
    ReloadLines();
}

void TframeLCRTables::Delete()
{
    const auto *cur = Current();
    if (!cur)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить %1?").arg(QStringLiteral("Таблицу LCR")),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    TLCRTables::Delete(DB(), cur->Id);
    // Once the deleted row is gone from the list, the first top-level table becomes current, if
    // there is one. cur must not be used after this call.
    Reload();
}

void TframeLCRTables::GoToPriceList()
{
    const auto *cur = Current();
    if (cur && cur->PriceListId > 0)
        ShowOPCPriceList(this, cur->PriceListId);
}

void ShowLCRTable(QWidget *AOwner, qint64 AId)
{
    // No form may come back, so the pointer is checked before the frame is looked up inside it.
    QPointer<TswDataForm> form = ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeLCRTables>());
    if (!form)
        return;
    // GoToKept() rather than GoTo(), because the requested table may lie outside the period the
    // list is showing.
    if (auto *frame = form->findChild<TframeLCRTables *>())
        frame->GoToKept(AId);
}
