// The colour picker button and its wrapper.
#include "ui/data_wrappers.h"

#include "containers/fields.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

// ---------------------------------------------------------------- colours

TColorPickerButton::TColorPickerButton(QWidget *Parent) : QToolButton(Parent)
{
    // The button has two parts: its face emits clicked, which opens the colour dialog, and the
    // arrow beside it drops the menu.
    setPopupMode(QToolButton::MenuButtonPopup);
    auto *menu = new QMenu(this);
    FDefaultAction = menu->addAction(QString());
    FCustomAction = menu->addAction(QStringLiteral("Дополнительно"));
    setMenu(menu);
    // QColorDialog::getColor returns an invalid colour when the user cancels. The isValid test
    // below depends on that, so a replacement function has to report a cancel the same way.
    ChooseColor = [](const QColor &Initial, QWidget *P) { return QColorDialog::getColor(Initial, P); };
    connect(FDefaultAction, &QAction::triggered, this, [this] {
        SetSelectionColor(clDefault);
        emit colorChanged(FColor);
    });
    auto choose = [this] {
        // clDefault stands for "no colour", so the dialog starts from white instead of converting
        // it.
        const QColor c = ChooseColor(FColor == clDefault ? QColor(Qt::white) : ColorToQColor(FColor), this);
        if (c.isValid()) {
            SetSelectionColor(QColorToColor(c));
            emit colorChanged(FColor);
        }
    };
    connect(FCustomAction, &QAction::triggered, this, choose);
    connect(this, &QToolButton::clicked, this, choose);
    SetDefaultText(QString());
    Repaint();
}

// Emits no colorChanged: only the menu and dialog handlers above do, so a listener hears the
// user's choices and not values set from code.
void TColorPickerButton::SetSelectionColor(TColor V)
{
    FColor = V;
    Repaint();
}

void TColorPickerButton::SetDefaultText(const QString &V)
{
    FDefaultText = V;
    FDefaultAction->setText(V);
    FDefaultAction->setVisible(!V.isEmpty());
}

void TColorPickerButton::Repaint()
{
    QPixmap box(18, 18);
    box.fill(FColor == clDefault ? palette().color(QPalette::Button) : ColorToQColor(FColor));
    QPainter p(&box);
    p.setPen(FColor == clDefault ? palette().color(QPalette::Mid) : palette().color(QPalette::Dark));
    // A one-pixel outline covers one pixel more than the size given, so 17 by 17 from the origin
    // runs along the outer edge of the 18 by 18 box.
    p.drawRect(0, 0, 17, 17);
    setIcon(QIcon(box));
}

TColorPickerButtonWrapper::TColorPickerButtonWrapper(TWrapperList *AList, const QString &AField,
                                                     TColorPickerButton *AButton, QLabel *AFieldCaptionLabel)
    : TDataWrapper(AList, AField, AButton, AFieldCaptionLabel)
{
    // The default entry selects clDefault, which this wrapper treats as null, so a required field
    // does not offer it.
    AButton->SetDefaultText(IsRequired() ? QString() : QStringLiteral("( по умолчанию )"));
    QObject::connect(AButton, &TColorPickerButton::colorChanged, AButton, [this](TColor C) {
        if (!FUpdating)
            FColor = C;
    });
}

TColorPickerButton *TColorPickerButtonWrapper::Control() const
{
    return static_cast<TColorPickerButton *>(FControl.data());
}

void TColorPickerButtonWrapper::SetColor(TColor V)
{
    FColor = V;
    FUpdating = true;
    Control()->SetSelectionColor(V);
    FUpdating = false;
}

void TColorPickerButtonWrapper::SetIsRequired(bool Value)
{
    TDataWrapper::SetIsRequired(Value);
    Control()->SetDefaultText(Value ? QString() : QStringLiteral("( по умолчанию )"));
}

bool TColorPickerButtonWrapper::IsReadOnly() const
{
    return !Control()->isEnabled();
}

void TColorPickerButtonWrapper::SetIsReadOnly(bool Value)
{
    Control()->setEnabled(!Value);
}

// Null becomes clDefault, the value IsNull tests for, so an untouched null field is written back
// as null.
void TColorPickerButtonWrapper::LoadValue(TbuRecord ARecord)
{
    SetColor(FField->IsNull(ARecord) ? clDefault : FField->GetAsInteger(ARecord));
}

void TColorPickerButtonWrapper::SaveValue(TbuRecord ARecord)
{
    // Comes before any write, so when the check raises, the record's field keeps its old value.
    CheckRequiredErorr();
    if (IsNull())
        FField->SetNull(ARecord);
    else
        FField->SetAsInteger(ARecord, FColor);
}
