#include "Desktop.h"

#include <QDesktopServices>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

namespace permina::platform {

namespace {
DesktopOpener& openerStorage() {
    static DesktopOpener opener;
    return opener;
}

// The openers still running. They are never destroyed with the program: a QProcess that goes
// kills its process, and the browser an opener started may be that process.
QList<QProcess*>& runningOpeners() {
    static auto* running = new QList<QProcess*>;
    return *running;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// Outside a sandbox Qt itself starts xdg-open and forgets it, so that its failure goes unseen;
// started here, its exit code tells.
bool openWithXdgOpen(const QString& opener, const QUrl& target,
                     const std::function<void()>& failedLater) {
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({QString::fromUtf8(target.toEncoded())});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, failedLater](int exitCode, QProcess::ExitStatus status) {
                         runningOpeners().removeOne(process);
                         process->deleteLater();
                         if ((status != QProcess::NormalExit || exitCode != 0) && failedLater) {
                             failedLater();
                         }
                     });
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    runningOpeners().append(process);
    return true;
}

bool inSandbox() {
    return !qEnvironmentVariableIsEmpty("FLATPAK_ID") || !qEnvironmentVariableIsEmpty("SNAP");
}
#endif
} // namespace

void setDesktopOpener(DesktopOpener opener) {
    openerStorage() = std::move(opener);
}

bool openWithDesktop(const QUrl& target, const std::function<void()>& failedLater) {
    if (openerStorage()) {
        return openerStorage()(target);
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!inSandbox()) {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!opener.isEmpty()) {
            return openWithXdgOpen(opener, target, failedLater);
        }
    }
#else
    Q_UNUSED(failedLater)
#endif
    return QDesktopServices::openUrl(target);
}

} // namespace permina::platform
