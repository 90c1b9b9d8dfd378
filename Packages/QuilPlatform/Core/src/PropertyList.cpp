/*
 * Converts between QVariant trees and property lists in XML or binary form, with libplist doing
 * the parsing and writing. Input passes a checker first, BinaryChecker if it starts with the
 * binary magic and XmlChecker otherwise; only then does libplist parse it, and toVariant copies
 * the nodes into Qt values. Output goes the other way through toNode, which refuses values that
 * cannot be carried before libplist serialises the tree. Problems are reported as PlatformError in
 * the PropertyList domain, with an ErrorCode that tells bad content, excess depth, unsupported
 * values and file trouble apart.
 */
#include "QuilPlatform/PropertyList.h"

#include "QuilPlatform/FileSystem.h"
#include "QuilPlatform/PlatformError.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <plist/plist.h>

namespace quil {

namespace {

// libplist 2.2 recurses once per nesting level when it parses, copies and frees,
// and a binary list may share one object many times over, which it expands into
// copies: both are bounded before libplist sees the input.
constexpr int kMaxDepth = PropertyList::kMaxDepth;
// Matters only for inputs above 4,000,000 bytes, since walk takes the smaller of this and the
// input's size.
constexpr std::uint64_t kMaxExpandedObjects = 4'000'000;
// The expansion is bounded by what the input can honestly hold. Writers share
// texts, numbers and data, never arrays or dictionaries, and every reference
// takes at least one byte: an honest list expands to fewer objects than it
// has bytes. A shared text or data may be repeated, so their expanded bytes
// get some room beyond the input's size; a 250-byte list that shares arrays
// into millions of objects gets none.
constexpr std::uint64_t kExpandedBytesPerInputByte = 32;
// Added to the per-byte allowance: a 1,000-byte list may expand to 1,048,576 + 32,000 = 1,080,576
// bytes of text and data.
constexpr std::uint64_t kExpandedBytesAlways = 1 << 20;

constexpr char kBinaryMagic[] = "bplist00";

[[noreturn]] void fail(PropertyList::ErrorCode code, const QString &description)
{
    throw PlatformError(QStringLiteral("PropertyList"), static_cast<long long>(code), description);
}

[[noreturn]] void malformed(const QString &description)
{
    fail(PropertyList::ErrorCode::Malformed, description);
}

[[noreturn]] void tooDeep(const QString &where)
{
    fail(PropertyList::ErrorCode::TooDeep, where + QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
}

[[noreturn]] void unsupported(const QString &description)
{
    fail(PropertyList::ErrorCode::UnsupportedValue, description);
}

// plist_free releases a node with its whole subtree, so a PlistPtr may own only a root or a node
// not yet attached to a parent.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Keys, iterators and output buffers that libplist allocates for its caller come from malloc, so
// they need free rather than delete.
struct MallocFree {
    void operator()(void *p) const { std::free(p); }
};
using CStringPtr = std::unique_ptr<char, MallocFree>;

// libplist keeps dates as seconds since 2001-01-01 00:00 UTC in a 32-bit signed count.
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// ---- XML: a strict pass with QXmlStreamReader first, because libplist 2.2 takes
// "<integer>abc</integer>" as 0, an unreadable date as some date, and a date past
// 2069 as 1932, all without a word.

class XmlChecker {
public:
    explicit XmlChecker(const QByteArray &data) : m_xml(data) {}

    void check()
    {
        // The XML declaration, a DOCTYPE and comments fall into nextElement's default case and are
        // skipped on the way to the first element.
        if (!nextElement() || m_xml.name() != QLatin1String("plist"))
            error(QStringLiteral("no <plist> element"));
        if (!nextElement())
            error(QStringLiteral("<plist> holds no value"));
        checkValue(0);
        // checkValue has left the reader on the value's own end tag, so one more step tells a
        // second value from </plist>.
        if (nextElement())
            error(QStringLiteral("<plist> holds more than one value"));
        // The tail is read to the end, because a parse error there would otherwise go unnoticed;
        // such an error also ends the loop, hence the test after it.
        while (!m_xml.atEnd() && !m_xml.hasError()) {
            if (m_xml.readNext() == QXmlStreamReader::StartElement)
                error(QStringLiteral("content after </plist>"));
        }
        if (m_xml.hasError())
            error(m_xml.errorString());
    }

private:
    [[noreturn]] void error(const QString &what)
    {
        // A reader error takes precedence over `what`, as a check that fails on a broken stream is
        // only a consequence of it.
        malformed(QStringLiteral("XML property list, line %1, column %2: %3")
                      .arg(m_xml.lineNumber())
                      .arg(m_xml.columnNumber())
                      .arg(m_xml.hasError() ? m_xml.errorString() : what));
    }

    // Moves to the next start element inside the current one; false at its end tag.
    bool nextElement()
    {
        for (;;) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::EndDocument:
                return false;
            case QXmlStreamReader::Characters:
                // Indentation between elements is accepted, but loose text as in <array>5</array>
                // is not.
                if (!m_xml.isWhitespace())
                    error(QStringLiteral("text outside a value"));
                break;
            case QXmlStreamReader::Invalid:
                error(m_xml.errorString());
            default:
                break;
            }
        }
    }

    QString text()
    {
        // Reads up to the current element's end tag. A child element counts as an error, so scalar
        // values and keys cannot contain markup.
        const QString value = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            error(m_xml.errorString());
        return value;
    }

    // Expects the reader on a value's start tag and leaves it on the matching end tag, which the
    // nextElement calls in check and in the loop below depend on. `depth` is the number of
    // containers around the value.
    void checkValue(int depth)
    {
        const QStringView name = m_xml.name();
        if (name == QLatin1String("dict") || name == QLatin1String("array")) {
            // The top value has depth 0, so kMaxDepth containers may sit inside one another; the
            // next one is refused before the recursion enters it.
            if (depth >= kMaxDepth)
                tooDeep(QStringLiteral("XML property list, line %1: ").arg(m_xml.lineNumber()));
            const bool dict = name == QLatin1String("dict");
            while (nextElement()) {
                if (dict) {
                    // A dictionary is read in pairs, a <key> and then one value, so a key just
                    // before </dict> fails at the nextElement below.
                    if (m_xml.name() != QLatin1String("key"))
                        error(QStringLiteral("<%1> where a <key> belongs").arg(m_xml.name()));
                    text();
                    if (!nextElement())
                        error(QStringLiteral("a <key> without a value"));
                }
                checkValue(depth + 1);
            }
        } else if (name == QLatin1String("true") || name == QLatin1String("false")) {
            if (!text().trimmed().isEmpty())
                error(QStringLiteral("text inside <%1/>").arg(name));
        } else if (name == QLatin1String("string")) {
            text();
        } else if (name == QLatin1String("integer")) {
            checkInteger(text().trimmed());
        } else if (name == QLatin1String("real")) {
            checkReal(text().trimmed());
        } else if (name == QLatin1String("date")) {
            checkDate(text().trimmed());
        } else if (name == QLatin1String("data")) {
            QString base64 = text();
            // Line breaks and indentation are normal inside <data>, so white space goes before the
            // length is tested: "QUJD RA==" shrinks to 8 characters and passes, while "QUJDRA" has
            // 6 and is refused.
            base64.remove(QRegularExpression(QStringLiteral("\\s")));
            // libplist 2.2 turns base64 without its padding into nothing.
            if (base64.size() % 4 != 0
                || !QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors))
                error(QStringLiteral("<data> is not base64"));
        } else {
            error(QStringLiteral("unknown element <%1>").arg(name));
        }
    }

    void checkInteger(const QString &value)
    {
        // Group 1 is the sign, group 2 the hexadecimal digits and group 3 the decimal ones. Only
        // one of the last two can match, which is how the base is told below.
        static const QRegularExpression pattern(QStringLiteral("^([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
        const QRegularExpressionMatch match = pattern.match(value);
        if (!match.hasMatch())
            error(QStringLiteral("<integer>%1</integer> is not a number").arg(value));
        const bool hex = match.capturedLength(2) > 0;
        // libplist 2.2 would read "010" as octal 8.
        if (!hex && match.captured(3).size() > 1 && match.captured(3).startsWith(QLatin1Char('0')))
            error(QStringLiteral("<integer>%1</integer> has a leading zero").arg(value));
        bool ok = false;
        const qulonglong magnitude = (hex ? match.captured(2) : match.captured(3)).toULongLong(&ok, hex ? 16 : 10);
        // The negative side reaches one further: -9223372036854775808 has the magnitude 2^63 and
        // passes, while the same digits without the minus are refused.
        const qulonglong limit = qulonglong(std::numeric_limits<qlonglong>::max()) + (match.captured(1) == u"-" ? 1 : 0);
        if (!ok || magnitude > limit)
            error(QStringLiteral("<integer>%1</integer> is out of range").arg(value));
    }

    void checkReal(const QString &value)
    {
        static const QRegularExpression special(QStringLiteral("^([+-]?(inf|infinity)|nan)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        bool ok = false;
        value.toDouble(&ok);
        if (!ok && !special.match(value).hasMatch())
            error(QStringLiteral("<real>%1</real> is not a number").arg(value));
    }

    void checkDate(const QString &value)
    {
        // Qt::ISODate also takes other forms, such as a date without a time, so the pattern pins
        // the exact shape, and isValid rules out values like month 13.
        static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
        const QDateTime date = QDateTime::fromString(value, Qt::ISODate);
        if (!pattern.match(value).hasMatch() || !date.isValid())
            error(QStringLiteral("<date>%1</date> is not a date").arg(value));
        const qint64 seconds = referenceDate().secsTo(date);
        // The last date that passes is 2069-01-19T03:14:07Z, 2^31 - 1 seconds after the reference
        // date.
        if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max())
            error(QStringLiteral("<date>%1</date> is out of range").arg(value));
    }

    QXmlStreamReader m_xml;
};

// ---- Binary: walks the object graph before libplist parses it, to bound nesting
// and the size of the tree that shared objects expand into.

class BinaryChecker {
public:
    explicit BinaryChecker(const QByteArray &data)
        : m_data(reinterpret_cast<const unsigned char *>(data.constData())), m_size(std::uint64_t(data.size()))
    {
    }

    void check()
    {
        constexpr std::uint64_t trailerSize = 32;
        // The shortest input still has the 8-byte magic and the trailer; without this test the
        // subtraction below could wrap round.
        if (m_size < 8 + trailerSize)
            malformed(QStringLiteral("binary property list: too short"));
        const std::uint64_t trailer = m_size - trailerSize;
        // Bytes 6 and 7 of the trailer give the width of an offset and of a reference. Three
        // 8-byte numbers follow: the object count, the index of the top object and the start of
        // the offset table.
        m_offsetSize = m_data[trailer + 6];
        m_refSize = m_data[trailer + 7];
        m_objectCount = readUInt(trailer + 8, 8);
        const std::uint64_t top = readUInt(trailer + 16, 8);
        m_tableOffset = readUInt(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            malformed(QStringLiteral("binary property list: bad trailer"));
        // Dividing the room by the offset width, rather than multiplying the count, keeps a huge
        // count from overflowing. In a 100-byte input the trailer starts at 68; with a table at 60
        // and one-byte offsets, at most 8 objects fit. Later reads of the table rely on this
        // bound.
        if (m_tableOffset < 8 || m_tableOffset > trailer || m_objectCount == 0
            || m_objectCount > (trailer - m_tableOffset) / m_offsetSize || top >= m_objectCount)
            malformed(QStringLiteral("binary property list: offset table out of bounds"));
        walk(top);
    }

private:
    [[noreturn]] static void bad(const QString &what) { malformed(QStringLiteral("binary property list: ") + what); }

    std::uint64_t readUInt(std::uint64_t at, unsigned bytes) const
    {
        // Big-endian, so the bytes 01 02 give 258. There is no bounds check here: callers must
        // have made sure that `at + bytes` stays inside the data.
        std::uint64_t value = 0;
        for (unsigned i = 0; i < bytes; ++i)
            value = (value << 8) | m_data[at + i];
        return value;
    }

    std::uint64_t offsetOf(std::uint64_t object) const
    {
        // `object` must already be known to be below m_objectCount. The result lies after the
        // magic and before the offset table, so its marker byte can be read without another test.
        const std::uint64_t offset = readUInt(m_tableOffset + object * m_offsetSize, m_offsetSize);
        if (offset < 8 || offset >= m_tableOffset)
            bad(QStringLiteral("object offset out of bounds"));
        return offset;
    }

    // The objects a container refers to, in order (keys then values for a
    // dictionary); `payload` gets the bytes of a text's or data's content.
    std::vector<std::uint64_t> children(std::uint64_t object, std::uint64_t &payload) const
    {
        payload = 0;
        std::uint64_t at = offsetOf(object);
        // The high half of the marker is the kind and the low half a count or size: 0xA3 is an
        // array of 3, 0x33 a date, 0x14 a 16-byte integer.
        const unsigned marker = m_data[at];
        const unsigned kind = marker >> 4;
        if (marker == 0x33)
            checkDate(at + 1);
        if (marker == 0x14)
            checkWideInteger(at + 1);
        if (kind == 0x5 || kind == 0x6) {
            payload = checkText(kind, at);
            return {};
        }
        if (kind == 0x4) {
            payload = countAt(at);
            // countAt has moved `at` to the first content byte, so the difference is the room left
            // before the offset table.
            if (payload > m_tableOffset - at)
                bad(QStringLiteral("data out of bounds"));
            return {};
        }
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return {};
        const std::uint64_t count = countAt(at);
        const std::uint64_t refCount = kind == 0xD ? count * 2 : count;
        // The first test also catches counts whose doubling wraps round: a dictionary claiming
        // 2^63 pairs would get a refCount of 0 and pass the second test alone.
        if (count > m_tableOffset || refCount > (m_tableOffset - at) / m_refSize)
            bad(QStringLiteral("container out of bounds"));
        std::vector<std::uint64_t> refs;
        // Reserved only after the bounds test, so the allocation stays in proportion to the input.
        refs.reserve(refCount);
        for (std::uint64_t i = 0; i < refCount; ++i) {
            const std::uint64_t ref = readUInt(at + i * m_refSize, m_refSize);
            if (ref >= m_objectCount)
                bad(QStringLiteral("object reference out of bounds"));
            refs.push_back(ref);
        }
        return refs;
    }

    // Depth-first without recursion; each object's depth and expanded size are
    // computed once, so shared objects cost nothing extra here.
    void walk(std::uint64_t top)
    {
        // Open marks the objects on the current path, so meeting one again means a cycle. Meeting
        // a Done object is mere sharing, and its stored results are used without a second visit.
        enum : unsigned char { Unseen, Open, Done };
        const std::uint64_t maxObjects = std::min(kMaxExpandedObjects, m_size);
        const std::uint64_t maxBytes = kExpandedBytesAlways + kExpandedBytesPerInputByte * m_size;
        std::vector<unsigned char> state(m_objectCount, Unseen);
        std::vector<int> depth(m_objectCount, 0);
        // Nodes in each object's expansion, itself included: an array that names one 3-node array
        // twice weighs 1 + 3 + 3 = 7.
        std::vector<std::uint64_t> weight(m_objectCount, 0);
        std::vector<std::uint64_t> bytes(m_objectCount, 0);
        struct Frame {
            std::uint64_t object;
            std::vector<std::uint64_t> refs;
            std::size_t next = 0;
        };
        std::vector<Frame> stack;
        std::uint64_t payload = 0;
        stack.push_back({top, children(top, payload)});
        bytes[top] = payload;
        state[top] = Open;
        while (!stack.empty()) {
            // The push_back below may move the frames and leave this reference dangling, so the
            // loop starts over with `continue` instead of using it again.
            Frame &frame = stack.back();
            if (frame.next < frame.refs.size()) {
                const std::uint64_t child = frame.refs[frame.next++];
                if (state[child] == Open)
                    bad(QStringLiteral("an object contains itself"));
                if (state[child] == Unseen) {
                    state[child] = Open;
                    auto refs = children(child, payload);
                    bytes[child] = payload;
                    stack.push_back({child, std::move(refs)});
                    // A valid path has at most kMaxDepth containers and one leaf, hence the extra
                    // 1. Testing on the way down stops a long chain early.
                    if (stack.size() > std::size_t(kMaxDepth) + 1)
                        tooDeep(QStringLiteral("binary property list: "));
                }
                continue;
            }
            // An empty container has no references to show what it is, so its marker is consulted;
            // it still counts as one level.
            const bool container = !frame.refs.empty() || isContainer(frame.object);
            int childDepth = 0;
            std::uint64_t total = 1;
            std::uint64_t totalBytes = bytes[frame.object];
            for (const std::uint64_t child : frame.refs) {
                childDepth = std::max(childDepth, depth[child]);
                // Capping at one above the limit keeps the sums from overflowing while the tests
                // below still see the excess. Thirty arrays, each naming the next one twice and
                // the last one empty, would otherwise weigh 2^30 - 1.
                total = std::min(total + weight[child], maxObjects + 1);
                totalBytes = std::min(totalBytes + bytes[child], maxBytes + 1);
            }
            depth[frame.object] = childDepth + (container ? 1 : 0);
            weight[frame.object] = total;
            bytes[frame.object] = totalBytes;
            state[frame.object] = Done;
            // The stack test misses depth reached through a shared object, which is not pushed
            // again once Done: a finished array of depth 3 inside two further arrays gives 5 only
            // through the stored depths.
            if (depth[frame.object] > kMaxDepth)
                tooDeep(QStringLiteral("binary property list: "));
            if (total > maxObjects)
                bad(QStringLiteral("%1 bytes expand to more than %2 objects").arg(m_size).arg(maxObjects));
            if (totalBytes > maxBytes)
                bad(QStringLiteral("%1 bytes expand to more than %2 bytes of text and data").arg(m_size).arg(maxBytes));
            stack.pop_back();
        }
    }

    // The element count of a string or container whose marker is at `at`; moves
    // `at` to its first element.
    std::uint64_t countAt(std::uint64_t &at) const
    {
        // A low half of 0xF means that the real count follows as an integer object. For 5F 10 14
        // the size byte 10 announces 1 << 0 = 1 byte, so the count is 0x14 = 20 and `at` moves on
        // by 3 in all.
        std::uint64_t count = m_data[at] & 0xF;
        ++at;
        if (count == 0xF) {
            if (at >= m_tableOffset || (m_data[at] >> 4) != 0x1 || (m_data[at] & 0xF) > 3)
                bad(QStringLiteral("bad object size"));
            const unsigned bytes = 1u << (m_data[at] & 0xF);
            if (at + 1 + bytes > m_tableOffset)
                bad(QStringLiteral("object size out of bounds"));
            count = readUInt(at + 1, bytes);
            at += 1 + bytes;
        }
        return count;
    }

    // libplist 2.2 aborts on a dictionary key with a NUL in it, and no text of ours
    // carries one. Returns the text's size in bytes.
    std::uint64_t checkText(unsigned kind, std::uint64_t at) const
    {
        const std::uint64_t count = countAt(at);
        const unsigned unit = kind == 0x6 ? 2 : 1;
        // Kind 0x6 has two bytes per character. Dividing the room by the unit avoids an overflow
        // of count * unit, which is computed only after this test.
        if (count > (m_tableOffset - at) / unit)
            bad(QStringLiteral("text out of bounds"));
        for (std::uint64_t i = 0; i < count; ++i) {
            // Reads a whole unit at a time, so a two-byte 0x0041 passes although one of its bytes
            // is zero.
            if (readUInt(at + i * unit, unit) == 0)
                bad(QStringLiteral("text with a NUL character"));
        }
        return count * unit;
    }

    // A 16-byte integer holds what 64 bits cannot; libplist 2.2 would hand back its
    // low half, so only a value that fits a signed 64-bit integer is taken.
    void checkWideInteger(std::uint64_t at) const
    {
        if (at + 16 > m_tableOffset)
            bad(QStringLiteral("integer out of bounds"));
        const std::uint64_t high = readUInt(at, 8);
        const std::uint64_t low = readUInt(at + 8, 8);
        // The high half must be the sign extension of the low one: all zeros above a clear top
        // bit, or all ones above a set one. So -1 passes, while 2^63, with a high half of 0 and
        // the low half's top bit set, is refused.
        const bool fits = (high == 0 && low >> 63 == 0) || (high == ~std::uint64_t(0) && low >> 63 == 1);
        if (!fits)
            bad(QStringLiteral("integer out of range"));
    }

    // libplist 2.2 keeps a date in 32-bit seconds and would silently wrap a later one.
    void checkDate(std::uint64_t at) const
    {
        if (at + 8 > m_tableOffset)
            bad(QStringLiteral("date out of bounds"));
        const std::uint64_t bits = readUInt(at, 8);
        double seconds = 0;
        static_assert(sizeof seconds == sizeof bits);
        // The file holds a big-endian double; readUInt has already put its bits into native order,
        // so they can be copied as they are.
        std::memcpy(&seconds, &bits, sizeof seconds);
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused too.
        if (!(seconds >= std::numeric_limits<std::int32_t>::min() && seconds < std::numeric_limits<std::int32_t>::max()))
            bad(QStringLiteral("date out of range"));
    }

    bool isContainer(std::uint64_t object) const
    {
        const unsigned kind = m_data[offsetOf(object)] >> 4;
        return kind == 0xA || kind == 0xC || kind == 0xD;
    }

    // Points into the caller's QByteArray, which must stay alive and unchanged while the checker
    // is in use.
    const unsigned char *m_data;
    std::uint64_t m_size;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_tableOffset = 0;
};

// ---- libplist nodes to QVariant

QVariant toVariant(plist_t node)
{
    // Recurses once per nesting level, which the checkers have limited. The nodes stay owned by
    // the root in fromData, so nothing here frees them.
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // A negative integer arrives as its 64-bit pattern in an unsigned value, and the cast
        // restores it: 0xFFFFFFFFFFFFFFFF becomes -1.
        return QVariant(qlonglong(static_cast<std::int64_t>(value)));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        // The text pointer belongs to the node; fromUtf8 makes a copy that outlives the tree.
        return QVariant(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(bytes, qsizetype(length)));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        // libplist truncates the seconds toward zero and gives the fraction without
        // its sign, so before 2001 it counts backwards (and in the last second before
        // 2001 the sign is lost altogether).
        const qint64 fraction = std::llround(micros / 1000.0);
        // For 1.5 seconds before 2001, seconds is -1 and micros is 500000, which gives -1000 - 500
        // = -1500 ms.
        return QVariant(referenceDate().addMSecs(qint64(seconds) * 1000 + (seconds < 0 ? -fraction : fraction)));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            list.append(toVariant(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        const std::unique_ptr<void, MallocFree> iterOwner(iter);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            // Owned at once, so the key is freed even if converting its value throws.
            const CStringPtr keyOwner(key);
            // A null value is how the iterator reports the end of the dictionary.
            if (!value)
                break;
            map.insert(QString::fromUtf8(key), toVariant(value));
        }
        return map;
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        // QVariant has no type for a UID, so it becomes a map with this single key. toNode does
        // not reverse this: it writes such a map as an ordinary dictionary.
        return QVariantMap{{QStringLiteral("CF$UID"), qlonglong(value)}};
    }
    case PLIST_KEY:
    case PLIST_NONE:
        break;
    }
    malformed(QStringLiteral("a property-list node of no known type"));
}

// ---- QVariant to libplist nodes

QByteArray checkedText(const QString &text, PropertyList::Format format)
{
    for (const QChar c : text) {
        // Refused in both formats, because the text is handed to libplist as a C string and would
        // end at the NUL.
        if (c.unicode() == 0)
            unsupported(QStringLiteral("a text with a NUL character"));
        // XML 1.0 cannot carry these at all: the file would not read back.
        const bool notXml = (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0xFFFE
                            || c.unicode() == 0xFFFF;
        if (format == PropertyList::Format::Xml && notXml)
            unsupported(QStringLiteral("a text with character U+%1, which XML cannot carry")
                            .arg(c.unicode(), 4, 16, QLatin1Char('0')));
    }
    return text.toUtf8();
}

// Builds the node for `value`, which has `depth` containers around it. Each node belongs to a
// PlistPtr until release() hands it to its parent, so an unsupported value deep inside frees what
// was built so far as the exception passes through.
PlistPtr toNode(const QVariant &value, PropertyList::Format format, int depth)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
    case QMetaType::Char:
        // Signed values travel as their 64-bit pattern, -1 as 0xFFFFFFFFFFFFFFFF, which toVariant
        // turns back when reading.
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar: {
        const qulonglong number = value.toULongLong();
        // A larger number would come back negative, since toVariant reads the same 64 bits as
        // signed.
        if (number > qulonglong(std::numeric_limits<qlonglong>::max()))
            unsupported(QStringLiteral("integer %1 is above 2^63-1").arg(number));
        return PlistPtr(plist_new_uint(number));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistPtr(plist_new_real(value.toDouble()));
    case QMetaType::QString:
        return PlistPtr(plist_new_string(checkedText(value.toString(), format).constData()));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistPtr(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            unsupported(QStringLiteral("an invalid date"));
        const qint64 millis = referenceDate().msecsTo(date);
        // Rounds down rather than toward zero, so the fraction is never negative: -1500 ms gives
        // -((1500 + 999) / 1000) = -2 seconds, and the remaining 500 ms are passed as 500000
        // microseconds.
        const qint64 seconds = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
        if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max())
            unsupported(QStringLiteral("date %1 is out of range").arg(date.toUTC().toString(Qt::ISODate)));
        return PlistPtr(plist_new_date(int32_t(seconds), int32_t((millis - seconds * 1000) * 1000)));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // Counts as the checkers do, with the top value at 0, so a list nested as deeply as
        // allowed here can be read back.
        if (depth >= kMaxDepth)
            unsupported(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
        PlistPtr array(plist_new_array());
        for (const QVariant &item : value.toList())
            plist_array_append_item(array.get(), toNode(item, format, depth + 1).release());
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        if (depth >= kMaxDepth)
            unsupported(QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth));
        PlistPtr dict(plist_new_dict());
        // A QVariantMap is sorted by key, so a QVariantHash is written in a stable order as well.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QByteArray key = checkedText(it.key(), format);
            plist_dict_set_item(dict.get(), key.constData(), toNode(it.value(), format, depth + 1).release());
        }
        return dict;
    }
    default:
        break;
    }
    // An invalid QVariant ends up here too, and as its meta type has no name, the message says
    // "invalid".
    unsupported(QStringLiteral("a value of type %1").arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "invalid")));
}

} // namespace

QVariant PropertyList::fromData(const QByteArray &data)
{
    // libplist takes lengths as 32-bit numbers, so the casts below would cut a larger size short.
    if (data.size() > qsizetype(std::numeric_limits<uint32_t>::max()))
        malformed(QStringLiteral("property list larger than 4 GiB"));
    plist_t root = nullptr;
    if (data.startsWith(kBinaryMagic)) {
        BinaryChecker(data).check();
        plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    } else {
        // Without this test, another binary version would go to XmlChecker and be reported as
        // broken XML.
        if (data.startsWith("bplist"))
            malformed(QStringLiteral("binary property list of an unknown version"));
        XmlChecker(data).check();
        // libplist 2.2 does not skip a UTF-8 byte-order mark.
        const qsizetype skip = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        plist_from_xml(data.constData() + skip, uint32_t(data.size() - skip), &root);
    }
    if (!root)
        malformed(QStringLiteral("not a property list"));
    // Keeps the tree until toVariant has copied everything out, and frees it if toVariant throws.
    const PlistPtr owner(root);
    return toVariant(root);
}

QByteArray PropertyList::toData(const QVariant &value, Format format)
{
    const PlistPtr root = toNode(value, format, 0);
    char *bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    // Takes the buffer before the test so that it is freed on each way out. The QByteArray
    // returned below holds its own copy.
    const CStringPtr owner(bytes);
    if (!bytes)
        unsupported(QStringLiteral("libplist wrote nothing"));
    return QByteArray(bytes, qsizetype(length));
}

QVariant PropertyList::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(ErrorCode::FileAccess, QStringLiteral("open %1: %2").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    // readAll returns whatever it got before a failure, so only the file's error state tells an
    // interrupted read from a short file.
    if (file.error() != QFileDevice::NoError)
        fail(ErrorCode::FileAccess, QStringLiteral("read %1: %2").arg(path, file.errorString()));
    try {
        return fromData(data);
    } catch (const PlatformError &error) {
        // Thrown anew with the same code and the path in front, so callers can still tell
        // malformed content from excess depth.
        fail(ErrorCode(error.code()), path + QStringLiteral(": ") + error.description());
    }
}

void PropertyList::writeFile(const QString &path, const QVariant &value, Format format)
{
    // Converted outside the try block and before the file is touched: an unsupported value leaves
    // the existing file as it was and keeps its own error code instead of becoming FileAccess.
    const QByteArray data = toData(value, format);
    // Settings must survive a power cut as tickets do: the folder is synced too.
    try {
        FileSystem::writeAtomically(path, data);
    } catch (const PlatformError &error) {
        fail(ErrorCode::FileAccess, error.description());
    }
}

} // namespace quil
