/*
 * Turns menu entries and double clicks into changes of the document's ruby. A command picks a row
 * and byte ranges of its text without tags, functions such as writeReadings() build an edit or a
 * refusal, and the edit is applied to the document in one step. Suggestions live beside the sheet
 * in two maps keyed by row: made_ holds the source's raw result with the text it was made for, and
 * suggestions_ is what refreshAll() derives from it. refreshAll() runs after each edit signal, so
 * the derived map and the list follow the sheet. The source is opened when it is first needed.
 */
#include "RubyEdits.h"

#include "ListMenu.h"
#include "Messages.h"
#include "RubyDialog.h"
#include "RubyMessages.h"
#include "core/EmptyTag.h"
#include "core/Kana.h"
#include "platform/Application.h"
#include "platform/DocumentSignals.h"
#include "platform/Failure.h"
#include "platform/ListBox.h"
#include "platform/RowText.h"

#include <QAction>
#include <QByteArray>
#include <QKeySequence>
#include <QMenu>
#include <QStringEncoder>

#include <algorithm>
#include <utility>

namespace permina::app {

namespace {

using permina::core::Encoding;
using permina::core::TextRange;

// Looks at the first byte after the point where textStart() says the text begins, so whatever
// precedes the text does not hide the '@'. askReading() refuses such rows and suggest() passes
// over them.
bool isMetadata(std::string_view row, std::size_t index) {
    return row.substr(core::textStart(row, index)).starts_with('@');
}

// The characters the dialog starts on: a suggestion's, else the first run of kanji, else the
// whole text.
TextRange firstToRead(std::string_view text, Encoding encoding,
                      const std::vector<core::SuggestedReading>* suggested) {
    if (suggested != nullptr && !suggested->empty()) {
        return {suggested->front().begin, suggested->front().end};
    }
    // Set while inside a run of kanji; the first other character after it ends the search. In
    // UTF-8, "あ漢字い" sets it to 3 and returns {3, 9}.
    std::optional<std::size_t> begin;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = core::characterLength(text, at, encoding);
        const bool kanji = core::isKanji(text.substr(at, length), encoding);
        if (kanji && !begin) {
            begin = at;
        } else if (!kanji && begin) {
            return {*begin, at};
        }
        at += length;
    }
    // Reached when no run was closed inside the loop: either the kanji go on to the end of the
    // text, or there are none.
    return begin ? TextRange{*begin, text.size()} : TextRange{0, text.size()};
}

// Has no default case, so a compiler can warn when a new refusal is not handled. Both
// nothingChanged and none fall out of the switch to the text at the end.
QString refusalText(RubyRefusal refusal) {
    switch (refusal) {
    case RubyRefusal::notAPlace:
        return texts::kRubyNotAPlace;
    case RubyRefusal::cannotWrite:
        return texts::kRubyCannotWrite;
    case RubyRefusal::nothingToTake:
        return texts::kRubyNothingToTake;
    case RubyRefusal::nothingChanged:
    case RubyRefusal::none:
        break;
    }
    return texts::kRubyNothingChanged;
}

} // namespace

// dictionary_ reads settingsUsable from the member window_, not from the parameter, which has been
// moved from by then. This needs window_ to be declared before dictionary_ in the class.
RubyEdits::RubyEdits(Window window, ListMenu& menu)
    : window_(std::move(window)), dictionary_(window_.settingsUsable) {
    menu.addSeparator();
    menu.add(texts::kRubyCaption, {QKeySequence(Qt::CTRL | Qt::Key_R)}, this,
             [this] { askReading(); });
    menu.add(texts::kRubyRemoveCaption, {}, this, [this] { removeRowReadings(); });
    suggest_ = menu.add(texts::kRubySuggestCaption, {QKeySequence(Qt::ALT | Qt::Key_R)}, this,
                        [this] { suggest(false); });
    suggestRow_ = menu.add(texts::kRubySuggestRowCaption, {}, this, [this] { suggest(true); });
    menu.add(texts::kRubyAcceptRowCaption, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)}, this,
             [this] { acceptRowSuggestions(); });
    menu.add(texts::kRubyClearSuggestionsCaption, {}, this, [this] { clearSuggestions(); });
    menu.add(texts::kRubyConvertCaption, {}, this, [this] { convertInline(false); });
    menu.add(texts::kRubyConvertRowCaption, {}, this, [this] { convertInline(true); });
    menu.add(texts::kRubyDictionaryCaption, {}, this, [this] { editDictionary(); });
    // Whether the dictionary of the language is there is learnt when the menu first shows.
    connect(menu.menu(), &QMenu::aboutToShow, this, [this] { canSuggest(); });
    // With a song bound the double click is left alone here, since it then means seeking. When
    // songBound is not set, the dialog opens.
    connect(window_.list, &platform::ListBox::characterDoubleClicked, this,
            [this](std::size_t row, std::size_t byte) {
                if (!window_.songBound || !window_.songBound()) {
                    platform::guarded([&] { askReadingAt(row, byte); });
                }
            });
    // The maps are keyed by row number, which says nothing about the rows of a replaced document,
    // so both are emptied together with what the list shows.
    connect(window_.documentSignals, &platform::DocumentSignals::replaced, this, [this] {
        made_.clear();
        suggestions_.clear();
        window_.list->clearSuggestions();
    });
    // Neither argument matters: refreshAll() compares each remembered row with the sheet as it is
    // now, so an edit and one taken back are handled alike.
    connect(window_.documentSignals, &platform::DocumentSignals::edited, this,
            [this](const core::Edit& /*edit*/, bool /*takenBack*/) { refreshAll(); });
}

RubyEdits::~RubyEdits() = default;

// Reports to the status line itself when there is no usable row, so callers just return. The check
// against count() also turns away a selection beyond the last row of the document.
std::optional<std::size_t> RubyEdits::selectedRow() {
    const auto row = window_.list->selected();
    if (!row || *row >= window_.document->count()) {
        window_.status(texts::kNoRowSelected);
        return std::nullopt;
    }
    return row;
}

QString RubyEdits::decode(std::string_view bytes) const {
    return platform::RowDecoder().text(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                       window_.document->encoding());
}

std::optional<std::string> RubyEdits::encode(const QString& text) const {
    if (window_.document->encoding() == Encoding::Utf8) {
        const QByteArray bytes = text.toUtf8();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    // Any encoding other than UTF-8 is written as windows-31j. A character that it cannot hold
    // gives nullopt rather than a replacement character, and the caller decides what to do:
    // answer() reports it, userReadings() leaves the entry out.
    QStringEncoder encoder("windows-31j");
    const QByteArray bytes = encoder(text);
    if (encoder.hasError()) {
        return std::nullopt;
    }
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Keeps the dictionary's order. An entry that cannot be written in this document's encoding is
// left out here but stays in the dictionary, so it is offered again for a sheet that can hold it.
UserReadings RubyEdits::userReadings() const {
    UserReadings readings;
    for (const auto& [parent, reading] : dictionary_.entries()) {
        auto bytes = encode(parent);
        auto readingBytes = encode(reading);
        if (bytes && readingBytes && !bytes->empty()) {
            readings.emplace_back(std::move(*bytes), std::move(*readingBytes));
        }
    }
    return readings;
}

bool RubyEdits::canSuggest() {
    // A failed opening is kept too, with its reason in why, so the source is tried once and not at
    // each showing of the menu.
    if (!source_) {
        source_ = window_.openReadings ? window_.openReadings() : platform::openMecabReadings();
        updateSuggestAction();
    }
    return source_->source != nullptr;
}

// source_ must hold a value by now, because why is read whenever the source is not usable.
// canSuggest() assigns it just before the call.
void RubyEdits::updateSuggestAction() {
    const bool usable = source_ && source_->source != nullptr;
    for (QAction* action : {suggest_, suggestRow_}) {
        action->setEnabled(usable);
        action->setToolTip(usable ? QString() : source_->why);
    }
    suggest_->setText(usable ? texts::kRubySuggestCaption : texts::rubySuggestOff(source_->why));
}

void RubyEdits::askReading(std::optional<TextRange> range) {
    const auto row = selectedRow();
    if (!row) {
        return;
    }
    const std::string_view bytes = window_.document->row(*row);
    const std::string text = rubyTextOf(bytes, *row, window_.document->encoding());
    if (isMetadata(bytes, *row) || text.empty()) {
        window_.status(texts::kRubyNoText);
        return;
    }
    // suggestions_ has an entry only for rows with something to suggest; for others firstToRead()
    // gets null and looks for kanji itself. A range passed by the caller takes precedence over
    // both.
    const auto made = suggestions_.find(*row);
    const TextRange start = range.value_or(firstToRead(
        text, window_.document->encoding(), made == suggestions_.end() ? nullptr : &made->second));
    answer(*row, text, start);
}

// Works back from a byte of the row, tags included, to a character of the text without tags, then
// widens that character to a range worth reading and opens the dialog on it.
void RubyEdits::askReadingAt(std::size_t row, std::size_t rowByte) {
    if (row >= window_.document->count()) {
        return;
    }
    const std::string_view bytes = window_.document->row(row);
    const Encoding encoding = window_.document->encoding();
    const core::RubyText rubyText(bytes, row, core::rowTiming(bytes, row, encoding), encoding);
    const std::string_view text = rubyText.lyricRowText().text;
    // The character of the text at that byte of the row.
    std::optional<std::size_t> at;
    for (std::size_t byte = 0; byte < text.size();) {
        const std::size_t length = core::characterLength(text, byte, encoding);
        // Begin and end are mapped with different flags, false for a begin and true for an end, as
        // refreshAll() does when it places suggestions. The interval is half-open, so a byte on
        // the border belongs to one character.
        if (rubyText.rowByte(byte, false) <= rowByte &&
            rowByte < rubyText.rowByte(byte + length, true)) {
            at = byte;
            break;
        }
        byte += length;
    }
    // No character covers the byte, so the double click does nothing and the selection stays.
    if (!at) {
        return;
    }
    // A reading or a suggestion there, else the run of kanji, else the one character.
    TextRange range{*at, *at + core::characterLength(text, *at, encoding)};
    if (const auto here = readingAt(window_.document->sheet(), encoding, row, range)) {
        range = here->range;
    } else if (const auto made = suggestions_.find(row); made != suggestions_.end()) {
        for (const auto& suggested : made->second) {
            if (suggested.begin <= *at && *at < suggested.end) {
                range = {suggested.begin, suggested.end};
            }
        }
    }
    if (range.end - range.begin == core::characterLength(text, *at, encoding) &&
        core::isKanji(text.substr(range.begin, range.end - range.begin), encoding)) {
        const auto kanji = [&](std::size_t byte) {
            return core::isKanji(text.substr(byte, core::characterLength(text, byte, encoding)),
                                 encoding);
        };
        // The start is found by walking forward from the beginning of the text, because characters
        // have different byte lengths and cannot simply be stepped over backwards. Each character
        // that is not kanji moves begin past itself. For "あ漢字い" in UTF-8 with 字 at byte 6, begin
        // becomes 3 and end stays 9, giving {3, 9}.
        std::size_t begin = 0;
        for (std::size_t byte = 0; byte < range.begin;) {
            const std::size_t length = core::characterLength(text, byte, encoding);
            if (!kanji(byte)) {
                begin = byte + length;
            }
            byte += length;
        }
        std::size_t end = range.end;
        while (end < text.size() && kanji(end)) {
            end += core::characterLength(text, end, encoding);
        }
        range = {begin, end};
    }
    // askReading() takes its row from the list's selection, so the row has to be selected first.
    window_.list->select(row);
    askReading(range);
}

// Tries four sources in turn and returns the first match: the user's readings, the suggestions
// standing in the row, the source's reading of the whole row, and its reading of these characters
// alone. Ranges must match exactly; a suggestion that only overlaps the selection is not offered.
// Empty means that there is nothing to offer.
std::string RubyEdits::offered(std::size_t row, const std::string& text, TextRange range) {
    const std::string parent = text.substr(range.begin, range.end - range.begin);
    for (const auto& [characters, reading] : userReadings()) {
        if (characters == parent) {
            return reading;
        }
    }
    if (const auto made = suggestions_.find(row); made != suggestions_.end()) {
        for (const auto& suggested : made->second) {
            if (suggested.begin == range.begin && suggested.end == range.end) {
                return suggested.reading;
            }
        }
    }
    if (!source_ || source_->source == nullptr) {
        return {};
    }
    // The dictionary's reading of the row there, else of those characters alone when it reads
    // them as one.
    const Encoding encoding = window_.document->encoding();
    for (const auto& suggested : platform::suggestReadings(*source_->source, text, encoding)) {
        if (suggested.begin == range.begin && suggested.end == range.end) {
            return suggested.reading;
        }
    }
    const auto alone = platform::suggestReadings(*source_->source, parent, encoding);
    // One reading has to span all the characters. If the source splits them into two parts,
    // nothing is offered, since neither part reads the whole selection.
    if (alone.size() == 1 && alone.front().begin == 0 && alone.front().end == parent.size()) {
        return alone.front().reading;
    }
    return {};
}

void RubyEdits::answer(std::size_t row, const std::string& text, TextRange start) {
    // Opens the source if that has not been tried, so that offered() can consult it. The result is
    // ignored because the dialog is useful without suggestions too.
    canSuggest();
    const core::Sheet& sheet = window_.document->sheet();
    const Encoding encoding = window_.document->encoding();
    RubyDialog::Request request;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = core::characterLength(text, at, encoding);
        const QString character = decode(std::string_view(text).substr(at, length));
        // The dialog counts in QString positions and the sheet in bytes, so each UTF-16 unit
        // records the byte where its character begins. In UTF-8, "漢a" gives 0 and 3, and the end
        // pushed after the loop adds 4. A character made of two units enters the same byte twice.
        request.bytes.insert(request.bytes.end(), static_cast<std::size_t>(character.size()), at);
        request.text += character;
        at += length;
    }
    request.bytes.push_back(text.size());
    request.selected = start;
    request.offer = [this, row, text, encoding](TextRange range) {
        RubyDialog::Offer offer;
        const auto here = readingAt(window_.document->sheet(), encoding, row, range);
        // The current reading is shown only if it covers exactly the selected range, not when it
        // merely touches it.
        if (here && here->range == range) {
            offer.now = decode(here->reading);
        }
        offer.offered = decode(offered(row, text, range));
        return offer;
    };
    const auto said = RubyDialog::ask(window_.widget, request);
    if (!said) {
        window_.status(texts::kCancelled);
        return;
    }
    // Handled before encoding, since taking a reading away needs no reading text.
    if (said->remove) {
        apply(removeReading(sheet, encoding, row, said->range, said->scope), row,
              texts::kRubyRemoved);
        return;
    }
    const auto reading = encode(said->reading);
    if (!reading) {
        window_.status(texts::kRubyNotInEncoding);
        return;
    }
    // Asked again for the range in the answer, because the user may have moved the selection away
    // from start. It has to happen before remember(), which would make the new reading the one
    // offered.
    const std::string before = offered(row, text, said->range);
    const RubyWish wish{row, said->range, *reading};
    const RubyEdit edit = writeReadings(sheet, encoding, std::span(&wish, 1), said->scope);
    // Nothing is remembered when the edit was refused or the user took the offer as it stood. The
    // entry is made before apply(), so a refresh set off by the edit already finds it.
    if (edit.edit && *reading != before) {
        // A correction of what was offered: offered first from now on.
        dictionary_.remember(decode(std::string_view(text).substr(
                                 said->range.begin, said->range.end - said->range.begin)),
                             said->reading);
    }
    apply(edit, row, texts::kRubyWritten);
}

// A refusal changes neither the document nor the selection and only shows its reason. The edit
// comes from the sheet as it stands, so callers must not change the document between building it
// and calling this.
void RubyEdits::apply(const RubyEdit& edit, std::size_t row, const QString& done) {
    if (!edit.edit) {
        window_.status(refusalText(edit.refusal));
        return;
    }
    platform::changingRows(
        [&]() -> const core::Edit& { return window_.document->apply(*edit.edit); });
    window_.list->select(row);
    window_.status(done);
}

void RubyEdits::removeRowReadings() {
    const auto row = selectedRow();
    if (!row) {
        return;
    }
    const core::Sheet& sheet = window_.document->sheet();
    const Encoding encoding = window_.document->encoding();
    const std::size_t selected[] = {*row};
    const auto read = readRanges(sheet, encoding, selected);
    const auto here = read.find(*row);
    if (here == read.end()) {
        window_.status(texts::kRubyNothingToTake);
        return;
    }
    // An empty reading in a wish asks for the reading over that range to go. All ranges are passed
    // in one call, so the whole row becomes a single edit.
    std::vector<RubyWish> wishes;
    for (const TextRange& range : here->second) {
        wishes.push_back({*row, range, {}});
    }
    apply(writeReadings(sheet, encoding, wishes, RubyScope::thisPlace), *row, texts::kRubyRemoved);
}

// Stores the source's raw result for each row and leaves the filtering to refreshAll(). Rows
// outside the chosen span keep the suggestions they already had; a row asked again has its result
// replaced.
void RubyEdits::suggest(bool selectedRowOnly) {
    if (!canSuggest()) {
        window_.status(texts::rubySuggestOff(source_->why));
        return;
    }
    std::size_t first = 0;
    std::size_t end = window_.document->count();
    if (selectedRowOnly) {
        const auto row = selectedRow();
        if (!row) {
            return;
        }
        first = *row;
        end = *row + 1;
    }
    const Encoding encoding = window_.document->encoding();
    for (std::size_t row = first; row < end; ++row) {
        const std::string_view bytes = window_.document->row(row);
        if (isMetadata(bytes, row)) {
            continue;
        }
        std::string text = rubyTextOf(bytes, row, encoding);
        auto fromSource = platform::suggestReadings(*source_->source, text, encoding);
        made_[row] = {std::move(text), std::move(fromSource)};
    }
    refreshAll();
    // Counted after refreshAll(), which may have dropped suggestions over characters that are
    // already read, and only within the rows asked for. With three suggestions in row 2 and one in
    // row 5, a run over the whole sheet reports four in two rows, while a run over row 2 reports
    // three in one.
    std::size_t readings = 0;
    for (const auto& [row, suggested] : suggestions_) {
        readings += row >= first && row < end ? suggested.size() : 0;
    }
    const auto rows = static_cast<std::size_t>(
        std::count_if(suggestions_.begin(), suggestions_.end(), [&](const auto& entry) {
            return entry.first >= first && entry.first < end;
        }));
    window_.status(readings == 0 ? texts::kRubyNoSuggestions
                                 : texts::rubySuggested(readings, rows));
}

// Rebuilds suggestions_ and the list's marks from made_, the sheet and the user's dictionary. Each
// key of suggestions_ is also in made_, so an empty made_ leaves nothing to do.
void RubyEdits::refreshAll() {
    if (made_.empty()) {
        return;
    }
    const core::Sheet& sheet = window_.document->sheet();
    const Encoding encoding = window_.document->encoding();
    std::vector<std::size_t> rows;
    rows.reserve(made_.size());
    for (const auto& [row, made] : made_) {
        // The sheet may have become shorter since the suggestions were made. Rows past its end are
        // not looked up here and are dropped in the loop below.
        if (row < sheet.count()) {
            rows.push_back(row);
        }
    }
    const auto read = readRanges(sheet, encoding, rows);
    const UserReadings user = userReadings();
    for (auto made = made_.begin(); made != made_.end();) {
        const std::size_t row = made->first;
        // Suggestions are for the text they were made for: a row edited otherwise loses them.
        if (row >= sheet.count() ||
            rubyTextOf(sheet.row(row), row, encoding) != made->second.text) {
            // erase() returns the next entry, which keeps the iterator valid; the increment at the
            // bottom of the loop is skipped for this row.
            made = made_.erase(made);
            suggestions_.erase(row);
            if (row < sheet.count()) {
                window_.list->setSuggestions(row, {});
            }
            continue;
        }
        const auto here = read.find(row);
        auto suggested = suggestionsFor(made->second.text, encoding, user, made->second.fromSource,
                                        here == read.end() ? std::span<const TextRange>()
                                                           : std::span(here->second));
        // The list counts in the row's bytes, tags and all.
        const std::string_view bytes = sheet.row(row);
        const core::RubyText rubyText(bytes, row, core::rowTiming(bytes, row, encoding), encoding);
        std::vector<core::SuggestedReading> shown;
        shown.reserve(suggested.size());
        for (const auto& reading : suggested) {
            shown.push_back({rubyText.rowByte(reading.begin, false),
                             rubyText.rowByte(reading.end, true), reading.reading});
        }
        window_.list->setSuggestions(row, std::move(shown));
        // The list has been given the empty result too, which removes old marks. The row stays in
        // made_, so its suggestions can come back once a reading over them is taken away.
        if (suggested.empty()) {
            suggestions_.erase(row);
        } else {
            suggestions_[row] = std::move(suggested);
        }
        ++made;
    }
}

void RubyEdits::acceptRowSuggestions() {
    const auto row = selectedRow();
    if (!row) {
        return;
    }
    const auto made = suggestions_.find(*row);
    if (made == suggestions_.end()) {
        window_.status(texts::kRubyNoSuggestionsInRow);
        return;
    }
    // The suggestions are copied into wishes before anything is applied, because the edit may set
    // off refreshAll(), which changes suggestions_ and would invalidate the iterator.
    std::vector<RubyWish> wishes;
    for (const auto& suggested : made->second) {
        wishes.push_back({*row, {suggested.begin, suggested.end}, suggested.reading});
    }
    apply(writeReadings(window_.document->sheet(), window_.document->encoding(), wishes,
                        RubyScope::placesUnread),
          *row, texts::kRubyRowAccepted);
}

// made_ has to be emptied as well, or the next edit would bring the suggestions back through
// refreshAll().
void RubyEdits::clearSuggestions() {
    made_.clear();
    suggestions_.clear();
    window_.list->clearSuggestions();
    window_.status(texts::kRubySuggestionsCleared);
}

void RubyEdits::convertInline(bool selectedRowOnly) {
    // Stays empty for the whole sheet; convertInlineReadings() then gets no row to limit itself
    // to.
    std::optional<std::size_t> row;
    if (selectedRowOnly) {
        row = selectedRow();
        if (!row) {
            return;
        }
    }
    const InlineConversion conversion =
        convertInlineReadings(window_.document->sheet(), window_.document->encoding(), row);
    // Without an edit there are two cases: notations were found but all kept, which is reported
    // with their number, or there was nothing to convert.
    if (!conversion.edit) {
        window_.status(conversion.kept > 0 ? texts::rubyConverted(0, conversion.kept)
                                           : texts::kRubyNothingToConvert);
        return;
    }
    const core::Edit& made = platform::changingRows(
        [&]() -> const core::Edit& { return window_.document->apply(*conversion.edit); });
    // After converting the whole sheet there is no row of the user's to return to, so the first
    // row of the applied edit is selected.
    window_.list->select(row.value_or(made.firstRow()));
    window_.status(texts::rubyConverted(conversion.converted, conversion.kept));
}

void RubyEdits::editDictionary() {
    if (dictionary_.edit(window_.widget)) {
        // A change of the dictionary is no edit of the sheet and sends no edit signal, so the
        // suggestions have to be refreshed here for the new readings to show.
        refreshAll();
        window_.status(texts::kRubyDictionarySaved);
    }
}

} // namespace permina::app
