// Captions, required and modified marks and form captions of edit windows.
#include "ui/field_marks.h"

#include "containers/captions.h"
#include "containers/fields.h"
#include "ui/colors.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>

namespace {

const char *kMarkedControl = "bvxMarkedControl";
const char *kRequiredMark = "bvxRequiredMark";
const char *kModifiedMarkOf = "bvxModifiedMarkOf";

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

QLabel *BindFieldControls(TbuField *AField, QWidget *AControl, QWidget *ACaptionLabel, bool AForce)
{
    QLabel *mark = nullptr;
    const QString hint = ResolveFieldHint(AField, vkForm, true);
    if (ACaptionLabel) {
        SetHintIfEmpty(ACaptionLabel, hint, AForce);
        if (auto *label = qobject_cast<QLabel *>(ACaptionLabel)) {
            label->setText(ResolveFieldCaption(AField, vkForm, false) + u':');
            if (!label->buddy() && AControl)
                label->setBuddy(AControl);
        }
        if (AField->IsRequired())
            mark = AddRequiredMark(ACaptionLabel);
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

QLabel *AddRequiredMark(QWidget *AControl)
{
    QLabel *mark = MakeMark(AControl, RequiredMarkHint);
    mark->setProperty(kMarkedControl, QVariant::fromValue(QPointer<QWidget>(AControl)));
    const int left = AControl->x();
    mark->move(left, AControl->y());
    if (!IsLeftAligned(AControl)) {
        mark->move(left - mark->width() - 2, AControl->y());
    } else {
        AControl->move(left + mark->width() + 2, AControl->y());
    }
    if (auto *label = qobject_cast<QLabel *>(AControl))
        if (label->buddy())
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
    if (control && IsLeftAligned(control))
        control->move(AMark->x(), control->y());
    delete AMark;
    AMark = nullptr;
}

void AddRequiredMarks(std::initializer_list<QLabel *> ALabels)
{
    for (QLabel *l : ALabels)
        if (l)
            l->setProperty(kRequiredMark, QVariant::fromValue(QPointer<QLabel>(AddRequiredMark(l))));
}

QLabel *RequiredMarkOf(QWidget *AControl)
{
    return AControl ? AControl->property(kRequiredMark).value<QPointer<QLabel>>().data() : nullptr;
}

void RemoveRequiredMarks(std::initializer_list<QWidget *> AControls)
{
    for (QWidget *c : AControls) {
        QLabel *mark = RequiredMarkOf(c);
        if (!mark)
            continue;
        RemoveRequiredMark(mark);
        c->setProperty(kRequiredMark, QVariant());
    }
}

QLabel *MarkIfRequired(TbuField *AField, QWidget *AControl)
{
    return AField->IsRequired() ? AddRequiredMark(AControl) : nullptr;
}

namespace {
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
    delete FindModifiedMark(AControl);
}

QString FieldCaptionText(TbuField *AField, bool AddColon)
{
    QString s = ResolveFieldCaption(AField, vkForm, true);
    return AddColon ? s + u':' : s;
}

void SetFormCaptionFromContainer(QWidget *AForm, TbuDataContainer *AContainer, int AViewKind, const QString &AElementID)
{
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
    const QString text = ResolveContainerCaption(AContainer, vkForm);
    if (text.isEmpty())
        return;
    QString suffix;
    switch (AContainer->UserEditMode()) {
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

QString MakeCopyName(const QString &AName)
{
    const QString result = AName + QStringLiteral(" (копия)");
    const QString lower = AName.toLower();
    const int open = int(lower.indexOf(QStringLiteral("(копия")));
    if (open < 0)
        return result;
    const int from = open + 6;
    const int close = int(AName.indexOf(u')', from));
    if (close < 0)
        return result;
    const QString inner = AName.mid(from, close - from).trimmed();
    int number = 1;
    if (!inner.isEmpty()) {
        bool ok = false;
        number = inner.toInt(&ok);
        if (!ok)
            return result;
    }
    return AName.left(from) + u' ' + QString::number(number + 1) + AName.mid(close);
}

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
    if (!APanel || APanel->isHidden())
        return;
    QPalette p = APanel->palette();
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
