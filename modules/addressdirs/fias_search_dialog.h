#pragma once
// The search in the federal address register (TframeFiasAOSearch as a selection dialog): a
// simple text or the index, city, street and house apart; the matches in a grid; OK takes the
// current match into the address.

#include "addressdirs/data/fias_search.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

class TfrmFiasSearch : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFiasSearch(QWidget *Parent = nullptr);

    void SetAddress(const TAddress &AAddr);
    const TAddress &Address() const { return FAddress; }
    TFiasSearchQuery Query() const;
    void SetExtended(bool AOn);
    bool Extended() const { return FExtended; }
    // Runs the search; a refusal or an error is shown and the grid keeps its rows.
    void Find();
    const QList<TFiasSearchRow> &Rows() const { return FRows; }

    void done(int R) override;

    QComboBox *cmbSearchStr = nullptr, *cbZipCode = nullptr, *cbSearchCity = nullptr, *cbSearchStreet = nullptr,
              *cbHouse = nullptr;
    QPushButton *btnSearchKind = nullptr, *btnFind = nullptr, *btnOk = nullptr;
    QTreeWidget *grid = nullptr;
    QLabel *lblFound = nullptr;

private:
    void LoadState();
    void SaveState();
    QWidget *FSimplePanel = nullptr, *FExtendedPanel = nullptr;
    bool FExtended = false;
    TAddress FAddress;
    QList<TFiasSearchRow> FRows;
};

// Opens the search over the address; on OK writes the chosen match into it.
bool SelectFiasAddress(QWidget *AOwner, TAddress &Addr);
