#include "Settings.h"

#include "FilePath.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#else
#include <QFileInfo>
#endif

namespace permina::platform {

namespace {
// A few numbers take a few hundred bytes; far more is not a settings file of ours.
constexpr qint64 kLargestSettingsFile = qint64{1} << 20;
} // namespace

QString settingsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + QCoreApplication::organizationName() + QLatin1Char('/') +
           QCoreApplication::applicationName() + QStringLiteral(".conf");
}

bool settingsFileUsable() {
    const QString path = settingsFilePath();
#ifdef Q_OS_UNIX
    const std::optional<QByteArray> native = nativePath(path);
    if (!native) {
        return false;
    }
    struct stat status {};
    // Through a link, as Qt reads it.
    if (::stat(native->constData(), &status) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(status.st_mode) && status.st_size <= kLargestSettingsFile;
#else
    const QFileInfo info(path);
    return !info.exists() || (info.isFile() && info.size() <= kLargestSettingsFile);
#endif
}

} // namespace permina::platform
