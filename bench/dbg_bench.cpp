// The cost of a debug line for the program that sends it.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "win/debug_channel.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// With no debug window running: the cached look-up only.
void BM_DbgSendWithoutReceiver(benchmark::State &state)
{
    QTemporaryDir dir;
    // Set before the sender is made: the variable now names a fresh, empty folder, which keeps the
    // run apart from the user's own runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    TDbgChannelSender sender(QStringLiteral("bench-none"));
    const QString line = QStringLiteral("select * from clients where client_id = :client_id");
    for (auto _ : state)
        benchmark::DoNotOptimize(sender.Send(line));
}
BENCHMARK(BM_DbgSendWithoutReceiver)->MinTime(bvxbench::Sized(0.05, 0.5));

// With a receiver that takes everything: queueing plus the sender thread's share.
void BM_DbgSendToReceiver(benchmark::State &state)
{
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    const QByteArray path = DbgChannelPath(QStringLiteral("bench"));
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating zero is not copied; addr was zeroed when declared, so the byte after the
    // path already ends it.
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    // Listening starts before the sender exists, so its connection can wait in the backlog even if
    // the drain thread has not run yet.
    listen(listener, 16);
    std::atomic<bool> stop{false};
    std::thread drain([&] {
        std::vector<int> peers;
        char buf[65536];
        while (!stop) {
            // Rebuilt every round with the listener at index 0 and the peers from 1, so erasing
            // from peers in the loop below does not shift the entries being walked.
            std::vector<pollfd> fds{{listener, POLLIN, 0}};
            for (int p : peers)
                fds.push_back({p, POLLIN, 0});
            // The 50 ms limit is what lets an idle thread see the stop flag.
            if (poll(fds.data(), nfds_t(fds.size()), 50) <= 0)
                continue;
            for (size_t i = 1; i < fds.size(); ++i) {
                // A hang-up also sets revents; read then returns 0 or an error, and the peer is
                // closed and forgotten.
                if (fds[i].revents && read(fds[i].fd, buf, sizeof buf) <= 0) {
                    close(fds[i].fd);
                    peers.erase(std::find(peers.begin(), peers.end(), fds[i].fd));
                }
            }
            if (fds[0].revents & POLLIN) {
                const int p = accept(listener, nullptr, nullptr);
                send(p, "BVXR\1\0\0\0", 8, MSG_NOSIGNAL);
                peers.push_back(p);
            }
        }
        for (int p : peers)
            close(p);
    });
    {
        TDbgChannelSender sender(QStringLiteral("bench"));
        const QString line = QStringLiteral("select * from clients where client_id = :client_id");
        for (auto _ : state) {
            // When Send reports false the loop waits for the queue to drain, and that wait counts
            // in the measured time.
            if (!sender.Send(line))
                sender.WaitIdle(1000);
        }
        sender.WaitIdle(5000);
    }
    // The sender has left its scope by now, while the thread was still reading. The thread is
    // joined before the listener is closed, because it polls that descriptor.
    stop = true;
    drain.join();
    close(listener);
}
BENCHMARK(BM_DbgSendToReceiver)->MinTime(bvxbench::Sized(0.05, 0.5));

} // namespace
