#pragma once
// The catalogue of custom parameters: a tree of category types and their categories on the left,
// the parameter types of the chosen category on the right; the category card and the parameter
// type card with its check of the default value.

#include "history_pages.h"
#include "data/param_catalogue.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TbuDBConnection;

class TfrmParamCategory : public QDialog
{
    Q_OBJECT
public:
    TfrmParamCategory(TbuDBConnection *ADB, const TParamCategory &ACategory, const QString &ATypeName, QWidget *Parent = nullptr);
    TParamCategory Result() const { return FCategory; }

    QLineEdit *cbType = nullptr, *edName = nullptr, *edCode = nullptr;

    // OK writes the category; a refusal is shown and the card stays open.
    void done(int AResult) override;

private:
    TbuDBConnection *FDB;
    TParamCategory FCategory;
};

class TfrmParamType : public QDialog
{
    Q_OBJECT
public:
    // ACategories: the categories the parameter may move to (those of its category type).
    TfrmParamType(TbuDBConnection *ADB, const TParamType &AType, bool AInsert, const QList<TParamCategory> &ACategories,
                  QWidget *Parent = nullptr);
    TParamType Result() const;
    // The value type's rules for the other fields, then the check of the default.
    void ValueTypeChanged();
    // Marks the default red with the type's message as hint when the type refuses it.
    void CheckDefault();

    QTabWidget *PageControl = nullptr;
    QWidget *tsFormat = nullptr;
    QComboBox *cmbCategory = nullptr, *cbType = nullptr, *cbListName = nullptr, *cbServiceClass = nullptr;
    QLineEdit *edName = nullptr, *edCode = nullptr, *edDefault = nullptr, *edPosition = nullptr, *edMask = nullptr;
    QCheckBox *chbRequired = nullptr, *chbNotUnique = nullptr, *chbHidden = nullptr, *chbUnique = nullptr,
              *chbNoTrim = nullptr, *chbReadOnly = nullptr;
    QPlainTextEdit *memRemark = nullptr, *memMaskHelp = nullptr;
    QAction *acFormatMaskHelp = nullptr;

    // OK writes the record; a refusal is shown and the card stays open.
    void done(int AResult) override;

private:
    TbuDBConnection *FDB;
    TParamType FType;
    QString FOldCode;
    THistoryPages FHistory;
};

class TfrmCustomParams : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCustomParams(TbuDBConnection *ADB, QWidget *Parent = nullptr);
    ~TfrmCustomParams() override;

    // Rebuilds the tree from the database and focuses the category (0: the first node).
    void Refresh(qint64 AFocusCategory = 0);
    bool GoToCategory(qint64 AId);
    bool GoToCategoryType(const QString &ACode);
    qint64 CurrentCategory() const;
    const TParamType *CurrentType() const;
    bool GoToType(const QString &ACode);
    // The actions' work (the cards shown by the actions end here on OK).
    void DeleteCategory();
    void DeleteType();

    // The search: hides what does not match while filtering is on; finds the next match.
    void ApplyFilter();
    void Find(bool ABackward);

    QTreeWidget *vstCat = nullptr, *vstTypes = nullptr;
    QToolBar *tbCat = nullptr, *tbFilter = nullptr, *tbTypes = nullptr;
    QAction *acAddCat = nullptr, *acEditCat = nullptr, *acDelCat = nullptr, *acEditListTypes = nullptr, *acShowFilter = nullptr,
            *acFilter = nullptr, *acPrev = nullptr, *acNext = nullptr;
    QAction *acNew = nullptr, *acNewAsCopy = nullptr, *acEdit = nullptr, *acDelete = nullptr;
    QLineEdit *edFilter = nullptr;
    QTimer *tmrFilter = nullptr;
    QStackedWidget *Notebook = nullptr;
    QWidget *ParamTypes = nullptr, *CatTypeInfo = nullptr;
    QLabel *lblCatTypeName = nullptr, *lblCatTypeRemark = nullptr, *StatusPanel = nullptr;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void CategoryChanged();
    void FillTypes(const QString &AFocusCode = QString());
    void UpdateActions();
    void AddCategory();
    void EditCategory();
    void EditType(bool AInsert, bool AAsCopy);
    QTreeWidgetItem *CategoryItem(qint64 AId) const;
    const TParamCategory *Category(qint64 AId) const;
    QString TypeOfNode(QTreeWidgetItem *AItem) const;

    TbuDBConnection *FDB;
    QList<TCategoryType> FCategoryTypes;
    QList<TParamCategory> FCategories;
    QList<TParamType> FTypes;
    class QSplitter *FSplitter = nullptr;
};
