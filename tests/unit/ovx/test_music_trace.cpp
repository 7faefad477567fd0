// The music player's lines in Allegro's trace log: channel "android", source "ovx/music", in the
// order the request and the loader reach their steps.
#include "ovx/music.h"
#include "support/audio_music.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{

std::mutex lines_mutex;
std::vector<std::string> lines;

void collect(const char *line)
{
    std::lock_guard<std::mutex> lock(lines_mutex);
    lines.emplace_back(line);
}

class MusicTraceTest : public MusicTest
{
  protected:
    static void SetUpTestSuite()
    {
        // Allegro reads its trace settings when it starts, so they go in before anything starts it.
        audio_capture_setup("[trace]\nlevel = debug\nchannels = android\n");
    }
};

TEST_F(MusicTraceTest, RequestAndLoaderTraceTheirSteps)
{
    al_register_trace_handler(collect);
    const std::string path = wav("track.wav", audio_beep_track());
    ASSERT_GE(audio_play(path), 0.0);
    al_register_trace_handler(nullptr);

    const std::vector<std::string> expected = {"attempting to play " + path + "\n", "music thread start\n",
                                               "setting file interface\n", "configuring music\n",
                                               "start the music\n"};
    std::lock_guard<std::mutex> lock(lines_mutex);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        ASSERT_GE(line.size(), expected[i].size());
        EXPECT_EQ(line.substr(line.size() - expected[i].size()), expected[i]);
        EXPECT_EQ(line.rfind("android", 0), 0u) << line;
        EXPECT_NE(line.find(" music:"), std::string::npos) << line;
    }
}

} // namespace
