#pragma once

#include "Ticks.h"
#include "audio/Engine.h"
#include "core/Export.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace permina::platform {

// The result of binding or playing: `ok`, or the text to show the user.
struct SongResult {
    bool ok = true;
    QString message;
    bool cancelled = false; // the user stopped it: say so, no failure
    explicit operator bool() const { return ok; }
};

// A stretch of song time in milliseconds, [start, end); an end below 0 is the song's end.
struct SongSpan {
    std::int64_t start = 0;
    std::int64_t end = -1;
};

// Plays one bound song and says where in it the listener is. Every call returns at once (the
// decoding and the sound server's work run on their own threads), and the signals arrive on the
// thread the player lives on. Positions are song time in milliseconds, at any tempo.
class SongPlayer : public QObject {
    Q_OBJECT
public:
    // Without an output, plays through the sound server.
    explicit SongPlayer(std::unique_ptr<audio::AudioOutput> output = nullptr,
                        QObject* parent = nullptr);
    ~SongPlayer() override;

    // What a player made without an output plays through; an empty factory is the sound
    // server. Tests put a null output here.
    using OutputFactory = std::function<std::unique_ptr<audio::AudioOutput>()>;
    static void setOutputFactory(OutputFactory factory);

    // Opens the song and reaches the sound server. The file is opened on a worker thread: the
    // window stays drawn, and a song that takes long to open can be cancelled (see Waiting.h).
    // A song that cannot be opened (or whose open is cancelled) leaves the song bound before as
    // it was, where it was; once the new one is open the earlier one is let go, so a sound server
    // that cannot be reached then leaves none bound. A failure's result carries the message.
    SongResult bind(const QString& path);
    void unbind();
    bool isBound() const;
    QString path() const { return path_; }
    // The length the file states; 0 when unknown.
    std::int64_t length() const;
    // What the file says of the song (its title, artist, album and length), as far as it does;
    // nothing when no song is bound.
    core::SongInfo info() const;

    // Plays from the current position. Fails only when the sound server cannot be reached.
    SongResult play();
    // Moves to `milliseconds` and plays.
    SongResult play(std::int64_t milliseconds);
    void pause();
    // Stops and returns to 0.
    void reset();
    // Moves to `milliseconds`, playing on if playing.
    void seek(std::int64_t milliseconds);
    bool isPlaying() const { return state_ == State::Playing; }

    // Plays a span over and over, each pass heard to its end before the next begins at its
    // start, until a seek, pause, reset or endLoop. `span` is asked at each pass, so a change of
    // the span is heard on the next; when it gives nothing, the song stops where the last pass
    // ended (loopStopped). Fails, and plays nothing, when it gives nothing at once or the sound
    // server cannot be reached.
    using SpanSource = std::function<std::optional<SongSpan>()>;
    SongResult loop(SpanSource span);
    // The pass under way plays on into the rest of the song.
    void endLoop();
    bool isLooping() const { return static_cast<bool>(loopSpan_); }

    // Where the listener is in the song, in milliseconds, output latency taken off.
    std::int64_t position();

    // 50 to 100 percent in steps of 5 (other values are rounded to the nearest step); the pitch
    // stays. Positions stay in song time.
    void setTempo(int percent);
    int tempo() const { return tempo_; }

signals:
    // The song played to its end and has stopped there.
    void ended(std::int64_t position);
    // The sound server went away while playing; the song stopped at `position`.
    void soundLost(std::int64_t position, const QString& message);
    // A loop's pass begins again at `start`.
    void loopPassed(std::int64_t start);
    // A loop's span was gone when the next pass was due: the song stopped at `position`.
    void loopStopped(std::int64_t position);

private:
    enum class State { Stopped, Playing, Paused };

    // Plays from `frame`, up to the loop's end while looping; with the stream cued when it
    // starts there.
    void startStream(std::int64_t frame);
    // While stopped: a stream from the held position, ready in the output to start at once.
    void cue();
    // What the output tells of the stream numbered `generation`, moved to this thread.
    audio::AudioOutput::Events events(int generation);
    // Starts the loop's next pass at its span as it now stands; false when it gives none.
    bool startPass();
    void dropStream();
    std::int64_t streamFrame(); // song frame the listener is at while a stream exists
    std::int64_t toFrames(std::int64_t milliseconds) const;
    std::int64_t toMilliseconds(std::int64_t frames) const;
    void onDrained(int generation);
    void onLost(int generation);

    std::unique_ptr<audio::AudioOutput> output_;
    std::unique_ptr<audio::Song> decoder_;
    core::SongInfo tags_;                   // of the bound song, read when it was bound
    std::unique_ptr<audio::Stream> stream_; // playing, paused or cued
    bool cued_ = false;                     // stream_ is cued, at startFrame_
    QString path_;
    State state_ = State::Stopped;
    std::int64_t startFrame_ = 0; // where the current stream began
    std::int64_t heldFrame_ = 0;  // the position while there is no clock to read
    int tempo_ = 100;
    int generation_ = 0;        // events of an older stream are ignored
    SpanSource loopSpan_;       // while looping
    std::int64_t loopEnd_ = -1; // the song frame the current pass stops at; -1 the song's end
};

// Whether the path names a kind of audio file a song can be bound from (by its extension).
bool isSongPath(const QString& path);
// The open dialog's filter for songs.
QString songFilter();

// The stopwatch's reading source while a song is bound: the song position in milliseconds.
class SongReading : public ReadingSource {
public:
    explicit SongReading(SongPlayer& player) : player_(player) {}
    std::uint32_t now() override { return static_cast<std::uint32_t>(player_.position()); }

private:
    SongPlayer& player_;
};

} // namespace permina::platform
