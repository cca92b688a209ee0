#pragma once

#include <string>

// A folder of its own for one test, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; }
    // Writes `content` byte for byte to `name` inside the folder; returns its path.
    std::string Write(const std::string& name, const std::string& content) const;
    // The path of a (pretended) executable in this folder: config.ini goes beside it.
    std::string ExecutablePath() const { return m_path + "/zentrel"; }

private:
    std::string m_path;
};

// A valid config.ini: `extra` lines come after 24 recognised lines of defaults.
std::string ConfigText(const std::string& extra = std::string());

// What the program keeps in the user's state folder (findings already shown,
// journal=default) goes to `folder` instead, for the rest of the process.
void UseStateFolder(const std::string& folder);
