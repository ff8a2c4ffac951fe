/*
 * Shows a list of billing documents in a grouped tree, with an info panel below for sums, entries,
 * contract or related documents. Search and AddBills read documents into FBills, and Rebuild
 * copies them into records of FContainer, which the filter FrsBills passes to the tree's wrapper.
 * FIndex leads from a record's id back to its document, so it must be refilled whenever FBills
 * changes, which Rebuild does. A change of selection or focus refreshes only the panel page that
 * is open.
 */
#include "bills/bills_list.h"

#include "parameters/custom_params.h"
#include "parameters/extra_columns.h"
#include "session/session.h"

#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/vst_wrapper.h"
#include "ui/wrapper_tools.h"
#include "treegrid/virtual_string_tree.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QMenu>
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

// Item data role under which column 0 of the related documents grid keeps the document id, read
// again on a double click.
const int kIdRole = Qt::UserRole;
// Horizontal step between state icons in pixels. An icon is kSlot - 4 = 14 pixels square, which
// leaves a gap of 4 before the next one.
const int kSlot = 18;

// The pictures of the state column: a letter in a box, filled when the state is there.
QChar LetterOf(int AIndex)
{
    // The index is a position in the state images, not a running number, so it has gaps. An index
    // without a letter of its own shows as a question mark instead of vanishing.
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

// Colour of a state picture. Indices 6 and 9 share the red, and those with a letter but no colour
// here, such as 10, 11 and 13, take the orange of the default case.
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

// One picture of the state images: a letter in a box, filled when the state is there.
void PaintIcon(QPainter *P, const TBillInfo::TIcon &AIcon, const QRect &R)
{
    // The painter is shared with the rest of the cell painting, so pen, brush and font are put
    // back at the end.
    P->save();
    P->setRenderHint(QPainter::Antialiasing);
    QFont f = P->font();
    f.setPixelSize(10);
    f.setBold(true);
    P->setFont(f);
    const QColor c = ColorOf(AIcon.Index);
    // The image list decides the style and the index only the letter and colour: ilStates3 gives a
    // pale grey outline whatever the index, ilStates2 an outline in the state's colour, and the
    // remaining case a filled box with a white letter.
    if (AIcon.List == TBillInfo::ilStates3) {
        P->setPen(QColor(215, 215, 215));
        P->setBrush(Qt::NoBrush);
        P->drawRoundedRect(R, 3, 3);
        P->drawText(R, Qt::AlignCenter, QString(LetterOf(AIcon.Index)));
    } else if (AIcon.List == TBillInfo::ilStates2) {
        P->setPen(QPen(c, 1.2));
        P->setBrush(Qt::NoBrush);
        P->drawRoundedRect(R, 3, 3);
        P->drawText(R, Qt::AlignCenter, QString(LetterOf(AIcon.Index)));
    } else {
        P->setPen(Qt::NoPen);
        P->setBrush(c);
        P->drawRoundedRect(R, 3, 3);
        P->setPen(Qt::white);
        P->drawText(R, Qt::AlignCenter, QString(LetterOf(AIcon.Index)));
    }
    P->restore();
}

// The state icons of one document from AX on, centred in the cell's height.
void PaintIcons(QPainter *P, const TBillSearch::TBill &B, int AX, const QRect &ACell)
{
    P->save();
    P->setRenderHint(QPainter::Antialiasing);
    int x = AX;
    // Centres the 14 pixel icon: in a cell 20 pixels high it starts (20 - 14) / 2 = 3 pixels below
    // the top.
    const int y = ACell.top() + (ACell.height() - (kSlot - 4)) / 2;
    QFont f = P->font();
    f.setPixelSize(10);
    f.setBold(true);
    P->setFont(f);
    for (const TBillInfo::TIcon &icon : TBillInfo::StateIcons(B)) {
        PaintIcon(P, icon, QRect(x, y, kSlot - 4, kSlot - 4));
        x += kSlot;
    }
    P->restore();
}

// The list's wrapper: the state column shows icons instead of its letters, on document rows
// and, grouped by the states, on the group rows.
class TBillsWrapper : public TswVSTWrapper
{
public:
    TBillsWrapper(TframeBillsList *AList, TVirtualStringTree *ATree) : TswVSTWrapper(AList, ATree), FList(AList) {}
    // Set by the frame after construction, hence the check before it is called.
    std::function<void(QPainter &, PVirtualNode, TColumnIndex, QRect)> PaintStates;

    void Tree_OnGetText(PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType, QString &CellText) override
    {
        // The same StatesCellRecord test decides here and in PaintStates, so a cell loses its text
        // exactly where it can get icons. Without the blank the state letters would be drawn
        // beneath the pictures.
        if (FList->StatesCellRecord(Node, Column)) {
            CellText = QStringLiteral(" ");
            return;
        }
        TswVSTWrapper::Tree_OnGetText(Node, Column, TextType, CellText);
    }
    void Tree_OnAfterCellPaint(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, QRect CellRect) override
    {
        // The inherited painting goes first so that the icons lie on top of it.
        TswVSTWrapper::Tree_OnAfterCellPaint(Canvas, Node, Column, CellRect);
        if (PaintStates)
            PaintStates(Canvas, Node, Column, CellRect);
    }

private:
    TframeBillsList *FList;
};

// Makes a read-only item. The table that receives it through setItem becomes its owner.
QTableWidgetItem *Cell(const QString &AText, bool ARight = false)
{
    auto *it = new QTableWidgetItem(AText);
    it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    if (ARight)
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
}

// An invalid date gives an empty text, so a document without a date leaves its cell blank.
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

// One row of a column table. Name is plain Latin-1 and Caption is UTF-8, which is why the loops
// below convert them differently; both point to literals and are not owned.
struct TCol
{
    const char *Name, *Caption;
    TbuDataType Type;
    bool Visible;
};

} // namespace

// The order of construction matters: the fields must exist before the filter and the wrapper look
// them up, the tree before its wrapper, and the panel's pages and actions before the closing
// SetInfoPanel call, which touches all of them.
TframeBillsList::TframeBillsList(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameBillsList"));
    auto *lv = new QVBoxLayout(this);
    lv->setContentsMargins(0, 0, 0, 0);
    TabPanelsSplitter = new QSplitter(Qt::Vertical, this);
    TabPanelsSplitter->setObjectName(QStringLiteral("TabPanelsSplitter"));
    lv->addWidget(TabPanelsSplitter);

    // The list's container: the program's "bills" copied (its extra columns are fields of the
    // copy), or the same fields alone where the program has none.
    TbuDatabase *base = ParamsDatabase();
    TbuDataContainer *bills = base ? base->FindContainer(QStringLiteral("bills")) : nullptr;
    FContainer = bills ? bills->CreateClone(QString(), QStringLiteral("_list"), {}, QString())
                       : std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("bills"), QStringLiteral("bills"));
    const TCol cols[] = {{"bill_id", "Код документа", ftuInteger, false},
                         {"client_id", "Код клиента", ftuInteger, false},
                         {"contract_id", "Код договора", ftuInteger, false},
                         {"_states_", "Состояние", ftuString, true},
                         {"doc_type", "Тип документа", ftuString, true},
                         {"bill_number", "Номер", ftuString, true},
                         {"bill_date", "Дата", ftuDate, true},
                         {"begin_date", "Период с", ftuDate, true},
                         {"end_date", "по", ftuDate, true},
                         {"pay_due_dt", "Срок оплаты", ftuDate, true},
                         {"disconnect_dt", "Дата отключения", ftuDate, true},
                         {"client", "Клиент", ftuString, true},
                         {"contract", "Договор", ftuString, true},
                         {"currency", "Валюта", ftuString, true},
                         {"total_sum", "Сумма", ftuCurrency, true},
                         {"nds_sum", "НДС", ftuCurrency, true},
                         {"payed_sum", "Оплачено", ftuCurrency, true},
                         {"bill_group", "Группа счетов", ftuString, true},
                         {"bill_base", "Основание", ftuString, true},
                         {"remark", "Примечание", ftuString, true},
                         {"account_id", "Код бал. счета", ftuInteger, false},
                         {"account", "Бал. счет", ftuString, true},
                         {"sent_dt", "Отправлен", ftuString, true},
                         {"$doc_type_color", "Цвет типа документа", ftuInteger, false},
                         {"$text_color", "Цвет текста", ftuInteger, false}};
    for (const TCol &c : cols) {
        const QString name = QString::fromLatin1(c.Name);
        // A field the clone already has keeps its type and options but takes caption and
        // visibility from the table, so the list looks the same with either kind of container.
        // Only missing fields are created, and bill_id becomes the primary key only when it is
        // created here.
        TbuField *f = FContainer->FindField(name);
        if (!f)
            f = FContainer->CreateField(name, fkData, c.Type,
                                        name == QLatin1String("bill_id") ? TbuFieldOptions(ffuPrimaryKey) : TbuFieldOptions());
        f->SetCaption(QString::fromUtf8(c.Caption));
        f->SetVisible(c.Visible);
        if (c.Type == ftuCurrency) {
            f->SetFormat(QStringLiteral("0.00"));
            f->SetAlign(taRightJustify);
        }
        if (c.Type == ftuDate)
            f->SetFormat(QStringLiteral("dd.mm.yyyy"));
    }
    // These two fields are needed for each painted cell and each selected row, so they are looked
    // up once. The pointers live as long as FContainer.
    FflBills_States = FContainer->FieldByName(QStringLiteral("_states_"));
    FflBillId = FContainer->FieldByName(QStringLiteral("bill_id"));
    FrsBills = std::make_unique<TbuCustomRecordsFilter>(FContainer.get(), true);
    // A record is shown only if its id leads to a document in FBills. The document is then judged
    // by the current settings, and TBillInfo::Accept is told whether the id came in through
    // AddBills. FIndex must therefore be up to date before the filter is reindexed.
    FrsBills->SetOnAccept([this](TbuRecord ARecord, bool &Accept) {
        const TBillSearch::TBill *b = BillOfRecord(ARecord);
        Accept = b && TBillInfo::Accept(*b, FShowEmptyBills, FDecStateCodes, FAdded.contains(b->Id));
    });

    TBXDock5 = new QWidget(this);
    TBXDock5->setObjectName(QStringLiteral("TBXDock5"));
    auto *dock = new QHBoxLayout(TBXDock5);
    dock->setContentsMargins(0, 0, 0, 0);
    auto *billsPane = new QWidget(TabPanelsSplitter);
    auto *bv = new QVBoxLayout(billsPane);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(0);
    bv->addWidget(TBXDock5);
    vstBills = new TVirtualStringTree(billsPane);
    vstBills->setObjectName(QStringLiteral("vstBills"));
    vstBills->SetSelectionOptions(vstBills->SelectionOptions() | toMultiSelect | toFullRowSelect | toRightClickSelect);
    bv->addWidget(vstBills, 1);
    // The window's handlers go in before the wrapper's, which call them after their own.
    vstBills->OnChange = [this](PVirtualNode) {
        // While Rebuild replaces the records, changes reported by the tree would read a
        // half-filled list. Rebuild refreshes the panel and emits the signal itself when it is
        // done.
        if (FRebuilding)
            return;
        RefreshInfoPanel();
        emit SelectionChanged();
    };
    vstBills->OnDblClick = [this] { emit DoubleClicked(); };
    // The state column holds its nine icons (field widths count in the font's "M").
    const int em = std::max(1, QFontMetrics(vstBills->font()).horizontalAdvance(u'M'));
    // Rounds the pixel width up to whole "M" widths. Nine icons and 8 pixels of margin need 18 * 9
    // + 8 = 170 pixels; with an "M" of 12 pixels that is (170 + 11) / 12 = 15 units, or 180
    // pixels. The lower bound of 1 on em rules out a division by zero.
    FflBills_States->SetWidth((kSlot * 9 + 8 + em - 1) / em);
    // Held by its own type just long enough to set PaintStates, then handed to FWrapper, which
    // owns it from there on.
    auto wrapper = std::make_unique<TBillsWrapper>(this, vstBills);
    wrapper->PaintStates = [this](QPainter &P, PVirtualNode N, TColumnIndex C, QRect R) { PaintStates(P, N, C, R); };
    FWrapper = std::move(wrapper);
    FWrapper->SetMultiSelect(true);
    // The popup menu goes in before the tools, which add their submenu to it.
    TBXPopupMenu1 = new QMenu(this);
    TBXPopupMenu1->setObjectName(QStringLiteral("TBXPopupMenu1"));
    vstBills->SetPopupMenu(TBXPopupMenu1);
    FWrapper->AttachTools(TBXDock5, false, QString());
    // The wrapper gets the filter, not the container, so documents refused by the filter never
    // become rows. It keeps a pointer to FrsBills, which the destructor has to respect.
    FWrapper->SetRecords(FrsBills.get());
    FWrapper->SetColorField(FContainer->FieldByName(QStringLiteral("$doc_type_color")));
    FWrapper->SetTextColorField(FContainer->FieldByName(QStringLiteral("$text_color")));

    SpTBXTabControl1 = new QTabWidget(TabPanelsSplitter);
    SpTBXTabControl1->setObjectName(QStringLiteral("SpTBXTabControl1"));
    // The list pane must be the splitter's first child and the panel its second, because
    // SetInfoPanel and InfoHeight take the panel's height from entry 1 of sizes().
    TabPanelsSplitter->addWidget(billsPane);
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
    // Checked before the signals are connected further down, so this does not start a calculation
    // of sums on an unfinished window.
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
    // The pages must be added in the order of the ip constants: SetInfoPanel uses its index as the
    // page number, and a click on a tab passes the tab's position back as the index.
    SpTBXTabControl1->addTab(sums, QStringLiteral("Сумма по документам"));

    // The entries of the current document: a grid over a container of its own.
    FEntries = std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("bill_entries"), QStringLiteral("bill_entries"));
    const TCol entryCols[] = {{"name", "Статья", ftuString, true},
                              {"value_sum", "Количество", ftuCurrency, true},
                              {"value_name", "Ед.", ftuString, true},
                              {"sum", "Сумма без НДС", ftuCurrency, true},
                              {"nds_sum", "НДС", ftuCurrency, true},
                              {"total_sum_c", "Сумма", ftuCurrency, true},
                              {"bill_entry_id", "Код статьи", ftuInteger, false},
                              {"sort_order", "Порядок", ftuInteger, false},
                              {"is_incorrect", "Неверная", ftuBoolean, false},
                              {"is_manual", "Вручную", ftuBoolean, false}};
    for (const TCol &c : entryCols) {
        TbuField *f = FEntries->CreateField(QString::fromLatin1(c.Name), fkData, c.Type);
        f->SetCaption(QString::fromUtf8(c.Caption));
        f->SetVisible(c.Visible);
        if (c.Type == ftuCurrency) {
            // A quantity drops trailing zeros while money keeps two decimals: 3 shows as "3" in
            // the quantity column and as "3.00" in a sum.
            f->SetFormat(QLatin1String(c.Name) == QLatin1String("value_sum") ? QStringLiteral("0.##") : QStringLiteral("0.00"));
            f->SetAlign(taRightJustify);
        }
    }
    FEntries->FieldByName(QStringLiteral("name"))->SetWidth(24);
    vstEntries = new TVirtualStringTree(SpTBXTabControl1);
    vstEntries->setObjectName(QStringLiteral("vstEntries"));
    vstEntries->SetSelectionOptions(vstEntries->SelectionOptions() | toFullRowSelect);
    // The marks of an entry in the main column: incorrect, else written by hand, else negative.
    for (int i = 0; i < 14; ++i) {
        // Pictures are made for indices 0 to 13 in order, so an image index equals its position in
        // FEntryImages. The entry marks below use 6, 9 and 10; any higher index needs a longer
        // loop.
        QPixmap pm(kSlot - 4, kSlot - 4);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        TBillInfo::TIcon icon;
        icon.Index = i;
        icon.List = TBillInfo::ilStates1;
        PaintIcon(&p, icon, QRect(0, 0, kSlot - 4, kSlot - 4));
        FEntryImages.push_back(QIcon(pm));
    }
    vstEntries->SetImages(&FEntryImages);
    vstEntries->OnGetImageIndex = [this](PVirtualNode ANode, TVTImageKind AKind, TColumnIndex AColumn, bool &,
                                         int &AIndex) {
        // -1 means no picture, and it stays that way for the other columns, for overlay requests
        // and for group rows.
        AIndex = -1;
        if (AColumn != vstEntries->Header().MainColumn() || AKind == ikOverlay)
            return;
        // The handler is installed before FwrEntries is created, so it has to cope with a wrapper
        // that is not there yet.
        TbuRecord r = FwrEntries && FwrEntries->GetNodeType(ANode) == ntRecord ? FwrEntries->GetNodeRecord(ANode) : nullptr;
        if (!r)
            return;
        // The first match wins: an entry that is incorrect, written by hand and negative shows
        // only "I" (6). Written by hand and negative gives "M" (10), and just negative gives "-"
        // (9).
        if (FEntries->FieldByName(QStringLiteral("is_incorrect"))->AsBool(r))
            AIndex = 6;
        else if (FEntries->FieldByName(QStringLiteral("is_manual"))->AsBool(r))
            AIndex = 10;
        else if (FEntries->FieldByName(QStringLiteral("total_sum_c"))->AsCurrency(r).Value < 0)
            AIndex = 9;
    };
    FwrEntries = std::make_unique<TswVSTWrapper>(this, vstEntries);
    // The entries go to the grid without a filter between; ShowEntries leaves out empty ones while
    // it fills the container.
    FwrEntries->SetRecords(FEntries->Records());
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
    // Makes a checkable action for one panel page. The tag is stored in the action's data, where
    // SetInfoPanel finds it to set the check marks. The slot takes the tag by value because it
    // outlives this constructor.
    const auto action = [&](const QString &AText, int ATag, const char *AName) {
        auto *a = new QAction(AText, this);
        a->setObjectName(QString::fromLatin1(AName));
        a->setCheckable(true);
        a->setData(ATag);
        group->addAction(a);
        // Bound to triggered and not to toggled: choosing the checked action of an exclusive group
        // still triggers it, which is what closes the open page, while the setChecked calls in
        // SetInfoPanel do not trigger anything and so cannot call back.
        connect(a, &QAction::triggered, this, [this, ATag] { SetInfoPanel(ATag); });
        return a;
    };
    acTotal = action(QStringLiteral("С&умма по документам"), ipSums, "acTotal");
    acTotal->setToolTip(QStringLiteral("Сумма по выбранным документам"));
    acEntries = action(QStringLiteral("С&татьи документа"), ipEntries, "acEntries");
    acContractInfo2 = action(QStringLiteral("Ин&фо по договору"), ipContract, "acContractInfo2");
    acRefBills = action(QStringLiteral("Связанные документы"), ipRefBills, "acRefBills");
    acHideInfoPanel = action(QStringLiteral("Закрыть"), ipNone, "acHideInfoPanel");
    connect(btnHideInfoPanel, &QToolButton::clicked, this, [this] { SetInfoPanel(ipNone); });
    // The click signal also comes for the tab that is already current, so a second click closes
    // the panel; a change-of-page signal would miss it. A click on the bar beside the tabs gives
    // -1, which hides the panel as well.
    connect(SpTBXTabControl1->tabBar(), &QTabBar::tabBarClicked, this, [this](int AIndex) { SetInfoPanel(AIndex); });

    connect(vstRefBills, &QTableWidget::cellDoubleClicked, this, [this](int ARow, int) {
        // The id must be read before anything else, because adding or focusing a document
        // refreshes this very grid and deletes the item it came from.
        const qint64 id = vstRefBills->item(ARow, 0)->data(kIdRole).toLongLong();
        // The test is on documents shown, not on those loaded. One that is loaded but hidden by
        // the filter also goes through AddBills, which marks it as added.
        if (!ShownIds().contains(id))
            AddBills({id});
        FocusId(id);
        vstBills->setFocus();
    });
    for (QRadioButton *r : {tbxSumCurrs, tbxSumTypes})
        connect(r, &QRadioButton::toggled, this, [this](bool AOn) {
            // Switching the choice toggles both buttons, one off and one on. Reacting only to the
            // one switched on computes the sums once.
            if (AOn)
                ShowSums();
        });
    connect(tbxSrvCurrs, &QCheckBox::toggled, this, [this] { ShowSums(); });
    // Forced, because the contract stays the same and its page would otherwise be taken as already
    // built.
    connect(tbxActiveOnly, &QCheckBox::toggled, this, [this] { ShowContractInfo(true); });
    // The button and Ctrl+C in the page copy the sums as tab-separated text.
    auto *copy = new QAction(QStringLiteral("Копировать"), htSumms);
    copy->setObjectName(QStringLiteral("acSumCopy"));
    copy->setShortcut(QKeySequence::Copy);
    // Limits Ctrl+C to the moments when the sums page has the focus, so the shortcut does not take
    // over copying in the rest of the window.
    copy->setShortcutContext(Qt::WidgetShortcut);
    htSumms->addAction(copy);
    connect(copy, &QAction::triggered, this, [this] {
        // With no sums computed yet the clipboard keeps what it had.
        if (!FSavedCsv.isEmpty())
            QApplication::clipboard()->setText(FSavedCsv);
    });
    connect(tbxSumCopy, &QToolButton::clicked, copy, &QAction::trigger);
    // Starts with the panel closed. This holds whatever the index was before, since asking for the
    // index already set also leads to ipNone.
    SetInfoPanel(ipNone);
}

TframeBillsList::~TframeBillsList()
{
    // The wrappers unhook from the grids before the records go.
    FWrapper.reset();
    // The filter is built over FContainer and goes while the container still exists; the
    // containers themselves are destroyed with the members after this body.
    FrsBills.reset();
    FwrEntries.reset();
}

// Gives the extra columns chosen now, with ANames and the result in the same order. The values in
// a document's Extra follow that order too, so the list of names also tells whether two reads can
// be mixed. Without a field selection both are empty.
QList<TBillSearch::TExtraColumn> TframeBillsList::ExtraColumns(QStringList &ANames) const
{
    ANames.clear();
    QList<TBillSearch::TExtraColumn> out;
    if (!FChildFields)
        return out;
    for (const TChildFieldSelectItem &i : FChildFields->SelectItems(&TBillSearch::ExtraKeyExpression)) {
        ANames << i.Field->Name();
        out << TBillSearch::TExtraColumn{i.Expression, i.Binds};
    }
    return out;
}

int TframeBillsList::Search(const TBillSearch::TParams &AParams, bool AAppend, const QStringList &ADecStateCodes)
{
    QStringList names;
    const QList<TBillSearch::TExtraColumn> extra = ExtraColumns(names);
    // Read before any member changes, so a query that throws leaves the list and its state codes
    // as they were.
    const QList<TBillSearch::TBill> found = TBillSearch::Find(CurrentDBConnection(), AParams, extra);
    FDecStateCodes = ADecStateCodes;
    // Extra values are matched to columns by position alone. Documents can be merged directly only
    // if both reads used the same names in the same order; otherwise a value read for the first
    // column could land under a different caption.
    if (AAppend && names == FExtraNames) {
        TBillSearch::Merge(FBills, found);
    } else if (AAppend) {
        // The documents kept are read again with the columns chosen now.
        QList<qint64> kept;
        for (const TBillSearch::TBill &b : FBills)
            kept << b.Id;
        FBills = TBillSearch::Load(CurrentDBConnection(), kept, extra);
        TBillSearch::Merge(FBills, found);
    } else {
        // A new search also forgets which documents had been added by hand, so they lose their
        // special treatment in the filter.
        FBills = found;
        FAdded.clear();
    }
    FExtraNames = names;
    FQueried = true;
    Rebuild({});
    // The number this query found, counted before the filter hides any. It is neither the number
    // of rows shown nor the length of the list after an append.
    return int(found.size());
}

// Puts the given documents into the list in addition to those found, and selects them. Their ids
// are kept in FAdded for the filter until they are removed or a new search replaces the list.
void TframeBillsList::AddBills(const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return;
    QStringList names;
    const QList<TBillSearch::TExtraColumn> extra = ExtraColumns(names);
    // The column choice has changed since the last read, so the documents kept are read again
    // first; otherwise their Extra values would not line up with those of the new ones.
    if (names != FExtraNames) {
        QList<qint64> kept;
        for (const TBillSearch::TBill &b : FBills)
            kept << b.Id;
        FBills = TBillSearch::Load(CurrentDBConnection(), kept, extra);
        FExtraNames = names;
    }
    TBillSearch::Merge(FBills, TBillSearch::Load(CurrentDBConnection(), AIds, extra));
    for (qint64 id : AIds)
        FAdded.insert(id);
    Rebuild(AIds);
}

// Takes documents out of the list only; nothing is changed in the database. Rebuild then keeps the
// selection among those that remain.
void TframeBillsList::RemoveBills(const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return;
    FBills.removeIf([&](const TBillSearch::TBill &B) { return AIds.contains(B.Id); });
    for (qint64 id : AIds)
        FAdded.remove(id);
    Rebuild({});
}

// No documents are read again: FBills holds the hidden ones too, so a rebuild is enough to show or
// hide them. The rebuild also refreshes the open panel page, where the setting for empty entries
// takes effect.
void TframeBillsList::ApplySettings(bool AShowEmptyBills, bool AShowEmptyEntries)
{
    FShowEmptyBills = AShowEmptyBills;
    FShowEmptyEntries = AShowEmptyEntries;
    Rebuild({});
}

// Finds the document behind a record, or null. The pointer goes into FBills and is valid only
// until that list is changed, so it must not be kept across a search, an addition or a removal.
const TBillSearch::TBill *TframeBillsList::BillOfRecord(TbuRecord ARecord) const
{
    if (!ARecord)
        return nullptr;
    const auto it = FIndex.constFind(FflBillId->AsInt64(ARecord));
    // Until Rebuild refills FIndex, it may hold positions from a longer, earlier list. Position 7
    // in a new list of 3 documents gives null instead of reading past the end.
    return it == FIndex.constEnd() || *it >= FBills.size() ? nullptr : &FBills[*it];
}

// Replaces all records by the contents of FBills, then restores selection and focus. With ids in
// ASelect those are selected; with none, the former selection and the focused document are looked
// up first, while the old records still exist.
void TframeBillsList::Rebuild(const QList<qint64> &ASelect)
{
    // What was chosen stays chosen when the same documents come back.
    // (The grid's records still hold the ids; FBills may be new already.)
    QList<qint64> keep = ASelect;
    qint64 focused = 0;
    if (keep.isEmpty()) {
        keep = SelectedIds();
        if (PVirtualNode n = vstBills->FocusedNode(); n && FWrapper->GetNodeType(n) == ntRecord)
            if (TbuRecord r = FWrapper->GetNodeRecord(n))
                focused = FflBillId->AsInt64(r);
    }
    FIndex.clear();
    for (int i = 0; i < FBills.size(); ++i)
        FIndex.insert(FBills[i].Id, i);

    FRebuilding = true;
    try {
        // The fields by name once, not for every document.
        QHash<const char *, TbuField *> fields;
        const auto set = [&](TbuRecord R, const char *AName, const QVariant &V) {
            TbuField *&f = fields[AName];
            if (!f)
                f = FContainer->FieldByName(QString::fromLatin1(AName));
            f->SetAsVariant(R, V);
        };
        const auto date = [](const QDate &D) { return D.isValid() ? QVariant(D) : QVariant(); };
        // An empty amount stays null and shows as a blank cell; it does not turn into 0.00.
        const auto money = [](const QString &T) {
            return T.isEmpty() ? QVariant() : QVariant::fromValue(Currency::FromRaw(TBillInfo::Units(T)));
        };
        QList<TbuField *> extra;
        // A column whose field is not in the container gives a null entry. It is kept so that the
        // positions still match those of b.Extra, and it is skipped when the values are set.
        for (const QString &n : FExtraNames)
            extra << FContainer->FindField(n);
        // Holds the container's update open until the try block ends, so it is closed again before
        // the filter is reindexed.
        TbuUpdateGuard guard(FContainer.get());
        FContainer->Clear();
        // After a query an empty list says that nothing was found, not that none was run.
        if (FQueried)
            FContainer->SetState(FContainer->State() | csuExternalLoaded);
        for (const TBillSearch::TBill &b : FBills) {
            TbuRecord r = FContainer->CreateRecord();
            set(r, "bill_id", b.Id);
            set(r, "client_id", b.ClientId);
            set(r, "contract_id", b.ContractId);
            set(r, "_states_", b.States);
            set(r, "doc_type", b.DocType);
            set(r, "bill_number", b.Number);
            set(r, "bill_date", date(b.BillDate));
            set(r, "begin_date", date(b.BeginDate));
            set(r, "end_date", date(b.EndDate));
            set(r, "pay_due_dt", date(b.PayDueDate));
            set(r, "disconnect_dt", date(b.DisconnectDate));
            set(r, "client", b.Client);
            set(r, "contract", b.Contract);
            set(r, "currency", b.Currency);
            set(r, "total_sum", money(b.Total));
            set(r, "nds_sum", money(b.Nds));
            set(r, "payed_sum", money(b.Payed));
            set(r, "bill_group", b.BillGroup);
            set(r, "bill_base", b.Base);
            set(r, "remark", b.Remark);
            set(r, "account_id", b.AccountId ? QVariant(b.AccountId) : QVariant());
            set(r, "account", b.Account);
            set(r, "sent_dt", b.SentDt.left(16));
            set(r, "$doc_type_color", b.DocTypeColor >= 0 ? QVariant(b.DocTypeColor) : QVariant());
            set(r, "$text_color", TBillInfo::IsStornoAffected(b) ? QVariant(qint64(8421504)) : QVariant());
            // Stops at the shorter of the two lists, so a document with fewer extra values than
            // there are columns leaves the rest of its fields empty.
            for (int i = 0; i < extra.size() && i < b.Extra.size(); ++i)
                if (extra[i] && !b.Extra[i].isNull())
                    extra[i]->SetAsVariant(r, b.Extra[i]);
            FContainer->AddRecord(r);
        }
    } catch (...) {
        // If the flag stayed set after an error, the list would ignore each later change of
        // selection.
        FRebuilding = false;
        throw;
    }
    // Runs with the flag still set, because reindexing rebuilds the rows and the tree may report
    // changes meanwhile.
    FrsBills->FullReindex();
    FRebuilding = false;
    if (!keep.isEmpty())
        SelectIds(keep);
    // The focused document keeps the focus among the chosen ones.
    if (focused && ASelect.isEmpty())
        for (PVirtualNode n = vstBills->GetFirst(); n; n = vstBills->GetNext(n))
            if (FWrapper->GetNodeType(n) == ntRecord && vstBills->IsVisible(n)
                && FflBillId->AsInt64(FWrapper->GetNodeRecord(n)) == focused) {
                vstBills->SetFocusedNode(n);
                break;
            }
    // If no document has the focus, because the former one is gone or a group row has it, the
    // first document shown takes it. Otherwise the panel pages that depend on the current document
    // would stay empty.
    if (!CurrentBill() && RowCount() > 0) {
        const std::unique_ptr<TbuRecordSet> shown = FWrapper->GetFilteredRecords();
        if (shown && shown->Count() > 0)
            FocusId(FflBillId->AsInt64(*shown->begin()));
    }
    // Done even if the selection came out the same, since the documents themselves may have been
    // read anew.
    RefreshInfoPanel();
    emit SelectionChanged();
}

QList<qint64> TframeBillsList::ShownIds() const
{
    QList<qint64> out;
    const std::unique_ptr<TbuRecordSet> shown = FWrapper->GetFilteredRecords();
    if (shown)
        for (TbuRecord r : *shown)
            out << FflBillId->AsInt64(r);
    return out;
}

// Ids of the chosen documents in tree order, each once. With nothing chosen the focused document
// counts as the choice, so operations on the selection also work on a row that merely has the
// focus.
QList<qint64> TframeBillsList::SelectedIds() const
{
    QList<qint64> out;
    QSet<qint64> seen;
    const auto add = [&](TbuRecord R) {
        if (!R)
            return;
        const qint64 id = FflBillId->AsInt64(R);
        // A document can be met twice: as a selected row of its own and again through a selected
        // collapsed group above it.
        if (!seen.contains(id)) {
            seen.insert(id);
            out << id;
        }
    };
    for (PVirtualNode n = vstBills->GetFirstSelected(); n; n = vstBills->GetNextSelected(n)) {
        const int type = FWrapper->GetNodeType(n);
        // An expanded group row adds nothing by itself; its documents count only if they are
        // selected too.
        if (type == ntRecord) {
            add(FWrapper->GetNodeRecord(n));
        } else if (type == ntGroup && !vstBills->Expanded(n)) {
            // A collapsed group row stands for the documents under it.
            PVirtualNode last = vstBills->GetLastNoInit(n);
            // The walk goes through nested groups as well, down to the last node below this one.
            // Without the stop at that node it would run on into the following groups. Rows hidden
            // by a filter are left out.
            for (PVirtualNode c = vstBills->GetFirstChildNoInit(n); c; c = vstBills->GetNextNoInit(c)) {
                if (FWrapper->GetNodeType(c) == ntRecord && vstBills->IsVisible(c))
                    add(FWrapper->GetNodeRecord(c));
                if (c == last)
                    break;
            }
        }
    }
    if (out.isEmpty())
        if (PVirtualNode n = vstBills->FocusedNode(); n && FWrapper->GetNodeType(n) == ntRecord)
            add(FWrapper->GetNodeRecord(n));
    return out;
}

// Returns copies, so the result stays valid if the list is rebuilt while the caller works with it.
QList<TBillSearch::TBill> TframeBillsList::SelectedBills() const
{
    QList<TBillSearch::TBill> out;
    for (qint64 id : SelectedIds())
        if (const auto it = FIndex.constFind(id); it != FIndex.constEnd() && *it < FBills.size())
            out << FBills[*it];
    return out;
}

// The current document follows the focus, not the selection: with five rows selected it is the
// focused one. A focused group row gives null.
const TBillSearch::TBill *TframeBillsList::CurrentBill() const
{
    PVirtualNode n = vstBills->FocusedNode();
    if (!n || FWrapper->GetNodeType(n) != ntRecord)
        return nullptr;
    return BillOfRecord(FWrapper->GetNodeRecord(n));
}

// Replaces the selection by the given documents. Ids without a visible row are skipped; if none is
// found, the selection ends up empty and the focus stays where it was.
void TframeBillsList::SelectIds(const QList<qint64> &AIds)
{
    const QSet<qint64> ids(AIds.begin(), AIds.end());
    vstBills->ClearSelection();
    PVirtualNode first = nullptr;
    for (PVirtualNode n = vstBills->GetFirst(); n; n = vstBills->GetNext(n)) {
        if (FWrapper->GetNodeType(n) != ntRecord || !vstBills->IsVisible(n))
            continue;
        TbuRecord r = FWrapper->GetNodeRecord(n);
        if (!r || !ids.contains(FflBillId->AsInt64(r)))
            continue;
        // Opens each group above the row, since a selected document inside a collapsed group could
        // not be seen.
        for (PVirtualNode p = vstBills->NodeParent(n); p; p = vstBills->NodeParent(p))
            vstBills->SetExpanded(p, true);
        vstBills->SetSelected(n, true);
        if (!first)
            first = n;
    }
    if (first) {
        vstBills->SetFocusedNode(first);
        // Selected once more after the focus has moved, so the first document is in the selection
        // whatever the move did to it.
        vstBills->SetSelected(first, true);
        vstBills->ScrollIntoView(first, false);
    }
    vstBills->viewport()->update();
}

void TframeBillsList::FocusId(qint64 AId)
{
    SelectIds({AId});
}

void TframeBillsList::AddPopupActions(const QList<QAction *> &AActions)
{
    // A null entry in the list stands for a separator. The menu does not take ownership of the
    // actions.
    for (QAction *a : AActions) {
        if (a)
            TBXPopupMenu1->addAction(a);
        else
            TBXPopupMenu1->addSeparator();
    }
}

void TframeBillsList::AddPopupSubmenu(QMenu *AMenu)
{
    TBXPopupMenu1->addMenu(AMenu);
}

void TframeBillsList::RedrawRows()
{
    vstBills->Invalidate();
}

void TframeBillsList::SelectAll()
{
    vstBills->SelectAll(true);
}

// Counts selected group rows too and does not fall back to the focused row, so it can be false
// while SelectedIds still returns a document.
bool TframeBillsList::HasSelectedRows() const
{
    return vstBills->SelectedCount() > 0;
}

int TframeBillsList::RowCount() const
{
    return int(FWrapper->VisibleRecordCount());
}

// Gives the record whose states a cell shows as icons, or null for a cell that shows text. Both
// the text and the painting handlers ask here, which keeps them in step.
TbuRecord TframeBillsList::StatesCellRecord(TVirtualNode *ANode, int AColumn) const
{
    // The tree can ask for text while the wrapper is still being set up or already being taken
    // down.
    if (!ANode || !FWrapper || !FWrapper->Records())
        return nullptr;
    const TColumnIndex statesColumn = FWrapper->GetColumn(FflBills_States);
    const int type = FWrapper->GetNodeType(ANode);
    // On a document row only the state column qualifies; a negative column number means the state
    // column is not there.
    if (type == ntRecord)
        return AColumn == statesColumn && statesColumn >= 0 ? FWrapper->GetNodeRecord(ANode) : nullptr;
    if (type == ntGroup && AColumn == vstBills->Header().MainColumn() && statesColumn >= 0
        && FWrapper->IsColumnGrouped(statesColumn)) {
        // The group row of the states level: its records share the letters.
        TbuRecord r = FWrapper->GetGroupNodeRecord(ANode);
        const int level = vstBills->GetNodeLevel(ANode);
        const TGroupList *groups = static_cast<TswVSTWrapper *>(FWrapper.get())->GroupList();
        // Only the group level made by the states qualifies. Grouped by client and then by states,
        // a client row is level 0 and keeps its text, while a row at level 1 matches the states
        // field and gets the icons.
        if (r && groups && level < groups->ActiveCount() && groups->Active(level)->Field() == FflBills_States)
            return r;
    }
    return nullptr;
}

void TframeBillsList::PaintStates(QPainter &APainter, TVirtualNode *ANode, int AColumn, const QRect &ACellRect)
{
    const TBillSearch::TBill *b = BillOfRecord(StatesCellRecord(ANode, AColumn));
    if (!b)
        return;
    int x = ACellRect.left() + vstBills->Margin();
    // The main column is indented by the tree, and the icons must follow. At level 1 with an
    // indent of 20 they start 2 * 20 = 40 pixels further right.
    if (AColumn == vstBills->Header().MainColumn())
        x += vstBills->Indent() * (vstBills->GetNodeLevel(ANode) + 1);
    PaintIcons(&APainter, *b, x, ACellRect);
}

void TframeBillsList::LoadLayout(const QString &ASection)
{
    // The set of parts must match the one in SaveLayout, or saved settings would not be restored.
    FWrapper->LoadState(ASection, soColumns | soSort | soGroup | soFilters | soFormats | soTotals | soTools);
}

void TframeBillsList::SaveLayout(const QString &ASection)
{
    FWrapper->SaveState(ASection, soColumns | soSort | soGroup | soFilters | soFormats | soTotals | soTools);
}

void TframeBillsList::SetInfoPanel(int AIndex)
{
    // Asking for the page already open closes the panel. A caller that wants a page to be open for
    // certain has to check the current index first.
    if (AIndex == FInfoPanelIndex)
        AIndex = ipNone;
    FInfoPanelIndex = AIndex;
    for (QAction *a : {acTotal, acEntries, acContractInfo2, acRefBills, acHideInfoPanel})
        a->setChecked(a->data().toInt() == AIndex);
    // isHidden tells the panel's own state, so an open panel counts as shown even while the window
    // around it is not on screen.
    const bool wasShown = !SpTBXTabControl1->isHidden();
    // Must come before hiding, while the splitter can still tell the panel's height.
    if (wasShown && AIndex < 0)
        FInfoHeight = InfoHeight();
    SpTBXTabControl1->setVisible(AIndex >= 0);
    // A panel opened again gets the height it had.
    if (!wasShown && AIndex >= 0) {
        const QList<int> sizes = TabPanelsSplitter->sizes();
        // With 600 pixels to share and a remembered height of 150 the split is 450 and 150. Before
        // the first layout both sizes may be 0; the total is then 151, which leaves 1 for the list
        // and avoids a negative size.
        const int total = std::max(sizes.value(0) + sizes.value(1), FInfoHeight + 1);
        TabPanelsSplitter->setSizes({total - FInfoHeight, FInfoHeight});
    }
    if (AIndex >= 0) {
        // Keeps the tab widget silent while the page is switched from here; the user's clicks
        // arrive through the tab bar instead.
        const QSignalBlocker block(SpTBXTabControl1);
        SpTBXTabControl1->setCurrentIndex(AIndex);
    }
    RefreshInfoPanel();
}

int TframeBillsList::InfoHeight() const
{
    const int shown = SpTBXTabControl1->isHidden() ? 0 : TabPanelsSplitter->sizes().value(1);
    // A panel that is hidden, or dragged shut to 0, reports the height remembered from before, so
    // a saved height never becomes 0 that way.
    return shown > 0 ? shown : FInfoHeight;
}

// Fills only the open page. The others may be out of date, which is harmless because SetInfoPanel
// calls this when it opens one; a closed panel costs no query.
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

// Sums all selected documents, not just the current one, and keeps the result twice: as the page
// and as the text that the copy action puts on the clipboard.
void TframeBillsList::ShowSums()
{
    const QList<TBillSearch::TBill> selected = SelectedBills();
    QList<qint64> ids;
    for (const TBillSearch::TBill &b : selected)
        ids << b.Id;
    QList<TBillSearch::TEntry> entries;
    // Unless empty entries are wanted, those whose total is zero are dropped before the sums are
    // made, so they do not produce lines of their own.
    for (const TBillSearch::TEntry &e : TBillSearch::Entries(CurrentDBConnection(), ids))
        if (FShowEmptyEntries || TBillInfo::Units(e.Total) != 0)
            entries << e;
    const TBillInfo::TSums s = TBillInfo::Sums(selected, entries, tbxSumTypes->isChecked(), tbxSrvCurrs->isChecked());
    htSumms->setHtml(s.Html);
    FSavedCsv = s.Csv;
}

// Shows the entries of the focused document. They are read before the container is cleared, so an
// error in the query leaves the former entries in place.
void TframeBillsList::ShowEntries()
{
    const TBillSearch::TBill *b = CurrentBill();
    const QList<TBillSearch::TEntry> entries =
        b ? TBillSearch::Entries(CurrentDBConnection(), {b->Id}) : QList<TBillSearch::TEntry>();
    const auto money = [](const QString &T) {
        return T.isEmpty() ? QVariant() : QVariant::fromValue(Currency::FromRaw(TBillInfo::Units(T)));
    };
    TbuUpdateGuard guard(FEntries.get());
    FEntries->Clear();
    for (const TBillSearch::TEntry &e : entries) {
        if (!FShowEmptyEntries && TBillInfo::Units(e.Total) == 0)
            continue;
        TbuRecord r = FEntries->CreateRecord();
        const auto set = [&](const char *AName, const QVariant &V) {
            FEntries->FieldByName(QString::fromLatin1(AName))->SetAsVariant(r, V);
        };
        set("name", e.Name);
        set("value_sum", money(e.ValueSum));
        set("value_name", e.ValueName);
        set("sum", money(e.Sum));
        set("nds_sum", money(e.Nds));
        set("total_sum_c", money(e.Total));
        set("bill_entry_id", e.Id);
        set("sort_order", e.SortOrder);
        set("is_incorrect", e.IsIncorrect);
        set("is_manual", e.IsManual);
        FEntries->AddRecord(r);
    }
}

int TframeBillsList::EntriesCount() const
{
    return FEntries->Records()->Count();
}

// The row counts in the container's order, which sorting the grid does not change. A row out of
// range gives an empty text.
QString TframeBillsList::EntryText(int ARow, const QString &AField) const
{
    if (ARow < 0 || ARow >= FEntries->Records()->Count())
        return QString();
    return FEntries->FieldByName(AField)->AsString(FEntries->Records()->begin()[ARow]);
}

// Unlike EntryText, this counts document entries in the order of the tree and skips group rows, so
// the same number can mean a different entry once the grid is sorted. It returns -1 for no picture
// and for no such row.
int TframeBillsList::EntryImage(int ARow) const
{
    int row = 0;
    for (PVirtualNode n = vstEntries->GetFirst(); n; n = vstEntries->GetNext(n)) {
        if (FwrEntries->GetNodeType(n) != ntRecord)
            continue;
        if (row++ == ARow) {
            bool ghosted = false;
            int index = -1;
            // Asks the same handler that serves the drawing, so the answer is the picture the user
            // sees.
            vstEntries->OnGetImageIndex(n, ikNormal, vstEntries->Header().MainColumn(), ghosted, index);
            return index;
        }
    }
    return -1;
}

void TframeBillsList::LoadEntriesLayout(const QString &ASection)
{
    FwrEntries->LoadState(ASection, soColumns | soSort | soGroup | soFilters | soFormats | soTotals | soTools);
}

void TframeBillsList::SaveEntriesLayout(const QString &ASection)
{
    FwrEntries->SaveState(ASection, soColumns | soSort | soGroup | soFilters | soFormats | soTotals | soTools);
}

void TframeBillsList::ShowContractInfo(bool AForce)
{
    const TBillSearch::TBill *b = CurrentBill();
    if (!b) {
        // Forgets the contract along with its page, so the page is built again when a document of
        // that contract gets the focus next.
        FLastContractInfoID = 0;
        htContrInfo->setHtml(TBillInfo::ContractHtml({}));
        return;
    }
    // One contract's page is built once while its documents are switched between.
    if (b->ContractId == FLastContractInfoID && !AForce)
        return;
    // Setting the page moves it to the top, so the position is kept and put back afterwards.
    const int scroll = htContrInfo->verticalScrollBar()->value();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // A ContractPage function, where set, supplies the page and is told whether only active
        // items are wanted. The built-in page depends on the contract alone.
        htContrInfo->setHtml(ContractPage ? ContractPage(*b, tbxActiveOnly->isChecked())
                                          : TBillInfo::ContractHtml(TBillInfo::Contract(CurrentDBConnection(), b->ContractId)));
    } catch (...) {
        // Override cursors are stacked, so without this an error would leave the wait cursor on
        // for the whole program.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    htContrInfo->verticalScrollBar()->setValue(scroll);
    // Remembered only after success: if building the page throws, the next call tries again.
    FLastContractInfoID = b->ContractId;
}

void TframeBillsList::ShowRefBills()
{
    // Emptied before the query, so no rows of another document remain if there is no current one
    // or the read fails.
    vstRefBills->setRowCount(0);
    const TBillSearch::TBill *b = CurrentBill();
    if (!b)
        return;
    int row = 0;
    for (const TBillSearch::TRelated &r : TBillSearch::Related(CurrentDBConnection(), b->Id)) {
        vstRefBills->insertRow(row);
        // A negative direction marks a document that the current one is based on; any other value
        // marks the opposite relation.
        auto *kind = Cell(r.Direction < 0 ? QStringLiteral("Основание") : QStringLiteral("Создан из документа"));
        // The id goes into column 0 because the double click handler reads it there, whichever
        // column was hit.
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
