/*
 * Draws a document's rows as a scrolling list and keeps selection, marks and readings in step with
 * its edits. The model decodes rows from the document's bytes when asked and turns the document's
 * signals into Qt model signals; the widget answers those by dropping stale indices, refitting the
 * scroll range and repainting. The scroll bar's value is the index of the top row, and a row's
 * place is found by adding up row heights from there. Rows have one height until readings or
 * suggestions exist; then a row that has some is taller by a band. Painting, hit testing and
 * scrolling share these heights and the same text start, so a change to one must reach the others.
 */
#include "ListBox.h"

#include "core/Morae.h"
#include "core/TextGuess.h"
#include "platform/ReadingPlace.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace permina::platform {

namespace {
// How much of a row is decoded for showing. A line of the list shows a few hundred characters
// at most; shaping a whole row of megabytes on every paint would freeze the window.
constexpr std::size_t kShownBytes = 4096;

// Qt counts rows and scroll steps in int where the sheet counts in std::size_t. The cast checks no
// range, so the index has to fit an int.
int asRow(std::size_t index) {
    return static_cast<int>(index);
}

// Whether the style draws an item of a view the common way, from its panel, its text and its
// focus frame. A row is then drawn here the same way but with its text laid out once, where the
// style lays it out again for every part it places. Other styles draw rows themselves.
bool drawsItemsTheCommonWay(const QStyle& style) {
    // The name is matched exactly: a style derived from one of these, or wrapped round it, reports
    // a class name of its own and so draws its rows itself.
    const char* const name = style.metaObject()->className();
    return qstrcmp(name, "QFusionStyle") == 0 || qstrcmp(name, "QWindowsStyle") == 0;
}

// The colour group an item's text is drawn in.
QPalette::ColorGroup textColorGroup(const QStyleOptionViewItem& option) {
    // Disabled is tested first because it wins over the window being active or not.
    if (!(option.state & QStyle::State_Enabled)) {
        return QPalette::Disabled;
    }
    return option.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

// An item's text in `area`, less the style's margins, cut with an ellipsis where it is too long.
void drawItemText(QPainter& painter, const QStyle& style, const QWidget* widget,
                  const QStyleOptionViewItem& option, const QRect& area) {
    // textX and characterAt work out this same margin. If the three differ, washes, readings and
    // clicks no longer meet the characters drawn here.
    const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = area.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    // No character drawn is narrower than a pixel, so a row never shows more characters than the
    // area is wide: the rest of a long row (thousands of characters) is cut before it is shaped,
    // and the row is drawn as it would be whole, elided where the area ends.
    const qsizetype mostShown = std::max(textRect.width(), 0) + 16;
    // With an area 300 pixels wide, at most 316 UTF-16 units are laid out. If the last of them is
    // the first half of a surrogate pair, one more is taken, since half a pair would be drawn as a
    // replacement glyph.
    qsizetype shown = option.text.size();
    if (shown > mostShown) {
        shown = option.text.at(mostShown - 1).isHighSurrogate() ? mostShown + 1 : mostShown;
    }
    QTextLayout layout(option.text.first(shown), option.font);
    layout.setTextOption(textOption);
    layout.beginLayout();
    qreal top = 0;
    // Manual wrapping breaks at line separators in the text alone, so a row without any gives one
    // line, however long. The width set here serves alignment and does not fold the line.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, top));
        top += line.height();
    }
    layout.endLayout();

    // The block of lines is aligned in the area as a whole; each line's own position is then
    // counted from the block's top left corner.
    const QRect layoutRect = QStyle::alignedRect(option.direction, option.displayAlignment,
                                                 layout.boundingRect().size().toSize(), textRect);
    const QPointF position = layoutRect.topLeft();
    const int lineCount = layout.lineCount();
    qreal height = 0;
    for (int i = 0; i < lineCount; ++i) {
        const QTextLine line = layout.lineAt(i);
        height += line.height();
        if (height + layoutRect.top() <= textRect.top()) {
            continue; // above the row
        }
        // As nothing is wrapped to fit, a line that is too long shows by its natural width being
        // greater than the area's.
        const bool tooWide = line.naturalTextWidth() > textRect.width();
        bool lastInSight = false;
        if (!tooWide && i + 1 < lineCount) {
            // Less than half the next line would show: this one ends in an ellipsis.
            const int nextHeight = static_cast<int>(height + layout.lineAt(i + 1).height() / 2);
            lastInSight = nextHeight + layoutRect.top() > textRect.height() + textRect.top();
        }
        if (tooWide || lastInSight) {
            // The elided text is a plain string outside the layout, so it is drawn at its
            // baseline, the line's top plus the ascent, where line.draw takes the layout's corner.
            // For the last line in sight the ellipsis is added first, as a line that fits would
            // get none from elidedText.
            QString text = layout.text().mid(line.textStart(), line.textLength());
            if (lastInSight) {
                text += QChar(0x2026);
            }
            const QString elided =
                QFontMetrics(option.font).elidedText(text, option.textElideMode, textRect.width());
            painter.save();
            painter.setFont(option.font);
            painter.drawText(
                QPointF(position.x() + line.x(), position.y() + line.y() + line.ascent()), elided);
            painter.restore();
        } else {
            line.draw(&painter, position);
        }
        if (height + layoutRect.top() >= textRect.bottom()) {
            break; // below the row
        }
    }
}

} // namespace

// Where the characters of a row's text stand as it is drawn from `left`: the text laid out once
// for every place asked, and no further than an area `width` wide can show.
class TextPlaces {
public:
    // The layout stops 16 characters beyond the area's width in pixels, as in drawItemText, so a
    // long row costs no more than what can be seen of it.
    TextPlaces(const QString& text, const QFont& font, qreal left, int width) : left_(left) {
        const qsizetype mostShown = std::max(width, 0) + 16;
        shown_ = std::min(text.size(), mostShown);
        layout_.setText(text.first(shown_));
        layout_.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout_.setTextOption(option);
        layout_.beginLayout();
        line_ = layout_.createLine();
        layout_.endLayout();
    }
    // A position beyond the part laid out is taken as its end, which keeps cursorToX within the
    // text.
    qreal x(qsizetype position) const {
        if (!line_.isValid()) {
            return left_;
        }
        return left_ +
               line_.cursorToX(static_cast<int>(std::clamp<qsizetype>(position, 0, shown_)));
    }

private:
    // The line is a handle into this layout and means nothing without it, so the two have to stay
    // together in one object.
    QTextLayout layout_;
    QTextLine line_;
    qreal left_ = 0;
    qsizetype shown_ = 0;
};

// --- RowList ---------------------------------------------------------------------------------

RowList::RowList(QObject* parent)
    : QAbstractListModel(parent), ownDocument_(std::make_unique<core::LyricDocument>()),
      ownSource_(std::make_unique<DocumentSignals>(*ownDocument_)) {
    // An empty document of the list's own is shown until another is given, so there is a source to
    // read from the start.
    show(*ownSource_);
}

RowList::~RowList() = default;

// The source is kept by address and must live as long as it is shown. The old connections go
// first, so that no signal of the former document reaches the list while it changes over. In the
// call from the constructor they are still empty, and disconnecting them does nothing.
void RowList::show(const DocumentSignals& source) {
    disconnect(replacedConnection_);
    disconnect(editedConnection_);
    beginResetModel();
    source_ = &source;
    // The list's own document goes once another is shown, and the signals object goes before the
    // document it was built on. The comparison by address spares both while it is the own source
    // that is shown.
    if (source_ != ownSource_.get()) {
        ownSource_.reset();
        ownDocument_.reset();
    }
    endResetModel();
    timing_.rowsReplaced();
    readings_.clear();
    replacedConnection_ = connect(source_, &DocumentSignals::replaced, this, [this] {
        // The timing and the readings are dropped before the reset is announced: the list's
        // handler for it asks at once whether there is ruby and measures rows.
        timing_.rowsReplaced();
        readings_.clear();
        beginResetModel();
        endResetModel();
    });
    editedConnection_ =
        connect(source_, &DocumentSignals::edited, this,
                [this](const core::Edit& edit, bool takenBack) { follow(edit, takenBack); });
}

// The list is flat: for a valid parent Qt expects the number of children of that row, which is 0.
int RowList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : asRow(count());
}

// The byte order mark can stand in the first row of a UTF-8 document alone. It is left out of the
// text but still counts in byte positions: in a first row of the mark and "A", the "A" is
// character 0 of the text and byte 3 of the row.
std::string_view RowList::shownBytes(std::size_t index, std::string_view row) const {
    if (index == 0 && document().encoding() == core::Encoding::Utf8 &&
        row.starts_with(core::kUtf8ByteOrderMark)) {
        row.remove_prefix(core::kUtf8ByteOrderMark.size());
    }
    return row;
}

// The cut falls between whole characters at or before the limit. The ellipsis added to a cut row
// is one character more than the bytes account for; shownPosition does not count it, and
// bytePosition has no byte for it.
QString RowList::decoded(std::string_view row) const {
    const core::Encoding encoding = document().encoding();
    const std::size_t length = core::shownLength(row, encoding, kShownBytes);
    QString text =
        decoder_.text(QByteArrayView(row.data(), static_cast<qsizetype>(length)), encoding);
    if (length < row.size()) {
        text += QChar(0x2026); // the row goes on
    }
    return text;
}

QString RowList::shownText(std::size_t index) const {
    return decoded(shownBytes(index, sheet().row(index)));
}

// Counts the characters before byte `at` by decoding just the bytes before it, which works the
// same for each encoding. In a UTF-8 row "あa", byte 3 gives 1 and byte 4 gives 2. A byte beyond
// the shown part gives the end of that part, so marks there gather at the end of the text.
qsizetype RowList::shownPosition(std::size_t index, std::size_t at) const {
    const std::string_view row = shownBytes(index, sheet().row(index).substr(0, at));
    const core::Encoding encoding = document().encoding();
    const std::size_t length = core::shownLength(row, encoding, kShownBytes);
    return decoder_.text(QByteArrayView(row.data(), static_cast<qsizetype>(length)), encoding)
        .size();
}

// The inverse of shownPosition: the byte where the character at `position` starts, or none for a
// negative position and for one at or past the end of the shown text, such as a long row's
// ellipsis.
std::optional<std::size_t> RowList::bytePosition(std::size_t index, qsizetype position) const {
    if (position < 0) {
        return std::nullopt;
    }
    const std::string_view row = sheet().row(index);
    const core::Encoding encoding = document().encoding();
    const std::size_t shown = core::shownLength(row, encoding, kShownBytes);
    // The character starts where the last whole start of the row with `position` characters
    // before it ends: a search over starts that cut no character in two.
    const auto before = [&](std::size_t at) {
        return shownPosition(index, core::shownLength(row, encoding, at));
    };
    if (before(shown) <= position) {
        return std::nullopt; // at or past the end of what is shown
    }
    // For "あい" in UTF-8 and position 1, low goes from 0 to 3, 4 and 5 while high stays at 6,
    // because cutting at 4 or 5 falls back to byte 3 with one character before it. Low ends inside
    // the second character, and the last shownLength takes it back to 3, where that character
    // starts.
    std::size_t low = 0;      // before(low) <= position
    std::size_t high = shown; // before(high) > position
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (before(middle) <= position ? low : high) = middle;
    }
    return core::shownLength(row, encoding, low);
}

QVariant RowList::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    return shownText(static_cast<std::size_t>(index.row()));
}

bool RowList::hasRuby() const {
    return !timing_.ruby(sheet(), document().encoding()).empty();
}

// The reference lasts until the kept readings are cleared: by an edit, by another document, or by
// a later call that finds the store full. Use it at once and don't hold it across any of these.
const std::vector<core::Reading>& RowList::readings(std::size_t index) const {
    static const std::vector<core::Reading> none;
    // A missing row and a sheet without ruby both share one empty list, so a sheet without ruby is
    // not timed row by row.
    if (index >= count() || !hasRuby()) {
        return none;
    }
    if (const auto known = readings_.find(index); known != readings_.end()) {
        return known->second;
    }
    // Those of the rows drawn lately: a list scrolled through a long sheet keeps no more.
    constexpr std::size_t kKept = 4096;
    // The store is emptied whole instead of row by row; rows still in sight are read again the
    // next time they are measured or painted.
    if (readings_.size() >= kKept) {
        readings_.clear();
    }
    return readings_[index] = timing_.row(sheet(), index, document().encoding()).readings;
}

QString RowList::shownReading(std::string_view text) const {
    return decoded(text);
}

// The timing hears of the edit and the readings are dropped before any signal goes out, since the
// list's handlers measure rows while they run.
void RowList::follow(const core::Edit& edit, bool takenBack) {
    timing_.rowsEdited(edit);
    readings_.clear();
    // The document has changed already; the view hears of rows that came or went at the end, and
    // once of the span of rows that changed, however many: a shift of a million tags is one
    // repaint.
    for (const core::RowChange& change : edit.changes) {
        // Changes within rows that stay are left to the single dataChanged below. `takenBack`
        // turns the direction round: a row the edit had added is now gone, so it is announced as
        // removed.
        if (!change.added()) {
            continue;
        }
        const int row = asRow(change.row());
        if (takenBack) {
            beginRemoveRows({}, row, row);
            endRemoveRows();
        } else {
            beginInsertRows({}, row, row);
            endInsertRows();
        }
    }
    // The span is asked for with the present row count, after the rows have come or gone, and
    // there may be none to report.
    if (const auto changed = edit.changedRows(count())) {
        emit dataChanged(index(asRow(changed->first)), index(asRow(changed->last)),
                         {Qt::DisplayRole});
    }
}

// --- ListBox ---------------------------------------------------------------------------------

ListBox::ListBox(QWidget* parent) : QAbstractScrollArea(parent), rows_(this) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // long rows are cut, not scrolled
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Both the frame and its viewport decline drops, so a drag over the list is left to the
    // widgets it lies in.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    // Qt fills the viewport with the base colour before each paint, so the space below the last
    // row needs no drawing in paintEvent.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    fitRowHeight();

    connect(&rows_, &RowList::modelReset, this, [this] {
        const bool hadSelection = selected_.has_value();
        // Each of these holds a row index or an offset into a row of the former rows, and none of
        // them means anything in the new ones.
        selected_.reset();
        marked_.reset();
        passed_.reset();
        unitMarks_.reset();
        nextMora_.reset();
        suggestions_.clear();
        banded_ = !uniform();
        updateScrollRange();
        verticalScrollBar()->setValue(0);
        viewport()->update();
        // Emitted last, so that a listener that asks the list back finds it settled on the new
        // rows.
        if (hadSelection) {
            emit selectionChanged();
        }
    });
    connect(&rows_, &RowList::rowsInserted, this, [this](const QModelIndex&, int first, int) {
        // When followBands has refitted the range and repainted the viewport, nothing is left to
        // do. Otherwise rows have one height, and a row added at the end changes the range and its
        // own place alone.
        if (followBands()) {
            return;
        }
        updateScrollRange();
        updateRow(static_cast<std::size_t>(first));
    });
    connect(&rows_, &RowList::rowsRemoved, this, [this](const QModelIndex&, int first, int) {
        // Rows go at the end, so the indices below `first` still name the same rows, and those
        // from it on are forgotten before the range is fitted again.
        forgetRowsFrom(static_cast<std::size_t>(first));
        updateScrollRange();
        viewport()->update();
    });
    connect(&rows_, &RowList::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                if (followBands()) {
                    return; // rows in sight may have come or gone with their readings
                }
                // Only the rows in sight are painted again: a shift changes a million at once.
                const std::size_t top = topRow();
                const std::size_t from = std::max(static_cast<std::size_t>(first.row()), top);
                // rowsInSight counts whole rows, so top plus that count takes in the row cut off
                // by the bottom edge too. If the changed span lies out of sight, `from` comes
                // after `to` and nothing is painted.
                const std::size_t to =
                    std::min(static_cast<std::size_t>(last.row()), top + rowsInSight());
                for (std::size_t row = from; row <= to; ++row) {
                    updateRow(row);
                }
            });
}

void ListBox::initRowOption(QStyleOptionViewItem& option) const {
    option.initFrom(this);
    // initFrom takes over the widget's focus and hover. Left in, they would show on each row
    // instead of on the one paintEvent picks.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.font = font();
    option.fontMetrics = fontMetrics();
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = Qt::ElideRight;
    option.features = QStyleOptionViewItem::HasDisplay;
    option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    option.showDecorationSelected = true;
    option.widget = this;
}

void ListBox::fitRowHeight() {
    // The height the style gives a row of text in the list's font.
    QStyleOptionViewItem option;
    initRowOption(option);
    option.text = QStringLiteral("Ag");
    // At least 1, because rows in sight and rows under the mouse are found by dividing by this
    // height.
    rowHeight_ = std::max(
        1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
    // The band's height has to be known before the scroll range is fitted, as that adds up the
    // heights of banded rows.
    readingFont_ = readingFont();
    bandHeight_ = QFontMetrics(readingFont_).height();
    updateScrollRange();
    viewport()->update();
}

QFont ListBox::readingFont() const {
    // Furigana: half the size of the row's characters, yet large enough to be read.
    constexpr int kSmallestPixels = 8;
    QFont reading = font();
    // The size is taken from QFontInfo because a font set in points reports no pixel size of its
    // own. A 20 pixel font gives readings of 10, and one of 14 gives 8 instead of 7.
    reading.setPixelSize(std::max(kSmallestPixels, QFontInfo(font()).pixelSize() / 2));
    return reading;
}

// An entry among the suggestions is enough and is looked up first, which spares timing the row for
// its own readings.
bool ListBox::hasBand(std::size_t index) const {
    return suggestions_.contains(index) || !rows_.readings(index).empty();
}

int ListBox::heightOf(std::size_t index) const {
    // uniform() is asked first, so that in a sheet without bands no row is looked into for its
    // height. With lines of 20 and a band of 11, a row with readings takes 31.
    return !uniform() && hasBand(index) ? rowHeight_ + bandHeight_ : rowHeight_;
}

// Returns true when it has refitted the range and asked for a full repaint, so that the caller can
// stop there. The state from before counts as well: when the last band has just gone, rows move up
// though none has a band now.
bool ListBox::followBands() {
    const bool banded = !uniform();
    if (!banded && !banded_) {
        return false;
    }
    banded_ = banded;
    updateScrollRange();
    viewport()->update();
    return true;
}

// Counts whole rows from the top one, and gives at least 1 so that paging always moves. In a
// height of 100, rows of 30, 50 and 30 end at 30, 80 and 110, which makes 2. If the rows end at 80
// with lines of 20, one more line is counted for the space left.
std::size_t ListBox::rowsInSight() const {
    const int height = viewport()->height();
    if (uniform()) {
        return static_cast<std::size_t>(std::max(1, height / rowHeight_));
    }
    std::size_t fit = 0;
    int y = 0;
    const std::size_t count = rows_.count();
    for (std::size_t row = topRow(); row < count; ++row) {
        y += heightOf(row);
        if (y > height) {
            return std::max<std::size_t>(1, fit);
        }
        ++fit;
    }
    // Below the last row, room for rows of a line each.
    return std::max<std::size_t>(1, fit + static_cast<std::size_t>((height - y) / rowHeight_));
}

void ListBox::updateScrollRange() {
    const std::size_t count = rows_.count();
    const std::size_t inSight = rowsInSight();
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(static_cast<int>(inSight));
    if (uniform()) {
        // With 100 rows and 12 in sight the top row can be 0 to 88, which puts the last row at the
        // bottom edge.
        bar->setRange(0, count > inSight ? asRow(count - inSight) : 0);
        return;
    }
    // The last rows whole in sight at the bottom: the first of them is the farthest top.
    const int height = viewport()->height();
    // How many banded rows fit depends on which they are, so the farthest top is found by adding
    // heights up from the last row instead of from the present top.
    std::size_t top = count;
    int y = 0;
    while (top > 0 && y + heightOf(top - 1) <= height) {
        y += heightOf(top - 1);
        --top;
    }
    // If even the last row is taller than the viewport, the loop leaves `top` at the count, and
    // the cap makes the last row the farthest top.
    bar->setRange(0, asRow(std::min(top, count > 0 ? count - 1 : 0)));
}

std::size_t ListBox::topRow() const {
    return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

// The place is counted from the top row, so rows above sight get a negative one. With top row 5
// and lines of 20, row 7 starts at 40. The sum is kept in long long because a distance of many
// rows times their height can pass the range of int.
QRect ListBox::rowRect(std::size_t index) const {
    const std::size_t top = topRow();
    long long y = (static_cast<long long>(index) - static_cast<long long>(top)) * rowHeight_;
    if (!uniform()) {
        // Rows near sight are placed by their own heights, those beyond by a line each.
        const long long reach = viewport()->height() + 2LL * (rowHeight_ + bandHeight_);
        std::size_t row = top;
        y = 0;
        if (index >= top) {
            for (; row < index && y <= reach; ++row) {
                y += heightOf(row);
            }
            y += static_cast<long long>(index - row) * rowHeight_;
        } else {
            while (row > index && y >= -reach) {
                --row;
                y -= heightOf(row);
            }
            y -= static_cast<long long>(row - index) * rowHeight_;
        }
    }
    // Far-off rows lie somewhere far off; only rows near sight need exact places.
    const auto clamped = static_cast<int>(std::clamp<long long>(
        y, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2));
    return {0, clamped, viewport()->width(), heightOf(index)};
}

// Gives none outside the viewport and below the last row. A point on the border between two rows
// belongs to the lower one: with lines of 20, y 19 is in the top row and y 20 in the next.
std::optional<std::size_t> ListBox::rowAt(QPoint point) const {
    if (point.y() < 0 || !viewport()->rect().contains(point)) {
        return std::nullopt;
    }
    const std::size_t count = rows_.count();
    if (uniform()) {
        const std::size_t index = topRow() + static_cast<std::size_t>(point.y() / rowHeight_);
        if (index >= count) {
            return std::nullopt;
        }
        return index;
    }
    int y = 0;
    for (std::size_t row = topRow(); row < count; ++row) {
        y += heightOf(row);
        if (point.y() < y) {
            return row;
        }
    }
    return std::nullopt;
}

void ListBox::updateRow(std::size_t index) {
    const QRect rect = rowRect(index);
    if (rect.intersects(viewport()->rect())) {
        viewport()->update(rect);
    }
}

// Forgets what refers to rows from `count` on. The next mora is an offset into the reading under
// the unit marks, so it goes with them.
void ListBox::forgetRowsFrom(std::size_t count) {
    if (selected_ && *selected_ >= count) {
        selected_.reset();
        emit selectionChanged();
    }
    if (marked_ && *marked_ >= count) {
        marked_.reset();
    }
    if (passed_ && *passed_ >= count) {
        passed_.reset();
    }
    if (unitMarks_ && unitMarks_->row >= count) {
        unitMarks_.reset();
        nextMora_.reset();
    }
    suggestions_.erase(suggestions_.lower_bound(count), suggestions_.end());
}

void ListBox::setSuggestions(std::size_t row, std::vector<core::SuggestedReading> readings) {
    if (row >= rows_.count()) {
        return;
    }
    // An empty list removes the row's entry instead of storing it, since hasBand goes by the
    // entry's being there and would keep a band with nothing in it.
    if (readings.empty()) {
        suggestions_.erase(row);
    } else {
        suggestions_[row] = std::move(readings);
    }
    followBands();
    updateRow(row);
}

void ListBox::clearSuggestions() {
    if (suggestions_.empty()) {
        return;
    }
    suggestions_.clear();
    // followBands still knows the state from before, so it repaints even when these were the last
    // bands.
    followBands();
}

const std::vector<core::SuggestedReading>& ListBox::suggestions(std::size_t row) const {
    static const std::vector<core::SuggestedReading> none;
    const auto found = suggestions_.find(row);
    return found != suggestions_.end() ? found->second : none;
}

// Leaves `rect` in the option as well as measuring with it. A caller that needs the whole row
// there has to set it again, as readingBoxes does.
QRect ListBox::textAreaOf(QStyleOptionViewItem& option, const QRect& rect) const {
    option.rect = rect;
    return style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
}

// Works from the widget point to a row, from there to a character of the shown text, and last to a
// byte of the row. The height within the row isn't looked at, so a point in the band of readings
// gives the character below it.
std::optional<ListBox::CharacterPlace> ListBox::characterAt(QPoint point) const {
    const auto index = rowAt(point);
    if (!index) {
        return std::nullopt;
    }
    QStyleOptionViewItem option;
    initRowOption(option);
    option.text = rows_.shownText(*index);
    const QRect rect = rowRect(*index);
    // The characters stand in the lowest line of the row, whatever the band above takes.
    const QRect area = textAreaOf(option, rect.adjusted(0, rect.height() - rowHeight_, 0, 0));
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const qreal x = point.x() - textX(option, area, 0);
    if (x < 0 || point.x() >= area.right() - margin) {
        return std::nullopt; // beside the text, or where a long row's ellipsis stands
    }
    QTextLayout layout(option.text, option.font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid() || x >= line.naturalTextWidth()) {
        return std::nullopt;
    }
    // CursorOnCharacter gives the character under the point, not the nearest gap between two. With
    // characters 20 wide, x 35 gives 1, where the nearest gap would be 2.
    const int position = line.xToCursor(x, QTextLine::CursorOnCharacter);
    const auto byte = rows_.bytePosition(*index, position);
    if (!byte) {
        return std::nullopt;
    }
    return CharacterPlace{*index, *byte};
}

// Scrolls as little as needed: a row above sight becomes the top one, a row below sight comes to
// the bottom, and a row wholly in sight moves nothing. With 12 lines in sight, row 30 makes row 19
// the top.
void ListBox::scrollToRow(std::size_t index) {
    const std::size_t top = topRow();
    const std::size_t inSight = rowsInSight();
    if (index < top) {
        verticalScrollBar()->setValue(asRow(index));
    } else if (uniform()) {
        if (index >= top + inSight) {
            verticalScrollBar()->setValue(asRow(index - inSight + 1));
        }
    } else if (const QRect rect = rowRect(index);
               rect.top() + rect.height() > viewport()->height()) {
        // The row at the bottom, with as many rows above it as fit whole.
        const int height = viewport()->height();
        // Starts from the row itself and takes in rows above it while they fit whole. A row taller
        // than the viewport becomes the top row, so its upper part is what shows.
        std::size_t first = index;
        int y = heightOf(index);
        while (first > 0 && y + heightOf(first - 1) <= height) {
            y += heightOf(first - 1);
            --first;
        }
        verticalScrollBar()->setValue(asRow(first));
    }
}

void ListBox::select(std::size_t index) {
    if (index >= rows_.count()) {
        return;
    }
    selectAndShow(index);
}

void ListBox::selectAndShow(std::size_t index) {
    const std::optional<std::size_t> before = selected_;
    selected_ = index;
    // Scrolling comes before the repaints because updateRow finds rows by the present top row. The
    // signal comes last and only for a real change, so pressing the selected row again brings it
    // into sight without one.
    scrollToRow(index);
    if (before) {
        updateRow(*before);
    }
    updateRow(index);
    if (before != selected_) {
        emit selectionChanged();
    }
}

void ListBox::setPassedRow(std::optional<std::size_t> index, qsizetype sungEnd) {
    if (index && *index >= rows_.count()) {
        index.reset();
    }
    // Without a row the sung length means nothing; setting it to 0 makes repeated calls with no
    // row equal, so they end at the comparison below.
    if (!index) {
        sungEnd = 0;
    }
    if (passed_ == index && passedSungEnd_ == sungEnd) {
        return; // asked on every tick of the clock
    }
    // The row that had the wash is repainted as well as the one that gets it, or the old wash
    // would stay on the screen.
    if (passed_) {
        updateRow(*passed_);
    }
    passed_ = index;
    passedSungEnd_ = sungEnd;
    if (passed_) {
        updateRow(*passed_);
    }
}

void ListBox::setUnitMarks(std::optional<UnitMarks> marks) {
    if (marks && marks->row >= rows_.count()) {
        marks.reset();
    }
    if (unitMarks_ == marks) {
        return;
    }
    // The next mora belonged to the old marks, so a caller sets it after the marks. Setting equal
    // marks returns above and keeps it.
    nextMora_.reset();
    if (unitMarks_) {
        updateRow(unitMarks_->row);
    }
    unitMarks_ = marks;
    if (unitMarks_) {
        updateRow(unitMarks_->row);
    }
}

void ListBox::setNextMora(std::optional<std::size_t> at) {
    // The mora is drawn in the row of the unit marks, so without them there is none to keep.
    if (!unitMarks_) {
        at.reset();
    }
    if (nextMora_ == at) {
        return;
    }
    nextMora_ = at;
    if (unitMarks_) {
        updateRow(unitMarks_->row);
    }
}

void ListBox::setMarkedRow(std::optional<std::size_t> index) {
    if (index && *index >= rows_.count()) {
        index.reset();
    }
    if (marked_) {
        updateRow(*marked_);
    }
    marked_ = index;
    if (marked_) {
        updateRow(*marked_);
    }
}

void ListBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const std::size_t count = rows_.count();
    const std::size_t top = topRow();
    const QRect area = event->rect();
    // The row that shows the keyboard focus: the selected one, or the first while none is.
    const std::size_t focusRow = selected_.value_or(0);
    const bool showFocus = hasFocus();
    const bool uniformRows = uniform();

    QStyleOptionViewItem option;
    initRowOption(option);
    const QStyle::State base = option.state;
    const Qt::Alignment alignment = option.displayAlignment;
    std::size_t first = top;
    int y = 0;
    if (uniformRows) {
        first = top + static_cast<std::size_t>(std::max(0, area.top()) / rowHeight_);
    } else {
        // Banded rows have to be passed one by one from the top, and `y` then stands where the
        // first row to paint begins.
        while (first < count && y + heightOf(first) <= area.top()) {
            y += heightOf(first);
            ++first;
        }
    }
    const QStyle& look = *style();
    const bool common = drawsItemsTheCommonWay(look);
    // Where a row's text and focus frame go, the same in every row but for its top.
    QRect textArea;
    QRect focusArea;
    if (common) {
        // Measured once for a row of a single line at the top of the viewport. Each row then moves
        // these areas down by its own top, and by its band where it has one, which spares asking
        // the style again.
        option.rect = QRect(0, 0, viewport()->width(), rowHeight_);
        textArea = look.subElementRect(QStyle::SE_ItemViewItemText, &option, this);
        focusArea = look.subElementRect(QStyle::SE_ItemViewItemFocusRect, &option, this);
    }
    for (std::size_t index = first; index < count; ++index) {
        QRect rect;
        if (uniformRows) {
            rect = rowRect(index);
        } else {
            rect = QRect(0, y, viewport()->width(), heightOf(index));
            y += rect.height();
        }
        // QRect::bottom() is the last pixel inside the area, so a row that starts right on it is
        // still painted.
        if (rect.top() > area.bottom()) {
            break;
        }
        // A row with readings: its characters in the lower line, the readings in a band above.
        const int band = rect.height() - rowHeight_;
        option.rect = rect;
        option.text = rows_.shownText(index);
        // One option serves all the rows, so its state and alignment start afresh each time; else
        // the selected row's look would carry over to those after it.
        option.state = base;
        option.displayAlignment =
            band > 0 ? (alignment & ~Qt::AlignVCenter) | Qt::AlignBottom : alignment;
        if (passed_ == index && selected_ != index) {
            // A light wash of the selection's colour: where the song is, apart from the bar.
            QColor wash = palette().color(QPalette::Highlight);
            wash.setAlpha(60);
            // Filled before the text is drawn, so the characters stand on the wash instead of
            // under it.
            painter.fillRect(rect, wash);
        }
        if (selected_ == index) {
            option.state |= QStyle::State_Selected;
        }
        if (showFocus && focusRow == index) {
            option.state |= QStyle::State_HasFocus;
        }
        if (common) {
            // The text moves down by the band while the focus frame grows by it, so the frame
            // encloses the readings too.
            const QRect focus = focusArea.translated(0, rect.top()).adjusted(0, 0, 0, band);
            drawRow(painter, option, textArea.translated(0, rect.top() + band), focus);
        } else {
            look.drawControl(QStyle::CE_ItemViewItem, &option, &painter, this);
        }
        QRect shownText = common ? textArea.translated(0, rect.top() + band)
                                 : look.subElementRect(QStyle::SE_ItemViewItemText, &option, this);
        if (!common && band > 0) {
            // The style gives the text area of the whole row here; the band is taken off its top
            // so that washes and readings treat it like the area of the common way.
            shownText.setTop(rect.top() + band);
        }
        if (passed_ == index && passedSungEnd_ > 0 && selected_ != index) {
            washText(painter, option, shownText, passedSungEnd_, QColor(0x3C, 0xA0, 0x50, 90));
        }
        if (band > 0) {
            drawReadings(painter, option, shownText, index);
        }
        if (unitMarks_ && unitMarks_->row == index) {
            drawUnitMarks(painter, option, shownText);
        }
        if (marked_ == index) {
            // A bar at the left edge, beside the text, apart from the selection's colours.
            painter.fillRect(QRect(rect.left(), rect.top(), 3, rect.height()),
                             QColor(0xE0, 0x8A, 0x00));
        }
    }
}

// Turns the byte ranges of readings and suggestions into characters of the shown text. The entries
// of the sheet's own readings point into the model's kept readings, so the result is for use at
// once, before an edit or another call can clear those.
std::vector<ListBox::PlacedReading> ListBox::placedReadings(std::size_t index) const {
    std::vector<PlacedReading> placed;
    const std::size_t size = rows_.row(index).size();
    const auto at = [&](std::size_t byte) { return rows_.shownPosition(index, byte); };
    const std::vector<core::Reading>& readings = rows_.readings(index);
    placed.reserve(readings.size() + suggestions(index).size());
    for (const core::Reading& reading : readings) {
        placed.push_back({rows_.shownReading(reading.text), at(reading.over.begin),
                          at(reading.over.end), false, &reading});
    }
    for (const core::SuggestedReading& suggestion : suggestions(index)) {
        const bool overReading =
            std::any_of(readings.begin(), readings.end(), [&](const core::Reading& reading) {
                // The ranges exclude their ends, so neighbours do not overlap: a suggestion over
                // bytes 3 to 6 may stand beside a reading over 0 to 3, but not beside one over 0
                // to 4.
                return suggestion.begin < reading.over.end && reading.over.begin < suggestion.end;
            });
        if (overReading || suggestion.begin >= suggestion.end || suggestion.end > size) {
            continue; // the sheet's own reading is shown there, or the row changed since
        }
        placed.push_back({QString::fromUtf8(suggestion.reading), at(suggestion.begin),
                          at(suggestion.end), true, nullptr});
    }
    return placed;
}

// The reading's natural width is measured here, and the scale that comes back applies to the width
// alone. Whoever draws in the box has to apply it, as drawReadings does through the painter and
// drawNextMora in its sums.
ListBox::DrawnReading ListBox::readingPlace(const TextPlaces& places, int top,
                                            const PlacedReading& placed) const {
    const platform::ReadingPlace place =
        placeReading(places.x(placed.begin), places.x(placed.end),
                     QFontMetricsF(readingFont_).horizontalAdvance(placed.text));
    return {QRectF(place.left, top, place.width, bandHeight_), place.scale};
}

void ListBox::drawReadings(QPainter& painter, const QStyleOptionViewItem& option,
                           const QRect& textArea, std::size_t index) const {
    const QFont& font = readingFont_;
    const QFontMetricsF metrics(font);
    // Laid out once for the row and asked for both ends of each reading.
    const TextPlaces places(option.text, option.font, textX(option, textArea, 0), textArea.width());
    const QColor text = option.palette.color(
        textColorGroup(option),
        option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor suggested = option.palette.color(textColorGroup(option), QPalette::Link);
    painter.save();
    // The clip is as wide as the text area but as high as the row, so a reading cannot run out at
    // the sides and the band stays open for drawing.
    painter.setClipRect(
        QRect(textArea.left(), option.rect.top(), textArea.width(), option.rect.height()));
    painter.setFont(font);
    for (const PlacedReading& placed : placedReadings(index)) {
        const DrawnReading place = readingPlace(places, option.rect.top(), placed);
        painter.save();
        // Moved first and scaled after, so that the scale squeezes the glyphs from the box's left
        // edge and leaves the edge itself where it is. The ascent brings the origin down to the
        // baseline.
        painter.translate(place.box.left(), place.box.top() + metrics.ascent());
        painter.scale(place.scale, 1);
        painter.setPen(placed.suggested ? suggested : text);
        painter.drawText(QPointF(0, 0), placed.text);
        painter.restore();
        if (placed.suggested) {
            // Dotted underneath: offered, not yet the sheet's.
            QPen dots(suggested, 1, Qt::DotLine);
            painter.setPen(dots);
            const qreal under = place.box.bottom() - 1;
            painter.drawLine(QPointF(place.box.left(), under), QPointF(place.box.right(), under));
        } else if (unitMarks_ && unitMarks_->row == index && nextMora_ &&
                   unitMarks_->nextBegin == placed.begin && unitMarks_->nextEnd == placed.end) {
            // Drawn when the next unit covers the very characters this reading stands over. A
            // reading that isn't suggested has its pointer set, so it can be followed here.
            drawNextMora(painter, place, *placed.reading, *nextMora_);
        }
    }
    painter.restore();
}

// `at` is the byte in the reading where the mora starts; if no mora starts there, nothing is
// drawn.
void ListBox::drawNextMora(QPainter& painter, const DrawnReading& place,
                           const core::Reading& reading, std::size_t at) const {
    for (const core::Mora& mora : core::morae(reading.text, rows_.document().encoding())) {
        if (mora.begin != at) {
            continue;
        }
        const QFontMetricsF metrics(readingFont_);
        // The text before the byte is measured at its natural width and then scaled as the reading
        // is. With morae 10 wide and a scale of 0.5, the bar under the second runs from 5 to 10
        // pixels right of the box's edge.
        const auto x = [&](std::size_t byte) {
            const std::string_view before = std::string_view(reading.text).substr(0, byte);
            return place.box.left() +
                   metrics.horizontalAdvance(rows_.shownReading(before)) * place.scale;
        };
        painter.fillRect(
            QRectF(x(mora.begin), place.box.bottom() - 2, x(mora.end) - x(mora.begin), 2),
            QColor(0xE0, 0x8A, 0x00));
    }
}

// Gives, for each reading of the row, its box in the band and the box of the characters under it,
// in viewport coordinates at the present scroll position. A missing row, or a list without bands,
// gives none.
std::vector<ListBox::ReadingBox> ListBox::readingBoxes(std::size_t row) const {
    std::vector<ReadingBox> boxes;
    if (row >= rows_.count() || uniform()) {
        return boxes;
    }
    QStyleOptionViewItem option;
    initRowOption(option);
    option.text = rows_.shownText(row);
    const QRect rect = rowRect(row);
    const int band = rect.height() - rowHeight_;
    const QRect textArea = textAreaOf(option, rect.adjusted(0, band, 0, 0));
    // Measuring the text area left the lower line in the option; the whole row goes back in before
    // the option is used further.
    option.rect = rect;
    const TextPlaces places(option.text, option.font, textX(option, textArea, 0), textArea.width());
    for (const PlacedReading& placed : placedReadings(row)) {
        const qreal left = places.x(placed.begin);
        const qreal right = places.x(placed.end);
        boxes.push_back({readingPlace(places, rect.top(), placed).box,
                         QRectF(left, rect.top() + band, right - left, rowHeight_),
                         placed.suggested});
    }
    return boxes;
}

// The place is the width of the characters before `position`, counted from the text's start. With
// a margin of 3 and characters 20 wide, position 2 lies 43 pixels right of the area's edge.
qreal ListBox::textX(const QStyleOptionViewItem& option, const QRect& textArea,
                     qsizetype position) const {
    // The text is drawn from the area's left edge less the margin drawItemText keeps.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return textArea.left() + margin +
           QFontMetricsF(option.font).horizontalAdvance(option.text.left(position));
}

void ListBox::washText(QPainter& painter, const QStyleOptionViewItem& option, const QRect& textArea,
                       qsizetype end, const QColor& colour) const {
    const qreal left = textX(option, textArea, 0);
    painter.save();
    // The fill below is as high as the row; this clip keeps it within the text's own line, off the
    // band of readings, and ends it where the text area ends.
    painter.setClipRect(textArea.intersected(option.rect));
    painter.fillRect(
        QRectF(left, option.rect.top(), textX(option, textArea, end) - left, option.rect.height()),
        colour);
    painter.restore();
}

void ListBox::drawUnitMarks(QPainter& painter, const QStyleOptionViewItem& option,
                            const QRect& textArea) const {
    if (unitMarks_->passedEnd > 0) {
        // The units tapped: a wash over the text, as a karaoke display wipes it.
        washText(painter, option, textArea, unitMarks_->passedEnd, QColor(0x3C, 0xA0, 0x50, 70));
    }
    if (unitMarks_->nextEnd > unitMarks_->nextBegin) {
        // The unit the next tap starts: a bar under it, in the colour of the next row's mark.
        const qreal left = textX(option, textArea, unitMarks_->nextBegin);
        painter.save();
        painter.setClipRect(textArea.intersected(option.rect));
        // The last three pixel rows of the row: in one from 0 to 19 the bar covers 17, 18 and 19.
        painter.fillRect(QRectF(left, option.rect.bottom() - 2,
                                textX(option, textArea, unitMarks_->nextEnd) - left, 3),
                         QColor(0xE0, 0x8A, 0x00));
        painter.restore();
    }
}

// Draws in the order panel, text, focus frame, so that neither the selection's background nor the
// text covers what comes after it.
void ListBox::drawRow(QPainter& painter, const QStyleOptionViewItem& option, const QRect& textArea,
                      const QRect& focusArea) const {
    const QStyle& look = *style();
    painter.save();
    painter.setClipRect(option.rect);
    look.drawPrimitive(QStyle::PE_PanelItemViewItem, &option, &painter, this);
    if (!option.text.isEmpty()) {
        painter.setPen(option.palette.color(
            textColorGroup(option),
            option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        drawItemText(painter, look, this, option, textArea);
    }
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Only the part common to all style options is taken over, such as the state and the
        // palette; the frame's own rectangle and background follow.
        focus.QStyleOption::operator=(option);
        focus.rect = focusArea;
        // Qt styles may leave the focus frame out unless the state says that focus is being shown
        // for the keyboard.
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup group =
            option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor = option.palette.color(
            group, option.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        look.drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    painter.restore();
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // A press below the last row finds none and leaves the selection as it was.
        if (const auto index = rowAt(event->position().toPoint())) {
            selectAndShow(*index);
        }
    }
    event->accept();
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with the button down moves the selection along, as in any list.
    if (event->buttons() & Qt::LeftButton) {
        // Once the mouse leaves the viewport no row is found, so the selection stays at the last
        // row passed.
        if (const auto index = rowAt(event->position().toPoint())) {
            selectAndShow(*index);
        }
    }
    event->accept();
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const auto index = rowAt(event->position().toPoint())) {
            // Qt sends the double click in place of the second press, so the row is selected here
            // as well.
            selectAndShow(*index);
            emit rowDoubleClicked(*index);
            // The point is looked up afresh after the listeners of rowDoubleClicked have run. If
            // they scrolled or changed the rows, the character reported is the one now under it.
            if (const auto character = characterAt(event->position().toPoint())) {
                emit characterDoubleClicked(character->row, character->byte);
            }
            return;
        }
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    const std::size_t count = rows_.count();
    if (count == 0) {
        event->ignore();
        return;
    }
    const std::size_t last = count - 1;
    // A page is one row less than is in sight, so that one row stays as a guide: 12 in sight give
    // 11. With a single row in sight it is still 1, or the key would not move.
    const std::size_t page = std::max<std::size_t>(1, rowsInSight() - (rowsInSight() > 1 ? 1 : 0));
    // With nothing selected, a move starts before the first row.
    const bool none = !selected_.has_value();
    const std::size_t at = selected_.value_or(0);
    std::size_t to = at;
    switch (event->key()) {
    case Qt::Key_Down:
        to = none ? 0 : std::min(last, at + 1);
        break;
    case Qt::Key_Up:
        to = at == 0 ? 0 : at - 1;
        break;
    case Qt::Key_PageDown:
        // From before the first row, a page of 11 leads to row 10. The moves up test before they
        // subtract, because the index is unsigned and would wrap below 0.
        to = none ? std::min(last, page - 1) : std::min(last, at + page);
        break;
    case Qt::Key_PageUp:
        to = at > page ? at - page : 0;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = last;
        break;
    default:
        event->ignore(); // Enter and the rest go on to the window
        return;
    }
    selectAndShow(to);
    event->accept();
}

void ListBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The height decides how many rows fit, and with that the page step and the farthest top row.
    updateScrollRange();
}

void ListBox::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The row height, the font of the readings and the band all come from the font and the
        // style.
        fitRowHeight();
    }
}

void ListBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The focus frame appears or goes with the focus, on the selected row or on the first when
    // none is.
    viewport()->update();
}

void ListBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void ListBox::scrollContentsBy(int /*dx*/, int dy) {
    // The rows still in sight are moved as they are drawn; only those that come into sight are
    // drawn anew (a tap at the end of a long list scrolls it by a row).
    long long pixels = static_cast<long long>(dy) * rowHeight_;
    if (!uniform()) {
        // The rows that came into sight above (dy > 0), or went out of it there.
        const std::size_t top = topRow();
        const auto rows = static_cast<std::size_t>(std::llabs(dy));
        const std::size_t from = dy > 0 ? top : top - std::min(top, rows);
        const std::size_t to = dy > 0 ? top + rows : top;
        pixels = 0;
        // Adding stops at the viewport's height, so a long jump does not measure each row it
        // passes.
        for (std::size_t row = from; row < to && pixels < viewport()->height(); ++row) {
            pixels += heightOf(row);
        }
        pixels = dy > 0 ? pixels : -pixels;
    }
    // After a move of a whole viewport or more, no row drawn before is still in sight, so there is
    // nothing to shift and all is painted anew.
    if (pixels != 0 && std::llabs(pixels) < viewport()->height()) {
        viewport()->scroll(0, static_cast<int>(pixels));
    } else {
        viewport()->update();
    }
}

} // namespace permina::platform
