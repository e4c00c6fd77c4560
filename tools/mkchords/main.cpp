// klmkchords: builds the shipped chord table from the chord library source.
//
//   klmkchords SOURCE FOLDER
//
// Reads SOURCE (data/chords/chords.txt), checks every diagram against the
// chord it names and against a playable fingering, and writes FOLDER/KLChords.dat.
// Exits non-zero, writing nothing, when the source has an error.

#include "chordsource.h"
#include "chordtable.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        err << "usage: klmkchords SOURCE FOLDER\n";
        return 2;
    }
    QFile file(args.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        err << args.at(1) << ": " << file.errorString() << '\n';
        return 1;
    }
    const auto source = parseChordSource(QString::fromUtf8(file.readAll()), args.at(1));
    if (!source) {
        err << source.message() << '\n';
        return 1;
    }
    const auto diagrams = expandChordSource(*source);
    if (!diagrams) {
        err << diagrams.message() << '\n';
        return 1;
    }
    if (Status s = writeChordTable(args.at(2), *diagrams); !s.ok()) {
        err << s.message() << '\n';
        return 1;
    }
    QTextStream(stdout) << diagrams->size() << " chord diagrams written to " << args.at(2) << '\n';
    return 0;
}
