/*
 * Works out where the next karaoke tap of a row goes, where a sung run ends, and what edit writes
 * a tap on a mora inside a reading. A mora tap goes in two steps: moraTapBase gathers what the
 * occurrences of the parent read now, then moraTap adds the one tag and has the parent's ruby
 * lines written anew. The base does not depend on the tap's time, so it can serve again while the
 * sheet is unchanged.
 */
#include "MoraTiming.h"

#include "Morae.h"
#include "RubyKeep.h"
#include "Sheet.h"
#include "TagEdit.h"

#include <algorithm>
#include <vector>

namespace permina::core {

namespace {

// The reading whose text the unit stands on.
std::optional<std::size_t> readingOver(std::span<const Reading> readings, const SungUnit& unit) {
    for (std::size_t i = 0; i < readings.size(); ++i) {
        // Where the unit begins decides: one that starts before the range and runs into it is not
        // under the reading. The first match wins.
        if (readings[i].over.begin <= unit.begin && unit.begin < readings[i].over.end) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<NextTap> nextTap(const RowUnits& units, std::span<const Reading> readings,
                               Encoding encoding) {
    for (std::size_t unit = 0; unit < units.units.size(); ++unit) {
        const auto reading = readingOver(readings, units.units[unit]);
        if (!reading) {
            if (!units.started[unit]) {
                return NextTap{unit, std::nullopt, 0};
            }
            continue;
        }
        // Compared by index, so two neighbouring units under separate readings each begin a run.
        const bool first = unit == 0 || readingOver(readings, units.units[unit - 1]) != reading;
        if (!first) {
            continue; // sung in the reading's morae
        }
        if (!units.started[unit]) {
            return NextTap{unit, std::nullopt, 0};
        }
        const Reading& over = readings[*reading];
        const std::vector<Mora> moras = morae(over.text, encoding);
        // Mora 0 is skipped, as the unit's own tag times it. With "かな" in UTF-8 over a started
        // unit, the morae begin at bytes 0 and 3; with no start at 3, the tap goes there.
        for (std::size_t mora = 1; mora < moras.size(); ++mora) {
            const bool tagged = std::any_of(
                over.starts.begin(), over.starts.end(),
                [&](const Reading::Start& start) { return start.at == moras[mora].begin; });
            if (!tagged) {
                return NextTap{unit, reading, moras[mora].begin};
            }
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> runEnd(const RowUnits& units, std::span<const Reading> readings) {
    const auto last = units.lastStarted();
    if (!last) {
        return std::nullopt;
    }
    const SungUnit& unit = units.units[*last];
    const auto reading = readingOver(readings, unit);
    if (!reading) {
        return unit.end;
    }
    // After the last unit the reading stands over: a parent may end inside a unit (a word).
    std::size_t end = unit.end;
    // With units [0, 3) and [3, 9) and a reading over [0, 6), the first unit started gives 9: the
    // second begins before 6, so its whole length is taken in.
    for (std::size_t next = *last + 1;
         next < units.units.size() && units.units[next].begin < readings[*reading].over.end;
         ++next) {
        end = units.units[next].end;
    }
    return end;
}

std::optional<MoraTapBase> moraTapBase(const Sheet& sheet, Encoding encoding, const SheetRuby& ruby,
                                       std::size_t row, const Reading& reading) {
    const auto line = std::find(ruby.rows.begin(), ruby.rows.end(), reading.line);
    if (line == ruby.rows.end()) {
        return std::nullopt;
    }
    MoraTapBase base;
    base.parent = ruby.lines[static_cast<std::size_t>(line - ruby.rows.begin())].parent;
    base.wants = readingsNow(sheet, encoding, ruby, base.parent);
    const std::string_view text = sheet.row(row);
    const RubyText rowText(text, row, rowTiming(text, row, encoding), encoding);
    // An occurrence counts bytes of the text without tags, the reading bytes of the row, so
    // rowByte converts before the two are compared.
    const auto want =
        std::find_if(base.wants.begin(), base.wants.end(), [&](const WantedReading& w) {
            return w.occurrence.row == row &&
                   rowText.rowByte(w.occurrence.begin, false) == reading.over.begin;
        });
    // moraTap reads the start without a check, so an untimed occurrence must stop here.
    if (want == base.wants.end() || !want->occurrence.start) {
        return std::nullopt;
    }
    base.own = static_cast<std::size_t>(want - base.wants.begin());
    return base;
}

std::optional<Edit> moraTap(const Sheet& sheet, const SheetRuby& ruby, MoraTapBase& base,
                            std::size_t row, std::size_t at, std::string_view tag) {
    const auto time = leadingTag(tag, 1);
    if (!time) {
        return std::nullopt;
    }
    // The tapped occurrence with the tag, the others as they read: every occurrence of a parent
    // that may stand in each row is not copied for it.
    std::vector<RubyTag> tags = base.wants[base.own].tags;
    // Ruby tags count from the occurrence's start: a tap at 12600 on one starting at 12340 gives
    // 260, and a tap before the start gives 0.
    const std::int32_t after =
        std::max(0, time->milliseconds - *base.wants[base.own].occurrence.start);
    tags.push_back({at, {after, time->form}});
    std::sort(tags.begin(), tags.end(),
              [](const RubyTag& a, const RubyTag& b) { return a.at < b.at; });
    // Lent to the base for the one call and swapped back before the result is looked at, so `base`
    // is restored when no lines come back too.
    std::swap(base.wants[base.own].tags, tags);
    const auto lines = rubyLinesFor(base.parent, base.wants);
    std::swap(base.wants[base.own].tags, tags);
    if (!lines) {
        return std::nullopt;
    }
    Edit edit;
    edit.changes.emplace_back(row, 0, std::string_view{}, std::string_view{});
    writeRubyOf(sheet, ruby, base.parent, *lines, edit.changes);
    return edit;
}

std::optional<Edit> moraTap(const Sheet& sheet, Encoding encoding, const SheetRuby& ruby,
                            std::size_t row, const Reading& reading, std::size_t at,
                            std::string_view tag) {
    if (!leadingTag(tag, 1)) {
        return std::nullopt;
    }
    auto base = moraTapBase(sheet, encoding, ruby, row, reading);
    return base ? moraTap(sheet, ruby, *base, row, at, tag) : std::nullopt;
}

} // namespace permina::core
