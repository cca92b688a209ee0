#pragma once

#include "AppConfig.h"
#include "GpiLineSet.h"

#include <cstdio>

// A file needs at least this many recognised lines to be accepted.
constexpr int CONFIG_MIN_LINES = 24;

// Decimal text as the C library's atoi reads it, saturated to the 32-bit range.
int32_t ParseDecimal(const char* text);

// Up to six hex digits RRGGBB into 0x00BBGGRR; the first non-digit ends the parse.
Colour ParseHexColor(const char* text);

// Reads the whole file into `config`, binding gpi1=..gpi6= lines through `manager`
// (which may be null). Returns the number of recognised lines.
int ParseConfigLines(std::FILE* file, IGpiManager* manager, AppConfig& config, GpiLineSet& lines);

// True when at least CONFIG_MIN_LINES lines were recognised.
bool ParseConfig(std::FILE* file, IGpiManager* manager, AppConfig& config, GpiLineSet& lines);
