#pragma once
// The column chooser "Столбцы": the fields of a container with tick boxes; the caller presets
// the fields shown now and, on OK, reads back the ticked ones in field order. Enter keeps the
// ticks (OK), Escape drops them (Cancel), the close box keeps them (OK). The window keeps its
// placement under its own name.

#include "ui/data_form.h"

#include <QList>

class QTreeWidget;
class TbuDataContainer;
class TbuField;

class TfrmProxyColumns : public TswDataForm
{
    Q_OBJECT
public:
    TfrmProxyColumns(QWidget *AOwner, TbuDataContainer *AContainer, bool ShowAllFields);

    // Write: the fields to tick. Read: the ticked fields, in field order once a tick changed.
    const QList<TbuField *> &VisibleFieldList();
    void SetVisibleFieldList(const QList<TbuField *> &Value);

    // The field a node of vstColumns stands for (nil out of range).
    TbuField *NodeField(int Index) const { return Index >= 0 && Index < FNodeFields.size() ? FNodeFields[Index] : nullptr; }

    QTreeWidget *vstColumns = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildNodes();
    void ApplyTicks();

    TbuDataContainer *FContainer;
    bool FShowAllFields;
    QList<TbuField *> FList;
    QList<TbuField *> FNodeFields; // the field of each node, in node order
    bool FNeedRebuildList = false;
    bool FHandleMR = false;
    bool FLoaded = false;
};
