/*
 * Joins the sounds, the notices and the run's results into the cues of a last lap and a finish.
 * Prepare has to come first, since it sets the cues, the player and the notifier that Cue uses.
 * Face and FlashWanted work out what the board needs from the same cues and the counts handed in.
 */
#include "Finish.h"

#include <algorithm>

Finish::~Finish() = default;

void Finish::Prepare(const AppConfig& config, const std::string& configPath,
                     std::function<void()> wake, std::vector<std::string>* problems) {
    m_cues = CuesOf(config, configPath, problems);
    m_sounds.reset();
    // Without a sound file there is no player, so each use of `m_sounds` has to allow for null.
    if (!m_cues.lastLapSound.empty() || !m_cues.finishSound.empty())
        m_sounds = std::make_unique<SoundPlayer>(wake);
    // The notices' host is looked up in the background: the board must not
    // wait for a name server.
    ReadyCues(config, &m_cues, m_sounds.get(), &m_notifier, problems, problems,
              CueNotifier::Lookup::InBackground, wake);
}

void Finish::Cue(int team, int32_t countAfter) {
    if (countAfter == m_cues.CueLap()) {
        if (m_sounds)
            m_sounds->Play(SoundPlayer::LastLap);
        m_notifier.LastLap(team + 1);
        if (m_cueObserver)
            m_cueObserver("lastlap " + std::to_string(team + 1));
    } else if (countAfter == 0) {
        if (m_sounds)
            m_sounds->Play(SoundPlayer::Finish);
        // The place is read from the results as they stand now, so the lap has to be recorded with
        // Lap before its cue. Teams count from 0 here and from 1 in the notice.
        m_notifier.Finish(team + 1, m_results.Place(team));
        if (m_cueObserver)
            m_cueObserver("finish " + std::to_string(team + 1) + " " +
                          std::to_string(m_results.Place(team)));
    }
}

std::string Finish::TakeFailures() {
    std::string failure = m_sounds ? m_sounds->TakeFailure() : std::string();
    const std::string notify = m_notifier.TakeFailure();
    if (!notify.empty())
        failure += (failure.empty() ? "" : "\n") + notify;
    return failure;
}

BoardFace Finish::Face(const std::array<Colour, TEAM_COUNT_MAX>& teamColours, int teams,
                       const std::array<int32_t, TEAM_COUNT_MAX>& counts) const {
    return FaceOf(m_cues, teamColours, teams, counts, m_results.Places(), m_flashLit);
}

bool Finish::FlashWanted(int teams, const std::array<int32_t, TEAM_COUNT_MAX>& counts) const {
    if (!m_cues.Flashes())
        return false;
    // Keeps the end of the search inside the array whatever team count comes in.
    const int n = std::clamp(teams, 0, TEAM_COUNT_MAX);
    return std::any_of(counts.begin(), counts.begin() + n,
                       [this](int32_t count) { return InBellLap(m_cues, count); });
}

bool Finish::LightFlash() {
    const bool wasDark = !m_flashLit;
    m_flashLit = true;
    return wasDark;
}
