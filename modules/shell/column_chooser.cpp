/*
 * Shows the fields of a container as a flat list of tick boxes and keeps the chosen fields in
 * FList. Nodes are built on the first show; FNodeFields runs parallel to the top-level nodes, so
 * an index is valid in both. A preset made before that waits in FList and is ticked once the nodes
 * exist. A tick change just marks FList stale, and the next read rebuilds it from the nodes.
 */
#include "shell/column_chooser.h"

#include "containers/captions.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>

TfrmProxyColumns::TfrmProxyColumns(QWidget *AOwner, TbuDataContainer *AContainer, bool ShowAllFields)
    : TswDataForm(AOwner), FContainer(AContainer), FShowAllFields(ShowAllFields)
{
    setObjectName(QStringLiteral("frmProxyColumns"));
    setWindowTitle(QStringLiteral("Столбцы"));
    setWindowFlags(Qt::Tool);
    SetBorderStyleRaw(bsSizeToolWin);
    // Enter and Escape are this window's own.
    SetCloseByEscape(false);
    vstColumns = new QTreeWidget(this);
    vstColumns->setObjectName(QStringLiteral("vstColumns"));
    vstColumns->setHeaderHidden(true);
    vstColumns->setRootIsDecorated(false);
    vstColumns->setColumnCount(1);
    vstColumns->setUniformRowHeights(true);
    vstColumns->installEventFilter(this);
    setCentralWidget(vstColumns);
    resize(221, 293);
    // Fires for item changes made by code too, so filling the list also raises the flag;
    // SetVisibleFieldList lowers it again at its end.
    connect(vstColumns, &QTreeWidget::itemChanged, this, [this] { FNeedRebuildList = true; });
    connect(vstColumns, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem *Item) {
        Item->setCheckState(0, Item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
}

void TfrmProxyColumns::showEvent(QShowEvent *Event)
{
    if (!FLoaded)
        BuildNodes();
    TswDataForm::showEvent(Event);
}

void TfrmProxyColumns::BuildNodes()
{
    vstColumns->clear();
    FNodeFields.clear();
    TbuFieldList *fields = FContainer ? FContainer->Fields() : nullptr;
    for (int i = 0; fields && i < fields->Count(); ++i) {
        TbuField *f = fields->Items(i);
        if (f->IsIgnored() || (!FShowAllFields && f->HasOption(ffuNotVisible)))
            continue;
        auto *item = new QTreeWidgetItem(vstColumns);
        item->setText(0, ResolveFieldCaption(f, vkGrid, true));
        item->setToolTip(0, ResolveFieldHint(f, vkGrid, false));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        // Appended just for fields that got a node: skipped ones must leave no gap, or ticks would
        // land on the wrong field.
        FNodeFields << f;
    }
    FLoaded = true;
    // Passes FList to itself: the assignment is skipped, but the ticks are set and the stale mark
    // left by the filling is cleared.
    SetVisibleFieldList(FList);
}

void TfrmProxyColumns::ApplyTicks()
{
    const QSignalBlocker block(vstColumns);
    for (int i = 0; i < vstColumns->topLevelItemCount(); ++i)
        vstColumns->topLevelItem(i)->setCheckState(0, FList.contains(FNodeFields[i]) ? Qt::Checked : Qt::Unchecked);
}

void TfrmProxyColumns::SetVisibleFieldList(const QList<TbuField *> &Value)
{
    if (&Value != &FList)
        FList = Value;
    if (FLoaded)
        ApplyTicks();
    FNeedRebuildList = false;
}

const QList<TbuField *> &TfrmProxyColumns::VisibleFieldList()
{
    // Without a tick change the preset comes back as given, in the caller's order and with fields
    // that have no node; a rebuild drops those fields and takes node order.
    if (FNeedRebuildList) {
        FList.clear();
        for (int i = 0; i < vstColumns->topLevelItemCount(); ++i)
            if (vstColumns->topLevelItem(i)->checkState(0) == Qt::Checked)
                FList << FNodeFields[i];
        FNeedRebuildList = false;
    }
    return FList;
}

bool TfrmProxyColumns::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if ((enter || key->key() == Qt::Key_Escape) && key->modifiers() == Qt::NoModifier) {
            // Marks the result as chosen by key, so that closeEvent does not put mrOk in its
            // place.
            FHandleMR = true;
            if (IsModal())
                SetModalResult(enter ? mrOk : mrCancel);
            else
                close();
            return true;
        }
    }
    return TswDataForm::eventFilter(Watched, Event);
}

void TfrmProxyColumns::closeEvent(QCloseEvent *Event)
{
    // The close box keeps the ticks.
    if (IsModal() && !FHandleMR && ModalResult() == mrNone)
        SetModalResultRaw(mrOk);
    TswDataForm::closeEvent(Event);
}
