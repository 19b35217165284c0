#include "ListBox.h"

#include "core/TextGuess.h"

#include <QEvent>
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

int asRow(std::size_t index) {
    return static_cast<int>(index);
}

// Whether the style draws an item of a view the common way, from its panel, its text and its
// focus frame. A row is then drawn here the same way but with its text laid out once, where the
// style lays it out again for every part it places. Other styles draw rows themselves.
bool drawsItemsTheCommonWay(const QStyle& style) {
    const char* const name = style.metaObject()->className();
    return qstrcmp(name, "QFusionStyle") == 0 || qstrcmp(name, "QWindowsStyle") == 0;
}

// The colour group an item's text is drawn in.
QPalette::ColorGroup textColorGroup(const QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_Enabled)) {
        return QPalette::Disabled;
    }
    return option.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

// An item's text in `area`, less the style's margins, cut with an ellipsis where it is too long.
void drawItemText(QPainter& painter, const QStyle& style, const QWidget* widget,
                  const QStyleOptionViewItem& option, const QRect& area) {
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
    qsizetype shown = option.text.size();
    if (shown > mostShown) {
        shown = option.text.at(mostShown - 1).isHighSurrogate() ? mostShown + 1 : mostShown;
    }
    QTextLayout layout(option.text.first(shown), option.font);
    layout.setTextOption(textOption);
    layout.beginLayout();
    qreal top = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, top));
        top += line.height();
    }
    layout.endLayout();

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
        const bool tooWide = line.naturalTextWidth() > textRect.width();
        bool lastInSight = false;
        if (!tooWide && i + 1 < lineCount) {
            // Less than half the next line would show: this one ends in an ellipsis.
            const int nextHeight = static_cast<int>(height + layout.lineAt(i + 1).height() / 2);
            lastInSight = nextHeight + layoutRect.top() > textRect.height() + textRect.top();
        }
        if (tooWide || lastInSight) {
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

// --- RowList ---------------------------------------------------------------------------------

RowList::RowList(QObject* parent)
    : QAbstractListModel(parent), ownDocument_(std::make_unique<core::LyricDocument>()),
      ownSource_(std::make_unique<DocumentSignals>(*ownDocument_)) {
    show(*ownSource_);
}

RowList::~RowList() = default;

void RowList::show(const DocumentSignals& source) {
    disconnect(replacedConnection_);
    disconnect(editedConnection_);
    beginResetModel();
    source_ = &source;
    if (source_ != ownSource_.get()) {
        ownSource_.reset();
        ownDocument_.reset();
    }
    endResetModel();
    replacedConnection_ = connect(source_, &DocumentSignals::replaced, this, [this] {
        beginResetModel();
        endResetModel();
    });
    editedConnection_ =
        connect(source_, &DocumentSignals::edited, this,
                [this](const core::Edit& edit, bool takenBack) { follow(edit, takenBack); });
}

int RowList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : asRow(count());
}

std::string_view RowList::shownBytes(std::size_t index, std::string_view row) const {
    if (index == 0 && document().encoding() == core::Encoding::Utf8 &&
        row.starts_with(core::kUtf8ByteOrderMark)) {
        row.remove_prefix(core::kUtf8ByteOrderMark.size());
    }
    return row;
}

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

qsizetype RowList::shownPosition(std::size_t index, std::size_t at) const {
    const std::string_view row = shownBytes(index, sheet().row(index).substr(0, at));
    const core::Encoding encoding = document().encoding();
    const std::size_t length = core::shownLength(row, encoding, kShownBytes);
    return decoder_.text(QByteArrayView(row.data(), static_cast<qsizetype>(length)), encoding)
        .size();
}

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

void RowList::follow(const core::Edit& edit, bool takenBack) {
    // The document has changed already; the view hears of rows that came or went at the end, and
    // once of the span of rows that changed, however many: a shift of a million tags is one
    // repaint.
    for (const core::RowChange& change : edit.changes) {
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
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    fitRowHeight();

    connect(&rows_, &RowList::modelReset, this, [this] {
        const bool hadSelection = selected_.has_value();
        selected_.reset();
        marked_.reset();
        passed_.reset();
        unitMarks_.reset();
        suggestions_.clear();
        updateScrollRange();
        verticalScrollBar()->setValue(0);
        viewport()->update();
        if (hadSelection) {
            emit selectionChanged();
        }
    });
    connect(&rows_, &RowList::rowsInserted, this, [this](const QModelIndex&, int first, int) {
        updateScrollRange();
        updateRow(static_cast<std::size_t>(first));
    });
    connect(&rows_, &RowList::rowsRemoved, this, [this](const QModelIndex&, int first, int) {
        forgetRowsFrom(static_cast<std::size_t>(first));
        updateScrollRange();
        viewport()->update();
    });
    connect(&rows_, &RowList::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                // Only the rows in sight are painted again: a shift changes a million at once.
                const std::size_t top = topRow();
                const std::size_t from = std::max(static_cast<std::size_t>(first.row()), top);
                const std::size_t to =
                    std::min(static_cast<std::size_t>(last.row()), top + rowsInSight());
                for (std::size_t row = from; row <= to; ++row) {
                    updateRow(row);
                }
            });
}

void ListBox::initRowOption(QStyleOptionViewItem& option) const {
    option.initFrom(this);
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
    rowHeight_ = std::max(
        1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
    updateScrollRange();
    viewport()->update();
}

std::size_t ListBox::rowsInSight() const {
    return static_cast<std::size_t>(std::max(1, viewport()->height() / rowHeight_));
}

void ListBox::updateScrollRange() {
    const std::size_t count = rows_.count();
    const std::size_t inSight = rowsInSight();
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(static_cast<int>(inSight));
    bar->setRange(0, count > inSight ? asRow(count - inSight) : 0);
}

std::size_t ListBox::topRow() const {
    return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

QRect ListBox::rowRect(std::size_t index) const {
    const auto offset = static_cast<long long>(index) - static_cast<long long>(topRow());
    const long long y = offset * rowHeight_;
    // Far-off rows lie somewhere far off; only rows near sight need exact places.
    const auto clamped = static_cast<int>(std::clamp<long long>(
        y, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2));
    return {0, clamped, viewport()->width(), rowHeight_};
}

std::optional<std::size_t> ListBox::rowAt(QPoint point) const {
    if (point.y() < 0 || !viewport()->rect().contains(point)) {
        return std::nullopt;
    }
    const std::size_t index = topRow() + static_cast<std::size_t>(point.y() / rowHeight_);
    if (index >= rows_.count()) {
        return std::nullopt;
    }
    return index;
}

void ListBox::updateRow(std::size_t index) {
    const QRect rect = rowRect(index);
    if (rect.intersects(viewport()->rect())) {
        viewport()->update(rect);
    }
}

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
    }
    suggestions_.erase(suggestions_.lower_bound(count), suggestions_.end());
}

void ListBox::setSuggestions(std::size_t row, std::vector<core::SuggestedReading> readings) {
    if (row >= rows_.count()) {
        return;
    }
    if (readings.empty()) {
        suggestions_.erase(row);
    } else {
        suggestions_[row] = std::move(readings);
    }
    updateScrollRange();
    viewport()->update();
}

void ListBox::clearSuggestions() {
    if (suggestions_.empty()) {
        return;
    }
    suggestions_.clear();
    updateScrollRange();
    viewport()->update();
}

const std::vector<core::SuggestedReading>& ListBox::suggestions(std::size_t row) const {
    static const std::vector<core::SuggestedReading> none;
    const auto found = suggestions_.find(row);
    return found != suggestions_.end() ? found->second : none;
}

QRect ListBox::textAreaOf(QStyleOptionViewItem& option, const QRect& rect) const {
    option.rect = rect;
    return style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
}

std::optional<ListBox::CharacterPlace> ListBox::characterAt(QPoint point) const {
    const auto index = rowAt(point);
    if (!index) {
        return std::nullopt;
    }
    QStyleOptionViewItem option;
    initRowOption(option);
    option.text = rows_.shownText(*index);
    const QRect area = textAreaOf(option, rowRect(*index));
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
    const int position = line.xToCursor(x, QTextLine::CursorOnCharacter);
    const auto byte = rows_.bytePosition(*index, position);
    if (!byte) {
        return std::nullopt;
    }
    return CharacterPlace{*index, *byte};
}

void ListBox::scrollToRow(std::size_t index) {
    const std::size_t top = topRow();
    const std::size_t inSight = rowsInSight();
    if (index < top) {
        verticalScrollBar()->setValue(asRow(index));
    } else if (index >= top + inSight) {
        verticalScrollBar()->setValue(asRow(index - inSight + 1));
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
    if (!index) {
        sungEnd = 0;
    }
    if (passed_ == index && passedSungEnd_ == sungEnd) {
        return; // asked on every tick of the clock
    }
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
    if (unitMarks_) {
        updateRow(unitMarks_->row);
    }
    unitMarks_ = marks;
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

    QStyleOptionViewItem option;
    initRowOption(option);
    const QStyle::State base = option.state;
    const std::size_t first = top + static_cast<std::size_t>(std::max(0, area.top()) / rowHeight_);
    const QStyle& look = *style();
    const bool common = drawsItemsTheCommonWay(look);
    // Where a row's text and focus frame go, the same in every row but for its top.
    QRect textArea;
    QRect focusArea;
    if (common) {
        option.rect = rowRect(first);
        textArea = look.subElementRect(QStyle::SE_ItemViewItemText, &option, this)
                       .translated(0, -option.rect.top());
        focusArea = look.subElementRect(QStyle::SE_ItemViewItemFocusRect, &option, this)
                        .translated(0, -option.rect.top());
    }
    for (std::size_t index = first; index < count; ++index) {
        const QRect rect = rowRect(index);
        if (rect.top() > area.bottom()) {
            break;
        }
        option.rect = rect;
        option.text = rows_.shownText(index);
        option.state = base;
        if (passed_ == index && selected_ != index) {
            // A light wash of the selection's colour: where the song is, apart from the bar.
            QColor wash = palette().color(QPalette::Highlight);
            wash.setAlpha(60);
            painter.fillRect(rect, wash);
        }
        if (selected_ == index) {
            option.state |= QStyle::State_Selected;
        }
        if (showFocus && focusRow == index) {
            option.state |= QStyle::State_HasFocus;
        }
        if (common) {
            drawRow(painter, option, textArea.translated(0, rect.top()),
                    focusArea.translated(0, rect.top()));
        } else {
            look.drawControl(QStyle::CE_ItemViewItem, &option, &painter, this);
        }
        const QRect shownText =
            common ? textArea.translated(0, rect.top())
                   : look.subElementRect(QStyle::SE_ItemViewItemText, &option, this);
        if (passed_ == index && passedSungEnd_ > 0 && selected_ != index) {
            washText(painter, option, shownText, passedSungEnd_, QColor(0x3C, 0xA0, 0x50, 90));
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
        painter.fillRect(QRectF(left, option.rect.bottom() - 2,
                                textX(option, textArea, unitMarks_->nextEnd) - left, 3),
                         QColor(0xE0, 0x8A, 0x00));
        painter.restore();
    }
}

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
        focus.QStyleOption::operator=(option);
        focus.rect = focusArea;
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
        if (const auto index = rowAt(event->position().toPoint())) {
            selectAndShow(*index);
        }
    }
    event->accept();
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with the button down moves the selection along, as in any list.
    if (event->buttons() & Qt::LeftButton) {
        if (const auto index = rowAt(event->position().toPoint())) {
            selectAndShow(*index);
        }
    }
    event->accept();
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const auto index = rowAt(event->position().toPoint())) {
            selectAndShow(*index);
            emit rowDoubleClicked(*index);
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
    updateScrollRange();
}

void ListBox::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitRowHeight();
    }
}

void ListBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ListBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void ListBox::scrollContentsBy(int /*dx*/, int dy) {
    // The rows still in sight are moved as they are drawn; only those that come into sight are
    // drawn anew (a tap at the end of a long list scrolls it by a row).
    const long long pixels = static_cast<long long>(dy) * rowHeight_;
    if (pixels != 0 && std::llabs(pixels) < viewport()->height()) {
        viewport()->scroll(0, static_cast<int>(pixels));
    } else {
        viewport()->update();
    }
}

} // namespace permina::platform
