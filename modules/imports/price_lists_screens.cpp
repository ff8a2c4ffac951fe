// The price-list and LCR-table screens (see the header).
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

namespace {

TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

const QString kDt = QStringLiteral("dd.MM.yyyy HH:mm");

// The last currency of a dialog, kept between runs.
QString LastCurrency(const QString &ASection)
{
    return GlobalReadString(ASection, QStringLiteral("currency"), QString());
}
void SetLastCurrency(const QString &ASection, const QString &ACurrency)
{
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteString(ASection, QStringLiteral("currency"), ACurrency);
}

// The chosen grid and scheme of a matrix, kept in its frame's section.
const QString kGridKey = QStringLiteral("phone_code_gorup_id");
const QString kSchemeKey = QStringLiteral("zone_group_id");
void KeepChoice(const QString &ASection, const QString &AKey, qint64 AId)
{
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteInteger(ASection, AKey, int(AId));
}

void FillRefs(QComboBox *ABox, const QList<TNamedRef> &ARefs, bool AById)
{
    const QSignalBlocker block(ABox);
    ABox->clear();
    for (const TNamedRef &r : ARefs)
        ABox->addItem(r.Name, AById ? QVariant(r.Id) : QVariant(r.Code));
}

// A drop-down multi-select list: ticked items' keys on OK.
bool CheckList(QWidget *AOwner, const QString &ACaption, const QList<QPair<QString, QString>> &AItems, QStringList &AKeys)
{
    QDialog d(AOwner);
    d.setWindowTitle(ACaption);
    auto *l = new QVBoxLayout(&d);
    auto *list = new QListWidget(&d);
    list->setObjectName(QStringLiteral("lstItems"));
    for (const auto &it : AItems) {
        auto *item = new QListWidgetItem(it.second, list);
        item->setData(Qt::UserRole, it.first);
        item->setCheckState(AKeys.contains(it.first) ? Qt::Checked : Qt::Unchecked);
    }
    l->addWidget(list);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(bb);
    if (d.exec() != QDialog::Accepted)
        return false;
    AKeys.clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            AKeys << list->item(i)->data(Qt::UserRole).toString();
    return true;
}

bool DefaultSelect(QWidget *AOwner, const QString &ACode, QStringList &AValues)
{
    if (ACode == u"a_phone_code_group_id") {
        QList<QPair<QString, QString>> items;
        for (const TNamedRef &r : PhoneCodeGroupRefs(DB()))
            items.append({QString::number(r.Id), r.Name});
        return CheckList(AOwner, QStringLiteral("Сетки кодов"), items, AValues);
    }
    if (ACode == u"b_oper_code") {
        QList<QPair<QString, QString>> items;
        for (const TNamedRef &r : OperatorRefs(DB()))
            items.append({r.Code, r.Code + QStringLiteral(" — ") + r.Name});
        return CheckList(AOwner, QStringLiteral("Операторы"), items, AValues);
    }
    if (ACode == u"a_full_phone_code") {
        QStringList shown;
        for (const QString &m : AValues)
            shown << MaskToUser(m);
        QString text = shown.join(u',');
        if (!EditLines(AOwner, QStringLiteral("Коды направлений"), text))
            return false;
        AValues.clear();
        for (const QString &m : text.split(u',', Qt::SkipEmptyParts))
            AValues << MaskFromUser(m);
        return true;
    }
    // The zone schemes and zones have no selector.
    return false;
}

struct TParamDef
{
    const char *Code;
    TKnownParam::TKnownParamType Type;
    const char *Caption, *Hint;
    bool Visible;
};

const TParamDef kParams[5] = {
    {"a_phone_code_group_id", TKnownParam::ptId, "Сетки кодов:", "Сетки кодов направлений, для которых строится прайс-лист", true},
    {"a_zone_group_id", TKnownParam::ptId, "Схемы зон:", "Схемы зон, для которых строится прайс-лист", false},
    {"a_zone_id", TKnownParam::ptId, "Зоны:", "Зоны, для которых строится прайс-лист", false},
    {"a_full_phone_code", TKnownParam::ptString, "Коды направлений:", "Коды направлений, по которым строится прайс-лист", true},
    {"b_oper_code", TKnownParam::ptRecord, "Операторы:", "Операторы, по которым строится прайс-лист", true}};

// The two side boxes with their parameter rows.
QList<TKnownParam> BuildParamRows(QWidget *AParent, QVBoxLayout *ALayout, const std::function<void(int)> &ASelect,
                                  const std::function<void(int)> &AClear)
{
    QList<TKnownParam> rows;
    auto *sideA = new QGroupBox(QStringLiteral("Сторона A"), AParent);
    auto *sideB = new QGroupBox(QStringLiteral("Сторона B"), AParent);
    auto *fa = new QFormLayout(sideA);
    auto *fb = new QFormLayout(sideB);
    for (int i = 0; i < 5; ++i) {
        TKnownParam p;
        p.ParamCode = QString::fromLatin1(kParams[i].Code);
        p.ParamType = kParams[i].Type;
        QWidget *host = i < 4 ? static_cast<QWidget *>(sideA) : sideB;
        p.lblCaption = new QLabel(QString::fromUtf8(kParams[i].Caption), host);
        p.lblCaption->setToolTip(QString::fromUtf8(kParams[i].Hint));
        auto *w = new QWidget(host);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        p.lblSelect = new QPushButton(w);
        p.lblSelect->setObjectName(QStringLiteral("lblSelect_") + p.ParamCode);
        p.lblSelect->setFlat(true);
        p.lblSelect->setCursor(Qt::PointingHandCursor);
        p.lblSelect->setStyleSheet(QStringLiteral("color: blue; text-align: left;"));
        p.lblSelect->setToolTip(QString::fromUtf8(kParams[i].Hint));
        p.btnClear = new QPushButton(QStringLiteral("×"), w);
        p.btnClear->setObjectName(QStringLiteral("btnClear_") + p.ParamCode);
        p.btnClear->setToolTip(QStringLiteral("Очистить"));
        p.btnClear->setFixedWidth(28);
        h->addWidget(p.lblSelect, 1);
        h->addWidget(p.btnClear);
        QObject::connect(p.lblSelect, &QPushButton::clicked, AParent, [ASelect, i] { GuardedCall([&] { ASelect(i); }); });
        QObject::connect(p.btnClear, &QPushButton::clicked, AParent, [AClear, i] { AClear(i); });
        (i < 4 ? fa : fb)->addRow(p.lblCaption, w);
        p.lblCaption->setVisible(kParams[i].Visible);
        w->setVisible(kParams[i].Visible);
        rows.append(p);
    }
    ALayout->addWidget(sideA);
    ALayout->addWidget(sideB);
    return rows;
}

void SetCounters(QList<TKnownParam> &ARows, const QList<TListParam> &AParams)
{
    for (TKnownParam &p : ARows) {
        p.cnt = int(ParamValues(AParams, p.ParamCode).size());
        p.lblSelect->setText(p.cnt > 0 ? QStringLiteral("Выбрано: %1").arg(p.cnt) : QStringLiteral("< Выбрать >"));
    }
}

QComboBox *CurrencyBox(QWidget *AParent, const QString &ACurrent)
{
    auto *box = new QComboBox(AParent);
    box->setObjectName(QStringLiteral("cmbCurrency"));
    FillRefs(box, CurrencyRefs(DB()), false);
    box->setCurrentIndex(box->findData(ACurrent));
    return box;
}

// The currency a new definition starts with: the last one used, else the home currency.
QString StartCurrency(const QString &ASection, const QString &AGiven)
{
    if (!AGiven.isEmpty())
        return AGiven;
    const QString last = LastCurrency(ASection);
    return last.isEmpty() ? HomeCurrency(DB()) : last;
}


QColor ColorOf(TLCRMatrix::TColor AColor)
{
    switch (AColor) {
    case TLCRMatrix::TColor::Red:
        return QColor(Qt::red);
    case TLCRMatrix::TColor::Blue:
        return QColor(Qt::blue);
    case TLCRMatrix::TColor::Green:
        return QColor(0, 128, 0);
    case TLCRMatrix::TColor::White:
        return QColor(Qt::white);
    case TLCRMatrix::TColor::None:
        break;
    }
    return {};
}

// The widths of the fixed columns survive a change of the price columns.
void KeepWidths(QTableView *AView, int AFixed, QHash<int, int> &AWidths)
{
    for (int c = 0; c < AFixed && c < AView->model()->columnCount(); ++c)
        AWidths[c] = AView->columnWidth(c);
}
void RestoreWidths(QTableView *AView, const QHash<int, int> &AWidths)
{
    for (auto it = AWidths.cbegin(); it != AWidths.cend(); ++it)
        if (it.key() < AView->model()->columnCount() && it.value() > 0)
            AView->setColumnWidth(it.key(), it.value());
}

QTableView *MatrixView(QWidget *AParent, QAbstractItemModel *AModel)
{
    auto *v = new QTableView(AParent);
    v->setObjectName(QStringLiteral("tvLines"));
    v->setModel(AModel);
    v->setAlternatingRowColors(true);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->setDefaultSectionSize(22);
    v->verticalHeader()->hide();
    return v;
}

void FillGridBoxes(QComboBox *AGrid, const QList<TNamedRef> &AGrids)
{
    const QSignalBlocker block(AGrid);
    AGrid->clear();
    AGrid->addItem(QStringLiteral("( нет )"), qint64(0));
    for (const TNamedRef &r : AGrids)
        AGrid->addItem(r.Name, r.Id);
}

} // namespace

TSelectParamsHook &SelectParamsHook()
{
    static TSelectParamsHook hook = DefaultSelect;
    return hook;
}

// ================================================================ price-list dialog

TfrmOPCPriceList::TfrmOPCPriceList(const TOPCPriceLists::TPriceList &AList, qint64 ACopyFrom, QWidget *Parent)
    : QDialog(Parent), FList(AList)
{
    setObjectName(QStringLiteral("frmOPCPriceList"));
    setWindowTitle(QStringLiteral("Параметры создания прайс-листа"));
    const bool isNew = FList.Id <= 0;
    if (isNew && ACopyFrom > 0) {
        const auto src = TOPCPriceLists::Lists(DB(), {}, {}, true, ACopyFrom);
        if (!src.isEmpty()) {
            FList = src.first();
            FList.Id = 0;
        }
        FParams = TOPCPriceLists::Params(DB(), ACopyFrom);
    } else if (!isNew) {
        FParams = TOPCPriceLists::Params(DB(), FList.Id);
    }
    if (isNew)
        FList.Currency = StartCurrency(QStringLiteral("frmOPCPriceList"), FList.Currency);
    if (!FList.Dt.isValid())
        FList.Dt = QDate::currentDate();

    auto *l = new QVBoxLayout(this);
    chkProcess = new QCheckBox(isNew ? QStringLiteral("Создать прайс-лист при закрытии")
                                     : QStringLiteral("Пересоздать прайс-лист при закрытии"),
                               this);
    chkProcess->setObjectName(QStringLiteral("chkProcess"));
    chkProcess->setChecked(isNew);
    l->addWidget(chkProcess);
    auto *f = new QFormLayout;
    edDate = new QDateEdit(FList.Dt, this);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edName = new QLineEdit(FList.Name, this);
    edName->setObjectName(QStringLiteral("edName"));
    cmbCurrency = CurrencyBox(this, FList.Currency);
    f->addRow(QStringLiteral("Дата:"), edDate);
    f->addRow(QStringLiteral("Наименование:"), edName);
    f->addRow(QStringLiteral("Валюта:"), cmbCurrency);
    l->addLayout(f);
    FKnownParams = BuildParamRows(this, l, [this](int I) { SelectParams(I); }, [this](int I) { ClearParams(I); });
    l->addWidget(new QLabel(QStringLiteral("Примечание:"), this));
    edRemark = new QPlainTextEdit(FList.Remark, this);
    edRemark->setObjectName(QStringLiteral("edRemark"));
    edRemark->setFixedHeight(60);
    l->addWidget(edRemark);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(bb);
    FParams = DedupParams(FParams);
    UpdateCounters();
    edName->setFocus();
    resize(460, sizeHint().height());
}

bool TfrmOPCPriceList::ProcessOnClose() const
{
    return chkProcess->isChecked();
}

void TfrmOPCPriceList::UpdateCounters()
{
    SetCounters(FKnownParams, FParams);
}

void TfrmOPCPriceList::SetParamValues(const QString &ACode, const QStringList &AValues)
{
    ReplaceParams(FParams, ACode, AValues);
    FParams = DedupParams(FParams);
    UpdateCounters();
}

void TfrmOPCPriceList::SelectParams(int ARow)
{
    const QString code = FKnownParams.value(ARow).ParamCode;
    QStringList values = ParamValues(FParams, code);
    if (SelectParamsHook()(FKnownParams[ARow].lblSelect, code, values))
        SetParamValues(code, values);
}

void TfrmOPCPriceList::ClearParams(int ARow)
{
    SetParamValues(FKnownParams.value(ARow).ParamCode, {});
}

void TfrmOPCPriceList::done(int R)
{
    if (R == QDialog::Accepted) {
        bool ok = false;
        GuardedCall([&] {
            TOPCPriceLists::TPriceList l = FList;
            l.Dt = edDate->date();
            l.Name = edName->text().trimmed();
            l.Remark = edRemark->toPlainText();
            l.Currency = cmbCurrency->currentData().toString();
            FSavedId = TOPCPriceLists::Save(DB(), l, FParams);
            SetLastCurrency(QStringLiteral("frmOPCPriceList"), l.Currency);
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// ================================================================ LCR-table dialog

TfrmLCRTable::TfrmLCRTable(const TLCRTables::TTable &ATable, qint64 ACopyFrom, const TLCRTables::TTable *AParent,
                           TLCRChildRule ARule, QWidget *Parent)
    : QDialog(Parent), FTable(ATable)
{
    setObjectName(QStringLiteral("frmLCRTable"));
    setWindowTitle(QStringLiteral("Таблица LCR"));
    const bool isNew = FTable.Id <= 0;
    if (isNew && ACopyFrom > 0) {
        const auto src = TLCRTables::Tables(DB(), {}, {}, true, ACopyFrom);
        if (!src.isEmpty()) {
            FTable = src.first();
            FTable.Id = 0;
        }
        FParams = TLCRTables::Params(DB(), ACopyFrom);
    } else if (isNew && AParent) {
        FTable = *AParent;
        FTable.Id = 0;
        FTable.ParentId = AParent->Id;
        FTable.PriceListId = 0;
        FTable.ChildRule = ARule;
        FTable.Name = TLCRTables::ChildName(ARule, AParent->Name);
    } else if (!isNew) {
        FParams = TLCRTables::Params(DB(), FTable.Id);
    }
    if (isNew)
        FTable.Currency = StartCurrency(QStringLiteral("frmLCRTable"), FTable.Currency);
    if (!FTable.Dt.isValid())
        FTable.Dt = QDate::currentDate();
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
    FKnownParams = BuildParamRows(this, l, [this](int I) { SelectParams(I); }, [this](int I) { ClearParams(I); });
    chkProcess = new QCheckBox(isNew ? QStringLiteral("Создать таблицу LCR при закрытии")
                                     : QStringLiteral("Пересоздать таблицу LCR при закрытии"),
                               this);
    chkProcess->setObjectName(QStringLiteral("chkProcess"));
    chkProcess->setChecked(isNew);
    l->addWidget(chkProcess);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(bb);
    SetPriceList(FOPCPLID);
    UpdateCounters();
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
    return chkProcess->isChecked();
}

void TfrmLCRTable::SetPriceList(qint64 AId)
{
    FOPCPLID = AId > 0 ? AId : 0;
    btnPriceList->setText(FOPCPLID > 0 ? QString::number(FOPCPLID) : QStringLiteral("Выбрать..."));
}

void TfrmLCRTable::UpdateCounters()
{
    SetCounters(FKnownParams, FParams);
}

void TfrmLCRTable::SetParamValues(const QString &ACode, const QStringList &AValues)
{
    ReplaceParams(FParams, ACode, AValues);
    UpdateCounters();
}

void TfrmLCRTable::SelectParams(int ARow)
{
    const QString code = FKnownParams.value(ARow).ParamCode;
    QStringList values = ParamValues(FParams, code);
    if (SelectParamsHook()(FKnownParams[ARow].lblSelect, code, values))
        SetParamValues(code, values);
}

void TfrmLCRTable::ClearParams(int ARow)
{
    SetParamValues(FKnownParams.value(ARow).ParamCode, {});
}

void TfrmLCRTable::done(int R)
{
    if (R == QDialog::Accepted) {
        bool ok = false;
        GuardedCall([&] {
            TLCRTables::TTable t = FTable;
            t.Name = edName->text().trimmed();
            t.Dt = edDate->date();
            t.Currency = cmbCurrency->currentData().toString();
            t.ChoiceCnt = edChoiceCnt->value();
            t.PriceListId = FOPCPLID;
            // The parameters are a set: a value given twice is saved once.
            FSavedId = TLCRTables::Save(DB(), t, DedupParams(FParams));
            SetLastCurrency(QStringLiteral("frmLCRTable"), t.Currency);
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// ================================================================ price-list matrix

void TPriceListMatrixModel::Reset(const std::function<void()> &AChange)
{
    beginResetModel();
    try {
        AChange();
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void TPriceListMatrixModel::NamesChanged()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 1), index(rowCount() - 1, 2));
}

int TPriceListMatrixModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : FMatrix.RowCount();
}

int TPriceListMatrixModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : 3 + int(FMatrix.Opers().size());
}

QVariant TPriceListMatrixModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid())
        return {};
    const int row = Index.row(), col = Index.column();
    if (col < 3) {
        if (Role != Qt::DisplayRole)
            return {};
        const auto &r = FMatrix.Row(row);
        return col == 0 ? r.Code : col == 1 ? r.Name : r.Zone;
    }
    const auto &c = FMatrix.Cell(row, col - 3);
    if (Role == Qt::DisplayRole)
        return c.Flag ? QVariant(FormatPrice(c.Price)) : QVariant();
    if (Role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (Role == Qt::ForegroundRole)
        switch (c.Flag) {
        case '0':
            return QColor(0, 128, 0);
        case '1':
            return QColor(Qt::blue);
        case '2':
            return QColor(Qt::red);
        default:
            break;
        }
    return {};
}

QVariant TPriceListMatrixModel::headerData(int Section, Qt::Orientation O, int Role) const
{
    if (O != Qt::Horizontal)
        return {};
    if (Role == Qt::DisplayRole) {
        static const QString fixed[3] = {QStringLiteral("Код"), QStringLiteral("Направление"), QStringLiteral("Зона")};
        return Section < 3 ? fixed[Section] : FMatrix.Opers().value(Section - 3).Code;
    }
    if (Role == Qt::ToolTipRole && Section >= 3)
        return FMatrix.Opers().value(Section - 3).Name;
    return {};
}

TframeOPCPriceListLines::TframeOPCPriceListLines(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameOPCPriceListLines"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbOptions = new QToolBar(this);
    tbOptions->setObjectName(QStringLiteral("tbOptions"));
    tbOptions->addWidget(new QLabel(QStringLiteral(" Сетка кодов: "), tbOptions));
    cmbPhoneCodeGroup = new QComboBox(tbOptions);
    cmbPhoneCodeGroup->setObjectName(QStringLiteral("cmbPhoneCodeGroup"));
    cmbPhoneCodeGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbOptions->addWidget(cmbPhoneCodeGroup);
    tbOptions->addWidget(new QLabel(QStringLiteral("  Схема зон: "), tbOptions));
    cmbZoneGroup = new QComboBox(tbOptions);
    cmbZoneGroup->setObjectName(QStringLiteral("cmbZoneGroup"));
    cmbZoneGroup->setMaxVisibleItems(16);
    cmbZoneGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbOptions->addWidget(cmbZoneGroup);
    tbOptions->addSeparator();
    tbOptions->addWidget(new QLabel(QStringLiteral(" Легенда: "), tbOptions));
    const auto Mark = [this](const QString &AColor, const QString &AHint) {
        auto *m = new QLabel(QStringLiteral(" ■ "), tbOptions);
        m->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(AColor));
        m->setToolTip(AHint);
        tbOptions->addWidget(m);
    };
    Mark(QStringLiteral("#008000"), QStringLiteral("Стоимость направления по тарифному плану"));
    Mark(QStringLiteral("blue"), QStringLiteral("Указана стоимость родительского направления"));
    Mark(QStringLiteral("red"), QStringLiteral("Указана максимальная стоимость дочерних направлений"));
    layout->addWidget(tbOptions);
    FModel = new TPriceListMatrixModel(this);
    tvLines = MatrixView(this, FModel);
    layout->addWidget(tvLines, 1);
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

void TframeOPCPriceListLines::FillSchemes()
{
    const QSignalBlocker block(cmbZoneGroup);
    cmbZoneGroup->clear();
    cmbZoneGroup->addItem(QStringLiteral("( нет )"), qint64(0));
    for (const TNamedRef &z : SchemesOfGrid(FZoneGroups, FPhoneCodeGroupID))
        cmbZoneGroup->addItem(z.Name, z.Id);
}

void TframeOPCPriceListLines::ChoosePhoneCodeGroup(qint64 AId)
{
    FPhoneCodeGroupID = AId;
    KeepChoice(SectionName(), kGridKey, AId);
    {
        const QSignalBlocker block(cmbPhoneCodeGroup);
        cmbPhoneCodeGroup->setCurrentIndex(std::max(0, cmbPhoneCodeGroup->findData(AId)));
    }
    FillSchemes();
    const int kept = cmbZoneGroup->findData(FZoneGroupID);
    const int index = kept >= 0 ? kept : (cmbZoneGroup->count() > 1 ? 1 : 0);
    {
        const QSignalBlocker block(cmbZoneGroup);
        cmbZoneGroup->setCurrentIndex(index);
    }
    ChooseZoneGroup(cmbZoneGroup->currentData().toLongLong());
}

void TframeOPCPriceListLines::ChooseZoneGroup(qint64 AId)
{
    FZoneGroupID = AId;
    KeepChoice(SectionName(), kSchemeKey, AId);
    {
        const QSignalBlocker block(cmbZoneGroup);
        cmbZoneGroup->setCurrentIndex(std::max(0, cmbZoneGroup->findData(AId)));
    }
    if (FModel->Matrix().ListId() > 0) {
        FModel->Matrix().ReloadNames(DB(), FPhoneCodeGroupID, FZoneGroupID);
        FModel->NamesChanged();
    }
}

void TframeOPCPriceListLines::Reload()
{
    if (!FStateLoaded) {
        FStateLoaded = true;
        FZoneGroupID = GlobalReadInteger(SectionName(), kSchemeKey, 0);
        ChoosePhoneCodeGroup(GlobalReadInteger(SectionName(), kGridKey, 0));
    }
    KeepWidths(tvLines, 3, FWidths);
    FModel->Reset([this] { FModel->Matrix().Load(DB(), FOPCPriceListID, FPhoneCodeGroupID, FZoneGroupID, FOnDate); });
    RestoreWidths(tvLines, FWidths);
}

void TframeOPCPriceListLines::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// ================================================================ price lists

TframeOPCPriceList::TframeOPCPriceList(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameOPCPriceList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acNew = tbData->addAction(QStringLiteral("Создать"), this, [this] { GuardedCall([this] { New(false); }); });
    acNewAsCopy = tbData->addAction(QStringLiteral("Создать как копию"), this, [this] { GuardedCall([this] { New(true); }); });
    acEdit = tbData->addAction(QStringLiteral("Редактировать"), this, [this] { GuardedCall([this] { Edit(); }); });
    acDelete = tbData->addAction(QStringLiteral("Удалить"), this, [this] { GuardedCall([this] { Delete(); }); });
    tbData->addSeparator();
    acProcess = tbData->addAction(QStringLiteral("Сформировать"), this, [this] { GuardedCall([this] { Process(true); }); });
    acShowLines = tbData->addAction(QStringLiteral("Строки прайс-листа"));
    acShowLines->setCheckable(true);
    acShowLines->setChecked(true);
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);
    auto *tbPeriod = ListPeriodBar(this, QStringLiteral("Даты "), true, FPeriod, [this] { Reload(); });
    acShowPrivate = tbPeriod->addAction(QStringLiteral("Показать скрытые"));
    acShowPrivate->setToolTip(QStringLiteral("Показать прайс-листы, созданные автоматически для таблиц LCR"));
    acShowPrivate->setCheckable(true);
    layout->addWidget(tbPeriod);

    auto *split = new QSplitter(Qt::Vertical, this);
    tvLists = new QTreeWidget(split);
    tvLists->setObjectName(QStringLiteral("tvLists"));
    tvLists->setRootIsDecorated(false);
    tvLists->setAlternatingRowColors(true);
    tvLists->setHeaderLabels({QStringLiteral("PriceList ID"), QStringLiteral("Дата"), QStringLiteral("Наименование"),
                              QStringLiteral("Валюта"), QStringLiteral("Примечание"), QStringLiteral("Дата создания"),
                              QStringLiteral("Дата обработки"), QStringLiteral("Длительность обработки")});
    tvLists->header()->resizeSection(2, 240);
    tvLists->header()->resizeSection(4, 200);
    tvLists->setContextMenuPolicy(Qt::ActionsContextMenu);
    tvLists->addActions({acNew, acNewAsCopy, acEdit, acDelete, acProcess});
    pnlLines = new QWidget(split);
    auto *ll = new QVBoxLayout(pnlLines);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(new QLabel(QStringLiteral(" Строки прайс-листа"), pnlLines));
    frLines = new TframeOPCPriceListLines(this);
    ll->addWidget(frLines, 1);
    split->addWidget(tvLists);
    split->addWidget(pnlLines);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    connect(acShowPrivate, &QAction::toggled, this, [this] { GuardedCall([this] { Reload(); }); });
    connect(tvLists, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateActions();
        GuardedCall([this] { ReloadLines(); });
    });
    connect(tvLists, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { Edit(); }); });
    connect(acShowLines, &QAction::toggled, this, [this](bool On) { GuardedCall([this, On] { ShowLinesPanel(On); }); });
    UpdateActions();
}

QString TframeOPCPriceList::GetCaption()
{
    return QStringLiteral("Прайс-лист операторов");
}

void TframeOPCPriceList::DoLoadData()
{
    LoadListPeriod(this, FPeriod);
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeOPCPriceList::DoSaveState()
{
    SaveListPeriod(this, FPeriod);
    TswDataFrame::DoSaveState();
}

void TframeOPCPriceList::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

void TframeOPCPriceList::ShowLinesPanel(bool AOn)
{
    pnlLines->setVisible(AOn);
    if (AOn)
        ReloadLines();
}

const TOPCPriceLists::TPriceList *TframeOPCPriceList::Current() const
{
    const QTreeWidgetItem *item = tvLists->currentItem();
    if (!item)
        return nullptr;
    const qint64 id = item->data(0, Qt::UserRole).toLongLong();
    for (const auto &l : FLists)
        if (l.Id == id)
            return &l;
    return nullptr;
}

bool TframeOPCPriceList::GoTo(qint64 AId)
{
    for (int i = 0; AId > 0 && i < tvLists->topLevelItemCount(); ++i)
        if (tvLists->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == AId) {
            tvLists->setCurrentItem(tvLists->topLevelItem(i));
            return true;
        }
    return false;
}

bool TframeOPCPriceList::GoToKept(qint64 AId)
{
    if (AId <= 0)
        return false;
    if (!GoTo(AId)) {
        FKeepId = AId;
        Reload();
    }
    return GoTo(AId);
}

void TframeOPCPriceList::Reload()
{
    const qint64 current = Current() ? Current()->Id : 0;
    {
        const QSignalBlocker block(tvLists);
        tvLists->clear();
        QDate from, to;
        ListPeriodDates(FPeriod, from, to);
        FLists = TOPCPriceLists::Lists(DB(), from, to, acShowPrivate->isChecked());
        const qint64 keep = FKeepId;
        if (keep > 0 && std::none_of(FLists.cbegin(), FLists.cend(), [keep](const auto &l) { return l.Id == keep; }))
            FLists << TOPCPriceLists::Lists(DB(), {}, {}, true, keep);
        for (const auto &l : FLists) {
            auto *item = new QTreeWidgetItem(tvLists);
            item->setData(0, Qt::UserRole, l.Id);
            const QStringList texts{QString::number(l.Id), l.Dt.toString(QStringLiteral("dd.MM.yyyy")), l.Name, l.Currency,
                                    l.Remark, l.CreateDt.toString(kDt), l.ProcessDt.toString(kDt), l.ProcessTime};
            for (int c = 0; c < texts.size(); ++c) {
                item->setText(c, texts[c]);
                // Lists made for routing tables are grey.
                if (l.IsPrivate)
                    item->setForeground(c, Qt::gray);
            }
        }
        if (!GoTo(current) && tvLists->topLevelItemCount() > 0)
            tvLists->setCurrentItem(tvLists->topLevelItem(0));
    }
    UpdateActions();
    ReloadLines();
}

void TframeOPCPriceList::ReloadLines()
{
    if (!pnlLines->isVisibleTo(this) && !acShowLines->isChecked())
        return;
    const auto *l = Current();
    frLines->SetOPCPriceListID(l ? l->Id : 0);
    frLines->SetOnDate(l ? l->Dt : QDate());
    frLines->Reload();
}

void TframeOPCPriceList::UpdateActions()
{
    const bool has = Current() != nullptr;
    const bool select = Options().testFlag(foSelectMode);
    acNewAsCopy->setEnabled(has && !select);
    acEdit->setEnabled(has && !select);
    acDelete->setEnabled(has && !select);
    acProcess->setEnabled(has && !select);
    acNew->setEnabled(!select);
}

void TframeOPCPriceList::New(bool AAsCopy)
{
    const auto *cur = Current();
    if (AAsCopy && !cur)
        return;
    TfrmOPCPriceList d(TOPCPriceLists::TPriceList{}, AAsCopy ? cur->Id : 0, this);
    if (d.exec() != QDialog::Accepted)
        return;
    Reload();
    GoTo(d.SavedId());
    if (d.ProcessOnClose())
        Process(false);
}

void TframeOPCPriceList::Edit()
{
    const auto *cur = Current();
    if (!cur)
        return;
    TfrmOPCPriceList d(*cur, 0, this);
    if (d.exec() != QDialog::Accepted)
        return;
    Reload();
    GoTo(d.SavedId());
    if (d.ProcessOnClose())
        Process(true);
}

void TframeOPCPriceList::Process(bool AAsk)
{
    const auto *cur = Current();
    if (!cur)
        return;
    if (AAsk && ConfirmationDlg(this, QStringLiteral("Текущий прайс-лист будет пересоздан заново. Продолжить?"),
                                {bvx_mbOK, bvx_mbCancel})
                    != mrOk)
        return;
    const qint64 id = cur->Id;
    TOPCPriceLists::Build(DB(), id);
    Reload();
    GoTo(id);
    ReloadLines();
}

void TframeOPCPriceList::Delete()
{
    const auto *cur = Current();
    if (!cur)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить %1?").arg(QStringLiteral("Прайс-лист")),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    const int index = tvLists->indexOfTopLevelItem(tvLists->currentItem());
    TOPCPriceLists::Delete(DB(), cur->Id);
    Reload();
    if (tvLists->topLevelItemCount() > 0)
        tvLists->setCurrentItem(tvLists->topLevelItem(std::min(index, tvLists->topLevelItemCount() - 1)));
}

bool SelectOPCPriceList(QWidget *AOwner, qint64 &AId)
{
    QDialog d(AOwner);
    d.setObjectName(QStringLiteral("dlgSelectOPCPriceList"));
    d.setWindowTitle(QStringLiteral("Прайс-лист операторов"));
    auto *l = new QVBoxLayout(&d);
    auto *frame = new TframeOPCPriceList(&d);
    frame->SetSelectMode(true);
    frame->acShowLines->setChecked(false);
    frame->pnlLines->hide();
    l->addWidget(frame, 1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(bb);
    frame->Reload();
    if (AId > 0)
        frame->GoTo(AId);
    d.resize(720, 420);
    if (d.exec() != QDialog::Accepted || !frame->Current())
        return false;
    AId = frame->Current()->Id;
    return true;
}

void ShowOPCPriceList(QWidget *AOwner, qint64 AId)
{
    QPointer<TswDataForm> form = ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeOPCPriceList>());
    if (!form)
        return;
    if (auto *frame = form->findChild<TframeOPCPriceList *>())
        frame->GoToKept(AId);
}

// ================================================================ LCR matrix

void TLCRMatrixModel::Reset(const std::function<void()> &AChange)
{
    beginResetModel();
    try {
        AChange();
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void TLCRMatrixModel::NamesChanged()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 2), index(rowCount() - 1, 3));
}

TLCRMatrix::TColumn TLCRMatrixModel::Kind(int AColumn, int &AChoice) const
{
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
    return Parent.isValid() ? 0 : FMatrix.RowCount();
}

int TLCRMatrixModel::columnCount(const QModelIndex &Parent) const
{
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
            const QString *texts[kFixed] = {&r.Owner, &r.Code, &r.Name, &r.Zone};
            return *texts[Index.column()];
        }
        case TLCRMatrix::TColumn::Price:
        case TLCRMatrix::TColumn::OwnerPrice: {
            const auto *l = FMatrix.Line(row, choice);
            return l && l->HasPrice ? QVariant(FormatPrice(l->Price)) : QVariant();
        }
        case TLCRMatrix::TColumn::Oper: {
            const auto *l = FMatrix.Line(row, choice);
            return l && l->Oper >= 0 ? QVariant(FMatrix.Opers().value(l->Oper)) : QVariant();
        }
        }
    }
    if (Role == Qt::TextAlignmentRole && (kind == TLCRMatrix::TColumn::Price || kind == TLCRMatrix::TColumn::OwnerPrice))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (Role == Qt::ForegroundRole || Role == Qt::BackgroundRole) {
        const auto s = FMatrix.Style(row, kind, choice);
        const QColor c = ColorOf(Role == Qt::ForegroundRole ? s.Font : s.Back);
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
    const QSignalBlocker block(cmbZoneGroup);
    cmbZoneGroup->clear();
    cmbZoneGroup->addItem(QStringLiteral("( нет )"), qint64(0));
    for (const TNamedRef &z : SchemesOfGrid(FZoneGroups, FPhoneCodeGroupID))
        cmbZoneGroup->addItem(z.Name, z.Id);
}

void TframeLCRTableLines::ChoosePhoneCodeGroup(qint64 AId)
{
    FPhoneCodeGroupID = AId;
    KeepChoice(SectionName(), kGridKey, AId);
    {
        const QSignalBlocker block(cmbPhoneCodeGroup);
        cmbPhoneCodeGroup->setCurrentIndex(std::max(0, cmbPhoneCodeGroup->findData(AId)));
    }
    FillSchemes();
    const int kept = cmbZoneGroup->findData(FZoneGroupID);
    {
        const QSignalBlocker block(cmbZoneGroup);
        cmbZoneGroup->setCurrentIndex(kept >= 0 ? kept : (cmbZoneGroup->count() > 1 ? 1 : 0));
    }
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
    if (FModel->Matrix().TableId() > 0) {
        FModel->Matrix().ReloadNames(DB(), FPhoneCodeGroupID, FZoneGroupID);
        FModel->NamesChanged();
    }
}

void TframeLCRTableLines::SetTable(qint64 AId, qint64 AParentId, TLCRChildRule ARule, const QDate &AOnDate)
{
    FLCRTableID = AId;
    FParentLCRTableID = AParentId;
    FLCRChildRule = ARule;
    FOnDate = AOnDate;
}

void TframeLCRTableLines::Reload()
{
    if (!FStateLoaded) {
        FStateLoaded = true;
        FZoneGroupID = GlobalReadInteger(SectionName(), kSchemeKey, 0);
        ChoosePhoneCodeGroup(GlobalReadInteger(SectionName(), kGridKey, 0));
    }
    KeepWidths(tvLines, TLCRMatrixModel::kFixed, FWidths);
    FModel->Reset([this] {
        FModel->Matrix().Load(DB(), FLCRTableID, FParentLCRTableID, FLCRChildRule, FOnDate, FPhoneCodeGroupID, FZoneGroupID);
    });
    RestoreWidths(tvLines, FWidths);
    // The owner columns only when a line has an owner; every other column shows.
    const bool owners = FModel->Matrix().HasOwners();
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

    connect(tvTables, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateActions();
        GuardedCall([this] { ReloadLines(); });
    });
    connect(tvTables, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { Edit(); }); });
    connect(acShowLines, &QAction::toggled, this, [this](bool On) {
        pnlLines->setVisible(On);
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
    if (!GoTo(AId)) {
        FKeepId = AId;
        Reload();
    }
    return GoTo(AId);
}

void TframeLCRTables::Reload()
{
    const qint64 current = Current() ? Current()->Id : 0;
    {
        const QSignalBlocker block(tvTables);
        tvTables->clear();
        QDate from, to;
        ListPeriodDates(FPeriod, from, to);
        FTables = TLCRTables::Tables(DB(), from, to, false);
        const qint64 keep = FKeepId;
        if (keep > 0 && std::none_of(FTables.cbegin(), FTables.cend(), [keep](const auto &t) { return t.Id == keep; }))
            FTables << TLCRTables::Tables(DB(), {}, {}, true, keep);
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
            bool cycle = false;
            QSet<qint64> seen{t.Id};
            for (qint64 p = t.ParentId; p > 0 && items.contains(p); p = parents.value(p)) {
                if (seen.contains(p)) {
                    cycle = true;
                    break;
                }
                seen.insert(p);
            }
            QTreeWidgetItem *parent = !cycle && t.ParentId > 0 ? items.value(t.ParentId) : nullptr;
            if (parent)
                parent->addChild(items.value(t.Id));
            else
                tvTables->addTopLevelItem(items.value(t.Id));
        }
        tvTables->expandAll();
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
    const bool select = Options().testFlag(foSelectMode);
    for (auto *a : {acNewAsCopy, acNewChildForChoices, acNewChildForCheck, acEdit, acDelete, acProcess})
        a->setEnabled(t && !select);
    acNew->setEnabled(!select);
    acGoToPriceList->setEnabled(t && t->PriceListId > 0);
}

void TframeLCRTables::New(bool AAsCopy, TLCRChildRule AChildRule)
{
    const auto *cur = Current();
    if ((AAsCopy || AChildRule != TLCRChildRule::crNone) && !cur)
        return;
    const TLCRTables::TTable parent = cur ? *cur : TLCRTables::TTable{};
    TfrmLCRTable d(TLCRTables::TTable{}, AAsCopy ? parent.Id : 0, AChildRule != TLCRChildRule::crNone ? &parent : nullptr,
                   AChildRule, this);
    if (d.exec() != QDialog::Accepted)
        return;
    Reload();
    GoTo(d.SavedId());
    if (d.ProcessOnClose())
        Process(false);
}

void TframeLCRTables::Edit()
{
    const auto *cur = Current();
    if (!cur)
        return;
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
    QPointer<TswDataForm> form = ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeLCRTables>());
    if (!form)
        return;
    if (auto *frame = form->findChild<TframeLCRTables *>())
        frame->GoToKept(AId);
}

QToolBar *ListPeriodBar(QWidget *AParent, const QString &ACaption, bool ASeparator, TswTBPeriod *&APeriod,
                        const std::function<void()> &AReload)
{
    auto *tb = new QToolBar(AParent);
    tb->setObjectName(QStringLiteral("tbPeriod"));
    tb->addWidget(new QLabel(ACaption, tb));
    if (ASeparator)
        tb->addSeparator();
    APeriod = new TswTBPeriod(tb);
    APeriod->OnChange = [AReload](TswTBPeriod *) { GuardedCall(AReload); };
    return tb;
}

void LoadListPeriod(TswDataFrame *AFrame, TswTBPeriod *APeriod)
{
    // The list is loaded after this, once.
    auto change = std::exchange(APeriod->OnChange, nullptr);
    try {
        APeriod->LoadState(AFrame->SectionName(), QStringLiteral("period"));
    } catch (...) {
        APeriod->OnChange = std::move(change);
        throw;
    }
    APeriod->OnChange = std::move(change);
}

void SaveListPeriod(TswDataFrame *AFrame, TswTBPeriod *APeriod)
{
    APeriod->SaveState(AFrame->SectionName(), QStringLiteral("period"));
}

void ListPeriodDates(TswTBPeriod *APeriod, QDate &AFrom, QDate &ATo)
{
    const TDateTime from = APeriod->DateFrom(), to = APeriod->DateTo();
    AFrom = from == 0 ? QDate() : DateTimeToQDateTime(from).date();
    ATo = to == 0 ? QDate() : DateTimeToQDateTime(to).date();
}

QIcon ImportStateIcon(QChar AState)
{
    const QStyle::StandardPixmap pm = AState == u'X' || AState == u'P' ? QStyle::SP_DialogApplyButton
                                      : AState == u'E' ? QStyle::SP_MessageBoxCritical
                                      : AState == u'-' ? QStyle::SP_ArrowForward
                                      : AState == u'.' ? QStyle::SP_DialogDiscardButton
                                                       : QStyle::SP_FileIcon;
    // Kept once per picture: the lists share one icon each instead of a copy per row.
    static QHash<int, QIcon> cache;
    auto it = cache.find(int(pm));
    if (it == cache.end())
        it = cache.insert(int(pm), QApplication::style()->standardIcon(pm));
    return *it;
}

void RegisterPriceListClasses()
{
    TbvxClassRegistry::Register<TframeOPCPriceList>(QStringLiteral("TframeOPCPriceList"));
    TbvxClassRegistry::Register<TframeLCRTables>(QStringLiteral("TframeLCRTables"));
}
