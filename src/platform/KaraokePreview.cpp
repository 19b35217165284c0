#include "KaraokePreview.h"

#include "ReadingPlace.h"
#include "core/Morae.h"
#include "core/TextGuess.h"

#include <QByteArrayView>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <string_view>

namespace permina::platform {

namespace {
// How many rows after the one being sung the next timed row is looked for in.
constexpr std::size_t kLookAhead = 256;
constexpr std::size_t kShownBytes = 4096; // a row of megabytes shows its start, as in the list
constexpr int kMargin = 8;
constexpr int kSungPixels = 32; // at the width the preview is first laid out in
constexpr int kNextPixels = 22;
constexpr int kHintWidth = 480;
// The narrowest the preview keeps its text at its first size; narrower, the text shrinks.
constexpr int kBaseWidth = 400;
constexpr int kLargestSungPixels = 72;
constexpr int kSmallestSungPixels = 16;
// While the unit being sung lies past this share of the line, the line scrolls to keep it there.
constexpr double kSweepAt = 0.6;
// A sweep is drawn again at most this often (60 frames a second).
constexpr std::int32_t kFrameMs = 16;
} // namespace

KaraokePreview::KaraokePreview(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    // As high as its text: the layout it stands in gives it its hint, within its bounds.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QColor KaraokePreview::waitingColour() {
    return {0x40, 0x40, 0x40};
}

QColor KaraokePreview::sungColour() {
    return {0x20, 0x60, 0xE0};
}

void KaraokePreview::setDocument(DocumentSignals& source,
                                 std::function<core::Encoding()> encoding) {
    disconnect(replacedConnection_);
    disconnect(editedConnection_);
    source_ = &source;
    encoding_ = std::move(encoding);
    const auto changed = [this] {
        forgetRows();
        refresh();
    };
    replacedConnection_ = connect(source_, &DocumentSignals::replaced, this, [this, changed] {
        timing_.rowsReplaced();
        changed();
    });
    editedConnection_ = connect(source_, &DocumentSignals::edited, this,
                                [this, changed](const core::Edit& edit, bool /*takenBack*/) {
                                    timing_.rowsEdited(edit);
                                    changed();
                                });
    timing_.rowsReplaced();
    changed();
}

void KaraokePreview::setPosition(std::int32_t milliseconds) {
    if (milliseconds == position_) {
        return;
    }
    position_ = milliseconds;
    refresh();
}

int KaraokePreview::sungPixelSize() const {
    return sungPixels_;
}

QFont KaraokePreview::lineFont(bool sung, int pixels) const {
    QFont shown = font();
    shown.setPixelSize(sung ? pixels : pixels * kNextPixels / kSungPixels);
    shown.setBold(sung);
    return shown;
}

QFont KaraokePreview::lineFont(bool sung) const {
    return lineFont(sung, sungPixels_);
}

QFont KaraokePreview::readingFont() const {
    QFont reading = lineFont(true);
    reading.setPixelSize(std::max(6, sungPixels_ / 2)); // furigana: half the sung line's size
    return reading;
}

int KaraokePreview::bandHeight() const {
    return banded_ ? QFontMetrics(readingFont()).height() : 0;
}

int KaraokePreview::linesHeight(int pixels) const {
    QFont reading = lineFont(true, pixels);
    reading.setPixelSize(std::max(6, pixels / 2));
    const int band = banded_ ? QFontMetrics(reading).height() : 0;
    return band + QFontMetrics(lineFont(true, pixels)).height() +
           QFontMetrics(lineFont(false, pixels)).height() + 3 * kMargin;
}

int KaraokePreview::room(int width) const {
    // Given a least height, the preview keeps its shape as it widens, up to its most height.
    if (minimumHeight() > 0) {
        return std::clamp(minimumHeight() * width / kHintWidth, minimumHeight(), maximumHeight());
    }
    return maximumHeight();
}

QSize KaraokePreview::sizeHint() const {
    if (minimumHeight() == 0) {
        return {kHintWidth, linesHeight(sungPixels_)};
    }
    // A band of readings takes room of its own above the lines.
    return {kHintWidth, std::max(room(width()), banded_ ? linesHeight(sungPixels_) : 0)};
}

void KaraokePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The text follows the width: smaller in a narrow window, so that more of a row shows, and
    // larger in a wide one as far as the room the preview takes at that width lets both lines
    // (and the readings above) show whole.
    int pixels =
        std::clamp(width() * kSungPixels / kBaseWidth, kSmallestSungPixels, kLargestSungPixels);
    while (pixels > kSungPixels && linesHeight(pixels) > room(width())) {
        --pixels;
    }
    const QSize hint = sizeHint();
    if (pixels != sungPixels_) {
        sungPixels_ = pixels;
        update();
    }
    if (sizeHint() != hint || hint.height() != height()) {
        updateGeometry();
    }
}

QRect KaraokePreview::readingsArea() const {
    return {kMargin, kMargin, width() - 2 * kMargin, bandHeight()};
}

QRect KaraokePreview::sungArea() const {
    return {kMargin, kMargin + bandHeight(), width() - 2 * kMargin,
            QFontMetrics(lineFont(true)).height()};
}

double KaraokePreview::sweptMorae(const ShownReading& reading) const {
    const std::vector<std::int32_t>& times = reading.moraTimes;
    const std::size_t count = times.size() - 1;
    for (std::size_t mora = 0; mora < count; ++mora) {
        if (position_ < times[mora]) {
            return static_cast<double>(mora);
        }
        if (position_ < times[mora + 1]) {
            return static_cast<double>(mora) +
                   static_cast<double>(position_ - times[mora]) / (times[mora + 1] - times[mora]);
        }
    }
    return static_cast<double>(count);
}

std::vector<KaraokePreview::ReadingSweep> KaraokePreview::readingSweeps() const {
    std::vector<ReadingSweep> sweeps;
    if (sungRow_ && sung_.row) {
        for (const ShownReading& reading : sungRow_->readings) {
            sweeps.push_back({reading.text, reading.begin, reading.end, sweptMorae(reading)});
        }
    }
    return sweeps;
}

int KaraokePreview::wipedWidth(const QFontMetrics& metrics) const {
    if (!sweep_) {
        return metrics.horizontalAdvance(sung_.text.left(sung_.sung));
    }
    const int begin = metrics.horizontalAdvance(sung_.text.left(sweep_->begin));
    const int end = metrics.horizontalAdvance(sung_.text.left(sweep_->end));
    return begin + static_cast<int>((end - begin) * sweep_->filled);
}

int KaraokePreview::scrolledBy() const {
    const QFontMetrics metrics(lineFont(true));
    const int room = sungArea().width();
    const int whole = metrics.horizontalAdvance(sung_.text);
    if (whole <= room) {
        return 0;
    }
    const int wiped = wipedWidth(metrics);
    return std::clamp(wiped - static_cast<int>(room * kSweepAt), 0, whole - room);
}

std::optional<KaraokePreview::Sweep> KaraokePreview::sweepOf(const core::RowTiming& timing) const {
    if (!sungRow_ || !timing.byUnit()) {
        return std::nullopt;
    }
    const auto& places = sungRow_->tagPlaces; // places[k] is where tag k + 1 stands in the text
    for (std::size_t i = 0; i < timing.pieces.size(); ++i) {
        const core::RowTiming::Piece& piece = timing.pieces[i];
        if (piece.pause() || position_ < piece.start || position_ >= piece.end) {
            continue;
        }
        if (i > places.size()) {
            return std::nullopt; // past the part of a long row that is shown
        }
        const qsizetype begin = i == 0 ? 0 : places[i - 1].second;
        const qsizetype end = i < places.size() ? places[i].second : sungRow_->text.size();
        return Sweep{begin, end,
                     static_cast<double>(position_ - piece.start) / (piece.end - piece.start)};
    }
    return std::nullopt;
}

void KaraokePreview::forgetRows() {
    sungRow_.reset();
    nextAfter_.reset();
}

const core::RowTiming& KaraokePreview::timingOf(std::size_t row) {
    return timing_.row(source_->document().sheet(), row, encoding());
}

KaraokePreview::ShownRow KaraokePreview::shownRow(std::size_t row) {
    const std::string_view bytes = source_->document().row(row);
    const core::Encoding encoding = this->encoding();
    ShownRow shown{row, {}, {}, {}};
    const std::vector<core::LeadingTag>& tags = timingOf(row).tags;
    if (tags.empty()) {
        return shown;
    }
    std::size_t budget = kShownBytes;
    // Adds the text from `begin` to `end`; false once the text is cut.
    const auto add = [&](std::size_t begin, std::size_t end) {
        const std::string_view piece = bytes.substr(begin, end - begin);
        const std::size_t length = core::shownLength(piece, encoding, budget);
        shown.text +=
            decoder_.text(QByteArrayView(piece.data(), static_cast<qsizetype>(length)), encoding);
        budget -= length;
        if (length < piece.size()) {
            shown.text += QChar(0x2026); // the row goes on
            return false;
        }
        return true;
    };
    // Where each run of text between tags begins in the row and in the text shown.
    std::vector<std::pair<std::size_t, qsizetype>> runs;
    std::size_t from = tags.front().offset + tags.front().length;
    bool whole = true;
    for (std::size_t i = 1; i < tags.size() && whole; ++i) {
        runs.emplace_back(from, shown.text.size());
        whole = add(from, tags[i].offset);
        if (whole) {
            shown.tagPlaces.emplace_back(tags[i].offset, shown.text.size());
            from = tags[i].offset + tags[i].length;
        }
    }
    if (whole) {
        runs.emplace_back(from, shown.text.size());
        add(from, bytes.size());
    }
    // The character of the text shown that byte `at` of the row is, or the text's end.
    const auto shownAt = [&](std::size_t at) {
        auto run = std::upper_bound(runs.begin(), runs.end(), at,
                                    [](std::size_t byte, const auto& r) { return byte < r.first; });
        if (run == runs.begin()) {
            return qsizetype{0};
        }
        --run;
        const std::string_view before = bytes.substr(run->first, at - run->first);
        const qsizetype place =
            run->second +
            decoder_
                .text(QByteArrayView(before.data(), static_cast<qsizetype>(before.size())),
                      encoding)
                .size();
        return std::min(place, shown.text.size());
    };
    const core::RowTiming& timing = timingOf(row);
    for (const core::Reading& reading : timing.readings) {
        ShownReading placed;
        placed.text = decoder_.text(
            QByteArrayView(reading.text.data(), static_cast<qsizetype>(reading.text.size())),
            encoding);
        placed.begin = shownAt(reading.over.begin);
        placed.end = shownAt(reading.over.end);
        if (placed.begin >= placed.end) {
            continue; // past the part of a long row that is shown
        }
        // The reading is sung from the start of the piece its characters begin in to the end of
        // the piece they end in; its morae start where its tags say, the first with the piece.
        std::int32_t start = timing.start();
        std::int32_t end = start;
        for (const core::RowTiming::Piece& piece : timing.pieces) {
            if (piece.text.begin <= reading.over.begin && reading.over.begin < piece.text.end) {
                start = piece.start;
            }
            if (piece.text.begin < reading.over.end && reading.over.end <= piece.text.end) {
                end = piece.end;
            }
        }
        const std::vector<core::Mora> morae = core::morae(reading.text, encoding);
        if (morae.empty()) {
            continue;
        }
        std::vector<std::optional<std::int32_t>> known(morae.size() + 1);
        known.front() = start;
        known.back() = std::max(start, end);
        for (std::size_t mora = 0; mora < morae.size(); ++mora) {
            const std::string_view before =
                std::string_view(reading.text).substr(0, morae[mora].begin);
            placed.moraChars.push_back(
                decoder_
                    .text(QByteArrayView(before.data(), static_cast<qsizetype>(before.size())),
                          encoding)
                    .size());
            if (mora == 0) {
                continue;
            }
            for (const core::Reading::Start& tagged : reading.starts) {
                if (tagged.at == morae[mora].begin) {
                    known[mora] = std::clamp(tagged.milliseconds, *known.front(), *known.back());
                }
            }
        }
        placed.moraChars.push_back(placed.text.size());
        // Morae not yet timed share the time between the timed ones around them evenly.
        placed.moraTimes.resize(known.size());
        std::size_t last = 0;
        for (std::size_t mora = 1; mora < known.size(); ++mora) {
            if (!known[mora]) {
                continue;
            }
            const std::int32_t earlier = placed.moraTimes[last] = *known[last];
            const std::int32_t to = std::max(earlier, *known[mora]);
            for (std::size_t between = last + 1; between <= mora; ++between) {
                placed.moraTimes[between] =
                    earlier + static_cast<std::int32_t>(static_cast<std::int64_t>(to - earlier) *
                                                        static_cast<std::int64_t>(between - last) /
                                                        static_cast<std::int64_t>(mora - last));
            }
            known[mora] = to;
            last = mora;
        }
        shown.readings.push_back(std::move(placed));
    }
    return shown;
}

void KaraokePreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_) {
        refresh();
    }
}

void KaraokePreview::refresh() {
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    if (source_ != nullptr) {
        // Read once after each edit that may change the ruby lines, and only while shown.
        const bool banded = !timing_.ruby(source_->document().sheet(), encoding()).empty();
        if (banded != banded_) {
            banded_ = banded;
            updateGeometry();
            update();
        }
    }
    Line sung;
    Line next;
    std::optional<Sweep> sweep;
    if (source_ != nullptr) {
        core::LyricDocument& document = source_->document();
        const std::optional<std::size_t> row = document.passedAt(position_);
        if (!row) {
            sungRow_.reset();
        } else if (!sungRow_ || sungRow_->row != *row) {
            sungRow_ = shownRow(*row);
        }
        if (sungRow_) {
            sung = {sungRow_->row, sungRow_->text, sungRow_->text.size()};
            // A row timed a character at a time is sung up to its first tag still to come; a row
            // timed as a line is sung whole from its tag.
            if (const auto until = timingOf(*row).sungUntil(position_, document.row(*row).size())) {
                for (const auto& [byte, place] : sungRow_->tagPlaces) {
                    if (byte == *until) {
                        sung.sung = place;
                        break;
                    }
                }
            }
            sweep = sweepOf(timingOf(*row));
        }
        // The next tagged row, looked for again only when the row being sung changes.
        next = next_;
        const std::size_t after = row ? *row + 1 : 0;
        if (nextAfter_ != after) {
            nextAfter_ = after;
            next = {};
            // Lyrics put a few blank or untimed rows between timed ones at most: a sheet of a
            // million untimed rows is not searched to its end at every tap.
            const std::size_t end = std::min(document.count(), after + kLookAhead);
            for (std::size_t candidate = after; candidate < end; ++candidate) {
                if (timingOf(candidate).timed()) {
                    const ShownRow shown = shownRow(candidate);
                    next = {candidate, shown.text, 0};
                    break;
                }
            }
        }
    }
    if (sung == sung_ && next == next_) {
        // The sweep alone moved: the sung line alone is drawn again, at most once a frame while
        // the same unit fills.
        const bool sameUnit = sweep && sweep_ && sweep->begin == sweep_->begin;
        const bool frameDue = position_ < sweptAt_ || position_ - sweptAt_ >= kFrameMs;
        if (sweep != sweep_ && (!sameUnit || frameDue)) {
            sweep_ = sweep;
            sweptAt_ = position_;
            update(sungArea().united(readingsArea()));
        }
        return;
    }
    sweptAt_ = position_;
    sung_ = std::move(sung);
    next_ = std::move(next);
    sweep_ = sweep;
    update();
}

void KaraokePreview::drawReadings(QPainter& painter, const QFontMetrics& sungMetrics,
                                  int textLeft) const {
    const QRect band = readingsArea();
    const QFont font = readingFont();
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    for (const ShownReading& reading : sungRow_->readings) {
        const ReadingPlace place =
            placeReading(textLeft + sungMetrics.horizontalAdvance(sung_.text.left(reading.begin)),
                         textLeft + sungMetrics.horizontalAdvance(sung_.text.left(reading.end)),
                         metrics.horizontalAdvance(reading.text));
        // How far it is wiped: the morae sung whole, and the one being sung as far as its time.
        const double morae = sweptMorae(reading);
        const auto whole = static_cast<std::size_t>(morae);
        const auto at = [&](std::size_t mora) {
            return metrics.horizontalAdvance(reading.text.left(reading.moraChars[mora]));
        };
        qreal wiped = at(std::min(whole, reading.moraChars.size() - 1));
        if (whole + 1 < reading.moraChars.size()) {
            wiped += (at(whole + 1) - wiped) * (morae - static_cast<double>(whole));
        }
        const auto draw = [&](const QColor& colour, qreal width) {
            painter.save();
            painter.setClipRect(QRectF(place.left, band.top(), width * place.scale, band.height())
                                    .intersected(band));
            painter.translate(place.left, band.top() + metrics.ascent());
            painter.scale(place.scale, 1);
            painter.setPen(colour);
            painter.drawText(QPointF(0, 0), reading.text);
            painter.restore();
        };
        draw(waitingColour(), metrics.horizontalAdvance(reading.text) + 1);
        if (wiped > 0) {
            draw(sungColour(), wiped);
        }
    }
    painter.restore();
}

void KaraokePreview::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QFont sungFont = lineFont(true);
    const QFontMetrics sungMetrics(sungFont);
    const QRect area = sungArea();
    // A line longer than the preview scrolls, so that the unit being sung stays in sight.
    const int scrolled = scrolledBy();
    const QRect text(area.left() - scrolled, area.top(),
                     std::max(area.width(), sungMetrics.horizontalAdvance(sung_.text)) + 1,
                     area.height());
    const auto flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.save();
    painter.setClipRect(area);
    painter.setFont(sungFont);
    painter.setPen(waitingColour());
    painter.drawText(text, flags, sung_.text);
    if (const int wiped = wipedWidth(sungMetrics); wiped > 0) {
        // The wipe: the sung characters drawn again over themselves in the sung colour, the unit
        // being sung filled as far as its time has gone.
        painter.setClipRect(QRect(text.left(), area.top(), wiped, area.height()).intersected(area));
        painter.setPen(sungColour());
        painter.drawText(text, flags, sung_.text);
    }
    painter.restore();
    if (sungRow_ && sung_.row && !sungRow_->readings.empty()) {
        drawReadings(painter, sungMetrics, text.left());
    }
    const QFont nextFont = lineFont(false);
    const QRect nextArea(3 * kMargin, area.bottom() + 1 + kMargin, width() - 4 * kMargin,
                         QFontMetrics(nextFont).height());
    painter.setFont(nextFont);
    painter.setPen(waitingColour());
    painter.drawText(nextArea, flags, next_.text);
}

} // namespace permina::platform
