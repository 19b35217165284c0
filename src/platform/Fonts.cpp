#include "Fonts.h"

#include <QStringList>

namespace permina::platform {

namespace {
const QString kFormFontFamily = QStringLiteral("ＭＳ Ｐゴシック");
}

QFont formFont() {
    QFont font(kFormFontFamily);
    font.setPixelSize(12);
    return font;
}

void installFormFontSubstitutes() {
    QFont::insertSubstitutions(kFormFontFamily,
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                                QStringLiteral("Droid Sans Fallback")});
}

} // namespace permina::platform
