/*
 * Turns drops on a form into one callback with the local paths, and reads the first bytes of a
 * file. The filter accepts drags that carry addresses, then at the drop collects the paths and
 * runs the callback through the guard.
 */
#include "FileDrop.h"

#include "Application.h"
#include "FilePath.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QWidget>

namespace permina::platform {

// The form is the parent, so it deletes this filter with itself.
FileDropTarget::FileDropTarget(QWidget* form, Dropped onDrop)
    : QObject(form), onDrop_(std::move(onDrop)) {
    form->setAcceptDrops(true);
    form->installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject* /*watched*/, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        QStringList paths;
        for (const QUrl& url : drop->mimeData()->urls()) {
            // Other addresses are skipped, so the callback may get an empty list.
            if (url.isLocalFile()) {
                paths << pathFromUrl(url); // the name's own bytes, UTF-8 or not
            }
        }
        drop->acceptProposedAction();
        const QPoint point = drop->position().toPoint();
        guarded([&] { onDrop_(paths, point); });
        return true;
    }
    default:
        return false;
    }
}

std::string fileStart(const QString& path, std::size_t most) {
    QFile file;
    if (!openForReading(file, path)) {
        return {};
    }
    const QByteArray start = file.read(static_cast<qint64>(most));
    return {start.constData(), static_cast<std::size_t>(start.size())};
}

} // namespace permina::platform
