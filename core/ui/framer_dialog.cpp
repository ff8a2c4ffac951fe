/*
 * Builds a dialog with a content area above a right-aligned OK/Cancel strip, and a descendant that
 * puts one caller-made frame into that area. The first show the program asks for runs the create
 * step (font, then stored layout), freezes a dialog that is not sizeable and then, in the
 * descendant, activates and captions the frame. Destruction saves the layout and deactivates the
 * frame, with flags that keep each step from running twice. OK passes through the virtual
 * btOKClick, so a validation that throws leaves the dialog open.
 */
#include "ui/framer_dialog.h"

#include "base/global_config.h"
#include "ui/application.h"
#include "ui/font_text.h"
#include "ui/form_layout.h"
#include "ui/ui_texts.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// ---- TfrmTNTDialog ----

TfrmTNTDialog::TfrmTNTDialog(QWidget *AOwner) : TswDataForm(AOwner)
{
    setObjectName(QStringLiteral("frmTNTDialog"));
    setWindowFlags(Qt::Dialog);
    SetBorderStyleRaw(bsDialog);
    // Escape is the Cancel button's; the layout is kept by the create and destroy handlers.
    SetCloseByEscape(false);
    SetLoadSaveOptions({});
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    FClient = new QWidget(central);
    FClient->setObjectName(QStringLiteral("pnlClient"));
    auto *clientLayout = new QVBoxLayout(FClient);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(FClient, 1);
    TntPanel1 = new QWidget(central);
    TntPanel1->setObjectName(QStringLiteral("TntPanel1"));
    // 34 is the 3 of the bevel plus the 31 of the button panel, which the layout stacks without
    // margin or spacing.
    TntPanel1->setFixedHeight(34);
    TntBevel1 = new QFrame(TntPanel1);
    TntBevel1->setObjectName(QStringLiteral("TntBevel1"));
    TntBevel1->setFrameShape(QFrame::HLine);
    TntBevel1->setFrameShadow(QFrame::Sunken);
    TntBevel1->setFixedHeight(3);
    TntPanel2 = new QWidget(TntPanel1);
    TntPanel2->setObjectName(QStringLiteral("TntPanel2"));
    TntPanel2->setFixedSize(200, 31);
    btOK = new QPushButton(swBtnOK, TntPanel2);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setGeometry(24, 4, 75, 23);
    btOK->setDefault(true);
    btCancel = new QPushButton(swBtnCancel, TntPanel2);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setGeometry(110, 4, 75, 23);
    auto *panelLayout = new QVBoxLayout(TntPanel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(TntBevel1);
    panelLayout->addWidget(TntPanel2, 0, Qt::AlignRight);
    column->addWidget(TntPanel1);
    setCentralWidget(central);
    resize(398, 243);
    connect(btOK, &QPushButton::clicked, this, Guarded([this](auto &&...) { btOKClick(); }));
    connect(btCancel, &QPushButton::clicked, this, Guarded([this](auto &&...) {
                // A modeless dialog closes without setting a result here, while OK stores mrOk
                // before it closes.
                if (IsModal())
                    SetModalResult(mrCancel);
                else
                    close();
            }));
}

// Saves the layout of a plain dialog. For the framer dialog the derived destructor has already
// done so, and FDestroyedStep makes this call return at once.
TfrmTNTDialog::~TfrmTNTDialog()
{
    GuardedCall([this] { TntFormDestroy(); });
}

void TfrmTNTDialog::SetSizeable(bool V)
{
    SetBorderStyleRaw(V ? bsSizeable : bsDialog);
}

// Runs at the first show and not in the constructor, because a derived constructor may still
// change the object name, which is the settings section, and the sizeable style.
void TfrmTNTDialog::TntFormCreate()
{
    if (FCreatedStep)
        return;
    FCreatedStep = true;
    if (!GlobalConfig())
        return;
    TbvxFont font;
    font.Font = this->font();
    const QString text = GlobalReadString(QStringLiteral("forms"), QStringLiteral("font"), QString());
    if (!text.isEmpty() && StringToFont(text, font))
        setFont(font.Font);
    if (IsSizeable())
        LoadFormLayout(objectName(), this);
}

// Writes to the section named by the current object name, so the name must not change after the
// show, or the next run would read another section.
void TfrmTNTDialog::TntFormDestroy()
{
    if (FDestroyedStep)
        return;
    FDestroyedStep = true;
    if (GlobalConfig() && IsSizeable())
        SaveFormLayout(objectName(), this);
}

void TfrmTNTDialog::showEvent(QShowEvent *Event)
{
    if (!Event->spontaneous())
        GuardedCall([this] { TntFormCreate(); });
    // Frozen after the create step, so the size in force at the first show is the one that stays.
    if (!IsSizeable() && !Event->spontaneous())
        setFixedSize(size());
    TswDataForm::showEvent(Event);
}

void TfrmTNTDialog::changeEvent(QEvent *Event)
{
    TswDataForm::changeEvent(Event);
    // Minimizing the dialog minimizes the whole program instead.
    if (Event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // Leaving out windows already minimized also ends the chain when another of these dialogs
        // gets the same event from this loop.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != this && !(w->windowState() & Qt::WindowMinimized))
                w->showMinimized();
    }
}

void TfrmTNTDialog::btOKClick()
{
    if (IsModal())
        SetModalResult(mrOk);
    else {
        SetModalResultRaw(mrOk);
        close();
    }
}

// ---- TfrmFramerDialog ----

TfrmFramerDialog::TfrmFramerDialog(QWidget *AOwner, const TFrameClass &AFrameClass, bool ASizeable)
    : TfrmTNTDialog(AOwner)
{
    setMinimumSize(300, 200);
    if (ASizeable) {
        SetSizeable(true);
        // Replaces the Qt::Dialog flags of the base, so the window gets minimize and maximize
        // buttons.
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    }
    if (!AFrameClass)
        return;
    FFrame = AFrameClass(this);
    FFrame->setParent(ClientArea());
    ClientArea()->layout()->addWidget(FFrame);
    // A frame named "orders" makes the dialog "orders_form", which gives its layout a section of
    // its own.
    if (!FFrame->objectName().isEmpty())
        setObjectName(FFrame->objectName() + QStringLiteral("_form"));
}

// The frame is told here, while it still exists: its parent, the client area, goes later with the
// base classes. A frame that was not shown gets no deactivate message.
TfrmFramerDialog::~TfrmFramerDialog()
{
    GuardedCall([this] { TntFormDestroy(); });
    if (FFrame && FActivated) {
        TFrameMessageEvent deactivate(WM_FRAME_DEACTIVATE);
        GuardedCall([&] { QCoreApplication::sendEvent(FFrame, &deactivate); });
    }
}

void TfrmFramerDialog::showEvent(QShowEvent *Event)
{
    TfrmTNTDialog::showEvent(Event);
    if (Event->spontaneous() || !FFrame || FActivated)
        return;
    // Set before the messages go out, so a failing activation is not repeated at the next show.
    FActivated = true;
    GuardedCall([this] {
        TFrameMessageEvent activate(WM_FRAME_ACTIVATE);
        QCoreApplication::sendEvent(FFrame, &activate);
        TFrameMessageEvent caption(WM_FRAME_CAPTION, this);
        QCoreApplication::sendEvent(FFrame, &caption);
        // The ancestor test keeps the focus from jumping to the button panel when the frame has no
        // child to take it.
        if (FFrame->focusPolicy() != Qt::NoFocus || FFrame->focusProxy())
            FFrame->setFocus();
        else if (QWidget *first = FFrame->nextInFocusChain(); first && FFrame->isAncestorOf(first))
            first->setFocus();
    });
}

void TfrmFramerDialog::btOKClick()
{
    // Clears the result of an earlier attempt, so a validation that throws leaves mrNone behind.
    SetModalResultRaw(mrNone);
    // A validation that raises is shown (by the guard of the click) and the dialog stays.
    if (OnValidate)
        OnValidate(FFrame);
    TfrmTNTDialog::btOKClick();
}

// Enter goes to OnDialogKey first, then to OK if it is enabled and visible, and last to the base.
// Using click() sends the key through the same guard and validation as the mouse.
void TfrmFramerDialog::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        if (OnDialogKey) {
            bool handled = false;
            qintptr result = 0;
            OnDialogKey(this, QChar(13), handled, result);
            if (handled) {
                Event->accept();
                return;
            }
        }
        if (btOK->isEnabled() && btOK->isVisible()) {
            btOK->click();
            Event->accept();
            return;
        }
    }
    TfrmTNTDialog::keyPressEvent(Event);
}
