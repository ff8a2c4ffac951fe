#pragma once
// The status bar of the main windows: numbered panels (from 0) with a caption, a hint, a width
// and an optional picture from the bar's image list, as the data module fills them.

#include <QLabel>
#include <QPointer>
#include <QStatusBar>

#include <vector>

#include "ui/image_list.h"

class TbvxStatusPanel : public QLabel
{
    Q_OBJECT
public:
    explicit TbvxStatusPanel(QWidget *Parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString &Value) { setText(Value); }
    QString Hint() const { return toolTip(); }
    void SetHint(const QString &Value) { setToolTip(Value); }
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value) { FImageIndex = Value; }
    // Left and right margins around the text.
    int HorizontalMargins() const;

private:
    int FWidth = 50;
    int FImageIndex = -1;
};

class QDateTime;

// The work date in a panel, "dd.mm.yyyy (weekday)": a date the user set is red, with its time
// when it has one; otherwise in ANormal.
void ShowWorkDate(TbvxStatusPanel *APanel, const QDateTime &AValue, bool ACustom, const QColor &ANormal);

class TbvxStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit TbvxStatusBar(QWidget *Parent = nullptr);

    TbvxStatusPanel *AddPanel(int Width = 50);
    int PanelCount() const { return int(FPanels.size()); }
    // Nil out of range.
    TbvxStatusPanel *Panel(int Index) const;
    TbvxImageList *Images() const { return FImages; }
    void SetImages(TbvxImageList *Value) { FImages = Value; }

private:
    std::vector<TbvxStatusPanel *> FPanels; // children of the bar
    QPointer<TbvxImageList> FImages;
};
