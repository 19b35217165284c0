#pragma once

#include "platform/Readings.h"

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace permina::test {

// A lyric line of tests/data/readings.tsv with the readings sung over it.
struct ReadingCase {
    std::string line;
    std::vector<std::pair<std::string, std::string>> readings; // characters, reading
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
inline std::vector<std::pair<std::string, std::string>>
suggestedOver(platform::ReadingSource& source, const std::string& line) {
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& reading : platform::suggestReadings(source, line, core::Encoding::Utf8)) {
        result.emplace_back(line.substr(reading.begin, reading.end - reading.begin),
                            reading.reading);
    }
    return result;
}

// How many lines have every suggested reading exact (no reading missing, none too many).
struct ReadingScore {
    int lines = 0;
    int exact = 0;
    int dictionaryLines = 0;
    int dictionaryExact = 0;
    std::vector<std::string> misses; // "line: got ..."
};

inline ReadingScore scoreReadings(platform::ReadingSource& source,
                                  const std::vector<ReadingCase>& cases) {
    ReadingScore score;
    for (const ReadingCase& c : cases) {
        const auto got = suggestedOver(source, c.line);
        const bool exact = got == c.readings;
        ++score.lines;
        score.exact += exact ? 1 : 0;
        if (c.dictionary) {
            ++score.dictionaryLines;
            score.dictionaryExact += exact ? 1 : 0;
        }
        if (!exact) {
            std::string miss = c.line + ":";
            for (const auto& [characters, reading] : got) {
                miss += " " + characters + "=" + reading;
            }
            score.misses.push_back(miss);
        }
    }
    return score;
}

} // namespace permina::test
