#pragma once
// The search of clients, contracts, service groups, services and resources: the entity
// selector's filters plus conditions on the custom parameters entered in the parameter filter
// panel beside the tree. Single selection; the kind searched is chosen with radio buttons.
// Parameter values are staged and compared in the database, never written into the statement.

#include "parameters/custom_params_filter.h"
#include "parameters/entity_selector_frame.h"

#include <array>

class QRadioButton;
class QSplitter;

class TframeSearchClientEntity : public TframeSelectClientEntity
{
    Q_OBJECT
public:
    explicit TframeSearchClientEntity(QObject *AOwner = nullptr);
    ~TframeSearchClientEntity() override;

    // ---- design
    QGroupBox *gbWhat = nullptr;
    std::array<QRadioButton *, 5> rbKinds{}; // clients .. resources, kinds 1-5
    QSplitter *splParamsFilter = nullptr;
    TframeCustomParamsFilter *frameCustomParamsFilter1 = nullptr;
    TbvxAction *acParamsFilter = nullptr;

    void SetClientEntity(TSelectClientEntity V);
    QString GetCaption() override;
    void ClearFilter() override;
    void UpdateCheckedCount() override {}
    QString FilterString() override;
    QString ApplySavedFilter() override;

    // The parameter rows with a value, as conditions of the search.
    void BuildParamsAndWhere();
    void acParamsFilterExecute();
    // The panel, initialised and opened on first use.
    TframeCustomParamsFilter *ParamsFilter();

    // Reads the "params" value of a saved filter into the panel; returns the messages.
    QString ApplyParamsText(const QString &AParams);

private:
    void swSearchInit();
    void swSearchLoadData();
    void swSearchLoadState();
    void swSearchSaveState();
    bool FPanelOpened = false;
};
