#pragma once
// The dialog "Адрес" of schemas that keep addresses as legacy strings over current directories:
// index; city and street chosen from the system's directories; house, building and letter joined
// into one house text; kind of premises with the room; remark; or, on the second page, a
// free-text address. OK hands back the legacy stored string.

#include <QDialog>
#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TbuDataContainer;
class TComboBoxProxy;
struct TAddress;

class TfrmLegacyAddress : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLegacyAddress(QWidget *Parent = nullptr);
    ~TfrmLegacyAddress() override;

    // Inputs, set before showing; _AddressStr is the result on OK.
    QString _AddressStr;
    bool _ReadOnly = false;
    bool _CanClear = false;
    bool _Physical = false;

    // The form's show: controls from the inputs (runs once; showing calls it).
    void swDataFormShow();
    // OK: raises "Укажите дом" (and stays open) when the house is required and missing.
    void btOKClick();
    void btClearClick();
    void btSelectCityStreetClick();
    void btDeleteCityStreetClick();
    void cbPlaceChange();

    const TAddress &Address() const { return *FAddress; }

    QTabWidget *PageControl = nullptr;
    QWidget *tsAddress = nullptr;
    QWidget *tsNonStandard = nullptr;
    QLineEdit *edIndex = nullptr;
    QListWidget *lbxAddressHierarhy = nullptr;
    QToolButton *btSelectCityStreet = nullptr;
    QToolButton *btDeleteCityStreet = nullptr;
    QLabel *lblHouse = nullptr;
    QLineEdit *edHouse = nullptr;
    QLineEdit *edCorpus = nullptr;
    QLineEdit *edLitera = nullptr;
    QComboBox *cbPlace = nullptr;
    QLabel *lblRoom = nullptr;
    QLineEdit *edRoom = nullptr;
    QPlainTextEdit *mmRemark = nullptr;
    QPlainTextEdit *mmOffice = nullptr;
    QPushButton *btClear = nullptr;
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
    bool NonStandardPageActive() const;

    TbuDataContainer *FPlaces = nullptr;
    TComboBoxProxy *FprPlace = nullptr;
    std::unique_ptr<TAddress> FAddress;
    bool FShown = false;
};
