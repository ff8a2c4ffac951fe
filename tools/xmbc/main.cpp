// xmbc: compiles the metadata documents of a program into the binary form it embeds.
//
//   xmbc -o <output.xmb> [--bindings <folder>] <core.xml> [<program.xml> ...]
//
// With --bindings the typed bindings of the merged document are generated into the folder
// (cont_def.h, cont_def_root.cpp, cont_def_1.cpp ...); files whose content has not changed are
// left alone.
//
// Exit code 0 when the output was written, 1 on an error of the documents (reported on stderr as
// "<file>:<line>:<column>: error: <element>: <reason>"), 2 on a wrong command line.
#include "ground/time_zone.h"
#include "bindings_generator.h"
#include "metadata_compiler.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

void Print(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString output;
    QString bindings;
    QStringList documents;
    bool wrong = false;
    for (qsizetype i = 0; i < arguments.size() && !wrong; ++i) {
        if (arguments[i] == QLatin1String("-o") && i + 1 < arguments.size())
            output = arguments[++i];
        else if (arguments[i] == QLatin1String("--bindings") && i + 1 < arguments.size())
            bindings = arguments[++i];
        else if (arguments[i].startsWith(QLatin1Char('-')))
            wrong = true;
        else
            documents.append(arguments[i]);
    }
    if (wrong || output.isEmpty() || documents.isEmpty()) {
        Print(stderr, QStringLiteral("usage: xmbc -o <output.xmb> [--bindings <folder>] <core.xml> [<program.xml> ...]"));
        return 2;
    }
    try {
        std::vector<TMetadataStep> steps = StandardMetadataSteps();
        if (!bindings.isEmpty())
            steps.push_back(BindingsStep(bindings));
        CompileMetadata(documents, output, steps);
    } catch (const Exception &e) {
        Print(stderr, e.Message());
        return 1;
    } catch (const std::exception &e) {
        Print(stderr, QStringLiteral("xmbc: error: ") + QString::fromLocal8Bit(e.what()));
        return 1;
    }
    return 0;
}
