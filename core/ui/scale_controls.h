#pragma once
// Scaling of a widget tree between two pixel densities. Layouts are designed at 96 dpi; a form
// or frame is rescaled to the screen's density when it is loaded. Positions are scaled by their
// edges (so that neighbours stay neighbours), size constraints, contents margins and layout
// margins by value; a kind of widget whose own size-bearing settings this does not know is
// handled by a registered scale callback.

#include <QRect>

#include <functional>

class QWidget;

struct TIntScaler
{
    qint32 FNewPPI = 96;
    qint32 FOldPPI = 96;

    void Init(qint32 ANewPPI, qint32 AOldPPI)
    {
        FNewPPI = ANewPPI;
        FOldPPI = AOldPPI;
    }
    // Truncating toward zero; a density of 0 counts as the design density 96, so that a stored
    // 0 never divides by zero.
    qint32 Scale(qint32 AValue) const
    {
        const qint64 n = FNewPPI > 0 ? FNewPPI : 96;
        const qint64 d = FOldPPI > 0 ? FOldPPI : 96;
        return qint32(qint64(AValue) * n / d);
    }
    QRect ScaleRect(const QRect &R) const
    {
        return QRect(QPoint(Scale(R.left()), Scale(R.top())), QPoint(Scale(R.right() + 1) - 1, Scale(R.bottom() + 1) - 1));
    }
    bool Upscaling() const { return FOldPPI < FNewPPI; }
    bool Downscaling() const { return FNewPPI < FOldPPI; }
};

using TScaleCallbackProc = void (*)(QWidget *AControl, const TIntScaler &AScaler, bool &AHandled);
// A callback bound to an object: Object and Code identify it for unregistering (the same
// member of the same object).
struct TScaleCallbackMethod
{
    const void *Object = nullptr;
    const void *Code = nullptr;
    std::function<void(QWidget *AControl, const TIntScaler &AScaler, bool &AHandled)> Proc;
};

class TScaleControls
{
public:
    // A new registration runs before the older ones.
    static void RegisterScaleCallback(TScaleCallbackProc AProc);
    static void RegisterScaleCallback(const TScaleCallbackMethod &AMethod);
    // Removes the first entry with the same code and object; nothing when there is none.
    static void UnregisterScaleCallback(TScaleCallbackProc AProc);
    static void UnregisterScaleCallback(const TScaleCallbackMethod &AMethod);
    static int CallbackCount();

    static void Scale(QWidget *AControl, const TIntScaler &AScaler);
    static void Scale(QWidget *AControl, qint32 ANewPPI, qint32 AOldPPI);
};

// The callbacks of the suite's own widget kinds (splitter, status bar, tree views), registered
// once at program start; repeated calls do nothing.
void RegisterStandardScaleCallbacks();
