/*
 * Gives tests a scratch folder, files in it, a ready config text and a private state folder. A
 * TempDir makes its folder on construction, Write puts files there, and the destructor removes the
 * whole tree, so paths from it are good only while the object lives.
 */
#include "TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

TempDir::TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = std::filesystem::temp_directory_path() /
                          ("zentrel-test-" + std::to_string(random() % 1000000000000ull));
        std::error_code error;
        // False means the name is taken or the call failed; both lead to another random name, and
        // after 100 tries the constructor throws.
        if (std::filesystem::create_directory(path, error)) {
            m_path = path.generic_string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // The error_code overload reports failures without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
    const std::string path = m_path + "/" + name;
    // Binary mode keeps Windows from turning "\n" into "\r\n".
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    return path;
}

std::string ConfigText(const std::string& extra) {
    // 24 recognised lines, values the tests can rely on: board at (10,20), four
    // teams of 10 laps, no mirror.
    std::string text = "x0=10\ny0=20\nteam=4\nloop=10\nfont=Arial\nbold=1\n"
                       "size1=80\nsize2=60\nsize3=40\nsize4=40\nsize5=30\nsize6=30\n"
                       "color1=#FF0000\ncolor2=#00FF00\ncolor3=#0000FF\ncolor4=#FFFF00\ncolor5=#"
                       "FF00FF\ncolor6=#00FFFF\n"
                       "key1=65\nkey2=66\nkey3=67\nkey4=68\nkey5=69\nkey6=70\n";
    return text + extra;
}

void UseStateFolder(const std::string& folder) {
#ifdef _WIN32
    _putenv_s("LOCALAPPDATA", folder.c_str());
#else
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
#endif
}
