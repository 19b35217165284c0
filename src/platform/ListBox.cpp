#include "ListBox.h"

#include "Failure.h"

#include <QItemSelectionModel>

#include <limits>
#include <new>

namespace permina::platform {

namespace {
// Qt's views address rows with int.
constexpr std::size_t kMaxRows = static_cast<std::size_t>(std::numeric_limits<int>::max());

int asRow(std::size_t index) { return static_cast<int>(index); }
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
    return QString(shiftJis_.decode(bytes));
}

void RowList::Replace(std::size_t index, std::string_view text) {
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

void RowList::Append(std::string_view text) {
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

void RowList::Clear() {
    beginResetModel();
    sheet_.clear();
    endResetModel();
}

void RowList::Assign(core::Sheet sheet, bool showAsUtf8) {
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

ListBox::ListBox(QWidget* parent) : QListView(parent), rows_(this) {
    setModel(&rows_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true); // a million rows load and scroll without measuring each
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(false);
}

void ListBox::Select(std::size_t index) {
    const QModelIndex row = rows_.index(asRow(index));
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    scrollTo(row);
}

std::optional<std::size_t> ListBox::Selected() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(rows.first().row());
}

} // namespace permina::platform
