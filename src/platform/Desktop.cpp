/*
 * Hands a target to the stored opener when one is set, otherwise to QDesktopServices.
 */
#include "Desktop.h"

#include <QDesktopServices>

namespace permina::platform {

namespace {
// Made at first use, so it is ready however early an opener is set.
DesktopOpener& openerStorage() {
    static DesktopOpener opener;
    return opener;
}
} // namespace

void setDesktopOpener(DesktopOpener opener) {
    openerStorage() = std::move(opener);
}

bool openWithDesktop(const QUrl& target) {
    if (openerStorage()) {
        return openerStorage()(target);
    }
    return QDesktopServices::openUrl(target);
}

} // namespace permina::platform
