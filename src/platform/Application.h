#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace permina::platform {

// What the application object offers the program: its title (the caption of the failure
// display) and the failure display itself.
namespace application {

void setTitle(const QString& title);
QString title();

// Makes Qt's own texts (the buttons and labels of the open dialog and of message boxes)
// Japanese. Returns false when Qt's translation is not installed; Qt's texts then stay English.
bool useJapaneseQtTexts();

// Shows one failure that no handler caught: a box with the application title as caption, the
// error icon, one OK button, and the message with the closing "." rule applied.
void showFailure(const QString& message);

// Seam: tests record failures instead of showing a modal box. Receives caption and final text.
using FailureDisplay = std::function<void(const QString& caption, const QString& text)>;
void setFailureDisplay(FailureDisplay display); // an empty function restores the real box

} // namespace application

// Runs one event handler. A failure escaping it is shown by the failure display; what the handler
// changed before stays changed, and the program goes on.
void guarded(const std::function<void()>& handler);

// Wraps a handler so that it runs guarded, for connecting it to a signal.
template <typename Handler> auto guard(Handler handler) {
    return [handler = std::move(handler)](auto&&...) { guarded(handler); };
}

// Connects a handler to a signal, always inside the guard: no handler runs without the failure
// display around it.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, QObject* context,
                                       Handler handler) {
    return QObject::connect(sender, signal, context, guard(std::move(handler)));
}

} // namespace permina::platform
