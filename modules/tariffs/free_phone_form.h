#pragma once
// The free phone number form. Editing shows one mask; creating takes a list of masks (typed or
// made by a template) and inserts one row per non-blank line, all with the same call type,
// dates, exact-search flag and service group, all in one transaction.

#include "references/ref_editors.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

class TfrmFreePhone : public TRefEditorForm
{
    Q_OBJECT
public:
    explicit TfrmFreePhone(QWidget *AOwner = nullptr);

    QComboBox *cbCallType = nullptr;
    QDateEdit *edBegin = nullptr, *edEnd = nullptr;
    QCheckBox *chbIsExactSearch = nullptr;
    QListWidget *lbxSrvGroup = nullptr;
    QToolButton *btSelectSrvGroup = nullptr, *btDeleteSrvGroup = nullptr, *tbxTemplate = nullptr, *tbxClear = nullptr;
    QStackedWidget *Notebook1 = nullptr;
    QLineEdit *edPhone = nullptr;
    QPlainTextEdit *mmNames = nullptr;

    // The service group chooser and the number template dialog: true and the result on OK.
    // Without them their buttons stay hidden.
    std::function<bool(QWidget *AOwner, qint64 &AServiceGroupId)> OnSelectSrvGroup;
    std::function<bool(QWidget *AOwner, QStringList &ALines)> OnTemplateInput;

    void ShowServiceGroup();
    void btSelectSrvGroupClick();
    void btDeleteSrvGroupClick();
    void tbxTemplateClick();
    void tbxClearClick();

protected:
    void BindFields() override;
    void AfterLoad() override;
    bool PostByOwnMeans() override;
    void ChoosePage() override {}
    void StorePage() override {}
};

// Set by the program where the chooser and the template dialog are built; the form takes them.
extern std::function<bool(QWidget *AOwner, qint64 &AServiceGroupId)> FreePhoneSelectSrvGroupHook;
extern std::function<bool(QWidget *AOwner, QStringList &ALines)> FreePhoneTemplateInputHook;
