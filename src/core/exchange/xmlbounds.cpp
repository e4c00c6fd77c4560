/*
 * Checks raw XML bytes, before any decoding, for an element nested deeper than MaxXmlDepth or
 * carrying more than MaxXmlAttributes attributes. XmlBoundsProblemIn picks how a unit is read from
 * the first two bytes: little- or big-endian UTF-16 when a byte-order mark or a '<' paired with a
 * zero byte comes first, otherwise one byte per unit. It hands MarkupScan a lambda that maps a
 * position to a char16_t. MarkupScan::run walks the units once, skipping comments, CDATA,
 * processing instructions and declarations, and counts depth up on start tags and down on end
 * tags. It stops at the first element over a bound, which problem() turns into a line number.
 */
#include "core/exchange/xmlbounds.h"

#include <QtEndian>

namespace {

// Walks the markup one unit (a byte, or a UTF-16 code unit) at a time.
template <typename Unit> class MarkupScan
{
public:
    // unit is any callable that maps a position below size to a char16_t; size counts units, not
    // bytes.
    explicit MarkupScan(Unit unit, qsizetype size)
        : m_unit(unit)
        , m_size(size)
    {
    }

    // Returns at the first bound passed, so at most one problem is reported; markup that never
    // closes carries the position to m_size and ends the loop.
    std::optional<XmlBoundsProblem> run()
    {
        int depth = 0;
        qsizetype i = 0;
        while (i < m_size) {
            // Text between tags is stepped over one unit at a time; only '<' can begin markup.
            if (m_unit(i) != u'<') {
                ++i;
                continue;
            }
            // The longer openers are tested first: "<!--" and "<![CDATA[" before the plain "<!",
            // and everything else before the start-tag branch, so a comment is never taken for a
            // declaration or an element.
            if (matches(i, "<!--")) {
                i = after(i + 4, "-->");
            } else if (matches(i, "<![CDATA[")) {
                i = after(i + 9, "]]>");
            } else if (matches(i, "<?")) {
                i = after(i + 2, "?>");
            } else if (matches(i, "<!")) {
                i = afterDeclaration(i + 2);
            } else if (matches(i, "</")) {
                // An end tag closes one level; its name is not matched against any start tag.
                --depth;
                i = after(i + 2, ">");
            } else {
                // A start tag: every "=" outside a quoted value is an attribute.
                const qsizetype start = i;
                int attributes = 0;
                // While a value is open, quote holds its opening character, so in title="a=b>c"
                // neither the '=' nor the '>' counts.
                char16_t quote = 0;
                for (++i; i < m_size; ++i) {
                    const char16_t c = m_unit(i);
                    if (quote) {
                        if (c == quote)
                            quote = 0;
                    } else if (c == u'"' || c == u'\'') {
                        quote = c;
                    } else if (c == u'=') {
                        // For example, <chord name="C" x='1'> counts two attributes.
                        ++attributes;
                    } else if (c == u'>') {
                        break;
                    }
                }
                if (attributes > MaxXmlAttributes)
                    return problem(start,
                        QStringLiteral("an element has more than %1 attributes.").arg(MaxXmlAttributes));
                // After the loop, i is at the closing '>' or at m_size. A '/' just before the '>'
                // marks an element such as <br/>, which opens no level; a tag cut off at the end
                // counts as open.
                const bool empty = i < m_size && m_unit(i - 1) == u'/';
                if (!empty && ++depth > MaxXmlDepth)
                    return problem(
                        start, QStringLiteral("the elements are nested more than %1 deep.").arg(MaxXmlDepth));
                ++i;
            }
        }
        return std::nullopt;
    }

private:
    // Compares plain ASCII text unit by unit and gives false where the text would run past the
    // end.
    bool matches(qsizetype at, const char *text) const
    {
        for (qsizetype k = 0; text[k]; ++k)
            if (at + k >= m_size || m_unit(at + k) != char16_t(text[k]))
                return false;
        return true;
    }

    // The position after the first end from at on; the size when there is none.
    qsizetype after(qsizetype at, const char *end) const
    {
        // For "-->" the length is 3, so the result is the position just past its '>'.
        const qsizetype length = qsizetype(qstrlen(end));
        for (; at < m_size; ++at)
            if (matches(at, end))
                return at + length;
        return m_size;
    }

    // A document type declaration, whose internal part in brackets may hold
    // declarations, comments and quoted values with any character.
    qsizetype afterDeclaration(qsizetype at) const
    {
        // brackets counts the internal part's '[', so the '>' closing an inner declaration such as
        // <!ELEMENT ...> does not end the doctype; only a '>' at bracket depth zero or below does.
        int brackets = 0;
        char16_t quote = 0;
        while (at < m_size) {
            const char16_t c = m_unit(at);
            if (quote) {
                if (c == quote)
                    quote = 0;
                ++at;
            } else if (matches(at, "<!--")) {
                at = after(at + 4, "-->");
            } else if (matches(at, "<?")) {
                at = after(at + 2, "?>");
            } else {
                if (c == u'"' || c == u'\'')
                    quote = c;
                else if (c == u'[')
                    ++brackets;
                else if (c == u']')
                    --brackets;
                else if (c == u'>' && brackets <= 0)
                    return at + 1;
                ++at;
            }
        }
        return m_size;
    }

    XmlBoundsProblem problem(qsizetype at, const QString &why) const
    {
        // Counts the newlines before the element's start, so an element on the first line gives 1;
        // this second pass runs only once, for the one problem found.
        qint64 line = 1;
        for (qsizetype k = 0; k < at; ++k)
            if (m_unit(k) == u'\n')
                ++line;
        return { line, why };
    }

    Unit m_unit;
    qsizetype m_size;
};

template <typename Unit> std::optional<XmlBoundsProblem> scan(Unit unit, qsizetype size)
{
    return MarkupScan<Unit>(unit, size).run();
}

} // namespace

std::optional<XmlBoundsProblem> XmlBoundsProblemIn(const QByteArray &bytes)
{
    const uchar *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    // A '<' followed by a zero byte is how a UTF-16LE document without a mark begins; size / 2
    // drops an odd trailing byte.
    const bool littleEndian = bytes.startsWith("\xFF\xFE") || bytes.startsWith(QByteArrayView("<\0", 2));
    const bool bigEndian = bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArrayView("\0<", 2));
    if (littleEndian)
        return scan(
            [data](qsizetype i) { return char16_t(qFromLittleEndian<quint16>(data + 2 * i)); }, size / 2);
    if (bigEndian)
        return scan(
            [data](qsizetype i) { return char16_t(qFromBigEndian<quint16>(data + 2 * i)); }, size / 2);
    // The one-byte reading is enough for any encoding that keeps ASCII as it is, since every
    // character the scan looks for is ASCII.
    return scan([data](qsizetype i) { return char16_t(data[i]); }, size);
}
