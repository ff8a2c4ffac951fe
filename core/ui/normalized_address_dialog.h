#pragma once
// The dialog "Адрес" of normalized addresses: index; city and street chosen from the system's
// directories (or from FIAS where the schema has it); the house as up to three typed parts or,
// for a stored house that cannot be split, as free text; kind of premises with the room; remark;
// or, on the second page, a free-text address. OK stores the address through get_address_id
// and hands back the id as the new stored string.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TbuDataContainer;
class TbuRecordsFilter;
class TComboBoxProxy;
struct TAddress;

// Picks a city and street for the address (its CountryID, CityID, StreetID and ZipCode); true
// when the user confirmed. The city/street chooser by default.
extern std::function<bool(QWidget *AOwner, TAddress &Addr)> SelectCityStreetHook;
// Picks a FIAS object and house for the address; none is built in, so the button stays hidden
// until one is set (and the schema has FIAS addresses).
extern std::function<bool(QWidget *AOwner, TAddress &Addr)> SelectFiasAddressHook;

class TfrmNormalizedAddress : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNormalizedAddress(QWidget *Parent = nullptr);
    ~TfrmNormalizedAddress() override;

    // Inputs, set before showing; _AddressStr is the result on OK.
    QString _AddressStr;
    bool _ReadOnly = false;
    bool _CanClear = false;
    bool _Physical = false;
    bool _IsShort = false;
    QString _TargetTableFieldName;

    // The form's show: controls from the inputs (runs once; showing calls it).
    void FormShow();
    void btOKClick();
    void btClearClick();
    void btSelectCityStreetClick();
    void btSelectFromFiasClick();
    void cbPlaceChange();
    void edIndexChange();

    const TAddress &Address() const { return *FAddress; }

    QTabWidget *PageControl = nullptr;
    QWidget *tsAddress = nullptr;
    QWidget *tsNonStandard = nullptr;
    QWidget *pnlIndex = nullptr;
    QLineEdit *edIndex = nullptr;
    QLabel *lblPostalCodeIsFias = nullptr;
    QWidget *pnlCityStreet = nullptr;
    QListWidget *lbxAddressHierarhy = nullptr;
    QToolButton *btSelectCityStreet = nullptr;
    QToolButton *btSelectFromFias = nullptr;
    QLabel *lblCityStreetIsFias = nullptr;
    QWidget *pnlCustomHome = nullptr;
    QLineEdit *edCustomHome = nullptr;
    QWidget *pnlHouse = nullptr;
    QComboBox *cbHouseType1 = nullptr;
    QComboBox *cbHouseType2 = nullptr;
    QComboBox *cbHouseType3 = nullptr;
    QLineEdit *edHouse = nullptr;
    QLineEdit *edCorpus = nullptr;
    QLineEdit *edLitera = nullptr;
    QLabel *lblHouseIsFias = nullptr;
    QWidget *pnlPlace = nullptr;
    QComboBox *cbPlace = nullptr;
    QLabel *lblRoom = nullptr;
    QLineEdit *edRoom = nullptr;
    QWidget *pnlRemark = nullptr;
    QPlainTextEdit *mmRemark = nullptr;
    QPlainTextEdit *mmOffice = nullptr;
    QPushButton *btClear = nullptr;
    QLabel *lblInfo = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *O, QEvent *E) override;

private:
    void SetupUi();
    void LoadAddressControls();
    void StoreAddressControls();
    void ShowAddressHierarchy();
    void UpdateFiasHints();
    bool NonStandardPageActive() const;

    TbuDataContainer *FPlaces = nullptr;
    TbuDataContainer *FHouseTypes = nullptr;
    std::unique_ptr<TAddress> FAddress;
    std::unique_ptr<TbuRecordsFilter> FrsHouseTypes1, FrsHouseTypes2, FrsHouseTypes3;
    TComboBoxProxy *FprPlace = nullptr;
    TComboBoxProxy *FprHT1 = nullptr, *FprHT2 = nullptr, *FprHT3 = nullptr;
    bool FShown = false;
    bool FLoading = false;
    bool FCustomHouse = false; // the house is edited as free text
};
