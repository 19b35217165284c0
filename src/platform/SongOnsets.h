#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace permina::platform {

// Where notes and syllables begin in the bound song, found on a worker thread of its own once the
// song is bound (it decodes the whole song, which takes a while): hints for the user, never
// applied on their own. Each search drops the one before it; a result that comes in after its
// search was dropped is ignored.
class SongOnsets : public QObject {
    Q_OBJECT
public:
    explicit SongOnsets(QObject* parent = nullptr);
    // Stops the search under way and waits for its thread.
    ~SongOnsets() override;
    SongOnsets(const SongOnsets&) = delete;
    SongOnsets& operator=(const SongOnsets&) = delete;

    // Starts finding the onsets of the song at `path`, the ones known so far forgotten.
    void search(const QString& path);
    // Drops the search under way and the onsets: no song is bound.
    void clear();

    // The onsets found, in milliseconds of song time, in order; empty while the search runs.
    const std::vector<std::int64_t>& onsets() const { return onsets_; }
    // Whether the search for the current song has ended (it may have found none).
    bool isFound() const { return found_; }

signals:
    // The search for the current song ended: onsets() holds what it found.
    void found();
    // The onsets known or looked for were dropped (the song was closed, or another is searched):
    // onsets() is empty.
    void cleared();

private:
    // Drops the search under way and the onsets; whether there were any or one was under way.
    bool drop();
    void take(int serial, std::vector<std::int64_t> onsets);

    QThreadPool pool_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::vector<std::int64_t> onsets_;
    int serial_ = 0; // of the current search; a result of another is stale
    bool found_ = false;
};

} // namespace permina::platform
