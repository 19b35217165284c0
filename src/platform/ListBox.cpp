#include "ListBox.h"

#include "Failure.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <limits>
#include <new>

namespace permina::platform {

namespace {
// Qt's views address rows with int.
constexpr std::size_t kMaxRows = static_cast<std::size_t>(std::numeric_limits<int>::max());

int asRow(std::size_t index) {
    return static_cast<int>(index);
}
} // namespace

RowList::RowList(QObject* parent)
    : QAbstractListModel(parent),
      // windows-31j is code page 932 with the NEC and IBM extensions; never "ibm-943", which
      // turns 0x5C into a yen sign.
      shiftJis_("windows-31j", QStringDecoder::Flag::Stateless) {}

int RowList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : asRow(sheet_.count());
}

QVariant RowList::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const std::string_view row = sheet_.row(static_cast<std::size_t>(index.row()));
    const QByteArrayView bytes(row.data(), static_cast<qsizetype>(row.size()));
    if (showAsUtf8_ || !shiftJis_.isValid()) {
        return QString::fromUtf8(bytes);
    }
    // ICU's table for code page 932 swaps the control bytes 0x1A, 0x1C and 0x7F around. None of
    // them is ever the second byte of a character, so they are shown as themselves and only the
    // runs between them go through the decoder.
    QString text;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == '\x1A' || byte == '\x1C' || byte == '\x7F') {
            text += decodeShiftJis(bytes.sliced(runStart, i - runStart));
            text += QChar(static_cast<char16_t>(byte));
            runStart = i + 1;
        }
    }
    text += decodeShiftJis(bytes.sliced(runStart));
    return text;
}

QString RowList::decodeShiftJis(QByteArrayView bytes) const {
    if (bytes.isEmpty()) {
        return {};
    }
    // ICU shows a byte it cannot map as SUB (U+001A), which draws as nothing, and drops a lead
    // byte that the end of the row cuts off. A line feed after the row, which no row holds and
    // which ends no character, flushes such a byte out; both then show as the replacement mark.
    QByteArray flushed(bytes.data(), bytes.size());
    flushed.append('\n');
    QString text = shiftJis_.decode(flushed);
    text.chop(1);
    text.replace(QChar(0x1A), QChar::ReplacementCharacter);
    return text;
}

void RowList::replace(std::size_t index, std::string_view text) {
    try {
        sheet_.replace(index, text);
    } catch (const std::bad_alloc&) {
        throw Failure(texts::cannotInsertLine());
    } catch (const std::out_of_range&) {
        throw Failure(texts::cannotInsertLine());
    }
    const QModelIndex changed = this->index(asRow(index));
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void RowList::append(std::string_view text) {
    if (sheet_.count() >= kMaxRows) {
        throw Failure(texts::cannotInsertLine());
    }
    const int row = asRow(sheet_.count());
    beginInsertRows({}, row, row);
    try {
        sheet_.append(text);
    } catch (const std::bad_alloc&) {
        endInsertRows();
        throw Failure(texts::cannotInsertLine());
    }
    endInsertRows();
}

void RowList::removeLast() {
    if (sheet_.empty()) {
        return;
    }
    const int row = asRow(sheet_.count() - 1);
    beginRemoveRows({}, row, row);
    sheet_.removeLast();
    endRemoveRows();
}

void RowList::clear() {
    beginResetModel();
    sheet_.clear();
    endResetModel();
}

void RowList::assign(core::Sheet sheet, bool showAsUtf8) {
    beginResetModel();
    if (sheet.count() > kMaxRows) {
        // More rows than a view can address (a file of many gigabytes): refuse it whole.
        sheet_.clear();
        endResetModel();
        throw Failure(texts::cannotInsertLine());
    }
    sheet_ = std::move(sheet);
    showAsUtf8_ = showAsUtf8;
    endResetModel();
}

ListBox::ListBox(QWidget* parent) : QTableView(parent), rows_(this) {
    setModel(&rows_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false); // Tab leaves the list, as it leaves any other control
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    // One height for every row: a million rows load, grow and scroll without measuring each.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    fitRowHeight();
    setAcceptDrops(false);
}

void ListBox::fitRowHeight() {
    // The height the style gives a row of text in the list's font.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("Ag");
    verticalHeader()->setDefaultSectionSize(
        style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
}

void ListBox::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitRowHeight();
    }
}

void ListBox::select(std::size_t index) {
    const QModelIndex row = rows_.index(asRow(index));
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    scrollTo(row);
}

std::optional<std::size_t> ListBox::selected() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(rows.first().row());
}

} // namespace permina::platform
