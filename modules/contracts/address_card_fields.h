#pragma once
// The address fields of the service group and service cards: the postal address of a record in
// its short form (kind of premises, room, remark), and the known building chosen in a picker
// instead of a full drop-down list where the operator has many of them (the global parameter
// "known_buildings_is_big").

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class TAddressWrapper;
class TbuRecordSet;
class TWrapperList;
using TbuRecord = quint8 *;

// The global parameter "known_buildings_is_big" (default false).
bool KnownBuildingsIsBig();

// Binds the address column AField (an address id) to AEdit through the address dialog in its
// short form; the edit shows the server's text of the address.
TAddressWrapper *CreateShortAddressEdit(TWrapperList *AWrappers, QLineEdit *AEdit, QLabel *ALabel,
                                        const QString &AField);

// Puts an edit box with a selection button named "edKnownBuilding" in the place of ACombo (its
// parent, position in the layout and tab order), hides the combo and binds the edit to the lookup
// field AField of the known buildings. Returns the edit.
QLineEdit *CreateKnownBuildingEdit(TWrapperList *AWrappers, QComboBox *ACombo, QLabel *ALabel,
                                   const QString &AField);

// The picker of a known building: the rows of ARecords found by a part of their name or address.
class TfrmKnownBuildingSelect : public QDialog
{
    Q_OBJECT
public:
    TfrmKnownBuildingSelect(QWidget *Parent, TbuRecordSet *ARecords, TbuRecord ACurrent);
    void ApplyFilter();
    TbuRecord Selected() const;

    QLineEdit *edSearch = nullptr;
    QTreeWidget *vstData = nullptr;

private:
    TbuRecordSet *FRecords;
};

// Shows the picker modally; true with ARecord set to the chosen row.
bool ChooseKnownBuilding(QWidget *AOwner, TbuRecordSet *ARecords, TbuRecord &ARecord);
