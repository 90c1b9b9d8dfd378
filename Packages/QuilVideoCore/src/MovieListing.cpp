#include "MovieListing.h"

#include "QuilVideoCore/QuilVideoNaming.h"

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
    const QString ext = QuilVideoNaming::extension(fileName).toLower();
    return ext == QLatin1String("mp4") || ext == QLatin1String("mov") || ext == QLatin1String("m4v");
}

} // namespace

bool codePointLess(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QChar x = a.at(i);
        const QChar y = b.at(i);
        if (x == y)
            continue;
        // UTF-16 units order as code points except that surrogates (which
        // encode U+10000 and above) sit below U+E000..U+FFFF.
        const bool xHigh = x.isSurrogate();
        const bool yHigh = y.isSurrogate();
        if (xHigh != yHigh)
            return !xHigh;
        return x.unicode() < y.unicode();
    }
    return a.size() < b.size();
}

QStringList listCustomerMovies(const QString &customerID, const QString &folder)
{
    // readdir rather than QDir: a day folder can hold thousands of entries, and
    // only names are needed.
    std::unique_ptr<DIR, DirClose> dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir)
        return {};
    QStringList names;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!isMovieExtension(name))
            continue;
        const auto id = QuilVideoNaming::customerID(name);
        if (!id || id->compare(customerID, Qt::CaseInsensitive) != 0)
            continue;
        names.append(name);
    }
    std::sort(names.begin(), names.end(), codePointLess);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (QString &name : names)
        name.prepend(prefix);
    return names;
}

} // namespace quil
