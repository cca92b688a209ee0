#pragma once

#include "AppConfig.h"
#include "BoardRaster.h"
#include "ConfigParser.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// What the config check would point out about a file the program does start
// with: lines it dropped and why, keys given as letters, boards or mirrors off
// every screen, numbers black on the black board, no teams or no laps. The
// program writes them to its error output at every start and shows them once in
// a box (until they change).
class StartupNotes {
public:
    // Pass this to LoadConfigFile: it sees every line.
    ConfigLineObserver Observer();
    // After the file is loaded: what its values mean on this display.
    // `screens`: the display's monitors (none when not known).
    void Review(const AppConfig& config, const std::vector<PixelRect>& screens);

    // A finding of the program's own (a value it can't use).
    void Add(std::string note) { m_notes.push_back(std::move(note)); }
    const std::vector<std::string>& Notes() const { return m_notes; }
    // The box's text for the file at `configPath` ("" when there is nothing).
    std::string Text(const std::string& configPath) const;
    // Each note on the error output, "zentrel: <file>: <note>" (every start).
    void WriteTo(std::FILE* out, const std::string& configPath) const;
    // The box's text when these notes were not shown for this file before
    // (remembered in MemoryPath()), else "".
    std::string TextToShowOnce(const std::string& configPath) const;

    // True the first time this text is seen for this file (remembered in the
    // file `memory`, in the user's state folder), false afterwards. When the
    // memory can't be kept, always true: better a box too many than none.
    static bool FirstTimeShown(const std::string& memory, const std::string& configPath,
                               const std::string& text);
    // Where the program keeps that memory.
    static std::string MemoryPath();

    // Dropped lines named one by one; the rest are counted.
    static constexpr int LINES_NAMED = 10;

private:
    std::vector<std::string> m_notes;
    int m_linesNamed = 0;
    int m_linesMore = 0;
};
