#include "MovieListing.h"

#include "NamingRules.h"

#include <QuilPlatform/FileSystem.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <dirent.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace quil {

namespace {

struct DirClose {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

// The extension read from the entry's bytes: the three that name a movie are
// ASCII, so no other name needs decoding at all.
bool isMovieExtension(const char *fileName)
{
    const char *dot = std::strrchr(fileName, '.');
    if (!dot || dot == fileName || std::strlen(dot) != 4)
        return false;
    char ext[3];
    for (int i = 0; i < 3; ++i)
        ext[i] = dot[1 + i] >= 'A' && dot[1 + i] <= 'Z' ? char(dot[1 + i] - 'A' + 'a') : dot[1 + i];
    return std::memcmp(ext, "mp4", 3) == 0 || std::memcmp(ext, "mov", 3) == 0 || std::memcmp(ext, "m4v", 3) == 0;
}

bool isPlainAscii(const char *fileName, std::size_t length)
{
    return std::all_of(fileName, fileName + length, [](char c) { return uchar(c) < 0x80; });
}

// Whether a plain ASCII name can hold the (plain ASCII) customer ID in any
// letter case: a name's ID is one piece of it, and two plain ASCII names are
// the same name only in another letter case.
bool mayHoldCustomer(const char *fileName, std::size_t length, const QByteArray &customer)
{
    const auto size = std::size_t(customer.size());
    for (std::size_t start = 0; start + size <= length; ++start) {
        if (qstrnicmp(fileName + start, customer.constData(), uint(size)) == 0)
            return true;
    }
    return false;
}

// Whether an entry that is no movie may be, in some letter case or normal
// form, the thumbnail of a movie of the customer: a plain ASCII name only if it
// ends in ".jpg" and holds the (plain ASCII) customer ID, in any case.
bool mayBeCustomerThumbnail(const char *fileName, const QByteArray &customer, bool asciiCustomer)
{
    const std::size_t length = std::strlen(fileName);
    if (!asciiCustomer || !isPlainAscii(fileName, length))
        return true;
    return length > 4 && qstrnicmp(fileName + length - 4, ".jpg", 4) == 0 && mayHoldCustomer(fileName, length, customer);
}

// A name found, as its place among the listing's names, with the key it sorts
// by first.
struct Listed {
    std::uint64_t key;
    std::uint32_t offset;
    std::uint32_t size;
};

// UTF-16 units that order as the code points they belong to: surrogates
// (U+10000 and above) move past U+E000..U+FFFF.
std::uint64_t codePointRank(char16_t unit)
{
    if (unit >= 0xE000)
        return unit - 0x800u;
    if (unit >= 0xD800)
        return unit + 0x2000u;
    return unit;
}

// Sorts by file name in code-point order. The names of one customer's takes
// share their start, so the four units after the part all share decide most
// comparisons as one integer, and only ties compare the names.
void sortByName(std::vector<Listed> &found, const std::vector<char16_t> &names)
{
    if (found.size() < 2)
        return;
    const auto nameOf = [&names](const Listed &listed) { return QStringView(names.data() + listed.offset, listed.size); };
    const QStringView first = nameOf(found.front());
    qsizetype shared = first.size();
    for (const Listed &listed : found) {
        const QStringView name = nameOf(listed);
        shared = std::min(shared, name.size());
        shared = qsizetype(std::mismatch(first.begin(), first.begin() + shared, name.begin()).first - first.begin());
    }
    for (Listed &listed : found) {
        const QStringView name = nameOf(listed);
        std::uint64_t key = 0;
        for (qsizetype i = shared; i < shared + 4; ++i)
            key = (key << 16) | (i < name.size() ? codePointRank(name[i].unicode()) : 0);
        listed.key = key;
    }
    // The keys by radix, a byte a pass, least significant first (each pass
    // keeps the order of the one before); then each run of equal keys by name.
    // Most bytes of a key are the same for all (the high bytes of ASCII), and
    // their passes are skipped.
    thread_local std::vector<Listed> scratch;
    scratch.resize(found.size());
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<std::uint32_t, 257> counts{};
        for (const Listed &listed : found)
            ++counts[((listed.key >> shift) & 0xFF) + 1];
        if (counts[((found.front().key >> shift) & 0xFF) + 1] == found.size())
            continue; // one digit for all: this pass would change nothing
        for (std::size_t digit = 1; digit < counts.size(); ++digit)
            counts[digit] += counts[digit - 1];
        for (const Listed &listed : found)
            scratch[counts[(listed.key >> shift) & 0xFF]++] = listed;
        found.swap(scratch);
    }
    const auto byName = [&nameOf](const Listed &a, const Listed &b) { return codePointLess(nameOf(a), nameOf(b)); };
    for (auto run = found.begin(); run != found.end();) {
        const auto end = std::find_if(run, found.end(), [key = run->key](const Listed &listed) { return listed.key != key; });
        if (end - run > 1)
            std::sort(run, end, byName);
        run = end;
    }
}

} // namespace

bool codePointLess(QStringView a, QStringView b)
{
    const char16_t *left = a.utf16();
    const char16_t *right = b.utf16();
    const qsizetype common = std::min(a.size(), b.size());
    const auto [x, y] = std::mismatch(left, left + common, right);
    if (x == left + common)
        return a.size() < b.size();
    // UTF-16 units order as code points except that surrogates (which encode
    // U+10000 and above) sit below U+E000..U+FFFF.
    const bool xSurrogate = QChar::isSurrogate(*x);
    const bool ySurrogate = QChar::isSurrogate(*y);
    if (xSurrogate != ySurrogate)
        return ySurrogate;
    return *x < *y;
}

QStringList listCustomerMovies(const QString &customerID, const QString &folder, QStringList *thumbnails)
{
    // readdir rather than QDir: a day folder can hold thousands of entries, and
    // only names are needed.
    std::unique_ptr<DIR, DirClose> dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir)
        return {};
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const qsizetype prefixSize = prefix.size();
    // Kept by the thread between listings: freshly mapped memory for ten
    // thousand entries costs more in page faults than the listing itself.
    // The matched names lie back to back; the paths are made once, in order.
    thread_local std::vector<char16_t> names;
    thread_local std::vector<Listed> found;
    names.clear();
    found.clear();
    QString decoded;
    const bool asciiCustomer = FileSystem::isPlainAscii(customerID);
    const QByteArray customerBytes = asciiCustomer ? customerID.toLatin1() : QByteArray();
    while (const dirent *entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        if (!isMovieExtension(entry->d_name)) {
            if (thumbnails && mayBeCustomerThumbnail(entry->d_name, customerBytes, asciiCustomer))
                thumbnails->append(prefix + QFile::decodeName(entry->d_name));
            continue;
        }
        const std::size_t offset = names.size();
        const std::size_t length = std::strlen(entry->d_name);
        names.resize(offset + length);
        // Most names are plain ASCII, which needs no decoder.
        bool plain = true;
        for (std::size_t i = 0; i < length; ++i) {
            const uchar byte = uchar(entry->d_name[i]);
            plain &= byte < 0x80;
            names[offset + i] = char16_t(byte);
        }
        if (!plain) {
            names.resize(offset);
            decoded = QFile::decodeName(entry->d_name);
            names.insert(names.end(), decoded.utf16(), decoded.utf16() + decoded.size());
        }
        const QStringView name(names.data() + offset, qsizetype(names.size() - offset));
        const auto id = QuilVideoNaming::customerIDView(name);
        // As the next take's name is chosen: one customer in any letter case or normal form.
        if (!id || !FileSystem::sameName(*id, customerID)) {
            names.resize(offset);
            continue;
        }
        found.push_back({0, std::uint32_t(offset), std::uint32_t(name.size())});
    }
    sortByName(found, names);
    QStringList paths;
    paths.reserve(qsizetype(found.size()));
    for (const Listed &listed : found) {
        QString &path = paths.emplace_back(prefixSize + qsizetype(listed.size), Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(path.data());
        std::copy(prefix.utf16(), prefix.utf16() + prefixSize, out);
        std::copy(names.data() + listed.offset, names.data() + listed.offset + listed.size, out + prefixSize);
    }
    return paths;
}

QSet<QString> entryKeysThatMayBegin(const QString &folder, const QString &prefix)
{
    std::unique_ptr<DIR, DirClose> dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir)
        return {};
    const bool asciiPrefix = FileSystem::isPlainAscii(prefix);
    const QByteArray prefixBytes = prefix.toLatin1();
    QSet<QString> keys;
    while (const dirent *entry = ::readdir(dir.get())) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // A plain ASCII name's key is its lower case: it can only be a name
        // beginning with an ASCII prefix if it begins with it in some case.
        if (asciiPrefix && qstrnicmp(name, prefixBytes.constData(), prefixBytes.size()) != 0
            && std::all_of(name, name + std::strlen(name), [](char c) { return uchar(c) < 0x80; }))
            continue;
        keys.insert(FileSystem::nameKey(QFile::decodeName(name)));
    }
    return keys;
}

} // namespace quil
