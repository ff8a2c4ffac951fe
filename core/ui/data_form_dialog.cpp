/*
 * Builds the dialog window around a hosted data frame and ties its buttons and keys to applying
 * and closing. The constructors leave a placeholder stretch, or in the page-control variant a tab
 * control, in slot 0 of the client layout, above the button strip. InsertFrame later puts the
 * frame there or on the main sheet, enlarges the window by what surrounds the frame and hands it
 * the buttons. From then on the frame's modified state drives Apply, while OK and Cancel set the
 * modal result that ends the dialog.
 */
#include "ui/data_form_dialog.h"

#include "ui/application.h"
#include "ui/grid_frames.h"
#include "ui/period_selector.h"
#include "ui/ui_texts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TswDataFormDialog::TswDataFormDialog(QWidget *AOwner, TswDlgOptions ADlgOptions) : TswDataForm(AOwner, ADlgOptions)
{
    setObjectName(QStringLiteral("swDataFormDialog"));
    SetDialogType(dtDialog);
    resize(312, 213);
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("pnlClient"));
    auto *V = new QVBoxLayout(FClient);
    V->setContentsMargins(0, 0, 0, 0);
    V->setSpacing(0);
    setCentralWidget(FClient);

    pnlBottom = new QWidget(FClient);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(37);
    auto *B = new QVBoxLayout(pnlBottom);
    B->setContentsMargins(6, 0, 6, 0);
    B->setSpacing(0);
    bvlPnl = new QFrame(pnlBottom);
    bvlPnl->setObjectName(QStringLiteral("bvlPnl"));
    bvlPnl->setFrameShape(QFrame::HLine);
    bvlPnl->setFrameShadow(QFrame::Sunken);
    bvlPnl->setFixedHeight(2);
    B->addWidget(bvlPnl);
    auto *Row = new QHBoxLayout();
    Row->setContentsMargins(0, 4, 0, 4);
    Row->setSpacing(0);
    B->addLayout(Row);

    pnlSimpleInfo = new QWidget(pnlBottom);
    pnlSimpleInfo->setObjectName(QStringLiteral("pnlSimpleInfo"));
    auto *SI = new QHBoxLayout(pnlSimpleInfo);
    SI->setContentsMargins(0, 0, 0, 0);
    edSimpleInfo = new QLineEdit(pnlSimpleInfo);
    edSimpleInfo->setObjectName(QStringLiteral("edSimpleInfo"));
    edSimpleInfo->setReadOnly(true);
    edSimpleInfo->setFrame(false);
    edSimpleInfo->setFocusPolicy(Qt::NoFocus);
    edSimpleInfo->setStyleSheet(QStringLiteral("background: palette(button);"));
    edSimpleInfo->clear();
    edSimpleInfo->hide();
    SI->addWidget(edSimpleInfo);
    // The panel keeps stretch 1 in the row even while its field is hidden, which holds the buttons
    // at the right edge.
    Row->addWidget(pnlSimpleInfo, 1);

    const auto Button = [&](QWidget *&Panel, QPushButton *&Btn, const char *PName, const char *BName, const QString &Text) {
        Panel = new QWidget(pnlBottom);
        Panel->setObjectName(QString::fromLatin1(PName));
        // 81 is the 6 pixel left margin plus the 75 pixel button, so hiding a panel removes the
        // gap along with its button.
        Panel->setFixedWidth(81);
        auto *L = new QHBoxLayout(Panel);
        L->setContentsMargins(6, 0, 0, 0);
        Btn = new QPushButton(Text, Panel);
        Btn->setObjectName(QString::fromLatin1(BName));
        Btn->setFixedSize(75, 23);
        L->addWidget(Btn);
        AddDummyLabel(this, Panel);
        Row->addWidget(Panel);
    };
    Button(pnlOk, btnOk, "pnlOk", "btnOk", swBtnOK);
    Button(pnlCancel, btnCancel, "pnlCancel", "btnCancel", swBtnCancel);
    Button(pnlApply, btnApply, "pnlApply", "btnApply", swBtnApply);
    btnOk->setDefault(true);
    // A modeless dialog closes itself; a modal one leaves its loop with the result.
    const auto CloseWith = [this](int Result) {
        if (IsModal())
            SetModalResult(Result);
        else {
            // The result is stored before close(), so whatever runs during the closing already
            // finds it.
            SetModalResultRaw(Result);
            close();
        }
    };
    connect(btnOk, &QPushButton::clicked, this, Guarded([CloseWith](auto &&...) { CloseWith(mrOk); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([CloseWith](auto &&...) { CloseWith(mrCancel); }));
    connect(btnApply, &QPushButton::clicked, this, Guarded([this](auto &&...) { btnApplyClick(); }));
    // This stretch must stay the first layout item: InsertFrame and the page-control constructor
    // take it out by index 0.
    V->addStretch(1);
    V->addWidget(pnlBottom);
    // Has to follow the creation of the buttons, because this override shows, hides and captions
    // them.
    SetDialogButtons(DialogButtons(), QString(), QString(), QString());
}

void TswDataFormDialog::SetDialogButtons(TswDlgButtons ADlgButtons, const QString &OkCaption,
                                         const QString &CancelCaption, const QString &ApplyCaption)
{
    TswDataForm::SetDialogButtons(ADlgButtons, OkCaption, CancelCaption, ApplyCaption);
    pnlOk->setVisible(ADlgButtons.testFlag(dbOk));
    pnlCancel->setVisible(ADlgButtons.testFlag(dbCancel));
    pnlApply->setVisible(ADlgButtons.testFlag(dbApply));
    btnOk->setText(!OkCaption.isEmpty()                          ? OkCaption
                   : DialogOptions().testFlag(doSelectMode) ? swBtnSelect
                                                                 : swBtnOK);
    // Without an OK there is nothing to cancel, so a frame that asks for dbCancel alone gets the
    // swBtnClose caption.
    btnCancel->setText(!CancelCaption.isEmpty()        ? CancelCaption
                       : ADlgButtons.testFlag(dbOk) ? swBtnCancel
                                                       : swBtnClose);
    btnApply->setText(!ApplyCaption.isEmpty() ? ApplyCaption : swBtnApply);
    // Apply follows the hosted frame's modified state, whatever the set was before.
    if (Frame() && Frame()->ApplyButton() == btnApply)
        btnApply->setEnabled(Frame()->IsDataModified());
}

void TswDataFormDialog::SetSimpleInfo(const QString &ACaption, const QString &AHint)
{
    edSimpleInfo->setVisible(true);
    edSimpleInfo->setText(ACaption);
    edSimpleInfo->setToolTip(AHint.isEmpty() ? ACaption : AHint);
}

void TswDataFormDialog::btnApplyClick()
{
    if (Frame())
        Frame()->Apply();
}

// Needs a hosted frame. Apply is disabled first, and the frame enables it again at once if its
// data is already modified.
void TswDataFormDialog::HandButtonsToFrame()
{
    btnApply->setEnabled(false);
    Frame()->SetDialogButtonControls(btnOk, btnCancel, btnApply);
}

void TswDataFormDialog::InsertFrame()
{
    TswDataFrame *F = Frame();
    const int BottomHeight = pnlBottom->height();
    InflateConstraints(this, 0, BottomHeight);
    // The height is read before the frame enters the layout, which may resize it. A frame 400 high
    // over the 37 pixel strip gives a window 437 high.
    resize(width(), F->height() + BottomHeight);
    auto *V = static_cast<QVBoxLayout *>(FClient->layout());
    // The frame takes the place of the stretch above the bottom strip.
    delete V->takeAt(0);
    F->setParent(FClient);
    V->insertWidget(0, F, 1);
    setTabOrder(F, pnlBottom);
    F->show();
    HandButtonsToFrame();
    // A grid reaches down to the buttons: no separating line.
    if (qobject_cast<TswDataFrameVST *>(F))
        bvlPnl->setFrameShape(QFrame::NoFrame);
    F->setFocus();
}

void TswDataFormDialog::keyPressEvent(QKeyEvent *Event)
{
    const auto ClickIfLive = [Event](QPushButton *B) {
        // SetDialogButtons hides the panel and not the button itself, so visibility is tested up
        // to the window. A hidden or disabled button leaves the key to the base class.
        if (!B->isVisibleTo(B->window()) || !B->isEnabled())
            return false;
        B->click();
        Event->accept();
        return true;
    };
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && Event->modifiers() == Qt::NoModifier
        && ClickIfLive(btnOk))
        return;
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier && ClickIfLive(btnCancel))
        return;
    TswDataForm::keyPressEvent(Event);
}

TswDataFormDialogPC::TswDataFormDialogPC(QWidget *AOwner, TswDlgOptions ADlgOptions)
    : TswDataFormDialog(AOwner, ADlgOptions)
{
    setObjectName(QStringLiteral("swDataFormDialogPC"));
    PageControl = new QTabWidget(FClient);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsMain = new QWidget(PageControl);
    tsMain->setObjectName(QStringLiteral("tsMain"));
    auto *L = new QVBoxLayout(tsMain);
    L->setContentsMargins(0, 0, 0, 0);
    PageControl->addTab(tsMain, QStringLiteral("Основные"));
    PageControl->setCurrentWidget(tsMain);
    auto *V = static_cast<QVBoxLayout *>(FClient->layout());
    delete V->takeAt(0);
    // InsertFrame counts on these margins: 6 left and 6 right make its 12, and the top one its 6.
    V->setContentsMargins(6, 6, 6, 0);
    V->insertWidget(0, PageControl, 1);
    setTabOrder(PageControl, pnlBottom);
    bvlPnl->setFrameShape(QFrame::NoFrame);
    AttachPageControlHelper(PageControl);
}

void TswDataFormDialogPC::InsertFrame()
{
    TswDataFrame *F = Frame();
    // The sheet gets exactly the frame's size: what lies around the sheet is added to it.
    const QSize Around = QSize(12, 6 + pnlBottom->height()) + PageControl->sizeHint() - tsMain->sizeHint();
    // If the tab control needs 4 by 25 pixels more than its sheet, Around is 16 by 68, and a frame
    // of 400 by 300 gets a window of 416 by 368. The constraints then grow by the same difference,
    // before the layout can change the frame's size.
    resize(F->width() + Around.width(), F->height() + Around.height());
    InflateConstraints(this, width() - F->width(), height() - F->height());
    HandButtonsToFrame();
    F->setParent(tsMain);
    tsMain->layout()->addWidget(F);
    F->lower();
    F->show();
    F->setFocus();
}

bool TswDataFormDialog::SaveOnClose(const std::function<void()> &Save, TCloseAction &Action)
{
    bool failed = false;
    GuardedCall([&] {
        try {
            Save();
        } catch (...) {
            // The failure is noted here and the error thrown on, so that GuardedCall still reports
            // it.
            failed = true;
            throw;
        }
    });
    if (failed) {
        // Clearing the result together with caNone keeps the dialog open without a leftover OK.
        SetModalResultRaw(mrNone);
        Action = caNone;
    }
    return !failed;
}
