#pragma once
// Changing some properties of several resources at once. Each control starts with the value
// all selected resources share (empty, or a grey check box, when they differ); only the controls
// the user changed are written, to every selected resource, in one transaction, which the
// re-billing check may take back (the dialog then returns Cancel).

#include "resources/data/wire_rows.h"

#include "ui/data_form_dialog.h"

#include <QList>
#include <QVariant>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class TswDateTimeEdit;

class TfrmClientWireEd : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TfrmClientWireEd(QWidget *AOwner = nullptr);

    // Set before showing.
    TbuDBConnection *DB = nullptr;
    QList<TClientWireRow> SelectedRecords;

    QWidget *pnlManager = nullptr, *pnlState = nullptr, *pnlBeginDt = nullptr, *pnlEndDt = nullptr,
            *pnlHiddenUntil = nullptr, *pnlWireOperator = nullptr, *pnlWireIsBeautiful = nullptr, *pnlNoExt = nullptr,
            *pnlIsTransit = nullptr, *pnlRemark = nullptr, *pnlSource = nullptr;
    QComboBox *cmbManager = nullptr, *cmbState = nullptr, *cmbWireOperator = nullptr, *cmbSource = nullptr;
    TswDateTimeEdit *edBeginDt = nullptr, *edEndDt = nullptr, *edHiddenUntil = nullptr;
    QCheckBox *chkIsBeautiful = nullptr, *chkNoExt = nullptr, *chkIsTransit = nullptr;
    QPlainTextEdit *memRemark = nullptr;

    // The service classes the selected resources share ("" when they differ).
    const QString &ServiceClasses() const { return FServiceClasses; }
    // Whether the control carries a change marker.
    bool IsChanged(QWidget *Control) const;
    // Drops the marker and reloads the starting value (the marker's double click).
    void Restore(QWidget *Control);

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    struct TItem
    {
        QWidget *Control = nullptr;
        QString Column;
        QVariant Start;     // the shared value, null when the resources differ
        bool Common = true; // all selected resources hold the same value
        QLabel *Marker = nullptr;
    };
    void Fill();
    void Load(TItem &I);
    QVariant Current(const TItem &I) const;
    void Mark(TItem &I);
    // False when the re-billing check was declined (nothing written).
    bool Save();
    TItem *Find(QWidget *Control);

    std::vector<TItem> FItems;
    QString FServiceClasses;
    bool FLoading = false;
    bool FShown = false;
};

// Shows the dialog for the rows; true when it wrote (OK).
bool EditClientWires(QWidget *Owner, TbuDBConnection *ADB, const QList<TClientWireRow> &Rows);
