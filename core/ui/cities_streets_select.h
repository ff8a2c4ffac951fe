#pragma once
// The address-object tree: the system's own directories as one tree of cities (nested through
// their parent cities) with their streets as leaves, found by country, postal index, city and
// street name, with the houses of the selected city or street beside it. As the chooser of the
// address dialogs it opens on the address's city and street, and OK puts the chosen object's
// city, street, country and postal index (a chosen house's index first) into the address.

#include "addresses/address.h"
#include "containers/container_types.h"
#include "containers/data_container.h"
#include "ui/data_frame.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TbuDataContainer;
class TframeHouses;
struct TCitiesStreetsRow;

class TfrmCitiesStreetsSelect : public QDialog
{
    Q_OBJECT
public:
    // AGoTo: the chooser of an address (OK and Cancel, opening on the address); else the
    // window of the directories, empty until the first search.
    explicit TfrmCitiesStreetsSelect(QWidget *Parent = nullptr, bool AGoTo = true);
    ~TfrmCitiesStreetsSelect() override;

    // Positions the tree on the address's city and street (and its country and index).
    void SetSelectedAddress(const TAddress &Addr);
    const TAddress &SelectedAddress() const { return FSelectedAddress; }
    // The current row (and a chosen house's index) into the address; false without a row.
    bool SaveSelection(TAddress &Addr);
    void acFindExecute();
    // Next (ABackwards: previous) row marked as found, in tree order; beeps when there is none.
    void acFindNextExecute(bool ABackwards);
    void acCopyPathExecute();
    void Refresh();
    // Marks the loaded rows whose names hold the city or street text (or match it as a mask).
    void SearchInLoaded();
    // The way from the root to the current row, joined by "\".
    QString AddressPath() const;
    // Whether a name holds the text, or matches it as a mask of "*" and "?".
    static bool MatchesSearchText(const QString &AName, const QString &AText);
    // The directory record behind the current row ("cities" or "streets"); false without one.
    bool GetSelectedObject(TbuDataContainer *&AContainer, TbuRecord &ARecord);
    void SetHousesVisible(bool AVisible);
    bool HousesVisible() const;
    // Create (ATag 0: beside the current row, 1: under the current city, 2: a street of the
    // current city), edit and delete a directory object; the tree's rows follow without a query.
    void acNewExecute(int ATag);
    void acEditExecute();
    void acDeleteExecute();
    void UpdateEditActions();
    // The tree level the city-type lookup is filtered by (1 for top cities, 5 for streets).
    int TreeLevel() const { return FTreeLevel; }
    // The lookup filter of the editor: a city type is offered only at the levels it lists.
    void AcceptCityType(TbuRecord ARecord, bool &Accept);
    // Options of the directory writes: commit at once, or (empty) stay in the caller's transaction.
    TSQLQueryOptions SQLOptions = sqoCommit;
    // The record editor of the pending insert or edit; true when it posted.
    std::function<bool(TbuDataContainer *, TSQLQueryOptions, const TOnRecordAccept &)> ShowEditor;
    // The search histories and options, kept per user.
    void LoadState();
    void SaveState();

    QComboBox *cbCountry = nullptr;
    QComboBox *cbZipCode = nullptr;
    QComboBox *cbSearchCity = nullptr;
    QComboBox *cbSearchStreet = nullptr;
    QCheckBox *chbShowEmptyCities = nullptr;
    QCheckBox *chbSearchInFounded = nullptr;
    QCheckBox *chbAppendResult = nullptr;
    QPushButton *btFind = nullptr;
    QPushButton *btFindNext = nullptr;
    QPushButton *btFindPrev = nullptr;
    QToolBar *tbTools = nullptr;
    QAction *acCopyPath = nullptr;
    QAction *vtiHouses = nullptr;
    QAction *acNewSameLevel = nullptr;
    QAction *acNewLowerLevel = nullptr;
    QAction *acNewStreet = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDelete = nullptr;
    QTreeWidget *vstData = nullptr;
    QWidget *pnlHouses = nullptr;
    TframeHouses *frameHouses = nullptr;
    QLabel *lblPath = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;

protected:
    bool eventFilter(QObject *O, QEvent *E) override;
    void done(int r) override;

private:
    void PrepareSearch();
    void Fill(const QList<TCitiesStreetsRow> &ARows, bool AAppend);
    void MarkSelectedAddress();
    void UpdateHousesPanel();
    void vstDataChange();
    QTreeWidgetItem *ItemOf(const QString &ATreeId) const;
    void Mark(QTreeWidgetItem *AItem, bool AFound);
    void SelectCountry(qint64 AId);
    void PutObjectIntoTree(QTreeWidgetItem *AItem, TbuDataContainer *AContainer, TbuRecord ARecord, bool AInsert,
                           QTreeWidgetItem *AParent);
    qint64 ChosenCountry() const;

    bool FGoTo = true;
    bool FRefreshing = false;
    bool FNeedSearchInFoundedAfterRefresh = false;
    bool FStateLoaded = false;
    int FTreeLevel = 1;
    TAddress FSelectedAddress;
    std::unique_ptr<QWidget> FHousesHost;
};

// Shows the chooser modally on the address; on OK copies the choice into it and returns true.
// Shows the rows of a search as the tree (cities nested by their parents, streets under their
// city, the found rows' ancestors opened); with AAppend merged into the rows shown by key.
void FillCitiesStreetsTree(QTreeWidget *ATree, const QList<TCitiesStreetsRow> &ARows, bool AAppend);

bool SelectCityStreet(QWidget *AOwner, TAddress &Addr);

// The tree as a window of the application ("Структура адресов Brovix..."): empty until the
// first search.
class TframeCitiesStreets : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeCitiesStreets(QObject *AOwner = nullptr);
    TfrmCitiesStreetsSelect *Tree() const { return FTree; }

protected:
    void DoInit() override;

private:
    TfrmCitiesStreetsSelect *FTree = nullptr;
};

void RegisterCitiesStreetsClasses();
