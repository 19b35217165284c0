#pragma once

#include <QStatusBar>
#include <QString>

class QFontMetrics;
class QPaintEvent;

namespace permina::platform {

// `message` made to fit in `width` pixels. A path in it gives way first, its leading folders
// replaced by "…" ("…/アーティスト/曲.txt から歌詞を読み込みました"), so that what is said about
// the file stays readable; only when even the file name and the words after it are too wide is
// the end cut off. A message that fits comes back unchanged.
QString elideStatusMessage(const QString& message, const QFontMetrics& metrics, int width);

// The status bar in simple mode. It shows its message shortened to fit, as above, and offers the
// whole message as its tooltip; currentMessage() is always the whole message.
class StatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent = nullptr);

    // The message as it is drawn at the bar's present width.
    QString shownMessage() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect messageArea() const;
};

} // namespace permina::platform
