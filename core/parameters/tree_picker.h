#pragma once
// A small modal choice window (an empty tree grid with OK and Cancel) and the pickers that the
// report scripts call over it: an operator, call types, a usage-record source, a telecom
// operator, a client group, a resource or a contract. A caller hangs a node tree over a record
// set on the window, says which nodes may be chosen, shows it and reads the chosen records.
//
// Each picker returns true when the user pressed OK and writes its outputs only then. OK stays
// disabled until a node that may be chosen is focused, so an empty list cannot return a choice.

#include "base/phisical_fields.h"
#include "containers/container_types.h"
#include "ui/base_forms.h"
#include "ui/tree_proxy.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class TbuDatabase;
class TVirtualStringTree;

class TframeBlankVST : public TBaseForm
{
    Q_OBJECT
public:
    explicit TframeBlankVST(QWidget *Parent = nullptr);
    ~TframeBlankVST() override;

    TVirtualStringTree *vstData = nullptr;
    QLabel *lblWarning = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr;

    void SetSelectableTag(int ATag) { FSelectableTag = ATag; }
    int SelectableTag() const { return FSelectableTag; }
    // Takes the node manager tree and builds all its levels.
    void SetTreeRoot(std::unique_ptr<TbuNodeManager> ARoot);
    // A width of 0 sizes the columns to the window.
    void AddCol(const QString &ACaption, int AWidth);
    TbuTreeProxy *Proxy() const { return FProxy.get(); }
    // The records of the nodes selected when OK was pressed, first selected first.
    const std::vector<TbuRecord> &List() const { return FList; }

    void vstDataChange(PVirtualNode Node);
    void vstDataDblClick();
    void btOKClick();

    // How the pickers show the window; the modal loop unless replaced (tests answer it).
    static std::function<int(TframeBlankVST *)> ShowModalHook;
    int Show();

private:
    int FSelectableTag = 0;
    std::vector<TbuRecord> FList;
    std::unique_ptr<TbuTreeProxy> FProxy;
};

// The database the pickers take their containers from (the program's container database);
// when unset, the custom parameters' one.
void SetPickersDatabase(TbuDatabase *ADatabase);

// The pickers. The outputs are written only on OK.
bool SelectOperator(qint64 &OperatorID, QString &OperatorName);
// The chosen call types of the telephony class, in the grid's order, with their names. OK with
// nothing selected raises "Не выбрана ни одна запись!".
bool SelectCallType(QStringList &CallTypes, QStringList &CallTypeNames);
bool SelectSource(QString &Source, QString &SourceName);
bool SelectOperators(QString &Operator, QString &OperatorName);
bool SelectClientGroups(qint64 &ClientGroupID, QString &ClientGroupName);
bool SelectWire(qint64 &WireID, QString &WireName);
// ClientID is text as the scripts pass it; one that is not a whole number chooses nothing.
bool SelectContract(const QString &ClientID, QString &ContractName, TDateTime &ContractDate);
