#include "tariffs/prefix_rule_editor.h"

#include "base/in_words.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ui/application.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"
#include "ui/multi_select_list.h"
#include "ui/select_lines.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

const QString kTelephony = QStringLiteral("T");

QWidget *WithButton(QWidget *Parent, QLineEdit *Edit, QToolButton *Button)
{
    auto *box = new QWidget(Parent);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(Edit, 1);
    Button->setText(QStringLiteral("…"));
    l->addWidget(Button);
    return box;
}

} // namespace

TfrmPhonePrefixRules::TfrmPhonePrefixRules(QWidget *AOwner)
    : TRefEditorForm(AOwner, DataModuleContainer(AOwner, QStringLiteral("phone_prefix_rules")),
                     TSQLQueryOptions(sqoReselect) | sqoCommit)
{
    setObjectName(QStringLiteral("frmPhonePrefixRules"));
    setMinimumWidth(460);
    PageControl->tabBar()->hide();
    FCallTypes = FContainer->Database()->GetContainer(QStringLiteral("call_types"));
    // The call types as the database holds them now.
    FCallTypes->SQLCheckUp(true, true);
    FrsCallTypes = FCallTypes->CreateFilteredSet(QStringLiteral("service_class"), std::initializer_list<QVariant>{kTelephony});

    QFormLayout *rows = MainRows();
    QWidget *body = rows->parentWidget();
    edName = Make<QLineEdit>(body, "edName");
    edPhonePrefix = Make<QLineEdit>(body, "edPhonePrefix");
    cbxCallType = Make<QComboBox>(body, "cbxCallType");
    edMinLen = Make<QDoubleSpinBox>(body, "edMinLen");
    edMaxLen = Make<QDoubleSpinBox>(body, "edMaxLen");
    for (QDoubleSpinBox *e : {edMinLen, edMaxLen}) {
        e->setDecimals(0);
        e->setRange(0, 64);
    }
    cbxSource = Make<QComboBox>(body, "cbxSource");
    edExtInList = Make<QLineEdit>(body, "edExtInList");
    edExtOutList = Make<QLineEdit>(body, "edExtOutList");
    btnExtInList = Make<QToolButton>(body, "btnExtInList");
    btnExtOutList = Make<QToolButton>(body, "btnExtOutList");
    edReplacePrefix = Make<QLineEdit>(body, "edReplacePrefix");
    btnFixedCallTypes = Make<QPushButton>(body, "btnFixedCallTypes");

    auto group = [&](const QString &Text) {
        auto *l = new QLabel(Text, body);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        rows->addRow(l);
    };
    BindRow(rows, QStringLiteral("name"), edName);
    group(QStringLiteral("Условие выбора:"));
    BindRow(rows, QStringLiteral("phone_prefix"), edPhonePrefix);
    auto *lblCallType = Make<QLabel>(body, "lbl_call_type");
    rows->addRow(lblCallType, cbxCallType);
    FWrappers->CreateWrapper(QStringLiteral("call_type"), cbxCallType, FrsCallTypes.get(), QStringLiteral("name"),
                             QStringLiteral("call_type"), lblCallType);
    // Minimum and maximum length on one row.
    auto *lens = new QWidget(body);
    auto *ll = new QHBoxLayout(lens);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(edMinLen);
    ll->addWidget(new QLabel(QStringLiteral("/"), lens));
    ll->addWidget(edMaxLen);
    ll->addStretch(1);
    rows->addRow(new QLabel(QStringLiteral("Мин/макс длина номера:"), body), lens);
    FWrappers->CreateWrapper(QStringLiteral("min_len"), edMinLen, nullptr);
    FWrappers->CreateWrapper(QStringLiteral("max_len"), edMaxLen, nullptr);
    auto *lblSource = Make<QLabel>(body, "lbl_source");
    rows->addRow(lblSource, cbxSource);
    TbuDataContainer *sources = FContainer->Database()->GetContainer(QStringLiteral("sources"));
    TbuField *srcClass = sources->FindField(u"service_class");
    FWrappers->CreateWrapperWithFilter(QStringLiteral("$source"), cbxSource, lblSource, [srcClass](TbuRecord R, bool &Accept) {
        Accept = srcClass && srcClass->GetAsString(R) == kTelephony;
    });
    auto *lblIn = Make<QLabel>(body, "lbl_ext_in_list");
    rows->addRow(lblIn, WithButton(body, edExtInList, btnExtInList));
    FWrappers->CreateWrapper(QStringLiteral("ext_in_list"), edExtInList, lblIn);
    auto *lblOut = Make<QLabel>(body, "lbl_ext_out_list");
    rows->addRow(lblOut, WithButton(body, edExtOutList, btnExtOutList));
    FWrappers->CreateWrapper(QStringLiteral("ext_out_list"), edExtOutList, lblOut);
    group(QStringLiteral("Замещение:"));
    BindRow(rows, QStringLiteral("replace_prefix"), edReplacePrefix);
    auto *lblFixed = Make<QLabel>(body, "lblFixedCallTypes");
    rows->addRow(lblFixed, btnFixedCallTypes);
    if (TbuField *f = FContainer->FindField(u"fixed_call_types")) {
        lblFixed->setText(FieldCaptionText(f, true));
        lblFixed->setToolTip(f->Hint());
        btnFixedCallTypes->setToolTip(f->Hint());
    }

    FwrFixedCallTypes = std::make_unique<TfrmMultiselectWrapper>(this, FrsCallTypes.get(), QStringLiteral("name"));
    FwrFixedCallTypes->OnChange = [this](TfrmMultiselectWrapper *) {
        // Newly ticked ones go to the end; unticked ones leave.
        const std::vector<TbuRecord> &now = FwrFixedCallTypes->CheckedList();
        std::vector<TbuRecord> order;
        for (TbuRecord r : FOrder)
            if (std::find(now.begin(), now.end(), r) != now.end())
                order.push_back(r);
        for (TbuRecord r : now)
            if (r && std::find(order.begin(), order.end(), r) == order.end())
                order.push_back(r);
        FOrder = order;
        UpdateButton();
    };
    connect(btnFixedCallTypes, &QPushButton::clicked, this, Guarded([this](bool) { FwrFixedCallTypes->Show(btnFixedCallTypes); }));
    connect(btnExtInList, &QToolButton::clicked, this, Guarded([this](bool) { EditList(edExtInList); }));
    connect(btnExtOutList, &QToolButton::clicked, this, Guarded([this](bool) { EditList(edExtOutList); }));
    edExtInList->installEventFilter(this);
    edExtOutList->installEventFilter(this);
}

TfrmPhonePrefixRules::~TfrmPhonePrefixRules()
{
    FwrFixedCallTypes.reset();
    FWrappers.reset();
}

QString TfrmPhonePrefixRules::GetCaption() const
{
    return FContainer->Caption().section(u'|', 0, 0);
}

void TfrmPhonePrefixRules::BindFields()
{
    // The caption is the container's, whatever the mode.
    setWindowTitle(GetCaption());
}

void TfrmPhonePrefixRules::AfterLoad()
{
    setWindowTitle(GetCaption());
    std::vector<TbuRecord> checked;
    TbuField *code = FCallTypes->FieldByName(u"call_type");
    // Codes that no longer name a telephony call type are dropped.
    for (QChar ch : FContainer->FieldByName(u"fixed_call_types")->GetAsString(FRecord))
        for (TbuRecord r : *FrsCallTypes)
            if (code->GetAsString(r) == QString(ch)) {
                if (std::find(checked.begin(), checked.end(), r) == checked.end())
                    checked.push_back(r);
                break;
            }
    SetFixedCallTypes(checked);
}

void TfrmPhonePrefixRules::SetFixedCallTypes(const std::vector<TbuRecord> &AChecked)
{
    FOrder = AChecked;
    FwrFixedCallTypes->SetCheckedList(AChecked);
    UpdateButton();
}

QString TfrmPhonePrefixRules::FixedCallTypesCaption(const std::vector<QString> &ANames)
{
    if (ANames.empty())
        return QStringLiteral("( нет )");
    if (ANames.size() == 1)
        return ANames.front();
    return FormatPlural(QStringLiteral("( %d запис%s )"), qint64(ANames.size()), QStringLiteral("ей"), QStringLiteral("ь"),
                        QStringLiteral("и"));
}

QString TfrmPhonePrefixRules::FixedCallTypesCodes() const
{
    QString codes;
    TbuField *code = FCallTypes->FieldByName(u"call_type");
    for (TbuRecord r : FOrder)
        codes += code->GetAsString(r);
    return codes;
}

void TfrmPhonePrefixRules::UpdateButton()
{
    std::vector<QString> names;
    TbuField *name = FCallTypes->FieldByName(u"name");
    for (TbuRecord r : FOrder)
        names.push_back(name->GetAsString(r));
    btnFixedCallTypes->setText(FixedCallTypesCaption(names));
}

void TfrmPhonePrefixRules::EditList(QLineEdit *AEdit)
{
    const QString field = AEdit == edExtInList ? QStringLiteral("ext_in_list") : QStringLiteral("ext_out_list");
    TbuField *f = FContainer->FindField(field);
    EditTextAsLines(this, f ? FieldCaptionText(f, false) : QString(), AEdit);
}

bool TfrmPhonePrefixRules::eventFilter(QObject *O, QEvent *E)
{
    if (E->type() == QEvent::KeyPress && (O == edExtInList || O == edExtOutList)) {
        auto *k = static_cast<QKeyEvent *>(E);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            && !(k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            auto *edit = static_cast<QLineEdit *>(O);
            GuardedCall([this, edit] { EditList(edit); });
            return true;
        }
    }
    return TRefEditorForm::eventFilter(O, E);
}

void TfrmPhonePrefixRules::BeforePost()
{
    TbuField *f = FContainer->FieldByName(u"fixed_call_types");
    const QString codes = FixedCallTypesCodes();
    if (codes.isEmpty())
        f->SetNull(FRecord);
    else
        f->SetAsString(FRecord, codes);
}
