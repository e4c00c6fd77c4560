// The settings file: loading from bytes (UTF-8 or Windows-1252), every typed
// reader over every key found, and the load/save round trip that keeps
// unknown lines.

#include "fuzzsupport.h"

#include "core/shell/inifile.h"

#include <QFile>

namespace {

void writeInput(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fuzz::fail("cannot write the input file", path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::startApplication(*argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString inPath = fuzz::privateFolder() + QStringLiteral("/in.ini");
    const QString outPath = fuzz::privateFolder() + QStringLiteral("/out.ini");
    writeInput(inPath, fuzz::bytes(data, size));

    IniFile ini;
    if (Status s = ini.load(inPath); !s.ok())
        fuzz::fail("an existing settings file did not load", s.message());

    for (const QString &section : ini.sections()) {
        (void)ini.readList(section);
        (void)ini.readFont(section, QString(), MakeFontSetup(QStringLiteral("Arial"), 10));
        (void)ini.readMargins(section, TMarginSetup());
        for (const QString &key : ini.keys(section)) {
            (void)ini.readInteger(section, key, 0);
            (void)ini.readBool(section, key, false);
            (void)ini.readFloat(section, key, 0.0);
            (void)ini.readDate(section, key, QDate());
        }
    }

    // What the program writes back must read as the same content.
    const QString text = ini.toText();
    IniFile reparsed;
    reparsed.parse(text);
    if (reparsed.toText() != text)
        fuzz::fail(
            "a settings text reads back differently", text + QStringLiteral("\n----\n") + reparsed.toText());

    if (Status s = ini.save(outPath, true); !s.ok())
        fuzz::fail("the settings file could not be saved", s.message());
    IniFile reloaded;
    if (Status s = reloaded.load(outPath); !s.ok())
        fuzz::fail("a saved settings file did not load", s.message());
    // A leading U+FEFF is written as the bytes of a byte-order mark, which
    // loading drops by design.
    if (!text.startsWith(QChar(0xFEFF)) && reloaded.toText() != text)
        fuzz::fail("a saved settings file loads back differently",
            text + QStringLiteral("\n----\n") + reloaded.toText());
    return 0;
}
