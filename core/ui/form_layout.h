#pragma once
// Where windows, panels and page controls are kept between runs, and the small form utilities
// of the suite: question boxes, width fitting of combo boxes, lists and captions, the combo
// history, and the per-user file cache. Values go through the settings store (GlobalConfig());
// without one the routines do nothing.
//
// Keys (section: the caller's): "form.ppi", "form.position" ("left,top,width,height" of the
// normal placement), "form.state" (maximized, removed when not), "form.mdi.state" (in the main
// window's section), <panel>.height, <page control> (active page index).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>

class QAction;
class QComboBox;
class QFile;
class QFontMetrics;
class QListWidget;
class QTabWidget;
class QWidget;
class TbuRecordSet;
class TdnSplitter;

void LoadFormLayout(const QString &Section, QWidget *Form);
// Shrinks and moves a window, its frame included, into the available area of its screen, so that
// no part of it opens past an edge (a saved or designed size larger than this screen).
void FitWindowToScreen(QWidget *Window);
void SaveFormLayout(const QString &Section, QWidget *Form);

void LoadPanelHeight(const QString &Section, QWidget *Panel, int MinHeight, int MaxHeight);
void SavePanelHeight(const QString &Section, QWidget *Panel);
void LoadPageIndex(const QString &Section, QTabWidget *PageControl, int DefIndex);
void SavePageIndex(const QString &Section, QTabWidget *PageControl);
// Removes the key instead when the index equals Default.
void SavePageIndex(const QString &Section, QTabWidget *PageControl, int Default);
int GetChildrenBottom(QWidget *Panel);
// A splitter's state: <name>.IsSnapped and <name>.ControlSize. Without stored values (a first run)
// the current state and size stay; a stored size of 0 or less is no size and never collapses
// the panel.
void LoadSplitterState(const QString &Section, TdnSplitter *Splitter);
void SaveSplitterState(const QString &Section, TdnSplitter *Splitter);

// Yes/No/Cancel, caption "Удаление", No by default; true only for Yes. Args fill %1, %2, ...
bool ConfirmDeleteFmt(const QString &Format, const QStringList &Args);
bool WarningYesNo(const QString &Text, const QString &Caption = QString());
// IDYES, IDNO or IDCANCEL.
int QuestionYesNoCancel(const QString &Text, const QString &Caption = QString());

void FitComboWidth(QComboBox *Combo, int ItemsWidth, int Extra, double MaxInches, double MinInches);
void FitListWidth(QWidget *Control, int WidthA, int WidthB);
// Control: a widget with a "text" property (label, button). A caption wider than the maximum
// is cut and ends with "..."; when even "..." and the margins exceed the maximum, it becomes
// "..." alone.
void FitCaptionWidth(QWidget *Control, int WidthA, int WidthB, int Margin);
void FitSubmenuItemWidth(QAction *Item, int TextWidth);
int GetMaxFieldTextWidth(TbuRecordSet *RecordSet, const QString &FieldName, const QFontMetrics &Metrics);
void AddToComboHistory(QComboBox *Combo, const QString &Text = QString());

double VarAsFloatDef(const QVariant &V, double Default);
void RemoveInvalidFileNameChars(QString &S);
bool IsFileTimeEqual(const QString &FileName, const QDateTime &ATime);

// The file cache (report templates): one folder per user (mode 0700, owned by the user), first
// under the user's cache folder, else under the temporary folder. Folder and file names are
// cleaned of invalid characters and may not climb out ("." and ".." become "_"). A cached file
// is trusted only when its SHA-256 equals SourceHash.
QStringList FileCacheBases();
bool FindCachedFile(const QString &Folder, const QString &FileName, const QByteArray &SourceHash, QString &Path);
std::unique_ptr<QFile> CreateCacheFile(const QString &Folder, const QString &FileName);
