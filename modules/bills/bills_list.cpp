#include "bills/bills_list.h"

#include "session/session.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const int kIdRole = Qt::UserRole;
const int kSlot = 18;

// The pictures of the state column: a letter in a box, filled when the state is there.
QChar LetterOf(int AIndex)
{
    switch (AIndex) {
    case 0: return u'P';
    case 1: return u'R';
    case 2: return u'S';
    case 5: return u'Y';
    case 6: return u'I';
    case 8: return u'y';
    case 9: return u'-';
    case 10: return u'M';
    case 11: return u'r';
    case 12: return u's';
    case 13: return u't';
    case 23: return u'E';
    default: return u'?';
    }
}

QColor ColorOf(int AIndex)
{
    switch (AIndex) {
    case 0: return QColor(70, 110, 200);
    case 1: return QColor(40, 150, 80);
    case 2: return QColor(150, 90, 200);
    case 5: return QColor(20, 140, 20);
    case 8: return QColor(150, 190, 60);
    case 6: case 9: return QColor(200, 60, 60);
    case 12: return QColor(120, 120, 120);
    case 23: return QColor(0, 140, 140);
    default: return QColor(200, 130, 30);
    }
}

class TStatesDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    const QList<TBillSearch::TBill> *Bills = nullptr;
    QHash<qint64, int> Index; // bill id -> its place in Bills

    void paint(QPainter *P, const QStyleOptionViewItem &O, const QModelIndex &I) const override
    {
        QStyledItemDelegate::paint(P, O, I);
        const auto it = Index.constFind(I.data(kIdRole).toLongLong());
        if (!Bills || it == Index.constEnd())
            return;
        P->save();
        P->setRenderHint(QPainter::Antialiasing);
        int x = O.rect.left() + 2;
        const int y = O.rect.top() + (O.rect.height() - (kSlot - 4)) / 2;
        QFont f = P->font();
        f.setPixelSize(10);
        f.setBold(true);
        P->setFont(f);
        for (const TBillInfo::TIcon &icon : TBillInfo::StateIcons(Bills->at(*it))) {
            const QRect r(x, y, kSlot - 4, kSlot - 4);
            const QColor c = ColorOf(icon.Index);
            if (icon.List == TBillInfo::ilStates3) {
                P->setPen(QColor(215, 215, 215));
                P->setBrush(Qt::NoBrush);
                P->drawRoundedRect(r, 3, 3);
                P->drawText(r, Qt::AlignCenter, QString(LetterOf(icon.Index)));
            } else if (icon.List == TBillInfo::ilStates2) {
                P->setPen(QPen(c, 1.2));
                P->setBrush(Qt::NoBrush);
                P->drawRoundedRect(r, 3, 3);
                P->drawText(r, Qt::AlignCenter, QString(LetterOf(icon.Index)));
            } else {
                P->setPen(Qt::NoPen);
                P->setBrush(c);
                P->drawRoundedRect(r, 3, 3);
                P->setPen(Qt::white);
                P->drawText(r, Qt::AlignCenter, QString(LetterOf(icon.Index)));
            }
            x += kSlot;
        }
        P->restore();
    }
};

QTableWidgetItem *Cell(const QString &AText, bool ARight = false)
{
    auto *it = new QTableWidgetItem(AText);
    it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    if (ARight)
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
}

QString DateText(const QDate &ADate) { return ADate.isValid() ? ADate.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

QTableWidget *Grid(QWidget *AParent, const char *AName, const QStringList &AHeaders)
{
    auto *g = new QTableWidget(AParent);
    g->setObjectName(QString::fromLatin1(AName));
    g->setColumnCount(int(AHeaders.size()));
    g->setHorizontalHeaderLabels(AHeaders);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

} // namespace

TframeBillsList::TframeBillsList(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameBillsList"));
    auto *lv = new QVBoxLayout(this);
    lv->setContentsMargins(0, 0, 0, 0);
    TabPanelsSplitter = new QSplitter(Qt::Vertical, this);
    TabPanelsSplitter->setObjectName(QStringLiteral("TabPanelsSplitter"));
    lv->addWidget(TabPanelsSplitter);

    vstBills = Grid(TabPanelsSplitter, "vstBills",
                    {QStringLiteral("Состояние"), QStringLiteral("Тип документа"), QStringLiteral("Номер"),
                     QStringLiteral("Дата"), QStringLiteral("Период с"), QStringLiteral("по"), QStringLiteral("Клиент"),
                     QStringLiteral("Договор"), QStringLiteral("Валюта"), QStringLiteral("Сумма"), QStringLiteral("НДС"),
                     QStringLiteral("Оплачено"), QStringLiteral("Группа счетов"), QStringLiteral("Отправлен")});
    vstBills->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstBills->setColumnWidth(colStates, kSlot * 9 + 6);
    vstBills->setSortingEnabled(true);

    SpTBXTabControl1 = new QTabWidget(TabPanelsSplitter);
    SpTBXTabControl1->setObjectName(QStringLiteral("SpTBXTabControl1"));
    TabPanelsSplitter->addWidget(vstBills);
    TabPanelsSplitter->addWidget(SpTBXTabControl1);
    TabPanelsSplitter->setStretchFactor(0, 3);
    TabPanelsSplitter->setStretchFactor(1, 1);
    TabPanelsSplitter->setChildrenCollapsible(true);

    // Sums.
    auto *sums = new QWidget(SpTBXTabControl1);
    auto *sl = new QHBoxLayout(sums);
    sl->setContentsMargins(2, 2, 2, 2);
    htSumms = new QTextBrowser(sums);
    htSumms->setObjectName(QStringLiteral("htSumms"));
    auto *side = new QVBoxLayout;
    tbxSumCurrs = new QRadioButton(QStringLiteral("Сумма по валютам"), sums);
    tbxSumTypes = new QRadioButton(QStringLiteral("Сумма по статьям/валютам"), sums);
    tbxSumCurrs->setChecked(true);
    tbxSrvCurrs = new QCheckBox(QStringLiteral("В валюте услуг"), sums);
    tbxSrvCurrs->setToolTip(QStringLiteral("В валюте документов / в валюте услуг"));
    tbxSumCopy = new QToolButton(sums);
    tbxSumCopy->setText(QStringLiteral("Копировать"));
    for (QWidget *w : std::initializer_list<QWidget *>{tbxSumCurrs, tbxSumTypes, tbxSrvCurrs, tbxSumCopy})
        side->addWidget(w);
    side->addStretch(1);
    sl->addWidget(htSumms, 1);
    sl->addLayout(side);
    SpTBXTabControl1->addTab(sums, QStringLiteral("Сумма по документам"));

    vstEntries = Grid(SpTBXTabControl1, "vstEntries",
                      {QStringLiteral("Статья"), QStringLiteral("Количество"), QStringLiteral("Ед."),
                       QStringLiteral("Сумма без НДС"), QStringLiteral("НДС"), QStringLiteral("Сумма")});
    SpTBXTabControl1->addTab(vstEntries, QStringLiteral("Статьи документа"));
    auto *contract = new QWidget(SpTBXTabControl1);
    auto *cl = new QHBoxLayout(contract);
    cl->setContentsMargins(2, 2, 2, 2);
    htContrInfo = new QTextBrowser(contract);
    htContrInfo->setObjectName(QStringLiteral("htContrInfo"));
    tbxActiveOnly = new QCheckBox(QStringLiteral("Только активные"), contract);
    tbxActiveOnly->setObjectName(QStringLiteral("tbxActiveOnly"));
    tbxActiveOnly->setToolTip(QStringLiteral("Показывать активные/все услуги и ресурсы"));
    auto *contractSide = new QVBoxLayout;
    contractSide->addWidget(tbxActiveOnly);
    contractSide->addStretch(1);
    cl->addWidget(htContrInfo, 1);
    cl->addLayout(contractSide);
    SpTBXTabControl1->addTab(contract, QStringLiteral("Инфо по договору"));
    vstRefBills = Grid(SpTBXTabControl1, "vstRefBills",
                       {QStringLiteral("Связь"), QStringLiteral("Тип документа"), QStringLiteral("Номер"),
                        QStringLiteral("Дата"), QStringLiteral("Сумма"), QStringLiteral("Состояние")});
    SpTBXTabControl1->addTab(vstRefBills, QStringLiteral("Связанные документы"));
    btnHideInfoPanel = new QToolButton(SpTBXTabControl1);
    btnHideInfoPanel->setText(QStringLiteral("Закрыть"));
    SpTBXTabControl1->setCornerWidget(btnHideInfoPanel, Qt::TopRightCorner);

    // The panel's actions: one page at a time; the shown one again closes the panel.
    auto *group = new QActionGroup(this);
    const auto action = [&](const QString &AText, int ATag) {
        auto *a = new QAction(AText, this);
        a->setCheckable(true);
        a->setData(ATag);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, ATag] { SetInfoPanel(ATag); });
        return a;
    };
    acTotal = action(QStringLiteral("С&умма по документам"), ipSums);
    acTotal->setToolTip(QStringLiteral("Сумма по выбранным документам"));
    acEntries = action(QStringLiteral("С&татьи документа"), ipEntries);
    acContractInfo2 = action(QStringLiteral("Ин&фо по договору"), ipContract);
    acRefBills = action(QStringLiteral("Связанные документы"), ipRefBills);
    acHideInfoPanel = action(QStringLiteral("Закрыть"), ipNone);
    connect(btnHideInfoPanel, &QToolButton::clicked, this, [this] { SetInfoPanel(ipNone); });
    connect(SpTBXTabControl1->tabBar(), &QTabBar::tabBarClicked, this, [this](int AIndex) { SetInfoPanel(AIndex); });

    auto *delegate = new TStatesDelegate(vstBills);
    delegate->Bills = &FBills;
    vstBills->setItemDelegateForColumn(colStates, delegate);
    connect(vstBills, &QTableWidget::itemSelectionChanged, this, [this] {
        RefreshInfoPanel();
        emit SelectionChanged();
    });
    connect(vstRefBills, &QTableWidget::cellDoubleClicked, this, [this](int ARow, int) {
        const qint64 id = vstRefBills->item(ARow, 0)->data(kIdRole).toLongLong();
        if (!ShownIds().contains(id))
            AddBills({id});
        SelectIds({id});
        vstBills->setFocus();
    });
    for (QRadioButton *r : {tbxSumCurrs, tbxSumTypes})
        connect(r, &QRadioButton::toggled, this, [this](bool AOn) {
            if (AOn)
                ShowSums();
        });
    connect(tbxSrvCurrs, &QCheckBox::toggled, this, [this] { ShowSums(); });
    connect(tbxActiveOnly, &QCheckBox::toggled, this, [this] { ShowContractInfo(true); });
    // The button and Ctrl+C in the page copy the sums as tab-separated text.
    auto *copy = new QAction(QStringLiteral("Копировать"), htSumms);
    copy->setObjectName(QStringLiteral("acSumCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    htSumms->addAction(copy);
    connect(copy, &QAction::triggered, this, [this] {
        if (!FSavedCsv.isEmpty())
            QApplication::clipboard()->setText(FSavedCsv);
    });
    connect(tbxSumCopy, &QToolButton::clicked, copy, &QAction::trigger);
    SetInfoPanel(ipNone);
}

int TframeBillsList::Search(const TBillSearch::TParams &AParams, bool AAppend, const QStringList &ADecStateCodes)
{
    const QList<TBillSearch::TBill> found = TBillSearch::Find(CurrentDBConnection(), AParams);
    FDecStateCodes = ADecStateCodes;
    if (AAppend) {
        TBillSearch::Merge(FBills, found);
    } else {
        FBills = found;
        FAdded.clear();
    }
    Rebuild({});
    return int(found.size());
}

void TframeBillsList::AddBills(const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return;
    TBillSearch::Merge(FBills, TBillSearch::Load(CurrentDBConnection(), AIds));
    for (qint64 id : AIds)
        FAdded.insert(id);
    Rebuild(AIds);
}

void TframeBillsList::RemoveBills(const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return;
    FBills.removeIf([&](const TBillSearch::TBill &B) { return AIds.contains(B.Id); });
    for (qint64 id : AIds)
        FAdded.remove(id);
    Rebuild({});
}

void TframeBillsList::ApplySettings(bool AShowEmptyBills, bool AShowEmptyEntries)
{
    FShowEmptyBills = AShowEmptyBills;
    FShowEmptyEntries = AShowEmptyEntries;
    Rebuild({});
}

void TframeBillsList::Rebuild(const QList<qint64> &ASelect)
{
    auto *delegate = static_cast<TStatesDelegate *>(vstBills->itemDelegateForColumn(colStates));
    delegate->Index.clear();
    for (int i = 0; i < FBills.size(); ++i)
        delegate->Index.insert(FBills[i].Id, i);

    const QList<qint64> keep = ASelect.isEmpty() ? QList<qint64>() : ASelect;
    const QSignalBlocker block(vstBills);
    vstBills->setSortingEnabled(false);
    vstBills->setRowCount(0);
    int row = 0;
    for (const TBillSearch::TBill &b : FBills) {
        if (!TBillInfo::Accept(b, FShowEmptyBills, FDecStateCodes, FAdded.contains(b.Id)))
            continue;
        vstBills->insertRow(row);
        QList<QTableWidgetItem *> cells{
            Cell(QString()), Cell(b.DocType), Cell(b.Number), Cell(DateText(b.BillDate)), Cell(DateText(b.BeginDate)),
            Cell(DateText(b.EndDate)), Cell(b.Client), Cell(b.Contract), Cell(b.Currency),
            Cell(TBillInfo::Money(TBillInfo::Units(b.Total)), true), Cell(TBillInfo::Money(TBillInfo::Units(b.Nds)), true),
            Cell(TBillInfo::Money(TBillInfo::Units(b.Payed)), true), Cell(b.BillGroup), Cell(b.SentDt.left(16))};
        cells[colStates]->setData(kIdRole, b.Id);
        cells[colStates]->setToolTip(b.StateCodes.join(QStringLiteral(", ")));
        const bool grey = TBillInfo::IsStornoAffected(b);
        for (int c = 0; c < cells.size(); ++c) {
            cells[c]->setData(kIdRole, b.Id);
            // The type's colour is a Windows colour value: blue in the high byte.
            if (b.DocTypeColor >= 0)
                cells[c]->setBackground(QColor(int(b.DocTypeColor & 0xFF), int((b.DocTypeColor >> 8) & 0xFF),
                                               int((b.DocTypeColor >> 16) & 0xFF)));
            if (grey)
                cells[c]->setForeground(QColor(128, 128, 128));
            vstBills->setItem(row, c, cells[c]);
        }
        ++row;
    }
    vstBills->setSortingEnabled(true);
    if (!keep.isEmpty())
        SelectIds(keep);
    else if (row > 0 && vstBills->selectedItems().isEmpty())
        vstBills->selectRow(0);
    RefreshInfoPanel();
}

QList<qint64> TframeBillsList::ShownIds() const
{
    QList<qint64> out;
    for (int r = 0; r < vstBills->rowCount(); ++r)
        out << vstBills->item(r, 0)->data(kIdRole).toLongLong();
    return out;
}

QList<TBillSearch::TBill> TframeBillsList::SelectedBills() const
{
    QSet<qint64> ids;
    for (const QModelIndex &i : vstBills->selectionModel()->selectedRows())
        ids.insert(i.data(kIdRole).toLongLong());
    if (ids.isEmpty())
        if (const TBillSearch::TBill *b = CurrentBill())
            ids.insert(b->Id);
    QList<TBillSearch::TBill> out;
    for (const TBillSearch::TBill &b : FBills)
        if (ids.contains(b.Id))
            out << b;
    return out;
}

const TBillSearch::TBill *TframeBillsList::CurrentBill() const
{
    const int row = vstBills->currentRow();
    if (row < 0 || !vstBills->item(row, 0))
        return nullptr;
    const qint64 id = vstBills->item(row, 0)->data(kIdRole).toLongLong();
    for (const TBillSearch::TBill &b : FBills)
        if (b.Id == id)
            return &b;
    return nullptr;
}

void TframeBillsList::SelectIds(const QList<qint64> &AIds)
{
    vstBills->clearSelection();
    bool first = true;
    for (int r = 0; r < vstBills->rowCount(); ++r) {
        if (!AIds.contains(vstBills->item(r, 0)->data(kIdRole).toLongLong()))
            continue;
        if (first)
            vstBills->setCurrentCell(r, colNumber, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            vstBills->selectionModel()->select(vstBills->model()->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        first = false;
    }
}

void TframeBillsList::SetInfoPanel(int AIndex)
{
    if (AIndex == FInfoPanelIndex)
        AIndex = ipNone;
    FInfoPanelIndex = AIndex;
    for (QAction *a : {acTotal, acEntries, acContractInfo2, acRefBills, acHideInfoPanel})
        a->setChecked(a->data().toInt() == AIndex);
    const bool wasShown = !SpTBXTabControl1->isHidden();
    if (wasShown && AIndex < 0)
        FInfoHeight = InfoHeight();
    SpTBXTabControl1->setVisible(AIndex >= 0);
    // A panel opened again gets the height it had.
    if (!wasShown && AIndex >= 0) {
        const QList<int> sizes = TabPanelsSplitter->sizes();
        const int total = std::max(sizes.value(0) + sizes.value(1), FInfoHeight + 1);
        TabPanelsSplitter->setSizes({total - FInfoHeight, FInfoHeight});
    }
    if (AIndex >= 0) {
        const QSignalBlocker block(SpTBXTabControl1);
        SpTBXTabControl1->setCurrentIndex(AIndex);
    }
    RefreshInfoPanel();
}

int TframeBillsList::InfoHeight() const
{
    const int shown = SpTBXTabControl1->isHidden() ? 0 : TabPanelsSplitter->sizes().value(1);
    return shown > 0 ? shown : FInfoHeight;
}

void TframeBillsList::RefreshInfoPanel()
{
    switch (FInfoPanelIndex) {
    case ipSums: ShowSums(); break;
    case ipEntries: ShowEntries(); break;
    case ipContract: ShowContractInfo(false); break;
    case ipRefBills: ShowRefBills(); break;
    default: break;
    }
}

void TframeBillsList::ShowSums()
{
    const QList<TBillSearch::TBill> selected = SelectedBills();
    QList<qint64> ids;
    for (const TBillSearch::TBill &b : selected)
        ids << b.Id;
    QList<TBillSearch::TEntry> entries;
    for (const TBillSearch::TEntry &e : TBillSearch::Entries(CurrentDBConnection(), ids))
        if (FShowEmptyEntries || TBillInfo::Units(e.Total) != 0)
            entries << e;
    const TBillInfo::TSums s = TBillInfo::Sums(selected, entries, tbxSumTypes->isChecked(), tbxSrvCurrs->isChecked());
    htSumms->setHtml(s.Html);
    FSavedCsv = s.Csv;
}

void TframeBillsList::ShowEntries()
{
    vstEntries->setRowCount(0);
    const TBillSearch::TBill *b = CurrentBill();
    if (!b)
        return;
    int row = 0;
    for (const TBillSearch::TEntry &e : TBillSearch::Entries(CurrentDBConnection(), {b->Id})) {
        const qint64 total = TBillInfo::Units(e.Total);
        if (!FShowEmptyEntries && total == 0)
            continue;
        vstEntries->insertRow(row);
        // The marks of an entry: incorrect, else written by hand, else negative.
        const QString mark = e.IsIncorrect ? QStringLiteral("[!] ") : e.IsManual ? QStringLiteral("[р] ")
                                                                 : total < 0   ? QStringLiteral("[−] ")
                                                                               : QString();
        vstEntries->setItem(row, 0, Cell(mark + e.Name));
        vstEntries->setItem(row, 1, Cell(TBillInfo::Plain(TBillInfo::Units(e.ValueSum)), true));
        vstEntries->setItem(row, 2, Cell(e.ValueName));
        vstEntries->setItem(row, 3, Cell(TBillInfo::Money(TBillInfo::Units(e.Sum)), true));
        vstEntries->setItem(row, 4, Cell(TBillInfo::Money(TBillInfo::Units(e.Nds)), true));
        vstEntries->setItem(row, 5, Cell(TBillInfo::Money(total), true));
        ++row;
    }
    vstEntries->resizeColumnToContents(0);
}

void TframeBillsList::ShowContractInfo(bool AForce)
{
    const TBillSearch::TBill *b = CurrentBill();
    if (!b) {
        FLastContractInfoID = 0;
        htContrInfo->setHtml(TBillInfo::ContractHtml({}));
        return;
    }
    // One contract's page is built once while its documents are switched between.
    if (b->ContractId == FLastContractInfoID && !AForce)
        return;
    const int scroll = htContrInfo->verticalScrollBar()->value();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        htContrInfo->setHtml(ContractPage ? ContractPage(*b, tbxActiveOnly->isChecked())
                                          : TBillInfo::ContractHtml(TBillInfo::Contract(CurrentDBConnection(), b->ContractId)));
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    htContrInfo->verticalScrollBar()->setValue(scroll);
    FLastContractInfoID = b->ContractId;
}

void TframeBillsList::ShowRefBills()
{
    vstRefBills->setRowCount(0);
    const TBillSearch::TBill *b = CurrentBill();
    if (!b)
        return;
    int row = 0;
    for (const TBillSearch::TRelated &r : TBillSearch::Related(CurrentDBConnection(), b->Id)) {
        vstRefBills->insertRow(row);
        auto *kind = Cell(r.Direction < 0 ? QStringLiteral("Основание") : QStringLiteral("Создан из документа"));
        kind->setData(kIdRole, r.Bill.Id);
        vstRefBills->setItem(row, 0, kind);
        vstRefBills->setItem(row, 1, Cell(r.Bill.DocType));
        vstRefBills->setItem(row, 2, Cell(r.Bill.Number));
        vstRefBills->setItem(row, 3, Cell(DateText(r.Bill.BillDate)));
        vstRefBills->setItem(row, 4, Cell(TBillInfo::Money(TBillInfo::Units(r.Bill.Total)), true));
        vstRefBills->setItem(row, 5, Cell(r.Bill.StateCodes.join(QStringLiteral(", "))));
        ++row;
    }
}
