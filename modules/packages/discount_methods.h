#pragma once
// Value-calculation methods ("algorithms") and their operators. TfrmDiscountMethods: the tree of
// the methods of one service class by type, with their operators; in select mode it lets a plan
// card create or choose a method. TfrmDiscountMethod and TfrmDiscountDetail: the cards of a
// method and of an operator; each writes its record on OK and stays open when the database
// refuses it.

#include "packages/data/discount_method_routines.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// Each card the windows open, before it shows (tests drive them); the question boxes, answering
// QMessageBox::Yes, No or Cancel.
using TMethodCardHook = std::function<void(QDialog *)>;
using TMethodQuestion = std::function<int(const QString &Text)>;

class TfrmDiscountMethods : public QDialog
{
    Q_OBJECT
public:
    enum TNodeKind { nkType = 1, nkMethod = 2, nkDetail = 3 };
    explicit TfrmDiscountMethods(QWidget *AParent = nullptr);
    // Keeps the class shown for the next window.
    ~TfrmDiscountMethods() override;

    // A chooser: "Выбрать" and "Закрыть" instead of the status bar. Set before showing.
    void SetSelectMode(bool On);
    bool SelectMode() const { return FSelectMode; }
    QChar DiscMethTypesFilter; // null = every type
    bool CanEditTypeName = true;
    // After "Выбрать": the chosen method (also for a chosen operator).
    TDiscMethod CurrID;

    // Prepares the choice among the methods by statistics with AMethodId focused; true when found.
    bool EditDiscMethods(qint64 AMethodId, QChar AServiceClass);
    // Prepares the methods by statistics of class 'T' and creates one at once; true when made.
    bool NewDiscMethod();

    void FillServiceClassMenu(QChar AClass);
    QChar CurrentServiceClass() const { return FCurrentSrvClass; }
    void RebuildMethodTree();
    bool Focus(TNodeKind Kind, qint64 Id);

    bool CreateMethod();
    void CreateDetail();
    void EditNode();
    void DeleteNode();
    void Choose();

    QTreeWidget *Tree() const { return FTree; }
    QToolButton *smiServiceClass = nullptr;
    QMenu *ClassMenu = nullptr;
    QAction *acNewMethod = nullptr, *acNewDetail = nullptr, *acEdit = nullptr, *acDelete = nullptr,
            *acSelect = nullptr;
    QWidget *pnlButtons = nullptr;
    QStatusBar *StatusBar = nullptr;
    TMethodCardHook OnCard;
    TMethodQuestion Question;
    QString LastMessage() const { return FLastMessage; }

private:
    bool FSelectMode = false;
    QChar FCurrentSrvClass;
    QTreeWidget *FTree = nullptr;
    QList<TDiscMethod> FMethods;
    QList<TDiscDetail> FDetails;
    QString FLastMessage;
    TNodeKind CurrentKind() const;
    qint64 CurrentId() const;
    const TDiscMethod *MethodOf(qint64 Id) const;
    const TDiscDetail *DetailOf(qint64 Id) const;
    // The method of the focused method or operator node; nullptr otherwise.
    const TDiscMethod *FocusedMethod() const;
    QChar FocusedType() const;
    void UpdateActions();
    void SelectClassItem(QAction *Item);
    int Ask(const QString &Text);
    void Report(const QString &Text);
    int Run(QDialog &D);
    void AfterMethodSaved(const TDiscMethod &M);
};

class TfrmDiscountMethod : public QDialog
{
    Q_OBJECT
public:
    TfrmDiscountMethod(QWidget *AParent, const TDiscMethod &AMethod);
    const TDiscMethod &Method() const { return FMethod; }
    // Whether the type may be changed; applied when the card shows.
    bool CanEditTypeName = true;
    QLineEdit *edName = nullptr;
    QComboBox *cbTypeName = nullptr, *cbServiceClassName = nullptr, *cbValueTypes = nullptr;
    QLabel *ErrorLabel() const { return FError; }
    void accept() override;

protected:
    void showEvent(QShowEvent *E) override;
    bool eventFilter(QObject *O, QEvent *E) override;

private:
    TDiscMethod FMethod;
    QLabel *FError = nullptr;
    void FillValueTypes();
};

class TfrmDiscountDetail : public QDialog
{
    Q_OBJECT
public:
    // AUnit: the short name of the method's unit, shown beside both bounds.
    TfrmDiscountDetail(QWidget *AParent, const TDiscDetail &ADetail, const QString &AMethodName, const QString &AUnit);
    const TDiscDetail &Detail() const { return FDetail; }
    QComboBox *cbDetailMethod = nullptr, *cbDiscountFunction = nullptr, *cbVFNeq = nullptr, *cbVTNeq = nullptr;
    QLineEdit *edValueFrom = nullptr, *edValueTo = nullptr, *edValueType = nullptr, *edValueType1 = nullptr,
              *edBValue = nullptr, *edPriority = nullptr, *edExpression = nullptr;
    QLabel *ErrorLabel() const { return FError; }
    void accept() override;

private:
    TDiscDetail FDetail;
    QLabel *FError = nullptr;
};

// The texts of an operator's bounds: "0 <=" / "0 <" and "<= 60" / "< 60".
QString DetailFromText(const TDiscDetail &D);
QString DetailToText(const TDiscDetail &D);
