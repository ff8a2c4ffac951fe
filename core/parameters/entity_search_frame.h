#pragma once
// The search of clients, contracts, service groups, services and resources: the entity
// selector's filters plus conditions on the custom parameters entered in the parameter filter
// panel beside the tree. Single selection; the kind searched is chosen with radio buttons.
// Parameter values are staged and compared in the database, never written into the statement.

#include "parameters/custom_params_filter.h"
#include "parameters/entity_selector_frame.h"

#include <array>
#include <functional>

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

    // The editor of a found entity of one kind: whether the entity of the id may be edited, and
    // its card (true when the user changed it). The modules with the cards fill them in; a kind
    // without one is not edited here.
    struct TEntityEditor
    {
        std::function<bool(qint64 Id)> AllowEdit;
        std::function<bool(QWidget *Owner, qint64 Id)> Edit;
    };
    static TEntityEditor &EntityEditor(TSelectClientEntity Kind);
    // "Редактировать": the current row's card; a change searches again.
    bool CanEdit(TbuRecord ARecord) override;
    void acEditExecute();

private:
    // The kind and id of a found row; false for rows of kinds the search does not edit.
    bool EntityOf(TbuRecord ARecord, TSelectClientEntity &AKind, qint64 &AId);
    void swSearchInit();
    void swSearchLoadData();
    void swSearchLoadState();
    void swSearchSaveState();
    bool FPanelOpened = false;
};
