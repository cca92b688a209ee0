#pragma once

#include "AppConfig.h"
#include "BoardRaster.h"
#include "CueNotifier.h"
#include "FinishCues.h"
#include "RunResults.h"
#include "SoundPlayer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The last lap and the finish of a run, as one part: what config.ini asks for
// (the bell-lap colour and its flash, places, sounds, notices to other
// equipment), the run's lap times and places, and what the board shows of
// them. The session tells it each lap; it never shows anything itself.
class Finish {
public:
    Finish() = default;
    ~Finish();
    Finish(const Finish&) = delete;
    Finish& operator=(const Finish&) = delete;

    // config.ini's cues, read from `configPath`, made ready: the sounds read,
    // the notices' target found. What can't be used is added to `problems`
    // and stays off. `wake` is called on the sounds' thread when a failure
    // is to be told (TakeFailures).
    void Prepare(const AppConfig& config, const std::string& configPath, std::function<void()> wake,
                 std::vector<std::string>* problems);

    // A run begins (or goes on from the journal's events, nothing rung again).
    void Begin(int teams, const Moment& start) { m_results.Begin(teams, start); }
    void Replay(const JournalRun& run, const std::vector<JournalEvent>& events) {
        m_results.Replay(run, events);
    }
    // A lap taken at `at`: team `team` has `countAfter` laps to go now.
    void Lap(int team, const Moment& at, int32_t countAfter) {
        m_results.Lap(team, at, countAfter);
    }
    void GiveBack(int team, int32_t countAfter) { m_results.GiveBack(team, countAfter); }
    // The sound and the notice of a lap that started the team's last lap or
    // finished it (`countAfter` laps to go now); nothing for any other lap.
    void Cue(int team, int32_t countAfter);
    // Told each cue as notify= says it ("lastlap 3", "finish 3 1"), whether
    // notify= is set or not (the broker's cues).
    void SetCueObserver(std::function<void(const std::string&)> observer) {
        m_cueObserver = std::move(observer);
    }
    // Why a sound or a notice failed, once; empty when there is nothing new.
    std::string TakeFailures();

    // What the board shows: the counts of `teams` teams in their colours, a
    // bell lap's colour, places.
    BoardFace Face(const std::array<Colour, TEAM_COUNT_MAX>& teamColours, int teams,
                   const std::array<int32_t, TEAM_COUNT_MAX>& counts) const;
    // A flashing bell lap needs the flash (FinishCues::FLASH_MS) while a team
    // of the run is in it.
    bool FlashWanted(int teams, const std::array<int32_t, TEAM_COUNT_MAX>& counts) const;
    // The flash's beat: the bell lap's colour on or off.
    void Flash() { m_flashLit = !m_flashLit; }
    // The flash ends lit; true when it was dark (the board must be drawn).
    bool LightFlash();

    // The sounds end (their thread may wake the window: before it goes).
    void EndSounds() { m_sounds.reset(); }

    const FinishCues& Cues() const { return m_cues; }
    const RunResults& Results() const { return m_results; }
    SoundPlayer* Sounds() const { return m_sounds.get(); }

private:
    FinishCues m_cues;
    RunResults m_results;
    CueNotifier m_notifier;
    std::function<void(const std::string&)> m_cueObserver;
    std::unique_ptr<SoundPlayer> m_sounds;
    bool m_flashLit = true; // a flashing bell lap shows its colour now
};
