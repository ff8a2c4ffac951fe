#pragma once
// The "Fast Cube" sheet of a statistics page: the pivot of the page's result in the tree grid,
// with the row, column and measure fields chosen above it. The arrangement stays when a new
// result with the same fields comes; an empty result empties the cube.

#include "stat_pivot.h"

#include <QWidget>

class QComboBox;
class TVirtualStringTree;

class TframeCube : public QWidget
{
    Q_OBJECT
public:
    explicit TframeCube(QWidget *AParent = nullptr);

    // A new result: its fields are offered, and the cube is rebuilt when shown.
    void SetTable(const TStatTable *ATable);
    void SetLayout(const TPivotLayout &ALayout);
    TPivotLayout Layout() const;
    void Rebuild();

    const TStatPivot &Pivot() const { return FPivot; }
    TVirtualStringTree *Grid() const { return FGrid; }
    QComboBox *cbRow1 = nullptr, *cbRow2 = nullptr, *cbColumn = nullptr, *cbMeasure = nullptr;

private:
    void FillGrid();
    void OfferFields();

    const TStatTable *FTable = nullptr;
    QStringList FOffered;
    TStatPivot FPivot;
    TVirtualStringTree *FGrid = nullptr;
    bool FFilling = false;
};
