// The pages of the generated record editor: classifiers, custom parameters (on the editor's own
// tsEntityParams) and the change history of the record and of its parameters.
#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/entity_params.h"
#include "parameters/register_parameters.h"

#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "ui/auto_edit.h"
#include "ui/class_registry.h"

#include <QComboBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Builds its pages once in the constructor, in tab order: classifiers, parameters, record history,
// parameter history. A page can be absent, so later methods work with pointers that may be null.
// Check and Save pass the editor's calls on to the classifier and parameter pages; the history
// pages take no part.
class TAutoEditPages : public IAutoEditPages
{
public:
    explicit TAutoEditPages(TfrmAutoEdit *AForm) : FForm(AForm)
    {
        TbuDataContainer *c = AForm->_Container();
        FClassifier = TClassifierLinksEditor::CreateForAutoEdit(AForm, AForm->PageControl, c, AForm->_Record);
        TClassifierLinksEditor::Init(FClassifier.get());
        // The parameters page joins the tabs only when the editor takes it.
        const int index = AForm->PageControl->addTab(AForm->tsEntityParams, QStringLiteral("Доп. параметры"));
        AForm->tsEntityParams->show();
        FEntityParams = TEntityParamsEditor::CreateOnTabSheet(AForm, AForm->tsEntityParams, c);
        // removeTab takes the page out of the tabs but does not delete the widget, so
        // tsEntityParams stays with the form.
        if (!FEntityParams)
            AForm->PageControl->removeTab(index);
        if (FEntityParams) {
            if (AForm->ShowMode() == asmView)
                FEntityParams->ForceReadOnly();
            // The names come as one list split at semicolons, with empty parts dropped: "a;;b"
            // watches a and b.
            for (const QString &name : FEntityParams->FilterFieldsNames().split(u';', Qt::SkipEmptyParts))
                WatchFilterField(name);
            FEntityParams->Load(AForm->_Record);
        }
        FHistory = CreateChangeInfoFrame(AForm, AForm->PageControl, c, AForm->_Record, {}, AForm->PrimaryKey(), true);
        // The parameter history needs the container that holds the parameters, so it is made after
        // the parameter editor and only when that has one.
        if (FEntityParams && FEntityParams->DefaultParamsContainer())
            FParamsHistory = CreateParamsChangeInfoFrame(AForm, AForm->PageControl,
                                                         FEntityParams->DefaultParamsContainer()->Source(),
                                                         FEntityParams->EntityID().toString(), true);
    }
    ~TAutoEditPages() override
    {
        FClassifier.reset();
        // The QPointer is null if the editor was already destroyed with its Qt parent, so the
        // delete is then a no-op.
        delete FEntityParams.data();
    }

    bool HasPages() const override
    {
        // The classifier page counts only while its tab is visible; the others count as soon as
        // they exist.
        return (FClassifier && FClassifier->Frame() && FClassifier->TabSheet()
                && FForm->PageControl->isTabVisible(FForm->PageControl->indexOf(FClassifier->TabSheet())))
            || FEntityParams || FHistory || FParamsHistory;
    }
    void Check() override
    {
        TClassifierLinksEditor::Check(FClassifier.get());
        TEntityParamsEditor::Check(FEntityParams.data());
    }
    void Save(TbuRecord APosted) override
    {
        TbuDataContainer *c = FForm->_Container();
        // Links are saved under the first key field, read as a 64-bit number from the posted
        // record; a container without key fields is skipped.
        if (TClassifierLinksEditor::IsInitialized(FClassifier.get()) && c->PKFields().Count() > 0)
            FClassifier->Save(c->PKFields()[0]->AsInt64(APosted), false);
        TEntityParamsEditor::Save(FEntityParams.data(), APosted, false);
    }

private:
    void WatchFilterField(const QString &AName)
    {
        for (const auto &item : FForm->Items()) {
            TbuField *f = item->Field();
            auto *lk = dynamic_cast<TbuLookupField *>(f);
            // An item matches by its own field name or as a lookup over that key: for "client_id"
            // both the field client_id and a lookup keyed by client_id are wired.
            if (f->Name() != AName && !(lk && lk->sKeyFields() == AName))
                continue;
            if (auto *combo = qobject_cast<QComboBox *>(item->Control())) {
                TAutoEditItem *it = item.get();
                QObject::connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), combo, [this, it](int) {
                    if (!FEntityParams || !FForm->_Record)
                        return;
                    // The new choice is written to the record first, because RefreshFilter is
                    // given that record and would otherwise see the old value.
                    it->SaveValue(FForm->_Record);
                    FEntityParams->RefreshFilter(FForm->_Record);
                });
            }
        }
    }

    TfrmAutoEdit *FForm;
    std::unique_ptr<TClassifierLinksEditor> FClassifier;
    QPointer<TEntityParamsEditor> FEntityParams;
    TframeChangeInfo *FHistory = nullptr;
    TframeChangeInfo *FParamsHistory = nullptr;
};

} // namespace

void RegisterParametersClasses()
{
    // The hook builds a separate set of pages for the form it is given and hands ownership to the
    // caller.
    AutoEditPagesHook = [](TfrmAutoEdit *AForm) -> std::unique_ptr<IAutoEditPages> {
        return std::make_unique<TAutoEditPages>(AForm);
    };
}
