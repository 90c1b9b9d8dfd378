#include "MovieListing.h"

#include "NamingRules.h"

#include <QuilPlatform/FileSystem.h>

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <memory>

namespace quil {

namespace {

struct DirClose {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

bool isMovieExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QStringView ext = QStringView(fileName).sliced(dot + 1);
    return ext.compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String("mov"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String("m4v"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool codePointLess(const QString &a, const QString &b)
{
    const ushort *left = a.utf16();
    const ushort *right = b.utf16();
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
    QStringList names;
    bool beyondBasicPlane = false;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!isMovieExtension(name))
            continue;
        const auto id = QuilVideoNaming::customerIDView(name);
        // As the next take's name is chosen: one customer in any letter case or normal form.
        if (!id || !FileSystem::sameName(*id, customerID))
            continue;
        beyondBasicPlane = beyondBasicPlane || std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSurrogate(); });
        names.append(name);
    }
    // Without surrogates UTF-16 order is code-point order, and Qt's own compare is quicker.
    if (beyondBasicPlane)
        std::sort(names.begin(), names.end(), codePointLess);
    else
        std::sort(names.begin(), names.end());
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QStringList paths;
    paths.reserve(names.size());
    for (const QString &name : std::as_const(names))
        paths.append(prefix + name);
    return paths;
}

} // namespace quil
