#pragma once
// The known building (object) editor: type, names, two postal addresses, floors and entrances,
// with its classifiers and custom parameters saved in the same transaction as the building.

#include "references/ref_editors.h"

#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QToolButton;
class TClassifierLinksEditor;
class TEntityParamsEditor;

class TfrmKnownBuilding : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmKnownBuilding(QWidget *AOwner = nullptr);
    ~TfrmKnownBuilding() override;

    QComboBox *cbBuildingType = nullptr;
    QLineEdit *edName = nullptr, *edShortName = nullptr, *edAddress = nullptr, *edAddress2 = nullptr;
    QToolButton *btnAddress = nullptr, *btnAddress2 = nullptr;
    QDoubleSpinBox *edFloorsCnt = nullptr, *edEntrCnt = nullptr;
    QWidget *tsClassifier = nullptr, *tsEntityParams = nullptr;
    TClassifierLinksEditor *Classifier() const { return FClassifier.get(); }
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }

protected:
    void BindFields() override;
    void AfterLoad() override;
    void CheckBeforePost() override;
    void WriteDependents(TbuRecord APosted) override;

private:
    qint64 BuildingId(TbuRecord R) const;
    std::unique_ptr<TClassifierLinksEditor> FClassifier;
    TEntityParamsEditor *FEntityParams = nullptr;
};

void RegisterBuildingEditor();
