#pragma once
// The chooser of a city and street for an address: the system's own directories as one tree of
// cities (nested through their parent cities) with their streets as leaves, found by the start
// of a city or street name. It opens on the address's city and street; OK puts the chosen
// object's city, street, country and postal index into the address.

#include <QDialog>

struct TAddress;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmCitiesStreetsSelect : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCitiesStreetsSelect(QWidget *Parent = nullptr);

    // Positions the tree on the address's city and street.
    void SetSelectedAddress(const TAddress &Addr);
    // The current row into the address; false when no row is current.
    bool SaveSelection(TAddress &Addr) const;
    void acFindExecute();
    // The way from the root to the current row, joined by "\".
    QString AddressPath() const;

    QLineEdit *cbSearchCity = nullptr;
    QLineEdit *cbSearchStreet = nullptr;
    QPushButton *btFind = nullptr;
    QTreeWidget *vstData = nullptr;
    QLabel *lblPath = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;

private:
    void Fill(const QString &ACity, const QString &AStreet, qint64 ACityId, qint64 AStreetId);
    void LoadStreets(QTreeWidgetItem *ACity);
    void vstDataChange();
};

// Shows the chooser modally on the address; on OK copies the choice into it and returns true.
bool SelectCityStreet(QWidget *AOwner, TAddress &Addr);
