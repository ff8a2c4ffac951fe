#pragma once
// Two small dialogs of the resource editors: TfrmSelectWire picks one resource out of a list,
// limited to a service group and a set of resource types; TfrmTemplateInput makes a list of
// names from a template with a run of placeholder characters and a number range.

#include "resources/data/wire_rows.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTreeWidget;

class TfrmSelectWire : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectWire(QWidget *Parent = nullptr);

    // In: the resources offered (they need wire_id, name, group, type and period).
    QList<TClientWireRow> _Container;
    // In: only this group's resources when above 0.
    qint64 _ServiceGroupID = 0;
    // In: only these types when not empty.
    QString _WireTypes;
    // In: the resource to focus; out: the chosen one.
    qint64 _WireID = 0;
    QString _WireName;
    // The date against which ended periods are drawn grey; today when invalid.
    QDate WorkDate;

    QTreeWidget *vstWires = nullptr;
    // The offered rows after the filter, in list order.
    QList<TClientWireRow> Offered() const { return FOffered; }
    // Takes the current row into _WireID/_WireName and closes with OK; without one stays open.
    void accept() override;

protected:
    void showEvent(QShowEvent *E) override;

private:
    void Prepare();
    QList<TClientWireRow> FOffered;
};

// The most names one template may make: every name goes through the card's checks and into
// its list, so a range in the millions would only hang the program.
inline constexpr int kMaxTemplateNames = 10000;

class TfrmTemplateInput : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTemplateInput(QWidget *Parent = nullptr);

    // The names made on OK.
    QStringList Strings;

    QLineEdit *edMask = nullptr, *edBegin = nullptr, *edEnd = nullptr;
    QComboBox *cbTemplChar = nullptr;
    QCheckBox *chbZeroPad = nullptr;

    // Fills Strings from the input; raises the expansion's message, or the limit's when the
    // range makes more than kMaxTemplateNames names.
    void Expand();
    // Closes with OK only when the expansion succeeds; its error is shown and the input stays.
    void accept() override;

protected:
    void showEvent(QShowEvent *E) override;
};
