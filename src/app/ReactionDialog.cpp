/*
 * Runs the tap test from a click track to an offset. begin() writes the track to a temporary WAV
 * and plays it, Enter stores the player's position in taps_, and a timer follows the playback.
 * finish() is reached from that timer or from the player's ended signal, and turns the taps into
 * measured_. The Take button then copies that to taken_ and accepts the dialog. measuring_ marks
 * the time in between: it lets taps in and lets finish() do its work once per run.
 */
#include "ReactionDialog.h"

#include "Messages.h"
#include "platform/Application.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace permina::app {

namespace {
// Paces the progress label, about 33 times a second; taps do not depend on it, as tap() asks the
// player itself.
constexpr int kFollowMs = 30;
} // namespace

ReactionDialog::ReactionDialog(QWidget* parent, std::int32_t largestOffset)
    : QDialog(parent), largestOffset_(largestOffset) {
    setWindowTitle(texts::kMeasureReactionCaption);
    auto* explanation = new QLabel(texts::measureReactionExplanation(track_.clicks), this);
    explanation->setWordWrap(true);
    progress_ = new QLabel(this);
    result_ = new QLabel(this);
    result_->setWordWrap(true);
    start_ = new QPushButton(texts::kMeasureReactionStart, this);
    take_ = new QPushButton(texts::kMeasureReactionTake, this);
    auto* cancel = new QPushButton(texts::kMeasureReactionCancel, this);
    // Enter is the tap, never a button.
    for (QPushButton* button : {start_, take_, cancel}) {
        // A button in a QDialog is auto-default unless told otherwise and would take Enter for
        // itself; with both off, the key reaches keyPressEvent().
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    take_->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addStretch();
    buttons->addWidget(take_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(progress_);
    layout->addWidget(result_);
    layout->addLayout(buttons);
    resize(420, sizeHint().height());

    permina::platform::connectGuarded(start_, &QPushButton::clicked, this, [this] { begin(); });
    permina::platform::connectGuarded(take_, &QPushButton::clicked, this, [this] {
        taken_ = measured_;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &ReactionDialog::reject);
    follower_.setInterval(kFollowMs);
    permina::platform::connectGuarded(&follower_, &QTimer::timeout, this, [this] { follow(); });
    permina::platform::connectGuarded(&player_, &permina::platform::SongPlayer::ended, this,
                                      [this] { finish(); });
}

ReactionDialog::~ReactionDialog() {
    player_.unbind();
}

// A failure returns before the state changes, so measured_ and the buttons stay as they were.
void ReactionDialog::begin() {
    const QString path = folder_.filePath(QStringLiteral("clicks.wav"));
    QFile file(path);
    const std::string wav = permina::core::clickTrackWav(track_);
    // A short write or a failed flush, as on a full disk, counts as no track.
    if (!folder_.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(wav.data(), static_cast<qint64>(wav.size())) !=
            static_cast<qint64>(wav.size()) ||
        !file.flush()) {
        result_->setText(texts::kMeasureReactionNoTrack);
        return;
    }
    file.close();
    if (const auto bound = player_.bind(path); !bound) {
        result_->setText(bound.message);
        return;
    }
    if (const auto played = player_.play(0); !played) {
        result_->setText(played.message);
        return;
    }
    taps_.clear();
    measured_.reset();
    take_->setEnabled(false);
    start_->setEnabled(false);
    result_->clear();
    measuring_ = true;
    follower_.start();
    follow();
    setFocus();
}

void ReactionDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        tap();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ReactionDialog::tap() {
    if (measuring_) {
        taps_.push_back(player_.position());
    }
}

// Counts the clicks anew from the position: with clicks at 500, 1000 and 1500 ms, position 1000
// gives 2, since a click counts from its own instant.
void ReactionDialog::follow() {
    const std::int64_t position = player_.position();
    const auto heard = static_cast<int>(taps_.size());
    int clicksPlayed = 0;
    while (clicksPlayed < track_.clicks && track_.clickAt(clicksPlayed) <= position) {
        ++clicksPlayed;
    }
    progress_->setText(texts::measureReactionProgress(clicksPlayed, track_.clicks, heard));
    if (position >= track_.lengthMs()) {
        finish();
    }
}

// The timer and the ended signal can both arrive for one run; the first clears measuring_ and the
// second returns here.
void ReactionDialog::finish() {
    if (!measuring_) {
        return;
    }
    measuring_ = false;
    follower_.stop();
    player_.unbind();
    start_->setEnabled(true);
    start_->setText(texts::kMeasureReactionAgain);
    const permina::core::ReactionMeasurement measured =
        permina::core::measureReaction(track_, taps_);
    // Untrusted taps leave measured_ empty and Take disabled, as begin() set them.
    if (!measured.trusted) {
        result_->setText(
            measured.matched < permina::core::kFewestTaps
                ? texts::measureReactionTooFew(static_cast<int>(measured.matched), track_.clicks)
                : texts::measureReactionTooWide(measured.spreadMs));
        return;
    }
    // With a largest offset of 300, a median of -12 gives 0, 140 stays 140 and 350 gives 300.
    // std::clamp needs largestOffset_ to be at least 0.
    const std::int32_t offset = std::clamp(measured.medianMs, 0, largestOffset_);
    measured_ = offset;
    result_->setText(texts::measureReactionResult(measured.medianMs, measured.spreadMs,
                                                  static_cast<int>(measured.matched), track_.clicks,
                                                  offset, largestOffset_));
    take_->setEnabled(true);
    // Space takes it; Enter stays a tap, so a late tap cannot take it by mistake.
    take_->setFocus();
}

// Cancel, Escape and closing the window come through here. Clearing measuring_ first keeps a late
// ended signal from running finish() on a dismissed dialog.
void ReactionDialog::reject() {
    measuring_ = false;
    follower_.stop();
    player_.unbind();
    QDialog::reject();
}

} // namespace permina::app
