/*
 * Supplies the pictures and the icon of the product's windows and lets those windows be dragged by
 * their passive surfaces. Each lookup tries its sources in order and ends with something painted
 * in code, so a missing resource still leaves a picture to show. The form stacks the strip on a
 * white client panel; the dragger comes last, because it filters only the children it finds when
 * it is created. The painters use the application font, so a QApplication must exist first.
 */
#include "shell/splash_form.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace {

QPixmap PaintedStrip()
{
    QPixmap p(400, 48);
    QPainter g(&p);
    QLinearGradient grad(0, 0, 400, 0);
    grad.setColorAt(0, QColor(0x0b, 0x3d, 0x6e));
    grad.setColorAt(1, QColor(0x2a, 0x8c, 0xb8));
    g.fillRect(p.rect(), grad);
    QFont f = QApplication::font();
    f.setPixelSize(26);
    f.setBold(true);
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(QRect(14, 0, 380, 48), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("BROVIX"));
    f.setPixelSize(12);
    f.setBold(false);
    g.setFont(f);
    g.drawText(QRect(0, 0, 390, 44), Qt::AlignBottom | Qt::AlignRight, QStringLiteral("billing & subscribers"));
    return p;
}

QPixmap PaintedTree()
{
    QPixmap p(74, 102);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0x1f, 0x7a, 0x3a));
    // Each tier is 36 pixels tall but starts 24 below the one before, so neighbours overlap by 12.
    // For i = 2, top is 56 and half is 30: the base lies at y 92 from x 7 to 67, inside the
    // pixmap.
    for (int i = 0; i < 3; ++i) {
        const int top = 8 + i * 24, half = 14 + i * 8;
        const QPoint tri[] = {{37, top}, {37 - half, top + 36}, {37 + half, top + 36}};
        g.drawPolygon(tri, 3);
    }
    g.setBrush(QColor(0x7a, 0x4a, 0x1f));
    g.drawRect(32, 86, 10, 14);
    g.setBrush(QColor(0xf2, 0xc0, 0x1b));
    g.drawEllipse(QPoint(37, 7), 5, 5);
    return p;
}

} // namespace

QPixmap SplashPicture()
{
    QPixmap p;
    // The suffix goes after the whole file name, so app.exe looks for app.exe.bmp, not app.bmp.
    const QString beside = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath() + QStringLiteral(".bmp");
    if (QFileInfo::exists(beside))
        p.load(beside); // a damaged file leaves it empty
    if (p.isNull())
        p.load(QStringLiteral(":/SPLASH_BITMAP"));
    if (p.isNull())
        p = PaintedStrip();
    return p;
}

QPixmap NewYearPicture()
{
    QPixmap p(QStringLiteral(":/NEW_YEAR"));
    return p.isNull() ? PaintedTree() : p;
}

QIcon MainIcon()
{
    QIcon icon(QStringLiteral(":/MAINICON"));
    // A QIcon made from a missing file can still report itself as non-null, so the sizes tell
    // whether anything was loaded.
    if (!icon.availableSizes().isEmpty())
        return icon;
    icon = QIcon::fromTheme(QStringLiteral("applications-office"));
    if (!icon.isNull())
        return icon;
    QPixmap p(32, 32);
    p.fill(QColor(0x0b, 0x3d, 0x6e));
    QPainter g(&p);
    QFont f = QApplication::font();
    f.setPixelSize(22);
    f.setBold(true);
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(p.rect(), Qt::AlignCenter, QStringLiteral("B"));
    return QIcon(p);
}

// ---- dragging ----

TSplashDragger::TSplashDragger(QWidget *Form) : QObject(Form), FForm(Form)
{
    for (QWidget *w : Form->findChildren<QWidget *>()) {
        // Buttons and line edits derive from QWidget too, so panels are recognised by the exact
        // meta-object and not by a cast.
        const bool graphic = qobject_cast<QLabel *>(w) || qobject_cast<QFrame *>(w) || w->metaObject() == &QWidget::staticMetaObject;
        if (graphic && !w->testAttribute(Qt::WA_SetCursor))
            w->installEventFilter(this);
    }
}

bool TSplashDragger::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
        // The handle is null until the native window exists; the press then takes its normal way
        // to the widget. Once a move is requested, the press is swallowed.
        if (QWindow *w = FForm->window()->windowHandle()) {
            w->startSystemMove();
            return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

// ---- base form ----

TbvxSplashForm::TbvxSplashForm(QWidget *AOwner) : TswDataForm(AOwner)
{
    setObjectName(QStringLiteral("bvxSplashForm"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetBorderStyleRaw(bsToolWindow);
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("pnlSplashClient"));
    // A child widget does not paint its palette's Window colour without this, and the white set
    // below would not show.
    FClient->setAutoFillBackground(true);
    QPalette pal = FClient->palette();
    pal.setColor(QPalette::Window, Qt::white);
    FClient->setPalette(pal);
    auto *v = new QVBoxLayout(FClient);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    imgSplash = new QLabel(FClient);
    imgSplash->setObjectName(QStringLiteral("imgSplash"));
    imgSplash->setFixedHeight(48);
    imgSplash->setScaledContents(true);
    imgSplash->setPixmap(SplashPicture());
    v->addWidget(imgSplash);
    setCentralWidget(FClient);
    resize(400, 210);
}

void TbvxSplashForm::InstallDragging()
{
    new TSplashDragger(this);
}
