#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <functional>
#include <random>

namespace quil::test {

using namespace std::chrono_literals;

// One to four random edits of `input`: a byte changed, inserted or removed, a
// slice repeated or dropped, a piece of `dictionary` put in or written over.
QByteArray mutated(const QByteArray &input, std::mt19937 &random, const QList<QByteArray> &dictionary = {});

// A short fuzz loop: `body` gets random mutations of `seeds` (and the seeds
// themselves) until `budget` is spent, split between a fixed random seed, so
// that a failure repeats, and a few fresh ones. Each failure names its random
// seed and round in the test's output.
void fuzz(const QList<QByteArray> &seeds, const std::function<void(const QByteArray &)> &body,
          const QList<QByteArray> &dictionary = {}, std::chrono::milliseconds budget = 1500ms);

} // namespace quil::test
