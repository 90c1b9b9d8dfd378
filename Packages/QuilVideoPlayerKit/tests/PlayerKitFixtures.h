#pragma once

#include <QuilPlatform/MoviePlayer.h>

#include <QuilTestSupport/MediaFixtures.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quil::test {

// Movies shared by a test suite, made once: a three-second 30 fps movie with a
// frame counter and sound, a one-second movie, a file that is no movie, and on
// first use a minute with a frame counter, sound and a keyframe every two seconds.
class PlayerKitFixtures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        s_counter = MediaFixtures::makeMovie(s_folder->path(), QStringLiteral("counter.mp4"), MovieRecipe::counter(3, 30));
        MovieRecipe shortRecipe = MovieRecipe::counter(1, 0);
        shortRecipe.frameCounter = false;
        shortRecipe.container = MovieRecipe::Container::QuickTime;
        s_short = MediaFixtures::makeMovie(s_folder->path(), QStringLiteral("short.mov"), shortRecipe);
        s_corrupt = MediaFixtures::makeNonMovie(s_folder->path(), QStringLiteral("corrupt.mp4"));
    }
    static void TearDownTestSuite()
    {
        s_minute.clear();
        delete s_folder;
        s_folder = nullptr;
    }

    static QDir folder() { return QDir(s_folder->path()); }
    static QString counterMovie() { return s_counter; }
    static QString shortMovie() { return s_short; }
    static QString corruptMovie() { return s_corrupt; }
    static QString minuteMovie()
    {
        if (s_minute.isEmpty())
            s_minute = MediaFixtures::makeMovie(s_folder->path(), QStringLiteral("minute.mp4"), MovieRecipe::counter(60, 60));
        return s_minute;
    }
    static int shownFrame(const MoviePlayer &player) { return MediaFixtures::readFrameCounter(player.currentFrame()); }

private:
    static inline QTemporaryDir *s_folder = nullptr;
    static inline QString s_counter;
    static inline QString s_short;
    static inline QString s_corrupt;
    static inline QString s_minute;
};

} // namespace quil::test
