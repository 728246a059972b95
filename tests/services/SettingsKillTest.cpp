// The settings store when the writing process is killed in the middle of a run of writes.
#include "TempDir.h"

#include "engine/settings/Settings.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

using eng::Settings;

constexpr std::int32_t kRounds = 200000;
constexpr std::int32_t kKillAfter = 300;

// A text spread over several database pages, so that a torn write would show.
std::string textFor(std::int32_t round) {
    std::string text;
    const std::string piece = std::to_string(round) + ";";
    while (text.size() < 9000) text += piece;
    return text;
}

// The round a text was written in, or -1 when it is not wholly one round's text.
std::int32_t roundOf(const std::string& text) {
    const auto semicolon = text.find(';');
    if (semicolon == std::string::npos) return -1;
    const std::int32_t round = std::stoi(text.substr(0, semicolon));
    return text == textFor(round) ? round : -1;
}

// The child: round after round, three writes, then the round number down the pipe.
[[noreturn]] void writeRounds(const std::string& file, int pipeOut) {
    Settings s;
    if (!s.open(file)) _exit(2);
    for (std::int32_t round = 1; round <= kRounds; ++round) {
        s.setInt("seq", round);
        s.setString("text", textFor(round));
        s.setInt("k" + std::to_string(round), round);
        if (write(pipeOut, &round, sizeof round) != static_cast<ssize_t>(sizeof round)) _exit(3);
    }
    _exit(0);
}

TEST(SettingsKillTest, EveryReportedWriteSurvivesAKillAndNoValueIsHalfWritten) {
    qtest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string file = dir / "settings.db";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        writeRounds(file, fds[1]);
    }
    close(fds[1]);

    std::int32_t reported = 0, round = 0;
    auto readRound = [&] {
        ssize_t n;
        do n = read(fds[0], &round, sizeof round);
        while (n < 0 && errno == EINTR);
        return n == static_cast<ssize_t>(sizeof round);
    };
    while (reported < kKillAfter && readRound()) reported = round;
    kill(child, SIGKILL);
    // Rounds reported before the kill are still in the pipe.
    while (readRound()) reported = round;
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended before the kill";
    ASSERT_GE(reported, kKillAfter);

    Settings s;
    ASSERT_TRUE(s.open(file));
    // The child may have finished writes of the round after the last it reported.
    const int seq = s.getInt("seq", -1);
    EXPECT_GE(seq, reported);
    EXPECT_LE(seq, reported + 1);
    const std::int32_t textRound = roundOf(s.getString("text", ""));
    EXPECT_TRUE(textRound == seq || textRound == seq - 1) << "text of round " << textRound << ", seq " << seq;
    for (std::int32_t r = 1; r <= reported; ++r) ASSERT_EQ(s.getInt("k" + std::to_string(r), -1), r) << r;
    EXPECT_EQ(s.getInt("k" + std::to_string(reported + 2), -1), -1);
}

}  // namespace
