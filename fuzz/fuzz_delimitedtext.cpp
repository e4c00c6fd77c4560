// The song import's reading of a delimited text file: byte decoding, the
// joining of records that run over several lines, field splitting, and the
// conversion of every field to each column type.

#include "fuzzsupport.h"

#include "core/exchange/delimitedtext.h"
#include "core/exchange/textencoding.h"
#include "core/songs/notation.h"

namespace {

constexpr FieldType kTypes[] = {
    FieldType::Text,
    FieldType::Integer,
    FieldType::Boolean,
    FieldType::Date,
    FieldType::Time,
    FieldType::DateTime,
    FieldType::Memo,
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv)
{
    fuzz::startApplication(*argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = decodeText(fuzz::bytes(data, size));
    const DelimitedData parsed = DelimitedText::parse(text);
    // The import reports problems by file line, so joining must not shift
    // the line numbers.
    if (parsed.lines.size() != splitLines(text).size())
        fuzz::fail("joined records changed the number of lines");

    for (const QString &line : parsed.lines) {
        const QStringList fields = DelimitedText::splitFields(line);
        qsizetype total = 0;
        for (const QString &field : fields)
            total += field.size();
        // Fields only lose quotes and commas, so together they never hold
        // more than their line.
        if (total > line.size())
            fuzz::fail("fields hold more text than their line", line);
        for (const QString &field : fields)
            for (const FieldType type : kTypes)
                (void)DelimitedText::parseValue(field, type);
    }
    (void)parsed.records(true);
    return 0;
}
