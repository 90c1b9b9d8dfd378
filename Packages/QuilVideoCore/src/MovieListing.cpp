#include "MovieListing.h"

#include "NamingRules.h"

#include <QuilPlatform/FileSystem.h>

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace quil {

namespace {

struct DirClose {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

bool isMovieExtension(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QStringView ext = fileName.sliced(dot + 1);
    return ext.compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String("mov"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String("m4v"), Qt::CaseInsensitive) == 0;
}

// A path found, with the key its name sorts by first.
struct Listed {
    std::uint64_t key;
    QString path;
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
void sortByName(std::vector<Listed> &found, qsizetype prefixSize)
{
    if (found.size() < 2)
        return;
    const auto nameOf = [prefixSize](const QString &path) { return QStringView(path).sliced(prefixSize); };
    const QStringView first = nameOf(found.front().path);
    qsizetype shared = first.size();
    for (const Listed &listed : found) {
        const QStringView name = nameOf(listed.path);
        shared = std::min(shared, name.size());
        shared = qsizetype(std::mismatch(first.begin(), first.begin() + shared, name.begin()).first - first.begin());
    }
    for (Listed &listed : found) {
        const QStringView name = nameOf(listed.path);
        std::uint64_t key = 0;
        for (qsizetype i = shared; i < shared + 4; ++i)
            key = (key << 16) | (i < name.size() ? codePointRank(name[i].unicode()) : 0);
        listed.key = key;
    }
    std::sort(found.begin(), found.end(), [&nameOf](const Listed &a, const Listed &b) {
        if (a.key != b.key)
            return a.key < b.key;
        return codePointLess(nameOf(a.path), nameOf(b.path));
    });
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

QStringList listCustomerMovies(const QString &customerID, const QString &folder)
{
    // readdir rather than QDir: a day folder can hold thousands of entries, and
    // only names are needed.
    std::unique_ptr<DIR, DirClose> dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir)
        return {};
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const qsizetype prefixSize = prefix.size();
    // Each name is looked at once, in place; only a match is copied, straight into its path.
    char16_t ascii[sizeof(dirent::d_name)];
    QString decoded;
    // Kept by the thread between listings: freshly mapped memory for ten
    // thousand entries costs more in page faults than the listing itself.
    thread_local std::vector<Listed> found;
    found.clear();
    while (const dirent *entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        // Most names are plain ASCII, which needs no decoder.
        qsizetype length = 0;
        bool plain = true;
        for (const char *c = entry->d_name; *c && plain; ++c, ++length) {
            plain = uchar(*c) < 0x80;
            ascii[length] = char16_t(uchar(*c));
        }
        QStringView name;
        if (plain) {
            name = QStringView(ascii, length);
        } else {
            decoded = QFile::decodeName(entry->d_name);
            name = decoded;
        }
        if (!isMovieExtension(name))
            continue;
        const auto id = QuilVideoNaming::customerIDView(name);
        // As the next take's name is chosen: one customer in any letter case or normal form.
        if (!id || !FileSystem::sameName(*id, customerID))
            continue;
        QString path(prefixSize + name.size(), Qt::Uninitialized);
        std::copy(prefix.cbegin(), prefix.cend(), path.begin());
        std::copy(name.cbegin(), name.cend(), path.begin() + prefixSize);
        found.push_back({0, std::move(path)});
    }
    sortByName(found, prefixSize);
    QStringList paths;
    paths.reserve(qsizetype(found.size()));
    for (Listed &listed : found)
        paths.append(std::move(listed.path));
    return paths;
}

} // namespace quil
