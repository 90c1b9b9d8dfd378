/*
 * Feeds a test body the seed inputs as they are, then randomly damaged copies of them until the
 * time budget is spent. Each random seed gets an equal share of the time and a generator of its
 * own, from which the choice of input and its edits are drawn. A reported seed and round therefore
 * lead back to the same input while the seed inputs and dictionary stay unchanged.
 */
#include "QuilTestSupport/Fuzz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quil::test {

namespace {

constexpr std::uint32_t kFixedSeed = 20261216;
constexpr int kFreshSeeds = 3;

// Draws evenly from 0 to bound - 1; a bound of zero or less gives 0 and leaves the generator
// untouched.
qsizetype below(std::mt19937 &random, qsizetype bound)
{
    return bound <= 0 ? 0 : qsizetype(std::uniform_int_distribution<qint64>(0, bound - 1)(random));
}

char anyByte(std::mt19937 &random)
{
    // Mostly the bytes that mean something to text formats, sometimes any.
    static constexpr char kTelling[] = "0123456789 .:-[]<>/\\\"'\n\r\t\x01\x7f\xff";
    if (below(random, 3) == 0)
        return char(below(random, 256));
    // The - 1 leaves out the literal's closing NUL.
    return kTelling[below(random, qsizetype(sizeof kTelling) - 1)];
}

} // namespace

QByteArray mutated(const QByteArray &input, std::mt19937 &random, const QList<QByteArray> &dictionary)
{
    QByteArray out = input;
    const qsizetype edits = 1 + below(random, 4);
    for (qsizetype edit = 0; edit < edits; ++edit) {
        // May equal out.size(): inserts then append, removals do nothing, and the cases that index
        // a byte check first.
        const qsizetype at = below(random, out.size() + 1);
        // Cases 6 and 7 read the dictionary, so an empty one limits the draw to 0 to 5.
        switch (below(random, dictionary.isEmpty() ? 6 : 8)) {
        case 0:
            if (at < out.size())
                out[at] = anyByte(random);
            break;
        case 1:
            out.insert(at, anyByte(random));
            break;
        case 2:
            out.remove(at, 1 + below(random, 4));
            break;
        case 3: { // a slice repeated, up to many times: long digit runs, deep nesting
            const qsizetype length = 1 + below(random, 16);
            const QByteArray slice = out.mid(at, length);
            // The inner draw caps the copies at 4 or 64 with even odds, so at most 64 times 16, or
            // 1024, bytes go in.
            out.insert(at, slice.repeated(1 + below(random, below(random, 2) ? 4 : 64)));
            break;
        }
        case 4:
            out.remove(at, below(random, 64));
            break;
        case 5:
            if (at < out.size())
                out[at] = char(out[at] ^ char(1 << below(random, 8)));
            break;
        case 6:
            out.insert(at, dictionary[below(random, dictionary.size())]);
            break;
        case 7: {
            const QByteArray &piece = dictionary[below(random, dictionary.size())];
            // Near the end this also grows the input: a 5-byte piece at offset 8 of 10 bytes gives
            // 13.
            out.replace(at, piece.size(), piece);
            break;
        }
        }
    }
    return out;
}

void fuzz(const QList<QByteArray> &seeds, const std::function<void(const QByteArray &)> &body,
          const QList<QByteArray> &dictionary, std::chrono::milliseconds budget)
{
    for (const QByteArray &seed : seeds) {
        SCOPED_TRACE("an unchanged seed input");
        body(seed);
    }
    std::vector<std::uint32_t> randomSeeds{kFixedSeed};
    std::random_device device;
    for (int i = 0; i < kFreshSeeds; ++i)
        randomSeeds.push_back(device());
    // The default 1500ms over four random seeds is 375ms each.
    const auto share = budget / qsizetype(randomSeeds.size());
    for (const std::uint32_t randomSeed : randomSeeds) {
        std::mt19937 random(randomSeed);
        const auto end = std::chrono::steady_clock::now() + share;
        for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
            SCOPED_TRACE("fuzz seed " + std::to_string(randomSeed) + ", round " + std::to_string(round));
            // Sometimes a mutation of a mutation, to get further from the seeds.
            QByteArray input = mutated(seeds[below(random, seeds.size())], random, dictionary);
            if (below(random, 2) == 0)
                input = mutated(input, random, dictionary);
            body(input);
            // A fatal assertion only returns from the body, so the loop has to look for failures
            // itself.
            if (::testing::Test::HasFailure()) // one failing input says enough
                return;
        }
    }
}

} // namespace quil::test
