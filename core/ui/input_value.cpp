/*
 * Shows one of several value editors in a modal dialog and keeps OK disabled while a required
 * value is missing. SetupUi creates every editor in its own panel; PrepareControls later shows the
 * panels that fit FInputType and FVisiblePanels and sets limits, validators and formats. The kind
 * therefore has to be set before PrepareControls, and before SetText or SetNumberValue, which also
 * look at it. Edits arrive at UpdateOK through signals. Execute and ExecuteDate run the whole
 * sequence and change the caller's variable only on acceptance.
 */
#include "ui/input_value.h"

#include "ui/length_limiter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The date editor has no empty state of its own: its minimum stands for "no date".
const QDateTime kNoDate(QDate(1752, 9, 14), QTime(0, 0));

// Wraps a control in a margin-free panel, so that PrepareControls can show or hide it as a unit.
// The panel becomes the parent and owner of the control, which is why SetupUi creates the controls
// without a parent. Placing the panel in a layout is left to the caller.
QWidget *panel(QWidget *parent, const char *name, QWidget *content)
{
    auto *p = new QWidget(parent);
    p->setObjectName(QLatin1String(name));
    auto *l = new QHBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    content->setParent(p);
    l->addWidget(content);
    return p;
}

} // namespace

TfrmInputValue::TfrmInputValue(QWidget *AParent) : QDialog(AParent)
{
    SetupUi();
}

TfrmInputValue::~TfrmInputValue() = default;

void TfrmInputValue::SetupUi()
{
    setObjectName(QStringLiteral("frmInputValue"));
    setWindowTitle(QStringLiteral("Введите значение"));
    auto *top = new QHBoxLayout;
    pnlImg = new QWidget(this);
    pnlImg->setObjectName(QStringLiteral("pnlImg"));
    auto *imgLayout = new QVBoxLayout(pnlImg);
    imgLayout->setContentsMargins(0, 0, 0, 0);
    imgPrompt = new QLabel(pnlImg);
    imgPrompt->setObjectName(QStringLiteral("imgPrompt"));
    imgPrompt->setFixedSize(32, 32);
    imgLayout->addWidget(imgPrompt);
    imgLayout->addStretch();
    top->addWidget(pnlImg);

    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    auto *main = new QVBoxLayout(pnlMain);
    main->setContentsMargins(0, 0, 0, 0);
    lblPropmt = new QLabel;
    lblPropmt->setObjectName(QStringLiteral("lblPropmt"));
    lblPropmt->setWordWrap(true);
    pnlPrompt = panel(pnlMain, "pnlPrompt", lblPropmt);
    Edit = new QLineEdit;
    Edit->setObjectName(QStringLiteral("Edit"));
    pnlString = panel(pnlMain, "pnlString", Edit);
    Memo = new QPlainTextEdit;
    Memo->setObjectName(QStringLiteral("Memo"));
    pnlMemo = panel(pnlMain, "pnlMemo", Memo);
    ComboBox = new QComboBox;
    ComboBox->setObjectName(QStringLiteral("ComboBox"));
    pnlComboBox = panel(pnlMain, "pnlComboBox", ComboBox);
    NumberEdit = new QLineEdit;
    NumberEdit->setObjectName(QStringLiteral("NumberEdit"));
    pnlNumber = panel(pnlMain, "pnlNumber", NumberEdit);
    DateEdit = new QDateTimeEdit;
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    DateEdit->setCalendarPopup(true);
    DateEdit->setMinimumDateTime(kNoDate);
    // A blank rather than an empty string, which would switch the special text off and show the
    // minimum date.
    DateEdit->setSpecialValueText(QStringLiteral(" "));
    pnlDate = panel(pnlMain, "pnlDate", DateEdit);
    CheckBox = new QCheckBox(QStringLiteral("Сейчас"));
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    pnlCheckBox = panel(pnlMain, "pnlCheckBox", CheckBox);
    for (QWidget *w : {pnlPrompt, pnlString, pnlMemo, pnlComboBox, pnlNumber, pnlDate, pnlCheckBox})
        main->addWidget(w);
    top->addWidget(pnlMain, 1);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    // Has to be set before the value signals are connected, since UpdateOK uses btnOK without a
    // test.
    btnOK = Buttons->button(QDialogButtonBox::Ok);
    btnOK->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(Buttons);

    // The value controls share one change handler.
    connect(Edit, &QLineEdit::textChanged, this, &TfrmInputValue::UpdateOK);
    connect(Memo, &QPlainTextEdit::textChanged, this, &TfrmInputValue::UpdateOK);
    connect(ComboBox, &QComboBox::currentTextChanged, this, &TfrmInputValue::UpdateOK);
    connect(NumberEdit, &QLineEdit::textChanged, this, &TfrmInputValue::UpdateOK);
    connect(DateEdit, &QDateTimeEdit::dateTimeChanged, this, &TfrmInputValue::UpdateOK);
    connect(CheckBox, &QCheckBox::clicked, this, &TfrmInputValue::CheckBoxClick);

    // A caller that sets no date starts from the present moment. The signal this emits runs
    // UpdateOK while the kind is still itNone, which leaves OK enabled.
    DateEdit->setDateTime(QDateTime::currentDateTime());
}

// Recomputes OK at once, unlike the inline setters, which just store their value until
// PrepareControls or the next UpdateOK reads it.
void TfrmInputValue::SetCanEmpty(bool V)
{
    FCanEmpty = V;
    UpdateOK();
}

QString TfrmInputValue::Text() const
{
    if (FInputType == itString)
        return Edit->text();
    if (FInputType == itMemo)
        return Memo->toPlainText();
    return QString();
}

void TfrmInputValue::SetText(const QString &V)
{
    if (FInputType == itString)
        Edit->setText(V);
    else if (FInputType == itMemo)
        Memo->setPlainText(V);
}

bool TfrmInputValue::DateEmpty() const
{
    return DateEdit->dateTime() <= kNoDate;
}

// The fraction holds the time of day, so 45000.75 gives 45000; DateTime keeps it.
TDateTime TfrmInputValue::Date() const
{
    return DateEmpty() ? 0 : std::trunc(QDateTimeToDateTime(DateEdit->dateTime()));
}

void TfrmInputValue::SetDate(TDateTime V)
{
    if (V == 0)
        DateEdit->setDateTime(kNoDate);
    else
        DateEdit->setDateTime(DateTimeToQDateTime(std::trunc(V)));
}

TDateTime TfrmInputValue::DateTime() const
{
    return DateEmpty() ? 0 : QDateTimeToDateTime(DateEdit->dateTime());
}

void TfrmInputValue::SetDateTime(TDateTime V)
{
    DateEdit->setDateTime(V == 0 ? kNoDate : DateTimeToQDateTime(V));
}

// Yields an invalid QVariant for text that is not yet a number, such as a lone "-", which the
// validators let through while typing. UpdateOK relies on this to keep OK disabled.
QVariant TfrmInputValue::NumberValue() const
{
    const QString t = NumberEdit->text().trimmed();
    if (t.isEmpty() || t == QLatin1String("-"))
        return QVariant();
    bool ok = false;
    if (FInputType == itInteger) {
        const qlonglong v = t.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    const double v = QString(t).replace(u',', u'.').toDouble(&ok);
    return ok ? QVariant(v) : QVariant();
}

// A null value clears the editor instead of showing 0. Kinds other than itInteger are written with
// a fixed number of decimals: 2.5 with the default of four becomes "2.5000".
void TfrmInputValue::SetNumberValue(const QVariant &V)
{
    if (V.isNull() || !V.isValid())
        NumberEdit->clear();
    else if (FInputType == itInteger)
        NumberEdit->setText(QString::number(V.toLongLong()));
    else
        NumberEdit->setText(QString::number(V.toDouble(), 'f', FDecimalPlaces));
}

// Call it after the properties are set and before the dialog is shown. It may be called again
// after they change, as each visibility is computed anew.
void TfrmInputValue::PrepareControls(const QString &ACaption)
{
    if (!ACaption.isEmpty()) {
        setWindowTitle(ACaption);
    } else {
        // Indexed by TInputType, so the entries must keep the order of the enum; itFloat, for
        // example, is 5 and takes the sixth entry. The null entry of itNone leaves the window
        // title as it was.
        static const char16_t *const captions[] = {nullptr,
                                                   u"Введите значение",
                                                   u"Введите текст",
                                                   u"Выберите значение",
                                                   u"Введите целое число",
                                                   u"Введите число",
                                                   u"Введите логическое значение",
                                                   u"Введите дату",
                                                   u"Введите дату и время"};
        if (captions[FInputType])
            setWindowTitle(QString::fromUtf16(captions[FInputType]));
    }

    // Works on a copy, so FVisiblePanels keeps the caller's choice. An empty prompt drops its
    // panel, and if nothing is left the main panel is shown: vpPrompt alone with no prompt ends as
    // vpMain. A prompt is displayed only when vpPrompt was asked for; setting its text is not
    // enough.
    TVisiblePanels panels = FVisiblePanels;
    if (FPrompt.isEmpty())
        panels &= ~TVisiblePanels(vpPrompt);
    if (!panels)
        panels = vpMain;

    pnlImg->setVisible(FPromptType != ptNone);
    imgPrompt->setVisible(FPromptType != ptNone);
    QIcon icon;
    switch (FPromptType) {
    case ptApplication: icon = QApplication::windowIcon(); break;
    case ptError: icon = style()->standardIcon(QStyle::SP_MessageBoxCritical); break;
    case ptQuestion: icon = style()->standardIcon(QStyle::SP_MessageBoxQuestion); break;
    case ptWarning: icon = style()->standardIcon(QStyle::SP_MessageBoxWarning); break;
    case ptInformation: icon = style()->standardIcon(QStyle::SP_MessageBoxInformation); break;
    case ptWinlogo: icon = style()->standardIcon(QStyle::SP_ComputerIcon); break;
    case ptNone:
    case ptCustom: break;
    }
    // With ptCustom no icon is chosen here, so a pixmap the caller has put into imgPrompt stays.
    if (!icon.isNull())
        imgPrompt->setPixmap(icon.pixmap(imgPrompt->size()));

    pnlPrompt->setVisible(panels & vpPrompt);
    lblPropmt->setText(FPrompt);
    lblPropmt->setToolTip(FPromptHint);

    const bool main = panels & vpMain;
    pnlString->setVisible(main && FInputType == itString);
    pnlMemo->setVisible(main && FInputType == itMemo);
    pnlComboBox->setVisible(main && FInputType == itCombobox);
    pnlNumber->setVisible(main && (FInputType == itInteger || FInputType == itFloat));
    pnlDate->setVisible(main && (FInputType == itDate || FInputType == itDateTime));
    // The check box is either the value itself or, with vpCheck, an addition to another editor.
    pnlCheckBox->setVisible((main && FInputType == itCheckBox) || (panels & vpCheck));

    switch (FInputType) {
    case itString:
    case itMemo: {
        QWidget *text = FInputType == itString ? static_cast<QWidget *>(Edit) : Memo;
        SetControlMaxLength(text, FMaxLength);
        // A control that already has a limiter as a direct child gets no second one when this
        // method runs again.
        if (FMaxLength > 0 && !text->findChild<TCustomEditLengthLimiter *>(QString(), Qt::FindDirectChildrenOnly))
            InstallCharLengthLimiter(text);
        break;
    }
    case itInteger:
        // Eighteen digits always fit the 64-bit integer that NumberValue parses into; nineteen
        // might not.
        NumberEdit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,18}")), NumberEdit));
        break;
    case itFloat:
        // The number of decimals goes into the pattern: with four, "123,4567" can be typed and a
        // fifth decimal is refused. Every part is optional, so the editor can still be cleared.
        NumberEdit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("-?\\d{0,15}([.,]\\d{0,%1})?").arg(FDecimalPlaces)), NumberEdit));
        break;
    case itDate:
        DateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        break;
    case itDateTime:
        DateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        break;
    default:
        break;
    }
    // Wide enough for a line of text under the prompt; the prompt wraps instead of the dialog
    // shrinking to the words.
    setMinimumWidth(qMax(minimumWidth(), 340));
    // Comes after the panels are switched, because hidden ones take no room in the layout.
    adjustSize();
    UpdateOK();
}

void TfrmInputValue::UpdateOK()
{
    bool enabled = true;
    if (!FCanEmpty) {
        // Blanks alone count as missing unless FNoTrim is set. This affects the OK button and not
        // the result, since Text returns what was typed with its blanks.
        const auto present = [this](const QString &t) { return !(FNoTrim ? t : t.trimmed()).isEmpty(); };
        switch (FInputType) {
        case itNone: enabled = true; break;
        case itString:
        case itMemo: enabled = present(Text()); break;
        case itCombobox: enabled = present(ComboBox->currentText()); break;
        case itInteger:
        case itFloat: enabled = NumberValue().isValid(); break;
        // Matters for a three-state box, where the middle state means that no answer has been
        // given; an unchecked box is an answer.
        case itCheckBox: enabled = CheckBox->checkState() != Qt::PartiallyChecked; break;
        case itDate:
        case itDateTime: enabled = !DateEmpty(); break;
        }
    }
    btnOK->setEnabled(enabled);
}

// Connected to clicked, which setChecked in code does not emit. Ticking puts the current moment
// into the date editor; unticking leaves the date as it is.
void TfrmInputValue::CheckBoxClick()
{
    if (FCheckIsNow && CheckBox->isChecked())
        DateEdit->setDateTime(QDateTime::currentDateTime());
    UpdateOK();
}

void TfrmInputValue::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    // Catches changes made after PrepareControls that emit no connected signal, such as SetNoTrim
    // or a check state set in code.
    UpdateOK();
}

// For itString and itMemo; with another kind SetText does nothing and an accepted dialog returns
// an empty text.
bool TfrmInputValue::Execute(QString &AText, const QString &ACaption)
{
    PrepareControls(ACaption);
    SetText(AText);
    if (exec() != QDialog::Accepted)
        return false;
    AText = Text();
    return true;
}

// Does not choose the kind itself: the caller sets itDate or itDateTime first, or the date editor
// stays hidden. The time of day is cut off on the way in and out.
bool TfrmInputValue::ExecuteDate(TDateTime &ADate, const QString &ACaption)
{
    PrepareControls(ACaption);
    SetDate(ADate);
    if (exec() != QDialog::Accepted)
        return false;
    ADate = Date();
    return true;
}

// CanEmpty stays false, so a blank text cannot be accepted, and blanks around a real text are
// returned with it.
bool InputStringDialog(const QString &ACaption, const QString &APrompt, QString &AText, int AMaxLength)
{
    QWidget *owner = QApplication::activeWindow();
    TfrmInputValue dlg(owner);
    dlg.SetInputType(itString);
    dlg.SetPrompt(APrompt);
    dlg.SetPromptType(ptQuestion);
    dlg.SetMaxLength(AMaxLength);
    dlg.SetVisiblePanels(TVisiblePanels(vpPrompt) | vpMain);
    return dlg.Execute(AText, ACaption);
}
