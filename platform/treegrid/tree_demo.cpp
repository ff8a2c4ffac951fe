/*
 * Builds a ready-to-show tree of grouped client rows from constant tables. The nodes hold only
 * indexes into those tables, and the handlers for text, sort keys, colours and fonts look the rest
 * up when the tree asks. Options, columns and handlers are set first, then the nodes are added,
 * checked, sorted and expanded within one update, and the focus is set last. The handlers keep a
 * plain pointer to the tree that stores them.
 */
#include "tree_demo.h"

#include "virtual_string_tree.h"

#include <QLocale>
#include <QPainter>

namespace {

struct DemoRow
{
    const char *Group;
    const char *Client;
    const char *Contract;
    int Balance;
};

// Texts are UTF-8 and go through QString::fromUtf8 before display. Each Group must match an entry
// of Groups exactly, because the fill loop below stops only at a match.
const DemoRow Rows[] = {
    {"Юридические лица", "ООО «Ромашка»", "Д-1042", 15200},
    {"Юридические лица", "АО «Связьинвест»", "Д-0087", -3400},
    {"Юридические лица", "ИП Кузнецов А. В.", "Д-2210", 0},
    {"Физические лица", "Иванов Пётр", "Ф-55012", 450},
    {"Физические лица", "Алексеева Мария", "Ф-55230", -120},
    {"Физические лица", "Смирнов Олег", "Ф-56001", 1980},
    {"Физические лица", "Борисова Анна", "Ф-56117", 75},
    {"Бюджетные", "Школа № 12", "Б-0301", 0},
    {"Бюджетные", "Поликлиника № 3", "Б-0412", 8800},
};

// Group decides how Row is read: with -1 it is an index in Groups, otherwise in Rows. Handlers
// must test Group before using Row.
struct DemoData
{
    int Group; // index of the group row, -1 for a group node
    int Row;   // index in Rows, or of the group
};

// The order here is also the sort order of the group rows. The count has to agree with the 3 used
// for GroupNodes and its loop.
const char *Groups[] = {"Юридические лица", "Физические лица", "Бюджетные"};

} // namespace

// With a Parent, Qt deletes the tree together with it; without one the caller owns the result.
TVirtualStringTree *CreateTreeGridDemo(QWidget *Parent)
{
    auto *T = new TVirtualStringTree(Parent);
    T->setObjectName(QStringLiteral("TreeGridDemo"));
    T->SetNodeDataSize(sizeof(DemoData));
    T->SetMiscOptions(T->MiscOptions() | toCheckSupport | toGridExtensions);
    T->SetPaintOptions(T->PaintOptions() | toShowHorzGridLines | toShowVertGridLines | toFullVertGridLines);
    // Unlike the option sets around it, this one replaces the defaults instead of adding to them.
    T->SetSelectionOptions(toFullRowSelect | toMultiSelect | toExtendedFocus);
    T->SetAutoOptions(T->AutoOptions() | toAutoSort);
    T->Header().SetOptions(T->Header().Options() | hoShowSortGlyphs | hoVisible | hoAutoResize);
    struct ColumnDef
    {
        const char *Text;
        int Width;
        Qt::Alignment Align;
    };
    const ColumnDef Cols[] = {{"Клиент", 230, Qt::AlignLeft}, {"Договор", 90, Qt::AlignLeft},
                              {"Баланс", 90, Qt::AlignRight}};
    for (const ColumnDef &C : Cols) {
        // Columns are held by pointer inside the list, so this reference stays good when more
        // columns are added.
        TVirtualTreeColumn &Col = T->Header().Columns().Add();
        Col.SetText(QString::fromUtf8(C.Text));
        Col.SetWidth(C.Width);
        Col.Alignment = C.Align;
    }
    T->Header().SetAutoSizeIndex(0);

    T->OnGetText = [T](PVirtualNode N, TColumnIndex Column, TVSTTextType Type, QString &Text) {
        const auto *D = T->GetNodeData<DemoData>(N);
        if (Type != ttNormal)
            return;
        // Group rows have a caption in column 0 only, with the number of children: the first
        // group, with three rows, ends in "(3)".
        if (D->Group < 0) {
            if (Column == 0)
                Text = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(Groups[D->Row])).arg(T->ChildCount(N));
            return;
        }
        const DemoRow &R = Rows[D->Row];
        switch (Column) {
        case 0: Text = QString::fromUtf8(R.Client); break;
        case 1: Text = QString::fromUtf8(R.Contract); break;
        case 2: Text = QLocale(QLocale::Russian).toString(R.Balance); break;
        default: break;
        }
    };
    // Groups sort by their table index whatever the column, so descending order just reverses
    // them. Balances are compared as numbers: as texts, 450 would come after 15200.
    T->OnGetSortKey = [T](PVirtualNode N, TColumnIndex Column, TVTSortKey &Key) {
        const auto *D = T->GetNodeData<DemoData>(N);
        if (D->Group < 0) {
            Key.Number = D->Row;
            return;
        }
        if (Column == 2)
            Key.Number = Rows[D->Row].Balance;
        else
            Key.SetText(T->Text(N, Column));
    };
    // Bands: every other data row of a group; group rows in their own colour.
    T->OnBeforeItemErase = [T](QPainter &, PVirtualNode N, QRect, QColor &Color, TItemEraseAction &Action) {
        const auto *D = T->GetNodeData<DemoData>(N);
        if (D->Group < 0)
            Color = QColor(0xff, 0xf4, 0xd6);
        else if (N->Index % 2)
            Color = QColor(0xee, 0xf3, 0xfb);
        // Set for each row, so rows with an even index are filled with the colour that was passed
        // in.
        Action = eaColor;
    };
    T->OnPaintText = [T](QPainter &P, PVirtualNode N, TColumnIndex Column, TVSTTextType) {
        const auto *D = T->GetNodeData<DemoData>(N);
        if (D->Group < 0) {
            QFont F = P.font();
            F.setBold(true);
            P.setFont(F);
        } else if (Column == 2 && Rows[D->Row].Balance < 0 && !T->Selected(N)) {
            P.setPen(QColor(0xc0, 0x00, 0x00));
        }
    };
    T->OnHeaderClick = [T](const TVTHeaderHitInfo &Hit) {
        // Without this return a click outside the columns would clear the sort column, or flip the
        // direction if nothing was sorted.
        if (Hit.Column == NoColumn)
            return;
        TVTHeader &H = T->Header();
        if (H.SortColumn() == Hit.Column)
            H.SetSortDirection(H.SortDirection() == sdAscending ? sdDescending : sdAscending);
        else
            H.SetSortColumn(Hit.Column);
    };

    T->BeginUpdate();
    // Kept by group number, so the groups can still be addressed after sorting.
    PVirtualNode GroupNodes[3];
    for (int g = 0; g < 3; ++g) {
        GroupNodes[g] = T->AddChild(nullptr);
        *T->GetNodeData<DemoData>(GroupNodes[g]) = {-1, g};
        T->SetCheckType(GroupNodes[g], ctTriStateCheckBox);
    }
    for (int r = 0; r < int(std::size(Rows)); ++r) {
        int g = 0;
        // For the third group's rows the loop passes 0 and 1 and stops at 2.
        while (qstrcmp(Groups[g], Rows[r].Group) != 0)
            ++g;
        PVirtualNode N = T->AddChild(GroupNodes[g]);
        *T->GetNodeData<DemoData>(N) = {g, r};
        T->SetCheckType(N, ctCheckBox);
    }
    // Must follow the adding of columns, since an index that isn't valid yet would be turned into
    // NoColumn.
    T->Header().SetSortColumn(0);
    T->Header().SetSortDirection(sdAscending);
    // One of four rows is checked in the second group and both rows in the third, giving the
    // tri-state boxes a partial and a full case.
    T->SetCheckState(T->GetFirstChild(GroupNodes[1]), csCheckedNormal);
    for (PVirtualNode N = T->GetFirstChild(GroupNodes[2]); N; N = T->GetNextSibling(N))
        T->SetCheckState(N, csCheckedNormal);
    T->FullExpand();
    T->EndUpdate();
    // Relies on the first group having at least two rows; with fewer there would be no sibling to
    // focus.
    PVirtualNode Focus = T->GetNextSibling(T->GetFirstChild(GroupNodes[0]));
    T->SetFocusedColumn(0);
    T->SetFocusedNode(Focus);
    T->SetSelected(Focus, true);
    T->resize(480, 300);
    return T;
}
