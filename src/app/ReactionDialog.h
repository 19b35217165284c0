#pragma once

#include "core/ReactionMeasure.h"
#include "platform/SongPlayer.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace permina::app {

// Measures how late the user's taps come: plays a click track through the song engine, takes a
// reading at every Enter, and offers the median lateness as the reaction offset when the taps
// were steady enough to trust it.
class ReactionDialog : public QDialog {
    Q_OBJECT
public:
    // The offset the measurement may set lies between 0 and `largestOffset`.
    ReactionDialog(QWidget* parent, std::int32_t largestOffset);
    ~ReactionDialog() override;

    // The measured offset, once the user took it (the dialog is then accepted).
    std::optional<std::int32_t> takenOffset() const { return taken_; }

    QPushButton* startButton() const { return start_; }
    QPushButton* takeButton() const { return take_; }
    QLabel* resultLabel() const { return result_; }
    bool measuring() const { return measuring_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void begin();
    void tap();
    void follow();
    void finish();

    const std::int32_t largestOffset_;
    const permina::core::ClickTrack track_;
    QTemporaryDir folder_;
    permina::platform::SongPlayer player_;
    QTimer follower_;
    std::vector<std::int64_t> taps_;
    bool measuring_ = false;
    std::optional<std::int32_t> measured_; // the offset of the last trusted measurement
    std::optional<std::int32_t> taken_;
    QLabel* progress_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* take_ = nullptr;
};

} // namespace permina::app
