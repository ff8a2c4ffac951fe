/*
 * Shows one record of a grid as a vertical list with a row per field: caption, type code and
 * value. The fields are chosen at the first show, after the caller has set Wrapper and Options,
 * and row index i stands for FFields[i] from then on. Values are not stored but read from the
 * wrapper's current record when the tree asks for them. Moving to another record therefore means
 * moving the wrapper and then rebuilding the rows, so that their heights fit the new values.
 */
#include "ui/record_viewer.h"

#include "base/xml_document.h"
#include "containers/captions.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/colors.h"
#include "ui/image_list.h"
#include "ui/tree_grid_helpers.h"
#include "ui/vst_wrapper.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QStyle>
#include <QToolBar>

QString FieldTypeCode(TbuField *AField)
{
    if (!AField)
        return QStringLiteral("?");
    // Goes by the declared type. The two string types carry their size, so a string field of size
    // 40 gives "A40" and a wide one "W40"; types not listed give "?".
    switch (AField->DeclaredDataType()) {
    case ftuString: return QStringLiteral("A%1").arg(AField->MaxSize());
    case ftuCurrency: return QStringLiteral("$");
    case ftuInteger: return QStringLiteral("I");
    case ftuDate: return QStringLiteral("D");
    case ftuTime: return QStringLiteral("T");
    case ftuFloat: return QStringLiteral("N");
    case ftuBoolean: return QStringLiteral("L");
    case ftuDateTime: return QStringLiteral("DT");
    case ftuObject: return QStringLiteral("O");
    case ftuChar: return QStringLiteral("C");
    case ftuWideString: return QStringLiteral("W%1").arg(AField->MaxSize());
    case ftuInt64: return QStringLiteral("I8");
    default: return QStringLiteral("?");
    }
}

TfrmViewRecordW::TfrmViewRecordW(QWidget *AOwner) : TswDataForm(AOwner)
{
    setObjectName(QStringLiteral("frmViewRecordW"));
    setWindowTitle(QStringLiteral("Значение записи"));
    resize(499, 339);
    setMinimumSize(320, 240);
    // eventFilter closes the form on Escape instead.
    SetCloseByEscape(false);

    TBXToolbar1 = new QToolBar(this);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    TBXToolbar1->setMovable(false);
    TBXToolbar1->setFloatable(false);
    TBXToolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, TBXToolbar1);
    tbxPrev = TBXToolbar1->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QString());
    tbxPrev->setObjectName(QStringLiteral("tbxPrev"));
    tbxPrev->setToolTip(QStringLiteral("Предыдущая запись (Ctrl-Left)"));
    tbxNext = TBXToolbar1->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QString());
    tbxNext->setObjectName(QStringLiteral("tbxNext"));
    tbxNext->setToolTip(QStringLiteral("Следующая запись (Ctrl-Right)"));
    TBXToolbar1->addSeparator();
    tbxClose = TBXToolbar1->addAction(QStringLiteral("Закрыть"));
    tbxClose->setObjectName(QStringLiteral("tbxClose"));
    tbxClose->setToolTip(QStringLiteral("Закрыть окно"));
    connect(tbxPrev, &QAction::triggered, this, [this] { btPrevClick(); });
    connect(tbxNext, &QAction::triggered, this, [this] { btNextClick(); });
    connect(tbxClose, &QAction::triggered, this, [this] { close(); });

    vstRecord = new TVirtualStringTree(this);
    vstRecord->setObjectName(QStringLiteral("vstRecord"));
    vstRecord->setFrameShape(QFrame::NoFrame);
    setCentralWidget(vstRecord);
    vstRecord->SetMiscOptions(toGridExtensions | toToggleOnDblClick | toVariableNodeHeight | toEditOnClick |
                              toInitOnSave | toFullRepaintOnResize | toWheelPanning);
    vstRecord->SetPaintOptions(toShowButtons | toShowDropmark | toShowTreeLines | toThemeAware | toUseBlendedImages |
                               toShowHorzGridLines | toShowVertGridLines);
    vstRecord->SetSelectionOptions(toExtendedFocus | toMiddleClickSelect | toRightClickSelect);
    TVTHeader &H = vstRecord->Header();
    H.SetOptions(H.Options() | hoVisible | hoAutoResize | hoColumnResize);
    auto AddCol = [&](const QString &Text, int Width, bool Face) {
        TVirtualTreeColumn &C = H.Columns().Add();
        C.Text = Text;
        C.SetWidth(Width);
        if (Face) {
            C.Color = ColorToQColor(clBtnFace);
            // With coParentColor set, the column would paint in the tree's colour and not in the
            // one given above.
            C.SetOptions(C.Options() & ~TVTColumnOptions(coParentColor));
        }
        return &C;
    };
    // The order of the columns is fixed: the text, measuring, auto-size and type switch code
    // address them as 0, 1 and 2.
    AddCol(QStringLiteral("Столбец"), 176, true);
    AddCol(QStringLiteral("Тип"), 50, true)->SetVisible(false);
    AddCol(QStringLiteral("Значение "), 321, false);
    H.SetAutoSizeIndex(2);
    vstRecord->OnGetText = [this](PVirtualNode N, TColumnIndex C, TVSTTextType T, QString &S) {
        vstRecordGetText(N, C, T, S);
    };
    vstRecord->OnKeyDown = [this](int &Key, Qt::KeyboardModifiers S) { vstRecordKeyDown(Key, S); };
    vstRecord->OnMeasureItem = [this](PVirtualNode N, int &H) { vstRecordMeasureItem(N, H); };
    // The form sees the keys first.
    vstRecord->installEventFilter(this);
    // The form watches itself as well, so the shortcuts also work for key presses that reach the
    // form and not the tree.
    installEventFilter(this);
    swDataFormCreate();
}

TfrmViewRecordW::~TfrmViewRecordW()
{
    // The tree is a child and outlives this destructor body. Without the filter, its last events
    // no longer come to a form that is partly destroyed.
    if (vstRecord)
        vstRecord->removeEventFilter(this);
}

void TfrmViewRecordW::swDataFormCreate()
{
    SetLoadSaveOptions(LoadSaveOptions() & ~TswFormLoadSaveOptions(lsoToolbars));
    // The state is stored per owner: under an owner named frameViewRecordSetW the name is
    // frameViewRecordSetW\RecordView. An owner without a name leaves the form's default.
    if (QWidget *O = parentWidget(); O && !O->objectName().isEmpty())
        SetRegName(O->objectName() + QStringLiteral("\\RecordView"));
}

void TfrmViewRecordW::showEvent(QShowEvent *Event)
{
    // The constructor is too early for this, as callers set Wrapper and Options on the finished
    // object. The flag keeps a later show from choosing the fields again.
    if (!FFieldsChosen)
        swDataFormShow();
    TswDataForm::showEvent(Event);
}

void TfrmViewRecordW::swDataFormShow()
{
    FFieldsChosen = true;
    SetTreeDefaultFont(vstRecord);
    if (Options.testFlag(vroShowTypes))
        vstRecord->Header().Columns()[1].SetVisible(true);
    FFields.clear();
    if (Wrapper && Wrapper->Records()) {
        TbuFieldList *L = Wrapper->Records()->Fields();
        for (int i = 0; i < L->Count(); ++i) {
            TbuField *F = L->At(i);
            bool Show = true;
            // A view:record element in the field's XML node overrides the not-visible option in
            // both directions: visible "1" shows a hidden field, and another value hides a visible
            // one. With vroShowAllFields neither is looked at.
            if (!Options.testFlag(vroShowAllFields)) {
                Show = !F->HasOption(ffuNotVisible);
                if (TbuXMLNode *N = F->DOMNode())
                    if (TbuXMLNode *V = N->FindElement("view:record", false))
                        Show = V->AttrByName("visible", "0") == "1";
            }
            // Comes after the other rules so that it can bring back a primary key they have left
            // out.
            if (!Show && Options.testFlag(vroShowPrimaryId) && F->HasOption(ffuPrimaryKey))
                Show = true;
            if (Show)
                FFields.push_back(F);
        }
    }
    UpdateNavigation();
    FillFieldRows();
}

void TfrmViewRecordW::UpdateNavigation()
{
    // The buttons depend on there being records at all, not on the position, so they stay enabled
    // at the first and last record.
    const bool Rows = Wrapper && Wrapper->Records() && Wrapper->Records()->RecordCount() > 0;
    tbxPrev->setEnabled(Rows);
    tbxNext->setEnabled(Rows);
    if (OnGetCaption)
        OnGetCaption(this);
}

void TfrmViewRecordW::FillFieldRows()
{
    vstRecord->BeginUpdate();
    vstRecord->Clear();
    vstRecord->SetRootNodeCount(quint32(FFields.size()));
    for (PVirtualNode N = vstRecord->GetFirstNoInit(); N; N = vstRecord->GetNextSibling(N)) {
        // Each node is made multi-line and its height is dropped, so that vstRecordMeasureItem
        // measures it against the current record's value.
        vstRecord->SetMultiLine(N, true);
        vstRecord->InvalidateNodeHeight(N);
    }
    vstRecord->EndUpdate();
    vstRecord->Invalidate();
}

TbuField *TfrmViewRecordW::RowField(PVirtualNode Node) const
{
    // Only top-level nodes stand for fields. A null node, a child or an index past the list gives
    // null, which the callers test or pass on to ValueText.
    if (!Node || vstRecord->NodeParent(Node))
        return nullptr;
    const quint32 I = Node->Index;
    return I < FFields.size() ? FFields[I] : nullptr;
}

QString TfrmViewRecordW::ValueText(TbuField *F) const
{
    TbuRecord R = Wrapper ? Wrapper->CurrentRecord() : nullptr;
    // Without a field, a wrapper or a current record the value is empty, so the callers need no
    // test of their own.
    return F && R ? F->GetDisplayText(R, QString()) : QString();
}

void TfrmViewRecordW::vstRecordGetText(PVirtualNode Node, TColumnIndex Column, TVSTTextType, QString &CellText)
{
    TbuField *F = RowField(Node);
    if (!F)
        return;
    switch (Column) {
    case 0: CellText = Options.testFlag(vroShowNames) ? F->Name() : ResolveFieldCaption(F, vkNone, true); break;
    case 1: CellText = FieldTypeCode(F); break;
    case 2: CellText = ValueText(F); break;
    default: break;
    }
}

void TfrmViewRecordW::vstRecordMeasureItem(PVirtualNode Node, int &NodeHeight)
{
    // Eight pixels of the column are kept free of text: at 321 wide, 313 remain for wrapping. The
    // floor of 20 keeps the width usable in a very narrow column.
    const int W = std::max(vstRecord->Header().Columns()[2].Width() - 8, 20);
    const QRect R = vstRecord->fontMetrics().boundingRect(QRect(0, 0, W, 100000), Qt::TextWordWrap,
                                                          ValueText(RowField(Node)));
    // Text 48 pixels high gives a row of 53; short values fall back to the tree's default height.
    NodeHeight = std::max(vstRecord->DefaultNodeHeight(), R.height() + 5);
}

void TfrmViewRecordW::vstRecordKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    // Copies the whole value of the focused row, whichever column has the focus. Without a current
    // record the clipboard keeps its content.
    if (Key == Qt::Key_C && (Shift & Qt::ControlModifier)) {
        TbuField *F = RowField(vstRecord->FocusedNode());
        if (F && Wrapper && Wrapper->CurrentRecord())
            QApplication::clipboard()->setText(ValueText(F));
    }
}

bool TfrmViewRecordW::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() != QEvent::KeyPress || (Watched != vstRecord && Watched != this))
        return TswDataForm::eventFilter(Watched, Event);
    auto *K = static_cast<QKeyEvent *>(Event);
    // Arrows on the numeric keypad carry KeypadModifier, which would make the exact comparison
    // with Ctrl fail.
    const Qt::KeyboardModifiers M = K->modifiers() & ~Qt::KeypadModifier;
    if (M == Qt::ControlModifier && (K->key() == Qt::Key_Right || K->key() == Qt::Key_Left)) {
        if (K->key() == Qt::Key_Right && tbxNext->isEnabled())
            btNextClick();
        else if (K->key() == Qt::Key_Left && tbxPrev->isEnabled())
            btPrevClick();
        // The key is consumed even when the buttons are disabled, so Ctrl with an arrow never
        // reaches the tree.
        return true;
    }
    if (K->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return TswDataForm::eventFilter(Watched, Event);
}

void TfrmViewRecordW::btPrevClick()
{
    if (Wrapper && Wrapper->Records() && Wrapper->Records()->RecordCount() > 0)
        Wrapper->SelectNextRecord(false);
    // Rebuilt even though the fields stay the same, because the row heights depend on the values
    // of the record moved to.
    FillFieldRows();
    UpdateNavigation();
}

void TfrmViewRecordW::btNextClick()
{
    if (Wrapper && Wrapper->Records() && Wrapper->Records()->RecordCount() > 0)
        Wrapper->SelectNextRecord(true);
    FillFieldRows();
    // Comes after the move, so OnGetCaption can build its caption from the new current record.
    UpdateNavigation();
}
