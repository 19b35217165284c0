#include "SongOnsets.h"

#include "FilePath.h"
#include "SongEngine.h"

#include <string>
#include <utility>

namespace permina::platform {

SongOnsets::SongOnsets(QObject* parent) : QObject(parent) {
    // One search at a time: a new one waits for the dropped one to notice it was dropped.
    pool_.setMaxThreadCount(1);
}

SongOnsets::~SongOnsets() {
    drop();
    pool_.waitForDone();
}

void SongOnsets::search(const QString& path) {
    clear();
    audio::Engine* engine = songEngine();
    const auto native = nativePath(path);
    if (engine == nullptr || !native || native->isEmpty()) {
        return;
    }
    const int serial = serial_;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    pool_.start([this, engine, serial, cancelled, name = native->toStdString()] {
        std::vector<std::int64_t> onsets = engine->findOnsets(name, cancelled.get());
        if (cancelled->load()) {
            return;
        }
        // Delivered on the thread this object lives on; the destructor waits for this thread,
        // so the object is still there.
        QMetaObject::invokeMethod(
            this,
            [this, serial, onsets = std::move(onsets)]() mutable {
                take(serial, std::move(onsets));
            },
            Qt::QueuedConnection);
    });
}

void SongOnsets::clear() {
    if (drop()) {
        emit cleared();
    }
}

bool SongOnsets::drop() {
    const bool had = found_ || cancelled_;
    ++serial_;
    if (cancelled_) {
        cancelled_->store(true);
        cancelled_.reset();
    }
    onsets_.clear();
    found_ = false;
    return had;
}

void SongOnsets::take(int serial, std::vector<std::int64_t> onsets) {
    if (serial != serial_) {
        return;
    }
    onsets_ = std::move(onsets);
    found_ = true;
    cancelled_.reset();
    emit found();
}

} // namespace permina::platform
