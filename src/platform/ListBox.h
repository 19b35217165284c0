#pragma once

#include "core/Sheet.h"

#include <QAbstractListModel>
#include <QStringDecoder>
#include <QTableView>

#include <optional>
#include <string_view>

namespace permina::platform {

// The rows of a list box: byte rows held once, in a core::Sheet, decoded only to be shown.
class RowList : public QAbstractListModel {
    Q_OBJECT
public:
    explicit RowList(QObject* parent = nullptr);

    std::size_t count() const { return sheet_.count(); }
    std::string_view row(std::size_t index) const { return sheet_.row(index); }
    const core::Sheet& sheet() const { return sheet_; }

    void replace(std::size_t index, std::string_view text);
    void append(std::string_view text);
    void removeLast();
    void clear();
    // Puts all rows of a loaded file in at once: one reset, one repaint.
    void assign(core::Sheet sheet, bool showAsUtf8);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QString decodeShiftJis(QByteArrayView bytes) const;

    core::Sheet sheet_;
    bool showAsUtf8_ = false;
    mutable QStringDecoder shiftJis_;
};

// A single-selection list of byte rows: one column filling the width, every row one height, no
// headers or grid. A table view places rows of one height by arithmetic, so adding a row to a
// million costs what it costs for ten; a list view lays every row out again for each one added.
class ListBox : public QTableView {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    RowList& Items() { return rows_; }
    const RowList& Items() const { return rows_; }

    // Makes row `index` the one selected row and scrolls it into view.
    void select(std::size_t index);
    std::optional<std::size_t> selected() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitRowHeight();

    RowList rows_;
};

} // namespace permina::platform
