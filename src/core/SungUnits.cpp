#include "SungUnits.h"

#include "EmptyTag.h"
#include "Kana.h"
#include "TagEdit.h"

#include <algorithm>

namespace permina::core {

namespace {

// What a character is to the units.
enum class Kind {
    own,    // a unit of its own
    joins,  // a small kana: part of the unit before it
    word,   // Latin letter, digit or apostrophe: runs of them are one unit
    between // space, tab, punctuation: no unit
};

Kind kindOf(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'') {
        return Kind::word;
    }
    if (c < 0x80) {
        return Kind::between; // ASCII punctuation, spaces, tabs
    }
    if (isSmallKana(c)) {
        return Kind::joins;
    }
    switch (c) {
    case 0x3000:
    case 0x3001:
    case 0x3002:
    case 0xFF0C:
    case 0xFF0E:
    case 0x30FB:
    case 0xFF01:
    case 0xFF1F:
    case 0x300C:
    case 0x300D:
    case 0x300E:
    case 0x300F:
    case 0xFF08:
    case 0xFF09:
    case 0x2026:
    case 0x301C:
    case 0xFF5E:
    case 0xFF5C: // ｜, 《 and 》 mark readings written inline: no units until converted
    case 0x300A:
    case 0x300B:
        return Kind::between;
    default:
        return Kind::own;
    }
}

} // namespace

std::vector<SungUnit> sungUnits(std::string_view row, Encoding encoding, std::size_t index) {
    std::size_t at = textStart(row, index);
    if (const auto tag = leadingTag(row, index)) {
        at = tag->offset + tag->length;
    } else if (row.substr(at).starts_with(kEmptyTag)) {
        at += kEmptyTag.size();
    }
    std::vector<SungUnit> units;
    bool inWord = false;  // the last unit is a word that a word character goes on
    bool canJoin = false; // a small kana here joins the last unit
    while (at < row.size()) {
        if (opensTag(row[at])) {
            if (const auto tag = innerTagAt(row.substr(at))) {
                at += tag->length;
                inWord = canJoin = false;
                continue;
            }
        }
        const std::size_t length = characterLength(row, at, encoding);
        const std::string_view character = row.substr(at, length);
        const Kind kind = kindOf(codePoint(character, encoding));
        if (kind == Kind::between) {
            inWord = canJoin = false;
        } else if ((kind == Kind::word && inWord) || (kind == Kind::joins && canJoin)) {
            units.back().end = at + length;
        } else {
            units.push_back({at, at + length});
            inWord = kind == Kind::word;
            canJoin = kind != Kind::word;
        }
        at += length;
    }
    return units;
}

bool tagBetweenUnits(std::span<const SungUnit> units, std::span<const LeadingTag> tags) {
    return !units.empty() && std::any_of(tags.begin(), tags.end(), [&](const LeadingTag& tag) {
        return tag.offset > units.front().begin && tag.offset < units.back().end;
    });
}

bool timedAsLine(std::string_view row, std::size_t index, Encoding encoding) {
    return !tagBetweenUnits(sungUnits(row, encoding, index), rowTags(row, index, encoding));
}

std::vector<SungUnit> taggedUnits(std::string_view row, std::span<const LeadingTag> tags,
                                  Encoding encoding, std::size_t index) {
    std::vector<SungUnit> split = sungUnits(row, encoding, index);
    if (!tagBetweenUnits(split, tags)) {
        return split;
    }
    const std::size_t lastTag = tags.back().offset;
    std::vector<SungUnit> units;
    units.reserve(split.size());
    // Units and tags stand in the row's order: the tag a unit is sung after is found on one walk.
    std::size_t tag = 0;
    std::size_t lastPiece = 0;
    for (const SungUnit& unit : split) {
        while (tag + 1 < tags.size() && tags[tag + 1].offset < unit.begin) {
            ++tag;
        }
        if (!units.empty() && unit.begin < lastTag && tag == lastPiece) {
            units.back().end = unit.end; // no tag between them: one unit
        } else {
            units.push_back(unit);
        }
        lastPiece = tag;
    }
    return units;
}

} // namespace permina::core
