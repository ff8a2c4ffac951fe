#pragma once
// A row of controls that wraps onto further rows when the window is narrower than the row: a
// filter or tool row of many labelled fields then never makes its window wider than the screen.
#include <QLayout>
#include <QList>

class TFlowLayout : public QLayout
{
public:
    explicit TFlowLayout(QWidget *AParent = nullptr, int ASpacing = 6);
    ~TFlowLayout() override;

    void addItem(QLayoutItem *AItem) override;
    int count() const override;
    QLayoutItem *itemAt(int AIndex) const override;
    QLayoutItem *takeAt(int AIndex) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int AWidth) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &ARect) override;

private:
    int DoLayout(const QRect &ARect, bool AApply) const;
    QList<QLayoutItem *> FItems;
};
