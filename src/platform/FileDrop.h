#pragma once

#include <QObject>
#include <QPoint>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <string>

class QWidget;

namespace permina::platform {

// Lets a form take files dropped from the desktop: the local paths, in the order given, and the
// point of the drop in the form's coordinates. Only the form itself takes drops; its controls
// (an edit field would type the names) do not.
class FileDropTarget : public QObject {
    Q_OBJECT
public:
    using Dropped = std::function<void(const QStringList& paths, QPoint point)>;

    FileDropTarget(QWidget* form, Dropped onDrop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dropped onDrop_;
};

// The first `most` bytes of a file (fewer when it is shorter), to tell what kind of file was
// dropped before it is read; empty when it cannot be read.
std::string fileStart(const QString& path, std::size_t most);

} // namespace permina::platform
