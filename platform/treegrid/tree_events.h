#pragma once
// Events of the tree grid: a std::function with an identity.
//
// Several layers (the grid wrapper, the editing wrapper, the tree proxy, the tools, the screen) take
// over the same event of one tree, keep the handler they found and put it back when they leave. A
// layer may only put its saved handler back while the installed one is still its own; otherwise it
// would throw away the handler of a layer that came after it. Copies of an event keep its identity,
// so a layer keeps a copy of what it installed and compares.

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>
#include <utility>

namespace treegrid_detail {
inline quint64 NextEventId()
{
    static std::atomic<quint64> Counter{0};
    return ++Counter;
}
} // namespace treegrid_detail

template <class Sig>
class TVTEvent;

template <class R, class... A>
class TVTEvent<R(A...)>
{
public:
    using Function = std::function<R(A...)>;

    TVTEvent() = default;
    TVTEvent(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<std::is_constructible_v<Function, F> &&
                                                !std::is_same_v<std::decay_t<F>, TVTEvent>>>
    TVTEvent(F &&Handler) : FHandler(std::forward<F>(Handler))
    {
        FId = FHandler ? treegrid_detail::NextEventId() : 0;
    }

    explicit operator bool() const { return static_cast<bool>(FHandler); }
    R operator()(A... Args) const { return FHandler(std::forward<A>(Args)...); }

    // Same installation (both empty counts as the same).
    bool IsSameAs(const TVTEvent &Other) const { return FId == Other.FId; }
    quint64 Id() const { return FId; }

    // Puts Saved back when the installed handler is still Mine; tells whether it did.
    bool RestoreIfMine(const TVTEvent &Mine, const TVTEvent &Saved)
    {
        if (!IsSameAs(Mine))
            return false;
        *this = Saved;
        return true;
    }

private:
    Function FHandler;
    quint64 FId = 0;
};
