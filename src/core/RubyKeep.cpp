#include "RubyKeep.h"

#include "EmptyTag.h"
#include "Sheet.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

namespace permina::core {

namespace {

// Every row of the sheet as the ruby lines read it.
struct SheetText {
    std::vector<RubyText> texts;
    std::vector<LyricRowText> rows;
};

SheetText sheetText(const Sheet& sheet, Encoding encoding) {
    SheetText text;
    text.texts.reserve(sheet.count());
    for (std::size_t index = 0; index < sheet.count(); ++index) {
        const std::string_view row = sheet.row(index);
        text.texts.emplace_back(row, index, rowTiming(row, index, encoding), encoding);
    }
    text.rows.reserve(text.texts.size());
    for (const RubyText& row : text.texts) {
        text.rows.push_back(row.lyricRowText());
    }
    return text;
}

// What a placement gives, apart from its times: where, by which line, and whether its reading's
// tags are gone.
using Given = std::tuple<std::size_t, std::size_t, std::size_t, std::size_t, bool>;

Given given(const RubyPlacement& placed, bool tagsGone) {
    return {placed.occurrence.row, placed.occurrence.begin, placed.occurrence.end, placed.line,
            tagsGone};
}

} // namespace

RubyHeld::RubyHeld(const Sheet& sheet, Encoding encoding)
    : encoding_(encoding), ruby_(sheetRuby(sheet, encoding)) {
    if (!ruby_.empty()) {
        const SheetText text = sheetText(sheet, encoding);
        before_ = placeRuby(ruby_.lines, text.rows, encoding);
    }
}

std::vector<RowChange> RubyHeld::changesAfter(const Sheet& sheet,
                                              std::optional<std::size_t> untimed) const {
    std::vector<RowChange> changes;
    if (ruby_.empty()) {
        return changes;
    }
    const SheetText text = sheetText(sheet, encoding_);
    const std::vector<RubyPlacement> after = placeRuby(ruby_.lines, text.rows, encoding_);
    std::set<Given> wanted;
    for (const RubyPlacement& placed : before_) {
        wanted.insert(given(placed, placed.occurrence.row == untimed &&
                                        !ruby_.lines[placed.line].tags.empty()));
    }
    std::set<Given> got;
    for (const RubyPlacement& placed : after) {
        got.insert(given(placed, false));
    }
    if (wanted == got) {
        return changes;
    }
    // The parents whose readings moved.
    std::set<std::string> parents;
    std::vector<Given> moved;
    std::set_symmetric_difference(wanted.begin(), wanted.end(), got.begin(), got.end(),
                                  std::back_inserter(moved));
    for (const Given& one : moved) {
        parents.insert(ruby_.lines[std::get<3>(one)].parent);
    }

    std::vector<std::string_view> rubyRows;
    for (const std::size_t row : ruby_.rows) {
        rubyRows.push_back(sheet.row(row).substr(textStart(sheet.row(row), row)));
    }
    std::uint32_t nextNumber = nextRubyNumber(rubyRows);
    std::size_t added = 0;
    for (const std::string& parent : parents) {
        std::vector<WantedReading> wants;
        for (const RubyOccurrence& occurrence : occurrencesOf(parent, text.rows, encoding_)) {
            WantedReading want{occurrence, {}, {}};
            const auto found = std::find_if(wanted.begin(), wanted.end(), [&](const Given& one) {
                return std::get<0>(one) == occurrence.row && std::get<1>(one) == occurrence.begin &&
                       ruby_.lines[std::get<3>(one)].parent == parent;
            });
            if (found != wanted.end()) {
                const RubyLine& line = ruby_.lines[std::get<3>(*found)];
                want.reading = line.reading;
                if (!std::get<4>(*found)) {
                    want.tags = line.tags;
                }
            }
            wants.push_back(std::move(want));
        }
        const auto lines = rubyLinesFor(parent, wants);
        if (!lines) {
            continue;
        }
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < ruby_.lines.size(); ++i) {
            if (ruby_.lines[i].parent == parent) {
                rows.push_back(ruby_.rows[i]);
            }
        }
        const RubyLine none{parent, parent, {}, std::nullopt, std::nullopt};
        for (std::size_t i = 0; i < std::max(rows.size(), lines->size()); ++i) {
            const RubyLine& line = i < lines->size() ? (*lines)[i] : none;
            if (i < rows.size()) {
                const std::string_view old = sheet.row(rows[i]);
                const std::size_t start = textStart(old, rows[i]);
                const std::string written =
                    writeRubyLine(line, rubyNumber(old, rows[i]).value_or(nextNumber));
                if (written != old.substr(start)) {
                    changes.emplace_back(rows[i], start, old.substr(start), written);
                }
            } else {
                changes.push_back(RowChange::addedRow(sheet.count() + added++,
                                                      writeRubyLine(line, nextNumber++)));
            }
        }
    }
    return changes;
}

} // namespace permina::core
