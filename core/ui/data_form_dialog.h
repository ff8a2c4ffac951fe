#pragma once
// The dialog window that hosts one data frame above a bottom strip: a one-line status field and
// the OK, Cancel and Apply buttons, which it hands to the frame (a grid frame drives them through
// its actions). The page-control variant puts the frame on the first tab sheet.

#include "ui/data_form.h"

#include <functional>

class QFrame;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TswDataFormDialog : public TswDataForm
{
    Q_OBJECT
public:
    explicit TswDataFormDialog(QWidget *AOwner = nullptr, TswDlgOptions ADlgOptions = {});

    QWidget *pnlBottom = nullptr;
    QFrame *bvlPnl = nullptr;
    QWidget *pnlOk = nullptr, *pnlCancel = nullptr, *pnlApply = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnApply = nullptr;
    QWidget *pnlSimpleInfo = nullptr;
    QLineEdit *edSimpleInfo = nullptr;

    void SetDialogButtons(TswDlgButtons ADlgButtons, const QString &OkCaption, const QString &CancelCaption,
                          const QString &ApplyCaption) override;
    using TswDataForm::SetSimpleInfo;
    void SetSimpleInfo(const QString &ACaption, const QString &AHint) override;
    void btnApplyClick();

protected:
    void InsertFrame() override;
    void keyPressEvent(QKeyEvent *Event) override;
    // Gives the hosted frame the three buttons.
    void HandButtonsToFrame();
    // The closing OK of a card: runs Save; when it fails, the error is shown and the dialog stays
    // open in its mode (Action becomes caNone). False then.
    bool SaveOnClose(const std::function<void()> &Save, TCloseAction &Action);

    QWidget *FClient = nullptr;
};

class TswDataFormDialogPC : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TswDataFormDialogPC(QWidget *AOwner = nullptr, TswDlgOptions ADlgOptions = {});

    QTabWidget *PageControl = nullptr;
    QWidget *tsMain = nullptr;

protected:
    void InsertFrame() override;
};
