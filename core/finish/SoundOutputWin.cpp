#include "SoundPlayer.h"

#include <windows.h>
#include <mmsystem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

// Windows plays a WAV file itself (PlaySound, from memory): the file is read
// once, when it is set.
namespace {
// Files larger than this are not taken: a cue, not a song.
constexpr long MAX_BYTES = 16L << 20;
} // namespace

bool DecodeSound(const std::string& path, DecodedSound* sound, std::string* why) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        *why = std::strerror(errno);
        return false;
    }
    std::fseek(file.get(), 0, SEEK_END);
    const long size = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    if (size < 12 || size > MAX_BYTES) {
        *why = size < 12 ? "it is not a WAV file" : "it is larger than 16 MB";
        return false;
    }
    sound->file.resize(static_cast<size_t>(size));
    if (std::fread(&sound->file[0], 1, sound->file.size(), file.get()) != sound->file.size() ||
        sound->file.compare(0, 4, "RIFF") != 0 || sound->file.compare(8, 4, "WAVE") != 0) {
        *why = "it is not a WAV file";
        return false;
    }
    return true;
}

bool PlaySoundNow(const DecodedSound& sound, const std::atomic<bool>& stop, std::string* why) {
    if (PlaySoundA(sound.file.data(), nullptr, SND_MEMORY | SND_SYNC | SND_NODEFAULT) || stop)
        return true;
    *why = "Windows could not play it (is there a sound device?)";
    return false;
}

bool SoundOutputWorks(const DecodedSound&, std::string* why) {
    if (waveOutGetNumDevs() > 0)
        return true;
    *why = "Windows has no sound output";
    return false;
}

void StopSoundNow() {
    PlaySoundA(nullptr, nullptr, 0); // a sound playing ends, and its PlaySound returns
}
