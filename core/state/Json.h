/*
 * Escapes quotes, backslashes and control characters byte by byte; other bytes pass unchanged.
 */
#pragma once

#include <cstdio>
#include <string>

// `text` as a JSON string, quotes included.
inline std::string JsonText(const std::string& text) {
    std::string json = "\"";
    // Unsigned, because bytes from 0x80 up could otherwise be negative and pass for control
    // characters.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
        } else {
            json += static_cast<char>(c);
        }
    }
    return json + "\"";
}
