#pragma once
// Image lists: indexed vectors of QIcon, as the screens index them, with the cell size at which
// they are drawn. The pictures come from the freedesktop icon theme ("breeze", installed by
// tools/install-deps) looked up by standard names, or from the suite's own resources.

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <vector>

class TbvxImageList : public QObject
{
    Q_OBJECT
public:
    explicit TbvxImageList(QObject *Parent = nullptr, int Width = 16, int Height = 16);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    QSize Size() const { return QSize(FWidth, FHeight); }
    void SetSize(int Width, int Height);
    int Count() const { return int(FIcons.size()); }

    // Each returns the new index.
    int Add(const QIcon &Icon);
    int Add(const QPixmap &Pixmap) { return Add(QIcon(Pixmap)); }
    // The theme's icon of that standard name, else the fallback resource; an empty icon when
    // neither exists (the index is still taken, so the list keeps its numbering).
    int AddThemeIcon(const QString &Name, const QString &FallbackResource = QString());
    void Clear();
    // An empty icon for an index out of range.
    QIcon Icon(int Index) const;
    // The picture at the list's cell size.
    QPixmap Pixmap(int Index) const;
    // Replaces images and size at once (used by the rescaling).
    void Assign(std::vector<QIcon> Icons, int Width, int Height);

private:
    std::vector<QIcon> FIcons;
    int FWidth;
    int FHeight;
};

// Selects the breeze theme when it is installed (hicolor as the fallback); called at start-up.
// Returns the theme name in use.
QString InitIconTheme();

// Rebuilds the list for a new density: cells MulDiv(size, N, D); each picture is stretched to
// the new cell when N / D is above 1.4, else centred in it. Nothing when N = D.
void ScaleImageList(TbvxImageList &List, int Numerator, int Denominator);
// Each image list that is a direct child of Owner.
void ScaleImageLists(QObject *Owner, int Numerator, int Denominator);
