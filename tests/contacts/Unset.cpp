// The About box's addresses as a build that leaves them unset has them.
#include "Contacts.h"

namespace contacts {

QString authorEmail() {
    return {};
}

QString authorUrl() {
    return {};
}

QString copyrightLine() {
    return QStringLiteral("(C) 2026 Permina developers");
}

} // namespace contacts
