#pragma once
// Pictures of the screens for `make shots`: a test whose name ends in "Shot" renders its demo
// and, when BROVIX_SHOTS_DIR is set, writes <name>.png there (QWidget::grab). Without the
// variable the demo is only rendered, so the test still runs in every test run.
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace bvxtest {

// True when a picture was asked for and written.
inline bool SaveShot(QWidget *widget, const QString &name)
{
    const QByteArray dir = qgetenv("BROVIX_SHOTS_DIR");
    const QPixmap picture = widget->grab();
    if (dir.isEmpty())
        return false;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    return picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

} // namespace bvxtest
