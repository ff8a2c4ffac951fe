#pragma once
// The property grid: the fields of one record of a container as rows of a two-column grid
// (caption, value). The metadata's form view of a field hides its row, makes it read-only or
// gives it another caption. Values are edited in place as text; Boolean values are toggled.
// The host sets the container and the record and drives the frame with the messages below.
// A deferred start of an edit carries the row as a persistent index, never a row pointer: a
// refresh in between cannot leave it pointing at a freed row.

#include "containers/data_container.h"

#include <QIcon>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <vector>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TframeTVRecordEdit;

enum : int { WM_TVRE_REFRESH = 1792, WM_TVRE_ACTIVATE = 1793, WM_TVRE_END_EDIT = 1794, WM_TVRE_REPAINT = 1797,
             WM_TVRE_EDIT_ROW = 1802 };

// The in-place editor of one cell.
class TPropertyEditLink
{
public:
    explicit TPropertyEditLink(TframeTVRecordEdit *AFrame);
    ~TPropertyEditLink();
    bool PrepareEdit(QTreeWidgetItem *ANode, int AColumn);
    bool BeginEdit();
    // Writes the text into the field; a text the field cannot take raises and the record keeps
    // its value.
    bool EndEdit();
    bool CancelEdit();
    QRect GetBounds() const;
    void SetBounds(const QRect &R);
    QLineEdit *Edit() const { return FEdit; }
    QTreeWidgetItem *Node() const { return FNode; }

private:
    TframeTVRecordEdit *FFrame;
    QLineEdit *FEdit = nullptr;
    QTreeWidgetItem *FNode = nullptr;
    int FColumn = -1;
};

class TframeTVRecordEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TframeTVRecordEdit(QWidget *AOwner = nullptr);
    ~TframeTVRecordEdit() override;

    QTreeWidget *vstData = nullptr;
    QIcon ImageList1[2];

    struct TNodeData
    {
        QString Caption;
        TbuField *Field = nullptr;
        bool ReadOnly = false;
    };

    TbuDataContainer *Container() const { return _Container; }
    void SetContainer(TbuDataContainer *V) { _Container = V; }
    TbuRecord Record() const { return _Record; }
    void SetRecord(TbuRecord V);
    bool ReadOnly() const { return _ReadOnly; }
    void SetReadOnly(bool V) { _ReadOnly = V; }
    QString ConfigSection;

    void RefreshFields();
    void SaveValues();
    void Clear();
    // The messages the host sends (1792, 1793, 1794, 1797); 1802 the frame posts itself.
    void Perform(int Msg, const QPersistentModelIndex &Row = {});

    // The row of the grid item, nil for none.
    const TNodeData *NodeData(QTreeWidgetItem *Node) const;
    // Whether the value cell of the row may be edited, and whether as text (else it toggles).
    bool CanEditCell(QTreeWidgetItem *Node, int Column, bool *AsText = nullptr) const;
    bool IsEditing() const { return FLink != nullptr; }
    TPropertyEditLink *EditLink() const { return FLink.get(); }
    // Starts editing the row's value cell; false when it cannot be edited as text.
    bool EditNode(QTreeWidgetItem *Node);
    void EndEditNode();
    void CancelEditNode();
    void RepaintNode(QTreeWidgetItem *Node);

protected:
    bool eventFilter(QObject *O, QEvent *E) override;

private:
    friend class TPropertyEditLink;
    void vstDataChange(QTreeWidgetItem *Node);
    void ShowValue(QTreeWidgetItem *Node);
    void LoadColumns();
    void SaveColumns();

    TbuDataContainer *_Container = nullptr;
    TbuRecord _Record = nullptr;
    bool _ReadOnly = false;
    bool FInitialized = false;
    bool FRefreshing = false;
    std::vector<TNodeData> FRows;
    std::unique_ptr<TPropertyEditLink> FLink;
};
