/*
 * Plays the set sounds one after the other on a thread of its own. Play queues a sound and wakes
 * Run, which takes it from the queue, plays it with the mutex released and then records the
 * result. The queue, the flags and the failure text are shared under m_mutex, and m_changed
 * announces changes both to Run and to WaitIdle.
 */
#include "SoundPlayer.h"

SoundPlayer::SoundPlayer(std::function<void()> wake) : m_wake(std::move(wake)) {}

SoundPlayer::~SoundPlayer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
        m_waiting.clear();
    }
    // Set before StopSoundNow, so that a play cut short counts as ended and not as failed.
    m_stop = true;
    m_changed.notify_all();
    if (m_thread.joinable())
        StopSoundNow(); // the program does not wait for a sound to end
    if (m_thread.joinable())
        m_thread.join();
}

bool SoundPlayer::Set(Sound sound, const std::string& path, std::string* why) {
    auto decoded = std::make_shared<DecodedSound>();
    // A file that can't be read also removes the sound set before it.
    if (!DecodeSound(path, decoded.get(), why)) {
        m_sounds[sound].reset();
        return false;
    }
    m_sounds[sound] = std::move(decoded);
    m_paths[sound] = path;
    return true;
}

bool SoundPlayer::TryOutput(Sound sound, std::string* why) const {
    return !m_sounds[sound] || SoundOutputWorks(*m_sounds[sound], why);
}

void SoundPlayer::Play(Sound sound) {
    if (!m_sounds[sound])
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_waiting.size() >= MAX_WAITING)
            return;
        m_waiting.push_back(sound);
        // Checked under the mutex, so two plays at once can't both start the thread.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_changed.notify_all();
}

void SoundPlayer::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_ending || !m_waiting.empty(); });
        if (m_ending)
            return;
        const Sound sound = m_waiting.front();
        m_waiting.pop_front();
        m_playing = true;
        // This copy keeps the samples alive during the play, even if Set puts another sound in the
        // slot.
        const std::shared_ptr<const DecodedSound> decoded = m_sounds[sound];
        lock.unlock();
        std::string why;
        const bool played = PlaySoundNow(*decoded, m_stop, &why);
        lock.lock();
        m_playing = false;
        bool tell = false;
        if (played) {
            ++m_played;
        } else if (!m_toldFailure[sound]) {
            m_toldFailure[sound] = true;
            m_failure += std::string(m_failure.empty() ? "" : "\n") + "The sound " +
                         m_paths[sound] + " can't be played: " + why;
            tell = true;
        }
        m_changed.notify_all();
        // `wake` is called without the mutex, so it may call TakeFailure, which locks it.
        if (tell && m_wake) {
            lock.unlock();
            m_wake();
            lock.lock();
        }
    }
}

std::string SoundPlayer::TakeFailure() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string failure;
    failure.swap(m_failure);
    return failure;
}

int SoundPlayer::Played() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_played;
}

void SoundPlayer::WaitIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_playing covers the sound already taken from the queue but not yet ended.
    m_changed.wait(lock, [this] { return m_ending || (m_waiting.empty() && !m_playing); });
}
