/*
 * Turns play, pause, seek, tempo and loop requests into streams of one decoded song handed to an
 * audio output. A seek while playing, a new tempo or a loop's next pass replaces the stream rather
 * than altering it, and while stopped a stream is cued ahead so that the next play can start at
 * once. The output's reports come back as queued calls carrying a generation number, which
 * dropStream raises so that late ones are ignored. The position is worked out from the time heard
 * while playing, and kept in heldFrame_ otherwise.
 */
#include "SongPlayer.h"

#include "FilePath.h"
#include "SongEngine.h"
#include "SongTexts.h"
#include "Waiting.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace permina::platform {

using audio::AudioError;

namespace {
// Shared by all players and built on first use, so setting it does not depend on the order of
// static initialisation.
SongPlayer::OutputFactory& outputFactory() {
    static SongPlayer::OutputFactory factory;
    return factory;
}
} // namespace

bool isSongPath(const QString& path) {
    static const QStringList kinds = {QStringLiteral(".mp3"),  QStringLiteral(".m4a"),
                                      QStringLiteral(".aac"),  QStringLiteral(".ogg"),
                                      QStringLiteral(".oga"),  QStringLiteral(".opus"),
                                      QStringLiteral(".flac"), QStringLiteral(".wav")};
    const QString name = QFileInfo(path).fileName();
    // A bare extension is no song: "Song.MP3" passes, but ".mp3" alone fails the size test.
    return std::any_of(kinds.begin(), kinds.end(), [&](const QString& kind) {
        return name.endsWith(kind, Qt::CaseInsensitive) && name.size() > kind.size();
    });
}

QString songFilter() {
    return QStringLiteral("音声ファイル (*.mp3 *.m4a *.aac *.ogg *.oga *.opus *.flac *.wav)|*.mp3|"
                          "全てのファイル(*.*)|*.*");
}

void SongPlayer::setOutputFactory(OutputFactory factory) {
    outputFactory() = std::move(factory);
}

SongPlayer::SongPlayer(std::unique_ptr<audio::AudioOutput> output, QObject* parent)
    : QObject(parent), output_(std::move(output)) {
    if (!output_ && outputFactory()) {
        output_ = outputFactory()();
    }
    // Else the sound server's output, made by the engine once the first song is bound.
}

SongPlayer::~SongPlayer() {
    dropStream();
}

SongResult SongPlayer::bind(const QString& path) {
    // The song bound so far stays until the new one has opened: a file that is no song, or a
    // cancelled open, costs nothing.
    QString why;
    audio::Engine* engine = songEngine(&why);
    if (engine == nullptr) {
        return {false, texts::engineMissing(why)};
    }
    std::unique_ptr<audio::Song> decoder = engine->makeSong();
    // The name's own bytes: it need not be UTF-8.
    const std::optional<QByteArray> native = nativePath(path);
    // Stands when the path has no usable native name, since the open is then skipped.
    AudioError error = AudioError::Unreadable;
    if (native && !native->isEmpty()) {
        const std::string name = native->toStdString();
        const bool kept =
            runWhileWaiting(texts::openingSong(path), [&](const std::atomic<bool>& cancelled) {
                // The worker writes this local; runWhileWaiting joins its thread before returning,
                // so the value is settled when it is read below.
                error = decoder->open(name, &cancelled);
            });
        // A cancel wins even if the open finished in the meantime: the new decoder is dropped and
        // the bound song stays.
        if (!kept || error == AudioError::Cancelled) {
            return {false, texts::songError(AudioError::Cancelled, path), true};
        }
    }
    if (error != AudioError::None) {
        return {false, texts::songError(error, path)};
    }
    unbind();
    if (!output_) {
        output_ = engine->makeServerOutput();
    }
    error = output_->connect();
    if (error != AudioError::None) {
        return {false, texts::songError(error, path)};
    }
    // The tags as opened: once the song plays, its stream is read on another thread.
    tags_ = {decoder->tag("title"), decoder->tag("artist"), decoder->tag("album"), 0};
    decoder_ = std::move(decoder);
    path_ = path;
    cue();
    return {};
}

void SongPlayer::unbind() {
    loopSpan_ = nullptr;
    // The stream is made from the decoder, so it goes first.
    dropStream();
    decoder_.reset();
    tags_ = {};
    path_.clear();
    state_ = State::Stopped;
    heldFrame_ = 0;
}

bool SongPlayer::isBound() const {
    return decoder_ != nullptr;
}

std::int64_t SongPlayer::length() const {
    return decoder_ ? toMilliseconds(decoder_->statedFrames()) : 0;
}

core::SongInfo SongPlayer::info() const {
    core::SongInfo info = tags_;
    info.lengthMs = length();
    return info;
}

// Resumes a paused stream in place; otherwise connects again and starts at heldFrame_, where the
// cued stream can be taken over. With no song bound, or while already playing, it does nothing and
// reports success.
SongResult SongPlayer::play() {
    if (!decoder_ || state_ == State::Playing) {
        return {};
    }
    if (state_ == State::Paused && stream_) {
        output_->setPaused(false);
        state_ = State::Playing;
        return {};
    }
    const AudioError error = output_->connect();
    if (error != AudioError::None) {
        return {false, texts::songError(error, path_)};
    }
    startStream(heldFrame_);
    state_ = State::Playing;
    return {};
}

SongResult SongPlayer::play(std::int64_t milliseconds) {
    seek(milliseconds);
    return play();
}

void SongPlayer::pause() {
    if (state_ != State::Playing) {
        return;
    }
    // Read while the stream still exists: in a loop, cue() below replaces it.
    heldFrame_ = streamFrame();
    if (isLooping()) {
        // The stream would stop at the loop's end: the next play starts one that goes on.
        loopSpan_ = nullptr;
        // cue() does nothing unless the state is Stopped and the loop is cleared, so both come
        // first.
        state_ = State::Stopped;
        cue();
        return;
    }
    output_->setPaused(true);
    state_ = State::Paused;
}

void SongPlayer::reset() {
    loopSpan_ = nullptr;
    dropStream();
    heldFrame_ = 0;
    if (decoder_) {
        state_ = State::Stopped;
        cue();
    }
}

void SongPlayer::seek(std::int64_t milliseconds) {
    if (!decoder_) {
        return;
    }
    loopSpan_ = nullptr;
    const std::int64_t frame = toFrames(std::max<std::int64_t>(milliseconds, 0));
    if (state_ == State::Playing) {
        startStream(frame);
        return;
    }
    heldFrame_ = frame;
    // Ends a pause too, so that the next play starts at the new frame instead of resuming the old
    // stream.
    state_ = State::Stopped;
    cue();
}

std::int64_t SongPlayer::position() {
    if (state_ == State::Playing && stream_) {
        return toMilliseconds(streamFrame());
    }
    return toMilliseconds(heldFrame_);
}

SongResult SongPlayer::loop(SpanSource span) {
    if (!decoder_) {
        return {false, {}};
    }
    const AudioError error = output_->connect();
    if (error != AudioError::None) {
        return {false, texts::songError(error, path_)};
    }
    loopSpan_ = std::move(span);
    if (!startPass()) {
        loopSpan_ = nullptr;
        return {false, {}};
    }
    state_ = State::Playing;
    return {};
}

void SongPlayer::endLoop() {
    if (!isLooping()) {
        return;
    }
    // Cleared before the restart, so that startStream makes a stream without the loop's end.
    loopSpan_ = nullptr;
    if (state_ == State::Playing && stream_) {
        startStream(streamFrame());
    }
}

bool SongPlayer::startPass() {
    const std::optional<SongSpan> span = loopSpan_();
    // An end at or before the start gives no pass: 2000 to 2000 is refused, while 2000 to -1 runs
    // to the song's end.
    if (!span || (span->end >= 0 && span->end <= span->start)) {
        return false;
    }
    loopEnd_ = span->end >= 0 ? toFrames(span->end) : -1;
    startStream(toFrames(std::max<std::int64_t>(span->start, 0)));
    return true;
}

void SongPlayer::setTempo(int percent) {
    // Clamped first, then rounded: 72 gives 74 / 5 * 5 = 70, 73 gives 75 / 5 * 5 = 75, and 30
    // gives 50.
    const int step = (std::clamp(percent, 50, 100) + 2) / 5 * 5;
    if (step == tempo_) {
        return;
    }
    if (state_ == State::Playing && stream_) {
        // Taken before tempo_ changes, since streamFrame scales the time heard by the tempo the
        // stream was made with.
        const std::int64_t frame = streamFrame();
        tempo_ = step;
        startStream(frame);
        return;
    }
    tempo_ = step;
    if (stream_) {
        // Paused or cued: the next play starts a stream at the new tempo.
        state_ = State::Stopped;
        cue();
    }
}

void SongPlayer::startStream(std::int64_t frame) {
    // The stream cued plays on to the song's end: a loop's pass needs one that stops.
    if (cued_ && frame == startFrame_ && !isLooping() &&
        output_->startCued(events(++generation_))) {
        // stream_ and startFrame_ already describe the cued stream, so only the mark is cleared.
        cued_ = false;
        return;
    }
    dropStream();
    // Taken after dropStream, which raises the number itself: one taken earlier would be out of
    // date, and the new stream's events would be ignored.
    const int generation = ++generation_;
    startFrame_ = frame;
    stream_ = songEngine()->makeStream(*decoder_, frame, tempo_, isLooping() ? loopEnd_ : -1);
    output_->start(stream_.get(), decoder_->sampleRate(), events(generation));
}

// The callbacks only post to the player's own thread, so the output may call them from another.
// The generation is captured by value and compared with the current one when the posted call runs.
audio::AudioOutput::Events SongPlayer::events(int generation) {
    audio::AudioOutput::Events events;
    events.drained = [this, generation] {
        QMetaObject::invokeMethod(
            this, [this, generation] { onDrained(generation); }, Qt::QueuedConnection);
    };
    events.lost = [this, generation] {
        QMetaObject::invokeMethod(
            this, [this, generation] { onLost(generation); }, Qt::QueuedConnection);
    };
    return events;
}

void SongPlayer::cue() {
    dropStream();
    if (!decoder_ || !output_ || state_ != State::Stopped || isLooping()) {
        return;
    }
    startFrame_ = heldFrame_;
    stream_ = songEngine()->makeStream(*decoder_, heldFrame_, tempo_, -1);
    // No events are attached yet; startStream hands them over when it starts the cued stream.
    output_->cue(stream_.get(), decoder_->sampleRate());
    cued_ = true;
}

void SongPlayer::dropStream() {
    cued_ = false;
    // Raised before the stop, so that reports already queued no longer match.
    ++generation_;
    if (output_) {
        // The output was given a bare pointer to the stream, so it is stopped before the stream is
        // destroyed.
        output_->stop();
    }
    stream_.reset();
}

// Needs both a stream and a decoder. At 44100 frames a second and tempo 50, 2,000,000 microseconds
// heard give 2000000 * 44100 * 50 / 100000000 = 44100 frames past startFrame_: one second of song
// in two of listening.
std::int64_t SongPlayer::streamFrame() {
    const std::int64_t heard = output_->heardMicroseconds();
    std::int64_t frame =
        startFrame_ + heard * decoder_->sampleRate() * tempo_ / (100LL * 1'000'000);
    if (const std::int64_t end = stream_->endFrame(); end >= 0) {
        frame = std::min(frame, end);
    }
    return frame;
}

std::int64_t SongPlayer::toFrames(std::int64_t milliseconds) const {
    return decoder_ ? milliseconds * decoder_->sampleRate() / 1000 : 0;
}

std::int64_t SongPlayer::toMilliseconds(std::int64_t frames) const {
    // A rate of 0 gives 0 instead of a division by zero.
    return decoder_ && decoder_->sampleRate() > 0 ? frames * 1000 / decoder_->sampleRate() : 0;
}

void SongPlayer::onDrained(int generation) {
    if (generation != generation_ || !stream_) {
        return;
    }
    // Read now, because startPass replaces the stream.
    const std::int64_t end = stream_->endFrame();
    heldFrame_ = end >= 0 ? end : streamFrame();
    if (isLooping()) {
        // The pass has been heard to its end: the next begins at the span as it now stands. A
        // pass that played nothing (a span past the song's end) would only start again at once.
        if (end > startFrame_ && startPass()) {
            emit loopPassed(toMilliseconds(startFrame_));
            return;
        }
        loopSpan_ = nullptr;
        state_ = State::Stopped;
        cue();
        emit loopStopped(toMilliseconds(heldFrame_));
        return;
    }
    state_ = State::Stopped;
    cue();
    // Emitted last, so that a slot calling back into the player finds it stopped and cued.
    emit ended(toMilliseconds(heldFrame_));
}

void SongPlayer::onLost(int generation) {
    if (generation != generation_ || !stream_) {
        return;
    }
    loopSpan_ = nullptr;
    // Read before dropStream takes the stream away. Nothing is cued afterwards; the next play
    // connects again first.
    heldFrame_ = streamFrame();
    dropStream();
    state_ = State::Stopped;
    emit soundLost(toMilliseconds(heldFrame_), texts::soundLost());
}

} // namespace permina::platform
