/*
 * Builds a status bar from fixed-width sunken label panels and shows the work date in one of them.
 * AddPanel creates the panels and stores them in order, so a panel's index equals the number in
 * its object name. Panel looks them up by that index.
 */
#include "ui/status_bar.h"

#include <QDateTime>
#include <QLocale>

void ShowWorkDate(TbvxStatusPanel *APanel, const QDateTime &AValue, bool ACustom, const QColor &ANormal)
{
    if (!APanel)
        return;
    // Midnight counts as no time: a custom 05.03.2024 00:00:00 shows the date and weekday alone.
    const bool withTime = ACustom && AValue.time() != QTime(0, 0);
    QPalette pal = APanel->palette();
    pal.setColor(QPalette::WindowText, ACustom ? QColor(Qt::red) : ANormal);
    APanel->setPalette(pal);
    const QString text = QLocale(QLocale::Russian, QLocale::Russia)
                             .toString(AValue, withTime ? QStringLiteral("dd.MM.yyyy hh:mm:ss (dddd)")
                                                        : QStringLiteral("dd.MM.yyyy (dddd)"));
    if (APanel->Caption() != text)
        APanel->SetCaption(text);
}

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
    // The range is checked on the signed index, before the cast to size_t could turn -1 into a
    // huge number.
    return Index >= 0 && Index < PanelCount() ? FPanels[size_t(Index)] : nullptr;
}
