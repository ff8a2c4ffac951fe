#pragma once
// The unit and export code of an entry type that a new service type went into, asked when the
// entry type lacks them. The values are posted in memory only; the caller writes them.

#include "ui/data_form_dialog.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class TWrapperList;

class TfrmBillEntryTypeTmp : public TswDataFormDialog
{
    Q_OBJECT
public:
    // AContainer: the _bill_entry_types_tmp container in user insert.
    TfrmBillEntryTypeTmp(QWidget *AOwner, TbuDataContainer *AContainer);
    ~TfrmBillEntryTypeTmp() override;

    QComboBox *cbValueType = nullptr;
    QLabel *lblValueType = nullptr, *lblExportCode = nullptr;
    QLineEdit *edExportCode = nullptr;

    TbuDataContainer *Container() const { return FContainer; }
    // The pending record while shown; after OK the posted one.
    TbuRecord Record() const { return FRecord; }

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    TbuDataContainer *FContainer = nullptr;
    TbuRecord FRecord = nullptr;
    std::unique_ptr<TWrapperList> FWrappers;
    bool FShown = false;
};
