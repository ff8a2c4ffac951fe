#pragma once
// Operators' price lists and LCR tables on screen: the lists and tables windows with their
// period, the definition dialogs with the side A and side B parameters, the builds and deletes
// after a question, and the two matrices below them: prices per code and operator coloured by
// how the price was found, and the choices per owner and code coloured against the owner's
// price and the parent table.

#include "imports/data/price_lists.h"
#include "ui/data_frame.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QIcon>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QToolBar;
class QTreeWidget;
class TswTBPeriod;

// One parameter row of a definition dialog: caption, the blue select label, the clear button.
struct TKnownParam
{
    enum TKnownParamType { ptId, ptRecord, ptString };
    QString ParamCode;
    TKnownParamType ParamType = ptId;
    QLabel *lblCaption = nullptr;
    QPushButton *lblSelect = nullptr;
    QPushButton *btnClear = nullptr;
    int cnt = 0;
};

// The definition of a price list; OK saves it with its parameters in one piece of work.
class TfrmOPCPriceList : public QDialog
{
    Q_OBJECT
public:
    // ACopyFrom: the list a new one is copied from (0: none).
    TfrmOPCPriceList(const TOPCPriceLists::TPriceList &AList, qint64 ACopyFrom, QWidget *Parent = nullptr);
    void done(int R) override;
    qint64 SavedId() const { return FSavedId; }
    bool ProcessOnClose() const;
    QList<TListParam> Params() const { return FParams; }
    void SetParamValues(const QString &ACode, const QStringList &AValues);
    // Opens the selector of a row (the tests answer it through the hook).
    void SelectParams(int ARow);
    void ClearParams(int ARow);

    QCheckBox *chkProcess = nullptr;
    QDateEdit *edDate = nullptr;
    QLineEdit *edName = nullptr;
    QComboBox *cmbCurrency = nullptr;
    QPlainTextEdit *edRemark = nullptr;
    QList<TKnownParam> FKnownParams;

private:
    void UpdateCounters();
    TOPCPriceLists::TPriceList FList;
    QList<TListParam> FParams;
    qint64 FSavedId = 0;
};

class TfrmLCRTable : public QDialog
{
    Q_OBJECT
public:
    // A new table (id 0), copied from ACopyFrom or a child of AParent with ARule, or an edit.
    TfrmLCRTable(const TLCRTables::TTable &ATable, qint64 ACopyFrom, const TLCRTables::TTable *AParent, TLCRChildRule ARule,
                 QWidget *Parent = nullptr);
    void done(int R) override;
    qint64 SavedId() const { return FSavedId; }
    bool ProcessOnClose() const;
    QList<TListParam> Params() const { return FParams; }
    void SetParamValues(const QString &ACode, const QStringList &AValues);
    void SelectParams(int ARow);
    void ClearParams(int ARow);
    void SetPriceList(qint64 AId);
    qint64 PriceListId() const { return FOPCPLID; }

    QLineEdit *edName = nullptr;
    QDateEdit *edDate = nullptr;
    QComboBox *cmbCurrency = nullptr;
    QSpinBox *edChoiceCnt = nullptr;
    QPushButton *btnPriceList = nullptr, *btnClearPriceList = nullptr;
    QCheckBox *chkProcess = nullptr;
    QList<TKnownParam> FKnownParams;

private:
    void UpdateCounters();
    TLCRTables::TTable FTable;
    QList<TListParam> FParams;
    qint64 FOPCPLID = 0;
    qint64 FSavedId = 0;
};

// The price-list matrix.
class TPriceListMatrixModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TPriceListMatrixModel(QObject *Parent = nullptr) : QAbstractTableModel(Parent) {}
    TPriceListMatrix &Matrix() { return FMatrix; }
    void Reset(const std::function<void()> &AChange);
    void NamesChanged();
    int rowCount(const QModelIndex &Parent = {}) const override;
    int columnCount(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation O, int Role) const override;

private:
    TPriceListMatrix FMatrix;
};

class TframeOPCPriceListLines : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeOPCPriceListLines(QObject *AOwner = nullptr);
    qint64 OPCPriceListID() const { return FOPCPriceListID; }
    void SetOPCPriceListID(qint64 V) { FOPCPriceListID = V; }
    void SetOnDate(const QDate &V) { FOnDate = V; }
    void Reload();
    void ChoosePhoneCodeGroup(qint64 AId);
    void ChooseZoneGroup(qint64 AId);
    TPriceListMatrixModel *Model() const { return FModel; }

    QToolBar *tbOptions = nullptr;
    QComboBox *cmbPhoneCodeGroup = nullptr, *cmbZoneGroup = nullptr;
    QTableView *tvLines = nullptr;

protected:
    void DoRefresh() override;
    int GetFrameVersion() override { return TswDataFrame::GetFrameVersion() + 1; }

private:
    void FillSchemes();
    qint64 FOPCPriceListID = 0;
    QDate FOnDate;
    qint64 FPhoneCodeGroupID = 0, FZoneGroupID = 0;
    QList<TNamedRef> FZoneGroups;
    TPriceListMatrixModel *FModel = nullptr;
    QHash<int, int> FWidths;
    bool FStateLoaded = false;
};

class TframeOPCPriceList : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeOPCPriceList(QObject *AOwner = nullptr);
    void Reload();
    bool GoTo(qint64 AId);
    // Positions on the item, keeping it listed when the period leaves it out.
    bool GoToKept(qint64 AId);
    const TOPCPriceLists::TPriceList *Current() const;
    void New(bool AAsCopy);
    void Edit();
    void Process(bool AAsk);
    void Delete();
    void ShowLinesPanel(bool AOn);

    QToolBar *tbData = nullptr;
    QAction *acNew = nullptr, *acNewAsCopy = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acProcess = nullptr,
            *acShowPrivate = nullptr, *acRefresh = nullptr, *acShowLines = nullptr;
    // The list's period, kept between sessions.
    TswTBPeriod *Period() const { return FPeriod; }
    QTreeWidget *tvLists = nullptr;
    TframeOPCPriceListLines *frLines = nullptr;
    QWidget *pnlLines = nullptr;

protected:
    void DoLoadData() override;
    void DoRefresh() override;
    void DoSaveState() override;
    QString GetCaption() override;

private:
    TswTBPeriod *FPeriod = nullptr;
    qint64 FKeepId = 0;
    void ReloadLines();
    void UpdateActions();
    QList<TOPCPriceLists::TPriceList> FLists;
};

class TLCRMatrixModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TLCRMatrixModel(QObject *Parent = nullptr) : QAbstractTableModel(Parent) {}
    TLCRMatrix &Matrix() { return FMatrix; }
    void Reset(const std::function<void()> &AChange);
    void NamesChanged();
    // What a column shows and its choice number.
    TLCRMatrix::TColumn Kind(int AColumn, int &AChoice) const;
    int rowCount(const QModelIndex &Parent = {}) const override;
    int columnCount(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation O, int Role) const override;
    static constexpr int kFixed = 4; // owner, code, name, zone

private:
    TLCRMatrix FMatrix;
};

class TframeLCRTableLines : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeLCRTableLines(QObject *AOwner = nullptr);
    void SetTable(qint64 AId, qint64 AParentId, TLCRChildRule ARule, const QDate &AOnDate);
    void Reload();
    void ChoosePhoneCodeGroup(qint64 AId);
    void ChooseZoneGroup(qint64 AId);
    TLCRMatrixModel *Model() const { return FModel; }

    QToolBar *tbOptions = nullptr;
    QComboBox *cmbPhoneCodeGroup = nullptr, *cmbZoneGroup = nullptr;
    QTableView *tvLines = nullptr;

protected:
    void DoRefresh() override;
    int GetFrameVersion() override { return TswDataFrame::GetFrameVersion() + 1; }

private:
    void FillSchemes();
    qint64 FLCRTableID = 0, FParentLCRTableID = 0;
    TLCRChildRule FLCRChildRule = TLCRChildRule::crNone;
    QDate FOnDate;
    qint64 FPhoneCodeGroupID = 0, FZoneGroupID = 0;
    QList<TNamedRef> FZoneGroups;
    TLCRMatrixModel *FModel = nullptr;
    QHash<int, int> FWidths;
    bool FStateLoaded = false;
};

class TframeLCRTables : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeLCRTables(QObject *AOwner = nullptr);
    void Reload();
    bool GoTo(qint64 AId);
    // Positions on the item, keeping it listed when the period leaves it out.
    bool GoToKept(qint64 AId);
    const TLCRTables::TTable *Current() const;
    void New(bool AAsCopy, TLCRChildRule AChildRule = TLCRChildRule::crNone);
    void Edit();
    void Process(bool AAsk);
    void Delete();
    void GoToPriceList();

    QToolBar *tbData = nullptr;
    QAction *acNew = nullptr, *acNewAsCopy = nullptr, *acNewChildForChoices = nullptr, *acNewChildForCheck = nullptr,
            *acEdit = nullptr, *acDelete = nullptr, *acProcess = nullptr, *acGoToPriceList = nullptr,
            *acRefresh = nullptr, *acShowLines = nullptr;
    // The list's period, kept between sessions.
    TswTBPeriod *Period() const { return FPeriod; }
    QTreeWidget *tvTables = nullptr;
    TframeLCRTableLines *frLines = nullptr;
    QWidget *pnlLines = nullptr;

protected:
    void DoLoadData() override;
    void DoRefresh() override;
    void DoSaveState() override;
    QString GetCaption() override;

private:
    TswTBPeriod *FPeriod = nullptr;
    qint64 FKeepId = 0;
    void ReloadLines();
    void UpdateActions();
    QList<TLCRTables::TTable> FTables;
};

// The modal chooser of a price list (private ones only while shown); true and the id on OK.
bool SelectOPCPriceList(QWidget *AOwner, qint64 &AId);
void ShowOPCPriceList(QWidget *AOwner, qint64 AId);
void ShowLCRTable(QWidget *AOwner, qint64 AId);
// The selectors of the parameter rows; the tests put answers in their place.
using TSelectParamsHook = std::function<bool(QWidget *AOwner, const QString &AParamCode, QStringList &AValues)>;
TSelectParamsHook &SelectParamsHook();
// The picture of a file's or a line's state (' ' not processed, 'X' processed, 'E' errors,
// 'P' a processed line, '-' skipped, '.' not for processing), shown beside the state's text.
QIcon ImportStateIcon(QChar AState);
// The period toolbar of a list window: its caption, a separator when asked, and the period
// selector, whose change reloads the list.
QToolBar *ListPeriodBar(QWidget *AParent, const QString &ACaption, bool ASeparator, TswTBPeriod *&APeriod,
                        const std::function<void()> &AReload);
// The period kept in a list frame's settings under "period"; reading it reloads nothing.
void LoadListPeriod(TswDataFrame *AFrame, TswTBPeriod *APeriod);
void SaveListPeriod(TswDataFrame *AFrame, TswTBPeriod *APeriod);
// The period's ends as dates, a null date for an open end.
void ListPeriodDates(TswTBPeriod *APeriod, QDate &AFrom, QDate &ATo);
void RegisterPriceListClasses();
