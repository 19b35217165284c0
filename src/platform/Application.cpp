#include "Application.h"

#include "Failure.h"
#include "core/FailureText.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

namespace permina::platform {

namespace application {

namespace {
QString& titleStorage() {
    static QString title;
    return title;
}
FailureDisplay& displayStorage() {
    static FailureDisplay display;
    return display;
}
} // namespace

void setTitle(const QString& title) {
    titleStorage() = title;
}
QString title() {
    return titleStorage();
}

void setFailureDisplay(FailureDisplay display) {
    displayStorage() = std::move(display);
}

void showFailure(const QString& message) {
    const QString text = QString::fromStdString(core::failureDisplayText(message.toStdString()));
    if (displayStorage()) {
        displayStorage()(title(), text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace application

void guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Failure& failure) {
        application::showFailure(failure.message());
    } catch (const std::exception& failure) {
        application::showFailure(QString::fromLocal8Bit(failure.what()));
    }
}

} // namespace permina::platform
