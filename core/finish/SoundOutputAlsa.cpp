/*
 * Turns a sound file into 16-bit samples with libsndfile and plays them through ALSA's default
 * output. DecodeSound gets the library's functions from Library, which loads them on its first
 * call, and fills the DecodedSound that PlaySoundNow later writes out piece by piece. PlaySoundNow
 * blocks until the sound has ended, so it looks at `stop` between pieces; the caller sets that
 * flag to cut a sound short. Failures come back as false with the reason in `why`.
 */
#include "SoundPlayer.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <mutex>

// Sound files are read by libsndfile, loaded only when config.ini names a
// sound: a program without sounds does not load it (nor the codecs it brings)
// at start.
namespace {
// The types come from the header through decltype, which needs no linking against the library. The
// pointers may be called only while `problem` is empty.
struct SndFile {
    decltype(&sf_open) open = nullptr;
    decltype(&sf_readf_short) readf = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_strerror) strerror = nullptr;
    std::string problem;
};

// call_once lets the first caller load while others wait. A failure is kept in `problem` and not
// tried again, and the handle is not closed, so the pointers stay valid until the program ends.
const SndFile& Library() {
    static SndFile library;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        void* handle = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            library.problem = std::string("libsndfile can't be loaded (") + dlerror() + ")";
            return;
        }
        library.open = reinterpret_cast<decltype(&sf_open)>(dlsym(handle, "sf_open"));
        library.readf =
            reinterpret_cast<decltype(&sf_readf_short)>(dlsym(handle, "sf_readf_short"));
        library.close = reinterpret_cast<decltype(&sf_close)>(dlsym(handle, "sf_close"));
        library.strerror = reinterpret_cast<decltype(&sf_strerror)>(dlsym(handle, "sf_strerror"));
        if (!library.open || !library.readf || !library.close || !library.strerror)
            library.problem = "libsndfile lacks what is needed to read a sound";
    });
    return library;
}

// Sounds longer than this are cut: a cue, not a song.
constexpr sf_count_t MAX_SECONDS = 30;
} // namespace

bool DecodeSound(const std::string& path, DecodedSound* sound, std::string* why) {
    const SndFile& sf = Library();
    if (!sf.problem.empty()) {
        *why = sf.problem;
        return false;
    }
    // libsndfile wants the format field to be 0 when it opens a file for reading, hence the zeroed
    // struct.
    SF_INFO info{};
    SNDFILE* file = sf.open(path.c_str(), SFM_READ, &info);
    // There is no file handle to ask after a failed open; sf_strerror takes null for the error of
    // the last open.
    if (!file) {
        *why = sf.strerror(nullptr);
        return false;
    }
    // These bounds also limit the buffer below: at most 30 s * 384000 Hz * 8 channels, about 92
    // million samples.
    if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0 ||
        info.samplerate > 384000) {
        sf.close(file);
        *why = "it has " + std::to_string(info.channels) + " channels at " +
               std::to_string(info.samplerate) + " Hz";
        return false;
    }
    // Counted in frames (one sample for each channel): at 48000 Hz the limit is 1440000. A header
    // that gives no length gets the full limit, and the read tells how much there was.
    const sf_count_t most = MAX_SECONDS * info.samplerate;
    const sf_count_t frames = info.frames > 0 && info.frames < most ? info.frames : most;
    sound->samples.resize(static_cast<size_t>(frames) * info.channels);
    const sf_count_t read = sf.readf(file, sound->samples.data(), frames);
    sf.close(file);
    if (read <= 0) {
        *why = "it holds no sound";
        return false;
    }
    // The header may promise more frames than the file holds; without this cut the rest would play
    // as silence.
    sound->samples.resize(static_cast<size_t>(read) * info.channels);
    sound->channels = info.channels;
    sound->rate = info.samplerate;
    return true;
}

// Opened without waiting (an output another program holds is "busy"), and with
// no format set: nothing reaches the output.
bool SoundOutputWorks(const DecodedSound&, std::string* why) {
    snd_pcm_t* pcm = nullptr;
    const int error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0) {
        *why = std::string("no sound output (") + snd_strerror(error) + ")";
        return false;
    }
    snd_pcm_close(pcm);
    return true;
}

bool PlaySoundNow(const DecodedSound& sound, const std::atomic<bool>& stop, std::string* why) {
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (error < 0) {
        *why = std::string("no sound output (") + snd_strerror(error) + ")";
        return false;
    }
    // The 1 lets ALSA resample when the device lacks the sound's rate; 200000 is the wanted
    // latency in microseconds, 0.2 s.
    error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                               static_cast<unsigned>(sound.channels),
                               static_cast<unsigned>(sound.rate), 1, 200000);
    if (error < 0) {
        *why = std::string("the sound output does not take it (") + snd_strerror(error) + ")";
        snd_pcm_close(pcm);
        return false;
    }
    const int16_t* at = sound.samples.data();
    // Frames, not samples: 96000 stereo samples are 48000 frames. At 48000 Hz they go out in
    // pieces of 2401; the + 1 keeps a piece from being 0 at very low rates, where the loop would
    // never end.
    snd_pcm_uframes_t left = sound.samples.size() / static_cast<size_t>(sound.channels);
    // A twentieth of a second at a time: an ending program waits no longer.
    const snd_pcm_uframes_t piece = static_cast<snd_pcm_uframes_t>(sound.rate / 20 + 1);
    while (left > 0) {
        if (stop) {
            // Drop throws away what is still queued, where drain would play it. Being stopped is
            // no failure, so the result is true.
            snd_pcm_drop(pcm);
            snd_pcm_close(pcm);
            return true;
        }
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, at, std::min(left, piece));
        // Recover handles an underrun or a suspend and returns 0 when it worked; then nothing is
        // advanced and the same piece is written again.
        if (written < 0)
            written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
        if (written < 0) {
            *why = std::string("the sound output failed (") +
                   snd_strerror(static_cast<int>(written)) + ")";
            snd_pcm_close(pcm);
            return false;
        }
        at += static_cast<size_t>(written) * sound.channels;
        left -= static_cast<snd_pcm_uframes_t>(written);
    }
    // The last frames are still in ALSA's buffer when the loop ends; drain waits for them, and
    // closing at once would cut off the end.
    if (stop)
        snd_pcm_drop(pcm);
    else
        snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return true;
}

void StopSoundNow() {} // the writing above looks at `stop`
