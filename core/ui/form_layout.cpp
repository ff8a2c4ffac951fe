/*
 * Keeps window, panel, page and splitter layout in the global configuration, shows question boxes,
 * fits control widths to their texts and manages a per-user file cache. The layout functions come
 * in Load and Save pairs that must agree on section and key names; for panels, pages and splitters
 * the key is built from the widget's objectName, so renaming a widget loses its stored state.
 * Without a configuration the Save functions do nothing. The cache functions share FileCacheBases,
 * so a file is looked for in the folders where it may have been written.
 */
#include "ui/form_layout.h"

#include "ground/exceptions.h"
#include "base/file_errors.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/base_forms.h"
#include "ui/font_text.h"
#include "ui/splitter.h"
#include "ui/toolbar_state.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The position is stored together with the density it was measured at. The first three keys belong
// to the form's own section; kMdiState goes into the main window's section and is shared by all
// MDI child forms.
const QString kPpi = QStringLiteral("form.ppi");
const QString kPosition = QStringLiteral("form.position");
const QString kState = QStringLiteral("form.state");
const QString kMdiState = QStringLiteral("form.mdi.state");

// A form counts as fixed when its border style says so or when its minimum and maximum sizes are
// equal. Both loading and saving of the layout ask this.
bool IsSizeable(const QWidget *Form)
{
    if (const auto *base = qobject_cast<const TBaseForm *>(Form))
        if (base->BorderStyle() != bsSizeable && base->BorderStyle() != bsSizeToolWin)
            return false;
    return Form->minimumSize() != Form->maximumSize();
}

QMdiSubWindow *MdiWindowOf(QWidget *Form)
{
    // Null for a form that is not inside an MDI area.
    return qobject_cast<QMdiSubWindow *>(Form->parentWidget());
}

// The MDI state needs a section even if the main window is not found, hence the fixed fallback
// name.
QString MainWindowSection()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<QMainWindow *>(w); main && main->objectName() == QLatin1String("frmMain"))
            return ComponentSectionName(main);
    return QStringLiteral("frmMain");
}

void SetPositionRaw(QWidget *Form, TPosition P)
{
    // For a widget that is not a TBaseForm only poScreenCenter has an effect; other values leave
    // it where it is.
    if (auto *base = qobject_cast<TBaseForm *>(Form))
        base->SetPositionRaw(P);
    else if (P == poScreenCenter) {
        if (const QScreen *s = QGuiApplication::primaryScreen()) {
            QRect r = Form->geometry();
            r.moveCenter(s->availableGeometry().center());
            Form->move(r.topLeft());
        }
    }
}

int ButtonWidth(const QComboBox *Combo)
{
    // An estimate of the drop-down button: the width of a scroll bar plus 4 pixels, and the frame
    // on both sides if there is one.
    int w = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    if (Combo->hasFrame())
        w += 2 * QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    return w;
}

bool HasOwnerOnly(const QString &Path)
{
    struct stat st
    {
    };
    // lstat looks at the path itself, so a symbolic link to a folder is refused by the directory
    // test. The mask 077 covers all group and other bits: mode 0700 passes, 0755 does not.
    if (lstat(QFile::encodeName(Path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The base folder itself: made with mode 0700 when missing; refused when another user owns it
// or others may enter it and it cannot be closed.
bool PrepareBase(const QString &Base)
{
    if (!QDir().mkpath(Base))
        return false;
    struct stat st
    {
    };
    // Type and owner are checked before the mode is changed.
    if (lstat(QFile::encodeName(Base).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // A folder just made by mkpath has a mode that depends on the umask, for example 0755, and is
    // closed to 0700 here.
    if ((st.st_mode & 077) != 0 && chmod(QFile::encodeName(Base).constData(), 0700) != 0)
        return false;
    return HasOwnerOnly(Base);
}

// Path separators are stripped, and an empty name, "." or ".." becomes "_", so the result stays a
// single path component below the cache folder.
QString SafeName(QString S)
{
    RemoveInvalidFileNameChars(S);
    if (S.isEmpty() || S == QLatin1String(".") || S == QLatin1String(".."))
        S = QStringLiteral("_");
    return S;
}

} // namespace

// ---- window layout ----

void LoadFormLayout(const QString &Section, QWidget *Form)
{
    TGlobalConfig *config = GlobalConfig();
    if (!Form)
        return;
    // A form that cannot be resized, or any form when there is no configuration, is only centred
    // and fitted.
    if (!IsSizeable(Form) || !config) {
        SetPositionRaw(Form, poScreenCenter);
        FitFormToWorkArea(Form);
        return;
    }
    const int screen = ScreenPixelsPerInch();
    int stored = config->ReadInteger(Section, kPpi, screen);
    if (stored <= 0)
        stored = screen; // a stored 0 is taken as the screen's own density
    const QString text = config->ReadString(Section, kPosition, QString());
    QMdiSubWindow *mdi = MdiWindowOf(Form);
    // In an MDI area the geometry belongs to the sub-window around the form, while the minimum
    // sizes still come from the form.
    QWidget *placed = mdi ? static_cast<QWidget *>(mdi) : Form;
    if (!text.isEmpty()) {
        QRect r = placed->isMaximized() ? placed->normalGeometry() : placed->geometry();
        const QStringList parts = text.split(QLatin1Char(','));
        bool ok = parts.size() == 4;
        int v[4] = {0, 0, 0, 0};
        // One part that is not a number stops the loop and discards the whole position.
        for (int i = 0; ok && i < 4; ++i)
            v[i] = parts[i].trimmed().toInt(&ok);
        if (ok) {
            // Edges are scaled, not width and height. "100,50,400,300" stored at 96 dpi and loaded
            // at 120 gives edges 125, 63, 625 and 438, that is a size of 500 by 375.
            const int l = MulDiv(v[0], screen, stored), t = MulDiv(v[1], screen, stored);
            const int rr = MulDiv(v[0] + v[2], screen, stored), b = MulDiv(v[1] + v[3], screen, stored);
            r = QRect(l, t, rr - l, b - t);
        }
        // A rectangle of 50 pixels or less in either direction is not applied.
        if (ok && r.width() > 50 && r.height() > 50) {
            r.setWidth(qMax(r.width(), Form->minimumWidth()));
            r.setHeight(qMax(r.height(), Form->minimumHeight()));
            // An MDI child gets only its size back and stays where the area has put it.
            if (mdi)
                r.moveTopLeft(mdi->pos());
            placed->setGeometry(r);
        }
    }
    // With a stored position the geometry set above is kept; without one the form is centred.
    if (!mdi)
        SetPositionRaw(Form, text.isEmpty() ? poScreenCenter : poDesigned);
    bool maximized = false;
    if (mdi) {
        const auto *area = mdi->mdiArea();
        // The shared maximised state is applied only if this is the one sub-window in the area.
        if (area && area->subWindowList().size() == 1)
            maximized = config->ReadBoolean(MainWindowSection(), kMdiState, false);
    } else
        maximized = config->ReadBoolean(Section, kState, false);
    // A TBaseForm outside an MDI area is told its state either way; other windows are touched only
    // to maximise them.
    if (auto *base = qobject_cast<TBaseForm *>(Form); base && !mdi)
        base->SetWindowStateRaw(maximized ? wsMaximized : wsNormal);
    else if (maximized)
        placed->setWindowState(placed->windowState() | Qt::WindowMaximized);
    // Comes last, once size and position are settled.
    if (!mdi)
        FitFormToWorkArea(Form);
}

void SaveFormLayout(const QString &Section, QWidget *Form)
{
    TGlobalConfig *config = GlobalConfig();
    if (!config || !Form || !IsSizeable(Form))
        return;
    // LoadFormLayout scales the position by this density, so the two are written together.
    config->WriteInteger(Section, kPpi, ScreenPixelsPerInch());
    QMdiSubWindow *mdi = MdiWindowOf(Form);
    QWidget *placed = mdi ? static_cast<QWidget *>(mdi) : Form;
    // For a maximised or minimised window the restored geometry is stored, so that it returns to
    // its normal size later.
    const QRect r = placed->isMaximized() || placed->isMinimized() ? placed->normalGeometry() : placed->geometry();
    // If the normal geometry is not known, the position stored earlier is left alone.
    if (r.isValid())
        config->WriteString(Section, kPosition,
                            QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height()));
    if (mdi)
        config->WriteBoolean(MainWindowSection(), kMdiState, placed->isMaximized(), false);
    else
        config->WriteBoolean(Section, kState, placed->isMaximized(), false);
}

// ---- panels and pages ----

void LoadPanelHeight(const QString &Section, QWidget *Panel, int MinHeight, int MaxHeight)
{
    TGlobalConfig *config = GlobalConfig();
    if (Section.isEmpty() || !Panel || !config)
        return;
    int h = config->ReadInteger(Section, Panel->objectName() + QLatin1String(".height"), Panel->height());
    // A height that is too small becomes the minimum, but one at or above the maximum falls to
    // half of it. With limits 50 and 400, 30 gives 50, 399 stays and 400 gives 200.
    if (h < MinHeight)
        h = MinHeight;
    else if (h >= MaxHeight)
        h = MaxHeight / 2;
    Panel->setFixedHeight(h);
}

void SavePanelHeight(const QString &Section, QWidget *Panel)
{
    TGlobalConfig *config = GlobalConfig();
    if (Section.isEmpty() || !Panel || !config)
        return;
    config->WriteInteger(Section, Panel->objectName() + QLatin1String(".height"), Panel->height());
}

void LoadPageIndex(const QString &Section, QTabWidget *PageControl, int DefIndex)
{
    TGlobalConfig *config = GlobalConfig();
    if (Section.isEmpty() || !PageControl || !config)
        return;
    const int index = config->ReadInteger(Section, PageControl->objectName(), DefIndex);
    // A stored index beyond the present pages is ignored and the current page stays.
    if (index >= 0 && index < PageControl->count())
        PageControl->setCurrentIndex(index);
    // The chosen page may be hidden; then the first visible one is taken. If no page is visible,
    // nothing changes.
    const int current = PageControl->currentIndex();
    if (current < 0 || !PageControl->isTabVisible(current))
        for (int i = 0; i < PageControl->count(); ++i)
            if (PageControl->isTabVisible(i)) {
                PageControl->setCurrentIndex(i);
                break;
            }
}

void SavePageIndex(const QString &Section, QTabWidget *PageControl)
{
    TGlobalConfig *config = GlobalConfig();
    if (Section.isEmpty() || !PageControl || !config)
        return;
    config->WriteInteger(Section, PageControl->objectName(), PageControl->currentIndex());
}

void SavePageIndex(const QString &Section, QTabWidget *PageControl, int Default)
{
    TGlobalConfig *config = GlobalConfig();
    if (Section.isEmpty() || !PageControl || !config)
        return;
    config->WriteInteger(Section, PageControl->objectName(), PageControl->currentIndex(), Default);
}

// The lowest edge in the panel's own coordinates, or 0 without a panel or shown children. isHidden
// is asked rather than isVisible, because children of a panel not yet on screen are not visible
// either.
int GetChildrenBottom(QWidget *Panel)
{
    int bottom = 0;
    if (!Panel)
        return 0;
    for (QWidget *c : Panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!c->isHidden())
            bottom = qMax(bottom, c->y() + c->height());
    return bottom;
}

void LoadSplitterState(const QString &Section, TdnSplitter *Splitter)
{
    TGlobalConfig *config = GlobalConfig();
    if (Section.isEmpty() || !Splitter || !config)
        return;
    const QString name = Splitter->objectName();
    // The splitter's current size is the default, and a stored size of 0 or less is not applied.
    const int size = config->ReadInteger(Section, name + QLatin1String(".ControlSize"), Splitter->ControlSize());
    if (size > 0)
        Splitter->SetControlSize(size);
    Splitter->SetIsSnapped(config->ReadBoolean(Section, name + QLatin1String(".IsSnapped"), Splitter->IsSnapped()));
}

void SaveSplitterState(const QString &Section, TdnSplitter *Splitter)
{
    TGlobalConfig *config = GlobalConfig();
    if (Section.isEmpty() || !Splitter || !config)
        return;
    const QString name = Splitter->objectName();
    config->WriteBoolean(Section, name + QLatin1String(".IsSnapped"), Splitter->IsSnapped());
    config->WriteInteger(Section, name + QLatin1String(".ControlSize"), Splitter->ControlSize());
}

// ---- boxes ----

bool ConfirmDeleteFmt(const QString &Format, const QStringList &Args)
{
    // QString::arg fills the lowest numbered place marker left, so Args go to %1, %2 and so on in
    // order.
    QString text = Format;
    for (const QString &a : Args)
        text = text.arg(a);
    // The second button, No, is the default, so pressing Enter does not delete. No and Cancel both
    // give false.
    return MsgBox(nullptr, text, QStringLiteral("Удаление"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool WarningYesNo(const QString &Text, const QString &Caption)
{
    return MsgBox(nullptr, Text, Caption.isEmpty() ? QStringLiteral("Внимание") : Caption,
                  MB_YESNO | MB_ICONWARNING) == IDYES;
}

// Returns the button code itself, so the caller can tell No from Cancel.
int QuestionYesNoCancel(const QString &Text, const QString &Caption)
{
    return MsgBox(nullptr, Text, Caption.isEmpty() ? QStringLiteral("Вопрос") : Caption,
                  MB_YESNOCANCEL | MB_ICONQUESTION);
}

// ---- fitting ----

void FitComboWidth(QComboBox *Combo, int ItemsWidth, int Extra, double MaxInches, double MinInches)
{
    if (!Combo)
        return;
    const int ppi = ScreenPixelsPerInch();
    // A limit of 0 or less is not a limit in inches: for the minimum it means none, for the
    // maximum half the screen's available width, or 400 without a screen. At 96 dpi, limits of 1
    // and 2 inches give 97 and 193 pixels.
    const int minimum = MinInches <= 0 ? 0 : int(std::lround(MinInches * ppi)) + 1;
    int maximum = 0;
    if (MaxInches <= 0) {
        const QScreen *s = Combo->screen() ? Combo->screen() : QGuiApplication::primaryScreen();
        maximum = s ? s->availableGeometry().width() / 2 : 400;
    } else
        maximum = int(std::lround(MaxInches * ppi)) + 1;
    // If the limits contradict each other, the minimum wins.
    if (maximum < minimum)
        maximum = minimum;
    if (minimum == maximum && minimum != 0) {
        Combo->setFixedWidth(minimum);
        return;
    }
    // A positive ItemsWidth from the caller saves measuring the items.
    if (ItemsWidth <= 0) {
        const QFontMetrics fm(Combo->font());
        ItemsWidth = 0;
        for (int i = 0; i < Combo->count(); ++i)
            ItemsWidth = qMax(ItemsWidth, fm.horizontalAdvance(Combo->itemText(i)));
    }
    // With limits 97 and 193, items 120 wide, Extra 10 and a button of 22 the width is 152.
    Combo->setFixedWidth(qMin(qMax(minimum, ItemsWidth + Extra + ButtonWidth(Combo)), maximum));
}

void FitListWidth(QWidget *Control, int WidthA, int WidthB)
{
    if (!Control)
        return;
    // The two widths are limits in either order. If they are equal and positive, no item is
    // measured.
    if (WidthA > 0 && WidthA == WidthB) {
        Control->setFixedWidth(WidthA);
        return;
    }
    // With one positive width and a 0, the positive one is the maximum. A maximum of 0 or less
    // sets no cap.
    const int maximum = qMax(WidthA, WidthB);
    const int minimum = qMin(WidthA, WidthB);
    QStringList items;
    int button = 0;
    if (auto *combo = qobject_cast<QComboBox *>(Control)) {
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        button = ButtonWidth(combo);
    } else if (auto *list = qobject_cast<QListWidget *>(Control)) {
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        button = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    }
    const QFontMetrics fm(Control->font());
    int result = minimum;
    for (const QString &t : items) {
        const int w = fm.horizontalAdvance(t) + button;
        // One item that is too wide settles the result, so the rest need no measuring.
        if (maximum > 0 && w > maximum) {
            result = maximum;
            break;
        }
        result = qMax(result, w);
    }
    Control->setFixedWidth(result);
}

void FitCaptionWidth(QWidget *Control, int WidthA, int WidthB, int Margin)
{
    if (!Control)
        return;
    // The limits are put in order only when both are positive. Otherwise the place matters: WidthA
    // is the maximum and WidthB the minimum, so 0 and 80 mean at least 80 with no cap.
    if (WidthA > 0 && WidthB > 0 && WidthA < WidthB)
        std::swap(WidthA, WidthB);
    const int maximum = WidthA;
    const int minimum = WidthB;
    const QFontMetrics fm(Control->font());
    // The caption goes through the "text" property, so labels and buttons are served alike. When
    // it has to be cut, the property itself receives the shortened text.
    QString caption = Control->property("text").toString();
    const int needed = fm.horizontalAdvance(caption) + 2 * Margin;
    if (maximum > 0 && needed > maximum) {
        Control->setFixedWidth(maximum);
        const int dots = fm.horizontalAdvance(QStringLiteral("..."));
        // Ends at an empty remainder: then "..." and the margins alone are all there is.
        while (!caption.isEmpty() && fm.horizontalAdvance(caption) + 2 * Margin + dots > maximum)
            caption.chop(1);
        Control->setProperty("text", caption + QStringLiteral("..."));
    } else if (minimum > 0 && needed < minimum)
        Control->setFixedWidth(minimum);
    else
        Control->setFixedWidth(needed);
}

void FitSubmenuItemWidth(QAction *Item, int TextWidth)
{
    if (!Item || !Item->menu())
        return;
    QMenu *menu = Item->menu();
    // Only 0 asks for measuring; a negative width leaves the menu as it is.
    if (TextWidth == 0) {
        const QFontMetrics fm(menu->font());
        for (QAction *a : menu->actions())
            TextWidth = qMax(TextWidth, fm.horizontalAdvance(a->text()));
    }
    if (TextWidth > 0)
        menu->setMinimumWidth(TextWidth + 30);
}

int GetMaxFieldTextWidth(TbuRecordSet *RecordSet, const QString &FieldName, const QFontMetrics &Metrics)
{
    if (!RecordSet || RecordSet->RecordCount() == 0)
        return 0;
    TbuField *field = RecordSet->FieldByName(FieldName);
    int width = 0;
    // Every record is formatted and measured, so the time grows with the size of the record set.
    for (int i = 0; i < RecordSet->RecordCount(); ++i)
        width = qMax(width, Metrics.horizontalAdvance(field->AsDisplay(RecordSet->At(i))));
    return width;
}

void AddToComboHistory(QComboBox *Combo, const QString &Text)
{
    if (!Combo)
        return;
    // A text passed in is used as it is; only the combo's own text is trimmed.
    const QString text = Text.isEmpty() ? Combo->currentText().trimmed() : Text;
    if (text.isEmpty())
        return;
    int index = Combo->currentIndex();
    if (index < 0 || Combo->itemText(index) != Combo->currentText())
        index = Combo->findText(text);
    if (index >= 0) {
        // Text and data are copied before the item is removed, because removal destroys them.
        // Reinserting moves the entry to the top without a duplicate.
        const QString item = Combo->itemText(index);
        const QVariant data = Combo->itemData(index);
        Combo->removeItem(index);
        Combo->insertItem(0, item, data);
    } else
        Combo->insertItem(0, text);
    Combo->setCurrentIndex(0);
}

// ---- other helpers ----

double VarAsFloatDef(const QVariant &V, double Default)
{
    // The default replaces only a missing or null value. A value that is present but not
    // convertible, such as "abc", raises EConvertError.
    if (!V.isValid() || V.isNull())
        return Default;
    bool ok = false;
    const double d = V.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (Double)")
                                .arg(QString::fromLatin1(V.typeName())));
    return d;
}

void RemoveInvalidFileNameChars(QString &S)
{
    static const QString invalid = QStringLiteral("\"*/:<>?\\|");
    QString out;
    out.reserve(S.size());
    // Control characters below 32 are dropped as well: "a/b:c" gives "abc". The result can be
    // empty, which SafeName handles for cache names.
    for (const QChar c : S)
        if (c.unicode() >= 32 && !invalid.contains(c))
            out += c;
    S = out;
}

bool IsFileTimeEqual(const QString &FileName, const QDateTime &ATime)
{
    const QFileInfo f(FileName);
    if (!f.exists())
        return false;
    // Differences under one second count as equal, so a time stored without milliseconds still
    // matches. A file that does not exist is never equal.
    return std::llabs(f.lastModified().toLocalTime().msecsTo(ATime.toLocalTime())) < 1000;
}

QStringList FileCacheBases()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QStringList bases;
    // A relative cache path would depend on the current folder, so it is skipped. The temporary
    // folder comes last and carries the user id, which keeps users apart.
    if (!cache.isEmpty() && QDir::isAbsolutePath(cache))
        bases << cache + QStringLiteral("/Korvald/Brovix3");
    bases << QDir::tempPath() + QStringLiteral("/brovix-cache-%1").arg(geteuid());
    return bases;
}

bool FindCachedFile(const QString &Folder, const QString &FileName, const QByteArray &SourceHash, QString &Path)
{
    for (const QString &base : FileCacheBases()) {
        // Path is set for each candidate, so after a false result it holds the last one tried.
        Path = base + QLatin1Char('/') + SafeName(Folder) + QLatin1Char('/') + SafeName(FileName);
        // A base folder that is not closed to other users is passed over before its file is
        // opened.
        if (!HasOwnerOnly(base))
            continue;
        QFile f(Path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&f);
        // SourceHash is the raw SHA-256 digest, not its hexadecimal text. Without one no file
        // matches, since its content could not be verified.
        if (!SourceHash.isEmpty() && hash.result() == SourceHash)
            return true;
    }
    return false;
}

std::unique_ptr<QFile> CreateCacheFile(const QString &Folder, const QString &FileName)
{
    QString lastError;
    for (const QString &base : FileCacheBases()) {
        // A base that cannot be used is not fatal: the next one is tried, and only the last reason
        // reaches the exception.
        if (!PrepareBase(base)) {
            lastError = QStringLiteral("Cannot use the cache folder %1").arg(base);
            continue;
        }
        const QString dir = base + QLatin1Char('/') + SafeName(Folder);
        if (!QDir().mkpath(dir)) {
            lastError = QStringLiteral("Cannot create folder %1").arg(dir);
            continue;
        }
        auto file = std::make_unique<QFile>(dir + QLatin1Char('/') + SafeName(FileName));
        // An existing file of that name is emptied. The caller receives the file already open and
        // owns it.
        if (file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            return file;
        lastError = file->errorString();
    }
    throw EFOpenError(FileName, lastError);
}

void FitWindowToScreen(QWidget *Window)
{
    // Child widgets and windows that are maximised or full screen are left alone.
    if (!Window || !Window->isWindow() || Window->isMaximized() || Window->isFullScreen())
        return;
    const QScreen *s = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    // The frame is known once the window was mapped; before, the client area alone is fitted.
    const QRect frame = Window->frameGeometry();
    const int extraW = std::max(0, frame.width() - Window->width());
    const int extraH = std::max(0, frame.height() - Window->height());
    // The minimum size wins over the screen. On an area 1920 wide with 10 pixels of frame, a
    // window 2000 wide becomes 1910 unless its minimum is larger.
    const int w = std::max(std::min(Window->width(), area.width() - extraW), Window->minimumWidth());
    const int h = std::max(std::min(Window->height(), area.height() - extraH), Window->minimumHeight());
    if (w != Window->width() || h != Window->height())
        Window->resize(w, h);
    QPoint at = Window->pos();
    // The left and top limits are applied last, so a window larger than the area still keeps its
    // upper left corner on the screen. The 1910-wide window above at x = 300 goes to 1920 - 1910 -
    // 10 = 0.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - w - extraW)));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - h - extraH)));
    if (at != Window->pos())
        Window->move(at);
}
