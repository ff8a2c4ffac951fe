#pragma once
// The parameters of a value-calculation method as a plan sees them. A method with a user function
// takes numbered parameters whose values belong to the plan: one number typed per parameter,
// stored as one text ("10;2;30", in parameter order, decimal point whatever the user typed). A
// method made of operators lists them read-only instead. Only one list is shown at a time.

#include <QList>
#include <QString>
#include <QWidget>

class QTreeWidget;

struct TFuncParam
{
    int No = 0;
    QString Name;
};

struct TMethodDetail
{
    QString Func, From, To, Arg, Priority, Remark, Formula;
};

class TframeDiscountFuncParams : public QWidget
{
    Q_OBJECT
public:
    explicit TframeDiscountFuncParams(QWidget *AParent = nullptr);

    QTreeWidget *VST = nullptr;            // parameters: name, value (editable)
    QTreeWidget *vstDiscDetails = nullptr; // operators

    // The parameters of a method with a user function, values empty.
    void InitParams(const QList<TFuncParam> &Params);
    // The operators of a method without one.
    void InitDetails(const QList<TMethodDetail> &Details);
    void FrameClear();
    bool UsesParams() const { return !FDetails; }

    // The values by parameter number joined by ";" (empty values add nothing).
    QString StringParams() const;
    // The k-th piece of the text to the parameter numbered k; other parameters keep their value.
    void SetStringParams(const QString &Text);
    // Every value must be a number; returns the first refusal ("" when all are numbers) and
    // writes the values back in the stored form (blanks gone, a point as separator).
    QString CheckCorrectParameters();

private:
    bool FDetails = false;
};
