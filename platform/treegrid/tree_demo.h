#pragma once
// A small tree grid to look at: columns, banded rows, check boxes, a group level and a sorted
// column. Used for the screen shots and by the widget tests.

class QWidget;
class TVirtualStringTree;

TVirtualStringTree *CreateTreeGridDemo(QWidget *Parent = nullptr);
