#include "ui/status_bar.h"

TbvxStatusPanel::TbvxStatusPanel(QWidget *Parent) : QLabel(Parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setMargin(2);
    setFixedWidth(FWidth);
}

void TbvxStatusPanel::SetWidth(int Value)
{
    FWidth = qMax(0, Value);
    setFixedWidth(FWidth);
}

int TbvxStatusPanel::HorizontalMargins() const
{
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin();
}

TbvxStatusBar::TbvxStatusBar(QWidget *Parent) : QStatusBar(Parent)
{
    setSizeGripEnabled(false);
}

TbvxStatusPanel *TbvxStatusBar::AddPanel(int Width)
{
    auto *panel = new TbvxStatusPanel(this);
    panel->setObjectName(QStringLiteral("Panel%1").arg(FPanels.size()));
    panel->SetWidth(Width);
    addWidget(panel);
    FPanels.push_back(panel);
    return panel;
}

TbvxStatusPanel *TbvxStatusBar::Panel(int Index) const
{
    return Index >= 0 && Index < PanelCount() ? FPanels[size_t(Index)] : nullptr;
}
