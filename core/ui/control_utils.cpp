/*
 * Changes the focus, state, look and selection of controls, and reads pictures for them. The list
 * versions apply a single-item routine or a shared font or colour helper to each entry. Link
 * labels rely on an event filter, which asks IsOpenableLink before anything goes to the desktop.
 * Combo changes all pass through SetComboItemIndex, which sends the change signal by hand. Apart
 * from what is stored in the widgets themselves, the routines share no state.
 */
#include "ui/control_utils.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QIODevice>
#include <QImage>
#include <QLabel>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>
#include <QtEndian>

bool ShowAndFocusControl(QWidget *AControl)
{
    if (!AControl)
        return false;
    // The parents come first, so outer pages are already current when the inner one is switched. A
    // parent may take the focus for a moment; the control itself is last and wins.
    ShowAndFocusControl(AControl->parentWidget());
    // A page of a tab widget lives in the tab widget's stack.
    if (auto *stack = qobject_cast<QStackedWidget *>(AControl->parentWidget()))
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget())) {
            const int index = tabs->indexOf(AControl);
            if (index >= 0)
                tabs->setCurrentIndex(index);
        }
    // isHidden looks at the control's own flag only, so a control in a window not yet shown can
    // still give true. In that case the focus is not set, as the next test needs a visible window.
    const bool canFocus = AControl->isEnabled() && AControl->focusPolicy() != Qt::NoFocus && !AControl->isHidden();
    if (canFocus && AControl->window()->isVisible())
        AControl->setFocus();
    return canFocus;
}

QWidget *GetRealParentForm(QWidget *AControl)
{
    if (!AControl)
        return nullptr;
    QWidget *form = AControl->window();
    // A floating toolbar is a window of its own, so the search goes on from its parent. It repeats
    // in case that parent lies in another floating toolbar.
    while (auto *bar = qobject_cast<QToolBar *>(form)) {
        if (!bar->isFloating() || !bar->parentWidget())
            break;
        form = bar->parentWidget()->window();
    }
    return form;
}

void SetControlEnabled(QObject *AItem, bool AEnabled, bool ARecursive)
{
    if (auto *action = qobject_cast<QAction *>(AItem)) {
        action->setEnabled(AEnabled);
    } else if (auto *w = qobject_cast<QWidget *>(AItem)) {
        w->setEnabled(AEnabled);
        // Qt disables children along with their parent but remembers a child disabled by itself.
        // The recursion overwrites that own state, so enabling recursively also enables children
        // that were switched off separately.
        if (ARecursive)
            for (QWidget *child : w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                SetControlEnabled(child, AEnabled, true);
    }
}

void SetControlsEnabled(std::initializer_list<QObject *> AItems, bool AEnabled, bool ARecursive)
{
    for (QObject *item : AItems)
        SetControlEnabled(item, AEnabled, ARecursive);
}

void SetControlVisible(QObject *AItem, bool AVisible)
{
    if (auto *action = qobject_cast<QAction *>(AItem))
        action->setVisible(AVisible);
    else if (auto *w = qobject_cast<QWidget *>(AItem))
        w->setVisible(AVisible);
}

void SetControlsVisible(std::initializer_list<QObject *> AItems, bool AVisible)
{
    for (QObject *item : AItems)
        SetControlVisible(item, AVisible);
}

namespace {

template <typename F> void eachFont(std::initializer_list<QWidget *> controls, F change)
{
    for (QWidget *w : controls) {
        if (!w)
            continue;
        // The font is copied, changed and set back, so attributes that the change does not touch
        // are kept.
        QFont f = w->font();
        change(f);
        w->setFont(f);
    }
}

void setTextColor(QWidget *w, const QColor &color)
{
    // Labels, edit fields and buttons draw their text from different palette roles, so all three
    // are set.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    w->setPalette(p);
}

// Underline while hovered, and the link opened on a click.
class TLinkLabelFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w)
            return false;
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave: {
            QFont f = w->font();
            f.setUnderline(event->type() == QEvent::Enter);
            w->setFont(f);
            break;
        }
        case QEvent::MouseButtonRelease: {
            // The tooltip wins over the label's text, which lets a label show a readable name and
            // keep the address in its tooltip.
            QString target = w->toolTip();
            if (target.isEmpty())
                if (auto *label = qobject_cast<QLabel *>(w))
                    target = label->text();
            if (IsOpenableLink(target))
                QDesktopServices::openUrl(QUrl(target.trimmed(), QUrl::StrictMode));
            break;
        }
        default:
            break;
        }
        // The event is never consumed, so the widget still handles it as usual.
        return false;
    }
};

} // namespace

void MakeLabelsBold(std::initializer_list<QWidget *> ALabels)
{
    eachFont(ALabels, [](QFont &f) { f.setBold(true); });
}

void MakeControlsUnderlined(std::initializer_list<QWidget *> AControls)
{
    eachFont(AControls, [](QFont &f) { f.setUnderline(true); });
}

void SetControlsFontColor(std::initializer_list<QWidget *> AControls, const QColor &AColor)
{
    for (QWidget *w : AControls)
        if (w)
            setTextColor(w, AColor);
}

void SetControlsFontHeight(std::initializer_list<QWidget *> AControls, int AHeight)
{
    // Qt accepts only pixel sizes above 0, so 0 and negative heights become 1.
    eachFont(AControls, [AHeight](QFont &f) { f.setPixelSize(AHeight > 0 ? AHeight : 1); });
}

bool IsOpenableLink(const QString &AText)
{
    const QUrl url(AText.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    // Text with no scheme is refused, as is a bare "mailto:" without a recipient or a web link
    // without a host.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void MakeLinkLabels(std::initializer_list<QWidget *> AControls, bool AHoverUnderline)
{
    for (QWidget *w : AControls) {
        if (!w)
            continue;
        w->setCursor(Qt::PointingHandCursor);
        setTextColor(w, Qt::blue);
        QFont f = w->font();
        f.setBold(false);
        f.setItalic(false);
        f.setStrikeOut(false);
        // In hover mode the text starts plain, and the filter switches the underline on Enter and
        // Leave.
        f.setUnderline(!AHoverUnderline);
        w->setFont(f);
        if (AHoverUnderline && !w->findChild<TLinkLabelFilter *>(QString(), Qt::FindDirectChildrenOnly))
            w->installEventFilter(new TLinkLabelFilter(w));
    }
}

int GetChildrenHeight(QWidget *AParent)
{
    int height = 0;
    // Children hidden by themselves and separate windows such as dialogs do not count. Spacing and
    // margins are not added.
    for (QWidget *child : AParent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isHidden() && !child->isWindow())
            height += child->height();
    return height;
}

void SetComboItemIndex(QComboBox *ACombo, int AIndex, bool AForce)
{
    // In a list of 3 items, index 7 becomes 2; in an empty list, 0 becomes -1, which means no
    // selection.
    if (AIndex >= ACombo->count())
        AIndex = ACombo->count() - 1;
    if (AIndex != ACombo->currentIndex()) {
        // Qt's own signal is held back here and sent by hand below, which keeps it to one. The
        // blocker must end before that emit, or listeners would hear nothing.
        const QSignalBlocker block(ACombo);
        ACombo->setCurrentIndex(AIndex);
        AForce = true;
    }
    if (AForce)
        emit ACombo->currentIndexChanged(ACombo->currentIndex());
}

void FireComboChange(QComboBox *ACombo)
{
    // The index stays as it is; only the forced signal reaches the listeners.
    SetComboItemIndex(ACombo, ACombo->currentIndex(), true);
}

namespace {

// Reads at any offset, aligned or not. The caller checks the size first, since there is no range
// check here.
quint16 le16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

} // namespace

long LoadGraphicFromStream(QImage &APicture, QIODevice &AStream, bool AFromStart)
{
    qint64 start = AFromStart ? 0 : AStream.pos();
    AStream.seek(start);
    // Everything up to the end is read, because the header test compares its stored length with
    // the bytes that remain. The stream is left at its end.
    QByteArray data = AStream.readAll();
    APicture = QImage();
    if (data.isEmpty())
        return E_INVALIDARG_RESULT;
    // A stored graphic's header: 1, 256 and the length of what follows it.
    if (data.size() >= 8 && le16(data, 0) == 1 && le16(data, 2) == 256 && qint64(le32(data, 4)) == data.size() - 8)
        data.remove(0, 8);
    // The format comes from the leading bytes alone. The icon test is the loosest, little more
    // than a zero word, and therefore stands last.
    const char *format = nullptr;
    bool metafile = false;
    if (data.size() >= 14 && le16(data, 0) == 19778)
        format = "BMP";
    else if (data.size() >= 2 && quint8(data[0]) == 0xFF && quint8(data[1]) == 0xD8)
        format = "JPEG";
    else if (data.size() >= 8 && data.startsWith("\x89PNG\r\n\x1a\n"))
        format = "PNG";
    else if ((data.size() >= 22 && le32(data, 0) == 0x9AC6CDD7u) || (data.size() >= 108 && le32(data, 40) == 0x464D4520u))
        metafile = true;
    else if (data.size() >= 6 && le16(data, 0) == 0 && le16(data, 2) <= 1)
        format = "ICO";
    if (metafile || !format || !APicture.loadFromData(data, format)) {
        // Cleared again, so a failed decode leaves no partial picture behind.
        APicture = QImage();
        return E_INVALIDARG_RESULT;
    }
    return S_OK_RESULT;
}

void LoadSystemIcon(QLabel *AImage, QStyle::StandardPixmap AIcon)
{
    const QIcon icon = AImage->style()->standardIcon(AIcon);
    // The label's size is read once, so it must be set before the call; a later resize does not
    // fetch a new pixmap.
    AImage->setPixmap(icon.pixmap(AImage->size()));
}
