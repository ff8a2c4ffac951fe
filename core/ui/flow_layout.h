#pragma once
// A row of controls that wraps onto further lines when the window is narrower than the row:
// a bar of many buttons keeps all of them inside a small screen instead of widening its window
// past it. Its least width is that of its widest control.

#include <QLayout>
#include <QList>

class TFlowLayout : public QLayout
{
public:
    explicit TFlowLayout(QWidget *AParent = nullptr, int ASpacing = 6);
    ~TFlowLayout() override;

    void addItem(QLayoutItem *AItem) override;
    int count() const override { return int(FItems.size()); }
    QLayoutItem *itemAt(int AIndex) const override { return FItems.value(AIndex); }
    QLayoutItem *takeAt(int AIndex) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int AWidth) const override { return Arrange(QRect(0, 0, AWidth, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &ARect) override;

private:
    int Arrange(const QRect &ARect, bool AApply) const;
    QList<QLayoutItem *> FItems;
    int FSpacing;
};
