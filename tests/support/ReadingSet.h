#pragma once

#include "platform/Readings.h"

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace permina::test {

using Readings = std::vector<std::pair<std::string, std::string>>; // characters, reading

// A lyric line of tests/data/readings.tsv with the readings sung over it.
struct ReadingCase {
    std::string line;
    Readings readings;
    bool dictionary = false; // every reading is the dictionary's own
};

inline std::vector<ReadingCase> readingCases(const std::string& path) {
    std::vector<ReadingCase> cases;
    std::ifstream file(path);
    std::string row;
    while (std::getline(file, row)) {
        if (row.empty() || row.front() == '#') {
            continue;
        }
        std::istringstream columns(row);
        ReadingCase c;
        std::string readings;
        std::string kind;
        std::getline(columns, c.line, '\t');
        std::getline(columns, readings, '\t');
        std::getline(columns, kind, '\t');
        c.dictionary = kind == "dictionary";
        std::istringstream pairs(readings);
        for (std::string pair; pairs >> pair;) {
            const auto equals = pair.find('=');
            c.readings.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// The suggestions over a UTF-8 line as characters and readings, in order.
inline Readings suggestedOver(platform::WordReadings& source, const std::string& line) {
    Readings result;
    for (const auto& reading : platform::suggestReadings(source, line, core::Encoding::Utf8)) {
        result.emplace_back(line.substr(reading.begin, reading.end - reading.begin),
                            reading.reading);
    }
    return result;
}

// The readings of a line with those that touch joined: 夜=よ 空=ぞら says what 夜空=よぞら says,
// and a karaoke line shows them alike. The characters of each are found in the line in order.
inline Readings joined(const std::string& line, const Readings& readings) {
    Readings result;
    std::size_t from = 0;
    std::size_t lastEnd = std::string::npos;
    for (const auto& [characters, reading] : readings) {
        const std::size_t at = line.find(characters, from);
        if (at != std::string::npos && at == lastEnd) {
            result.back().first += characters;
            result.back().second += reading;
        } else {
            result.emplace_back(characters, reading);
        }
        if (at != std::string::npos) {
            from = lastEnd = at + characters.size();
        }
    }
    return result;
}

// How many lines have every suggested reading exact: the same readings over the same
// characters, none missing and none too many.
struct ReadingScore {
    int lines = 0;
    int exact = 0;
    int dictionaryLines = 0;
    int dictionaryExact = 0;
    std::vector<std::string> misses; // "line: got ..."
};

inline ReadingScore scoreReadings(platform::WordReadings& source,
                                  const std::vector<ReadingCase>& cases) {
    ReadingScore score;
    for (const ReadingCase& c : cases) {
        const Readings got = suggestedOver(source, c.line);
        const bool exact = joined(c.line, got) == joined(c.line, c.readings);
        ++score.lines;
        score.exact += exact ? 1 : 0;
        if (c.dictionary) {
            ++score.dictionaryLines;
            score.dictionaryExact += exact ? 1 : 0;
        }
        if (!exact) {
            std::string miss = c.line + ":";
            for (const auto& [characters, reading] : got) {
                miss.append(" ").append(characters).append("=").append(reading);
            }
            score.misses.push_back(miss);
        }
    }
    return score;
}

} // namespace permina::test
