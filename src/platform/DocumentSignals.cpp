/*
 * Registers as the document's observer on construction and clears that on destruction, so the
 * document must outlive this object.
 */
#include "DocumentSignals.h"

namespace permina::platform {

DocumentSignals::DocumentSignals(core::LyricDocument& document, QObject* parent)
    : QObject(parent), document_(document) {
    document_.setObserver(this);
}

DocumentSignals::~DocumentSignals() {
    document_.setObserver(nullptr);
}

} // namespace permina::platform
