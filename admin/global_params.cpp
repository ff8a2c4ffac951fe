#include "global_params.h"

#include "parameters/change_info.h"
#include "parameters/entity_params.h"

#include "base/message_sink.h"
#include "containers/captions.h"
#include "containers/container_database.h"
#include "ui/application.h"
#include "ui/data_module.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmGlobalParams::TfrmGlobalParams(QWidget *Parent) : QDialog(Parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setObjectName(QStringLiteral("frmGlobalParams"));
    TbuDataContainer *params = DM->Database()->GetContainer(QStringLiteral("global_params"));
    const QString caption = ResolveContainerCaption(params, vkForm);
    setWindowTitle(caption);
    resize(720, 480);
    auto *lay = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    tsMain = new QWidget;
    PageControl->addTab(tsMain, caption);
    lay->addWidget(PageControl);
    auto *buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QDialogButtonBox::Ok);
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    btnApply = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::ApplyRole);
    lay->addWidget(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { done(Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(Rejected); });
    connect(btnApply, &QPushButton::clicked, this, Guarded([this](bool) { Apply(); }));

    // The values without an entity: the editor of the empty entity kind.
    FEditor = TEntityParamsEditor::CreateOnTabSheet(this, tsMain, nullptr);
    PageControl->setTabText(0, caption);
    PageControl->setTabVisible(0, true);
    if (FEditor) {
        FEditor->LoadAll();
        FEditor->OnChange = [this](TEntityParamsEditor *) { btnApply->setEnabled(true); };
    }
    btnApply->setEnabled(false);
    CreateParamsChangeInfoFrame(this, PageControl, params, QString(), false);
}

TfrmGlobalParams::~TfrmGlobalParams() = default;

TfrmGlobalParams *TfrmGlobalParams::ShowGlobalParams(QWidget *AOwner)
{
    if (!FInstance)
        FInstance = new TfrmGlobalParams(AOwner);
    FInstance->show();
    FInstance->raise();
    FInstance->activateWindow();
    return FInstance;
}

void TfrmGlobalParams::Apply()
{
    btnApply->setEnabled(false);
    try {
        if (FEditor)
            FEditor->SaveAll();
    } catch (...) {
        btnApply->setEnabled(true);
        throw;
    }
    TEntityParamsEditor::Reload(FEditor);
}

bool TfrmGlobalParams::CloseQuery()
{
    if (FResultSet || !btnApply->isEnabled())
        return true;
    switch (MsgWarning(this, QStringLiteral("Сохранить изменения?"), MB_YESNOCANCEL)) {
    case IDYES:
        setResult(Accepted);
        return true;
    case IDNO:
        setResult(Rejected);
        return true;
    default:
        return false;
    }
}

void TfrmGlobalParams::done(int AResult)
{
    setResult(AResult);
    FResultSet = true;
    close();
}

void TfrmGlobalParams::closeEvent(QCloseEvent *AEvent)
{
    const bool wasSet = FResultSet;
    if (!CloseQuery()) {
        AEvent->ignore();
        return;
    }
    FResultSet = true;
    if (result() == Accepted && btnApply->isEnabled()) {
        bool saved = false;
        GuardedCall([&] {
            if (FEditor)
                FEditor->SaveAll();
            saved = true;
        });
        if (!saved) {
            FResultSet = wasSet;
            AEvent->ignore();
            return;
        }
    }
    QDialog::done(result());
    AEvent->accept();
}
