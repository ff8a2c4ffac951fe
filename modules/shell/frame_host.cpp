/*
 * Provides a top-level window that keeps its placement in the global configuration and takes its
 * font from there, and a second one built on it that hosts a single frame. Placement is keyed by
 * objectName(), so a name change must come before LoadPlacement, and the base destructor saves
 * under the name held at the end. The hosted frame learns of its window through events sent on
 * show and destruction.
 */
#include "shell/frame_host.h"

#include "base/global_config.h"
#include "ui/font_text.h"
#include "ui/form_layout.h"

#include <QApplication>
#include <QCoreApplication>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

// ---- sizeable base ----

TfrmTNTSizeable::TfrmTNTSizeable(QWidget *AOwner) : TBaseForm(AOwner)
{
    setObjectName(QStringLiteral("frmTNTSizeable"));
    setWindowTitle(QStringLiteral("frmTNTSizeable"));
    if (AOwner)
        setWindowFlags(Qt::Window);
    resize(616, 407);
    SetPositionRaw(poScreenCenter);
    SetCloseByEscape(true);
    if (GlobalConfig()) {
        // Parts the text leaves out keep the current font.
        TbvxFont font;
        font.Font = this->font();
        StringToFont(GlobalReadString(QStringLiteral("forms"), QStringLiteral("font"), FontToString(font)), font);
        setFont(font.Font);
    }
    LoadPlacement();
}

TfrmTNTSizeable::~TfrmTNTSizeable()
{
    if (GlobalConfig())
        SaveFormLayout(objectName(), this);
}

void TfrmTNTSizeable::LoadPlacement()
{
    if (GlobalConfig())
        LoadFormLayout(objectName(), this);
}

void TfrmTNTSizeable::MinimizeApplication()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip && !w->isMinimized())
            w->showMinimized();
}

void TfrmTNTSizeable::changeEvent(QEvent *Event)
{
    TBaseForm::changeEvent(Event);
    // Minimising the other windows can bring state changes back here; FMinimizing keeps this
    // window from starting a second pass within the first.
    if (Event->type() != QEvent::WindowStateChange || FMinimizing || !isMinimized())
        return;
    // The whole program goes, not this window alone.
    FMinimizing = true;
    struct TReset
    {
        bool &F;
        ~TReset() { F = false; }
    } reset{FMinimizing};
    MinimizeApplication();
}

// ---- frame host ----

TfrmFramer::TfrmFramer(QWidget *AOwner, const TFrameClass &AFrameClass) : TfrmTNTSizeable(AOwner)
{
    setObjectName(QStringLiteral("frmFramer"));
    setWindowTitle(QStringLiteral("Framer"));
    resize(622, 413);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("pnlFramerClient"));
    auto *v = new QVBoxLayout(client);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    setCentralWidget(client);
    TntStatusBar1 = new QStatusBar(this);
    TntStatusBar1->setObjectName(QStringLiteral("TntStatusBar1"));
    TntStatusBar1->setFixedHeight(20);
    setStatusBar(TntStatusBar1);
    if (AFrameClass) {
        FFrame = AFrameClass(client);
        v->addWidget(FFrame);
        // A frame named frameViewDataBase gives the window name frameViewDataBase_form.
        if (!FFrame->objectName().isEmpty())
            setObjectName(FFrame->objectName() + QStringLiteral("_form"));
    }
    // The base constructor loaded the placement of frmTNTSizeable; this second load takes the one
    // stored under the final name.
    LoadPlacement();
}

TfrmFramer::~TfrmFramer()
{
    // The placement is stored by the base, under the name the window has now.
    if (FFrame) {
        // Sent here because the frame, a child widget, is still alive; the base destructors delete
        // it later.
        TFrameMessageEvent e(WM_FRAME_DEACTIVATE, this);
        QCoreApplication::sendEvent(FFrame, &e);
    }
}

void TfrmFramer::showEvent(QShowEvent *Event)
{
    TfrmTNTSizeable::showEvent(Event);
    // Spontaneous shows come from the window system, such as a restore after minimising, and must
    // not activate the frame again.
    if (Event->spontaneous() || !FFrame)
        return;
    TFrameMessageEvent activate(WM_FRAME_ACTIVATE, this);
    QCoreApplication::sendEvent(FFrame, &activate);
    TFrameMessageEvent caption(WM_FRAME_CAPTION, this);
    QCoreApplication::sendEvent(FFrame, &caption);
    // If the frame takes no focus, the next widget in the focus chain gets it, provided it lies
    // inside the frame.
    if (FFrame->focusPolicy() != Qt::NoFocus || FFrame->focusProxy())
        FFrame->setFocus();
    else if (QWidget *w = FFrame->nextInFocusChain(); w && FFrame->isAncestorOf(w))
        w->setFocus();
}
