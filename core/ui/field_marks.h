#pragma once
// The shared look of field captions and states on edit windows: caption labels read the field's
// caption and ":" and carry its hint; a required field has a red bold "*" beside its caption; a
// changed value can be flagged with a red "*" left of its control; record forms are titled by
// the container's edit mode; copies of named objects get "(копия)" names.

#include "containers/data_container.h"

#include <QString>

#include <initializer_list>

class QLabel;
class QWidget;
class QGroupBox;

inline const QString RequiredMarkHint = QStringLiteral("Поле является обязательным для заполнения");
inline const QString ModifiedMarkHint = QStringLiteral("Значение изменено");

// Caption, hint and buddy of the label, hint of the editor, the required mark, and both hidden
// for an ignored field. Returns the required mark or nil. Without AForce hints already set stay.
QLabel *BindFieldControls(TbuField *AField, QWidget *AControl, QWidget *ACaptionLabel, bool AForce);
// A label that a layout places keeps room for the mark in its left margin and the mark stands
// just left of its text. A control placed by hand: the mark sits where the control was and the
// control moves right of it; a label that is not left-aligned stays and the mark goes left of it.
QLabel *AddRequiredMark(QWidget *AControl);
// Hides and frees the mark and puts its control back; nothing for nil.
void RemoveRequiredMark(QLabel *&AMark);
void AddRequiredMarks(std::initializer_list<QLabel *> ALabels);
void RemoveRequiredMarks(std::initializer_list<QWidget *> AControls);
QLabel *MarkIfRequired(TbuField *AField, QWidget *AControl);
// The required mark of a control (left by AddRequiredMarks or a field binding), or nil.
QLabel *RequiredMarkOf(QWidget *AControl);

// At most one per control, owned by it, left of it.
QLabel *AddModifiedMark(QWidget *AControl);
bool HasModifiedMark(QWidget *AControl);
void RemoveModifiedMark(QWidget *AControl);

QString FieldCaptionText(TbuField *AField, bool AddColon);

void SetFormCaptionFromContainer(QWidget *AForm, TbuDataContainer *AContainer, int AViewKind,
                                 const QString &AElementID = QString());
void SetGridFormCaption(QWidget *AForm, TbuDataContainer *AContainer);
QString ContainerGridCaption(TbuDataContainer *AContainer);
// The form view's caption with " (создать)", " (создать как копию)" or " (редактировать)".
void SetEditFormCaption(QWidget *AForm, TbuDataContainer *AContainer);
// The image index of the container's edit mode (73, 53, 111; -1 for none).
int EditModeImageIndex(TbuDataContainer *AContainer);

QString MakeCopyName(const QString &AName);
QString CaptionToIdentifier(const QString &ACaption);

// Read-only and disabled look.
void UpdateGroupBoxColor(QGroupBox *ABox);
void UpdatePanelColor(QWidget *APanel);
void UpdateEditColor(QWidget *AEdit, bool ABackground);
void UpdateEditFontColor(QWidget *AEdit);
// Background of an editable or read-only edit.
void SetEditReadOnlyColor(QWidget *AEdit, bool AReadOnly);
