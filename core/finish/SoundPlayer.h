#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A sound as it is played: what the platform's output takes.
struct DecodedSound {
    std::vector<int16_t> samples; // interleaved frames (Linux)
    int channels = 0;
    int rate = 0;
    std::string file; // the file's bytes (Windows plays the WAV as it is)
};

// The platform's side: reads a file into what it plays, and plays it to the
// end (ALSA's default output on Linux, the system's own on Windows), or until
// `stop` is set and StopSoundNow is called (the program is ending).
bool DecodeSound(const std::string& path, DecodedSound* sound, std::string* why);
bool PlaySoundNow(const DecodedSound& sound, const std::atomic<bool>& stop, std::string* why);
void StopSoundNow();
// Whether the output is there to play `sound` (opened and closed, nothing
// played); false with why.
bool SoundOutputWorks(const DecodedSound& sound, std::string* why);

// The sounds of the last lap and the finish on the operator's PC. Each is read
// into memory when it is set, so playing one reads nothing; plays go to a
// thread of their own, one after the other, so that counting never waits for
// a sound. A sound that can't be played is told once.
class SoundPlayer {
public:
    enum Sound { LastLap = 0, Finish = 1 };
    // Plays waiting beyond this many are dropped (a flood of finishes).
    static constexpr size_t MAX_WAITING = 8;

    // `wake` is called on the player's thread when a failure is to be told.
    explicit SoundPlayer(std::function<void()> wake = nullptr);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Reads the file now; false with why (then the sound stays silent).
    bool Set(Sound sound, const std::string& path, std::string* why);
    bool Has(Sound sound) const { return m_sounds[sound] != nullptr; }
    // Whether the output can take a sound that is set (before the run, so that
    // a missing output is found then and not at the cue); false with why.
    bool TryOutput(Sound sound, std::string* why) const;
    void Play(Sound sound);
    // Why a sound could not be played, once for each sound; empty when there
    // is nothing new to tell.
    std::string TakeFailure();
    // Plays that went to the output so far.
    int Played() const;
    // Waits until every play asked for has ended (tests, the end of the program).
    void WaitIdle();

private:
    void Run();

    std::array<std::shared_ptr<const DecodedSound>, 2> m_sounds;
    std::array<std::string, 2> m_paths;
    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Sound> m_waiting;
    bool m_playing = false;
    bool m_ending = false;
    std::atomic<bool> m_stop{false}; // a sound playing ends now
    int m_played = 0;
    std::array<bool, 2> m_toldFailure{};
    std::string m_failure;
    std::thread m_thread; // started at the first play
};
