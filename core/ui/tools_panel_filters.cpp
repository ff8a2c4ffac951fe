// The filters and conditional-formats pages of the tools window and their value-list window.
// Both edit lists of conditions; the formats page adds the format of a matching row or cell.

#include "ui/tools_panel.h"

#include "ui/colors.h"
#include "ui/field_conditions.h"
#include "ui/ui_texts.h"
#include "ui/vst_wrapper.h"

#include "base/wait_cursor.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace {

// Cap on distinct texts gathered by FillCondValues, not on rows read. A column with 5000 rows and
// 3 different values is walked to the end, while one with unique values stops at the 1000th.
constexpr int kMaxValues = 1000;

QPushButton *Button(const char *Name, const QString &Caption, QWidget *Parent)
{
    auto *B = new QPushButton(Caption, Parent);
    B->setObjectName(QString::fromLatin1(Name));
    return B;
}

// Paints a 16 by 16 swatch as the button's icon. clNone stands for "leave the colour as it is" and
// gives a transparent icon, so it must be caught before ColorToQColor turns it into a real colour.
void SetColorButton(QToolButton *B, TColor C)
{
    QPixmap P(16, 16);
    P.fill(C == clNone ? QColor(Qt::transparent) : ColorToQColor(C));
    B->setIcon(QIcon(P));
}

} // namespace

// Looks the list up anew on each call, because it belongs to the current wrapper and must not be
// kept by the page. The result is null while nothing is prepared, so callers test it before use.
// Both wrapper lists are returned through their common base; P.Formats tells the caller whether
// the items may be cast to TFieldConditionalFormatting.
TFieldListItemsList *TfrmWrapperTools::CondList(const TCondPage &P) const
{
    if (!Prepared)
        return nullptr;
    return P.Formats ? static_cast<TFieldListItemsList *>(CurrentWrapper->Formattings())
                     : static_cast<TFieldListItemsList *>(CurrentWrapper->LocalFilters());
}

// Builds one page for either kind of condition. Widgets that both kinds have live in P, while the
// font, background and apply-to widgets are members of the form and exist only after the formats
// page has been built. Code that touches them must therefore test P.Formats first.
void TfrmWrapperTools::CreateCondPage(TCondPage &P, bool Formats)
{
    P.Formats = Formats;
    QWidget *Page = Formats ? MakeToolPage("twFormat", QStringLiteral("Условное форматирование"), 597, 345, 428, 265)
                            : MakeToolPage("twFilter", QStringLiteral("Фильтры"), 597, 240, 428, 160);
    (Formats ? twFormat : twFilter) = Page;
    const QString Pre = Formats ? QStringLiteral("Format") : QStringLiteral("Filter");
    auto *L = new QGridLayout(Page);
    P.vst = new TVirtualStringTree(Page);
    P.vst->setObjectName(QStringLiteral("vst%1s").arg(Pre));
    P.vst->SetMiscOptions(P.vst->MiscOptions() | toCheckSupport);
    P.vst->SetPaintOptions(P.vst->PaintOptions() & ~(toShowRoot | toShowTreeLines | toShowButtons));
    P.vst->SetSelectionOptions(toFullRowSelect);
    TVirtualTreeColumns &Cols = P.vst->Header().Columns();
    for (const char *C : {"Столбец", "Операция", "Значение"})
        Cols.Add().SetText(QString::fromUtf8(C));
    // Column 3 exists only on the formats page. The handlers below rely on that: reaching column 3
    // is what makes their cast to TFieldConditionalFormatting valid.
    if (Formats)
        Cols.Add().SetText(QStringLiteral("Применить к столбцу"));
    Cols[0].SetWidth(130);
    Cols[1].SetWidth(110);
    Cols[2].SetWidth(140);
    P.vst->Header().SetAutoSizeIndex(Cols.Count() - 1);
    P.vst->Header().SetOptions(P.vst->Header().Options() | hoVisible | hoAutoResize);
    // The handlers keep this pointer for as long as the page's widgets live, so P has to be a
    // long-lived object that never moves, such as the members FFilter and FFormat, not a local
    // variable.
    TCondPage *PP = &P;
    P.vst->OnGetText = [this, PP](PVirtualNode N, TColumnIndex Col, TVSTTextType, QString &Text) {
        TFieldListItemsList *L = CondList(*PP);
        // The tree can still hold rows for items that have just left the list, until
        // UpdateCondPage rebuilds it. A row past the end keeps its empty text instead of reading a
        // missing item.
        if (!L || int(N->Index) >= L->Count())
            return;
        auto *I = static_cast<TFieldCondition *>(L->Items(int(N->Index)));
        switch (Col) {
        // A condition stores its column by name. When that name leads to no field, the stored name
        // is shown, so the row stays readable and can still be deleted.
        case 0: Text = I->Field() ? FieldCaption(I->Field()) : I->FieldName(); break;
        case 1: Text = QString::fromUtf8(CompareOperationCaptions[I->Operation()]); break;
        case 2:
            // The text follows the operands the operation uses. A range with 5 and 10 reads "[5] и
            // [10]", the list operations show their joined values in parentheses, and the others
            // show the first value only.
            if (I->Operation() == coBetween || I->Operation() == coOutside)
                Text = QStringLiteral("[%1] и [%2]").arg(I->ValueA(), I->ValueB());
            else if (I->Operation() == coIn || I->Operation() == coNotIn)
                Text = QStringLiteral("(%1)").arg(I->StrValues().DelimitedText());
            else
                Text = I->ValueA();
            break;
        case 3: {
            auto *F = static_cast<TFieldConditionalFormatting *>(I);
            // Three cases: a field that was found shows its caption, a name without a field shows
            // the name itself, and an empty name means the format applies to the whole row, shown
            // as "( все )".
            Text = F->FormatField() ? FieldCaption(F->FormatField())
                   : !F->FormatFieldName().isEmpty() ? F->FormatFieldName() : QStringLiteral("( все )");
            break;
        }
        default: break;
        }
    };
    P.vst->OnGetHint = [this, PP](PVirtualNode N, TColumnIndex Col, TVTTooltipLineBreakStyle &, QString &Text) {
        TFieldListItemsList *L = CondList(*PP);
        if (!L || int(N->Index) >= L->Count())
            return;
        auto *I = static_cast<TFieldCondition *>(L->Items(int(N->Index)));
        if (Col == 0 && I->Field())
            Text = FieldHint(I->Field());
        else if (Col == 3 && static_cast<TFieldConditionalFormatting *>(I)->FormatField())
            Text = FieldHint(static_cast<TFieldConditionalFormatting *>(I)->FormatField());
    };
    // Passes the user's tick on to the item with the row's index. UpdateCondPage writes the node's
    // CheckState field directly, so rebuilding the rows does not come back through here.
    P.vst->OnChecked = [this, PP](PVirtualNode N) {
        if (TFieldListItemsList *L = CondList(*PP); L && int(N->Index) < L->Count())
            L->Items(int(N->Index))->SetEnabled(IsChecked(PP->vst->CheckState(N)));
    };
    P.vst->OnDblClick = [this, PP] { CondDblClick(*PP); };
    // Draws the apply-to cell as a preview of the format: the cell is filled again over the normal
    // painting and its text is drawn in the item's own colours and font styles. For a colour of
    // clNone the tree's palette is used, as the format leaves that colour alone.
    if (Formats)
        P.vst->OnAfterCellPaint = [this, PP](QPainter &Canvas, PVirtualNode N, TColumnIndex Col, QRect R) {
            TFieldListItemsList *L = CondList(*PP);
            if (Col != 3 || !L || int(N->Index) >= L->Count())
                return;
            auto *F = static_cast<TFieldConditionalFormatting *>(L->Items(int(N->Index)));
            Canvas.fillRect(R, F->BkColor() == clNone ? PP->vst->palette().base().color() : ColorToQColor(F->BkColor()));
            QFont Fn = PP->vst->font();
            Fn.setBold(F->FontStyle() & FontStyles(fsBold));
            Fn.setItalic(F->FontStyle() & FontStyles(fsItalic));
            Fn.setUnderline(F->FontStyle() & FontStyles(fsUnderline));
            Fn.setStrikeOut(F->FontStyle() & FontStyles(fsStrikeOut));
            Canvas.setFont(Fn);
            Canvas.setPen(F->FontColor() == clNone ? PP->vst->palette().text().color() : ColorToQColor(F->FontColor()));
            QString T;
            // Calls the tree's own text handler, so the preview shows the same caption as the
            // ordinary cell would and the rules for column 3 stay in one place.
            PP->vst->OnGetText(N, 3, ttNormal, T);
            Canvas.drawText(R.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, T);
        };
    HookList(P.vst);
    P.chkActive = new QCheckBox(QStringLiteral("Включить"), Page);
    P.chkActive->setObjectName(QStringLiteral("chk%1Active").arg(Pre));
    // The clicked signal comes from the user only, not from setChecked, so showing the list's
    // state in UpdateCondPage cannot switch the list on or off.
    connect(P.chkActive, &QCheckBox::clicked, this, [this, PP](bool On) {
        if (TFieldListItemsList *L = CondList(*PP))
            L->SetEnabled(On);
    });
    P.cmbBy = new QComboBox(Page);
    P.cmbBy->setObjectName(QStringLiteral("cmb%1By").arg(Pre));
    P.cmbBy->setMaxVisibleItems(16);
    // The gathered values belong to the column chosen here, so another choice makes them stale.
    // They are only marked as such; the walk through the grid waits until FillCondValues is next
    // called.
    connect(P.cmbBy, &QComboBox::activated, this, [PP] { PP->ValuesListIsValid = false; });
    P.cmbOp = new QComboBox(Page);
    P.cmbOp->setObjectName(QStringLiteral("cmb%1Op").arg(Pre));
    connect(P.cmbOp, &QComboBox::currentIndexChanged, this, [this, PP] { UpdateCondValueControls(*PP); });
    P.cmbValue = new QComboBox(Page);
    P.cmbValue->setObjectName(QStringLiteral("cmb%1Value").arg(Pre));
    P.cmbValue->setEditable(true);
    P.lblValueAnd = new QLabel(QStringLiteral("и"), Page);
    P.cmbValue2 = new QComboBox(Page);
    P.cmbValue2->setObjectName(QStringLiteral("cmb%1Value2").arg(Pre));
    P.cmbValue2->setEditable(true);
    P.btnVOpen = Button("btnVOpen", QStringLiteral("Список значений..."), Page);
    P.btnVOpen->setObjectName(QStringLiteral("btn%1VOpen").arg(Pre));
    // The values must be gathered before the window opens, since EditValueList shows just what it
    // is handed. The ticked texts go to PP->Strings and reach a condition only when the user
    // presses add or replace.
    connect(P.btnVOpen, &QPushButton::clicked, this, [this, PP] {
        FillCondValues(*PP);
        EditValueList(PP->ValuesList, PP->Strings, PP->btnVOpen);
    });
    P.btnAdd = Button("btnAdd", QStringLiteral("Добавить"), Page);
    P.btnReplace = Button("btnReplace", QStringLiteral("Заменить"), Page);
    P.btnDelete = Button("btnDelete", QStringLiteral("Удалить"), Page);
    P.btnReset = Button("btnReset", QStringLiteral("Сбросить"), Page);
    P.btnAdd->setObjectName(QStringLiteral("btn%1Add").arg(Pre));
    P.btnReplace->setObjectName(QStringLiteral("btn%1Replace").arg(Pre));
    P.btnDelete->setObjectName(QStringLiteral("btn%1Delete").arg(Pre));
    P.btnReset->setObjectName(QStringLiteral("btn%1Reset").arg(Pre));
    connect(P.btnAdd, &QPushButton::clicked, this, [this, PP] { CondAdd(*PP); });
    connect(P.btnReplace, &QPushButton::clicked, this, [this, PP] { CondReplace(*PP); });
    connect(P.btnDelete, &QPushButton::clicked, this, [this, PP] { CondDelete(*PP); });
    connect(P.btnReset, &QPushButton::clicked, this, [this, PP] { CondReset(*PP); });

    L->addWidget(P.chkActive, 0, 0, 1, 4);
    L->addWidget(P.vst, 1, 0, 1, 4);
    L->setRowStretch(1, 1);
    L->addWidget(P.cmbBy, 2, 0);
    L->addWidget(P.cmbOp, 2, 1);
    auto *Values = new QHBoxLayout;
    Values->addWidget(P.cmbValue, 1);
    Values->addWidget(P.lblValueAnd);
    Values->addWidget(P.cmbValue2, 1);
    Values->addWidget(P.btnVOpen);
    L->addLayout(Values, 2, 2, 1, 2);
    int Row = 3;
    if (Formats) {
        gbxFormatFont = new QGroupBox(QStringLiteral(" Видоизменение шрифта "), Page);
        gbxFormatFont->setObjectName(QStringLiteral("gbxFormatFont"));
        auto *FL = new QGridLayout(gbxFormatFont);
        FL->addWidget(new QLabel(QStringLiteral("Цвет шрифта:"), gbxFormatFont), 0, 0);
        btnFormatFontColor = new QToolButton(gbxFormatFont);
        btnFormatFontColor->setObjectName(QStringLiteral("btnFormatFontColor"));
        FL->addWidget(btnFormatFontColor, 0, 1);
        cmbFormatFontBold = new QCheckBox(QStringLiteral("Жирный"), gbxFormatFont);
        cmbFormatFontItalic = new QCheckBox(QStringLiteral("Курсив"), gbxFormatFont);
        cmbFormatFontUnderline = new QCheckBox(QStringLiteral("Подчёркнутый"), gbxFormatFont);
        cmbFormatFontStrikeout = new QCheckBox(QStringLiteral("Зачёркнутый"), gbxFormatFont);
        FL->addWidget(cmbFormatFontBold, 1, 0);
        FL->addWidget(cmbFormatFontItalic, 1, 1);
        FL->addWidget(cmbFormatFontUnderline, 2, 0);
        FL->addWidget(cmbFormatFontStrikeout, 2, 1);
        gbxFormatBk = new QGroupBox(QStringLiteral(" Фон "), Page);
        gbxFormatBk->setObjectName(QStringLiteral("gbxFormatBk"));
        auto *BL = new QGridLayout(gbxFormatBk);
        BL->addWidget(new QLabel(QStringLiteral("Цвет фона:"), gbxFormatBk), 0, 0);
        btnFormatBkColor = new QToolButton(gbxFormatBk);
        btnFormatBkColor->setObjectName(QStringLiteral("btnFormatBkColor"));
        BL->addWidget(btnFormatBkColor, 0, 1);
        BL->addWidget(new QLabel(QStringLiteral("Применить к столбцу:"), gbxFormatBk), 1, 0);
        cmbFormatTo = new QComboBox(gbxFormatBk);
        cmbFormatTo->setObjectName(QStringLiteral("cmbFormatTo"));
        BL->addWidget(cmbFormatTo, 1, 1);
        // Both colour buttons work alike: Target points at the form member that holds the chosen
        // colour, and the icon is repainted with each change to it. CondAdd and CondReplace read
        // those members, not the icons, so the two have to be changed together.
        for (QToolButton *B : {btnFormatFontColor, btnFormatBkColor}) {
            B->setPopupMode(QToolButton::MenuButtonPopup);
            auto *M = new QMenu(B);
            TColor *Target = B == btnFormatFontColor ? &FormatFontColor : &FormatBkColor;
            M->addAction(QStringLiteral("Не менять"), this, [B, Target] {
                *Target = clNone;
                SetColorButton(B, clNone);
            });
            M->addAction(QStringLiteral("Дополнительно"), this, [B, Target, this] {
                const QColor C = QColorDialog::getColor(ColorToQColor(*Target), this);
                // Cancelling the colour dialog returns an invalid colour, and then both the stored
                // colour and the icon stay as they were.
                if (C.isValid()) {
                    *Target = QColorToColor(C);
                    SetColorButton(B, *Target);
                }
            });
            B->setMenu(M);
            SetColorButton(B, clNone);
            connect(B, &QToolButton::clicked, this, [B, Target, this] {
                const QColor C = QColorDialog::getColor(ColorToQColor(*Target), this);
                if (C.isValid()) {
                    *Target = QColorToColor(C);
                    SetColorButton(B, *Target);
                }
            });
        }
        // A second handler on the same signal, next to the one that drops the value cache. The
        // extra first entry shifts the indexes by one: with five columns the target combo has six
        // entries, so choosing index 4 passes the test 4 < 5 and selects 5.
        connect(P.cmbBy, &QComboBox::activated, this, [this](int Index) {
            // The apply-to column follows the condition column ("( все )" is first there).
            if (Index < cmbFormatTo->count() - 1)
                cmbFormatTo->setCurrentIndex(Index + 1);
        });
        L->addWidget(gbxFormatFont, Row, 0, 1, 2);
        L->addWidget(gbxFormatBk, Row, 2, 1, 2);
        ++Row;
    }
    auto *Buttons = new QHBoxLayout;
    for (QPushButton *B : {P.btnAdd, P.btnReplace, P.btnDelete, P.btnReset})
        Buttons->addWidget(B);
    Buttons->addStretch();
    Buttons->addWidget(MakeCloseButton(Page, Formats ? "btnFormatsHide" : "btnFilterHide", this));
    // Row is 3 on the filters page and 4 on the formats page, where the two group boxes take row
    // 3.
    L->addLayout(Buttons, Row, 0, 1, 4);
    // The position in this combo is the numeric value of TCompareOperation. CondAdd and
    // CondReplace cast the index straight to the enum and CondDblClick goes the other way, so
    // entries must be neither sorted nor left out.
    for (int i = 0; i < 12; ++i)
        P.cmbOp->addItem(QString::fromUtf8(CompareOperationCaptions[i]));
    // Adding the first entry to an empty combo makes it current, so the choice is cleared again
    // here. With index -1 the add and replace buttons refuse to work until the user picks an
    // operation.
    P.cmbOp->setCurrentIndex(-1);
    UpdateCondValueControls(P);
}

// Does nothing unless the filters page is the current one. The page may therefore be out of date
// while another is on show, and needs this call again once it becomes current.
void TfrmWrapperTools::UpdateFilterPage()
{
    if (FCurrentTW == twFilter)
        UpdateCondPage(FFilter);
}

void TfrmWrapperTools::UpdateFormatPage()
{
    if (FCurrentTW == twFormat)
        UpdateCondPage(FFormat);
}

// Rebuilds the rows from the list, then refills the column combos from the focused condition. It
// may run after any change of the list or of the current grid, including when there is no list,
// which leaves an empty tree and disabled controls.
void TfrmWrapperTools::UpdateCondPage(TCondPage &P)
{
    TFieldListItemsList *L = CondList(P);
    const QSignalBlocker B(P.chkActive);
    // The focus is remembered as an index because dropping the rows destroys the nodes. It
    // therefore stays at the same position, not on the same item. CondDelete and MoveListItem move
    // the focus beforehand so that this index is the right one after the rebuild.
    const int Focused = P.vst->FocusedNode() ? int(P.vst->FocusedNode()->Index) : -1;
    P.vst->BeginUpdate();
    P.vst->SetRootNodeCount(0);
    if (L) {
        P.vst->SetRootNodeCount(quint32(L->Count()));
        for (PVirtualNode N = P.vst->GetFirstChildNoInit(nullptr); N; N = P.vst->GetNextSibling(N)) {
            P.vst->SetCheckType(N, ctCheckBox);
            N->CheckState = quint8(L->Items(int(N->Index))->Enabled() ? csCheckedNormal : csUncheckedNormal);
            if (int(N->Index) == Focused)
                P.vst->SetFocusedNode(N);
        }
        P.chkActive->setChecked(L->Enabled());
    } else {
        P.chkActive->setChecked(false);
    }
    P.vst->EndUpdate();
    P.vst->Invalidate();
    // With no list, no focused row, or a row past the end, Item is null and the combos below are
    // filled without a field to select.
    auto *Item = L && P.vst->FocusedNode() && int(P.vst->FocusedNode()->Index) < L->Count()
                     ? static_cast<TFieldCondition *>(L->Items(int(P.vst->FocusedNode()->Index)))
                     : nullptr;
    FillFieldCombo(P.cmbBy, QString(), Item ? Item->Field() : nullptr);
    if (P.Formats)
        FillFieldCombo(cmbFormatTo, QStringLiteral("( все )"),
                       Item ? static_cast<TFieldConditionalFormatting *>(Item)->FormatField() : nullptr);
    for (QWidget *W : std::initializer_list<QWidget *>{P.chkActive, P.vst, P.cmbBy, P.cmbOp, P.cmbValue, P.cmbValue2,
                                                       P.lblValueAnd, P.btnVOpen, P.btnReplace, P.btnAdd, P.btnDelete,
                                                       P.btnReset})
        W->setEnabled(Prepared);
    if (P.Formats)
        for (QWidget *W : std::initializer_list<QWidget *>{gbxFormatFont, gbxFormatBk, cmbFormatTo})
            W->setEnabled(Prepared);
}

// Shows only the inputs that the chosen operation reads: two boxes for a range, the value-list
// button for the list operations, and one box otherwise. With no operation chosen (index -1) the
// list button is shown, which is also how the page starts.
void TfrmWrapperTools::UpdateCondValueControls(TCondPage &P)
{
    const int Op = P.cmbOp->currentIndex();
    const bool Two = Op == coBetween || Op == coOutside;
    const bool List = Op < 0 || Op == coIn || Op == coNotIn;
    P.cmbValue->setVisible(!List);
    P.lblValueAnd->setVisible(Two);
    P.cmbValue2->setVisible(Two);
    P.btnVOpen->setVisible(List);
    // The second box needs room, so a visible window narrower than 597 is widened to that. It is
    // not narrowed again when the operation changes back.
    if (Two && FCurrentTW && twTools->isVisible() && twTools->width() < 600 - 3)
        twTools->resize(600 - 3, twTools->height());
}

// Loads the focused condition into the editors below the tree and leaves the list untouched. The
// row stays focused, so CondReplace can write the edited values back to the same item.
void TfrmWrapperTools::CondDblClick(TCondPage &P)
{
    TFieldListItemsList *L = CondList(P);
    if (!L || !P.vst->FocusedNode() || int(P.vst->FocusedNode()->Index) >= L->Count())
        return;
    auto *I = static_cast<TFieldCondition *>(L->Items(int(P.vst->FocusedNode()->Index)));
    FillFieldCombo(P.cmbBy, QString(), I->Field());
    // Selecting a column from code does not send the activated signal that normally drops the
    // cache, so it is dropped by hand.
    P.ValuesListIsValid = false;
    P.cmbOp->setCurrentIndex(int(I->Operation()));
    P.cmbValue->setEditText(I->ValueA());
    P.cmbValue2->setEditText(I->ValueB());
    // P.Strings is the page's working copy of the ticked values. Editing it in the value window
    // does not alter the item until CondReplace stores it.
    P.Strings = I->StrValues().Values();
    if (P.Formats) {
        auto *F = static_cast<TFieldConditionalFormatting *>(I);
        FillFieldCombo(cmbFormatTo, QStringLiteral("( все )"), F->FormatField());
        cmbFormatFontBold->setChecked(F->FontStyle() & FontStyles(fsBold));
        cmbFormatFontItalic->setChecked(F->FontStyle() & FontStyles(fsItalic));
        cmbFormatFontUnderline->setChecked(F->FontStyle() & FontStyles(fsUnderline));
        cmbFormatFontStrikeout->setChecked(F->FontStyle() & FontStyles(fsStrikeOut));
        // The members come first, as SetColorButton only paints what it is given. If they were
        // left out, a later replace would write the previous colours into this format.
        FormatFontColor = F->FontColor();
        FormatBkColor = F->BkColor();
        SetColorButton(btnFormatFontColor, FormatFontColor);
        SetColorButton(btnFormatBkColor, FormatBkColor);
    }
    UpdateCondValueControls(P);
}

// Collects the distinct display texts of the chosen column for the value window and for the
// drop-downs of both value boxes. The result is reused while the valid flag is set and both the
// grid and its change count are the same, because the walk may read every row.
void TfrmWrapperTools::FillCondValues(TCondPage &P)
{
    // The cache belongs to one grid and one state of its data; it keeps texts only.
    const quint64 Stamp = Prepared ? CurrentWrapper->ChangeCount() : 0;
    if (P.ValuesListIsValid && P.ValuesTree == CurrentVST && P.ValuesStamp == Stamp)
        return;
    TWaitCursorGuard Wait;
    P.ValuesList.clear();
    TbuField *F = ComboField(P.cmbBy);
    if (F) {
        std::set<QString> Seen; // case folded
        std::vector<QString> Values;
        const auto Take = [&](PVirtualNode N) {
            if (TbuRecord R = CurrentWrapper->GetNodeRecord(N)) {
                const QString T = F->AsDisplay(R);
                // Texts that differ only in case count as one, and the spelling met first is kept:
                // "Oslo" followed by "OSLO" yields just "Oslo".
                if (Seen.insert(T.toCaseFolded()).second)
                    Values.push_back(T);
            }
        };
        // Formats offer values from visible rows only, while filters walk the whole tree, so that
        // rows which are not visible at the moment can still supply values. The limit applies
        // during the walk: on a large column the list holds the first 1000 distinct texts met,
        // sorted afterwards, not the first 1000 in alphabetical order.
        if (P.Formats) {
            for (PVirtualNode N = CurrentVST->GetFirstVisible(); N && int(Values.size()) < kMaxValues;
                 N = CurrentVST->GetNextVisible(N))
                Take(N);
        } else {
            for (PVirtualNode N = CurrentVST->GetFirst(); N && int(Values.size()) < kMaxValues; N = CurrentVST->GetNext(N))
                Take(N);
        }
        QCollator C;
        C.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(Values.begin(), Values.end(), [&](const QString &A, const QString &B) { return C.compare(A, B) < 0; });
        for (QString &V : Values)
            P.ValuesList << V;
    }
    for (QComboBox *Cb : {P.cmbValue, P.cmbValue2}) {
        // Clearing and refilling an editable combo replaces its text, so what the user has typed
        // is saved first and put back at the end.
        const QString Keep = Cb->currentText();
        Cb->clear();
        Cb->addItems(P.ValuesList);
        Cb->setEditText(Keep);
    }
    // Also set when no column is chosen. The empty result then counts as valid until something
    // drops the cache or the grid changes.
    P.ValuesListIsValid = true;
    P.ValuesTree = CurrentVST;
    P.ValuesStamp = Stamp;
}

// Builds the value window once; EditValueList fills it anew for each use, for both pages. The
// selection actions placed in its menu must already exist at this point.
void TfrmWrapperTools::CreateValuesWindow()
{
    twFilterValues = new QDialog(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    twFilterValues->setObjectName(QStringLiteral("twFilterValues"));
    twFilterValues->setWindowTitle(QStringLiteral("Список значений фильтра"));
    twFilterValues->setMinimumSize(270, 240);
    twFilterValues->resize(270, 240);
    auto *L = new QVBoxLayout(twFilterValues);
    vstFilterValues = new TVirtualStringTree(twFilterValues);
    vstFilterValues->setObjectName(QStringLiteral("vstFilterValues"));
    vstFilterValues->Header().SetOptions(vstFilterValues->Header().Options() & ~hoVisible);
    vstFilterValues->SetMiscOptions(vstFilterValues->MiscOptions() | toCheckSupport);
    vstFilterValues->SetPaintOptions(vstFilterValues->PaintOptions() & ~(toShowRoot | toShowTreeLines | toShowButtons));
    // Rows hold no text of their own and read FFFValuesList by index, so that list has to match
    // the row count whenever the tree paints.
    vstFilterValues->OnGetText = [this](PVirtualNode N, TColumnIndex, TVSTTextType, QString &Text) {
        if (int(N->Index) < FFFValuesList.size())
            Text = FFFValuesList[int(N->Index)];
    };
    L->addWidget(vstFilterValues, 1);
    auto *B = new QHBoxLayout;
    auto *Sel = new QToolButton(twFilterValues);
    Sel->setObjectName(QStringLiteral("bntFVSel"));
    Sel->setText(QStringLiteral("Выделение"));
    Sel->setPopupMode(QToolButton::InstantPopup);
    auto *M = new QMenu(Sel);
    M->addActions({acFSAll, acFSClear, acFSInvert});
    Sel->setMenu(M);
    B->addWidget(Sel);
    B->addStretch();
    auto *Ok = Button("btnFVOk", QStringLiteral("OK"), twFilterValues);
    auto *Cancel = Button("btnFVCancel", QStringLiteral("Отмена"), twFilterValues);
    Ok->setDefault(true);
    connect(Ok, &QPushButton::clicked, twFilterValues, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, twFilterValues, &QDialog::reject);
    B->addWidget(Ok);
    B->addWidget(Cancel);
    L->addLayout(B);
}

// Lets the user tick values and returns the ticked ones in Chosen, which changes only on
// acceptance. The result is rebuilt from Values: with Chosen "oslo" and a list holding "Oslo" and
// "Rome", the first row starts ticked and accepting returns "Oslo" in the list's spelling. A
// chosen text that is not in Values has no row and so is not returned.
void TfrmWrapperTools::EditValueList(const QStringList &Values, QStringList &Chosen, QWidget *Button)
{
    // Must be set before the rows are created, since the text handler reads this copy and not the
    // parameter.
    FFFValuesList = Values;
    QSet<QString> Set;
    for (const QString &S : Chosen)
        Set.insert(S.toCaseFolded());
    vstFilterValues->BeginUpdate();
    // Going through zero discards the old nodes, so no state from the previous use carries over to
    // rows with the same index.
    vstFilterValues->SetRootNodeCount(0);
    vstFilterValues->SetRootNodeCount(quint32(Values.size()));
    for (PVirtualNode N = vstFilterValues->GetFirstChildNoInit(nullptr); N; N = vstFilterValues->GetNextSibling(N)) {
        vstFilterValues->SetSelected(N, false);
        vstFilterValues->SetCheckType(N, ctCheckBox);
        N->CheckState = quint8(Set.contains(Values[int(N->Index)].toCaseFolded()) ? csCheckedNormal : csUncheckedNormal);
    }
    vstFilterValues->EndUpdate();
    bool Ok;
    // When this callback is set it replaces the modal dialog: it gets the prepared tree, may
    // change the ticks, and its result counts as OK or Cancel. The ticks are read the same way in
    // both cases.
    if (OnValueListAnswer) {
        Ok = OnValueListAnswer(vstFilterValues);
    } else {
        twFilterValues->setWindowModality(Qt::ApplicationModal);
        vstFilterValues->setFocus();
        Ok = twFilterValues->exec() == QDialog::Accepted;
    }
    if (Ok) {
        Chosen.clear();
        for (PVirtualNode N = vstFilterValues->GetFirstChildNoInit(nullptr); N; N = vstFilterValues->GetNextSibling(N))
            if (IsChecked(vstFilterValues->CheckState(N)))
                Chosen << Values[int(N->Index)];
    }
    // Returns the focus to the button that opened the window. The caller may pass null, and a
    // button that has been disabled in the meantime is passed over.
    if (Button && Button->isEnabled())
        Button->setFocus();
}

// Creates a condition from the editors and appends it. A list, a column and an operation are
// required; if one is missing it beeps and changes nothing. Empty value boxes are accepted.
void TfrmWrapperTools::CondAdd(TCondPage &P)
{
    TFieldListItemsList *L = CondList(P);
    TbuField *F = ComboField(P.cmbBy);
    if (!L || !F || P.cmbOp->currentIndex() < 0) {
        QApplication::beep();
        return;
    }
    // The list supplies the factory for its own item type, so the formats page gets an item that
    // really is a TFieldConditionalFormatting and the cast inside Fill holds.
    std::unique_ptr<TFieldListItem> New = L->ItemsClass()();
    auto *I = static_cast<TFieldCondition *>(New.get());
    const auto Fill = [&](TFieldCondition *C) {
        C->SetFieldName(F->Name());
        const auto Op = TCompareOperation(P.cmbOp->currentIndex());
        C->SetOperation(Op);
        C->SetValueA(P.cmbValue->currentText());
        C->SetValueB(P.cmbValue2->currentText());
        // The string values are cleared first and then stored for the list operations only, so
        // ticks left from earlier editing do not end up in, say, a range condition.
        C->ClearStrValues();
        if (Op == coIn || Op == coNotIn)
            for (const QString &S : P.Strings)
                C->AddStrValue(S);
        if (P.Formats) {
            auto *Fm = static_cast<TFieldConditionalFormatting *>(C);
            // Entry 0 is "( все )" and stands for no particular column. It is stored as an empty
            // name, which the tree's text handler shows as "( все )" again.
            TbuField *To = cmbFormatTo->currentIndex() > 0 ? ComboField(cmbFormatTo) : nullptr;
            Fm->SetFormatFieldName(To ? To->Name() : QString());
            TFontStyles S = 0;
            if (cmbFormatFontBold->isChecked()) S |= FontStyles(fsBold);
            if (cmbFormatFontItalic->isChecked()) S |= FontStyles(fsItalic);
            if (cmbFormatFontStrikeout->isChecked()) S |= FontStyles(fsStrikeOut);
            if (cmbFormatFontUnderline->isChecked()) S |= FontStyles(fsUnderline);
            Fm->SetFontStyle(S);
            Fm->SetFontColor(FormatFontColor);
            Fm->SetBkColor(FormatBkColor);
        }
    };
    I->SetEnabled(true);
    // The item is filled before it joins the list, so whoever is notified by Add sees a complete
    // condition and not a blank one.
    Fill(I);
    // Taken before Add, this is the index the new item will get at the end: with three conditions
    // present it is 3.
    const int Index = L->Count();
    // The list owns the item once it is added; a failing notice takes it out again.
    try {
        L->Add(std::move(New));
    } catch (...) {
        // The count tells whether Add failed before or after inserting. Only in the second case is
        // there an item at Index to remove, and the exception then goes on to the caller.
        if (Index < L->Count())
            L->Delete(Index);
        throw;
    }
    // Focuses the new row if the tree already has one at that index. If the rows have not been
    // rebuilt yet, nothing matches and the selection stays.
    for (PVirtualNode N = P.vst->GetFirstChildNoInit(nullptr); N; N = P.vst->GetNextSibling(N))
        if (int(N->Index) == Index) {
            P.vst->ClearSelection();
            P.vst->SetFocusedNode(N);
            P.vst->SetSelected(N, true);
        }
}

// Writes the editors into the focused condition in place, so its position and its enabled tick are
// kept, whereas CondAdd always starts enabled. The fields are set by the same rules as there, and
// a change to one method usually belongs in the other too.
void TfrmWrapperTools::CondReplace(TCondPage &P)
{
    TFieldListItemsList *L = CondList(P);
    TbuField *F = ComboField(P.cmbBy);
    PVirtualNode N = P.vst->FocusedNode();
    if (!L || !F || !N || int(N->Index) >= L->Count() || P.cmbOp->currentIndex() < 0) {
        QApplication::beep();
        return;
    }
    auto *I = static_cast<TFieldCondition *>(L->Items(int(N->Index)));
    // Brackets the setters as one update of the item. The matching EndUpdate has to run on both
    // paths, hence the call in the handler before the exception is passed on; fields set up to
    // then keep their new values.
    I->BeginUpdate();
    try {
        I->SetFieldName(F->Name());
        const auto Op = TCompareOperation(P.cmbOp->currentIndex());
        I->SetOperation(Op);
        I->SetValueA(P.cmbValue->currentText());
        I->SetValueB(P.cmbValue2->currentText());
        I->ClearStrValues();
        if (Op == coIn || Op == coNotIn)
            for (const QString &S : P.Strings)
                I->AddStrValue(S);
        if (P.Formats) {
            auto *Fm = static_cast<TFieldConditionalFormatting *>(I);
            TbuField *To = cmbFormatTo->currentIndex() > 0 ? ComboField(cmbFormatTo) : nullptr;
            Fm->SetFormatFieldName(To ? To->Name() : QString());
            TFontStyles S = 0;
            if (cmbFormatFontBold->isChecked()) S |= FontStyles(fsBold);
            if (cmbFormatFontItalic->isChecked()) S |= FontStyles(fsItalic);
            if (cmbFormatFontStrikeout->isChecked()) S |= FontStyles(fsStrikeOut);
            if (cmbFormatFontUnderline->isChecked()) S |= FontStyles(fsUnderline);
            Fm->SetFontStyle(S);
            Fm->SetFontColor(FormatFontColor);
            Fm->SetBkColor(FormatBkColor);
        }
    } catch (...) {
        I->EndUpdate();
        throw;
    }
    I->EndUpdate();
    P.vst->InvalidateNode(N);
}

void TfrmWrapperTools::CondDelete(TCondPage &P)
{
    TFieldListItemsList *L = CondList(P);
    PVirtualNode N = P.vst->FocusedNode();
    if (!L || !N || int(N->Index) >= L->Count()) {
        QApplication::beep();
        return;
    }
    const int Index = int(N->Index);
    // Deleting the last row would leave the remembered focus past the end, so the focus first
    // moves up one. Of three rows, deleting index 2 focuses index 1, which is still there
    // afterwards. Deleting a middle row needs no move, since the next item slides into its index,
    // and a single row has no neighbour to take the focus.
    if (Index == int(P.vst->RootNodeCount()) - 1 && Index > 0) {
        PVirtualNode Prev = P.vst->GetPreviousSibling(N);
        P.vst->ClearSelection();
        P.vst->SetFocusedNode(Prev);
        P.vst->SetSelected(Prev, true);
    }
    L->Delete(Index);
}

void TfrmWrapperTools::CondReset(TCondPage &P)
{
    TFieldListItemsList *L = CondList(P);
    // The question is asked only when there is a list, and declining it leaves the list as it is.
    // The focus returns to the button either way.
    if (L && ConfirmDeleteName(this, P.Formats ? QStringLiteral("все форматы") : QStringLiteral("все фильтры")))
        L->Clear();
    if (P.btnReset->isEnabled())
        P.btnReset->setFocus();
}
