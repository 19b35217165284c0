// The floor of the first load: a program that links only Qt reads the file chosen in Qt's own
// open dialog (set up as the program sets it up) into a list of its rows, each decoded from
// Shift-JIS when it is shown, in a view of rows of one height. See FirstLoad.cpp.

#include "DialogLoad.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QListView>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

namespace {

class Rows : public QAbstractListModel {
public:
    void read(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        beginResetModel();
        bytes_ = file.readAll();
        starts_.clear();
        starts_.reserve(static_cast<std::size_t>(bytes_.size() / 32)); // rows of about 40 bytes
        qsizetype at = 0;
        while (at < bytes_.size()) {
            starts_.push_back(at);
            const qsizetype end = bytes_.indexOf('\n', at);
            at = end < 0 ? bytes_.size() : end + 1;
        }
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(starts_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        const auto row = static_cast<std::size_t>(index.row());
        const qsizetype begin = starts_[row];
        qsizetype end = row + 1 < starts_.size() ? starts_[row + 1] : bytes_.size();
        while (end > begin && (bytes_[end - 1] == '\n' || bytes_[end - 1] == '\r')) {
            --end;
        }
        QStringDecoder decode("Shift_JIS");
        return QString(decode(QByteArrayView(bytes_).sliced(begin, end - begin)));
    }

private:
    QByteArray bytes_;
    std::vector<qsizetype> starts_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: permina_first_load_qt PATH\n");
        return 2;
    }
    QApplication application(argc, argv);
    QWidget window;
    window.resize(480, 260);
    auto* list = new QListView(&window);
    list->setUniformItemSizes(true);
    (new QVBoxLayout(&window))->addWidget(list);
    Rows rows;
    list->setModel(&rows);
    const auto open = [&] {
        QFileDialog dialog(&window);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({QStringLiteral("Text (*.txt)"), QStringLiteral("All (*)")});
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            rows.read(dialog.selectedFiles().constFirst());
        }
    };
    permina::bench::DialogLoad load(window, *list, QString::fromLocal8Bit(argv[1]), open,
                                    [&] { return rows.rowCount() > 0; });
    return load.run();
}
