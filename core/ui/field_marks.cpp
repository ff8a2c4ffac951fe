// Captions, required and modified marks and form captions of edit windows.
#include "ui/field_marks.h"

#include "containers/captions.h"
#include "containers/fields.h"
#include "ui/colors.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Keys of dynamic properties that link marks and controls. kMarkedControl and kModifiedMarkOf sit
// on the mark and point to its control; kRequiredMark sits on the label and points to its mark.
// The values are QPointers, so a link to a deleted widget reads as null instead of dangling.
const char *kMarkedControl = "bvxMarkedControl";
const char *kRequiredMark = "bvxRequiredMark";
const char *kModifiedMarkOf = "bvxModifiedMarkOf";

// The mark starts as a sibling of the control, in the control's parent. It is sized here because
// the callers compute positions from its width(), and it stays hidden until they have placed it.
QLabel *MakeMark(QWidget *AControl, const QString &AHint)
{
    auto *mark = new QLabel(QStringLiteral("*"), AControl->parentWidget());
    mark->setToolTip(AHint);
    QFont f = mark->font();
    f.setBold(true);
    mark->setFont(f);
    // A style sheet: the colour survives widget styles.
    mark->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    mark->adjustSize();
    mark->hide();
    return mark;
}

// A widget that is not a label counts as left-aligned, and so does a label with no horizontal
// flag. AddRequiredMark and RemoveRequiredMark both rely on this answer to decide whether the
// control itself moves.
bool IsLeftAligned(QWidget *AControl)
{
    auto *label = qobject_cast<QLabel *>(AControl);
    return !label || (label->alignment() & Qt::AlignHorizontal_Mask) == 0 ||
           (label->alignment() & Qt::AlignLeft);
}

void SetHintIfEmpty(QWidget *W, const QString &Hint, bool AForce)
{
    if (AForce || W->toolTip().isEmpty())
        W->setToolTip(Hint);
}

} // namespace

// AField must not be null. The mark is made for the caption label, not for the editor, so a
// required field bound without a caption label returns null.
QLabel *BindFieldControls(TbuField *AField, QWidget *AControl, QWidget *ACaptionLabel, bool AForce)
{
    QLabel *mark = nullptr;
    const QString hint = ResolveFieldHint(AField, vkForm, true);
    if (ACaptionLabel) {
        SetHintIfEmpty(ACaptionLabel, hint, AForce);
        if (auto *label = qobject_cast<QLabel *>(ACaptionLabel)) {
            label->setText(ResolveFieldCaption(AField, vkForm, false) + u':');
            // A buddy set earlier is kept. This comes before AddRequiredMark because that copies
            // the label's buddy to the mark.
            if (!label->buddy() && AControl)
                label->setBuddy(AControl);
        }
        if (AField->IsRequired())
            mark = AddRequiredMark(ACaptionLabel);
        // The mark of a hand-placed label is its sibling and does not vanish with it, so it is
        // hidden separately.
        if (AField->IsIgnored()) {
            ACaptionLabel->hide();
            if (mark)
                mark->hide();
        }
    }
    if (!AControl)
        return mark;
    SetHintIfEmpty(AControl, hint, AForce);
    if (AField->IsIgnored())
        AControl->hide();
    return mark;
}

namespace {

// Pixels added to the label's left margin. It is set only on marks of laid-out labels, and its
// presence tells RemoveRequiredMark to give back margin instead of moving the control.
const char *kMarkRoom = "bvxMarkRoom";

// A widget that a layout places: moving it by hand lasts only until the next layout pass.
bool InLayout(const QLayout *ALayout, const QWidget *AWidget)
{
    // A null layout simply gives false. Nested layouts are searched recursively, since a widget in
    // an inner layout still has the outer widget as its parent.
    for (int i = 0; ALayout && i < ALayout->count(); ++i) {
        QLayoutItem *item = ALayout->itemAt(i);
        if (item->widget() == AWidget || (item->layout() && InLayout(item->layout(), AWidget)))
            return true;
    }
    return false;
}

bool LaidOut(const QWidget *AControl)
{
    return AControl->parentWidget() && InLayout(AControl->parentWidget()->layout(), AControl);
}

// The mark of a laid-out label is its child and stands just left of its text, in room the label
// keeps free in its margin: the layout sizes the label with the mark.
class TMarkPlacer : public QObject
{
public:
    // The placer is a child of the mark and dies with it, and Qt then drops the event filter from
    // the label. Nobody else has to keep or free it.
    TMarkPlacer(QLabel *ALabel, QLabel *AMark) : QObject(AMark), FLabel(ALabel), FMark(AMark)
    {
        ALabel->installEventFilter(this);
        Place();
    }
    bool eventFilter(QObject *, QEvent *E) override
    {
        // The event is only observed: returning false lets the label handle it as usual.
        if (E->type() == QEvent::Resize || E->type() == QEvent::Show || E->type() == QEvent::LayoutRequest)
            Place();
        return false;
    }
    void Place()
    {
        const QRect r = FLabel->contentsRect();
        const int text = FLabel->fontMetrics().horizontalAdvance(FLabel->text());
        const Qt::Alignment a = FLabel->alignment();
        // The contents rectangle already leaves out the margin room. With that room 8 wide and a
        // mark 6 wide, r.left() is 8 and x becomes 8 - 6 - 2 = 0.
        int x = r.left() - FMark->width() - 2;
        // QRect::right() is the last pixel inside, hence the + 1. With r from 8 to 107, text 40
        // wide and a mark 6 wide, x is 108 - 40 - 6 - 2 = 60 and the text starts at 68.
        if (a & Qt::AlignRight)
            x = r.right() + 1 - text - FMark->width() - 2;
        else if (a & Qt::AlignHCenter)
            x = r.left() + (r.width() - text) / 2 - FMark->width() - 2;
        int y = r.top();
        // A label without a vertical flag is treated as vertically centred.
        if (a & Qt::AlignVCenter || !(a & Qt::AlignVertical_Mask))
            y = r.top() + (r.height() - FLabel->fontMetrics().height()) / 2;
        else if (a & Qt::AlignBottom)
            y = r.bottom() + 1 - FLabel->fontMetrics().height();
        FMark->move(std::max(0, x), std::max(0, y));
    }

private:
    QLabel *FLabel;
    QLabel *FMark;
};

} // namespace

QLabel *AddRequiredMark(QWidget *AControl)
{
    auto *label = qobject_cast<QLabel *>(AControl);
    // Moving a laid-out label would be undone by its layout, so it gets margin room instead; other
    // controls are shifted by hand further down.
    if (label && LaidOut(label)) {
        QLabel *mark = MakeMark(AControl, RequiredMarkHint);
        // As a child of the label the mark moves, hides and is deleted with it. setParent leaves a
        // widget hidden, so show() has to come later.
        mark->setParent(label);
        mark->setProperty(kMarkedControl, QVariant::fromValue(QPointer<QWidget>(AControl)));
        // The same 2-pixel gap is used in TMarkPlacer::Place. A mark 6 wide adds 8 to the left
        // margin.
        const int room = mark->width() + 2;
        QMargins m = label->contentsMargins();
        m.setLeft(m.left() + room);
        label->setContentsMargins(m);
        mark->setProperty(kMarkRoom, room);
        if (label->buddy())
            mark->setBuddy(label->buddy());
        new TMarkPlacer(label, mark);
        mark->show();
        return mark;
    }
    QLabel *mark = MakeMark(AControl, RequiredMarkHint);
    mark->setProperty(kMarkedControl, QVariant::fromValue(QPointer<QWidget>(AControl)));
    // The position is read before anything moves. With the control at x = 10 and a mark 6 wide,
    // the mark stays at 10 and the control goes to 18; a right-aligned label at 100 stays and its
    // mark goes to 92.
    const int left = AControl->x();
    mark->move(left, AControl->y());
    if (!IsLeftAligned(AControl)) {
        mark->move(left - mark->width() - 2, AControl->y());
    } else {
        AControl->move(left + mark->width() + 2, AControl->y());
    }
    if (label && label->buddy())
        mark->setBuddy(label->buddy());
    // Shown with its control; a hidden caption keeps its mark hidden.
    mark->setVisible(!AControl->isHidden());
    // Freed with the control's owner, and at once when the control goes.
    QObject::connect(AControl, &QObject::destroyed, mark, &QObject::deleteLater);
    return mark;
}

void RemoveRequiredMark(QLabel *&AMark)
{
    if (!AMark)
        return;
    AMark->hide();
    auto control = AMark->property(kMarkedControl).value<QPointer<QWidget>>();
    // The recorded room selects which of the two placements of AddRequiredMark is undone. In
    // either case the control may already be gone, and then only the mark is freed.
    if (const QVariant room = AMark->property(kMarkRoom); room.isValid()) {
        if (control) {
            QMargins m = control->contentsMargins();
            // Only the recorded room is taken off, so margin set for other reasons survives; the
            // result does not drop below 0.
            m.setLeft(std::max(0, m.left() - room.toInt()));
            control->setContentsMargins(m);
        }
    } else if (control && IsLeftAligned(control)) {
        // The mark stands where the control was, so its x is the old position: a control moved
        // from 10 to 18 returns to 10. It has to be read before the mark is deleted.
        control->move(AMark->x(), control->y());
    }
    delete AMark;
    AMark = nullptr;
}

void AddRequiredMarks(std::initializer_list<QLabel *> ALabels)
{
    // The link stored on the label is what RemoveRequiredMarks later looks for. Null entries are
    // skipped.
    for (QLabel *l : ALabels)
        if (l)
            l->setProperty(kRequiredMark, QVariant::fromValue(QPointer<QLabel>(AddRequiredMark(l))));
}

// Looks first at the link stored by AddRequiredMarks, then through the direct children of the
// control and of its parent, because the mark is a child of a laid-out label but a sibling of a
// hand-placed control.
QLabel *RequiredMarkOf(QWidget *AControl)
{
    if (!AControl)
        return nullptr;
    if (QLabel *mark = AControl->property(kRequiredMark).value<QPointer<QLabel>>().data())
        return mark;
    // A mark that a field binding put there.
    for (QWidget *owner : {AControl, AControl->parentWidget()})
        if (owner)
            for (QLabel *l : owner->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
                if (l != AControl && l->property(kMarkedControl).value<QPointer<QWidget>>() == AControl)
                    return l;
    return nullptr;
}

void RemoveRequiredMarks(std::initializer_list<QWidget *> AControls)
{
    for (QWidget *c : AControls) {
        // Only the marks put by AddRequiredMarks: a field binding frees its own.
        QLabel *mark = c ? c->property(kRequiredMark).value<QPointer<QLabel>>().data() : nullptr;
        if (!mark)
            continue;
        // This nulls only the local pointer, so the property on the control is cleared separately.
        RemoveRequiredMark(mark);
        c->setProperty(kRequiredMark, QVariant());
    }
}

QLabel *MarkIfRequired(TbuField *AField, QWidget *AControl)
{
    return AField->IsRequired() ? AddRequiredMark(AControl) : nullptr;
}

namespace {
// Modified marks are siblings of their control, so only the direct children of its parent are
// searched. A null control or one without a parent has no mark.
QLabel *FindModifiedMark(QWidget *AControl)
{
    if (!AControl || !AControl->parentWidget())
        return nullptr;
    for (QLabel *l : AControl->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (l->property(kModifiedMarkOf).value<QPointer<QWidget>>() == AControl)
            return l;
    return nullptr;
}
} // namespace

// Repeated calls return the existing mark. AControl must not be null, and a mark is found again
// only if the control has a parent. Unlike with a required mark, the control does not move, so the
// form has to leave room on its left.
QLabel *AddModifiedMark(QWidget *AControl)
{
    if (QLabel *m = FindModifiedMark(AControl))
        return m;
    QLabel *mark = MakeMark(AControl, ModifiedMarkHint);
    mark->setProperty(kModifiedMarkOf, QVariant::fromValue(QPointer<QWidget>(AControl)));
    mark->move(AControl->x() - mark->width() - 2, AControl->y());
    QObject::connect(AControl, &QObject::destroyed, mark, &QObject::deleteLater);
    mark->show();
    return mark;
}

bool HasModifiedMark(QWidget *AControl)
{
    return FindModifiedMark(AControl) != nullptr;
}

void RemoveModifiedMark(QWidget *AControl)
{
    // Deleting null does nothing, so a control without a mark is fine here.
    delete FindModifiedMark(AControl);
}

QString FieldCaptionText(TbuField *AField, bool AddColon)
{
    QString s = ResolveFieldCaption(AField, vkForm, true);
    return AddColon ? s + u':' : s;
}

void SetFormCaptionFromContainer(QWidget *AForm, TbuDataContainer *AContainer, int AViewKind, const QString &AElementID)
{
    // An empty caption leaves the window title as it was.
    const QString text = ResolveContainerCaption(AContainer, AViewKind, AElementID);
    if (!text.isEmpty())
        AForm->setWindowTitle(text);
}

void SetGridFormCaption(QWidget *AForm, TbuDataContainer *AContainer)
{
    SetFormCaptionFromContainer(AForm, AContainer, vkGrid);
}

QString ContainerGridCaption(TbuDataContainer *AContainer)
{
    return ResolveContainerCaption(AContainer, vkGrid);
}

void SetEditFormCaption(QWidget *AForm, TbuDataContainer *AContainer)
{
    // Without a caption the title stays untouched and no bare suffix is shown.
    const QString text = ResolveContainerCaption(AContainer, vkForm);
    if (text.isEmpty())
        return;
    QString suffix;
    switch (AContainer->UserEditMode()) {
    // An insert that has an original record is a copy; one without it is a new record.
    // EditModeImageIndex makes the same distinction.
    case uemInsert:
        suffix = AContainer->UserOrigRecord() ? QStringLiteral(" (создать как копию)") : QStringLiteral(" (создать)");
        break;
    case uemEdit: suffix = QStringLiteral(" (редактировать)"); break;
    case uemNone: break;
    }
    AForm->setWindowTitle(text + suffix);
}

int EditModeImageIndex(TbuDataContainer *AContainer)
{
    switch (AContainer->UserEditMode()) {
    case uemInsert: return AContainer->UserOrigRecord() ? 53 : 73;
    case uemEdit: return 111;
    case uemNone: break;
    }
    return -1;
}

// Gives "Отчёт (копия)" for "Отчёт", "Отчёт (копия 2)" for "Отчёт (копия)" and "Отчёт (копия 3)"
// for "Отчёт (копия 2)". Uniqueness among existing names is not checked.
QString MakeCopyName(const QString &AName)
{
    const QString result = AName + QStringLiteral(" (копия)");
    // The lowered text serves only to find the marker in any letter case; the offsets are then
    // applied to AName, which keeps its own case.
    const QString lower = AName.toLower();
    const int open = int(lower.indexOf(QStringLiteral("(копия")));
    if (open < 0)
        return result;
    // The marker "(копия" is 6 characters long. For "Отчёт (копия)" open is 6, and from and close
    // are both 12, so inner is empty and the number counts as 1.
    const int from = open + 6;
    const int close = int(AName.indexOf(u')', from));
    if (close < 0)
        return result;
    const QString inner = AName.mid(from, close - from).trimmed();
    int number = 1;
    if (!inner.isEmpty()) {
        // Other words in the brackets are not a counter: "Отчёт (копия старая)" gets a new "
        // (копия)" at its end.
        bool ok = false;
        number = inner.toInt(&ok);
        if (!ok)
            return result;
    }
    return AName.left(from) + u' ' + QString::number(number + 1) + AName.mid(close);
}

// Drops everything but letters and digits and capitalises an ASCII letter that follows a dropped
// character: "date of birth" gives "DateOfBirth". Digits before the first letter are dropped too,
// so "2nd floor" gives "NdFloor" and "123" gives an empty string. Letters outside ASCII keep their
// case.
QString CaptionToIdentifier(const QString &ACaption)
{
    QString out;
    bool afterDropped = true;
    for (const QChar c : ACaption) {
        const bool keep = c.isLetter() || (c.isDigit() && !out.isEmpty());
        if (!keep) {
            afterDropped = true;
            continue;
        }
        out += afterDropped && c.unicode() < 128 ? c.toUpper() : c;
        afterDropped = false;
    }
    return out;
}

void UpdateGroupBoxColor(QGroupBox *ABox)
{
    UpdatePanelColor(ABox);
}

void UpdatePanelColor(QWidget *APanel)
{
    // A hidden panel is skipped, so its colour has to be updated again once it is shown.
    if (!APanel || APanel->isHidden())
        return;
    QPalette p = APanel->palette();
    // setColor without a group sets the colour for all palette groups, so the look is fixed at
    // this moment and must be refreshed when the enabled state changes.
    p.setColor(QPalette::WindowText, APanel->isEnabled() ? ColorToQColor(clWindowText) : QColor(Qt::gray));
    APanel->setPalette(p);
}

namespace {
bool IsReadOnlyEdit(QWidget *W)
{
    if (auto *e = qobject_cast<QLineEdit *>(W))
        return e->isReadOnly();
    if (auto *m = qobject_cast<QPlainTextEdit *>(W))
        return m->isReadOnly();
    // Other editors are asked through their "readOnly" property; a widget without one gives an
    // invalid variant, which reads as false.
    return W->property("readOnly").toBool();
}
} // namespace

void SetEditReadOnlyColor(QWidget *AEdit, bool AReadOnly)
{
    QPalette p = AEdit->palette();
    p.setColor(QPalette::Base, ColorToQColor(AReadOnly ? clBtnFace : clWindow));
    AEdit->setPalette(p);
}

void UpdateEditColor(QWidget *AEdit, bool ABackground)
{
    if (!AEdit || AEdit->isHidden())
        return;
    // Disabled and read-only edits look the same. ABackground chooses whether that shows in the
    // background or in the text colour.
    const bool off = !AEdit->isEnabled() || IsReadOnlyEdit(AEdit);
    if (ABackground) {
        SetEditReadOnlyColor(AEdit, off);
    } else {
        QPalette p = AEdit->palette();
        p.setColor(QPalette::Text, off ? QColor(Qt::gray) : ColorToQColor(clWindowText));
        AEdit->setPalette(p);
    }
}

void UpdateEditFontColor(QWidget *AEdit)
{
    UpdateEditColor(AEdit, false);
}
