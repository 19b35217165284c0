#pragma once

#include "core/Encoding.h"
#include "core/Peaks.h"
#include "core/TagMarks.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QFontMetrics;

namespace permina::core {
struct Edit;
}

namespace permina::platform {

class DocumentSignals;
class SongPeaks;

// The bound song drawn as its waveform: above, the whole song with the part the zoomed view
// shows; below, the zoomed view, which follows the play position. Every tag of the document is a
// marker (a row's leading tag with the row's number, the tags inside a row shorter), the selected
// row's standing out; the morae timed in ruby lines are lighter marks. A click seeks, the wheel
// zooms, a drag scrolls, and a marker dragged asks for its tag to be set there. What a tag may
// become is the document's to say: the widget shows what it is told and passes on what the user
// does.
class Waveform : public QWidget {
    Q_OBJECT
public:
    explicit Waveform(QWidget* parent = nullptr);

    // The outline to draw; it is drawn again as it grows. nullptr for none.
    void showPeaks(const SongPeaks* peaks);
    // The document whose tags are marked; `utf8` says how its rows are encoded.
    void showDocument(DocumentSignals& document, std::function<core::Encoding()> encoding);
    // The song's length in milliseconds (0: not known; the outline's then).
    void setLength(std::int64_t milliseconds);
    // The play position; the zoomed view turns a page when it moves out of it.
    void setPosition(std::int64_t milliseconds);
    void setSelectedRow(std::optional<std::size_t> row);
    // Which tag of the selected row stands out as the chosen unit's (none by default).
    void setSelectedTag(std::optional<std::size_t> tag);
    std::optional<std::size_t> selectedTag() const { return selectedTag_; }
    // Where the song's notes begin (ms, in order): hints drawn as ticks along the zoomed view's
    // foot, never applied by the widget.
    void setOnsets(std::vector<std::int64_t> onsets);
    const std::vector<std::int64_t>& onsets() const { return onsets_; }

    const std::vector<core::TagMark>& marks() const { return index_.marks(); }
    // The morae the readings' ruby lines time, drawn as light marks of their own.
    const std::vector<core::MoraMark>& moraMarks() const { return index_.moraMarks(); }
    std::int64_t position() const { return position_; }
    // The zoomed view: its first millisecond and how many it spans.
    std::int64_t viewStart() const { return viewStart_; }
    std::int64_t viewSpan() const { return viewSpan_; }
    QRect overviewArea() const;
    QRect zoomArea() const;
    // Where in the zoomed view a time lies, and the time at a place in it.
    int zoomX(std::int64_t milliseconds) const;
    std::int64_t zoomTime(int x) const;
    // The place to grab a tag's marker by in the zoomed view; nothing when it is out of view.
    std::optional<QPoint> markerHandle(std::size_t row, std::size_t tag) const;

    QSize sizeHint() const override;

signals:
    // The user clicked a place in the song.
    void seekRequested(std::int64_t milliseconds);
    // The user dropped a tag's marker at a time.
    void tagDropped(std::size_t row, std::size_t tag, std::int32_t milliseconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Where a marker dragged to `time` with Shift held goes: the nearest onset within a few
    // pixels and the tag's neighbours, else `time`.
    std::int32_t snappedDragTime(std::int32_t time) const;
    void rebuildMarks();
    // After every mark was read again: the overview's ticks are counted afresh, a drag ends.
    void marksRebuilt();
    void followEdit(const core::Edit& edit);
    std::int64_t songLength() const;
    void setViewStart(std::int64_t start);
    // The overview's column of a time, and the time at a column of it.
    int overviewX(std::int64_t milliseconds) const;
    std::int64_t overviewTime(int x) const;
    std::optional<std::size_t> markAt(QPoint point) const;
    // Each draws what lies in `dirty`, the part of the widget drawn again.
    void drawOutline(class QPainter& painter, const QRect& area, std::int64_t from,
                     std::int64_t span, const QRect& dirty) const;
    void drawOverview(QPainter& painter, const QRect& dirty) const;
    void drawZoom(QPainter& painter, const QRect& dirty) const;
    // Draws a mark in the zoomed view; its row's number only where it leaves room after the
    // numbers drawn before it (`labelsEnd`, moved on), so that crowded marks cost no text.
    void drawMark(QPainter& painter, const QRect& area, const QRect& dirty, std::size_t index,
                  const QFontMetrics& metrics, int& labelsEnd) const;
    void drawMorae(QPainter& painter, const QRect& area) const;
    // Asks for the places of marks that went or came to be drawn again, with the numbers they
    // may hide or let show.
    void updateMarks(const std::vector<core::TagMark>& changed);
    // Gives each run of marks in time order its part in the zoomed view, as places [first, end)
    // in marks_, in order; false, and gives none, when the runs are too many to search and every
    // mark is to be looked at.
    bool forRunsInView(const std::function<void(std::size_t, std::size_t)>& visit) const;
    // Asks for the columns of the position's line at a time to be drawn again, in both views.
    void updatePositionLine(std::int64_t milliseconds);
    // Counts a row's leading marks into the overview's columns (`step` +1 or -1).
    void countTicks(std::span<const core::TagMark> marks, int step) const;

    // The whole song's outline a column each, kept while the outline, the length and the width
    // stay: the position's line moves many times a second over an outline of ten minutes.
    struct OverviewColumns {
        std::size_t buckets = 0;
        std::int64_t length = 0;
        int width = 0;
        std::vector<core::PeakPair> columns;
    };
    mutable OverviewColumns overview_;
    // How many rows' leading tags fall in each column of the overview, kept up to date through
    // edits, so that neither a paint nor a tap looks at every mark of a long sheet.
    struct OverviewTicks {
        bool valid = false;
        std::int64_t length = 0;
        int width = 0;
        std::vector<std::uint32_t> counts;
    };
    mutable OverviewTicks ticks_;

    const SongPeaks* peaks_ = nullptr;
    DocumentSignals* document_ = nullptr;
    std::function<core::Encoding()> encoding_;
    // The document's encoding as the list reads it (Shift-JIS before one is known).
    core::Encoding encoding() const { return encoding_ ? encoding_() : core::Encoding::ShiftJis; }
    // The sheet's tags as marks, and where their times go backwards: the zoomed view finds what it
    // shows in each run of marks in time order by a search; only a sheet whose tags go back often
    // has each mark looked at.
    core::TagMarkIndex index_;
    std::vector<std::int64_t> onsets_;
    std::optional<std::size_t> selectedRow_;
    std::optional<std::size_t> selectedTag_;
    // How near, in pixels, an onset takes a marker dragged with Shift held.
    static constexpr int kSnapPixels = 4;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
    std::int64_t viewStart_ = 0;
    std::int64_t viewSpan_ = 10000;

    // What a press of the mouse has begun.
    enum class Gesture { none, seekInOverview, clickOrScroll, scroll, dragMarker };
    Gesture gesture_ = Gesture::none;
    QPoint pressedAt_;
    std::int64_t startAtPress_ = 0;
    std::size_t dragged_ = 0;   // the mark being dragged
    core::TagRange dragRange_;  // where the document lets it go
    std::int32_t dragTime_ = 0; // where it is shown meanwhile
};

} // namespace permina::platform
