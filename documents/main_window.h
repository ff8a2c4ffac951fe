#pragma once
// The main window of bxBill: the document search on the left (with "Не очищать результат" and
// "Обновить" under it) and the document list with its information panel on the right.

#include "ui/data_form.h"

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;
class QSplitter;
class TframeBillsList;
class TframeBillsSearchParams;

class TfrmMain : public TswDataFormStatus
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *AOwner = nullptr);
    ~TfrmMain() override;

    // Searches with the panel's choice, appending when "Не очищать результат" is checked. The
    // number of documents found.
    int ReselectBills();
    // Reads the options of section "setup" that the list follows.
    void ApplySettings();
    // The settings dialog; true after OK.
    bool Setup();

    QWidget *pnlSearchParams = nullptr;
    TframeBillsSearchParams *frameBillsSearchParams = nullptr;
    TframeBillsList *frameBills = nullptr;
    QCheckBox *chkAppendResult = nullptr;
    QPushButton *btnRefresh = nullptr;
    QSplitter *swSplitter = nullptr;
    QMenu *tbiRun = nullptr;
    QAction *acRefresh = nullptr, *acAppendResult = nullptr, *acShowQuery = nullptr, *acResetFilter = nullptr,
            *acSetup = nullptr;
};
