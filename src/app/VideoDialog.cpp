// The video dialog: choose, preview, render. The render runs on a thread of its own, so the
// window goes on taking keys and showing the clock while the frames are made.
#include "VideoDialog.h"

#include "platform/Application.h"
#include "platform/Failure.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace permina::app {

namespace {

using permina::platform::VideoBackground;

// The combo boxes list these in order and choices() maps the index back, so position is the
// contract. The constructor selects entry 1 only on an exact match and entry 0 for anything else;
// a third entry would need that test and the clamps in choices() widened too.
const QSize kSizes[] = {QSize(1920, 1080), QSize(1280, 720)};
const int kRates[] = {30, 60};

// Negative times count as zero and part seconds are dropped. Minutes are not folded into hours:
// 3,725,000 ms reads 62:05.
QString clock(std::int64_t ms) {
    const std::int64_t seconds = std::max<std::int64_t>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Truncates rather than rounds: 83,456 ms gives 1:23 from clock(), then 456 / 10 = 45, so 1:23.45.
QString clockWithHundredths(std::int64_t ms) {
    return QStringLiteral("%1.%2").arg(clock(ms)).arg(ms % 1000 / 10, 2, 10, QLatin1Char('0'));
}

} // namespace

// Assumes the remaining frames take as long on average as those done: 200 of 1000 frames in 10,000
// ms gives 10,000 * 800 / 200 = 40,000 ms. Multiplying before dividing keeps the fraction from
// being lost early.
std::optional<std::int64_t> timeLeftMs(std::int64_t elapsedMs, std::int64_t done,
                                       std::int64_t total) {
    // Zero frames done would divide by zero, and more done than the total would give a negative
    // time. When done equals total the answer is 0, not nothing.
    if (done <= 0 || total < done) {
        return std::nullopt;
    }
    return elapsedMs * (total - done) / done;
}

VideoDialog::VideoDialog(QWidget* parent, Source source, const VideoChoices& choices)
    : QDialog(parent), source_(std::move(source)), colour_(choices.background.colour) {
    setWindowTitle(QStringLiteral("動画を書き出す"));
    auto* form = new QFormLayout;

    style_ = new QComboBox;
    style_->addItems(source_.styles);
    // indexOf gives -1 for a style that is no longer in the list, which becomes 0, the first
    // style.
    style_->setCurrentIndex(std::max(0, static_cast<int>(source_.styles.indexOf(choices.style))));
    form->addRow(QStringLiteral("スタイル(&S):"), style_);

    background_ = new QComboBox;
    // The item order must follow VideoBackground::Kind, because choices() and setChoosing() cast
    // the index straight to it.
    background_->addItems(
        {QStringLiteral("色"), QStringLiteral("画像"), QStringLiteral("曲のジャケット画像")});
    background_->setCurrentIndex(static_cast<int>(choices.background.kind));
    colourButton_ = new QPushButton(QStringLiteral("色を選ぶ(&C)..."));
    image_ = new QLineEdit(choices.background.image);
    imageButton_ = new QPushButton(QStringLiteral("参照(&R)..."));
    form->addRow(QStringLiteral("背景(&B):"), background_);
    auto* backgroundRow = new QHBoxLayout;
    backgroundRow->addWidget(colourButton_);
    backgroundRow->addWidget(image_, 1);
    backgroundRow->addWidget(imageButton_);
    form->addRow(QString(), backgroundRow);

    size_ = new QComboBox;
    for (const QSize size : kSizes) {
        size_->addItem(QStringLiteral("%1×%2").arg(size.width()).arg(size.height()));
    }
    size_->setCurrentIndex(choices.size == kSizes[1] ? 1 : 0);
    fps_ = new QComboBox;
    for (const int rate : kRates) {
        fps_->addItem(QStringLiteral("%1 fps").arg(rate));
    }
    fps_->setCurrentIndex(choices.fps == kRates[1] ? 1 : 0);
    form->addRow(QStringLiteral("大きさ(&Z):"), size_);
    form->addRow(QStringLiteral("フレームレート(&F):"), fps_);

    time_ = new QSlider(Qt::Horizontal);
    // The slider counts in milliseconds, so its value goes to videoFrame() and the clock text
    // unconverted.
    time_->setRange(0, static_cast<int>(std::max<std::int64_t>(0, source_.songMs)));
    time_->setSingleStep(100);
    time_->setPageStep(1000);
    timeText_ = new QLabel(clockWithHundredths(0));
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(time_, 1);
    timeRow->addWidget(timeText_);
    auto* timeLabel = new QLabel(QStringLiteral("プレビューの時刻(&T):"));
    timeLabel->setBuddy(time_);
    form->addRow(timeLabel, timeRow);

    picture_ = new QLabel;
    picture_->setFixedSize(480, 270);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setObjectName(QStringLiteral("videoPreview"));
    notes_ = new QLabel;
    notes_->setWordWrap(true);
    notes_->setObjectName(QStringLiteral("videoNotes"));
    progress_ = new QProgressBar;
    // The bar works in thousandths, whatever the number of frames; showProgress() scales to this
    // range.
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    left_ = new QLabel;
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(left_);

    render_ = new QPushButton(QStringLiteral("書き出す(&E)..."));
    render_->setDefault(true);
    close_ = new QPushButton(QStringLiteral("閉じる"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(render_);
    buttons->addWidget(close_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(picture_, 0, Qt::AlignHCenter);
    layout->addWidget(notes_);
    layout->addLayout(progressRow);
    layout->addLayout(buttons);

    // Each start() restarts the single shot, so a drag of the slider or a run of changes leads to
    // one preview, 150 ms after the last of them.
    previewSoon_ = new QTimer(this);
    previewSoon_->setSingleShot(true);
    previewSoon_->setInterval(150);
    connect(previewSoon_, &QTimer::timeout, this, [this] { updatePreview(); });
    const auto later = [this] { previewSoon_->start(); };
    // The signals are connected only after the widgets hold their first values, so filling them in
    // starts no preview. The rate box is not connected: changing it redraws nothing, and request()
    // reads it when next called.
    connect(style_, &QComboBox::currentIndexChanged, this, later);
    connect(background_, &QComboBox::currentIndexChanged, this, [this, later] {
        setChoosing(true);
        later();
    });
    connect(size_, &QComboBox::currentIndexChanged, this, later);
    connect(image_, &QLineEdit::editingFinished, this, later);
    connect(time_, &QSlider::valueChanged, this, [this, later](int ms) {
        timeText_->setText(clockWithHundredths(ms));
        later();
    });
    connect(colourButton_, &QPushButton::clicked, this, [this] { chooseColour(); });
    connect(imageButton_, &QPushButton::clicked, this, [this] { chooseImage(); });
    connect(render_, &QPushButton::clicked, this, [this] { startRender(); });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });

    if (source_.song.isEmpty()) {
        notes_->setText(QStringLiteral("動画には曲が要ります。曲を開いてから書き出してください。"));
        render_->setEnabled(false);
        time_->setEnabled(false);
    } else {
        // Waits for the event loop, so the constructor returns before the first frame is drawn.
        // With this as the context, the call is dropped if the dialog is gone by then.
        QTimer::singleShot(0, this, [this] { updatePreview(); });
    }
    // Sets which background controls match the chosen kind. It tests the song again, so the render
    // button stays disabled when there is none.
    setChoosing(true);
}

// The worker uses this object and its cancel flag, so it must end before the members go.
// Destroying a std::thread that is still joinable would also terminate the program.
VideoDialog::~VideoDialog() {
    cancelled_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
}

// Reads the widgets as they stand; only the colour comes from a member, because its button holds
// no value.
VideoChoices VideoDialog::choices() const {
    VideoChoices choices;
    choices.style = style_->currentText();
    choices.background.kind = static_cast<VideoBackground::Kind>(background_->currentIndex());
    choices.background.colour = colour_;
    choices.background.image = image_->text();
    // A combo box without a selection reports -1, which the clamp turns into the first entry.
    choices.size = kSizes[std::clamp(size_->currentIndex(), 0, 1)];
    choices.fps = kRates[std::clamp(fps_->currentIndex(), 0, 1)];
    return choices;
}

permina::platform::VideoRequest VideoDialog::request() {
    const VideoChoices chosen = choices();
    const VideoBackground& background = chosen.background;
    // The layout, its checks and the background are made again only when what they depend on
    // changes, not for each time the slider passes.
    if (!prepared_ || prepared_->style != chosen.style || prepared_->size != chosen.size ||
        prepared_->background.kind != background.kind ||
        prepared_->background.colour != background.colour ||
        prepared_->background.image != background.image) {
        // Cleared first, so that if a step below throws, the next call builds everything again
        // instead of finding a half-matching result.
        prepared_.reset();
        Prepared made{chosen.style, chosen.size, background, {}, {}};
        made.request.song = source_.song;
        made.request.size = chosen.size;
        made.request.script = source_.script(chosen.style, chosen.size);
        made.request.background =
            permina::platform::backgroundImage(background, source_.song, chosen.size);
        const permina::platform::VideoCheck check = permina::platform::checkVideo(made.request);
        QStringList notes;
        if (!check.missingFont.isEmpty()) {
            notes << permina::texts::missingVideoFont(check.missingFont);
        }
        if (!check.missingCharacters.isEmpty()) {
            notes << QStringLiteral("フォントにない文字があります（表示されません）: %1")
                         .arg(check.missingCharacters);
        }
        if (source_.notes) {
            if (const QString more = source_.notes(chosen.style, chosen.size); !more.isEmpty()) {
                notes << more;
            }
        }
        made.notes = notes.join(u'\n');
        prepared_ = std::move(made);
    }
    // The rate is set on a copy and is not among the values compared above, so switching between
    // 30 and 60 fps reuses the prepared layout and background.
    permina::platform::VideoRequest request = prepared_->request;
    request.fps = chosen.fps;
    return request;
}

// Switches between choosing and rendering. The time slider is not covered here; startRender() and
// finishRender() set it themselves.
void VideoDialog::setChoosing(bool choosing) {
    const auto kind = static_cast<VideoBackground::Kind>(background_->currentIndex());
    for (QWidget* widget : std::initializer_list<QWidget*>{style_, background_, size_, fps_}) {
        widget->setEnabled(choosing);
    }
    colourButton_->setEnabled(choosing && kind == VideoBackground::Kind::Colour);
    image_->setEnabled(choosing && kind == VideoBackground::Kind::Image);
    imageButton_->setEnabled(choosing && kind == VideoBackground::Kind::Image);
    render_->setEnabled(choosing && !source_.song.isEmpty());
    close_->setText(choosing ? QStringLiteral("閉じる") : QStringLiteral("キャンセル"));
}

void VideoDialog::chooseColour() {
    const QColor chosen = QColorDialog::getColor(colour_, this);
    // A cancelled colour dialog returns an invalid colour, and the old one is then kept.
    if (chosen.isValid()) {
        colour_ = chosen;
        previewSoon_->start();
    }
}

void VideoDialog::chooseImage() {
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("背景の画像"), image_->text(),
        QStringLiteral("画像 (*.png *.jpg *.jpeg *.webp *.bmp);;すべてのファイル (*)"));
    if (!chosen.isEmpty()) {
        image_->setText(chosen);
        // setText() does not emit editingFinished, so the preview has to be asked for here.
        previewSoon_->start();
    }
}

void VideoDialog::updatePreview() {
    // Besides sparing the work, returning during a render keeps the notes label showing the
    // render's message.
    if (source_.song.isEmpty() || rendering()) {
        return;
    }
    try {
        const permina::platform::VideoRequest made = request();
        // The frame is kept at full size for preview(); only the label gets a scaled copy.
        preview_ = permina::platform::videoFrame(made, time_->value());
        picture_->setPixmap(QPixmap::fromImage(
            preview_.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // request() has returned without throwing, so prepared_ is filled at this point.
        notes_->setText(prepared_->notes);
    } catch (const permina::platform::Failure& failure) {
        picture_->clear();
        notes_->setText(failure.message());
    }
}

void VideoDialog::startRender() {
    if (rendering() || source_.song.isEmpty()) {
        return;
    }
    // Every check is made now, on the window's thread, so that the render itself only draws.
    permina::platform::VideoRequest made;
    try {
        // Done before the target is asked for, so a missing font or unreadable background is
        // reported before the user picks a file.
        made = request();
    } catch (const permina::platform::Failure& failure) {
        notes_->setText(failure.message());
        return;
    }
    const QString target = source_.target ? source_.target() : QString();
    if (target.isEmpty()) {
        return;
    }
    // Reset so that a cancelled or failed render does not leave the previous file's name in
    // written(). The cancel flag must be cleared before the thread starts, or an earlier cancel
    // would stop this render too.
    written_.clear();
    cancelled_ = false;
    progress_->setValue(0);
    left_->clear();
    notes_->setText(QStringLiteral("書き出しています: %1").arg(target));
    setChoosing(false);
    time_->setEnabled(false);
    elapsed_.start();
    // The thread owns its request and target. It touches no widget itself: Qt widgets belong to
    // the window's thread, so progress and result go there as queued calls.
    worker_ = std::thread([this, made = std::move(made), target] {
        bool written = false;
        QString failure;
        try {
            written = permina::platform::renderVideo(
                target, made,
                [this](std::int64_t done, std::int64_t total) {
                    QMetaObject::invokeMethod(
                        this, [this, done, total] { showProgress(done, total); },
                        Qt::QueuedConnection);
                },
                &cancelled_);
        } catch (const permina::platform::Failure& error) {
            // An exception leaving a thread's function would end the program, so these become text
            // for finishRender() to show.
            failure = error.message();
        } catch (const std::bad_alloc&) {
            failure = permina::texts::cannotInsertLine();
        }
        QMetaObject::invokeMethod(
            this, [this, written, failure, target] { finishRender(written, failure, target); },
            Qt::QueuedConnection);
    });
}

void VideoDialog::showProgress(std::int64_t done, std::int64_t total) {
    // A progress call still queued when the thread has been joined is ignored, and so is a total
    // that cannot be divided by.
    if (!rendering() || total <= 0) {
        return;
    }
    // 450 of 1800 frames gives 450,000 / 1800 = 250, a quarter of the bar.
    progress_->setValue(static_cast<int>(done * 1000 / total));
    if (const auto left = timeLeftMs(elapsed_.elapsed(), done, total)) {
        // Adding 999 rounds up to the next second: 1,200 ms left shows 0:02, and 0:00 appears only
        // when nothing is left.
        left_->setText(QStringLiteral("残り %1").arg(clock(*left + 999)));
    }
}

void VideoDialog::finishRender(bool written, const QString& failure, const QString& target) {
    // Queuing this call was the thread's last step, so the join hardly waits. It also makes
    // rendering() false, which must come before renderEnded so that a listener sees the render as
    // over.
    if (worker_.joinable()) {
        worker_.join();
    }
    setChoosing(true);
    time_->setEnabled(true);
    left_->clear();
    if (written) {
        written_ = target;
        progress_->setValue(progress_->maximum());
        notes_->setText(QStringLiteral("書き出しました: %1").arg(target));
    } else {
        progress_->setValue(0);
        notes_->setText(failure.isEmpty() ? QStringLiteral("書き出しをやめました") : failure);
    }
    emit renderEnded(written);
}

// The close button and the Escape key both come here. During a render the dialog stays open until
// finishRender() has run; a later press then closes it.
void VideoDialog::reject() {
    if (rendering()) {
        cancelled_ = true; // the render ends at its next frame and says so
        return;
    }
    QDialog::reject();
}

} // namespace permina::app
