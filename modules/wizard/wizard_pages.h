#pragma once
// The pages the client creation wizard places on its service step: one service-group page per
// main contract (tariff package, service class, name, zone scheme) with a chain of resource
// pages below it (source, type, a new or a free resource, quantity, a tariff option). The pages
// only collect values; the wizard writes them.

#include "packages/data/srv_group_package_routines.h"

#include "ui/data_frame.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TbuDBConnection;
class TbvxAction;
struct TWizardChoice;

// The values of one resource page.
struct TWireData
{
    qint64 sourceId = 0;
    QChar wireType; // null: none chosen
    QString wireName;
    qint64 wireId = 0; // a free resource picked from the list; 0 for a new one
    qint32 wireQty = 1;
    qint64 tariffOptionId = 0;
    QString tariffOptionName;
    QDate tariffOptBeginDt, tariffOptEndDt;
};
using PWireData = TWireData *;

// The modal package chooser: packages for a group (stpmTarPack) or options for a resource
// (stpmTarOptForWire), limited by the strict zone scheme and package group (the packages
// module's mode record: an invalid value leaves a filter free); true and the chosen id on OK.
// Replaceable, so that a host (or a test) may answer it.
using TSelectTarPack = std::function<bool(QWidget *AOwner, qint64 &ATariffPackageId, const TSelectTarPackModeRec &ARec)>;
TSelectTarPack &SelectTarPack();
QString QueryNameByTarPackId(TbuDBConnection *ADB, qint64 ATariffPackageId);

// One free resource as the chooser hands it over.
struct TFreeWireChoice
{
    qint64 WireId = 0, SourceId = 0;
    QString Name, WireType;
    qint32 Qty = 1;
};
class TframeWiresData;
// The modal free-resource chooser of a resource page; true and the choice on OK. Replaceable.
using TSelectFreeWire = std::function<bool(TframeWiresData *APage, TFreeWireChoice &AChoice)>;
TSelectFreeWire &SelectFreeWire();

// Fills a combo with the choices (value, text); an empty first entry when asked. The selection
// keeps its value when it is still offered.
void FillWizardCombo(QComboBox *ACombo, const QList<TWizardChoice> &AChoices, bool AEmptyEntry);

class TframeWiresData : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeWiresData(QObject *AOwner);
    ~TframeWiresData() override;

    QChar ServiceClass() const { return FServiceClass; }
    void SetServiceClass(QChar V);
    QDate BeginDt() const { return FBeginDt; }
    void SetBeginDt(const QDate &V);
    qint64 ZoneGroupId() const { return FZoneGroupId; }
    void SetZoneGroupId(qint64 V);
    qint64 TariffPackageGroupId() const { return FTariffPackageGroupId; }
    void SetTariffPackageGroupId(qint64 V);
    qint64 ContractActivityType() const { return FContractActivityType; }
    void SetContractActivityType(qint64 V);
    // Reads the controls into the values.
    PWireData wireData();
    TframeWiresData *NextFrame() const { return FNextFrame; }
    TframeWiresData *PreviousFrame() const { return FPreviousFrame; }
    // Set by the page that adds this one: called with the height the chain grew to.
    std::function<void(TframeWiresData *Sender, int NewHeight)> OnNextWireOpen;

    QComboBox *cbWireType = nullptr, *cbSource = nullptr;
    QLineEdit *edWireName = nullptr, *edTariffOption = nullptr;
    QToolButton *btnSelectWire = nullptr, *btnTariffOption = nullptr;
    QDoubleSpinBox *edWireQty = nullptr;
    QCheckBox *chbNewWire = nullptr;
    QWidget *pnlTariffOptions = nullptr, *pnlBottom = nullptr, *pnlNextwire = nullptr;
    QDateEdit *edTariffOptBeginDt = nullptr, *edTariffOptEndDt = nullptr;
    QScrollArea *sbWires = nullptr;
    TbvxAction *acSelectFromFree = nullptr, *acNextWire = nullptr, *acDeleteNextWire = nullptr;

    void cbWireTypeChange();
    void cbSourceChange();
    void chbNewWireClick();
    void edWireNameExit();
    void btnTariffOptionClick();
    void acNextWireExecute();
    void acDeleteNextWireExecute();
    void acSelectFromFreeExecute();
    void UpdateActions();
    // The Delete key on the option clears it.
    void ClearTariffOption();

protected:
    void DoInit() override;
    void DoLoadData() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void AdjustWirePanels(int Mode);
    void LoadSources();
    void LoadWireTypes();
    TbuDBConnection *Conn() const;

    QWidget *FContent = nullptr;
    QVBoxLayout *FNextLayout = nullptr;
    QChar FServiceClass;
    TWireData FWireData;
    QDate FBeginDt;
    qint64 FContractActivityType = 0, FZoneGroupId = 0, FTariffPackageGroupId = 0;
    bool FLoaded = false, FCanCreateWires = false;
    TframeWiresData *FNextFrame = nullptr, *FPreviousFrame = nullptr;
};

class TframeSimpleSrvGroupParams : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeSimpleSrvGroupParams(QObject *AOwner);
    ~TframeSimpleSrvGroupParams() override;

    qint64 TariffPackageId() const { return FTariffPackageId; }
    void SetTariffPackageId(qint64 V);
    QString TariffPackageName() const { return FTariffPackageName; }
    QString ServiceClasses() const { return FServiceClasses; }
    void SetServiceClasses(const QString &V) { FServiceClasses = V; }
    QChar ServiceClass() const { return FServiceClass; }
    void SetServiceClass(QChar V);
    // The parent object: a service group shows its package and allows only resources.
    void SetParentData(TbuDataContainer *AContainer, qint64 AServiceGroupId);
    QDate BeginDt() const { return FBeginDt; }
    void SetBeginDt(const QDate &V);
    qint64 ContractActivityType() const { return FContractActivityType; }
    void SetContractActivityType(qint64 V);
    qint64 ZoneGroupId() const { return FZoneGroupId; }
    void SetZoneGroupId(qint64 V);
    QString SrvGroupName() const;
    // The first resource page's values, then each further page's until nil.
    PWireData wireData();
    PWireData NextWireData();

    QWidget *pnlServices = nullptr;
    QLineEdit *edTariffPackage = nullptr, *edName = nullptr;
    QToolButton *btnTariffPackage = nullptr;
    QComboBox *cbSrvClass = nullptr, *cbZoneGroup = nullptr;
    TframeWiresData *frameWiresData = nullptr;

    void btnTariffPackageClick();
    void ClearTariffPackage();
    void cbSrvClassChange();
    void cbZoneGroupChange();

protected:
    void DoInit() override;
    void DoLoadData() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void LoadServiceClasses();
    void LoadZoneGroups();
    TbuDBConnection *Conn() const;

    qint64 FTariffPackageId = 0;
    QString FTariffPackageName;
    QString FServiceClasses;
    QChar FServiceClass;
    QDate FBeginDt;
    qint64 FContractActivityType = 0, FZoneGroupId = 0;
    bool FParentIsServiceGroup = false;
    TframeWiresData *FTempWireFrame = nullptr;
};
