#include "ui/colors.h"

#include <QGuiApplication>

namespace {

struct TRoleEntry
{
    int Index;
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The roles that stand in for the system colours of the form library.
const TRoleEntry kRoles[] = {
    {0, QPalette::Active, QPalette::Button},             // scroll bar
    {1, QPalette::Active, QPalette::Window},             // desktop background
    {2, QPalette::Active, QPalette::Highlight},          // active caption
    {3, QPalette::Inactive, QPalette::Window},           // inactive caption
    {4, QPalette::Active, QPalette::Window},             // menu
    {5, QPalette::Active, QPalette::Base},               // window
    {6, QPalette::Active, QPalette::Shadow},             // window frame
    {7, QPalette::Active, QPalette::WindowText},         // menu text
    {8, QPalette::Active, QPalette::Text},               // window text
    {9, QPalette::Active, QPalette::HighlightedText},    // caption text
    {10, QPalette::Active, QPalette::Window},            // active border
    {11, QPalette::Inactive, QPalette::Window},          // inactive border
    {12, QPalette::Active, QPalette::Dark},              // application work space
    {13, QPalette::Active, QPalette::Highlight},         // highlight
    {14, QPalette::Active, QPalette::HighlightedText},   // highlight text
    {15, QPalette::Active, QPalette::Button},            // button face
    {16, QPalette::Active, QPalette::Dark},              // button shadow
    {17, QPalette::Disabled, QPalette::Text},            // grey text
    {18, QPalette::Active, QPalette::ButtonText},        // button text
    {19, QPalette::Inactive, QPalette::WindowText},      // inactive caption text
    {20, QPalette::Active, QPalette::Light},             // button highlight
    {21, QPalette::Active, QPalette::Shadow},            // 3-D dark shadow
    {22, QPalette::Active, QPalette::Midlight},          // 3-D light
    {23, QPalette::Active, QPalette::ToolTipText},       // info text
    {24, QPalette::Active, QPalette::ToolTipBase},       // info background
    {26, QPalette::Active, QPalette::Link},              // hot light
    {27, QPalette::Active, QPalette::Highlight},         // gradient active caption
    {28, QPalette::Inactive, QPalette::Window},          // gradient inactive caption
    {29, QPalette::Active, QPalette::Highlight},         // menu highlight
    {30, QPalette::Active, QPalette::Window},            // menu bar
};

} // namespace

std::optional<TPaletteColor> SystemColorRole(TColor Color)
{
    if (!IsSystemColor(Color))
        return std::nullopt;
    const int index = int(quint32(Color) & 0xFFu);
    for (const TRoleEntry &e : kRoles)
        if (e.Index == index)
            return TPaletteColor{e.Group, e.Role};
    return std::nullopt;
}

QColor ColorToQColor(TColor Color, const QPalette &Palette)
{
    if (Color == clNone || Color == clDefault)
        return QColor();
    if (IsSystemColor(Color)) {
        const auto role = SystemColorRole(Color);
        return role ? Palette.color(role->Group, role->Role) : QColor();
    }
    if (quint32(Color) & 0xFF000000u)
        return QColor(); // other special values
    const quint32 v = quint32(Color);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QColor ColorToQColor(TColor Color)
{
    return ColorToQColor(Color, QGuiApplication::palette());
}

TColor QColorToColor(const QColor &Color)
{
    if (!Color.isValid())
        return clNone;
    const QColor rgb = Color.toRgb();
    return TColor(quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16));
}
