#include "ui/tree_grid_helpers.h"

#include "base/global_config.h"
#include "treegrid/virtual_string_tree.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QToolTip>

namespace {

int ScreenPPI()
{
    const QScreen *S = QGuiApplication::primaryScreen();
    return S ? qRound(S->logicalDotsPerInch()) : 96;
}

int MulDiv(int A, int B, int C)
{
    return C ? int((qint64(A) * B + (C > 0 ? C / 2 : -C / 2)) / C) : -1;
}

int Scale(int Value)
{
    return MulDiv(Value, ScreenPPI(), 96);
}

int WorkAreaWidth()
{
    const QScreen *S = QGuiApplication::primaryScreen();
    return S ? S->availableGeometry().width() : 1024;
}

} // namespace

void FocusTreeNode(TVirtualStringTree *Tree, PVirtualNode Node)
{
    if (!Tree || !Node)
        return;
    if (Tree->SelectionOptions() & toMultiSelect)
        Tree->ClearSelectionAndNotify();
    Tree->ScrollIntoView(Node, true, false);
    Tree->SetSelected(Node, true);
    Tree->SetFocusedNode(Node);
    Tree->InvalidateNode(Node);
}

void AdjustTreeRowHeight(TVirtualStringTree *Tree)
{
    if (!Tree)
        return;
    int H = QFontMetrics(Tree->font()).height() + Scale(4) + 1;
    H = std::max(H, Scale(16) + 2);
    Tree->SetDefaultNodeHeight(H);
    Tree->SetIndent(H);
    Tree->Header().SetHeight(H + Scale(2));
    Tree->SetCheckImageKind(Scale(1) < 2 ? ckXP : ckSystemDefault);
}

void SetTreeDefaultFont(TVirtualStringTree *Tree)
{
    if (!Tree)
        return;
    Tree->setFont(QApplication::font());
    Tree->Header().SetFont(Tree->font());
    AdjustTreeRowHeight(Tree);
}

void ClearTreeView(TVirtualStringTree *Tree)
{
    QToolTip::hideText();
    if (Tree)
        Tree->Clear();
}

void LoadTreeColumns(const QString &Section, const QString &Prefix, TVirtualStringTree *Tree, bool LoadSort)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!Tree || !Cfg || Section.isEmpty() || Prefix.isEmpty())
        return;
    TVirtualTreeColumns &Cols = Tree->Header().Columns();
    const int SavedPPI = Cfg->ReadInteger(Section, Prefix + QStringLiteral(".ppi"), ScreenPPI());
    const QStringList Order = Cfg->ReadString(Section, Prefix + QStringLiteral(".order"), QString())
                                  .split(u',', Qt::SkipEmptyParts);
    const int Count = Cfg->ReadInteger(Section, Prefix + QStringLiteral(".count"), 0);
    const int Limit = MulDiv(WorkAreaWidth(), 2, 3);
    int Token = 0;
    for (int i = 0; i < Count && i < Cols.Count(); ++i) {
        const int W = Cfg->ReadInteger(Section, QStringLiteral("%1.%2").arg(Prefix).arg(i), -1);
        if (W >= 0 && W < Limit)
            Cols[i].SetWidth(MulDiv(W, ScreenPPI(), SavedPPI));
        int C = -1;
        if (Token < Order.size()) {
            bool Ok = false;
            C = Order[Token++].trimmed().toInt(&Ok);
            if (!Ok)
                C = -1;
        }
        if (Cols.IsValidColumn(C))
            Cols[C].SetPosition(i);
    }
    if (!Cols.IsValidColumn(Tree->FocusedColumn()))
        Tree->SetFocusedColumn(Tree->Header().MainColumn());
    if (LoadSort) {
        const int C = Cfg->ReadInteger(Section, Prefix + QStringLiteral(".sort_column"), -1);
        if (Cols.IsValidColumn(C)) {
            Tree->Header().SetSortColumn(C);
            const int D = Cfg->ReadInteger(Section, Prefix + QStringLiteral(".sort_direction"), -1);
            if (D >= 0)
                Tree->Header().SetSortDirection(D ? sdDescending : sdAscending);
        }
    }
}

void SaveTreeColumns(const QString &Section, const QString &Prefix, TVirtualStringTree *Tree, bool ClearSection,
                     bool SaveSort)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!Tree || !Cfg || Section.isEmpty() || Prefix.isEmpty())
        return;
    if (ClearSection)
        Cfg->ClearSection(Section);
    TVirtualTreeColumns &Cols = Tree->Header().Columns();
    Cfg->WriteInteger(Section, Prefix + QStringLiteral(".count"), Cols.Count());
    Cfg->WriteInteger(Section, Prefix + QStringLiteral(".ppi"), ScreenPPI());
    QStringList Order;
    for (int i = 0; i < Cols.Count(); ++i) {
        Cfg->WriteInteger(Section, QStringLiteral("%1.%2").arg(Prefix).arg(i), Cols[i].Width());
        Order << QString::number(Cols.ColumnFromPosition(i));
    }
    Cfg->WriteString(Section, Prefix + QStringLiteral(".order"), Order.join(u','));
    if (SaveSort) {
        Cfg->WriteInteger(Section, Prefix + QStringLiteral(".sort_column"), Tree->Header().SortColumn());
        Cfg->WriteInteger(Section, Prefix + QStringLiteral(".sort_direction"), int(Tree->Header().SortDirection()));
    }
}
