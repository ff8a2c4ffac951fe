#pragma once
// The record viewer "Значение записи": the fields of a grid's current record as rows (caption,
// type code, value), with previous and next buttons that move the grid's selection, and
// copying of a value. The value is read at every paint, so the viewer follows the grid.

#include "treegrid/virtual_string_tree.h"
#include "ui/data_form.h"

#include <QFlags>

#include <functional>
#include <vector>

class QAction;
class QToolBar;
class TCustomVSTWrapper;
class TVirtualStringTree;
class TbuField;

enum TViewRecordOption { vroShowNames = 0x1, vroShowTypes = 0x2, vroShowAllFields = 0x4, vroShowPrimaryId = 0x8 };
Q_DECLARE_FLAGS(TViewRecordOptions, TViewRecordOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TViewRecordOptions)

// The type code of the type column: "A20", "$", "I", "D", ... ("?" for the rest).
QString FieldTypeCode(TbuField *AField);

class TfrmViewRecordW : public TswDataForm
{
    Q_OBJECT
public:
    explicit TfrmViewRecordW(QWidget *AOwner = nullptr);
    ~TfrmViewRecordW() override;

    QToolBar *TBXToolbar1 = nullptr;
    QAction *tbxPrev = nullptr, *tbxNext = nullptr, *tbxClose = nullptr;
    TVirtualStringTree *vstRecord = nullptr;

    // The grid whose current record is shown (not owned).
    TCustomVSTWrapper *Wrapper = nullptr;
    TViewRecordOptions Options;
    std::function<void(TfrmViewRecordW *Sender)> OnGetCaption;

    const std::vector<TbuField *> &Fields() const { return FFields; }
    void UpdateNavigation();
    void FillFieldRows();
    void btPrevClick();
    void btNextClick();

protected:
    void swDataFormCreate();
    void swDataFormShow();
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void vstRecordGetText(PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType, QString &CellText);
    void vstRecordKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    void vstRecordMeasureItem(PVirtualNode Node, int &NodeHeight);
    TbuField *RowField(PVirtualNode Node) const;
    QString ValueText(TbuField *F) const;

    std::vector<TbuField *> FFields;
    bool FFieldsChosen = false;
};
