#pragma once
// The dialog "Адрес": one postal address in the backward-compatible string form, entered or
// viewed. Region, city and street are chosen from the reference containers "regions", "cities"
// and "streets" (cities of the region, streets of the city), the kind of premises from
// "place_types"; a missing region, city or street may be added on the spot in the record editor.

#include <QDialog>

#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TbuDatabase;
class TbuDataContainer;
class TbuRecordsFilter;
class TComboBoxProxy;
struct TAddress;

// Where the dialog finds its reference containers; by default the data module's database.
extern std::function<TbuDatabase *()> AddressDialogDatabase;
// The record editor of a container's pending user record; true when it was posted. Without it
// no region, city or street can be added here.
extern std::function<bool(QWidget *AOwner, TbuDataContainer *AContainer, int AOptions)> ShowRecordEditorHook;

class TfrmAddress3bc : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAddress3bc(QWidget *Parent = nullptr);
    ~TfrmAddress3bc() override;

    QString _AddressStr;
    bool _ReadOnly = false;
    bool _CanClear = false;

    // Builds the controls from the input fields (the form's show).
    void Prepare();
    // OK: checks and encodes, then closes with OK; raises "Укажите город" or "Укажите дом" and
    // stays open.
    void btnOkClick();
    void btClearClick();
    void btNewRegionClick();
    void btNewCityClick();
    void btNewStreetClick();

    QLineEdit *edIndex = nullptr;
    QWidget *pnlRegion = nullptr;
    QComboBox *cbRegion = nullptr;
    QToolButton *btNewRegion = nullptr;
    QComboBox *cbCity = nullptr;
    QToolButton *btNewCity = nullptr;
    QComboBox *cbStreet = nullptr;
    QToolButton *btNewStreet = nullptr;
    QLineEdit *edHouse = nullptr;
    QLineEdit *edCorpus = nullptr;
    QLineEdit *edLitera = nullptr;
    QLineEdit *edRoom = nullptr;
    QComboBox *cbPlace = nullptr;
    QPlainTextEdit *mmRemark = nullptr;
    QPlainTextEdit *mmOffice = nullptr;
    QLabel *lblHouse = nullptr;
    QTabWidget *Pages = nullptr;
    QPushButton *btClear = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *O, QEvent *E) override;

private:
    void SetupUi();
    void RegionChange(int ACity, bool AForce);
    void CityChange();
    void LoadStreets(int AStreet, bool AForce);
    bool CanCreate(TbuDataContainer *C) const;
    int ProxyValue(TComboBoxProxy *P) const;
    void SelectValue(TComboBoxProxy *P, int V);

    TbuDataContainer *FRegions = nullptr, *FCities = nullptr, *FStreets = nullptr, *FPlaces = nullptr;
    int FCurrentCity = -1;
    int FLoadedCity = -1;
    int FLoadedRegion = -1;
    std::unique_ptr<TbuRecordsFilter> FrsCities;
    std::unique_ptr<TbuRecordsFilter> FrsStreets;
    TComboBoxProxy *wrRegion = nullptr, *wrCity = nullptr, *wrStreet = nullptr, *wrPlace = nullptr;
    std::unique_ptr<TAddress> FAddress;
    bool FPrepared = false;
};

// Edits the stored address string in the dialog that fits the schema's address mode (normalized
// addresses: TfrmNormalizedAddress with the private-person and short modes; old flat directories: this
// one; else TfrmLegacyAddress of legacy strings); true (and the new string) on OK.
bool EditAddress(QWidget *AOwner, QString &AAddress, bool ReadOnly, bool CanClear, bool Physical = false,
                 bool IsShort = false, const QString &ATarget = QString());

class QEvent;
// The index box of the address dialogs takes digits and editing keys only: true when the key
// press is refused (it beeps).
bool RefuseIndexKey(QEvent *E);
