// The wrapper list: the wrappers of one container's editors, made by field or found by the
// controls' names, loaded and saved together; and the behaviour of the field labels.
#include "ui/data_wrappers.h"

#include "containers/captions.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "session/permissions.h"
#include "ui/button_edit_wrappers.h"
#include "ui/combo_proxy.h"
#include "ui/control_utils.h"
#include "ui/field_marks.h"
#include "ui/nullable_date_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QToolButton>

// ---------------------------------------------------------------- the list

namespace {

// Labels underline their accelerator only while Alt is held, as the keyboard cues of the
// desktop the suite comes from do; the key itself works all the time.
class TLabelCueStyle : public QProxyStyle
{
public:
    // Only the underline hint is answered here; everything else goes to the proxied style, so the
    // labels otherwise look as before.
    int styleHint(StyleHint Hint, const QStyleOption *Option, const QWidget *Widget,
                  QStyleHintReturn *Return) const override
    {
        if (Hint == SH_UnderlineShortcut)
            return (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) ? 1 : 0;
        return QProxyStyle::styleHint(Hint, Option, Widget, Return);
    }
};

class TLabelClickFocus : public QObject
{
public:
    explicit TLabelClickFocus(QObject *Parent) : QObject(Parent), FCues(new TLabelCueStyle)
    {
        // QWidget::setStyle does not take ownership of a style, so the filter owns the one
        // instance that the labels share.
        FCues->setParent(this);
    }
    TLabelCueStyle *FCues;
    bool eventFilter(QObject *O, QEvent *E) override
    {
        // A label gets the cue style when it is shown, and only if it has a buddy by then.
        // Comparing with FCues avoids setting the style again at each later show.
        if (E->type() == QEvent::Show)
            if (auto *L = qobject_cast<QLabel *>(O); L && L->buddy() && L->style() != FCues)
                L->setStyle(FCues);
        // The filter sits on the application, so key events also arrive for objects that are not
        // widgets, such as QWindow. The cast to QWidget must succeed before window() may be called
        // on the object.
        if ((E->type() == QEvent::KeyPress || E->type() == QEvent::KeyRelease) &&
            static_cast<QKeyEvent *>(E)->key() == Qt::Key_Alt && qobject_cast<QWidget *>(O))
            // The cues come and go with the key: the window's labels repaint.
            for (QLabel *L : static_cast<QWidget *>(O)->window()->findChildren<QLabel *>())
                if (L->style() == FCues)
                    L->update();
        // Focus moves on the release of the left button, and only to a buddy that is enabled,
        // visible, accepts focus and lives in the label's own window. Otherwise the click has no
        // effect on the focus.
        if (E->type() == QEvent::MouseButtonRelease)
            if (auto *L = qobject_cast<QLabel *>(O); L && static_cast<QMouseEvent *>(E)->button() == Qt::LeftButton)
                if (QWidget *B = L->buddy();
                    B && B->isEnabled() && B->isVisible() && B->focusPolicy() != Qt::NoFocus && B->window() == L->window())
                    B->setFocus(Qt::MouseFocusReason);
        // The event is never consumed, so labels and other widgets still handle it themselves.
        return false;
    }
};

// The application owns the filter and deletes it at exit. QPointer then turns null, so a later
// RemoveLabelBehaviours deletes nothing and InstallLabelBehaviours can tell whether a filter
// exists.
QPointer<TLabelClickFocus> LabelBehaviour;

} // namespace

void InstallLabelBehaviours()
{
    // Makes repeated calls harmless, which matters because each new wrapper list calls this. A
    // list built before the application object exists installs nothing.
    if (LabelBehaviour || !qApp)
        return;
    LabelBehaviour = new TLabelClickFocus(qApp);
    qApp->installEventFilter(LabelBehaviour);
}

void RemoveLabelBehaviours() { delete LabelBehaviour.data(); }

TWrapperList::TWrapperList(TbuDataContainer *AContainer) : FContainer(AContainer) { InstallLabelBehaviours(); }

TWrapperList::~TWrapperList()
{
    // A Remove call during the loop would erase from the vector being iterated; the flag turns it
    // into a no-op. The list owns its wrappers and deletes them last to first, so a later wrapper
    // goes before the ones it may build on.
    FDestroying = true;
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        delete *it;
    FItems.clear();
}

void TWrapperList::Remove(TDataWrapper *W)
{
    if (FDestroying)
        return;
    FItems.erase(std::remove(FItems.begin(), FItems.end(), W), FItems.end());
}

TDataWrapper *TWrapperList::CreateWrapper(TbuField *AField, QWidget *AControl, QLabel *AFieldCaptionLabel,
                                          bool UseFieldParams)
{
    return CreateWrapper(AField->Name(), AControl, AFieldCaptionLabel, UseFieldParams);
}

TDataWrapper *TWrapperList::CreateWrapper(const QString &AField, QWidget *AControl, QLabel *AFieldCaptionLabel,
                                          bool UseFieldParams)
{
    // Only line edits and combo boxes have a separate wrapper for lookup fields; the other
    // controls get the same wrapper for either kind.
    const bool lookup = FContainer->FieldByName(AField)->FieldKind() == fkLookup;
    if (auto *dt = qobject_cast<QDateTimeEdit *>(AControl)) {
        // QDateEdit derives from QDateTimeEdit, so the cast above accepts both. The narrower class
        // has to be tested first, or a plain date editor would get the date-and-time wrapper.
        if (auto *d = qobject_cast<QDateEdit *>(AControl))
            return new TRxDateWrapper(this, AField, d, AFieldCaptionLabel);
        return new TDBDateTimeEditEhWrapper(this, AField, dt, UseFieldParams, AFieldCaptionLabel);
    }
    if (auto *n = qobject_cast<QDoubleSpinBox *>(AControl))
        return new TTDBNumberEditEhWrapper(this, AField, n, UseFieldParams, AFieldCaptionLabel);
    if (auto *e = qobject_cast<QLineEdit *>(AControl)) {
        if (lookup)
            return new TDBEditWithButtonLookupWrapper(this, AField, e, AFieldCaptionLabel, nullptr, QString());
        return new TEditWrapper(this, AField, e, AFieldCaptionLabel);
    }
    if (auto *l = qobject_cast<QLabel *>(AControl))
        return new TLabelWrapper(this, AField, l, AFieldCaptionLabel);
    if (auto *m = qobject_cast<QPlainTextEdit *>(AControl))
        return new TMemoWrapper(this, AField, m, AFieldCaptionLabel);
    if (auto *c = qobject_cast<QCheckBox *>(AControl))
        return new TCheckBoxWrapper(this, AField, c, true);
    if (auto *cb = qobject_cast<QComboBox *>(AControl)) {
        if (lookup)
            return new TComboBoxWrapper(this, AField, cb, AFieldCaptionLabel, nullptr);
        return new TEditCBWrapper(this, AField, cb, AFieldCaptionLabel);
    }
    if (auto *cp = qobject_cast<TColorPickerButton *>(AControl))
        return new TColorPickerButtonWrapper(this, AField, cp, AFieldCaptionLabel);
    throw Exception(QStringLiteral("Unknown Control Type"));
}

TComboBoxWrapper *TWrapperList::CreateWrapper(const QString &AField, QComboBox *AComboBox, TbuRecordSet *ALookupRecords,
                                              const QString &ALookupDisplayField, const QString &ALookupIDField,
                                              QLabel *AFieldCaptionLabel)
{
    return new TComboBoxWrapper(this, AField, AComboBox, ALookupRecords, ALookupDisplayField, ALookupIDField,
                                AFieldCaptionLabel, nullptr);
}

TComboBoxWrapper *TWrapperList::CreateWrapperWithFilter(const QString &ALookupField, QComboBox *AComboBox,
                                                        QLabel *AFieldCaptionLabel, TOnRecordAccept OnAcceptRecord)
{
    return new TComboBoxWrapper(this, ALookupField, AComboBox, AFieldCaptionLabel, std::move(OnAcceptRecord));
}

TAddressWrapper *TWrapperList::CreateAddressWrapper(const QString &AField, QWidget *ATextEdit,
                                                    QLabel *AFieldCaptionLabel, QWidget *AButton)
{
    return new TAddressWrapper(this, AField, ATextEdit, AFieldCaptionLabel, AButton, QString());
}

namespace {

// Strips a known control prefix and the underscores, then compares without regard to case:
// "lblFirst_Name" gives "First_Name", then "FirstName", which matches the field "FIRST_NAME" once
// that is cleaned to "FIRSTNAME". A name with no known prefix never matches.
bool NameMatches(const QString &AControlName, const QString &ACleanField)
{
    const QString lower = AControlName.toLower();
    QString rest;
    static const QStringList three{QStringLiteral("lbl"), QStringLiteral("chk"), QStringLiteral("cmb"),
                                   QStringLiteral("mem"), QStringLiteral("cbx")};
    static const QStringList two{QStringLiteral("lb"), QStringLiteral("ed"), QStringLiteral("cb"),
                                 QStringLiteral("me"), QStringLiteral("mm")};
    // Longer prefixes go first because some begin with a shorter one: "lblName" read with "lb"
    // would leave "lName" and miss the field.
    if (three.contains(lower.left(3)))
        rest = AControlName.mid(3);
    else if (two.contains(lower.left(2)))
        rest = AControlName.mid(2);
    else
        return false;
    rest.remove(u'_');
    return rest.compare(ACleanField, Qt::CaseInsensitive) == 0;
}

// Searches depth first: a widget's children are tried before the widget itself, and the first
// match for each role is kept. AParent's own name is not tested. Both results are shared through
// the references, so the search ends at every level once they are filled.
void FindByName(QWidget *AParent, const QString &AClean, QLabel *&ALabel, QWidget *&AEditor)
{
    for (QObject *o : AParent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w)
            continue;
        if (ALabel && AEditor)
            return;
        FindByName(w, AClean, ALabel, AEditor);
        if (ALabel && AEditor)
            return;
        if (w->objectName().isEmpty() || !NameMatches(w->objectName(), AClean))
            continue;
        auto *label = qobject_cast<QLabel *>(w);
        // The first matching QLabel becomes the caption. A second one falls through to the editor
        // role, which is how a field shown in a plain label gets both its caption and its control.
        if (label && !ALabel)
            ALabel = label;
        else if (!AEditor)
            AEditor = w;
    }
}

} // namespace

TDataWrapper *TWrapperList::AutoCreateWrapper(QWidget *AWinControl, const QString &FieldName)
{
    QString clean = FieldName;
    // NameMatches drops underscores from the control's name but not "$", which a Qt object name
    // seldom carries; the field name loses both, so "A$B_C" is looked for as "ABC".
    clean.remove(u'_');
    clean.remove(u'$');
    QLabel *label = nullptr;
    QWidget *editor = nullptr;
    FindByName(AWinControl, clean, label, editor);
    // A caption alone is not enough: the label may stay null, the editor may not.
    if (!editor)
        throw Exception(QStringLiteral("Не могу найти подходящий контрол для поля %1").arg(FieldName));
    // FindWrapperByControl also matches caption labels, so a label already used as another field's
    // caption is refused as an editor too.
    if (TDataWrapper *other = FindWrapperByControl(editor))
        throw Exception(QStringLiteral("Для поля %1 найден контрол, который уже сопоставлен с полем %2")
                            .arg(FieldName, other->Field()->Name()));
    return CreateWrapper(FieldName, editor, label, true);
}

void TWrapperList::AutoCreateWrappers(QWidget *AWinControl, const QString &FieldNames)
{
    // Names the container does not know are skipped silently, so one list can serve containers
    // with different fields. A known field without a matching control still raises, and the
    // wrappers made before it stay in the list.
    for (const QString &name : FieldNames.split(u';', Qt::SkipEmptyParts))
        if (FContainer->FindField(name.trimmed()))
            AutoCreateWrapper(AWinControl, name.trimmed());
}

namespace {

// A panel that holds nothing but the control, its caption and its mark goes as a whole.
void HideWrapperControls(TDataWrapper *W)
{
    QWidget *c = W->Control();
    if (!c)
        return;
    QWidget *parent = c->parentWidget();
    auto *panel = qobject_cast<QFrame *>(parent);
    // QLabel is itself a QFrame, so it has to be ruled out before the parent counts as a panel.
    if (panel && !qobject_cast<QLabel *>(panel)) {
        bool onlyOurs = true;
        // Direct children are enough: anything nested deeper sits inside one of them, and a
        // foreign direct child already keeps the panel visible.
        for (QWidget *child : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child != c && child != W->FieldCaptionLabel() && child != W->RequiredLabel()) {
                onlyOurs = false;
                break;
            }
        if (onlyOurs) {
            panel->hide();
            return;
        }
    }
    c->hide();
    if (W->FieldCaptionLabel())
        W->FieldCaptionLabel()->hide();
    if (W->RequiredLabel())
        W->RequiredLabel()->hide();
}

} // namespace

void TWrapperList::LoadValues(TbuRecord ARecord)
{
    // Iterates over a copy, so a call that adds or removes wrappers does not invalidate the loop.
    for (TDataWrapper *w : std::vector<TDataWrapper *>(FItems)) {
        // This only switches read-only on. A wrapper that is already read-only stays so, even when
        // the next record would allow editing, until SetReadOnly or its own setter lifts it.
        if (!w->IsReadOnly() && IsFieldFormReadOnly(FContainer, w->Field(), ARecord))
            w->SetIsReadOnly(true);
        // With a null record the values are left alone, while the read-only rules and the hiding
        // still apply.
        if (!w->IsIgnored() && ARecord)
            w->LoadValue(ARecord);
        // Asked after loading, because ShouldHide is virtual and an override may depend on the
        // loaded value. Nothing here shows the controls again for a later record.
        if (w->ShouldHide())
            HideWrapperControls(w);
    }
}

void TWrapperList::LoadValues()
{
    LoadValues(FContainer->UserNewRecord());
}

void TWrapperList::SaveValues(TbuRecord ARecord, bool SkipReadOnly)
{
    for (TDataWrapper *w : std::vector<TDataWrapper *>(FItems)) {
        // Ignored fields are never written. Read-only ones are skipped only on request; by default
        // their values are written like the others.
        if (w->IsIgnored() || (SkipReadOnly && w->IsReadOnly()))
            continue;
        w->SaveValue(ARecord);
    }
}

void TWrapperList::SaveValues(bool SkipReadOnly)
{
    SaveValues(FContainer->UserNewRecord(), SkipReadOnly);
}

// Only answers whether something is missing and stops at the first such wrapper;
// CheckRequiredErorr is the variant that raises.
bool TWrapperList::CheckRequired() const
{
    for (TDataWrapper *w : FItems)
        if (w->CheckRequired())
            return true;
    return false;
}

void TWrapperList::CheckRequiredErorr()
{
    for (TDataWrapper *w : FItems)
        w->CheckRequiredErorr();
}

// Reaches the wrappers that exist now; one created later starts with the check switched on.
void TWrapperList::SetSkipCheckError(bool Value)
{
    for (TDataWrapper *w : FItems)
        w->SetSkipErrorRequired(Value);
}

// Passing false also lifts the read-only state that LoadValues set from the field rules; the next
// LoadValues applies those rules again.
void TWrapperList::SetReadOnly(bool Value)
{
    for (TDataWrapper *w : FItems)
        w->SetIsReadOnly(Value);
}

TDataWrapper *TWrapperList::FindWrapperByControl(QWidget *Control) const
{
    for (TDataWrapper *w : FItems)
        if (w->Control() == Control || (Control && w->FieldCaptionLabel() == Control))
            return w;
    return nullptr;
}

// For callers that cannot go on without a wrapper: raises where FindWrapperByControl returns null.
// The message copes with a null control by leaving class and name empty.
TDataWrapper *TWrapperList::WrapperByControl(QWidget *Control) const
{
    if (TDataWrapper *w = FindWrapperByControl(Control))
        return w;
    throw Exception(QStringLiteral("Wrapper by control (class: \"%1\", name: \"%2\") not found")
                        .arg(Control ? QString::fromLatin1(Control->metaObject()->className()) : QString(),
                             Control ? Control->objectName() : QString()));
}

TDataWrapper *TWrapperList::WrapperByField(const QString &FieldName) const
{
    return WrapperByField(FContainer->FieldByName(FieldName));
}

TDataWrapper *TWrapperList::WrapperByField(TbuField *Field) const
{
    for (TDataWrapper *w : FItems)
        if (w->Field()->IsCompatibleWith(Field))
            return w;
    throw Exception(QStringLiteral("Wrapper by field (name: \"%1\") not found").arg(Field->Name()));
}
