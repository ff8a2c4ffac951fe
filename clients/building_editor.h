#pragma once
// The known building (object) editor: type, names, two postal addresses, floors and entrances.
// Its classifier and custom-parameter pages come with the classifier and parameter editors and
// stay hidden until those are part of the program.

#include "ref_editors.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QToolButton;

class TfrmKnownBuilding : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmKnownBuilding(QWidget *AOwner = nullptr);

    QComboBox *cbBuildingType = nullptr;
    QLineEdit *edName = nullptr, *edShortName = nullptr, *edAddress = nullptr, *edAddress2 = nullptr;
    QToolButton *btnAddress = nullptr, *btnAddress2 = nullptr;
    QDoubleSpinBox *edFloorsCnt = nullptr, *edEntrCnt = nullptr;
    QWidget *tsClassifier = nullptr, *tsEntityParams = nullptr;

protected:
    void BindFields() override;
    void AfterLoad() override;
};

void RegisterBuildingEditor();
