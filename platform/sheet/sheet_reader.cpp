// Workbook reading (see the header).
#include "sheet/sheet_reader.h"

#include "ground/exceptions.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QHash>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define BVX_SHEET_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BVX_SHEET_ASAN 1
#endif
#endif
#ifdef BVX_SHEET_ASAN
// The sanitizer allocator's own interface (GCC ships no header for it).
extern "C" {
size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t), void (*)(const volatile void *));
}
#endif

namespace {

EbvxException NoSheet(int ASheet)
{
    return EbvxException(QStringLiteral("В книге нет листа № %1").arg(ASheet));
}

void Put(QList<QStringList> &ARows, int ARow, int ACol, const QString &AText)
{
    if (ARow < 0 || ACol < 0 || ARow > 1048576 || ACol > 16384)
        return;
    while (ARows.size() <= ARow)
        ARows << QStringList();
    QStringList &r = ARows[ARow];
    while (r.size() <= ACol)
        r << QString();
    r[ACol] = AText;
}

QString NumberText(double AValue)
{
    return QString::number(AValue, 'g', 15);
}

// The rows of a sheet of the .xls file at APath, read with freexl in this process.
QList<QStringList> ReadXlsHere(const QByteArray &APath, int ASheet)
{
    const void *h = nullptr;
    if (freexl_open(APath.constData(), &h) != FREEXL_OK)
        throw EbvxException(QStringLiteral("Файл не является книгой Microsoft Excel"));
    std::unique_ptr<const void, void (*)(const void *)> guard(h, [](const void *p) { freexl_close(p); });
    unsigned int sheets = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets);
    const unsigned int index = ASheet > 0 ? unsigned(ASheet - 1) : 0;
    if (index >= sheets || freexl_select_active_worksheet(h, static_cast<unsigned short>(index)) != FREEXL_OK)
        throw NoSheet(ASheet);
    unsigned int rows = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(h, &rows, &cols);
    QList<QStringList> r;
    for (unsigned int i = 0; i < rows; ++i) {
        QStringList line;
        for (unsigned short j = 0; j < cols; ++j) {
            FreeXL_CellValue v;
            QString text;
            if (freexl_get_cell_value(h, i, j, &v) == FREEXL_OK) {
                switch (v.type) {
                case FREEXL_CELL_INT:
                    text = QString::number(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = NumberText(v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_TIME:
                    text = QString::fromUtf8(v.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME: {
                    const QString t = QString::fromUtf8(v.value.text_value); // YYYY-MM-DD[ HH:MM:SS]
                    text = t.mid(8, 2) + u'.' + t.mid(5, 2) + u'.' + t.left(4) + (t.size() > 10 ? t.mid(10) : QString());
                    break;
                }
                default:
                    break;
                }
            }
            line << text;
        }
        // A damaged file's dimensions may claim every row and column of the format: the empty
        // cells after a row's last value and the empty rows after the last one are not kept,
        // as the .xlsx reader keeps none.
        while (!line.isEmpty() && line.last().isEmpty())
            line.removeLast();
        r << line;
    }
    while (!r.isEmpty() && r.last().isEmpty())
        r.removeLast();
    return r;
}

#ifdef BVX_SHEET_ASAN
size_t gHeapLimit = 0;

// The child's limit as a hook: its heap past the limit ends it, as a failed allocation would.
void EndPastTheLimit(const volatile void *, size_t)
{
    if (__sanitizer_get_current_allocated_bytes() > gHeapLimit)
        _exit(5);
}

// The runtime takes the hooks only as a pair.
void NoFreeHook(const volatile void *)
{
}
#endif

// A damaged file may declare the whole format's cells, which freexl allocates at once (4 GB for a
// 5 KB file): the reading child may grow by a gigabyte at most, so such a file ends as an error.
// A sanitizer's allocator maps terabytes of its own reserve, past any address-space limit: there
// its heap is measured instead.
void LimitGrowth()
{
#ifdef BVX_SHEET_ASAN
    gHeapLimit = __sanitizer_get_current_allocated_bytes() + (size_t(1) << 30);
    __sanitizer_install_malloc_and_free_hooks(EndPastTheLimit, NoFreeHook);
#else
    long pages = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        fclose(f);
    }
    if (pages <= 0)
        return;
    const rlim_t now = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    const rlimit as{now + (rlim_t(1) << 30), now + (rlim_t(1) << 30)};
    setrlimit(RLIMIT_AS, &as);
#endif
}

// freexl writes past its own stack buffers on some damaged files, so it reads in a child process:
// what a hostile file breaks there ends as an error here. The child has a minute of processor
// time; its answer is a status and the rows (0) or the message of its refusal (1).
QList<QStringList> ReadXls(const QByteArray &ABytes, int ASheet)
{
    QTemporaryFile tmp;
    if (!tmp.open() || tmp.write(ABytes) != ABytes.size() || !tmp.flush())
        throw EbvxException(QStringLiteral("Не удалось сохранить временный файл книги"));
    const QByteArray path = tmp.fileName().toLocal8Bit();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw EbvxException(QStringLiteral("Не удалось начать чтение книги: %1").arg(qt_error_string(errno)));
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        throw EbvxException(QStringLiteral("Не удалось начать чтение книги: %1").arg(qt_error_string(errno)));
    }
    if (pid == 0) {
        close(fds[0]);
        const rlimit cpu{60, 60};
        setrlimit(RLIMIT_CPU, &cpu);
        LimitGrowth();
        QByteArray answer;
        {
            QDataStream out(&answer, QIODevice::WriteOnly);
            try {
                const QList<QStringList> rows = ReadXlsHere(path, ASheet);
                out << qint32(0) << rows;
            } catch (const EbvxException &e) {
                out << qint32(1) << e.Message();
            } catch (...) {
                _exit(3);
            }
        }
        for (qsizetype done = 0; done < answer.size();) {
            const ssize_t n = write(fds[1], answer.constData() + done, size_t(answer.size() - done));
            if (n <= 0)
                _exit(4);
            done += n;
        }
        _exit(0);
    }
    close(fds[1]);
    QByteArray answer;
    QDeadlineTimer deadline(120000);
    bool timedOut = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (deadline.hasExpired()) {
                timedOut = true;
                break;
            }
            continue;
        }
        char buf[65536];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buf, n);
    }
    close(fds[0]);
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    qint32 code = -1;
    QList<QStringList> rows;
    QString refusal;
    if (!timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        QDataStream in(answer);
        in >> code;
        if (code == 0)
            in >> rows;
        else if (code == 1)
            in >> refusal;
        if (in.status() != QDataStream::Ok)
            code = -1;
    }
    switch (code) {
    case 0:
        return rows;
    case 1:
        throw EbvxException(refusal);
    default:
        throw EbvxException(QStringLiteral("Книга Microsoft Excel повреждена и не может быть прочитана"));
    }
}

QByteArray ZipEntry(zip_t *AZip, const char *AName)
{
    zip_stat_t st;
    if (zip_stat(AZip, AName, 0, &st) != 0)
        return QByteArray();
    zip_file_t *f = zip_fopen(AZip, AName, 0);
    if (!f)
        return QByteArray();
    // The size an entry declares is not trusted for the allocation: the data is taken as it
    // inflates, up to a bound no workbook's part reaches.
    constexpr qsizetype kMaxPart = qsizetype(512) << 20;
    QByteArray data;
    data.reserve(qsizetype(std::min<zip_uint64_t>(st.size, zip_uint64_t(64) << 20)));
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            zip_fclose(f);
            return QByteArray();
        }
        if (n == 0)
            break;
        if (data.size() + n > kMaxPart) {
            zip_fclose(f);
            throw EbvxException(QStringLiteral("Часть %1 книги больше 512 МБ").arg(QLatin1String(AName)));
        }
        data.append(buf, qsizetype(n));
    }
    zip_fclose(f);
    return data;
}

// "B12" -> row 11, column 1.
bool CellRef(const QString &ARef, int &ARow, int &ACol)
{
    int col = 0, i = 0;
    while (i < ARef.size() && ARef.at(i).isLetter())
        col = col * 26 + (ARef.at(i++).toUpper().unicode() - 'A' + 1);
    bool ok = false;
    const int row = ARef.mid(i).toInt(&ok);
    ARow = row - 1;
    ACol = col - 1;
    return ok && col > 0 && row > 0;
}

QList<QStringList> ReadXlsx(const QByteArray &ABytes, int ASheet)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *src = zip_source_buffer_create(ABytes.constData(), zip_uint64_t(ABytes.size()), 0, &err);
    zip_t *z = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    zip_error_fini(&err);
    if (!z) {
        if (src)
            zip_source_free(src);
        throw EbvxException(QStringLiteral("Файл не является книгой Microsoft Excel"));
    }
    std::unique_ptr<zip_t, void (*)(zip_t *)> guard(z, zip_discard);
    QStringList shared;
    {
        QXmlStreamReader x(ZipEntry(z, "xl/sharedStrings.xml"));
        QString cur;
        bool in = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si") {
                in = true;
                cur.clear();
            } else if (x.isStartElement() && x.name() == u"t" && in) {
                cur += x.readElementText();
            } else if (x.isEndElement() && x.name() == u"si") {
                shared << cur;
                in = false;
            }
        }
    }
    const QByteArray sheet = ZipEntry(z, QStringLiteral("xl/worksheets/sheet%1.xml").arg(ASheet > 0 ? ASheet : 1).toUtf8().constData());
    if (sheet.isEmpty())
        throw NoSheet(ASheet);
    QList<QStringList> rows;
    QXmlStreamReader x(sheet);
    int row = -1, col = -1;
    QString type, value;
    bool inCell = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == u"c") {
                inCell = CellRef(x.attributes().value(QStringLiteral("r")).toString(), row, col);
                type = x.attributes().value(QStringLiteral("t")).toString();
                value.clear();
            } else if (inCell && (x.name() == u"v" || x.name() == u"t")) {
                value += x.readElementText();
            }
        } else if (x.isEndElement() && x.name() == u"c" && inCell) {
            QString text = value;
            if (type == u"s") {
                bool ok = false;
                const int k = value.toInt(&ok);
                text = ok && k >= 0 && k < shared.size() ? shared[k] : QString();
            } else if (type.isEmpty() || type == u"n") {
                bool ok = false;
                const double d = value.toDouble(&ok);
                if (ok)
                    text = NumberText(d);
            }
            Put(rows, row, col, text);
            inCell = false;
        }
    }
    if (x.hasError())
        throw EbvxException(QStringLiteral("Лист книги не читается: %1").arg(x.errorString()));
    return rows;
}

} // namespace

QList<QStringList> ReadSheet(const QByteArray &ABytes, int ASheet)
{
    if (ABytes.startsWith("PK"))
        return ReadXlsx(ABytes, ASheet);
    if (ABytes.startsWith("\xD0\xCF\x11\xE0"))
        return ReadXls(ABytes, ASheet);
    throw EbvxException(QStringLiteral("Файл не является книгой Microsoft Excel"));
}
