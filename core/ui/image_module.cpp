/*
 * Builds four image lists as direct children of one module object, scales them together to the
 * screen and then publishes the object through a global pointer. AllImages is mostly empty entries
 * with a few theme pictures at fixed numbers, while the other lists take their numbering from the
 * order of the name arrays. An HTML image source is answered by reading it as a number into
 * AllImages.
 */
#include "ui/image_module.h"

#include "ui/class_registry.h"
#include "ui/image_list.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace {

TDI *g_instance = nullptr;

// The numbers the program's HTML and windows use, with the theme pictures that stand for them.
struct TNumbered
{
    int Index;
    const char *Theme;
};
const TNumbered kAllImages[] = {
    {172, "folder"}, {268, "format-list-ordered"},
    {488, "dialog-information"}, {571, "list-add"},     {572, "list-remove"},
};
// Every Index in kAllImages must stay below this count, since the constructor writes to the vector
// without a range check; the highest now is 572.
constexpr int kAllImagesCount = 579;

// The position of a name is its image index, so inserting or reordering names renumbers the
// pictures.
const char *const kQtyKinds[] = {"office-chart-bar", "chronometer", "network-transmit-receive", "folder-download",
                                 "view-calendar-day", "accessories-calculator"};
// New, issued, registered, sent, received, paid, returned, cancelled, stornoed.
const char *const kBillStates[] = {"document-new",   "document-edit", "document-save",   "mail-send",  "mail-mark-read",
                                   "wallet-open",    "edit-undo",     "edit-delete",     "document-revert"};

void Fill(TbvxImageList &AList, const char *const *ANames, int ACount)
{
    for (int i = 0; i < ACount; ++i)
        AList.AddThemeIcon(QString::fromLatin1(ANames[i]));
}

} // namespace

TDI::TDI(QObject *AOwner) : QObject(AOwner)
{
    setObjectName(QStringLiteral("DI"));
    AllImages = new TbvxImageList(this);
    AllImages->setObjectName(QStringLiteral("AllImages"));
    std::vector<QIcon> all;
    for (int i = 0; i < kAllImagesCount; ++i)
        all.push_back(QIcon());
    for (const TNumbered &n : kAllImages)
        all[n.Index] = QIcon::fromTheme(QString::fromLatin1(n.Theme));
    // Numbers without a picture of their own stay empty, so that the numbering holds.
    AllImages->Assign(std::move(all), 16, 16);
    ilQTYKinds = new TbvxImageList(this);
    ilQTYKinds->setObjectName(QStringLiteral("ilQTYKinds"));
    Fill(*ilQTYKinds, kQtyKinds, int(std::size(kQtyKinds)));
    ilBillStates = new TbvxImageList(this);
    ilBillStates->setObjectName(QStringLiteral("ilBillStates"));
    Fill(*ilBillStates, kBillStates, int(std::size(kBillStates)));
    ilBillStatesGrayed = new TbvxImageList(this);
    ilBillStatesGrayed->setObjectName(QStringLiteral("ilBillStatesGrayed"));
    // Greyed copies are taken at 16 pixels before any scaling, one for each state, so both lists
    // share their indexes. A state without a picture gives an empty entry here too.
    for (int i = 0; i < ilBillStates->Count(); ++i)
        ilBillStatesGrayed->Add(ilBillStates->Icon(i).pixmap(16, 16, QIcon::Disabled));
    // Drawn for 96 dots per inch; the screen may have more.
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        // This must follow the creation of all lists, as only existing children are found. At 120
        // dots per inch the 16-pixel cells become 20.
        const int dpi = qRound(s->logicalDotsPerInch());
        if (dpi > 0)
            ScaleImageLists(this, dpi, 96);
    }
    // A module created later takes over as the instance.
    g_instance = this;
}

TDI::~TDI()
{
    // Destroying an older module must not clear the pointer to a newer one.
    if (g_instance == this)
        g_instance = nullptr;
}

TDI *TDI::Instance()
{
    return g_instance;
}

QImage TDI::OnHtmlViewerImageRequest(const QString &ASrc) const
{
    bool ok = false;
    const int index = ASrc.trimmed().toInt(&ok);
    // A source such as "folder.png" fails the conversion, while " 172 " is trimmed and accepted.
    if (!ok || index < 0 || index >= AllImages->Count())
        return QImage();
    const QIcon icon = AllImages->Icon(index);
    // The image has the scaled cell size, not a fixed 16 pixels.
    return icon.isNull() ? QImage() : icon.pixmap(AllImages->Size()).toImage();
}

void RegisterImageModule()
{
    if (!TbvxClassRegistry::IsRegistered(QStringLiteral("TDI")))
        TbvxClassRegistry::Register<TDI>(QStringLiteral("TDI"));
}
