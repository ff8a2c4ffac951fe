// The targets as plain programs: each argument, a file or a folder of files, is given to the
// target once, file by file, in name order. A fault aborts the program as it would the fuzzer.
#include "fuzz_input.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int runFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = f.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    return 0;
}

int main(int argc, char **argv)
{
    int inputs = 0, failed = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QStringList files;
        if (QFileInfo(arg).isDir()) {
            for (const QFileInfo &fi : QDir(arg).entryInfoList(QDir::Files, QDir::Name))
                files << fi.filePath();
        } else {
            files << arg;
        }
        for (const QString &file : files) {
            failed += runFile(file);
            ++inputs;
        }
    }
    std::printf("%d inputs run, %d unreadable\n", inputs, failed);
    FuzzApplicationHolder().reset();
    // A corpus that holds nothing proves nothing.
    return inputs == 0 || failed ? 1 : 0;
}
