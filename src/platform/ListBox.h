#pragma once

#include "core/EditRecord.h"
#include "core/LyricDocument.h"
#include "core/ReadingSplit.h"
#include "core/Sheet.h"
#include "platform/DocumentSignals.h"
#include "platform/RowText.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QFont>

#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPainter;
class QStyleOptionViewItem;

namespace permina::platform {

class TextPlaces;

// The rows of a list box: a view of a lyric document, whose rows it decodes only to show them,
// in the document's encoding. It follows the document's signals and changes nothing; the rows are
// held once, by the document. A list made alone views an empty document of its own, until it is
// shown another.
class RowList : public QAbstractListModel {
    Q_OBJECT
public:
    // The most rows a list can address: the model and the scroll bar count rows with int.
    static constexpr std::size_t kMostRows = static_cast<std::size_t>(INT_MAX);

    explicit RowList(QObject* parent = nullptr);
    ~RowList() override;

    // From now on the rows are those of `source`'s document.
    void show(const DocumentSignals& source);
    const core::LyricDocument& document() const { return source_->document(); }

    std::size_t count() const { return sheet().count(); }
    std::string_view row(std::size_t index) const { return sheet().row(index); }
    const core::Sheet& sheet() const { return document().sheet(); }
    // Whether the list can address no further row.
    bool full() const { return count() >= kMostRows; }

    // The text a row shows: decoded, without a UTF-8 file's byte-order mark, and cut after a
    // few thousand characters, with "…" saying that it goes on.
    QString shownText(std::size_t index) const;
    // Where byte `at` of a row falls in its shown text, as a count of the characters before it.
    qsizetype shownPosition(std::size_t index, std::size_t at) const;
    // The byte of a row where the character at `position` of its shown text starts: the way back
    // from shownPosition. Nothing past the characters shown.
    std::optional<std::size_t> bytePosition(std::size_t index, qsizetype position) const;

    // Whether the sheet has a ruby line that can be read: until it has, no row has a reading.
    bool hasRuby() const;
    // The readings the sheet's ruby lines place over row `index` (see core/LyricTiming.h).
    const std::vector<core::Reading>& readings(std::size_t index) const;
    // A reading's text as it is shown, read as the rows are.
    QString shownReading(std::string_view text) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void follow(const core::Edit& edit, bool takenBack);
    // The row's bytes that are shown: a UTF-8 file's byte-order mark left out.
    std::string_view shownBytes(std::size_t index, std::string_view row) const;
    // The start of a row that is shown, decoded, with "…" when more follows.
    QString decoded(std::string_view row) const;

    std::unique_ptr<core::LyricDocument> ownDocument_;
    std::unique_ptr<DocumentSignals> ownSource_;
    const DocumentSignals* source_ = nullptr;
    QMetaObject::Connection replacedConnection_;
    QMetaObject::Connection editedConnection_;
    RowDecoder decoder_;
    // The readings are read again after every edit: the few rows in sight are read as they are
    // drawn, and a shift or a ruby line edited may change those of any row.
    mutable core::LyricTiming timing_;
    mutable std::unordered_map<std::size_t, std::vector<core::Reading>> readings_;
};

// A single-selection list of byte rows, one row a line, no headers or grid. A row with readings
// (ruby) over its characters, or readings suggested, is taller by a band of small text above
// them; every other row has the one height of a line. It keeps nothing per row: it paints only
// the rows in sight and places every row from the first in sight (the scroll bar counts rows),
// so a list of a million rows grows, scrolls and repaints as one of ten does.
class ListBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    RowList& Items() { return rows_; }
    const RowList& Items() const { return rows_; }

    // Makes row `index` the one selected row and scrolls it into view.
    void select(std::size_t index);
    std::optional<std::size_t> selected() const { return selected_; }

    // A row drawn with a bar at its left edge, apart from the selection (none by default).
    void setMarkedRow(std::optional<std::size_t> index);
    std::optional<std::size_t> markedRow() const { return marked_; }
    // A row drawn on a light wash of the selection's colour (none by default): where a song is.
    // Its characters before `sungEnd` are washed deeper, as a karaoke display wipes a row timed
    // a character at a time.
    void setPassedRow(std::optional<std::size_t> index, qsizetype sungEnd = 0);
    std::optional<std::size_t> passedRow() const { return passed_; }
    qsizetype passedSungEnd() const { return passedSungEnd_; }

    // Karaoke timing in one row: its characters before `passedEnd` drawn as sung, and those from
    // `nextBegin` to `nextEnd` underlined as the unit the next tap starts (none where equal).
    struct UnitMarks {
        std::size_t row = 0;
        qsizetype passedEnd = 0;
        qsizetype nextBegin = 0;
        qsizetype nextEnd = 0;
        bool operator==(const UnitMarks&) const = default;
    };
    void setUnitMarks(std::optional<UnitMarks> marks);
    std::optional<UnitMarks> unitMarks() const { return unitMarks_; }
    // Where the next tap is a mora of the reading over the characters the marks underline: the
    // byte of the reading's text where that mora starts, underlined in the reading. Set after the
    // marks, which take it away.
    void setNextMora(std::optional<std::size_t> at);
    std::optional<std::size_t> nextMora() const { return nextMora_; }

    // Readings offered for row `row` and not yet taken (begin and end are bytes of the row as the
    // document holds it): drawn over their characters as readings are, in the link colour and
    // dotted underneath, so that they are never taken for the sheet's own. They replace any the
    // row had; an empty list takes them away. They go with the rows when the rows are replaced.
    void setSuggestions(std::size_t row, std::vector<core::SuggestedReading> readings);
    void clearSuggestions();
    const std::vector<core::SuggestedReading>& suggestions(std::size_t row) const;

    // The character at a point of the viewport: its row and the byte of the row where it starts.
    // Nothing off the rows, and beside the text of a row.
    struct CharacterPlace {
        std::size_t row = 0;
        std::size_t byte = 0;
        bool operator==(const CharacterPlace&) const = default;
    };
    std::optional<CharacterPlace> characterAt(QPoint point) const;

    // Where a reading of a row is drawn and over which characters: both boxes in the viewport.
    // The readings come first, in order, then the suggestions shown.
    struct ReadingBox {
        QRectF reading;
        QRectF parent;
        bool suggested = false;
    };
    std::vector<ReadingBox> readingBoxes(std::size_t row) const;

    // Scrolls as little as needed to bring row `index` whole into sight.
    void scrollToRow(std::size_t index);

    // Where row `index` lies in the viewport, in sight or not.
    QRect rowRect(std::size_t index) const;
    // The row at a point of the viewport, if any.
    std::optional<std::size_t> rowAt(QPoint point) const;
    // The first row in sight.
    std::size_t topRow() const;

signals:
    void rowDoubleClicked(std::size_t index);
    // A double click on a character of a row, after rowDoubleClicked: the byte of the row where
    // the character starts.
    void characterDoubleClicked(std::size_t row, std::size_t byte);
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void initRowOption(QStyleOptionViewItem& option) const;
    // Where the text of a row drawn in `rect` is laid out.
    QRect textAreaOf(QStyleOptionViewItem& option, const QRect& rect) const;
    // The unit marks over a row drawn in `option.rect`, its text laid out in `textArea`.
    void drawUnitMarks(QPainter& painter, const QStyleOptionViewItem& option,
                       const QRect& textArea) const;
    // A wash over the row's characters from the text's start to `end`.
    void washText(QPainter& painter, const QStyleOptionViewItem& option, const QRect& textArea,
                  qsizetype end, const QColor& colour) const;
    // Where the row's character `position` is drawn, its text laid out in `textArea`.
    qreal textX(const QStyleOptionViewItem& option, const QRect& textArea,
                qsizetype position) const;
    // A row as the common style draws an item, its text and focus frame in the areas given.
    void drawRow(QPainter& painter, const QStyleOptionViewItem& option, const QRect& textArea,
                 const QRect& focusArea) const;
    // A reading over the row's characters [begin, end), drawn in the row's band.
    struct PlacedReading {
        QString text;
        qsizetype begin = 0;
        qsizetype end = 0;
        bool suggested = false;
        const core::Reading* reading = nullptr; // the sheet's, when not a suggestion
    };
    std::vector<PlacedReading> placedReadings(std::size_t index) const;
    // Where reading `placed` is drawn, and how much narrower than its text (1 when not).
    struct DrawnReading {
        QRectF box;
        qreal scale = 1;
    };
    // `places` of the row's characters, whose band begins at `top`.
    DrawnReading readingPlace(const TextPlaces& places, int top, const PlacedReading& placed) const;
    void drawReadings(QPainter& painter, const QStyleOptionViewItem& option, const QRect& textArea,
                      std::size_t index) const;
    // The mora of `reading` that starts at byte `at`, underlined where the reading is drawn.
    void drawNextMora(QPainter& painter, const DrawnReading& place, const core::Reading& reading,
                      std::size_t at) const;
    // The font of readings after the list's (kept in readingFont_ while it stands).
    QFont readingFont() const;
    // Whether every row has one height: no reading in the sheet and none suggested.
    bool uniform() const { return suggestions_.empty() && !rows_.hasRuby(); }
    bool hasBand(std::size_t index) const;
    int heightOf(std::size_t index) const;
    // After rows changed: true when every row in sight was drawn again, as rows with readings
    // may have changed in height.
    bool followBands();
    void fitRowHeight();
    void updateScrollRange();
    // Rows that fit whole in the viewport, at least one.
    std::size_t rowsInSight() const;
    void selectAndShow(std::size_t index);
    void updateRow(std::size_t index);
    void forgetRowsFrom(std::size_t count);

    RowList rows_;
    int rowHeight_ = 1;
    int bandHeight_ = 0; // the band of readings above a row's characters
    QFont readingFont_;
    bool banded_ = false; // whether rows were last drawn of more than one height
    std::optional<std::size_t> selected_;
    std::optional<std::size_t> marked_;
    std::optional<std::size_t> passed_;
    std::optional<UnitMarks> unitMarks_;
    std::optional<std::size_t> nextMora_;
    qsizetype passedSungEnd_ = 0;
    std::map<std::size_t, std::vector<core::SuggestedReading>> suggestions_;
};

} // namespace permina::platform
