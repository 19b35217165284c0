#pragma once

#include "DocumentSignals.h"
#include "RowText.h"
#include "core/Encoding.h"
#include "core/LyricTiming.h"

#include <QColor>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace permina::platform {

// The row being sung and the one after it, large, as a karaoke screen shows them: the row being
// sung is wiped as the song goes, unit by unit where the row has tags inside it, else whole at its
// tag, and the readings (ruby) over it mora by mora in a band above it. Rows are shown without
// their tags, decoded as the list decodes them. Its text grows with its width, and its height
// with its text, as far as its maximum height lets it. It follows the document's signals and is
// told the song's position; it holds no state of the song itself.
class KaraokePreview : public QWidget {
    Q_OBJECT
public:
    explicit KaraokePreview(QWidget* parent = nullptr);

    // The rows shown from now on: those of `source`'s document, read in the encoding that
    // `encoding` gives (the document's).
    void setDocument(DocumentSignals& source, std::function<core::Encoding()> encoding);
    // Where the song is, in milliseconds.
    void setPosition(std::int32_t milliseconds);

    // A line of the preview: the row it shows (none: an empty line), its text without tags, and
    // how many characters of that text are sung.
    struct Line {
        std::optional<std::size_t> row;
        QString text;
        qsizetype sung = 0;
        bool operator==(const Line&) const = default;
    };
    const Line& sungLine() const { return sung_; }
    const Line& nextLine() const { return next_; }
    // The unit being sung in a row timed unit by unit: its characters [begin, end) of the sung
    // line's text, filled left to right over its span; `filled` is how far (0 to 1). None between
    // units and in a row timed as a line.
    struct Sweep {
        qsizetype begin = 0;
        qsizetype end = 0;
        double filled = 0;
        bool operator==(const Sweep&) const = default;
    };
    const std::optional<Sweep>& sweep() const { return sweep_; }
    // A reading over the sung line: its text, the characters of the line's text it stands over,
    // and how far it is wiped, in morae (1.5: the first whole and half the second). Each mora
    // fills over its own span, from its start to the next mora's or the end of the characters
    // under the reading.
    struct ReadingSweep {
        QString text;
        qsizetype begin = 0;
        qsizetype end = 0;
        double morae = 0;
        bool operator==(const ReadingSweep&) const = default;
    };
    std::vector<ReadingSweep> readingSweeps() const;
    // The band above the sung line where readings are drawn: empty while the sheet has no ruby.
    QRect readingsArea() const;

    // The size of the sung line's font, after the preview's width; and how far the sung line is
    // scrolled to the left so that the unit being sung stays in sight (0 while it fits).
    int sungPixelSize() const;
    int scrolledBy() const;

    // The colours of the text still to sing and of the text sung.
    static QColor waitingColour();
    static QColor sungColour();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A reading as shown: its text and where each of its morae starts in it (and its end), the
    // characters of the row's text it stands over, and when each mora starts (and the last ends).
    struct ShownReading {
        QString text;
        qsizetype begin = 0;
        qsizetype end = 0;
        std::vector<qsizetype> moraChars;
        std::vector<std::int32_t> moraTimes;
    };
    // A row as shown: its text without tags, and where each tag inside it stands in that text.
    struct ShownRow {
        std::size_t row = 0;
        QString text;
        std::vector<std::pair<std::size_t, qsizetype>> tagPlaces; // byte of the tag, character
        std::vector<ShownReading> readings;
    };
    double sweptMorae(const ShownReading& reading) const;
    // The readings over the sung line, whose text is drawn from `textLeft`.
    void drawReadings(QPainter& painter, const QFontMetrics& sungMetrics, int textLeft) const;
    QFont readingFont() const;
    int bandHeight() const;
    ShownRow shownRow(std::size_t row);
    const core::RowTiming& timingOf(std::size_t row);
    void forgetRows();
    void refresh();
    QFont lineFont(bool sung) const;
    QFont lineFont(bool sung, int pixels) const;
    // The height both lines take with the sung one's text `pixels` high.
    int linesHeight(int pixels) const;
    // The height the text may take at `width`.
    int room(int width) const;
    QRect sungArea() const;
    // How far the sung line is wiped, in pixels from its text's left end.
    int wipedWidth(const QFontMetrics& metrics) const;
    // The unit being sung at the position, in the row shown.
    std::optional<Sweep> sweepOf(const core::RowTiming& timing) const;

    DocumentSignals* source_ = nullptr;
    std::function<core::Encoding()> encoding_;
    // The document's encoding as the list reads it (Shift-JIS before one is known).
    core::Encoding encoding() const { return encoding_ ? encoding_() : core::Encoding::ShiftJis; }
    QMetaObject::Connection replacedConnection_;
    QMetaObject::Connection editedConnection_;
    RowDecoder decoder_;
    core::LyricTiming timing_;
    std::int32_t position_ = 0;
    std::optional<ShownRow> sungRow_; // the row being sung, as last shown
    Line sung_;
    Line next_;
    std::optional<Sweep> sweep_;
    int sungPixels_ = 32;                  // the sung line's text size, after the width
    std::int32_t sweptAt_ = 0;             // the position the sweep was last drawn at
    std::optional<std::size_t> nextAfter_; // the row `next_` was looked for from
    // Hidden, it follows nothing (a sheet of a million rows costs nothing while no song is
    // bound) and catches up when it shows.
    bool stale_ = false;
    bool banded_ = false; // the sheet has ruby: a band of readings above the sung line
};

} // namespace permina::platform
