/*
 * Draws a song as an overview strip above a zoomed view, with the lyrics' time tags as markers,
 * and turns mouse input into requests to seek or to retime a tag. The marks come from an index
 * that is rebuilt when the document is replaced and followed edit by edit otherwise; painting, hit
 * tests and drags read them there. A change of state only invalidates rectangles, and paintEvent
 * later draws each view within its own dirty part. A drag keeps a provisional time and leaves the
 * document alone: the time goes out as a signal at release, and a resulting edit comes back
 * through the index.
 */
#include "Waveform.h"

#include "DocumentSignals.h"
#include "SongPeaks.h"
#include "core/TagEdit.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <limits>
#include <string_view>

namespace permina::platform {

namespace {
constexpr int kOverviewHeight = 28;
constexpr int kGap = 2;
constexpr int kLabelHeight = 13; // a row number above its marker
constexpr int kGrabDistance = 4; // pixels either side of a marker that still take it
constexpr int kDragStart = 3;    // pixels a press moves before it is a drag
// Milliseconds: the least span the wheel can zoom in to, and the least length songLength reports,
// which keeps the divisions by that length away from zero.
constexpr std::int64_t kShortestSpan = 1000;

const QColor kOutline(70, 110, 170);
const QColor kPlayed(200, 40, 40);
const QColor kMarker(40, 130, 60);
const QColor kSelected(230, 120, 0);
const QColor kOnset(40, 90, 200);
const QColor kMora(120, 185, 135); // a light marker's colour
constexpr int kOnsetTick = 6;      // the height of an onset's tick
} // namespace

Waveform::Waveform(QWidget* parent) : QWidget(parent) {
    setMouseTracking(false);
    // Qt then does not clear the widget before a paint, so paintEvent has to cover every pixel it
    // is asked for; its first fill does so.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

QSize Waveform::sizeHint() const {
    return {452, 110};
}

void Waveform::showPeaks(const SongPeaks* peaks) {
    // The old peaks are disconnected first, or their growth would go on repainting views that no
    // longer show them. Null is accepted and leaves both views without an outline.
    if (peaks_ != nullptr) {
        disconnect(peaks_, nullptr, this, nullptr);
    }
    peaks_ = peaks;
    if (peaks_ != nullptr) {
        connect(peaks_, &SongPeaks::grew, this, qOverload<>(&QWidget::update));
    }
    update();
}

// Builds the marks at once from the document as it stands. After that a replaced document rebuilds
// all of them, while an edit goes through followEdit, which tries to touch only what changed.
void Waveform::showDocument(DocumentSignals& document, std::function<core::Encoding()> encoding) {
    document_ = &document;
    encoding_ = std::move(encoding);
    connect(document_, &DocumentSignals::replaced, this, &Waveform::rebuildMarks);
    connect(document_, &DocumentSignals::edited, this,
            [this](const core::Edit& edit, bool /*takenBack*/) { followEdit(edit); });
    rebuildMarks();
}

void Waveform::rebuildMarks() {
    if (document_ != nullptr) {
        index_.rebuild(document_->document().sheet(), encoding());
    } else {
        index_.clear();
    }
    marksRebuilt();
}

// To be called whenever the index has been made anew. The tick counts belong to the old marks, and
// so does dragged_, an index into them: a marker drag is dropped here, while a scroll or an
// overview seek holds no mark and goes on.
void Waveform::marksRebuilt() {
    ticks_.valid = false;
    gesture_ = gesture_ == Gesture::dragMarker ? Gesture::none : gesture_;
    update();
}

// Brings the index up to date with one edit and invalidates as little as the answer allows. The
// cases are tested from the widest to the narrowest: all marks rebuilt, a drag broken off, many
// marks moved, and last a list of single marks.
void Waveform::followEdit(const core::Edit& edit) {
    const core::LyricDocument& document = document_->document();
    // While it follows the edit the index hands groups of marks with a step to countTicks, so the
    // overview's counts are adjusted in place and need no fresh count after a small edit.
    const core::TagMarkIndex::Followed followed = index_.follow(
        document.sheet(), edit, encoding(),
        [&document](std::size_t row) { return document.knownTime(row); },
        [this](std::span<const core::TagMark> marks, int step) { countTicks(marks, step); });
    if (followed.rebuilt) {
        marksRebuilt();
        return;
    }
    if (followed.movedMany) {
        ticks_.valid = false; // counted afresh, once, at the next paint
    }
    if (followed.moraeChanged) {
        update(zoomArea()); // few, and anywhere in the view
    }
    // Dropping the drag needs the whole widget drawn again: the held marker was painted at
    // dragTime_, a place that the list of changed marks says nothing about.
    if (gesture_ == Gesture::dragMarker) {
        gesture_ = Gesture::none; // the mark held may be gone
        update();
        return;
    }
    if (followed.movedMany) {
        update(); // all over the views
        return;
    }
    updateMarks(followed.changed);
}

// Invalidates the places of the given marks in both views, and in the zoomed view also the stretch
// where row numbers may appear or vanish as a result. Past 64 marks a single full update takes the
// place of the many small rectangles.
void Waveform::updateMarks(const std::vector<core::TagMark>& changed) {
    constexpr std::size_t kMostMarksUpdated = 64;
    if (changed.size() > kMostMarksUpdated) {
        update();
        return;
    }
    const QRect overview = overviewArea();
    const QRect zoom = zoomArea();
    const QFontMetrics metrics(font());
    std::optional<std::size_t> firstRow;
    for (const core::TagMark& mark : changed) {
        if (mark.tag == 0) { // its tick in the overview
            update(QRect(overviewX(mark.milliseconds) - 1, overview.top(), 3, overview.height()));
        }
        if (mark.milliseconds < viewStart_ || mark.milliseconds >= viewStart_ + viewSpan_) {
            continue;
        }
        firstRow = std::min(firstRow.value_or(mark.row), mark.row);
        // Its line (two pixels wide while selected) and its number.
        const int x = zoomX(mark.milliseconds);
        const int number = metrics.horizontalAdvance(QString::number(mark.row + 1));
        // Wide enough for what drawMark paints: a line of up to four pixels about x, and a label
        // that starts at x - 1 and is four pixels wider than its number.
        update(QRect(x - 2, zoom.top(), number + 8, zoom.height()) & zoom);
    }
    if (!firstRow) {
        return;
    }
    // The marks are drawn in their order in index_.marks(), and a number drawn, or gone, can take
    // or leave room for those of the marks drawn after it: from the first of those in view (each
    // run's first is its earliest) to the end of the view.
    const auto changedRow = [&](std::size_t row) {
        return std::any_of(changed.begin(), changed.end(),
                           [row](const core::TagMark& mark) { return mark.row == row; });
    };
    // Marks before the first changed row are drawn earlier, so their numbers cannot be affected
    // and the search may start here.
    const std::size_t from = index_.marksOfRow(*firstRow).first;
    std::optional<int> after;
    // Marks of changed rows are passed over, as their own rectangles are already invalid. If row 5
    // changed and rows 6 and 7 stand at x 120 and 180 in one run, the search stops at row 6 and
    // the repaint starts at 118.
    const bool searched = forRunsInView([&](std::size_t first, std::size_t end) {
        for (std::size_t i = std::max(first, from); i < end; ++i) {
            if (!changedRow(index_.marks()[i].row)) {
                after = std::min(after.value_or(zoom.right()),
                                 zoomX(index_.marks()[i].milliseconds) - 2);
                return;
            }
        }
    });
    // With too many runs nothing was visited, so `after` being empty proves nothing and the whole
    // zoomed view is drawn again.
    if (!searched) {
        update(zoom);
    } else if (after) {
        update(QRect(QPoint(*after, zoom.top()), zoom.bottomRight()) & zoom);
    }
}

// Adds `step` to the column of each row's leading tag; tags inside a row have no tick. The column
// must agree with overviewX, and a mark taken out must land in the column it was once counted in,
// or a tick would stay behind or vanish too early.
void Waveform::countTicks(std::span<const core::TagMark> marks, int step) const {
    if (!ticks_.valid || ticks_.length <= 0) {
        return; // counted afresh at the next paint
    }
    // The column of each mark without a division of 64-bit integers, which took most of a count
    // of a million marks: the quotient from a multiplication of doubles is off by one at most,
    // and set right by multiplying back.
    const std::int64_t length = ticks_.length;
    const std::int64_t width = ticks_.width;
    const double inverse = 1.0 / static_cast<double>(length);
    for (const core::TagMark& mark : marks) {
        if (mark.tag == 0) {
            // With a length of 200000 ms and a width of 500, a mark at 90000 ms scales to 45000000
            // and belongs in column 225. Should the product of doubles be cut to 224, the test 225
            // * 200000 <= 45000000 raises it again.
            const std::int64_t scaled = std::int64_t{mark.milliseconds} * width;
            auto quotient = static_cast<std::int64_t>(static_cast<double>(scaled) * inverse);
            if (quotient * length > scaled) {
                --quotient;
            } else if ((quotient + 1) * length <= scaled) {
                ++quotient;
            }
            // A mark at or past the song's end gets column `width`, which is why counts has width
            // + 1 entries; one before the start goes to column 0.
            const auto column =
                static_cast<std::size_t>(std::clamp<std::int64_t>(quotient, 0, width));
            // The sum is made in signed 64 bits so that a negative step can take from the unsigned
            // count.
            ticks_.counts[column] =
                static_cast<std::uint32_t>(static_cast<std::int64_t>(ticks_.counts[column]) + step);
        }
    }
}

void Waveform::setLength(std::int64_t milliseconds) {
    length_ = std::max<std::int64_t>(milliseconds, 0);
    // The view's start is clamped again, since a shorter song may end before the place the view
    // stood at.
    setViewStart(viewStart_);
    update();
}

void Waveform::setPosition(std::int64_t milliseconds) {
    if (milliseconds == position_) {
        return;
    }
    const std::int64_t before = position_;
    const std::int64_t startBefore = viewStart_;
    position_ = milliseconds;
    // While the user scrolls or drags a marker the view must not turn the page under the mouse, so
    // playback may run out of sight until the release.
    const bool held = gesture_ == Gesture::scroll || gesture_ == Gesture::dragMarker;
    if (!held && (position_ < viewStart_ || position_ >= viewStart_ + viewSpan_)) {
        // With a span of 10000 ms, a position reaching 25000 outside the view gives a start of
        // 24000, before the clamp to the song's ends.
        setViewStart(position_ - viewSpan_ / 10); // a page on, the position near its left
    }
    // The old line can be erased by its columns only while the view stands still, because zoomX
    // reckons with the present start. At the end of the song the clamp may leave the start as it
    // was, and the cheap path below still holds.
    if (viewStart_ != startBefore) {
        update();
        return;
    }
    // Many times a second only the position's line moves: its columns are drawn again.
    updatePositionLine(before);
    updatePositionLine(position_);
}

// Three columns, one either side of the line. The same call serves to erase the line at the old
// time and to draw it at the new one.
void Waveform::updatePositionLine(std::int64_t milliseconds) {
    const QRect overview = overviewArea();
    update(QRect(overviewX(milliseconds) - 1, overview.top(), 3, overview.height()));
    const QRect zoom = zoomArea();
    update(QRect(zoomX(milliseconds) - 1, zoom.top(), 3, zoom.height()));
}

// Both bounds are cut to dragRange_ before the search, so a snap cannot carry the tag past what
// the drag itself allows. The binary searches need onsets_ in ascending order. Without an onset in
// reach the time comes back unchanged.
std::int32_t Waveform::snappedDragTime(std::int32_t time) const {
    // An onset within a few pixels, and within the tag's neighbours, takes the tag.
    const std::int64_t reach = kSnapPixels * viewSpan_ / std::max(zoomArea().width(), 1);
    const auto first = std::lower_bound(onsets_.begin(), onsets_.end(),
                                        std::max<std::int64_t>(time - reach, dragRange_.earliest));
    const auto last = std::upper_bound(first, onsets_.end(),
                                       std::min<std::int64_t>(time + reach, dragRange_.latest));
    // The comparison is strict, so of two onsets equally far away the earlier is kept: for a time
    // of 1000 with onsets at 980 and 1020, 980 wins.
    std::optional<std::int64_t> nearest;
    for (auto onset = first; onset != last; ++onset) {
        if (!nearest || std::abs(*onset - time) < std::abs(*nearest - time)) {
            nearest = *onset;
        }
    }
    return nearest ? static_cast<std::int32_t>(*nearest) : time;
}

void Waveform::setSelectedTag(std::optional<std::size_t> tag) {
    if (tag == selectedTag_) {
        return;
    }
    selectedTag_ = tag;
    update();
}

void Waveform::setSelectedRow(std::optional<std::size_t> row) {
    if (row == selectedRow_) {
        return;
    }
    // The marks of the row no longer selected and of the one now are drawn again.
    std::vector<core::TagMark> changed;
    // Both rows are gathered, as one loses the selected colour and the other gains it; either may
    // be empty. Their marks lie side by side in the index, from first up to but not including
    // last.
    for (const auto selected : {selectedRow_, row}) {
        if (selected) {
            const auto [first, last] = index_.marksOfRow(*selected);
            changed.insert(changed.end(),
                           index_.marks().begin() + static_cast<std::ptrdiff_t>(first),
                           index_.marks().begin() + static_cast<std::ptrdiff_t>(last));
        }
    }
    selectedRow_ = row;
    // The held marker is painted at dragTime_ and not at its time in the index, so updateMarks
    // would invalidate the wrong place for it.
    if (gesture_ == Gesture::dragMarker) {
        update();
        return;
    }
    updateMarks(changed);
}

// The length that was set, or, as long as there is none, the part the peaks cover so far. In the
// second case it grows with the peaks, and the overview's scale with it.
std::int64_t Waveform::songLength() const {
    std::int64_t length = length_;
    if (length <= 0 && peaks_ != nullptr) {
        length = peaks_->peaks().coveredMilliseconds();
    }
    return std::max(length, kShortestSpan);
}

// Keeps the view within the song. The inner maximum covers a song shorter than the span: the upper
// bound would fall below zero, which std::clamp does not allow, and the start is then 0.
void Waveform::setViewStart(std::int64_t start) {
    viewStart_ =
        std::clamp<std::int64_t>(start, 0, std::max<std::int64_t>(songLength() - viewSpan_, 0));
}

QRect Waveform::overviewArea() const {
    return {0, 0, width(), kOverviewHeight};
}

QRect Waveform::zoomArea() const {
    const int top = kOverviewHeight + kGap;
    return {0, top, width(), std::max(height() - top, 1)};
}

// Not clamped: a time outside the view gives a column outside it or at its edge, so code that
// draws or takes marks compares the time with the view first.
int Waveform::zoomX(std::int64_t milliseconds) const {
    return static_cast<int>((milliseconds - viewStart_) * width() / viewSpan_);
}

// The inverse of zoomX, up to rounding. In a view 500 pixels wide with a span of 10000 ms a pixel
// is 20 ms, so x = 3 lies 60 ms after the view's start.
std::int64_t Waveform::zoomTime(int x) const {
    return viewStart_ + std::int64_t{x} * viewSpan_ / std::max(width(), 1);
}

int Waveform::overviewX(std::int64_t milliseconds) const {
    const std::int64_t length = songLength();
    return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, length) * width() / length);
}

std::int64_t Waveform::overviewTime(int x) const {
    return std::clamp<std::int64_t>(std::int64_t{x} * songLength() / std::max(width(), 1), 0,
                                    songLength());
}

// Gives a point at which markAt can take the marker, or nothing when the mark does not exist or is
// out of view. At a height of 110 the zoomed view runs from y 30 to 109, so a leading tag answers
// at 36 and an inner one at 105, well inside the lower half.
std::optional<QPoint> Waveform::markerHandle(std::size_t row, std::size_t tag) const {
    const auto mark =
        std::find_if(index_.marks().begin(), index_.marks().end(),
                     [&](const core::TagMark& m) { return m.row == row && m.tag == tag; });
    if (mark == index_.marks().end() || mark->milliseconds < viewStart_ ||
        mark->milliseconds >= viewStart_ + viewSpan_) {
        return std::nullopt;
    }
    const QRect area = zoomArea();
    // A leading tag by its number above, a tag inside a row by its foot.
    const int y = mark->tag == 0 ? area.top() + kLabelHeight / 2 : area.bottom() - 4;
    return QPoint(zoomX(mark->milliseconds), y);
}

// The marker nearest to the point in the zoomed view, within reach; the selected row's first.
std::optional<std::size_t> Waveform::markAt(QPoint point) const {
    std::optional<std::size_t> best;
    // One more than the reach, so that the strict comparison still takes a mark 4 pixels away and
    // refuses one at 5.
    int bestDistance = kGrabDistance + 1;
    const QRect area = zoomArea();
    for (std::size_t i = 0; i < index_.marks().size(); ++i) {
        const core::TagMark& mark = index_.marks()[i];
        if (mark.milliseconds < viewStart_ || mark.milliseconds >= viewStart_ + viewSpan_) {
            continue;
        }
        // A tag inside a row is drawn in the lower half only and is taken there.
        if (mark.tag != 0 && point.y() < area.top() + area.height() / 2) {
            continue;
        }
        const int distance = std::abs(zoomX(mark.milliseconds) - point.x());
        const bool selected = selectedRow_ && mark.row == *selectedRow_;
        const bool bestSelected =
            best && selectedRow_ && index_.marks()[*best].row == *selectedRow_;
        if (distance < bestDistance || (distance <= kGrabDistance && selected && !bestSelected)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Chooses the gesture that the moves and the release then carry out. The press point and the
// view's start are kept because a scroll and a drag are both measured from them, not from the last
// move.
void Waveform::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    pressedAt_ = point;
    startAtPress_ = viewStart_;
    if (overviewArea().contains(point)) {
        gesture_ = Gesture::seekInOverview;
        emit seekRequested(overviewTime(point.x()));
        return;
    }
    gesture_ = Gesture::clickOrScroll;
    if (const auto mark = markAt(point); mark && document_ != nullptr) {
        const core::TagMark& held = index_.marks()[*mark];
        // Only a mark with a range to move in starts a drag; without one the press stays a click
        // or a scroll.
        if (const auto range =
                core::tagRange(document_->document().sheet(), held.row, held.tag, encoding())) {
            gesture_ = Gesture::dragMarker;
            dragged_ = *mark;
            dragRange_ = *range;
            dragTime_ = held.milliseconds;
        }
    }
}

void Waveform::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    switch (gesture_) {
    case Gesture::seekInOverview:
        emit seekRequested(overviewTime(point.x()));
        break;
    case Gesture::clickOrScroll:
        if (std::abs(point.x() - pressedAt_.x()) < kDragStart) {
            break;
        }
        // From here on the gesture stays a scroll: going back to within three pixels of the press
        // does not make it a click again.
        gesture_ = Gesture::scroll;
        [[fallthrough]];
    case Gesture::scroll:
        // Measured from the start at the press, so rounding does not add up over many moves. At
        // 500 pixels and a span of 10000 ms, a pull of 50 pixels to the right shows a part 1000 ms
        // earlier.
        setViewStart(startAtPress_ -
                     std::int64_t{point.x() - pressedAt_.x()} * viewSpan_ / std::max(width(), 1));
        update();
        break;
    case Gesture::dragMarker: {
        // The distance moved is added to the mark's stored time, so a marker grabbed a few pixels
        // off its line does not jump to the mouse. The index keeps the stored time until the
        // document is edited.
        const std::int64_t wanted =
            index_.marks()[dragged_].milliseconds + zoomTime(point.x()) - zoomTime(pressedAt_.x());
        dragTime_ = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(wanted, dragRange_.earliest, dragRange_.latest));
        if (event->modifiers().testFlag(Qt::ShiftModifier)) {
            dragTime_ = snappedDragTime(dragTime_);
        }
        update();
        break;
    }
    case Gesture::none:
        break;
    }
}

void Waveform::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The gesture ends before any signal goes out: a receiver may edit the document at once, and
    // followEdit would otherwise take the drag for one still going on.
    const Gesture gesture = gesture_;
    gesture_ = Gesture::none;
    const QPoint point = event->position().toPoint();
    // Only the distance between press and release counts, so a marker pulled away and brought back
    // to within three pixels is a click, and its tag stays where it was.
    const bool moved = std::abs(point.x() - pressedAt_.x()) >= kDragStart;
    if (gesture == Gesture::clickOrScroll) {
        emit seekRequested(std::max<std::int64_t>(zoomTime(point.x()), 0));
    } else if (gesture == Gesture::dragMarker) {
        // Copied, not referred to, because an edit made by a receiver of the signal can change the
        // marks in the index.
        const core::TagMark mark = index_.marks()[dragged_];
        if (moved && dragTime_ != mark.milliseconds) {
            emit tagDropped(mark.row, mark.tag, dragTime_);
        } else if (!moved) {
            emit seekRequested(mark.milliseconds); // a click on a marker goes to its tag
        }
    }
    update();
}

void Waveform::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of a common wheel, so whole notches are counted and a smaller
    // turn does nothing.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        return;
    }
    const int x = static_cast<int>(event->position().x());
    const std::int64_t anchor = zoomTime(x);
    double span = static_cast<double>(viewSpan_);
    // The two factors are inverses, so a notch in and a notch out give the same span again, apart
    // from rounding and the limits: 10000 to 8000 and back.
    for (int i = 0; i < std::abs(steps); ++i) {
        span = steps > 0 ? span * 0.8 : span * 1.25;
    }
    viewSpan_ = std::clamp<std::int64_t>(static_cast<std::int64_t>(span), kShortestSpan,
                                         std::max(songLength(), kShortestSpan));
    // The time under the mouse stays under it.
    setViewStart(anchor - std::int64_t{x} * viewSpan_ / std::max(width(), 1));
    update();
    event->accept();
}

void Waveform::drawOutline(QPainter& painter, const QRect& area, std::int64_t from,
                           std::int64_t span, const QRect& dirty) const {
    if (peaks_ == nullptr) {
        return;
    }
    const core::Peaks& peaks = peaks_->peaks();
    const int middle = area.center().y();
    const int half = area.height() / 2;
    painter.setPen(kOutline);
    const int end = std::min(area.width(), dirty.right() + 1);
    // Each column covers the time from its own left edge to that of the next, so neighbouring
    // columns leave no gap between them. Only the columns in the dirty part ask for peaks.
    for (int x = std::max(dirty.left(), 0); x < end; ++x) {
        const std::int64_t t0 = from + std::int64_t{x} * span / area.width();
        const std::int64_t t1 = from + std::int64_t{x + 1} * span / area.width();
        const core::PeakPair pair = peaks.between(t0, t1);
        if (pair.low == 0 && pair.high == 0) {
            continue;
        }
        // Peaks are scaled as 16-bit samples: with a half height of 40, a high of 32767 reaches 40
        // pixels above the middle and 16384 reaches 20.
        painter.drawLine(x, middle - pair.high * half / 32767, x, middle - pair.low * half / 32767);
    }
}

void Waveform::drawOverview(QPainter& painter, const QRect& dirty) const {
    const QRect area = overviewArea();
    painter.fillRect(area, palette().base());
    const std::int64_t length = songLength();
    if (peaks_ != nullptr) {
        const core::Peaks& peaks = peaks_->peaks();
        // A column here may cover a long stretch of the song, so the columns are kept between
        // paints. More buckets, as the peaks grow, or another length or width make them anew, over
        // the full width even if only a part is dirty, since the next paint may need the rest.
        if (overview_.buckets != peaks.buckets().size() || overview_.length != length ||
            overview_.width != area.width()) {
            overview_ = {peaks.buckets().size(), length, area.width(), {}};
            overview_.columns.reserve(static_cast<std::size_t>(std::max(area.width(), 0)));
            for (int x = 0; x < area.width(); ++x) {
                overview_.columns.push_back(
                    peaks.between(std::int64_t{x} * length / area.width(),
                                  std::int64_t{x + 1} * length / area.width()));
            }
        }
        const int middle = area.center().y();
        const int half = area.height() / 2;
        painter.setPen(kOutline);
        const int end = std::min(static_cast<int>(overview_.columns.size()), dirty.right() + 1);
        for (int x = std::max(dirty.left(), 0); x < end; ++x) {
            const core::PeakPair pair = overview_.columns[static_cast<std::size_t>(x)];
            if (pair.low != 0 || pair.high != 0) {
                painter.drawLine(x, middle - pair.high * half / 32767, x,
                                 middle - pair.low * half / 32767);
            }
        }
    }
    // The part the zoomed view shows.
    painter.setPen(palette().color(QPalette::Highlight));
    painter.setBrush(Qt::NoBrush);
    // At least two pixels wide, so that the frame can still be seen when the view is a tiny part
    // of a long song.
    painter.drawRect(overviewX(viewStart_), area.top(),
                     std::max(overviewX(viewStart_ + viewSpan_) - overviewX(viewStart_), 2),
                     area.height() - 1);
    // A tick for each column that holds a row's tag.
    if (!ticks_.valid || ticks_.length != length || ticks_.width != area.width()) {
        // The counts are marked valid and given their size before countTicks is called, as it
        // returns at once for invalid ones and writes straight into the columns.
        ticks_ = {true, length, std::max(area.width(), 0), {}};
        ticks_.counts.assign(static_cast<std::size_t>(ticks_.width) + 1, 0);
        countTicks(index_.marks(), +1);
    }
    painter.setPen(kMarker);
    const auto ticksEnd =
        static_cast<std::size_t>(std::clamp<int>(dirty.right() + 1, 0, ticks_.width + 1));
    for (auto at = static_cast<std::size_t>(std::max(dirty.left(), 0)); at < ticksEnd; ++at) {
        if (ticks_.counts[at] > 0) {
            const int column = static_cast<int>(at);
            painter.drawLine(column, area.bottom() - 5, column, area.bottom());
        }
    }
    painter.setPen(kPlayed);
    painter.drawLine(overviewX(position_), area.top(), overviewX(position_), area.bottom());
}

// Draws one marker at its time, or at dragTime_ while it is held. labelsEnd is the first column
// free of numbers and passes from call to call, so the marks have to be drawn in the same order at
// every paint, or other numbers would be left out.
void Waveform::drawMark(QPainter& painter, const QRect& area, const QRect& dirty, std::size_t index,
                        const QFontMetrics& metrics, int& labelsEnd) const {
    const core::TagMark& mark = index_.marks()[index];
    const bool dragging = gesture_ == Gesture::dragMarker && index == dragged_;
    const std::int32_t ms = dragging ? dragTime_ : mark.milliseconds;
    if (ms < viewStart_ || ms >= viewStart_ + viewSpan_) {
        return;
    }
    const bool selected = selectedRow_ && mark.row == *selectedRow_;
    // The tag of the unit chosen with the unit cursor: wider, and the whole height.
    const bool unitTag = selected && selectedTag_ == mark.tag;
    const int x = zoomX(ms);
    // Outside the part to draw again only the room its number takes is reckoned.
    const bool lineDirty = x + 2 >= dirty.left() && x - 2 <= dirty.right();
    if (lineDirty) {
        QPen pen(selected || dragging ? kSelected : kMarker);
        pen.setWidth(unitTag ? 4 : selected || dragging ? 2 : 1);
        painter.setPen(pen);
    }
    if (unitTag && mark.tag != 0 && lineDirty) {
        painter.drawLine(x, area.top() + kLabelHeight, x, area.bottom());
        return;
    }
    if (mark.tag == 0) {
        if (lineDirty) {
            painter.drawLine(x, area.top() + kLabelHeight, x, area.bottom());
        }
        // A number at x 100 that is 7 pixels wide has a label from 99 to 109 and sets labelsEnd to
        // 110. A mark at 110 then goes without its number, while one at 111 gets it. Selected and
        // dragged marks show theirs regardless.
        if (x - 1 < labelsEnd && !selected && !dragging) {
            return; // a number would only cover the one before it
        }
        const QString number = QString::number(mark.row + 1);
        const QRect label(x - 1, area.top(), metrics.horizontalAdvance(number) + 4, kLabelHeight);
        if (label.intersects(dirty)) {
            painter.fillRect(label, selected || dragging ? kSelected : kMarker);
            painter.setPen(Qt::white);
            painter.drawText(label, Qt::AlignCenter, number);
        }
        // Moved on even when the label lies outside the dirty part, so that a partial paint picks
        // the same numbers as a full one.
        labelsEnd = std::max(labelsEnd, label.right() + 1);
    } else if (lineDirty) {
        painter.drawLine(x, area.top() + area.height() / 2, x, area.bottom());
    }
}

void Waveform::drawMorae(QPainter& painter, const QRect& area) const {
    // Lighter and shorter than the tags in the rows: the times the ruby lines give the readings.
    const std::vector<core::MoraMark>& morae = index_.moraMarks();
    // The search and the early end of the loop both rely on the mora marks being in order of time
    // over the whole song.
    auto mora = std::lower_bound(
        morae.begin(), morae.end(), viewStart_,
        [](const core::MoraMark& mark, std::int64_t ms) { return mark.milliseconds < ms; });
    for (; mora != morae.end() && mora->milliseconds < viewStart_ + viewSpan_; ++mora) {
        const bool selected = selectedRow_ && mora->row == *selectedRow_;
        painter.setPen(QPen(selected ? kSelected : kMora, 1, Qt::DashLine));
        const int x = zoomX(mora->milliseconds);
        painter.drawLine(x, area.top() + area.height() * 2 / 3, x, area.bottom());
    }
}

// The marks are in the order of rows, and their times may step back from one to the next. Between
// such steps the times ascend, so each run can be searched by halves. Returns false, having
// visited nothing, when there are 64 steps or more; the caller must then deal with all the marks
// itself.
bool Waveform::forRunsInView(const std::function<void(std::size_t, std::size_t)>& visit) const {
    constexpr std::size_t kMostRuns = 64;
    if (index_.descents().size() >= kMostRuns) {
        return false;
    }
    const auto byTime = [](const core::TagMark& mark, std::int64_t ms) {
        return mark.milliseconds < ms;
    };
    std::size_t runStart = 0;
    for (std::size_t run = 0; run <= index_.descents().size(); ++run) {
        // An entry of descents() is the index of the last mark of a run. For times 100, 200, 150,
        // 300 it holds 1, giving the runs 0 to 2 and 2 to 4, ends excluded; the last run ends with
        // the marks.
        const std::size_t runEnd =
            run < index_.descents().size() ? index_.descents()[run] + 1 : index_.marks().size();
        const auto begin = index_.marks().begin() + static_cast<std::ptrdiff_t>(runStart);
        const auto end = index_.marks().begin() + static_cast<std::ptrdiff_t>(runEnd);
        const auto first = std::lower_bound(begin, end, viewStart_, byTime);
        const auto last = std::lower_bound(first, end, viewStart_ + viewSpan_, byTime);
        visit(static_cast<std::size_t>(first - index_.marks().begin()),
              static_cast<std::size_t>(last - index_.marks().begin()));
        runStart = runEnd;
    }
    return true;
}

void Waveform::drawZoom(QPainter& painter, const QRect& dirty) const {
    const QRect area = zoomArea();
    painter.fillRect(area, palette().base());
    QRect wave = area.adjusted(0, kLabelHeight, 0, 0);
    painter.setClipRect(area, Qt::IntersectClip);
    drawOutline(painter, wave, viewStart_, viewSpan_, dirty);
    painter.setPen(kOnset);
    for (auto onset = std::lower_bound(onsets_.begin(), onsets_.end(), viewStart_);
         onset != onsets_.end() && *onset < viewStart_ + viewSpan_; ++onset) {
        const int x = zoomX(*onset);
        painter.drawLine(x, area.bottom() - kOnsetTick, x, area.bottom());
    }
    drawMorae(painter, area);
    const bool dragging = gesture_ == Gesture::dragMarker && dragged_ < index_.marks().size();
    const QFontMetrics metrics(font());
    int labelsEnd = std::numeric_limits<int>::min();
    // The held mark is left out here and drawn after the runs: they are searched by stored times,
    // which may be out of view while dragTime_ is in it, and drawn last it lies over the others.
    const bool searched = forRunsInView([&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            if (!dragging || i != dragged_) {
                drawMark(painter, area, dirty, i, metrics, labelsEnd);
            }
        }
    });
    if (!searched) {
        // Every mark is tried, the held one among them, as drawMark itself turns away those out of
        // view.
        for (std::size_t i = 0; i < index_.marks().size(); ++i) {
            drawMark(painter, area, dirty, i, metrics, labelsEnd);
        }
    } else if (dragging) {
        drawMark(painter, area, dirty, dragged_, metrics, labelsEnd);
    }
    painter.setPen(kPlayed);
    const int at = zoomX(position_);
    painter.drawLine(at, area.top(), at, area.bottom());
}

// The onsets must come in ascending order: drawing and snapping both search them by halves.
void Waveform::setOnsets(std::vector<std::int64_t> onsets) {
    onsets_ = std::move(onsets);
    update();
}

void Waveform::paintEvent(QPaintEvent* event) {
    // Qt clips the painting to what is drawn again; what lies wholly outside it is not drawn. Each
    // view takes its own part: a tick in the overview and a marker below lie far apart.
    const QRect overviewDirty = (event->region() & overviewArea()).boundingRect();
    const QRect zoomDirty = (event->region() & zoomArea()).boundingRect();
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!overviewDirty.isEmpty()) {
        drawOverview(painter, overviewDirty);
    }
    if (!zoomDirty.isEmpty()) {
        // drawZoom narrows the clip to the zoomed view. Without the restore the frame round the
        // overview, drawn below, would be cut away.
        painter.save();
        drawZoom(painter, zoomDirty);
        painter.restore();
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    // One pixel less each way, because Qt draws the right and bottom edges of an outline just
    // outside the rectangle it is given.
    painter.drawRect(overviewArea().adjusted(0, 0, -1, -1));
    painter.drawRect(zoomArea().adjusted(0, 0, -1, -1));
}

} // namespace permina::platform
