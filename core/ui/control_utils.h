#pragma once
// Small routines that screens all over the suite share on their controls: focusing a control
// on a hidden page, enabling, hiding and styling groups of controls and actions at once,
// link-styled labels, combo-box selection, pictures of any common format from a stream and
// system icons.

#include <QColor>
#include <QStyle>

#include <initializer_list>

class QComboBox;
class QIODevice;
class QImage;
class QLabel;
class QObject;
class QWidget;

// Shows the pages and parents the control lies on, outermost first, and focuses it when it
// can take the focus and its window is visible; false for no control or one that cannot.
bool ShowAndFocusControl(QWidget *AControl);
// The control's window; for a floating toolbar, the window the toolbar belongs to.
QWidget *GetRealParentForm(QWidget *AControl);

// An item is a widget or an action; null items are skipped. Recursive also sets every child
// widget's own state, depth first.
void SetControlEnabled(QObject *AItem, bool AEnabled, bool ARecursive = false);
void SetControlsEnabled(std::initializer_list<QObject *> AItems, bool AEnabled, bool ARecursive = false);
void SetControlVisible(QObject *AItem, bool AVisible);
void SetControlsVisible(std::initializer_list<QObject *> AItems, bool AVisible);

void MakeLabelsBold(std::initializer_list<QWidget *> ALabels);
void MakeControlsUnderlined(std::initializer_list<QWidget *> AControls);
void SetControlsFontColor(std::initializer_list<QWidget *> AControls, const QColor &AColor);
// AHeight in pixels.
void SetControlsFontHeight(std::initializer_list<QWidget *> AControls, int AHeight);
// Hand cursor and blue text; underlined, or with AHoverUnderline underlined while the mouse is
// over it and opening on a click its tooltip (or, without one, its text) as a link. Only
// http, https and mailto links are opened; any other text is not handed to the desktop.
void MakeLinkLabels(std::initializer_list<QWidget *> AControls, bool AHoverUnderline);
// Whether a text is a link that MakeLinkLabels opens.
bool IsOpenableLink(const QString &AText);

// The sum of the heights of the visible direct child widgets.
int GetChildrenHeight(QWidget *AParent);

// An index past the end selects the last item; the change signal (currentIndexChanged) is sent
// once when the index changed or with AForce, never twice.
void SetComboItemIndex(QComboBox *ACombo, int AIndex, bool AForce = false);
void FireComboChange(QComboBox *ACombo);

// Result codes of LoadGraphicFromStream.
constexpr long S_OK_RESULT = 0;
constexpr long E_INVALIDARG_RESULT = long(0x80070057);
// A bitmap, JPEG, PNG or icon read from the stream (from its start, or from its position),
// after a stored-graphic header when there is one; an unknown format or an empty stream clears
// the picture and gives E_INVALIDARG_RESULT. Metafiles are recognised but not drawn here, so
// they give E_INVALIDARG_RESULT too.
long LoadGraphicFromStream(QImage &APicture, QIODevice &AStream, bool AFromStart);
// The style's standard icon, sized to the label.
void LoadSystemIcon(QLabel *AImage, QStyle::StandardPixmap AIcon);
