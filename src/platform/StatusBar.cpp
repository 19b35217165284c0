/*
 * Draws the status bar's message shortened to the room it has, while the base class keeps the
 * whole text. Painting asks messageArea for the free rectangle and elideStatusMessage for a text
 * that fits its width, so a resize needs no stored state.
 */
#include "StatusBar.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>

namespace permina::platform {

namespace {
const QString kEllipsis = QStringLiteral("…");
} // namespace

QString elideStatusMessage(const QString& message, const QFontMetrics& metrics, int width) {
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    if (fits(message)) {
        return message;
    }
    const qsizetype first = message.indexOf(QLatin1Char('/'));
    const qsizetype last = message.lastIndexOf(QLatin1Char('/'));
    // With fewer than two slashes there is no folder to drop, so the end is cut instead.
    if (first < 0 || first == last) {
        return metrics.elidedText(message, Qt::ElideRight, width);
    }
    // Drop one folder at a time from the front of the path, keeping what stands before it.
    const QString head = message.left(first);
    // "/a/b/c.txt" is tried as "…/b/c.txt", then "…/c.txt". As first lies before last, the search
    // reaches last and the loop ends there.
    for (qsizetype cut = message.indexOf(QLatin1Char('/'), first + 1);;
         cut = message.indexOf(QLatin1Char('/'), cut + 1)) {
        QString shortened = head + kEllipsis + message.mid(cut);
        if (fits(shortened)) {
            return shortened;
        }
        if (cut == last) {
            return metrics.elidedText(shortened, Qt::ElideRight, width);
        }
    }
}

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
    // An emptied message clears the tooltip as well.
    connect(this, &QStatusBar::messageChanged, this,
            [this](const QString& message) { setToolTip(message); });
}

QString StatusBar::shownMessage() const {
    return elideStatusMessage(currentMessage(), fontMetrics(), messageArea().width());
}

QRect StatusBar::messageArea() const {
    // The margins Qt's own status bar leaves around its message.
    int left = 6;
    int right = width() - 12;
    const auto* grip = findChild<QSizeGrip*>(QString(), Qt::FindDirectChildrenOnly);
    if (grip != nullptr && grip->isVisible()) {
        // In a right-to-left layout the grip takes room on the left, so that edge moves instead.
        if (layoutDirection() == Qt::RightToLeft) {
            left = grip->x() + grip->width();
        } else {
            right = grip->x();
        }
    }
    return QRect(left, 0, right - left, height());
}

void StatusBar::paintEvent(QPaintEvent* event) {
    // With a message, the base painting is skipped, as it would draw the text unshortened; the
    // panel is then drawn here.
    if (currentMessage().isEmpty()) {
        QStatusBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    painter.setPen(palette().windowText().color());
    painter.drawText(messageArea(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownMessage());
}

} // namespace permina::platform
