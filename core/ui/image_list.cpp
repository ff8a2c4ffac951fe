/*
 * Keeps pictures by number and redraws whole lists when the screen density changes. An index is
 * simply a position in the vector, so adding a picture that can't be found still appends an empty
 * icon. ScaleImageList reads icons and cell size through the public accessors, paints a new set
 * and hands both back through Assign, so pictures and size change together. InitIconTheme has to
 * run before lists are filled, because AddThemeIcon asks the theme in use at that moment.
 */
#include "ui/image_list.h"

#include "ui/font_text.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <cmath>

TbvxImageList::TbvxImageList(QObject *Parent, int Width, int Height) : QObject(Parent), FWidth(Width), FHeight(Height)
{
}

void TbvxImageList::SetSize(int Width, int Height)
{
    // Only the cell size changes; the icons stay, and Pixmap asks them for the new size from then
    // on.
    FWidth = Width;
    FHeight = Height;
}

int TbvxImageList::Add(const QIcon &Icon)
{
    FIcons.push_back(Icon);
    return Count() - 1;
}

int TbvxImageList::AddThemeIcon(const QString &Name, const QString &FallbackResource)
{
    QIcon icon = QIcon::hasThemeIcon(Name) ? QIcon::fromTheme(Name) : QIcon();
    if (icon.isNull() && !FallbackResource.isEmpty() && QFile::exists(FallbackResource))
        icon = QIcon(FallbackResource);
    return Add(icon);
}

void TbvxImageList::Clear()
{
    FIcons.clear();
}

QIcon TbvxImageList::Icon(int Index) const
{
    return Index >= 0 && Index < Count() ? FIcons[size_t(Index)] : QIcon();
}

QPixmap TbvxImageList::Pixmap(int Index) const
{
    return Icon(Index).pixmap(Size());
}

void TbvxImageList::Assign(std::vector<QIcon> Icons, int Width, int Height)
{
    FIcons = std::move(Icons);
    FWidth = Width;
    FHeight = Height;
}

QString InitIconTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(QStringLiteral("/usr/share/icons")))
        paths << QStringLiteral("/usr/share/icons");
    QIcon::setThemeSearchPaths(paths);
    // The first search path holding breeze ends the loop; when none does, the current theme name
    // is left alone.
    for (const QString &path : paths)
        if (QFile::exists(QDir(path).filePath(QStringLiteral("breeze/index.theme")))) {
            QIcon::setThemeName(QStringLiteral("breeze"));
            break;
        }
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    return QIcon::themeName();
}

void ScaleImageList(TbvxImageList &List, int Numerator, int Denominator)
{
    if (Numerator == Denominator || Denominator == 0)
        return;
    // The new size derives from the present one, so calls accumulate: 144/96 turns 16 into 24, and
    // a second call gives 36.
    const QSize oldSize = List.Size();
    const QSize newSize(MulDiv(oldSize.width(), Numerator, Denominator),
                        MulDiv(oldSize.height(), Numerator, Denominator));
    const bool stretch = double(Numerator) / double(Denominator) > 1.4;
    std::vector<QIcon> icons;
    icons.reserve(size_t(List.Count()));
    for (int i = 0; i < List.Count(); ++i) {
        const QIcon old = List.Icon(i);
        if (old.isNull()) {
            icons.emplace_back();
            continue;
        }
        QPixmap cell(newSize);
        cell.fill(Qt::transparent);
        {
            // The inner block ends the painter before the cell is copied into an icon.
            QPainter p(&cell);
            // At 144/96 the ratio is 1.5, so the picture fills the 24-pixel cell; scaled() is
            // needed because an icon may return a pixmap smaller than asked. At 120/96 the cell is
            // 20, and the 16-pixel picture is drawn 2 pixels in.
            if (stretch)
                p.drawPixmap(QRect(QPoint(0, 0), newSize), old.pixmap(newSize).scaled(newSize, Qt::IgnoreAspectRatio,
                                                                                     Qt::SmoothTransformation));
            else
                p.drawPixmap((newSize.width() - oldSize.width()) / 2, (newSize.height() - oldSize.height()) / 2,
                             old.pixmap(oldSize));
        }
        icons.emplace_back(cell);
    }
    // The list is only replaced once every picture was redrawn.
    List.Assign(std::move(icons), newSize.width(), newSize.height());
}

void ScaleImageLists(QObject *Owner, int Numerator, int Denominator)
{
    if (!Owner || Numerator == Denominator)
        return;
    for (TbvxImageList *list : Owner->findChildren<TbvxImageList *>(Qt::FindDirectChildrenOnly))
        ScaleImageList(*list, Numerator, Denominator);
}
